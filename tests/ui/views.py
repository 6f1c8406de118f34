#!/usr/bin/env python3
"""What the library and the preview show as a user reads them: the real
program under Xvfb with the openbox window manager, driven by X input
alone, each case judged on what the user sees (a tip's window, the pixels
of a row, words read from the screen).

The kinds:

  item-tips         two photos in the library; the pointer put on one
                    item after the other, then back on the first, as a
                    program moves it (xdotool's move, which warps the
                    pointer: the server reports the motion, no device's):
                    on each item a tip shows below the pointer, naming
                    that item
  report-selection  a clip in the library's report view, its row clicked:
                    the selection frames the row, as the other views frame
                    the selected picture (an edge of the skin's colour at
                    the row's top and bottom), and leaves the row's ground
                    and text as an unselected row shows them (no black
                    tiles, no posts across the text)
  production-title  a storyboard of three photos produced to DV under a
                    long file name: while it runs, the preview's title
                    reads "Producing", the start of the name, and the
                    figure of the percentage done
  mode-title        a photo previewed ("Preview" over the picture), then
                    the colour and the text modes opened: the title over
                    the picture names each mode, where it was blank

usage: views.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-views-<kind>-*.png, with the program's output.
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

SETTINGS = acts.SETTINGS

PHOTOS = ("holiday.jpg", "journey.jpg", "harbour.jpg")

# A tip shows this far below the pointer, its left edge at the pointer's
# (pixels); a tip's window is low and narrow.
TIP_BELOW = 20
TIP_SLACK = 6
TIP_HEIGHT = 40

# The library window's report view button, from the library's corner.
REPORT_BUTTON = (342, 23)
# The report view's rows, from the library's corner: the first row's top,
# the rows' height, and the part of a row the judgement looks at (left and
# right), inside the view's scroll track.
REPORT_FIRST_ROW = 58
REPORT_ROW = 18
REPORT_ROW_SPAN = (25, 475)
# The frame's edge: the rows of a row's top and bottom it takes.
FRAME_EDGE = 3

# The preview's title line, from the preview area's corner.
TITLE_LINE = (10, 1, 330, 21)


def library_point(dx, dy):
    left, top, _, _ = State.view.library()
    return to_screen((left + dx, top + dy))


def import_photos(session, names):
    """The photos, copied from the session's photo under `names`, imported
    through the library's add button one after the other."""
    for index, name in enumerate(names):
        path = os.path.join(session.media, name)
        shutil.copy(os.path.join(session.media, steps.IMPORTED), path)
        x, y = State.view.library_item(index)
        before = session.shot_quiet()
        steps.import_through_dialog(session, path)
        steps.wait_for_change(session, before, (x - 30, y - 25, x + 30, y + 25), "the library to show %s" % name,
                              least=100, limit=ANSWER)


def warp(session, point):
    """The pointer put at `point` as xdotool puts it (XWarpPointer)."""
    session.run(["xdotool", "mousemove", str(point[0]), str(point[1])])


def tip_below(session, point):
    """The window of a tip that shows just below `point`, if one does."""
    for wid, _ in session.windows():
        if wid == State.main:
            continue
        placed = session.geometry(wid, gone=True)
        if not placed:
            continue
        x, y, _, height = placed
        if abs(x - point[0]) <= TIP_SLACK and abs(y - point[1] - TIP_BELOW) <= TIP_SLACK and height < TIP_HEIGHT:
            return wid, placed
    return None


def item_tips(session):
    import_photos(session, PHOTOS[:2])
    # Off the items first, so that the first rest begins as every other.
    session.move(*to_screen(State.view.slot_centre(0)))
    read = []
    for index in (0, 1, 0):
        name = PHOTOS[index]
        point = to_screen(State.view.library_item(index))
        warp(session, point)
        try:
            wid, (x, y, width, height) = session.wait("a tip below the pointer on %s" % name,
                                                      lambda: tip_below(session, point), ANSWER)
        except StepFailed:
            session.shot("no-tip-%d" % len(read))
            raise StepFailed("the pointer resting on %s shows no tip (tips seen before: %s)" %
                             (name, ", ".join(read) or "none"))
        words = re.sub(r"\s+", "", steps.words_in(session, (x, y, x + width, y + height), "tip-%d" % len(read)))
        if not steps.names(words, name):
            raise StepFailed("the tip on %s reads %r" % (name, words))
        read.append(name)
    return "a tip named each item the pointer rested on: %s" % ", ".join(read)


def is_accent(pixel):
    """The skin's selection colour (a cyan): green and blue well above red."""
    red, green, blue = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
    return green > red + 40 and blue > red + 40


def is_black(pixel):
    return max((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255) < 8


def report_selection(session):
    import_photos(session, PHOTOS[:2])
    session.click(*library_point(*REPORT_BUTTON))
    left, right = REPORT_ROW_SPAN
    first = library_point(0, REPORT_FIRST_ROW)[1]
    second = first + REPORT_ROW
    area = (library_point(left, 0)[0], first, library_point(right, 0)[0], second + REPORT_ROW)
    session.wait("the report view's rows", lambda: steps.colours_in(session.shot_quiet(), area) >= 3, ANSWER)
    session.click(library_point(left + 60, 0)[0], first + REPORT_ROW // 2)
    shot = steps.wait_still(session, area, "the selected row to hold still")
    session.shot("selected")
    x0, x1 = area[0], area[2]
    problems = []
    # The ground of the selected row, inside its frame, is what the
    # unselected row below shows at the same place, or text.
    inner = [(x, y) for y in range(first + FRAME_EDGE, second - FRAME_EDGE) for x in range(x0 + 6, x1 - 6)]
    black = sum(1 for x, y in inner if is_black(shot.pixel(x, y)) and not is_black(shot.pixel(x, y + REPORT_ROW)))
    posts = sorted({x for x, y in inner if is_accent(shot.pixel(x, y))})
    if black:
        problems.append("%d pixels of the selected row are black where a row's ground shows" % black)
    if posts:
        problems.append("the skin's colour stands across the selected row at x = %s" % posts[:8])
    # Its frame: the skin's colour along its top and bottom edges.
    for edge, rows in (("top", range(first, first + FRAME_EDGE)), ("bottom", range(second - FRAME_EDGE, second))):
        framed = sum(1 for x in range(x0 + 6, x1 - 6) if any(is_accent(shot.pixel(x, y)) for y in rows))
        if framed < 0.9 * (x1 - x0 - 12):
            problems.append("the selected row's %s edge shows the skin's colour on %d of %d pixels" %
                            (edge, framed, x1 - x0 - 12))
    if problems:
        raise StepFailed("; ".join(problems))
    return "the selected row is framed in the skin's colour over its own ground and text"


def title_words(session, name):
    left, top, _, _ = State.view.preview()
    x0, y0, x1, y1 = TITLE_LINE
    return steps.words_in(session, steps.region_on_screen((left + x0, top + y0, left + x1, top + y1)), name)


def photos_on_strip(session, count):
    photo = os.path.join(session.media, steps.IMPORTED)
    for scene in range(count):
        session.drop(State.main, [photo], to_screen(State.view.slot_centre(2 * scene)))
        session.wait("%d photos on the strip" % (scene + 1),
                     lambda: len(steps.scene_slots(session.shot_quiet(), scene + 1)) == scene + 1, ANSWER)


# A percentage as the title shows it: two decimals, either separator.
FIGURE = re.compile(r"\d{1,3}[.,]\d\d%")
LONG_NAME = "holiday-in-the-mountains-with-the-whole-family-in-the-summer.avi"


def production_title(session):
    photos_on_strip(session, 3)
    output = os.path.join(session.home, LONG_NAME)
    wizard, x, y = steps.wizard_with_output(session, output, *steps.TEMPLATES["dv"][:2])
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()}, ANSWER)
    seen = []

    def figure_read():
        words = title_words(session, "title-%d" % len(seen))
        seen.append(words)
        compact = re.sub(r"\s+", "", words)
        if FIGURE.search(compact) and steps.says(compact, "Producingholiday"):
            return compact
        if os.path.exists(output):
            raise StepFailed("the production ended and its title never showed a percentage; it read %s" % seen)
        return None
    shown = steps.wait_while_shown(session, "the production's title with its percentage", figure_read)
    session.shot("title")
    steps.wait_while_shown(session, "the production to end", lambda: os.path.exists(output))
    return "while producing, the title read %r" % shown


MODES = {"colour": ((33, 200), "Colour"), "text": ((33, 272), "Text")}


def mode_title(session):
    photos_on_strip(session, 1)
    session.double_click(*to_screen(State.view.slot_centre(0)))
    session.wait("the preview titled Preview", lambda: steps.says(title_words(session, "plain"), "Preview"), ANSWER)
    read = []
    for mode, (button, name) in MODES.items():
        session.click(*button)
        seen = {}

        def titled():
            seen["words"] = title_words(session, mode)
            return steps.says(re.sub(r"\s+", "", seen["words"]), name)
        try:
            session.wait("the title to name the %s mode" % mode, titled, ANSWER)
        except StepFailed:
            raise StepFailed("with the %s mode open the preview's title reads %r" % (mode, seen.get("words")))
        read.append(seen["words"])
    return "the preview's title read %s" % " and then ".join(repr(words) for words in read)


KINDS = {"item-tips": item_tips, "report-selection": report_selection, "production-title": production_title,
         "mode-title": mode_title}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make_as(os.path.join(session.media, steps.IMPORTED), steps.IMPORTED)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "views", run, LIMIT, reads=lambda kind: kind != "report-selection")


if __name__ == "__main__":
    sys.exit(main())
