#!/usr/bin/env python3
"""The transitions mode and what Undo gives back, in the real program under
Xvfb with the openbox window manager, driven by X input alone and judged on
what the user sees.

The kinds:

  catalogue  the transitions mode opened on the strip's first transition:
             each catalogue picture in the library shows its own
             transition: the first thirty pictures differ from each other
             in where their two sides lie (no picture repeats another's
             figure), the four wipes show their new side coming in from
             the bottom, the top, the right and the left, and Slide In 2
             from the top; the mouse wheel over the library, the keyboard
             focus left on the panel, scrolls the library down and back up
  undo       a dissolve placed on the first transition and taken off again
             by the panel's Remove and Apply, then Ctrl+Z: the transition is
             back, the status bar no longer names the "Cut" the panel
             showed, and the transport plays; a title applied to a scene
             in the text mode, then Ctrl+Z: the preview shows the scene,
             not a black picture

usage: transitions.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-transitions-<kind>-*.png, with the program's output.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

# The library's catalogue: five pictures a row, 80 x 60 each; one wheel
# notch scrolls one row.
COLUMNS = 5
ROW_PITCH = 96
PICTURE = (80, 60)
# The catalogue's entries by name.
ENTRIES = {"Cut": 0, "Wipe 1": 2, "Wipe 2": 3, "Wipe 3": 4, "Wipe 4": 5, "Push 3": 8, "Slide In 2": 11,
           "Slide Out 3": 16, "Clock": 24}
# Where each wipe brings its new side in from.
COMES_FROM = {"Wipe 1": "bottom", "Wipe 2": "top", "Wipe 3": "right", "Wipe 4": "left", "Slide In 2": "top"}

# The status bar's name pane, from the view's bottom left corner.
NAME_PANE = (322, -20, 600, -4)
# The text panel's text box and its Apply button, in the view.
TEXT_BOX = (290, 655)
TEXT_APPLY = (965, 636)
# The transitions panel's Remove button, from the panel's corner.
REMOVE = (641, 38)


def picture_rect(index, first_row=0):
    """The screen rectangle of catalogue picture `index` with the library
    scrolled down by `first_row` rows."""
    x, y = State.view.library_item(0)
    column, row = index % COLUMNS, index // COLUMNS - first_row
    x, y = to_screen((x + column * layout.LIBRARY_ITEM_PITCH, y + row * ROW_PITCH))
    return x - PICTURE[0] // 2 + 3, y - PICTURE[1] // 2 + 3, x + PICTURE[0] // 2 - 3, y + PICTURE[1] // 2 - 3


def sides(shot, rect):
    """The picture's sides, pixel by pixel (every other one): 'a' where it
    is blue (the side going), 'b' where orange (the side coming), 'd'
    where dark (a figure on a side, an edge), '.' elsewhere (a white
    figure, an edge)."""
    left, top, right, bottom = rect
    rows = []
    for y in range(top, bottom, 2):
        row = ""
        for x in range(left, right, 2):
            colour = shot.pixel(x, y)
            r, g, b = colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF
            row += "d" if r + g + b < 240 else "b" if r > b + 40 else "a" if b > r + 40 else "."
        rows.append(row)
    return rows


def share(rows, side, where):
    """The share of side `side` along the picture's `where` edge band."""
    band = {"top": rows[:3], "bottom": rows[-3:], "left": [row[:4] for row in rows],
            "right": [row[-4:] for row in rows]}[where]
    text = "".join(band)
    if side == "b":
        # The coming side's dark figure is part of it.
        return (text.count("b") + text.count("d")) / max(1, len(text))
    return text.count(side) / max(1, len(text))


def differing(first, second):
    return sum(1 for a, b in zip("".join(first), "".join(second)) if a != b)


def open_transitions(session):
    """Two clips on the strip, the transitions mode opened on the first
    transition from the mode column; returns the panel's window."""
    clicks.prepare(session)
    known = {wid for wid, _ in session.windows()}
    shown = session.shot_quiet()
    session.click(*to_screen(State.view.slot_centre(1)))
    steps.wait_for_change(session, shown, steps.cell(1), "the transition cell to be selected", least=8, limit=ANSWER)
    before = session.shot_quiet()
    session.click(*to_screen(layout.TRANSITIONS_MODE))
    panel = session.wait("the transitions panel", lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_for_change(session, before, State.view.library(), "the library to show the transitions catalogue",
                          least=200, limit=ANSWER)
    return panel


def wheel(session, point, notches):
    """`notches` turns of the wheel at `point`, down when positive."""
    session.run(["xdotool", "mousemove", str(point[0]), str(point[1])])
    for _ in range(abs(notches)):
        session.run(["xdotool", "click", "5" if notches > 0 else "4"])


def check_pictures(shot, indices, first_row, seen):
    """Each picture of `indices` differs from every picture in `seen` (and
    is added to it); the wipes come in from their own edge."""
    names = {index: name for name, index in ENTRIES.items()}
    for index in indices:
        rows = sides(shot, picture_rect(index, first_row))
        name = names.get(index, "picture %d" % (index + 1))
        for other, (other_name, other_rows) in seen.items():
            if differing(rows, other_rows) < 20:
                raise StepFailed("the catalogue's %s shows the same figure as its %s" % (name, other_name))
        seen[index] = (name, rows)
        if name in COMES_FROM:
            edge = COMES_FROM[name]
            if share(rows, "b", edge) < 0.6:
                raise StepFailed("the catalogue's %s does not show its new side coming in from the %s (%.0f%% of "
                                 "that edge)" % (name, edge, 100 * share(rows, "b", edge)))


def catalogue(session):
    open_transitions(session)
    seen = {}
    shot = steps.wait_still(session, State.view.library(), "the catalogue to hold still")
    check_pictures(shot, range(0, 15), 0, seen)
    # The panel keeps the keyboard focus; the wheel over the library
    # scrolls what lies under the pointer.
    middle = to_screen(State.view.library_item(0))
    first = picture_rect(0)
    wheel(session, middle, 3)
    shot = steps.wait_for_change(session, shot, layout.offset(first, -State.origin[0], -State.origin[1]),
                                 "the library to scroll down by the wheel", least=200, limit=ANSWER)
    shot = steps.wait_still(session, State.view.library(), "the scrolled catalogue to hold still")
    check_pictures(shot, range(15, 30), 3, seen)
    wheel(session, middle, -3)
    session.wait("the library to scroll back up by the wheel",
                 lambda: differing(sides(session.shot_quiet(), picture_rect(0)), seen[0][1]) < 20, ANSWER)
    return "the first 30 catalogue pictures each show their own transition (the wipes and Slide In 2 from their " \
        "edges); the wheel scrolled the library down and back with the focus on the panel"


def name_pane():
    left, top, right, bottom = NAME_PANE
    height = State.view.height
    return left, height + top, right, height + bottom


def plays(session, what):
    """Play on the transport: the preview's slider moves on."""
    ox, oy = State.view.transport_origin()
    x, y, width, height = layout.SLIDER
    slider = (ox + x, oy + y, ox + x + width, oy + y + height)
    shown = steps.wait_still(session, slider, "the preview's slider to hold still %s" % what)
    session.click(*to_screen(State.view.transport("play")))
    steps.wait_for_change(session, shown, slider, "Play to move the preview's slider %s" % what, least=4,
                          limit=ANSWER)
    session.click(*to_screen(State.view.transport("stop")))


def icon(slot):
    """The middle of a transition cell, where its icon shows."""
    x, y = State.view.slot_centre(slot)
    return x - 8, y - 8, x + 8, y + 8


def undo(session):
    # The panel starts the empty slot on a dissolve: Apply places it.
    panel = open_transitions(session)
    px, py, _, _ = session.geometry(panel)
    apply = layout.TRANSITIONS_PANEL["apply"]
    empty = session.shot_quiet()
    session.click(px + apply[0], py + apply[1])
    steps.wait_for_change(session, empty, icon(1), "the strip's cell to show the dissolve", least=4, limit=ANSWER)
    placed = session.shot_quiet()
    session.click(px + REMOVE[0], py + REMOVE[1])
    steps.wait_for_change(session, placed, name_pane(), "the status bar to name the cut", least=8, limit=ANSWER)
    cut = session.shot_quiet()
    session.click(px + apply[0], py + apply[1])
    steps.wait_for_change(session, cut, icon(1), "the strip's cell to show the cut", least=4, limit=ANSWER)
    removed = session.shot_quiet()
    session.key("ctrl+z")
    back = steps.wait_for_change(session, removed, icon(1), "Ctrl+Z to bring the dissolve back", least=4,
                                 limit=ANSWER)
    if steps.difference(back, placed, icon(1)) > 4:
        raise StepFailed("after Ctrl+Z the strip's transition cell does not show the dissolve again")
    session.wait("the status bar to stop naming the cut after Ctrl+Z",
                 lambda: steps.difference(cut, session.shot_quiet(), name_pane()) >= 8, ANSWER)
    plays(session, "the transition Ctrl+Z brought back")
    # A title on the first scene, then taken off by Ctrl+Z.
    video = State.view.video_rect()
    session.click(*to_screen(State.view.slot_centre(0)))
    session.wait("the preview to show the first scene", lambda: steps.colours_in(session.shot_quiet(), video) >= 8,
                 ANSWER)
    known = {wid for wid, _ in session.windows()}
    session.click(*clicks.MODE_BUTTONS["text"])
    session.wait("the text panel", lambda: steps.docked_panel(session, known), ANSWER)
    plain = steps.wait_still(session, video, "the preview to hold still before the title")
    session.click(*to_screen(TEXT_BOX))
    session.type("Hello")
    steps.wait_for_change(session, plain, video, "the title on the preview", least=20, limit=ANSWER)
    titled = steps.wait_still(session, video, "the titled preview to hold still")
    # Apply and Ctrl+Z are taken in the order given.
    session.click(*to_screen(TEXT_APPLY))
    session.key("ctrl+z")
    steps.wait_for_change(session, titled, video, "Ctrl+Z to take the title off", least=20, limit=ANSWER)
    shown = steps.wait_still(session, video, "the preview to hold still after Ctrl+Z")
    left, top, right, bottom = video
    if steps.colours_in(shown, (left + 40, top + 40, right - 60, bottom - 40)) < 8:
        raise StepFailed("after Ctrl+Z took the title off the preview went black")
    plays(session, "the scene Ctrl+Z gave back")
    return "Ctrl+Z brought the removed dissolve back with the status bar cleared of the cut and the transport " \
        "playing, and took the title off with the scene shown and playing"


KINDS = {"catalogue": catalogue, "undo": undo}


def run(session, kind):
    drive.write_settings(session, acts.SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "transitions", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
