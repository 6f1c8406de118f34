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
  hand-over-deep-folder
                   the same with the clip named relative to the folder the
                   file manager runs in, a folder whose full name is longer
                   than 260 bytes: the running program plays the clip.
  hand-over-deep-runtime
                   the same with a session whose runtime folder is deeper
                   than a local socket's address holds: the running program
                   plays the clip.
  hand-over-unreachable
                   the program runs, but its socket in the runtime folder is
                   gone (a cleaner of old files removed it): the second start
                   with a clip says in a box under the program's name that
                   the running program could not be reached with the file,
                   and ends with status 1 once it is answered.
  hand-over-missing
                   the program runs; a second start names a storyboard
                   that is not there (moved away since the file manager
                   listed it): the second start ends at once with status 0,
                   and the running program says in a message box that the
                   file does not exist, naming it (its words read from the
                   screen).
  settings-folder  the settings' folder cannot be made. The program says so
                   in a box whose window carries the program's name (not the
                   window manager's "Unnamed Window"), and ends with status
                   1 when it is answered.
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
# An empty storyboard as the program writes one: its index's last item
# before its first.
EMPTY_STORYBOARD = b"[Header]\r\nFileType=Kestrelon Storyboard\r\nVersion=2.0\r\n[Index]\r\nCount=-1\r\nFirst=0\r\n"


# A folder name of 200 bytes: two of them make a path longer than 260
# bytes, one a runtime folder longer than a socket's address (108 bytes).
DEEP = "d" * 200


class DeepRuntimeSession(drive.Session):
    """A session whose runtime folder is deeper than a socket's address holds."""

    def x_env(self):
        env = super().x_env()
        env["XDG_RUNTIME_DIR"] = os.path.join(self.root, "run", DEEP, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env


def second_start(session, path, folder):
    """Starts the program again with `path`, from `folder`, as a file
    manager does; it must end at once with status 0. What it writes goes to
    the session's second-start.log."""
    env = session.x_env()
    env["KESTRELON_DISPLAY"] = "sdl"
    started = time.monotonic()
    with session.output_log("second-start") as log:
        try:
            done = subprocess.run([session.program.encode(), path], env=env, cwd=folder, stdout=log, stderr=log,
                                  timeout=drive.scaled(30))
        except subprocess.TimeoutExpired:
            raise session.failure("the second start did not end within %ds" % drive.scaled(30))
        if done.returncode != 0:
            log.seek(0)
            raise session.failure("the second start ended with status %d: %s" % (done.returncode, log.read()[-400:]))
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
    write_clip(os.path.join(folder, CLIP))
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

    hand_clip_over(session, main, os.path.join(folder, CLIP), session.home.encode())
    return "the second starts ended in %.1fs; the storyboard and the clip opened in the running program" % took


def write_clip(path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10",
                    "-c:v", "mjpeg", "-q:v", "5", path], check=True, timeout=60)


def hand_clip_over(session, main, path, folder):
    """With the program minimised, a second start from `folder` hands it the
    clip `path`: the program comes forward and its preview plays the clip,
    with no message box."""
    session.run(["xdotool", "windowminimize", "--sync", str(main)])
    session.wait("the main window to be minimised", lambda: is_minimised(session, main))
    second_start(session, path, folder)
    session.wait("the running program to come forward", lambda: not is_minimised(session, main))
    steps.settle_origin(session)
    session.click(*steps.to_screen(State.view.transport("play")))

    # The middle of the 320 x 240 picture, 20 pixels in from the panel's
    # corner, away from the frame around it: black (one colour) until the
    # clip's pictures play there.
    left, top, _, _ = State.view.video_rect()
    middle = (left + 40, top + 40, left + 320, top + 240)

    def clip_or_box():
        if message_boxes(session):
            return "box"
        return "picture" if steps.colours_in(session.shot_quiet(), middle) >= 8 else None
    seen = session.wait("the preview to play the handed clip", clip_or_box)
    if seen == "box":
        session.shot("box")
        raise StepFailed("a message box came instead of the clip's picture")
    if len([wid for wid, name in session.windows() if name.startswith("Kestrelon - ")]) != 1:
        raise StepFailed("more than one main window")


def hand_over_deep(session, relative):
    """A clip handed over by a second start: named relative to a folder
    whose full name is longer than 260 bytes (`relative`), or by its full
    name in a session whose runtime folder is deeper than a socket's
    address holds."""
    drive.write_settings(session, SETTINGS)
    session.start_x()
    folder = os.path.join(session.media, DEEP, DEEP)
    os.makedirs(folder)
    write_clip(os.path.join(folder, "clip.avi"))
    session.start_program()
    main = steps.find_main(session)[0]
    if relative:
        hand_clip_over(session, main, b"clip.avi", folder.encode())
        return "the clip named relative to a folder of %d bytes played in the running program" % len(folder)
    hand_clip_over(session, main, os.path.join(folder, "clip.avi").encode(), session.home.encode())
    return "the clip handed over through a runtime folder of %d bytes played in the running program" % len(
        session.x_env()["XDG_RUNTIME_DIR"])


def hand_over_unreachable(session):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    clip = os.path.join(session.media, "clip.avi")
    write_clip(clip)
    session.start_program()
    steps.find_main(session)
    socket = os.path.join(session.x_env()["XDG_RUNTIME_DIR"], "Kestrelon.sock")
    session.wait("the running program's socket", lambda: os.path.exists(socket))
    os.remove(socket)
    env = session.x_env()
    env["KESTRELON_DISPLAY"] = "sdl"
    with session.output_log("second-start") as log:
        second = subprocess.Popen([session.program, clip], env=env, cwd=session.home, stdout=log, stderr=log)
        try:
            def box():
                found = session.run(["xdotool", "search", "--onlyvisible", "--pid", str(second.pid)], check=False)
                return found.split()[0] if found.split() else None
            wid = session.wait("the second start's box", box)
            title = session.run(["xdotool", "getwindowname", wid], check=False).strip()
            session.shot("box")
            if title != "Kestrelon":
                raise StepFailed("the box is titled %r" % title)
            session.focus(wid)
            session.key("Return")
            try:
                status = second.wait(timeout=drive.scaled(30))
            except subprocess.TimeoutExpired:
                raise session.failure("the second start did not end within %ds of the answer" % drive.scaled(30))
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        log.seek(0)
        said = log.read()
    if status != 1:
        raise StepFailed("the second start ended with status %d" % status)
    if "could not be reached to open " + clip not in said:
        raise StepFailed("the second start did not say that the running program could not be reached with "
                         "the clip: %r" % said[-400:])
    if not steps.find_main(session):
        raise StepFailed("the running program is gone")
    return "the second start said why in a box titled \"Kestrelon\" and ended with status 1"


def hand_over_missing(session):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    folder = os.path.join(session.media, "from the file manager")
    os.makedirs(folder)
    name = "Holiday gone.SBD"
    session.start_program()
    main = steps.find_main(session)[0]
    second_start(session, name.encode(), folder.encode())
    box = session.wait("the running program's message about the missing storyboard",
                       lambda: message_boxes(session))[0]
    steps.wait_placed(session, box, "the message")
    session.shot("message")
    words = steps.box_words(session, box, "message-words")
    problems = steps.judge_words(words, ["does not exist"], "Holidaygone.SBD")
    if problems:
        raise StepFailed("the message reads %r: %s" % (words, "; ".join(problems)))
    if steps.answer_box(session, box, "the message") != main:
        raise StepFailed("the main window is another after the message")
    return "the running program said %r" % words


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
    if status != 1:
        raise StepFailed("the start that could not write its settings ended with status %d, not 1" % status)
    return "the box is titled \"Kestrelon\"; the start ended with status %d once it was answered" % status


def frozen_server(session):
    steps.start_editing(session, SETTINGS)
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


CASES = {"hand-over": hand_over, "hand-over-deep-folder": lambda session: hand_over_deep(session, True),
         "hand-over-deep-runtime": lambda session: hand_over_deep(session, False),
         "hand-over-unreachable": hand_over_unreachable, "hand-over-missing": hand_over_missing,
         "settings-folder": settings_folder,
         "frozen-server": frozen_server}


def main():
    return drive.case_main(__doc__, CASES, "starts", lambda session, case: CASES[case](session), LIMIT,
                           session_class=lambda case: DeepRuntimeSession if case == "hand-over-deep-runtime" else None,
                           reads=lambda case: case == "hand-over-missing")


if __name__ == "__main__":
    sys.exit(main())
