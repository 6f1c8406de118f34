#!/usr/bin/env python3
"""What a user does acts as the program says: the real program under Xvfb
with the openbox window manager, driven by X input alone, each act judged
on what the user sees (a window, pixels) or gets (a file).

The kinds:

  default-button  the library's question whether to delete a removed
                  item's file too names No as its default: Enter answers No
                  and the file stays on the disk

usage: acts.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-acts-<kind>-*.png, with the program's output.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# A new user's laptop.
SCREEN = (1366, 768)

# The library's context menu: the middle of an item, from the menu's corner.
LIBRARY_MENU_ITEM = {"delete": (40, 181), "rename": (40, 201)}


class Screen:
    """The program's windows the user has seen, and the new ones."""

    def __init__(self, session):
        self.session = session
        self.known = {wid for wid, _ in session.windows()}

    def new_windows(self):
        return [(wid, name) for wid, name in self.session.windows() if wid not in self.known]

    def wait_new(self, what):
        found = self.session.wait(what, self.new_windows, ANSWER)
        return found[0][0]

    def wait_gone(self, wid, what):
        self.session.wait(what, lambda: wid not in {w for w, _ in self.session.windows()}, ANSWER)


def import_into_library(session, path):
    """The library's import button, the path typed into its dialog; waits
    until the library shows a new item."""
    x, y = State.view.library_item()
    before = session.shot_quiet()
    steps.import_through_dialog(session, path)
    steps.wait_for_change(session, before, (x - 30, y - 25, x + 30, y + 25),
                          "the library to show %s" % os.path.basename(path), least=100, limit=ANSWER)


def library_menu(session, screen, index, item):
    """Right-click on the library's item `index`, then a click on the
    context menu's `item`."""
    session.click(*to_screen(State.view.library_item(index)), button=3)
    menu = screen.wait_new("the library's context menu")
    x, y, _, _ = session.geometry(menu)
    dx, dy = LIBRARY_MENU_ITEM[item]
    session.click(x + dx, y + dy)
    screen.wait_gone(menu, "the context menu to close")


def default_button(session):
    """Delete on a library item asks whether the file goes too, No being the
    default: Enter, the first key the user presses, keeps the file."""
    photo = os.path.join(session.media, "kept.jpg")
    shutil.copy(os.path.join(session.media, steps.IMPORTED), photo)
    import_into_library(session, photo)
    screen = Screen(session)
    library_menu(session, screen, 0, "delete")
    question = screen.wait_new("the question whether to delete the file too")
    session.wait_focus(question, "the question")
    steps.wait_placed(session, question, "the question")
    session.shot("question")
    session.key("Return")
    screen.wait_gone(question, "the question to close by Enter")
    x, y = State.view.library_item()
    session.wait("the library to drop the item",
                 lambda: steps.colours_in(session.shot_quiet(), (x - 30, y - 25, x + 30, y + 25)) < 8, ANSWER)
    if not os.path.exists(photo):
        raise StepFailed("Enter at the question deleted the file from the disk")
    return "Enter at the delete question answered No: the item left the library, the file stayed"


KINDS = {"default-button": default_button}


def run(session, kind):
    layout.SCREEN = SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    if len(sys.argv) < 4 or sys.argv[3] not in KINDS:
        sys.exit(__doc__)
    drive.require_tools()
    program, out_dir, kind = os.path.abspath(sys.argv[1]), drive.output_folder(sys.argv[2]), sys.argv[3]
    tag = "acts-%s" % kind
    session = drive.tagged_session(drive.Session, program, out_dir, tag, LIMIT)
    return drive.run_one(session, out_dir, tag, lambda: run(session, kind))


if __name__ == "__main__":
    sys.exit(main())
