#!/usr/bin/env bash
# Start-up of velkan.exe to its first painted window under Wine, against the same for a
# minimal Win32 window program (bench/min_window.cpp), both timed by start_probe.exe in one
# private GUI environment (tests/gui_env.sh), taken in turns, best of REPS each; prints both
# times and the ratio velkan/minimal (goal: under 2).
# Usage: bench/velkan_start.sh      (WIN_BUILD=dir of the Windows build, REPS=n)
# Exit status: 0 when every start was measured (whether or not the goal holds), 1 otherwise.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$(realpath -m "${WIN_BUILD:-$root/build/win}")
reps=${REPS:-9}
env=$root/tests/gui_env.sh
probe=$build/bench/start_probe.exe
for exe in "$build/velkan.exe" "$build/bench/min_window.exe" "$probe"; do
    if [ ! -f "$exe" ]; then
        echo "velkan_start.sh: no $exe (build the Windows tree, or set WIN_BUILD=...)" >&2
        exit 1
    fi
done

state=$(mktemp -d)
trap '"$env" --stop "$state" >/dev/null 2>&1; rm -rf "$state"' EXIT
"$env" --start "$state" >/dev/null || exit 1

# Wine sees the Linux root as drive Z:.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# One start: the milliseconds start_probe prints, or nothing on failure.
one_start() {
    "$env" run "$state" 60 "$probe" "$(winpath "$1")" 2>/dev/null | tr -d '\r'
}

# A first start of each warms Wine's own files and the prefix; it is not counted.
one_start "$build/bench/min_window.exe" >/dev/null
one_start "$build/velkan.exe" >/dev/null

best_min= best_velkan=
better() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
for ((i = 0; i < reps; i++)); do
    m=$(one_start "$build/bench/min_window.exe")
    v=$(one_start "$build/velkan.exe")
    if [ -z "$m" ] || [ -z "$v" ]; then
        echo "velkan_start.sh: a start was not measured (min_window '$m', velkan '$v')" >&2
        exit 1
    fi
    best_min=$(better "$m" "$best_min")
    best_velkan=$(better "$v" "$best_velkan")
done

awk -v m="$best_min" -v v="$best_velkan" -v n="$reps" 'BEGIN {
    r = v / m
    printf "first painted window under Wine, best of %d:\n", n
    printf "  min_window.exe  %8.1f ms\n  velkan.exe      %8.1f ms\n", m, v
    printf "  ratio velkan/minimal %.2f (goal under 2: %s)\n", r, (r < 2 ? "met" : "not met")
}'
