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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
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


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    path = make_file(session, kind)
    session.start_program(path)
    steps.find_main(session)
    summary = refused(session, path, kind) if kind in REFUSALS else kept_in_library(session, path, kind)
    steps.close_from_window_manager(session)
    return summary


KINDS = FILES


def main():
    return drive.case_main(__doc__, KINDS, "command-line-media", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
