#!/usr/bin/env python3
"""Random BASIC programs about procedure calls, run by two interpreters that must agree.

usage: call_programs.py --old PATH --new PATH [--count N] [--seed S] [--keep DIR]

Each program defines numeric FUNCTIONs (recursive ones, ones that change a global read
after the call in the same expression, one with a LOCAL made conditionally, one that
divides by its argument), a DEF, a SUB with by-reference parameters and a default, and
a SUB that uses SHARED and creates globals; then it evaluates random numeric expressions
that mix these calls with variables, elements, TYPE fields, comparisons and AND/OR/NOT,
passes variables, elements and fields by reference, and now and then recurses past the
depth limit. Every statement runs inside TRY, so an error is printed with its line and
the program goes on. The two interpreters must print the same bytes and end with the
same exit code. This is a check to run by hand against an older build, not a test: it
needs that build.
Exit status: 0 all agreed, 1 a program differed (it is kept), 2 bad usage.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

NUMBER_VARS = ["a", "b", "k", "g"]
ARITHMETIC = ["+", "-", "*", "/", "\\", "MOD", "^"]
COMPARISONS = ["=", "<>", "<", ">", "<=", ">="]

PROCEDURES = """
TYPE PT
  x
  y
END TYPE
DIM p AS PT
DIM v(1 TO 5)
FUNCTION rec(n)
  IF n < 1 THEN RETURN 0
  RETURN n + rec(n - 1)
END FUNCTION
FUNCTION two(n, m)
  IF n <= 0 THEN RETURN m
  IF m > 50 THEN RETURN two(n - 1, m - 3) * 2
  RETURN two(n - 1, m + n) - 1
END FUNCTION
FUNCTION bump(n)
  g = g + n
  RETURN g
END FUNCTION
FUNCTION loc(n)
  IF n > 2 THEN LOCAL g
  g = n * 3
  RETURN g + n
END FUNCTION
FUNCTION inv(n)
  RETURN 10 / n
END FUNCTION
FUNCTION deep(n)
  RETURN deep(n + 1) + 1
END FUNCTION
FUNCTION made(n)
  fresh = fresh + n
  RETURN fresh
END FUNCTION
DEF twice(n) = n * 2
SUB upd(x, y, z = 4)
  x = x + y * z
  y = y - 1
END SUB
SUB share_in(n)
  SHARED b
  b = b + n
  created = n
END SUB
"""


def operand(rng, depth):
    r = rng.random()
    if r < 0.22:
        return rng.choice(["0", "1", "2", "3", "-1", "0.5", "7"])
    if r < 0.42:
        return rng.choice(NUMBER_VARS)
    if r < 0.48:
        return "v(%s)" % rng.choice(["1", "2", "a", "k", "6"])
    if r < 0.52:
        return rng.choice(["p.x", "p.y"])
    if depth >= 2:
        return rng.choice(NUMBER_VARS)
    inner = expression(rng, depth + 1)
    if r < 0.60:
        return "rec(%s)" % inner
    if r < 0.66:
        return "two(%s, %s)" % (inner, operand(rng, depth + 1))
    if r < 0.72:
        return "bump(%s)" % inner
    if r < 0.77:
        return "loc(%s)" % inner
    if r < 0.81:
        return "inv(%s)" % inner
    if r < 0.84:
        return "made(%s)" % inner
    if r < 0.88:
        return "twice(%s)" % inner
    if r < 0.94:
        return "(" + inner + ")"
    return "(NOT " + operand(rng, depth + 1) + ")"


def expression(rng, depth=0):
    e = operand(rng, depth)
    for _ in range(rng.randint(0, 2)):
        r = rng.random()
        if r < 0.12:
            e = "%s AND %s" % (e, operand(rng, depth))
        elif r < 0.2:
            e = "%s OR %s" % (e, operand(rng, depth))
        elif r < 0.45:
            # Comparisons do not chain, so each one is closed in brackets.
            e = "(%s %s %s)" % (e, rng.choice(COMPARISONS), operand(rng, depth))
        else:
            e = "%s %s %s" % (e, rng.choice(ARITHMETIC), operand(rng, depth))
    return e


def target(rng):
    return rng.choice(NUMBER_VARS + ["v(2)", "v(k)", "p.x", "p.y"])


def statement(rng):
    r = rng.random()
    if r < 0.45:
        return ["PRINT %s" % expression(rng)]
    if r < 0.62:
        return ["%s = %s" % (target(rng), expression(rng))]
    if r < 0.74:
        args = [target(rng), rng.choice([target(rng), expression(rng)])]
        if rng.random() < 0.5:
            args.append(expression(rng))
        return ["CALL upd(%s)" % ", ".join(args)]
    if r < 0.80:
        return ["CALL share_in(%s)" % expression(rng), "PRINT b; created"]
    if r < 0.86:
        return ["PRINT deep(%s)" % rng.choice(["0", "a"])]
    if r < 0.92:
        return ["IF %s THEN PRINT \"yes\" ELSE PRINT \"no\"" % expression(rng)]
    return ["PRINT fresh; g"]


def program(rng):
    lines = [PROCEDURES]
    for name in NUMBER_VARS:
        lines.append("%s = %s" % (name, rng.choice(["0", "1", "2", "3", "-2"])))
    lines.append("k = %d" % rng.randint(1, 5))
    for _ in range(rng.randint(6, 14)):
        lines.append("TRY")
        lines.extend("  " + s for s in statement(rng))
        lines.append("CATCH")
        lines.append("  PRINT \"error\"; ERRLINE; \" \"; ERR$")
        lines.append("END TRY")
    lines.append("PRINT a; b; k; g; v(1); v(2); p.x; p.y; fresh")
    return "\n".join(lines) + "\n"


def run(exe, path):
    proc = subprocess.run([exe, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return proc.returncode, proc.stdout, proc.stderr.replace(path.encode(), b"PROGRAM")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--old", required=True)
    ap.add_argument("--new", required=True)
    ap.add_argument("--count", type=int, default=1400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", default=None)
    opts = ap.parse_args()
    rng = random.Random(opts.seed)
    work = opts.keep or tempfile.mkdtemp(prefix="call-programs-")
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
