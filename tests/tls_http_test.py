#!/usr/bin/env python3
"""TLS streams and the HTTP client against real peers on 127.0.0.1, through net_probe.

usage: tls_http_test.py --probe NET_PROBE [--wine WINE_RUN --wine-prefix DIR --cert-helper EXE]

The test makes its own CA and server certificates with openssl and starts its peers:
`openssl s_server` (TLS 1.3 and 1.2, RSA and ECDSA keys) and the scripted HTTP server of
http_test_peer.py, plain and over TLS. Natively the CA is trusted through SSL_CERT_FILE;
under Wine it is put into CurrentUser\\Root of the test's own prefix by the helper program
(Wine cannot remove it again, so the prefix keeps its CA for later runs).
Exit status: 0 when every case passes, 1 otherwise.
"""

import argparse
import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_test_peer  # noqa: E402

HANDSHAKE_REFUSED = "error: TLS handshake with %s failed (code -0x2700)"

# The time-out of the cases that wait for one: long enough that a handshake on a loaded
# machine still completes within it, since only the waiting cases pay it.
WAIT_MS = "2000"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


class Pki:
    """A CA (kept in ca_dir) and the server certificates the cases need (in work)."""

    def __init__(self, ca_dir, work):
        self.ca_dir, self.work = ca_dir, work
        self.ca = os.path.join(ca_dir, "ca.pem")
        self.ca_key = os.path.join(ca_dir, "ca.key")
        self.fresh_ca = not (os.path.exists(self.ca) and os.path.exists(self.ca_key))
        if self.fresh_ca:
            os.makedirs(ca_dir, exist_ok=True)
            self._make_ca(self.ca, self.ca_key, "quorlin test CA")
        self.other_ca = os.path.join(work, "other-ca.pem")
        self.other_ca_key = os.path.join(work, "other-ca.key")
        self._make_ca(self.other_ca, self.other_ca_key, "unknown test CA")
        self.serial = 1

    def _make_ca(self, cert, key, name):
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", key, "-out", cert, "-days", "3650", "-subj", "/CN=" + name,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=self.work)

    def ca_der(self):
        der = os.path.join(self.work, "ca.der")
        openssl("x509", "-in", self.ca, "-outform", "DER", "-out", der, cwd=self.work)
        return der

    def leaf(self, name, kind="rsa", dns="localhost", signer=None, expired=False):
        """Certificate and key files for dns, signed by the CA (or signer: (cert, key))."""
        cert = os.path.join(self.work, name + ".pem")
        key = os.path.join(self.work, name + ".key")
        csr = os.path.join(self.work, name + ".csr")
        ext = os.path.join(self.work, name + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                    % dns)
        new_key = ["-newkey", "rsa:2048"] if kind == "rsa" else \
            ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"]
        openssl("req", *new_key, "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + dns,
                cwd=self.work)
        ca_cert, ca_key = signer or (self.ca, self.ca_key)
        self.serial += 1
        if expired:
            self._sign_in_the_past(csr, cert, ext, ca_cert, ca_key)
        else:
            openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
                    "-set_serial", str(self.serial), "-days", "30", "-extfile", ext,
                    "-out", cert, cwd=self.work)
        return cert, key

    def _sign_in_the_past(self, csr, cert, ext, ca_cert, ca_key):
        db = os.path.join(self.work, "ca-db")
        os.makedirs(db, exist_ok=True)
        open(os.path.join(db, "index.txt"), "w").close()
        with open(os.path.join(db, "serial"), "w") as f:
            f.write("%04X\n" % (1000 + self.serial))
        config = os.path.join(db, "ca.cnf")
        with open(config, "w") as f:
            f.write("[ca]\ndefault_ca = test\n[test]\ndatabase = %s/index.txt\n"
                    "new_certs_dir = %s\nserial = %s/serial\ndefault_md = sha256\n"
                    "policy = anything\n[anything]\ncommonName = supplied\n" % (db, db, db))
        openssl("ca", "-batch", "-config", config, "-cert", ca_cert, "-keyfile", ca_key,
                "-in", csr, "-out", cert, "-notext", "-extfile", ext,
                "-startdate", "20200101000000Z", "-enddate", "20200301000000Z", cwd=self.work)


class SServer:
    """openssl s_server on 127.0.0.1 at a port it chooses; its output is drained."""

    def __init__(self, cert, key, *options):
        self.proc = subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key,
             *options], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT)
        self.port = None
        for line in self.proc.stdout:
            m = re.match(rb"ACCEPT 127\.0\.0\.1:(\d+)", line)
            if m:
                self.port = int(m.group(1))
                break
        if self.port is None:
            raise RuntimeError("s_server did not start")
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def close(self):
        self.proc.kill()
        self.proc.wait()


class Silent:
    """Accepts connections and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                self.held.append(self.sock.accept()[0])
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class Probe:
    def __init__(self, exe, work, wine=None, prefix=None, env=None):
        self.exe, self.work, self.wine, self.prefix = os.path.abspath(exe), work, wine, prefix
        self.env = dict(os.environ, **(env or {}))

    def run(self, *args):
        command = [self.exe, *args]
        if self.wine:
            command = [self.wine, self.prefix, *command]
        done = subprocess.run(command, cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def body(self, *args):
        """Runs an HTTP request into a file; (exit code, output, body bytes)."""
        out = os.path.join(self.work, "body.out")
        if os.path.exists(out):
            os.remove(out)
        rc, text = self.run(*args, "--out", "body.out")
        data = open(out, "rb").read() if os.path.exists(out) else None
        return rc, text, data


class Results:
    def __init__(self):
        self.failures = 0

    def check(self, name, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else "\n     " + detail))
        if not ok:
            self.failures += 1

    def error_is(self, name, result, expected):
        rc, text = result[0], result[1]
        self.check(name, rc == 1 and text.strip() == expected,
                   "expected %r, got exit %d and %r" % (expected, rc, text))


def echo_lines(body):
    """The request lines an echo answer carries."""
    return body.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")


def has_line(lines, wanted):
    return wanted in lines


def tls_cases(r, probe, pki, work):
    rsa = pki.leaf("rsa-localhost", "rsa")
    ecdsa = pki.leaf("ec-localhost", "ec")
    for name, leaf, options, protocol in [
            ("TLS 1.3 with an RSA key", rsa, ["-tls1_3"], "TLSv1.3"),
            ("TLS 1.3 with an ECDSA key", ecdsa, ["-tls1_3"], "TLSv1.3"),
            ("TLS 1.2 with an RSA key signing with RSA-PSS", rsa, ["-tls1_2"], "TLSv1.2"),
            ("TLS 1.2 with an ECDSA key", ecdsa, ["-tls1_2"], "TLSv1.2")]:
        server = SServer(*leaf, "-www", *options)
        try:
            rc, text, page = probe.body("http", "GET", "https://localhost:%d/" % server.port)
            r.check(name, rc == 0 and text.startswith("status 200\n") and page is not None and
                    re.search(rb"Protocol\s*: " + protocol.encode(), page) is not None,
                    "exit %d, %r, page %r" % (rc, text, (page or b"")[:200]))
        finally:
            server.close()

    refused = [
        ("a certificate from an unknown CA is refused",
         pki.leaf("unknown-ca", signer=(pki.other_ca, pki.other_ca_key)), "localhost"),
        ("a certificate for another name is refused",
         pki.leaf("wrong-name", dns="wrong.example"), "localhost"),
        ("an expired certificate is refused", pki.leaf("expired", expired=True), "localhost"),
        ("an address is checked against the certificate's names too", rsa, "127.0.0.1"),
    ]
    for name, leaf, host in refused:
        server = SServer(*leaf, "-www")
        try:
            r.error_is(name, probe.run("http", "GET", "https://%s:%d/" % (host, server.port)),
                       HANDSHAKE_REFUSED % host)
        finally:
            server.close()

    server = SServer(*rsa, "-rev")
    try:
        rc, text = probe.run("tls", "localhost", str(server.port), "--send", "hello\nCLOSE\n")
        r.check("a TLS stream sends, receives and ends as 0 when the server closes",
                rc == 0 and text == "connected\nreceived 6\nolleh\n\nend\n", repr(text))
        r.error_is("a TLS receive with nothing coming times out",
                   probe.run("tls", "localhost", str(server.port), "--timeout", WAIT_MS),
                   "connected\nreceived 0\n\nerror: No answer from server (timeout)")
    finally:
        server.close()

    silent = Silent()
    try:
        r.error_is("a server that never answers the handshake times out",
                   probe.run("tls", "localhost", str(silent.port), "--timeout", WAIT_MS),
                   "error: TLS: localhost did not answer in time")
    finally:
        silent.close()


def http_basic_cases(r, probe, peer):
    base = "http://localhost:%d" % peer.port
    rc, text, body = probe.body("http", "GET", base + "/echo", "--show-header", "x-test",
                                "--show-header", "X-Missing")
    lines = echo_lines(body or b"")
    r.check("a GET sends its fixed head lines",
            rc == 0 and lines == ["GET /echo HTTP/1.1", "Host: localhost:%d" % peer.port,
                                  "User-Agent: quorlin/0.9", "Accept: */*",
                                  "Accept-Encoding: identity", "Connection: close"],
            repr(lines))
    r.check("answer headers are found without case, trimmed, and absent ones are empty",
            "header x-test = yes\nheader X-Missing absent \n" in text, repr(text))

    rc, text, body = probe.body("http", "POST", base + "/echo", "--body", "a=1&b=2")
    lines = echo_lines(body or b"")
    r.check("a POST sends a form body with its type and length",
            rc == 0 and has_line(lines, "Content-Type: application/x-www-form-urlencoded") and
            has_line(lines, "Content-Length: 7") and body.endswith(b"\r\n\r\na=1&b=2"),
            repr(body))
    rc, text, body = probe.body("http", "PUT", base + "/echo", "--body", "{}",
                                "--type", "application/json")
    r.check("a given content type is sent",
            rc == 0 and has_line(echo_lines(body), "Content-Type: application/json") and
            echo_lines(body)[0] == "PUT /echo HTTP/1.1", repr(body))

    for url, request_line in [(base + "?x=1", "GET /?x=1 HTTP/1.1"),
                              (base, "GET / HTTP/1.1"),
                              (base + "/page#part", "GET /page HTTP/1.1")]:
        rc, text, body = probe.body("http", "GET", url)
        r.check("the request line for %s is %s" % (url, request_line),
                rc == 0 and echo_lines(body)[0] == request_line, repr(body))

    for code in (200, 201, 404, 500):
        rc, text, body = probe.body("http", "GET", base + "/status?code=%d" % code)
        r.check("status %d comes back with its body" % code,
                rc == 0 and text.startswith("status %d\n" % code) and body == b"status %d" % code,
                repr(text))

    # The peer keeps these connections open: the client must stop at the answer's end.
    for name, url, expected in [
            ("a length-delimited answer ends at its length", "/status?code=200&hold=1",
             b"status 200"),
            ("a chunked answer with extensions is decoded and ends at its last chunk",
             "/chunked?hold=1", http_test_peer.CHUNKED_DECODED),
            ("a 204 answer has no body whatever its length says", "/empty?code=204&hold=1", b""),
            ("an answer longer than its Content-Length is cut there", "/over?cl=10", b"y" * 10),
            ("an answer without length or chunks runs to the close", "/to-close",
             b"running until the end")]:
        rc, text, body = probe.body("http", "GET", base + url, "--timeout", "5000")
        r.check(name, rc == 0 and body == expected, "exit %d %r %r" % (rc, text, body))
    rc, text, body = probe.body("http", "HEAD", base + "/head-info?hold=1", "--timeout", "5000")
    r.check("a HEAD answer ends at its head", rc == 0 and body == b"", repr(text))

    for chunked in ("0", "1"):
        n = 3 * 1024 * 1024 + 12345
        rc, text, body = probe.body("http", "GET", base + "/big?n=%d&chunked=%s" % (n, chunked))
        r.check("a %s body of %d bytes arrives whole" % (
            "chunked" if chunked == "1" else "length-delimited", n),
            rc == 0 and body is not None and
            hashlib.sha256(body).digest() == hashlib.sha256(http_test_peer.big_body(n)).digest(),
            "exit %d %r, %d bytes" % (rc, text, len(body or b"")))

    for name, url, expected in [
            ("a size line without digits is a bad chunked answer", "/chunked-bad",
             "error: Bad chunked answer from localhost"),
            ("a chunked answer cut before its last chunk is incomplete", "/chunked-cut",
             "error: Incomplete answer from localhost (the connection ended early)"),
            ("an answer shorter than its Content-Length is incomplete", "/short?cl=100&send=40",
             "error: Incomplete answer from localhost (the connection ended early)"),
            ("part of a head is not HTTP", "/partial-head",
             "error: Bad answer from localhost (not HTTP)"),
            ("a head without a status line has no status", "/no-status",
             "error: Bad answer from localhost (no HTTP status)"),
            ("a server that never answers times out", "/nothing",
             "error: No answer from server (timeout)")]:
        r.error_is(name, probe.run("http", "GET", base + url, "--timeout", WAIT_MS), expected)


def http_redirect_cases(r, probe, peer):
    base = "http://localhost:%d" % peer.port
    p = peer.port
    for location, request_line, host in [
            ("http://localhost:%d/abs" % p, "GET /abs HTTP/1.1", "localhost"),
            ("/rooted?q=1", "GET /rooted?q=1 HTTP/1.1", "localhost"),
            ("next", "GET /dir/sub/next HTTP/1.1", "localhost"),
            ("../up", "GET /dir/up HTTP/1.1", "localhost"),
            ("./same?y=2", "GET /dir/sub/same?y=2 HTTP/1.1", "localhost"),
            ("../../a/./b/../c", "GET /a/c HTTP/1.1", "localhost"),
            ("?only=query", "GET /dir/sub/redirect?only=query HTTP/1.1", "localhost"),
            ("next#part", "GET /dir/sub/next HTTP/1.1", "localhost"),
            ("//127.0.0.1:%d/other" % p, "GET /other HTTP/1.1", "127.0.0.1")]:
        url = base + "/dir/sub/redirect?code=302&to=" + urllib.parse.quote(location, safe="")
        rc, text, body = probe.body("http", "GET", url)
        lines = echo_lines(body or b"")
        r.check("Location %s leads to %s" % (location, request_line),
                rc == 0 and lines[0] == request_line and
                has_line(lines, "Host: %s:%d" % (host, p)), "exit %d %r %r" % (rc, text, lines))

    for code in (301, 302, 303, 307, 308):
        url = base + "/redirect?code=%d&to=/echo" % code
        rc, text, body = probe.body("http", "POST", url, "--body", "payload")
        lines = echo_lines(body or b"")
        if code in (307, 308):
            ok = lines[0] == "POST /echo HTTP/1.1" and body.endswith(b"\r\n\r\npayload") and \
                has_line(lines, "Content-Length: 7")
        else:
            ok = lines[0] == "GET /echo HTTP/1.1" and body.endswith(b"\r\n\r\n") and \
                not any(line.startswith("Content-") for line in lines)
        r.check("a POST redirected with %d %s" % (
            code, "keeps its method and body" if code >= 307 else "becomes a GET without body"),
            rc == 0 and ok, repr(body))

    rc, text = probe.run("http", "GET", base + "/chain?left=5")
    r.check("five redirects are followed", rc == 0 and text.startswith("status 200\n"), text)
    r.error_is("the sixth redirect fails with the URL first given",
               probe.run("http", "GET", base + "/chain?left=6"),
               "error: Too many redirects: %s/chain?left=6" % base)
    rc, text, body = probe.body("http", "GET", base + "/noloc?code=302")
    r.check("a redirect status without Location is the answer",
            rc == 0 and text.startswith("status 302\n") and body == b"no location", text)


def http_header_cases(r, probe, peer, tls_peer):
    base = "http://localhost:%d" % peer.port
    other = "http://127.0.0.1:%d" % peer.port
    registered = ["--header", "X-Any: 1", "--header-for", "http://localhost", "X-Scoped: 2",
                  "--header-for", "127.0.0.1", "X-Other: 3"]

    def sent(url, *options):
        rc, text, body = probe.body("http", "GET", url, *options)
        lines = echo_lines(body or b"")
        return rc, [line for line in lines if line.startswith("X-")]

    r.check("registered headers go to their hosts: unscoped ones to the first host",
            sent(base + "/echo", *registered) == (0, ["X-Any: 1", "X-Scoped: 2"]))
    to_same = base + "/redirect?code=302&to=/echo"
    r.check("a redirect on the same host keeps the unscoped and the host's headers",
            sent(to_same, *registered) == (0, ["X-Any: 1", "X-Scoped: 2"]))
    to_other = base + "/redirect?code=302&to=" + urllib.parse.quote(other + "/echo", safe="")
    r.check("a redirect to another host gets only that host's headers",
            sent(to_other, *registered) == (0, ["X-Other: 3"]))
    r.check("an empty line for a server removes that server's headers",
            sent(base + "/echo", *registered, "--header-for", "http://LOCALHOST/x", "") ==
            (0, ["X-Any: 1"]))
    r.check("an empty line without a server removes every header",
            sent(base + "/echo", *registered, "--header", "") == (0, []))

    tls_base = "https://localhost:%d" % tls_peer.port
    secrets = ["--header", "X-Secret: a", "--header-for", "https://localhost", "X-Token: b",
               "--header-for", "localhost", "X-Plain: c"]
    down = tls_base + "/redirect?code=302&to=" + urllib.parse.quote(base + "/echo", safe="")
    rc, found = sent(down, *secrets)
    first = tls_peer.last()
    r.check("https sends the Host header with its port and the registered headers",
            first is not None and "Host: localhost:%d" % tls_peer.port in first["lines"] and
            all(h in first["lines"] for h in ("X-Secret: a", "X-Token: b", "X-Plain: c")),
            repr(first and first["lines"]))
    r.check("no registered header follows a redirect from https to http", (rc, found) == (0, []),
            repr(found))
    r.check("a redirect from https to https on the host keeps them",
            sent(tls_base + "/redirect?code=307&to=/echo", *secrets) ==
            (0, ["X-Secret: a", "X-Token: b", "X-Plain: c"]))

    r.error_is("a header line needs a colon", probe.run("http", "GET", base, "--header", "X-No"),
               'error: HTTPHEADER: expected one line "Name: value"')
    r.error_is("a server needs a host name",
               probe.run("http", "GET", base, "--header-for", "http://", "X-A: 1"),
               'error: HTTPHEADER: no server name in "http://"')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--wine-prefix")
    parser.add_argument("--cert-helper")
    args = parser.parse_args()
    if args.wine:
        args.wine = os.path.abspath(args.wine)
    if not shutil.which("openssl"):
        print("tls_http_test: openssl is missing (scripts/install-deps.sh)")
        return 1
    work = tempfile.mkdtemp(prefix="qor-tls-")
    started = False
    try:
        if args.wine:
            prefix = os.path.abspath(args.wine_prefix)
            subprocess.run([args.wine, "--start", prefix], check=True, stdout=subprocess.DEVNULL)
            started = True
            pki = Pki(os.path.join(prefix, "quorlin-test-ca"), work)
            marker = os.path.join(pki.ca_dir, "in-root-store")
            if pki.fresh_ca or not os.path.exists(marker):
                subprocess.run([args.wine, prefix, args.cert_helper, pki.ca_der()], check=True)
                open(marker, "w").close()
            probe = Probe(args.probe, work, args.wine, prefix)
        else:
            pki = Pki(os.path.join(work, "ca"), work)
            probe = Probe(args.probe, work, env={"SSL_CERT_FILE": pki.ca})
        r = Results()
        tls_cases(r, probe, pki, work)
        peer = http_test_peer.Peer()
        tls_peer = http_test_peer.Peer(http_test_peer.tls_context(*pki.leaf("peer", "ec")))
        try:
            http_basic_cases(r, probe, peer)
            http_redirect_cases(r, probe, peer)
            http_header_cases(r, probe, peer, tls_peer)
        finally:
            peer.close()
            tls_peer.close()
        print("%d failed" % r.failures if r.failures else "all passed")
        return 1 if r.failures else 0
    finally:
        if started:
            subprocess.run([args.wine, "--stop", os.path.abspath(args.wine_prefix)])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
