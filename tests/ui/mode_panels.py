#!/usr/bin/env python3
"""The editing mode panels walked by X input alone in the real program
under Xvfb with the openbox window manager, each judged on what the user
sees.

The kinds:

  text     a title typed into the text panel: on the hold state a click on
           the top-left position button moves it in the preview at once;
           a click on the Face colour swatch opens the colour dialog (not
           the sub-dialog chooser under it), and once the dialog is
           cancelled the Face row looks as before; the switch button
           shows the shadow's sub-dialog, and again the face's

usage: mode_panels.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-mode-panels-<kind>-*.png, with the program's output.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import effects  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

LIMIT = 280
ANSWER = 30

# The text panel's places (dialog units of its template): the title's
# edit and the top-left button of the position strip.
TEXT_EDIT = (60, 20)
HOLD = (152, 24)
TOP_LEFT = (183, 11)
# The face sub-dialog sits 10 pixels left of the chooser's place (dialog
# unit 300, 4); its Face row, and the colour swatch in it.
FACE_ROW = (296, 4, 360, 16)
FACE_SWATCH = (339, 9)
WIDTH_ROW = (296, 32, 360, 44)
# The button that switches between the face and the shadow sub-dialogs.
SWITCH = (285, 10)
TITLE = "WWWWWW"
# A small clip of colour bars, quick to make on a busy machine.
BARS = ("bars.avi", ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "mjpeg", "-q:v", "3",
                     "-pix_fmt", "yuvj420p"])


def panel_rect(panel, rect, session):
    left, top = effects.panel_point(panel, rect[0], rect[1], session)
    right, bottom = effects.panel_point(panel, rect[2], rect[3], session)
    return left, top, right, bottom


def centre_of(video):
    left, top, right, bottom = steps.region_on_screen(video)
    width, height = right - left, bottom - top
    return left + width // 3, top + height // 3, right - width // 3, bottom - height // 3


def quarter_of(video):
    left, top, right, bottom = steps.region_on_screen(video)
    return left, top, (left + right) // 2, (top + bottom) // 2


def moved_from(before, now, centre, corner):
    """Whether the title left the middle and the top-left quarter changed."""
    return steps.screen_difference(before, now, centre) >= 50 and steps.screen_difference(before, now, corner) >= 50


def text(session):
    name, arguments = BARS
    clip = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, clip], check=True, timeout=media.TOOL_LIMIT)
    effects.clips_on_strip(session, [clip])
    effects.show_scene(session, 0)
    panel = effects.dock(session, "text", "the text panel")
    video = State.view.video_rect()
    bare = steps.wait_still(session, video, "the preview without a title")
    centre = centre_of(video)
    effects.press(session, effects.panel_point(panel, *TEXT_EDIT, session))
    session.type(TITLE)
    session.wait("the title in the middle of the preview",
                 lambda: steps.screen_difference(bare, session.shot_quiet(), centre) >= 50, ANSWER)
    session.shot("title")
    # On the hold state a position button moves the title there at once:
    # from the middle to the top-left quarter.
    effects.press(session, effects.panel_point(panel, *HOLD, session))
    time.sleep(0.5)
    held = steps.wait_still(session, video, "the preview to show the hold state")
    if steps.screen_difference(bare, held, centre) < 50:
        raise StepFailed("the hold state shows no title in the middle of the preview")
    corner = quarter_of(video)
    effects.press(session, effects.panel_point(panel, *TOP_LEFT, session))
    session.wait("the title to move from the middle to the top left at a click on the top-left position",
                 lambda: moved_from(held, session.shot_quiet(), centre, corner), ANSWER)
    session.shot("moved")
    # The Face colour swatch opens the colour dialog.
    row = panel_rect(panel, FACE_ROW, session)
    face = session.shot_quiet()
    known = {wid for wid, _ in session.windows()}
    effects.press(session, effects.panel_point(panel, *FACE_SWATCH, session))

    def opened():
        for wid, name in session.windows():
            if wid not in known:
                placed = session.geometry(wid, gone=True)
                if placed:
                    return wid, name, placed
        return None
    wid, name, placed = session.wait("a window after a click on the Face colour swatch", opened, ANSWER)
    time.sleep(0.5)
    session.shot("swatch")
    if placed[2] < 200 or placed[3] < 150:
        raise StepFailed("a click on the Face colour swatch opened a %dx%d window \"%s\", not the colour dialog" %
                         (placed[2], placed[3], name))
    session.key("Escape")
    session.wait("the colour dialog to close", lambda: wid not in {w for w, _ in session.windows()}, ANSWER)
    session.wait("the Face row as it was before the colour dialog",
                 lambda: steps.screen_difference(face, session.shot_quiet(), row) < 10, ANSWER)
    # The switch button beside the sub-dialog shows the shadow's, and
    # again the face's (judged on the row of the edge's widths, which
    # the shadow's sub-dialog does not have).
    widths = panel_rect(panel, WIDTH_ROW, session)
    effects.press(session, effects.panel_point(panel, *SWITCH, session))
    session.wait("the shadow sub-dialog after a click on the switch button",
                 lambda: steps.screen_difference(face, session.shot_quiet(), widths) >= 50, ANSWER)
    session.shot("shadow")
    effects.press(session, effects.panel_point(panel, *SWITCH, session))
    session.wait("the face sub-dialog after a second click on the switch button",
                 lambda: steps.screen_difference(face, session.shot_quiet(), widths) < 10, ANSWER)
    return "the title moved to the top left at a position button's click; the swatch opened \"%s\" (%dx%d); " \
        "the switch button showed the shadow and the face" % (name, placed[2], placed[3])


KINDS = {"text": (text, drive.Session, "")}


def run(session, kind):
    layout.SCREEN = acts.SCREEN
    action, _, settings = KINDS[kind]
    drive.write_settings(session, acts.SETTINGS + settings)
    session.start_x()
    session.start_program()
    steps.find_main(session)
    return action(session)


def main():
    return drive.case_main(__doc__, KINDS, "mode-panels", run, LIMIT, session_class=lambda kind: KINDS[kind][1])


if __name__ == "__main__":
    sys.exit(main())
