#!/usr/bin/env python3
"""Makes the picture files that the loader's unit tests read, fresh into one folder.

Every format the loader reads is made from one pattern in which red, green, blue and
alpha differ in every pixel (so a byte-order mistake shows) and the width is odd (so BMP
rows carry padding). PNG, BMP and TGA are written here with struct and zlib; JPEG, GIF
and the PNG variants come from ImageMagick's convert. Beside each picture, NAME.expect
holds the pixels the loader must give: width, height (little-endian 32-bit), then R, G, B,
A bytes, rows top-down. Damaged and oversized files are made here too.

usage: make_pictures.py FOLDER
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 13, 9


def pattern(alpha):
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            a = 255 - 9 * x - 5 * y if alpha else 255
            row.append((15 * x + 10, 20 * y + 30, 200 - 5 * (x + y), a))
        rows.append(row)
    return rows


def expect_bytes(rows):
    out = struct.pack("<II", len(rows[0]), len(rows))
    for row in rows:
        for px in row:
            out += bytes(px)
    return out


def png_bytes(width, height, colour_type, raw_rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body))
    data = b"".join(b"\x00" + r for r in raw_rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + \
        chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b"")


def png_rgba(rows):
    return png_bytes(len(rows[0]), len(rows), 6,
                     [b"".join(bytes(px) for px in row) for row in rows])


def bmp(rows, bits):
    width, height = len(rows[0]), len(rows)
    stride = (width * bits // 8 + 3) & ~3
    pixels = b""
    for row in reversed(rows):  # bottom-up
        line = b"".join(bytes((b, g, r) + ((a,) if bits == 32 else ())) for r, g, b, a in row)
        pixels += line + b"\x00" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels),
                         2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 54) + \
        header + pixels


def tga_plain_24(rows):
    # Uncompressed true colour, origin at the bottom left.
    width, height = len(rows[0]), len(rows)
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    body = b"".join(bytes((b, g, r)) for row in reversed(rows) for r, g, b, a in row)
    return head + body


def tga_rle_32(rows):
    # Run-length true colour with alpha, origin at the top left; every row is one raw
    # packet except a run of three equal pixels at the start of the first row.
    width, height = len(rows[0]), len(rows)
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = b""
    for y, row in enumerate(rows):
        pixels = [bytes((b, g, r, a)) for r, g, b, a in row]
        if y == 0:
            body += bytes((0x80 | 2,)) + pixels[0]
            rest = pixels[3:]
        else:
            rest = pixels
        body += bytes((len(rest) - 1,)) + b"".join(rest)
    return head + body


def tga_rle_rows(rows):
    out = [list(r) for r in rows]
    out[0][1] = out[0][2] = out[0][0]
    return out


def convert(args):
    done = subprocess.run(["convert"] + args, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("make_pictures: convert %s failed: %s" % (args, done.stderr))


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    if not shutil.which("convert"):
        raise SystemExit("make_pictures: ImageMagick's convert is missing (install-deps.sh)")
    folder = os.path.abspath(argv[1])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)

    def put(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def picture(name, data, rows):
        put(name, data)
        put(name + ".expect", expect_bytes(rows))

    opaque, clear = pattern(False), pattern(True)
    picture("rgba.png", png_rgba(clear), clear)
    grey = [[(v, v, v, 255) for v in (r for r, g, b, a in row)] for row in opaque]
    picture("grey.png", png_bytes(WIDTH, HEIGHT, 0,
                                  [bytes(px[0] for px in row) for row in grey]), grey)
    picture("rgb24.bmp", bmp(opaque, 24), opaque)
    picture("rgba32.bmp", bmp(clear, 32), clear)
    picture("rgb24.tga", tga_plain_24(opaque), opaque)
    picture("rgba32_rle.tga", tga_rle_32(tga_rle_rows(clear)), tga_rle_rows(clear))

    source, opaque_source = os.path.join(folder, "rgba.png"), os.path.join(folder, "rgb.png")
    put("rgb.png", png_rgba(opaque))
    for name, args, rows in [
        ("interlaced.png", [source, "-interlace", "PNG", "PNG32:"], clear),
        ("deep16.png", [source, "-depth", "16", "PNG64:"], clear),
        ("palette.png", [opaque_source, "+dither", "PNG8:"], opaque),
        ("opaque.gif", [opaque_source, "+dither", "GIF:"], opaque),
        ("smooth.jpg", [opaque_source, "-quality", "100", "-sampling-factor", "1x1", "JPEG:"],
         opaque),
        ("progressive.jpg", [opaque_source, "-quality", "100", "-sampling-factor", "1x1",
                             "-interlace", "JPEG", "JPEG:"], opaque),
    ]:
        target = os.path.join(folder, name)
        convert(args[:-1] + [args[-1] + target])
        put(name + ".expect", expect_bytes(rows))
    # Two frames: the loader gives the first.
    second = os.path.join(folder, "second.png")
    put("second.png", png_rgba([[(0, 0, 255, 255)] * WIDTH] * HEIGHT))
    convert([opaque_source, second, "+dither", "GIF:" + os.path.join(folder, "frames.gif")])
    put("frames.gif.expect", expect_bytes(opaque))
    # Wider than any canvas: the loader itself sets no 4096 limit.
    wide = [[(x & 0xFF, 7, 9, 255) for x in range(5000)] for _ in range(2)]
    picture("wide.png", png_rgba(wide), wide)
    picture("bild-zażółć.png", png_rgba(clear), clear)

    whole = png_rgba(clear)
    put("truncated.png", whole[:len(whole) // 2])
    put("empty.png", b"")
    # A Huffman table whose symbol counts add up to 512: the decoder would write past
    # its 256-entry arrays, so the loader refuses it.
    jpeg = bytearray(open(os.path.join(folder, "smooth.jpg"), "rb").read())
    table = jpeg.index(b"\xff\xc4") + 5
    jpeg[table:table + 16] = bytes([32] * 16)
    put("overfull_huffman.jpg", bytes(jpeg))
    put("text.png", b"this is no picture at all\n")
    put("unsupported.ppm", b"P6\n2 1\n255\n" + bytes((1, 2, 3, 4, 5, 6)))
    # Headers that claim more than the decoder takes: wider than its dimension limit,
    # and 40000 x 40000 pixels of 4 bytes, beyond what fits in its int sizes.
    put("too_wide.png", png_bytes((1 << 24) + 1, 1, 6, []))
    put("too_many_pixels.png", png_bytes(40000, 40000, 6, []))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
