#!/usr/bin/env python3
"""The capture mode's settings sheet as a user meets it, on the simulated
capture card, sound input and DV camcorder, under Xvfb with the openbox
window manager, driven by X input alone and judged on what the user sees
(words read from the screen, where the sheet lies).

The kinds:

  no-video-name  "(No video device)" chosen in the sheet's video list and
                 the sheet closed: the capture panel names no video device
                 rather than the card chosen before
  card-sound     the DV camcorder chosen as the video device, then the
                 capture card again: the sheet's sound list shows the sound
                 input chosen before the camcorder took the sound, and the
                 capture panel names it once the sheet is closed
  on-screen      on a screen of 1366 x 768 the sheet lies whole on the
                 screen

usage: capture_settings.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-capture_settings-<kind>-*.png, with the program's output.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''
SHEET = "Capture Settings"

# The capture panel (340 x 76 dialog units): its Settings... button, and
# the names of the video and the audio device, in dialog units.
PANEL_UNITS = (340, 76)
SETTINGS_BUTTON = (32, 59)
VIDEO_NAME = (52, 13, 150, 24)
AUDIO_NAME = (52, 29, 150, 40)
# The sheet's device page, from the sheet's corner: the middle of the video
# and the sound device lists, the face of the sound list, and OK.
VIDEO_LIST = (265, 93)
SOUND_LIST = (265, 291)
SOUND_FACE = (137, 284, 380, 299)
OK_BUTTON = (482, 405)


class CaptureSession(drive.Session):
    """The drive's session on the simulated card, sound input and camcorder."""

    def x_env(self):
        env = super().x_env()
        env["KESTRELON_CAPTURE_DEVICES"] = "simulated"
        return env


def open_panel(session):
    """The capture mode from the mode column: its docked panel once the
    live picture shows. Returns the panel's geometry."""
    session.click(*capture.CAPTURE_BUTTON)
    panel = steps.wait_while_shown(session, "the capture panel to dock", lambda: capture.panel_window(session))
    video = steps.region_on_screen(steps.State.view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    return panel


def panel_rect(panel, units):
    x, y, width, height = panel
    left, top, right, bottom = units
    return (x + width * left // PANEL_UNITS[0], y + height * top // PANEL_UNITS[1],
            x + width * right // PANEL_UNITS[0], y + height * bottom // PANEL_UNITS[1])


def open_sheet(session, panel):
    """Settings... on the capture panel: the sheet, once placed."""
    x, y, width, height = panel
    session.click(x + width * SETTINGS_BUTTON[0] // PANEL_UNITS[0], y + height * SETTINGS_BUTTON[1] // PANEL_UNITS[1])
    sheet = session.wait("the capture settings sheet", lambda: session.window_titled(lambda n: n == SHEET), ANSWER)[0]
    session.wait_focus(sheet, "the capture settings sheet")
    return sheet, steps.wait_placed(session, sheet, "the capture settings sheet")


def at(corner, offset):
    return corner[0] + offset[0], corner[1] + offset[1]


def choose(session, sheet_corner, list_point, keys, what):
    """The list at `list_point` dropped by a click, `keys` pressed in it and
    Enter; waits until the sheet holds still again (a device choice rebuilds
    the preview and the page)."""
    shown = session.shot_quiet()
    x, y = at(sheet_corner, list_point)
    session.click(x, y)
    below = (x - 120, y + 10, x + 100, y + 40)
    session.wait("the list to drop for %s" % what,
                 lambda: steps.screen_difference(shown, session.shot_quiet(), below) >= 20, ANSWER)
    # The page may still be redrawn after the last choice: the keys go to
    # the list once it holds still.
    seen = [session.shot_quiet()]

    def dropped():
        time.sleep(0.2)
        seen.append(session.shot_quiet())
        return steps.screen_difference(seen[-2], seen[-1], below) == 0
    session.wait("the list for %s to hold still" % what, dropped, ANSWER)
    for key in keys:
        session.key(key)
    session.key("Return")
    page = (sheet_corner[0] + 10, sheet_corner[1] + 60, sheet_corner[0] + 520, sheet_corner[1] + 370)
    looks = [session.shot_quiet()]

    def still():
        time.sleep(0.5)
        looks.append(session.shot_quiet())
        return steps.screen_difference(looks[-2], looks[-1], page) == 0
    session.wait("the sheet to settle after %s" % what, still, ANSWER)


def close_sheet(session, sheet, corner):
    session.click(*at(corner, OK_BUTTON))
    session.wait("the sheet to close", lambda: not session.window_titled(lambda n: n == SHEET), ANSWER)


def panel_words(session, panel, units, name):
    return re.sub(r"\s+", "", steps.words_in(session, panel_rect(panel, units), name))


def no_video_name(session):
    panel = open_panel(session)
    before = panel_words(session, panel, VIDEO_NAME, "video-before")
    sheet, geometry = open_sheet(session, panel)
    choose(session, geometry, VIDEO_LIST, ["Home"], "(No video device)")
    session.shot("no-video-chosen")
    close_sheet(session, sheet, geometry)
    seen = {}

    def named():
        seen["words"] = panel_words(session, panel, VIDEO_NAME, "video-after")
        return steps.says(seen["words"], "Novideocapturedevice")
    try:
        session.wait("the panel to name no video device", named, ANSWER)
    except StepFailed:
        raise StepFailed("with (No video device) chosen the capture panel names %r (before: %r)" %
                         (seen.get("words"), before))
    return "(No video device) chosen: the panel reads %r where it read %r" % (seen["words"], before)


def card_sound(session):
    panel = open_panel(session)
    before = panel_words(session, panel, AUDIO_NAME, "sound-before")
    sheet, geometry = open_sheet(session, panel)
    # The camcorder is the last of the video list, the card the one above.
    choose(session, geometry, VIDEO_LIST, ["End"], "the DV camcorder")
    session.shot("camcorder")
    choose(session, geometry, VIDEO_LIST, ["End", "Up"], "the capture card again")
    session.shot("card-again")
    # The page follows the card once its live picture is rebuilt.
    faces = {}

    def listed():
        faces["face"] = steps.words_in(session, (geometry[0] + SOUND_FACE[0], geometry[1] + SOUND_FACE[1],
                                                 geometry[0] + SOUND_FACE[2], geometry[1] + SOUND_FACE[3]),
                                       "sound-list")
        return steps.says(re.sub(r"\s+", "", faces["face"]), "SimulatedAudioInput")
    problems = []
    try:
        session.wait("the sheet to list the card's sound input", listed, ANSWER)
    except StepFailed:
        problems.append("the sheet's sound list shows %r" % faces.get("face"))
    face = faces.get("face")
    close_sheet(session, sheet, geometry)
    seen = {}

    def named():
        seen["words"] = panel_words(session, panel, AUDIO_NAME, "sound-after")
        return steps.says(seen["words"], "KestrelonSimulatedAudio")
    try:
        session.wait("the panel to name the sound input", named, ANSWER)
    except StepFailed:
        problems.append("the capture panel names %r for the sound (before the camcorder: %r)" %
                        (seen.get("words"), before))
    if problems:
        raise StepFailed("back on the capture card after the DV camcorder: " + "; ".join(problems))
    return "back on the card after the camcorder: the sheet lists %r, the panel names %r" % (face, seen["words"])


def on_screen(session):
    panel = open_panel(session)
    sheet, (x, y, width, height) = open_sheet(session, panel)
    session.shot("sheet")
    screen_width, screen_height = layout.SCREEN
    if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
        raise StepFailed("the sheet lies at %d, %d to %d, %d: past the %d x %d screen" %
                         (x, y, x + width, y + height, screen_width, screen_height))
    close_sheet(session, sheet, (x, y))
    return "the sheet lies at %d, %d to %d, %d on the %d x %d screen" % (x, y, x + width, y + height, screen_width,
                                                                        screen_height)


KINDS = {"no-video-name": no_video_name, "card-sound": card_sound, "on-screen": on_screen}
SCREENS = {"on-screen": (1366, 768)}


def run(session, kind):
    layout.SCREEN = SCREENS.get(kind, layout.SCREEN)
    steps.start_editing(session, SETTINGS)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "capture_settings", run, LIMIT, session_class=CaptureSession, reads=True)


if __name__ == "__main__":
    sys.exit(main())
