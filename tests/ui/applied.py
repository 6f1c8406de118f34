#!/usr/bin/env python3
"""The storyboard changes only when the user applies an edit, whichever way
the panel is left, and a title keeps the lines the user typed: the editing
panels driven by X input alone in the real program under Xvfb with the
openbox window manager, each judged on what the user sees (the preview's
picture) or gets (the saved storyboard, the produced movie).

The kinds:

  exits    a title typed on the first of two scenes and left unapplied,
           the text panel then left by its Close, by the mode column
           (the colour mode), by a double-click on the other scene and by
           Escape: each time the preview shows the scene without the title
           once it shows that scene again, and the saved storyboard holds
           no title; a title applied and then closed stays in the preview
           and the saved storyboard
  saves    an unapplied edit of each kind, then a command that saves or
           produces: a title with Ctrl+S pressed in the panel, a colour
           preset left by the colour panel's Close, a catalogue transition
           chosen for an empty slot with Ctrl+S pressed, and a title with
           File > Produce Movie: neither the saved storyboard nor the movie
           holds any of them
  lines    a title typed as three lines (Return between them) and applied:
           the preview shows three lines, the saved storyboard keeps them,
           the produced movie shows three lines; a storyboard saved with
           bare line feeds in its title, opened from the command line,
           shows its lines in the preview

  song-drop  a WAV dropped from the file manager onto the preview while it
           shows a scene: the audio mode opens with the song as the
           scene's track and the scene stays in the preview; Close leaves
           the saved storyboard without the song, the same drop applied
           keeps it there

usage: applied.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-applied-<kind>-*.png, with the program's output.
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
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import preview  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

LIMIT = 300
ANSWER = 30

# The text panel's places (dialog units of its template): the title's
# edit, Apply and Close; the colour panel's Close.
TEXT_EDIT = (60, 20)
TEXT_APPLY = (449, 10)
TEXT_CLOSE = (449, 52)
COLOUR_CLOSE = (367, 52)
# Two plain scenes, quick to make on a busy machine: a white title shows
# on either as light rows.
CLIPS = {"blue.avi": "blue", "green.avi": "0x006000"}
SCENE_SECONDS = 3


def make_clips(session):
    paths = []
    for name, colour in CLIPS.items():
        path = os.path.join(session.media, name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=%s:size=320x240:rate=25:duration=%d" % (colour, SCENE_SECONDS), "-c:v", "mjpeg",
                        "-q:v", "3", "-pix_fmt", "yuvj420p", path], check=True, timeout=media.TOOL_LIMIT)
        paths.append(path)
    # A plain scene's cell has few colours: each is seen to change.
    empty = session.shot_quiet()
    session.drop(State.main, paths, to_screen(State.view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: all(
        steps.difference(empty, session.shot_quiet(), steps.cell_picture(slot)) >= 50 for slot in (0, 2)), ANSWER)


def light(pixel):
    return (pixel >> 16) > 170 and ((pixel >> 8) & 0xFF) > 170 and (pixel & 0xFF) > 170


def bands(lit_rows):
    """The runs of lit rows (a title's lines), rows closer than 4 apart
    counted as one run."""
    count, last = 0, None
    for row in lit_rows:
        if last is None or row - last > 4:
            count += 1
        last = row
    return count


def preview_lines(shot):
    """The lines of light text the preview's picture shows."""
    # The picture alone: the caption above it names the preview in words.
    picture = preview.SizedView(State.view.width, State.view.height, preview.DEFAULT_SIZE).picture
    left, top, right, bottom = steps.region_on_screen(picture)
    left, right = left + (right - left) // 8, right - (right - left) // 8
    return bands([y for y in range(top + 4, bottom - 4) if any(light(shot.pixel(x, y)) for x in range(left, right))])


def movie_lines(path, second):
    rows = effects.frame_at(path, second, (320, 240))
    return bands([y for y, row in enumerate(rows) if any(min(p) > 170 for p in row[40:280])])


def title_shown(session):
    return preview_lines(session.shot_quiet()) > 0


def wait_title(session, shown, what):
    session.wait(what, lambda: title_shown(session) == shown, ANSWER)


def windows_now(session):
    return {wid for wid, _ in session.windows()}


def text_panel(session, title):
    """The text mode opened on the previewed scene and `title` typed (lines
    joined by Return); the preview shows it."""
    panel = effects.dock(session, "text", "the text panel")
    effects.press(session, effects.panel_point(panel, *TEXT_EDIT, session))
    for number, line in enumerate(title.split("\n")):
        if number:
            session.key("Return")
        session.type(line)
    wait_title(session, True, "the typed title in the preview")
    return panel


def gone(session, panel, what):
    session.wait(what, lambda: panel not in windows_now(session), ANSWER)


class Saver:
    """The storyboard saved with Ctrl+S: the first time under a name typed
    into the save dialog, later in place; each save read back."""

    def __init__(self, session, name):
        self.session, self.path = session, os.path.join(session.home, name)

    def save(self, from_main=True):
        session = self.session
        before = os.path.getmtime(self.path) if os.path.exists(self.path) else None
        if from_main:
            steps.click_main_caption(session)
        session.key("ctrl+s")
        if before is None:
            steps.give_file_name(session, steps.save_dialog(session)[0], self.path)
        session.wait("the storyboard saved", lambda: os.path.exists(self.path) and
                     os.path.getmtime(self.path) != before, ANSWER)
        time.sleep(0.3)
        with open(self.path, errors="replace") as text:
            return text.read()


def scene_section(text, number):
    """The lines of the saved storyboard's scene `number` and its effects."""
    name = "Scene_%d" % number
    return "".join("[" + section for section in re.split(r"^\[", text, flags=re.M)
                   if section.startswith(name) and not section[len(name)].isdigit())


def effect_count(text, number):
    found = re.search(r"^EffectCount=(\d+)", scene_section(text, number), re.M)
    return int(found.group(1)) if found else 0


def exits(session):
    make_clips(session)
    effects.show_scene(session, 0)
    saver = Saver(session, "exits.SBD")
    problems = []

    def left_by(name, leave):
        panel = text_panel(session, name.upper().replace(" ", ""))
        leave(panel)
        try:
            wait_title(session, False, "the scene without the unapplied title after %s" % name)
        except StepFailed as why:
            session.shot("kept-%s" % name.replace(" ", "-"))
            problems.append("after %s: %s" % (name, why))

    def close(panel):
        effects.press(session, effects.panel_point(panel, *TEXT_CLOSE, session))
        gone(session, panel, "the text panel to close")

    def mode_column(panel):
        known = windows_now(session)
        effects.press(session, clicks.MODE_BUTTONS["colour"])
        colour = session.wait("the colour panel", lambda: steps.docked_panel(session, known - {panel}), ANSWER)
        steps.wait_placed(session, colour, "the colour panel")
        gone(session, panel, "the text panel to go")
        effects.press(session, effects.panel_point(colour, *COLOUR_CLOSE, session))
        gone(session, colour, "the colour panel to close")

    def other_scene(panel):
        effects.show_scene(session, 2)
        gone(session, panel, "the text panel to close")
        effects.show_scene(session, 0)

    def escape(panel):
        effects.press(session, effects.panel_point(panel, *TEXT_EDIT, session))
        session.key("Escape")
        gone(session, panel, "the text panel to close")

    for name, leave in (("the panel's Close", close), ("the mode column", mode_column),
                        ("a double-click on another scene", other_scene), ("Escape", escape)):
        left_by(name, leave)
    saved = saver.save()
    if effect_count(saved, 0):
        problems.append("the saved storyboard keeps %d effects on the scene" % effect_count(saved, 0))
    # Applied, then closed: the title stays.
    panel = text_panel(session, "APPLIED")
    effects.press(session, effects.panel_point(panel, *TEXT_APPLY, session))
    wait_title(session, True, "the applied title in the preview")
    effects.press(session, effects.panel_point(panel, *TEXT_CLOSE, session))
    gone(session, panel, "the text panel to close")
    time.sleep(0.5)
    if not title_shown(session):
        problems.append("the applied title left the preview when the panel closed")
    saved = saver.save()
    if "APPLIED" not in scene_section(saved, 0):
        problems.append("the applied title is not in the saved storyboard")
    if problems:
        raise StepFailed("; ".join(problems))
    return "the unapplied title went with Close, the mode column, another scene and Escape; the applied one stayed"


def saves(session):
    make_clips(session)
    effects.show_scene(session, 0)
    saver = Saver(session, "saves.SBD")
    problems = []
    # A title, then Ctrl+S from the panel itself.
    panel = text_panel(session, "SAVED")
    saved = saver.save(from_main=False)
    if effect_count(saved, 0) or "SAVED" in saved:
        problems.append("Ctrl+S with the text panel open saved its unapplied title")
    if panel in windows_now(session):
        effects.press(session, effects.panel_point(panel, *TEXT_CLOSE, session))
        gone(session, panel, "the text panel to close")
    # A colour preset, then the colour panel's Close.
    effects.show_scene(session, 0)
    video = State.view.video_rect()
    plain = steps.wait_still(session, video, "the plain scene")
    panel = effects.dock(session, "colour", "the colour panel")
    effects.library_tab(session, effects.PRESETS_TAB, "the colour presets")
    session.double_click(*to_screen(State.view.library_entry(effects.SEPIA)))
    steps.wait_for_change(session, plain, video, "the preview in sepia", least=200, limit=ANSWER)
    effects.press(session, effects.panel_point(panel, *COLOUR_CLOSE, session))
    gone(session, panel, "the colour panel to close")
    try:
        session.wait("the scene without the unapplied sepia",
                     lambda: steps.difference(plain, session.shot_quiet(), video) < 50, ANSWER)
    except StepFailed as why:
        problems.append("after the colour panel's Close: %s" % why)
    saved = saver.save()
    if effect_count(saved, 0):
        problems.append("the colour panel's Close left %d effects in the saved storyboard" % effect_count(saved, 0))
    # A transition chosen for the empty slot between the scenes, then Ctrl+S.
    known = windows_now(session)
    shown = session.shot_quiet()
    session.click(*to_screen(State.view.slot_centre(1)))
    steps.wait_for_change(session, shown, steps.cell(1), "the transition cell selected", least=8, limit=ANSWER)
    before = session.shot_quiet()
    session.click(*to_screen(layout.TRANSITIONS_MODE))
    panel = session.wait("the transitions panel", lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_for_change(session, before, State.view.library(), "the transitions catalogue", least=200, limit=ANSWER)
    px, py, _, _ = session.geometry(panel)
    picture = layout.offset(layout.TRANSITIONS_PICTURE, px, py)
    shown = session.shot_quiet()
    session.double_click(*to_screen(State.view.library_entry(layout.CATALOGUE["wipe"])))
    session.wait("the panel to show the wipe",
                 lambda: steps.screen_difference(shown, session.shot_quiet(), picture) >= 20, ANSWER)
    saved = saver.save()
    if re.search(r"^ItemType=Transition", saved, re.M):
        problems.append("Ctrl+S in the transitions mode saved the transition that was not applied")
    if panel in windows_now(session):
        close = layout.TRANSITIONS_PANEL["close"]
        session.click(px + close[0], py + close[1])
        gone(session, panel, "the transitions panel to close")
    # A title, then File > Produce Movie: the movie has none.
    effects.show_scene(session, 0)
    text_panel(session, "PRODUCED")
    movie = effects.produce_mpeg2(session, "unapplied.mpg")
    titled = [second for second in (0.5, 1.5, 2.5) if movie_lines(movie, second)]
    if titled:
        problems.append("the movie shows the unapplied title at %s s" % titled)
    if problems:
        raise StepFailed("; ".join(problems))
    return "Ctrl+S, the colour panel's Close, Ctrl+S in the transitions mode and Produce Movie kept nothing unapplied"


def lines(session):
    make_clips(session)
    effects.show_scene(session, 0)
    panel = text_panel(session, "ONE\nTWO\nTHREE")
    effects.press(session, effects.panel_point(panel, *TEXT_APPLY, session))
    time.sleep(0.5)
    steps.wait_still(session, State.view.video_rect(), "the preview after Apply")
    problems = []
    shown = preview_lines(session.shot_quiet())
    if shown != 3:
        session.shot("preview")
        problems.append("the preview shows the title as %d lines" % shown)
    effects.press(session, effects.panel_point(panel, *TEXT_CLOSE, session))
    gone(session, panel, "the text panel to close")
    saver = Saver(session, "lines.SBD")
    saved = saver.save()
    kept = re.search(r"^Text=(\D.*)$", scene_section(saved, 0), re.M)
    if not kept or len(re.split(r"(?:\\r)?\\n", kept.group(1))) != 3:
        problems.append("the saved storyboard keeps the title as %r" % (kept.group(1) if kept else None))
    movie = effects.produce_mpeg2(session, "lines.mpg")
    made = movie_lines(movie, SCENE_SECONDS / 2.0)
    if made != 3:
        problems.append("the movie shows the title as %d lines" % made)
    # The title as a storyboard saved with bare line feeds keeps it.
    old = os.path.join(session.home, "bare.SBD")
    with open(old, "w") as text:
        text.write(re.sub(r"^Text=\D.*$", r"Text=ONE\\nTWO\\nTHREE", saved, count=1, flags=re.M))
    steps.close_from_window_manager(session)
    session.start_program(old)
    steps.find_main(session)
    x, y = steps.to_screen(State.view.slot_centre(0))
    session.wait("the storyboard's blue scene", lambda: session.shot_quiet().pixel(x, y) & 0xFF > 200, ANSWER)
    effects.show_scene(session, 0)
    opened = session.wait("the title of the storyboard saved with bare line feeds",
                          lambda: preview_lines(session.shot_quiet()) or None, ANSWER)
    if opened != 3:
        problems.append("the storyboard saved with bare line feeds shows its title as %d lines" % opened)
    if problems:
        raise StepFailed("; ".join(problems))
    return "three lines in the preview, the saved storyboard and the movie; bare line feeds also break"


# The audio panel's Apply and Close, from its top right corner.
AUDIO_APPLY = (-95, 64)
AUDIO_CLOSE = (-36, 91)


def song_drop(session):
    make_clips(session)
    effects.show_scene(session, 0)
    song = os.path.join(session.media, "song.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=2", "-ac", "2", "-ar", "44100",
                    song], check=True, timeout=media.TOOL_LIMIT)
    saver = Saver(session, "song.SBD")
    left, top, right, bottom = State.view.video_rect()
    middle = to_screen(((left + right) // 2, (top + bottom) // 2))
    x, y = middle
    problems = []
    for applied in (False, True):
        known = windows_now(session)
        session.drop(State.main, [song], middle)
        try:
            panel = session.wait("the audio panel after the song's drop on the preview",
                                 lambda: steps.docked_panel(session, known), ANSWER)
        except StepFailed as why:
            raise StepFailed("%s; the preview shows %s" % (
                why, "the scene still" if session.shot_quiet().pixel(x, y) & 0xFF > 200 else "no scene"))
        steps.wait_placed(session, panel, "the audio panel")
        px, py, width, _ = session.geometry(panel)
        tracks = (px + 10, py + 10, px + width // 2, py + 30)
        # The empty track list is one plain field; a track row brings its
        # name and icons.
        session.wait("the song in the scene's tracks", lambda: len(session.shot_quiet().colours(*tracks)) > 8, ANSWER)
        if session.shot_quiet().pixel(x, y) & 0xFF < 200:
            problems.append("the preview no longer shows the scene after the song's drop")
        button = AUDIO_APPLY if applied else AUDIO_CLOSE
        session.click(px + width + button[0], py + button[1])
        if applied:
            time.sleep(0.5)
            session.key("Escape")
        gone(session, panel, "the audio panel to close")
        saved = saver.save()
        if ("song.wav" in saved) != applied:
            problems.append("the saved storyboard %s the song %s" % (
                "holds" if not applied else "lacks", "left by Close" if not applied else "applied"))
        effects.show_scene(session, 0)
    if problems:
        raise StepFailed("; ".join(problems))
    return "the dropped song became the scene's track: Close left it out, Apply kept it"


KINDS = {"exits": exits, "saves": saves, "lines": lines, "song-drop": song_drop}


def run(session, kind):
    layout.SCREEN = acts.SCREEN
    drive.write_settings(session, acts.SETTINGS)
    session.start_x()
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "applied", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
