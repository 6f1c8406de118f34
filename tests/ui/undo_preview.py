#!/usr/bin/env python3
"""What the preview and the strip show after Undo and after the commands
that change a scene where it stands, in the real program under Xvfb with
the openbox window manager, driven by X input alone and judged on what the
user sees: the preview's picture and transport, its time boxes (read from
the screen) and the strip's selection.

The kinds:

  transition-undo    a click on the empty transition cell between two
                     scenes, the transitions mode opened there, a wipe
                     chosen and applied, then Ctrl+Z: the cell is selected
                     again and the preview and its transport look as they
                     did after that first click (the picture cleared, the
                     transport's buttons ready), not unselected with the
                     transport greyed
  transition-cell    a wipe applied to that cell in the transitions mode and
                     the mode closed; the first scene clicked (the preview
                     shows it), then the transition's cell: the preview
                     looks as after a click on any transition cell, not
                     still showing the scene clicked before
  still-duration     a photo clicked on the strip (the preview gives it its
                     five seconds), then Edit > Still Duration... set to 2.5
                     seconds: the preview's length box reads 00:02.500 at
                     once, without the photo being clicked again
  insert-media       a clip on the strip clicked (the preview shows it), then
  insert-storyboard  File > Insert File... with a photo, or with a
                     storyboard holding a photo: the photo is selected in
                     the first cell and the preview shows it (its picture,
                     its length of five seconds); after a click on the clip
                     a click on the photo shows the photo again

usage: undo_preview.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-undo-preview-<kind>-*.png, with the program's output.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogs  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import shell  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer of the program at most.
LIMIT = 240
ANSWER = 30

# Pixels (of those looked at, every other one) that two looks of the same
# state may differ by: none in practice; a few for a caret or a tool tip.
SAME = 12
# The storyboard that Insert File brings: one photo of five seconds.
STORYBOARD = ("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
              "[Index]\nCount=0\nFirst=0\n\n[Scene_0]\nItemType=Scene\nMediaKind=Still\n"
              "ThumbnailTime=00:00.000 ms\nThumbnailEffects=0\nComment=Material Begin\nMediaPath=%s\n"
              "MaterialKind=1\nFrameRate=15.00\nDuration=00:05.000 ms\nMaterialFlag=0\nOpenEnded=0\n"
              "UseAudio=1\nComment for List=List Effects\nEffectCount=0\nHasAudio=0\n")


def on_strip(session, names):
    """The clips `names` made and dropped on the strip from a file manager;
    waits until each scene shows a picture."""
    for name in names:
        media.make_as(os.path.join(session.media, name), name)
    shell.drop_on_strip(session, names)


def wait_length(session, length, what, name):
    """Waits until the preview's length box reads `length`; fails naming
    what it read."""
    seen = {}

    def shown():
        seen["words"] = re.sub(r"\s+", "", dialogs.length_words(session, name))
        return length in seen["words"]
    try:
        session.wait(what, shown, ANSWER)
    except StepFailed:
        raise StepFailed("%s: the preview's length box reads %r" % (what, seen.get("words")))


def looks_as(session, reference, rect, what):
    """Waits until `rect` (view coordinates, cut at the screen's edges)
    shows what it showed in the screenshot `reference`; fails with the
    count of pixels that differ."""
    left, top, right, bottom = steps.region_on_screen(rect)
    shown = (max(left, 0), max(top, 0), min(right, layout.SCREEN[0]), min(bottom, layout.SCREEN[1]))
    seen = {}

    def same():
        seen["differ"] = steps.screen_difference(reference, session.shot_quiet(), shown)
        return seen["differ"] <= SAME
    try:
        session.wait(what, same, ANSWER)
    except StepFailed:
        session.shot("unlike")
        raise StepFailed("%s: %d pixels differ" % (what, seen.get("differ", -1)))


# Transitions ------------------------------------------------------------------------------------
def transition_cell_clicked(session):
    """Two scenes on the strip, the empty transition cell between them
    clicked; the screen then, once it holds still."""
    on_strip(session, steps.DROPPED)
    session.click(*to_screen(State.view.slot_centre(0)))
    session.wait("the preview to show the first scene",
                 lambda: steps.colours_in(session.shot_quiet(), State.view.video_rect()) >= 8, ANSWER)
    shown = session.shot_quiet()
    session.click(*to_screen(State.view.slot_centre(1)))
    steps.wait_for_change(session, shown, steps.cell(1), "the transition cell to be selected", least=8, limit=ANSWER)
    steps.wait_for_change(session, shown, State.view.video_rect(), "the preview to leave the scene", least=50,
                          limit=ANSWER)
    return steps.wait_still(session, State.view.preview(), "the preview to hold still on the transition cell")


def wipe_applied(session):
    """The transitions mode opened on the selected cell, Wipe 1 chosen from
    the catalogue and applied; returns the panel."""
    known = {wid for wid, _ in session.windows()}
    before = session.shot_quiet()
    session.click(*to_screen(layout.TRANSITIONS_MODE))
    panel = session.wait("the transitions panel", lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_for_change(session, before, State.view.library(), "the library to show the transitions catalogue",
                          least=200, limit=ANSWER)
    steps.wait_placed(session, panel, "the transitions panel")
    steps.place_transition(session, panel, 1, "wipe")
    return panel


def transition_undo(session):
    clicked = transition_cell_clicked(session)
    wipe_applied(session)
    applied = session.shot_quiet()
    session.key("ctrl+z")
    steps.wait_for_change(session, applied, steps.cell_picture(1), "Ctrl+Z to take the wipe off its cell", least=4,
                          limit=ANSWER)
    looks_as(session, clicked, steps.cell(1), "after Ctrl+Z the transition's cell selected as before the wipe")
    looks_as(session, clicked, State.view.preview(),
             "after Ctrl+Z the preview and its transport as after a click on the transition's cell")
    return "Ctrl+Z took the wipe back: its cell is selected and the preview shows what a click on it shows"


def transition_cell(session):
    clicked = transition_cell_clicked(session)
    panel = wipe_applied(session)
    px, py, _, _ = session.geometry(panel)
    close = layout.TRANSITIONS_PANEL["close"]
    session.click(px + close[0], py + close[1])
    session.wait("the transitions panel to close", lambda: panel not in {w for w, _ in session.windows()}, ANSWER)
    session.click(*to_screen(State.view.slot_centre(0)))
    session.wait("the preview to show the first scene",
                 lambda: steps.colours_in(session.shot_quiet(), State.view.video_rect()) >= 8, ANSWER)
    steps.wait_still(session, State.view.preview(), "the preview to hold still on the first scene")
    session.click(*to_screen(State.view.slot_centre(1)))
    looks_as(session, clicked, State.view.preview(), "after the transitions mode a click on the wipe's cell "
             "clears the preview, its transport ready, as a click on a transition cell does")
    return "after the transitions mode the wipe's cell clears the preview as every transition cell does"


# Still duration ---------------------------------------------------------------------------------
def still_duration(session):
    on_strip(session, [steps.IMPORTED, "dv.avi"])
    session.click(*to_screen(State.view.slot_centre(0)))
    wait_length(session, "00:05.000", "the photo's five seconds in the preview", "five")
    dialogs.set_still_duration(session, "2.5")
    wait_length(session, "00:02.500", "the photo's new length in the preview without another click", "new")
    return "Still Duration set to 2.5 s: the previewed photo's length box reads 00:02.500 at once"


# Insert File ------------------------------------------------------------------------------------
def photo_file(session):
    photo = os.path.join(session.media, steps.IMPORTED)
    media.make_as(photo, steps.IMPORTED)
    return photo


def photo_storyboard(session):
    path = os.path.join(session.media, "photo.sbd")
    with open(path, "w") as text:
        text.write(STORYBOARD % photo_file(session))
    return path


INSERTED = {"insert-media": photo_file, "insert-storyboard": photo_storyboard}


def insert_file(session, kind):
    inserted = INSERTED[kind](session)
    on_strip(session, ["dv.avi"])
    session.click(*to_screen(State.view.slot_centre(0)))
    wait_length(session, "00:01.000", "the clip's second in the preview", "clip")
    clip = steps.wait_still(session, State.view.video_rect(), "the clip's picture to hold still")
    steps.open_tab_menu(session, 0)
    session.key("i")
    dialog = session.wait("the Insert File dialog", lambda: session.window_titled(
        lambda name: name == "Insert Media File"), ANSWER)[0]
    session.wait_focus(dialog, "the Insert File dialog")
    session.type(inserted)
    session.key("Return")
    session.wait("the dialog to close", lambda: dialog not in {w for w, _ in session.windows()}, ANSWER)
    session.wait("the photo in the first cell", lambda: steps.difference(clip, session.shot_quiet(),
                                                                         steps.cell_picture(0)) >= 20, ANSWER)
    try:
        steps.wait_for_change(session, clip, State.view.video_rect(), "the preview to show the inserted photo",
                              least=200, limit=ANSWER)
        wait_length(session, "00:05.000", "the inserted photo's five seconds in the preview", "inserted")
    except StepFailed as why:
        session.shot("not-shown")
        raise StepFailed("after Insert File the photo stands selected but is not shown (%s)" % why)
    photo = steps.wait_still(session, State.view.video_rect(), "the photo's picture to hold still")
    # A click on the clip, then on the photo: each shows its own.
    session.click(*to_screen(State.view.slot_centre(2)))
    wait_length(session, "00:01.000", "the clip shown again by a click", "clip-again")
    session.click(*to_screen(State.view.slot_centre(0)))
    wait_length(session, "00:05.000", "the photo shown again by a click", "photo-again")
    looks_as(session, photo, State.view.video_rect(), "a click on the inserted photo shows its picture")
    return "Insert File selected the photo in the first cell and showed it (00:05.000); clicks show it again"


KINDS = {"transition-undo": transition_undo, "transition-cell": transition_cell, "still-duration": still_duration,
         "insert-media": lambda session: insert_file(session, "insert-media"),
         "insert-storyboard": lambda session: insert_file(session, "insert-storyboard")}


def run(session, kind):
    steps.start_editing(session, dialogs.SETTINGS)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "undo-preview", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
