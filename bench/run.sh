#!/usr/bin/env bash
# Times each benchmark under quorlin, lua5.4 and python3 (best of REPS runs),
# checks that the three agree on the result, and prints a table.
# Usage: bench/run.sh [name ...]     (QUORLIN=path, REPS=n override the defaults)
# Exit status: 0 when every program ran and agreed (whether or not the speed
# goal holds), 1 when a program failed or the results disagree.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
quorlin=${QUORLIN:-$root/build/native/quorlin}
reps=${REPS:-3}
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(loop fib strings arrays select append words sort lines)

if [ ! -x "$quorlin" ]; then
    echo "run.sh: no interpreter at $quorlin (build it, or set QUORLIN=...)" >&2
    exit 1
fi
quorlin=$(cd "$(dirname "$quorlin")" && pwd)/$(basename "$quorlin")
if ! command -v python3 >/dev/null; then
    echo "run.sh: python3 is missing" >&2
    exit 1
fi
have_lua=1
if ! command -v lua5.4 >/dev/null; then
    have_lua=0
    echo "run.sh: lua5.4 is missing; install it with: apt-get install lua5.4" >&2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/run"

status=0

# time_best LABEL CMD...: prints "SECONDS RESULT" for the fastest of $reps runs,
# or nothing when a run fails (its error output goes to stderr). Programs run in the
# scratch folder, where the ones that write files leave nothing behind.
time_best() {
    local label=$1
    shift
    local best="" result="" r t0 t1 t
    for ((r = 0; r < reps; r++)); do
        t0=$(date +%s.%N)
        (cd "$tmp/run" && "$@") >"$tmp/out" 2>"$tmp/err"
        local rc=$?
        t1=$(date +%s.%N)
        if [ $rc -ne 0 ]; then
            echo "run.sh: $label failed (exit $rc):" >&2
            sed 's/^/    /' "$tmp/err" "$tmp/out" | tail -20 >&2
            return
        fi
        # The number after "result"; BASIC puts blanks around it, the others one blank.
        result=$(sed -n 's/^result[[:space:]]*\([-+0-9.eE]*\).*/\1/p' "$tmp/out" | tail -1)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best ${result:-?}"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b <= 0) print "-"; else printf "%.2f", a / b }'
}

# Judged against Python alone: lines keeps the flush after every PRINT # statement
# that the language promises, one write per line, which the buffered twins never pay.
python_only=" lines "

rows=()
goal=1
for name in "${names[@]}"; do
    for ext in bas lua py; do
        if [ ! -f "$here/$name.$ext" ]; then
            echo "run.sh: missing $here/$name.$ext" >&2
            exit 1
        fi
    done
    echo "running $name ..." >&2
    read -r tq rq <<<"$(time_best "$name.bas" "$quorlin" "$here/$name.bas")"
    if [ $have_lua -eq 1 ]; then
        read -r tl rl <<<"$(time_best "$name.lua" lua5.4 "$here/$name.lua")"
    else
        tl=-
        rl=-
    fi
    read -r tp rp <<<"$(time_best "$name.py" python3 "$here/$name.py")"
    tq=${tq:--}
    tl=${tl:--}
    tp=${tp:--}
    note=""
    if [ "$tq" = - ] || [ "$tp" = - ] || { [ $have_lua -eq 1 ] && [ "$tl" = - ]; }; then
        status=1
        note="FAILED"
    elif [ "$rq" != "$rp" ] || { [ $have_lua -eq 1 ] && [ "$rq" != "$rl" ]; }; then
        status=1
        note="DISAGREE: quorlin=$rq lua=$rl python=$rp"
    fi
    ql=$(ratio "$tq" "$tl")
    qp=$(ratio "$tq" "$tp")
    lua_ok=1
    if [[ $python_only != *" $name "* ]]; then
        { [ "$ql" != - ] && awk -v a="$ql" 'BEGIN { exit !(a <= 2.0) }'; } || lua_ok=0
    fi
    if [ -n "$note" ] || [ $lua_ok -eq 0 ] || [ "$qp" = - ] ||
        ! awk -v b="$qp" 'BEGIN { exit !(b < 1.0) }'; then
        goal=0
    fi
    rows+=("$(printf '%-8s %10s %8s %10s %12s %15s  %s' "$name" "$tq" "$tl" "$tp" "$ql" "$qp" "$note")")
done

printf '%-8s %10s %8s %10s %12s %15s\n' name "quorlin s" "lua s" "python s" quorlin/lua quorlin/python
for row in "${rows[@]}"; do
    echo "$row"
done
echo "best of $reps runs each; interpreter: $quorlin"
if [ $have_lua -eq 0 ]; then
    echo "goal (quorlin/lua <= 2.0, lines excepted, and quorlin/python < 1.0): not judged, lua5.4 missing"
elif [ $goal -eq 1 ]; then
    echo "goal (quorlin/lua <= 2.0, lines excepted, and quorlin/python < 1.0): HOLDS"
else
    echo "goal (quorlin/lua <= 2.0, lines excepted, and quorlin/python < 1.0): NOT MET"
fi
exit $status
