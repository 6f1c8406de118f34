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
LONG_CLIP = ("long.mpg", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=60",
                          "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
                          "-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f", "vob"])
# The preview transport's time box, from the transport panel's corner.
TIME_BOX = (32, 38, 98, 52)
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
        before = session.shot_quiet()
        steps.wait_for_change(session, before, video, what, least=200, limit=ANSWER)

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

    def question_or_main():
        found = session.window_titled(lambda n: n == "Missing Media")
        if found and found[0] not in asked:
            asked.append(found[0])
            session.shot("missing-media-%d" % len(asked))
            answer_missing_media_keep(session, found[0])
            return None
        # The note that a scene of a missing file was shortened.
        note = session.window_titled(lambda n: n == "Kestrelon")
        if note and session.has_focus(note[0]):
            session.key("Return")
            return None
        return not found and not note and session.window_titled(lambda n: "renamed" in n)
    steps.wait_while_shown(session, "the storyboard to open", question_or_main)
    steps.wait_still(session, view.strip(), "the opened storyboard to settle")
    if session.window_titled(lambda n: n == "Missing Media") or len(asked) != 1:
        raise StepFailed("opening asked %d times for the one missing clip" %
                         (len(asked) + bool(session.window_titled(lambda n: n == "Missing Media"))))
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


KINDS = {"default-button": default_button, "activation": activation, "rename": rename, "conversion": conversion}


def run(session, kind):
    layout.SCREEN = SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in KINDS:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir, kind = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2]), sys.argv[3]
    tag = "acts-%s" % kind
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)
    return drive.run_one(session, out_dir, tag, lambda: run(session, kind))


if __name__ == "__main__":
    sys.exit(main())
