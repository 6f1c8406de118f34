#!/usr/bin/env python3
"""A storyboard saved where the file no longer fits: the user puts a photo
on the strip and saves the storyboard (Ctrl+S, a name typed into the save
dialog), then, once the place stops taking the file, puts another photo on
the strip and saves again with Ctrl+S:

  full       the storyboard lies on a small disk (a file system mounted for
             the run) that another file then fills. The message box under
             the program's name says that the disk of the storyboard's
             folder is full and names the folder.
  too-large  the storyboard lies in a folder of its own, and the program's
             file-size limit is then set below the size the storyboard now
             needs. The program goes on, and the message box says the file
             would be larger than the largest file that may be written
             there, and names it.

The box's words are read from the screen. Either way the storyboard file as
first saved stays whole, and no other file is left beside it.

usage: unsaved_storyboard.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing or, for `full`, no file system can be mounted here.
Screenshots of the run land in the output folder as
ui-unsaved-storyboard-<kind>-*.png, with the program's output.
"""
import os
import re
import resource
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from steps import names  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
PHOTOS = ("first.jpg", "second.jpg")
STORYBOARD = "Holiday.sbd"


class Full:
    """A small disk for the storyboard, filled once the storyboard is on it."""
    said = "isfull"

    def __init__(self, session):
        self.folder = os.path.join(session.root, "small-disk")
        os.makedirs(self.folder)
        self.filler = os.path.join(self.folder, "filler")

    def mount(self):
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.folder],
                              capture_output=True, text=True)
        return done.returncode == 0 or done.stderr.strip() or "mount failed"

    def stop_taking(self, session):
        steps.fill_disk(self.filler)
        return "a disk made full"

    def named(self, words):
        return names(words, os.path.basename(self.folder))

    def leave(self, session):
        subprocess.run(["umount", "-l", self.folder], capture_output=True)


class TooLarge:
    """A folder of the storyboard's own, and the program's file-size limit
    set below the storyboard's new size."""
    said = "wouldbelargerthan"

    def __init__(self, session):
        self.folder = os.path.join(session.root, "stories")
        os.makedirs(self.folder)
        self.filler = None
        self.limits = None

    def mount(self):
        return True

    def stop_taking(self, session):
        pid = session.app.pid
        self.limits = (pid, resource.prlimit(pid, resource.RLIMIT_FSIZE))
        size = os.path.getsize(os.path.join(self.folder, STORYBOARD))
        resource.prlimit(pid, resource.RLIMIT_FSIZE, (size + 16, self.limits[1][1]))
        return "a file-size limit of %d bytes" % (size + 16)

    def named(self, words):
        return names(words, STORYBOARD)

    def leave(self, session):
        if self.limits and session.app is not None and session.app.poll() is None:
            resource.prlimit(self.limits[0], resource.RLIMIT_FSIZE, self.limits[1])


KINDS = {"full": Full, "too-large": TooLarge}


def others_beside(place, path):
    return sorted(name for name in os.listdir(place.folder)
                  if os.path.join(place.folder, name) not in (path, place.filler) and not name.startswith("."))


def run(session, place):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    for photo in PHOTOS:
        media.make_as(os.path.join(session.media, photo), "photo.jpg")
    try:
        return save_twice(session, place)
    finally:
        place.leave(session)


def save_twice(session, place):
    session.start_program()
    steps.find_main(session)
    steps.drop_on_strip(session, os.path.join(session.media, PHOTOS[0]), 0)
    path = os.path.join(place.folder, STORYBOARD)
    session.key("ctrl+s")
    dialog = steps.save_dialog(session)
    steps.give_file_name(session, dialog[0], path)
    session.wait("the storyboard file", lambda: os.path.exists(path) and os.path.getsize(path))
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "Holiday" in n))
    saved = open(path, "rb").read()
    how = place.stop_taking(session)
    steps.drop_on_strip(session, os.path.join(session.media, PHOTOS[1]), 2)
    session.key("ctrl+s")
    box = session.wait("the message that the storyboard was not saved", lambda: steps.message_box(session))
    session.shot("message")
    words = steps.box_words(session, box[0], "message")
    problems = []
    if "couldnotbesaved" not in re.sub(r"\s+", "", words):
        problems.append("the message does not say the storyboard could not be saved")
    if place.said not in re.sub(r"\s+", "", words):
        problems.append("the message does not say %r" % place.said)
    if not place.named(re.sub(r"\s+", "", words)):
        problems.append("the message does not name where")
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    session.wait_focus(box[0], "the message")
    session.key("Return")
    session.wait("the message to close", lambda: not steps.message_box(session))
    if open(path, "rb").read() != saved:
        raise StepFailed("the storyboard file as first saved did not stay whole")
    left = others_beside(place, path)
    if left:
        raise StepFailed("files left beside the storyboard: %s" % left)
    return "%s: refused with %r; the file as first saved kept" % (how, words)


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in KINDS:
        sys.exit(__doc__)
    drive.require_tools()
    if not drive.reader_present():
        return drive.SKIPPED
    program, out_dir, kind = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2]), sys.argv[3]
    tag = "unsaved-storyboard-%s" % kind
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)
    place = KINDS[kind](session)
    mounted = place.mount()
    if mounted is not True:
        print("SKIPPED: no small file system can be mounted here (%s)" % mounted)
        shutil.rmtree(session.root, ignore_errors=True)
        return drive.SKIPPED
    return drive.run_one(session, out_dir, tag, lambda: run(session, place))


if __name__ == "__main__":
    sys.exit(main())
