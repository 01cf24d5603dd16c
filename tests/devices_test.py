#!/usr/bin/env python3
"""The SOUND and SERIAL built-ins through the interpreter, natively or under Wine.

usage: devices_test.py --exe QUORLIN --sounds FOLDER [--wine WINE_RUN --wine-prefix DIR]
                       [--keep] [-k NAME]

Natively: samples load, and the first sound and the first port end with the messages
of a build that has neither. Under Wine (no audio device there): the device's own
"cannot open" message, tried again by the next sound. Serial ports under Wine: a
socat pty pair, one end mapped as COM7 and COM12 in the prefix given (the test's own:
it is made, changed and stopped here), the other end driven from this script: the
speed and stop bits seen on the pty, lines with a time-out, text and bytes both ways.
Exit status: 0 when every check passed, 1 otherwise.
"""

import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import traceback

RUN_TIMEOUT = 90
CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


class Failure(Exception):
    pass


def expect_equal(got, want, what):
    if got != want:
        raise Failure("%s:\n  expected %r\n  got      %r" % (what, want, got))


class Scratch:
    """A scratch folder and the interpreter to run in it."""

    def __init__(self, opts, name):
        self.opts = opts
        self.dir = tempfile.mkdtemp(prefix="devices-test-%s-" % name)

    def path(self, name):
        return os.path.join(self.dir, name)

    def command(self, prog):
        exe = os.path.abspath(self.opts.exe)
        if self.opts.wine:
            return [os.path.abspath(self.opts.wine), os.path.abspath(self.opts.wine_prefix),
                    exe, prog]
        return [exe, prog]

    def start(self, source, prog="prog.bas"):
        """Starts a program; its streams go to files (Wine's helpers may hold pipes)."""
        with open(self.path(prog), "w", encoding="utf-8") as f:
            f.write(source)
        out = open(self.path(prog + ".out"), "wb")
        err = open(self.path(prog + ".err"), "wb")
        proc = subprocess.Popen(self.command(prog), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err)
        proc.streams = (out, err, prog)
        return proc

    def finish(self, proc):
        try:
            proc.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise Failure("the program did not end within %d s" % RUN_TIMEOUT)
        out, err, prog = proc.streams
        out.close()
        err.close()
        with open(self.path(prog + ".out"), "rb") as f:
            stdout = f.read().decode("utf-8")
        with open(self.path(prog + ".err"), "rb") as f:
            stderr = f.read().decode("utf-8", errors="replace")
        return proc.returncode, stdout, stderr

    def run(self, source):
        """Runs a program to its end; returns its standard output lines."""
        code, stdout, stderr = self.finish(self.start(source))
        if code != 0:
            raise Failure("exit code %d\nstdout:\n%s\nstderr:\n%s" % (code, stdout, stderr))
        return stdout.splitlines()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def lines(*text):
    return "\n".join(text) + "\n"


# ---- Sound ----------------------------------------------------------------------

@check
def samples_load_and_the_first_sound_asks_for_the_device(s):
    shutil.copy(os.path.join(s.opts.sounds, "pcm16_stereo_48000.wav"), s.path("a.wav"))
    shutil.copy(os.path.join(s.opts.sounds, "svx_8000.8svx"), s.path("b.8svx"))
    out = s.run(lines(
        "USE SOUND",
        'PRINT LOADSAMPLE("a.wav"); LOADSAMPLE("b.8svx"); LOADSAMPLE("a.wav")',
        "FOR i = 1 TO 2",
        "  TRY",
        "    c = PLAYSAMPLE(2, 80, 1)",
        '    PRINT "played"; c',
        "  CATCH",
        "    PRINT ERR$; ERRCODE",
        "  END TRY",
        "  TRY",
        "    c = TONE(440, 100, 50, \"sine\")",
        '    PRINT "tone"; c',
        "  CATCH",
        "    PRINT ERR$; ERRCODE",
        "  END TRY",
        "NEXT",
        "PRINT SOUNDPLAYING(); STOPSOUND()",
        "' A path given to PLAYSAMPLE is loaded once: the next handle shows how often.",
        "FOR i = 1 TO 2",
        "  TRY",
        '    c = PLAYSAMPLE("b.8svx")',
        "  CATCH",
        "  END TRY",
        "NEXT",
        'PRINT LOADSAMPLE("b.8svx")',
    ))
    if s.opts.wine:
        # Wine here has no audio output: waveOut answers MMSYSERR_BADDEVICEID.
        refused = "Sound: cannot open audio device (waveOut error 2) 7 "
    else:
        refused = "Sound: no audio output in this build (only the Windows program plays sound) 7 "
    # A device that did not open leaves the module closed: every sound asks again.
    expect_equal(out, [" 1  2  3 "] + [refused] * 4 + [" 0  0 ", " 5 "], "sample handles and device messages")


# ---- Serial ports, natively ------------------------------------------------------

@check
def native_ports_say_they_are_windows_only(s):
    if s.opts.wine:
        return False
    out = s.run(lines(
        "USE SERIAL",
        'PRINT "["; SERIALPORTS$; "]"',
        "TRY",
        '  h = SERIALOPEN("COM3", 9600)',
        "CATCH",
        "  PRINT ERR$; ERRCODE",
        "END TRY",
    ))
    expect_equal(out, ["[]", "SERIALOPEN: COM3: serial ports are only available in the Windows program 5 "],
                 "native SERIAL")


# ---- Serial ports under Wine -----------------------------------------------------

class PtyPair:
    """socat's two connected ptys: the program's end (mapped as COM ports), and ours."""

    def __init__(self, folder):
        self.ours = os.path.join(folder, "tty-ours")
        self.theirs = os.path.join(folder, "tty-program")
        self.proc = subprocess.Popen(
            ["socat", "-d", "-d", "pty,raw,echo=0,link=" + self.theirs,
             "pty,raw,echo=0,link=" + self.ours],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(folder, "socat.log"), "wb"))
        deadline = time.monotonic() + 10
        while not (os.path.exists(self.ours) and os.path.exists(self.theirs)):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise Failure("socat made no pty pair")
            time.sleep(0.05)
        self.fd = os.open(self.ours, os.O_RDWR | os.O_NOCTTY)
        self.pending = b""

    def read_until(self, marker, timeout=20):
        deadline = time.monotonic() + timeout
        while marker not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("no %r from the program; got %r" % (marker, self.pending))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.pending += os.read(self.fd, 65536)
        head, _, self.pending = self.pending.partition(marker)
        return head

    def read_exactly(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.pending) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("%d of %d bytes from the program" % (len(self.pending), count))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.pending += os.read(self.fd, 65536)
        head, self.pending = self.pending[:count], self.pending[count:]
        return head

    def write(self, data):
        os.write(self.fd, data)

    def program_settings(self):
        """Speed, stop bits and hardware flow control of the program's end now. (A Linux
        pty keeps 8 data bits and no parity whatever it is told, so those cannot show.)"""
        fd = os.open(self.theirs, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            attrs = termios.tcgetattr(fd)
        finally:
            os.close(fd)
        cflag, speed = attrs[2], attrs[5]
        stop = 2 if cflag & termios.CSTOPB else 1
        flow = bool(cflag & termios.CRTSCTS)
        return speed, stop, flow

    def close(self):
        os.close(self.fd)
        self.proc.terminate()
        self.proc.wait()


def wine_server(opts, what):
    subprocess.run([opts.wine, "--" + what, opts.wine_prefix], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def map_ports(opts, target, names):
    """Maps the COM names to the pty in the prefix; the server is restarted to list them."""
    for name in names:
        link = os.path.join(opts.wine_prefix, "dosdevices", name.lower())
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(target, link)
        subprocess.run([opts.wine, opts.wine_prefix, "reg", "add", "HKLM\\Software\\Wine\\Ports",
                        "/v", name, "/d", target, "/f"], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine_server(opts, "stop")
    wine_server(opts, "start")


SERIAL_PROGRAM = lines(
    "USE SERIAL",
    "PRINT SERIALPORTS$",
    'h = SERIALOPEN("COM7", 19200, "7e2")',
    'x = SERIALSEND(h, "settings" + CHR$(10))',
    'PRINT "reply "; SERIALLINE$(h, 20000)',
    "x = SERIALCLOSE(h)",
    "' Above COM9 the device prefix is needed; the record is used again.",
    'h = SERIALOPEN("COM12", 115200)',
    'PRINT "handle"; h',
    'x = SERIALSEND(h, "hello" + CHR$(13) + CHR$(10))',
    'PRINT "line "; SERIALLINE$(h, 20000)',
    "t = MILLIS",
    'l$ = SERIALLINE$(h, 300)',
    'PRINT "timed out ["; l$; "]"; MILLIS - t >= 290',
    'PRINT "rest "; SERIALRECEIVE$(h)',
    "DIM out(1 TO 256)",
    "FOR i = 1 TO 256",
    "  out(i) = i - 1",
    "NEXT",
    'PRINT "sent"; SERIALSENDN(h, out, 256)',
    "t = MILLIS",
    "DO WHILE SERIALCOUNT(h) < 256 AND MILLIS - t < 20000",
    "  x = DELAY(10)",
    "LOOP",
    'PRINT "received"; SERIALRECVN(h, back, 300)',
    "ok = 1",
    "FOR i = 1 TO 256",
    "  IF back(i) <> 256 - i THEN ok = 0",
    "NEXT",
    'PRINT "bytes"; ok; SIZE(back)',
    'x = SERIALSEND(h, "done" + CHR$(10))',
    "x = SERIALCLOSE(h)",
)


@check
def wine_ports_carry_settings_lines_and_bytes(s):
    if not s.opts.wine:
        return False
    pty = PtyPair(s.dir)
    try:
        map_ports(s.opts, pty.theirs, ["COM7", "COM12"])
        proc = s.start(SERIAL_PROGRAM)
        pty.read_until(b"settings\n")
        expect_equal(pty.program_settings(), (termios.B19200, 2, False), "settings of COM7 7e2")
        pty.write(b"go on\n")
        pty.read_until(b"hello\r\n")
        expect_equal(pty.program_settings(), (termios.B115200, 1, False), "settings of COM12")
        pty.write(b"abc\r\nde")
        expect_equal(pty.read_exactly(256), bytes(range(256)), "SERIALSENDN bytes")
        pty.write(bytes(reversed(range(256))))
        pty.read_until(b"done\n")
        code, stdout, stderr = s.finish(proc)
    finally:
        pty.close()
    if code != 0:
        raise Failure("exit code %d\nstdout:\n%s\nstderr:\n%s" % (code, stdout, stderr))
    ports = stdout.splitlines()[0].split(",")
    if "COM7" not in ports or "COM12" not in ports or ports.index("COM7") > ports.index("COM12"):
        raise Failure("SERIALPORTS$ gave %r" % stdout.splitlines()[0])
    expect_equal(stdout.splitlines()[1:], [
        "reply go on",
        "handle 1 ",
        "line abc",
        "timed out [] 1 ",
        "rest de",
        "sent 256 ",
        "received 256 ",
        "bytes 1  256 ",
    ], "the program's view")


@check
def wine_missing_port_gives_the_system_message(s):
    if not s.opts.wine:
        return False
    out = s.run(lines(
        "USE SERIAL",
        "TRY",
        '  h = SERIALOPEN("COM99", 9600)',
        "CATCH",
        "  PRINT ERR$; ERRCODE",
        "END TRY",
    ))
    expect_equal(out, ["SERIALOPEN: COM99: File not found. 5 "], "a port that is not there")


def main():
    ap = argparse.ArgumentParser(description="SOUND and SERIAL built-ins end to end.")
    ap.add_argument("--exe", required=True)
    ap.add_argument("--sounds", required=True, help="the folder made by make_sounds.py")
    ap.add_argument("--wine")
    ap.add_argument("--wine-prefix")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folders")
    ap.add_argument("-k", dest="only", help="run the checks whose name contains this")
    opts = ap.parse_args()
    if bool(opts.wine) != bool(opts.wine_prefix):
        ap.error("--wine and --wine-prefix go together")
    if opts.wine:
        opts.wine = os.path.abspath(opts.wine)
        opts.wine_prefix = os.path.abspath(opts.wine_prefix)
        if not shutil.which("socat"):
            print("FAIL: socat is missing (scripts/install-deps.sh installs it)")
            return 1
        wine_server(opts, "start")
    failed = []
    try:
        for fn in CHECKS:
            if opts.only and opts.only not in fn.__name__:
                continue
            s = Scratch(opts, fn.__name__)
            start = time.monotonic()
            try:
                if fn(s) is False:
                    print("skip %s (%s only)" % (fn.__name__, "native" if opts.wine else "Wine"))
                else:
                    print("ok %s (%.2f s)" % (fn.__name__, time.monotonic() - start))
            except Failure as e:
                failed.append(fn.__name__)
                print("FAIL %s: %s" % (fn.__name__, e))
            except Exception:
                failed.append(fn.__name__)
                print("FAIL %s:\n%s" % (fn.__name__, traceback.format_exc()))
            finally:
                if opts.keep or fn.__name__ in failed:
                    print("  scratch folder: %s" % s.dir)
                else:
                    s.remove()
    finally:
        if opts.wine:
            wine_server(opts, "stop")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
