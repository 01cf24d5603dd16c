#!/usr/bin/env bash
# Windows GUI programs under Wine on a private X server, for the GUI tests.
#   gui_env.sh --start DIR [--dpi N]   Xvfb on a free display, a Wine prefix in DIR/prefix
#                                      whose programs all open in one virtual desktop, and a
#                                      persistent wineserver
#   gui_env.sh --stop DIR              stop both (fine when nothing runs)
#   gui_env.sh run DIR SECONDS EXE [ARGS]   run EXE on the display; killed and failed (exit
#                                      124) when it is still running after SECONDS
#   gui_env.sh wait DIR TITLE [SECONDS]     print the X id of the window with exactly TITLE
#   gui_env.sh click DIR X Y           left click at screen point X,Y (Wine's screen
#                                      coordinates: the desktop fills the X screen)
#   gui_env.sh focus DIR TITLE         give the window the keyboard, as a click on it would
#   gui_env.sh type DIR TEXT           type TEXT into the active window
#   gui_env.sh key DIR KEY...          press keys (xdotool names: Return, ctrl+a...)
#   gui_env.sh shot DIR OUT.png [TITLE]     screenshot of the screen or of one window
# Windows live in Wine's virtual desktop: Wine draws the title bars, activates a window on
# a click and sends it the keys, as Windows does; each top-level window is still an X
# window of its own, so xdotool finds it by title.
set -euo pipefail

usage() {
    sed -n '2,17p' "$0" >&2
    exit 2
}

SCREEN=1280x1024

find_wine() {
    local c
    for c in "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
        if [[ -n "$c" && -x "$c" ]]; then echo "$c"; return 0; fi
    done
    echo "gui_env.sh: no wine64 found (run scripts/install-deps.sh)" >&2
    return 1
}

find_wineserver() {
    local c
    for c in /usr/lib/wine/wineserver64 "$(command -v wineserver64 || true)" \
             "$(command -v wineserver || true)"; do
        if [[ -n "$c" && -x "$c" ]]; then echo "$c"; return 0; fi
    done
    echo "gui_env.sh: no wineserver found" >&2
    return 1
}

# The state of one environment: DIR/display holds ":N" once the server runs.
load_env() {
    [[ -n "${1:-}" ]] || usage
    STATE=$(realpath -m -- "$1")
    export WINEPREFIX="$STATE/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [[ -f "$STATE/display" ]]; then
        DISPLAY=$(cat "$STATE/display")
        export DISPLAY
    fi
}

# Xvfb picks a free display itself and writes its number to the file, so two
# environments started at once never take the same display.
start_xvfb() {
    local n=""
    rm -f -- "$STATE/display.number"
    Xvfb -displayfd 3 -screen 0 "${SCREEN}x24" -nolisten tcp </dev/null >"$STATE/xvfb.log" 2>&1 \
        3>"$STATE/display.number" &
    echo $! >"$STATE/xvfb.pid"
    for _ in $(seq 100); do
        n=$(tr -dc '0-9' <"$STATE/display.number" 2>/dev/null || true)
        if [[ -n "$n" ]] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            echo ":$n" >"$STATE/display"
            export DISPLAY=":$n"
            return 0
        fi
        kill -0 "$(cat "$STATE/xvfb.pid")" 2>/dev/null || break
        sleep 0.1
    done
    echo "gui_env.sh: Xvfb did not start" >&2
    cat "$STATE/xvfb.log" >&2
    return 1
}

wine_reg() {
    "$WINE" reg add "$@" /f </dev/null >/dev/null 2>&1
}

make_prefix() {
    local dpi=$1
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        mkdir -p -- "$WINEPREFIX"
        "$WINE" wineboot -i </dev/null >"$STATE/boot.log" 2>&1 || {
            echo "gui_env.sh: wineboot failed" >&2
            cat "$STATE/boot.log" >&2
            return 1
        }
    fi
    # Every program opens in the one virtual desktop "Default", as large as the screen.
    wine_reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
    wine_reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$SCREEN"
    wine_reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"
    wine_reg 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi"
}

cmd_start() {
    local dpi=96
    load_env "$1"
    shift
    [[ "${1:-}" == "--dpi" ]] && dpi=$2
    mkdir -p -- "$STATE"
    cmd_stop_quiet
    WINE=$(find_wine)
    SERVER=$(find_wineserver)
    start_xvfb
    make_prefix "$dpi"
    "$SERVER" -p600 </dev/null >/dev/null 2>&1 || true
    # The desktop and Wine's services start now, not inside the first test.
    "$WINE" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    echo "gui_env.sh: display $DISPLAY, prefix $WINEPREFIX, $dpi dpi"
}

cmd_stop_quiet() {
    if [[ -d "$WINEPREFIX" ]]; then
        "$(find_wineserver)" -k </dev/null >/dev/null 2>&1 || true
    fi
    if [[ -f "$STATE/xvfb.pid" ]]; then
        kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true
        rm -f -- "$STATE/xvfb.pid" "$STATE/display"
    fi
}

# The X id of the top-level window titled exactly $1.
window_id() {
    xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null |
        head -n 1 || true
}

cmd_wait() {
    local title=$1 seconds=${2:-20} id
    local deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        id=$(window_id "$title")
        if [[ -n "$id" ]]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    echo "gui_env.sh: no window \"$title\" within ${seconds}s" >&2
    return 1
}

focus() {
    local id
    id=$(cmd_wait "$1" 10)
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    echo "$id"
}

[[ $# -ge 2 ]] || usage
command=$1
shift
case "$command" in
--start) cmd_start "$@" ;;
--stop) load_env "$1"; cmd_stop_quiet ;;
run)
    [[ $# -ge 3 ]] || usage
    load_env "$1"
    seconds=$2
    shift 2
    WINE=$(find_wine)
    status=0
    timeout --kill-after=5 "$seconds" "$WINE" "$@" || status=$?
    if ((status == 124 || status == 137)); then
        echo "gui_env.sh: $1 still running after ${seconds}s: killed" >&2
        exit 124
    fi
    exit "$status"
    ;;
wait) load_env "$1"; cmd_wait "$2" "${3:-20}" ;;
click)
    [[ $# -eq 3 ]] || usage
    load_env "$1"
    xdotool mousemove "$2" "$3" click 1
    ;;
focus)
    [[ $# -eq 2 ]] || usage
    load_env "$1"
    focus "$2" >/dev/null
    ;;
type)
    [[ $# -eq 2 ]] || usage
    load_env "$1"
    xdotool type --delay 30 -- "$2"
    ;;
key)
    [[ $# -ge 2 ]] || usage
    load_env "$1"
    shift
    xdotool key --delay 50 "$@"
    ;;
shot)
    [[ $# -ge 2 ]] || usage
    load_env "$1"
    mkdir -p -- "$(dirname -- "$2")"
    if [[ $# -ge 3 ]]; then
        id=$(cmd_wait "$3" 10)
        import -window "$id" "$2"
    else
        import -window root "$2"
    fi
    ;;
*) usage ;;
esac
