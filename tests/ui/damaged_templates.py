#!/usr/bin/env python3
"""A production template file damaged while the program runs: the user's
copy of the templates (made at the first start) is cut short, as a disk
error or an interrupted copy leaves it. The user puts a photo on the strip
and opens the produce wizard from the File tab:

  A message box under the program's name says that the file is damaged and
  names it (its words read from the screen). Answered with Enter, the
  wizard opens, and its Template list, dropped down, lists the templates
  the program came with (read from the screen). The wizard cancelled, the
  damaged file is still there byte for byte: nothing replaced or removed
  it.

usage: damaged_templates.py <program> <output folder or ->
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-damaged-templates-*.png, with the program's output.
"""
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from steps import names  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds).
LIMIT = 180
# No reminder about removable drives.
SETTINGS = drive.REGISTRY_HEAD + '"Buz Nag"=dword:00000000\n'
# The templates the program came with, as the list shows them.
FACTORY = ("Uncompressed AVI", "Motion-JPEG AVI", "QuickTime-compatible AVI", "DV (NTSC)", "DV (PAL)",
           "Video CD (NTSC)", "Video CD (PAL)", "MPEG-2 (6 Mbit/s)", "RealVideo")
# At least this many of them must be read in the dropped list (the reader
# may miss one now and then).
LEAST_READ = 6


def compact(words):
    return re.sub(r"\s+", "", words)


def user_templates(session):
    """The user's template file, copied from the installed one at the first
    start."""
    found = glob.glob(os.path.join(session.home, "**", "ProdTemplate.tpl"), recursive=True)
    return found[0] if len(found) == 1 else None


def run(session):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    photo = os.path.join(session.media, "photo.jpg")
    media.make_as(photo, "photo.jpg")
    session.start_program()
    steps.find_main(session)
    # Something to produce: the produce command waits for a scene.
    steps.drop_on_strip(session, photo, 0)
    path = session.wait("the user's template file", lambda: user_templates(session))
    whole = open(path, "rb").read()
    damaged = whole[:len(whole) // 2]
    with open(path, "wb") as cut:
        cut.write(damaged)
    before = {wid for wid, _ in session.windows()}
    steps.choose_from_file_menu(session, "produce")
    box = session.wait("the message about the damaged template file", lambda: steps.message_box(session))
    session.shot("message")
    words = steps.box_words(session, box[0], "message")
    problems = []
    if "isdamaged" not in compact(words):
        problems.append("the message does not say the file is damaged")
    if not names(compact(words), os.path.basename(path)):
        problems.append("the message does not name %s" % os.path.basename(path))
    if problems:
        raise StepFailed("; ".join(problems) + " (the box reads %r)" % words)
    session.wait_focus(box[0], "the message")
    session.key("Return")
    wizard = session.wait("the produce wizard", lambda: next(
        (wid for wid, name in session.windows() if wid not in before and name == "Produce"), None))
    session.wait_focus(wizard, "the produce wizard")
    x, y, _, _ = steps.wait_placed(session, wizard, "the produce wizard")
    shown = {wid for wid, _ in session.windows()}
    session.click(x + layout.WIZARD_TEMPLATE_DROP[0], y + layout.WIZARD_TEMPLATE_DROP[1])
    dropped = session.wait("the Template list to drop down", lambda: next(
        (wid for wid, _ in session.windows() if wid not in shown), None))
    session.shot("templates")
    left, top, width, height = session.geometry(dropped)
    listed = compact(steps.words_in(session, (left, top, left + width, top + height), "templates"))
    read = [name for name in FACTORY if names(listed, compact(name))]
    if len(read) < LEAST_READ:
        raise StepFailed("the Template list shows %d of the program's templates (%s; it reads %r)" %
                         (len(read), ", ".join(read) or "none", listed))
    session.key("Escape")
    session.wait("the Template list to close", lambda: dropped not in {wid for wid, _ in session.windows()})
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()})
    if not os.path.exists(path) or open(path, "rb").read() != damaged:
        raise StepFailed("the damaged template file was replaced or removed")
    return "%s named as damaged; the wizard lists %d of the program's templates; the file kept" % (
        os.path.basename(path), len(read))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    drive.require_tools()
    if not drive.reader_present():
        return drive.SKIPPED
    program, out_dir = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2])
    tag = "damaged-templates"
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)
    return drive.run_one(session, out_dir, tag, lambda: run(session))


if __name__ == "__main__":
    sys.exit(main())
