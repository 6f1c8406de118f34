#!/usr/bin/env python3
"""Ends the real program from one state and judges how it ended, under
Xvfb with the openbox window manager (a server of the run's own, so that
runs go side by side).

The user first brings a clip onto the storyboard from the file manager,
imports a photo into the library, saves the storyboard, and lays the
photo on the strip after it (unsaved); then puts the program into one state
by clicks and keys and waits to see it there; then the program is ended:

  sigterm, sigint, sigquit, sighup
                   the session or a terminal asks the program to end. It
                   ends with status 0 and no crash report, without asking
                   about the unsaved change: the storyboard stays byte for
                   byte as its last save wrote it, while the library keeps
                   the photo (written soon after the import) as every close
                   saves it, with no other file beside them, and the
                   settings are saved (their recent files name the saved
                   storyboard); a movie or a capture that was being made is
                   gone or whole, never a broken file.
  xkill            the X server dies. The program ends with a status other
                   than 0, says on stderr that the display went away, and
                   leaves no crash report; the files are left as a signal
                   leaves them.

usage: ending.py <program> <output folder or -> <state> <ending>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a
tool it needs is missing. Screenshots of a failed run land in the output
folder as ui-ending-<state>-<ending>-*.png, with the program's output.
"""
import glob
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds), and the end's own bound.
LIMIT = 200
END_LIMIT = 30

# Settings before the first start: no reminder about removable drives,
# photos lasting five minutes on the strip (a production of the storyboard
# is still running when the end comes), and the capture mode's question
# before a capture as the state wants it.
SETTINGS = drive.REGISTRY_HEAD + r""""Buz Nag"=dword:00000000
"StillImageDuration"=sz:"300"
[Software\QOR\KESTRELON]
[Software\QOR\KESTRELON\Capture]
[Software\QOR\KESTRELON\Capture\General]
"Add Files"=dword:00000003
"Prompt Before"=dword:%08x
"""

# A minute of moving picture, so that a preview or a production of it is
# still running when the end comes; and a photo.
CLIP = ("clip.avi", ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=60", "-c:v", "mjpeg", "-q:v", "8"])
PHOTO = ("photo.jpg", ["-f", "lavfi", "-i", "testsrc2=size=640x480:rate=1", "-frames:v", "1"])

# What stderr must not hold: the program's crash report, a sanitizer's,
# and the C++ runtime's last words.
CRASH_MARKS = ("fatal signal", "terminate called", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
               "UndefinedBehaviorSanitizer", "runtime error:", "Segmentation fault", "Aborted")
LOST_DISPLAY = "the display went away"

# The mode column's capture button (screen coordinates) and the capture
# panel's Capture button (dialog units of its 340 x 76).
CAPTURE_BUTTON = (33, 452)


class EndingSession(drive.Session):
    """The drive's session on the simulated capture devices."""
    production = None  # the movie being made, when one is
    storyboard = None  # the storyboard the user saved
    no_capture = False  # no capture may come of the state
    left = []  # the movie or captures found after the end

    def x_env(self):
        env = super().x_env()
        env["KESTRELON_CAPTURE_DEVICES"] = "simulated"
        env["KESTRELON_SIMULATED_CAPTURE_NAMES"] = "dv="
        return env


class Files:
    """The files the user saved and the folders they lie in, as they are:
    `kept` must stay as they are, `saved` (path: bytes it must come to
    hold) must be written again by the end."""

    def __init__(self, kept, saved):
        self.contents = {path: open(path, "rb").read() for path in kept}
        self.saved = saved
        paths = list(kept) + list(saved)
        self.folders = {os.path.dirname(path): sorted(os.listdir(os.path.dirname(path))) for path in paths}
        # A saved library keeps its items' thumbnails in a folder of its own
        # name beside it.
        self.allowed = {os.path.splitext(os.path.basename(path))[0] for path in saved}

    def changes(self):
        found = []
        for path, before in self.contents.items():
            if not os.path.exists(path):
                found.append("%s is gone" % os.path.basename(path))
            elif open(path, "rb").read() != before:
                found.append("%s was written" % os.path.basename(path))
        for path, mark in self.saved.items():
            if not os.path.exists(path):
                found.append("%s is gone" % os.path.basename(path))
            elif mark not in open(path, "rb").read():
                found.append("%s was not saved: it lacks %r" % (os.path.basename(path), mark))
        for folder, before in self.folders.items():
            now = sorted(name for name in os.listdir(folder) if name in before or name not in self.allowed)
            if now != before:
                found.append("%s now holds %s (was %s)" % (folder, now, before))
        return found


def recent_files(session):
    """The settings' list of recent files, as the settings file holds it:
    the program writes it as it closes."""
    path = os.path.join(session.home, ".config", "Kestrelon", "user.reg")
    if not os.path.exists(path):
        return ""
    lines, inside = [], False
    with open(path, errors="replace") as settings:
        for line in settings:
            if line.startswith("["):
                inside = line.rstrip().endswith("\\Recent File List]")
            elif inside:
                lines.append(line.strip())
    return "\n".join(lines)


def make_media(folder):
    for name, arguments in (CLIP, PHOTO):
        subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, os.path.join(folder, name)], check=True,
                       timeout=120)


def new_windows(session, known):
    return [wid for wid, _ in session.windows() if wid not in known]


def library_item_box(view):
    x, y = view.library_item()
    return x - 30, y - 25, x + 30, y + 25


# Preparation ---------------------------------------------------------------------------------------
def prepare(session):
    """The user's work before the state: returns the saved files as they are."""
    view = State.view
    session.drop(State.main, [os.path.join(session.media, CLIP[0])], to_screen(view.slot_centre(0)))
    session.wait("the dropped clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1)
    before = session.shot_quiet()
    steps.import_through_dialog(session, os.path.join(session.media, PHOTO[0]))
    steps.wait_for_change(session, before, library_item_box(view), "the library to show the photo", least=100)
    storyboard = os.path.join(session.home, "Movie.SBD")
    session.wait_focus(State.main, "the main window")
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
    session.wait("the title naming the saved storyboard", lambda: session.window_titled(lambda n: "Movie" in n))
    session.wait("the save dialog to close", lambda: not session.window_titled(
        lambda name: "Save" in name and not name.startswith("Kestrelon - ")))
    # A change after the save, which the end must not save.
    strip = session.shot_quiet()
    session.drag(to_screen(view.library_item()), to_screen(view.slot_centre(2)))
    try:
        steps.wait_for_change(session, strip, steps.cell(2), "the photo to land on the strip", least=30)
    except StepFailed as why:
        # Told apart for whoever reads the failure: a drop the program only
        # drew late, or a drag it lost.
        session.shot("photo-not-on-strip")
        try:
            steps.wait_for_change(session, strip, steps.cell(2), "the photo to land on the strip", least=30)
        except StepFailed:
            raise StepFailed("%s, nor in %ds more: the drag was lost" % (why, drive.WAIT_LIMIT))
        raise StepFailed("%s; it landed later: the drop was drawn late" % why)
    library = glob.glob(os.path.join(session.home, "**", "*.kll"), recursive=True)
    if len(library) != 1:
        raise StepFailed("expected one library file, found %s" % library)
    # The library writes the photo soon after the import; the end must keep
    # it. The storyboard joined the recent files after the settings' last
    # save: the end must save them.
    mark = PHOTO[0].encode()
    session.wait("the library file to hold %s" % PHOTO[0], lambda: mark in open(library[0], "rb").read(), 30)
    if os.path.basename(storyboard) in recent_files(session):
        raise StepFailed("the settings' recent files already name %s before the end" % os.path.basename(storyboard))
    session.storyboard = storyboard
    return Files([storyboard], {library[0]: mark})


# States: each gets the program there as a user does and waits to see it ---------------------------
def idle(session):
    time.sleep(0.5)
    return "the editing screen, nothing open"


def menu_bar(session):
    menu = steps.open_tab_menu(session, 0)
    return "the File tab's menu open (window %d)" % menu


def context_menu(session):
    known = {wid for wid, _ in session.windows()}
    session.click(*to_screen(State.view.library_item()), button=3)
    menu = session.wait("the library item's menu", lambda: new_windows(session, known))
    return "the library item's right-click menu open (window %d)" % menu[0]


def dialog(session):
    session.click(*to_screen(State.view.library_import()))
    found = session.wait("the import dialog", lambda: session.window_titled(lambda name: name == "Open"))
    return "the library's import dialog open (window %d)" % found[0]


def changed_pixels(before, after, rect):
    """Every pixel of a screen rectangle that differs: a thin mark counts."""
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right) if before.pixel(x, y) != after.pixel(x, y))


def drag(session):
    """The library's photo held with the left button and moved over the
    strip, not let go: the strip marks where it would land."""
    view = State.view
    start = to_screen(view.library_item())
    target = to_screen(view.slot_centre(4))
    strip = steps.region_on_screen(view.strip())
    before = session.shot_quiet()
    session.move(*start)
    session.pointer.button(1, True)
    for i in range(1, 13):
        session.move(start[0] + (target[0] - start[0]) * i // 12, start[1] + (target[1] - start[1]) * i // 12)
    session.wait("the strip to mark where the photo would land",
                 lambda: changed_pixels(before, session.shot_quiet(), strip) >= 20, 30)
    return "the photo dragged over the strip, the button still down"


def preview(session):
    view = State.view
    video = view.video_rect()
    session.click(*to_screen(view.slot_centre(0)))
    session.wait("the preview to show the clicked scene", lambda: steps.colours_in(session.shot_quiet(), video) >= 8)
    before = session.shot_quiet()
    session.click(*to_screen(view.transport("play")))
    steps.wait_for_change(session, before, video, "the preview to play", least=200)
    return "the clip playing in the preview"


def production(session):
    output = os.path.join(session.home, "movie.avi")
    session.production = output
    wizard, x, y = steps.wizard_with_output(session, output, *steps.TEMPLATES["mjpeg"][:2])
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    # The movie is written beside its name and takes it once it is whole.
    size = lambda: sum(os.path.getsize(path) for path in glob.glob(os.path.join(session.home, "MMERGE*")))
    session.wait("the movie's file to start", lambda: size() > 0, 30)
    first = size()
    session.wait("the movie's file to grow", lambda: size() > first, 30)
    return "producing %s (%d bytes so far)" % (os.path.basename(output), size())


def capture_panel(session):
    """Opens the capture mode and waits for its live picture; returns the
    Capture button's place."""
    import capture
    session.click(*CAPTURE_BUTTON)
    panel = session.wait("the capture panel to dock", lambda: capture.panel_window(session), 30)
    video = steps.region_on_screen(State.view.video_rect())
    session.wait("the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16, 30)
    x, y, width, height = panel
    return (x + width * capture.CAPTURE_UNITS[0] // capture.PANEL_UNITS[0],
            y + height * capture.CAPTURE_UNITS[1] // capture.PANEL_UNITS[1]), panel


def capturing(session):
    import capture
    button, panel = capture_panel(session)
    x, y, width, height = panel
    status = (layout.MODE_COLUMN, y + height, x + width // 2, min(layout.SCREEN[1], y + height + layout.STATUS_BAR))
    quiet = session.shot_quiet()
    session.click(*button)
    session.wait("the capture's progress line", lambda: capture.changed(quiet, session.shot_quiet(), status) >= 20,
                 30)
    time.sleep(1.0)
    return "capturing"


def message_box(session):
    """The capture mode asks before it captures: its message box open. Its
    answer to the end is Cancel: no capture is made."""
    session.no_capture = True
    button, _ = capture_panel(session)
    known = {wid for wid, _ in session.windows()}
    session.click(*button)
    box = session.wait("the capture's question", lambda: new_windows(session, known), 30)
    return "the capture's message box open (window %d)" % box[0]


# name: (action, prompt before a capture)
STATES = {
    "idle": (idle, 0),
    "menu-bar": (menu_bar, 0),
    "context-menu": (context_menu, 0),
    "dialog": (dialog, 0),
    "message-box": (message_box, 1),
    "drag": (drag, 0),
    "production": (production, 0),
    "capture": (capturing, 0),
    "preview": (preview, 0),
}


# Endings ---------------------------------------------------------------------------------------------
def end_by(signal_number):
    def end(session):
        session.app.send_signal(signal_number)
    return end


def kill_x(session):
    # This process's own connection goes first: Xlib would end it too.
    session.pointer.close()
    session.pointer = None
    session.xvfb.kill()
    session.xvfb.wait(30)


ENDINGS = {"sigterm": end_by(signal.SIGTERM), "sigint": end_by(signal.SIGINT), "sigquit": end_by(signal.SIGQUIT),
           "sighup": end_by(signal.SIGHUP), "xkill": kill_x}


def program_output(session):
    path = os.path.join(session.root, "program.log")
    if not os.path.exists(path):
        return ""
    session.log.flush()
    with open(path, errors="replace") as text:
        return text.read()


def judge(session, ending, files):
    status = session.end_program(END_LIMIT)
    output = program_output(session)
    problems = ["stderr holds %r" % mark for mark in CRASH_MARKS if mark in output]
    if ending == "xkill":
        if status == 0:
            problems.append("the program ended with status 0 after its display went")
        if LOST_DISPLAY not in output:
            problems.append("the program did not say that the display went away")
    elif status != 0:
        problems.append("the program ended with status %s" % status)
    problems += files.changes()
    if os.path.basename(session.storyboard) not in recent_files(session):
        problems.append("the settings were not saved: their recent files do not name %s" %
                        os.path.basename(session.storyboard))
    made = session.production
    left = [path for path in ([made] if made else []) + captures(session) if os.path.exists(path)]
    for path in left:
        broken = media.decodes_cleanly(path) if os.path.getsize(path) > 0 else "empty"
        if broken:
            problems.append("%s is left broken: %s" % (os.path.basename(path), broken[:200]))
    if session.no_capture and captures(session):
        problems.append("a capture was made although its question was not answered")
    session.left = [os.path.basename(path) for path in left]
    return status, problems


def captures(session):
    return [os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
            if name.startswith("Capture_") and name.lower().endswith(".avi")]


def run(session, state, ending):
    action, prompt = STATES[state]
    drive.write_settings(session, SETTINGS % prompt)
    session.start_x()
    make_media(session.media)
    session.start_program()
    steps.find_main(session)
    files = prepare(session)
    note = action(session)
    seen = session.shot_quiet()
    ENDINGS[ending](session)
    status, problems = judge(session, ending, files)
    if problems:
        seen.save_png(os.path.join(session.out_dir, "ui-%s-state.png" % session.tag))
        raise StepFailed("; ".join(problems))
    return "%s; ended by %s with status %s%s" % (note, ending, status,
                                                 ", left whole: %s" % ", ".join(session.left) if session.left else "")


def main():
    if len(sys.argv) < 5 or sys.argv[3] not in STATES or sys.argv[4] not in ENDINGS:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir, state, ending = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2]), *sys.argv[3:5]
    tag = "ending-%s-%s" % (state, ending)
    session = drive.tagged_session(EndingSession, program, out_dir, tag, LIMIT)
    return drive.run_one(session, out_dir, tag, lambda: run(session, state, ending))


if __name__ == "__main__":
    sys.exit(main())
