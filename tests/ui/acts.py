#!/usr/bin/env python3
"""What a user does acts as the program says: the real program under Xvfb
with the openbox window manager, driven by X input alone, each act judged
on what the user sees (a window, pixels) or gets (a file).

The kinds:

  default-button  the library's question whether to delete a removed
                  item's file too names No as its default: Enter answers No
                  and the file stays on the disk
  activation      the audio mode's sound pauses while another program's
                  window is in front, the time shown staying with the
                  picture, and plays on when the user comes back by a click
                  on the window, on its caption, on its docked panel, or by
                  the window manager's switch
  rename          a library clip the open storyboard uses, renamed in a
                  dialog titled as a rename: the storyboard is changed (the
                  close asks to save it) and saves the new name; opened with
                  that file missing, the storyboard asks once for it though
                  two scenes use it
  conversion      a CD track ripped and an MP3 imported after the import
                  dialog visited the user's own folders: both WAV files go
                  to the one conversion folder, the program's media folder,
                  never to a folder the dialog visited
  drawn           what the program draws after the user's acts: the
                  produce wizard's Template list shows every name whole; the
                  strip is drawn again when the program comes back from a
                  minimise during a production and after it; the
                  production's frame counter and the audio panel's in and
                  out points fit their boxes
  open-folder     after a restart, File > Open starts in the folder the
                  storyboard was saved to: its bare name typed opens it
  double-click    a quick double-click on the strip's transition the moment
                  a storyboard opened (while the program reads its clips)
                  opens the transitions panel

usage: acts.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-acts-<kind>-*.png, with the program's output.
"""
import os
import shutil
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

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# A new user's laptop.
SCREEN = (1366, 768)

# The library's context menu: the middle of an item, from the menu's corner.
LIBRARY_MENU_ITEM = {"delete": (40, 181), "rename": (40, 201)}


class Screen:
    """The program's windows the user has seen, and the new ones."""

    def __init__(self, session):
        self.session = session
        self.known = {wid for wid, _ in session.windows()}

    def new_windows(self):
        return [(wid, name) for wid, name in self.session.windows() if wid not in self.known]

    def wait_new(self, what):
        found = self.session.wait(what, self.new_windows, ANSWER)
        return found[0][0]

    def wait_gone(self, wid, what):
        self.session.wait(what, lambda: wid not in {w for w, _ in self.session.windows()}, ANSWER)


def import_into_library(session, path):
    """The library's import button, the path typed into its dialog; waits
    until the library shows a new item."""
    x, y = State.view.library_item()
    before = session.shot_quiet()
    steps.import_through_dialog(session, path)
    steps.wait_for_change(session, before, (x - 30, y - 25, x + 30, y + 25),
                          "the library to show %s" % os.path.basename(path), least=100, limit=ANSWER)


def library_menu(session, screen, index, item):
    """Right-click on the library's item `index`, then a click on the
    context menu's `item`."""
    session.click(*to_screen(State.view.library_item(index)), button=3)
    menu = screen.wait_new("the library's context menu")
    x, y, _, _ = session.geometry(menu)
    dx, dy = LIBRARY_MENU_ITEM[item]
    session.click(x + dx, y + dy)
    screen.wait_gone(menu, "the context menu to close")


def default_button(session):
    """Delete on a library item asks whether the file goes too, No being the
    default: Enter, the first key the user presses, keeps the file."""
    photo = os.path.join(session.media, "kept.jpg")
    shutil.copy(os.path.join(session.media, steps.IMPORTED), photo)
    import_into_library(session, photo)
    screen = Screen(session)
    library_menu(session, screen, 0, "delete")
    question = screen.wait_new("the question whether to delete the file too")
    session.wait_focus(question, "the question")
    steps.wait_placed(session, question, "the question")
    session.shot("question")
    session.key("Return")
    screen.wait_gone(question, "the question to close by Enter")
    x, y = State.view.library_item()
    session.wait("the library to drop the item",
                 lambda: steps.colours_in(session.shot_quiet(), (x - 30, y - 25, x + 30, y + 25)) < 8, ANSWER)
    if not os.path.exists(photo):
        raise StepFailed("Enter at the question deleted the file from the disk")
    return "Enter at the delete question answered No: the item left the library, the file stayed"


# A clip long enough to play through four pauses, as an MPEG-2 program
# stream (small for its length).
LONG_CLIP = ("long.mpg", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=90",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=90",
                          "-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f", "vob"])
# The preview transport's time box, from the transport panel's corner.
TIME_BOX = (33, 39, 99, 53)
# Where another program's window lies: over the library, clear of the
# preview.
OTHER_PROGRAM_AT = (300, 300)
# A place on the main window's caption that holds no button.
CAPTION_AT = (700, 8)
# A place on a docked panel that holds no control, from its corner.
PANEL_BACKGROUND = (4, 4)


def make_long_clip(session):
    name, arguments = LONG_CLIP
    path = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=media.TOOL_LIMIT)
    return path


def time_box():
    ox, oy = State.view.transport_origin()
    return ox + TIME_BOX[0], oy + TIME_BOX[1], ox + TIME_BOX[2], oy + TIME_BOX[3]


class OtherProgram:
    """A window of another program (xmessage), which a click brings to the
    front."""

    def __init__(self, session):
        self.session = session
        self.process = subprocess.Popen(
            ["xmessage", "-geometry", "+%d+%d" % OTHER_PROGRAM_AT, "another program"], env=session.x_env(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wid = session.wait("the other program's window", lambda: session.run(
            ["xdotool", "search", "--onlyvisible", "--class", "Xmessage"], check=False).split(), ANSWER)[0]
        looks = []

        def settled():
            looks.append(session.geometry(self.wid))
            time.sleep(0.2)
            return len(looks) >= 3 and looks[-1] == looks[-2] == looks[-3]
        session.wait("the other program's window to settle", settled, ANSWER)

    def come_forward(self):
        """The window manager's switch (Alt+Tab) brings the other program's
        window to the front: the program's own windows cover the screen."""
        self.session.key("alt+Tab")
        self.session.wait("the other program's window to have the focus", lambda: self.session.has_focus(self.wid),
                          ANSWER)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def activation(session):
    """The audio mode playing a clip; another program's window clicked: the
    sound and the picture pause, and the time shown is where they stopped,
    not the start. Each way back to the program plays on."""
    view = State.view
    clip = make_long_clip(session)
    session.drop(State.main, [clip], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    session.click(*to_screen(view.slot_centre(0)))
    video = view.video_rect()
    session.wait("the preview to show the clip", lambda: steps.colours_in(session.shot_quiet(), video) >= 8, ANSWER)
    screen = Screen(session)
    session.click(*steps.AUDIO_MODE_BUTTON)
    panel = session.wait("the audio panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    at_start = steps.wait_still(session, time_box(), "the time box to show the start")
    other = OtherProgram(session)
    session.click(*to_screen(view.transport("play")))

    def playing(what):
        # Playing is the picture moving and the time shown moving with it: a
        # slow player can draw its first frame before its clock has run, and
        # a pause then would rightly show the time it started from.
        before = session.shot_quiet()
        steps.wait_for_change(session, before, video, what, least=200, limit=ANSWER)
        steps.wait_for_change(session, before, time_box(), what + " (its time box)", least=1, limit=ANSWER)

    playing("the preview to play")
    px, py, _, _ = session.geometry(panel)
    ways = {"a click on the window": lambda: session.click(*to_screen(view.library_item(2))),
            "a click on its caption": lambda: session.click(*CAPTION_AT),
            "a click on its docked panel": lambda: session.click(px + PANEL_BACKGROUND[0], py + PANEL_BACKGROUND[1]),
            "the window manager's switch": lambda: session.key("alt+Tab")}
    try:
        for way, back in ways.items():
            other.come_forward()
            held = steps.wait_still(session, video, "the preview to pause while another program is in front")
            if steps.difference(at_start, held, time_box()) == 0:
                session.shot("time-at-start")
                raise StepFailed("the time box went back to the start while the picture held (before %s)" % way)
            back()
            playing("the preview to play on after %s" % way)
    finally:
        other.close()
    return "the audio mode paused with another program in front, the time shown with the picture, and played on " \
        "after " + ", ".join(ways)


def answer_missing_media_keep(session, dialog):
    """The Keep button of the missing-media question (its middle button,
    at 130, 77 of its 260 x 92 dialog units)."""
    x, y, width, height = steps.wait_placed(session, dialog, "the missing-media question")
    session.click(x + width * 130 // 260, y + height * 77 // 92)


def rename(session):
    view = State.view
    old = os.path.join(session.media, "holiday.avi")
    new = os.path.join(session.media, "journey.avi")
    shutil.copy(os.path.join(session.media, "dv.avi"), old)
    import_into_library(session, old)
    for slot in (0, 2):
        strip = session.shot_quiet()
        session.drag(to_screen(view.library_item()), to_screen(view.slot_centre(slot)))
        steps.wait_for_change(session, strip, steps.cell(slot), "the clip to land on slot %d" % slot, least=30,
                              limit=ANSWER)
    storyboard = os.path.join(session.home, "renamed.SBD")
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "renamed" in n), ANSWER)
    if "holiday.avi" not in open(storyboard, errors="replace").read():
        raise StepFailed("the saved storyboard does not name the clip")

    screen = Screen(session)
    library_menu(session, screen, 0, "rename")
    dialog = screen.wait_new("the rename dialog")
    session.wait_focus(dialog, "the rename dialog")
    title = dict(session.windows()).get(dialog, "")
    if title != "Rename":
        raise StepFailed("the rename dialog is titled %r, not as a rename" % title)
    session.wait_focus(dialog, "the rename dialog")
    session.key("ctrl+a")
    session.type(new)
    session.key("Return")
    screen.wait_gone(dialog, "the rename dialog to close")
    session.wait("the clip's new name on the disk", lambda: os.path.exists(new) and not os.path.exists(old), ANSWER)

    screen.known = {wid for wid, _ in session.windows()}
    x, y, width, _ = session.geometry(State.main)
    session.click(x + width - layout.CAPTION_CLOSE[0], y + layout.CAPTION_CLOSE[1])
    try:
        question = session.wait("the question whether to save the changed storyboard", lambda: next(
            (wid for wid, _ in screen.new_windows()), None) or (session.app.poll() is not None and "ended"), ANSWER)
    except StepFailed:
        raise
    if question == "ended":
        raise StepFailed("the program closed without asking to save the storyboard that now names the clip anew")
    session.wait_focus(question, "the save question")
    session.shot("save-question")
    session.key("Return")
    session.end_program()
    text = open(storyboard, errors="replace").read()
    if "journey.avi" not in text or "holiday.avi" in text:
        raise StepFailed("the saved storyboard does not name the clip by its new name")

    # The clip goes where the storyboard cannot find it: opening the
    # storyboard asks for it once, though two scenes use it.
    away = os.path.join(session.root, "elsewhere")
    os.makedirs(away)
    shutil.move(new, os.path.join(away, "journey.avi"))
    session.start_program(storyboard)
    asked = []
    # Every change of the program's windows while it opens, with its time:
    # what a failure names.
    seen = []
    started = time.monotonic()

    def question_or_main():
        shown = sorted(name for _, name in session.windows())
        if not seen or seen[-1][1] != shown:
            seen.append((time.monotonic() - started, shown))
        found = session.window_titled(lambda n: n == "Missing Media")
        if found and found[0] not in asked:
            asked.append(found[0])
            session.shot("missing-media-%d" % len(asked))
            answer_missing_media_keep(session, found[0])
            return None
        # The note that a scene of a missing file was shortened, which
        # follows the answer Keep. The splash, of the same title, may still
        # be there with the focus before the question is asked: a Return
        # typed at it would wait in the program's input and answer the
        # question that comes next. So the note is answered only after the
        # question.
        note = session.window_titled(lambda n: n == "Kestrelon")
        if note and asked and session.has_focus(note[0]):
            session.key("Return")
            return None
        return not found and not note and session.window_titled(lambda n: "renamed" in n)
    steps.wait_while_shown(session, "the storyboard to open", question_or_main)
    steps.wait_still(session, view.strip(), "the opened storyboard to settle")
    if session.window_titled(lambda n: n == "Missing Media") or len(asked) != 1:
        raise StepFailed("opening asked %d times for the one missing clip; the windows were: %s" % (
            len(asked) + bool(session.window_titled(lambda n: n == "Missing Media")),
            "; ".join("%.1f s %s" % (when, ", ".join(names)) for when, names in seen)))
    return "the rename dialog is titled Rename; the storyboard asked to be saved and saved the new name; the " \
        "missing clip was asked for once for its two scenes"


def wav_files_under(folder):
    return {os.path.join(top, name) for top, _, names in os.walk(folder) for name in names
            if name.lower().endswith(".wav")}


def conversion(session):
    view = State.view
    pictures = os.path.join(session.home, "Pictures")
    music = os.path.join(session.home, "Music")
    for folder in (pictures, music):
        os.makedirs(folder)
    photo = os.path.join(pictures, "beach.jpg")
    shutil.copy(os.path.join(session.media, steps.IMPORTED), photo)
    song = os.path.join(music, "tune.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=2",
                    "-ac", "2", "-c:a", "libmp3lame", song], check=True, timeout=media.TOOL_LIMIT)
    media_folder = os.path.join(session.home, "Documents")
    made = []
    # The photo from the user's pictures, then the CD's track: the dialog
    # last visited the pictures.
    import_into_library(session, photo)
    for typed, what in (("D:\\Track02.cda", "the ripped CD track"), (song, "the MP3's WAV file")):
        before = wav_files_under(session.root)
        if typed == song:
            session.click(*to_screen(view.library_audio_tab()))
        steps.import_through_dialog(session, typed)
        found = steps.wait_while_shown(session, what, lambda: [
            path for path in wav_files_under(session.root) - before if os.path.getsize(path) > 44])
        made.append(found[0])
    folders = {os.path.dirname(path) for path in made}
    for path in made:
        if not path.startswith(media_folder + os.sep):
            raise StepFailed("%s went to %s, not to the program's media folder under %s" %
                             (os.path.basename(path), os.path.dirname(path), media_folder))
    if len(folders) != 1:
        raise StepFailed("the converted files went to %d folders: %s" % (len(folders), sorted(folders)))
    return "the ripped track and the MP3's WAV both in %s" % folders.pop()


# The minimise button of the main window's own caption, from the window's
# top-right corner (left of it) and top edge.
CAPTION_MINIMISE = (55, 14)
# The produce wizard's Template list's drop button, from the wizard's corner.
WIZARD_TEMPLATE_DROP = (500, 85)
# A list's scroll bar, at its right.
SCROLL_BAR = 17
# The transport's two boxes under the time box (the audio mode's in and out
# points), from the transport panel's corner.
POINT_BOXES = ((33, 66, 99, 82), (186, 66, 252, 82))
# The track list's first two rows, from the middle of the list.
TRACK_ROWS = (-49, -25)


def ink(shot, rect):
    """The columns of `rect` (screen coordinates) that hold a pixel other
    than the box's own colour (its commonest)."""
    left, top, right, bottom = rect
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            counts[shot.pixel(x, y)] = counts.get(shot.pixel(x, y), 0) + 1
    ground = max(counts, key=counts.get)
    return {x for x in range(left, right) for y in range(top, bottom) if shot.pixel(x, y) != ground}


def fits(shot, rect, margin=2):
    """Whether a box's text keeps off its left and right edges."""
    columns = ink(shot, (rect[0] + 1, rect[1] + 1, rect[2] - 1, rect[3] - 1))
    return bool(columns) and min(columns) >= rect[0] + 1 + margin and max(columns) < rect[2] - 1 - margin


def white_share(shot, rect):
    left, top, right, bottom = steps.region_on_screen(rect)
    pixels = [shot.pixel(x, y) for y in range(top, bottom, 2) for x in range(left, right, 2)]
    return sum(1 for p in pixels if p == 0xFFFFFF) / max(1, len(pixels))


def strip_drawn(session, what):
    """The strip shows its cells, not a white band."""
    session.wait("the strip drawn %s" % what, lambda: white_share(session.shot_quiet(), State.view.strip()) < 0.02,
                 ANSWER)


def template_list_whole(session):
    """The Template list drops down with room for its longest name: no
    name's text runs into the list's scroll bar."""
    before = {wid for wid, _ in session.windows()}
    steps.choose_from_file_menu(session, "produce")
    wizard = session.wait("the produce wizard", lambda: next(
        (wid for wid, name in session.windows() if wid not in before and name == "Produce"), None), ANSWER)
    session.wait_focus(wizard, "the produce wizard")
    x, y, _, _ = steps.wait_placed(session, wizard, "the produce wizard")
    screen = Screen(session)
    session.click(x + WIZARD_TEMPLATE_DROP[0], y + WIZARD_TEMPLATE_DROP[1])
    drop = screen.wait_new("the Template list to drop down")
    lx, ly, width, height = steps.wait_placed(session, drop, "the Template list")
    shot = session.shot("template-list")
    # Text makes a row's pixels differ; a row's own colour (the chosen
    # name's highlight) is the same all along.
    edge = lx + width - SCROLL_BAR
    if any(len({shot.pixel(x, y) for x in range(edge - 3, edge)}) > 1 for y in range(ly + 2, ly + height - 2)):
        raise StepFailed("a template's name runs into the Template list's scroll bar (cut)")
    session.key("Escape")
    screen.wait_gone(drop, "the Template list to close")
    session.key("Escape")
    screen.wait_gone(wizard, "the wizard to close")


def production_minimised(session):
    """An MPEG-2 production; the main window minimised by its caption's
    button while it runs and brought back by the window manager's switch:
    the strip is drawn again while the production runs and after it, and
    the frame counter fits its box."""
    output = os.path.join(session.home, "minimised.mpg")
    wizard, x, y = steps.wizard_with_output(session, output, *steps.TEMPLATES["mpeg2"][:2])
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()}, ANSWER)
    mx, my, mwidth, _ = session.geometry(State.main)
    session.click(mx + mwidth - CAPTION_MINIMISE[0], my + CAPTION_MINIMISE[1])
    session.wait("the main window to be minimised", lambda: not session.main_window(), ANSWER)
    session.key("alt+Tab")
    session.wait("the main window back", session.main_window, ANSWER)
    # The movie is written under another name until it is whole.
    if os.path.exists(output):
        raise StepFailed("the production ended before the main window came back: the clip is too short")
    strip_drawn(session, "after the main window came back during the production")
    counter = steps.region_on_screen(layout.offset(TIME_BOX, *State.view.transport_origin()))
    # The window may still be painting after it came back (a slow machine
    # shows it white a while): the counter is judged once it is drawn.
    session.wait("the production's frame counter drawn within its box",
                 lambda: fits(session.shot_quiet(), counter), ANSWER)
    session.shot("production-restored")
    steps.wait_while_shown(session, "the production to end", lambda: os.path.exists(output))
    strip_drawn(session, "after the production")


def point_boxes_fit(session):
    """The audio mode with a song on the scene's track, the song selected:
    the in and out points each fit their box."""
    view = State.view
    session.click(*to_screen(view.library_audio_tab()))
    import_into_library(session, os.path.join(session.media, "song.wav"))
    session.click(*to_screen(view.slot_centre(0)))
    screen = Screen(session)
    session.click(*steps.AUDIO_MODE_BUTTON)
    session.wait("the audio panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    x, y = layout.AUDIO_TRACK_LIST
    tracks = (x - 120, y - 40, x + 120, y + 30)
    listed = session.shot_quiet()
    session.drag(to_screen(view.library_item(0)), to_screen(layout.AUDIO_TRACK_LIST))
    steps.wait_for_change(session, listed, tracks, "the song to join the scene's tracks", least=100, limit=ANSWER)
    # The scene's own sound's row, then the song's: the points are the
    # chosen row's.
    for row in TRACK_ROWS:
        session.click(*to_screen((x, y + row)))
    ox, oy = view.transport_origin()
    boxes = [steps.region_on_screen(layout.offset(box, ox, oy)) for box in POINT_BOXES]
    shot = session.wait("the in and out points shown", lambda: (lambda s: s if all(ink(s, b) for b in boxes) else None)(
        session.shot_quiet()), ANSWER)
    session.shot("points")
    for name, box in zip(("in", "out"), boxes):
        if not fits(shot, box):
            raise StepFailed("the audio panel's %s point does not fit its box" % name)
    # Each box holds one time, of the same number of figures: their texts
    # are as wide as each other; and the song ends two seconds after it
    # starts, so they differ.
    widths = []
    for box in boxes:
        columns = ink(shot, (box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1))
        widths.append(max(columns) - min(columns))
    if abs(widths[0] - widths[1]) > 1:
        raise StepFailed("the audio panel's in and out boxes do not each hold one time (%d and %d pixels wide)" %
                         tuple(widths))
    (a, top, right, bottom), (b, _, _, _) = boxes
    if all(shot.pixel(a + dx, y) == shot.pixel(b + dx, y) for y in range(top + 3, bottom - 3)
           for dx in range(3, right - a - 3)):
        raise StepFailed("the audio panel's out point shows the in point's time")


def drawn(session):
    view = State.view
    clip = make_long_clip(session)
    session.drop(State.main, [clip], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    template_list_whole(session)
    production_minimised(session)
    point_boxes_fit(session)
    return "the Template list shows its names whole; the strip is drawn after a minimise during a production and " \
        "after it; the frame counter and the in and out points fit their boxes"


def open_folder(session):
    view = State.view
    session.drop(State.main, [os.path.join(session.media, "dv.avi")], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    movies = os.path.join(session.home, "Movies")
    os.makedirs(movies)
    storyboard = os.path.join(movies, "holiday.SBD")
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "holiday" in n), ANSWER)
    steps.close_from_window_manager(session)
    session.start_program()
    steps.find_main(session)
    session.key("ctrl+o")
    dialog = session.wait("the open dialog", lambda: session.window_titled(lambda n: n == "Open"), ANSWER)[0]
    session.wait_focus(dialog, "the open dialog")
    session.shot("open-dialog")
    session.type("holiday.SBD")
    session.key("Return")
    session.wait("the storyboard opened by its bare name", lambda: session.window_titled(lambda n: "holiday" in n),
                 ANSWER)
    return "File > Open after a restart started in %s" % movies


def double_click(session):
    view = State.view
    clips = [os.path.join(session.media, name) for name in steps.DROPPED]
    session.drop(State.main, clips, to_screen(view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 2)) == 2, ANSWER)
    storyboard = os.path.join(session.home, "twice.SBD")
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "twice" in n), ANSWER)
    for attempt in range(3):
        session.key("ctrl+o")
        dialog = session.wait("the open dialog", lambda: session.window_titled(lambda n: n == "Open"), ANSWER)[0]
        session.wait_focus(dialog, "the open dialog")
        session.type(storyboard)
        session.key("Return")
        # Opening the storyboard closes the mode panel of the attempt before.
        session.wait("the open dialog to close and no mode panel", lambda: not session.window_titled(
            lambda n: n == "Open") and not steps.docked_panel(session, set()), ANSWER)
        screen = Screen(session)
        steps.quick_double_click(session, to_screen(view.slot_centre(1)))
        session.wait("the transitions panel from a double-click %d on the transition right after the storyboard "
                     "opened" % (attempt + 1), lambda: steps.docked_panel(session, screen.known), ANSWER)
        session.shot("transitions-%d" % attempt)
    return "three double-clicks on the strip's transition the moment the storyboard opened each opened the " \
        "transitions panel"


KINDS = {"default-button": default_button, "activation": activation, "rename": rename, "conversion": conversion,
         "drawn": drawn, "open-folder": open_folder, "double-click": double_click}
# The kinds that use the drive's screen, where the layout's fixed places
# (the audio panel's track list) lie; the others a new user's laptop.
DRIVE_SCREEN_KINDS = {"drawn"}


def run(session, kind):
    if kind not in DRIVE_SCREEN_KINDS:
        layout.SCREEN = SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "acts", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
