#!/usr/bin/env python3
"""Starts and ends of the real program a user meets besides the first and
the plain close, under Xvfb with the openbox window manager (a server of
the run's own):

  hand-over        the program runs, minimised; the user opens a storyboard
                   and then a clip (each named with a byte that is not
                   UTF-8) from a file manager, which starts the program again
                   with the file, from another folder. Each second start ends
                   at once with status 0; the running program comes forward
                   (restored) and opens the file: its title names the
                   storyboard, its preview plays the clip's pictures, and
                   no message box appears.
  settings-folder  the settings' folder cannot be made. The program says so
                   in a box whose window carries the program's name (not the
                   window manager's "Unnamed Window"), and ends when it is
                   answered.
  frozen-server    the X server stops answering (stopped, as a server
                   starved of the processor seems), and the session asks
                   the program to end (SIGTERM). It ends all the same, with
                   status 0, within END_LIMIT, saying on stderr that the
                   display did not answer.

usage: starts.py <program> <output folder or -> <case>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failed run land in the output folder
as ui-starts-<case>-*.png, with the program's output.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds), and an end's own bound.
LIMIT = 200
END_LIMIT = 20

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# Names with a Latin-1 byte, as an older file manager or a camera's card
# writes them.
STORYBOARD = b"Holiday \xe9t\xe9.SBD"
CLIP = b"clip \xe9.avi"
EMPTY_STORYBOARD = b"[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=2.0\r\n[Index]\r\nCount=0\r\n"


def second_start(session, path, folder):
    """Starts the program again with `path`, from `folder`, as a file
    manager does; it must end at once with status 0."""
    env = session.x_env()
    env["KESTRELON_DISPLAY"] = "sdl"
    started = time.monotonic()
    try:
        done = subprocess.run([session.program.encode(), path], env=env, cwd=folder, capture_output=True,
                              timeout=drive.scaled(30))
    except subprocess.TimeoutExpired:
        raise session.failure("the second start did not end within %ds" % drive.scaled(30))
    if done.returncode != 0:
        raise session.failure("the second start ended with status %d: %s" % (done.returncode, done.stderr[-400:]))
    return time.monotonic() - started


def is_minimised(session, wid):
    return "Iconic" in session.run(["xprop", "-id", str(wid), "WM_STATE"], check=False)


def message_boxes(session):
    """The windows titled with the program's name alone: its message boxes."""
    return [wid for wid, name in session.windows() if name == "Kestrelon"]


def hand_over(session):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    folder = os.path.join(session.media, "from the file manager").encode()
    os.makedirs(folder)
    with open(os.path.join(folder, STORYBOARD), "wb") as out:
        out.write(EMPTY_STORYBOARD)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10",
                    "-c:v", "mjpeg", "-q:v", "5", os.path.join(folder, CLIP)], check=True, timeout=60)
    session.start_program()
    main = steps.find_main(session)[0]
    session.run(["xdotool", "windowminimize", "--sync", str(main)])
    session.wait("the main window to be minimised", lambda: is_minimised(session, main))

    took = second_start(session, STORYBOARD, folder)
    session.wait("the running program to come forward", lambda: not is_minimised(session, main))
    titled = session.wait("the title to name the handed storyboard",
                          lambda: session.window_titled(lambda name: name.startswith("Kestrelon - Holiday")))
    if titled[0] != main:
        raise StepFailed("the storyboard opened in another window (%s)" % titled[1])

    session.run(["xdotool", "windowminimize", "--sync", str(main)])
    session.wait("the main window to be minimised again", lambda: is_minimised(session, main))
    second_start(session, os.path.join(folder, CLIP), session.home.encode())
    session.wait("the running program to come forward again", lambda: not is_minimised(session, main))
    steps.settle_origin(session)
    session.click(*steps.to_screen(State.view.transport("play")))

    def clip_or_box():
        if message_boxes(session):
            return "box"
        return "picture" if steps.colours_in(session.shot_quiet(), State.view.video_rect()) >= 8 else None
    seen = session.wait("the preview to play the handed clip", clip_or_box)
    if seen == "box":
        session.shot("box")
        raise StepFailed("a message box came instead of the clip's picture")
    if len([wid for wid, name in session.windows() if name.startswith("Kestrelon - ")]) != 1:
        raise StepFailed("more than one main window")
    return "the second starts ended in %.1fs; the storyboard and the clip opened in the running program" % took


def settings_folder(session):
    # A file where the settings' folder would be: it can never be made.
    os.makedirs(os.path.join(session.home, ".config"))
    open(os.path.join(session.home, ".config", "Kestrelon"), "w").close()
    session.start_x()
    session.start_program()
    box = session.wait("the message about the settings' folder",
                       lambda: [wid for wid, _ in session.windows()] or None)[0]
    names = [name for wid, name in session.windows() if wid == box]
    frame = session.run(["xprop", "-id", str(box), "_NET_WM_NAME", "WM_NAME"], check=False)
    if not names or names[0] != "Kestrelon":
        raise StepFailed("the box's window is titled %r (%s)" % (names[0] if names else None, frame.strip()))
    session.focus(box)
    session.key("Return")
    status = session.end_program()
    if status == 0:
        raise StepFailed("the start that could not write its settings ended with status 0")
    return "the box is titled \"Kestrelon\"; the start ended with status %d once it was answered" % status


def frozen_server(session):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    session.start_program()
    steps.find_main(session)
    app = session.app
    os.kill(session.xvfb.pid, signal.SIGSTOP)
    try:
        app.send_signal(signal.SIGTERM)
        began = time.monotonic()
        while app.poll() is None and time.monotonic() - began < drive.scaled(END_LIMIT):
            time.sleep(0.1)
        took = time.monotonic() - began
    finally:
        os.kill(session.xvfb.pid, signal.SIGCONT)
    if app.poll() is None:
        raise StepFailed("the program did not end within %ds of SIGTERM while the X server did not answer"
                         % drive.scaled(END_LIMIT))
    status = session.end_program()
    if status != 0:
        raise StepFailed("the program ended with status %d" % status)
    session.log.flush()
    with open(session.log.name, errors="replace") as log:
        if "did not answer" not in log.read():
            raise StepFailed("stderr does not say that the display did not answer")
    return "ended with status 0 %.1fs after SIGTERM, the X server stopped" % took


CASES = {"hand-over": hand_over, "settings-folder": settings_folder, "frozen-server": frozen_server}


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in CASES:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir, case = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2]), sys.argv[3]
    tag = "starts-%s" % case
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)
    return drive.run_one(session, out_dir, tag, lambda: CASES[case](session))


if __name__ == "__main__":
    sys.exit(main())
