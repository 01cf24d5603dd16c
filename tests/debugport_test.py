#!/usr/bin/env python3
"""Drives quorlin -debugport over a real loopback connection: this script listens on
127.0.0.1, starts the interpreter against that port and speaks the line protocol,
one table row per conversation. The front end also goes away in every way a real one
can (close, half-close, reset; while the program is stopped and while it runs), and
then the program must run on to its own end with its own output and exit code.
Also the refusal when nothing listens.

usage: debugport_test.py [--wine WINE_RUN --wine-prefix DIR] QUORLIN
"""

import argparse
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile

READ_LIMIT_S = 90  # a hang fails the case instead of blocking the suite (Wine starts slowly under load)

HELLO = "< hello quorlin 0.9.5-alpha 2026-12-05.2"

LOOP = 'DO : n = n + 1 : LOOP\n'  # one line, so a pause stops on line 1 wherever it lands

CALLS = '''SUB inner(k)
  PRINT k
END SUB
x = 5
CALL inner(x)
y = 1 / 0
'''

# The program waits for a line on its standard input, so the front end can go away
# while it runs and before line 3. The loop on line 4 runs more statements than lie
# between two polls of the connection, so by line 5 the loss has been seen.
WAITS = '''PRINT "before"
INPUT a$
PRINT a$
FOR i = 1 TO 2000 : n = n + 1 : NEXT
PRINT n
STOP 3
'''
WAITS_OUT = "before\n? go\n 2000 \n"

WAITS_THEN_FAILS = '''PRINT "before"
INPUT a$
PRINT a$
FOR i = 1 TO 2000 : n = n + 1 : NEXT
y = 1 / 0
'''

VARS = '''a = 1
b$ = "two"
PRINT a; b$
STOP 4
'''

# Until the program waits in INPUT with breakpoints on lines 3 and 5.
WAITS_START = [HELLO, "< stop 1 start prog.bas", "> b 3", "< ok", "> b 5", "< ok",
               "> c", "< ok"]
VARS_START = [HELLO, "< stop 1 start prog.bas", "> b 3", "< ok", "> c", "< ok",
              "< stop 3 break prog.bas"]

# (name, program, steps, standard output, exit code).
# Steps: "> text" sends a line, "< text" expects one; "close" closes the connection,
# "halfclose" ends only its sending half (the rest is read until the interpreter
# closes: no line may come then), "reset" aborts it; "input text" writes a line to the
# program's standard input. None for the output: not compared.
CASES = [
    ("start_cont_end", "\n\nPRINT 1\n", [
        HELLO, "< stop 3 start prog.bas",
        "> cont", "< ok", "< end 0"], " 1 \n", 0),
    ("step_next_out_vars_bt_error", CALLS, [
        HELLO, "< stop 4 start prog.bas",
        "> out", "< err not inside a SUB or FUNCTION",
        "> b 2", "< ok", "> breaks", "< bp prog.bas 2", "< ok",
        "> s", "< ok", "< stop 5 step prog.bas",
        "> c", "< ok", "< stop 2 break prog.bas",
        "> bt", "< frame 1 INNER 2 prog.bas", "< frame 0 - 5 prog.bas", "< ok",
        "> vars", "< var local K 5", "< var global X 5", "< ok",
        "> p k", "< val 5", "< ok",
        "> out", "< ok", "< stop 6 step prog.bas",
        "> ", "> next", "< ok",
        "< say error: Division by zero", "< stop 6 error prog.bas",
        "> c", "< ok", "< end 10"], " 5 \n", 10),
    ("pause_while_running", LOOP, [
        HELLO, "< stop 1 start prog.bas",
        "> c", "< ok", "> vars", "< err the program runs - pause first",
        "> b 0", "< ok", "> pause", "< ok", "< stop 1 pause prog.bas",
        "> breaks", "< ok", "> stop", "< ok", "< end 0"], "", 0),
    ("too_many_breakpoints", "PRINT 1\n",
     [HELLO, "< stop 1 start prog.bas"]
     + [s for n in range(1, 257) for s in ("> b %d" % n, "< ok")]
     + ["> break 999", "< err too many breakpoints", "> d all", "< ok",
        "> quit", "< ok", "< end 0"], "", 0),
    ("help_answer", "PRINT 1\n", [
        HELLO, "< stop 1 start prog.bas", "> help",
        "< say commands: c(ont)  s(tep)  n(ext)  o(ut)  b(reak) [file] line  "
        "d(elete) [file] line | all",
        "< say           breaks  v(ars)  p(rint) name  bt (stack)  l(ist)  stop  help",
        "< ok", "> cont", "< ok", "< end 0"], " 1 \n", 0),

    # The front end goes away while the program is stopped.
    ("closed_while_stopped_runs_on", "PRINT 1\nPRINT 2\nSTOP 3\n", [
        HELLO, "< stop 1 start prog.bas", "> b 2", "< ok", "close"], " 1 \n 2 \n", 3),
    ("half_closed_while_stopped_runs_on", "PRINT 1\nPRINT 2\nSTOP 3\n", [
        HELLO, "< stop 1 start prog.bas", "> b 2", "< ok", "halfclose"], " 1 \n 2 \n", 3),
    ("reset_while_stopped_runs_on", "PRINT 1\nPRINT 2\nSTOP 3\n", [
        HELLO, "< stop 1 start prog.bas", "> b 2", "< ok", "reset"], " 1 \n 2 \n", 3),
    # The answer meets a closed or reset connection: none of it may reach the output.
    ("closed_after_vars_while_stopped", VARS, VARS_START + ["> vars", "close"],
     " 1 two\n", 4),
    ("reset_after_vars_while_stopped", VARS, VARS_START + ["> vars", "reset"],
     " 1 two\n", 4),

    # The front end goes away while the program runs. Line 3 is reached before any
    # poll (the stop line meets the lost connection), line 5 after one.
    ("closed_while_running", WAITS, WAITS_START + ["close", "input go"], WAITS_OUT, 3),
    ("reset_while_running", WAITS, WAITS_START + ["reset", "input go"], WAITS_OUT, 3),
    ("half_closed_while_running_seen_by_the_poll", WAITS,
     [HELLO, "< stop 1 start prog.bas", "> b 5", "< ok", "> c", "< ok",
      "halfclose", "input go"], WAITS_OUT, 3),
    ("closed_while_running_then_an_error", WAITS_THEN_FAILS,
     [HELLO, "< stop 1 start prog.bas", "> c", "< ok", "close", "input go"],
     "before\n? go\n", 10),
]


def read_line(conn, pending):
    while b"\n" not in pending[0]:
        data = conn.recv(4096)
        if not data:
            return None
        pending[0] += data
    line, _, rest = pending[0].partition(b"\n")
    pending[0] = rest
    return line.decode("utf-8")


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def converse(conn, stdin, steps):
    """None when the conversation went as written; the connection is closed after."""
    pending = [b""]
    open_to_read = True
    for step in steps:
        if step in ("close", "reset"):
            (conn.close if step == "close" else lambda: reset(conn))()
            open_to_read = False
        elif step == "halfclose":
            conn.shutdown(socket.SHUT_WR)
        elif step.startswith("input "):
            stdin.write(step[6:].encode("utf-8") + b"\n")
            stdin.flush()
        elif step.startswith("> "):
            conn.sendall(step[2:].encode("utf-8") + b"\n")
        else:
            got = read_line(conn, pending)
            if got != step[2:]:
                conn.close()
                return "expected %r, got %r" % (step[2:], got)
    if not open_to_read:
        return None
    extra = read_line(conn, pending)
    conn.close()
    return None if extra is None else "unexpected line %r" % extra


def start(opts, work, args, stdin):
    """The interpreter (under Wine when asked) in its own process group; its output goes
    to files, as Wine's helper processes may hold a pipe open after the program ended."""
    exe = os.path.abspath(opts.exe)
    cmd = [os.path.abspath(opts.wine), os.path.abspath(opts.wine_prefix), exe] if opts.wine \
        else [exe]
    out = open(os.path.join(work, "stdout"), "wb")
    err = open(os.path.join(work, "stderr"), "wb")
    with out, err:
        return subprocess.Popen(cmd + args, cwd=os.path.join(work, "run"), stdin=stdin,
                                stdout=out, stderr=err, start_new_session=True)


def finish(proc, work):
    """Waits for the end; the exit code and both output streams."""
    try:
        proc.wait(timeout=READ_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        raise
    with open(os.path.join(work, "stdout"), "rb") as f:
        out = f.read()
    with open(os.path.join(work, "stderr"), "rb") as f:
        err = f.read()
    return proc.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def new_work(program):
    work = tempfile.mkdtemp(prefix="debugport-")
    os.mkdir(os.path.join(work, "run"))
    with open(os.path.join(work, "run", "prog.bas"), "w") as f:
        f.write(program)
    return work


def run_case(opts, name, program, steps, want_out, exit_code):
    work = new_work(program)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(READ_LIMIT_S)
    port = listener.getsockname()[1]
    proc = start(opts, work, ["-debugport", str(port), "prog.bas"], subprocess.PIPE)
    try:
        conn, _ = listener.accept()
        conn.settimeout(READ_LIMIT_S)
        problem = converse(conn, proc.stdin, steps)
        proc.stdin.close()
        if problem:
            os.killpg(proc.pid, signal.SIGKILL)
        code, out, err = finish(proc, work)
    except Exception as e:  # a timeout or a refused connection fails the case
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        problem = "%s: %s" % (type(e).__name__, e)
    finally:
        listener.close()
    if problem is None and code != exit_code:
        problem = "exit code %d, expected %d (stderr %r)" % (code, exit_code, err)
    if problem is None and want_out is not None and out != want_out:
        problem = "standard output %r, expected %r" % (out, want_out)
    print(("FAIL %s: %s" % (name, problem)) if problem else "ok %s" % name)
    return problem is None


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def run_no_listener(opts):
    work = new_work("PRINT 1\n")
    port = free_port()
    code, out, err = finish(start(opts, work, ["-debugport", str(port), "prog.bas"],
                                  subprocess.DEVNULL), work)
    want = "-debugport %d: no debugger listens on 127.0.0.1:%d\n" % (port, port)
    good = code == 20 and err == want and out == ""
    print("ok no_listener" if good else "FAIL no_listener: %d %r" % (code, err))
    return good


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", help="tests/wine_run.sh, to run a Windows build")
    parser.add_argument("--wine-prefix", help="the Wine prefix for --wine")
    parser.add_argument("exe")
    opts = parser.parse_args()
    if bool(opts.wine) != bool(opts.wine_prefix):
        parser.error("--wine and --wine-prefix go together")
    results = [run_case(opts, *case) for case in CASES]
    results.append(run_no_listener(opts))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
