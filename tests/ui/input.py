#!/usr/bin/env python3
"""Every click acts once: the real program under Xvfb with the openbox
window manager, driven as a person drives it, one press and one release
per click after a single move to the target, and never a click given
again.

For one kind of click ("now"), each kind of click that can come before it
("before") is made first, then the click now; the screen must show what
the click now does within a bound. The kinds:

  control      the library's view buttons (details, then thumbnails)
  menu-bar     the File tab of the tool bar opens its menu (Escape closes it)
  dialog       the library's import button opens its dialog; Cancel closes it
  close-box    the import dialog closed by the close box of its caption
  combo        the library's view list drops down (a click closes it)
  transport    the preview's Play, then Stop
  strip-cell   a scene of the strip, which the strip then shows selected

The keyboard walk ("keys") presses F1, which says in a message that the
help cannot be shown (nothing opens web pages in the test's session),
opens the File tab's menu with Alt+F and with
Alt then F, closes it with Escape, and asks for the storyboard's name with
Ctrl+S from the main window and from a mode panel's field. The tab walks
tab round the produce wizard's first page ("wizard-tabs") and the options
sheet opened by Alt+V, Up, Return ("options-tabs"), each focus drawn where
it lands, and Shift+Tab back a stop.

The edits ("edits") drop the library's photo on the strip by a drag of two
quick moves, place a catalogue wipe by one click on the transitions panel's
Apply, and press Ctrl+S on each mode's panel.

The first clicks ("firsts") are clicks in the moments a user once saw one
lost: a tab's first click in a fresh session; Escape on a tab's menu, then
another tab (Escape opens nothing, the click opens that tab's menu under
it); a click on another tab while a menu is open; a scene clicked after a
mode button's tooltip showed, and after Edit > Select All; the produce
wizard's Template list on its first click; the main window's close box
right after a dialog was closed by its own; the first double-click on a
preset in the motion mode's freshly shown catalogue tab, and catalogue
entries clicked the moment the pointer arrives.

usage: input.py <program> <output folder or -> <now kind | keys | wizard-tabs | options-tabs | edits | firsts>
Ends with 0 when every case passes, 1 when one fails, 77 (skipped) when a
tool it needs is missing. Screenshots of a failed case land in the output
folder as ui-input-<kind>-*.png, with the program's output.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one case's answer at most: the bound any
# window-driving wait may take, for a machine with every core busy.
LIMIT = 280
ANSWER = 30

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# The library's controls, from the library window's corner: its view
# buttons, its view list's drop button and its import button.
LIBRARY_THUMBNAILS = (284, 23)
LIBRARY_DETAILS = (341, 23)
LIBRARY_VIEW_LIST = (185, 20)
# A place among the library's items that holds none.
LIBRARY_EMPTY = (300, 300)
# The column headers the details view shows, from the library's corner.
LIBRARY_HEADERS = (20, 40, 480, 52)
# The import dialog's Cancel button and close box, from its bottom-right
# and top-right corners.
DIALOG_CANCEL = (-48, -52)
DIALOG_CLOSE_BOX = (-16, 8)


# Where the hand moves on to after each click: the status bar's empty end.
MOVED_ON = (1000, 758)


def click(session, point):
    """A person's quick click: the pointer lands on the target and the button
    goes down at once, before the program has looked at the move (the
    drive's own click lets the program see the move first); right after the
    release the hand moves on, before the program has looked at the click."""
    session.pointer.move(*point)
    session.pointer.button(1, True)
    time.sleep(0.05)
    session.pointer.button(1, False)
    session.pointer.move(*MOVED_ON)
    time.sleep(0.05)


def library_point(offset):
    left, top, _, _ = State.view.library()
    return to_screen((left + offset[0], top + offset[1]))


def details_shown(session):
    left, top, _, _ = State.view.library()
    rect = steps.region_on_screen((left + LIBRARY_HEADERS[0], top + LIBRARY_HEADERS[1], left + LIBRARY_HEADERS[2],
                                   top + LIBRARY_HEADERS[3]))
    return len(session.shot_quiet().colours(*rect)) > 6


class Screen:
    """What the user sees and waits on."""

    def __init__(self, session):
        self.session = session
        self.known = {wid for wid, _ in session.windows()}

    def new_windows(self):
        return [(wid, name) for wid, name in self.session.windows() if wid not in self.known]

    def wait_new(self, what):
        return self.session.wait(what, self.new_windows, ANSWER)

    def wait_gone(self, what):
        self.session.wait(what, lambda: not self.new_windows(), ANSWER)


# The clicks: each one click (with what closes what it opened, by a key or
# by the next kind's own click), and the check of what it did.
def click_control(session, screen):
    wanted = not details_shown(session)
    click(session, library_point(LIBRARY_DETAILS if wanted else LIBRARY_THUMBNAILS))
    session.wait("the library's view to change", lambda: details_shown(session) == wanted, ANSWER)


def click_menu_bar(session, screen):
    click(session, to_screen(State.view.tab(0)))
    screen.wait_new("the File tab's menu")
    session.key("Escape")
    screen.wait_gone("the menu to close")


def open_import_dialog(session, screen):
    """The import dialog, as a person sees it before clicking in it: shown,
    with the keyboard focus, and staying where it is."""
    click(session, library_point(layout.LIBRARY_IMPORT))
    found = session.wait("the import dialog", lambda: session.window_titled(lambda name: name == "Open"), ANSWER)
    session.wait_focus(found[0], "the import dialog")
    steps.wait_placed(session, found[0], "the import dialog")
    return found[0]


def click_dialog_button(session, screen):
    dialog = open_import_dialog(session, screen)
    x, y, width, height = session.geometry(dialog)
    click(session, (x + width + DIALOG_CANCEL[0], y + height + DIALOG_CANCEL[1]))
    screen.wait_gone("the import dialog to close by its Cancel")


def click_close_box(session, screen):
    dialog = open_import_dialog(session, screen)
    x, y, width, _ = session.geometry(dialog)
    click(session, (x + width + DIALOG_CLOSE_BOX[0], y + DIALOG_CLOSE_BOX[1]))
    screen.wait_gone("the import dialog to close by its close box")


def click_combo(session, screen):
    click(session, library_point(LIBRARY_VIEW_LIST))
    screen.wait_new("the library's view list to drop down")
    # The list holds the mouse until a click anywhere closes it.
    click(session, library_point(LIBRARY_EMPTY))
    screen.wait_gone("the view list to close")


def click_transport(session, screen):
    video = State.view.video_rect()
    before = session.shot_quiet()
    click(session, to_screen(State.view.transport("play")))
    steps.wait_for_change(session, before, video, "the preview to play", least=200, limit=ANSWER)
    click(session, to_screen(State.view.transport("stop")))
    steps.wait_still(session, video, "the stopped preview to hold still")


def click_strip_cell(session, screen):
    # The other of the two scenes each time: its cell takes the selection's
    # frame.
    State.cell = 2 - getattr(State, "cell", 0)
    before = session.shot_quiet()
    click(session, to_screen(State.view.slot_centre(State.cell)))
    steps.wait_for_change(session, before, steps.cell(State.cell), "scene %d's cell to be selected" % (State.cell // 2 + 1),
                          least=20, limit=ANSWER)


KINDS = {
    "control": click_control,
    "menu-bar": click_menu_bar,
    "dialog": click_dialog_button,
    "close-box": click_close_box,
    "combo": click_combo,
    "transport": click_transport,
    "strip-cell": click_strip_cell,
}


def save_dialog_of(screen):
    return next((wid for wid, name in screen.new_windows() if "Save" in name), None)


def ctrl_s_asks_for_a_name(session, screen, where):
    session.key("ctrl+s")
    session.wait("the save dialog from Ctrl+S in %s" % where, lambda: save_dialog_of(screen), ANSWER)
    session.key("Escape")
    screen.wait_gone("the save dialog to close")


def pixels_differ(a, b, rect):
    """Whether any pixel of `rect` differs: a dotted focus mark may lie on
    every other pixel only."""
    left, top = max(0, rect[0]), max(0, rect[1])
    right, bottom = min(a.width, rect[2]), min(a.height, rect[3])
    return any(a.pixels[y * a.width + left:y * a.width + right] != b.pixels[y * b.width + left:y * b.width + right]
               for y in range(top, bottom))


def tab_cycle(session, window, what):
    """Presses Tab until the window shows a focus it showed before: each
    press must move the drawn focus (change the window's picture); then
    Shift+Tab must draw the focus on the stop before again. Returns how many
    tab stops one round goes through."""
    x, y, width, height = session.geometry(window)
    rect = (x, y, x + width, y + height)
    seen = [session.shot_quiet()]
    for _ in range(40):
        session.key("Tab")
        last = seen[-1]
        shot = session.wait("the focus to move from tab stop %d of %s" % (len(seen) - 1, what),
                            lambda: (lambda s: s if pixels_differ(last, s, rect) else None)(
                                session.shot_quiet()), ANSWER)
        # The first look is of the focus the window opened with, which may
        # be drawn apart from the same control's focus reached by Tab.
        again = next((i for i in range(1, len(seen)) if not pixels_differ(seen[i], shot, rect)), None)
        if again is not None:
            # Tab on, then Shift+Tab back to this stop: the same picture (a
            # round later, when every control has been drawn with and
            # without the focus).
            session.key("Tab")
            session.wait("the focus to move on from the stop it came round to in %s" % what,
                         lambda: pixels_differ(shot, session.shot_quiet(), rect), ANSWER)
            session.key("shift+Tab")
            session.wait("Shift+Tab to move the focus back a stop in %s" % what,
                         lambda: not pixels_differ(shot, session.shot_quiet(), rect), ANSWER)
            return len(seen) - again
        seen.append(shot)
    raise StepFailed("Tab went round no cycle of %s" % what)


def tab_round(session, screen, title, what):
    """The dialog titled `title` that opens takes the focus; Tab goes round
    its tab stops (three at least), and Escape closes it."""
    dialog = session.wait(what, lambda: next(
        (wid for wid, name in screen.new_windows() if name == title), None), ANSWER)
    session.wait_focus(dialog, what)
    stops = tab_cycle(session, dialog, what)
    if stops < 3:
        raise StepFailed("Tab went through only %d controls of %s" % (stops, what))
    session.key("Escape")
    screen.wait_gone("%s to close by Escape" % what)
    return stops


class InputSession(drive.Session):
    """The drive's session, where nothing opens web pages (no browser, no
    desktop): the help then says that it cannot be shown."""

    def x_env(self):
        env = super().x_env()
        env["BROWSER"] = "false"
        env.pop("XDG_CURRENT_DESKTOP", None)
        return env


def run_keys(session):
    screen = Screen(session)
    notes = []
    session.key("F1")
    box = session.wait("the message that the help cannot be shown", lambda: next(
        (wid for wid, _ in screen.new_windows()), None), ANSWER)
    session.wait_focus(box, "the message")
    session.shot("help-message")
    session.key("Return")
    screen.wait_gone("the message to close by Return")
    notes.append("F1 with nothing to show the help says so")
    for keys in (["alt+f"], ["alt", "f"]):
        for key in keys:
            session.key(key)
        screen.wait_new("the File menu by %s" % " then ".join(keys))
        session.key("Escape")
        screen.wait_gone("the menu to close by Escape")
        notes.append("%s opens File" % " then ".join(keys))
    ctrl_s_asks_for_a_name(session, screen, "the main window")
    # A mode panel with the focus: the cutting room's length field.
    session.click(*to_screen(layout.CUTTING_ROOM_BUTTON))
    panel = session.wait("the cutting room's panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    screen.known.add(panel)
    px, py, _, _ = session.geometry(panel)
    length = layout.CUTTING_ROOM_PANEL["length"]
    session.click(px + length[0], py + length[1])
    session.wait_focus(panel, "the cutting room's panel")
    ctrl_s_asks_for_a_name(session, screen, "the cutting room's length field")
    notes.append("Ctrl+S saves from the main window and from a mode panel's field")
    close = layout.CUTTING_ROOM_PANEL["close"]
    session.click(px + close[0], py + close[1])
    session.wait("the cutting room's panel to close", lambda: panel not in {w for w, _ in session.windows()}, ANSWER)
    screen.known.discard(panel)
    return "; ".join(notes)


def run_wizard_tabs(session):
    """The produce wizard's first page, from the File menu: its tab stops."""
    screen = Screen(session)
    steps.choose_from_file_menu(session, "produce")
    stops = tab_round(session, screen, "Produce", "the produce wizard")
    return "Tab goes round the produce wizard's %d tab stops, each drawn, and Shift+Tab goes back" % stops


def run_options_tabs(session):
    """The options sheet, from the View menu by the keys alone (its last
    item): its tab stops."""
    screen = Screen(session)
    session.key("alt+v")
    screen.wait_new("the View menu by Alt+V")
    session.key("Up")
    session.key("Return")
    stops = tab_round(session, screen, "Properties", "the options sheet")
    return "Alt+V, Up, Return opens the options; Tab goes round its %d tab stops, each drawn, and Shift+Tab goes back" % stops


def quick_drag(session, start, end, moves):
    """A person's quick drag: the button goes down, the pointer reaches the
    target in `moves` moves with no pause, and the button comes up there."""
    session.pointer.move(*start)
    time.sleep(0.05)
    session.pointer.button(1, True)
    for i in range(1, moves + 1):
        session.pointer.move(start[0] + (end[0] - start[0]) * i // moves, start[1] + (end[1] - start[1]) * i // moves)
    session.pointer.button(1, False)


# The mode column's buttons (screen coordinates) of the modes whose panel
# docks for a selected scene: cutting room, colour, spectrum, text, motion,
# audio and video output.
MODE_BUTTONS = {"cutting room": layout.CUTTING_ROOM_BUTTON, "colour": (33, 200), "spectrum": (33, 236),
                "text": (33, 272), "motion": (33, 344), "audio": steps.AUDIO_MODE_BUTTON, "video output": (33, 416)}
# A place on every docked panel that holds no control, from its corner.
PANEL_BACKGROUND = (4, 4)


def run_edits(session):
    """The edits that once took more than one input: a library item dropped
    on the strip by a drag of two quick moves; a catalogue transition
    applied by one click on Apply; Ctrl+S from each mode's panel."""
    view = State.view
    screen = Screen(session)
    notes = []
    before = session.shot_quiet()
    steps.import_through_dialog(session, os.path.join(session.media, steps.IMPORTED))
    x, y = view.library_item()
    steps.wait_for_change(session, before, (x - 30, y - 25, x + 30, y + 25), "the library to show the photo",
                          least=100, limit=ANSWER)
    strip = session.shot_quiet()
    quick_drag(session, to_screen(view.library_item()), to_screen(view.slot_centre(4)), 2)
    steps.wait_for_change(session, strip, steps.cell(4), "the photo dragged in two moves to land on the strip",
                          least=30, limit=ANSWER)
    notes.append("a drag of two moves drops the library's photo on the strip")

    shown = session.shot_quiet()
    click(session, to_screen(view.slot_centre(1)))
    steps.wait_for_change(session, shown, steps.cell(1), "the transition cell to be selected", least=8, limit=ANSWER)
    screen.known = {wid for wid, _ in session.windows()}
    before = session.shot_quiet()
    click(session, to_screen(layout.TRANSITIONS_MODE))
    panel = session.wait("the transitions panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    steps.wait_for_change(session, before, view.library(), "the library to show the transitions catalogue",
                          least=400, limit=ANSWER)
    screen.known.add(panel)
    px, py, _, _ = session.geometry(panel)
    picture = layout.offset(layout.TRANSITIONS_PICTURE, px, py)
    shown = session.shot_quiet()
    session.double_click(*to_screen(view.library_entry(layout.CATALOGUE["wipe"])))
    session.wait("the panel to show the wipe",
                 lambda: steps.screen_difference(shown, session.shot_quiet(), picture) >= 20, ANSWER)
    cells = session.shot_quiet()
    apply = layout.TRANSITIONS_PANEL["apply"]
    click(session, (px + apply[0], py + apply[1]))
    steps.wait_for_change(session, cells, steps.cell(1), "one click on Apply to put the wipe in its cell", least=8,
                          limit=ANSWER)
    notes.append("one click on Apply places the wipe, its values untouched")
    session.wait_focus(panel, "the transitions panel")
    ctrl_s_asks_for_a_name(session, screen, "the transitions panel")
    close = layout.TRANSITIONS_PANEL["close"]
    click(session, (px + close[0], py + close[1]))
    session.wait("the transitions panel to close", lambda: panel not in {w for w, _ in session.windows()}, ANSWER)
    screen.known.discard(panel)

    click(session, to_screen(view.slot_centre(0)))
    for name, button in MODE_BUTTONS.items():
        screen.known = {wid for wid, _ in session.windows()}
        click(session, button)
        panel = session.wait("the %s panel" % name, lambda: steps.docked_panel(session, screen.known), ANSWER)
        screen.known.add(panel)
        px, py, _, _ = session.geometry(panel)
        click(session, (px + PANEL_BACKGROUND[0], py + PANEL_BACKGROUND[1]))
        session.wait_focus(panel, "the %s panel" % name)
        ctrl_s_asks_for_a_name(session, screen, "the %s panel" % name)
    notes.append("Ctrl+S asks for the name from the panels of %s and transitions" % ", ".join(MODE_BUTTONS))
    return "; ".join(notes)


# The produce wizard's Template list's drop button, from the wizard's corner.
WIZARD_TEMPLATE_DROP = (500, 85)
# How far right of a tab's middle its menu is centred.
TAB_MENU_OFFSET = 24
# The Edit tab's menu: the middle of an item below the menu's top edge.
EDIT_MENU_ITEM = {"select all": 121, "contents": 151}
# The mode column's colour button (screen coordinates), whose tooltip shows.
COLOUR_MODE = (33, 200)


def open_tab(session, screen, index, what):
    """One click on tab `index`: exactly one menu opens, under that tab (a
    tab's menu is centred a little right of the tab's middle, or kept on the
    screen), nearer to it than to a neighbour's."""
    click(session, to_screen(State.view.tab(index)))
    menus = screen.wait_new(what)
    if len(menus) != 1:
        raise StepFailed("one click on %s opened %d windows" % (what, len(menus)))
    x, _, width, _ = session.geometry(menus[0][0])
    tab_x = to_screen(State.view.tab(index))[0]
    expected = max(tab_x + TAB_MENU_OFFSET, width // 2)
    if abs(x + width // 2 - expected) >= layout.TAB_PITCH // 2:
        raise StepFailed("%s opened a menu centred at x %d, not under the tab (%d)" %
                         (what, x + width // 2, expected))
    return menus[0][0]


def escape_closes(session, screen, menu, what):
    """Escape closes the menu and opens nothing else."""
    session.key("Escape")
    session.wait("Escape to close %s" % what, lambda: menu not in {wid for wid, _ in session.windows()}, ANSWER)
    # A menu the closing would open comes at once: it would be there by the
    # time the main window has drawn its tabs up again.
    steps.wait_still(session, (0, 0, layout.SCREEN[0], layout.TOOL_BAR), "the tool bar to hold still")
    if screen.new_windows():
        raise StepFailed("Escape on %s opened %s" % (what, screen.new_windows()))


def choose_edit_item(session, screen, item):
    menu = open_tab(session, screen, 1, "the Edit tab's menu")
    x, y, _, _ = session.geometry(menu)
    click(session, (x + 60, y + EDIT_MENU_ITEM[item]))
    session.wait("the Edit menu to close", lambda: menu not in {wid for wid, _ in session.windows()}, ANSWER)


def scene_click_selects(session, what, alone=False):
    """One click on the other scene than the last clicked selects it: its
    cell takes the selection's frame; or, with every scene selected
    (`alone`), the cell of the scene not clicked loses it."""
    State.cell = 2 - getattr(State, "cell", 0)
    watched = 2 - State.cell if alone else State.cell
    before = session.shot_quiet()
    click(session, to_screen(State.view.slot_centre(State.cell)))
    steps.wait_for_change(session, before, steps.cell(watched), "scene %d selected by one click %s" %
                          (State.cell // 2 + 1, what), least=20, limit=ANSWER)


def run_firsts(session):
    screen = Screen(session)
    notes = []
    # A fresh session: the first click of all, on the File tab.
    menu = open_tab(session, screen, 0, "the File tab's menu by the session's first click")
    escape_closes(session, screen, menu, "the File menu")
    notes.append("the session's first click opens the File menu")
    # Escape on View's menu, then Edit: Edit's menu under Edit, nothing else.
    menu = open_tab(session, screen, 2, "the View tab's menu")
    escape_closes(session, screen, menu, "the View menu")
    menu = open_tab(session, screen, 1, "the Edit tab's menu after Escape on View's")
    notes.append("Escape closes a tab's menu and opens nothing; the next tab's click opens its menu under it")
    # Another tab clicked while Edit's menu is open: Edit's closes, View's opens.
    menu_view = open_tab(session, screen, 2, "the View tab's menu by a click while Edit's is open")
    if menu in {wid for wid, _ in session.windows()}:
        raise StepFailed("the Edit menu stayed open under the View menu")
    escape_closes(session, screen, menu_view, "the View menu")
    notes.append("a click on another tab with a menu open opens that tab's menu")

    prepare(session)
    screen.known = {wid for wid, _ in session.windows()}
    # A scene clicked after a mode button's tooltip showed.
    session.pointer.move(*COLOUR_MODE)
    tip = screen.wait_new("the colour mode's tooltip")[0][0]
    scene_click_selects(session, "after a tooltip showed")
    session.wait("the tooltip to go", lambda: tip not in {wid for wid, _ in session.windows()}, ANSWER)
    notes.append("a scene clicked after a tooltip showed is selected")
    # A scene clicked after Edit > Select All.
    choose_edit_item(session, screen, "select all")
    steps.wait_still(session, steps.cell(2 - State.cell), "the strip to show every scene selected")
    scene_click_selects(session, "after Select All", alone=True)
    notes.append("a scene clicked after Select All is selected alone")
    # The produce wizard's Template list on the first click. The hand goes
    # from the tab to the menu's item and stays there, over the library's
    # frame, while the wizard opens.
    before = {wid for wid, _ in session.windows()}
    session.click(*to_screen(State.view.tab(0)))
    menu = screen.wait_new("the File tab's menu")[0][0]
    x, y, _, _ = session.geometry(menu)
    session.click(x + 60, y + layout.FILE_MENU_ITEM["produce"])
    wizard = session.wait("the produce wizard", lambda: next(
        (wid for wid, name in session.windows() if wid not in before and name == "Produce"), None), ANSWER)
    session.wait_focus(wizard, "the produce wizard")
    x, y, _, _ = steps.wait_placed(session, wizard, "the produce wizard")
    screen.known = {wid for wid, _ in session.windows()}
    click(session, (x + WIZARD_TEMPLATE_DROP[0], y + WIZARD_TEMPLATE_DROP[1]))
    screen.wait_new("the wizard's Template list to drop down on the first click")
    session.key("Escape")
    screen.wait_gone("the Template list to close")
    session.key("Escape")
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()}, ANSWER)
    notes.append("the wizard's Template list drops down on the first click")
    # The main window's close box right after a dialog closed by its own.
    choose_edit_item(session, screen, "contents")
    dialog = session.wait("the Storyboard Contents dialog", lambda: session.window_titled(
        lambda name: name == "Storyboard Contents"), ANSWER)[0]
    session.wait_focus(dialog, "the Storyboard Contents dialog")
    x, y, width, _ = steps.wait_placed(session, dialog, "the Storyboard Contents dialog")
    click(session, (x + width + DIALOG_CLOSE_BOX[0], y + DIALOG_CLOSE_BOX[1]))
    session.wait("the dialog to close by its close box", lambda: dialog not in {wid for wid, _ in session.windows()},
                 ANSWER)
    screen.known = {wid for wid, _ in session.windows()}
    mx, my, mwidth, _ = session.geometry(State.main)
    click(session, (mx + mwidth - layout.CAPTION_CLOSE[0], my + layout.CAPTION_CLOSE[1]))
    question = screen.wait_new("the save question from the main window's close box")[0][0]
    session.wait_focus(question, "the save question")
    session.key("Escape")
    screen.wait_gone("the save question to close by Escape")
    notes.append("the main window's close box asks to save right after a dialog closed")
    notes.append(motion_firsts(session, screen))
    return "; ".join(notes)


# The motion catalogue's preset whose placement crosses the picture from
# left to right, which the motion panel then shows.
HORIZONTAL_PASS = 1


def library_entry_selected(session, index):
    """Whether the library draws its entry `index` selected: the left edge
    of its frame teal, not grey."""
    x, y = to_screen(State.view.library_entry(index))
    pixel = session.shot_quiet().pixel(x - 42, y)
    return ((pixel >> 8) & 255) - (pixel >> 16) > 40


def motion_firsts(session, screen):
    """The motion mode's catalogue: the first double-click on a preset in
    the tab just shown applies it; entries clicked as the pointer arrives
    from outside the library are each selected by the one click."""
    view = State.view
    click(session, to_screen(view.slot_centre(0)))
    screen.known = {wid for wid, _ in session.windows()}
    click(session, MODE_BUTTONS["motion"])
    panel = session.wait("the motion panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    before = session.shot_quiet()
    click(session, to_screen(view.library_tab(1)))
    steps.wait_for_change(session, before, view.library(), "the library's Motion tab to show the presets",
                          least=400, limit=ANSWER)
    x, y, width, height = session.geometry(panel)
    shown = session.shot_quiet()
    steps.quick_double_click(session, to_screen(view.library_entry(HORIZONTAL_PASS)))
    session.wait("the motion panel to take the preset double-clicked first in the Motion tab",
                 lambda: steps.screen_difference(shown, session.shot_quiet(), (x, y, x + width, y + height)) >= 20,
                 ANSWER)
    for index in (3, 5, 3, 7):
        click(session, to_screen(view.library_entry(index)))
        session.wait("the library's entry %d selected by one click as the pointer arrived" % index,
                     lambda: library_entry_selected(session, index), ANSWER)
    return "the first double-click in the freshly shown Motion tab applies its preset; four catalogue entries " \
        "clicked as the pointer arrived were each selected"


def prepare(session):
    """Two clips on the strip, the first shown in the preview."""
    view = State.view
    clips = [os.path.join(session.media, name) for name in steps.DROPPED]
    session.drop(State.main, clips, to_screen(view.slot_centre(0)))
    session.wait("the dropped clips on the strip",
                 lambda: len(steps.scene_slots(session.shot_quiet(), len(clips))) == len(clips), 30)
    session.click(*to_screen(view.slot_centre(0)))
    session.wait("the preview to show the first scene",
                 lambda: steps.colours_in(session.shot_quiet(), view.video_rect()) >= 8, 30)
    State.cell = 0


def run_clicks(session, now):
    results = []
    screen = Screen(session)
    for before, act in KINDS.items():
        case = "%s then %s" % (before, now)
        try:
            act(session, screen)
        except StepFailed as why:
            raise StepFailed("before %s: %s" % (case, why))
        try:
            KINDS[now](session, screen)
        except StepFailed as why:
            session.shot(before)
            raise StepFailed("%s: the second click did not act: %s" % (case, why))
        results.append(case)
    return "%d pairs acted on the first click: %s" % (len(results), ", ".join(results))


# The screen of the runs that begin fresh: a new user's laptop, on which the
# produce wizard opens over the library's frame.
FRESH_SCREEN = (1366, 768)


def run(session, kind):
    if kind in FRESH_RUNS:
        layout.SCREEN = FRESH_SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program()
    steps.find_main(session)
    if kind in FRESH_RUNS:
        return FRESH_RUNS[kind](session)
    prepare(session)
    if kind in OTHER_RUNS:
        return OTHER_RUNS[kind](session)
    return run_clicks(session, kind)


OTHER_RUNS = {"keys": run_keys, "wizard-tabs": run_wizard_tabs, "options-tabs": run_options_tabs,
              "edits": run_edits}
# The runs that begin in the fresh session, before the clips are put on.
FRESH_RUNS = {"firsts": run_firsts}


def main():
    return drive.case_main(__doc__, {**KINDS, **OTHER_RUNS, **FRESH_RUNS}, "input", run, LIMIT,
                           session_class=InputSession)


if __name__ == "__main__":
    sys.exit(main())
