#!/usr/bin/env python3
"""Dialogs left and worked as a desktop user expects: the real program
under Xvfb with the openbox window manager, driven by X input alone, each
case judged on what the user sees (the page a dialog shows and its words,
read from the screen; the control that has the focus, by its focus mark;
the windows open).

The kinds:

  wizard-leave  the produce wizard's video settings page of a new
                template, a frame rate out of range typed (75), then left
                by Cancel, and again by the wizard's close box with a data
                rate out of range (5000000, the limit ticked), and by Back
                with the rate: no range message holds the user, Cancel and
                the close box show the template page, Back the name page
  rate-rewrite  the same page's rate out of range, Save: the range message,
                answered by Enter, gives the rate's box the focus with its
                text chosen whole; a rate typed over it and left with Tab
                is rewritten with its standard's name ("29.97 (NTSC
                video)"), as a rate typed after the box's access key and
                left with Tab is
  sheet-pages   the item Properties sheet of a scene and the Options sheet:
                Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab
                and Ctrl+PgUp the one before, round from the last to the
                first, whatever control has the focus; Shift+Tab reaches
                the Options sheet's tabs, which show the focus mark, and
                Right there shows the next page
  text-tab      the text panel's face sub-dialog: Tab from its last box
                gives the focus to the panel's Apply, Shift+Tab from there
                back; the same from the shadow sub-dialog's last box
                (its angle slider)
  radio-tab     the Options sheet (View > Options...) and the Still
                Duration dialog (Edit > Still Duration...), opened by their
                menus' keys: the checked radio button chosen by its access
                key, Tab goes past the group's other button to the
                duration box (its text chosen), Shift+Tab back to the
                checked button, the other button never marked
  first-focus   the Options sheet opened by its menu's keys: its first
                check box, which has the focus, shows the focus mark at
                once; Tab takes it away and Shift+Tab brings it back drawn
                as it was
  panel-focus   the Colour Effects and Special Effects panels opened by
                the View menu's keys, a photo on the storyboard: Tab
                moves the focus mark among the panel's controls at once,
                twice in a row; Escape closes the panel
  transition-keys  two photos on the storyboard, the transition between
                them chosen and the transitions panel opened by the View
                menu's keys: Tab reaches the overlap control, which shows
                the focus mark; Left shortens the overlap by a step (the
                overlap box reads 0.95), Right lengthens it again (1.00)
  about-focus   Help > About opened by its menu keys: its Close button
                has the focus and shows the whole focus mark, its bottom
                line as long as its top line (the date beside it lays
                nothing over the button's right end)

usage: dialog_walks.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-dialog_walks-<kind>-*.png, with the program's output.
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import effects  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import produce_words  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 400
ANSWER = 30

SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# The wizard's pages, from its corner: where each page's first words lie,
# the video page's frame rate box and data rate limit box, its Back button
# and the close box of its caption (from its top-right corner).
PAGE_WORDS = (10, 40, 140, 90)
RATE_BOX = (358, 73, 512, 90)
LIMIT_BOX = (34, 202)
WIZARD_BACK = produce_words.WIZARD_BACK
CLOSE_BOX = (19, 10)
# What a rate rewritten on leaving its box reads.
NAMED_RATE = "29.97(NTSCvideo)"


def new_template_page(session, wizard, x, y):
    """New on the template page, a name, Next: the video settings page of
    a compressed AVI template."""
    session.click(x + produce_words.WIZARD_NEW[0], y + produce_words.WIZARD_NEW[1])
    produce_words.wait_words(session, "the name page", x, y, PAGE_WORDS, "name-page", lambda w: "Name" in w)
    session.click(x + produce_words.TEMPLATE_NAME[0], y + produce_words.TEMPLATE_NAME[1])
    session.type("Rates")
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    produce_words.wait_words(session, "the video settings page", x, y, PAGE_WORDS, "video-page",
                             lambda w: "Comp" in w)


def page_or_message(session, x, y, label, what):
    """Waits until the wizard shows the page whose first words hold `label`
    or a message box comes; the page's words, or a failure naming the
    message's words."""
    seen = {}

    def either():
        box = steps.message_box(session)
        if box:
            seen["box"] = box[0]
            return True
        seen["words"] = produce_words.read(session, x, y, PAGE_WORDS, "page-" + label.lower())
        return label in seen["words"]
    session.wait(what, either, ANSWER)
    if "box" in seen:
        words = steps.box_words(session, seen["box"], "message-" + label.lower())
        session.key("Return")
        raise StepFailed("%s: a message holds the user on the page instead (%r)" % (what, words))
    return seen["words"]


def photo_on_strip(session):
    photo = os.path.join(session.media, steps.IMPORTED)
    session.drop(State.main, [photo], to_screen(State.view.slot_centre(0)))
    session.wait("the photo on the strip", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)


def open_wizard_on_photo(session):
    photo_on_strip(session)
    return produce_words.open_wizard(session)


def replace_rate(session, text):
    """The frame rate box chosen by its access key, which chooses its text
    whole, and `text` typed over it."""
    session.key("alt+r")
    session.type(text)


def wizard_leave(session):
    wizard, x, y = open_wizard_on_photo(session)
    notes = []
    # Cancel with a rate out of range.
    new_template_page(session, wizard, x, y)
    replace_rate(session, "75")
    session.shot("rate-75")
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    page_or_message(session, x, y, "Template", "Cancel on the video page with the rate 75 to show the template page")
    notes.append("Cancel")
    # The close box with a data rate out of range.
    new_template_page(session, wizard, x, y)
    session.click(x + LIMIT_BOX[0], y + LIMIT_BOX[1])
    session.key("Tab")
    session.key("End")
    session.key("shift+Home")
    session.type("5000000")
    session.shot("data-rate")
    _, _, width, _ = session.geometry(wizard)
    session.click(x + width - CLOSE_BOX[0], y + CLOSE_BOX[1])
    page_or_message(session, x, y, "Template",
                    "the close box on the video page with the data rate 5000000 to show the template page")
    notes.append("the close box")
    # Back with a rate out of range: the name page, the rate dropped.
    new_template_page(session, wizard, x, y)
    replace_rate(session, "75")
    session.click(x + WIZARD_BACK[0], y + WIZARD_BACK[1])
    page_or_message(session, x, y, "Name", "Back on the video page with the rate 75 to show the name page")
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    produce_words.wait_words(session, "the video settings page again", x, y, PAGE_WORDS, "video-again",
                             lambda w: "Comp" in w)
    rate = rate_words(session, x, y, "rate-again")
    if "75" in rate:
        raise StepFailed("the video page, left by Back and shown again by Next, keeps the rate 75 (%r)" % rate)
    notes.append("Back (the rate shown again is the template's, %r)" % rate)
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    page_or_message(session, x, y, "Template", "Cancel on the name page")
    return "left the video page with values out of range by %s, no message holding it" % ", ".join(notes)


def rate_words(session, x, y, name):
    return re.sub(r"\s+", "", produce_words.read(session, x, y, RATE_BOX, name))


def rate_rewrite(session):
    wizard, x, y = open_wizard_on_photo(session)
    new_template_page(session, wizard, x, y)
    problems = []
    # Chosen by its access key and left with Tab: rewritten.
    replace_rate(session, "29.97")
    session.key("Tab")
    seen = {}

    def rewritten(name):
        def check():
            seen["words"] = rate_words(session, x, y, name)
            return steps.says(seen["words"], NAMED_RATE)
        return check
    try:
        session.wait("the rate typed after its access key to be rewritten", rewritten("rate-keyed"), ANSWER)
    except StepFailed:
        problems.append("29.97 typed after Alt+R and left with Tab reads %r" % seen.get("words"))
    # Refused by Save, typed again and left with Tab: rewritten too.
    replace_rate(session, "75")
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    box = session.wait("the range message of Save", lambda: steps.message_box(session), ANSWER)[0]
    words = steps.box_words(session, box, "range-message")
    if not steps.says(re.sub(r"\s+", "", words), "between1and60"):
        problems.append("Save with the rate 75 says %r" % words)
    steps.answer_box(session, box, "the range message")
    # The message gives the rate's box the focus with its text chosen.
    session.type("29.97")
    session.key("Tab")
    try:
        session.wait("the rate typed after the message to be rewritten", rewritten("rate-refused"), ANSWER)
    except StepFailed:
        problems.append("29.97 typed after the range message and left with Tab reads %r" % seen.get("words"))
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    if problems:
        raise StepFailed("; ".join(problems))
    return "a rate left with Tab reads %r, after its access key and after Save refused 75" % seen["words"]


# The item Properties sheet of a photo: its pages and words of each; the
# Options sheet's. Each sheet's page words lie below its tabs. Both sheets
# are captioned "Properties".
SHEET_WORDS = (14, 60, 300, 130)
TAB_ROW = (14, 34, 200, 58)
SHEET_CAPTION = "Properties"
SHEETS = {
    "item Properties": (("Image", "Still image"), ("Times", "In point")),
    "Options": (("General", "splash screen"), ("Preview", "Preview size")),
}
# The scene's context menu item Properties..., from the menu's corner; the
# View tab's Options... item.
CONTEXT_PROPERTIES = (50, 173)
VIEW_OPTIONS = (40, 223)
# The keys walked in each sheet, the page each shows from the first one
# (sheets of two pages): the four keys, then round from either end.
PAGE_KEYS = {
    "item Properties": (("ctrl+Tab", 1), ("ctrl+shift+Tab", 0), ("ctrl+Next", 1), ("ctrl+Prior", 0)),
    "Options": (("ctrl+shift+Tab", 1), ("ctrl+Tab", 0)),
}


def page_shown(session, sheet, pages, name):
    """The index of the page whose words the sheet shows, None for none."""
    x, y, _, _ = session.geometry(sheet)
    words = re.sub(r"\s+", "", steps.words_in(session, layout.offset(SHEET_WORDS, x, y), name))
    for index, (_, word) in enumerate(pages):
        if steps.says(words, word.replace(" ", "")):
            return index
    return None


def walk_pages(session, sheet, title, problems):
    pages = SHEETS[title]
    session.wait_focus(sheet, "the %s sheet" % title)
    steps.wait_placed(session, sheet, "the %s sheet" % title)
    name = title.split()[-1].lower()
    session.wait("the %s sheet's first page" % title, lambda: page_shown(session, sheet, pages, name + "-first") == 0,
                 ANSWER)
    for number, (key, wanted) in enumerate(PAGE_KEYS[title]):
        session.key(key)
        seen = {}

        def shown():
            seen["page"] = page_shown(session, sheet, pages, "%s-%d" % (name, number))
            return seen["page"] == wanted
        try:
            session.wait("%s to show the %s page" % (key, pages[wanted][0]), shown, ANSWER)
        except StepFailed:
            got = seen.get("page")
            problems.append("%s in the %s sheet shows the %s page, not the %s page" % (
                key, title, "no known" if got is None else pages[got][0], pages[wanted][0]))
            return


def tabs_by_tab(session, sheet):
    """From the first box of the sheet's first page, Shift+Tab past Cancel
    and OK reaches the tabs, which show the focus mark; Right then shows
    the next page. The problems found."""
    x, y, _, _ = session.geometry(sheet)
    row = layout.offset(TAB_ROW, x, y)
    unmarked = session.shot_quiet().crop(*row).pixels
    for _ in range(3):
        session.key("shift+Tab")
    try:
        session.wait("the tabs to show the focus mark", lambda: session.shot_quiet().crop(*row).pixels != unmarked,
                     ANSWER)
    except StepFailed:
        session.shot("tabs-unmarked")
        return ["Shift+Tab past Cancel and OK gives the tabs no focus mark"]
    session.key("Right")
    pages = SHEETS["Options"]
    try:
        session.wait("Right on the tabs to show the Preview page",
                     lambda: page_shown(session, sheet, pages, "options-right") == 1, ANSWER)
    except StepFailed:
        return ["Right on the marked tabs does not show the Preview page"]
    return []


def sheet_pages(session):
    photo_on_strip(session)
    problems = []
    # The scene's Properties, from its context menu.
    known = {wid for wid, _ in session.windows()}
    session.click(*to_screen(State.view.slot_centre(0)), button=3)
    menu = effects.new_window(session, known, "the scene's context menu")
    mx, my, _, _ = session.geometry(menu)
    session.click(mx + CONTEXT_PROPERTIES[0], my + CONTEXT_PROPERTIES[1])
    sheet = effects.new_window(session, known | {menu}, "the scene's Properties sheet", SHEET_CAPTION)
    walk_pages(session, sheet, "item Properties", problems)
    session.key("Escape")
    session.wait("the Properties sheet to close", lambda: sheet not in {w for w, _ in session.windows()}, ANSWER)
    # View > Options...
    menu = steps.open_tab_menu(session, 2)
    mx, my, _, _ = session.geometry(menu)
    known = {wid for wid, _ in session.windows()}
    session.click(mx + VIEW_OPTIONS[0], my + VIEW_OPTIONS[1])
    sheet = effects.new_window(session, known, "the Options sheet", SHEET_CAPTION)
    walk_pages(session, sheet, "Options", problems)
    if not problems:
        problems += tabs_by_tab(session, sheet)
    session.key("Escape")
    session.wait("the Options sheet to close", lambda: sheet not in {w for w, _ in session.windows()}, ANSWER)
    if problems:
        raise StepFailed("; ".join(problems))
    return "%s change the page of the item Properties and the Options sheets" % ", ".join(
        k for k, _ in PAGE_KEYS["item Properties"])


# The text panel's places (dialog units of its template): the title's edit,
# the switch button; the face sub-dialog's last box (None) and the
# look of Apply.
TEXT_EDIT = (60, 20)
TEXT_SWITCH = (285, 10)
FACE_NONE = (301, 42)
# The shadow sub-dialog's sliders after its colour button: opacity,
# distance, softness and angle, the last its last box.
SHADOW_SLIDERS = 4
APPLY_LOOK = (424, 5, 474, 16)


def apply_look(session, panel):
    left, top = effects.panel_point(panel, APPLY_LOOK[0], APPLY_LOOK[1], session)
    right, bottom = effects.panel_point(panel, APPLY_LOOK[2], APPLY_LOOK[3], session)
    return session.shot_quiet().crop(left, top, right, bottom).pixels


def focus_moves(session, panel, key, unfocused, to_apply, what):
    """`key` pressed: Apply shows the focus mark (`to_apply`) or loses it;
    the problem when it does not."""
    session.key(key)
    try:
        session.wait(what, lambda: (apply_look(session, panel) != unfocused) == to_apply, ANSWER)
    except StepFailed:
        session.shot("focus-" + key.replace("+", "-"))
        return ["%s gives Apply %s" % (what, "no focus mark" if to_apply else "a focus mark it keeps")]
    return []


def text_tab(session):
    photo_on_strip(session)
    effects.show_scene(session, 0)
    panel = effects.dock(session, "text", "the text panel")
    effects.press(session, effects.panel_point(panel, *TEXT_EDIT, session))
    session.type("Hi")
    problems = []
    # The face sub-dialog's last box, clicked: it has the focus.
    effects.press(session, effects.panel_point(panel, *FACE_NONE, session))
    time.sleep(0.5)
    unfocused = apply_look(session, panel)
    problems += focus_moves(session, panel, "Tab", unfocused, True, "Tab from the face's last box")
    problems += focus_moves(session, panel, "shift+Tab", unfocused, False, "Shift+Tab from Apply")
    # The shadow sub-dialog, shown by the switch button: its colour button
    # has the focus; Tab past its four sliders reaches its last box.
    effects.press(session, effects.panel_point(panel, *TEXT_SWITCH, session))
    time.sleep(0.5)
    for _ in range(SHADOW_SLIDERS):
        session.key("Tab")
    time.sleep(0.5)
    unfocused = apply_look(session, panel)
    problems += focus_moves(session, panel, "Tab", unfocused, True, "Tab from the shadow's last box")
    problems += focus_moves(session, panel, "shift+Tab", unfocused, False, "Shift+Tab from Apply to the shadow")
    if problems:
        raise StepFailed("; ".join(problems))
    return "Tab from the face's and the shadow's last boxes reaches Apply, Shift+Tab goes back"


def dialog_by_keys(session, keys, what, caption):
    """The dialog captioned `caption` opened by a menu's two keys (its tab's
    access key with Alt, then the item's): it has the keyboard focus and
    stands in its place. (window, (x, y, width, height))."""
    known = {wid for wid, _ in session.windows()}
    session.key(keys[0])
    time.sleep(0.5)
    session.key(keys[1])
    dialog = effects.new_window(session, known, what, caption)
    session.wait_focus(dialog, what)
    return dialog, steps.wait_placed(session, dialog, what)


# Dialogs with a group of two radio buttons before a duration box, from
# each dialog's corner: the menu keys that open it, its caption, the access
# key of its checked button, the other button's words and the box.
RADIO_DIALOGS = (
    (("alt+v", "n"), "Properties", "alt+a", (296, 228, 380, 247), (318, 269, 386, 287)),
    (("alt+e", "l"), "Still Image Duration", "alt+e", (44, 66, 222, 84), (174, 106, 254, 122)),
)


def radio_tab(session):
    photo_on_strip(session)
    # The scene chosen: the Still Duration dialog offers the selection.
    session.click(*to_screen(State.view.slot_centre(0)))
    problems = []
    for keys, caption, access, other, box in RADIO_DIALOGS:
        dialog, (x, y, _, _) = dialog_by_keys(session, keys, "the %s dialog" % caption, caption)
        other_rect, box_rect = layout.offset(other, x, y), layout.offset(box, x, y)
        session.key(access)
        time.sleep(0.5)
        shown = session.shot_quiet()
        looks = lambda rect: session.shot_quiet().crop(*rect).pixels
        other_look, box_look = shown.crop(*other_rect).pixels, shown.crop(*box_rect).pixels
        session.key("Tab")
        try:
            session.wait("Tab from the checked button to choose the duration box's text",
                         lambda: looks(box_rect) != box_look, ANSWER)
        except StepFailed:
            session.shot("radio-" + caption.split()[0].lower())
            problems.append("Tab from the checked button of the %s dialog does not reach the duration box%s" % (
                caption, " (the other button is marked)" if looks(other_rect) != other_look else ""))
        else:
            session.key("shift+Tab")
            session.wait("Shift+Tab to leave the duration box", lambda: looks(box_rect) == box_look, ANSWER)
            time.sleep(0.5)
            if looks(other_rect) != other_look:
                session.shot("back-" + caption.split()[0].lower())
                problems.append("Shift+Tab from the duration box of the %s dialog marks the unchecked button" %
                                caption)
        session.key("Escape")
        session.wait("the %s dialog to close" % caption,
                     lambda: dialog not in {w for w, _ in session.windows()}, ANSWER)
    if problems:
        raise StepFailed("; ".join(problems))
    return "Tab and Shift+Tab reach each radio group once, at its checked button"


# The Options sheet's first control, "Show the splash screen": its label,
# from the dialog's corner.
FIRST_LABEL = (64, 82, 205, 102)


def first_focus(session):
    """The Options sheet opened by its menu keys: its first check box has
    the focus and shows it at once; Tab takes the mark away, Shift+Tab
    brings it back, drawn as it was."""
    dialog, (x, y, _, _) = dialog_by_keys(session, ("alt+v", "n"), "the Properties dialog", "Properties")
    label = layout.offset(FIRST_LABEL, x, y)
    look = lambda: session.shot_quiet().crop(*label).pixels
    time.sleep(0.5)
    opened = look()
    session.shot("opened")
    session.key("Tab")
    try:
        session.wait("Tab to take the focus mark from the first check box", lambda: look() != opened, ANSWER)
    except StepFailed:
        raise StepFailed("the Properties dialog's first check box has the focus but shows no focus mark when the "
                         "dialog opens (Tab changes nothing there)")
    session.key("shift+Tab")
    try:
        session.wait("Shift+Tab to bring the focus mark back as it was", lambda: look() == opened, ANSWER)
    except StepFailed:
        session.shot("back")
        raise StepFailed("Shift+Tab back to the first check box does not draw it as it was when the dialog opened")
    session.key("Escape")
    session.wait("the Properties dialog to close", lambda: dialog not in {w for w, _ in session.windows()}, ANSWER)
    return "the first check box shows its focus mark as the dialog opens; Tab and Shift+Tab move it and back"


# The mode panels opened from the View menu by its keys, with a photo on
# the storyboard and chosen: the menu item's access key, the panel's name.
KEYED_PANELS = (("c", "Colour Effects"), ("s", "Special Effects"))


def panel_focus(session):
    """Each panel of KEYED_PANELS opened by the View menu's keys: Tab moves
    the focus mark among its controls at once, twice in a row, and Escape
    closes it."""
    photo_on_strip(session)
    session.click(*to_screen(State.view.slot_centre(0)))
    problems = []
    for access, name in KEYED_PANELS:
        known = {wid for wid, _ in session.windows()}
        session.key("alt+v")
        time.sleep(0.5)
        session.key(access)
        panel = session.wait("the %s panel" % name, lambda: steps.docked_panel(session, known), ANSWER)
        rect = steps.wait_placed(session, panel, "the %s panel" % name)
        box = (rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])
        look = lambda: session.shot_quiet().crop(*box).pixels
        time.sleep(0.5)
        for press in ("first", "second"):
            before = look()
            session.key("Tab")
            try:
                session.wait("the %s Tab to move the focus mark in the %s panel" % (press, name),
                             lambda: look() != before, ANSWER)
            except StepFailed:
                session.shot("panel-" + access)
                problems.append("the %s Tab in the %s panel, opened by the View menu's keys, moves no focus mark "
                                "(no control of the panel has the keyboard focus)" % (press, name))
                break
        session.key("Escape")
        try:
            session.wait("the %s panel to close" % name, lambda: panel not in {w for w, _ in session.windows()},
                         ANSWER)
        except StepFailed:
            problems.append("Escape does not close the %s panel" % name)
            break
    if problems:
        raise StepFailed("; ".join(problems))
    return "Tab moves the focus mark in the %s panels as they open" % " and ".join(n for _, n in KEYED_PANELS)


# The transitions panel's overlap control and overlap box (dialog units of
# its template).
TRANSITION_CONTROL = (50, 6, 200, 70)
OVERLAP_BOX = (246, 38, 276, 50)


def panel_rect(session, panel, units):
    left, top = effects.panel_point(panel, units[0], units[1], session)
    right, bottom = effects.panel_point(panel, units[2], units[3], session)
    return left, top, right, bottom


def transition_keys(session):
    """Two photos on the storyboard, the transition between them chosen and
    the transitions panel opened by the View menu's keys: Tab reaches the
    overlap control, which shows the focus mark; Left shortens the overlap
    by a step (the overlap box reads 0.95), Right lengthens it again."""
    photo = os.path.join(session.media, steps.IMPORTED)
    second = os.path.join(session.media, "second.jpg")
    shutil.copy(photo, second)
    effects.clips_on_strip(session, [photo, second])
    session.click(*to_screen(State.view.slot_centre(1)))
    known = {wid for wid, _ in session.windows()}
    session.key("alt+v")
    time.sleep(0.5)
    session.key("r")
    panel = session.wait("the transitions panel", lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_placed(session, panel, "the transitions panel")
    control = panel_rect(session, panel, TRANSITION_CONTROL)
    box = panel_rect(session, panel, OVERLAP_BOX)
    time.sleep(0.5)
    unmarked = session.shot_quiet().crop(*control).pixels
    for _ in range(6):
        session.key("Tab")
        time.sleep(0.3)
        if session.shot_quiet().crop(*control).pixels != unmarked:
            break
    else:
        session.shot("control-unmarked")
        raise StepFailed("Tab round the transitions panel never shows the focus mark on the overlap control")
    problems = []
    for key, wanted in (("Left", "0.95"), ("Right", "1.00")):
        session.key(key)
        seen = {}

        def reads():
            seen["words"] = steps.words_in(session, box, "overlap-" + key.lower())
            number = re.search(r"\d+\.\d\d", seen["words"])
            return number and number.group() == wanted
        try:
            session.wait("%s on the overlap control to show %s in the overlap box" % (key, wanted), reads, ANSWER)
        except StepFailed:
            session.shot("overlap-" + key.lower())
            problems.append("%s on the overlap control leaves the overlap box at %r, not %s" %
                            (key, seen.get("words"), wanted))
    if problems:
        raise StepFailed("; ".join(problems))
    return "Tab marks the overlap control; Left gives 0.95, Right 1.00 again"


def dotted_runs(shot, y):
    """The runs of a focus mark's dotted line on the row `y` of `shot`:
    [(first x, last x)] of each stretch of 20 pixels or more whose colours
    alternate."""
    row = shot.pixels[y * shot.width:(y + 1) * shot.width]
    runs, x = [], 0
    while x < shot.width - 2:
        start = x
        while x < shot.width - 2 and row[x] != row[x + 1] and row[x] == row[x + 2]:
            x += 1
        if x - start >= 20:
            runs.append((start, x + 1))
        x += 1
    return runs


def focus_mark(shot):
    """The focus mark drawn in `shot`, a dotted rectangle: its top and
    bottom lines as (row, first x, last x), or None without one."""
    lines = [(y, *run) for y in range(shot.height) for run in dotted_runs(shot, y)]
    return (lines[0], lines[-1]) if len(lines) >= 2 else None


# The About box's bottom band, where its buttons and the date lie (pixels
# from its bottom edge).
ABOUT_BAND = 60


def about_focus(session):
    """Help > About by its menu keys: Close, the only button it offers here,
    has the focus, and its focus mark is whole: its bottom line as long as
    its top line, nothing laid over the button's right end."""
    dialog, (x, y, width, height) = dialog_by_keys(session, ("alt+h", "a"), "the About box", "About Kestrelon")
    band = (x, y + height - ABOUT_BAND, x + width, y + height)
    seen = {}

    def marked():
        seen["mark"] = focus_mark(session.shot_quiet().crop(*band))
        return seen["mark"]
    try:
        session.wait("Close to show its focus mark", marked, ANSWER)
    except StepFailed:
        session.shot("about-unmarked")
        raise StepFailed("the About box's Close button has the focus but shows no focus mark")
    (top, left, right), (bottom, low_left, low_right) = seen["mark"]
    if (left, right) != (low_left, low_right):
        session.shot("about-cut")
        raise StepFailed("the focus mark on the About box's Close button is cut off: its top line runs from x %d to "
                         "%d, its bottom line from %d to %d (something covers the button's right end)" %
                         (left, right, low_left, low_right))
    session.key("Escape")
    session.wait("the About box to close", lambda: dialog not in {w for w, _ in session.windows()}, ANSWER)
    return "Close's focus mark is whole, %d x %d pixels" % (right - left + 1, bottom - top + 1)


KINDS = {"wizard-leave": wizard_leave, "rate-rewrite": rate_rewrite, "sheet-pages": sheet_pages,
         "text-tab": text_tab, "radio-tab": radio_tab, "first-focus": first_focus,
         "panel-focus": panel_focus, "transition-keys": transition_keys, "about-focus": about_focus}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make_as(os.path.join(session.media, steps.IMPORTED), steps.IMPORTED)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "dialog_walks", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
