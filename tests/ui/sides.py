#!/usr/bin/env python3
"""The sides of the editing screen a user meets less often, in the real
program under Xvfb with the openbox window manager, driven by X input
alone, each judged on what the user sees (pixels, windows), hears (the X
server's bell) or gets (a file).

The kinds:

  scene-detection  Detect Scenes on a library clip: the dialog opens with
                   its transport, position slider, "Detect scenes" button
                   and sensitivity slider drawn (as they stay after a click
                   on Automatic); a detection of a 25 frames-per-second
                   clip cut at 4, 8 and 12 s lists four scenes, and the
                   second one's start reads as the start of its first
                   frame, 00:04.000 (a scene renamed to that text shows the
                   same two lines); a blank name at the rename is refused
                   with the desktop's beep
  scene-frames     the scenes detected in a clip whose frames carry their
                   numbers, kept by OK: the library shows each scene with
                   its own first picture, and a movie of scenes 1 and 2
                   holds every frame of them (read back with ffmpeg)
  scene-keys       the scene detector from the keyboard: Tab reaches the
                   sensitivity's step button and "Detect scenes", Space
                   moves the one and runs the other, and Enter after the
                   run closes the dialog
  beep             Alt and a letter that opens no menu tab, at the main
                   window: the desktop's beep sounds (the X server's bell
                   rings), once for each
  missing-file     a storyboard whose clip went missing, kept so at the
                   Missing Media question: no note says the file is shorter
                   than its scene, and the scene keeps its length when the
                   storyboard is saved again; the clip put back shorter: the
                   note comes and the scene is cut to the clip
  strip-end        six scenes on the strip at 1024 x 768: the film's end
                   (its tail and its last piece) is drawn whole or not at
                   all, never cut at the strip's right edge

usage: sides.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-sides-<kind>-*.png, with the program's output.
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# No reminder about removable drives, and no splash: a box titled as the
# program while a storyboard opens is a note.
SETTINGS = acts.SETTINGS + '''"ShowScreenSplash"=dword:00000000
'''

# The clip the scenes are found in: 16 s at 25 frames per second, a new
# picture at exactly 4, 8 and 12 s.
CUT_AT = (4, 8, 12)
CUTS_CLIP = ("cuts.avi", [
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4",
    "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=4",
    "-f", "lavfi", "-i", "mandelbrot=size=320x240:rate=25",
    "-f", "lavfi", "-i", "color=c=blue:size=320x240:rate=25:duration=4",
    "-filter_complex", "[2]trim=duration=4,setpts=PTS-STARTPTS[m];[0][1][m][3]concat=n=4:v=1:a=0,format=yuv420p[v]",
    "-map", "[v]", "-c:v", "mjpeg", "-q:v", "3", "-an"])
# What the list shows as the second scene's start: where its first frame
# (4.00 to 4.04 s) starts.
SECOND_START = "00:04.000"

# A clip of 260 frames at the NTSC rate (what the DV template produces),
# cut at frames 77 and 181: red, green, then blue, each frame's number
# written below in nine black or white blocks (bit 0 on the left).
NTSC_CUTS = (77, 181)
# Each scene's colour over the picture above the numbers, then the nine
# blocks, white where the frame number's bit is set (drawn boxes: cheap to
# make on a busy machine).
_SCENE_BOXES = ["drawbox=x=0:y=0:w=320:h=200:color=0x%s:t=fill:enable='%s'" % box for box in (
    ("C82828", "lt(n,%d)" % NTSC_CUTS[0]), ("1EB432", "between(n,%d,%d)" % (NTSC_CUTS[0], NTSC_CUTS[1] - 1)),
    ("283CC8", "gte(n,%d)" % NTSC_CUTS[1]))]
BIT_BOXES = ["drawbox=x=%d:y=200:w=32:h=32:color=white:t=fill:enable='mod(floor(n/%d),2)'" % (16 + 32 * bit, 1 << bit)
              for bit in range(9)]
NUMBERED_CLIP = ("numbered.avi", [
    "-f", "lavfi", "-i", "color=c=black:size=320x240:rate=30000/1001", "-vf", ",".join(_SCENE_BOXES + BIT_BOXES),
    "-frames:v", "260", "-c:v", "mjpeg", "-q:v", "2", "-an"])
# The scenes' colours (red, green, blue), told apart by their strongest
# component.
SCENE_COLOURS = ("red", "green", "blue")

# The library's context menu: Detect Scenes..., from the menu's corner.
DETECT_SCENES = (40, 71)


def dialog_point(x, y):
    """A point of the scene detector's template (dialog units) in pixels
    from the dialog window's corner (its caption included)."""
    return 3 + x * 7 // 4, 24 + y * 13 // 8


def dialog_rect(x, y, width, height):
    left, top = dialog_point(x, y)
    right, bottom = dialog_point(x + width, y + height)
    return left, top, right, bottom


# The scene detector's places, from its template: the transport panel, the
# sensitivity slider (with its step buttons), the Automatic radio button,
# the list, the Rename button and OK.
PANEL = dialog_rect(6, 90, 158, 66)
SENSITIVITY = dialog_rect(70, 171, 94, 16)
AUTOMATIC = dialog_point(8, 162)
SCENE_LIST = dialog_rect(172, 8, 234, 118)
RENAME = dialog_point(319, 151)
OK_BUTTON = dialog_rect(292, 194, 54, 14)
# The "Detect scenes" button, from the panel's corner (its table row).
DETECT_BUTTON = (13 + 104, 80 + 10)
# The list's items in its first row: 96 pixels apart, the first thumbnail's
# middle 50 pixels from the list's corner; the item's two lines of text
# below its thumbnail.
ITEM_PITCH = 96
FIRST_ITEM = (51, 34)
ITEM_TEXT = (-46, 30, 46, 60)


class BellEar:
    """Hears the X server's keyboard bell as any client does: the XKB
    extension's bell notices, counted on a connection of its own."""

    XKB_USE_CORE_KBD = 0x100
    XKB_BELL_NOTIFY_MASK = 1 << 8
    XKB_BELL_NOTIFY = 8

    def __init__(self, display):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x = self._x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XkbQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 5
        x.XkbSelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._dpy = x.XOpenDisplay(display.encode())
        if not self._dpy:
            raise StepFailed("cannot open the display %s to hear its bell" % display)
        opcode, self._event, error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        major, minor = ctypes.c_int(1), ctypes.c_int(0)
        if not x.XkbQueryExtension(self._dpy, ctypes.byref(opcode), ctypes.byref(self._event), ctypes.byref(error),
                                   ctypes.byref(major), ctypes.byref(minor)):
            raise StepFailed("the X server has no XKB extension to tell of its bell")
        x.XkbSelectEvents(self._dpy, self.XKB_USE_CORE_KBD, self.XKB_BELL_NOTIFY_MASK, self.XKB_BELL_NOTIFY_MASK)
        x.XSync(self._dpy, 0)
        self.rung = 0

    def heard(self):
        """The bells rung since the ear was made."""
        self._x.XSync(self._dpy, 0)
        event = ctypes.create_string_buffer(192)
        while self._x.XPending(self._dpy):
            self._x.XNextEvent(self._dpy, event)
            kind = int.from_bytes(event.raw[0:4], sys.byteorder)
            # XkbAnyEvent: type, serial, send_event, display, time, xkb_type.
            xkb_type = int.from_bytes(event.raw[40:44], sys.byteorder)
            if kind == self._event.value and xkb_type == self.XKB_BELL_NOTIFY:
                self.rung += 1
        return self.rung

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None


def bells_after(session, ear, act, what, expected=1):
    """Does `act` and waits until the bell rang `expected` times more."""
    before = ear.heard()
    act()
    session.wait("the beep %s" % what, lambda: ear.heard() >= before + expected, ANSWER)
    time.sleep(0.5)
    if ear.heard() != before + expected:
        raise StepFailed("the bell rang %d times %s, not %d" % (ear.heard() - before, what, expected))


def make_clip(session, clip):
    name, arguments = clip
    path = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=media.TOOL_LIMIT)
    return path


def on_dialog(rect, origin):
    return layout.offset(rect, *origin)


def wait_same(session, rect, what):
    """The screen's `rect` (screen coordinates) once it holds still."""
    looks = [session.shot_quiet()]

    def still():
        time.sleep(0.5)
        looks.append(session.shot_quiet())
        return looks[-1] if steps.screen_difference(looks[-2], looks[-1], rect) == 0 else None
    return session.wait(what, still, ANSWER)


def commonest(shot, rect):
    left, top, right, bottom = rect
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            counts[shot.pixel(x, y)] = counts.get(shot.pixel(x, y), 0) + 1
    return max(counts, key=counts.get)


def text_rows(shot, rect):
    """The lines of a selected list item's text in `rect` (screen
    coordinates), as runs of rows [(top, bottom)], and the columns they
    were looked for in (left, right): inside the item's highlight (what
    differs from the list's own colour), less its focus frame, the rows
    with pixels other than the highlight's colour."""
    left, top, right, bottom = rect
    list_ground = commonest(shot, rect)
    marked = [(x, y) for y in range(top, bottom) for x in range(left, right) if shot.pixel(x, y) != list_ground]
    if not marked:
        return [], (left, right)
    left, right = min(x for x, _ in marked) + 2, max(x for x, _ in marked) - 1
    top, bottom = min(y for _, y in marked) + 2, max(y for _, y in marked) - 1
    if left >= right or top >= bottom:
        return [], (left, right)
    ground = commonest(shot, (left, top, right, bottom))
    inked = [y for y in range(top, bottom) if any(shot.pixel(x, y) != ground for x in range(left, right))]
    runs = []
    for y in inked:
        if runs and y == runs[-1][1]:
            runs[-1][1] = y + 1
        else:
            runs.append([y, y + 1])
    return [tuple(run) for run in runs], (left, right)


def open_scene_detection(session, clip):
    acts.import_into_library(session, clip)
    screen = acts.Screen(session)
    session.click(*to_screen(State.view.library_item(0)), button=3)
    menu = screen.wait_new("the library's context menu")
    x, y, _, _ = session.geometry(menu)
    session.click(x + DETECT_SCENES[0], y + DETECT_SCENES[1])
    screen.wait_gone(menu, "the context menu to close")
    dialog = session.wait("the scene detection dialog", lambda: session.window_titled(
        lambda name: name.startswith("Scene Detection")), ANSWER)[0]
    session.wait_focus(dialog, "the scene detection dialog")
    x, y, _, _ = steps.wait_placed(session, dialog, "the scene detection dialog")
    return dialog, (x, y)


def controls_drawn(session, origin):
    """The panel and the sensitivity slider as the dialog opened, and as they
    are after a click on Automatic (the mode it opened in): the same, and
    drawn."""
    panel, slider = on_dialog(PANEL, origin), on_dialog(SENSITIVITY, origin)
    opened = wait_same(session, panel[:2] + slider[2:], "the scene detection dialog to settle")
    session.shot("opened")
    session.click(origin[0] + AUTOMATIC[0] + 5, origin[1] + AUTOMATIC[1] + 5)
    clicked = wait_same(session, panel[:2] + slider[2:], "the dialog to settle after a click on Automatic")
    for name, rect, least in (("transport panel", panel, 24), ("sensitivity slider", slider, 8)):
        changed = steps.screen_difference(opened, clicked, rect)
        if changed > 20:
            session.shot("after-automatic")
            raise StepFailed("the %s was drawn only after a click on Automatic (%d pixels came)" % (name, changed))
        colours = len(opened.colours(*rect))
        if colours < least:
            raise StepFailed("the %s shows %d colours as the dialog opens: not drawn" % (name, colours))


def detect(session, origin, scenes=4, press=None):
    """Detect scenes (a click on the button, or `press`); waits until the
    list holds `scenes` scenes and OK looks as it did before (enabled again:
    the run ended)."""
    ok = on_dialog(OK_BUTTON, origin)
    before = session.shot_quiet()
    panel = on_dialog(PANEL, origin)
    if press:
        press()
    else:
        session.click(panel[0] + DETECT_BUTTON[0], panel[1] + DETECT_BUTTON[1])
    items = [item_text(origin, i) for i in range(scenes)]

    def ended():
        shot = session.shot_quiet()
        return (all(len(shot.colours(*rect)) > 1 for rect in items) and
                steps.screen_difference(before, shot, ok) == 0)
    steps.wait_while_shown(session, "the detection to find %d scenes and end" % scenes, ended)
    session.shot("detected")


def item_text(origin, index):
    left, top, _, _ = on_dialog(SCENE_LIST, origin)
    x, y = left + FIRST_ITEM[0] + ITEM_PITCH * index, top + FIRST_ITEM[1]
    return x + ITEM_TEXT[0], y + ITEM_TEXT[1], x + ITEM_TEXT[2], y + ITEM_TEXT[3]


def scene_name_dialog(session, origin):
    screen = acts.Screen(session)
    session.click(origin[0] + RENAME[0], origin[1] + RENAME[1])
    dialog = screen.wait_new("the scene name dialog")
    session.wait_focus(dialog, "the scene name dialog")
    return screen, dialog


def second_start(session, origin, ear):
    """Scene 2 renamed: first to blanks, which the dialog refuses with the
    beep; then to the start the list should show: its two lines read the
    same."""
    left, top, _, _ = on_dialog(SCENE_LIST, origin)
    session.click(left + FIRST_ITEM[0] + ITEM_PITCH, top + FIRST_ITEM[1])
    time.sleep(0.5)
    screen, dialog = scene_name_dialog(session, origin)
    session.key("ctrl+a")
    session.type("   ")
    bells_after(session, ear, lambda: session.key("Return"), "at Enter on a blank scene name")
    if dialog not in {wid for wid, _ in session.windows()}:
        raise StepFailed("the scene name dialog took a blank name")
    session.key("ctrl+a")
    session.type(SECOND_START)
    session.key("Return")
    screen.wait_gone(dialog, "the scene name dialog to close")
    rect = item_text(origin, 1)
    shot = wait_same(session, rect, "the renamed scene's text")
    session.shot("renamed")
    lines, (left, right) = text_rows(shot, rect)
    if len(lines) != 2:
        raise StepFailed("the renamed scene shows %d lines of text, not its name and its start" % len(lines))
    (a, a_end), (b, b_end) = lines
    name = [[shot.pixel(x, y) for x in range(left, right)] for y in range(a, a_end)]
    start = [[shot.pixel(x, y) for x in range(left, right)] for y in range(b, b_end)]
    if name != start:
        raise StepFailed("scene 2, cut at 4 s, shows a start other than %s (its name, typed so, reads otherwise)"
                         % SECOND_START)


def scene_detection(session):
    clip = make_clip(session, CUTS_CLIP)
    dialog, origin = open_scene_detection(session, clip)
    controls_drawn(session, origin)
    detect(session, origin)
    ear = BellEar(session.display)
    try:
        second_start(session, origin, ear)
    finally:
        ear.close()
    session.key("Escape")
    session.wait("the scene detection dialog to close",
                 lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    return "the dialog opened with its controls drawn; four scenes found, the second starting at %s; a blank " \
        "name refused with the beep" % SECOND_START


def colour_name(pixel):
    """The strongest component of a 0xRRGGBB pixel, by name."""
    components = (pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF)
    return SCENE_COLOURS[max(range(3), key=lambda i: components[i])]


def frame_numbers(path):
    """The number written in each frame of the movie at `path`, read back
    with ffmpeg at the clip's size."""
    width, height = 320, 240
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=%d:%d" % (width, height), "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True,
                         timeout=media.TOOL_LIMIT).stdout
    size = width * height * 3
    numbers = []
    for start in range(0, len(raw) - size + 1, size):
        frame = raw[start:start + size]
        number = 0
        for bit in range(9):
            at = (216 * width + 32 + 32 * bit) * 3
            if sum(frame[at:at + 3]) > 3 * 128:
                number |= 1 << bit
        numbers.append(number)
    return numbers


def open_scenes(session):
    """The library's video opened on its scenes (its context menu's Open
    Scenes, by its letter); the screen once the scenes show."""
    screen = acts.Screen(session)
    session.click(*to_screen(State.view.library_item(0)), button=3)
    menu = screen.wait_new("the library's context menu")
    session.key("o")
    screen.wait_gone(menu, "the context menu to close")
    # The sub-level shows the way up, the video, then its scenes.
    return wait_same(session, steps.region_on_screen(State.view.library()), "the video's scenes")


def scene_frames(session):
    """Scenes detected in a numbered clip, kept by OK: the library shows each
    with its own first picture; scenes 1 and 2 on the strip produce a movie
    of exactly the clip's frames 0 to 180 (none lost at a scene's end)."""
    clip = make_clip(session, NUMBERED_CLIP)
    dialog, origin = open_scene_detection(session, clip)
    detect(session, origin, scenes=3)
    ok = on_dialog(OK_BUTTON, origin)
    session.click((ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2)
    session.wait("the scene detection dialog to close",
                 lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    shot = open_scenes(session)
    session.shot("scenes")
    shown = []
    for scene in range(3):
        x, y = to_screen(State.view.library_item(2 + scene))
        shown.append(colour_name(shot.pixel(x, y - 10)))
    if shown != list(SCENE_COLOURS):
        raise StepFailed("the library shows its three scenes' pictures as %s, not %s (each its own first frame)" %
                         (", ".join(shown), ", ".join(SCENE_COLOURS)))
    view = State.view
    for slot, scene in enumerate((2, 3)):
        before = session.shot_quiet()
        session.drag(to_screen(view.library_item(scene)), to_screen(view.slot_centre(2 * slot)))
        steps.wait_for_change(session, before, steps.cell(2 * slot), "scene %d on the strip" % (scene - 1),
                              least=30, limit=ANSWER)
    end = NTSC_CUTS[1]
    produced = steps.produce(session, "dv", end * 1001 / 30000)
    numbers = frame_numbers(steps.movie_path(session, "dv"))
    if numbers != list(range(end)):
        lost = sorted(set(range(end)) - set(numbers))
        raise StepFailed("the movie of scenes 1 and 2 holds %d frames, the clip's %s..%s, lost: %s (of 0 to %d)" %
                         (len(numbers), numbers[:1], numbers[-1:], lost or "none", end - 1))
    return "the library's scenes show red, green and blue; scenes 1 and 2 make the clip's frames 0 to %d (%s)" % (
        end - 1, produced)


def scene_keys(session):
    """The scene detector worked from the keyboard alone: Tab reaches the
    sensitivity's step button (Space moves the sensitivity down by one) and
    the "Detect scenes" button (Space runs the detection, which lists the
    clip's four scenes); after the run Enter closes the dialog."""
    clip = make_clip(session, CUTS_CLIP)
    dialog, origin = open_scene_detection(session, clip)
    panel, slider = on_dialog(PANEL, origin), on_dialog(SENSITIVITY, origin)
    detect_button = (panel[0] + 13, panel[1] + 80, panel[0] + 13 + 209, panel[1] + 80 + 20)
    label = on_dialog(dialog_rect(120, 162, 20, 9), origin)
    calm = wait_same(session, panel[:2] + slider[2:], "the scene detection dialog to settle")

    def tab_to(rect, what):
        for _ in range(16):
            session.key("Tab")
            shot = wait_same(session, on_dialog(dialog_rect(0, 0, 412, 214), origin), "the focus to move")
            if steps.screen_difference(calm, shot, rect) > 0:
                return shot
        session.shot("no-focus")
        raise StepFailed("sixteen Tabs never reached %s" % what)
    # The first of the slider's stops is its step towards 0.
    tab_to(slider, "the sensitivity's step button")
    before = session.shot_quiet()
    session.key("space")
    steps.wait_for_change(session, before, label, "Space on the step button to move the sensitivity", least=5,
                          limit=ANSWER)
    tab_to(detect_button, "the \"Detect scenes\" button")
    detect(session, origin, scenes=4, press=lambda: session.key("space"))
    # The run over, the keyboard still works the dialog: Enter is OK.
    session.key("Return")
    session.wait("Enter after the run to close the scene detection dialog",
                 lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    return "Tab reached the sensitivity's step and \"Detect scenes\"; Space moved the one and ran the other; " \
        "Enter after the run closed the dialog"


def beep(session):
    """Alt and a letter that names no menu tab, once pressed together and
    once one after the other: one beep each."""
    steps.click_main_caption(session)
    ear = BellEar(session.display)
    try:
        bells_after(session, ear, lambda: session.key("alt+q"), "at Alt+Q")
        bells_after(session, ear, lambda: (session.key("alt"), session.key("q")), "at Alt, then Q")
    finally:
        ear.close()
    return "Alt+Q and Alt then Q each rang the X server's bell once"


# The clip of the storyboard, and the shorter one put in its place.
LONG_SECONDS, SHORT_SECONDS = 6, 3


def plain_clip(name, seconds):
    return (name, ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=%d" % seconds,
                   "-c:v", "mjpeg", "-q:v", "3", "-an"])


def durations(storyboard):
    text = open(storyboard, errors="replace").read()
    return re.findall(r"^Duration=(.*?)\s*$", text, re.M)


def open_answering(session, storyboard, keep):
    """Starts the program on the storyboard; answers Keep at the Missing
    Media question (when `keep`) and Enter at each note (a box titled as
    the program: the run shows no splash). Returns how many notes came."""
    session.start_program(storyboard)
    name = os.path.splitext(os.path.basename(storyboard))[0]
    asked = []
    notes = []

    def opened():
        question = session.window_titled(lambda n: n == "Missing Media")
        if question and question[0] not in asked:
            if not keep:
                raise StepFailed("the storyboard asked for a clip that is there")
            asked.append(question[0])
            acts.answer_missing_media_keep(session, question[0])
            return None
        note = session.window_titled(lambda n: n == "Kestrelon")
        if note and note[0] not in notes and session.has_focus(note[0]):
            session.shot("note-%d" % len(notes))
            notes.append(note[0])
            session.key("Return")
            return None
        return not question and not note and session.window_titled(
            lambda n: n.startswith("Kestrelon - ") and name in n)
    steps.wait_while_shown(session, "the storyboard to open", opened)
    steps.find_main(session)
    steps.wait_still(session, State.view.strip(), "the opened storyboard to settle")
    if keep and len(asked) != 1:
        raise StepFailed("the missing clip was asked for %d times" % len(asked))
    return len(notes)


def missing_file(session):
    view = State.view
    clip = make_clip(session, plain_clip("shown.avi", LONG_SECONDS))
    session.drop(State.main, [clip], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    storyboard = os.path.join(session.home, "shown.SBD")
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "shown" in n), ANSWER)
    saved = durations(storyboard)
    steps.close_from_window_manager(session)

    away = os.path.join(session.root, "elsewhere")
    os.makedirs(away)
    shutil.move(clip, os.path.join(away, os.path.basename(clip)))
    if open_answering(session, storyboard, keep=True):
        raise StepFailed("after Keep on the missing clip a note came (said the file is shorter than its scene)")
    written = os.stat(storyboard).st_mtime_ns
    session.key("ctrl+s")
    session.wait("the storyboard saved again", lambda: os.stat(storyboard).st_mtime_ns != written, ANSWER)
    steps.close_from_window_manager(session)
    if durations(storyboard) != saved:
        raise StepFailed("the scene of the missing clip was saved as %s long, not %s" % (durations(storyboard), saved))

    # The clip back, shorter than its scene: the note is right, and the
    # scene is cut to the clip.
    make_clip(session, plain_clip("shown.avi", SHORT_SECONDS))
    notes = open_answering(session, storyboard, keep=False)
    if notes != 1:
        raise StepFailed("the clip put back %d s shorter than its scene brought %d notes, not one" %
                         (LONG_SECONDS - SHORT_SECONDS, notes))
    return "a missing clip kept: no note, the scene saved %s long; the clip back shorter: one note" % saved[0]


def end_mark(shot, rect):
    """The colour the film's end is drawn in: the commonest of `rect` (the
    tail's place on an empty strip) that the strip's empty band around it
    does not show."""
    left, top, right, bottom = rect
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            counts[shot.pixel(x, y)] = counts.get(shot.pixel(x, y), 0) + 1
    ground = shot.pixel(left, top)
    marks = {colour: count for colour, count in counts.items() if colour != ground}
    return max(marks, key=marks.get), marks[max(marks, key=marks.get)]


def strip_end(session):
    view = State.view
    # The empty strip: its tail at the slot after the visible scenes.
    tail = steps.region_on_screen(steps.cell(view.width // layout.PITCH * 2 - 2))
    empty = wait_same(session, steps.region_on_screen(view.strip()), "the empty strip")
    colour, whole = end_mark(empty, tail)
    clips = []
    for i in range(6):
        path = os.path.join(session.media, "scene%d.avi" % i)
        shutil.copy(os.path.join(session.media, "dv.avi"), path)
        clips.append(path)
    session.drop(State.main, clips, to_screen(view.slot_centre(0)))
    steps.wait_while_shown(session, "six scenes on the strip",
                           lambda: len(steps.scene_slots(session.shot_quiet(), 6)) == 6)
    left, top, right, bottom = steps.region_on_screen(view.strip())
    right = min(right, layout.SCREEN[0])
    shot = wait_same(session, (left, top, right, bottom), "the strip with six scenes")
    session.shot("six-scenes")
    # The strip's last column on screen shows what it showed while the
    # strip was empty (its plain ground), not a piece of the film's end.
    edge = [y for y in range(top, bottom) if shot.pixel(right - 1, y) != empty.pixel(right - 1, y)]
    if edge:
        raise StepFailed("the film's end is cut at the strip's right edge (%d pixels of it in the last column)" %
                         len(edge))
    shown = sum(1 for y in range(top, bottom) for x in range(left, right) if shot.pixel(x, y) == colour)
    if shown < whole * 2 // 3:
        raise StepFailed("the film's tail is not shown whole (%d of its %d pixels)" % (shown, whole))
    return "six scenes: the film's end drawn whole (%d pixels of its colour), none at the strip's edge" % shown


KINDS = {"scene-detection": scene_detection, "scene-frames": scene_frames, "scene-keys": scene_keys, "beep": beep,
         "missing-file": missing_file, "strip-end": strip_end}
# The screen of each kind: the smallest the program runs on, and for the
# dialogs a new user's laptop.
SCREENS = {"strip-end": (1024, 768)}


# The kinds that make every clip they need themselves.
OWN_CLIPS = {"scene-detection", "scene-frames", "scene-keys"}


def run(session, kind):
    layout.SCREEN = SCREENS.get(kind, acts.SCREEN)
    drive.write_settings(session, SETTINGS)
    session.start_x()
    if kind not in OWN_CLIPS:
        media.make(session.media)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "sides", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
