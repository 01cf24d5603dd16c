#!/usr/bin/env python3
"""Drives quorlin -debugport over a real loopback connection: this script listens on
127.0.0.1, starts the interpreter against that port and speaks the line protocol,
one table row per conversation. Also the refusal when nothing listens.

usage: debugport_test.py QUORLIN
"""

import os
import socket
import subprocess
import sys
import tempfile

READ_LIMIT_S = 30  # a hang fails the case instead of blocking the suite

LOOP = 'DO : n = n + 1 : LOOP\n'  # one line, so a pause stops on line 1 wherever it lands

CALLS = '''SUB inner(k)
  PRINT k
END SUB
x = 5
CALL inner(x)
y = 1 / 0
'''

# (name, program, steps, exit code): "> text" sends a line, "< text" expects one,
# "close" drops the connection.
CASES = [
    ("start_cont_end", "\n\nPRINT 1\n", [
        "< hello quorlin 0.9.5-alpha 2026-12-05.2", "< stop 3 start prog.bas",
        "> cont", "< ok", "< end 0"], 0),
    ("step_next_out_vars_bt_error", CALLS, [
        "< hello quorlin 0.9.5-alpha 2026-12-05.2", "< stop 4 start prog.bas",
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
        "> c", "< ok", "< end 10"], 10),
    ("pause_while_running", LOOP, [
        "< hello quorlin 0.9.5-alpha 2026-12-05.2", "< stop 1 start prog.bas",
        "> c", "< ok", "> vars", "< err the program runs - pause first",
        "> b 0", "< ok", "> pause", "< ok", "< stop 1 pause prog.bas",
        "> breaks", "< ok", "> stop", "< ok", "< end 0"], 0),
    ("too_many_breakpoints", "PRINT 1\n",
     ["< hello quorlin 0.9.5-alpha 2026-12-05.2", "< stop 1 start prog.bas"]
     + [s for n in range(1, 257) for s in ("> b %d" % n, "< ok")]
     + ["> break 999", "< err too many breakpoints", "> d all", "< ok",
        "> quit", "< ok", "< end 0"], 0),
    ("closed_while_stopped_runs_on", "PRINT 1\nPRINT 2\n", [
        "< hello quorlin 0.9.5-alpha 2026-12-05.2", "< stop 1 start prog.bas",
        "close"], 0),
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


def converse(conn, steps):
    pending = [b""]
    for step in steps:
        if step == "close":
            conn.close()
            return None
        if step.startswith("> "):
            conn.sendall(step[2:].encode("utf-8") + b"\n")
            continue
        got = read_line(conn, pending)
        if got != step[2:]:
            return "expected %r, got %r" % (step[2:], got)
    extra = read_line(conn, pending)
    return None if extra is None else "unexpected line %r" % extra


def run_case(exe, name, program, steps, exit_code):
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "prog.bas"), "w") as f:
        f.write(program)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(READ_LIMIT_S)
    port = listener.getsockname()[1]
    proc = subprocess.Popen([exe, "-debugport", str(port), "prog.bas"], cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        conn, _ = listener.accept()
        conn.settimeout(READ_LIMIT_S)
        problem = converse(conn, steps)
        if steps[-1] != "close":
            conn.close()
        if problem:
            proc.kill()
        out, err = proc.communicate(timeout=READ_LIMIT_S)
    except Exception as e:  # a timeout or a refused connection fails the case
        proc.kill()
        proc.communicate()
        problem = "%s: %s" % (type(e).__name__, e)
    finally:
        listener.close()
    if problem is None and proc.returncode != exit_code:
        problem = "exit code %d, expected %d (stderr %r)" % (proc.returncode, exit_code, err)
    print(("FAIL %s: %s" % (name, problem)) if problem else "ok %s" % name)
    return problem is None


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def run_no_listener(exe):
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "prog.bas"), "w") as f:
        f.write("PRINT 1\n")
    port = free_port()
    p = subprocess.run([exe, "-debugport", str(port), "prog.bas"], cwd=work,
                       capture_output=True, timeout=READ_LIMIT_S)
    want = "-debugport %d: no debugger listens on 127.0.0.1:%d\n" % (port, port)
    good = p.returncode == 20 and p.stderr.decode() == want and p.stdout == b""
    print("ok no_listener" if good else "FAIL no_listener: %d %r" % (p.returncode, p.stderr))
    return good


def main():
    exe = sys.argv[1]
    results = [run_case(exe, *case) for case in CASES]
    results.append(run_no_listener(exe))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
