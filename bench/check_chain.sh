#!/usr/bin/env bash
# Times -check on one flat chain "x = 1 + 1 + ..." of 10,000 and of 100,000 terms and
# prints the ratio: the checker works out each node's type once, so about 10 is right
# (the old quadratic walk gave about 100, and 100,000 terms did not finish in a minute).
# Usage: bench/check_chain.sh      (QUORLIN=path overrides the interpreter)
set -eu

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quorlin=${QUORLIN:-$(dirname "$here")/build/native/quorlin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

seconds_for() {
    python3 -c "import sys; print('x = ' + ' + '.join(['1'] * int(sys.argv[1])))" "$1" >"$tmp/chain$1.bas"
    local best=
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        "$quorlin" -check "$tmp/chain$1.bas" >/dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [[ -z $best ]] || (( $(echo "$t < $best" | bc) )); then best=$t; fi
    done
    echo "$best"
}

small=$(seconds_for 10000)
large=$(seconds_for 100000)
printf 'terms     seconds\n10000     %.4f\n100000    %.4f\nratio     %.1f (linear: about 10)\n' \
    "$small" "$large" "$(echo "$large / $small" | bc -l)"
