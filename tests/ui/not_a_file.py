#!/usr/bin/env python3
"""A name given on the command line as the clip to open that is no file:

  pipe             a named pipe (FIFO) nobody writes into, whose open would
                   wait for a writer for ever.
  device           a link to the device /dev/zero.
  folder           a folder named like a clip.

The program starts as usual: its main window comes, and a message box under
the program's name says that the name cannot be opened because it is a
folder, a pipe or a device (the box's words are read from the screen). The
pipe is never held open for reading meanwhile. The box answered with Enter,
the main window stays and closes from the window manager with status 0.

usage: not_a_file.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-not-a-file-<kind>-*.png, with the program's output.
"""
import errno
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
# The message's words after the name.
REFUSAL = "cannot be opened: it is a folder, a pipe or a device"


def make_pipe(session):
    path = os.path.join(session.media, "clip.avi")
    os.mkfifo(path)
    return path


def make_device(session):
    """A link named like a clip to the device /dev/zero (a name without an
    extension is no clip to the command line)."""
    path = os.path.join(session.media, "camera.avi")
    os.symlink("/dev/zero", path)
    return path


def make_folder(session):
    path = os.path.join(session.media, "folder.avi")
    os.makedirs(path)
    return path


KINDS = {"pipe": make_pipe, "device": make_device, "folder": make_folder}


def pipe_held(session, path):
    """Whether the program holds `path` open, or anyone reads the pipe."""
    folder = "/proc/%d/fd" % session.app.pid
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                return True
        except OSError:
            continue
    if not os.path.exists(path) or not stat.S_ISFIFO(os.stat(path).st_mode):
        return False
    try:
        os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        return True
    except OSError as why:
        return why.errno != errno.ENXIO


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    given = KINDS[kind](session)
    session.start_program(given)
    session.wait("the main window", session.main_window)
    # Asked anew once the main window is there: the start's own windows
    # (the splash) come and go under the same name before it.
    box = session.wait("the message refusing %s" % given, lambda: steps.message_box(session))
    session.shot("refusal")
    words = steps.box_words(session, box[0], "message")
    problems = steps.judge_words(words, [REFUSAL], os.path.basename(given))
    if pipe_held(session, given):
        problems.append("the program holds %s open" % given)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    State.main = steps.answer_box(session, box[0], "the message")
    steps.close_from_window_manager(session)
    return "%s refused by name: %r" % (given, words)


def main():
    return drive.case_main(__doc__, KINDS, "not-a-file", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
