#!/usr/bin/env python3
"""The real program killed while it writes a file, then started again,
under Xvfb with the openbox window manager (a server of the run's own, so
that runs go side by side).

  rip   the user imports the hour-long track of the audio CD in drive D:
        into the library, which rips it into a WAV file
  mp3   the user imports an hour-long MP3 song into the library, which
        converts it into a WAV file

While the file is written, the program is killed (SIGKILL, as a crash or a
power cut ends it). No file has the WAV file's name: what was written lies
under a temporary name beside it. The user starts the program again: the
temporary files of the killed run are gone by the time the main window
shows, and the program ends with status 0 when the session asks it to.

usage: killed.py <program> <output folder or -> <case>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a
tool it needs is missing. Screenshots of a failed run land in the output
folder as ui-killed-<case>-*.png, with the program's output.
"""
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds), and the end's own bound.
LIMIT = 200
END_LIMIT = 30
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'

# The disc: one audio track of an hour of silence (270,000 sectors of
# 2,352 bytes), a sparse file that takes no room on the disk; ripping it
# takes long enough to be killed on the way.
TRACK_SECONDS = 60 * 60
TRACK_SECTORS = TRACK_SECONDS * 75
SECTOR_BYTES = 2352
# The song: ten seconds of MP3 frames (no tag, no header frame) repeated
# for an hour, which takes long enough to convert.
SONG = "tune.mp3"
SONG_PIECE_SECONDS = 10


def make_disc(session):
    with open(os.path.join(session.media, "disc.bin"), "wb") as image:
        image.truncate(TRACK_SECTORS * SECTOR_BYTES)
    with open(os.path.join(session.media, media.CD_IMAGE), "w") as cue:
        cue.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
    return "D:\\Track01.cda"


def make_song(session):
    piece = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=%d" % SONG_PIECE_SECONDS,
                            "-ac", "2", "-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0", "-id3v2_version",
                            "0", "-f", "mp3", "-"], check=True, capture_output=True, timeout=media.TOOL_LIMIT).stdout
    path = os.path.join(session.media, SONG)
    with open(path, "wb") as song:
        for _ in range(TRACK_SECONDS // SONG_PIECE_SECONDS):
            song.write(piece)
    return path


# kind: (what the user imports, made for the run; the written file's name;
# the names of its temporary files beside it, "<name>.~<process>-<number>.tmp"
# and any further temporary name after that).
KINDS = {
    "rip": (make_disc, re.compile(r"^CDTrack *1_\d{3}\.wav$"), re.compile(r"^CDTrack *1_\d{3}\.wav(\.~[0-9a-f]+-[0-9a-f]+\.tmp)+$")),
    "mp3": (make_song, re.compile(r"^tune_mp3(_\d+)?\.wav$"), re.compile(r"^tune_mp3(_\d+)?\.wav(\.~[0-9a-f]+-[0-9a-f]+\.tmp)+$")),
}


def files_matching(session, pattern):
    """(path, size) of the files under the session's folder whose names
    match `pattern`."""
    found = []
    for top, _, names in os.walk(session.root):
        for name in names:
            if pattern.match(name):
                path = os.path.join(top, name)
                try:
                    found.append((path, os.path.getsize(path)))
                except OSError:
                    pass
    return sorted(found)


def kill_while_written(session, typed, named, temporary):
    """Imports `typed`, kills the program once the file holds written
    sound, and gives the temporary files left [(path, size)]."""
    steps.import_through_dialog(session, typed)
    # The file has sound: a temporary file (or, where the writer writes
    # under the file's name itself, that file) holds more than the header.
    session.wait("the file to be written", lambda: [
        size for _, size in files_matching(session, temporary) + files_matching(session, named) if size > 44])
    session.app.send_signal(signal.SIGKILL)
    session.end_program(END_LIMIT)
    problems = []
    for path, size in files_matching(session, named):
        problems.append("the killed run left %s (%d bytes) under the file's own name" % (os.path.basename(path), size))
    left = files_matching(session, temporary)
    if not left:
        problems.append("the killed run left no temporary file")
    if problems:
        raise StepFailed("; ".join(problems))
    return left


def run(session, kind):
    make, named, temporary = KINDS[kind]
    drive.write_settings(session, SETTINGS)
    session.start_x()
    typed = make(session)
    session.start_program()
    steps.find_main(session)
    left = kill_while_written(session, typed, named, temporary)
    session.start_program()
    steps.find_main(session)
    session.shot("restarted")
    problems = ["the next start left the killed run's %s (%d bytes)" % (os.path.basename(path), size)
                for path, size in left if os.path.exists(path)]
    session.app.send_signal(signal.SIGTERM)
    status = session.end_program(END_LIMIT)
    if status != 0:
        problems.append("the program ended with status %s" % status)
    if files_matching(session, named):
        problems.append("a WAV file appeared: %s" % files_matching(session, named))
    if problems:
        raise StepFailed("; ".join(problems))
    return "killed while writing (%s); the next start removed %s" % (
        ", ".join("%s: %d bytes" % (os.path.basename(path), size) for path, size in left),
        "it" if len(left) == 1 else "them")


def main():
    return drive.case_main(__doc__, KINDS, "killed", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
