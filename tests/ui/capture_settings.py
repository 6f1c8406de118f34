#!/usr/bin/env python3
"""The capture mode's settings sheet as a user meets it, on the simulated
capture card, sound input and DV camcorder, under Xvfb with the openbox
window manager, driven by X input alone and judged on what the user sees
(words read from the screen, where the sheet lies).

The kinds:

  no-video-name  "(No video device)" chosen in the sheet's video list and
                 the sheet closed: the capture panel names no video device
                 rather than the card chosen before
  card-sound     the DV camcorder chosen as the video device, then the
                 capture card again: the sheet's sound list shows the sound
                 input chosen before the camcorder took the sound, and the
                 capture panel names it once the sheet is closed
  on-screen      on a screen of 1366 x 768 the sheet lies whole on the
                 screen
  preview-settings  Ctrl+PgDn shows the Video Templates page, whose
                 "Preview settings..." (its access key) opens the preview
                 settings dialog on the current preview size; Escape
                 closes it, and Ctrl+PgUp shows the device page again
  tuner-range    the TV tuner on Cable at channel 125 (the cable plan's
                 last), then switched to Antenna by its arrow key: the
                 channel shown is 69, the antenna plan's last; the
                 channel's down arrow shows a lower one, and the sheet
                 opened again shows Antenna at that channel, the one the
                 tuner was tuned to
  tuner-keys     the TV tuner on Antenna by its list's keys: 0 typed into
                 the channel box and the box left with Tab shows 2, the
                 plan's first channel; Up twice in the box shows 4, Down
                 3; the sheet opened again shows 3, the channel tuned
  template-name-key  the new video template wizard (New... by its access
                 key): the name box's access key, pressed in the kind list,
                 puts what is typed into the name, not onto Next
  buttons-order  the Audio Templates page (Ctrl+PgDn twice), the focus in
                 its template list: Shift+Tab twice and Space opens the
                 capture preferences (Preferences... comes before OK in
                 the Tab order, as it stands left of it); once they are
                 closed by Escape, Tab and Space close the sheet (OK)
  panel-keys     the capture mode opened from the View tab's menu by its
                 keys: once the live picture shows, the panel has the
                 keyboard focus, and Tab, Tab and Space open the settings
                 sheet

usage: capture_settings.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-capture_settings-<kind>-*.png, with the program's output.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import drive  # noqa: E402
import layout  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 240
ANSWER = 30

SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''
SHEET = "Capture Settings"

# The capture panel (340 x 76 dialog units): its Settings... button, and
# the names of the video and the audio device, in dialog units.
PANEL_UNITS = (340, 76)
SETTINGS_BUTTON = (32, 59)
VIDEO_NAME = (52, 13, 150, 24)
AUDIO_NAME = (52, 29, 150, 40)
# The sheet's device page, from the sheet's corner: the middle of the video
# and the sound device lists, the face of the sound list, and OK.
VIDEO_LIST = (265, 93)
SOUND_LIST = (265, 291)
SOUND_FACE = (137, 284, 380, 299)
OK_BUTTON = (482, 405)


class CaptureSession(drive.Session):
    """The drive's session on the simulated card, sound input and camcorder."""

    def x_env(self):
        env = super().x_env()
        env["KESTRELON_CAPTURE_DEVICES"] = "simulated"
        return env


def open_panel(session):
    """The capture mode from the mode column: its docked panel once the
    live picture shows. Returns the panel's geometry."""
    session.click(*capture.CAPTURE_BUTTON)
    panel = steps.wait_while_shown(session, "the capture panel to dock", lambda: capture.panel_window(session))
    video = steps.region_on_screen(steps.State.view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    return panel


def panel_rect(panel, units):
    x, y, width, height = panel
    left, top, right, bottom = units
    return (x + width * left // PANEL_UNITS[0], y + height * top // PANEL_UNITS[1],
            x + width * right // PANEL_UNITS[0], y + height * bottom // PANEL_UNITS[1])


def open_sheet(session, panel):
    """Settings... on the capture panel: the sheet, once placed."""
    x, y, width, height = panel
    session.click(x + width * SETTINGS_BUTTON[0] // PANEL_UNITS[0], y + height * SETTINGS_BUTTON[1] // PANEL_UNITS[1])
    sheet = session.wait("the capture settings sheet", lambda: session.window_titled(lambda n: n == SHEET), ANSWER)[0]
    session.wait_focus(sheet, "the capture settings sheet")
    return sheet, steps.wait_placed(session, sheet, "the capture settings sheet")


def at(corner, offset):
    return corner[0] + offset[0], corner[1] + offset[1]


def choose(session, sheet_corner, list_point, keys, what):
    """The list at `list_point` dropped by a click, `keys` pressed in it and
    Enter; waits until the sheet holds still again (a device choice rebuilds
    the preview and the page)."""
    shown = session.shot_quiet()
    x, y = at(sheet_corner, list_point)
    session.click(x, y)
    below = (x - 120, y + 10, x + 100, y + 40)
    session.wait("the list to drop for %s" % what,
                 lambda: steps.screen_difference(shown, session.shot_quiet(), below) >= 20, ANSWER)
    # The page may still be redrawn after the last choice: the keys go to
    # the list once it holds still.
    seen = [session.shot_quiet()]

    def dropped():
        time.sleep(0.2)
        seen.append(session.shot_quiet())
        return steps.screen_difference(seen[-2], seen[-1], below) == 0
    session.wait("the list for %s to hold still" % what, dropped, ANSWER)
    for key in keys:
        session.key(key)
    session.key("Return")
    page = (sheet_corner[0] + 10, sheet_corner[1] + 60, sheet_corner[0] + 520, sheet_corner[1] + 370)
    looks = [session.shot_quiet()]

    def still():
        time.sleep(0.5)
        looks.append(session.shot_quiet())
        return steps.screen_difference(looks[-2], looks[-1], page) == 0
    session.wait("the sheet to settle after %s" % what, still, ANSWER)


def close_sheet(session, sheet, corner):
    session.click(*at(corner, OK_BUTTON))
    session.wait("the sheet to close", lambda: not session.window_titled(lambda n: n == SHEET), ANSWER)


def panel_words(session, panel, units, name):
    return re.sub(r"\s+", "", steps.words_in(session, panel_rect(panel, units), name))


def no_video_name(session):
    panel = open_panel(session)
    before = panel_words(session, panel, VIDEO_NAME, "video-before")
    sheet, geometry = open_sheet(session, panel)
    choose(session, geometry, VIDEO_LIST, ["Home"], "(No video device)")
    session.shot("no-video-chosen")
    close_sheet(session, sheet, geometry)
    seen = {}

    def named():
        seen["words"] = panel_words(session, panel, VIDEO_NAME, "video-after")
        return steps.says(seen["words"], "Novideocapturedevice")
    try:
        session.wait("the panel to name no video device", named, ANSWER)
    except StepFailed:
        raise StepFailed("with (No video device) chosen the capture panel names %r (before: %r)" %
                         (seen.get("words"), before))
    return "(No video device) chosen: the panel reads %r where it read %r" % (seen["words"], before)


def card_sound(session):
    panel = open_panel(session)
    before = panel_words(session, panel, AUDIO_NAME, "sound-before")
    sheet, geometry = open_sheet(session, panel)
    # The camcorder is the last of the video list, the card the one above.
    choose(session, geometry, VIDEO_LIST, ["End"], "the DV camcorder")
    session.shot("camcorder")
    choose(session, geometry, VIDEO_LIST, ["End", "Up"], "the capture card again")
    session.shot("card-again")
    # The page follows the card once its live picture is rebuilt.
    faces = {}

    def listed():
        faces["face"] = steps.words_in(session, (geometry[0] + SOUND_FACE[0], geometry[1] + SOUND_FACE[1],
                                                 geometry[0] + SOUND_FACE[2], geometry[1] + SOUND_FACE[3]),
                                       "sound-list")
        return steps.says(re.sub(r"\s+", "", faces["face"]), "SimulatedAudioInput")
    problems = []
    try:
        session.wait("the sheet to list the card's sound input", listed, ANSWER)
    except StepFailed:
        problems.append("the sheet's sound list shows %r" % faces.get("face"))
    face = faces.get("face")
    close_sheet(session, sheet, geometry)
    seen = {}

    def named():
        seen["words"] = panel_words(session, panel, AUDIO_NAME, "sound-after")
        return steps.says(seen["words"], "KestrelonSimulatedAudio")
    try:
        session.wait("the panel to name the sound input", named, ANSWER)
    except StepFailed:
        problems.append("the capture panel names %r for the sound (before the camcorder: %r)" %
                        (seen.get("words"), before))
    if problems:
        raise StepFailed("back on the capture card after the DV camcorder: " + "; ".join(problems))
    return "back on the card after the camcorder: the sheet lists %r, the panel names %r" % (face, seen["words"])


def on_screen(session):
    panel = open_panel(session)
    sheet, (x, y, width, height) = open_sheet(session, panel)
    session.shot("sheet")
    screen_width, screen_height = layout.SCREEN
    if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
        raise StepFailed("the sheet lies at %d, %d to %d, %d: past the %d x %d screen" %
                         (x, y, x + width, y + height, screen_width, screen_height))
    close_sheet(session, sheet, (x, y))
    return "the sheet lies at %d, %d to %d, %d on the %d x %d screen" % (x, y, x + width, y + height, screen_width,
                                                                        screen_height)


# The sheet's pages: words each shows below its tabs, from the sheet's
# corner.
PAGE_WORDS = (14, 60, 520, 130)
# The Video Templates page's words, and the preview settings dialog's.
PREVIEW_DIALOG = "Preview Settings"
PREVIEW_WORDS = (10, 36, 380, 60)


def page_words(session, corner, name):
    return re.sub(r"\s+", "", steps.words_in(session, layout.offset(PAGE_WORDS, *corner[:2]), name))


def wait_page(session, corner, word, what):
    seen = {}

    def shown():
        seen["words"] = page_words(session, corner, "page-" + word.lower())
        return steps.says(seen["words"], word)
    try:
        session.wait(what, shown, ANSWER)
    except StepFailed:
        raise StepFailed("%s: the sheet shows %r" % (what, seen.get("words")))


def dialog_by_key(session, key, title, what):
    """`key` pressed: the dialog captioned `title` opens and takes the
    focus; its corner once placed."""
    session.key(key)
    dialog = session.wait("%s by %s" % (what, key), lambda: session.window_titled(lambda n: n == title),
                          ANSWER)[0]
    session.wait_focus(dialog, what)
    x, y, _, _ = steps.wait_placed(session, dialog, what)
    return x, y


def preview_settings(session):
    panel = open_panel(session)
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page")
    session.key("ctrl+Next")
    wait_page(session, geometry, "Template", "Ctrl+PgDn to show the Video Templates page")
    x, y = dialog_by_key(session, "alt+p", PREVIEW_DIALOG, "the preview settings dialog")
    words = steps.words_in(session, layout.offset(PREVIEW_WORDS, x, y), "preview-dialog")
    if not steps.says(re.sub(r"\s+", "", words), "Previewsize:320x240"):
        raise StepFailed("the preview settings dialog reads %r, not the preview size 320x240" % words)
    session.key("Escape")
    session.wait("the preview settings dialog to close by Escape",
                 lambda: not session.window_titled(lambda n: n == PREVIEW_DIALOG), ANSWER)
    session.wait_focus(sheet, "the sheet again")
    session.key("ctrl+Prior")
    wait_page(session, geometry, "Device", "Ctrl+PgUp to show the device page again")
    close_sheet(session, sheet, geometry)
    return "Ctrl+PgDn, Alt+P: the preview settings dialog reads %r; Escape and Ctrl+PgUp went back" % words


PREFERENCES_DIALOG = "Capture Preferences"


def buttons_order(session):
    panel = open_panel(session)
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page")
    session.key("ctrl+Next")
    wait_page(session, geometry, "Template", "Ctrl+PgDn to show the Video Templates page")
    before = session.shot_quiet()
    session.key("ctrl+Next")
    page = layout.offset(PAGE_WORDS, *geometry[:2])
    session.wait("Ctrl+PgDn to show the Audio Templates page",
                 lambda: steps.screen_difference(before, session.shot_quiet(), page) >= 20, ANSWER)
    time.sleep(0.5)
    session.key("shift+Tab")
    time.sleep(0.3)
    session.key("shift+Tab")
    time.sleep(0.3)
    session.key("space")
    try:
        session.wait("Shift+Tab twice and Space from the template list to open the capture preferences",
                     lambda: session.window_titled(lambda n: n == PREFERENCES_DIALOG), ANSWER)
    except StepFailed:
        session.shot("order")
        gone = not session.window_titled(lambda n: n == SHEET)
        raise StepFailed("Shift+Tab twice and Space from the template list %s, not the capture preferences"
                         % ("closed the sheet (OK)" if gone else "opened nothing"))
    session.key("Escape")
    session.wait("the capture preferences to close by Escape",
                 lambda: not session.window_titled(lambda n: n == PREFERENCES_DIALOG), ANSWER)
    session.wait_focus(sheet, "the sheet again")
    session.key("Tab")
    time.sleep(0.3)
    session.key("space")
    session.wait("Tab and Space from Preferences... to close the sheet (OK)",
                 lambda: not session.window_titled(lambda n: n == SHEET), ANSWER)
    return "Shift+Tab twice from the template list reached Preferences..., then Tab OK"


# The device page's channel box, the channel arrows' lower half and the
# TV tuner list's face, from the sheet's corner.
CHANNEL_BOX = (336, 172, 378, 190)
CHANNEL_DOWN = (388, 185)
TUNER_FACE = (137, 172, 260, 190)


def channel_shown(session, corner, name):
    words = steps.words_in(session, layout.offset(CHANNEL_BOX, *corner[:2]), name)
    return re.sub(r"\D", "", words)


def wait_channel(session, corner, wanted, what, name):
    seen = {}

    def shown():
        seen["channel"] = channel_shown(session, corner, name)
        return seen["channel"] == wanted
    try:
        session.wait(what, shown, ANSWER)
    except StepFailed:
        return ["%s: the channel box shows %r, not %s" % (what, seen.get("channel"), wanted)]
    return []


def channel_typed(session, geometry, tuner_key, channel, what, name):
    """The sheet's device page: the TV tuner list chosen by its access key
    and set by `tuner_key` (Home: Cable, End: Antenna), then `channel` typed
    over the channel box after it. The problems of the channel shown."""
    session.key("alt+t")
    session.key(tuner_key)
    session.key("Tab")
    session.key("End")
    session.key("shift+Home")
    session.type(channel)
    return wait_channel(session, geometry, channel, what, name)


def tuner_range(session):
    panel = open_panel(session)
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page")
    # Cable, then channel 125 typed into the channel box after it.
    problems = channel_typed(session, geometry, "Home", "125", "channel 125 typed on Cable", "channel-cable")
    # Antenna, by the tuner list's arrow key.
    session.key("shift+Tab")
    session.key("Down")
    problems += wait_channel(session, geometry, "69", "Cable at 125 switched to Antenna", "channel-antenna")
    # The down arrow, clicked (a busy machine may take the click for a held
    # press and step more than once): a lower channel shown.
    session.click(*at(geometry, CHANNEL_DOWN))
    seen = {}

    def stepped():
        seen["channel"] = channel_shown(session, geometry, "channel-down")
        return seen["channel"].isdigit() and 2 <= int(seen["channel"]) < 69
    try:
        session.wait("the channel's down arrow on Antenna to show a lower channel", stepped, ANSWER)
    except StepFailed:
        problems.append("the channel's down arrow on Antenna leaves the channel box at %r" % seen.get("channel"))
    session.shot("tuner")
    shown = seen.get("channel")
    close_sheet(session, sheet, geometry)
    # Opened again, the sheet shows what the tuner is tuned to.
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page again")
    tuner = steps.words_in(session, layout.offset(TUNER_FACE, *geometry[:2]), "tuner-again")
    if not steps.says(tuner, "Antenna"):
        problems.append("the sheet opened again shows the tuner on %r, not Antenna" % tuner)
    problems += wait_channel(session, geometry, shown, "the sheet opened again", "channel-again")
    close_sheet(session, sheet, geometry)
    if problems:
        raise StepFailed("; ".join(problems))
    return "Cable at 125 switched to Antenna shows 69, its down arrow %s, the channel the tuner keeps" % shown


def tuner_keys(session):
    """The channel worked by the keys alone on Antenna: a channel typed
    below the plan is shown and kept at its first as the box is left, and
    Up and Down in the box step the channel; the sheet opened again shows
    the channel reached."""
    panel = open_panel(session)
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page")
    # Antenna, then 0 typed into the channel box, which is left with Tab.
    problems = channel_typed(session, geometry, "End", "0", "0 typed on Antenna", "channel-typed")
    session.key("Tab")
    problems += wait_channel(session, geometry, "2", "the channel box left with 0 typed on Antenna (its plan's "
                             "first channel is 2)", "channel-left")
    # Back in the box: Up twice, then Down.
    session.key("shift+Tab")
    session.key("Up")
    session.key("Up")
    problems += wait_channel(session, geometry, "4", "Up twice in the channel box from 2", "channel-up")
    session.key("Down")
    problems += wait_channel(session, geometry, "3", "Down in the channel box from 4", "channel-down")
    session.shot("tuner-keys")
    close_sheet(session, sheet, geometry)
    sheet, geometry = open_sheet(session, panel)
    wait_page(session, geometry, "Device", "the device page again")
    problems += wait_channel(session, geometry, "3", "the sheet opened again", "channel-again")
    close_sheet(session, sheet, geometry)
    if problems:
        raise StepFailed("; ".join(problems))
    return "on Antenna 0 typed and left shows 2, Up Up gives 4, Down 3, the channel the sheet shows again"


def panel_keys(session):
    # The capture mode from the View tab's menu, by its keys.
    known = {wid for wid, _ in session.windows()}
    session.key("alt+v")
    session.wait("the View tab's menu by Alt+V", lambda: any(wid not in known for wid, _ in session.windows()),
                 ANSWER)
    session.key("p")
    steps.wait_while_shown(session, "the capture panel to dock", lambda: capture.panel_window(session))
    video = steps.region_on_screen(steps.State.view.video_rect())
    steps.wait_while_shown(session, "the live picture", lambda: len(session.shot_quiet().colours(*video)) >= 16)
    # The panel has the focus on its first box (Video): Tab twice reaches
    # Settings..., which Space presses.
    session.key("Tab")
    session.key("Tab")
    session.key("space")
    try:
        sheet = session.wait("the settings sheet by Tab, Tab and Space in the capture panel",
                             lambda: session.window_titled(lambda n: n == SHEET), ANSWER)[0]
    except StepFailed:
        raise StepFailed("Tab, Tab and Space in the capture panel opened by its keys open no settings sheet")
    session.wait_focus(sheet, "the capture settings sheet")
    close_sheet(session, sheet, steps.wait_placed(session, sheet, "the capture settings sheet"))
    return "the capture panel opened by Alt+V, P takes the keys: Tab, Tab, Space open its settings sheet"


# The Video Templates tab, from the sheet's corner; the new template
# wizard's name box, from its corner.
VIDEO_TEMPLATES_TAB = (123, 46)
WIZARD = "New Video Template"
NAME_BOX = (140, 46, 508, 64)


def template_name_key(session):
    panel = open_panel(session)
    sheet, geometry = open_sheet(session, panel)
    session.click(*at(geometry, VIDEO_TEMPLATES_TAB))
    wait_page(session, geometry, "Template", "the Video Templates page")
    x, y = dialog_by_key(session, "alt+n", WIZARD, "the new template wizard")
    # From the kind list, the name's access key, then the name typed.
    session.key("alt+k")
    session.key("alt+m")
    session.type("Night")
    seen = {}

    def named():
        seen["words"] = steps.words_in(session, layout.offset(NAME_BOX, x, y), "template-name")
        return steps.says(re.sub(r"\s+", "", seen["words"]), "Night")
    problems = []
    try:
        session.wait("the name typed after the name's access key", named, ANSWER)
    except StepFailed:
        problems.append("the name box reads %r after its access key and Night typed" % seen.get("words"))
    if steps.message_box(session):
        problems.append("a message came up")
        session.key("Return")
    session.key("Escape")
    session.wait("the wizard to close by Escape", lambda: not session.window_titled(lambda n: n == WIZARD), ANSWER)
    close_sheet(session, sheet, geometry)
    if problems:
        raise StepFailed("; ".join(problems))
    return "the wizard's name box, chosen by its access key, reads %r" % seen["words"]


KINDS = {"no-video-name": no_video_name, "card-sound": card_sound, "on-screen": on_screen,
         "preview-settings": preview_settings, "tuner-range": tuner_range, "template-name-key": template_name_key,
         "panel-keys": panel_keys, "tuner-keys": tuner_keys, "buttons-order": buttons_order}
SCREENS = {"on-screen": (1366, 768)}


def run(session, kind):
    layout.SCREEN = SCREENS.get(kind, layout.SCREEN)
    steps.start_editing(session, SETTINGS)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "capture_settings", run, LIMIT, session_class=CaptureSession, reads=True)


if __name__ == "__main__":
    sys.exit(main())
