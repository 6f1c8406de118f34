#!/usr/bin/env python3
"""What the preview shows is what the movie and the cutting room give: the
editing panels walked by X input alone in the real program under Xvfb with
the openbox window manager, each judged on what the user gets (the produced
movie's pixels, the saved storyboard, the saved still) or sees (the
words on the screen).

The kinds:

  template    a colour effect (Sepia) added to the library as a template
              (first while its template file is held by another program:
              the template is refused with a message naming it) and
              double-clicked from the library's Custom tab onto a scene
              without a colour effect, then applied: the produced movie
              shows that scene in sepia, and the saved storyboard keeps
              the effect over the whole scene
  motion      a motion preset double-clicked for a scene without an overlay
              clip: the panel says what it still needs; with a clip dropped
              on the panel the preset reaches the preview, the saved
              storyboard and the movie
  stills      the cutting room on a clip sought to a frame: Stills... >
              Save writes the picture the preview shows, and Thumbnail keeps
              that frame's time in the saved storyboard
  time-warp   the library's Time Warp dialog names its factor as what it
              does to the clip's length and says that the new clip has no
              sound
  time-warp-blend  the Time Warp dialog at its first settings (factor 2.0,
              Standard smoothness) says each new frame blends the two
              nearest frames, and the clip it writes has no frame that
              repeats the one before it
  time-warp-keys  the Time Warp dialog from the keyboard: Tab reaches the
              factor's step button (Space changes the factor) and the
              transport panel's buttons
  wizard-keys the produce wizard's first page: Alt+N goes to the next page
              and Alt+B back from wherever the focus is
  menu-keys   from a mode panel Alt+F and F10 open the File tab's menu, and
              an underlined letter in it chooses its item
  unapplied   the motion panel after an Apply with nothing to apply: a clip
              dropped on it and a preset show in the preview, a click on
              the position strip moves the overlay there, and the
              template added to the library shows them; a double-click
              on the overlay's thumbnail opens the overlay start dialog; the
              drop-shadow dialog's presets leave no dark boxes where its
              sliders were; Close takes the unapplied overlay off the
              preview, and the special-effects panel's Close its unapplied
              style; the saved storyboard keeps neither

usage: effects.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-effects-<kind>-*.png, with the program's output.
"""
import configparser
import contextlib
import fcntl
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import paths  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
# The cases that produce a movie or walk many focus places take longer:
# each wait keeps its own bound, the whole run a longer one.
LONG_KINDS = ("template", "motion", "stills", "wizard-keys")
LONG_LIMIT = 540
ANSWER = 30

SETTINGS = acts.SETTINGS


def panel_point(panel, x, y, session):
    """A point of a docked panel's template (dialog units) on the screen."""
    px, py, _, _ = session.geometry(panel)
    return px + x * 7 // 4, py + y * 13 // 8 + 1


def dialog_point(dialog, x, y, session):
    """A point of a captioned dialog's template (dialog units) on the screen."""
    dx, dy, _, _ = session.geometry(dialog)
    return dx + 3 + x * 7 // 4, dy + 24 + y * 13 // 8


def press(session, point):
    """A click, and a moment for the look that follows it: what the click
    does is waited on by the step after it."""
    clicks.click(session, point)
    time.sleep(0.3)


def dock(session, mode, what):
    known = {wid for wid, _ in session.windows()}
    press(session, clicks.MODE_BUTTONS[mode])
    panel = session.wait(what, lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_placed(session, panel, what)
    return panel


def new_window(session, known, what, name=None):
    return session.wait(what, lambda: next((wid for wid, title in session.windows()
                                            if wid not in known and (name is None or title == name)), None), ANSWER)


def clips_on_strip(session, paths):
    view = State.view
    session.drop(State.main, paths, to_screen(view.slot_centre(0)))
    session.wait("the clips on the strip",
                 lambda: len(steps.scene_slots(session.shot_quiet(), len(paths))) == len(paths), ANSWER)


def show_scene(session, slot):
    """A double-click on the scene: the preview shows it."""
    video = State.view.video_rect()
    before = session.shot_quiet()
    session.double_click(*to_screen(State.view.slot_centre(slot)))
    time.sleep(0.5)
    steps.wait_still(session, video, "the preview to show the scene")
    return before


def library_tab(session, index, what):
    before = session.shot_quiet()
    press(session, to_screen(State.view.library_tab(index)))
    box = steps.item_box(0)
    session.wait(what, lambda: steps.colours_in(session.shot_quiet(), box) >= 4, ANSWER)
    return before


def saved_storyboard(session, name):
    path = os.path.join(session.home, name)
    steps.click_main_caption(session)
    session.key("ctrl+s")
    steps.give_file_name(session, steps.save_dialog(session)[0], path)
    session.wait("the storyboard saved", lambda: os.path.exists(path), ANSWER)
    time.sleep(0.5)
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, errors="replace") as text:
        parser.read_string("".join(line for line in text if not line.startswith(";")))
    return parser


def produce_mpeg2(session, name):
    """Produces the storyboard as MPEG-2 through the wizard; the file."""
    show, template, _ = steps.TEMPLATES["mpeg2"]
    output = os.path.join(session.home, name)
    wizard, x, y = steps.wizard_with_output(session, output, show, template)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()})

    def ended():
        main = session.main_window()
        return os.path.exists(output) and main and not any(n for _, n in session.windows() if n != main[1])
    steps.wait_while_shown(session, "the production to end", ended, lambda: steps.sizes([output]))
    return output


def frame_at(path, second, size=(160, 120)):
    """The movie's picture at `second`, as rows of (r, g, b)."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", "%.3f" % second, "-i", path, "-frames:v", "1",
                          "-s", "%dx%d" % size, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, timeout=media.TOOL_LIMIT, check=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
    return [pixels[row * size[0]:(row + 1) * size[0]] for row in range(size[1])]


def colourful_share(rows):
    """The share of pixels whose blue or green stands well above their red:
    none in a sepia picture, many in the test clips' full colours."""
    pixels = [p for row in rows for p in row]
    return sum(1 for r, g, b in pixels if max(g, b) > r + 40) / float(len(pixels))


# The colour panel's template places (dialog units): Apply and Add.
COLOUR_APPLY = (367, 10)
COLOUR_ADD = (367, 66)
# Sepia among the colour presets of the library's first tab; the library's
# Custom tab.
SEPIA = 5
PRESETS_TAB, CUSTOM_TAB = 1, 2
TEMPLATE_NAME = "Walk Sepia"


def name_template(session, panel):
    """Add in the colour panel, the template named in its dialog."""
    known = {wid for wid, _ in session.windows()}
    press(session, panel_point(panel, *COLOUR_ADD, session))
    name = new_window(session, known, "the name-it dialog")
    session.wait_focus(name, "the name-it dialog")
    session.key("ctrl+a")
    session.type(TEMPLATE_NAME)
    session.key("Return")
    session.wait("the name-it dialog to close", lambda: name not in {wid for wid, _ in session.windows()}, ANSWER)


@contextlib.contextmanager
def held_templates(session):
    """The library's colour template file (beside the program, named after
    the library) held locked, as another program using it would."""
    path = os.path.join(os.path.dirname(session.program), "Custom", "Color", "Default.tpl")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    made = not os.path.exists(path)
    with open(path, "ab") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(held, fcntl.LOCK_UN)
    if made:
        os.remove(path)


def template(session):
    clips_on_strip(session, [os.path.join(session.media, name) for name in steps.DROPPED])
    # The first scene: Sepia, applied and added to the library.
    show_scene(session, 0)
    panel = dock(session, "colour", "the colour panel")
    library_tab(session, PRESETS_TAB, "the colour presets")
    session.shot("presets")
    session.double_click(*to_screen(State.view.library_entry(SEPIA)))
    time.sleep(1)
    steps.wait_still(session, State.view.video_rect(), "the preview in sepia")
    press(session, panel_point(panel, *COLOUR_APPLY, session))
    # The library's colour templates held by another program: the template
    # named is refused with a word, and kept once the file is free.
    with held_templates(session):
        name_template(session, panel)
        box = session.wait("the message that the template was not kept", lambda: steps.message_box(session), ANSWER)
        words = re.sub(r"\s+", "", steps.box_words(session, box[0], "template-refused"))
        if "couldnotbekept" not in words or TEMPLATE_NAME.replace(" ", "") not in words:
            raise StepFailed("the message about the refused template reads %r" % words)
        # Clicked first: on a busy machine the keyboard focus may stay with
        # the main window as the name-it dialog closes and the box opens.
        x, y, width, _ = session.geometry(box[0])
        session.click(x + width // 2, y + steps.WORDS_TOP)
        session.wait_focus(box[0], "the message")
        session.key("Return")
        session.wait("the message to close", lambda: not steps.message_box(session), ANSWER)
    name_template(session, panel)
    # The second scene: the template from the Custom tab, applied.
    show_scene(session, 2)
    session.wait("the colour panel to close for the other scene", lambda: panel not in
                 {wid for wid, _ in session.windows()}, ANSWER)
    panel = dock(session, "colour", "the colour panel for the second scene")
    library_tab(session, CUSTOM_TAB, "the library's Custom tab")
    session.shot("custom")
    video = State.view.video_rect()
    before = session.shot_quiet()
    session.double_click(*to_screen(State.view.library_entry(0)))
    steps.wait_for_change(session, before, video, "the preview to show the template", least=50, limit=ANSWER)
    session.shot("template")
    press(session, panel_point(panel, *COLOUR_APPLY, session))
    scene = dict(saved_storyboard(session, "sepia.SBD")["Scene_2"])
    start, end = paths.seconds(scene.get("KeyStart", "0:0 ms")), paths.seconds(scene.get("KeyEnd", "0:0 ms"))
    length = paths.seconds(scene.get("Duration", "0:0 ms"))
    if scene.get("EffectKind") != "2" or end - start < length - 0.05:
        raise StepFailed("the saved storyboard gives the template's scene (%.3f s) its colour effect from %.3f s to "
                         "%.3f s" % (length, start, end))
    movie = produce_mpeg2(session, "sepia.mpg")
    for second in (1.2, 1.5, 1.9):
        share = colourful_share(frame_at(movie, second))
        if share > 0.01:
            raise StepFailed("at %.1f s the template's scene shows full colour (%.0f%% blue or green pixels)" %
                             (second, 100 * share))
    return "the template's scene keeps its colour effect from %.3f s to %.3f s and is sepia in the movie" % (start,
                                                                                                             end)


# A clip whose every picture is one grey of its own above a band of
# colours: frame n is 40 + 8 x n, so that a picture tells its frame.
GREY = "40+8*N"
GREYS = ("greys.avi", ["-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=1", "-vf",
                       "format=rgb24,geq=r='if(lt(Y,180),%s,X)':g='if(lt(Y,180),%s,255-X)':b='if(lt(Y,180),%s,3*Y)'"
                       % (GREY, GREY, GREY), "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"])
GREY_BASE, GREY_STEP = 40, 8
RATE = 25
# Where the transport's slider is clicked: between two pictures' times.
SLIDER_AT = 0.55
# The cutting room's template places (dialog units): Thumbnail and Stills...;
# the still dialog's Save.
THUMBNAIL = (36, 33)
STILLS = (294, 33)
STILL_SAVE = (157, 73)


def grey_of(pixel):
    return (((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)) / 3.0


def shown_frame(session):
    """The frame the preview shows, from the grey of its upper half."""
    left, top, right, bottom = State.view.video_rect()
    shot = session.shot_quiet()
    greys = [grey_of(shot.pixel(x, y)) for x in range(left + 60, right - 60, 20)
             for y in range(top + 30, (top + bottom) // 2, 10)]
    return (sum(greys) / len(greys) - GREY_BASE) / GREY_STEP


def file_frame(path):
    """The frame a saved picture shows, from the grey of its upper half."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-vf", "crop=iw:ih/2:0:0,scale=32:12",
                          "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True, timeout=media.TOOL_LIMIT,
                         check=True).stdout
    return (sum(raw) / float(len(raw)) - GREY_BASE) / GREY_STEP


def stills(session):
    name, arguments = GREYS
    clip = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, clip], check=True, timeout=media.TOOL_LIMIT)
    clips_on_strip(session, [clip])
    press(session, to_screen(State.view.slot_centre(0)))
    panel = dock(session, "cutting room", "the cutting room")
    video = State.view.video_rect()
    steps.wait_still(session, video, "the preview to hold still")
    before = session.shot_quiet()
    session.click(*to_screen(State.view.slider(SLIDER_AT)))
    steps.wait_for_change(session, before, video, "the preview to go to the slider's place", least=50, limit=ANSWER)
    steps.wait_still(session, video, "the sought picture to hold still")
    shown = shown_frame(session)
    session.shot("shown")
    if not 1 < shown < RATE - 1:
        raise StepFailed("the preview shows frame %.1f of the clip's %d" % (shown, RATE))
    known = {wid for wid, _ in session.windows()}
    press(session, panel_point(panel, *STILLS, session))
    dialog = new_window(session, known, "the still dialog")
    session.wait_focus(dialog, "the still dialog")
    still = os.path.join(session.home, "still.bmp")
    session.key("ctrl+a")
    session.type(still)
    press(session, dialog_point(dialog, *STILL_SAVE, session))
    session.wait("the still saved", lambda: os.path.exists(still) and os.path.getsize(still) > 1000, ANSWER)
    time.sleep(0.5)
    saved = file_frame(still)
    session.key("Escape")
    session.wait("the still dialog to close", lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    press(session, panel_point(panel, *THUMBNAIL, session))
    thumbnail = paths.seconds(dict(saved_storyboard(session, "stills.SBD")["Scene_0"]).get("ThumbnailTime", "0:0 ms"))
    if abs(saved - shown) > 0.5:
        raise StepFailed("the preview shows frame %.0f, Stills... > Save wrote frame %.1f" % (shown, saved))
    if int(thumbnail * RATE + 0.01) != round(shown):
        raise StepFailed("the preview shows frame %.0f, Thumbnail kept %.3f s (frame %.1f)" % (shown, thumbnail,
                                                                                             thumbnail * RATE))
    return "the preview shows frame %.0f: the saved still is frame %.1f, the thumbnail at %.3f s" % (shown, saved,
                                                                                                    thumbnail)


# The library's context menu: Time Warp..., from the menu's corner.
TIME_WARP_ITEM = (40, 91)
# The time-warp dialog's places (dialog units): the factor with its slider,
# and the band under the output file.
FACTOR_WORDS = (226, 4, 336, 46)
NOTE_WORDS = (4, 208, 212, 226)


def open_time_warp(session):
    """The library's Time Warp... on the dv.avi clip imported; the dialog."""
    acts.import_into_library(session, os.path.join(session.media, "dv.avi"))
    screen = acts.Screen(session)
    session.click(*to_screen(State.view.library_item(0)), button=3)
    menu = screen.wait_new("the library's context menu")
    x, y, _, _ = session.geometry(menu)
    session.click(x + TIME_WARP_ITEM[0], y + TIME_WARP_ITEM[1])
    dialog = new_window(session, screen.known | {menu}, "the time-warp dialog")
    steps.wait_placed(session, dialog, "the time-warp dialog")
    return dialog


# The time-warp dialog's factor slider with its step buttons, its value, and
# the transport panel (dialog units).
FACTOR_SLIDER = (228, 20, 328, 34)
FACTOR_VALUE = (294, 8, 328, 17)
WARP_PANEL = (6, 90, 220, 148)


def time_warp_keys(session):
    """Tab reaches the factor slider's step button (Space moves the factor)
    and the transport panel's buttons."""
    dialog = open_time_warp(session)
    session.wait_focus(dialog, "the time-warp dialog")

    def rect(corners):
        return dialog_point(dialog, *corners[:2], session) + dialog_point(dialog, *corners[2:], session)

    def settled(what):
        shots = [session.shot_quiet()]

        def same():
            time.sleep(0.5)
            shots.append(session.shot_quiet())
            return shots[-1] if steps.screen_difference(shots[-2], shots[-1], rect(FACTOR_SLIDER)) == 0 else None
        return session.wait(what, same, ANSWER)
    calm = settled("the time-warp dialog to settle")

    def tab_to(corners, what):
        for _ in range(16):
            session.key("Tab")
            shot = settled("the focus to move")
            if steps.screen_difference(calm, shot, rect(corners)) > 0:
                return
        session.shot("no-focus")
        raise StepFailed("sixteen Tabs never reached %s" % what)
    tab_to(FACTOR_SLIDER, "the factor slider's step button")
    before = session.shot_quiet()
    session.key("space")
    steps.wait_for_change(session, before, rect(FACTOR_VALUE), "Space on the step button to change the factor",
                          least=5, limit=ANSWER)
    tab_to(WARP_PANEL, "the transport panel's buttons")
    session.key("Escape")
    return "Tab reached the factor's step button, whose Space changed the factor, and the transport's buttons"


def time_warp(session):
    dialog = open_time_warp(session)
    time.sleep(1)
    session.shot("dialog")
    left, top = dialog_point(dialog, *FACTOR_WORDS[:2], session)
    right, bottom = dialog_point(dialog, *FACTOR_WORDS[2:], session)
    factor = steps.words_in(session, (left, top, right, bottom), "factor").lower()
    left, top = dialog_point(dialog, *NOTE_WORDS[:2], session)
    right, bottom = dialog_point(dialog, *NOTE_WORDS[2:], session)
    note = steps.words_in(session, (left, top, right, bottom), "note").lower()
    session.key("Escape")
    if "factor" not in factor or "speed" in factor or "long" not in factor:
        raise StepFailed("the time-warp dialog names its factor as \"%s\"" % factor)
    if "sound" not in note:
        raise StepFailed("the time-warp dialog says nothing of the sound (\"%s\")" % note)
    return "the time-warp dialog reads \"%s\" and \"%s\"" % (factor, note)


# The time-warp dialog's smoothness name and words, and its Start button
# (dialog units).
SMOOTHNESS_WORDS = (226, 72, 334, 116)
WARP_START = (243, 217)
# The retimed clip's pictures as compared: grey, this small.
WARP_COMPARED = (90, 72)


def warped_pictures(path):
    """The clip's pictures, grey and small, one bytes object each."""
    width, height = WARP_COMPARED
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=%d:%d,format=gray" % (width, height),
                           "-f", "rawvideo", "-"], capture_output=True, timeout=media.TOOL_LIMIT, check=True)
    size = width * height
    return [done.stdout[i:i + size] for i in range(0, len(done.stdout) - size + 1, size)]


def time_warp_blend(session):
    dialog = open_time_warp(session)
    left, top = dialog_point(dialog, *SMOOTHNESS_WORDS[:2], session)
    right, bottom = dialog_point(dialog, *SMOOTHNESS_WORDS[2:], session)
    words = steps.words_in(session, (left, top, right, bottom), "smoothness").lower()
    if not steps.says(words.replace(" ", ""), "blendsthetwonearestframes"):
        raise StepFailed("the time-warp dialog's first smoothness reads \"%s\"" % words)
    session.click(*dialog_point(dialog, *WARP_START, session))
    session.wait("the retime to end and the dialog to close", lambda: dialog not in windows_now(session), ANSWER)
    made = [os.path.join(folder, name) for folder, _, names in os.walk(session.root) for name in names
            if name.endswith("_warped.avi")]
    if not made:
        raise StepFailed("the retime wrote no clip")
    pictures = warped_pictures(made[0])
    if len(pictures) < 20:
        raise StepFailed("the retimed clip has %d pictures" % len(pictures))
    # A picture that repeats the one before it: no pixel differs by more
    # than the coding's own noise.
    repeats = [n for n in range(1, len(pictures))
               if max(abs(a - b) for a, b in zip(pictures[n], pictures[n - 1])) <= 2]
    # The last picture has no later frame to blend with.
    if len(repeats) > 1:
        raise StepFailed("the clip retimed at 2.0 repeats %d of its %d pictures (pictures %s), where the dialog "
                         "says each new frame blends the two nearest" % (len(repeats), len(pictures), repeats[:8]))
    return "the dialog reads \"%s\"; the clip retimed at 2.0 has %d pictures, %d repeated" % (
        words, len(pictures), len(repeats))


# The motion test's clips: a grey scene and a red overlay clip, two seconds
# each.
MOTION_CLIPS = {
    "grey.avi": ["-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=2", "-vf", "drawbox=x=0:y=0:w=40:h=40:"
                 "color=0x2060C0:t=fill", "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"],
    "red.avi": ["-f", "lavfi", "-i", "color=c=0xE01010:s=320x240:r=25:d=2", "-c:v", "mjpeg", "-q:v", "2",
                "-pix_fmt", "yuvj420p"],
}
# The library's Motion tab in the motion mode, and "Picture in Corner,
# Right" among its presets.
MOTION_TAB = 1
CORNER_RIGHT = 8
# The motion panel's places (dialog units): its words about the overlay
# clip, and Apply.
MOTION_HINT = (332, 2, 398, 46)
MOTION_APPLY = (427, 10)


def red(pixel):
    r, g, b = (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255
    return r > 150 and g < 90 and b < 90


def red_share(points):
    return sum(1 for p in points if red(p)) / float(len(points))


def corner_red(shot, rect):
    """The share of red pixels in the bottom-right quarter of `rect`, and in
    its top-left quarter."""
    left, top, right, bottom = rect
    mx, my = (left + right) // 2, (top + bottom) // 2
    quarter = lambda x0, y0, x1, y1: [shot.pixel(x, y) for x in range(x0 + 8, x1 - 8, 6) for y in range(y0 + 8, y1 - 8, 6)]
    return red_share(quarter(mx, my, right, bottom)), red_share(quarter(left, top, mx, my))


def movie_corner_red(rows):
    height, width = len(rows), len(rows[0])
    pick = lambda x0, y0, x1, y1: [(r << 16) | (g << 8) | b for row in rows[y0 + 4:y1 - 4]
                                   for r, g, b in row[x0 + 4:x1 - 4]]
    return (red_share(pick(width // 2, height // 2, width, height)),
            red_share(pick(0, 0, width // 2, height // 2)))


def motion(session):
    for name, arguments in MOTION_CLIPS.items():
        subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, os.path.join(session.media, name)], check=True,
                       timeout=media.TOOL_LIMIT)
    clips_on_strip(session, [os.path.join(session.media, "grey.avi")])
    press(session, to_screen(State.view.slot_centre(0)))
    panel = dock(session, "motion", "the motion panel")
    library_tab(session, MOTION_TAB, "the library's Motion tab")
    session.double_click(*to_screen(State.view.library_entry(CORNER_RIGHT)))
    time.sleep(1)
    steps.wait_still(session, State.view.video_rect(), "the preview to hold still")
    session.shot("preset")
    left, top = panel_point(panel, *MOTION_HINT[:2], session)
    right, bottom = panel_point(panel, *MOTION_HINT[2:], session)
    hint = steps.words_in(session, (left, top, right, bottom), "hint")
    if "clip" not in hint.lower() or "drop" not in hint.lower():
        raise StepFailed("with no overlay clip, the motion panel says \"%s\" after a preset" % hint)
    # The overlay clip dropped on the panel: the preset moves it.
    video = State.view.video_rect()
    px, py, width, height = session.geometry(panel)
    session.drop(panel, [os.path.join(session.media, "red.avi")], (px + width // 3, py + height // 2))
    session.wait("the overlay in the preview's bottom-right corner",
                 lambda: corner_red(session.shot_quiet(), video)[0] > 0.5, ANSWER)
    shown = corner_red(session.shot("overlay"), video)
    if shown[1] > 0.05:
        raise StepFailed("the preview shows the overlay in its top-left corner too (%.0f%%)" % (100 * shown[1]))
    press(session, panel_point(panel, *MOTION_APPLY, session))
    scene = dict(saved_storyboard(session, "motion.SBD")["Scene_0"])
    with open(os.path.join(session.home, "motion.SBD"), errors="replace") as text:
        overlay = "red.avi" in text.read()
    if scene.get("Motion") != "1" or not overlay:
        raise StepFailed("the saved storyboard keeps no motion effect with the overlay clip (Motion=%s, %s)" %
                         (scene.get("Motion"), "red.avi named" if overlay else "red.avi not named"))
    movie = produce_mpeg2(session, "motion.mpg")
    corner, elsewhere = movie_corner_red(frame_at(movie, 1.0))
    if corner < 0.5 or elsewhere > 0.05:
        raise StepFailed("at 1 s the movie shows red in %.0f%% of its bottom-right quarter and %.0f%% of its top-left" %
                         (100 * corner, 100 * elsewhere))
    return "the panel said \"%s\"; with the clip dropped the preset reached the preview, the storyboard and the " \
        "movie (%.0f%% of the corner red)" % (hint, 100 * corner)


def centre_red(shot, rect):
    """The share of red pixels in the middle of `rect`."""
    left, top, right, bottom = rect
    x, y = (left + right) // 2, (top + bottom) // 2
    return red_share([shot.pixel(x + dx, y + dy) for dx in range(-20, 21, 4) for dy in range(-15, 16, 3)])


def dark_share(shot, rect):
    """The share of nearly black pixels in `rect` (screen coordinates)."""
    left, top, right, bottom = rect
    pixels = [shot.pixel(x, y) for x in range(left, right, 2) for y in range(top, bottom, 2)]
    return sum(1 for p in pixels if max((p >> 16) & 255, (p >> 8) & 255, p & 255) < 24) / float(len(pixels))


def dialog_rect(dialog, rect, session):
    """A rectangle of a captioned dialog's template on the screen."""
    return dialog_point(dialog, *rect[:2], session) + dialog_point(dialog, *rect[2:], session)


# The motion panel's places (dialog units): the overlay's thumbnail, Add,
# the Shadow blend mode, Close, the Hold key and the position strip's
# top-left place; the
# special-effects panel's Hold key and Close. The drop-shadow dialog's mode
# list (its arrow), its preset list and the band of its four sliders.
OVERLAY_THUMBNAIL = (82, 24)
MOTION_ADD = (427, 66)
SHADOW_MODE = (20, 69)
MOTION_CLOSE = (427, 52)
MOTION_TOP_LEFT = (165, 13)
MOTION_HOLD = (132, 29)
SPECTRUM_HOLD = (112, 47)
SPECTRUM_CLOSE = (483, 52)
SHADOW_MODES_ARROW = (62, 39)
SHADOW_PRESETS = (70, 34, 154, 46)
SHADOW_SLIDERS = (38, 52, 128, 107)
# The library's special effects in the special-effects mode, and "Tiles".
SPECTRUM_TAB = 1
TILES = 4


def unapplied(session):
    """Each look that fails is named, and the case goes on to the next."""
    problems = []

    def look(what, action):
        try:
            return action()
        except StepFailed as why:
            problems.append("%s: %s" % (what, why))
            session.shot("failed-%d" % len(problems))
            return None

    def back_to(plain, what):
        """The preview's picture as `plain` showed it, the grey scene alone
        (the preview's title above it may change). Leaving the mode may
        show the scene through the plain player, whose colours lie a few
        steps from the effects player's: only a pixel that stands clearly
        apart counts."""
        left, top, right, bottom = steps.region_on_screen(State.view.video_rect())

        def apart(a, b):
            return any(abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 24 for shift in (0, 8, 16))

        def same(shot):
            return sum(1 for y in range(top + 24, bottom - 26, 2) for x in range(left + 24, right - 52, 2)
                       if apart(plain.pixel(x, y), shot.pixel(x, y))) < 50
        return session.wait(what, lambda: same(session.shot_quiet()), ANSWER)
    for name in ("grey.avi", "red.avi"):
        subprocess.run(["ffmpeg", "-v", "error", "-y", *MOTION_CLIPS[name], os.path.join(session.media, name)],
                       check=True, timeout=media.TOOL_LIMIT)
    clips_on_strip(session, [os.path.join(session.media, "grey.avi")])
    press(session, to_screen(State.view.slot_centre(0)))
    panel = dock(session, "motion", "the motion panel")
    video = State.view.video_rect()
    # Apply with nothing to apply: the scene goes back to the storyboard as
    # it was, and the panel stays.
    press(session, panel_point(panel, *MOTION_APPLY, session))
    plain = steps.wait_still(session, video, "the preview after Apply")
    px, py, width, height = session.geometry(panel)
    session.drop(panel, [os.path.join(session.media, "red.avi")], (px + width // 3, py + height // 2))
    look("the clip dropped after an empty Apply", lambda: session.wait(
        "the dropped clip in the middle of the preview", lambda: centre_red(session.shot_quiet(), video) > 0.8, ANSWER))
    library_tab(session, MOTION_TAB, "the library's Motion tab")
    session.double_click(*to_screen(State.view.library_entry(CORNER_RIGHT)))
    look("the preset after an empty Apply", lambda: session.wait(
        "the overlay in the preview's bottom-right corner", lambda: corner_red(session.shot_quiet(), video)[0] > 0.5,
        ANSWER))
    # Added to the library: the template's picture shows the overlay.
    known = windows_now(session)
    press(session, panel_point(panel, *MOTION_ADD, session))
    name = new_window(session, known, "the name-it dialog")
    session.wait_focus(name, "the name-it dialog")
    session.key("ctrl+a")
    session.type("Walk Corner")
    session.key("Return")
    session.wait("the name-it dialog to close", lambda: name not in windows_now(session), ANSWER)
    library_tab(session, CUSTOM_TAB, "the library's Custom tab")
    item = steps.region_on_screen(steps.item_box(0))

    def red_in(shot, rect):
        return red_share([shot.pixel(x, y) for x in range(rect[0], rect[2], 2) for y in range(rect[1], rect[3], 2)])
    look("the motion template's picture in the library", lambda: session.wait(
        "the overlay on the template's picture", lambda: red_in(session.shot_quiet(), item) > 0.02, ANSWER))
    # On the hold key a click on the position strip's top-left place moves
    # the overlay there at once.
    press(session, panel_point(panel, *MOTION_HOLD, session))
    time.sleep(0.5)
    steps.wait_still(session, video, "the preview to show the hold key")
    press(session, panel_point(panel, *MOTION_TOP_LEFT, session))
    look("the position strip's top-left place", lambda: session.wait(
        "the overlay in the preview's top-left corner", lambda: corner_red(session.shot_quiet(), video)[1] > 0.5,
        ANSWER))
    # The overlay's thumbnail double-clicked: the overlay start dialog.
    known = windows_now(session)
    session.double_click(*panel_point(panel, *OVERLAY_THUMBNAIL, session))
    start = look("a double-click on the overlay's thumbnail", lambda: new_window(
        session, known, "the overlay start dialog", "Overlay start"))
    if start:
        session.wait_focus(start, "the overlay start dialog")
        session.key("Escape")
        session.wait("the overlay start dialog to close", lambda: start not in windows_now(session), ANSWER)
    # The shadow blend mode, its dialog switched to presets: the preset list
    # shows, and the sliders go whole.
    known = windows_now(session)
    press(session, panel_point(panel, *SHADOW_MODE, session))
    shadow = new_window(session, known, "the drop-shadow dialog", "Drop shadow")
    steps.wait_placed(session, shadow, "the drop-shadow dialog")
    sliders = dialog_rect(shadow, SHADOW_SLIDERS, session)
    presets = dialog_rect(shadow, SHADOW_PRESETS, session)
    # The dialog shows beside the panel without taking the focus: its
    # caption first, as the list's first click would otherwise only bring
    # the dialog forward.
    x, y, width, _ = session.geometry(shadow)
    session.click(x + width // 2, y + 10)
    session.wait_focus(shadow, "the drop-shadow dialog")
    before = session.shot_quiet()
    press(session, dialog_point(shadow, *SHADOW_MODES_ARROW, session))
    session.key("Home")
    session.key("Return")
    session.wait("the preset list in the drop-shadow dialog",
                 lambda: steps.screen_difference(before, session.shot_quiet(), presets) > 50, ANSWER)
    shown = steps.wait_still(session, layout.offset(sliders, -State.origin[0], -State.origin[1]),
                             "the drop-shadow dialog in presets")
    session.shot("shadow-presets")
    if dark_share(shown, sliders) > 0.02:
        problems.append("the drop-shadow dialog's presets leave %.0f%% of its sliders' band dark" %
                        (100 * dark_share(shown, sliders)))
    # Close without Apply: the overlay goes from the preview.
    press(session, panel_point(panel, *MOTION_CLOSE, session))
    session.wait("the motion panel to close", lambda: panel not in windows_now(session), ANSWER)
    look("the motion panel's Close", lambda: back_to(plain, "the preview without the unapplied overlay"))
    # A special effect chosen, its hold shown, then Close.
    panel = dock(session, "spectrum", "the special-effects panel")
    library_tab(session, SPECTRUM_TAB, "the library's special effects")
    shown = steps.wait_still(session, video, "the preview before the effect")
    session.double_click(*to_screen(State.view.library_entry(TILES)))
    time.sleep(0.5)
    press(session, panel_point(panel, *SPECTRUM_HOLD, session))
    steps.wait_for_change(session, shown, video, "the preview with tiles", least=200, limit=ANSWER)
    press(session, panel_point(panel, *SPECTRUM_CLOSE, session))
    session.wait("the special-effects panel to close", lambda: panel not in windows_now(session), ANSWER)
    look("the special-effects panel's Close", lambda: back_to(plain, "the preview without the unapplied tiles"))
    scene = dict(saved_storyboard(session, "unapplied.SBD")["Scene_0"])
    if scene.get("EffectCount", "0") != "0":
        problems.append("the saved storyboard keeps unapplied effects (EffectCount=%s, Motion=%s, Special=%s)" %
                        (scene.get("EffectCount"), scene.get("Motion"), scene.get("Special")))
    if problems:
        raise StepFailed("; ".join(problems))
    return "after an empty Apply the drop and the preset showed, also on the template's picture, the thumbnail " \
        "opened the overlay start, the shadow presets hid the sliders whole, and Close left the storyboard's scene " \
        "without effects"


# How many places of the focus on the wizard's first page Alt+N is tried
# from: the Show list, the Template list, the radio pair (one stop, at its
# checked button) and the buttons after it (a Tab more from each).
TAB_ROUNDS = 5


def windows_now(session):
    return {wid for wid, _ in session.windows()}


def wizard_page_turns(session, wizard, tabs):
    """From the wizard's first page, Tab `tabs` times, then Alt+N: the next
    page shows and no other window opens; Alt+B brings the first back."""
    known = windows_now(session)
    x, y, width, height = session.geometry(wizard)
    page = (x + 10, y + 30, x + width - 10, y + height - 60)
    for _ in range(tabs):
        session.key("Tab")
    time.sleep(0.5)
    for key, what in (("alt+n", "the next page"), ("alt+b", "the first page again")):
        shown = session.shot_quiet()
        session.key(key)
        steps.wait_for_change(session, shown, page, "%s after %s (%d Tab presses)" % (what, key, tabs), least=300,
                              limit=ANSWER)
        time.sleep(0.3)
        if windows_now(session) - known:
            session.shot("%s-%d" % (key, tabs))
            raise StepFailed("%s after %d Tab presses on the wizard's first page opened another window" % (key, tabs))


def menu_from_key(session, keys, what):
    """The keys pressed: a menu opens. Returns it."""
    known = windows_now(session)
    for key in keys:
        session.key(key)
        time.sleep(0.3)
    return session.wait("the File tab's menu from %s" % what, lambda: next(iter(windows_now(session) - known), None),
                        ANSWER)


def wizard_keys(session):
    clips_on_strip(session, [os.path.join(session.media, "dv.avi")])
    press(session, to_screen(State.view.slot_centre(0)))
    known = windows_now(session)
    steps.choose_from_file_menu(session, "produce")
    wizard = new_window(session, known, "the produce wizard", "Produce")
    steps.wait_placed(session, wizard, "the produce wizard")
    session.wait_focus(wizard, "the produce wizard")
    for tabs in range(TAB_ROUNDS):
        wizard_page_turns(session, wizard, tabs)
    session.key("Escape")
    session.wait("the wizard to close", lambda: wizard not in windows_now(session), ANSWER)
    return "Alt+N and Alt+B turned the wizard's pages from %d places of the focus" % TAB_ROUNDS


def menu_keys(session):
    clips_on_strip(session, [os.path.join(session.media, "dv.avi")])
    press(session, to_screen(State.view.slot_centre(0)))
    # The audio panel applied: the focus is in the panel.
    dock(session, "audio", "the audio panel")
    press(session, to_screen(layout.AUDIO_APPLY))
    menu = menu_from_key(session, ["alt+f"], "Alt+F in the audio panel")
    session.shot("alt-f")
    session.key("Escape")
    session.wait("the menu to close", lambda: menu not in windows_now(session), ANSWER)
    menu_from_key(session, ["F10", "f"], "F10 and F in the audio panel")
    # The underlined letter of "Produce Movie..." chooses it.
    known = windows_now(session)
    session.key("p")
    wizard = new_window(session, known, "the produce wizard from the letter P in the File menu", "Produce")
    session.key("Escape")
    session.wait("the wizard to close", lambda: wizard not in windows_now(session), ANSWER)
    return "Alt+F and F10, F opened the File menu from the audio panel, whose P opened the wizard"


KINDS = {"template": template, "stills": stills, "time-warp": time_warp, "motion": motion,
         "wizard-keys": wizard_keys, "menu-keys": menu_keys, "unapplied": unapplied,
         "time-warp-keys": time_warp_keys, "time-warp-blend": time_warp_blend}


# The drive's media each kind uses (its own clips it makes itself).
MEDIA = {"template": steps.DROPPED, "time-warp": ["dv.avi"], "wizard-keys": ["dv.avi"], "menu-keys": ["dv.avi"],
         "time-warp-keys": ["dv.avi"], "time-warp-blend": ["dv.avi"]}


def run(session, kind):
    layout.SCREEN = acts.SCREEN
    drive.write_settings(session, SETTINGS)
    session.start_x()
    for name in MEDIA.get(kind, []):
        subprocess.run(["ffmpeg", "-v", "error", "-y", *media.CLIPS[name], os.path.join(session.media, name)],
                       check=True, timeout=media.TOOL_LIMIT)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "effects", run, lambda kind: LONG_LIMIT if kind in LONG_KINDS else LIMIT)


if __name__ == "__main__":
    sys.exit(main())
