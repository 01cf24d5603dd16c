#!/usr/bin/env python3
"""Program texts nested or chained far deeper than any real program, made here at test
time, each run once through the parse and check fuzz targets: every one must end as an
error or a clean parse, never as a crash of the process. The texts are written to the
work folder, where a failing one stays for a closer look.

usage: deep_inputs.py --work FOLDER FUZZ_BINARIES_FOLDER
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys


def chain(head, term, operator, count):
    return head + operator.join([term] * count) + "\n"


def nested(opening, closing, count):
    return opening * count + closing * count


# (name, text, targets). The counts are those at which the interpreter once fell.
CASES = [
    ("minus_prefix_chain", "x = " + "-" * 200000 + "1\n", ("parse", "check")),
    ("not_prefix_chain", "x = " + "NOT " * 88000 + "1\n", ("parse", "check")),
    ("plus_prefix_chain", "x = " + "+" * 200000 + "1\n", ("parse", "check")),
    ("nested_do", nested("DO\n", "LOOP\n", 53000), ("parse", "check")),
    ("nested_try", nested("TRY\n", "CATCH\nEND TRY\n", 53000), ("parse", "check")),
    ("nested_do_until_with_body", nested("DO\n  n = n + 1\n", "LOOP UNTIL 1\n", 20000),
     ("parse", "check")),
    ("nested_if", nested("IF 1 THEN\n", "END IF\n", 53000), ("parse", "check")),
    ("nested_for", nested("FOR i = 1 TO 2\n", "NEXT\n", 53000), ("parse", "check")),
    ("nested_select", nested("SELECT CASE 1\nCASE 1\n", "END SELECT\n", 53000),
     ("parse", "check")),
    ("nested_parentheses", "x = " + "(" * 100000 + "1" + ")" * 100000 + "\n",
     ("parse", "check")),
    ("nested_calls", "x = " + "ABS(" * 100000 + "1" + ")" * 100000 + "\n", ("parse", "check")),
    ("plus_chain", chain("x = ", "1", " + ", 110000), ("parse", "check")),
    ("string_plus_chain", chain("x$ = ", '"a"', " + ", 50000), ("parse", "check")),
    ("and_chain", chain("x = ", "1", " AND ", 110000), ("parse", "check")),
    ("power_chain", chain("x = ", "2", " ^ ", 110000), ("parse", "check")),
    # Under -check the first deep construct is reported and the next one must be too.
    ("two_deep_constructs", "x = " + "-" * 200000 + "1\n" + nested("DO\n", "LOOP\n", 53000) +
     "y = " + "NOT " * 88000 + "1\n", ("check",)),
]


def run_case(binaries, work, name, target):
    path = os.path.join(work, name + ".bas")
    binary = os.path.join(binaries, "fuzz_" + target)
    cwd = os.path.join(work, "cwd")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0:" + env.get("ASAN_OPTIONS", "")
    command = [binary, "-detect_leaks=0", "-timeout=120", "-rss_limit_mb=4096", path]
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    tail = result.stdout.decode("utf-8", "replace").splitlines()[-25:]
    return name, target, result.returncode, tail


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("binaries")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.binaries = os.path.abspath(args.binaries)

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "cwd"))
    jobs = []
    for name, text, targets in CASES:
        with open(os.path.join(args.work, name + ".bas"), "w") as f:
            f.write(text)
        jobs += [(name, target) for target in targets]

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        futures = [pool.submit(run_case, args.binaries, args.work, name, target)
                   for name, target in jobs]
        for future in futures:
            name, target, code, tail = future.result()
            if code == 0:
                print("ok      %s %s" % (target, name))
                continue
            failed += 1
            print("FAILED  %s %s (exit %d)" % (target, name, code))
            for line in tail:
                print("        " + line)
    print("%d passed, %d failed" % (len(jobs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
