#!/usr/bin/env python3
"""Drives the real program through its own windows, as a user does, under
Xvfb with the openbox window manager: xdotool moves, clicks, drags and
types into the program's native windows, found by their titles and by the
positions of the view's layout and the strip's cells; files are dropped on
it over the X drag-and-drop protocol as a file manager drops them.

Each step waits on what the program shows (a window appearing, a title
changing, a file existing), each wait within WAIT_LIMIT; what legitimately
takes longer (a production, a rip, a capture) is waited on while it shows
progress, each stretch without progress within STALL_LIMIT. A wait that
fails names the step and the window on top. Each step leaves a
screenshot, ui-<step>.png in the output folder (see output_folder). Steps that wait on parts of the
program not built yet stay in the table, marked pending with the reason.

usage: drive.py <program> <output folder or -> [step ...]
Ends with 0 when every step that is not pending passes, 1 when one fails,
what the program wrote holds a sanitizer's report, the program ended with
the sanitizers' status or did not end when the drive closed it; 77
(skipped) when a tool it needs is missing.
"""
import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout  # noqa: E402
import media  # noqa: E402
import pointer  # noqa: E402
from outcome import Pending, StepFailed  # noqa: E402
import screen  # noqa: E402
import xdnd  # noqa: E402

SKIPPED = 77
# The whole drive at most (seconds): about six minutes with every core of
# the machine busy, within the test's ten.
DRIVE_LIMIT = 540
# One wait at most, and one stretch of a long operation without visible
# progress at most (seconds): the program answers a user's act well within
# it even with every core of the machine busy.
WAIT_LIMIT = 30
STALL_LIMIT = 30
# How long one command of the X tools may take (seconds).
COMMAND_LIMIT = 30
# A build that instruments the program (the sanitizers) runs it several
# times slower: its tests set KESTRELON_UI_TIME_SCALE, which stretches every
# bound above (and the tests' own) by that factor.
TIME_SCALE = max(1.0, float(os.environ.get("KESTRELON_UI_TIME_SCALE") or 1))


def scaled(seconds):
    return seconds * TIME_SCALE


# How long the program may take to end once the session asks it to (TERM)
# as the session closes: it saves the library and the settings and joins its
# threads, and an instrumented build then looks for leaks and writes its
# reports, which a kill would cut off or lose.
END_LIMIT = 30
# How long a drop may wait for each of the program's answers: the offer
# taken, the drop done.
DROP_LIMIT = 20


def _sanitizer_exit_status():
    """The status a sanitizer's report ends every program of the build with,
    as the programs' own defaults set it."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "Platform", "Win",
                          "Base", "SanitizerDefaults.h")
    with open(header) as text:
        return int(re.search(r"#define KESTRELON_SANITIZER_EXIT_STATUS (\d+)", text.read()).group(1))


SANITIZER_EXIT_STATUS = _sanitizer_exit_status()
# The first lines of the sanitizers' reports, as tests/support/ChildProcess.cpp
# looks for them: UndefinedBehaviorSanitizer starts each with the place and
# "runtime error:".
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                   "ERROR: ThreadSanitizer", ": runtime error: ", "SUMMARY: UndefinedBehaviorSanitizer")
# The last line of every sanitizer's report.
SANITIZER_SUMMARY = "SUMMARY: "


def sanitizer_report(text):
    """The first sanitizer's report in `text`, whole: from its first line to
    its summary line; one without a summary (the program killed while it
    wrote it) to the end of `text`, and said so. A note says how many more
    reports follow. None when `text` holds none."""
    lines = text.splitlines()
    starts = [number for number, line in enumerate(lines) if any(mark in line for mark in SANITIZER_MARKS)]
    if not starts:
        return None
    first = starts[0]
    end = next((number + 1 for number in range(first, len(lines)) if SANITIZER_SUMMARY in lines[number]), None)
    report = lines[first:end]
    if end is None:
        report.append("(the report ends here, without its summary line: the program was cut off while it wrote it)")
    later = [number for number in starts if end is not None and number >= end and
             SANITIZER_SUMMARY not in lines[number]]
    if later:
        report.append("(%d more report%s follow%s in the log)" % (len(later), "s" if len(later) > 1 else "",
                                                                   "" if len(later) > 1 else "s"))
    return "\n".join(report)


def status_words(status):
    """A program's exit status as a failure names it."""
    if status == SANITIZER_EXIT_STATUS:
        return "status %d, the sanitizers' status after a report" % status
    if status is not None and status < 0:
        return "killed by signal %d" % -status
    return "status %s" % status


def require_tools():
    needed = {"Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "xwd": "x11-apps",
              "xprop": "x11-utils", "ffmpeg": "ffmpeg", "ffprobe": "ffmpeg"}
    missing = ["%s (package %s)" % (tool, package) for tool, package in needed.items() if not shutil.which(tool)]
    if missing:
        # On the project's CI the tools are installed: one missing there is
        # a broken machine, and the run fails rather than pass unseen.
        if on_ci():
            print("FAIL: CI is set and the drive needs " + ", ".join(missing) + "; scripts/setup installs them")
            sys.exit(1)
        print("SKIPPED: the drive needs " + ", ".join(missing) + "; scripts/setup installs them")
        sys.exit(SKIPPED)


def reader_present():
    """Whether the text reader (tesseract) is installed; says why not when
    it is missing. On CI a missing reader is a broken machine: the run
    fails rather than pass unseen."""
    if shutil.which("tesseract"):
        return True
    if on_ci():
        print("FAIL: CI is set and the test needs tesseract (package tesseract-ocr); scripts/setup installs it")
        sys.exit(1)
    print("SKIPPED: the test needs tesseract (package tesseract-ocr); scripts/setup installs it")
    return False


def on_ci():
    """Whether this runs on continuous integration (CI set, not 0 or false)."""
    return os.environ.get("CI", "").lower() not in ("", "0", "false", "no")


class Session:
    """Xvfb, openbox, and the program started on a fresh home folder."""

    def __init__(self, program, out_dir):
        self.program = program
        self.out_dir = out_dir
        self.root = tempfile.mkdtemp(prefix="kestrelon-ui-")
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.media = os.path.join(self.root, "media")
        for folder in (self.home, self.tmp, self.media, os.path.join(self.root, "run")):
            os.makedirs(folder)
        self.deadline = time.monotonic() + scaled(DRIVE_LIMIT)
        self.xvfb = self.wm = self.app = self.pointer = None
        self.display = None
        self.shots = 0
        self.exit_status = None
        # The step running now, named in the failures of its waits.
        self.step = None
        # The files that hold what each run of the program wrote, by name;
        # read for a sanitizer's report when the run ends.
        self.logs = {}
        # The exit statuses of the program's runs that ended, in order.
        self.statuses = []
        # What went wrong as the session's program was ended, beyond its
        # status: each fails the run whatever else it showed.
        self.end_problems = []
        # How long the program may take to end when the session closes
        # (seconds, before the time scale).
        self.end_limit = END_LIMIT
        self.tag = None
        _SESSIONS.append(self)

    # X server and window manager -------------------------------------------------
    def start_x(self):
        read, write = os.pipe()
        # A key typed on a busy machine may be released long after it was
        # pressed: the server's key repeat, held off for a minute, never
        # types it twice.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % layout.SCREEN, "-nolisten", "tcp",
             "-noreset", "-ardelay", "60000"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise StepFailed("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.x_env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.wait("the window manager", lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))
        self.pointer = pointer.Pointer(self.display)

    def x_env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRELON_")}
        env.update(DISPLAY=self.display, HOME=self.home, TMPDIR=self.tmp,
                   XDG_RUNTIME_DIR=os.path.join(self.root, "run"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DOCUMENTS_DIR=os.path.join(self.home, "Documents"))
        env.pop("WAYLAND_DISPLAY", None)
        # No removable drives, whatever the machine has mounted: every start
        # then shows the same reminder.
        env["KESTRELON_MOUNT_TABLE"] = os.path.join(self.root, "mounts")
        if not os.path.exists(env["KESTRELON_MOUNT_TABLE"]):
            open(env["KESTRELON_MOUNT_TABLE"], "w").close()
        # The CD drive D: holds the drive's audio disc image.
        env["KESTRELON_CD_DRIVES"] = os.path.join(self.media, media.CD_IMAGE)
        return env

    def run_done(self, command, timeout=COMMAND_LIMIT):
        """The finished command (its status, output and errors)."""
        try:
            return subprocess.run(command, env=self.x_env(), capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise self.failure("%s took more than %ds" % (" ".join(command), timeout))

    def run(self, command, check=True, timeout=COMMAND_LIMIT):
        done = self.run_done(command, timeout)
        if check and done.returncode != 0:
            raise StepFailed("%s failed: %s" % (" ".join(command), done.stderr.strip()))
        return done.stdout

    # Failures -----------------------------------------------------------------------
    def window_on_top(self):
        """What the user sees on top: the title of the window that has the
        focus (the window manager's active window) and, when another lies
        above it, of the topmost window of the stacking order."""
        def ask(*command):
            try:
                return subprocess.run(command, env=self.x_env(), capture_output=True, text=True,
                                      timeout=10).stdout.strip()
            except (OSError, subprocess.SubprocessError):
                return ""

        def title(wid):
            return '"%s"' % ask("xdotool", "getwindowname", str(wid))
        active = ask("xdotool", "getactivewindow") or ask("xdotool", "getwindowfocus")
        stacking = re.findall(r"0x[0-9a-fA-F]+", ask("xprop", "-root", "_NET_CLIENT_LIST_STACKING"))
        top = int(stacking[-1], 16) if stacking else None
        seen = []
        if active.isdigit():
            seen.append("%s has the focus" % title(active))
        if top is not None and (not active.isdigit() or top != int(active)):
            seen.append("%s lies on top" % title(top))
        return ", ".join(seen) or "no window"

    def failure(self, what):
        """A step's failure that says where it happened: the step and the
        window on top."""
        return StepFailed("%s (step %s; %s)" % (what, self.step or "-", self.window_on_top()))

    # Waiting ----------------------------------------------------------------------
    def wait(self, what, condition, limit=None):
        """Waits until `condition()` gives a true value, which it returns,
        for `limit` seconds at most (WAIT_LIMIT when not given)."""
        limit = WAIT_LIMIT if limit is None else limit
        if limit > WAIT_LIMIT:
            raise ValueError("a wait of %ds for %s: a wait takes %ds at most; wait on progress instead" %
                             (limit, what, WAIT_LIMIT))
        end = time.monotonic() + scaled(limit)
        while True:
            value = condition()
            if value:
                return value
            self.check_running(what)
            now = time.monotonic()
            if now > self.deadline:
                raise self.failure("the drive's time ran out while waiting for %s" % what)
            if now > end:
                raise self.failure("waited %ds for %s" % (scaled(limit), what))
            time.sleep(0.1)

    def wait_progress(self, what, done, progress, stall=STALL_LIMIT):
        """Waits until `done()` gives a true value, which it returns, as long
        as `progress()` keeps changing: each stretch in which what it shows
        stays the same takes `stall` seconds at most, the whole no longer
        than the drive."""
        if stall > STALL_LIMIT:
            raise ValueError("a stretch of %ds without progress: %ds at most" % (stall, STALL_LIMIT))
        shown, since = progress(), time.monotonic()
        while True:
            value = done()
            if value:
                return value
            self.check_running(what)
            now = time.monotonic()
            if now > self.deadline:
                raise self.failure("the drive's time ran out while waiting for %s" % what)
            seen = progress()
            if seen != shown:
                shown, since = seen, now
            elif now - since > scaled(stall):
                raise self.failure("no progress shown for %ds while waiting for %s" % (scaled(stall), what))
            time.sleep(0.25)

    def check_running(self, what):
        if self.app is not None and self.app.poll() is not None and what != "the program to end":
            raise self.failure("the program ended (%s) while waiting for %s" % (status_words(self.app.returncode),
                                                                                 what))

    # The program ----------------------------------------------------------------------
    def output_log(self, name):
        """The file (opened to add to it, and to read) for what a run of the
        program writes, <name>.log in the session's folder: the main run's
        is "program", another start's (a second start from a file manager)
        a name of its own. A sanitizer's report in any of them fails the
        test when the session ends (see finish_sessions)."""
        path = os.path.join(self.root, name + ".log")
        self.logs[name] = path
        return open(path, "a+")

    def start_program(self, *arguments, cwd=None):
        """Starts the program in the home folder, or in `cwd` (as from a
        terminal there, where a relative name is given)."""
        self.exit_status = None
        env = self.x_env()
        env["KESTRELON_DISPLAY"] = "sdl"
        self.log = self.output_log("program")
        self.app = subprocess.Popen([self.program, *arguments], env=env, stdout=self.log, stderr=self.log,
                                    cwd=cwd or self.home)

    def windows(self):
        """The program's visible windows: [(id, title)]."""
        if self.app is None or self.app.poll() is not None:
            return []
        command = ["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)]
        # A window that goes away while the search reads it ends the search
        # with an X error and no list: the search is made again.
        for _ in range(10):
            done = self.run_done(command)
            if "X Error" not in done.stderr:
                break
        out = done.stdout
        found = []
        for wid in out.split():
            name = self.run(["xdotool", "getwindowname", wid], check=False).strip()
            found.append((int(wid), name))
        return found

    def has_focus(self, wid):
        """Whether the X server's keyboard focus is on the window `wid`:
        what is typed goes there."""
        return self.run(["xdotool", "getwindowfocus"], check=False).strip() == str(wid)

    def wait_focus(self, wid, what):
        """Waits until the window `wid` has the keyboard focus, as a user
        waits for a window that just opened before typing into it."""
        self.wait("the keyboard focus on %s" % what, lambda: self.has_focus(wid))

    def window_titled(self, test):
        for wid, name in self.windows():
            if test(name):
                return wid, name
        return None

    def main_window(self):
        return self.window_titled(lambda name: name.startswith("Kestrelon - "))

    def geometry(self, wid, gone=False):
        """(x, y, width, height) of the window `wid`; with `gone`, None when
        the window went away after it was listed (a tooltip, a closing
        dialog) rather than a failure."""
        values = {}
        for line in self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], check=not gone).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        if gone and not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
            return None
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def end_program(self, limit=None):
        self.wait("the program to end", lambda: self.app.poll() is not None, limit)
        self.exit_status = self.app.returncode
        self.statuses.append(self.exit_status)
        self.app = None
        return self.exit_status

    # Input --------------------------------------------------------------------------------
    def move(self, x, y):
        self.pointer.move(x, y)
        time.sleep(0.05)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.pointer.button(button, True)
        time.sleep(0.05)
        self.pointer.button(button, False)
        time.sleep(0.05)

    def double_click(self, x, y):
        """Two presses well inside the double-click time."""
        self.move(x, y)
        for _ in range(2):
            self.pointer.button(1, True)
            time.sleep(0.03)
            self.pointer.button(1, False)
            time.sleep(0.06)

    def drag(self, start, end, steps=12):
        self.move(*start)
        self.pointer.button(1, True)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.1)
        self.pointer.button(1, False)

    def key(self, *keys, window=None):
        command = ["xdotool", "key", "--clearmodifiers"]
        if window:
            command += ["--window", str(window)]
        self.run(command + list(keys))

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "20", text])

    def focus(self, wid):
        self.run(["xdotool", "windowactivate", "--sync", str(wid)], check=False)

    def drop(self, wid, paths, at):
        """Drops `paths` on the window `wid` with the pointer at `at`, as a
        file manager does. Fails, saying which answer did not come, unless
        the program takes the offer and reports the drop done, each within
        DROP_LIMIT. Returns (True, True): taken and done."""
        self.move(*at)
        limit = scaled(DROP_LIMIT)
        accepted, finished = xdnd.drop_files(self.display, wid, paths, timeout=limit)
        if accepted and finished:
            return accepted, finished
        names = ", ".join(os.path.basename(path) for path in paths)
        self.check_running("the drop of %s" % names)
        if accepted is None:
            why = "the program did not answer the offer of %s within %ds" % (names, limit)
        elif not accepted:
            why = "the program refused the offer of %s" % names
        elif finished is None:
            why = "the program took the drop of %s but did not report it done within %ds" % (names, limit)
        else:
            why = "the program took the drop of %s and reported it failed" % names
        raise self.failure(why)

    # Screenshots ------------------------------------------------------------------------
    def shot(self, name):
        picture = screen.take(self.x_env())
        self.shots += 1
        path = os.path.join(self.out_dir, "ui-%02d-%s.png" % (self.shots, name))
        picture.save_png(path)
        return picture

    def shot_quiet(self):
        """The screen now, not kept."""
        return screen.take(self.x_env())

    def screen_digest(self):
        """A digest of the whole screen now: it changes whenever anything on
        the screen does (progress shown while a long operation runs)."""
        return hashlib.sha1(screen.take_raw(self.x_env())).hexdigest()

    def close(self):
        """Ends the program (TERM, as a user's session ends it), then the
        window manager and the X server. The program's status is kept; one
        that does not end within the session's end limit is killed, which
        fails the run: what it writes as it ends is lost."""
        if self.pointer:
            self.pointer.close()
            self.pointer = None
        if self.app is not None:
            if self.app.poll() is None:
                self.app.terminate()
                limit = scaled(self.end_limit)
                try:
                    self.app.wait(limit)
                except subprocess.TimeoutExpired:
                    self.app.kill()
                    self.app.wait()
                    self.end_problems.append(
                        "the program did not end within %ds of TERM and was killed: what it writes as it ends "
                        "(a sanitizer's report among it) is lost" % limit)
            self.exit_status = self.app.returncode
            self.statuses.append(self.exit_status)
            self.app = None
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.wm = self.xvfb = None


# Whether the run's own output folder stays after it: only when it failed.
_KEEP_OWN_OUTPUT = [False]
# The sessions of the run not finished yet (a case may start a second one).
_SESSIONS = []


def finish_sessions(out_dir):
    """Closes every session of the run, keeps what each run of the program
    wrote in `out_dir` (ui-<tag>-<name>.log, or ui-<name>.log for the drive;
    a later session's with its number) and removes the sessions' folders.
    Returns what fails the run whatever else it showed, as [(cause, kept
    log, report or None)]: a sanitizer's report in what the program wrote
    (the report whole), a run of the program that ended with the sanitizers'
    status although no report was found, a program that did not end when
    the session closed."""
    faults = []
    for number, session in enumerate(_SESSIONS, 1):
        session.close()
        kept_logs = {}
        reported = False
        for name, path in session.logs.items():
            if not os.path.exists(path):
                continue
            kept = "%s-%s" % (session.tag, name) if session.tag else name
            if number > 1:
                kept += "-%d" % number
            kept = kept_logs[name] = os.path.join(out_dir, "ui-%s.log" % kept)
            shutil.copy(path, kept)
            with open(path, errors="replace") as text:
                report = sanitizer_report(text.read())
            if report:
                reported = True
                faults.append(("the program's output holds a sanitizer's report", kept, report))
        program_log = kept_logs.get("program")
        if SANITIZER_EXIT_STATUS in session.statuses and not reported:
            faults.append(("the program ended with %s, yet its output holds no report" %
                           status_words(SANITIZER_EXIT_STATUS), program_log, None))
        faults += [(problem, program_log, None) for problem in session.end_problems]
        shutil.rmtree(session.root, ignore_errors=True)
    del _SESSIONS[:]
    if faults:
        _KEEP_OWN_OUTPUT[0] = True
    return faults


def fault_causes(faults):
    """The causes of the faults finish_sessions found, each once, in one line."""
    causes = []
    for cause, _, _ in faults:
        if cause not in causes:
            causes.append(cause)
    return "; ".join(causes)


def print_faults(faults):
    """Each fault finish_sessions found: a sanitizer's report whole, with the
    log that holds all the program wrote."""
    for cause, kept, report in faults:
        if report is None:
            print("--- %s (the program's output is kept in %s) ---" % (cause, kept))
            continue
        print("--- a sanitizer's report in what the program wrote (all of it in %s) ---" % kept)
        print(report)
        print("--- end of the report ---")


def output_folder(chosen):
    """Where a run keeps its screenshots and the program's log: the folder
    given, else $KESTRELON_TESTS_OUTPUT when set, else ("-") a fresh folder
    of the run's own under the temporary folder, removed at the end unless
    the run failed; so that two runs of one build never write over (or
    remove) each other's files."""
    if chosen != "-":
        return os.path.abspath(chosen)
    if os.environ.get("KESTRELON_TESTS_OUTPUT"):
        return os.path.abspath(os.environ["KESTRELON_TESTS_OUTPUT"])
    own = tempfile.mkdtemp(prefix="kestrelon-ui-")

    def remove_unless_failed():
        if _KEEP_OWN_OUTPUT[0]:
            print("the run's screenshots and log are kept in " + own)
        else:
            shutil.rmtree(own, ignore_errors=True)

    import atexit
    atexit.register(remove_unless_failed)
    return own


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    require_tools()
    program, out_dir = os.path.abspath(sys.argv[1]), output_folder(sys.argv[2])
    chosen = sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        if old.startswith("ui-") and (old.endswith(".png") or old.endswith(".log")):
            os.remove(os.path.join(out_dir, old))
    import steps
    session = Session(program, out_dir)
    results = []
    try:
        session.start_x()
        media.make(session.media)
        for name, action, pending in steps.TABLE:
            if chosen and name not in chosen:
                continue
            if pending:
                results.append((name, "PENDING", pending))
                continue
            started = time.monotonic()
            session.step = name
            try:
                note = action(session) or ""
                results.append((name, "PASS", "%s (%.1fs)" % (note, time.monotonic() - started)))
            except Pending as why:
                results.append((name, "PENDING", str(why)))
            except (StepFailed, subprocess.TimeoutExpired) as why:
                results.append((name, "FAIL", str(why)))
                try:
                    session.shot("failed-" + name)
                except Exception:  # the screenshot of a failure is a help, not a must
                    pass
                break
    finally:
        faults = finish_sessions(out_dir)
    if faults:
        results.append(("end", "FAIL", fault_causes(faults)))
    for name, verdict, note in results:
        print("%-8s %-22s %s" % (verdict, name, note))
    failed = any(verdict == "FAIL" for _, verdict, _ in results)
    if failed:
        _KEEP_OWN_OUTPUT[0] = True
        print_program_output(os.path.join(out_dir, "ui-program.log"))
        print_faults(faults)
    return 1 if failed else 0


# The settings every run starts from: the registry file's header down to the
# key of the general options, which a run's own settings follow.
REGISTRY_HEAD = r"""Kestrelon Registry 1

[Software]
[Software\QOR]
[Software\QOR\KESTRELO]
[Software\QOR\KESTRELO\General Options]
"""


def write_settings(session, text):
    """Writes the program's settings (a registry file) into the session's
    fresh home folder before the program's first start."""
    registry = os.path.join(session.home, ".config", "Kestrelon")
    os.makedirs(registry, exist_ok=True)
    with open(os.path.join(registry, "user.reg"), "w") as hive:
        hive.write(text)


def tagged_session(session_class, program, out_dir, tag, limit):
    """A session of one short test run named `tag`: its old screenshots are
    gone, its new ones are named after it, and its whole run is bounded by
    `limit` seconds (stretched for instrumented builds)."""
    os.makedirs(out_dir, exist_ok=True)
    for old in glob.glob(os.path.join(out_dir, "ui-*%s-*" % tag)):
        os.remove(old)
    session = session_class(program, out_dir)
    session.tag = tag
    session.deadline = time.monotonic() + scaled(limit)
    original_shot = session.shot
    session.shot = lambda name: original_shot("%s-%s" % (tag, name))
    return session


def run_one(session, out_dir, tag, action):
    """Runs one test's `action()` in the session and says PASS with its note
    or FAIL with the reason (a screenshot of the screen kept); the session
    (and any other of the run) is closed and the program's output kept as
    ui-<tag>-program.log, shown after a failure. A sanitizer's report in
    what the program wrote fails the test too, and is shown whole; so does
    a run of the program that ended with the sanitizers' status or did not
    end when the session closed (finish_sessions). Returns the exit status:
    0 passed, 1 failed."""
    verdict = 1
    session.tag = session.tag or tag
    try:
        note = action()
        said = "PASS     %-24s %s" % (tag, note)
        verdict = 0
    except (StepFailed, subprocess.TimeoutExpired) as why:
        said = "FAIL     %-24s %s" % (tag, why)
        try:
            session.shot("failed")
        except Exception:  # a screenshot of the failure is a help, not a must
            pass
    finally:
        faults = finish_sessions(out_dir)
    if faults and not verdict:
        said = "FAIL     %-24s %s (the case itself: %s)" % (tag, fault_causes(faults), note)
        verdict = 1
    print(said)
    if verdict:
        _KEEP_OWN_OUTPUT[0] = True
        print_program_output(os.path.join(out_dir, "ui-%s-program.log" % tag))
        print_faults(faults)
    return verdict


def case_main(doc, cases, family, act, limit, session_class=None, reads=False):
    """The command line every case script takes, `<program> <output folder
    or -> <case>`, and the run of that one case: `act(session, case)` drives
    it in a session tagged "<family>-<case>" and bounded by `limit` seconds.
    `limit`, `session_class` and `reads` (whether the case reads media files
    with FFmpeg's tools, skipped without them) may each be a function of the
    case. The usage (`doc`) is printed for a case the script does not have.
    Returns the exit status: 0 passed, 1 failed, 77 skipped."""
    if len(sys.argv) < 4 or sys.argv[3] not in cases:
        sys.exit(doc)
    case = sys.argv[3]

    def of_case(value):
        return value(case) if callable(value) and not isinstance(value, type) else value
    require_tools()
    if of_case(reads) and not reader_present():
        return SKIPPED
    program, out_dir = os.path.abspath(sys.argv[1]), output_folder(sys.argv[2])
    tag = "%s-%s" % (family, case)
    session = tagged_session(of_case(session_class) or Session, program, out_dir, tag, of_case(limit))
    return run_one(session, out_dir, tag, lambda: act(session, case))


def print_program_output(log, lines=60):
    """The end of what the program wrote, so that a failure on a machine
    nobody can look at still says why (a crash writes its call stack)."""
    if not os.path.exists(log):
        return
    with open(log, errors="replace") as text:
        # The sound library's complaints about a machine without a sound card say nothing.
        kept = [line.rstrip("\n") for line in text if not line.startswith("ALSA lib ")]
    print("--- the program's output, last %d lines ---" % min(lines, len(kept)))
    for line in kept[-lines:]:
        print(line)


if __name__ == "__main__":
    sys.exit(main())
