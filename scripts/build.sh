#!/usr/bin/env bash
# Configures and builds the Windows tree (build/win), the fuzz tree (build/fuzz) and the
# native tree (build/native).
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

# The fuzz targets: clang, sanitizers, only the core beneath them.
cmake -S . -B build/fuzz -DQOR_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz --parallel "$JOBS"

# The native tree also registers the tests that run build/win's programs under Wine and
# the fuzz targets over their inputs.
cmake -S . -B build/native -DQOR_WIN_BUILD_DIR="$ROOT/build/win" -DQOR_FUZZ_BUILD_DIR="$ROOT/build/fuzz"
cmake --build build/native --parallel "$JOBS"
