#!/usr/bin/env python3
"""velkan.exe under Wine on the GUI test display: start-up with and without velkan.ini,
with files on the command line, a restored session, window placement, themes and both
languages. The windows' texts come from velkan_inspect.exe in the same prefix; velkan.ini
is read straight from the prefix; screenshots go to the output folder.

  velkan_wine_test.py GUI_ENV STATE_DIR VELKAN_EXE INSPECT_EXE OUT_DIR [--dpi N]
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time
import traceback

VERSION = "velkan 0.9.5-alpha (2026-12-05.2)"


class Env:
    def __init__(self, args):
        self.env, self.state, self.exe, self.inspect = args.env, args.state, args.velkan, args.inspect
        self.out, self.dpi = args.out, args.dpi
        prefix = os.path.join(self.state, "prefix", "drive_c")
        users = [u for u in glob.glob(os.path.join(prefix, "users", "*", "AppData", "Roaming"))
                 if "/Public/" not in u]
        if not users:
            raise SystemExit("no AppData folder in the prefix")
        self.appdata = users[0]
        self.settings_dir = os.path.join(self.appdata, "velkan")
        self.ini = os.path.join(self.settings_dir, "velkan.ini")
        self.files = os.path.join(prefix, "velk-tests")
        self.process = None

    def scale(self, v):
        # MulDiv's rounding: half away from zero.
        return (v * self.dpi + 48) // 96

    def reset(self, ini_text=None, themes=None):
        shutil.rmtree(self.settings_dir, ignore_errors=True)
        shutil.rmtree(self.files, ignore_errors=True)
        os.makedirs(self.files)
        if ini_text is not None or themes:
            os.makedirs(self.settings_dir)
        if ini_text is not None:
            with open(self.ini, "w", newline="\r\n") as f:
                f.write("[velkan]\n" + ini_text)
        for name, text in (themes or {}).items():
            folder = os.path.join(self.settings_dir, "themes")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)

    def write_file(self, name, text):
        with open(os.path.join(self.files, name), "w", newline="\r\n") as f:
            f.write(text)
        return "C:\\velk-tests\\" + name

    def start(self, *args):
        # One velkan at a time: the inspector finds the main window by its class.
        for _ in range(50):
            if self.inspect_run("count").strip() == "0":
                break
            time.sleep(0.2)
        else:
            raise AssertionError("another velkan is still running")
        self.process = subprocess.Popen([self.env, "run", self.state, "90", self.exe, *args],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)

    def inspect_run(self, *args):
        r = subprocess.run([self.env, "run", self.state, "60", self.inspect, *args],
                           capture_output=True, text=True, encoding="utf-8", errors="replace")
        if r.returncode != 0:
            raise AssertionError("inspector failed (%d): %s" % (r.returncode, r.stderr[-500:]))
        return r.stdout

    def dump(self):
        values = {}
        for line in self.inspect_run("dump").splitlines():
            key, _, value = line.partition("=")
            values.setdefault(key, []).append(value)
        return values

    def command(self, number):
        self.inspect_run("command", str(number))
        time.sleep(1.0)

    def close(self):
        self.inspect_run("close")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("velkan did not end after WM_CLOSE")
        self.process = None

    def stop(self):
        """After a failed test: close velkan, or end its whole process group."""
        if not self.process:
            return
        subprocess.run([self.env, "run", self.state, "20", self.inspect, "close"],
                       capture_output=True)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            # timeout(1) runs in a process group of its own: signal it, it ends wine.
            children = subprocess.run(["pgrep", "-P", str(self.process.pid)],
                                      capture_output=True, text=True).stdout.split()
            for pid in children:
                os.kill(int(pid), 15)
            self.process.wait()
        self.process = None

    def read_ini(self):
        keys = {}
        with open(self.ini, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.strip()
                if "=" in line and not line.startswith("["):
                    k, _, v = line.partition("=")
                    keys[k] = v
        return keys

    def shot(self, name):
        path = os.path.join(self.out, "%s_%d.png" % (name, self.dpi))
        subprocess.run([self.env, "shot", self.state, path], check=True)
        return path

    def pixel(self, png, x, y):
        r = subprocess.run(["convert", png, "-format", "%%[hex:p{%d,%d}]" % (x, y), "info:"],
                           capture_output=True, text=True, check=True)
        return r.stdout.strip()[:6].upper()


def one(d, key):
    values = d.get(key, [])
    if len(values) != 1:
        raise AssertionError("%s: %r" % (key, values))
    return values[0]


def rect(d, name):
    return [int(v) for v in one(d, "rect." + name).split()]


def expect(got, want, what):
    if got != want:
        raise AssertionError("%s: got %r, want %r" % (what, got, want))


def test_first_start_without_settings(e):
    e.reset()
    e.start()
    d = e.dump()
    expect(one(d, "title"), VERSION + " - untitled", "title")
    expect(one(d, "status"), "Line 1, column 1", "status")
    expect(one(d, "procs_label"), "Procedures", "procedures label")
    expect(one(d, "editors"), "1", "editor count")
    expect(one(d, "dpi"), str(e.dpi), "screen dpi")
    # Default geometry: side panel S(220) wide, tab strip S(28) high at its right.
    tree = rect(d, "file_tree")
    tabs = rect(d, "tabs")
    expect(tree[0], 1, "file tree shown")
    expect(tree[3], e.scale(220), "side panel width")
    expect(tabs[1], e.scale(220) + e.scale(5), "tab strip x")
    expect(tabs[4], e.scale(28), "tab strip height")
    expect(rect(d, "bottom_tabs")[0], 0, "bottom panel hidden")
    e.shot("first_start")
    e.close()
    ini = e.read_ini()
    expect(ini.get("theme"), "Classic", "theme saved")
    expect(ini.get("language"), "en", "language saved")
    expect(ini.get("sidebar_width"), "220", "side width in 96-dpi units")
    expect(ini.get("session_count"), "0", "no titled tab")
    expect(ini.get("session_active"), "-1", "untitled current tab")
    expect(ini.get("updatelast"), "0", "update time")


def test_missing_file_names_the_empty_tab(e):
    e.reset()
    e.start("C:\\velk-tests\\new.bas")
    d = e.dump()
    expect(one(d, "title"), VERSION + " - new.bas", "title")
    expect(one(d, "editors"), "1", "editor count")
    expect(one(d, "path_label"), "C:\\velk-tests\\", "tree root from the argument")
    e.close()
    ini = e.read_ini()
    expect(ini.get("session1"), "C:\\velk-tests\\new.bas", "session path")
    expect(ini.get("session_active"), "0", "active entry")
    expect(ini.get("dir"), "C:\\velk-tests\\", "tree root saved")


def test_two_files_open_two_tabs_first_active(e):
    e.reset()
    a = e.write_file("a.bas", 'PRINT "a"\n')
    b = e.write_file("b.bas", 'PRINT "b"\nPRINT 2\n')
    e.start(a, b)
    d = e.dump()
    expect(one(d, "title"), VERSION + " - a.bas", "title")
    expect(one(d, "editors"), "2", "editor count")
    expect(one(d, "editor.visible"), 'PRINT "a"\\n', "first file shown")
    e.close()
    ini = e.read_ini()
    expect(ini.get("session_count"), "2", "session count")
    expect(ini.get("session2"), b, "second entry")


def test_session_of_70_restores_64_skipping_deleted(e):
    lines = ["session_count=70", "session_active=2"]
    e.reset("")
    for k in range(1, 71):
        path = "C:\\velk-tests\\f%d.bas" % k
        lines += ["session%d=%s" % (k, path), "session_line%d=%d" % (k, k % 2)]
    e.reset("\n".join(lines) + "\n")
    for k in range(1, 71):
        if k != 5:
            e.write_file("f%d.bas" % k, "PRINT %d\nPRINT 0\n" % k)
    e.start()
    d = e.dump()
    # 64 entries read, f5 deleted: 63 tabs, the first reusing the empty one.
    expect(one(d, "editors"), "63", "editor count")
    expect(one(d, "title"), VERSION + " - f3.bas", "active entry")
    expect(one(d, "status"), "Line 2, column 1", "caret on the saved line")
    e.close()
    ini = e.read_ini()
    expect(ini.get("session_count"), "63", "session written back")
    expect(ini.get("session_active"), "2", "f3 is the third saved tab")
    expect(ini.get("session63"), "C:\\velk-tests\\f64.bas", "last entry")


def test_window_placement_round_trips_and_comes_back_on_screen(e):
    e.reset("x=-300\ny=40\nwidth=800\nheight=600\n")
    e.start()
    e.dump()
    e.close()
    ini = e.read_ini()
    expect((ini.get("x"), ini.get("y"), ini.get("width"), ini.get("height")),
           ("-300", "40", "800", "600"), "placement with a negative x")
    e.reset("x=-5000\ny=-4000\nwidth=800\nheight=600\n")
    e.start()
    e.dump()
    e.close()
    ini = e.read_ini()
    expect((ini.get("x"), ini.get("y")), ("0", "0"), "window on no monitor moved onto one")
    expect(ini.get("maximized"), "0", "not maximised")


def test_theme_switch_and_theme_files(e):
    e.reset("", themes={"Ocean.theme": "panel = #102030\npanel_text=rgb(200,210,220)\n",
                        "bad.motyw": "name=Zle\npanel=12345\nbackground=#ffffff ;white\n"})
    e.start()
    d = e.dump()
    expect(one(d, "status.ownerdrawn"), "0", "Classic keeps the plain status bar")
    e.command(301)
    d = e.dump()
    expect(one(d, "status.ownerdrawn"), "1", "Monokai draws the status bar")
    png = e.shot("monokai")
    tree = rect(d, "file_tree")
    # The file tree's background is the panel colour (the desktop fills the screen, so
    # screen points are the shot's pixels).
    ox, oy = [int(v) for v in one(d, "client_origin").split()]
    x = ox + tree[1] + tree[3] // 2
    y = oy + tree[2] + tree[4] // 2
    colours = set()
    for dy in range(0, 120, 4):
        colours.add(e.pixel(png, x, y + dy))
    if "1E1F1C" not in colours:
        raise AssertionError("no Monokai panel colour near the file tree: %r" % colours)
    # The theme files come after the built-in themes, in the order the folder lists them.
    e.command(302)
    e.shot("theme_file")
    e.close()
    expect(e.read_ini().get("theme") in ("Ocean", "Zle"), True, "a theme file's theme saved")


def test_both_languages(e):
    e.reset("language=PL\npanel=1\n")
    e.start()
    d = e.dump()
    expect(one(d, "procs_label"), "Procedury", "Polish label")
    expect(one(d, "status"), "Wiersz 1, kolumna 1", "Polish status")
    expect(one(d, "title"), VERSION + " - bez nazwy", "Polish caption")
    bottom = rect(d, "bottom_tabs")
    expect(bottom[0], 1, "bottom panel shown")
    expect(bottom[4], e.scale(24), "strip height")
    expect(rect(d, "problems")[0], 1, "Problems pane shown")
    expect(rect(d, "log")[0], 0, "Log pane hidden")
    e.shot("polish_panel")
    e.command(136)
    d = e.dump()
    expect(one(d, "procs_label"), "Procedures", "English again")
    expect(one(d, "status"), "Line 1, column 1", "English status")
    e.close()
    ini = e.read_ini()
    expect(ini.get("language"), "en", "language saved")
    expect(ini.get("panel"), "1", "panel saved")


def test_bottom_strip_selects_panes_and_f8_command_hides_it(e):
    e.reset("panel=1\npanel_height=100\n")
    e.start()
    d = e.dump()
    H = int(one(d, "client").split()[1]) - rect(d, "status")[4]
    bottom = rect(d, "bottom_tabs")
    expect(bottom[2], H - e.scale(100), "strip top from panel_height in 96-dpi units")
    expect([rect(d, n)[0] for n in ("problems", "log", "variables")], [1, 0, 0], "Problems first")
    for x, want in ((150, [0, 1, 0]), (250, [0, 0, 1]), (60, [1, 0, 0])):
        e.inspect_run("click", "17", str(e.scale(x)), str(e.scale(10)))
        time.sleep(0.5)
        d = e.dump()
        expect([rect(d, n)[0] for n in ("problems", "log", "variables")], want, "after a click at %d" % x)
    pane = rect(d, "problems")
    expect(pane[2], H - e.scale(100) + e.scale(24), "pane under the strip")
    expect(pane[4], e.scale(100) - e.scale(24), "pane height")
    e.command(150)
    d = e.dump()
    expect(rect(d, "bottom_tabs")[0], 0, "F8 command hides the panel")
    e.close()
    ini = e.read_ini()
    expect(ini.get("panel"), "0", "panel off saved")
    expect(ini.get("panel_height"), "100", "height kept in 96-dpi units")


def test_legacy_settings_are_read_and_moved_on_the_first_save(e):
    e.reset()
    legacy_dir = os.path.join(e.appdata, "velk")
    shutil.rmtree(legacy_dir, ignore_errors=True)
    os.makedirs(legacy_dir)
    legacy = os.path.join(legacy_dir, "velk.ini")
    text = "[velk]\r\nlanguage=pl\r\ntheme=Klasyczny\r\nsidebar=0\r\nindent=9\r\n"
    with open(legacy, "w", newline="") as f:
        f.write(text)
    try:
        e.start()
        d = e.dump()
        expect(one(d, "procs_label"), "Procedury", "language from the legacy file")
        expect(rect(d, "file_tree")[0], 0, "file list off from the legacy file")
        e.close()
        ini = e.read_ini()
        expect((ini.get("language"), ini.get("theme"), ini.get("sidebar"), ini.get("indent")),
               ("pl", "Classic", "0", "4"), "moved into velkan.ini")
        with open(legacy, newline="") as f:
            expect(f.read(), text, "legacy file unchanged")
    finally:
        shutil.rmtree(legacy_dir, ignore_errors=True)


def test_run_arguments_from_args_txt_show_in_the_status_bar(e):
    e.reset("")
    a = e.write_file("a.bas", 'PRINT COMMAND$\n')
    b = e.write_file("b.bas", 'PRINT 2\n')
    c = e.write_file("c.bas", 'PRINT 3\n')
    # Kept: a CRLF line, a last line without its LF; skipped: no arguments, no TAB.
    text = (a + "\tone two\r\n" + b + "\t\r\n" + b + " no tab\n" + c + "\t" + "x" * 45)
    with open(os.path.join(e.settings_dir, "args.txt"), "w", newline="") as f:
        f.write(text)
    for path, want in ((a, "   Args: one two"), (b, ""), (c, "   Args: " + "x" * 40 + "...")):
        e.start(path)
        status = one(e.dump(), "status")
        expect(status[status.find("   "):] if "   " in status else "", want, "status of " + path)
        e.close()
    with open(os.path.join(e.settings_dir, "args.txt"), newline="") as f:
        expect(f.read(), text, "reading leaves args.txt as it was")


TESTS = [test_legacy_settings_are_read_and_moved_on_the_first_save, test_bottom_strip_selects_panes_and_f8_command_hides_it, test_first_start_without_settings, test_missing_file_names_the_empty_tab,
         test_two_files_open_two_tabs_first_active,
         test_session_of_70_restores_64_skipping_deleted,
         test_window_placement_round_trips_and_comes_back_on_screen,
         test_theme_switch_and_theme_files, test_both_languages,
         test_run_arguments_from_args_txt_show_in_the_status_bar]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("env")
    p.add_argument("state")
    p.add_argument("velkan")
    p.add_argument("inspect")
    p.add_argument("out")
    p.add_argument("--dpi", type=int, default=96)
    p.add_argument("--only", default="")
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)
    e = Env(args)
    failed = 0
    for test in TESTS:
        if args.only and args.only not in test.__name__:
            continue
        try:
            test(e)
            print("ok   " + test.__name__)
        except Exception:
            failed += 1
            print("FAIL " + test.__name__)
            traceback.print_exc()
        finally:
            e.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
