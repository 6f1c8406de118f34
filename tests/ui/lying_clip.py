#!/usr/bin/env python3
"""A clip given on the command line whose headers lie about its size: a
two-second Motion-JPEG AVI without an index, whose RIFF and 'movi' sizes
claim about 4 GB, in a file of 40 GB that holds nothing after the clip (a
sparse file: it takes the disk space of the clip alone), where a demuxer
that believes the headers looks for an index through 36 GB of nothing.

  shown     the program opens it as the clip it holds: its colour bars are
            in the preview within the usual bound of a wait, and the main
            window then closes from the window manager with status 0.
  sigterm   SIGTERM comes while the program opens it: the program ends,
            with status 0, within the bound of every ending (30 seconds).

usage: lying_clip.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-lying-clip-<kind>-*.png, with the program's output.
"""
import os
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import media  # noqa: E402
import screen  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
# What the file claims and what it is.
CLAIMED = 0xEFFF0000
SIZE = 40 << 30
# How long the program may take to end after SIGTERM (seconds): the bound
# of every ending.
END_LIMIT = 30


def make_clip(session):
    """The clip, its index cut off and its sizes made to claim 4 GB, the
    file stretched to 40 GB without writing it."""
    path = os.path.join(session.media, "lying.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "smptebars=size=160x120:rate=25:duration=2",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mjpeg",
                    "-c:a", "pcm_s16le", path], check=True, timeout=media.TOOL_LIMIT)
    with open(path, "rb") as clip:
        data = bytearray(clip.read())
    index = data.find(b"idx1")
    movi = data.find(b"movi")
    if index < 0 or movi < 8:
        raise StepFailed("ffmpeg wrote no AVI index to cut off")
    del data[index:]
    struct.pack_into("<I", data, 4, CLAIMED + 0x10000)
    struct.pack_into("<I", data, movi - 4, CLAIMED)
    with open(path, "wb") as clip:
        clip.write(data)
        clip.truncate(SIZE)
    return path


def magenta(session):
    """Pixels of the bars' magenta on the screen (the skin has none)."""
    shot = screen.take(session.x_env())
    return sum(1 for p in shot.pixels if p >> 16 & 0xFF > 150 and p & 0xFF > 150 and p >> 8 & 0xFF < 60)


def shown(session):
    session.wait("the clip's picture in the preview", lambda: magenta(session) > 200)
    session.shot("shown")
    State.main = session.wait("the main window", session.main_window)[0]
    steps.close_from_window_manager(session)
    return "the clip opened with its picture shown"


def sigterm(session):
    # A moment for the program to be inside the clip's opening.
    time.sleep(2)
    session.shot("before")
    asked = time.monotonic()
    session.app.send_signal(signal.SIGTERM)
    status = session.end_program(END_LIMIT)
    if status != 0:
        raise StepFailed("the program ended with status %s after SIGTERM" % status)
    return "ended %.1f s after SIGTERM" % (time.monotonic() - asked)


KINDS = {"shown": shown, "sigterm": sigterm}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    path = make_clip(session)
    session.start_program(path)
    session.wait("the main window", session.main_window)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "lying-clip", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
