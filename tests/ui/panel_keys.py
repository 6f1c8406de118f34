#!/usr/bin/env python3
"""The skinned controls of the mode panels and the Options sheet by the
keyboard alone: the real program under Xvfb with the openbox window
manager, driven by X key presses, each case judged on what the user sees
(a control's focus mark and its value, read as pixels; the windows open).

Tab walks each panel in the order its controls stand on the screen; every
control of the table below is reached in that order and shows the focus
mark, and its key does what a click or a drag does:

  text      the position grid's top-left place (Space chooses it), the face's
            colour swatch (Space opens the colour dialog), the face's
            opacity slider (Home: 0%), the edge's swatch (Enter opens the
            colour dialog), the edge's opacity slider (Page Up: 80%), the
            strip's Middle and End (Space) and its Add (Space opens the name
            dialog)
  motion    the position grid's top-left place (Space), the Size slider
            (Right: 21%), the Clear slider (End: 100%), the strip's Middle
            and End (Space)
  audio     the Volume slider between its two step buttons (Right moves its
            thumb)
  options   the Options sheet's Preview page: the storyboard's and the
            editors' playback-rate sliders (Home and End move their thumbs);
            after OK the sheet opened again shows the rates so chosen

usage: panel_keys.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-panel_keys-<kind>-*.png, with the program's output.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialog_walks  # noqa: E402
import drive  # noqa: E402
import effects  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

LIMIT = 300
ANSWER = 30
# Tabs from one control of the table to the next at the most.
TABS = 14

# What a key is judged on: the control's own look, a value label beside
# it, or a window it opens (closed again by Escape).
LOOK, WINDOW = "look", "window"

# Each panel's controls in their order on the screen: name, rectangle
# (pixels from the panel's corner), key, and what the key changes (LOOK,
# WINDOW or the rectangle of the value shown).
STOPS = {
    "text": (
        ("the position grid's top-left place", (314, 12, 336, 29), "space", LOOK),
        ("the face's colour swatch", (583, 9, 604, 25), "space", WINDOW),
        ("the face's opacity slider", (609, 8, 688, 27), "Home", (690, 10, 724, 24)),
        ("the edge's colour swatch", (583, 35, 604, 51), "Return", WINDOW),
        ("the edge's opacity slider", (609, 34, 688, 53), "Prior", (690, 36, 724, 50)),
        ("the strip's Middle", (159, 96, 270, 121), "space", LOOK),
        ("the strip's End", (273, 96, 384, 121), "space", LOOK),
        ("the strip's Add", (444, 98, 511, 118), "space", WINDOW),
    ),
    "motion": (
        ("the position grid's top-left place", (283, 13, 306, 31), "space", LOOK),
        ("the Size slider", (434, 10, 520, 28), "Right", (528, 12, 560, 26)),
        ("the Clear slider", (434, 42, 520, 60), "End", (528, 44, 560, 58)),
        ("the strip's Middle", (344, 93, 455, 119), "space", LOOK),
        ("the strip's End", (458, 93, 569, 119), "space", LOOK),
    ),
    "audio": (
        ("the Volume slider", (322, 20, 410, 39), "Right", LOOK),
    ),
    # From the sheet's corner.
    "options": (
        ("the storyboard's playback-rate slider", (237, 107, 326, 126), "Home", LOOK),
        ("the editors' playback-rate slider", (237, 152, 326, 171), "End", LOOK),
    ),
}


def look_of(shot, rect):
    return shot.crop(*rect).pixels


def settled(session, rect, what):
    """The screen once `rect` holds still (the same in two looks a third of
    a second apart)."""
    shots = [session.shot_quiet()]

    def still():
        time.sleep(0.3)
        shots.append(session.shot_quiet())
        return shots[-1] if look_of(shots[-2], rect) == look_of(shots[-1], rect) else None
    return session.wait(what, still, ANSWER)


def offset(rect, x, y):
    return rect[0] + x, rect[1] + y, rect[2] + x, rect[3] + y


def press_and_judge(session, name, rect, key, judge, at, area):
    """`key` on the focused control `name` and what it must change; the
    problem, or None."""
    before = settled(session, area, "the look before %s on %s" % (key, name))
    known = {wid for wid, _ in session.windows()}
    session.key(key)
    if judge == WINDOW:
        try:
            wid = effects.new_window(session, known, "a window from %s on %s" % (key, name))
        except StepFailed:
            return "%s on %s opens no window" % (key, name)
        steps.wait_placed(session, wid, "the window from %s" % name)
        session.key("Escape")
        session.wait("the window from %s to close" % name, lambda: wid not in {w for w, _ in session.windows()},
                     ANSWER)
        return None
    changed = rect if judge == LOOK else offset(judge, *at)
    try:
        session.wait("%s on %s to change what it shows" % (key, name),
                     lambda: look_of(session.shot_quiet(), changed) != look_of(before, changed), ANSWER)
    except StepFailed:
        session.shot("unchanged-" + key.lower())
        return "%s on %s changes nothing it shows" % (key, name)
    return None


def walk(session, kind, corner, area):
    """Tab to each control of the kind's table in turn, its key pressed
    there: the problems met (the walk ends at the first control that Tab
    does not reach in its order)."""
    x, y = corner
    stops = [(name, offset(rect, x, y), key, judge) for name, rect, key, judge in STOPS[kind]]
    problems = []
    base = settled(session, area, "the panel to settle")
    for index, (name, rect, key, judge) in enumerate(stops):
        reached = False
        for _ in range(TABS):
            session.key("Tab")
            now = settled(session, area, "the focus to move")
            early = [later for later, other, _, _ in stops[index + 1:] if look_of(now, other) != look_of(base, other)]
            if early:
                session.shot("early")
                problems.append("Tab reaches %s before %s" % (early[0], name))
                return problems
            if look_of(now, rect) != look_of(base, rect):
                reached = True
                break
        if not reached:
            session.shot("unreached")
            problems.append("%d Tabs never reach %s (or it shows no focus mark)" % (TABS, name))
            return problems
        problem = press_and_judge(session, name, rect, key, judge, corner, area)
        if problem:
            problems.append(problem)
        base = settled(session, area, "the panel after %s" % key)
    return problems


def panel_kind(session, kind):
    dialog_walks.photo_on_strip(session)
    effects.show_scene(session, 0)
    panel = effects.dock(session, kind, "the %s panel" % kind)
    x, y, width, height = session.geometry(panel)
    if kind == "text":
        # A title, so that the strip's Add has something to add.
        effects.press(session, effects.panel_point(panel, *dialog_walks.TEXT_EDIT, session))
        session.type("Hi")
    problems = walk(session, kind, (x, y), (x, y, x + width, y + height))
    if problems:
        raise StepFailed("; ".join(problems))
    return "Tab reached %s in turn, and each one's key did its work" % ", ".join(s[0] for s in STOPS[kind])


def open_preview_options(session, known):
    menu = steps.open_tab_menu(session, 2)
    mx, my, _, _ = session.geometry(menu)
    session.click(mx + dialog_walks.VIEW_OPTIONS[0], my + dialog_walks.VIEW_OPTIONS[1])
    sheet = effects.new_window(session, known | {menu}, "the Options sheet", dialog_walks.SHEET_CAPTION)
    session.wait_focus(sheet, "the Options sheet")
    x, y, width, height = steps.wait_placed(session, sheet, "the Options sheet")
    session.key("ctrl+Tab")
    session.wait("the Preview page", lambda: dialog_walks.page_shown(
        session, sheet, dialog_walks.SHEETS["Options"], "preview") == 1, ANSWER)
    return sheet, (x, y, x + width, y + height)


def options_kind(session):
    known = {wid for wid, _ in session.windows()}
    sheet, area = open_preview_options(session, known)
    sliders = [offset(rect, area[0], area[1]) for _, rect, _, _ in STOPS["options"]]
    first = settled(session, area, "the Preview page to settle")
    problems = walk(session, "options", area[:2], area)
    if problems:
        raise StepFailed("; ".join(problems))
    session.key("Return")
    session.wait("the Options sheet to close", lambda: sheet not in {w for w, _ in session.windows()}, ANSWER)
    sheet, area = open_preview_options(session, known)
    again = settled(session, area, "the Preview page opened again")
    kept = [name for (name, _, _, _), rect in zip(STOPS["options"], sliders)
            if look_of(again, rect) == look_of(first, rect)]
    session.key("Escape")
    if kept:
        raise StepFailed("after OK the Options sheet shows %s as it was before its key" % " and ".join(kept))
    return "Tab reached both playback-rate sliders; Home and End moved them, and OK kept the rates"


def run(session, kind):
    drive.write_settings(session, dialog_walks.SETTINGS)
    session.start_x()
    media.make_as(os.path.join(session.media, steps.IMPORTED), steps.IMPORTED)
    session.start_program()
    steps.find_main(session)
    if kind == "options":
        return options_kind(session)
    return panel_kind(session, kind)


def main():
    return drive.case_main(__doc__, STOPS, "panel_keys", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
