#!/usr/bin/env bash
# Runs a BASIC program with the interpreter, building it first when stale.
#   scripts/run.sh program.bas [args...]         native build
#   scripts/run.sh --win program.bas [args...]   Windows build under Wine
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)

win=0
if [[ ${1:-} == "--win" ]]; then
    win=1
    shift
fi
if [[ $# -lt 1 ]]; then
    echo "usage: $0 [--win] program.bas [args...]" >&2
    exit 2
fi

# True when $1 is missing or any input of the build is newer.
stale() {
    [[ -e "$1" ]] || return 0
    [[ -n $(find "$ROOT/interpreter" "$ROOT/cmake" "$ROOT/CMakeLists.txt" \
               "$ROOT/tests/CMakeLists.txt" -newer "$1" -print -quit 2>/dev/null) ]]
}

# Build output goes to stderr so that the program's stdout stays its own.
JOBS=$(nproc)
if [[ $win -eq 0 ]]; then
    exe="$ROOT/build/native/quorlin"
    if stale "$exe"; then
        if [[ ! -f "$ROOT/build/native/CMakeCache.txt" ]]; then
            cmake -S "$ROOT" -B "$ROOT/build/native" -DQOR_WIN_BUILD_DIR="$ROOT/build/win" >&2
        fi
        cmake --build "$ROOT/build/native" --target quorlin --parallel "$JOBS" >&2
    fi
    exec "$exe" "$@"
fi

exe="$ROOT/build/win/quorlin.exe"
if stale "$exe"; then
    if [[ ! -f "$ROOT/build/win/CMakeCache.txt" ]]; then
        cmake -S "$ROOT" -B "$ROOT/build/win" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
              -DCMAKE_BUILD_TYPE=Release >&2
    fi
    cmake --build "$ROOT/build/win" --target quorlin --parallel "$JOBS" >&2
fi
prefix="$ROOT/build/wineprefix-run"
"$ROOT/tests/wine_run.sh" --start "$prefix" >/dev/null
exec "$ROOT/tests/wine_run.sh" "$prefix" "$exe" "$@"
