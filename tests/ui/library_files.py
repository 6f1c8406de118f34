#!/usr/bin/env python3
"""The library's own files, made, opened, saved under a new name and chosen
again from the recent libraries by X input alone, in the real program under
Xvfb with the openbox window manager; each case judged on what the user
sees (the library's items, the name in its path box, a question or not)
and gets (the library files in the library folder).

The kinds:

  menus    File > Media Library > New Library empties the library, which
           keeps a photo added next in a file of a new name; the library's
           own menu (a right-click on the empty space of a tab) > Media
           Library > Save Library As... with a name typed without its
           extension saves <name>.kll at once (no question, no other file
           or folder of that name); Escape at the Save As dialog saves
           nothing; File > Media Library > Open Library... opens the first
           library again, its photo shown
  recent   a photo renamed from its menu with a name typed without its
           extension keeps its extension (journey.jpg); a library chosen
           from the recent-library list, then the program closed with
           nothing changed: the next start opens the library chosen, not
           the one used before it

usage: library_files.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-library_files-<kind>-*.png, with the program's output.
"""
import ctypes
import ctypes.util
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import library  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
ANSWER = 30

SETTINGS = acts.SETTINGS
PHOTO = "holiday.jpg"
SECOND_PHOTO = "beach.jpg"
RENAMED = "journey"

# The library's path box (the name of its file) and its dropdown button,
# from the library window's corner.
PATH_BOX = (52, 12, 172, 28)
DROPDOWN_BUTTON = (184, 20)
# A place in the library's item view that holds no item.
EMPTY_SPACE = (300, 250)


def library_point(point):
    left, top, _, _ = State.view.library()
    return to_screen((left + point[0], top + point[1]))


def path_box():
    left, top, _, _ = State.view.library()
    return steps.region_on_screen(layout.offset(PATH_BOX, left, top))


def path_box_look(session, what):
    """The path box's pixels once they hold still."""
    shot = steps.wait_still(session, path_box(), what)
    return shot.crop(*path_box()).pixels


def folder_of(path):
    return os.path.dirname(path)


def named(folder, stem):
    """The files and folders of `folder` whose name begins with `stem` and a
    dot."""
    return sorted(name for name in os.listdir(folder) if name.startswith(stem + "."))


def file_tab_library(session, key, what):
    """File > Media Library > the item of access key `key`."""
    steps.open_tab_menu(session, 0)
    session.key("l", key)
    return what


def own_menu_library(session, key, what):
    """The library's own menu (a right-click on the empty space of its
    tab) > Media Library > the item of access key `key`."""
    screen = acts.Screen(session)
    session.click(*library_point(EMPTY_SPACE), button=3)
    screen.wait_new("the library's own menu")
    session.key("l", key)
    return what


def file_dialog(session, title, what):
    dialog = session.wait(what, lambda: session.window_titled(lambda name: name == title), ANSWER)[0]
    session.wait_focus(dialog, what)
    return dialog


def type_name(session, dialog, typed, what):
    """Types `typed` into the file dialog's name and presses Enter; waits
    until the dialog has gone, and says so when another window (a question,
    a refusal) came instead."""
    screen = acts.Screen(session)
    session.key("ctrl+a")
    session.type(typed)
    session.key("Return")

    def outcome():
        others = [name for wid, name in screen.new_windows() if wid != dialog]
        if others:
            return "asked"
        if dialog not in {wid for wid, _ in session.windows()}:
            return "closed"
        return None
    if session.wait(what, outcome, ANSWER) != "closed":
        session.shot("asked")
        raise StepFailed("%s: %r typed brought %s instead" % (
            what, typed, ", ".join(repr(name) for wid, name in screen.new_windows() if wid != dialog)))


def menus(session):
    photo = os.path.join(session.media, PHOTO)
    second = os.path.join(session.media, SECOND_PHOTO)
    shutil.copy(os.path.join(session.media, "photo.jpg"), photo)
    shutil.copy(os.path.join(session.media, "photo.jpg"), second)
    first = library.the_library(session)
    folder = folder_of(first)
    acts.import_into_library(session, photo)
    library.wait_saved(session, first, PHOTO)
    first_look = path_box_look(session, "the first library's name")

    # New Library from the File tab: the library empties, and what comes
    # next goes into a library file of a new name.
    file_tab_library(session, "n", "File > Media Library > New Library")
    session.wait("the new library to show no photo", lambda: not library.shown(session), ANSWER)
    session.shot("new")
    acts.import_into_library(session, second)
    made = session.wait("a new library file holding %s" % SECOND_PHOTO, lambda: [
        path for path in library.libraries(session) if path != first and library.holds(path, SECOND_PHOTO)], ANSWER)
    if library.holds(first, SECOND_PHOTO):
        raise StepFailed("the photo added to the new library went into %s" % os.path.basename(first))
    new_look = path_box_look(session, "the new library's name")
    if new_look == first_look:
        raise StepFailed("the path box still shows the first library's name")

    # Save As from the library's own menu, the name typed without its
    # extension; then Escape at the dialog.
    own_menu_library(session, "a", "the library's menu > Media Library > Save Library As...")
    dialog = file_dialog(session, "Save As", "the Save As dialog")
    session.shot("save-as")
    type_name(session, dialog, "Trip", "the Save As dialog to take the name")
    trip = os.path.join(folder, "Trip.kll")
    try:
        session.wait("Trip.kll holding %s" % SECOND_PHOTO, lambda: library.holds(trip, SECOND_PHOTO), ANSWER)
    except StepFailed as why:
        raise StepFailed("%s; the library folder holds %s of that name" % (why, named(folder, "Trip") or "nothing"))
    others = [name for name in named(folder, "Trip") if name != "Trip.kll"]
    if others:
        raise StepFailed("Save As of the name Trip also made %s in the library folder" % ", ".join(others))
    if path_box_look(session, "the saved library's name") == new_look:
        raise StepFailed("the path box does not show the library's new name")
    before = sorted(os.listdir(folder))
    own_menu_library(session, "a", "the library's menu > Media Library > Save Library As... again")
    dialog = file_dialog(session, "Save As", "the Save As dialog again")
    session.key("ctrl+a")
    session.type("Escaped")
    session.key("Escape")
    acts.Screen(session).wait_gone(dialog, "the Save As dialog to close by Escape")
    if sorted(os.listdir(folder)) != before:
        raise StepFailed("Save As left by Escape changed the library folder: %s" % sorted(os.listdir(folder)))

    # Open Library from the File tab. (The bare name of a library that
    # holds pictures is also the name of the folder of its thumbnails, which
    # the dialog opens, as file dialogs do: the whole name is typed.)
    file_tab_library(session, "o", "File > Media Library > Open Library...")
    dialog = file_dialog(session, "Open", "the Open dialog")
    type_name(session, dialog, os.path.basename(first), "the Open dialog to take the name")
    session.wait("the first library's photo shown again", lambda: library.shown(session), ANSWER)
    session.wait("the path box to show the first library's name",
                 lambda: session.shot_quiet().crop(*path_box()).pixels == first_look, ANSWER)
    session.shot("opened")
    return "New Library from the File tab, Save Library As... from the library's menu (Trip gave Trip.kll; " \
        "Escape saved nothing), Open Library... from the File tab (%s)" % \
        os.path.basename(first)


def recent(session):
    """Two libraries in the recent list: the first, and the one it was saved
    as. The first chosen from the list, the program closed and started
    again: the first opens."""
    photo = os.path.join(session.media, PHOTO)
    shutil.copy(os.path.join(session.media, "photo.jpg"), photo)
    first = library.the_library(session)
    acts.import_into_library(session, photo)
    library.wait_saved(session, first, PHOTO)

    # The photo renamed from its menu, the new name typed without its
    # extension: the file keeps its own.
    screen = acts.Screen(session)
    acts.library_menu(session, screen, 0, "rename")
    dialog = file_dialog(session, "Rename", "the rename dialog")
    type_name(session, dialog, RENAMED, "the rename dialog to take the name")
    renamed = os.path.join(session.media, RENAMED + ".jpg")
    try:
        session.wait("the photo renamed %s" % os.path.basename(renamed), lambda: os.path.exists(renamed), ANSWER)
    except StepFailed as why:
        raise StepFailed("%s; the media folder holds %s" % (why, sorted(os.listdir(session.media))))
    library.wait_saved(session, first, os.path.basename(renamed))
    first_look = path_box_look(session, "the first library's name")

    own_menu_library(session, "a", "the library's menu > Media Library > Save Library As...")
    dialog = file_dialog(session, "Save As", "the Save As dialog")
    type_name(session, dialog, "Second.kll", "the Save As dialog to take the name")
    second = os.path.join(folder_of(first), "Second.kll")
    session.wait("Second.kll holding the photo", lambda: library.holds(second, os.path.basename(renamed)), ANSWER)
    second_look = path_box_look(session, "the second library's name")
    if second_look == first_look:
        raise StepFailed("the path box still shows the first library's name")

    # The list: Second.kll, then the first library, a row each.
    screen = acts.Screen(session)
    session.click(*library_point(DROPDOWN_BUTTON))
    listed = screen.wait_new("the recent-library list")
    # Unrolled, it holds still.
    x, y, width, height = steps.wait_placed(session, listed, "the recent-library list")
    session.shot("recent-list")
    session.click(x + width // 2, y + height * 3 // 4)
    screen.wait_gone(listed, "the recent-library list to close")
    session.wait("the path box to show the first library's name",
                 lambda: session.shot_quiet().crop(*path_box()).pixels == first_look, ANSWER)

    steps.close_from_window_manager(session)
    session.start_program()
    steps.find_main(session)
    session.wait("the restarted library to show the photo", lambda: library.shown(session), ANSWER)
    look = path_box_look(session, "the restarted library's name")
    session.shot("restarted")
    if look == second_look:
        raise StepFailed("the restart opened Second.kll, not the library chosen from the list")
    if look != first_look:
        raise StepFailed("the restart's path box shows neither library's name")
    steps.close_from_window_manager(session)
    return "the photo renamed %s by a bare name; %s chosen from the recent list over Second.kll, opened again " \
        "by the next start" % (os.path.basename(renamed), os.path.basename(first))


KINDS = {"menus": menus, "recent": recent}


def no_key_repeat(session):
    """Turns the X server's key repeat off: on a loaded machine the typing
    tool may hold a key down longer than the repeat delay, and the server
    would then type its letter again into the dialogs' names."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XAutoRepeatOff", "XCloseDisplay"):
        getattr(x11, name).argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(session.display.encode())
    if not display:
        raise StepFailed("cannot open the display %s" % session.display)
    x11.XAutoRepeatOff(display)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def run(session, kind):
    layout.SCREEN = acts.SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    no_key_repeat(session)
    media.make_as(os.path.join(session.media, "photo.jpg"), "photo.jpg")
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "library_files", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
