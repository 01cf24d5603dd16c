#!/usr/bin/env python3
"""Random BASIC programs about comparisons and SORT, run by two interpreters that must agree.

usage: compare_programs.py --old PATH --new PATH [--count N] [--seed S] [--keep DIR]

Each program compares variables, elements, TYPE fields, literals and calls with every
relational operator (texts with UTF-8 and number texts, indices out of range, a number
field met by a text, a FUNCTION that changes the left operand or an element named in an
index), in PRINT, IF and DO WHILE; it cuts texts into lists with SPLIT, grows elements
by appends, and sorts lists of texts and of numbers up, down and through a compare
FUNCTION that may raise, then prints them whole. Every statement runs inside TRY, so an
error is printed and the program goes on. The two interpreters must print the same bytes
and end with the same exit code. This is a check to run by hand against an older build,
not a test: it needs that build.
Exit status: 0 all agreed, 1 a program differed (it is kept), 2 bad usage.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

WORDS = ["a", "ab", "abc", "abcdefgh", "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq",
         "\u00e9t\u00e9", "\u00c9t\u00e9", "\u65e5\u672c", "Z", "z", "10", "9", "1e1", " 5",
         "-0", "0", ""]
STRING_VARS = ["a$", "b$", "c$"]
OPS = ["=", "<>", "<", ">", "<=", ">="]


def literal(rng):
    return '"%s"' % rng.choice(WORDS)


def index(rng):
    return rng.choice(["0", "1", "2", "i", "k", "k + 1", "i - 1", "7", "-1", "bump(k)"])


def operand(rng):
    r = rng.random()
    if r < 0.20:
        return literal(rng)
    if r < 0.40:
        return rng.choice(STRING_VARS)
    if r < 0.60:
        return "s$(%s)" % index(rng)
    if r < 0.68:
        return "r.t$"
    if r < 0.74:
        return "r.u$(%s)" % rng.choice(["1", "2", "k", "3"])
    if r < 0.78:
        return "r.k"
    if r < 0.84:
        return "side$(%s)" % literal(rng)
    if r < 0.92:
        return "%s + %s" % (rng.choice(STRING_VARS), literal(rng))
    return "LEFT$(%s, %d)" % (rng.choice(STRING_VARS), rng.randint(0, 3))


def number_operand(rng):
    return rng.choice(["k", "1", "n(%s)" % rng.choice(["0", "1", "k", "9"]), "r.k", "r.t$"])


# Text with text, or number with number: a kind the checker knows to differ would stop
# the program before it runs. A field's kind only the run knows, so r.k and r.t$ meet
# the other kind there.
def comparison(rng):
    if rng.random() < 0.2:
        return "%s %s %s" % (number_operand(rng), rng.choice(OPS), number_operand(rng))
    return "%s %s %s" % (operand(rng), rng.choice(OPS), operand(rng))


def text_of_words(rng):
    return ",".join(rng.choice(WORDS) for _ in range(rng.randint(0, 40)))


def target(rng):
    r = rng.random()
    if r < 0.5:
        return rng.choice(STRING_VARS)
    if r < 0.85:
        return "s$(%s)" % rng.choice(["0", "1", "2", "k"])
    return "r.t$"


def statement(rng):
    r = rng.random()
    if r < 0.25:
        return "PRINT %s; %s" % (comparison(rng), comparison(rng))
    if r < 0.35:
        return 'IF %s THEN PRINT "y" ELSE PRINT "n"' % comparison(rng)
    if r < 0.45:
        t = target(rng)
        return "%s = %s + %s" % (t, t, literal(rng))
    if r < 0.52:
        return "%s = %s" % (target(rng), rng.choice([literal(rng), operand(rng)]))
    if r < 0.60:
        return 'x = SPLIT("%s", s$, ",")' % text_of_words(rng)
    if r < 0.68:
        return "SORT(s$%s)" % rng.choice(["", ", 1", ", 0", ', "order"', ', "order"'])
    if r < 0.72:
        return "SORT(n%s)" % rng.choice(["", ", 1", ', "down"'])
    if r < 0.76:
        return "n(%s) = %s" % (rng.choice(["0", "1", "2", "k"]),
                               rng.choice(["k", "-k", "2.5", "0", "-0", "1E300", "n(0) + 1"]))
    if r < 0.80:
        return "k = %d" % rng.randint(0, 3)
    if r < 0.84:
        return "fail = %d" % rng.choice([0, 0, 1, 3, 8])
    if r < 0.88:
        return "x = APPEND(s$, %s)" % literal(rng)
    if r < 0.92:
        return 'PRINT JOIN$(s$, "|"); SIZE(s$)'
    return 'PRINT JOIN$(n, " ")'


def guarded(line, indent):
    pad = " " * indent
    return "%sTRY\n%s  %s\n%sCATCH\n%s  PRINT \"! \"; ERR$\n%sEND TRY\n" % (
        pad, pad, line, pad, pad, pad)


def program(rng):
    out = ["TYPE rec\n  t$, k\n  u$(2)\nEND TYPE\n", "DIM r AS rec\n", "DIM s$()\n",
           "DIM n(0 TO 4)\n",
           'x = SPLIT("%s", s$, ",")\n' % text_of_words(rng),
           'a$ = "%s"\nb$ = "%s"\nc$ = "%s"\nk = 1\nr.t$ = "%s"\nr.u$(1) = "%s"\nr.k = 2\n' % tuple(
               rng.choice(WORDS) for _ in range(5)),
           "calls = 0\nfail = 0\n"]
    for _ in range(rng.randint(5, 12)):
        if rng.random() < 0.3:
            out.append("FOR i = 1 TO %d\n" % rng.randint(2, 4))
            for _ in range(rng.randint(1, 3)):
                out.append(guarded(statement(rng), 2))
            out.append("NEXT i\n")
        elif rng.random() < 0.1:
            out.append("i = 0\n")
            out.append(guarded("DO WHILE %s AND i < 3\n    i = i + 1\n    PRINT i;\n  LOOP"
                               % comparison(rng), 0))
        else:
            out.append(guarded(statement(rng), 0))
        for v in STRING_VARS + ["r.t$"]:
            out.append("IF LEN(%s) > 40 THEN %s = %s(1:40)\n" % (v, v, v))
    out.append('PRINT "s$: "; JOIN$(s$, "|"); SIZE(s$)\n')
    out.append('FOR i = LBOUND(s$) TO UBOUND(s$)\n  s$(i) = s$(i) + "+"\n'
               '  PRINT LEN(s$(i)); s$(i)(1:3);\nNEXT i\nPRINT\n')
    out.append('PRINT "n: "; JOIN$(n, " ")\n')
    for v in STRING_VARS + ["r.t$", "r.u$(1)"]:
        out.append('PRINT "%s=["; %s; "]"; LEN(%s)\n' % (v, v, v))
    out.append("END\n\n")
    out.append("FUNCTION side$(x$)\n  a$ = a$ + \"~\"\n  IF SIZE(s$) > 1 THEN s$(1) = x$\n"
               "  side$ = x$\nEND FUNCTION\n\n")
    out.append("FUNCTION bump(v)\n  IF SIZE(s$) > 0 THEN s$(0) = \"zz\"\n  bump = v + 1\n"
               "END FUNCTION\n\n")
    out.append("FUNCTION order(x$, y$)\n  calls = calls + 1\n"
               "  IF fail > 0 AND calls MOD 11 = fail THEN ERROR \"order failed\"\n"
               "  order = 0\n  IF LEN(x$) < LEN(y$) THEN order = -1\n"
               "  IF LEN(x$) > LEN(y$) THEN order = 1\nEND FUNCTION\n\n")
    out.append("FUNCTION down(x, y)\n  down = y - x\nEND FUNCTION\n")
    return "".join(out)


def run(exe, path):
    proc = subprocess.run([exe, path], capture_output=True, timeout=60, cwd=os.path.dirname(path))
    return proc.returncode, proc.stdout, proc.stderr.replace(path.encode(), b"PROG")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--old", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--count", type=int, default=1400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", default=None)
    opts = ap.parse_args()
    rng = random.Random(opts.seed)
    work = opts.keep or tempfile.mkdtemp(prefix="compare-programs-")
    os.makedirs(work, exist_ok=True)
    errors = 0
    for n in range(opts.count):
        path = os.path.join(work, "p%04d.bas" % n)
        with open(path, "w", encoding="utf-8") as f:
            f.write(program(rng))
        if run(opts.old, path) != run(opts.new, path):
            print("differs: %s" % path)
            errors += 1
        elif not opts.keep:
            os.remove(path)
    print("%d programs, %d differed" % (opts.count, errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
