#!/usr/bin/env python3
"""PNG encoding of a 1024 x 1024 picture against zlib.

Runs png_bench (our writer, best of several rounds), takes the filtered rows back out of
the file it wrote (zlib.decompress of the IDAT) and times zlib.compress(data, 6) on
exactly those bytes, best of as many rounds. Prints both times, the sizes and the ratio
ours / zlib (below 1: we are faster).

usage: bench/png_bench.py [PNG_BENCH_BINARY] [ROUNDS]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# bench/ holds benchmark scripts named like standard modules (select.py): not imports.
sys.path[:] = [p for p in sys.path if os.path.abspath(p) != HERE]

import re  # noqa: E402
import struct  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import zlib  # noqa: E402


def idat_of(path):
    with open(path, "rb") as f:
        png = f.read()
    at, body = 8, b""
    while at < len(png):
        (length,) = struct.unpack_from(">I", png, at)
        if png[at + 4:at + 8] == b"IDAT":
            body += png[at + 8:at + 8 + length]
        at += 12 + length
    return body


def main(argv):
    binary = os.path.abspath(argv[1]) if len(argv) > 1 else \
        os.path.join(ROOT, "build/native/bench/png_bench")
    rounds = int(argv[2]) if len(argv) > 2 else 7
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([binary, folder, str(rounds)], capture_output=True, text=True,
                             check=True).stdout
        ours_ms = float(re.search(r"encoded in ([0-9.]+) ms", out).group(1))
        idat = idat_of(os.path.join(folder, "png_bench.png"))
    filtered = zlib.decompress(idat)
    best = 1e9
    for _ in range(rounds):
        start = time.perf_counter()
        packed = zlib.compress(filtered, 6)
        best = min(best, time.perf_counter() - start)
    zlib_ms = best * 1000
    print("filtered rows:  %d bytes" % len(filtered))
    print("ours:           %8.2f ms  -> %d bytes" % (ours_ms, len(idat)))
    print("zlib level 6:   %8.2f ms  -> %d bytes" % (zlib_ms, len(packed)))
    print("ratio ours/zlib: %.2f (time), %.2f (size)" % (ours_ms / zlib_ms,
                                                        len(idat) / len(packed)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
