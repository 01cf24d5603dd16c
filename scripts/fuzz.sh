#!/usr/bin/env bash
# Fuzzes one target for a while on a scratch copy of its inputs, building the fuzz tree
# (build/fuzz, clang) first when needed. Crash inputs land in build/fuzz-work/NAME/;
# one kept as a regression goes to fuzz/regressions/NAME/, where the tests run it.
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer options, e.g. -max_len=20000]
#   TARGET: parse, check, pack, debug_command, csv ... (fuzz/fuzz_TARGET.cpp)
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

if [[ $# -lt 2 ]]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2
    exit 2
fi
name=$1
seconds=$2
shift 2
if [[ ! -f fuzz/fuzz_$name.cpp ]]; then
    echo "$0: no target $name (fuzz/fuzz_$name.cpp)" >&2
    exit 2
fi

tree=build/fuzz
if [[ ! -f $tree/CMakeCache.txt ]]; then
    cmake -S . -B "$tree" -DQOR_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >&2
fi
cmake --build "$tree" --target "fuzz_$name" --parallel "$(nproc)" >&2

work=$ROOT/build/fuzz-work/$name
rm -rf "$work/corpus" "$work/cwd"
mkdir -p "$work/corpus" "$work/cwd"
fuzz/collect_inputs.sh "$name" "$work/corpus"

# In rounds of at most CHUNK seconds on the growing corpus: a program text's tree is
# never freed, so one long process would slow down and grow without bound (a round of
# -check inputs can leave 2 GB behind, hence the higher memory limit).
CHUNK=${QOR_FUZZ_CHUNK:-120}
cd "$work/cwd"
export ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-}
status=0
executions=0
left=$seconds
while [[ $left -gt 0 && $status -eq 0 ]]; do
    round=$((left < CHUNK ? left : CHUNK))
    "$ROOT/$tree/fuzz/fuzz_$name" -max_total_time="$round" -detect_leaks=0 -timeout=60 \
        -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/" \
        "$@" "$work/corpus" 2>"$work/round.log" || status=$?
    cat "$work/round.log" >&2
    done_here=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/round.log")
    executions=$((executions + ${done_here:-0}))
    left=$((left - round))
done
echo "fuzz $name: $executions executions in $((seconds - left)) s," \
     "corpus $(find "$work/corpus" -type f | wc -l) inputs, exit $status"
if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/timeout-*" >/dev/null ||
   compgen -G "$work/oom-*" >/dev/null; then
    echo "fuzz $name: inputs that fail are in $work/" >&2
fi
exit "$status"
