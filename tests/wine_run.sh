#!/usr/bin/env bash
# Runs Windows programs under Wine in a private prefix.
#   wine_run.sh --start DIR     create the prefix if needed, start a persistent server
#   wine_run.sh --stop DIR      stop that prefix's server (fine if none runs)
#   wine_run.sh DIR EXE [ARGS]  run EXE; stdio and exit code pass through unchanged
set -euo pipefail

usage() {
    echo "usage: $0 --start DIR | --stop DIR | DIR EXE [ARGS...]" >&2
    exit 2
}

# Debian's wine64 package alone puts its loader and server under /usr/lib/wine,
# not on PATH; the "wine" package adds the wrappers in /usr/bin.
find_wine() {
    local c
    for c in "$(command -v wine64 || true)" /usr/lib/wine/wine64 /usr/lib64/wine/wine64 \
             "$(command -v wine || true)"; do
        if [[ -n "$c" && -x "$c" ]]; then echo "$c"; return 0; fi
    done
    echo "wine_run.sh: no wine64 or wine found (run scripts/install-deps.sh)" >&2
    return 1
}

# The real server binary: Debian's /usr/lib/wine/wineserver wrapper forces -p0.
find_wineserver() {
    local c
    for c in /usr/lib/wine/wineserver64 /usr/lib64/wine/wineserver64 \
             "$(command -v wineserver64 || true)" "$(command -v wineserver || true)" \
             /usr/lib/wine/wineserver; do
        if [[ -n "$c" && -x "$c" ]]; then echo "$c"; return 0; fi
    done
    echo "wine_run.sh: no wineserver found (run scripts/install-deps.sh)" >&2
    return 1
}

setup_env() {
    [[ -n "$1" ]] || usage
    # Wine wants an absolute prefix path.
    PREFIX=$(realpath -m -- "$1")
    export WINEPREFIX="$PREFIX"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Console programs need no display; an inherited one would only slow start-up.
    unset DISPLAY WAYLAND_DISPLAY
}

[[ $# -ge 1 ]] || usage

case "$1" in
--start)
    [[ $# -eq 2 ]] || usage
    setup_env "$2"
    WINE=$(find_wine)
    WINESERVER_BIN=$(find_wineserver)
    if [[ ! -f "$PREFIX/system.reg" ]]; then
        echo "wine_run.sh: creating prefix $PREFIX (takes a few seconds)" >&2
        mkdir -p -- "$PREFIX"
        # Daemons started here must not hold the caller's pipes open.
        "$WINE" wineboot -i </dev/null >"$PREFIX.boot.log" 2>&1 || {
            echo "wine_run.sh: wineboot failed:" >&2
            cat "$PREFIX.boot.log" >&2
            exit 1
        }
        "$WINESERVER_BIN" -w </dev/null >/dev/null 2>&1 || true
        if [[ ! -f "$PREFIX/system.reg" ]]; then
            echo "wine_run.sh: prefix creation left no $PREFIX/system.reg" >&2
            cat "$PREFIX.boot.log" >&2
            exit 1
        fi
    fi
    # A server left over from an earlier run is reused; -p only fails then.
    "$WINESERVER_BIN" -p600 </dev/null >/dev/null 2>&1 || true
    # Start Wine's helper services now: they keep the stderr of the process that
    # started them, and a test's pipe held open that way would never see EOF.
    "$WINE" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || {
        echo "wine_run.sh: Wine cannot run programs in $PREFIX" >&2
        exit 1
    }
    echo "wine_run.sh: server ready for $PREFIX"
    ;;
--stop)
    [[ $# -eq 2 ]] || usage
    setup_env "$2"
    WINESERVER_BIN=$(find_wineserver)
    # Nothing to stop when the prefix was never made or no server runs.
    if [[ -d "$PREFIX" ]]; then
        "$WINESERVER_BIN" -k </dev/null >/dev/null 2>&1 || true
    fi
    ;;
-*)
    usage
    ;;
*)
    [[ $# -ge 2 ]] || usage
    setup_env "$1"
    shift
    WINE=$(find_wine)
    mkdir -p -- "$(dirname -- "$PREFIX")"
    exec "$WINE" "$@"
    ;;
esac
