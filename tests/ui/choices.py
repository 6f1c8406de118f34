#!/usr/bin/env python3
"""Editing actions act on all the user chose: the real program under Xvfb
with the openbox window manager, driven by X input alone, each case judged
on what the user sees: the strip's cells, the produce wizard's words and
buttons, the motion and text panels' key strips.

The kinds:

  drag-selection  a scene on the strip selected, two library clips
                  selected (a click, then a Ctrl+click) and dragged onto
                  the slot after it: both land there in the library's order
  menu-selection  the same two clips put on the storyboard by their menu's
                  "Add to Storyboard": both follow the selected scene, in
                  the library's order
  select-all      Edit > Select All, then the library's "Add to
                  Storyboard" on a clip: the new scene follows the last
                  scene with no empty slot before it, and the produce
                  wizard offers the whole storyboard (the new scene is
                  the selection)
  empty-slot      only an empty slot of the strip selected, the produce
                  wizard's "The selected scenes only": the wizard says
                  there is nothing to produce and its Next button is
                  disabled until "The whole storyboard" is chosen again
  motion-keys     the motion panel's own Exit and Entry buttons: the key
                  strip below the panel shows the key the panel is on, as
                  the strip's own End and Start buttons show it
  text-keys       the same for the text panel's Exit and Entry buttons

usage: choices.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-choices-<kind>-*.png, with the program's output.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import effects  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import produce_words  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
ANSWER = 30

# Clips of one colour each, told apart on the strip and in the library by
# their pictures.
COLOURS = {"red": "0xE01010", "blue": "0x1030E0", "green": "0x10C020"}


def make_clip(session, colour):
    path = os.path.join(session.media, "%s.avi" % colour)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=%s:s=320x240:r=25:d=1" %
                    COLOURS[colour], "-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p", path], check=True,
                   timeout=media.TOOL_LIMIT)
    return path


def colour_of(shot, rect):
    """The clip colour nearest to the mean of `rect` (screen coordinates),
    None when it is near none of them (grey, an empty cell)."""
    left, top, right, bottom = rect
    pixels = [shot.pixel(x, y) for x in range(left, right, 2) for y in range(top, bottom, 2)]
    mean = [sum((p >> shift) & 255 for p in pixels) / len(pixels) for shift in (16, 8, 0)]
    best, distance = None, 120
    for name, value in COLOURS.items():
        wanted = [(int(value, 16) >> shift) & 255 for shift in (16, 8, 0)]
        far = max(abs(a - b) for a, b in zip(mean, wanted))
        if far < distance:
            best, distance = name, far
    return best


def cell_colour(shot, slot):
    return colour_of(shot, steps.region_on_screen(steps.cell_picture(slot)))


def item_colour(shot, index):
    x, y = to_screen(State.view.library_item(index))
    return colour_of(shot, (x - 10, y - 8, x + 10, y + 8))


def strip_colours(shot, slots=14):
    """The colour each scene slot of the first `slots` shows, by slot (slot
    12 is the last the strip shows on the drive's screen)."""
    return {slot: cell_colour(shot, slot) for slot in range(0, slots, 2) if cell_colour(shot, slot)}


def import_clips(session, paths):
    """Each clip through the library's import dialog; returns the colours
    the library's items show, in its order."""
    for count, path in enumerate(paths, 1):
        steps.import_through_dialog(session, path)
        session.wait("%d clips in the library" % count,
                     lambda: all(item_colour(session.shot_quiet(), i) for i in range(count)), ANSWER)
    return [item_colour(session.shot_quiet(), i) for i in range(len(paths))]


def red_on_strip(session):
    """A red clip dropped from the desktop on the strip's first slot."""
    session.drop(State.main, [make_clip(session, "red")], to_screen(State.view.slot_centre(0)))
    session.wait("the red clip on the strip", lambda: strip_colours(session.shot_quiet()) == {0: "red"}, ANSWER)


def add_from_menu(session, index):
    """"Add to Storyboard" from the menu of the library's item `index`."""
    known = {wid for wid, _ in session.windows()}
    session.click(*to_screen(State.view.library_item(index)), button=3)
    effects.new_window(session, known, "the clip's menu")
    time.sleep(0.3)
    session.key("s")


def ctrl_click(session, point):
    session.run(["xdotool", "keydown", "ctrl"])
    try:
        session.click(*point)
    finally:
        session.run(["xdotool", "keyup", "ctrl"])


def selection_to_strip(session, by_drag):
    """A red scene on the strip, selected; a blue and a green clip selected
    in the library (a click, then a Ctrl+click) and put on the storyboard by
    a drag onto the slot after the red scene, or by the clip's menu's "Add
    to Storyboard": both follow the red scene in the library's order."""
    view = State.view
    red_on_strip(session)
    order = import_clips(session, [make_clip(session, colour) for colour in ("blue", "green")])
    before = session.shot_quiet()
    session.click(*to_screen(view.slot_centre(0)))
    steps.wait_for_change(session, before, steps.cell(0), "the red scene selected", least=20, limit=ANSWER)
    session.click(*to_screen(view.library_item(0)))
    time.sleep(0.3)
    ctrl_click(session, to_screen(view.library_item(1)))
    time.sleep(0.5)
    session.shot("selected")
    before = session.shot_quiet()
    if by_drag:
        session.drag(to_screen(view.library_item(1)), to_screen(view.slot_centre(2)))
    else:
        add_from_menu(session, 1)
    steps.wait_for_change(session, before, steps.cell(2), "the clips to land on the strip", least=30, limit=ANSWER)
    time.sleep(1)
    shown = steps.wait_still(session, view.strip(), "the strip to hold still")
    session.shot("added")
    colours = strip_colours(shown)
    if colours != {0: "red", 2: order[0], 4: order[1]}:
        raise StepFailed("the library shows %s selected; after the %s the strip shows %s" % (
            order, "drag" if by_drag else "menu's Add to Storyboard",
            ", ".join("%s at slot %d" % (c, s) for s, c in sorted(colours.items())) or "nothing"))
    return "both selected clips %s followed the red scene in the library's order: %s" % (
        "dragged onto the strip" if by_drag else "added from the menu", order)


# The produce wizard, from its corner: the template page's two choices of
# what to produce, the words of its title, and its Next button.
WIZARD_WHOLE = (120, 198)
WIZARD_SELECTED = (120, 221)
WIZARD_TITLE = (10, 40, 140, 90)
WIZARD_NEXT_BUTTON = (layout.WIZARD_NEXT[0] - 36, layout.WIZARD_NEXT[1] - 10, layout.WIZARD_NEXT[0] + 36,
                      layout.WIZARD_NEXT[1] + 10)


def select_all(session):
    view = State.view
    red_on_strip(session)
    import_clips(session, [make_clip(session, "blue")])
    # Edit > Select All by its key: every cell of the strip takes the
    # selection's frame.
    steps.click_main_caption(session)
    before = session.shot_quiet()
    session.key("ctrl+a")
    steps.wait_for_change(session, before, steps.cell(4), "the strip selected whole", least=20, limit=ANSWER)
    session.shot("selected")
    # The library's "Add to Storyboard" from the clip's menu.
    add_from_menu(session, 0)
    session.wait("the blue clip on the strip", lambda: "blue" in strip_colours(session.shot_quiet()).values(),
                 ANSWER)
    shown = steps.wait_still(session, view.strip(), "the strip to hold still")
    session.shot("added")
    problems = []
    colours = strip_colours(shown)
    if colours != {0: "red", 2: "blue"}:
        problems.append("the strip shows %s, not the new blue scene right after the red one" % ", ".join(
            "%s at slot %d" % (c, s) for s, c in sorted(colours.items())))
    # The wizard offers to produce what is selected now: the new scene
    # alone is no range, so the whole storyboard.
    wizard, x, y = produce_words.open_wizard(session)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    words = produce_words.wait_words(session, "the output page", x, y, produce_words.SUMMARY, "summary",
                                     lambda w: "Output" in w and "Produces" in w)
    offered = produce_words.line(words, "Produces:", [label for label in produce_words.LABELS
                                                      if label != "Produces:"]) or ""
    if not steps.says(offered.lower(), "whole storyboard"):
        problems.append("the wizard offers to produce %r" % offered)
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    if problems:
        raise StepFailed("; ".join(problems))
    return "after Select All the added clip follows the last scene; the wizard offers %r" % offered


def empty_slot(session):
    view = State.view
    red_on_strip(session)
    before = session.shot_quiet()
    session.click(*to_screen(view.slot_centre(4)))
    steps.wait_for_change(session, before, steps.cell(4), "the empty slot selected", least=20, limit=ANSWER)
    wizard, x, y = produce_words.open_wizard(session)
    produce_words.wait_words(session, "the template page", x, y, WIZARD_TITLE, "template-page",
                             lambda w: "Template" in w)
    enabled = session.shot_quiet()
    known = {wid for wid, _ in session.windows()}
    session.click(x + WIZARD_SELECTED[0], y + WIZARD_SELECTED[1])
    box = session.wait("a message after choosing the selected scenes only", lambda: next(
        (wid for wid, name in session.windows() if wid not in known and name == "Kestrelon"), None), ANSWER)
    time.sleep(0.5)
    words = steps.box_words(session, box, "message")
    if not steps.says(re.sub(r"\s+", "", words).lower(), "nothingtoproduce"):
        raise StepFailed("choosing the selected scenes only with an empty slot selected says %r" % words)
    steps.answer_box(session, box, "the message")
    # The wizard's Next is disabled: it looks so, and a click on it stays
    # on the template page.
    next_button = layout.offset(WIZARD_NEXT_BUTTON, x, y)
    session.move(x + 20, y + 20)
    disabled = steps.wait_still(session, layout.offset(next_button, -State.origin[0], -State.origin[1]),
                                "the wizard to hold still")
    if steps.screen_difference(enabled, disabled, next_button) < 20:
        raise StepFailed("the wizard's Next button looks as enabled after the message")
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    time.sleep(1)
    if "Template" not in produce_words.read(session, x, y, WIZARD_TITLE, "still-template"):
        raise StepFailed("a click on the wizard's Next after the message left the template page")
    # The whole storyboard chosen again: Next goes on to the output page.
    session.click(x + WIZARD_WHOLE[0], y + WIZARD_WHOLE[1])
    time.sleep(0.5)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    produce_words.wait_words(session, "the output page after the whole storyboard was chosen", x, y,
                             produce_words.SUMMARY, "summary", lambda w: "Output" in w)
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    return "with an empty slot selected the wizard said %r and kept its Next disabled until the whole " \
        "storyboard was chosen" % words


# Each panel's own key buttons (dialog units of its template) and the key
# strip's place below them; the strip's Start and End buttons (pixels from
# the strip's corner).
KEY_PLACES = {"motion": {"entry": (132, 13), "exit": (132, 45), "strip": (112, 56)},
              "text": {"entry": (152, 10), "exit": (152, 38), "strip": (6, 58)}}
STRIP_START = (90, 15)
STRIP_END = (318, 15)
STRIP_KEYS = (33, 0, 375, 30)


def panel_keys(session, mode):
    view = State.view
    places = KEY_PLACES[mode]
    red_on_strip(session)
    effects.press(session, to_screen(view.slot_centre(0)))
    panel = effects.dock(session, mode, "the %s panel" % mode)
    sx, sy = effects.panel_point(panel, *places["strip"], session)
    keys = layout.offset(STRIP_KEYS, sx, sy)
    # The pointer waits over the library's empty space, hovering over no
    # button of the strip.
    away = to_screen(view.library_item(4))

    def strip_look(what):
        session.move(*away)
        time.sleep(0.5)
        return steps.wait_still(session, layout.offset(keys, -State.origin[0], -State.origin[1]), what)
    session.shot("panel")
    # Each of the panel's own buttons against the strip's button of the
    # same key: the strip must look the same after either.
    problems = []
    for own, strip, name in ((places["exit"], STRIP_END, "End"), (places["entry"], STRIP_START, "Start")):
        effects.press(session, effects.panel_point(panel, *own, session))
        after_own = strip_look("the key strip after the panel's own button")
        session.shot("own-" + name)
        effects.press(session, (sx + strip[0], sy + strip[1]))
        after_strip = strip_look("the key strip after its %s button" % name)
        session.shot("strip-" + name)
        differ = steps.screen_difference(after_own, after_strip, keys)
        if differ > 10:
            problems.append("after the panel's own button the key strip differs in %d points from its look "
                            "with %s pressed" % (differ, name))
    if problems:
        raise StepFailed("; ".join(problems))
    return "the key strip showed End after the %s panel's Exit and Start after its Entry" % mode


KINDS = {"drag-selection": lambda session: selection_to_strip(session, True),
         "menu-selection": lambda session: selection_to_strip(session, False),
         "select-all": select_all, "empty-slot": empty_slot,
         "motion-keys": lambda session: panel_keys(session, "motion"),
         "text-keys": lambda session: panel_keys(session, "text")}


def run(session, kind):
    drive.write_settings(session, acts.SETTINGS)
    session.start_x()
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "choices", run, LIMIT,
                           reads=lambda kind: kind in ("select-all", "empty-slot"))


if __name__ == "__main__":
    sys.exit(main())
