#!/usr/bin/env bash
# Configures and builds the Windows tree (build/win) and the native tree (build/native).
#   scripts/build.sh [--native-only]
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

native_only=0
for arg in "$@"; do
    case "$arg" in
    --native-only) native_only=1 ;;
    *) echo "usage: $0 [--native-only]" >&2; exit 2 ;;
    esac
done

JOBS=$(nproc)

if [[ $native_only -eq 0 ]]; then
    cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
    cmake --build build/win --parallel "$JOBS"
fi

# The native tree also registers the tests that run build/win's programs under Wine.
cmake -S . -B build/native -DQOR_WIN_BUILD_DIR="$ROOT/build/win"
cmake --build build/native --parallel "$JOBS"
