"""A scripted HTTP/1.1 server on 127.0.0.1 for the HTTP client's tests and its bench.

Every request is kept (method, target, head text, body bytes). What a path answers:

  /status?code=N             status N, body "status N"
  .../redirect?code=N&to=L   status N with "Location: L" (without "to" it is an echo)
  /noloc?code=N              status N without Location, body "no location"
  /chain?left=K              302 to /chain?left=K-1 until K is 0, then an echo
  /chunked                   a chunked body with chunk extensions
  /chunked-bad               a size line without hexadecimal digits
  /chunked-cut               chunks without the last one, then the connection ends
  /big?n=N[&chunked=1]       N bytes of big_body(N), length-delimited or in uneven chunks
  /short?cl=C&send=S         Content-Length C but only S bytes, then the end
  /to-close                  no length, not chunked: the body runs to the close
  /over?cl=C                 Content-Length C followed by more bytes than that
  /partial-head              part of a head, then the end
  /no-status                 a head that is no HTTP status line
  /nothing                   never answers
  /head-info                 Content-Length 1234 with the body, or without it for HEAD
  anything else              200 with the request (head and body) as the body

With "hold=1" in the query the server keeps the connection open after its answer (until
the client closes it), so a client that waits for the close instead of the end of the
answer runs into its time-out.
"""

import hashlib
import socket
import ssl
import threading
import urllib.parse

HOLD_SECONDS = 20
CHUNKED_TEXT = (b"4;name=value\r\nWiki\r\n5\r\npedia\r\nE;x\r\n in\r\n\r\nchunks.\r\n"
                b"0\r\nTrailer: yes\r\n\r\n")
CHUNKED_DECODED = b"Wikipedia in\r\n\r\nchunks."


def big_body(n):
    """n bytes that differ along their whole length (a SHA-256 chain, 1 MiB repeated)."""
    block = bytearray()
    digest = b"quorlin"
    while len(block) < 1 << 20:
        digest = hashlib.sha256(digest).digest()
        block += digest
    block = bytes(block)
    whole, rest = divmod(n, len(block))
    return block * whole + block[:rest]


def uneven_chunks(body):
    """body as chunked bytes with sizes from 1 byte to 64 KiB, in a fixed order."""
    out = bytearray()
    sizes = [1, 17, 4096, 65536, 3, 8191, 8193, 30000]
    at, i = 0, 0
    while at < len(body):
        size = min(sizes[i % len(sizes)], len(body) - at)
        out += b"%x\r\n" % size + body[at:at + size] + b"\r\n"
        at += size
        i += 1
    return bytes(out + b"0\r\n\r\n")


class Peer:
    def __init__(self, tls_context=None):
        self.tls_context = tls_context
        self.requests = []
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.bodies = {}
        self.closing = False
        threading.Thread(target=self._accept_loop, daemon=True).start()

    def close(self):
        self.closing = True
        try:
            self.listener.close()
        except OSError:
            pass

    def last(self):
        with self.lock:
            return self.requests[-1] if self.requests else None

    def _accept_loop(self):
        while not self.closing:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            conn.settimeout(HOLD_SECONDS)
            if self.tls_context:
                conn = self.tls_context.wrap_socket(conn, server_side=True)
            request = self._read_request(conn)
            if request is not None:
                with self.lock:
                    self.requests.append(request)
                self._answer(conn, request)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    @staticmethod
    def _read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data:
            piece = conn.recv(65536)
            if not piece:
                return None
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), value.strip())
        length = int(headers.get("content-length", "0"))
        while len(body) < length:
            piece = conn.recv(65536)
            if not piece:
                break
            body += piece
        return {"method": method, "target": target, "lines": lines, "headers": headers,
                "head": head + b"\r\n\r\n", "body": body}

    def _big(self, n):
        if n not in self.bodies:
            self.bodies[n] = big_body(n)
        return self.bodies[n]

    def _answer(self, conn, request):
        url = urllib.parse.urlsplit(request["target"])
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        code = int(query.get("code", "200"))
        send = conn.sendall

        def plain(status, body, extra=b""):
            send(b"HTTP/1.1 %d Test\r\nContent-Length: %d\r\n%s\r\n" % (status, len(body), extra)
                 + body)

        if path.endswith("/redirect") and "to" in query:
            plain(code, b"", b"Location: " + query["to"].encode("utf-8") + b"\r\n")
        elif path == "/status":
            plain(code, b"status %d" % code)
        elif path == "/noloc":
            plain(code, b"no location")
        elif path == "/chain" and int(query.get("left", "0")) > 0:
            plain(302, b"", b"Location: /chain?left=%d\r\n" % (int(query["left"]) - 1))
        elif path == "/chunked":
            send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + CHUNKED_TEXT)
        elif path == "/chunked-bad":
            send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
        elif path == "/chunked-cut":
            send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n")
            return
        elif path == "/big":
            body = self._big(int(query["n"]))
            if query.get("chunked") == "1":
                send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                self._send_pieces(conn, uneven_chunks(body))
            else:
                send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body))
                self._send_pieces(conn, body)
        elif path == "/short":
            send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % int(query["cl"])
                 + b"x" * int(query["send"]))
            return
        elif path == "/to-close":
            send(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nrunning until the end")
            return
        elif path == "/over":
            send(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % int(query["cl"])
                 + b"y" * (int(query["cl"]) * 2))
        elif path == "/partial-head":
            send(b"HTTP/1.1 200 OK\r\nContent-Ty")
            return
        elif path == "/no-status":
            send(b"HELLO THERE\r\n\r\nbody")
            return
        elif path == "/nothing":
            self._hold(conn)
            return
        elif path == "/head-info":
            head = b"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"
            send(head if request["method"] == "HEAD" else head + b"i" * 1234)
        elif code in (204, 304):
            send(b"HTTP/1.1 %d Test\r\nContent-Length: 99\r\n\r\n" % code)
        else:
            plain(200, request["head"] + request["body"],
                  b"Content-Type: text/plain\r\nX-Test:  yes \r\n")
        if query.get("hold") == "1":
            self._hold(conn)

    @staticmethod
    def _send_pieces(conn, data):
        view = memoryview(data)
        for at in range(0, len(data), 1 << 20):
            conn.sendall(view[at:at + (1 << 20)])

    @staticmethod
    def _hold(conn):
        try:
            while conn.recv(4096):
                pass
        except (OSError, ssl.SSLError):
            pass


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    """Serves until stopped: prints "plain PORT" (and "tls PORT" with --cert and --key)."""
    import argparse
    import time
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-order", action="store_true",
                        help="take the client's cipher order, as OpenSSL servers do by default")
    args = parser.parse_args()
    peers = [("plain", Peer())]
    if args.cert:
        context = tls_context(args.cert, args.key)
        if args.client_order:
            context.options &= ~ssl.OP_CIPHER_SERVER_PREFERENCE
        peers.append(("tls", Peer(context)))
    for name, peer in peers:
        print(name, peer.port, flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
