#!/usr/bin/env python3
"""Print jobs through the interpreter, read back by tools that share no code with it.

usage: print_test.py --exe QUORLIN --probe PRINT_PROBE [--wine WINE_RUN --wine-prefix DIR
                     [--printer-prefix DIR --add-printer ADD_TEST_PRINTER]] [--keep] [-k NAME]

PDF files are checked by qpdf --check, pdfinfo, pdftotext and pdftoppm (poppler); raw TCP
jobs are caught by a listener on 127.0.0.1 and compared byte for byte with the PJL/PCL
framing; Windows printers show what Wine lets a test see: the list and the refusals in a
prefix with no printer, and in a prefix of their own, PostScript printers whose jobs land
in files (Wine's own driver) and one whose output cannot be written.
Pictures go through print_probe, since no program can start a picture job yet.
"""

import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

RUN_TIMEOUT = 120
PJL_HEADER = (b"\x1b%-12345X@PJL JOB NAME = \"quorlin\"\r\n@PJL ENTER LANGUAGE = PCL\r\n"
              b"\x1bE\x1b(2N\x1b&l26A\x1b&s0C")
PJL_END = b"\x1bE\x1b%-12345X@PJL EOJ NAME = \"quorlin\"\r\n\x1b%-12345X"
NOT_KNOWN = ('not known - use a printer name, "" (the default), socket://address, '
             'ipp://address or file:name.pdf')

CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


class Failure(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def expect_equal(got, want, what):
    if got != want:
        raise Failure("%s:\n  expected %r\n  got      %r" % (what, want, got))


class Scratch:
    """A scratch folder and the programs to run in it, natively or under Wine."""

    def __init__(self, opts, name):
        self.opts = opts
        self.dir = tempfile.mkdtemp(prefix="print-test-%s-" % name)

    def path(self, name):
        return os.path.join(self.dir, name)

    def command(self, exe, args):
        exe = os.path.abspath(exe)
        if self.opts.wine:
            return [os.path.abspath(self.opts.wine), os.path.abspath(self.opts.wine_prefix),
                    exe] + args
        return [exe] + args

    def execute(self, exe, args):
        # Streams go to files: Wine's helpers may keep pipes open after the program ends.
        out_path, err_path = self.path("run.out"), self.path("run.err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            proc = subprocess.Popen(self.command(exe, args), cwd=self.dir,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                proc.wait(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise Failure("%s did not end within %d s" % (args, RUN_TIMEOUT))
        with open(out_path, "rb") as f:
            stdout = f.read().decode("utf-8").replace("\r\n", "\n")
        with open(err_path, "rb") as f:
            stderr = f.read().decode("utf-8").replace("\r\n", "\n")
        return proc.returncode, stdout, stderr

    def run(self, source, want_exit=0):
        """Runs a program; returns its standard output and standard error."""
        with open(self.path("prog.bas"), "w", encoding="utf-8") as f:
            f.write(source)
        code, stdout, stderr = self.execute(self.opts.exe, ["prog.bas"])
        if code != want_exit:
            raise Failure("exit code %d, expected %d\nstdout:\n%s\nstderr:\n%s"
                          % (code, want_exit, stdout, stderr))
        return stdout, stderr

    def picture(self, address, width, height, fit=0, want_exit=0):
        code, stdout, _ = self.execute(self.opts.probe,
                                       ["picture", address, str(width), str(height), str(fit)])
        expect_equal(code, want_exit, "print_probe exit code (%s)" % stdout.strip())
        return stdout.strip()

    def tool(self, *args):
        result = subprocess.run(list(args), cwd=self.dir, capture_output=True, timeout=120)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def check_pdf(s, name, pages):
    """qpdf finds no fault, pdfinfo counts the pages and sees A4; returns pdftotext's text."""
    path = s.path(name)
    expect(os.path.exists(path), "%s was not written" % name)
    code, out = s.tool("qpdf", "--check", path)
    expect(code == 0 and "No syntax or stream encoding errors" in out, "qpdf --check:\n" + out)
    code, out = s.tool("pdfinfo", path)
    expect_equal(code, 0, "pdfinfo exit code")
    info = dict(line.split(":", 1) for line in out.splitlines() if ":" in line)
    expect_equal(info.get("Pages", "").strip(), str(pages), "pages of %s" % name)
    expect(info.get("Page size", "").strip().startswith("595 x 842 pts"),
           "page size %r" % info.get("Page size"))
    code, text = s.tool("pdftotext", "-enc", "UTF-8", path, "-")
    expect_equal(code, 0, "pdftotext exit code")
    return text


def pdftotext_page(s, name, page):
    code, text = s.tool("pdftotext", "-enc", "UTF-8", "-f", str(page), "-l", str(page),
                        s.path(name), "-")
    expect_equal(code, 0, "pdftotext exit code")
    return text


# ---- PDF files ---------------------------------------------------------------------

ACCENTED = ["Zażółć gęślą jaźń", "Příliš žluťoučký kůň úpěl", "Árvíztűrő tükörfúrógép",
            "façade (paren) \\back"]


@check
def text_pdf_is_read_back_with_its_accents(s):
    lines = "\n".join('LPRINT "%s"' % t for t in ACCENTED)
    s.run('PRINTER "file:report.pdf"\n%s\nx = PRINTSTYLE("sans bold size=14")\n'
          'LPRINT "Sans bold"\nx = PRINTSTYLE("serif italic nobold size=9")\n'
          'LPRINT "Serif italic"; " and €uro"\nLPRINT END\nPRINT "sent"\n' % lines)
    text = check_pdf(s, "report.pdf", 1)
    for t in ACCENTED + ["Sans bold", "Serif italic and ?uro"]:
        expect(t in text, "%r missing from the text:\n%s" % (t, text))
    with open(s.path("report.pdf"), "rb") as f:
        data = f.read()
    for font in (b"/F1 10 Tf", b"/F6 14 Tf", b"/F11 9 Tf"):
        expect(font in data, "%r not used" % font)


@check
def long_text_flows_onto_further_pages(s):
    s.run('PRINTER "file:long.pdf"\nFOR i = 1 TO 130\nLPRINT "line"; i\nNEXT i\n')
    check_pdf(s, "long.pdf", 3)
    expect(pdftotext_page(s, "long.pdf", 2).split()[:2] == ["line", "65"],
           "page 2 does not begin with line 65")
    expect(pdftotext_page(s, "long.pdf", 3).split() == ["line", "129", "line", "130"],
           "page 3 holds the last two lines")


@check
def form_feeds_give_pages_up_to_the_limit(s):
    s.run('PRINTER "file:full.pdf"\nFOR i = 1 TO 1024\nLPRINT CHR$(12);\nNEXT i\n')
    check_pdf(s, "full.pdf", 1024)


@check
def past_1024_pages_the_job_fails_and_writes_no_file(s):
    _, stderr = s.run('PRINTER "file:over.pdf"\nFOR i = 1 TO 1025\nLPRINT CHR$(12);\nNEXT i\n'
                      'PRINT "end"\n', want_exit=10)
    expect_equal(stderr, "LPRINT: more than 1024 pages in one document\n", "stderr")
    expect(not os.path.exists(s.path("over.pdf")), "a shortened over.pdf was written")


@check
def file_printer_refusals(s):
    _, stderr = s.run('PRINTER "file:no/such/folder/x.pdf"\nLPRINT "x"\n', want_exit=10)
    expect_equal(stderr, "LPRINT: PRINTER file:no/such/folder/x.pdf: cannot write the file\n",
                 "missing folder")
    _, stderr = s.run('PRINTER "ftp://x"\nLPRINT "x"\n', want_exit=10)
    expect_equal(stderr, "LPRINT: PRINTER ftp://x: %s\n" % NOT_KNOWN, "unknown scheme")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    expect_equal(fields[0], b"P6", "PPM kind")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


@check
def picture_pdf_renders_where_it_was_placed(s):
    # 200 x 100 pixels at 0.75 pt a pixel: 150 x 75 pt from the top-left margin (36, 36).
    expect_equal(s.picture("file:card.pdf", 200, 100), "printed", "print_probe")
    check_pdf(s, "card.pdf", 1)
    code, out = s.tool("pdfimages", "-list", s.path("card.pdf"))
    expect(code == 0 and " 200   100  rgb     3   8" in out.replace("  image", ""),
           "pdfimages -list:\n" + out)
    code, _ = s.tool("pdftoppm", "-r", "72", "-singlefile", s.path("card.pdf"), s.path("card"))
    expect_equal(code, 0, "pdftoppm exit code")
    width, height, pixels = read_ppm(s.path("card.ppm"))
    expect_equal((width, height), (595, 842), "rendered page size")

    def at(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])

    def near(got, want):
        return all(abs(g - w) <= 40 for g, w in zip(got, want))

    top = 36
    probes = [  # (x, y) in points, expected colour
        (36 + 10, top + 10, (255, 0, 0)), (36 + 56, top + 10, (0, 255, 0)),
        (36 + 94, top + 10, (0, 0, 255)), (36 + 140, top + 10, (255, 255, 0)),
        (36 + 75, top + 37, (255, 255, 255)),  # the transparent square comes out white
        (36 + 200, top + 37, (255, 255, 255)), (20, 20, (255, 255, 255)),
    ]
    for x, y, want in probes:
        expect(near(at(x, y), want), "pixel (%d, %d) is %r, expected %r" % (x, y, at(x, y), want))
    if s.opts.keep:
        s.tool("pdftoppm", "-r", "72", "-singlefile", "-png", s.path("card.pdf"), s.path("card"))


@check
def picture_refusals(s):
    expect_equal(s.picture("file:e.pdf", 0, 5, want_exit=1),
                 "error: PRINTIMAGE: the picture is empty", "empty picture")
    expect_equal(s.picture("gopher://x", 4, 4, want_exit=1),
                 "error: PRINTER gopher://x: " + NOT_KNOWN, "unknown scheme")
    expect_equal(s.picture("socket://host:99999", 4, 4, want_exit=1),
                 "error: PRINTER socket://host:99999: wrong port", "socket address first")
    expect(not os.path.exists(s.path("e.pdf")), "an empty picture wrote a file")


# ---- Raw TCP printers --------------------------------------------------------------

class Listener:
    """Accepts one connection on 127.0.0.1 and keeps every byte until the peer closes."""

    def __init__(self, reset=False):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(RUN_TIMEOUT)
        self.port = self.sock.getsockname()[1]
        self.reset = reset
        self.data = b""
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            if self.reset:
                # Close with a reset: the sender's next writes fail.
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
            conn.settimeout(RUN_TIMEOUT)
            chunks = []
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
            self.data = b"".join(chunks)

    def bytes(self):
        self.thread.join(RUN_TIMEOUT)
        self.sock.close()
        return self.data


STYLED_PROGRAM = ('LPRINT "Zażółć €"\nx = PRINTSTYLE("sans bold size=14")\nLPRINT "big"\n'
                  'x = PRINTSTYLE("courier italic nobold size=7")\nLPRINT "small"\nLPRINT END\n')


@check
def pcl_job_reaches_a_socket_printer(s):
    listener = Listener()
    s.run('PRINTER "socket://127.0.0.1:%d/"\n%s' % (listener.port, STYLED_PROGRAM))
    body = ("Zażółć ?\r\n".encode("iso8859-2") + b"\x1b(s1p14v0s3b4148T\x1b&l11.20Cbig\r\n"
            b"\x1b(s0p17.14h7v1s0b4099T\x1b&l5.60Csmall\r\n")
    expect_equal(listener.bytes(), PJL_HEADER + body + PJL_END, "bytes at the printer")


@check
def raw_job_reaches_a_socket_printer(s):
    listener = Listener()
    s.run('PRINTER "socket://127.0.0.1:%d?raw"\n%s' % (listener.port, STYLED_PROGRAM))
    want = "Zażółć ?\r\nbig\r\nsmall\r\n\f".encode("iso8859-2")
    expect_equal(listener.bytes(), want, "bytes at the printer")


def free_port():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


@check
def socket_printer_that_is_not_there(s):
    port = free_port()
    _, stderr = s.run('PRINTER "socket://127.0.0.1:%d"\nLPRINT "x"\n' % port, want_exit=10)
    prefix = ("LPRINT: No answer from the printer 127.0.0.1:%d - is it on, and is the address "
              "right? (" % port)
    expect(stderr.startswith(prefix) and stderr.endswith(")\n"), "stderr: %r" % stderr)


@check
def socket_printer_that_drops_the_connection(s):
    listener = Listener(reset=True)
    # Far more than the socket buffers hold, so the writes meet the reset.
    _, stderr = s.run('PRINTER "socket://127.0.0.1:%d?raw"\nx$ = STRING$(1000000, "x")\n'
                      'FOR i = 1 TO 40\nLPRINT x$\nNEXT i\n' % listener.port, want_exit=10)
    listener.bytes()
    # The reset may come before the sender has seen its connection stand (then it counts
    # as no answer) or after (a broken job): either way the job fails and says why.
    broke = ("LPRINT: The printer 127.0.0.1:%d broke the connection while printing\n"
             % listener.port)
    refused = ("LPRINT: No answer from the printer 127.0.0.1:%d - is it on, and is the address "
               "right? (Cannot connect to 127.0.0.1:%d (connection refused or no route))\n"
               % (listener.port, listener.port))
    expect_equal(stderr, refused if stderr == refused else broke, "stderr")


@check
def socket_address_refusals(s):
    for address, message in [
            ("socket://printer?bin", 'PRINTER socket://printer?bin: after ? only "raw" is known'),
            ("socket://?raw", "PRINTER socket://?raw: the address is missing, e.g. "
             "socket://192.168.1.20"),
            ("socket://host:x", "PRINTER socket://host:x: wrong port")]:
        _, stderr = s.run('PRINTER "%s"\nLPRINT "x"\n' % address, want_exit=10)
        expect_equal(stderr, "LPRINT: %s\n" % message, address)


@check
def printers_still_to_come_say_so(s):
    _, stderr = s.run('PRINTER "ipp://127.0.0.1/ipp/print"\nLPRINT "x"\n', want_exit=10)
    expect_equal(stderr, "LPRINT: ipp:// printers are not built into this interpreter yet\n",
                 "ipp text")
    expect_equal(s.picture("socket://127.0.0.1:%d" % free_port(), 4, 4, want_exit=1),
                 "error: pictures on socket:// printers are not built into this interpreter "
                 "yet", "socket picture")


# ---- Windows printers --------------------------------------------------------------

@check
def windows_printers_are_listed_or_refused(s):
    stdout, _ = s.run('n = PRINTERS(p$)\nPRINT n\nFOR i = 1 TO n\nPRINT p$(i)\nNEXT i\n')
    lines = stdout.splitlines()
    count = int(lines[0])
    expect_equal(len(lines), count + 1, "one name a printer")
    if not s.opts.wine:
        expect_equal(count, 0, "native printer count")
        native = ("LPRINT: Printer %s: Windows printers exist only in the Windows build - use "
                  "socket://address, ipp://address or file:name.pdf\n")
        _, stderr = s.run('LPRINT "x"\n', want_exit=10)
        expect_equal(stderr, native % "(default)", "default printer natively")
        _, stderr = s.run('PRINTER "lpt1"\nLPRINT "x"\n', want_exit=10)
        expect_equal(stderr, native % "lpt1", "named printer natively")
        return
    missing = "Printer no such printer not found - PRINTERS(p$) lists the printers of Windows"
    _, stderr = s.run('PRINTER "no such printer"\nLPRINT "x"\n', want_exit=10)
    expect_equal(stderr, "LPRINT: %s\n" % missing, "unknown printer")
    expect_equal(s.picture("no such printer", 4, 4, want_exit=1), "error: " + missing,
                 "unknown printer, picture")
    if count == 0:
        no_default = ('Windows has no default printer - choose one: PRINTER "name" '
                      "(PRINTERS lists them)")
        _, stderr = s.run('LPRINT "x"\n', want_exit=10)
        expect_equal(stderr, "LPRINT: %s\n" % no_default, "no default printer")
        expect_equal(s.picture("", 4, 4, want_exit=1), "error: " + no_default,
                     "no default printer, picture")


def glyph_text(postscript):
    """The characters a PostScript job shows, from its glyph names."""
    names = {"space": " ", "zdotaccent": "ż", "oacute": "ó", "lslash": "ł", "cacute": "ć",
             "eogonek": "ę", "sacute": "ś", "aogonek": "ą", "nacute": "ń", "zacute": "ź"}
    shown = []
    for line in postscript.decode("latin-1").splitlines():
        if line.endswith(" glyphshow") and line.startswith("/"):
            name = line[1:-len(" glyphshow")]
            shown.append(names.get(name, name if len(name) == 1 else "<%s>" % name))
    return "".join(shown)


class Spooler:
    """A prefix of its own with two PostScript printers: one writes its jobs to a file,
    the other's output folder does not exist."""

    def __init__(self, s):
        self.s = s
        self.prefix = os.path.abspath(s.opts.printer_prefix)
        subprocess.run([s.opts.wine, "--start", self.prefix], check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.job = os.path.join(self.prefix, "spool-job.ps")
        for args in (["Broken Spool", os.path.join(self.prefix, "missing", "job.ps")],
                     ["Spool Test", self.job, "default"]):
            out = subprocess.run([s.opts.wine, self.prefix, os.path.abspath(s.opts.add_printer)]
                                 + args, capture_output=True, timeout=120).stdout.decode()
            expect_equal(out.strip(), "added", "add_test_printer %s" % args[0])

    def stop(self):
        subprocess.run([self.s.opts.wine, "--stop", self.prefix], timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, source, want_exit=0):
        if os.path.exists(self.job):
            os.remove(self.job)
        saved = self.s.opts.wine_prefix
        self.s.opts.wine_prefix = self.prefix
        try:
            return self.s.run(source, want_exit)
        finally:
            self.s.opts.wine_prefix = saved

    def picture(self, address, want_exit=0):
        if os.path.exists(self.job):
            os.remove(self.job)
        saved = self.s.opts.wine_prefix
        self.s.opts.wine_prefix = self.prefix
        try:
            return self.s.picture(address, 120, 60, 0, want_exit)
        finally:
            self.s.opts.wine_prefix = saved

    def output(self):
        expect(os.path.exists(self.job), "the spooler wrote no job file")
        with open(self.job, "rb") as f:
            return f.read()


def pages_of(postscript):
    counts = [line for line in postscript.decode("latin-1").splitlines()
              if line.startswith("%%Pages: ") and "atend" not in line]
    return counts[-1][len("%%Pages: "):] if counts else None


@check
def windows_printer_prints_through_the_spooler(s):
    if not (s.opts.wine and s.opts.printer_prefix):
        print("   (skipped: needs Wine and a printer prefix)")
        return
    spool = Spooler(s)
    try:
        spool_jobs(spool)
    finally:
        spool.stop()


def spool_jobs(spool):
    stdout, _ = spool.run('n = PRINTERS(p$)\nFOR i = 1 TO n\nPRINT p$(i)\nNEXT i\n')
    names = stdout.splitlines()
    expect(names[:1] == ["Spool Test"] and "Broken Spool" in names,
           "the default printer first, then the others: %r" % names)
    spool.run('LPRINT "Zażółć gęślą jaźń"\nx = PRINTSTYLE("sans bold size=20")\nLPRINT "Big"\n'
              'LPRINT END\n')
    job = spool.output()
    expect_equal(glyph_text(job), "Zażółć gęślą jaźńBig", "text shown by the job")
    expect_equal(pages_of(job), "1", "pages")
    # 64 lines of Courier 10 fill a page between the half-inch margins; a form feed ends one.
    spool.run('PRINTER ""\nFOR i = 1 TO 130\nLPRINT "line"\nNEXT i\n')
    expect_equal(pages_of(spool.output()), "3", "pages of 130 lines")
    spool.run('PRINTER "Spool Test"\nLPRINT "a"; CHR$(12); "b"\n')
    expect_equal(pages_of(spool.output()), "2", "pages around a form feed")
    expect_equal(spool.picture(""), "printed", "picture on the default printer")
    picture_job = spool.output()
    expect(b"image" in picture_job and pages_of(picture_job) == "1", "no image page in the job")
    # Output that cannot be written: the job fails with the system's reason.
    _, stderr = spool.run('PRINTER "Broken Spool"\nLPRINT "x"\n', want_exit=10)
    expect(stderr.startswith("LPRINT: the printer refused the job (") and stderr.endswith(")\n"),
           "broken printer, text: %r" % stderr)
    result = spool.picture("Broken Spool", want_exit=1)
    expect(result.startswith("error: the printer refused the job ("),
           "broken printer, picture: %r" % result)


def main():
    ap = argparse.ArgumentParser(description="Print jobs against independent readers.")
    ap.add_argument("--exe", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--wine-prefix")
    ap.add_argument("--printer-prefix", help="a Wine prefix of its own for test printers")
    ap.add_argument("--add-printer", help="add_test_printer.exe, with --printer-prefix")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folders")
    ap.add_argument("-k", dest="only", help="run the checks whose name contains this")
    opts = ap.parse_args()
    if bool(opts.wine) != bool(opts.wine_prefix):
        ap.error("--wine and --wine-prefix go together")
    if bool(opts.printer_prefix) != bool(opts.add_printer) or (opts.printer_prefix
                                                                and not opts.wine):
        ap.error("--printer-prefix and --add-printer go together, with --wine")
    missing = [t for t in ("qpdf", "pdfinfo", "pdftotext", "pdftoppm", "pdfimages")
               if not shutil.which(t)]
    if missing:
        print("FAIL: %s missing (scripts/install-deps.sh installs them)" % ", ".join(missing))
        return 1
    failed = []
    for fn in CHECKS:
        if opts.only and opts.only not in fn.__name__:
            continue
        s = Scratch(opts, fn.__name__)
        start = time.monotonic()
        try:
            fn(s)
            print("ok %s (%.2f s)" % (fn.__name__, time.monotonic() - start))
        except Failure as e:
            failed.append(fn.__name__)
            print("FAIL %s: %s" % (fn.__name__, e))
        except Exception:
            failed.append(fn.__name__)
            print("FAIL %s:\n%s" % (fn.__name__, traceback.format_exc()))
        if opts.keep:
            print("   kept %s" % s.dir)
        else:
            s.remove()
    print("%s: %d failed" % ("FAIL" if failed else "ok", len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
