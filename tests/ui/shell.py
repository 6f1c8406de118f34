#!/usr/bin/env python3
"""The editing screen's own sides, driven by a user under Xvfb with the
openbox window manager, judged on what the user sees or gets.

The kinds:

  file-name   scenes of clips whose names hold an underscore and an
              ampersand ("Capture_000.avi", "Rock & Roll.avi") clicked on
              the strip: the status bar names each as its file is named
              (its words read from the screen)
  dropped-save
              clips dropped on the strip from a file manager, then the Save
              button of the mode column clicked at once: the dialog that
              asks for the storyboard's name opens
  new-start   a storyboard longer than the strip, its end brought into view
              by End, then New (Ctrl+N, the changes not kept): the strip
              shows the film's start as at the program's start, nothing
              selected, and a clip dropped on its first cell is the first
              scene
  grab-flick  a storyboard longer than the strip, its film grabbed and
              flung towards its end in one quick move: the film stops with
              its end where End brings it, not past it

usage: shell.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-shell-<kind>-*.png, with the program's output.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer of the program at most.
LIMIT = 240
ANSWER = 30

# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'

# The status bar's pane that names the previewed item, from the view's left
# edge and the screen's foot.
STATUS_NAME = (322, -22, 805, -2)

# The clips whose names the status bar shows, each a DV clip of a second.
NAMED = ["Capture_000.avi", "Rock & Roll.avi"]


def status_name_rect():
    left, top, right, bottom = STATUS_NAME
    return (State.origin[0] + left, layout.SCREEN[1] + top, State.origin[0] + right, layout.SCREEN[1] + bottom)


def drop_on_strip(session, names):
    """The clips `names` dropped on the strip from its first slot on, as a
    file manager drops them; waits until each scene shows a picture."""
    session.drop(State.main, [os.path.join(session.media, name) for name in names],
                 to_screen(State.view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), len(names))) ==
                 len(names), ANSWER)


def file_name(session):
    for name in NAMED:
        media.make_as(os.path.join(session.media, name), "dv.avi")
    drop_on_strip(session, NAMED)
    rect = status_name_rect()
    read, problems = [], []
    for slot, name in enumerate(NAMED):
        before = session.shot_quiet()
        session.click(*to_screen(State.view.slot_centre(2 * slot)))
        session.wait("the name of %s in the status bar" % name, lambda: steps.screen_difference(
            before, session.shot_quiet(), rect) >= 5, ANSWER)
        tag = re.sub(r"[^a-z0-9]+", "-", name.lower())
        words = session.wait("the status bar's words", lambda: steps.words_in(session, rect, tag), ANSWER)
        # The words as the reader gives them, spaces aside: the name must
        # be there with its underscore and its ampersand, letter for letter.
        if name.replace(" ", "") not in words.replace(" ", ""):
            session.shot("status-" + tag)
            problems.append("with %s previewed the status bar reads %r" % (name, words))
        read.append(words)
    if problems:
        raise StepFailed("; ".join(problems))
    return "the status bar named the scenes " + ", ".join(repr(words) for words in read)


# The Save button on the mode column (screen coordinates: the main window
# lies at the screen's corner).
SAVE_BUTTON = (30, 109)


def dropped_save(session):
    for name in ("dv.avi", "program.mpg"):
        media.make_as(os.path.join(session.media, name), name)
    drop_on_strip(session, ["dv.avi", "program.mpg"])
    known = {wid for wid, _ in session.windows()}
    session.click(*SAVE_BUTTON)
    try:
        dialog = session.wait("the dialog asking for the storyboard's name", lambda: next(
            (wid for wid, name in session.windows() if wid not in known and "Save" in name), None), ANSWER)
    except StepFailed:
        session.shot("save-not-asked")
        raise StepFailed("the Save button did nothing after clips were dropped on the strip from a file manager")
    session.wait_focus(dialog, "the save dialog")
    session.key("Escape")
    session.wait("the save dialog to close", lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    return "after two clips dropped from a file manager the Save button opened the save dialog"


# Clips enough for the strip to scroll: at 1024 x 768 it shows six scenes.
LONGER_THAN_STRIP = 8
# The scenes the strip shows whole from its start.
SHOWN_SCENES = 6


def new_start(session):
    strip = steps.region_on_screen(State.view.strip())
    fresh = steps.wait_still(session, State.view.strip(), "the empty strip")
    clip = os.path.join(session.media, "dv.avi")
    media.make_as(clip, "dv.avi")
    session.drop(State.main, [clip] * LONGER_THAN_STRIP, to_screen(State.view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), SHOWN_SCENES)) ==
                 SHOWN_SCENES, ANSWER)
    # The first scene clicked (the strip takes the keys), then End.
    session.click(*to_screen(State.view.slot_centre(0)))
    before = steps.wait_still(session, State.view.strip(), "the strip with the first scene selected")
    session.key("End")
    steps.wait_for_change(session, before, State.view.strip(), "the strip to show the film's end", least=50)
    session.key("ctrl+n")
    box = session.wait("the question about the changes", lambda: steps.message_box(session), ANSWER)
    session.wait_focus(box[0], "the question about the changes")
    session.key("n")
    session.wait("the question to close", lambda: not steps.message_box(session), ANSWER)
    try:
        session.wait("the strip to show the film's start", lambda: steps.screen_difference(
            fresh, session.shot_quiet(), strip) == 0, ANSWER)
    except StepFailed:
        session.shot("new-strip")
        raise StepFailed("after New the strip stayed where the old storyboard's end had brought it, its first "
                         "slots out of view, instead of showing the film's start as at the program's start")
    session.drop(State.main, [clip], to_screen(State.view.slot_centre(0)))
    session.wait("the clip on the first cell", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)
    session.shot("new-dropped")
    return "after New the strip showed the film's start with nothing selected; a clip dropped there became scene 1"


# The film's sprocket band above a scene's picture, where a press grabs the
# film, from the strip's top.
SPROCKETS = 6
# The film's end: the last scene's width at the strip's right edge.
END_PICTURE = layout.SCENE_WIDTH


def grab_flick(session):
    clip = os.path.join(session.media, "dv.avi")
    media.make_as(clip, "dv.avi")
    session.drop(State.main, [clip] * (LONGER_THAN_STRIP + 2), to_screen(State.view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), SHOWN_SCENES)) ==
                 SHOWN_SCENES, ANSWER)
    before = steps.wait_still(session, State.view.strip(), "the strip with its clips")
    # The film grabbed above the seventh scene's picture and flung to the
    # screen's left edge in one move.
    x = to_screen(State.view.slot_centre(2 * SHOWN_SCENES))[0]
    top = steps.region_on_screen(State.view.strip())[1]
    session.drag((x, top + SPROCKETS), (5, top + SPROCKETS), steps=1)
    steps.wait_for_change(session, before, State.view.strip(), "the film to move", least=50)
    flung = steps.wait_still(session, State.view.strip(), "the flung film to settle")
    # The scene now first on the strip clicked (the strip takes the keys),
    # then End.
    session.click(*to_screen(State.view.slot_centre(0)))
    clicked = steps.wait_for_change(session, flung, State.view.strip(), "the clicked scene to be selected",
                                    least=20)
    session.key("End")
    steps.wait_for_change(session, clicked, State.view.strip(), "End to select the film's end", least=20)
    ended = steps.wait_still(session, State.view.strip(), "the strip after End")
    left, top, right, bottom = steps.region_on_screen(State.view.strip())
    tail = (right - END_PICTURE, top, right, bottom)
    if steps.screen_difference(flung, ended, tail) > 0:
        session.shot("flung")
        raise StepFailed("a quick grab carried the film past its end: End had to bring its end back to the "
                         "strip's right edge")
    return "the flung film stopped with its end where End brings it"


KINDS = {"file-name": file_name, "dropped-save": dropped_save, "new-start": new_start, "grab-flick": grab_flick}


def run(session, kind):
    steps.start_editing(session, SETTINGS)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "shell", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
