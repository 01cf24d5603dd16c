#!/usr/bin/env python3
"""Random BASIC programs about strings, run by two interpreters that must agree.

usage: string_programs.py --old PATH --new PATH [--count N] [--seed S] [--keep DIR]

Each program appends to variables, elements and TYPE fields (plain, compound, chains,
the target added to itself), builds chains of + and & with numbers and texts mixed in,
cuts and measures texts with UTF-8 characters in them, and calls a FUNCTION that changes
a target while its append runs, a SUB that appends through a by-reference parameter,
and chains of + over numbers with FUNCTION calls (that change a variable) among them.
Every statement runs inside TRY, so an error is printed and the program goes on. The
two interpreters must print the same bytes and end with the same exit code. This is a
check to run by hand against an older build, not a test: it needs that build.
Exit status: 0 all agreed, 1 a program differed (it is kept), 2 bad usage.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

TEXTS = ['"a"', '"xy"', '""', '"\u017c"', '"\u00e9t\u00e9"', '"Q!"', '"12"', '" "']
STRING_VARS = ["a$", "b$", "c$"]
NUMBER_VARS = ["i", "n"]


def piece(rng, depth=0):
    """A string-valued (usually) operand; sometimes a number, to make an append fail."""
    r = rng.random()
    if r < 0.25:
        return rng.choice(TEXTS)
    if r < 0.40:
        return rng.choice(STRING_VARS)
    if r < 0.48:
        return "s$(%s)" % index(rng)
    if r < 0.53:
        return "r.t$"
    if r < 0.60:
        return "STR$(%s)" % rng.choice(NUMBER_VARS + ["7", "-2.5"])
    if r < 0.66:
        return "LEFT$(%s, %d)" % (rng.choice(STRING_VARS), rng.randint(0, 3))
    if r < 0.71:
        return "MID$(%s, %d, %d)" % (rng.choice(STRING_VARS), rng.randint(1, 4), rng.randint(0, 3))
    if r < 0.76:
        v = rng.choice(STRING_VARS)
        return "%s(%d:%d)" % (v, rng.randint(0, 4), rng.randint(0, 6))
    if r < 0.80:
        return "CHR$(%d)" % rng.choice([65, 10, 0x17C, 233, 97])
    if r < 0.84:
        return "side$(%s)" % rng.choice(TEXTS)
    if r < 0.91 and depth < 2:
        return "(" + chain(rng, depth + 1) + ")"
    # Numbers whose type the checker cannot know, so that + and & refuse them only
    # when the program runs.
    if r < 0.97:
        return "LEN(%s)" % rng.choice(STRING_VARS)
    return "r.k"


def chain(rng, depth=0, first=None):
    parts = [first or piece(rng, depth)]
    ops = []
    for _ in range(rng.randint(1, 4)):
        ops.append(rng.choice(["+", "+", "&"]))
        parts.append(piece(rng, depth))
    out = parts[0]
    for op, p in zip(ops, parts[1:]):
        out += " %s %s" % (op, p)
    return out


def number_chain(rng):
    """A chain of + over numbers, FUNCTION calls among them, now and then a text."""
    items = ["1", "2.5", "k", "n", "LEN(a$)", "r.k", "tw(k)", "tw(n)", "1E308"]
    parts = [rng.choice(items) for _ in range(rng.randint(2, 6))]
    if rng.random() < 0.15:
        parts[rng.randrange(len(parts))] = rng.choice(["r.t$", "side$(\"z\")"])
    return " + ".join(parts)


def index(rng):
    return rng.choice(["1", "2", "3", "i", "k", "k + 1", "4 - k"])


def target(rng):
    r = rng.random()
    if r < 0.6:
        return rng.choice(STRING_VARS)
    if r < 0.85:
        return "s$(%s)" % index(rng)
    return "r.t$"


def statement(rng):
    r = rng.random()
    t = target(rng)
    if r < 0.40:
        return "%s = %s" % (t, chain(rng, first=t))
    if r < 0.48:
        return "%s %s %s" % (t, rng.choice(["+=", "&="]), piece(rng))
    if r < 0.53:
        return "%s = %s + %s" % (t, t, t)
    if r < 0.63:
        return "%s = %s" % (t, chain(rng))
    if r < 0.68:
        return "%s = LEFT$(%s, %d)" % (t, t, rng.randint(0, 12))
    if r < 0.73:
        a, b = rng.sample(STRING_VARS, 2)
        return "SWAP %s, %s" % (a, b)
    if r < 0.76:
        return "CALL grow(%s)" % t
    if r < 0.80:
        return "n = %s" % number_chain(rng)
    if r < 0.83:
        return "k = %d" % rng.randint(0, 4)
    if r < 0.88:
        return "%s = %s" % (t, rng.choice(STRING_VARS))
    v = rng.choice(STRING_VARS)
    return 'PRINT LEN(%s); %s(%d:%d); "|"; MID$(%s, %d)' % (
        v, v, rng.randint(0, 5), rng.randint(0, 9), v, rng.randint(1, 5))


def guarded(line, indent):
    pad = " " * indent
    return "%sTRY\n%s  %s\n%sCATCH\n%s  PRINT \"! \"; ERR$\n%sEND TRY\n" % (
        pad, pad, line, pad, pad, pad)


def program(rng):
    out = ["TYPE rec\n  t$, k\nEND TYPE\n", "DIM r AS rec\n", "DIM s$(3)\n",
           'a$ = "st"\nb$ = "\u0142"\nk = 1\nn = 3\nr.k = 2\n']
    for _ in range(rng.randint(4, 10)):
        if rng.random() < 0.35:
            out.append("FOR i = 1 TO %d\n" % rng.randint(2, 4))
            for _ in range(rng.randint(1, 4)):
                out.append(guarded(statement(rng), 2))
            out.append("NEXT i\n")
        else:
            out.append(guarded(statement(rng), 0))
        # Texts stay short enough that doubling in loops cannot run away.
        for v in STRING_VARS:
            out.append("IF LEN(%s) > 40 THEN %s = %s(1:40)\n" % (v, v, v))
    out.append('PRINT "n="; n\n')
    for v in STRING_VARS + ["s$(1)", "s$(2)", "s$(3)", "r.t$"]:
        out.append('PRINT "%s=["; %s; "]"; LEN(%s)\n' % (v, v, v))
    out.append("END\n\n")
    out.append("FUNCTION side$(x$)\n  a$ = a$ + \"~\"\n  side$ = x$\nEND FUNCTION\n\n")
    out.append("FUNCTION tw(v)\n  n = n + 1\n  tw = v * 2\nEND FUNCTION\n\n")
    out.append("SUB grow(p$)\n  p$ = p$ + \"^\" + p$(1:2)\n  p$ &= \".\"\nEND SUB\n")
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
    work = opts.keep or tempfile.mkdtemp(prefix="string-programs-")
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
