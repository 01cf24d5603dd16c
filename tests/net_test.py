#!/usr/bin/env python3
"""The NET built-ins through the interpreter against real peers on 127.0.0.1.

usage: net_test.py --exe QUORLIN [--wine WINE_RUN --wine-prefix DIR --cert-helper EXE]
                   [--keep] [-k NAME]

Peers started here: TCP and UDP echo servers, a TLS server that can hold back part of a
record, the scripted HTTP server of http_test_peer.py (plain and TLS), small fake MQTT
brokers for answers a real one never gives, and Debian's mosquitto on free ports with a
config of the test's own (plain and TLS with the test CA), mosquitto_sub and mosquitto_pub
on the other side. Natively the test CA is trusted through SSL_CERT_FILE; under Wine it is
put into the ROOT store of the prefix given (the test's own, kept with its CA for later
runs). Exit status: 0 when every check passed, 1 otherwise.
"""

import argparse
import getpass
import hashlib
import os
import queue
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_test_peer  # noqa: E402
from tls_http_test import Pki  # noqa: E402

RUN_TIMEOUT = 120
CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


class Failure(Exception):
    pass


def expect_equal(got, want, what):
    if got != want:
        raise Failure("%s:\n  expected %r\n  got      %r" % (what, want, got))


def lines(*text):
    return "\n".join(text) + "\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Env:
    """The interpreter, the scratch folder and the peers every check may use."""

    def __init__(self, opts, work, pki):
        self.opts, self.work, self.pki = opts, work, pki
        self.env = dict(os.environ)
        if not opts.wine:
            self.env["SSL_CERT_FILE"] = pki.ca

    def path(self, name):
        return os.path.join(self.work, name)

    def start(self, source, env=None):
        prog = "prog.bas"
        with open(self.path(prog), "w", encoding="utf-8") as f:
            f.write(source)
        command = [os.path.abspath(self.opts.exe), prog]
        if self.opts.wine:
            command = [self.opts.wine, self.opts.wine_prefix] + command
        out = open(self.path("out.txt"), "wb")
        err = open(self.path("err.txt"), "wb")
        proc = subprocess.Popen(command, cwd=self.work, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, env=dict(self.env, **(env or {})))
        proc.files = (out, err)
        return proc

    def finish(self, proc):
        try:
            proc.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise Failure("the program did not end within %d s" % RUN_TIMEOUT)
        for f in proc.files:
            f.close()
        out = open(self.path("out.txt"), "rb").read().decode("utf-8", "replace")
        err = open(self.path("err.txt"), "rb").read().decode("utf-8", "replace")
        return proc.returncode, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")

    def run(self, source, env=None, code=0):
        """Runs a program to its end; its output lines."""
        rc, out, err = self.finish(self.start(source, env))
        if rc != code:
            raise Failure("exit code %d\nstdout:\n%s\nstderr:\n%s" % (rc, out, err))
        return out.splitlines()


# ---- Peers --------------------------------------------------------------------------

class TcpEcho:
    """Echoes every connection's bytes back with "echo:" before each piece."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    @staticmethod
    def _serve(conn):
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                if data.startswith(b"BYE"):
                    conn.sendall(b"bye")
                    return
                conn.sendall(data)

    def close(self):
        self.sock.close()


class UdpEcho:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                data, sender = self.sock.recvfrom(65536)
                self.sock.sendto(b"echo:" + data, sender)
            except OSError:
                return

    def close(self):
        self.sock.close()


class HeldBackTls:
    """A TLS server that sends "hello" as one record, first only 3 of its bytes, and the
    rest when the client sends "next"; then "more" and the end."""

    def __init__(self, context):
        self.context = context
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.error = None
        threading.Thread(target=self._serve, daemon=True).start()

    def _pump(self, conn, obj, incoming, outgoing):
        pending = outgoing.read()
        if pending:
            conn.sendall(pending)
        data = conn.recv(65536)
        if not data:
            raise EOFError
        incoming.write(data)

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
            conn.settimeout(60)
            incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            obj = self.context.wrap_bio(incoming, outgoing, server_side=True)
            while True:
                try:
                    obj.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    self._pump(conn, obj, incoming, outgoing)
            conn.sendall(outgoing.read())
            obj.write(b"hello")
            record = outgoing.read()
            conn.sendall(record[:3])
            got = b""
            while b"next" not in got:
                try:
                    got += obj.read(100)
                except ssl.SSLWantReadError:
                    self._pump(conn, obj, incoming, outgoing)
            conn.sendall(record[3:])
            obj.write(b"more")
            conn.sendall(outgoing.read())
            time.sleep(1)
            conn.close()
        except Exception as e:  # noqa: BLE001 - reported by the check
            self.error = e

    def close(self):
        self.sock.close()


class FakeBroker:
    """Answers one MQTT connection with fixed bytes: after the CONNECT, connack; after the
    first packet that follows (a SUBSCRIBE), then_bytes; keeps what the client sent."""

    def __init__(self, connack, then_bytes=b"", close_after=False):
        self.connack, self.then_bytes, self.close_after = connack, then_bytes, close_after
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.received = b""
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            conn, _ = self.sock.accept()
            conn.settimeout(30)
            self.received += conn.recv(65536)
            conn.sendall(self.connack)
            if self.then_bytes:
                self.received += conn.recv(65536)
                conn.sendall(self.then_bytes)
            if self.close_after:
                conn.close()
                return
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                self.received += data
            conn.close()
        except OSError:
            pass

    def close(self):
        self.sock.close()


class Mosquitto:
    """mosquitto on 127.0.0.1 at free ports: plain, and TLS with the test CA; every event
    logged to a file the checks read."""

    def __init__(self, env, pki):
        self.env, self.pki = env, pki
        self.dir = env.path("broker")
        os.makedirs(self.dir, exist_ok=True)
        self.port = free_port()
        self.tls_port = free_port()
        cert, key = pki.leaf("broker", "rsa")
        self.log = os.path.join(self.dir, "broker.log")
        self.config = os.path.join(self.dir, "mosquitto.conf")
        with open(self.config, "w") as f:
            # As root mosquitto would switch to its own user, who cannot read the test's files.
            f.write("user %s\n" % getpass.getuser())
            f.write("per_listener_settings false\nallow_anonymous true\npersistence false\n"
                    "log_dest file %s\nlog_type all\nconnection_messages true\n"
                    "listener %d 127.0.0.1\n"
                    "listener %d 127.0.0.1\ncafile %s\ncertfile %s\nkeyfile %s\n"
                    % (self.log, self.port, self.tls_port, pki.ca, cert, key))
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(["mosquitto", "-c", self.config], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise Failure("mosquitto did not start")

    def stop(self):
        if self.proc:
            self.proc.kill()
            self.proc.wait()
            self.proc = None

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def pub(self, topic, message, *options):
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-t", topic,
                        "-m", message, *options], check=True, timeout=30)

    def sub_once(self, topic, wait_s=10):
        """The first message on topic (a retained one comes at once), or None."""
        done = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-t",
                               topic, "-C", "1", "-W", str(wait_s)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        return done.stdout.decode().strip() if done.returncode == 0 else None

    def listener(self, topic):
        """mosquitto_sub on topic (verbose), known to be subscribed; its lines come through
        the queue .lines."""
        proc = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-v",
                                 "-t", topic, "-t", "probe/#"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        proc.lines = queue.Queue()

        def read():
            for raw in proc.stdout:
                proc.lines.put(raw.decode().rstrip("\n"))
            proc.lines.put(None)

        threading.Thread(target=read, daemon=True).start()
        deadline = time.time() + 20
        # Probes until one comes through: then the subscription is in place.
        while time.time() < deadline:
            self.pub("probe/x", "p")
            try:
                while True:
                    line = proc.lines.get(timeout=0.5)
                    if line == "probe/x p":
                        return proc
            except queue.Empty:
                pass
        proc.kill()
        raise Failure("mosquitto_sub never got its probe")

    @staticmethod
    def next_line(proc, prefix, wait_s=60):
        """The next line of a listener that starts with prefix, or None."""
        deadline = time.time() + wait_s
        while time.time() < deadline:
            try:
                line = proc.lines.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                return None
            if line is None:
                return None
            if line.startswith(prefix):
                return line
        return None

    def wait_for_ctl(self, topic, start_program):
        """Starts a program once a mosquitto_sub waits on topic; returns (program, text)."""
        sub = self.listener(topic)
        proc = start_program()
        line = self.next_line(sub, topic + " ")
        sub.kill()
        sub.wait()
        return proc, line[len(topic) + 1:] if line else None


# ---- TCP and UDP -----------------------------------------------------------------------

RECEIVE_LOOP = lines(
    "FUNCTION receive$(h, ms)",
    "  LOCAL t, r$",
    "  t = MILLIS + ms",
    "  DO",
    "    r$ = NETRECEIVE$(h)",
    "    IF r$ <> \"\" OR MILLIS > t OR NETCONNECTED(h) = 0 THEN EXIT DO",
    "    DELAY(5)",
    "  LOOP",
    "  receive$ = r$",
    "END FUNCTION")

RECVN_LOOP = lines(
    "FUNCTION receiven(h, ms)",
    "  LOCAL t, n",
    "  t = MILLIS + ms",
    "  DO",
    "    n = NETRECVN(h, got, 100)",
    "    IF n > 0 OR MILLIS > t THEN EXIT DO",
    "    DELAY(5)",
    "  LOOP",
    "  receiven = n",
    "END FUNCTION")


@check
def tcp_text_and_bytes_go_both_ways(env, peers):
    port = peers["tcp"].port
    out = env.run(lines(
        "USE NET",
        "h = TCPOPEN(\"tcp://127.0.0.1\", %d, 5000)" % port,
        "t = MILLIS",
        "e$ = NETRECEIVE$(h)",
        "PRINT \"empty at once:\"; LEN(e$); MILLIS - t < 3000",
        "x = NETSEND(h, \"hello\")",
        "PRINT receive$(h, 10000)",
        "DIM b(5)",
        "b(1) = 0: b(2) = 255: b(3) = 10: b(4) = 65: b(5) = 0",
        "PRINT NETSENDN(h, b, 5); NETSENDN(h, b, 0)",
        "n = receiven(h, 10000)",
        "PRINT n; got(1); got(2); got(3); got(4); got(5)",
        "PRINT NETCONNECTED(h); \"[\"; NETFROM$(h); \"]\"",
        "x = NETSEND(h, \"BYE\")",
        "PRINT receive$(h, 10000)",
        "DO WHILE NETCONNECTED(h)",
        "  x$ = NETRECEIVE$(h)",
        "LOOP",
        "PRINT \"after close:\"; NETCONNECTED(h); \"[\"; NETRECEIVE$(h); \"]\"",
        "TRY",
        "  x = NETSEND(h, \"more\")",
        "CATCH",
        "  PRINT ERR$; ERRCODE",
        "END TRY",
        "PRINT NETCLOSE(h)",
        "TRY",
        "  PRINT NETCONNECTED(h)",
        "CATCH",
        "  PRINT ERR$",
        "END TRY") + RECEIVE_LOOP + RECVN_LOOP)
    expect_equal(out, ["empty at once: 0  1 ", "hello", " 5  0 ", " 5  0  0  255  10  65 ",
                       " 1 []", "bye", "after close: 0 []",
                       "NETSEND: connection is closed 3 ", " 0 ",
                       "NETCONNECTED: invalid connection handle"], "TCP output")


@check
def a_server_accepts_a_client_and_a_full_table_closes_it(env, peers):
    port = free_port()
    result = {}

    def client():
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                time.sleep(0.05)
        else:
            return
        with conn:
            conn.sendall(b"ping")
            result["first"] = conn.recv(100)
            result["local"] = conn.getsockname()[1]
        # The second client meets a full table: accepted, then closed at once.
        while time.time() < deadline:
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                time.sleep(0.05)
        with conn:
            result["second"] = conn.recv(100)

    thread = threading.Thread(target=client, daemon=True)
    thread.start()
    out = env.run(lines(
        "USE NET",
        "s = TCPSERVER(%d)" % port,
        "PRINT NETACCEPT(s); NETCONNECTED(s)",
        "t = MILLIS + 30000",
        "DO",
        "  c = NETACCEPT(s)",
        "  IF c > 0 OR MILLIS > t THEN EXIT DO",
        "  DELAY(5)",
        "LOOP",
        "PRINT c > 0; receive$(c, 10000)",
        "PRINT NETFROM$(c)",
        "x = NETSEND(c, \"pong\")",
        "x = NETCLOSE(c)",
        "FOR i = 2 TO 64",
        "  u = UDPOPEN()",
        "NEXT",
        "TRY",
        "  u = UDPOPEN()",
        "CATCH",
        "  PRINT ERR$",
        "END TRY",
        "t = MILLIS + 30000",
        "DO",
        "  TRY",
        "    c = NETACCEPT(s)",
        "  CATCH",
        "    PRINT ERR$",
        "    EXIT DO",
        "  END TRY",
        "  IF MILLIS > t THEN EXIT DO",
        "  DELAY(5)",
        "LOOP",
        "TRY",
        "  x = NETSEND(s, \"x\")",
        "CATCH",
        "  PRINT ERR$",
        "END TRY",
        "TRY",
        "  x$ = NETRECEIVE$(s)",
        "CATCH",
        "  PRINT ERR$",
        "END TRY") + RECEIVE_LOOP)
    thread.join(30)
    expect_equal(out[:2], [" 0  1 ", " 1 ping"], "accept")
    expect_equal(out[2], "127.0.0.1:%d" % result.get("local", 0), "NETFROM$ of the client")
    expect_equal(out[3:], ["Too many open connections (max 64) - use NETCLOSE",
                           "Too many open connections (max 64) - use NETCLOSE",
                           "NETSEND needs a TCP connection (UDP: UDPSEND)",
                           "NETRECEIVE$: use NETACCEPT on a server handle"], "full table")
    expect_equal(result.get("first"), b"pong", "the client's answer")
    expect_equal(result.get("second"), b"", "the client refused for a full table")


@check
def udp_datagrams_carry_text_and_bytes(env, peers):
    port = peers["udp"].port
    bound = free_port()
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind(("127.0.0.1", 0))
    sender_port = sender.getsockname()[1]

    def send_to_bound():
        deadline = time.time() + 60
        while time.time() < deadline and not os.path.exists(env.path("stop")):
            sender.sendto(b"to bound", ("127.0.0.1", bound))
            time.sleep(0.1)

    thread = threading.Thread(target=send_to_bound, daemon=True)
    thread.start()
    try:
        out = env.run(lines(
            "USE NET",
            "u = UDPOPEN()",
            "PRINT NETCONNECTED(u); \"[\"; NETFROM$(u); \"]\"",
            "x = UDPSEND(u, \"127.0.0.1\", %d, \"hi there\")" % port,
            "PRINT receive$(u, 10000)",
            "PRINT NETFROM$(u)",
            "DIM b(4)",
            "b(1) = 1: b(2) = 0: b(3) = 200: b(4) = 7",
            "PRINT UDPSENDN(u, \"127.0.0.1\", %d, b, 4)" % port,
            "n = receiven(u, 10000)",
            "PRINT n; got(6); got(7); got(8); got(9)",
            "v = UDPOPEN(%d)" % bound,
            "PRINT receive$(v, 20000)",
            "OPEN \"stop\" FOR OUTPUT AS #1",
            "CLOSE #1",
            "PRINT NETFROM$(v)") + RECEIVE_LOOP + RECVN_LOOP)
    finally:
        open(env.path("stop"), "w").close()
        thread.join(10)
        sender.close()
    expect_equal(out, [" 1 []", "echo:hi there", "127.0.0.1:%d" % port, " 4 ",
                       " 9  0  1  0  200 ", "to bound",
                       "127.0.0.1:%d" % sender_port], "UDP output")


@check
def tls_receive_waits_for_no_record_in_pieces(env, peers):
    server = HeldBackTls(http_test_peer.tls_context(*env.pki.leaf("held", "ec")))
    try:
        out = env.run(lines(
            "USE NET",
            "h = TCPOPEN(\"tls://localhost\", %d, 30000)" % server.port,
            "t = MILLIS + 5000",
            "longest = 0",
            "DO",
            "  s = MILLIS",
            "  r$ = NETRECEIVE$(h)",
            "  IF MILLIS - s > longest THEN longest = MILLIS - s",
            "  IF r$ <> \"\" OR MILLIS > t THEN EXIT DO",
            "  DELAY(10)",
            "LOOP",
            "PRINT \"[\"; r$; \"]\"; longest < 3000",
            "x = NETSEND(h, \"next\")",
            "PRINT receive$(h, 20000)",
            "PRINT receive$(h, 20000)",
            "DO WHILE NETCONNECTED(h)",
            "  x$ = NETRECEIVE$(h)",
            "LOOP",
            "PRINT NETCONNECTED(h)") + RECEIVE_LOOP)
    finally:
        server.close()
    if server.error:
        raise Failure("the TLS server failed: %r" % server.error)
    expect_equal(out, ["[] 1 ", "hello", "more", " 0 "], "TLS output")


# ---- HTTP ----------------------------------------------------------------------------

@check
def http_rows_against_the_scripted_server(env, peers):
    base = "http://localhost:%d" % peers["http"].port
    tls_base = "https://localhost:%d" % peers["https"].port
    out = env.run(lines(
        "USE NET",
        "PRINT HTTPSTATUS()",
        "PRINT HTTPGET$(\"%s/status?code=201\"); HTTPSTATUS()" % base,
        "PRINT HTTPSAVE(\"%s/status?code=404\", \"missing.bin\"); HTTPSTATUS()" % base,
        "PRINT HTTPSAVE(\"%s/big?n=100000&chunked=1\", \"big.bin\", 20000)" % base,
        "PRINT LEN(HTTPGET$(\"%s/big?n=4096\")) < 300" % base,
        "x = HTTPHEADER(\"X-Test: 1\")",
        "e$ = HTTPPOST$(\"%s/echo\", \"a=1\")" % base,
        "PRINT INSTR(e$, \"X-Test: 1\") > 0; INSTR(e$, \"application/x-www-form-urlencoded\") > 0",
        "x = HTTPHEADER()",
        "e$ = HTTPREQUEST$(\"put\", \"%s/echo\", \"{}\", \"application/json\")" % base,
        "PRINT LEFT$(e$, 14); INSTR(e$, \"X-Test\"); INSTR(e$, \"application/json\") > 0",
        "e$ = HTTPREQUEST$(\"DELETE\", \"%s/echo\")" % base,
        "PRINT LEFT$(e$, 17); INSTR(e$, \"Content-\")",
        "PRINT HTTPRESPONSE$(\"content-length\") <> \"\"; \"[\"; HTTPRESPONSE$(\"X-None\"); \"]\"",
        "PRINT LEFT$(HTTPGET$(\"%s/echo\"), 14); HTTPSTATUS()" % tls_base,
        "TRY",
        "  e$ = HTTPGET$(\"%s/nothing\", 300)" % base,
        "CATCH",
        "  PRINT ERR$; ERRCODE",
        "END TRY",
        "TRY",
        "  e$ = HTTPREQUEST$(\"GE T\", \"%s\")" % base,
        "CATCH",
        "  PRINT ERR$",
        "END TRY"))
    expect_equal(out[:5], [" 0 ", "status 201 201 ", " 0  404 ", " 100000 ",
                           " 1 "], "HTTP rows")
    expect_equal(out[5:], [" 1  1 ", "PUT /echo HTTP 0  1 ", "DELETE /echo HTTP 0 ", " 1 []",
                           "GET /echo HTTP 200 ", "No answer from server (timeout) 3 ",
                           'HTTPREQUEST$: bad method "GE T" (e.g. GET, POST, PUT, DELETE)'],
                 "HTTP rows")
    expect_equal(os.path.exists(env.path("missing.bin")), False, "a 404 leaves no file")
    with open(env.path("big.bin"), "rb") as f:
        expect_equal(hashlib.sha256(f.read()).hexdigest(),
                     hashlib.sha256(http_test_peer.big_body(100000)).hexdigest(),
                     "HTTPSAVE keeps binary bodies whole")


@check
def json_of_an_http_answer(env, peers):
    base = "http://localhost:%d" % peers["http"].port
    out = env.run(lines(
        "USE NET",
        "j$ = \"{\"\"list\"\":[1,{\"\"k\"\":\"\"v\\u00e9\"\"}]}\"",
        "e$ = HTTPPOST$(\"%s/echo\", j$, \"application/json\")" % base,
        "j$ = MID$(e$, INSTR(e$, \"{\"))",
        "PRINT JSON$(j$, \"list[1].k\"); JSONCOUNT(j$, \"list\")"))
    expect_equal(out, ["v\u00e9 2 "], "JSON of an answer")


# ---- MQTT ----------------------------------------------------------------------------

MQTT_RECEIVE = lines(
    "FUNCTION take$(m, ms)",
    "  LOCAL t, r$",
    "  t = MILLIS + ms",
    "  DO",
    "    r$ = MQTTRECEIVE$(m)",
    "    IF r$ <> \"\" OR MILLIS > t THEN EXIT DO",
    "    DELAY(10)",
    "  LOOP",
    "  take$ = r$",
    "END FUNCTION")


@check
def mqtt_subscribes_and_receives_each_qos_and_retained(env, peers):
    broker = peers["mqtt"]
    broker.pub("keep/r", "kept", "-r")
    sub = broker.listener("ctl/ready")
    proc = env.start(lines(
        "USE NET",
        "m = MQTTCONNECT(\"mqtt://127.0.0.1\", %d, \"qtest-sub\")" % broker.port,
        "x = MQTTSUBSCRIBE(m, \"t/#\")",
        "x = MQTTSUBSCRIBE(m, \"keep/#\")",
        "PRINT take$(m, 10000); \" \"; MQTTTOPIC$(m); ISRETAINED(m)",
        "x = MQTTPUBLISH(m, \"ctl/ready\", \"yes\")",
        "FOR i = 1 TO 3",
        "  PRINT take$(m, 20000); \" \"; MQTTTOPIC$(m); ISRETAINED(m)",
        "NEXT",
        "x = MQTTUNSUBSCRIBE(m, \"t/#\")",
        "x = MQTTPUBLISH(m, \"ctl/ready\", \"unsubscribed\")",
        "PRINT take$(m, 20000); \" \"; MQTTTOPIC$(m)",
        "PRINT MQTTCONNECTED(m)",
        "x = MQTTCLOSE(m)",
        "PRINT \"[\"; MQTTTOPIC$(m); \"]\"") + MQTT_RECEIVE)
    try:
        ready = broker.next_line(sub, "ctl/ready ")
        if ready != "ctl/ready yes":
            raise Failure("the program never said it subscribed (%r)" % ready)
        broker.pub("t/zero", "m0", "-q", "0")
        broker.pub("t/one", "m1", "-q", "1")
        broker.pub("t/two", "m2", "-q", "2")
        # After the unsubscribe only keep/ reaches the program.
        line = broker.next_line(sub, "ctl/ready ")
        if line != "ctl/ready unsubscribed":
            raise Failure("no unsubscribe mark: %r" % line)
        broker.pub("t/after", "late")
        broker.pub("keep/x", "last")
    finally:
        sub.kill()
        sub.wait()
        rc, out, err = env.finish(proc)
    expect_equal((rc, out.splitlines()),
                 (0, ["kept keep/r 1 ", "m0 t/zero 0 ", "m1 t/one 0 ", "m2 t/two 0 ",
                      "last keep/x", " 1 ", "[]"]), "MQTT output (stderr %r)" % err)
    log = broker.log_text()
    if "Received PUBACK from qtest-sub" not in log:
        raise Failure("no PUBACK for the QoS 1 deliveries in the broker's log")
    if "Received DISCONNECT from qtest-sub" not in log:
        raise Failure("MQTTCLOSE sent no DISCONNECT")


@check
def mqtt_publishes_plain_and_retained(env, peers):
    broker = peers["mqtt"]
    sub = broker.listener("out/#")
    env.run(lines(
        "USE NET",
        "m = MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-pub\")" % broker.port,
        "x = MQTTPUBLISH(m, \"out/plain\", \"hello \" + STRING$(300, \"x\"))",
        "x = MQTTPUBLISH(m, \"out/kept\", \"stays\", 1)",
        "x = MQTTPUBLISH(m, \"out/empty\", \"\")"))
    got = [broker.next_line(sub, "out/") for _ in range(3)]
    sub.kill()
    sub.wait()
    expect_equal(got, ["out/plain hello " + "x" * 300, "out/kept stays", "out/empty (null)"],
                 "what mosquitto_sub saw")
    expect_equal(broker.sub_once("out/kept"), "stays", "the retained message")
    log = broker.log_text()
    if "Received DISCONNECT from qtest-pub" not in log:
        raise Failure("the end of the run sent no DISCONNECT without a will")


@check
def mqtt_will_is_published_when_a_run_ends_but_not_after_mqttclose(env, peers):
    broker = peers["mqtt"]
    env.run(lines(
        "USE NET",
        "a = MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-will\", \"\", \"\", \"will/end\", \"gone\")"
        % broker.port,
        "b = MQTTCONNECT(\"127.0.0.1\", %d, \"\", \"\", \"\", \"will/closed\", \"never\")"
        % broker.port,
        "PRINT a; b",
        "x = MQTTCLOSE(b)"))
    expect_equal(broker.sub_once("will/end"), "gone", "the will after the end of a run")
    expect_equal(broker.sub_once("will/closed", 2), None, "no will after MQTTCLOSE")
    if "Received DISCONNECT from qtest-will" in broker.log_text():
        raise Failure("a connection with a will said DISCONNECT at the end")


@check
def mqtt_reconnects_after_the_broker_restarts(env, peers):
    broker = peers["mqtt"]
    proc, ready = broker.wait_for_ctl("ctl/up", lambda: env.start(lines(
        "USE NET",
        "m = MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-again\")" % broker.port,
        "x = MQTTPUBLISH(m, \"ctl/up\", \"first\")",
        "t = MILLIS + 30000",
        "DO WHILE MQTTCONNECTED(m) AND MILLIS < t",
        "  DELAY(20)",
        "LOOP",
        "PRINT \"lost\"; MQTTCONNECTED(m)",
        "TRY",
        "  x = MQTTPUBLISH(m, \"x\", \"y\")",
        "CATCH",
        "  PRINT ERR$",
        "END TRY",
        "x = MQTTCLOSE(m)",
        "t = MILLIS + 30000",
        "DO",
        "  TRY",
        "    m = MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-again\")" % broker.port,
        "    EXIT DO",
        "  CATCH",
        "    DELAY(100)",
        "  END TRY",
        "LOOP UNTIL MILLIS > t",
        "x = MQTTPUBLISH(m, \"back/again\", \"second\", 1)",
        "PRINT \"back\"; MQTTCONNECTED(m)")))
    try:
        if ready != "first":
            raise Failure("the program never connected (%r)" % ready)
        broker.stop()
        time.sleep(0.5)
        broker.start()
    finally:
        rc, out, err = env.finish(proc)
    expect_equal((rc, out.splitlines()), (0, ["lost 0 ", "MQTT: connection lost", "back 1 "]),
                 "reconnect output (stderr %r)" % err)
    expect_equal(broker.sub_once("back/again"), "second", "published after the restart")


@check
def mqtt_over_tls_with_the_test_ca(env, peers):
    broker = peers["mqtt"]
    out = env.run(lines(
        "USE NET",
        "m = MQTTCONNECT(\"mqtts://localhost\", %d, \"qtest-tls\")" % broker.tls_port,
        "x = MQTTSUBSCRIBE(m, \"secure/#\")",
        "x = MQTTPUBLISH(m, \"secure/a\", \"over tls\")",
        "PRINT take$(m, 20000); \" \"; MQTTTOPIC$(m)",
        "TRY",
        "  n = MQTTCONNECT(\"mqtts://127.0.0.1\", %d)" % broker.tls_port,
        "CATCH",
        "  PRINT LEFT$(ERR$, 22)",
        "END TRY") + MQTT_RECEIVE)
    expect_equal(out, ["over tls secure/a", "TLS handshake with 127"], "MQTT over TLS")


@check
def mqtt_keep_alive_pings_after_30_seconds_without_sending(env, peers):
    broker = peers["mqtt"]
    out = env.run(lines(
        "USE NET",
        "m = MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-ping\")" % broker.port,
        "t = MILLIS + 32000",
        "DO WHILE MILLIS < t",
        "  c = MQTTCONNECTED(m)",
        "  DELAY(200)",
        "LOOP",
        "PRINT c"))
    expect_equal(out, [" 1 "], "connected through the wait")
    if "Received PINGREQ from qtest-ping" not in broker.log_text():
        raise Failure("no PINGREQ in the broker's log")


@check
def mqtt_limits_and_the_trace(env, peers):
    broker = peers["mqtt"]
    rc, out, err = env.finish(env.start(lines(
        "USE NET",
        "FOR i = 1 TO 8",
        "  m = MQTTCONNECT(\"127.0.0.1\", %d)" % broker.port,
        "NEXT",
        "PRINT m",
        "TRY",
        "  m = MQTTCONNECT(\"127.0.0.1\", %d)" % broker.port,
        "CATCH",
        "  PRINT ERR$; ERRCODE",
        "END TRY",
        "x = MQTTCLOSE(3)",
        "PRINT MQTTCONNECT(\"127.0.0.1\", %d, \"qtest-trace\")" % broker.port),
        env={"QOR_MQTT_DEBUG": "1"}))
    expect_equal((rc, out.splitlines()),
                 (0, [" 8 ", "Too many MQTT connections (max 8) - use MQTTCLOSE 3 ", " 3 "]),
                 "limit output")
    trace = err.splitlines()
    # "quorlin-" and up to 8 hex digits of the made client id.
    if not re.fullmatch(r"MQTT -> typ 10, (2[3-9]|30) bajtow", trace[0]):
        raise Failure("first traced CONNECT: %r" % trace[0])
    expect_equal(trace.count("MQTT -> typ 10, 25 bajtow"), 1, "the CONNECT of qtest-trace")
    expect_equal(trace.count("MQTT -> typ E0, 2 bajtow"), 9, "DISCONNECTs")


FAKE_CASES = [
    # (name, CONNACK bytes, what MQTTCONNECT raises)
    ("code 5", b"\x20\x02\x00\x05", "MQTT: broker refused: not authorized"),
    ("code 4", b"\x20\x02\x00\x04", "MQTT: broker refused: wrong user name or password"),
    ("code 9", b"\x20\x02\x00\x09", "MQTT: broker refused: unknown reason"),
    ("not MQTT", b"HTTP/1.0 400 Bad\r\n\r\n", "MQTT: 127.0.0.1 is not an MQTT broker"),
    ("closes at once", b"", "MQTT: 127.0.0.1 closed the connection (broker busy, port blocked, "
                            "or not an MQTT broker?)"),
]


@check
def mqtt_connect_failures_from_fake_brokers(env, peers):
    for name, connack, message in FAKE_CASES:
        fake = FakeBroker(connack, close_after=not connack)
        try:
            out = env.run(lines(
                "USE NET",
                "TRY",
                "  m = MQTTCONNECT(\"127.0.0.1\", %d, \"fake\", \"user\", \"secret\")" % fake.port,
                "CATCH",
                "  PRINT ERR$; ERRCODE",
                "END TRY"))
        finally:
            fake.close()
        expect_equal(out, [message + " 3 "], name)
    # The CONNECT itself: flags for user and password, keep-alive 60, the strings.
    fake = FakeBroker(b"\x20\x02\x00\x00")
    try:
        env.run(lines(
            "USE NET",
            "m = MQTTCONNECT(\"127.0.0.1\", %d, \"id\", \"u\", \"p\", \"w/t\", \"bye\")"
            % fake.port))
    finally:
        fake.close()
    body = b"\x00\x04MQTT\x04\xe6\x00\x3c\x00\x02id\x00\x03w/t\x00\x03bye\x00\x01u\x00\x01p"
    expect_equal(fake.received[:2 + len(body)], bytes([0x10, len(body)]) + body, "CONNECT bytes")


@check
def mqtt_refused_subscription_and_the_largest_message(env, peers):
    big = 262144 - 2 - len("big")
    publish = b"\x30" + bytes([0x80, 0x80, 0x10]) + b"\x00\x03big" + b"z" * big
    suback = b"\x90\x03\x00\x01\x80"
    fake = FakeBroker(b"\x20\x02\x00\x00", suback + publish)
    try:
        out = env.run(lines(
            "USE NET",
            "m = MQTTCONNECT(\"127.0.0.1\", %d, \"fake\")" % fake.port,
            "x = MQTTSUBSCRIBE(m, \"no/way\")",
            "t = MILLIS + 20000",
            "DO",
            "  TRY",
            "    r$ = MQTTRECEIVE$(m)",
            "  CATCH",
            "    PRINT ERR$",
            "    EXIT DO",
            "  END TRY",
            "  DELAY(10)",
            "LOOP UNTIL MILLIS > t",
            "r$ = take$(m, 20000)",
            "PRINT LEN(r$); MQTTTOPIC$(m); MQTTCONNECTED(m)") + MQTT_RECEIVE)
    finally:
        fake.close()
    expect_equal(out, ["MQTT: the broker refused the subscription (topic not allowed?)",
                       " %d big 1 " % big], "refusal, then the largest message")
    if b"\x82\x0b\x00\x01\x00\x06no/way\x01" not in fake.received:
        raise Failure("no SUBSCRIBE bytes in %r" % fake.received[-40:])


@check
def mqtt_messages_past_the_read_ahead_limit_arrive_whole_and_in_order(env, peers):
    # 3 MB of messages, six times what the client reads ahead: reading stops while they
    # wait untaken and goes on as the program takes them.
    count, size = 3000, 1000
    flood = b"".join(b"\x30" + bytes([(size + 3) & 0x7F | 0x80, (size + 3) >> 7]) + b"\x00\x01f" +
                     (b"%06d" % i).ljust(size, b".") for i in range(count))
    fake = FakeBroker(b"\x20\x02\x00\x00", b"\x90\x03\x00\x01\x01" + flood)
    try:
        out = env.run(lines(
            "USE NET",
            "m = MQTTCONNECT(\"127.0.0.1\", %d, \"fake\")" % fake.port,
            "x = MQTTSUBSCRIBE(m, \"f\")",
            "DELAY(500)",
            "n = 0",
            "good = 1",
            "t = MILLIS + 60000",
            "DO WHILE n < %d AND MILLIS < t" % count,
            "  r$ = MQTTRECEIVE$(m)",
            "  IF r$ <> \"\" THEN",
            "    IF VAL(LEFT$(r$, 6)) <> n OR LEN(r$) <> %d THEN good = 0" % size,
            "    n = n + 1",
            "  END IF",
            "LOOP",
            "PRINT n; good; MQTTCONNECTED(m)"))
    finally:
        fake.close()
    expect_equal(out, [" %d  1  1 " % count], "messages taken")


@check
def mqtt_oversized_packet_ends_the_connection(env, peers):
    publish = b"\x30" + bytes([0x81, 0x80, 0x10]) + b"\x00\x01x" + b"z" * 262142
    fake = FakeBroker(b"\x20\x02\x00\x00", publish)
    try:
        out = env.run(lines(
            "USE NET",
            "m = MQTTCONNECT(\"127.0.0.1\", %d, \"fake\")" % fake.port,
            "x = MQTTSUBSCRIBE(m, \"a\")",
            "t = MILLIS + 20000",
            "DO WHILE MQTTCONNECTED(m) AND MILLIS < t",
            "  DELAY(10)",
            "LOOP",
            "PRINT MQTTCONNECTED(m); \"[\"; MQTTRECEIVE$(m); \"]\""))
    finally:
        fake.close()
    expect_equal(out, [" 0 []"], "an oversized packet")


# ---- Running --------------------------------------------------------------------------

def start_peers(env, pki):
    peers = {"tcp": TcpEcho(), "udp": UdpEcho(), "http": http_test_peer.Peer(),
             "https": http_test_peer.Peer(http_test_peer.tls_context(*pki.leaf("peer", "ec")))}
    peers["mqtt"] = Mosquitto(env, pki)
    return peers


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--wine-prefix")
    parser.add_argument("--cert-helper")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("-k", dest="only")
    opts = parser.parse_args()
    for tool in ("mosquitto", "mosquitto_sub", "mosquitto_pub", "openssl"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
            print("net_test: %s is missing (scripts/install-deps.sh)" % tool)
            return 1
    os.environ["PATH"] += os.pathsep + "/usr/sbin"
    work = tempfile.mkdtemp(prefix="qor-net-")
    started = False
    failures = 0
    try:
        if opts.wine:
            opts.wine = os.path.abspath(opts.wine)
            opts.wine_prefix = os.path.abspath(opts.wine_prefix)
            subprocess.run([opts.wine, "--start", opts.wine_prefix], check=True,
                           stdout=subprocess.DEVNULL)
            started = True
            pki = Pki(os.path.join(opts.wine_prefix, "quorlin-test-ca"), work)
            marker = os.path.join(pki.ca_dir, "in-root-store")
            if pki.fresh_ca or not os.path.exists(marker):
                subprocess.run([opts.wine, opts.wine_prefix, opts.cert_helper, pki.ca_der()],
                               check=True)
                open(marker, "w").close()
        else:
            pki = Pki(os.path.join(work, "ca"), work)
        env = Env(opts, work, pki)
        peers = start_peers(env, pki)
        try:
            for fn in CHECKS:
                if opts.only and opts.only not in fn.__name__:
                    continue
                try:
                    fn(env, peers)
                    print("ok   " + fn.__name__)
                except Exception as e:  # noqa: BLE001 - every check reports on its own
                    failures += 1
                    detail = str(e) if isinstance(e, Failure) else traceback.format_exc()
                    print("FAIL " + fn.__name__ + "\n     " + detail.replace("\n", "\n     "))
        finally:
            peers["mqtt"].stop()
            for name in ("tcp", "udp", "http", "https"):
                peers[name].close()
        print("%d failed" % failures if failures else "all passed")
        return 1 if failures else 0
    finally:
        if started:
            subprocess.run([opts.wine, "--stop", opts.wine_prefix])
        if not opts.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept " + work)


if __name__ == "__main__":
    sys.exit(main())
