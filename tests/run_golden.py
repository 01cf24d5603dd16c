#!/usr/bin/env python3
"""Run one golden case: a program, its input and its expected output.

usage: run_golden.py --exe PATH [--wine WINE_RUN --wine-prefix DIR] [--keep] CASE.expect

CASE.expect holds header lines (args:, env:, exit:, '#' comments) and then
sections opened by '--- NAME' lines: stdin, stdout, stderr, errfile, no errfile.
A header ending in ' noeol' drops the section's final newline. Output is
compared byte for byte; err.txt line by line with CR LF endings.
Exit status: 0 pass, 1 fail, 2 bad case or bad usage.
"""

import argparse
import difflib
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30
PROG_NAME_SUFFIX = ".bas"
ERRFILE = "err.txt"
SECTIONS = ("stdin", "stdout", "stderr", "errfile", "no errfile")


class CaseError(Exception):
    pass


def parse_case(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()

    case = {"args": None, "env": [], "exit": None, "sections": {}}
    i = 0
    # Header part: everything before the first section line.
    while i < len(lines) and not lines[i].startswith(b"--- "):
        raw = lines[i].rstrip(b"\r")
        text = raw.decode("utf-8", errors="strict").strip()
        i += 1
        if not text or text.startswith("#"):
            continue
        key, sep, value = text.partition(":")
        if not sep:
            raise CaseError("line %d: expected 'key: value', got %r" % (i, text))
        key, value = key.strip(), value.strip()
        if key == "args":
            if case["args"] is not None:
                raise CaseError("line %d: args: given twice" % i)
            try:
                case["args"] = shlex.split(value)
            except ValueError as e:
                raise CaseError("line %d: bad args: %s" % (i, e))
        elif key == "env":
            name, eq, val = value.partition("=")
            if not eq or not name:
                raise CaseError("line %d: env: needs NAME=VALUE" % i)
            case["env"].append((name, val))
        elif key == "exit":
            try:
                case["exit"] = int(value)
            except ValueError:
                raise CaseError("line %d: exit: needs an integer, got %r" % (i, value))
        else:
            raise CaseError("line %d: unknown header %r" % (i, key))
    if case["exit"] is None:
        raise CaseError("missing required 'exit:' header")

    # Sections: a body runs to the next '--- ' line or the end of the file.
    while i < len(lines):
        header = lines[i].rstrip(b"\r").decode("utf-8", errors="replace")[4:].strip()
        lineno = i + 1
        i += 1
        noeol = False
        if header.endswith(" noeol"):
            noeol = True
            header = header[: -len(" noeol")].strip()
        if header not in SECTIONS:
            raise CaseError("line %d: unknown section '--- %s'" % (lineno, header))
        if header in case["sections"]:
            raise CaseError("line %d: section '%s' given twice" % (lineno, header))
        body = []
        while i < len(lines) and not lines[i].startswith(b"--- "):
            body.append(lines[i])
            i += 1
        if header == "no errfile":
            if body:
                raise CaseError("line %d: '--- no errfile' takes no content" % lineno)
            case["sections"][header] = None
            continue
        if header == "errfile":
            # The file is written with CR LF; the case file may have either.
            body = [b.rstrip(b"\r") for b in body]
            sep = b"\r\n"
        else:
            sep = b"\n"
        content = sep.join(body)
        if body and not noeol:
            content += sep
        case["sections"][header] = content
    if "errfile" in case["sections"] and "no errfile" in case["sections"]:
        raise CaseError("both 'errfile' and 'no errfile' given")
    return case


def show_lines(data):
    """Decode for a diff, making CRs and a missing final newline visible."""
    text = data.decode("utf-8", errors="replace")
    out = []
    for line in text.splitlines(keepends=True):
        body = line[:-1] if line.endswith("\n") else line
        body = body.replace("\r", "\\r")
        if line.endswith("\n"):
            out.append(body + "\n")
        else:
            out.append(body + "\n\\ No newline at end of file\n")
    return out


def report_diff(label, expected, actual):
    print("--- %s differs" % label)
    diff = list(difflib.unified_diff(show_lines(expected), show_lines(actual),
                                     "expected " + label, "actual " + label))
    if diff:
        sys.stdout.writelines(diff)
    else:
        # Differences the decoding hid (e.g. invalid UTF-8).
        print("expected bytes: %r" % expected)
        print("actual bytes:   %r" % actual)


def kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def run_case(opts, case_path, case):
    case_dir = os.path.dirname(case_path)
    name = os.path.basename(case_path)[: -len(".expect")]
    prog = name + PROG_NAME_SUFFIX
    prog_src = os.path.join(case_dir, prog)
    files_src = os.path.join(case_dir, name + ".files")

    args = case["args"] if case["args"] is not None else ["{prog}"]
    args = [a.replace("{prog}", prog).replace("{errfile}", ERRFILE) for a in args]

    exe = os.path.abspath(opts.exe)
    if opts.wine:
        cmd = [os.path.abspath(opts.wine), os.path.abspath(opts.wine_prefix), exe] + args
    else:
        cmd = [exe] + args

    env = dict(os.environ)
    # Settings of the caller's shell must not change what a case sees.
    for k in list(env):
        if k.startswith("QOR_"):
            del env[k]
    for k, v in case["env"]:
        env[k] = v

    stdin_data = case["sections"].get("stdin", b"")
    work = tempfile.mkdtemp(prefix="golden-%s-" % name)
    # The streams live outside the program's folder, in files rather than pipes:
    # Wine's helper processes may inherit a pipe and hold it open long after the
    # program ended.
    io_dir = tempfile.mkdtemp(prefix="golden-io-%s-" % name)
    try:
        if os.path.isfile(prog_src):
            shutil.copy(prog_src, os.path.join(work, prog))
        if os.path.isdir(files_src):
            shutil.copytree(files_src, work, dirs_exist_ok=True)

        paths = {k: os.path.join(io_dir, k) for k in ("stdin", "stdout", "stderr")}
        with open(paths["stdin"], "wb") as f:
            f.write(stdin_data)
        start = time.monotonic()
        with open(paths["stdin"], "rb") as fin, open(paths["stdout"], "wb") as fout, \
                open(paths["stderr"], "wb") as ferr:
            try:
                # Own process group, so a timeout also ends anything it started.
                proc = subprocess.Popen(cmd, cwd=work, env=env, stdin=fin, stdout=fout,
                                        stderr=ferr, start_new_session=True)
            except OSError as e:
                print("FAIL %s: cannot start %s: %s" % (name, cmd[0], e))
                return 1
            try:
                proc.wait(timeout=TIMEOUT)
                timed_out = False
            except subprocess.TimeoutExpired:
                timed_out = True
                kill_group(proc)
                proc.wait()
        with open(paths["stdout"], "rb") as f:
            out = f.read()
        with open(paths["stderr"], "rb") as f:
            err = f.read()
        if timed_out:
            print("FAIL %s: timed out after %d s and was killed" % (name, TIMEOUT))
            print("command: %s" % shlex.join(cmd))
            if opts.keep:
                print("work dir kept: %s" % work)
            for label, data in (("stdout", out), ("stderr", err)):
                if data:
                    print("--- %s so far\n%s" % (label, data.decode("utf-8", errors="replace")))
            return 1
        elapsed = time.monotonic() - start

        failures = []
        if proc.returncode != case["exit"]:
            got = str(proc.returncode)
            if proc.returncode < 0:
                try:
                    got += " (killed by %s)" % signal.Signals(-proc.returncode).name
                except ValueError:
                    pass
            failures.append(lambda: print("--- exit code: expected %d, got %s"
                                          % (case["exit"], got)))
        exp_out = case["sections"].get("stdout", b"")
        exp_err = case["sections"].get("stderr", b"")
        if out != exp_out:
            failures.append(lambda: report_diff("stdout", exp_out, out))
        if err != exp_err:
            failures.append(lambda: report_diff("stderr", exp_err, err))

        errfile = os.path.join(work, ERRFILE)
        if "errfile" in case["sections"]:
            exp_ef = case["sections"]["errfile"]
            if not os.path.isfile(errfile):
                failures.append(lambda: print("--- %s: expected it to exist, it does not" % ERRFILE))
            else:
                with open(errfile, "rb") as f:
                    got_ef = f.read()
                if got_ef != exp_ef:
                    failures.append(lambda: report_diff(ERRFILE, exp_ef, got_ef))
        elif "no errfile" in case["sections"] and os.path.lexists(errfile):
            with open(errfile, "rb") as f:
                got_ef = f.read()
            failures.append(lambda: print("--- %s: expected none, got:\n%s"
                                          % (ERRFILE, got_ef.decode("utf-8", errors="replace"))))

        if not failures:
            print("ok %s (%.2f s)" % (name, elapsed))
            return 0
        print("FAIL %s" % name)
        print("command: %s" % shlex.join(cmd))
        for show in failures:
            show()
        if err == exp_err and err:
            print("--- stderr (as expected)\n%s" % err.decode("utf-8", errors="replace"))
        if opts.keep:
            print("work dir kept: %s" % work)
        return 1
    finally:
        shutil.rmtree(io_dir, ignore_errors=True)
        if not opts.keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description="Run one golden case.")
    ap.add_argument("--exe", required=True, help="interpreter to run")
    ap.add_argument("--wine", help="wine_run.sh, to run a Windows --exe under Wine")
    ap.add_argument("--wine-prefix", help="Wine prefix directory for --wine")
    ap.add_argument("--keep", action="store_true", help="keep the work dir for inspection")
    ap.add_argument("case", help="NAME.expect")
    opts = ap.parse_args()
    if bool(opts.wine) != bool(opts.wine_prefix):
        ap.error("--wine and --wine-prefix go together")
    if not opts.case.endswith(".expect"):
        ap.error("case must be a NAME.expect file")
    if not os.path.isfile(opts.exe):
        print("FAIL: no such program: %s" % opts.exe)
        return 1
    try:
        case = parse_case(opts.case)
    except (OSError, UnicodeDecodeError, CaseError) as e:
        print("bad case %s: %s" % (opts.case, e))
        return 2
    return run_case(opts, os.path.abspath(opts.case), case)


if __name__ == "__main__":
    sys.exit(main())
