#!/usr/bin/env python3
"""Deep and long program texts: each ends with the stack error or runs, never crashes.

usage: deep_text_test.py --exe PATH [--wine WINE_RUN --wine-prefix DIR]

The programs are made here, at test time (some are megabytes), in a scratch folder
under the current directory. Exit status: 0 when every case passes, 1 otherwise.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120
OVERFLOW = re.compile(
    r"^(?P<file>[^,\n]+), line (?P<line>\d+): "
    r"Out of stack space \(\d+ KB\) - too deep recursion\r?\n$")


def chain(term, count, joint=" + "):
    return joint.join([term] * count)


# name: (program text, command-line mode, expectation)
# An expectation is ("overflow", line or None) for the clean stack error with exit 10,
# or ("output", stdout) for a program that must run to its end with exit 0.
CASES = {
    "minus_run_of_200000": (
        "x = " + "-" * 200000 + "1\nPRINT x\n", "run", ("overflow", 1)),
    "not_run_of_88000": (
        "x = " + "NOT " * 88000 + "1\nPRINT x\n", "run", ("overflow", 1)),
    "mixed_signs_keep_their_meaning": (
        "PRINT - + - 3; - - - 2 ^ 2; NOT NOT 5; NOT - 1 = -1\n", "run",
        ("output", " 3 -4  1  0 \n")),
    "do_nested_53000": (
        "DO\n" * 53000 + "LOOP UNTIL 1\n" * 53000, "run", ("overflow", None)),
    "try_nested_53000": (
        "TRY\n" * 53000 + "CATCH\nEND TRY\n" * 53000, "run", ("overflow", None)),
    "if_nested_53000": (
        "IF 1 THEN\n" * 53000 + "END IF\n" * 53000, "run", ("overflow", None)),
    "parentheses_nested_100000": (
        "x = " + "(" * 100000 + "1" + ")" * 100000 + "\nPRINT x\n", "run", ("overflow", 1)),
    "flat_chain_of_110000_runs_out_at_run_time": (
        "x = " + chain("1", 110000) + "\nPRINT x\n", "run", ("overflow", 1)),
    "flat_chain_of_110000_checks_clean": (
        "x = " + chain("1", 110000) + "\nPRINT x\n", "check", ("output", None)),
    "numeric_code_of_150000_not": (
        "x = 1\ny = " + "NOT " * 150000 + "x\nPRINT y\n", "run", ("overflow", 2)),
    "do_nested_20000_with_bodies_runs": (
        "DO\nx = x + 1\n" * 20000 + "LOOP UNTIL 1\n" * 20000 + "PRINT x\n", "run",
        ("output", " 20000 \n")),
    "string_chain_of_150000_runs": (
        "a$ = " + chain('"a"', 150000) + "\nPRINT LEN(a$)\n", "run", ("output", " 150000 \n")),
    "elseif_chain_of_30000_runs": (
        "x = 29999\nIF x = 0 THEN\nPRINT 0\n"
        + "".join("ELSEIF x = %d THEN\nPRINT %d\n" % (i, i) for i in range(1, 30000))
        + "END IF\n", "run", ("output", " 29999 \n")),
    "block_of_100000_statements_runs": (
        "x = x + 1\n" * 100000 + "PRINT x\n", "run", ("output", " 100000 \n")),
    "check_reports_a_deep_construct_once_and_stops": (
        "PRINT 1 +\n" + "DO\n" * 53000 + "LOOP UNTIL 1\n" * 53000
        + "TRY\n" * 53000 + "CATCH\nEND TRY\n" * 53000, "check", ("check-overflow", None)),
}


def run(opts, workdir, name, text, mode):
    path = os.path.join(workdir, name + ".bas")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    args = (["-check"] if mode == "check" else []) + [name + ".bas"]
    cmd = [opts.exe] + args
    if opts.wine:
        cmd = [opts.wine, opts.wine_prefix, opts.exe] + args
    proc = subprocess.run(cmd, cwd=workdir, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=TIMEOUT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), \
        proc.stderr.decode("utf-8", "replace")


def judge(name, expectation, rc, out, err):
    kind, want = expectation
    if kind == "output":
        if want is None:
            want = "%s.bas: no errors found\n" % name
        if rc == 0 and out.replace("\r\n", "\n") == want and err == "":
            return None
        return "expected exit 0 and %r, got exit %d, stdout %r, stderr %r" % (
            want, rc, out[:200], err[:300])
    lines = err.splitlines(keepends=True)
    if kind == "check-overflow":
        # The earlier parse error, then the stack error once; nothing else.
        if rc == 10 and len(lines) == 2 and "Expected an expression" in lines[0] \
                and OVERFLOW.match(lines[1]):
            return None
        return "expected a parse error and one stack error, got exit %d, stderr %r" % (
            rc, err[:500])
    match = OVERFLOW.match(err)
    if rc != 10 or not match or match.group("file") != name + ".bas":
        return "expected the stack error and exit 10, got exit %d, stdout %r, stderr %r" % (
            rc, out[:200], err[:300])
    if want is not None and int(match.group("line")) != want:
        return "the stack error names line %s, expected line %d" % (match.group("line"), want)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--wine-prefix")
    opts = parser.parse_args()
    opts.exe = os.path.abspath(opts.exe)
    if opts.wine:
        opts.wine = os.path.abspath(opts.wine)
        opts.wine_prefix = os.path.abspath(opts.wine_prefix)
    workdir = tempfile.mkdtemp(prefix="deep-", dir=os.getcwd())
    failures = 0
    try:
        for name, (text, mode, expectation) in CASES.items():
            try:
                rc, out, err = run(opts, workdir, name, text, mode)
                problem = judge(name, expectation, rc, out, err)
            except subprocess.TimeoutExpired:
                problem = "did not finish in %d s" % TIMEOUT
            print("%s %s%s" % ("ok  " if not problem else "FAIL", name,
                                "" if not problem else ": " + problem))
            failures += problem is not None
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("deep texts: %d ok, %d failing" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
