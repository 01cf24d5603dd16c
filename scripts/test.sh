#!/usr/bin/env bash
# The one test command: dependencies, both builds, then every test.
#   scripts/test.sh [extra ctest arguments, e.g. -L native or -R golden]
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

scripts/install-deps.sh
scripts/build.sh

status=0
ctest --test-dir build/native --output-on-failure -j"$(nproc)" "$@" || status=$?
exit "$status"
