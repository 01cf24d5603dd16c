#!/usr/bin/env python3
"""Times round trips over the debug port, as a front end's variables panel makes them:
listens on 127.0.0.1, starts quorlin -debugport against it and, from the start stop,
sends `s` (answered by "ok" and a stop line) and then `p x` (a two-line answer)
ROUNDS times each, waiting for every answer before the next command. Prints the wall
time of each series and the time per round trip. An answer that waits for the peer's
delayed acknowledgement shows as some 40 ms a round trip; a sound one takes well
under a millisecond natively.

usage: debugport_roundtrips.py [QUORLIN] [ROUNDS]    (default build/native/quorlin, 100)
With WINE_RUN=tests/wine_run.sh and WINE_PREFIX=DIR it runs a .exe under Wine.
"""

import os
import sys

# This folder's select.py (a benchmark) would shadow the module socket imports.
sys.path.pop(0)

import socket
import subprocess
import tempfile
import time

PROGRAM = "x = 5\n" + "x = x + 1\n" * 10000


def read_line(conn, pending):
    while b"\n" not in pending[0]:
        data = conn.recv(4096)
        if not data:
            raise RuntimeError("connection closed")
        pending[0] += data
    line, _, pending[0] = pending[0].partition(b"\n")
    return line.decode()


def expect(conn, pending, want_prefix):
    got = read_line(conn, pending)
    if not got.startswith(want_prefix):
        raise RuntimeError("expected %r, got %r" % (want_prefix, got))


def series(conn, pending, rounds, command, answers):
    start = time.perf_counter()
    for _ in range(rounds):
        conn.sendall(command)
        for prefix in answers:
            expect(conn, pending, prefix)
    return time.perf_counter() - start


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/native/quorlin")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    prefix = []
    if os.environ.get("WINE_RUN"):
        prefix = [os.path.abspath(os.environ["WINE_RUN"]), os.path.abspath(os.environ["WINE_PREFIX"])]
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "prog.bas"), "w") as f:
        f.write(PROGRAM)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    proc = subprocess.Popen(prefix + [exe, "-debugport", str(listener.getsockname()[1]), "prog.bas"],
                            cwd=work, stdout=subprocess.DEVNULL)
    conn, _ = listener.accept()
    conn.settimeout(60)
    pending = [b""]
    expect(conn, pending, "hello ")
    expect(conn, pending, "stop 1 start")
    stepping = series(conn, pending, rounds, b"s\n", ["ok", "stop "])
    printing = series(conn, pending, rounds, b"p x\n", ["val ", "ok"])
    conn.sendall(b"quit\n")
    expect(conn, pending, "ok")
    conn.close()
    proc.wait(timeout=60)
    for name, seconds in (("s", stepping), ("p x", printing)):
        print("%d x %-4s %8.3f s  %7.3f ms per round trip"
              % (rounds, name, seconds, seconds * 1000 / rounds))


if __name__ == "__main__":
    main()
