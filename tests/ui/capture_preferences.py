#!/usr/bin/env python3
"""The capture preferences, set as a user sets them and judged by what the
captures give: in the capture mode the user opens Settings..., then
Preferences..., ticks "Stop capturing after" and types 2 seconds, browses
on the File Names page to a folder of their own with the base name
"Holiday", has still images saved as .JPG and confirms both sheets. Still
Image then writes a JPEG named after the base in that folder, and Capture
ends by itself with a clip of about two seconds there, judged by ffprobe.

  deep-folder  the same, with the folder two folders of 150 characters
               deep: the captured files' full names are longer than 260
               characters, and the still and the clip land there whole,
               under their own names.

usage: capture_preferences.py <program> <output folder or -> [deep-folder]
Ends with 0 when the case passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing.
"""
import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import drive  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The capture panel's buttons in its dialog units (340 x 76).
SETTINGS_UNITS = (32, 59)
STILL_UNITS = (247, 36)
# The capture settings sheet's buttons, from its top left corner.
PREFERENCES_BUTTON = (265, 405)
SHEET_OK = (482, 405)
# The preferences sheet's places, from its top left corner.
NAMES_TAB = (106, 46)
LIMIT_CHECK = (44, 144)
LIMIT_EDIT = (240, 143)
BROWSE_BUTTON = (393, 143)
STILL_TYPE_COMBO = (178, 176)
PREFERENCES_OK = (317, 281)
# The limit typed and the length of clip it asks for, in seconds.
LIMIT = 2
# The whole drive at most (seconds).
BOUND = 240


def titled(session, title):
    return session.wait("the window \"%s\"" % title, lambda: session.window_titled(lambda name: name == title), 30)


def at(session, wid, offset):
    x, y, _, _ = session.geometry(wid)
    return x + offset[0], y + offset[1]


def in_panel(panel, units):
    x, y, width, height = panel
    return x + width * units[0] // capture.PANEL_UNITS[0], y + height * units[1] // capture.PANEL_UNITS[1]


def files_in(folder, extension):
    return sorted(name for name in os.listdir(folder) if name.lower().endswith(extension))


def set_preferences(session, panel, folder):
    session.click(*in_panel(panel, SETTINGS_UNITS))
    sheet = titled(session, "Capture Settings")[0]
    session.click(*at(session, sheet, PREFERENCES_BUTTON))
    preferences = titled(session, "Capture Preferences")[0]
    session.shot("preferences")
    session.click(*at(session, preferences, LIMIT_CHECK))
    session.click(*at(session, preferences, LIMIT_EDIT))
    session.key("ctrl+a")
    session.type(str(LIMIT))
    session.click(*at(session, preferences, NAMES_TAB))
    time.sleep(0.5)
    session.click(*at(session, preferences, BROWSE_BUTTON))
    titled(session, "Choose the Name of Captured Files")
    session.type(os.path.join(folder, "Holiday"))
    session.key("Return")
    session.wait("the file dialog to close",
                 lambda: not session.window_titled(lambda name: name == "Choose the Name of Captured Files"), 30)
    # .JPG, the second of the still-image types.
    session.click(*at(session, preferences, STILL_TYPE_COMBO))
    time.sleep(0.5)
    session.key("Down")
    session.key("Return")
    session.shot("file-names")
    session.click(*at(session, preferences, PREFERENCES_OK))
    session.wait("the preferences to close",
                 lambda: not session.window_titled(lambda name: name == "Capture Preferences"), 30)
    session.click(*at(session, sheet, SHEET_OK))
    session.wait("the settings to close",
                 lambda: not session.window_titled(lambda name: name == "Capture Settings"), 30)


# The folder of each case, under the session's root.
FOLDERS = {"": ("holiday clips",), "deep-folder": ("d" * 150, "d" * 150)}


def drive_preferences(session, case):
    folder = os.path.join(session.root, *FOLDERS[case])
    os.makedirs(folder)
    session.click(*capture.CAPTURE_BUTTON)
    panel = steps.wait_while_shown(session, "the capture panel to dock", lambda: capture.panel_window(session))
    video = steps.region_on_screen(steps.State.view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    set_preferences(session, panel, folder)
    session.click(*in_panel(panel, STILL_UNITS))
    stills = steps.wait_while_shown(session, "the still image in the chosen folder",
                                    lambda: files_in(folder, ".jpg"))
    if stills != ["Holiday_000.JPG"]:
        raise StepFailed("the still is saved as %s" % stills)
    kinds = [s.get("codec_name") for s in capture.probe(os.path.join(folder, stills[0]))]
    if kinds != ["mjpeg"]:
        raise StepFailed("the still %s holds %s, not a JPEG picture" % (stills[0], kinds))
    # Capture; the time limit ends it without a second click.
    session.click(*in_panel(panel, capture.CAPTURE_UNITS))
    clips = steps.wait_while_shown(session, "the capture to end by itself with its clip in the chosen folder",
                                   lambda: files_in(folder, ".avi"),
                                   lambda: steps.sizes(glob.glob(os.path.join(folder, "*"))))
    session.shot("captured")
    if not clips[0].startswith("Holiday_"):
        raise StepFailed("the clip is named %s" % clips[0])
    streams = capture.probe(os.path.join(folder, clips[0]))
    video_stream = next((s for s in streams if s.get("codec_type") == "video"), None)
    if video_stream is None:
        raise StepFailed("the clip %s has no picture" % clips[0])
    frames = int(video_stream.get("nb_read_frames", 0))
    rate = video_stream.get("r_frame_rate", "30000/1001").split("/")
    seconds = frames * int(rate[1]) / int(rate[0])
    # A busy machine may drop a few frames; a limit counted from the
    # press of the button rather than the first kept frame gives 0.5 s.
    if not LIMIT * 0.7 <= seconds <= LIMIT + 0.8:
        raise StepFailed("a %d s limit gave a clip of %.2f s (%d frames)" % (LIMIT, seconds, frames))
    return "%s in the chosen folder (%d characters) and a clip %s of %.2f s, ended by the %d s limit" % (
        stills[0], len(folder), clips[0], seconds, LIMIT)


def main():
    if len(sys.argv) < 3 or (len(sys.argv) > 3 and sys.argv[3] not in FOLDERS):
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2])
    case = sys.argv[3] if len(sys.argv) > 3 else ""
    tag = "capture-preferences" + ("-" + case if case else "")
    session = drive.tagged_session(capture.CaptureSession, program, out_dir, tag, BOUND)
    drive.write_settings(session, capture.SETTINGS)

    def run():
        session.step = "start"
        session.start_x()
        steps.start(session)
        session.step = "preferences"
        return drive_preferences(session, case)
    return drive.run_one(session, out_dir, tag, run)


if __name__ == "__main__":
    sys.exit(main())
