#!/usr/bin/env bash
# Runs one fuzz target once over each of its inputs (seeds, saved regressions, golden
# programs for the program targets) and fails on the first crash. Leak checks are off,
# libFuzzer's own too: the program tree is never freed by design.
#   fuzz/run_inputs.sh TARGET_BINARY NAME WORK_FOLDER
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(cd -- "$(dirname -- "$1")" && pwd)/$(basename -- "$1")
name=$2
work=$3

rm -rf "$work"
mkdir -p "$work/inputs" "$work/cwd"
work=$(cd -- "$work" && pwd)
"$ROOT/fuzz/collect_inputs.sh" "$name" "$work/inputs"
echo "fuzz.$name: $(find "$work/inputs" -type f | wc -l) inputs"
# An empty folder as the current one: nothing a program names is found by accident.
cd "$work/cwd"
export ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-}
exec "$binary" -runs=0 -detect_leaks=0 -timeout=60 -close_fd_mask=3 -artifact_prefix="$work/" "$work/inputs"
