#!/usr/bin/env python3
"""The library's file through what can befall the program and its file, and
what the library's import dialog offers: the real program under Xvfb with
the openbox window manager, driven by X input alone, each case judged on
what the user sees (the library's items, a message's words read from the
screen) or gets (the library file).

The kinds:

  kill        a photo imported through the library's add button, then the
              program killed (SIGKILL, as a crash ends it): the library file
              holds the photo, and the restarted program shows it. The same
              for the photo renamed from the library's menu (the file holds
              the new name, the item shows the renamed photo) and removed
              from it (the file and the restarted library are without it).
  template    a colour effect named as a template in the colour panel, then
              the program killed: the library file holds the template, and
              so does the template file beside the program (written at
              once, as ever).
  damaged     the library file of the last run damaged (cut short) before
              the next start: a message at the start names it and says it
              is kept; the file stays byte for byte as it was, also after
              the close, and a new library file takes the library instead.
  backslash   a photo whose name holds a backslash ("sun\\set.jpg")
              imported through the add dialog, then the program closed and
              started twice: each start shows the photo and asks about no
              missing file.
  named       the library file, holding a photo, renamed and named on the
              command line by its name alone (as typed in a terminal in its
              folder): the library opens showing the photo, asking about no
              missing file, and takes a second photo; the next start, from
              another folder, opens it again with both photos.
  no-extension
              a file without an extension, in a folder whose name holds a
              dot, named on the command line by its name alone: the start
              opens nothing, not even the library, and asks nothing.
  types       the add button's dialog lists the videos (a QuickTime .mov,
              a video CD's .dat among them), pictures (a Photo CD's .pcd)
              and sounds (.mp2) the library takes, and not a .jpeg, .gif,
              .tiff, .dv or .vob file it cannot take nor an .eps or .wmf
              picture no decoder reads; File > Insert File lists the videos
              and pictures a scene is made of, without sounds, RealMedia and
              Windows Media; a text file named as a clip, an empty sound, a
              .jpeg picture and a real PostScript picture chosen by name are
              each refused with the reason in the message's words.
  view-mode   the Video tab put in the report view by its button, then the
              program closed and started again: the tab comes back in the
              report view, as the user left it.
  browser     the template browser from the Custom tab's menu in the colour
              mode, with another library's template file beside the
              program: it opens wholly on the screen.
  sound       a scene previewed with no mode open, then a sound of the
              library's sound tab double-clicked: the audio mode opens with
              the sound as the scene's second track, the scene still shown.

usage: library.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-library-<kind>-*.png, with the program's output.
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import effects  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
ANSWER = 30

SETTINGS = acts.SETTINGS
PHOTO = "holiday.jpg"
RENAMED = "journey.jpg"


def item_box(index=0):
    x, y = State.view.library_item(index)
    return x - 30, y - 25, x + 30, y + 25


def libraries(session):
    return sorted(glob.glob(os.path.join(session.home, "**", "*.kll"), recursive=True))


def the_library(session):
    """The library file the start wrote (the program's home library)."""
    found = session.wait("the library file of the start", lambda: libraries(session), ANSWER)
    if len(found) != 1:
        raise StepFailed("expected one library file, found %s" % found)
    return found[0]


def holds(path, name):
    try:
        return name.encode() in open(path, "rb").read()
    except OSError:
        return False


def wait_saved(session, library, name, present=True):
    """Waits until the library file holds `name` (or no longer does): the
    library writes a change soon after it is made, with no save asked
    for."""
    what = "the library file to %s %s" % ("hold" if present else "lose", name)
    session.wait(what, lambda: holds(library, name) == present, ANSWER)


def kill_and_restart(session):
    """Kills the program as a crash ends it and starts it again."""
    session.app.send_signal(signal.SIGKILL)
    status = session.end_program(ANSWER)
    if status != -signal.SIGKILL:
        raise StepFailed("the program ended with status %s, not by the kill" % status)
    session.start_program()
    steps.find_main(session)


def shown(session, index=0):
    return steps.colours_in(session.shot_quiet(), item_box(index)) >= 8


def answer_from_menu(session, item, what, typed=None):
    """The library item's menu entry `item`, then its window `what`
    answered with Enter, after `typed` in place of its text."""
    screen = acts.Screen(session)
    acts.library_menu(session, screen, 0, item)
    window = screen.wait_new(what)
    session.wait_focus(window, what)
    if typed:
        session.key("ctrl+a")
        session.type(typed)
    session.key("Return")
    screen.wait_gone(window, "%s to close" % what)


def kill(session):
    photo = os.path.join(session.media, PHOTO)
    renamed = os.path.join(session.media, RENAMED)
    shutil.copy(os.path.join(session.media, "photo.jpg"), photo)
    library = the_library(session)
    acts.import_into_library(session, photo)
    wait_saved(session, library, PHOTO)
    kill_and_restart(session)
    session.wait("the restarted library to show the photo", lambda: shown(session), ANSWER)
    session.shot("imported-after-kill")

    answer_from_menu(session, "rename", "the rename dialog", renamed)
    session.wait("the photo's new name on the disk", lambda: os.path.exists(renamed) and not os.path.exists(photo),
                 ANSWER)
    wait_saved(session, library, RENAMED)
    if holds(library, PHOTO):
        raise StepFailed("the library file still names the photo by its old name")
    kill_and_restart(session)
    session.wait("the restarted library to show the renamed photo", lambda: shown(session), ANSWER)
    session.shot("renamed-after-kill")

    # Enter keeps the file (No).
    answer_from_menu(session, "delete", "the question whether to delete the file too")
    session.wait("the library to drop the photo", lambda: not shown(session), ANSWER)
    wait_saved(session, library, RENAMED, present=False)
    kill_and_restart(session)
    steps.wait_still(session, State.view.library(), "the restarted library to hold still")
    session.shot("removed-after-kill")
    if shown(session):
        raise StepFailed("the restarted library shows the removed photo")
    if not os.path.exists(renamed):
        raise StepFailed("the photo's file went with its item")
    steps.close_from_window_manager(session)
    return "an import, a rename and a removal each kept by the library file through a kill"


def template(session):
    """The template goes into the Custom tab of a library of this run's own
    name (opened by dropping its file on the library), so that its template
    file beside the program is this run's alone."""
    own = os.path.join(os.path.dirname(the_library(session)), "Kept-%s.kll" % uuid.uuid4().hex[:12])
    shutil.copy(the_library(session), own)
    store = os.path.join(os.path.dirname(session.program), "Custom", "Color",
                         os.path.splitext(os.path.basename(own))[0] + ".tpl")
    try:
        before = session.shot_quiet()
        session.drop(State.main, [own], to_screen(State.view.library_item()))
        # The path box shows the dropped library's name.
        session.wait("the library to open the dropped library", lambda: steps.difference(
            before, session.shot_quiet(), State.view.library()) > 0, ANSWER)
        steps.wait_still(session, State.view.library(), "the opened library to hold still")
        effects.clips_on_strip(session, [os.path.join(session.media, name) for name in steps.DROPPED])
        effects.show_scene(session, 0)
        panel = effects.dock(session, "colour", "the colour panel")
        effects.library_tab(session, effects.PRESETS_TAB, "the colour presets")
        session.double_click(*to_screen(State.view.library_entry(effects.SEPIA)))
        time.sleep(1)
        steps.wait_still(session, State.view.video_rect(), "the preview in sepia")
        effects.press(session, effects.panel_point(panel, *effects.COLOUR_APPLY, session))
        effects.name_template(session, panel)
        effects.library_tab(session, effects.CUSTOM_TAB, "the template in the library's Custom tab")
        session.shot("custom")
        wait_saved(session, own, effects.TEMPLATE_NAME)
        session.app.send_signal(signal.SIGKILL)
        session.end_program(ANSWER)
        if not holds(own, effects.TEMPLATE_NAME):
            raise StepFailed("the library file lost the template at the kill")
        if not os.path.exists(store) or effects.TEMPLATE_NAME.encode("utf-16-le") not in open(store, "rb").read():
            raise StepFailed("the template file %s does not hold the template" % store)
    finally:
        if os.path.exists(store):
            os.remove(store)
    return "the template %r kept by the library file and its template file through a kill" % effects.TEMPLATE_NAME


def names(words, name):
    """Whether `words` hold `name`, one letter misread at most (the reader
    loses a dot now and then: dots are not compared)."""
    return steps.names(words.replace(".", ""), name.replace(".", ""))


def damaged(session):
    library = the_library(session)
    acts.import_into_library(session, os.path.join(session.media, "photo.jpg"))
    steps.close_from_window_manager(session)
    # Cut short, as a disk that failed under it leaves it.
    whole = open(library, "rb").read()
    with open(library, "wb") as cut:
        cut.write(whole[:len(whole) // 2])
    kept = open(library, "rb").read()
    session.start_program()
    session.wait("the main window", session.main_window, ANSWER)
    # Asked once the main window is there: the start's own windows (the
    # splash) come and go under the message's title before it.
    box = session.wait("the message about the damaged library", lambda: steps.message_box(session), ANSWER)
    session.shot("damaged")
    words = re.sub(r"\s+", "", steps.box_words(session, box[0], "damaged"))
    problems = []
    if not names(words, os.path.basename(library)):
        problems.append("the message does not name %s" % os.path.basename(library))
    for said in ("Thefileiskeptasitis", "anewlibrary"):
        if said.lower() not in words.lower():
            problems.append("the message does not say %r" % said)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    session.wait_focus(box[0], "the message")
    session.key("Return")
    session.wait("the message to close", lambda: not steps.message_box(session), ANSWER)
    steps.find_main(session)
    steps.wait_still(session, State.view.library(), "the library to hold still")
    if open(library, "rb").read() != kept:
        raise StepFailed("the damaged library file was written while the program ran")
    steps.close_from_window_manager(session)
    if open(library, "rb").read() != kept:
        raise StepFailed("the damaged library file was written at the close")
    others = [path for path in libraries(session) if path != library]
    if not others:
        raise StepFailed("no new library file took the damaged one's place")
    return "the damaged %s named at the start and kept byte for byte; the library went on as %s" % (
        os.path.basename(library), os.path.basename(others[0]))


def missing_question(session):
    return session.window_titled(lambda name: name.startswith("Loading the library"))


def library_named(session):
    """Waits for the library to show its photo; fails when the program asks
    about a missing file instead."""
    def outcome():
        if missing_question(session):
            return "asked"
        return "shown" if shown(session) else None
    if session.wait("the library to show its photo", outcome, ANSWER) == "asked":
        session.shot("asked")
        raise StepFailed("the library named on the command line asks for its photo as a missing file")


def photo_kept(session, name):
    """The session's photo, copied as `name`, imported through the add
    dialog and kept in the library file; the photo's path and the file's."""
    photo = os.path.join(session.media, name)
    shutil.copy(os.path.join(session.media, "photo.jpg"), photo)
    library = the_library(session)
    acts.import_into_library(session, photo)
    wait_saved(session, library, name)
    return photo, library


def named(session):
    photo, library = photo_kept(session, PHOTO)
    steps.close_from_window_manager(session)
    # Renamed in its own folder: the photo's path, kept relative to the
    # library's folder, still leads to it.
    folder = os.path.dirname(library)
    films = os.path.join(folder, "Films.kll")
    shutil.move(library, films)
    session.start_program(os.path.basename(films), cwd=folder)
    steps.find_main(session)
    library_named(session)
    # A second photo added: the library writes itself, and names its file
    # as the one to open at the next start.
    second = os.path.join(session.media, RENAMED)
    shutil.copy(photo, second)
    steps.import_through_dialog(session, second)
    session.wait("the library to show the second photo", lambda: shown(session, 1), ANSWER)
    wait_saved(session, films, RENAMED)
    session.shot("named")
    steps.close_from_window_manager(session)
    # The next start runs in the home folder, as one from the desktop's
    # menu does.
    session.start_program()
    steps.find_main(session)
    try:
        library_named(session)
        session.wait("the library to show the second photo", lambda: shown(session, 1), ANSWER)
    except StepFailed:
        session.shot("next-start")
        raise StepFailed("the next start does not open the library named by its name alone (the last library "
                         "is kept as %s)" % remembered_library(session))
    steps.close_from_window_manager(session)
    return "Films.kll named by its name alone opened with its photo, took another, and opened again with " \
        "both at the next start"


# A photo's name holding a backslash, as a name from another system or a
# script may.
BACKSLASHED = "sun\\set.jpg"


def backslash(session):
    photo_kept(session, BACKSLASHED)
    for start in ("second", "third"):
        steps.close_from_window_manager(session)
        session.start_program()
        steps.find_main(session)
        try:
            library_named(session)
        except StepFailed as why:
            raise StepFailed("at the %s start: %s" % (start, why))
    steps.close_from_window_manager(session)
    return "%s shown, asked about as missing at neither later start" % BACKSLASHED


def remembered_library(session):
    try:
        text = open(os.path.join(session.home, ".config", "Kestrelon", "user.reg"), errors="replace").read()
    except OSError:
        return None
    return re.findall(r'"Last Library"=sz:"([^"]*)"', text)


# The library's name in its View box, from the library's corner.
LIBRARY_NAME = (54, 16, 178, 34)


def no_extension(session):
    # The first start made the library; this one names a file the program
    # cannot know the kind of.
    steps.close_from_window_manager(session)
    folder = os.path.join(session.media, "films.2024")
    os.makedirs(folder)
    with open(os.path.join(folder, "notes"), "w") as text:
        text.write("a note, no clip\n")
    session.start_program("notes", cwd=folder)
    steps.find_main(session)
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the start to settle")
    left, top, _, _ = State.view.library()
    dx, dy, dright, dbottom = LIBRARY_NAME
    words = steps.words_in(session, steps.region_on_screen((left + dx, top + dy, left + dright, top + dbottom)),
                           "library-name")
    box = steps.message_box(session)
    # A library's name shows as letters; a closed library's box is blank.
    named = re.search(r"[A-Za-z]{3}", words) is not None
    if box or named:
        session.shot("opened")
        raise StepFailed("a file without an extension named on the command line %s" % " and ".join(
            what for what, seen in (("opened the library (%r)" % words, named),
                                    ("was answered in a message", box)) if seen))
    steps.close_from_window_manager(session)
    return "a file without an extension in a dotted folder opened nothing (the library's box reads %r)" % words


# Files of the types the add dialog lists (by the first of its filters, all
# media) and of those it must not list: kinds no reader takes, and kinds the
# media table names that no decoder of the program reads.
LISTED = ("photo.jpg", "song.wav", "dv.avi", "phone.mov", "vcd.dat", "layer2.mp2", "kodak.pcd")
# Listed files made as copies of others (the dialogs go by their names).
COPIED = {"phone.mov": "dv.avi", "vcd.dat": "dv.avi", "layer2.mp2": "song.wav", "kodak.pcd": "photo.jpg"}
UNLISTED = ("scan.jpeg", "anim.gif", "scan.tiff", "tape.dv", "disc.vob", "art.eps", "draw.wmf")
# File > Insert File lists the videos and pictures a scene can be made of:
# no sound, and no streamed kind (RealMedia, Windows Media).
INSERT_LISTED = ("photo.jpg", "dv.avi", "phone.mov", "vcd.dat", "kodak.pcd")
INSERT_UNLISTED = UNLISTED + ("song.wav", "stream.wmv", "stream.rm")
# Files refused by name, with the words of each refusal's reason; a real
# PostScript picture is a kind the library does not take, not damaged.
REFUSED = (("notes.avi", "itscontentcannotberead"), ("empty.wav", "itisempty"),
           ("scan.jpeg", "notakindofmediathelibrarytakes"), ("art.eps", "notakindofmediathelibrarytakes"))
EPS = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 16 16\nnewpath 0 0 moveto 16 16 lineto stroke\nshowpage\n"


def check_listing(session, dialog, title, folder, listed, unlisted, what):
    """Shows `folder` in the open `dialog` (titled `title`), reads the names
    it lists and fails unless it lists each of `listed` and none of
    `unlisted`; then closes the dialog with Escape."""
    session.type(folder)
    session.key("Return")
    x, y, width, height = session.geometry(dialog)
    time.sleep(1.0)
    steps.wait_still(session, (x - State.origin[0], y - State.origin[1], x + width - State.origin[0],
                               y + height - State.origin[1]), "the %s to show the folder" % what)
    shot = "offered-" + what.replace(" ", "-")
    session.shot(shot)
    words = steps.words_in(session, (x, y, x + width, y + height), shot)
    compact = re.sub(r"\s+", "", words)
    problems = ["%s is not listed" % name for name in listed if not names(compact, name)]
    # Each unlisted file's name before its dot is a word of its own.
    problems += ["%s is listed" % name for name in unlisted if name.split(".")[0] in compact.lower()]
    if problems:
        raise StepFailed("the %s: %s (it reads %r)" % (what, "; ".join(problems), words))
    session.key("Escape")
    session.wait("the %s to close" % what, lambda: not session.window_titled(lambda name: name == title), ANSWER)


def open_add_dialog(session):
    session.click(*to_screen(State.view.library_import()))
    dialog = session.wait("the add dialog", lambda: session.window_titled(lambda name: name == "Open"), ANSWER)
    session.wait_focus(dialog[0], "the add dialog")
    return dialog[0]


def types(session):
    folder = os.path.join(session.media, "offered")
    os.makedirs(folder)
    for name in LISTED:
        shutil.copy(os.path.join(session.media, COPIED.get(name, name)), os.path.join(folder, name))
    for name in UNLISTED + ("stream.wmv", "stream.rm"):
        shutil.copy(os.path.join(session.media, "photo.jpg"), os.path.join(folder, name))
    check_listing(session, open_add_dialog(session), "Open", folder, LISTED, UNLISTED, "add dialog")
    steps.open_tab_menu(session, 0)
    session.key("i")
    insert = session.wait("the Insert File dialog", lambda: session.window_titled(
        lambda name: name == "Insert Media File"), ANSWER)[0]
    session.wait_focus(insert, "the Insert File dialog")
    check_listing(session, insert, "Insert Media File", folder, INSERT_LISTED, INSERT_UNLISTED, "insert dialog")

    with open(os.path.join(session.media, "art.eps"), "wb") as picture:
        picture.write(EPS)
    with open(os.path.join(session.media, "empty.wav"), "wb"):
        pass
    shutil.copy(os.path.join(session.media, "photo.jpg"), os.path.join(session.media, "scan.jpeg"))
    read = []
    for name, reason in REFUSED:
        open_add_dialog(session)
        session.type(os.path.join(session.media, name))
        session.key("Return")
        box = session.wait("the refusal of %s" % name, lambda: steps.message_box(session), ANSWER)
        session.shot("refused-" + name.replace(".", "-"))
        words = re.sub(r"\s+", "", steps.box_words(session, box[0], "refused-" + name.replace(".", "-")))
        if reason.lower() not in words.lower() or not names(words, name):
            raise StepFailed("the refusal of %s does not name it and say %r (it reads %r)" % (name, reason, words))
        session.wait_focus(box[0], "the refusal")
        session.key("Return")
        session.wait("the refusal to close", lambda: not steps.message_box(session), ANSWER)
        read.append(name)
    if shown(session):
        raise StepFailed("the library took a refused file")
    return "the add dialog lists %s, not %s; Insert File lists %s, not %s; refused with their reasons: %s" % (
        ", ".join(LISTED), ", ".join(UNLISTED), ", ".join(INSERT_LISTED), ", ".join(INSERT_UNLISTED), ", ".join(read))


# The library window's report view button and a place in its item view
# above the items' row, from the library's corner: the report view draws its
# header and dark rows there, the icon views the window's own background.
REPORT_BUTTON = (342, 23)
ITEM_VIEW_PART = (25, 45, 300, 200)


def item_view_part():
    left, top, _, _ = State.view.library()
    return layout.offset(ITEM_VIEW_PART, left, top)


def view_mode(session):
    """The Video tab in the report view, the program closed and started
    again: the tab shows the report view as it did at the close."""
    left, top, _, _ = State.view.library()
    icons = steps.wait_still(session, item_view_part(), "the Video tab in its first view")
    session.click(*to_screen((left + REPORT_BUTTON[0], top + REPORT_BUTTON[1])))
    steps.wait_for_change(session, icons, item_view_part(), "the report view", least=200, limit=ANSWER)
    report = steps.wait_still(session, item_view_part(), "the report view to hold still")
    session.shot("report")
    steps.close_from_window_manager(session)
    session.start_program()
    steps.find_main(session)
    restarted = steps.wait_still(session, item_view_part(), "the restarted library to hold still")
    session.shot("restarted")
    changed = steps.difference(report, restarted, item_view_part())
    if changed > 20:
        raise StepFailed("the Video tab came back in another view than the report view it was left in (%d pixels "
                         "differ)" % changed)
    return "the Video tab came back in the report view it was closed in"


# The Custom tab's menu on its empty place: Template Browser..., its fifth
# entry, from the menu's corner.
BROWSER_ENTRY = (60, 91)


def browser(session):
    """Another library's colour template file beside the program enables the
    template browser; opened from the Custom tab's menu, it lies wholly on
    the screen."""
    other = os.path.join(os.path.dirname(session.program), "Custom", "Color", "Other-%s.tpl" % uuid.uuid4().hex[:12])
    os.makedirs(os.path.dirname(other), exist_ok=True)
    open(other, "wb").close()
    try:
        effects.clips_on_strip(session, [os.path.join(session.media, name) for name in steps.DROPPED])
        effects.show_scene(session, 0)
        effects.dock(session, "colour", "the colour panel")
        before = session.shot_quiet()
        session.click(*to_screen(State.view.library_tab(effects.CUSTOM_TAB)))
        steps.wait_for_change(session, before, State.view.library(), "the Custom tab", least=20, limit=ANSWER)
        left, top, right, bottom = State.view.library()
        screen = acts.Screen(session)
        session.click(*to_screen(((left + right) // 2, (top + bottom) // 2)), button=3)
        menu = screen.wait_new("the Custom tab's menu")
        x, y, _, _ = session.geometry(menu)
        session.click(x + BROWSER_ENTRY[0], y + BROWSER_ENTRY[1])
        dialog = session.wait("the template browser", lambda: session.window_titled(
            lambda name: name.startswith("Template Browser")), ANSWER)[0]
        x, y, width, height = steps.wait_placed(session, dialog, "the template browser")
        session.shot("browser")
        screen_width, screen_height = layout.SCREEN
        if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
            raise StepFailed("the template browser lies at %d, %d (%d x %d), not wholly on the %d x %d screen" % (
                x, y, width, height, screen_width, screen_height))
        session.wait_focus(dialog, "the template browser")
        session.key("Escape")
        screen.wait_gone(dialog, "the template browser to close")
    finally:
        os.remove(other)
    return "the template browser opened wholly on the screen at %d, %d" % (x, y)


# The audio panel's track list: the names of its first and second rows,
# from the panel's corner (a row without a track shows the list's ground
# alone).
TRACK_ROWS = ((34, 13, 160, 27), (34, 37, 160, 51))


def sound(session):
    """A scene previewed with no mode open, then a sound of the library's
    sound tab double-clicked: the audio mode opens with the sound as the
    scene's second track (after the clip's own sound), and the preview
    keeps the scene."""
    view = State.view
    effects.clips_on_strip(session, [os.path.join(session.media, steps.DROPPED[0])])
    effects.show_scene(session, 0)
    session.click(*to_screen(view.library_audio_tab()))
    acts.import_into_library(session, os.path.join(session.media, "song.wav"))
    known = {wid for wid, _ in session.windows()}
    session.double_click(*to_screen(view.library_item(0)))
    panel = session.wait("the audio mode's panel", lambda: steps.docked_panel(session, known), ANSWER)
    x, y, _, _ = steps.wait_placed(session, panel, "the audio panel")
    rows = [layout.offset(row, x, y) for row in TRACK_ROWS]

    def listed():
        shot = session.shot_quiet()
        return all(len(shot.colours(*row)) > 1 for row in rows)
    try:
        session.wait("the scene's sound and the song as the scene's two tracks", listed, ANSWER)
    except StepFailed:
        session.shot("tracks")
        raise StepFailed("the audio panel does not list the song as the scene's second track")
    session.shot("tracks")
    if steps.colours_in(session.shot_quiet(), view.video_rect()) < 8:
        raise StepFailed("the preview lost the scene")
    return "the double-clicked sound went onto the previewed scene's tracks in the audio mode"


KINDS = {"kill": kill, "template": template, "damaged": damaged, "named": named, "backslash": backslash,
         "no-extension": no_extension,
         "types": types, "view-mode": view_mode, "browser": browser, "sound": sound}


def run(session, kind):
    layout.SCREEN = acts.SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    for name in ("photo.jpg", "song.wav", *steps.DROPPED):
        subprocess.run(["ffmpeg", "-v", "error", "-y", *media.CLIPS[name], os.path.join(session.media, name)],
                       check=True, timeout=media.TOOL_LIMIT)
    with open(os.path.join(session.media, "notes.avi"), "w") as text:
        text.write("just some text, named as a clip\n")
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "library", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
