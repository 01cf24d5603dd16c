#!/usr/bin/env bash
# Instruction counts instead of seconds: each benchmark, cut down to a size callgrind
# runs in seconds, under valgrind for quorlin and for its Lua twin, and the ratio.
# Unlike bench/run.sh it gives the same figures on a loaded machine, so it is the one
# to compare two builds with. The interpreter is build/native/quorlin unless
# QUORLIN=path says otherwise; names as arguments run only those: bench/count.sh fib.
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
QUORLIN=${QUORLIN:-$ROOT/build/native/quorlin}
QUORLIN=$(cd -- "$(dirname -- "$QUORLIN")" && pwd)/$(basename -- "$QUORLIN")
NAMES=("$@")
[ ${#NAMES[@]} -gt 0 ] || NAMES=(loop fib strings arrays select append words sort lines)

for tool in valgrind lua5.4; do
    command -v "$tool" >/dev/null || { echo "bench/count.sh: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The same cut for a program and its twin: the loop bounds of each, made small.
cut_down() {
    case "$1" in
    loop) sed -e 's/60000000/1000000/' ;;
    fib) sed -e 's/fib(35)/fib(22)/' ;;
    strings) sed -e 's/1 TO 150/1 TO 3/' -e 's/1, 150/1, 3/' ;;
    arrays) sed -e 's/1 TO 20/1 TO 1/' -e 's/1, 20/1, 1/' ;;
    select) sed -e 's/30000000/500000/' ;;
    append | words) sed -e 's/200000/20000/' ;;
    sort) sed -e 's/1000000/100000/' ;;
    lines) sed -e 's/1000000/20000/' ;;
    *) cat ;;
    esac
}

instructions() {
    (cd "$WORK" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@") 2>&1 >/dev/null |
        awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

printf '%-8s %15s %15s %12s\n' name quorlin lua quorlin/lua
for name in "${NAMES[@]}"; do
    cut_down "$name" <"$ROOT/bench/$name.bas" >"$WORK/$name.bas"
    cut_down "$name" <"$ROOT/bench/$name.lua" >"$WORK/$name.lua"
    q=$(instructions "$QUORLIN" "$WORK/$name.bas")
    l=$(instructions lua5.4 "$WORK/$name.lua")
    printf '%-8s %15s %15s %12s\n' "$name" "$q" "$l" "$(awk -v q="$q" -v l="$l" 'BEGIN { printf "%.2f", q / l }')"
done
