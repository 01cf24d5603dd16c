#!/usr/bin/env python3
"""Two NET speed figures, each against a reference run in the same process:

- MQTT: N publishes at QoS 0 to a local mosquitto by a BASIC program, against
  `mosquitto_pub -l` sending the same N lines to the same broker (whole runs, start-up
  included); publishes per second and the ratio ours/theirs (higher is better).
- JSON: JSONCOUNT and JSON$ of the last element over a 10 MB document, timed inside the
  program with MILLIS, against Python's json module reading the document and doing the
  same (json.loads included, as each JSON$ call reads the text anew); the ratio
  ours/Python in time (lower is better).

usage: bench/net_bench.py [--exe QUORLIN] [--count N] [--reps R]
Exit status: 0 when every run worked (whatever the figures), 1 otherwise.
"""

import os
import sys

# bench/ holds a select.py of its own, which must not stand in for the standard module.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]

import argparse  # noqa: E402
import getpass  # noqa: E402
import json  # noqa: E402
import shutil  # noqa: E402
import socket  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402

ROOT = os.path.dirname(HERE)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_broker(work):
    port = free_port()
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        f.write("user %s\nallow_anonymous true\npersistence false\nlog_dest none\n"
                "listener %d 127.0.0.1\n" % (getpass.getuser(), port))
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    proc = subprocess.Popen([mosquitto, "-c", config], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return proc, port
        except OSError:
            time.sleep(0.05)
    proc.kill()
    raise SystemExit("net_bench: mosquitto did not start")


def run_program(exe, work, source):
    path = os.path.join(work, "bench.bas")
    with open(path, "w") as f:
        f.write(source)
    started = time.perf_counter()
    done = subprocess.run([exe, path], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        raise SystemExit("net_bench: the program failed: %s" % done.stderr.decode())
    return elapsed, done.stdout.decode().split()


def mqtt_figures(exe, work, count, reps):
    broker, port = start_broker(work)
    try:
        message = "reading 12345 at 21.5 C"
        source = "\n".join([
            "USE NET",
            "m = MQTTCONNECT(\"127.0.0.1\", %d, \"bench-q\")" % port,
            "FOR i = 1 TO %d" % count,
            "  x = MQTTPUBLISH(m, \"bench/t\", \"%s\")" % message,
            "NEXT",
            "PRINT MQTTCONNECTED(m)", ""])
        lines = ("%s\n" % message * count).encode()
        ours, theirs = [], []
        for _ in range(reps):
            ours.append(run_program(exe, work, source)[0])
            started = time.perf_counter()
            subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-t", "bench/t",
                            "-i", "bench-ref", "-l"], input=lines, check=True, timeout=600)
            theirs.append(time.perf_counter() - started)
        a, b = count / min(ours), count / min(theirs)
        print("MQTT: %d publishes: quorlin %.0f/s, mosquitto_pub -l %.0f/s, ratio %.2f"
              % (count, a, b, a / b))
    finally:
        broker.kill()
        broker.wait()


def json_figures(exe, work, reps):
    items = []
    i = 0
    size = 0
    while size < 10 * 1000 * 1000:
        item = {"id": i, "name": "item %d" % i, "tags": ["red", "blue", "caf\u00e9"],
                "price": i * 0.25, "spec": {"w": i % 97, "h": i % 89, "ok": i % 2 == 0}}
        size += len(json.dumps(item)) + 1
        items.append(item)
        i += 1
    document = json.dumps({"count": len(items), "items": items})
    path = os.path.join(work, "doc.json")
    with open(path, "w") as f:
        f.write(document + "\n")
    last = len(items) - 1
    source = "\n".join([
        "USE NET",
        "OPEN \"doc.json\" FOR INPUT AS #1",
        "LINE INPUT #1, j$",
        "CLOSE #1",
        "t = MILLIS",
        "n = JSONCOUNT(j$, \"items\")",
        "c = MILLIS - t",
        "t = MILLIS",
        "v$ = JSON$(j$, \"items[%d].name\")" % last,
        "s = MILLIS - t",
        "PRINT n; c; s; LEN(j$)",
        "PRINT v$", ""])
    ours_count, ours_value = [], []
    for _ in range(reps):
        out = run_program(exe, work, source)[1]
        if out[0] != str(len(items)) or " ".join(out[4:]) != "item %d" % last:
            raise SystemExit("net_bench: wrong JSON answers %r" % out)
        ours_count.append(float(out[1]))
        ours_value.append(float(out[2]))
    py_count, py_value = [], []
    for _ in range(reps):
        started = time.perf_counter()
        n = len(json.loads(document)["items"])
        py_count.append((time.perf_counter() - started) * 1000)
        started = time.perf_counter()
        v = json.loads(document)["items"][last]["name"]
        py_value.append((time.perf_counter() - started) * 1000)
        assert n == len(items) and v == "item %d" % last
    c, pc = min(ours_count), min(py_count)
    s, ps = min(ours_value), min(py_value)
    print("JSON: %d bytes, %d items: JSONCOUNT %.0f ms vs json %.0f ms (ratio %.2f); "
          "JSON$ of the last item %.0f ms vs json %.0f ms (ratio %.2f)"
          % (len(document), len(items), c, pc, c / pc, s, ps, s / ps))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default=os.path.join(ROOT, "build", "native", "quorlin"))
    parser.add_argument("--count", type=int, default=200000)
    parser.add_argument("--reps", type=int, default=3)
    opts = parser.parse_args()
    if not shutil.which("mosquitto_pub"):
        print("net_bench: mosquitto-clients is missing (scripts/install-deps.sh)")
        return 1
    work = tempfile.mkdtemp(prefix="qor-net-bench-")
    try:
        mqtt_figures(os.path.abspath(opts.exe), work, opts.count, opts.reps)
        json_figures(os.path.abspath(opts.exe), work, opts.reps)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
