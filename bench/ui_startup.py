#!/usr/bin/env python3
"""How long the program takes from its start command to a main window that
takes input, on a real X display (Xvfb with openbox, as the end-to-end drive
runs it) and a warm file cache: one first start makes the user's folders and
settings and is not counted; each counted start then runs the program, waits
for its main window, and clicks the File tab until its menu opens. The
program is closed from the window manager between starts.

usage: ui_startup.py <program> [starts]
Prints one line per start and a last line of this form, for scripts:
  startup: min A s, median M s, max B s over N starts
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "ui"))
import drive  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402


def timed_start(session):
    began = time.monotonic()
    session.start_program()
    steps.find_main(session)
    steps.open_tab_menu(session, 0)
    took = time.monotonic() - began
    session.key("Escape")
    steps.close_from_window_manager(session)
    return took


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    drive.require_tools()
    program = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    session = drive.Session(program, os.path.join(session_root(), "shots"))
    times = []
    try:
        session.start_x()
        media.make(session.media)
        # The first start: the folders, settings and the reminder's answer.
        steps.start(session)
        steps.close_from_window_manager(session)
        for number in range(starts):
            took = timed_start(session)
            times.append(took)
            print("start %d: %.2f s" % (number + 1, took))
    except StepFailed as why:
        print("failed: %s" % why)
        return 1
    finally:
        session.close()
    print("startup: min %.2f s, median %.2f s, max %.2f s over %d starts" %
          (min(times), statistics.median(times), max(times), len(times)))
    return 0


def session_root():
    folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestrelon-bench-startup")
    os.makedirs(os.path.join(folder, "shots"), exist_ok=True)
    return folder


if __name__ == "__main__":
    sys.exit(main())
