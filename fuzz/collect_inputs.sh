#!/usr/bin/env bash
# Gathers the inputs of one fuzz target into a folder: its seeds (fuzz/corpus/NAME), its
# saved crash inputs (fuzz/regressions/NAME) and, for the targets that read program
# texts, every golden program. The checkout is only read.
#   fuzz/collect_inputs.sh NAME FOLDER
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
name=$1
dest=$2

# Targets whose input is a program text.
PROGRAM_TARGETS="parse check"

mkdir -p "$dest"
for folder in "$ROOT/fuzz/corpus/$name" "$ROOT/fuzz/regressions/$name"; do
    if [[ -d $folder ]]; then
        find "$folder" -type f -exec cp -t "$dest" {} +
    fi
done
if [[ " $PROGRAM_TARGETS " == *" $name "* ]]; then
    # Flattened with the folder in the name: golden cases of two folders may share one.
    (cd "$ROOT/tests/golden" && find . -name '*.bas' -type f) | while read -r path; do
        flat=${path#./}
        cp "$ROOT/tests/golden/$path" "$dest/golden_${flat//\//_}"
    done
fi
