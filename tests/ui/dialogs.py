#!/usr/bin/env python3
"""The shell's small dialogs as a user meets them: the real program under
Xvfb with the openbox window manager, driven by X input alone, each case
judged on what the user sees (words read from the screen).

The kinds:

  duration-keys  Edit > Still Duration... over a photo on the strip, chosen
                 by its own letter in the Edit menu (L); the
                 access key of the duration's label puts the caret in the
                 value, the typed value replaces it, and the apply key sets
                 it on the photo, whose length the preview then shows
  about-date     Help > About shows the date of the program file beside
                 its buttons
  browse-folders with a removable drive, the start's folders dialog: its
                 Browse refuses a folder that does not exist in a message
                 box of the program's skin that names it, and takes the
                 folder of a name typed without an extension, which OK
                 keeps as the productions' folder in the settings (the
                 box shows only the start of a long path)

usage: dialogs.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-dialogs-<kind>-*.png, with the program's output.
"""
import datetime
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
from effects import dialog_point  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# The preview transport's length box, from the transport panel's corner.
LENGTH_BOX = (32, 63, 110, 79)
# The about box's date: right of its Close button, inside its bottom-right
# corner (pixels left of its right edge and above its bottom edge).
ABOUT_DATE = (100, 34, 4, 8)


class Screen:
    """The program's windows the user has seen, and the new ones."""

    def __init__(self, session):
        self.session = session
        self.known = {wid for wid, _ in session.windows()}

    def wait_new(self, what, title=None):
        def found():
            return next((wid for wid, name in self.session.windows()
                         if wid not in self.known and (title is None or name == title)), None)
        return self.session.wait(what, found, ANSWER)

    def wait_gone(self, wid, what):
        self.session.wait(what, lambda: wid not in {w for w, _ in self.session.windows()}, ANSWER)


def length_words(session, name):
    """The length the preview's transport shows, read from the screen."""
    box = layout.offset(LENGTH_BOX, *State.view.transport_origin())
    return steps.words_in(session, steps.region_on_screen(box), name)


def set_still_duration(session, typed):
    """Edit > Still Duration... chosen by its own letter in the Edit menu
    (L: the key neither stops on Delete nor runs it); Alt+D names the
    duration, `typed` replaces the value, and Alt+A applies it. Waits until
    the dialog has closed."""
    screen = Screen(session)
    steps.open_tab_menu(session, 1)
    session.key("l")
    dialog = screen.wait_new("the still duration dialog by the Edit menu's letter L", "Still Image Duration")
    session.wait_focus(dialog, "the still duration dialog")
    steps.wait_placed(session, dialog, "the still duration dialog")
    session.key("alt+d")
    session.key("ctrl+a")
    session.type(typed)
    session.shot("typed")
    session.key("alt+a")
    screen.wait_gone(dialog, "the dialog to close by its apply key")


def duration_keys(session):
    photo = os.path.join(session.media, steps.IMPORTED)
    session.drop(State.main, [photo], to_screen(State.view.slot_centre(0)))
    session.wait("the photo on the strip", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)
    set_still_duration(session, "2.5")
    session.click(*to_screen(State.view.slot_centre(0)))
    seen = {}

    def shown():
        seen["words"] = length_words(session, "length")
        return "00:02.500" in seen["words"].replace(" ", "")
    try:
        session.wait("the photo's length of 2.5 seconds in the preview", shown, ANSWER)
    except StepFailed:
        raise StepFailed("after Alt+D, 2.5 typed and Alt+A the preview gives the photo the length %r, not "
                         "00:02.500" % seen.get("words"))
    return "Alt+D put the caret in the duration: 2.5 typed and applied by Alt+A, the photo lasts 00:02.500"


def about_date(session):
    screen = Screen(session)
    session.key("alt+h")
    menu = screen.wait_new("the Help menu by Alt+H")
    session.key("a")
    screen.wait_gone(menu, "the Help menu to close")
    about = screen.wait_new("the about box", "About Kestrelon")
    x, y, width, height = steps.wait_placed(session, about, "the about box")
    left, top, right, bottom = ABOUT_DATE
    stamp = datetime.date.fromtimestamp(os.path.getmtime(session.program))
    expected = "%d/%d/%d" % (stamp.month, stamp.day, stamp.year)
    seen = {}

    def shown():
        # The reader takes some figures of this font for others at one
        # size and reads them right at another (an 8 read as 6 at four
        # times): the date is read at three sizes, and one right reading
        # of all its figures shows it.
        rect = (x + width - left, y + height - top, x + width - right, y + height - bottom)
        words = [steps.words_in(session, rect, "date-%d" % times, times) for times in (4, 2, 3)]
        seen["words"] = words[0]
        return expected in (re.sub(r"\s+", "", word) for word in words)
    try:
        session.wait("the program's date %s in the about box" % expected, shown, ANSWER)
    except StepFailed:
        raise StepFailed("the about box shows %r where the program's date %s belongs" % (seen.get("words"), expected))
    session.key("Escape")
    screen.wait_gone(about, "the about box to close by Escape")
    return "the about box shows the program's date %s" % expected


# The removable drive the folders dialog offers, as a mount table lists it.
STICK = "/run/media/user/STICK"
# A message box of the skin is dark; the system look's is light grey: the
# mean of red, green and blue over its middle row stays below this.
SKIN_BRIGHTNESS = 128
# The folders dialog's OK button, its middle in dialog units.
FOLDERS_OK = (206, 138)


def brightness(shot, wid_geometry):
    x, y, width, height = wid_geometry
    row = y + height // 2
    pixels = [shot.pixel(px, row) for px in range(x + 8, x + width - 8, 4)]
    return sum(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) for p in pixels) / (3 * len(pixels))


def browse_folders(session):
    # The start shows the main window, then asks for the folders.
    session.wait("the main window", session.main_window, ANSWER)
    folders = session.wait("the removable drive folders dialog", lambda: session.window_titled(
        lambda n: n == "Removable Drive Folders"), ANSWER)[0]
    session.wait_focus(folders, "the folders dialog")
    steps.wait_placed(session, folders, "the folders dialog")
    screen = Screen(session)
    # Alt+B: the productions' Browse.
    session.key("alt+b")
    chooser = screen.wait_new("the file dialog of the productions' Browse", "Open")
    session.wait_focus(chooser, "the file dialog")
    nowhere = os.path.join(session.root, "nowhere")
    session.type(os.path.join(nowhere, "clip"))
    session.key("Return")
    screen.known.add(chooser)
    box = screen.wait_new("the message about the folder that does not exist")
    session.wait_focus(box, "the message")
    geometry = steps.wait_placed(session, box, "the message")
    shot = session.shot("refusal")
    problems = []
    if brightness(shot, geometry) >= SKIN_BRIGHTNESS:
        problems.append("the message shows in the system's light grey, not in the program's skin")
    words = steps.words_in(session, (geometry[0] + 4, geometry[1] + 20, geometry[0] + geometry[2] - 4,
                                     geometry[1] + geometry[3] - 36), "refusal-words")
    compact = re.sub(r"\s+", "", words)
    if not steps.says(compact, "doesnotexist") or not steps.names(compact, "nowhere"):
        problems.append("the message reads %r, which does not say that %s does not exist" % (words, nowhere))
    if problems:
        raise StepFailed("; ".join(problems))
    session.key("Return")
    screen.wait_gone(box, "the message to close by Enter")
    # A name without an extension in a folder that exists.
    wanted = os.path.join(session.home, "Documents")
    session.wait_focus(chooser, "the file dialog again")
    session.key("ctrl+a")
    session.type(os.path.join(wanted, "movie"))
    session.key("Return")
    screen.wait_gone(chooser, "the file dialog to close")
    session.shot("chosen")
    # The box shows only the start of a long path: what the user chose is
    # judged by what OK keeps.
    session.click(*dialog_point(folders, *FOLDERS_OK, session))
    screen.wait_gone(folders, "the folders dialog to close by OK")
    seen = {}

    def kept():
        seen["folder"] = production_folder_setting(session)
        return seen["folder"] == wanted + "/"
    try:
        session.wait("the productions' folder %s/ in the settings" % wanted, kept, ANSWER)
    except StepFailed:
        raise StepFailed("after choosing %s/movie and OK the settings keep the productions' folder %r" %
                         (wanted, seen.get("folder")))
    return "a folder that does not exist is refused in the skin's message box; %s/movie gives %s/" % (wanted, wanted)


def production_folder_setting(session):
    """The productions' folder the settings file keeps, or None."""
    try:
        with open(os.path.join(session.home, ".config", "Kestrelon", "user.reg"), errors="replace") as settings:
            found = re.search(r'^"Last Production Path"=sz:"((?:[^"\\]|\\.)*)"$', settings.read(), re.MULTILINE)
    except OSError:
        return None
    return re.sub(r"\\(.)", r"\1", found.group(1)) if found else None


KINDS = {"duration-keys": duration_keys, "about-date": about_date, "browse-folders": browse_folders}
NEEDED_MEDIA = {"duration-keys": [steps.IMPORTED]}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    if kind == "browse-folders":
        with open(os.path.join(session.root, "mounts"), "w") as table:
            table.write("/dev/sdz1 %s vfat rw 0 0\n" % STICK)
    session.start_x()
    # Only the clips a case uses: making them all takes long on a busy
    # machine.
    for name in NEEDED_MEDIA.get(kind, ()):
        media.make_as(os.path.join(session.media, name), name)
    session.start_program()
    if kind != "browse-folders":
        steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "dialogs", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
