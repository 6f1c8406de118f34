#!/usr/bin/env python3
"""The real program killed while it writes a file, then started again,
under Xvfb with the openbox window manager (a server of the run's own, so
that runs go side by side).

  rip   the user imports the hour-long track of the audio CD in drive D:
        into the library, which rips it into a WAV file; while the rip
        runs, the program is killed (SIGKILL, as a crash or a power cut
        ends it). No file has the track's WAV name: what was ripped lies
        under a temporary name beside it. The user starts the program
        again: the temporary file of the killed run is gone by the time the
        main window shows, and the program ends with status 0 when the
        session asks it to.

usage: killed.py <program> <output folder or -> <case>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a
tool it needs is missing. Screenshots of a failed run land in the output
folder as ui-killed-<case>-*.png, with the program's output.
"""
import os
import re
import signal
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
TRACK_SECTORS = 60 * 60 * 75
SECTOR_BYTES = 2352
# A ripped track's file: "CDTrack 1_000.wav"; its temporary file beside it
# adds ".~<process>-<number>.tmp".
RIPPED = re.compile(r"^CDTrack *1_\d{3}\.wav$")
TEMPORARY = re.compile(r"^(CDTrack *1_\d{3}\.wav)\.~[0-9a-f]+-[0-9a-f]+\.tmp$")


def make_disc(folder):
    with open(os.path.join(folder, "disc.bin"), "wb") as image:
        image.truncate(TRACK_SECTORS * SECTOR_BYTES)
    with open(os.path.join(folder, media.CD_IMAGE), "w") as cue:
        cue.write('FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')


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


def rip(session):
    steps.import_through_dialog(session, "D:\\Track01.cda")
    # The rip has written audio: its temporary file (or, where the ripper
    # writes under the track's name itself, that file) holds more than the
    # header.
    session.wait("the rip to write audio", lambda: [
        size for _, size in files_matching(session, TEMPORARY) + files_matching(session, RIPPED) if size > 44])
    session.app.send_signal(signal.SIGKILL)
    session.end_program(END_LIMIT)
    problems = []
    for path, size in files_matching(session, RIPPED):
        problems.append("the killed rip left %s (%d bytes) under the track's name" % (os.path.basename(path), size))
    left = files_matching(session, TEMPORARY)
    if len(left) != 1:
        problems.append("expected the killed rip's one temporary file, found %s" % left)
    if problems:
        raise StepFailed("; ".join(problems))
    return left[0]


def run(session, case):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    make_disc(session.media)
    session.start_program()
    steps.find_main(session)
    path, size = rip(session)
    session.start_program()
    steps.find_main(session)
    session.shot("restarted")
    problems = []
    if os.path.exists(path):
        problems.append("the next start left the killed rip's %s (%d bytes)" % (os.path.basename(path), size))
    session.app.send_signal(signal.SIGTERM)
    status = session.end_program(END_LIMIT)
    if status != 0:
        problems.append("the program ended with status %s" % status)
    if files_matching(session, RIPPED):
        problems.append("a WAV file of the track appeared: %s" % files_matching(session, RIPPED))
    if problems:
        raise StepFailed("; ".join(problems))
    return "killed while ripping (%d bytes under %s); the next start removed it" % (size, os.path.basename(path))


CASES = {"rip": run}


def main():
    return drive.case_main(__doc__, CASES, "killed", lambda session, case: CASES[case](session, case), LIMIT)


if __name__ == "__main__":
    sys.exit(main())
