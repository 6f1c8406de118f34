#!/usr/bin/env python3
"""A song put on a scene in the audio mode reaches the document, by every
road that shows a scene in the preview: the real program under Xvfb with
the openbox window manager, driven as a person drives it.

The program opens a storyboard of three scenes (a video clip, a photo and
a plain colour). For each scene, the road named on the command line shows
it in the preview:

  strip         a double-click on its cell
  library       a double-click on its clip in the library (a video clip
                and a photo; a colour has no library item), which Apply
                then adds to the storyboard as a new scene
  cutting-room  its cell selected, the cutting room opened, applied and
                closed
  colour, spectrum, text, motion
                its cell selected and that mode's panel docked (the
                colour mode is off for a colour scene)

then the audio mode's button docks the audio panel, the song is dragged
from the library's "Audio" tab onto the panel's track list, and one click
on Apply keeps it. Ctrl+S saves the storyboard: the saved file holds the
song on that scene's track, and as many scenes as the strip shows.

usage: songs.py <program> <output folder or -> <road>
Ends with 0 when every scene passes, 1 when one fails, 77 (skipped) when a
tool it needs is missing.
"""
import configparser
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

LIMIT = 280
ANSWER = 30

STORYBOARD = "songs.sbd"
# The storyboard's scenes: (kind, the library's clip for it or None, the
# section's material lines).
SCENES = [
    ("video", "dv.avi", "MediaKind=Video\nMediaPath=$\\..\\media\\dv.avi\nMaterialKind=2\nFrameRate=25.00\n"
                        "Duration=00:01.000 ms\n"),
    ("photo", "photo.jpg", "MediaKind=Still\nMediaPath=$\\..\\media\\photo.jpg\nMaterialKind=1\nFrameRate=15.00\n"
                           "Duration=00:03.000 ms\n"),
    ("colour", None, "MediaKind=ColorScene\nMediaPath=Color\nMaterialKind=5\nFrameRate=15.00\n"
                     "Duration=00:02.000 ms\nBackgroundColor=%d\n" % (0x1478E6)),
]
# The colour scene's colour on the screen (0xRRGGBB).
COLOUR = 0xE67814
SONG = "song.wav"


def write_storyboard(folder):
    text = ["; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
            "[Index]\nCount=%d\nFirst=0\n" % (2 * len(SCENES) - 2)]
    for index, (_, _, material) in enumerate(SCENES):
        text.append("\n[Scene_%d]\nItemType=Scene\nThumbnailTime=00:00.000 ms\nThumbnailEffects=0\n"
                    "Comment=Material Begin\n%sMaterialFlag=0\nOpenEnded=0\nUseAudio=1\n"
                    "Comment for List=List Effects\nEffectCount=0\nHasAudio=0\n" % (2 * index, material))
    path = os.path.join(folder, STORYBOARD)
    with open(path, "w") as out:
        out.write("".join(text))
    return path


def scenes_shown(shot, count):
    """How many of the strip's first `count` scene cells show a scene: a
    picture, or the colour scene's colour."""
    return sum(1 for slot in range(0, 2 * count, 2) if steps.colours_in(shot, steps.cell(slot)) >= 8
               or shot.pixel(*to_screen(State.view.slot_centre(slot))) == COLOUR)


def saved_scenes(path):
    """The saved storyboard's scenes in slot order: for each, whether the
    song is on one of its tracks."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, errors="replace") as text:
        parser.read_string("".join(line for line in text if not line.startswith(";")))
    slots = sorted(int(name[len("Scene_"):]) for name in parser.sections()
                   if name.startswith("Scene_") and name[len("Scene_"):].isdigit())
    return [any(key.startswith("AudioPath") and value.lower().endswith(SONG)
                for key, value in parser["Scene_%d" % slot].items())
            for slot in slots if parser["Scene_%d" % slot].get("ItemType") == "Scene"]


# The modes whose panel docks for a selected scene, by their buttons on the
# mode column (screen coordinates).
MODE_BUTTONS = {name: clicks.MODE_BUTTONS[name] for name in ("cutting room", "colour", "spectrum", "text", "motion")}


# The roads that do not lead to a scene: a colour has no library item, and
# the colour mode (a colour correction of a picture) is off for a colour.
NO_ROAD = {("library", "colour"), ("colour", "colour")}


class Songs:
    def __init__(self, session, road):
        self.session = session
        self.road = road
        self.scenes = len(SCENES)

    def press(self, point):
        """A person's click, and the look that follows it: the next act
        waits until the screen holds still."""
        clicks.click(self.session, point)
        self.settle()

    def settle(self):
        steps.wait_still(self.session, (0, 0) + layout.SCREEN, "the screen to hold still")

    def known(self):
        return {wid for wid, _ in self.session.windows()}

    def dock(self, button, what):
        known = self.known()
        self.press(button)
        panel = self.session.wait(what, lambda: steps.docked_panel(self.session, known), ANSWER)
        steps.wait_placed(self.session, panel, what)
        return panel

    def wait_previewed(self, what):
        video = State.view.video_rect()
        self.session.wait(what, lambda: steps.colours_in(self.session.shot_quiet(), video) >= 2, ANSWER)

    def library_tab(self, tab, what):
        """Shows the library's tab (it may show already) and waits for its
        first item."""
        self.press(to_screen(tab))
        box = steps.item_box(0)
        self.session.wait(what, lambda: steps.colours_in(self.session.shot_quiet(), box) >= 4, ANSWER)

    def show(self, slot, clip):
        """Shows the scene of `slot` (or the library's `clip`) in the preview
        by the road."""
        session, view = self.session, State.view
        if self.road == "library":
            self.library_tab(view.library_video_tab(), "the library's Video tab")
            index = self.library[clip]
            session.double_click(*to_screen(view.library_item(index)))
            self.settle()
        elif self.road == "strip":
            session.double_click(*to_screen(view.slot_centre(slot)))
            self.settle()
        else:
            self.press(to_screen(view.slot_centre(slot)))
            name = self.road.replace("-", " ")
            panel = self.dock(MODE_BUTTONS[name], "the %s panel" % name)
            if self.road == "cutting-room":
                # Apply puts the scene back into its slot; Close leaves it
                # in the preview.
                px, py, _, _ = session.geometry(panel)
                for button in ("apply", "close"):
                    at = layout.CUTTING_ROOM_PANEL[button]
                    self.press((px + at[0], py + at[1]))
                session.wait("the cutting room to close", lambda: panel not in self.known(), ANSWER)
        self.wait_previewed("the preview to show the scene")

    def put_song(self, what):
        session, view = self.session, State.view
        panel = self.dock(steps.AUDIO_MODE_BUTTON, "the audio panel for %s" % what)
        self.library_tab(view.library_audio_tab(), "the library's Audio tab")
        x, y = layout.AUDIO_TRACK_LIST
        tracks = (x - 120, y - 40, x + 120, y + 30)
        listed = session.shot_quiet()
        session.drag(to_screen(view.library_item(0)), to_screen(layout.AUDIO_TRACK_LIST))
        steps.wait_for_change(session, listed, tracks, "the song to join the tracks of %s" % what, least=100,
                              limit=ANSWER)
        self.settle()
        self.press(to_screen(layout.AUDIO_APPLY))
        return panel

    def saved(self, what):
        """Ctrl+S on the main window; the file once it is written again."""
        session = self.session
        before = os.stat(self.path).st_mtime_ns
        steps.click_main_caption(session)
        session.key("ctrl+s")
        session.wait("the storyboard saved after %s" % what, lambda: os.stat(self.path).st_mtime_ns != before, ANSWER)
        time.sleep(0.3)
        return saved_scenes(self.path)

    def case(self, index, kind, clip):
        session = self.session
        slot = 2 * index
        what = "the %s scene" % kind
        self.show(slot, clip)
        self.put_song(what)
        if self.road == "library":
            # Apply adds the previewed clip as a scene after the strip's
            # current one, with the song.
            self.scenes += 1
        scenes = session.wait("the strip to show %d scenes" % self.scenes, lambda: self.scenes == scenes_shown(
            session.shot_quiet(), self.scenes + 1) or None, ANSWER)
        saved = self.saved("the song applied to %s" % what)
        session.shot("%s-%s" % (self.road, kind))
        if len(saved) != self.scenes:
            raise StepFailed("after the song was applied to %s the saved storyboard holds %d scenes; the strip shows %d"
                             % (what, len(saved), self.scenes))
        with_song = sum(saved)
        if with_song != self.songs + 1:
            raise StepFailed("after the song was applied to %s the saved storyboard has it on %d scenes, not %d"
                             % (what, with_song, self.songs + 1))
        if self.road != "library" and not saved[index]:
            raise StepFailed("the song applied to %s is on another scene of the saved storyboard" % what)
        self.songs = with_song
        return scenes

    def run(self):
        session = self.session
        drive.write_settings(session, clicks.SETTINGS)
        session.start_x()
        media.make(session.media)
        self.path = write_storyboard(session.home)
        session.start_program(self.path)
        steps.find_main(session)
        session.wait("the storyboard's scenes on the strip",
                     lambda: scenes_shown(session.shot_quiet(), len(SCENES)) == len(SCENES), ANSWER)
        # The window is laid out at its last size once the screen holds
        # still: a slow start shows the scenes before the library's repaint.
        self.settle()
        # The library: the song in its "Audio" tab; for the library's road
        # the clips in its "Video" tab too.
        self.library = {}
        wanted = [SONG] + ([clip for _, clip, _ in SCENES if clip] if self.road == "library" else [])
        for name in wanted:
            tab = State.view.library_audio_tab() if name == SONG else State.view.library_video_tab()
            self.press(to_screen(tab))
            before = session.shot_quiet()
            steps.import_through_dialog(session, os.path.join(session.media, name))
            index = len(self.library) if name != SONG else 0
            box = steps.item_box(index)
            steps.wait_for_change(session, before, box, "the library to show %s" % name, least=100, limit=ANSWER)
            if name != SONG:
                self.library[name] = index
        self.songs = 0
        done = []
        # From the last scene back: a song longer than its scene plays on
        # into the next one, whose track list then shows it.
        for index, (kind, clip, _) in reversed(list(enumerate(SCENES))):
            if (self.road, kind) in NO_ROAD:
                continue
            self.case(index, kind, clip)
            done.append(kind)
        return "the song applied by the %s road stays on the %s scenes, and the saved storyboard holds what the strip " \
               "shows" % (self.road, ", ".join(done))


ROADS = ("strip", "library", "cutting-room", "colour", "spectrum", "text", "motion")


def main():
    return drive.case_main(__doc__, ROADS, "songs", lambda session, road: Songs(session, road).run(), LIMIT)


if __name__ == "__main__":
    sys.exit(main())
