#!/usr/bin/env bash
# -pack end to end: packs programs with modules, runs the packed executables and checks
# what the writer printed and what the packed file holds. Works in a fresh temp folder.
#   pack_cli_test.sh QUORLIN                      native interpreter
#   pack_cli_test.sh QUORLIN.EXE WINE_RUN PREFIX  Windows interpreter under Wine
set -uo pipefail

QOR=$(realpath -- "$1")
WINE_RUN=${2:-}
PREFIX=${3:-}
WORK=$(mktemp -d)
trap 'rm -rf -- "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0

run() {
    if [[ -n "$WINE_RUN" ]]; then "$WINE_RUN" "$PREFIX" "$@"; else "$@"; fi
}

fail() {
    echo "FAIL: $1" >&2
    FAILED=1
}

# check WHAT ACTUAL EXPECTED: the expected text must occur in the actual one.
check() {
    [[ "$2" == *"$3"* ]] || fail "$1: expected [$3] in [$2]"
}

# Copies the test cuts or patches itself lose the executable bits; the writer's own
# output must have them (checked below).
packed() {
    chmod +x "$1" 2>/dev/null
    run "./$1" "${@:2}" 2>&1 | tr -d '\r'
}

magic_of() {
    tail -c 8 "$1"
}

subsystem_of() {
    python3 -c 'import struct,sys
b=open(sys.argv[1],"rb").read(); e=struct.unpack_from("<I",b,60)[0]
print(struct.unpack_from("<H",b,e+92)[0])' "$1"
}

mkdir -p lib out
printf 'USE "twice.bas"\nUSE "twice.bas"\nREM secret remark\nPRINT "a ! b"; twice.T(21) %s hidden note\nPRINT "args:"; COMMAND$\n' "'" > prog.bas
printf 'MODULE twice\nUSE "inner.bas"\nPUBLIC T\nFUNCTION T(x)\n  RETURN inner.I(x) ! doubled\nEND FUNCTION\nEND MODULE\n' > twice.bas
printf 'MODULE inner\nPUBLIC I\nFUNCTION I(x)\n  RETURN x * 2\nEND FUNCTION\nEND MODULE\n' > inner.bas

# Plain pack: modules collected once each, comments stripped, payload scrambled.
out=$(run "$QOR" -pack prog.bas -o out/app 2>&1 | tr -d '\r'); rc=$?
check "plain pack" "$out" "  module twice.bas (twice.bas)"
check "plain pack" "$out" "  module inner.bas (inner.bas)"
check "plain pack" "$out" "No icon (put prog.ico next to the program to give the .exe one)."
check "plain pack" "$out" "Done: out/app.exe (program prog.bas, modules: 2). Keep the program's files (graphics...) next to it."
[[ $rc == 0 ]] || fail "plain pack exit $rc"
[[ -n "$WINE_RUN" || -x out/app.exe ]] || fail "plain pack output is not executable"
[[ "$(magic_of out/app.exe)" == QORPACK2 ]] || fail "plain pack magic"
grep -q "secret remark" out/app.exe && fail "plain pack leaves a comment readable"

# The packed program runs from elsewhere, without its module files, options as arguments.
mv out/app.exe app.exe
rm twice.bas inner.bas
out=$(packed app.exe -v "b c"); rc=$?
check "packed run" "$out" "a ! b 42"
check "packed run" "$out" 'args:-v "b c"'
[[ $rc == 0 ]] || fail "packed run exit $rc"
printf 'MODULE twice\nUSE "inner.bas"\nPUBLIC T\nFUNCTION T(x)\n  RETURN inner.I(x) ! doubled\nEND FUNCTION\nEND MODULE\n' > twice.bas
printf 'MODULE inner\nPUBLIC I\nFUNCTION I(x)\n  RETURN x * 2\nEND FUNCTION\nEND MODULE\n' > inner.bas

# -src keeps every text exactly as read.
out=$(run "$QOR" -pack prog.bas -src -o src.bin 2>&1 | tr -d '\r')
check "-src pack" "$out" "Done: src.bin (program prog.bas, modules: 2, with source)."
[[ "$(magic_of src.bin)" == QORPACK1 ]] || fail "-src magic"
grep -q "secret remark" src.bin || fail "-src lost the comment"
check "-src run" "$(packed src.bin)" "a ! b 42"

# A damaged trailer makes the copy an ordinary interpreter again.
cp app.exe damaged.exe
printf 'X' | dd of=damaged.exe bs=1 seek=$(( $(stat -c %s damaged.exe) - 1 )) conv=notrunc 2>/dev/null
out=$(packed damaged.exe); rc=$?
check "damaged trailer" "$out" "Usage: quorlin"
[[ $rc == 5 ]] || fail "damaged trailer exit $rc"
head -c -3 app.exe > cut.exe
check "truncated trailer" "$(packed cut.exe -v)" "quorlin 0.9.5-alpha"

# An icon next to the program: written into a PE executable, refused for any other.
python3 - <<'PY'
import struct
bmp = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b"\0" * 8
open("prog.ico", "wb").write(struct.pack("<HHH", 0, 1, 1) +
    struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, len(bmp), 22) + bmp)
PY
out=$(run "$QOR" -pack prog.bas -o iconic.exe 2>&1 | tr -d '\r'); rc=$?
if [[ -n "$WINE_RUN" ]]; then
    check "icon" "$out" "Icon: prog.ico written into iconic.exe"
else
    check "icon" "$out" "Icon: could not write iconic.exe"
fi
[[ $rc == 0 ]] || fail "icon pack exit $rc"
check "icon run" "$(packed iconic.exe)" "a ! b 42"
printf 'not an icon' > prog.ico
out=$(run "$QOR" -pack prog.bas -o badicon.exe 2>&1 | tr -d '\r')
check "bad icon" "$out" "prog.ico: not an .ico file"
check "bad icon" "$out" "Done: badicon.exe"
rm prog.ico

# Window classes: only USE GUI / USE GAME switch the subsystem, never a file name.
printf 'MODULE guide\nPUBLIC G\nFUNCTION G()\n  RETURN 7\nEND FUNCTION\nEND MODULE\n' > guide.bas
printf 'USE "guide.bas"\nPRINT guide.G()\n' > console.bas
printf '10 USE NET, GUI\n20 PRINT 1\n' > window.bas
out=$(run "$QOR" -pack console.bas 2>&1 | tr -d '\r')
[[ "$out" == *"no console window"* ]] && fail "USE \"guide.bas\" became a window program"
check "guide run" "$(packed console.exe)" "7"
out=$(run "$QOR" -pack window.bas 2>&1 | tr -d '\r')
if [[ -n "$WINE_RUN" ]]; then
    [[ "$(subsystem_of console.exe)" == 3 ]] || fail "console.exe subsystem $(subsystem_of console.exe)"
    check "window pack" "$out" "Program with windows: no console window"
    [[ "$(subsystem_of window.exe)" == 2 ]] || fail "window.exe subsystem $(subsystem_of window.exe)"
    run "$QOR" -pack window.bas -console -o kept.exe >/dev/null 2>&1
    [[ "$(subsystem_of kept.exe)" == 3 ]] || fail "-console subsystem $(subsystem_of kept.exe)"
fi

# Failures: exit 20 with one line on the error stream.
out=$(run "$QOR" -pack missing.bas 2>&1 | tr -d '\r'); rc=${PIPESTATUS[0]}
check "missing program" "$out" "quorlin -pack: cannot open missing.bas"
printf 'USE "nowhere.bas"\n' > lost.bas
out=$(run "$QOR" -pack lost.bas 2>&1 | tr -d '\r')
check "missing module" "$out" "quorlin -pack: module file not found: nowhere.bas"
run "$QOR" -pack lost.bas >/dev/null 2>&1; rc=$?
[[ $rc == 20 ]] || fail "missing module exit $rc"

exit $FAILED
