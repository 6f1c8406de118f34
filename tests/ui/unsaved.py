#!/usr/bin/env python3
"""A home that can no longer be written while the program runs: the
library's folder and the settings' folder stop taking files (each is
replaced by a file of its name, which no writer, the super-user neither,
can write into: as a disk made full or read-only does), then the user
imports a photo into the library: the library's save soon after the change
fails, and a message box under the program's name says so at once, naming
the library (answered with Enter). Then the program is ended:

  close            the user closes the main window from the window manager.
                   The program asks whether to save the library elsewhere,
                   as it still cannot be saved; the user answers No. Before
                   the program ends, a message box names the library that
                   could not be saved, then one names the settings' folder;
                   each is answered with Enter, and the program ends with
                   status 0.
  sigterm          the session asks the program to end. It shows no box
                   (nobody is there to answer one) and writes both names to
                   the standard error stream, then ends with status 0.

Either way the library file as it was last saved stays whole, and the
program's output names both.

usage: unsaved.py <program> <output folder or -> <ending>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-unsaved-<ending>-*.png, with the program's output.
"""
import glob
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds).
LIMIT = 150
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
PHOTO = ("photo.jpg", ["-f", "lavfi", "-i", "testsrc2=size=640x480:rate=1", "-frames:v", "1"])


def library_item_box(view):
    x, y = view.library_item()
    return x - 30, y - 25, x + 30, y + 25


def block(folder):
    """The folder can take no file any more: it is moved aside and a file
    takes its name. Returns where its files went."""
    aside = folder + ".aside"
    os.rename(folder, aside)
    with open(folder, "w") as text:
        text.write("a file where a folder was\n")
    return aside


def program_output(session):
    session.log.flush()
    with open(os.path.join(session.root, "program.log"), errors="replace") as text:
        return text.read()


def close(session, names):
    """Closes from the window manager, answers No to the question whether
    to save the library elsewhere, then each message about what could not be
    saved, in order."""
    steps.click_main_caption(session)
    session.key("alt+F4")
    box = session.wait("the question about the library", lambda: steps.message_box(session))
    session.shot("question")
    session.wait_focus(box[0], "the question")
    x, y, width, height = session.geometry(box[0])
    # "No", the middle of the three buttons at the box's foot.
    session.click(x + width // 2, y + height - 27)
    session.wait("the question to close", lambda: not steps.message_box(session)
                 or steps.message_box(session)[0] != box[0])
    for name in names:
        what = "the message naming %s" % os.path.basename(name)
        box = session.wait(what, lambda: steps.message_box(session))
        session.shot(what.replace(" ", "-"))
        session.wait_focus(box[0], "the message")
        session.key("Return")
        session.wait("the message to close", lambda: not steps.message_box(session)
                     or steps.message_box(session)[0] != box[0])


def sigterm(session, names):
    session.app.send_signal(signal.SIGTERM)


ENDINGS = {"close": close, "sigterm": sigterm}


def run(session, ending):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    subprocess.run(["ffmpeg", "-v", "error", "-y", *PHOTO[1], os.path.join(session.media, PHOTO[0])], check=True,
                   timeout=120)
    session.start_program()
    steps.find_main(session)
    view = State.view
    # The library file the start wrote, as it is.
    libraries = session.wait("the library file of the start", lambda: glob.glob(
        os.path.join(session.home, "**", "*.kll"), recursive=True))
    if len(libraries) != 1:
        raise StepFailed("expected one library file, found %s" % libraries)
    library = libraries[0]
    saved = open(library, "rb").read()
    settings = os.path.join(session.home, ".config", "Kestrelon")
    library_aside = block(os.path.dirname(library))
    block(settings)
    before = session.shot_quiet()
    steps.import_through_dialog(session, os.path.join(session.media, PHOTO[0]))
    steps.wait_for_change(session, before, library_item_box(view), "the library to show the photo", least=100)
    told = session.wait("the message that the library cannot be saved", lambda: steps.message_box(session))
    session.shot("told")
    steps.answer_box(session, told[0], "the message that the library cannot be saved")
    names = [library, settings]
    ENDINGS[ending](session, names)
    status = session.end_program(30)
    output = program_output(session)
    problems = []
    if status != 0:
        problems.append("the program ended with status %s" % status)
    told = ["The library %s cannot be saved" % library,
            "could not be saved in the folder %s:" % settings]
    problems += ["the program's output does not hold %r" % words for words in told if words not in output]
    kept = os.path.join(library_aside, os.path.basename(library))
    if open(kept, "rb").read() != saved:
        problems.append("the library file as last saved did not stay whole")
    if problems:
        raise StepFailed("; ".join(problems))
    return "ended by %s, both named%s" % (ending, " in message boxes" if ending == "close" else " on stderr")


def main():
    return drive.case_main(__doc__, ENDINGS, "unsaved", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
