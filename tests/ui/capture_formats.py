#!/usr/bin/env python3
"""What the capture mode's settings make of a capture, as a user meets it,
on the simulated capture card, sound input and CD drive, under Xvfb with
the openbox window manager, driven by X input alone and judged on the
captured files (ffprobe) and on what the user sees.

The kinds:

  compressed-twice  the "Motion-JPEG 640 x 480" video template chosen in
                    the settings sheet, two captures in a row: each is a
                    640 x 480 Motion-JPEG clip with sound, no message comes
                    between them, no stray video window opens beside the
                    program's, and the live picture goes on in the preview
                    area after them
  compressor        a new video template made in the sheet with the
                    compression dialog's first compressor (the list's item
                    after "No compression"): the capture made with it is
                    compressed, not full frames
  cd-start          "Control the CD player" and "Start the CD when the
                    capture starts" set, a disc in the drive: a sound
                    capture starts the disc, whose position runs on the CD
                    panel while the capture records

usage: capture_formats.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-capture_formats-<kind>-*.png, with the program's output.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import capture_settings  # noqa: E402
import drive  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# The user's settings: no reminders at the start, the clip to the library
# and the storyboard, no question before a capture.
SETTINGS = capture_settings.SETTINGS + capture.SETTINGS[capture.SETTINGS.index("[Software\\QOR\\KESTRELON]"):]

# The panel's buttons in its dialog units: Audio Only.
AUDIO_ONLY_UNITS = (191, 37)
# The sheet's tabs and its video template list, from the sheet's corner;
# the list's items drop below it, one row apart.
DEVICES_TAB = (42, 46)
VIDEO_TEMPLATES_TAB = (123, 46)
TEMPLATE_LIST = (503, 80)
TEMPLATE_ROW = 13
FIRST_TEMPLATE = (245, 98)
NEW_TEMPLATE = (86, 200)
# The template wizard, from its corner: Next and Finish share a place, and
# the AVI page's Compression... button.
WIZARD = "New Video Template"
NEXT = (383, 301)
COMPRESSION = (442, 219)
COMPRESSION_DIALOG = "Video Compression"
# The device page: the CD player's two check boxes.
CD_CONTROL = (47, 321)
CD_AUTO_START = (67, 344)


def panel(session):
    return capture_settings.open_panel(session)


def capture_once(session, where, button, seconds=3.0):
    """A capture from `button` of about `seconds`, stopped by a second
    click; gives the new clip once it is whole."""
    before = capture.captures(session) | waves(session)
    point = capture.panel_point(where, button)
    session.click(*point)
    session.wait("frames or sound written, or a message",
                 lambda: capture.being_written(session) > 0 or written(session, before) or steps.message_box(session),
                 ANSWER)
    box = steps.message_box(session)
    if box:
        raise StepFailed("the capture started with a message: %r" % steps.box_words(session, box[0], "message"))
    time.sleep(seconds)
    session.click(*point)
    new = steps.wait_while_shown(session, "the captured file",
                                 lambda: (capture.captures(session) | waves(session)) - before,
                                 lambda: steps.sizes(capture.captures(session) | waves(session)))
    session.wait("the capture offered again", lambda: capture.offered(session, where, button), ANSWER)
    return sorted(new)[0]


def waves(session):
    return {os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
            if name.startswith("Capture_") and name.lower().endswith(".wav")}


def written(session, before):
    return bool(waves(session) - before)


def stray_windows(session):
    """Video windows of the program lying beside its own windows."""
    return [name for _, name in session.windows() if name == "ActiveMovie Window"]


def choose_template(session, where, row):
    """The video template of the list's row `row` chosen in the sheet."""
    sheet, corner = capture_settings.open_sheet(session, where)
    session.click(*capture_settings.at(corner, VIDEO_TEMPLATES_TAB))
    time.sleep(1.0)
    shown = session.shot_quiet()
    session.click(*capture_settings.at(corner, TEMPLATE_LIST))
    x, y = capture_settings.at(corner, FIRST_TEMPLATE)
    session.wait("the template list to drop",
                 lambda: steps.screen_difference(shown, session.shot_quiet(), (x - 100, y - 5, x + 100, y + 40)) >= 20,
                 ANSWER)
    session.click(x, y + TEMPLATE_ROW * row)
    time.sleep(1.0)
    session.shot("template-chosen")
    capture_settings.close_sheet(session, sheet, corner)


def compressed_twice(session):
    where = panel(session)
    video = steps.region_on_screen(steps.State.view.video_rect())
    choose_template(session, where, 1)
    clips = []
    for take in (1, 2):
        path = capture_once(session, where, capture.CAPTURE_UNITS)
        session.shot("take-%d" % take)
        box = steps.message_box(session)
        if box:
            words = steps.box_words(session, box[0], "take-%d-message" % take)
            raise StepFailed("after capture %d a message says %r" % (take, words))
        streams = capture.probe(path)
        picture = [s for s in streams if s.get("codec_type") == "video"]
        if not picture or picture[0].get("codec_name") != "mjpeg" or \
                (picture[0].get("width"), picture[0].get("height")) != (640, 480):
            raise StepFailed("capture %d (%s) holds %s, not 640 x 480 Motion-JPEG" %
                             (take, os.path.basename(path), [(s.get("codec_name"), s.get("width"), s.get("height"))
                                                            for s in streams]))
        if int(picture[0].get("nb_read_frames", 0)) < 20:
            raise StepFailed("capture %d holds only %s frames" % (take, picture[0].get("nb_read_frames")))
        if "audio" not in [s.get("codec_type") for s in streams]:
            raise StepFailed("capture %d holds no sound" % take)
        clips.append(os.path.basename(path))
    stray = stray_windows(session)
    if stray:
        raise StepFailed("after two captures %d video windows of their own lie beside the program's" % len(stray))
    capture.moving(session, video)
    return "two Motion-JPEG 640 x 480 captures in a row: %s; the live picture runs on in the preview" % ", ".join(clips)


def compressor(session):
    where = panel(session)
    sheet, corner = capture_settings.open_sheet(session, where)
    session.click(*capture_settings.at(corner, VIDEO_TEMPLATES_TAB))
    time.sleep(1.0)
    session.click(*capture_settings.at(corner, NEW_TEMPLATE))
    wizard = session.wait("the template wizard", lambda: session.window_titled(lambda n: n == WIZARD), ANSWER)[0]
    session.wait_focus(wizard, "the template wizard")
    origin = steps.wait_placed(session, wizard, "the template wizard")
    session.type("Compressed")
    session.click(*capture_settings.at(origin, NEXT))
    time.sleep(1.5)
    session.click(*capture_settings.at(origin, COMPRESSION))
    dialog = session.wait("the compression dialog",
                          lambda: session.window_titled(lambda n: n == COMPRESSION_DIALOG), ANSWER)[0]
    session.wait_focus(dialog, "the compression dialog")
    # The compressor list has the keyboard: the item after "No compression".
    session.key("Down")
    time.sleep(1.0)
    session.shot("compressor-chosen")
    session.key("Return")
    session.wait("the compression dialog to close",
                 lambda: not session.window_titled(lambda n: n == COMPRESSION_DIALOG), ANSWER)
    session.shot("compression-set")
    session.click(*capture_settings.at(origin, NEXT))
    session.wait("the wizard to finish", lambda: not session.window_titled(lambda n: n == WIZARD), ANSWER)
    capture_settings.close_sheet(session, sheet, corner)
    path = capture_once(session, where, capture.CAPTURE_UNITS)
    streams = capture.probe(path)
    picture = [s for s in streams if s.get("codec_type") == "video"]
    if not picture:
        raise StepFailed("%s holds no picture" % os.path.basename(path))
    if picture[0].get("codec_name") == "rawvideo":
        raise StepFailed("the template with the dialog's first compressor captured full frames (%s %s)" %
                         (picture[0].get("codec_tag_string"), os.path.basename(path)))
    return "the compression dialog's first compressor captured %s (%s)" % (picture[0].get("codec_name"),
                                                                          os.path.basename(path))


def cd_start(session):
    where = panel(session)
    sheet, corner = capture_settings.open_sheet(session, where)
    session.click(*capture_settings.at(corner, DEVICES_TAB))
    time.sleep(1.0)
    session.click(*capture_settings.at(corner, CD_CONTROL))
    time.sleep(0.5)
    session.click(*capture_settings.at(corner, CD_AUTO_START))
    time.sleep(0.5)
    session.shot("cd-checked")
    capture_settings.close_sheet(session, sheet, corner)
    # The CD panel below the preview: its position line (the time and the
    # position slider).
    left, _, right, bottom = steps.region_on_screen(steps.State.view.video_rect())
    transport = (left, bottom + 28, right, bottom + 52)
    session.wait("the CD panel with the disc", lambda: len(session.shot_quiet().colours(*transport)) >= 4, ANSWER)
    time.sleep(2.0)
    session.shot("cd-panel")
    button = capture.panel_point(where, AUDIO_ONLY_UNITS)
    # The disc at rest; the panel is watched from the click on.
    rest = session.shot_quiet()
    played = []

    def running():
        if steps.screen_difference(rest, session.shot_quiet(), transport) >= 10:
            played.append(True)
        return bool(played)
    session.click(*button)
    try:
        session.wait("the disc's position to run on the CD panel", running, 15)
    finally:
        session.shot("cd-capturing")
        session.click(*button)
    session.wait("the capture offered again", lambda: capture.offered(session, where, AUDIO_ONLY_UNITS), ANSWER)
    return "the capture started the disc: its position ran on the CD panel"


KINDS = {"compressed-twice": compressed_twice, "compressor": compressor, "cd-start": cd_start}


def run(session, kind):
    # Tracks long enough that the disc still plays while a busy machine
    # starts the capture.
    media.make_cd(session.media, 10)
    steps.start_editing(session, SETTINGS)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "capture_formats", run,
                           LIMIT, session_class=capture_settings.CaptureSession, reads=True)


if __name__ == "__main__":
    sys.exit(main())
