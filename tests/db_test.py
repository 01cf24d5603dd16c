#!/usr/bin/env python3
"""The DB built-ins against real SQLite files, read back by independent readers.

usage: db_test.py --exe QUORLIN [--wine WINE_RUN --wine-prefix DIR] [--keep] [-k NAME]

Each check writes a BASIC program into its own scratch folder, runs the interpreter
there (natively or the .exe under Wine) and inspects what it left with the sqlite3
shell, Python's csv module and, for exact doubles, Python's sqlite3 module.
Exit status: 0 when every check passed, 1 otherwise.
"""

import argparse
import csv
import json
import math
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import traceback

RUN_TIMEOUT = 90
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
    """A scratch folder, the interpreter to run in it and the sqlite3 shell."""

    def __init__(self, opts, name):
        self.opts = opts
        self.dir = tempfile.mkdtemp(prefix="db-test-%s-" % name)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text, newline="\n"):
        with open(self.path(name), "w", encoding="utf-8", newline=newline) as f:
            f.write(text)

    def command(self, prog):
        exe = os.path.abspath(self.opts.exe)
        if self.opts.wine:
            return [os.path.abspath(self.opts.wine), os.path.abspath(self.opts.wine_prefix),
                    exe, prog]
        return [exe, prog]

    def start(self, source, prog="prog.bas"):
        """Starts a program; its streams go to files (Wine's helpers may hold pipes)."""
        self.write(prog, source)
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
            stderr = f.read().decode("utf-8")
        return proc.returncode, stdout, stderr

    def run(self, source, want_exit=0, prog="prog.bas"):
        """Runs a program to its end; returns its standard output lines."""
        code, stdout, stderr = self.finish(self.start(source, prog))
        if code != want_exit:
            raise Failure("exit code %d, expected %d\nstdout:\n%s\nstderr:\n%s"
                          % (code, want_exit, stdout, stderr))
        return stdout.splitlines()

    def shell(self, db, sql):
        """The sqlite3 shell's answer, one row per line, columns joined by '|'."""
        result = subprocess.run(["sqlite3", "-batch", "-bail", self.path(db), sql],
                                capture_output=True, timeout=60)
        if result.returncode != 0:
            raise Failure("sqlite3 %s failed: %s" % (sql, result.stderr.decode()))
        return result.stdout.decode("utf-8").splitlines()

    def shell_json(self, db, sql):
        result = subprocess.run(["sqlite3", "-batch", "-bail", "-json", self.path(db), sql],
                                capture_output=True, timeout=60)
        if result.returncode != 0:
            raise Failure("sqlite3 %s failed: %s" % (sql, result.stderr.decode()))
        text = result.stdout.decode("utf-8").strip()
        return json.loads(text) if text else []

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- Binding -----------------------------------------------------------------------

@check
def bound_values_reach_the_file_as_their_kinds(s):
    cases = [  # (BASIC expression, typeof, quote() as the shell writes it)
        ("3", "integer", "3"),
        ("-42", "integer", "-42"),
        ("8999999999999999", "integer", "8999999999999999"),
        ("9E15", "real", "9.0e+15"),
        ("3.5", "real", "3.5"),
        ("1E16", "real", "1.0e+16"),
        ('"3"', "text", "'3'"),
        ('""', "text", "''"),
        ('"it' + "'" + 's ""quoted"""', "text", "'it''s \"quoted\"'"),
        ('"zażółć ✓"', "text", "'zażółć ✓'"),
        ('"a" + CHR$(10) + "b"', "text", "'a" + "\n" + "b'"),
    ]
    lines = ['USE DB', 'db = DBOPEN("kinds.db")',
             'n = DBEXEC(db, "CREATE TABLE v(k INTEGER, x)")']
    for k, (expr, _, _) in enumerate(cases):
        lines.append('n = DBEXEC(db, "INSERT INTO v VALUES (?, ?)", %d, %s)' % (k, expr))
    lines.append('n = DBEXEC(db, "INSERT INTO v VALUES (?, NULL)", %d)' % len(cases))
    lines.append('DIM a$(1 TO 2)')
    lines.append('a$(1) = "array one" : a$(2) = "array two"')
    lines.append('n = DBEXEC(db, "INSERT INTO v VALUES (100, ?), (101, ?)", a$)')
    lines.append('DBCLOSE(db)')
    s.run("\n".join(lines) + "\n")
    got = s.shell("kinds.db", "SELECT typeof(x) || ' ' || quote(x) FROM v ORDER BY k")
    want = ["%s %s" % (t, q) for _, t, q in cases]
    want = "\n".join(want + ["null NULL", "text 'array one'", "text 'array two'"]).split("\n")
    expect_equal(got, want, "typeof and quote() of each bound value")


@check
def file_that_is_no_database_gives_sqlites_message(s):
    with open(s.path("junk.db"), "wb") as f:
        f.write(b"this is not a database, just text" * 100)
    out = s.run('USE DB\ndb = DBOPEN("junk.db")\nTRY\n  n = DBEXEC(db, "SELECT * FROM t")\n'
                'CATCH\n  PRINT ERR$; "|"; ERRCODE\nEND TRY\n')
    expect_equal(out, ["DBEXEC: file is not a database| 4 "], "the error")


@check
def utf8_file_names_reach_the_file_system(s):
    s.write("wejście ✓.csv", "a,b\n1,x\n")
    out = s.run('USE DB\ndb = DBOPEN("baza żółć.db")\n'
                'PRINT DBIMPORT(db, "t", "wejście ✓.csv")\n'
                'PRINT DBEXPORT(db, "t", "wyjście ✓.csv")\nDBCLOSE(db)\n')
    expect_equal(out, [" 1 ", " 1 "], "rows imported and exported")
    names = set(os.listdir(s.dir))
    expect("baza żółć.db" in names and "wyjście ✓.csv" in names,
           "files named in UTF-8, found %r" % sorted(names))
    expect_equal(s.shell("baza żółć.db", "SELECT a, b FROM t"), ["1|x"], "the imported row")


# ---- Busy time-out -----------------------------------------------------------------

BUSY_PROGRAM = '''USE DB
db = DBOPEN("busy.db")
t = MILLIS
TRY
  n = DBEXEC(db, "INSERT INTO t VALUES (2)")
  PRINT "inserted"
CATCH
  PRINT ERR$
END TRY
PRINT INT(MILLIS - t)
'''

# Under Wine the lock must come from a Windows process: a second interpreter holds it
# until the test lets it go (bounded, so that it always ends).
HOLDER_PROGRAM = '''USE DB
db = DBOPEN("busy.db")
%s
OPEN "locked.flag" FOR OUTPUT AS #1
CLOSE #1
t = MILLIS
DO WHILE NOT FILEEXISTS("release.flag") AND MILLIS - t < 60000
  DELAY(20)
LOOP
DBCLOSE(db)
'''
WRITE_LOCK = 'n = DBEXEC(db, "BEGIN EXCLUSIVE")'
# A query that has read a row keeps its read transaction (a shared lock) open.
READ_LOCK = 'q = DBQUERY(db, "SELECT x FROM t")\nn = DBNEXT(q)'


class LockHolder:
    """Another process holding a lock on busy.db: Python natively, under Wine a second
    interpreter (Wine's file locks are its own)."""

    def __init__(self, s, basic, python):
        self.s, self.basic, self.python = s, basic, python

    def __enter__(self):
        if self.s.opts.wine:
            self.proc = self.s.start(HOLDER_PROGRAM % self.basic, "holder.bas")
            wait_for_file(self.s.path("locked.flag"), self.proc, 60)
        else:
            self.db = sqlite3.connect(self.s.path("busy.db"), isolation_level=None)
            self.cursor = None
            for sql in self.python:
                self.cursor = self.db.execute(sql)
            self.cursor.fetchone()
        return self

    def __exit__(self, *exc):
        if self.s.opts.wine:
            with open(self.s.path("release.flag"), "w"):
                pass
            code, out, err = self.s.finish(self.proc)
            os.remove(self.s.path("release.flag"))
            os.remove(self.s.path("locked.flag"))
            if exc[0] is None:
                expect_equal(code, 0, "the lock holder's exit code (stderr %r)" % err)
        else:
            self.cursor.close()
            self.db.execute("COMMIT")
            self.db.close()
        return False


def wait_for_file(path, proc, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if os.path.exists(path):
            return
        if proc is not None and proc.poll() is not None:
            raise Failure("the lock holder ended before it held the lock")
        time.sleep(0.02)
    raise Failure("%s did not appear within %d s" % (path, seconds))


def check_busy_answer(out):
    expect(len(out) == 2, "two lines expected, got %r" % out)
    expect_equal(out[0], "DBEXEC: database is locked", "the error while the lock is held")
    waited = int(out[1])
    # SQLite waits out the whole 2000 ms before it gives up; only a lower bound is sure.
    expect(waited >= 1900, "gave up after %d ms, before the 2000 ms time-out" % waited)


@check
def busy_database_waits_then_reports_locked(s):
    s.shell("busy.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)")
    with LockHolder(s, WRITE_LOCK, ["BEGIN EXCLUSIVE", "SELECT 1"]):
        check_busy_answer(s.run(BUSY_PROGRAM))
    # Once the lock is gone the same program succeeds.
    out = s.run(BUSY_PROGRAM)
    expect_equal(out[0], "inserted", "the insert after the lock was released")
    expect_equal(s.shell("busy.db", "SELECT x FROM t"), ["1", "2"], "the table afterwards")


@check
def import_whose_commit_is_blocked_stores_nothing(s):
    # A reader lets the rows be written but not committed; after the 2 s wait the
    # import must end its transaction, not leave it open with the rows inside.
    s.shell("busy.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)")
    s.write("in.csv", "x\n2\n3\n")
    with LockHolder(s, READ_LOCK, ["BEGIN", "SELECT x FROM t"]):
        out = s.run('USE DB\ndb = DBOPEN("busy.db")\nTRY\n  PRINT DBIMPORT(db, "t", "in.csv")\n'
                    'CATCH\n  PRINT ERR$\nEND TRY\nPRINT DBEXEC(db, "BEGIN; ROLLBACK")\n')
    expect_equal(out, ["DBIMPORT: database is locked", " 0 "],
                 "the error, then no transaction left open")
    expect_equal(s.shell("busy.db", "SELECT x FROM t"), ["1"], "the table afterwards")


# ---- Import ------------------------------------------------------------------------

@check
def import_guesses_types_and_keeps_every_field(s):
    rows = [
        ["1", "2.50", "007", 'say "hi", then go', "", "zażółć ✓"],
        ["2", "3", "10", "two\nlines", "", " lead"],
        ["3", "-1e3", "A1", "cr\r\nlf", "", "trail "],
        ["4", "", "5", "semi;colon", "", ""],
    ]
    header = ["id", "price", "code", "note", "empty", 'odd "name"']
    with open(s.path("in.csv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\r\n")
        w.writerow(header)
        w.writerows(rows)
    out = s.run('USE DB\ndb = DBOPEN("imp.db")\nPRINT DBIMPORT(db, "t", "in.csv")\n')
    expect_equal(out, [" 4 "], "rows imported")
    expect_equal(s.shell("imp.db", "SELECT name || ' ' || type FROM pragma_table_info('t')"),
                 ["id INTEGER", "price REAL", "code TEXT", "note TEXT", "empty INTEGER",
                  'odd "name" TEXT'], "the guessed columns")
    got = s.shell_json("imp.db", "SELECT * FROM t ORDER BY id")
    want = []
    for r in rows:
        want.append({"id": int(r[0]), "price": float(r[1]) if r[1] else None, "code": r[2],
                     "note": r[3], "empty": None, 'odd "name"': r[5]})
    expect_equal(got, want, "the rows as the shell reads them")
    types = s.shell("imp.db", "SELECT DISTINCT typeof(code) || typeof(empty) FROM t")
    expect_equal(types, ["textnull"], "codes stay text and empty numbers are NULL")


@check
def import_into_a_table_the_shell_made(s):
    s.shell("ext.db", "CREATE TABLE t(id INTEGER PRIMARY KEY, qty NUMERIC, name VARCHAR(9), "
            "flag BOOLEAN DEFAULT 1); INSERT INTO t(name) VALUES ('first')")
    s.write("in.csv", "name,qty\nbolt,12\n,\nnut,0.5\n")
    out = s.run('USE DB\ndb = DBOPEN("ext.db")\nPRINT DBIMPORT(db, "t", "in.csv")\n')
    expect_equal(out, [" 3 "], "rows imported")
    got = s.shell("ext.db", "SELECT id, quote(qty), quote(name), flag FROM t ORDER BY id")
    expect_equal(got, ["1|NULL|'first'|1", "2|12|'bolt'|1", "3|NULL|''|1", "4|0.5|'nut'|1"],
                 "the table afterwards")


@check
def failing_import_rolls_back_to_its_savepoint(s):
    s.shell("fail.db", "CREATE TABLE t(id INTEGER UNIQUE, v TEXT); INSERT INTO t VALUES (0, 'old')")
    s.write("in.csv", "id,v\n1,a\n2,b\n1,again\n3,c\n")
    out = s.run('USE DB\ndb = DBOPEN("fail.db")\nTRY\n  PRINT DBIMPORT(db, "t", "in.csv")\n'
                'CATCH\n  PRINT ERR$\nEND TRY\n'
                'PRINT DBEXEC(db, "INSERT INTO t VALUES (9, ' + "'after'" + ')")\nDBCLOSE(db)\n')
    expect_equal(out, ["DBIMPORT: UNIQUE constraint failed: t.id (row 4)", " 1 "],
                 "the error, then a later insert")
    expect_equal(s.shell("fail.db", "SELECT id, v FROM t ORDER BY id"), ["0|old", "9|after"],
                 "only the rows from before and after the import")
    expect(not os.path.exists(s.path("fail.db-journal")), "a journal was left behind")


# ---- Export and round trips ----------------------------------------------------------

def random_doubles(count):
    rng = random.Random(20240611)
    values = [0.1, 0.2, 0.1 + 0.2, 2.5, 1 / 3, 2 / 3, 1e-300, 1.7976931348623157e308,
              -123456.789, 9007199254740993.0, 1e15 + 0.5, 123456789.12345678, 5e-324]
    while len(values) < count:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(x):
            values.append(x)
        values.append(rng.uniform(-1000, 1000))
    return values[:count]


TRICKY_TEXTS = ['plain', 'a,b', 'semi;colon', 'tab\there', 'say "hi"', '"quoted"',
                'two\nlines', 'cr\ronly', 'crlf\r\nend', ' lead', 'trail ', 'zażółć ✓ 日本',
                "it's", '', '|pipe|', 'x' * 3000]


@check
def export_round_trips_texts_and_reals(s):
    reals = random_doubles(400)
    db = sqlite3.connect(s.path("orig.db"))
    db.execute("CREATE TABLE t(id INTEGER, txt TEXT, r REAL)")
    for i, x in enumerate(reals):
        db.execute("INSERT INTO t VALUES (?, ?, ?)", (i, TRICKY_TEXTS[i % len(TRICKY_TEXTS)], x))
    db.commit()
    db.close()
    out = s.run('USE DB\ndb = DBOPEN("orig.db")\n'
                'PRINT DBEXPORT(db, "t", "comma.csv")\n'
                'PRINT DBEXPORT(db, "SELECT * FROM t ORDER BY id", "semi.csv", ";")\n'
                'PRINT DBEXPORT(db, "SELECT * FROM t ORDER BY id", "tab.csv", CHR$(9))\n'
                'PRINT DBIMPORT(db, "back", "comma.csv")\n'
                'PRINT DBIMPORT(db, "back_tab", "tab.csv", CHR$(9))\n')
    n = len(reals)
    expect_equal(out, [" %d " % n] * 5, "rows exported and imported")
    for name, sep in (("comma.csv", ","), ("semi.csv", ";"), ("tab.csv", "\t")):
        with open(s.path(name), "rb") as f:
            raw = f.read()
        expect(b"\r\n" not in raw.replace(b"crlf\r\nend", b""), "%s: lines end in LF" % name)
        with open(s.path(name), encoding="utf-8", newline="") as f:
            records = list(csv.reader(f, delimiter=sep))
        expect_equal(records[0], ["id", "txt", "r"], "%s: the header" % name)
        expect_equal(len(records) - 1, n, "%s: data records" % name)
        for i, rec in enumerate(records[1:]):
            expect_equal(rec[1], TRICKY_TEXTS[i % len(TRICKY_TEXTS)], "%s: text %d" % (name, i))
            if float(rec[2]) != reals[i]:
                raise Failure("%s: real %d written as %r, which reads as %r, not %r"
                              % (name, i, rec[2], float(rec[2]), reals[i]))
    # The interpreter's own short text where it reads back the same.
    with open(s.path("comma.csv"), encoding="utf-8", newline="") as f:
        written = {int(r[0]): r[2] for r in list(csv.reader(f))[1:]}
    expect_equal([written[i] for i in range(4)], ["0.1", "0.2", "0.30000000000000004", "2.5"],
                 "short reals")
    check = sqlite3.connect(s.path("orig.db"))
    for table in ("back", "back_tab"):
        diff = check.execute("SELECT count(*) FROM (SELECT id, txt, r FROM t EXCEPT "
                             "SELECT id, txt, r FROM %s)" % table).fetchone()[0]
        expect_equal(diff, 0, "rows of t missing from %s after the round trip" % table)
        exact = check.execute("SELECT r FROM %s ORDER BY id" % table).fetchall()
        expect_equal([x for (x,) in exact], reals, "the doubles of %s" % table)
    check.close()
    types = s.shell("orig.db", "SELECT name || ' ' || type FROM pragma_table_info('back')")
    expect_equal(types, ["id INTEGER", "txt TEXT", "r REAL"], "the re-imported columns")


@check
def export_of_blob_leaves_no_file(s):
    s.shell("blob.db", "CREATE TABLE f(name, data); INSERT INTO f VALUES ('a', 'x'), "
            "('b', x'0001ff')")
    s.write("f.csv", "an older file\n")
    out = s.run('USE DB\ndb = DBOPEN("blob.db")\nTRY\n  PRINT DBEXPORT(db, "f", "f.csv")\n'
                'CATCH\n  PRINT ERR$\nEND TRY\n')
    expect_equal(out, ["DBEXPORT: column data holds binary data (BLOB), which a CSV file "
                       "cannot carry"], "the error")
    expect(not os.path.exists(s.path("f.csv")), "f.csv was left behind")


# ---- End of the run ----------------------------------------------------------------

ENDINGS = [  # (the program's last statement, its exit code)
    ("PRINT \"done\"", 0),
    ("STOP 3", 3),
    ("x = 1 / 0", 10),
]


@check
def end_of_run_closes_every_database(s):
    for i, (last, code) in enumerate(ENDINGS):
        name = "end%d.db" % i
        s.shell(name, "CREATE TABLE t(x); PRAGMA journal_mode=DELETE")
        wal = "wal%d.db" % i
        s.shell(wal, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)")
        s.run('USE DB\ndb = DBOPEN("%s")\nn = DBEXEC(db, "BEGIN; INSERT INTO t VALUES (1)")\n'
              'w = DBOPEN("%s")\nn = DBEXEC(w, "INSERT INTO t VALUES (2)")\n'
              'q = DBQUERY(w, "SELECT x FROM t")\nn = DBNEXT(q)\n%s\n' % (name, wal, last),
              want_exit=code)
        # Closed connections: the open transaction rolled back and its journal removed,
        # the committed WAL row checkpointed and the -wal file gone.
        expect(not os.path.exists(s.path(name + "-journal")), "%s: journal left" % last)
        expect(not os.path.exists(s.path(wal + "-wal")), "%s: WAL file left" % last)
        expect_equal(s.shell(name, "SELECT count(*) FROM t"), ["0"], "%s: rolled back" % last)
        expect_equal(s.shell(wal, "SELECT x FROM t"), ["2"], "%s: committed row" % last)


def main():
    ap = argparse.ArgumentParser(description="DB built-ins against real SQLite files.")
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--wine-prefix")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folders")
    ap.add_argument("-k", dest="only", help="run the checks whose name contains this")
    opts = ap.parse_args()
    if bool(opts.wine) != bool(opts.wine_prefix):
        ap.error("--wine and --wine-prefix go together")
    if not shutil.which("sqlite3"):
        print("FAIL: the sqlite3 shell is missing (scripts/install-deps.sh installs it)")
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
        finally:
            if opts.keep or fn.__name__ in failed:
                print("  scratch folder: %s" % s.dir)
            else:
                s.remove()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
