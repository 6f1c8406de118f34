#!/usr/bin/env python3
"""A storyboard given on the command line that cannot be opened as it is:

  index   its table of items starts at slot 5000, past the last slot a
          storyboard has. The program refuses it: a box says that the
          storyboard file, named, cannot be read because its table of
          items is damaged; answered with Enter, the main window stays
          untitled, not named after the file (a save would write an empty
          storyboard over it).
  pipe, device, folder
          its one scene's clip names a named pipe nobody writes into, a
          link to the device /dev/zero, or a folder named like a clip.
  itself  its one scene's clip names the storyboard file itself.

For the last four the program asks as it asks about a clip gone missing:
the "Missing Media" question names the clip's path and says why it cannot
be used ("a folder, a pipe or a device", "not a media file"); Keep opens
the storyboard under its name with the scene kept. The pipe is never held
open. The words are read from the screen. The main window then closes
from the window manager with status 0.

usage: damaged_storyboard.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-damaged-storyboard-<kind>-*.png, with the program's output.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import not_a_file  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
# No reminder about removable drives, and no splash: a box that comes while
# the storyboard opens is the program's word on it.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n"ShowScreenSplash"=dword:00000000\n'
STORYBOARD = "damaged.sbd"
# The refusal's caption and words, and the question's title.
REFUSAL_CAPTION = "Open Storyboard"
REFUSAL = ("cannot be read", "table of items is damaged")
QUESTION = "Missing Media"
# The words of the question by kind, after the clip's path.
REASONS = {"pipe": "cannot be opened: it is a folder, a pipe or a device",
           "device": "cannot be opened: it is a folder, a pipe or a device",
           "folder": "cannot be opened: it is a folder, a pipe or a device",
           "itself": "is not a media file that can be used"}
# The question's text in its 260 x 92 dialog units, above its check box.
QUESTION_TEXT = (8, 8, 252, 46)


def storyboard_text(first, clip):
    return ("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
            "[Index]\nCount=0\nFirst=%d\n\n[Scene_%d]\nItemType=Scene\nThumbnailTime=00:00.000 ms\n"
            "ThumbnailEffects=0\nComment=Material Begin\nMediaKind=Video\nMediaPath=%s\nMaterialKind=2\n"
            "FrameRate=25.00\nDuration=00:02.000 ms\nMaterialFlag=0\nOpenEnded=0\nUseAudio=1\n"
            "Comment for List=List Effects\nEffectCount=0\nHasAudio=0\n" % (first, first, clip))


def write_storyboard(session, first, clip):
    path = os.path.join(session.home, STORYBOARD)
    with open(path, "w") as out:
        out.write(storyboard_text(first, clip))
    return path


# The scene's clip of each kind that is no file, made in the session's
# media folder.
CLIPS = not_a_file.KINDS


def opened_silently(session):
    """The main window named after the storyboard: it opened without a
    word."""
    name = os.path.splitext(STORYBOARD)[0]
    return session.window_titled(lambda n: n.startswith("Kestrelon - ") and name in n)


def word_or_silence(session, title, what):
    """The window titled `title` that comes while the storyboard opens;
    fails when the storyboard opens without it."""
    def came():
        if opened_silently(session):
            raise StepFailed("the storyboard opened without %s" % what)
        return session.window_titled(lambda n: n == title)
    return session.wait(what, came)


def index(session):
    path = write_storyboard(session, 5000, "Color")
    session.start_program(path)
    box = word_or_silence(session, REFUSAL_CAPTION, "the refusal of the storyboard")
    session.shot("refusal")
    words = steps.box_words(session, box[0], "refusal")
    problems = steps.judge_words(words, REFUSAL, STORYBOARD)
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    State.main = steps.answer_box(session, box[0], "the refusal")
    if opened_silently(session):
        raise StepFailed("the refused storyboard gives the main window its name")
    steps.close_from_window_manager(session)
    return "refused by name: %r" % words


def scene_clip(session, kind):
    clip = os.path.join(session.home, STORYBOARD) if kind == "itself" else CLIPS[kind](session)
    path = write_storyboard(session, 0, clip)
    session.start_program(path)
    question = word_or_silence(session, QUESTION, "the question about the scene's clip")
    session.shot("question")
    x, y, width, height = steps.wait_placed(session, question[0], "the question")
    left, top, right, bottom = QUESTION_TEXT
    words = steps.words_in(session, (x + width * left // 260, y + height * top // 92, x + width * right // 260,
                                     y + height * bottom // 92), "question")
    problems = steps.judge_words(words, [REASONS[kind]], os.path.basename(clip))
    if kind == "pipe" and not_a_file.pipe_held(session, clip):
        problems.append("the program holds %s open" % clip)
    if problems:
        raise StepFailed("; ".join(problems) + " (the question reads %r)" % words)
    acts.answer_missing_media_keep(session, question[0])
    State.main = session.wait("the storyboard opened under its name", lambda: opened_silently(session))[0]
    session.shot("opened")
    if kind == "pipe" and not_a_file.pipe_held(session, clip):
        raise StepFailed("the program holds %s open" % clip)
    steps.close_from_window_manager(session)
    return "asked about %s: %r" % (clip, words)


KINDS = {"index": index}
KINDS.update({kind: (lambda kind: lambda session: scene_clip(session, kind))(kind) for kind in REASONS})


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "damaged-storyboard", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
