#!/usr/bin/env python3
"""Captures a clip with the real program, as a user does, under Xvfb with
the openbox window manager and the simulated capture devices: the user
opens the capture mode from the mode buttons, waits for the live picture,
presses Capture, lets it record about three seconds, presses it again, and
finds the new clip in the library and at the end of the storyboard. The
clip is judged by ffprobe. Screenshots land in build/tests/ui-NN-capture-*.png.

A capture card that stops working, one short case each (the simulated card
made to fail two seconds into a run):

  preview-fails  while the live picture runs: the message says that the
                 device stopped working and why, and no capture is offered
                 (the capture buttons greyed, a click and Enter start none)
                 until the user chooses the device again, when the live
                 picture and the buttons come back.
  capture-fails  during a capture: the message says that the capture
                 stopped and why, and what was captured, picture and sound,
                 is the user's clip in the library and on the storyboard;
                 the live picture and the buttons come back.

And the keyboard (keys): Escape and Space, each pressed twice in a row
over four captures, stop the capture each time.

usage: capture.py <program> <output folder or -> [preview-fails|capture-fails|keys]
Ends with 0 when the capture passes, 1 when it fails, 77 (skipped) when a
tool it needs is missing.
"""
import glob
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The mode selector's capture button, on the screen.
CAPTURE_BUTTON = (33, 452)
# The capture panel's size and its Capture button in dialog units; the
# "Video & Audio" button and the Video check box.
PANEL_UNITS = (340, 76)
CAPTURE_UNITS = (310, 19)
BOTH_UNITS = (191, 19)
VIDEO_CHECK_UNITS = (15, 18)
# A button's caption: black when the button can be pressed, grey when not
# (pixels whose every channel lies below this).
CAPTION_DARK = 0x50
# The whole drive at most (seconds); a case of a failing card.
LIMIT = 240
FAULT_LIMIT = 150

# The user's capture settings before the start: the clip also goes to the
# storyboard, and no question comes before the capture.
SETTINGS = """Kestrelon Registry 1

[Software]
[Software\\QOR]
[Software\\QOR\\KESTRELON]
[Software\\QOR\\KESTRELON\\Capture]
[Software\\QOR\\KESTRELON\\Capture\\General]
"Add Files"=dword:00000003
"Prompt Before"=dword:00000000
"""


class CaptureSession(drive.Session):
    """The drive's session on the simulated card and audio input."""
    # How the simulated card fails (KESTRELON_SIMULATED_CAPTURE_OPTIONS).
    options = ""

    def x_env(self):
        env = super().x_env()
        env["KESTRELON_CAPTURE_DEVICES"] = "simulated"
        env["KESTRELON_SIMULATED_CAPTURE_NAMES"] = "dv="
        if self.options:
            env["KESTRELON_SIMULATED_CAPTURE_OPTIONS"] = self.options
        return env


def panel_window(session):
    """The docked capture panel: the program's window lying in the band
    over the status bar, right of the mode column."""
    view = steps.State.view
    band_top = steps.State.origin[1] + view.height - layout.MODE_PANEL_BAND - layout.STATUS_BAR
    for wid, _ in session.windows():
        x, y, width, height = session.geometry(wid)
        if y >= band_top - 4 and height < layout.MODE_PANEL_BAND + 8 and width > 300:
            return x, y, width, height
    return None


def changed(before, after, rect):
    """How many pixels of the screen rectangle differ between two shots."""
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right, 2) if before.pixel(x, y) != after.pixel(x, y))


def being_written(session):
    """The bytes of the capture being written (under its writer's name until
    it is whole)."""
    total = 0
    for top, _, names in os.walk(session.root):
        for name in names:
            if name.startswith("Capture_") and name.endswith(".tmp"):
                try:
                    total += os.path.getsize(os.path.join(top, name))
                except OSError:  # made whole meanwhile
                    pass
    return total


# Some ten frames of the card's 320 x 240 pictures.
FRAMES_WRITTEN = 1500000


def captures(session):
    """The captured clips anywhere in the user's folders, hidden ones too."""
    return {os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
            if name.startswith("Capture_") and name.lower().endswith(".avi")}


def probe(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path],
                          capture_output=True, text=True, timeout=drive.COMMAND_LIMIT)
    if done.returncode != 0:
        raise StepFailed("ffprobe cannot read %s: %s" % (path, done.stderr.strip()))
    return json.loads(done.stdout).get("streams", [])


def capture(session):
    view = steps.State.view
    before = captures(session)
    library = session.shot_quiet()
    session.click(*CAPTURE_BUTTON)
    # The mode builds the capture graph on the simulated devices meanwhile,
    # showing the mode's windows as they come.
    try:
        panel = steps.wait_while_shown(session, "the capture panel to dock", lambda: panel_window(session))
    except StepFailed as why:
        seen = ["%s %r %s" % (wid, name, session.geometry(wid)) for wid, name in session.windows()]
        raise StepFailed("%s; windows: %s" % (why, "; ".join(seen)))
    video = steps.region_on_screen(view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    time.sleep(1.0)
    session.shot("capture-mode")
    x, y, width, height = panel
    button = (x + width * CAPTURE_UNITS[0] // PANEL_UNITS[0], y + height * CAPTURE_UNITS[1] // PANEL_UNITS[1])
    # The status line under the panel, on the screen.
    status = (layout.MODE_COLUMN, y + height, x + width // 2, min(layout.SCREEN[1], y + height + layout.STATUS_BAR))
    quiet = session.shot_quiet()
    session.click(*button)
    # The status line counts the frames as they come (the capture stream
    # starts 1.5 s after the graph runs): about three seconds of them, the
    # line going on counting meanwhile.
    session.wait("the progress line", lambda: changed(quiet, session.shot_quiet(), status) >= 20)
    counted = set()

    def status_line():
        line = tuple(session.shot_quiet().crop(*status).pixels)
        counted.add(line)
        return line
    recording = time.monotonic()
    session.wait_progress("about three seconds of capture, counted on the status line",
                          lambda: time.monotonic() - recording >= 3.0 and len(counted) >= 3, status_line)
    session.shot("capture-running")
    # Any click stops a running capture: the user presses the button again.
    session.click(*button)
    # The program writes the clip out and shows it in the library and on
    # the storyboard, showing its progress meanwhile.
    new = steps.wait_while_shown(session, "the captured file", lambda: captures(session) - before,
                                 lambda: steps.sizes(captures(session)))
    path = sorted(new)[0]
    strip = steps.cell(0)
    steps.wait_while_shown(session, "the clip at the end of the storyboard",
                           lambda: steps.colours_in(session.shot_quiet(), strip) >= 8)
    item = view.library_item()
    item_box = (item[0] - 30, item[1] - 25, item[0] + 30, item[1] + 25)
    steps.wait_while_shown(session, "the clip in the library",
                           lambda: steps.difference(library, session.shot_quiet(), item_box) >= 50)
    session.shot("capture-done")
    streams = probe(path)
    kinds = sorted(stream.get("codec_type") for stream in streams)
    if kinds != ["audio", "video"]:
        raise StepFailed("the clip's streams are %s" % kinds)
    frames = int(next(s for s in streams if s.get("codec_type") == "video").get("nb_read_frames", 0))
    if frames < 30:
        raise StepFailed("the clip holds only %d frames" % frames)
    return "%s: video and sound, %d frames, in the library and on the storyboard" % (os.path.basename(path), frames)


def panel_point(panel, units):
    """A point of the capture panel given in its dialog units, on the screen."""
    x, y, width, height = panel
    return x + width * units[0] // PANEL_UNITS[0], y + height * units[1] // PANEL_UNITS[1]


def offered(session, panel, units):
    """Whether the panel's button at `units` can be pressed: its caption is
    drawn black, not grey."""
    x, y = panel_point(panel, units)
    shot = session.shot_quiet()
    return any(max(p >> 16, p >> 8 & 0xFF, p & 0xFF) < CAPTION_DARK
               for p in shot.colours(x - 20, y - 5, x + 20, y + 5))


def open_live(session):
    """Opens the capture mode and waits for its live picture; gives the
    docked panel and the video rectangle on the screen."""
    session.click(*CAPTURE_BUTTON)
    panel = steps.wait_while_shown(session, "the capture panel to dock", lambda: panel_window(session))
    video = steps.region_on_screen(steps.State.view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    return panel, video


def moving(session, video):
    """Waits until the live picture moves: two pictures of it apart."""
    first = session.shot_quiet()
    session.wait("the live picture to move", lambda: changed(first, session.shot_quiet(), video) >= 200)


def failure_message(session, name, phrases, not_said=()):
    """Waits for the program's message about the failure, judges its words
    and answers it with Enter."""
    box = session.wait("the message about the failed device", lambda: steps.message_box(session), 30)
    session.shot(name)
    words = steps.box_words(session, box[0], name)
    compact = words.replace(" ", "")
    problems = ["it does not say %r" % phrase for phrase in phrases if not steps.says(compact, phrase.replace(" ", ""))]
    problems += ["it says %r" % phrase for phrase in not_said if steps.says(compact, phrase.replace(" ", ""))]
    if problems:
        raise StepFailed("the message reads %r: %s" % (words, "; ".join(problems)))
    steps.answer_box(session, box[0], "the message about the failed device")
    return words


def preview_fails(session):
    """The card stops working two seconds into its first live picture."""
    before = captures(session)
    panel, video = open_live(session)
    words = failure_message(session, "preview-failed", ["capture device stopped working", "not functioning"],
                            ["Capture stopped"])
    # No capture is offered while the device does not work: the buttons
    # greyed, and neither a click on Capture nor Enter starts one.
    session.wait("the capture buttons greyed",
                 lambda: not offered(session, panel, CAPTURE_UNITS) and not offered(session, panel, BOTH_UNITS))
    session.shot("preview-failed-greyed")
    session.click(*panel_point(panel, CAPTURE_UNITS))
    session.key("Return")
    # The user chooses the device again (the Video check box off and on):
    # the live picture and the capture buttons come back.
    session.click(*panel_point(panel, VIDEO_CHECK_UNITS))
    session.wait("the capture buttons for sound alone", lambda: offered(session, panel, CAPTURE_UNITS))
    session.click(*panel_point(panel, VIDEO_CHECK_UNITS))
    session.wait("the capture buttons back",
                 lambda: offered(session, panel, CAPTURE_UNITS) and offered(session, panel, BOTH_UNITS))
    moving(session, video)
    session.shot("preview-failed-chosen-again")
    made = captures(session) - before
    if made:
        raise StepFailed("a capture was made while none was offered: %s" % sorted(made))
    return "the message said %r; no capture until the device was chosen again" % words


def capture_fails(session):
    """The card stops working two seconds into the capture."""
    before = captures(session)
    library = session.shot_quiet()
    panel, video = open_live(session)
    session.click(*panel_point(panel, CAPTURE_UNITS))
    words = failure_message(session, "capture-failed", ["Capture stopped because of an error", "not functioning"])
    new = steps.wait_while_shown(session, "the clip of what was captured", lambda: captures(session) - before,
                                 lambda: steps.sizes(captures(session)))
    path = sorted(new)[0]
    steps.wait_while_shown(session, "the clip at the end of the storyboard",
                           lambda: steps.colours_in(session.shot_quiet(), steps.cell(0)) >= 8)
    item = steps.State.view.library_item()
    item_box = (item[0] - 30, item[1] - 25, item[0] + 30, item[1] + 25)
    steps.wait_while_shown(session, "the clip in the library",
                           lambda: steps.difference(library, session.shot_quiet(), item_box) >= 50)
    session.wait("the capture buttons back", lambda: offered(session, panel, CAPTURE_UNITS))
    moving(session, video)
    session.shot("capture-failed-kept")
    streams = probe(path)
    kinds = sorted(stream.get("codec_type") for stream in streams)
    if kinds != ["audio", "video"]:
        raise StepFailed("the clip's streams are %s" % kinds)
    frames = int(next(s for s in streams if s.get("codec_type") == "video").get("nb_read_frames", 0))
    if frames < 5:
        raise StepFailed("the clip holds only %d frames" % frames)
    blocks = int(next(s for s in streams if s.get("codec_type") == "audio").get("nb_read_frames", 0))
    if blocks < 1:
        raise StepFailed("the clip holds no sound")
    return "the message said %r; %s kept: %d frames, %d blocks of sound" % (words, os.path.basename(path), frames,
                                                                            blocks)


def keys(session):
    """Captures stopped from the keyboard, each key twice in a row: every
    press of Escape or Space stops the capture running then."""
    panel, video = open_live(session)
    done = []
    for key in ("Escape", "Escape", "space", "space"):
        before = captures(session)
        session.click(*panel_point(panel, CAPTURE_UNITS))
        # The capture stream starts 1.5 s after the graph: frames written.
        session.wait("frames written", lambda: being_written(session) >= FRAMES_WRITTEN)
        session.key(key)
        session.wait("the capture stopped by %s (press %d)" % (key, len(done) + 1), lambda: captures(session) - before)
        session.wait("the capture offered again", lambda: offered(session, panel, CAPTURE_UNITS))
        done.append(key)
    session.shot("keys-done")
    return "a capture stopped by each of %s" % ", ".join(done)


# case: (how the simulated card fails, the drive)
FAULTS = {
    "preview-fails": ("fail-once", preview_fails),
    "capture-fails": ("fail-capture", capture_fails),
    "keys": ("", keys),
}


def close(session):
    """Closes the main window from the window manager; the storyboard has
    the new clip, so the program asks to save it: the user answers No, and
    the program ends with status 0."""
    steps.click_main_caption(session)
    session.key("alt+F4")
    question = session.wait("the question to save the storyboard",
                            lambda: session.window_titled(lambda name: name == "Kestrelon"), 30)
    session.shot("capture-save-question")
    x, y, width, height = session.geometry(question[0])
    # "No", the middle of the three buttons at the dialog's foot.
    session.click(x + width // 2, y + height - 27)
    status = session.end_program()
    if status != 0:
        raise StepFailed("the program ended with status %d" % status)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2])
    if len(sys.argv) > 3:
        return fault(program, out_dir, sys.argv[3])
    os.makedirs(out_dir, exist_ok=True)
    for old in glob.glob(os.path.join(out_dir, "ui-*capture-*")):
        os.remove(old)
    session = CaptureSession(program, out_dir)
    session.deadline = time.monotonic() + drive.scaled(LIMIT)
    original_shot = session.shot
    session.shot = lambda name: original_shot("capture-" + name if not name.startswith("capture-") else name)
    drive.write_settings(session, SETTINGS)
    def run():
        session.step = "start"
        session.start_x()
        steps.start(session)
        session.step = "capture"
        note = capture(session)
        session.step = "close"
        close(session)
        return note
    return drive.run_one(session, out_dir, "capture", run)


def fault(program, out_dir, case):
    """One short case (a failing card, the keys): a run of its own."""
    if case not in FAULTS:
        sys.exit("unknown case %r: %s" % (case, ", ".join(FAULTS)))
    if not drive.reader_present():
        return 77
    options, action = FAULTS[case]
    tag = "capture-" + case
    session = drive.tagged_session(CaptureSession, program, out_dir, tag, FAULT_LIMIT)
    session.options = options
    drive.write_settings(session, SETTINGS)

    def run():
        session.step = "start"
        session.start_x()
        steps.start(session)
        session.step = case
        return action(session)
    return drive.run_one(session, out_dir, tag, run)


if __name__ == "__main__":
    sys.exit(main())
