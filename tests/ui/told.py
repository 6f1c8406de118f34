#!/usr/bin/env python3
"""What the user brings in that cannot be read, and what a disk that fills
would lose, in the real program under Xvfb with the openbox window
manager: what the program says is read from the screen.

  mp3-noise, mp3-cut
          a damaged MP3 song chosen in the library's add dialog: bytes that
          are no sound at all, or a song cut short inside its first frame.
          A message box under the program's name names the file and says
          that it cannot be added to the library because it cannot be read;
          no WAV file of it is made.
  rm-cut, rm-header
          a damaged RealMedia clip chosen in the library's add dialog: a
          clip cut short within its pictures, or one whose header's first
          bytes are overwritten. A message box names the file and says that
          it cannot be added to the library because it is cut short, or
          because its header is damaged; no item comes into the library.
  rm-between
          the clip as FFmpeg writes it into a file (its headers counting
          its packets and giving its data's size), cut exactly between two
          packets near two fifths of its data: the message names the file
          and says that it is cut short; no item comes into the library.
  rm-whole, rm-whole-file
          the same clip whole, written as a stream (its data chunk gives no
          size) or into a file: the library takes it with no message, its
          item showing the clip's first picture.
  insert-index, insert-text, insert-header
          a damaged storyboard brought in with File > Insert File...: its
          table of items names slot 5000, past the last slot a storyboard
          has; its bytes are no text of sections and values; it has no
          storyboard header. A message box says that the file cannot be
          read or is no storyboard, and why (naming the file where the
          reason is in the file); no scene comes onto the strip.
  cd-named
          the CD image in drive D: is a sheet disc.cue whose FILE line names
          "Summer Album.bin": the user imports its first track through the
          add dialog, and the library rips it into a WAV file of the whole
          track, with no message.
  capture-full
          a capture from the simulated card into the folder of captured
          clips, a small disk mounted for the run, which another file fills
          while the capture runs: the message says that the capture stopped
          because the disk of that folder is full and that the clip was
          kept; the clip, as far as it went, reads back with its frames.
  capture-templates
          the user's capture template file (copied at the first start) is
          cut short before the capture mode is opened: as the mode opens, a
          message box under the program's name names the file and says that
          it is damaged; the file is left byte for byte as it was.
  library-full
          the library's folder lies on a small disk, which another file
          fills; the user adds a photo to the library. A message says at
          once that the library cannot be saved because its disk is full,
          naming it. The user then closes the main window: the program asks
          whether to save the library elsewhere, and Save As saves it in
          the home folder, holding the photo; the program ends with status
          0.

usage: told.py <program> <output folder or -> <case>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing or, for the cases on a small disk, no file system can
be mounted here. Screenshots of the run land in the output folder as
ui-told-<case>-*.png, with the program's output.
"""
import glob
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import damaged_storyboard  # noqa: E402
import drive  # noqa: E402
import library  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 180
ANSWER = 30
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
# How long a second word, or a file made after all, has to come after the
# message is answered (seconds).
AFTERWARDS = 3


def song_bytes():
    """Two seconds of an MP3 song."""
    return subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=2",
                           "-ac", "2", "-c:a", "libmp3lame", "-f", "mp3", "-"], check=True, capture_output=True,
                          timeout=media.TOOL_LIMIT).stdout


# The damaged songs: name and bytes.
SONGS = {
    "noise": ("noise.mp3", lambda: bytes(random.Random(150).randrange(256) for _ in range(64 * 1024))),
    "cut": ("cut.mp3", lambda: song_bytes()[:200]),
}
SONG_REFUSAL = ["cannot be added to the library", "cannot be read"]


def wav_files(session):
    return {os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
            if name.lower().endswith(".wav")}


def message(session, what):
    """The message box that comes, its words read; answered with Enter."""
    box = steps.wait_while_shown(session, what, lambda: steps.message_box(session))
    session.shot("message")
    words = steps.box_words(session, box[0], "message")
    State.main = steps.answer_box(session, box[0], what)
    return words


def judged(words, phrases, name=None):
    """The words' problems: each phrase they do not say, and the file `name`
    when given and not named."""
    compact = re.sub(r"\s+", "", words)
    problems = ["the words do not say %r" % phrase for phrase in phrases
                if not steps.says(compact, phrase.replace(" ", ""))]
    if name and not steps.names(compact, name):
        problems.append("the words do not name %s" % name)
    return problems


def no_more_words(session):
    """No second message comes once the first is answered."""
    time.sleep(drive.scaled(AFTERWARDS))
    box = steps.message_box(session)
    if box:
        raise StepFailed("a second message came: %r" % steps.box_words(session, box[0], "second"))


def make_song(session, kind):
    name, make = SONGS[kind]
    with open(os.path.join(session.media, name), "wb") as song:
        song.write(make())


def refused_by_library(session, name, phrases):
    """The file `name` of the media folder chosen in the library's add
    dialog: the message names it and says `phrases`; none comes after."""
    steps.import_through_dialog(session, os.path.join(session.media, name))
    words = message(session, "the message about %s" % name)
    problems = judged(words, phrases, name)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    no_more_words(session)
    return words


def damaged_song(session, kind):
    before = wav_files(session)
    words = refused_by_library(session, SONGS[kind][0], SONG_REFUSAL)
    made = wav_files(session) - before
    if made:
        raise StepFailed("a WAV file was made of the damaged song: %s" % sorted(made))
    return "refused by name: %r" % words


def real_clip_bytes(into_file=False):
    """Three seconds of a RealMedia clip: RealVideo pictures, AC-3 sound,
    written as a stream or (`into_file`) into a file, whose headers FFmpeg
    completes at the end."""
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "clip.rm") if into_file else "-"
        made = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3",
                               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "rv20",
                               "-b:v", "400k", "-c:a", "ac3", "-ac", "2", "-f", "rm", target], check=True,
                              capture_output=True, timeout=media.TOOL_LIMIT).stdout
        if into_file:
            with open(target, "rb") as clip:
                made = clip.read()
    return made


def cut_between_packets(whole):
    """The clip cut at the end of the packet that holds two fifths of it:
    every packet kept is whole."""
    at = whole.index(b"DATA") + 18
    while at < len(whole) * 2 // 5:
        at += struct.unpack(">H", whole[at + 2:at + 4])[0]
    return whole[:at]


# The damaged RealMedia clips: whether FFmpeg writes it into a file, how
# each is damaged, and what the message says of it besides its name.
REAL_CLIP = "clip.rm"
REAL_CLIPS = {
    "cut": (False, lambda whole: whole[:len(whole) * 2 // 5], "cut short"),
    "between": (True, cut_between_packets, "cut short"),
    "header": (False, lambda whole: b"\xff" * 16 + whole[16:], "header is damaged"),
    "whole": (False, lambda whole: whole, None),
    "whole-file": (True, lambda whole: whole, None),
}


def make_real_clip(session, kind):
    into_file, damage, _ = REAL_CLIPS[kind]
    with open(os.path.join(session.media, REAL_CLIP), "wb") as clip:
        clip.write(damage(real_clip_bytes(into_file)))


def damaged_real_clip(session, kind):
    told = REAL_CLIPS[kind][2]
    if not told:
        steps.import_through_dialog(session, os.path.join(session.media, REAL_CLIP))
        steps.wait_item_picture(session, "the library to show the clip's picture", ANSWER)
        return "taken, its picture shown"
    item = steps.item_box(0)
    before = session.shot_quiet()
    words = refused_by_library(session, REAL_CLIP, ["cannot be added to the library", told])
    if steps.difference(before, session.shot_quiet(), item) > 40:
        raise StepFailed("the library shows an item after the clip was refused")
    return "refused by name: %r" % words


# The damaged storyboards: their text, what the message says, and whether
# it names the file.
STORYBOARDS = {
    "index": (lambda: damaged_storyboard.storyboard_text(5000, "Color").encode(),
              ["cannot be read", "table of items is damaged"], True),
    "text": (lambda: bytes(random.Random(5).randrange(1, 256) for _ in range(4096)),
             ["cannot be read", "not made of sections and values"], True),
    "header": (lambda: b"[Index]\nCount=0\nFirst=0\n", ["not a storyboard", "no storyboard header"], False),
}
INSERT_TITLE = "Insert Media File"


def insert_file(session, path):
    """File > Insert File..., the path typed into its dialog."""
    steps.open_tab_menu(session, 0)
    session.key("i")
    dialog = session.wait("the Insert File dialog", lambda: session.window_titled(lambda n: n == INSERT_TITLE),
                          ANSWER)
    session.wait_focus(dialog[0], "the Insert File dialog")
    session.type(path)
    session.key("Return")
    session.wait("the Insert File dialog to close", lambda: not session.window_titled(lambda n: n == INSERT_TITLE),
                 ANSWER)


def damaged_storyboard_inserted(session, kind):
    make, said, named = STORYBOARDS[kind]
    path = os.path.join(session.media, "trip.sbd")
    with open(path, "wb") as board:
        board.write(make())
    # The first cell's picture, inside the frame of its selection.
    first = steps.cell_picture(0)
    before = session.shot_quiet()
    insert_file(session, path)
    words = message(session, "the message about trip.sbd")
    problems = judged(words, said, "trip.sbd" if named else None)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    no_more_words(session)
    if steps.difference(before, session.shot_quiet(), first) > 40:
        raise StepFailed("the strip shows a scene after the storyboard was refused")
    return "refused: %r" % words


ALBUM = "Summer Album.bin"


def make_album(session):
    """The disc in D:, its BIN file named otherwise than its sheet."""
    media.make_cd(session.media)
    os.rename(os.path.join(session.media, "disc.bin"), os.path.join(session.media, ALBUM))
    cue = os.path.join(session.media, media.CD_IMAGE)
    with open(cue) as sheet:
        text = sheet.read()
    with open(cue, "w") as sheet:
        sheet.write(text.replace('FILE "disc.bin"', 'FILE "%s"' % ALBUM))


def cd_named(session):
    before = wav_files(session)
    steps.import_through_dialog(session, "D:\\Track01.cda")
    expected = 44 + media.CD_TRACK_SECONDS * 44100 * 4

    def ripped():
        box = steps.message_box(session)
        if box:
            raise StepFailed("a message came instead of the rip: %r" % steps.box_words(session, box[0], "message"))
        return [path for path in wav_files(session) - before if os.path.getsize(path) >= expected]
    made = steps.wait_while_shown(session, "the ripped track's WAV file", ripped)
    return "track 1 of the image of %s ripped to %s" % (ALBUM, os.path.basename(made[0]))


def nothing(session):
    pass


class SmallDisk:
    """A small file system mounted on `folder` for the run (when this
    machine lets the test mount one), which another file fills when
    asked."""

    def __init__(self, folder, size):
        self.folder = folder
        os.makedirs(self.folder, exist_ok=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", self.folder],
                              capture_output=True, text=True)
        self.mounted = done.returncode == 0
        self.why = done.stderr.strip()

    def fill(self):
        steps.fill_disk(os.path.join(self.folder, "filler"))

    def leave(self):
        subprocess.run(["umount", "-l", self.folder], capture_output=True)


# The capture's disk, mounted on the folder of captured clips: more than
# the 50 MB below which a capture stops of itself, until it is filled.
CAPTURE_FOLDER = ("Documents", "QOR", "Kestrelon", "Capture")
CAPTURE_DISK = "80m"
# The message's words; the folder's path is shortened in the middle to fit
# the box, so its last part is looked for.
CAPTURE_FULL = ["capture stopped", "Capture is full", "has been kept"]


def capture_disk(session):
    disk = session.disk = SmallDisk(os.path.join(session.home, *CAPTURE_FOLDER), CAPTURE_DISK)
    if not disk.mounted:
        raise StepFailed("no small file system can be mounted here: %s" % disk.why)
    drive.write_settings(session, SETTINGS + capture.SETTINGS[capture.SETTINGS.index("[Software\\QOR\\KESTRELON]"):])


def capture_full(session):
    """A capture whose disk fills while it runs."""
    disk = session.disk
    try:
        before = capture.captures(session)
        panel, _ = capture.open_live(session)
        session.click(*capture.panel_point(panel, capture.CAPTURE_UNITS))
        session.wait("frames written", lambda: capture.being_written(session) >= capture.FRAMES_WRITTEN)
        disk.fill()
        box = steps.wait_while_shown(session, "the message about the full disk", lambda: steps.message_box(session))
        session.shot("message")
        words = steps.box_words(session, box[0], "message")
        State.main = steps.answer_box(session, box[0], "the message about the full disk")
        problems = judged(words, CAPTURE_FULL)
        if problems:
            raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
        kept = steps.wait_while_shown(session, "the clip captured so far", lambda: capture.captures(session) - before,
                                      lambda: steps.sizes(capture.captures(session)))
        path = sorted(kept)[0]
        streams = capture.probe(path)
        frames = int(next((s for s in streams if s.get("codec_type") == "video"), {}).get("nb_read_frames", 0))
        if frames < 5:
            raise StepFailed("the clip kept holds only %d frames" % frames)
        return "%r; %s kept with %d frames" % (words, os.path.basename(path), frames)
    finally:
        disk.leave()


CAPTURE_TEMPLATES = "CapTemplate.tpl"


def user_capture_templates(session):
    found = glob.glob(os.path.join(session.home, "**", CAPTURE_TEMPLATES), recursive=True)
    return found[0] if len(found) == 1 else None


def capture_templates(session):
    """The user's capture template file cut short, then the capture mode
    opened."""
    path = session.wait("the user's capture template file", lambda: user_capture_templates(session), ANSWER)
    with open(path, "rb") as whole:
        damaged = whole.read()
    damaged = damaged[:len(damaged) // 2]
    with open(path, "wb") as cut:
        cut.write(damaged)
    session.click(*capture.CAPTURE_BUTTON)
    words = message(session, "the message about the damaged capture template file")
    problems = judged(words, ["capture template file", "is damaged"], CAPTURE_TEMPLATES)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    no_more_words(session)
    with open(path, "rb") as kept:
        if kept.read() != damaged:
            raise StepFailed("the damaged capture template file was changed")
    return "named as damaged: %r; the file kept" % words


# The library's disk, mounted on its folder while the program runs, and
# the photo whose addition it cannot take once filled.
LIBRARY_DISK = "1m"
PHOTO = "holiday.jpg"
LIBRARY_FULL = ["cannot be saved", "disk is full"]
ASKED_AT_CLOSE = ["still cannot be saved", "Save the library elsewhere"]
RESCUED = "Rescued.kll"


def make_photo(session):
    media.make_as(os.path.join(session.media, PHOTO), "photo.jpg")


def library_full(session):
    """A photo added to a library whose disk is full, then the program
    closed: the user is told at once, and asked at the close, which saves
    the library elsewhere."""
    first = library.the_library(session)
    folder = os.path.dirname(first)
    # The library's folder, its files and all, moves onto a small disk,
    # which another file then fills.
    aside = os.path.join(session.root, "library-aside")
    shutil.copytree(folder, aside)
    disk = SmallDisk(folder, LIBRARY_DISK)
    if not disk.mounted:
        raise StepFailed("no small file system can be mounted here: %s" % disk.why)
    try:
        shutil.copytree(aside, folder, dirs_exist_ok=True)
        disk.fill()
        steps.import_through_dialog(session, os.path.join(session.media, PHOTO))
        words = message(session, "the message that the library cannot be saved")
        problems = judged(words, LIBRARY_FULL, os.path.basename(first))
        if problems:
            raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
        steps.click_main_caption(session)
        session.key("alt+F4")
        box = steps.wait_while_shown(session, "the question at the close", lambda: steps.message_box(session))
        session.shot("question")
        asked = steps.box_words(session, box[0], "question")
        problems = judged(asked, ASKED_AT_CLOSE, os.path.basename(first))
        if problems:
            raise StepFailed("; ".join(problems) + " (the question reads %r)" % asked)
        # Yes, its default: Save Library As, to a folder with room.
        session.wait_focus(box[0], "the question at the close")
        session.key("Return")
        dialog = session.wait("the Save As dialog", lambda: session.window_titled(lambda n: n == "Save As"), ANSWER)
        rescued = os.path.join(session.home, RESCUED)
        steps.give_file_name(session, dialog[0], rescued)
        status = session.end_program(ANSWER)
        if status != 0:
            raise StepFailed("the program ended with status %s" % status)
        if not library.holds(rescued, PHOTO):
            raise StepFailed("the library saved elsewhere does not hold %s" % PHOTO)
        return "told %r; asked %r; saved as %s with the photo" % (words, asked, RESCUED)
    finally:
        disk.leave()


# case: (what is made before the start, what the user does)
CASES = {"cd-named": (make_album, cd_named), "capture-full": (capture_disk, capture_full),
         "capture-templates": (nothing, capture_templates),
         "library-full": (make_photo, library_full)}
CASES.update({"mp3-" + kind: ((lambda kind: lambda session: make_song(session, kind))(kind),
                              (lambda kind: lambda session: damaged_song(session, kind))(kind)) for kind in SONGS})
CASES.update({"rm-" + kind: ((lambda kind: lambda session: make_real_clip(session, kind))(kind),
                             (lambda kind: lambda session: damaged_real_clip(session, kind))(kind))
              for kind in REAL_CLIPS})
CASES.update({"insert-" + kind: (nothing, (lambda kind: lambda session: damaged_storyboard_inserted(session, kind))(kind))
              for kind in STORYBOARDS})


def run(session, case):
    prepare, act = CASES[case]
    drive.write_settings(session, SETTINGS)
    session.start_x()
    prepare(session)
    session.start_program()
    steps.find_main(session)
    return act(session)


# The cases on a disk that fills, which need a small file system mounted.
ON_SMALL_DISK = ("capture-full", "library-full")


def mount_refused():
    """Why no small file system can be mounted here; None when one can."""
    folder = tempfile.mkdtemp(prefix="kestrelon-mount-")
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], capture_output=True,
                              text=True)
        if done.returncode != 0:
            return done.stderr.strip() or "mount failed"
        subprocess.run(["umount", "-l", folder], capture_output=True)
        return None
    except OSError as why:
        return str(why)
    finally:
        os.rmdir(folder)


def main():
    if len(sys.argv) > 3 and sys.argv[3] in ON_SMALL_DISK:
        refused = mount_refused()
        if refused:
            print("SKIPPED: no small file system can be mounted here (%s)" % refused)
            return drive.SKIPPED
    return drive.case_main(__doc__, CASES, "told", run, LIMIT, reads=True,
                           session_class=lambda case: capture.CaptureSession if case.startswith("capture") else None)


if __name__ == "__main__":
    sys.exit(main())
