#!/usr/bin/env python3
"""Ways to a command that were lost, walked by X input alone in the real
program under Xvfb with the openbox window manager, each judged on what the
user sees.

The kinds:

  item-properties  a photo in the library: Properties... of its context menu
                   opens its properties sheet, with the picture's page
                   ("Image"); Edit > Library Item Properties... opens it
                   again; a storyboard file in the library: Properties...
                   of its context menu shows the storyboard file's page
                   ("File") and its contents ("Contents")
  track-cut        the audio mode on a clip, a song from the library on its
                   tracks and selected: Edit > Cut takes the song's track out
                   of the list (no question, no message), and the library
                   keeps the song
  track-delete     the same, the song selected: Edit > Delete takes the
                   song's track out of the list as the list's Delete key
                   does, and the transport's out-point box shows the clip's
                   own out point again, not the song's; the song put back
                   and applied, the panel's Remove takes it out, and its
                   Revert brings it back
  library-buttons  the two library buttons at the foot of the mode column,
                   a video chosen in the library: the pointer resting on
                   each, its tip names what it does (detecting scenes, the
                   time warp), read from the screen; the time-warp button
                   opens the Time Warp dialog on the video

usage: routes.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-routes-<kind>-*.png, with the program's output.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import songs  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 400
ANSWER = 30

SETTINGS = acts.SETTINGS

# The library's context menu of an item (menu 140): the middle of
# Properties..., from the menu's corner, below Delete and Rename.
PROPERTIES_ITEM = (40, 221)
# The Edit tab's menu: the middle of an item, from the menu's corner.
EDIT_MENU_ITEM = {"cut": (60, 41), "delete": (60, 101), "library item properties": (60, 211)}
# The audio panel's Remove and Revert buttons, from its Apply button.
AUDIO_REMOVE = (58, 0)
AUDIO_REVERT = (0, 27)
# The title of the properties sheet.
SHEET = "Properties"


# The sheet's tabs, from its corner: a small picture reads fast.
TABS = (8, 26, 250, 58)


def tab_words(session, sheet, name):
    """The words of the sheet's tabs, read from the screen."""
    x, y, _, _ = session.geometry(sheet)
    left, top, right, bottom = TABS
    return re.sub(r"\s+", "", steps.words_in(session, (x + left, y + top, x + right, y + bottom), name))


def sheet_shown(session, screen, way, tabs):
    """The properties sheet opened by `way`: a new window titled as the
    sheet, whose tabs say each of `tabs`; closed again with Enter (its one
    button, OK)."""
    found = session.wait("the properties sheet from %s" % way, screen.new_windows, ANSWER)
    sheet, title = found[0]
    if title != SHEET:
        session.shot("not-the-sheet")
        raise StepFailed("%s opened %r, not the properties sheet" % (way, title))
    session.wait_focus(sheet, "the properties sheet")
    steps.wait_placed(session, sheet, "the properties sheet")
    name = re.sub(r"\W+", "-", way)
    session.shot(name)
    words = tab_words(session, sheet, name + "-tabs")
    missing = [tab for tab in tabs if not steps.names(words, tab)]
    if missing:
        raise StepFailed("the properties sheet from %s shows no %s page (it reads %r)" %
                         (way, " or ".join(missing), words))
    session.key("Return")
    screen.wait_gone(sheet, "the properties sheet to close by Enter")


def item_properties(session):
    view = State.view
    acts.import_into_library(session, os.path.join(session.media, steps.IMPORTED))
    screen = acts.Screen(session)

    # The photo's context menu.
    session.click(*to_screen(view.library_item(0)), button=3)
    menu = screen.wait_new("the photo's context menu")
    x, y, _, _ = session.geometry(menu)
    session.click(x + PROPERTIES_ITEM[0], y + PROPERTIES_ITEM[1])
    screen.wait_gone(menu, "the context menu to close")
    sheet_shown(session, screen, "the photo's context menu", ["Image"])

    # The Edit tab's menu, the photo still selected.
    menu = steps.open_tab_menu(session, 1)
    session.shot("edit-menu")
    x, y, _, _ = session.geometry(menu)
    dx, dy = EDIT_MENU_ITEM["library item properties"]
    session.click(x + dx, y + dy)
    screen.wait_gone(menu, "the Edit menu to close")
    sheet_shown(session, screen, "Edit > Library Item Properties", ["Image"])

    # A storyboard file in the library.
    storyboard = songs.write_storyboard(session.home)
    acts.import_into_library(session, storyboard)
    # The library shows the newest item first.
    session.click(*to_screen(view.library_item(0)), button=3)
    menu = screen.wait_new("the storyboard file's context menu")
    x, y, _, _ = session.geometry(menu)
    session.click(x + PROPERTIES_ITEM[0], y + PROPERTIES_ITEM[1])
    screen.wait_gone(menu, "the context menu to close")
    sheet_shown(session, screen, "the storyboard file's context menu", ["File", "Contents"])
    return "the properties sheet of a library photo from its context menu and from Edit, and of a storyboard " \
        "file (its File and Contents pages)"


def track_rows():
    """The track list's first two rows (the clip's own sound, the song), as
    screen rectangles."""
    x, y = layout.AUDIO_TRACK_LIST
    return [steps.region_on_screen((x - 100, y + row - 8, x + 100, y + row + 8)) for row in acts.TRACK_ROWS]


def song_on_tracks(session):
    """The song imported into the library, the clip put on the strip and
    shown, the audio mode docked and the song dragged onto its tracks."""
    view = State.view
    session.click(*to_screen(view.library_audio_tab()))
    acts.import_into_library(session, os.path.join(session.media, "song.wav"))
    session.drop(State.main, [os.path.join(session.media, "dv.avi")], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    session.click(*to_screen(view.slot_centre(0)))
    video = view.video_rect()
    session.wait("the preview to show the clip", lambda: steps.colours_in(session.shot_quiet(), video) >= 8, ANSWER)
    screen = acts.Screen(session)
    session.click(*steps.AUDIO_MODE_BUTTON)
    session.wait("the audio panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    drag_song(session, "the song to join the clip's tracks")


def drag_song(session, what):
    """The library's first item (the song) dragged onto the track list."""
    x, y = layout.AUDIO_TRACK_LIST
    listed = session.shot_quiet()
    session.drag(to_screen(State.view.library_item(0)), to_screen(layout.AUDIO_TRACK_LIST))
    steps.wait_for_change(session, listed, (x - 120, y - 40, x + 120, y + 30), what, least=100, limit=ANSWER)


def choose_song_row(session):
    """The song's row chosen: the track list has the keyboard focus."""
    x, y = layout.AUDIO_TRACK_LIST
    _, song_row = track_rows()
    session.click(*to_screen((x, y + acts.TRACK_ROWS[1])))
    session.wait("the song's row shown", lambda: steps.colours_in(session.shot_quiet(), song_row) >= 3, ANSWER)


def edit_menu_on_track(session, item, what):
    """Edit > `item` chosen with the song's track selected: the song's row
    leaves the list (the clip's own row stays), with no window opened."""
    own, song_row = track_rows()
    screen = acts.Screen(session)
    menu = steps.open_tab_menu(session, 1)
    mx, my, _, _ = session.geometry(menu)
    dx, dy = EDIT_MENU_ITEM[item]
    session.click(mx + dx, my + dy)
    try:
        screen.wait_gone(menu, "the Edit menu to close")
    except StepFailed:
        # A greyed item leaves its menu open.
        session.shot("menu-open")
        raise StepFailed("Edit > %s is greyed with the song's track selected" % item.title())

    def judged():
        if any(wid != menu for wid, _ in screen.new_windows()):
            return "a window"
        shot = session.shot_quiet()
        return "gone" if steps.colours_in(shot, song_row) < 3 and steps.colours_in(shot, own) >= 3 else None

    try:
        outcome = session.wait(what, judged, ANSWER)
    except StepFailed:
        session.shot("not-" + item)
        raise StepFailed("Edit > %s with the song's track selected left the track in the list" % item.title())
    session.shot(item)
    if outcome != "gone":
        raise StepFailed("Edit > %s with the song's track selected opened %s" %
                         (item.title(), ", ".join(repr(name) for _, name in screen.new_windows())))


def track_cut(session):
    song_on_tracks(session)
    song = steps.item_box(0)
    choose_song_row(session)
    session.shot("song-selected")
    edit_menu_on_track(session, "cut", "the song's track cut from the list")
    if steps.colours_in(session.shot_quiet(), song) < 8:
        raise StepFailed("Edit > Cut on the song's track took the song out of the library")
    return "Edit > Cut took the selected track out of the audio panel's list; the library kept the song"


def out_box():
    """The transport's out-point box (the audio mode's), on the screen."""
    ox, oy = State.view.transport_origin()
    return steps.region_on_screen(layout.offset(acts.POINT_BOXES[1], ox, oy))


def box_pixels(shot, rect):
    left, top, right, bottom = rect
    return [shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]


def chosen_out_point(session, row, what):
    """The out-point box's pixels once the track list's row `row` is
    clicked: the box changes to the row's out point and holds it."""
    x, y = layout.AUDIO_TRACK_LIST
    box = out_box()
    before = box_pixels(session.shot_quiet(), box)
    session.click(*to_screen((x, y + acts.TRACK_ROWS[row])))
    seen = [before]

    def settled():
        seen.append(box_pixels(session.shot_quiet(), box))
        return seen[-1] if seen[-1] != before and seen[-1] == seen[-2] else None

    return session.wait(what, settled, ANSWER)


def track_delete(session):
    song_on_tracks(session)
    song = steps.item_box(0)
    # The out points of the clip's own sound (one second) and of the song
    # (two seconds), as the box shows them for each row clicked.
    own_out = chosen_out_point(session, 0, "the clip's own out point shown")
    song_out = chosen_out_point(session, 1, "the song's out point shown")
    edit_menu_on_track(session, "delete", "the song's track deleted from the list")
    if steps.colours_in(session.shot_quiet(), song) < 8:
        raise StepFailed("Edit > Delete on the song's track took the song out of the library")
    box = out_box()
    try:
        session.wait("the out-point box to show the clip's own out point again",
                     lambda: box_pixels(session.shot_quiet(), box) == own_out, ANSWER)
    except StepFailed:
        session.shot("points-after-delete")
        shown = box_pixels(session.shot_quiet(), box)
        raise StepFailed("after Edit > Delete the transport's out-point box shows %s, not the clip's own out point" %
                         ("the deleted song's out point" if shown == song_out else "something else"))

    # The song again, kept with Apply: the scene as the panel attaches it
    # again holds the song.
    own, song_row = track_rows()
    drag_song(session, "the song to join the clip's tracks again")
    apply = to_screen(layout.AUDIO_APPLY)
    session.click(*apply)
    session.wait("the song's track kept by Apply", lambda: steps.colours_in(session.shot_quiet(), song_row) >= 3,
                 ANSWER)
    session.click(apply[0] + AUDIO_REMOVE[0], apply[1] + AUDIO_REMOVE[1])
    session.wait("Remove to take the song's track out",
                 lambda: steps.colours_in(session.shot_quiet(), song_row) < 3, ANSWER)
    session.shot("removed")
    session.click(apply[0] + AUDIO_REVERT[0], apply[1] + AUDIO_REVERT[1])
    try:
        session.wait("Revert to bring the song's track back",
                     lambda: steps.colours_in(session.shot_quiet(), song_row) >= 3, ANSWER)
    except StepFailed:
        session.shot("not-reverted")
        raise StepFailed("Revert after Remove did not bring the song's track back (the button did nothing)")
    session.shot("reverted")
    if steps.colours_in(session.shot_quiet(), own) < 3:
        raise StepFailed("Revert after Remove lost the clip's own sound row")
    return "Edit > Delete took the selected track out of the list and the out-point box showed the clip's own " \
        "out point again; after Apply, Remove took the song's track out and Revert brought it back"



# The mode column's two library buttons on the screen, with what each tip
# says (spaces left out).
LIBRARY_BUTTONS = {"scene detection": ((33, 527), "Detectthescenes"), "time warp": ((33, 563), "Timewarp")}


def tip_words(session, screen, point, name):
    """The pointer rests on `point`; the words of the tip that shows,
    spaces left out."""
    session.move(point[0] - 4, point[1] - 4)
    session.move(*point)
    tip = screen.wait_new("the tip of the %s button" % name)
    x, y, width, height = session.geometry(tip)
    words = re.sub(r"\s+", "", steps.words_in(session, (x, y, x + width, y + height), "tip-" + name.replace(" ", "-")))
    # Off the column again: the tip goes.
    session.move(*to_screen(State.view.library_item(0)))
    screen.wait_gone(tip, "the tip of the %s button to go" % name)
    return words


def library_buttons(session):
    acts.import_into_library(session, os.path.join(session.media, "dv.avi"))
    session.click(*to_screen(State.view.library_item(0)))
    time.sleep(0.5)
    screen = acts.Screen(session)
    problems = []
    for name, (point, phrase) in LIBRARY_BUTTONS.items():
        words = tip_words(session, screen, point, name)
        if not steps.says(words, phrase):
            problems.append("the %s button's tip reads %r" % (name, words))
    if problems:
        raise StepFailed("; ".join(problems))
    session.click(*LIBRARY_BUTTONS["time warp"][0])
    # The button's own tip may come meanwhile: the dialog is the new window
    # with a title.
    found = session.wait("the Time Warp dialog from its button",
                         lambda: [(wid, title) for wid, title in screen.new_windows() if title], ANSWER)
    if not found[0][1].startswith("Time Warp"):
        raise StepFailed("the time-warp button opened %r, not the Time Warp dialog" % found[0][1])
    steps.wait_placed(session, found[0][0], "the Time Warp dialog")
    session.shot("time-warp")
    session.key("Escape")
    screen.wait_gone(found[0][0], "the Time Warp dialog to close by Escape")
    return "the tips name scene detection and the time warp; the time-warp button opened %r" % found[0][1]


KINDS = {"item-properties": item_properties, "track-cut": track_cut, "track-delete": track_delete,
         "library-buttons": library_buttons}
# The clips each kind uses, made before the program starts.
CLIPS = {"item-properties": [steps.IMPORTED], "track-cut": ["dv.avi", "song.wav"],
         "track-delete": ["dv.avi", "song.wav"], "library-buttons": ["dv.avi"]}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    for name in CLIPS[kind]:
        media.make_as(os.path.join(session.media, name), name)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "routes", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
