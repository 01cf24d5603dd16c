#!/usr/bin/env python3
"""Checks the PNG writer from outside, with Python's zlib and struct and nothing of ours.

Runs png_cases into a scratch folder, then for every case: the signature, the chunk order
(IHDR, one IDAT, IEND), every CRC-32, the IHDR fields and colour type, the zlib header,
block type and Adler-32, and the inflated, unfiltered rows against the raw pixels. Each
file must also equal, byte for byte, the output of the small encoder below (greedy LZ77
over hash chains into one fixed-Huffman block, written from the algorithm's description)
and pass pngcheck. With --wine, the Windows program's files must be the same bytes.

usage: png_check.py CASES_EXE SCRATCH [--wine WINE_RUN PREFIX WIN_CASES_EXE]
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"

# ---- Reading


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<II", data, 0)
    pixels = list(struct.unpack_from("<%dI" % (width * height), data, 8))
    return width, height, pixels


def read_chunks(png):
    if png[:8] != SIGNATURE:
        raise AssertionError("bad signature")
    chunks, at = [], 8
    while at < len(png):
        if at + 12 > len(png):
            raise AssertionError("truncated chunk at %d" % at)
        (length,) = struct.unpack_from(">I", png, at)
        kind = png[at + 4:at + 8]
        body = png[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", png, at + 8 + length)
        if crc != zlib.crc32(kind + body):
            raise AssertionError("CRC of %s" % kind)
        chunks.append((kind, body))
        at += 12 + length
    return chunks


def unfilter_rows(raw, width, height, bpp):
    stride = 1 + width * bpp
    if len(raw) != height * stride:
        raise AssertionError("inflated %d bytes, want %d" % (len(raw), height * stride))
    pixels = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 1:
            raise AssertionError("row %d has filter %d" % (y, row[0]))
        left = [0, 0, 0, 0]
        for x in range(width):
            cur = [(row[1 + x * bpp + k] + left[k]) & 0xFF for k in range(bpp)]
            if bpp == 3:
                cur.append(0xFF)
            pixels.append(cur[3] << 24 | cur[0] << 16 | cur[1] << 8 | cur[2])
            left = cur
    return pixels


def check_file(png, width, height, pixels, name):
    chunks = read_chunks(png)
    kinds = [k for k, _ in chunks]
    if kinds != [b"IHDR", b"IDAT", b"IEND"]:
        raise AssertionError("chunk order %r" % kinds)
    ihdr, idat, iend = (body for _, body in chunks)
    alpha = any(p >> 24 != 0xFF for p in pixels)
    want = (width, height, 8, 6 if alpha else 2, 0, 0, 0)
    if len(ihdr) != 13 or struct.unpack(">IIBBBBB", ihdr) != want:
        raise AssertionError("IHDR %r, want %r" % (ihdr, want))
    if iend:
        raise AssertionError("IEND not empty")
    if idat[:2] != b"\x78\x01" or idat[2] & 7 != 0b011:
        raise AssertionError("zlib header or block type %r" % idat[:3])
    raw = zlib.decompress(idat)  # also checks the Adler-32
    if struct.unpack(">I", idat[-4:])[0] != zlib.adler32(raw):
        raise AssertionError("Adler-32")
    if unfilter_rows(raw, width, height, 4 if alpha else 3) != pixels:
        raise AssertionError("pixels differ after inflating")
    if name.startswith("uniform") and len(idat) * 20 > len(raw):
        raise AssertionError("uniform image compressed to %d of %d" % (len(idat), len(raw)))


# ---- The reference encoder

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 258]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DISTANCE_EXTRA = [0, 0, 0, 0] + [k // 2 for k in range(2, 28)]


class BitStream:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def bits(self, value, n):
        self.acc |= (value & ((1 << n) - 1)) << self.count
        self.count += n
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def code(self, code, n):
        self.bits(int(format(code, "0%db" % n)[::-1], 2), n)

    def symbol(self, s):
        if s < 144:
            self.code(0x30 + s, 8)
        elif s < 256:
            self.code(0x190 + s - 144, 9)
        elif s < 280:
            self.code(s - 256, 7)
        else:
            self.code(0xC0 + s - 280, 8)

    def match(self, length, distance):
        li = max(k for k in range(29) if LENGTH_BASE[k] <= length)
        self.symbol(257 + li)
        self.bits(length - LENGTH_BASE[li], LENGTH_EXTRA[li])
        di = max(k for k in range(30) if DISTANCE_BASE[k] <= distance)
        self.code(di, 5)
        self.bits(distance - DISTANCE_BASE[di], DISTANCE_EXTRA[di])


def common_length(data, a, b, limit):
    if data[a:a + limit] == data[b:b + limit]:
        return limit
    n = 0
    while data[a + n] == data[b + n]:
        n += 1
    return n


def reference_zlib(data):
    n = len(data)
    head = [-1] * 65536
    chain = [-1] * n
    out = BitStream()
    out.out += b"\x78\x01"
    out.bits(1, 1)
    out.bits(1, 2)

    def hash_at(k):
        return (data[k] << 8) ^ (data[k + 1] << 4) ^ data[k + 2]

    i = 0
    while i < n:
        if i + 3 > n:
            out.symbol(data[i])
            i += 1
            continue
        h = hash_at(i)
        p = head[h]
        if p < 0 or i - p > 32768:
            chain[i] = p
            head[h] = i
            out.symbol(data[i])
            i += 1
            continue
        best, best_at, candidate, probes = 0, -1, p, 0
        limit = min(258, n - i)
        while True:
            probes += 1
            length = common_length(data, candidate, i, limit)
            if length > best:
                best, best_at = length, candidate
            nxt = chain[candidate]
            if probes == 8 or nxt < 0 or i - nxt > 32768:
                break
            candidate = nxt
        chain[i] = p
        head[h] = i
        if best >= 3:
            out.match(best, i - best_at)
            if n - i >= 4:
                for o in range(i + 1, min(i + best - 1, n - 3) + 1):
                    ho = hash_at(o)
                    chain[o] = head[ho]
                    head[ho] = o
            i += best
        else:
            out.symbol(data[i])
            i += 1
    out.symbol(256)
    if out.count:
        out.bits(0, 8 - out.count)
    out.out += struct.pack(">I", zlib.adler32(data))
    return bytes(out.out)


def reference_png(width, height, pixels):
    alpha = any(p >> 24 != 0xFF for p in pixels)
    filtered = bytearray()
    for y in range(height):
        filtered.append(1)
        left = (0, 0, 0, 0)
        for p in pixels[y * width:(y + 1) * width]:
            cur = (p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24)
            filtered += bytes((cur[k] - left[k]) & 0xFF for k in range(4 if alpha else 3))
            left = cur

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return SIGNATURE + chunk(b"IHDR", ihdr) + \
        chunk(b"IDAT", reference_zlib(bytes(filtered))) + chunk(b"IEND", b"")


# ---- Driving


def run_cases(command, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    done = subprocess.run(command, cwd=folder)
    if done.returncode != 0:
        raise SystemExit("png_check: %s exited with %d" % (command, done.returncode))


def main(argv):
    if len(argv) not in (3, 7) or (len(argv) == 7 and argv[3] != "--wine"):
        raise SystemExit(__doc__)
    cases_exe, scratch = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    native = os.path.join(scratch, "native")
    run_cases([cases_exe, "."], native)
    pngcheck = shutil.which("pngcheck")
    if not pngcheck:
        raise SystemExit("png_check: pngcheck is missing (scripts/install-deps.sh)")
    names = sorted(f[:-4] for f in os.listdir(native) if f.endswith(".raw"))
    if not names:
        raise SystemExit("png_check: no cases written")
    failures = []
    for name in names:
        width, height, pixels = read_raw(os.path.join(native, name + ".raw"))
        path = os.path.join(native, name + ".png")
        with open(path, "rb") as f:
            png = f.read()
        try:
            check_file(png, width, height, pixels, name)
            if png != reference_png(width, height, pixels):
                raise AssertionError("bytes differ from the reference encoder")
            done = subprocess.run([pngcheck, "-q", path], capture_output=True, text=True)
            if done.returncode != 0:
                raise AssertionError("pngcheck: " + done.stdout + done.stderr)
        except AssertionError as e:
            failures.append("%s: %s" % (name, e))
    if len(argv) == 7:
        wine_run, prefix, win_exe = (os.path.abspath(a) for a in argv[4:7])
        windows = os.path.join(scratch, "wine")
        run_cases([wine_run, prefix, win_exe, "."], windows)
        for name in names:
            with open(os.path.join(native, name + ".png"), "rb") as a, \
                    open(os.path.join(windows, name + ".png"), "rb") as b:
                if a.read() != b.read():
                    failures.append("%s: the Windows program wrote other bytes" % name)
    for line in failures:
        print("FAIL " + line)
    print("png_check: %s" % ("failed" if failures else "all files agree"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
