#!/usr/bin/env python3
"""A media file named on the command line that the preview cannot show:

  gif     a GIF picture, and
  dv      a raw DV clip (no AVI around it): files of types the program does
          not read. A message box under the program's name names the file
          and says that the program does not read files of its type; the
          box answered with Enter, the main window stays.
  wav     a WAV sound, and
  mp3     an MP3 sound: the program keeps sounds in its library, which
          plays them and puts them on scenes. The library shows its sound
          tab with the sound's item under the file's name (for the MP3,
          the WAV file the library's conversion makes of it, which ffprobe
          reads back as long as the MP3).

The same for a file given by a name that is not the plain name of a
media file, the program started in the file's folder as from a terminal
there:

  dash-after-dashes, dash-dotted
          a clip whose name starts with a dash, "-clip.avi", given after
          "--" and as "./-clip.avi": the preview plays the clip's pictures,
          and no message box comes.
  dash-alone
          the same clip named "-clip.avi" with nothing before it: the
          program starts and says on its error stream that it does not
          know the option and how such a file is named ("--").
  long-path
          a clip whose full name is longer than 260 characters (deep in
          folders), added through the library's add dialog: no message
          comes, and its item shows the clip's picture.
  missing-clip
          a clip that does not exist: a message box names it and says that
          it does not exist.
  missing-storyboard
          a storyboard that does not exist, at the first start: a message
          box names it and says that it does not exist; the library then
          opens as at any first start, and a photo added through its add
          dialog is kept in its file.

The words are read from the screen. The main window then closes from the
window manager with status 0.

usage: command_line_media.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-command-line-media-<kind>-*.png, with the program's output.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import library  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
ANSWER = 30
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
# The sounds' length (seconds).
SOUND_SECONDS = 2
# The file of each kind: its name and the ffmpeg arguments that make it.
FILES = {
    "gif": ("still.gif", ["-f", "lavfi", "-i", "smptebars=size=160x120", "-frames:v", "1"]),
    "dv": ("tape.dv", ["-f", "lavfi", "-i", "smptebars=size=720x576:rate=25:duration=1", "-pix_fmt", "yuv420p",
                       "-f", "dv"]),
    "wav": ("song.wav", ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=%d" % SOUND_SECONDS,
                         "-ac", "2"]),
    "mp3": ("tune.mp3", ["-f", "lavfi", "-i", "sine=frequency=550:sample_rate=44100:duration=%d" % SOUND_SECONDS,
                         "-ac", "2", "-c:a", "libmp3lame"]),
}
# The refusal's words after the file's path, by kind.
REFUSALS = {"gif": "cannot be opened: Kestrelon does not read .gif files",
            "dv": "cannot be opened: Kestrelon does not read .dv files"}
# The library item's name, below its picture (from the item's middle).
ITEM_NAME = (-40, 31, 40, 50)


def make_file(session, kind):
    name, arguments = FILES[kind]
    path = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=media.TOOL_LIMIT)
    return path


def refused(session, path, kind):
    box = session.wait("the message about %s" % os.path.basename(path), lambda: steps.message_box(session))
    session.shot("refusal")
    words = steps.box_words(session, box[0], "refusal")
    problems = steps.judge_words(words, [REFUSALS[kind]], os.path.basename(path))
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    State.main = steps.answer_box(session, box[0], "the message")
    return "refused by name: %r" % words


def sound_tab_shown(session):
    """Whether the library shows its sound tab: the tab drawn otherwise
    than the picture tab beside it (the shown tab stands out)."""
    shot = session.shot_quiet()
    return shot.pixel(*to_screen(State.view.library_audio_tab())) != shot.pixel(
        *to_screen(State.view.library_video_tab()))


def plain(words):
    """The words read, in small letters without spaces, with the digits the
    reader takes for letters of the item's small font made letters again."""
    return words.replace(" ", "").lower().translate(str.maketrans("015|", "olsl"))


def kept_in_library(session, path, kind):
    stem = os.path.splitext(os.path.basename(path))[0]
    x, y = to_screen(State.view.library_item(0))
    left, top, right, bottom = ITEM_NAME
    words = {}

    def shown():
        box = steps.message_box(session)
        if box:
            words["message"] = steps.box_words(session, box[0], "message")
            return True
        words["read"] = steps.words_in(session, (x + left, y + top, x + right, y + bottom), "item")
        return steps.names(plain(words["read"]), stem.lower())
    try:
        session.wait("the sound's item in the library", shown, ANSWER)
    except StepFailed:
        raise StepFailed("the library's first item reads %r, not %r" % (words.get("read"), stem))
    if "message" in words:
        raise StepFailed("a message came instead: %r" % words["message"])
    session.shot("kept")
    if not sound_tab_shown(session):
        raise StepFailed("the library does not show its sound tab")
    note = "the library shows %r on its sound tab" % words["read"]
    if kind == "mp3":
        converted = [os.path.join(top, name) for top, _, names in os.walk(session.root) for name in names
                     if name.startswith(stem) and name.lower().endswith(".wav")]
        if not converted:
            raise StepFailed("no WAV file was made of %s" % os.path.basename(path))
        seconds = float(media.probe(converted[0])["format"]["duration"])
        if abs(seconds - SOUND_SECONDS) > 0.1:
            raise StepFailed("the WAV file made of %s lasts %.3f s, not %d" % (path, seconds, SOUND_SECONDS))
        note += "; its WAV file %s lasts %.3f s" % (converted[0], seconds)
    return note


# A clip whose name starts with a dash, and how each case names it.
DASHED = "-clip.avi"
DASHED_ARGUMENTS = {"dash-after-dashes": ["--", DASHED], "dash-dotted": ["./" + DASHED]}
# A second at most for a message box to come instead of the clip's picture.
NO_BOX = 1


def write_clip(path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10",
                    "-c:v", "mjpeg", "-q:v", "5", path], check=True, timeout=media.TOOL_LIMIT)


def dashed_clip_plays(session, kind):
    """The clip named with its leading dash opens in the preview, which
    plays its pictures."""
    arguments = DASHED_ARGUMENTS[kind]
    write_clip(os.path.join(session.media, DASHED))
    session.start_program(*arguments, cwd=session.media)
    steps.find_main(session)
    time.sleep(drive.scaled(NO_BOX))
    box = steps.message_box(session)
    if box:
        raise StepFailed("a message came instead of the clip: %r" % steps.box_words(session, box[0], "message"))
    session.click(*to_screen(State.view.transport("play")))
    # The middle of the 320 x 240 picture, away from the frame around it:
    # one colour until the clip's pictures play there.
    left, top, _, _ = State.view.video_rect()
    middle = (left + 40, top + 40, left + 320, top + 240)
    session.wait("the preview to play the clip", lambda: steps.colours_in(session.shot_quiet(), middle) >= 8,
                 ANSWER)
    session.shot("playing")
    return "the clip given as %s plays in the preview" % " ".join(arguments)


# Two folders of 150 characters: the clip's full name has more than 300.
DEEP = "d" * 150


def long_path(session):
    """The clip deep in folders, added to the library through its add
    dialog: its item shows the clip's picture."""
    folder = os.path.join(session.media, DEEP, DEEP)
    os.makedirs(folder)
    path = os.path.join(folder, "clip.avi")
    write_clip(path)
    session.start_program()
    steps.find_main(session)
    steps.import_through_dialog(session, path)
    steps.wait_item_picture(session, "the library to show the clip's picture", ANSWER)
    session.shot("item")
    return "the clip of %d characters shows its picture in the library" % len(path)


# The file that is not there in each case.
MISSING = {"missing-clip": "gone.avi", "missing-storyboard": "Holiday.SBD"}
PHOTO = "holiday.jpg"


def missing_told(session, kind):
    """A file that does not exist, named on the command line: the message
    names it; after a storyboard the library is open, and keeps a photo."""
    name = MISSING[kind]
    session.start_program(name, cwd=session.media)
    steps.find_main(session)
    box = session.wait("the message about %s" % name, lambda: steps.message_box(session), ANSWER)
    session.shot("missing")
    words = steps.box_words(session, box[0], "missing")
    problems = steps.judge_words(words, ["does not exist"], name)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    State.main = steps.answer_box(session, box[0], "the message")
    if kind != "missing-storyboard":
        return "told %r" % words
    photo = os.path.join(session.media, PHOTO)
    media.make_as(photo, "photo.jpg")
    kept = library.the_library(session)
    steps.import_through_dialog(session, photo)
    library.wait_saved(session, kept, PHOTO)
    return "told %r; the library %s opened and keeps %s" % (words, os.path.basename(kept), PHOTO)


def dash_alone_told(session):
    """The clip named with its leading dash and nothing before it: the
    program starts and says on its error stream that it takes the name for
    an option it does not know, and how to name such a file."""
    write_clip(os.path.join(session.media, DASHED))
    session.start_program(DASHED, cwd=session.media)
    steps.find_main(session)
    said = "unknown option %s (a file whose name starts with '-' is named after '--': Kestrelon -- %s)" % (DASHED,
                                                                                                             DASHED)

    def told():
        with open(session.logs["program"], errors="replace") as log:
            return said in log.read()
    session.wait("the program to say it does not know the option %s" % DASHED, told, ANSWER)
    return "told %r" % said


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    if kind in DASHED_ARGUMENTS:
        summary = dashed_clip_plays(session, kind)
    elif kind == "long-path":
        summary = long_path(session)
    elif kind == "dash-alone":
        summary = dash_alone_told(session)
    elif kind in MISSING:
        summary = missing_told(session, kind)
    else:
        path = make_file(session, kind)
        session.start_program(path)
        steps.find_main(session)
        summary = refused(session, path, kind) if kind in REFUSALS else kept_in_library(session, path, kind)
    steps.close_from_window_manager(session)
    return summary


KINDS = dict(FILES, **{kind: None for kind in [*DASHED_ARGUMENTS, "dash-alone", "long-path", *MISSING]})


def main():
    return drive.case_main(__doc__, KINDS, "command-line-media", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
