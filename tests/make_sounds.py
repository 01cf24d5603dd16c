#!/usr/bin/env python3
"""Makes the sound files that the loader's unit tests read, fresh into one folder.

Each file is made by sox from raw samples written here, so the samples are known
exactly: signed or unsigned 8-bit and signed 16-bit, mono and stereo, at rates from
8000 to 48000 Hz, as WAV and as 8SVX. Beside each file, NAME.expect holds what the
loader must give: the rate and the sample count (little-endian 32-bit), then the mono
16-bit samples. Files the loader must refuse are made too (32-bit float, 24-bit).

usage: make_sounds.py FOLDER
"""
import os
import random
import shutil
import struct
import subprocess
import sys

FRAMES = 300


def trunc_div2(total):
    # Halving toward zero, as C does.
    return int(total / 2)


def frames_16(channels):
    rng = random.Random(16 * channels)
    # The ends of the range and the odd sums whose halves round differently.
    edge = [(-32768, -32768), (32767, 32767), (-3, 0), (3, 0), (-1, 0), (32767, -32768)]
    rows = [edge[i % len(edge)] if i < len(edge) else
            (rng.randint(-32768, 32767), rng.randint(-32768, 32767)) for i in range(FRAMES)]
    return [row[:channels] for row in rows]


def frames_8(channels):
    rng = random.Random(8 * channels)
    edge = [(0, 0), (255, 255), (128, 128), (0, 255), (127, 129)]
    rows = [edge[i] if i < len(edge) else (rng.randint(0, 255), rng.randint(0, 255))
            for i in range(FRAMES)]
    return [row[:channels] for row in rows]


def mono_16(rows):
    return [r[0] if len(r) == 1 else trunc_div2(r[0] + r[1]) for r in rows]


def mono_8(rows):
    return [(r[0] - 128) * 256 if len(r) == 1 else r[0] * 128 + r[1] * 128 - 32768 for r in rows]


def write_expect(path, rate, samples):
    with open(path, "wb") as f:
        f.write(struct.pack("<II", rate, len(samples)))
        f.write(struct.pack("<%dh" % len(samples), *samples))


def sox(raw, raw_args, out, out_args):
    subprocess.run(["sox", "-D", "-t", "raw"] + raw_args + [raw] + out_args + [out], check=True)


def make_wav(folder, name, bits, channels, rate):
    raw = os.path.join(folder, name + ".raw")
    if bits == 16:
        rows = frames_16(channels)
        with open(raw, "wb") as f:
            for r in rows:
                f.write(struct.pack("<%dh" % channels, *r))
        coding, samples = ["-e", "signed", "-b", "16", "-L"], mono_16(rows)
    else:
        rows = frames_8(channels)
        with open(raw, "wb") as f:
            for r in rows:
                f.write(bytes(r))
        coding, samples = ["-e", "unsigned", "-b", "8"], mono_8(rows)
    sox(raw, ["-r", str(rate), "-c", str(channels)] + coding, os.path.join(folder, name + ".wav"),
        ["-t", "wavpcm"])
    os.remove(raw)
    write_expect(os.path.join(folder, name + ".wav.expect"), rate, samples)


def make_8svx(folder, name, rate):
    rng = random.Random(rate)
    values = [-128, 127, 0, -1, 1] + [rng.randint(-128, 127) for _ in range(FRAMES - 5)]
    raw = os.path.join(folder, name + ".raw")
    with open(raw, "wb") as f:
        f.write(struct.pack("%db" % len(values), *values))
    sox(raw, ["-r", str(rate), "-c", "1", "-e", "signed", "-b", "8"],
        os.path.join(folder, name + ".8svx"), [])
    os.remove(raw)
    write_expect(os.path.join(folder, name + ".8svx.expect"), rate, [v * 256 for v in values])


def make_refused(folder):
    synth = ["-n", "-r", "44100", "-c", "1"]
    subprocess.run(["sox"] + synth + ["-e", "floating-point", "-b", "32",
                    os.path.join(folder, "float32.wav"), "synth", "0.01", "sine", "440"],
                   check=True)
    # sox writes 24-bit samples with the extensible header (PCM sub-format).
    subprocess.run(["sox"] + synth + ["-b", "24", os.path.join(folder, "pcm24.wav"),
                    "synth", "0.01", "sine", "440"], check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for bits, channels, rate in [(8, 1, 8000), (8, 2, 11025), (16, 1, 22050), (16, 2, 44100),
                                 (16, 1, 48000), (16, 2, 48000), (8, 1, 32000)]:
        make_wav(folder, "pcm%d_%s_%d" % (bits, "mono" if channels == 1 else "stereo", rate),
                 bits, channels, rate)
    for rate in (8000, 16726, 44100, 65535):
        make_8svx(folder, "svx_%d" % rate, rate)
    make_refused(folder)


if __name__ == "__main__":
    main()
