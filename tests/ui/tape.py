#!/usr/bin/env python3
"""The video output panel's DV tape output, driven by a user under Xvfb
with the openbox window manager and the simulated 1394 bus (a camcorder in
camera mode and a deck with a cassette, both NTSC, and a PAL deck with a
cassette): a DV clip (NTSC unless said) dropped on the strip and selected,
View > Output to Video, "DV camcorder or deck (record onto tape)" chosen in
the panel's list.

  refusal    Start with the camcorder, which cannot record in camera mode:
             a warning says so and nothing is sent (the status bar shows no
             sending); after Close, Play plays the preview, and in the
             audio mode too. Before Start, the DV transport's buttons that
             do nothing in camera mode (all but pause) look disabled: no
             white glyph, as on the deck's buttons that act.
  deck       the deck chosen in the DV transport's device list, Start: the
             movie goes onto the deck's tape, which the test reads back
             (the simulated bus writes each tape to a file) and finds to be
             the clip's frames in order, the first held while the deck
             started recording.
  pal        a PAL clip: as the DV transport finds the NTSC camcorder a
             warning says the device works with NTSC and the movie is PAL
             (its words read from the screen) and Start stays disabled
             (clicked, it sends nothing); the PAL deck chosen, Start records
             the movie onto its tape, read back as in `deck`.
  mismatch   the PAL deck chosen for the NTSC clip: a warning says the
             device works with PAL and the movie is NTSC (read from the
             screen), Start is disabled, and a click on it writes nothing to
             any tape.
  device-list
             the deck chosen in the DV transport's device list, which the
             paused deck greys: a click on the greyed list says in the
             status bar to press Stop for another device (read from the
             screen); after
             the transport's Stop the list opens and takes the camcorder
             again.
  transport  the DV transport as it takes the preview's place: never drawn
             over the preview's own transport, no black band, the device's
             name whole in its list.

usage: tape.py <program> <output folder or -> <case>
Ends with 0 when the case passes, 1 when it fails, 77 (skipped) when a
tool it needs is missing (tesseract for the warnings' words). Screenshots of a failed case land in the output
folder as ui-tape-<case>-*.png, with the program's output.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds): a case records a movie onto a tape and
# reads it back, or reads a warning's words, after it made its clip and
# reached the panel, which takes minutes on a busy machine; one answer of
# the program at most.
LIMIT = 400
ANSWER = 30
# Making the clip at most.
CLIP_LIMIT = 90

SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# The clips: four seconds of DV with a tone, each frame its own picture, by
# video standard: the picture's size and rate, its sampling, and the bytes
# of one DV frame.
CLIPS = {"ntsc": ("720x480", "30000/1001", "yuv411p", 120000),
         "pal": ("720x576", "25", "yuv420p", 144000)}
# The decks of the simulated bus by the standard of their tapes: their
# place in the DV transport's device list (after the camcorder, first) and
# their tapes' files.
DECKS = {"ntsc": (1, "0080880200000202.dv"), "pal": (2, "0080880400000404.dv")}
# The warnings of a video standard that differs between the movie and the
# device, by the device's standard.
STANDARD_WARNINGS = {
    "ntsc": "The DV device works with NTSC video (525 lines, 60 fields), but this movie is PAL. Produce the movie "
            "as NTSC DV to record it onto this device.",
    "pal": "The DV device works with PAL video (625 lines, 50 fields), but this movie is NTSC. Produce the movie "
           "as PAL DV to record it onto this device."}
# Letters of a warning the reader may get wrong (of some 140).
MISREAD = 8
# How long a click on a disabled Start is watched for anything it might do.
NOTHING_SENT = 4

# The View tab's menu: its "Output to Video" item below the menu's top edge.
OUTPUT_TO_VIDEO_ITEM = 171
# The video output panel, from its corner: the output list's drop button,
# its second entry once dropped, Start and Close.
OUTPUT_PANEL = {"list": (356, 46), "tape": (150, 77), "start": (431, 104), "close": (525, 104)}
# The DV transport, from the transport's corner (where the preview's own
# transport lies): its camera mode button (a red dot), its status pane, the
# face of its device list with the list's drop button at its right, and its
# size.
DV_CAMERA_BUTTON = (2, 54, 32, 80)
DV_STATUS_PANE = (74, 66, 168, 78)
DV_LIST_FACE = (180, 64, 324, 77)
DV_LIST_BUTTON_LEFT = 326
DV_PANEL = (345, 90)
# The DV transport's buttons from the transport's corner (22 x 33 each,
# five below its top) by their left edges, but pause, which camera mode
# keeps; the part of a button's face that holds its glyph.
DV_IDLE_BUTTONS = {"first frame": 4, "previous frame": 37, "play": 70, "stop": 173, "next frame": 206,
                   "last frame": 239}
DV_GLYPH = (3, 11, 19, 33)
# The preview's own transport: a part of its loop button that the DV
# transport leaves bare, and the whole transport's size.
PLAY_LOOP_PART = (313, 11, 328, 32)
TRANSPORT = (390, 112)
# The rows of the preview's transport that show the position (its time and
# slider), from its top.
POSITION_ROW = (34, 60)
# The status bar's first pane, from the view's left edge and the screen's foot.
STATUS_PANE = (70, -19, 310, -2)


class TapeSession(drive.Session):
    """The drive's session on the simulated devices, the tapes of the
    simulated decks written to files in its folder."""

    def x_env(self):
        env = super().x_env()
        env["KESTRELON_SIMULATED_TAPES"] = self.tapes()
        return env

    def tapes(self):
        folder = os.path.join(self.root, "tapes")
        os.makedirs(folder, exist_ok=True)
        return folder


def on_screen(rect, origin):
    """A rectangle given from `origin` on the screen, clipped to it."""
    left, top, right, bottom = rect
    return (max(0, origin[0] + left), max(0, origin[1] + top), min(layout.SCREEN[0], origin[0] + right),
            min(layout.SCREEN[1], origin[1] + bottom))


def transport_origin():
    return to_screen(State.view.transport_origin())


def status_pane():
    """The status bar's first pane: the status bar lies at the screen's
    foot (the main window reaches below it)."""
    left, top, right, bottom = STATUS_PANE
    return on_screen((left, top, right, bottom), (State.origin[0], layout.SCREEN[1]))


def same(a, b, rect):
    return steps.screen_difference(a, b, rect) == 0


def red_dot(shot):
    """Whether the DV transport's camera mode button (a red dot) shows."""
    left, top, right, bottom = on_screen(DV_CAMERA_BUTTON, transport_origin())
    red = sum(1 for y in range(top, bottom) for x in range(left, right)
              if (shot.pixel(x, y) >> 16) > 180 and (shot.pixel(x, y) >> 8 & 255) < 90 and (shot.pixel(x, y) & 255) < 90)
    return red >= 20


def text_columns(shot, rect):
    """The columns of `rect` that hold pixels unlike the rectangle's most
    common colour (its face): where text is drawn."""
    left, top, right, bottom = rect
    pixels = [shot.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]
    face = max(set(pixels), key=pixels.count)

    def unlike(p):
        return max(abs((p >> s & 255) - (face >> s & 255)) for s in (16, 8, 0)) > 60
    return [x for x in range(left, right) if any(unlike(shot.pixel(x, y)) for y in range(top, bottom))]


def lit_buttons(shot):
    """The DV transport's buttons (of DV_IDLE_BUTTONS) that show a white
    glyph, the face of a button that can be pressed."""
    ox, oy = transport_origin()
    left, top, right, bottom = DV_GLYPH
    lit = []
    for name, x in DV_IDLE_BUTTONS.items():
        white = sum(1 for yy in range(oy + top, oy + bottom) for xx in range(ox + x + left, ox + x + right)
                    if min(shot.pixel(xx, yy) >> 16, shot.pixel(xx, yy) >> 8 & 255, shot.pixel(xx, yy) & 255) > 200)
        if white >= 10:
            lit.append(name)
    return lit


def list_face(shot):
    return on_screen(DV_LIST_FACE, transport_origin())


def dv_transport_ready(session):
    """The DV transport found its devices: the camera button and a name in
    the device list show. Returns the screen then."""
    shot = session.shot_quiet()
    return shot if red_dot(shot) and len(text_columns(shot, list_face(shot))) >= 10 else None


def make_clip(folder, standard):
    size, rate, sampling, _ = CLIPS[standard]
    path = os.path.join(folder, "%s.avi" % standard)
    arguments = ["-f", "lavfi", "-i", "testsrc=size=%s:rate=%s:duration=4" % (size, rate),
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                 "-c:v", "dvvideo", "-pix_fmt", sampling, "-c:a", "pcm_s16le", "-ac", "2"]
    # Its encoding takes seconds of a core, many more on a busy machine.
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=drive.scaled(CLIP_LIMIT))
    return path


def prepare(session, standard="ntsc"):
    """The program started, the clip of `standard` dropped on the strip and
    selected, the preview showing it."""
    drive.write_settings(session, SETTINGS)
    session.start_x()
    clip = make_clip(session.media, standard)
    session.start_program()
    steps.find_main(session)
    view = State.view
    session.drop(State.main, [clip], to_screen(view.slot_centre(0)))
    session.wait("the dropped clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    session.click(*to_screen(view.slot_centre(0)))
    session.wait("the preview to show the clip", lambda: steps.colours_in(session.shot_quiet(), view.video_rect()) >= 8,
                 ANSWER)
    steps.wait_still(session, view.video_rect(), "the preview to hold still")
    return clip


def open_output_panel(session):
    """View > Output to Video: the panel that docks. Returns its corner."""
    known = {wid for wid, _ in session.windows()}
    x, y = to_screen(State.view.tab(2))
    session.click(x, y)
    menu = session.wait("the View menu", lambda: next((w for w, _ in session.windows() if w not in known), None),
                        ANSWER)
    mx, my, _, _ = session.geometry(menu)
    session.click(mx + 60, my + OUTPUT_TO_VIDEO_ITEM)
    panel = session.wait("the video output panel", lambda: steps.docked_panel(session, known | {menu}), ANSWER)
    px, py, _, _ = steps.wait_placed(session, panel, "the video output panel")
    time.sleep(0.5)
    return panel, (px, py)


def panel_point(corner, name):
    return corner[0] + OUTPUT_PANEL[name][0], corner[1] + OUTPUT_PANEL[name][1]


def choose_tape_output(session, corner):
    """The output list dropped and its tape entry clicked."""
    shown = session.shot_quiet()
    session.click(*panel_point(corner, "list"))
    below = (corner[0] + 10, corner[1] + 55, corner[0] + 370, corner[1] + 85)
    session.wait("the output list to drop", lambda: steps.screen_difference(shown, session.shot_quiet(), below) >= 20,
                 ANSWER)
    session.click(*panel_point(corner, "tape"))


def message_box(session):
    return session.window_titled(lambda name: name == "Kestrelon")


def wait_drawn(session, wid, what):
    """Waits until the window shows a picture that holds still (a window
    is mapped before the program has drawn it)."""
    x, y, width, height = session.geometry(wid)
    rect = on_screen((0, 0, width, height), (x, y))
    looks = [session.shot_quiet()]

    def drawn():
        time.sleep(0.3)
        looks.append(session.shot_quiet())
        return len(looks[-1].colours(*rect)) >= 8 and same(looks[-2], looks[-1], rect)
    session.wait("%s to be drawn" % what, drawn, ANSWER)


def warning_icon(shot, box):
    """Whether the message box shows the warning sign (yellow) rather than
    the information sign."""
    x, y, width, height = box
    yellow = sum(1 for yy in range(y, y + height) for xx in range(x, x + min(width, 120))
                 if (shot.pixel(xx, yy) >> 16) > 200 and (shot.pixel(xx, yy) >> 8 & 255) > 170
                 and (shot.pixel(xx, yy) & 255) < 80)
    return yellow >= 30


def play_acts(session, what):
    """Play on the preview's transport: the picture or the time under it
    (its position and slider, not the buttons, which the pointer lights)
    changes."""
    view = State.view
    ox, oy = view.transport_origin()
    regions = [view.video_rect(), (ox, oy + POSITION_ROW[0], ox + TRANSPORT[0], oy + POSITION_ROW[1])]
    watched = (regions[0][0], regions[0][1], regions[0][2], regions[1][3])
    still = steps.wait_still(session, watched, "the preview to hold still before Play (%s)" % what)
    session.click(*to_screen(view.transport("play")))

    def played():
        shot = session.shot_quiet()
        return any(steps.difference(still, shot, rect) >= 20 for rect in regions)
    try:
        session.wait("Play to play the preview (%s)" % what, played, ANSWER)
    except StepFailed as why:
        raise StepFailed("Play did nothing %s: %s" % (what, why))


# The cases ------------------------------------------------------------------------------------------------
def run_refusal(session):
    prepare(session)
    panel, corner = open_output_panel(session)
    choose_tape_output(session, corner)
    ready = session.wait("the DV transport to find its devices", lambda: dv_transport_ready(session), ANSWER)
    status = status_pane()
    # Camera mode: only pause and the mode buttons act. The transport has
    # stood once stop looks disabled; the other buttons then look so too.
    session.wait("the DV transport's stop to look disabled (camera mode)",
                 lambda: "stop" not in lit_buttons(session.shot_quiet()), ANSWER)
    problems = []
    try:
        session.wait("the DV transport's idle buttons to look disabled", lambda: not lit_buttons(session.shot_quiet()),
                     5)
    except StepFailed:
        problems.append("in camera mode the DV transport's %s look ready to press, yet do nothing" %
                        ", ".join(lit_buttons(session.shot_quiet())))
    session.shot("camcorder")
    session.click(*panel_point(corner, "start"))
    box = session.wait("the message that the camcorder cannot record", lambda: message_box(session), ANSWER)
    wait_drawn(session, box[0], "the message")
    time.sleep(1.0)
    shot = session.shot("refusal")
    # What the user sees wrong, all of it, before the case fails.
    if not warning_icon(shot, session.geometry(box[0])):
        problems.append("the refusal shows no warning sign")
    if not same(ready, shot, status):
        problems.append("the status bar shows the movie sent although the recording was refused")
    session.wait_focus(box[0], "the message")
    session.key("Return")
    session.wait("the message to close", lambda: not message_box(session), ANSWER)
    session.click(*panel_point(corner, "close"))
    session.wait("the video output panel to close", lambda: panel not in {w for w, _ in session.windows()}, ANSWER)
    for where in ("in the preview after the output panel closed", "in the audio mode"):
        if where == "in the audio mode":
            known = {wid for wid, _ in session.windows()}
            session.click(*steps.AUDIO_MODE_BUTTON)
            session.wait("the audio panel", lambda: steps.docked_panel(session, known), ANSWER)
        try:
            play_acts(session, where)
        except StepFailed as why:
            problems.append(str(why))
        session.shot("played")
        if not same(ready, session.shot_quiet(), status):
            problems.append("the status bar keeps a text %s" % where)
    if problems:
        raise StepFailed("; ".join(problems))
    return "the camcorder's refusal warned, sent nothing; Play played the preview and in the audio mode"


def tape_frames(path, frame_bytes):
    """The frames recorded onto a tape's file, in tape order."""
    data = open(path, "rb").read()
    frames = [data[i:i + frame_bytes] for i in range(0, len(data), frame_bytes)]
    return [f for f in frames if len(f) == frame_bytes and any(f[:4096])]


def frame_digests(path, demuxer=None):
    """ffmpeg's digest of each decoded picture of a file."""
    command = ["ffmpeg", "-v", "error"] + (["-f", demuxer] if demuxer else []) + ["-i", path, "-an", "-f",
                                                                                   "framemd5", "-"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=media.TOOL_LIMIT)
    if done.returncode != 0:
        raise StepFailed("ffmpeg cannot read %s: %s" % (os.path.basename(path), done.stderr.strip()[:300]))
    return [line.split(",")[-1].strip() for line in done.stdout.splitlines() if line and not line.startswith("#")]


def read_back(session, clip, tape, frame_bytes):
    """The tape's frames are the clip's, in order and each once, but for
    the first, which the stream holds until the deck records."""
    frames = tape_frames(tape, frame_bytes)
    recorded = os.path.join(session.root, "recorded.dv")
    with open(recorded, "wb") as out:
        out.write(b"".join(frames))
    on_tape = frame_digests(recorded, "dv")
    movie = frame_digests(clip)
    if not on_tape:
        raise StepFailed("nothing recorded onto the deck's tape")
    held = 0
    while held + 1 < len(on_tape) and on_tape[held + 1] == movie[0]:
        held += 1
    if on_tape[held:] != movie:
        places = [movie.index(d) if d in movie else -1 for d in on_tape]
        raise StepFailed("the tape holds frames %s of the clip's %d" % (places, len(movie)))
    # The sound: the clip's tone, as loud as in the clip.
    tape_volume, clip_volume = loudness(recorded, "dv"), loudness(clip)
    if abs(tape_volume - clip_volume) > 1.0:
        raise StepFailed("the tape's sound peaks at %.1f dB, the clip's at %.1f dB" % (tape_volume, clip_volume))
    return len(movie), held


def loudness(path, demuxer=None):
    """The peak of a file's sound in dB (ffmpeg's volumedetect)."""
    command = ["ffmpeg", "-hide_banner"] + (["-f", demuxer] if demuxer else []) + ["-i", path, "-vn", "-af",
                                                                                   "volumedetect", "-f", "null", "-"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=media.TOOL_LIMIT)
    for line in done.stderr.splitlines():
        if "max_volume:" in line:
            value = line.split("max_volume:")[1].split()[0]
            if value != "-inf":
                return float(value)
    raise StepFailed("no sound read from %s: %s" % (os.path.basename(path), done.stderr.strip()[-300:]))


def choose_deck(session, ready, standard):
    """The deck of `standard` chosen in the DV transport's device list, from
    the keyboard once the list dropped; the shown name changes."""
    face = list_face(ready)
    origin = transport_origin()
    session.click(origin[0] + DV_LIST_FACE[0] + 40, origin[1] + DV_LIST_FACE[1] + 6)
    dropped = (face[0], face[3] + 4, face[2], face[3] + 30)
    try:
        session.wait("the device list to drop", lambda: steps.screen_difference(ready, session.shot_quiet(),
                                                                                  dropped) >= 20, ANSWER)
    except StepFailed:
        raise StepFailed("the DV transport's device list does not open: no other device can be chosen")
    session.shot("devices")
    for _ in range(DECKS[standard][0]):
        session.key("Down")
    session.key("Return")
    session.wait("the deck's name in the device list",
                 lambda: not same(ready, session.shot_quiet(), face), ANSWER)


def warning_read(session, device_standard):
    """Waits for the warning that the movie's video standard is not the
    device's, judges its words and sign, and answers it with Enter. Returns
    the problems seen."""
    box = session.wait("the warning that the movie's video standard is not the device's",
                       lambda: message_box(session), ANSWER)
    wait_drawn(session, box[0], "the warning")
    shot = session.shot("warning")
    words = steps.box_words(session, box[0], "warning")
    compact = re.sub(r"\s+", "", words)
    wanted, other = (re.sub(r"\s+", "", STANDARD_WARNINGS[key])
                     for key in (device_standard, "pal" if device_standard == "ntsc" else "ntsc"))
    problems = []
    if steps.distance(compact, wanted) > MISREAD or steps.distance(compact, other) <= steps.distance(compact, wanted):
        problems.append("the warning does not say %r (it reads %r)" % (STANDARD_WARNINGS[device_standard], words))
    if not warning_icon(shot, session.geometry(box[0])):
        problems.append("the warning shows no warning sign")
    session.wait_focus(box[0], "the warning")
    session.key("Return")
    session.wait("the warning to close", lambda: not message_box(session), ANSWER)
    return problems


def start_sends_nothing(session, corner):
    """Start clicked while the standards differ: no message, nothing on the
    status bar, no tape written. Returns the problems seen."""
    status = status_pane()
    before = session.shot_quiet()
    session.click(*panel_point(corner, "start"))
    end = time.monotonic() + drive.scaled(NOTHING_SENT)
    problems = []
    while time.monotonic() < end and not problems:
        if message_box(session):
            session.shot("start-answered")
            problems.append("Start answered with a message: it was enabled")
        elif os.listdir(session.tapes()):
            problems.append("Start wrote %s although the standards differ" % ", ".join(os.listdir(session.tapes())))
        elif not same(before, session.shot_quiet(), status):
            session.shot("start-sending")
            problems.append("the status bar shows the movie being sent although the standards differ")
        time.sleep(0.2)
    return problems


def record(session, clip, corner, ready, standard):
    """Start on the chosen deck of `standard`: the recording shows its
    progress (the tape grows, the status bar counts) and ends with the
    status bar empty again; the tape is read back."""
    tape = os.path.join(session.tapes(), DECKS[standard][1])
    session.click(*panel_point(corner, "start"))
    status = status_pane()

    def ended():
        # The status bar empty again, and the tape no longer growing.
        size = steps.sizes([tape])
        if not size or not same(ready, session.shot_quiet(), status):
            return False
        time.sleep(1.5)
        return steps.sizes([tape]) == size
    session.wait("the recording to begin", lambda: os.path.exists(tape) or message_box(session), ANSWER)
    if message_box(session):
        session.shot("deck-refused")
        raise StepFailed("the deck refused to record")
    session.wait_progress("the recording to end", ended, lambda: (steps.sizes([tape]), session.screen_digest()))
    session.shot("recorded")
    return read_back(session, clip, tape, CLIPS[standard][3])


def run_deck(session):
    clip = prepare(session)
    panel, corner = open_output_panel(session)
    choose_tape_output(session, corner)
    ready = session.wait("the DV transport to find its devices", lambda: dv_transport_ready(session), ANSWER)
    choose_deck(session, ready, "ntsc")
    time.sleep(3)
    session.shot("deck")
    frames, held = record(session, clip, corner, ready, "ntsc")
    return "the deck chosen in the device list; its tape read back: the clip's %d frames in order (the first " \
           "held %d more times while the deck started)" % (frames, held)


# The DV transport's Stop button, from the transport's corner.
DV_STOP_BUTTON = (183, 17)


def run_device_list(session):
    prepare(session)
    panel, corner = open_output_panel(session)
    choose_tape_output(session, corner)
    ready = session.wait("the DV transport to find its devices", lambda: dv_transport_ready(session), ANSWER)
    choose_deck(session, ready, "ntsc")
    face = list_face(ready)
    # The paused deck greys the list: a click on it opens nothing.
    time.sleep(1)
    greyed = session.shot("deck-paused")
    origin = transport_origin()
    session.click(origin[0] + DV_LIST_FACE[0] + 40, origin[1] + DV_LIST_FACE[1] + 6)
    dropped = (face[0], face[3] + 4, face[2], face[3] + 30)
    status = status_pane()
    status = (status[0], status[1], layout.SCREEN[0] - 4, status[3])
    seen = {}

    def said():
        shot = session.shot_quiet()
        if not same(greyed, shot, dropped):
            return "dropped"
        seen["words"] = re.sub(r"\s+", "", steps.words_in(session, status, "status"))
        return "said" if steps.says(seen["words"], "PressStoptochooseanotherdevice") else None
    outcome = session.wait("the status bar to say why the device list is greyed", said, ANSWER)
    if outcome == "dropped":
        raise StepFailed("the device list of the paused deck dropped down; it was meant to stay greyed until Stop")
    session.key("Escape")
    session.click(origin[0] + DV_STOP_BUTTON[0], origin[1] + DV_STOP_BUTTON[1])
    time.sleep(1)
    stopped = session.shot_quiet()
    session.click(origin[0] + DV_LIST_FACE[0] + 40, origin[1] + DV_LIST_FACE[1] + 6)
    try:
        session.wait("the device list to drop after Stop",
                     lambda: steps.screen_difference(stopped, session.shot_quiet(), dropped) >= 20, ANSWER)
    except StepFailed:
        raise StepFailed("after Stop the DV transport's device list still does not open")
    session.key("Up")
    session.key("Return")
    session.wait("the camcorder's name in the device list", lambda: not same(stopped, session.shot_quiet(), face),
                 ANSWER)
    return "the greyed list of the paused deck said %r; after Stop it took the camcorder again" % seen["words"]


def run_pal(session):
    clip = prepare(session, "pal")
    panel, corner = open_output_panel(session)
    choose_tape_output(session, corner)
    # The camcorder, found first, works with NTSC.
    problems = warning_read(session, "ntsc")
    ready = session.wait("the DV transport to find its devices", lambda: dv_transport_ready(session), ANSWER)
    problems += start_sends_nothing(session, corner)
    if problems:
        raise StepFailed("; ".join(problems))
    choose_deck(session, ready, "pal")
    time.sleep(3)
    session.shot("pal-deck")
    if message_box(session):
        session.shot("pal-deck-warned")
        raise StepFailed("a warning came for the PAL deck and the PAL movie")
    frames, held = record(session, clip, corner, ready, "pal")
    return "the NTSC camcorder warned of in its words, Start sent nothing; the PAL deck chosen, its tape read " \
           "back: the clip's %d frames in order (the first held %d more times)" % (frames, held)


def run_mismatch(session):
    prepare(session)
    panel, corner = open_output_panel(session)
    choose_tape_output(session, corner)
    ready = session.wait("the DV transport to find its devices", lambda: dv_transport_ready(session), ANSWER)
    if message_box(session):
        session.shot("camcorder-warned")
        raise StepFailed("a warning came for the NTSC camcorder and the NTSC movie")
    choose_deck(session, ready, "pal")
    problems = warning_read(session, "pal")
    time.sleep(1)
    problems += start_sends_nothing(session, corner)
    if problems:
        raise StepFailed("; ".join(problems))
    return "the PAL deck warned of in its words; Start sent nothing, no tape written"


def run_transport(session):
    prepare(session)
    panel, corner = open_output_panel(session)
    origin = transport_origin()
    loop = on_screen(PLAY_LOOP_PART, origin)
    before = session.shot_quiet()
    choose_tape_output(session, corner)
    # Every look until the DV transport has found its devices.
    looks = []
    end = time.monotonic() + drive.scaled(ANSWER)
    while time.monotonic() < end:
        shot = session.shot_quiet()
        looks.append(shot)
        if red_dot(shot) and len(text_columns(shot, list_face(shot))) >= 10:
            break
    else:
        raise StepFailed("the DV transport did not find its devices")
    time.sleep(1)
    final = session.shot("dv-transport")
    # Drawn over the preview's: the DV transport's status shows while the
    # preview's transport is still there around it.
    status = on_screen(DV_STATUS_PANE, origin)
    mixed = [i for i, shot in enumerate(looks) if not same(before, shot, status) and same(before, shot, loop)]
    problems = []
    if mixed:
        looks[mixed[0]].save_png(os.path.join(session.out_dir, "ui-tape-transport-mixed.png"))
        problems.append("the DV transport was drawn over the preview's own in %d of %d looks" % (len(mixed),
                                                                                                 len(looks)))
    around = on_screen((0, 0) + TRANSPORT, origin)
    black = [(x, y) for y in range(around[1], around[3]) for x in range(around[0], around[2])
             if final.pixel(x, y) == 0 and (x - origin[0] >= DV_PANEL[0] or y - origin[1] >= DV_PANEL[1])]
    if black:
        problems.append("%d black pixels around the DV transport, from %s" % (len(black), black[0]))
    text = text_columns(final, list_face(final))
    if max(text) > origin[0] + DV_LIST_BUTTON_LEFT - 6:
        problems.append("the device's name runs into the list's button (cut): text up to x %d" % max(text))
    if problems:
        raise StepFailed("; ".join(problems))
    return "%d looks while the DV transport came: never over the preview's; no black; the name whole" % len(looks)


CASES = {"refusal": run_refusal, "deck": run_deck, "pal": run_pal, "mismatch": run_mismatch,
         "transport": run_transport, "device-list": run_device_list}
# The cases that read a warning's words from the screen.
READING = {"pal", "mismatch", "device-list"}


def main():
    return drive.case_main(__doc__, CASES, "tape", lambda session, case: CASES[case](session), LIMIT,
                           session_class=TapeSession, reads=lambda case: case in READING)


if __name__ == "__main__":
    sys.exit(main())
