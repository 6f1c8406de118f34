#!/usr/bin/env python3
"""Storyboard material kept in the library, as a user keeps it: two clips
dropped on the strip; the first scene dragged onto the library asks for a
name in a save dialog, where the user types only "myscene", and becomes
the scene file myscene.scn in the library; the two scenes selected with
Shift+Right and dragged onto the library become the storyboard file
myrange.sbd, which holds both clips and joins the library too.

usage: strip_to_library.py <program> <output folder or ->
Ends with 0 when the case passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 300
ANSWER = 30


def files_named(session, stem):
    return sorted(os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
                  if name.startswith(stem))


def drag_to_library(session, start, stem, items):
    """Drags from the strip's `start` onto the library, types `stem` into
    the save dialog that comes and waits for the file and for the library's
    item number `items` to show."""
    view = State.view
    library = session.shot_quiet()
    session.drag(to_screen(start), to_screen(view.library_item(1)))
    dialog = session.wait("the save dialog for %s" % stem, lambda: session.window_titled(lambda n: n == "Save As"),
                          ANSWER)
    session.wait_focus(dialog[0], "the save dialog")
    session.type(stem)
    session.key("Return")
    saved = steps.wait_while_shown(session, "the file saved as %s" % stem, lambda: files_named(session, stem))
    steps.wait_for_change(session, library, steps.item_box(items - 1), "the library to show %s" % stem, least=50)
    session.shot(stem)
    return saved


def keep_in_library(session):
    view = State.view
    steps.media_in(session)
    scene = drag_to_library(session, view.slot_centre(0), "myscene", 1)
    if [os.path.basename(path) for path in scene] != ["myscene.scn"]:
        raise StepFailed("the scene was saved as %s, not myscene.scn" % [os.path.basename(p) for p in scene])
    session.click(*to_screen(view.slot_centre(0)))
    time.sleep(0.5)
    session.key("shift+Right")
    session.key("shift+Right")
    board = drag_to_library(session, view.slot_centre(2), "myrange", 2)
    if [os.path.basename(path) for path in board] != ["myrange.sbd"]:
        raise StepFailed("the two scenes were saved as %s, not myrange.sbd" % [os.path.basename(p) for p in board])
    with open(board[0], errors="replace") as text:
        clips = [line.split("\\")[-1].strip() for line in text if line.startswith("MediaPath=")]
    if sorted(clips) != sorted(steps.DROPPED):
        raise StepFailed("myrange.sbd holds the clips %s" % clips)
    return "myscene.scn and myrange.sbd (%s) in the library" % ", ".join(clips)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2])
    tag = "strip-to-library"
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)

    def run():
        media.make(session.media)
        session.start_x()
        steps.start(session)
        return keep_in_library(session)
    return drive.run_one(session, out_dir, tag, run)


if __name__ == "__main__":
    sys.exit(main())
