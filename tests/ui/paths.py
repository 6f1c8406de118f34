#!/usr/bin/env python3
"""The side paths of the editing screen, walked by X input alone in the
real program under Xvfb with the openbox window manager, each judged on
what the user sees (windows, pixels) or gets (the saved storyboard).

The kinds:

  selected-twice  a second click on the scene that is already selected,
                  the pointer taken off to the library, then one quick
                  click (the pointer put there and pressed at once) on the
                  other scene selects it: ten times in a row, at 1920 x
                  1080, where the library lies under the pointer
  library-rest    the pointer rests a second on a library item, then one
                  quick click on a scene selects it: ten times in a row
  rename-close    right after a library clip is renamed, one quick click on
                  the main window's close box asks whether to save
  trim            the cutting room's in and out buttons on a clip's scene,
                  in at about 2 s and out at about 5 s, then a click on the
                  other scene: the saved storyboard keeps the whole clip;
                  the same points applied before the click: the saved
                  storyboard keeps the scene from its in point to its out
                  point (about 3 s)
  trim-frames     on clips whose every picture differs: the cutting room's
                  out button at about 5 s on a clip of 25 pictures a
                  second leaves the preview on the trimmed clip's last
                  picture; its in button at about 2 s on a clip of 29.97,
                  applied;
                  Stills..., a name typed and Enter save the still; and the
                  trimmed scene clicked again after the other one shows the
                  picture of its in point
  trim-stop       the audio mode's trim dialog on a song track: Play, then
                  the trimmer's Stop, then Play again starts from the in
                  point, not where Stop was pressed
  window-size     the main window lies on the work area the window manager
                  gives and covers it, at 1024 x 768 and 1920 x 1080: the
                  status bar shows whole at the screen's foot
  keep-question   a storyboard opened from the command line, the cutting
                  room clicked with no scene selected, then File > Produce
                  Movie...: the wizard opens without asking whether to keep
                  a scene, for nothing is previewed

usage: paths.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-paths-<kind>-*.png, with the program's output.
"""
import configparser
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acts  # noqa: E402
import drive  # noqa: E402
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import preview  # noqa: E402
import songs  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
ANSWER = 30

SETTINGS = acts.SETTINGS

# How many times a click that was once lost is tried in a row.
TRIES = 10

# The cutting room's in and out buttons, from the transport's corner.
IN_BUTTON = (120, 78)
OUT_BUTTON = (272, 78)
# The clip the trim cuts: eight seconds of MPEG-2 video.
TRIM_CLIP = ("eight.mpg", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=8",
                           "-c:v", "mpeg2video", "-b:v", "1M", "-f", "vob"])
# Where the slider is clicked for each point, and the start of the clip's
# last frame, where the slider ends.
TRIM_IN, TRIM_OUT = 0.25, 0.625
CLIP_END = 7.96


def quick_click(session, point):
    """A click the way a quick hand (or a script) gives it: the pointer put
    on the target and the button pressed and let go at once, in one go."""
    session.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1"])


def two_scenes(session):
    """Two clips on the strip, the first selected and shown."""
    clicks.prepare(session)


def other_scene_selected(session, what):
    """One quick click on the other scene than the last clicked: its cell
    takes the selection's frame."""
    State.cell = 2 - State.cell
    before = session.shot_quiet()
    quick_click(session, to_screen(State.view.slot_centre(State.cell)))
    steps.wait_for_change(session, before, steps.cell(State.cell), "scene %d selected by one click %s" %
                          (State.cell // 2 + 1, what), least=20, limit=ANSWER)


def library_point():
    left, top, right, bottom = State.view.library()
    return to_screen(((left + right) // 2, (top + bottom) // 2))


def selected_twice(session):
    two_scenes(session)
    for attempt in range(TRIES):
        quick_click(session, to_screen(State.view.slot_centre(State.cell)))
        time.sleep(0.3)
        session.run(["xdotool", "mousemove", *map(str, library_point())])
        time.sleep(0.5)
        other_scene_selected(session, "after a second click on the selected scene (try %d)" % (attempt + 1))
    return "%d of %d: a second click on the selected scene, the pointer off to the library, one click on the " \
        "other scene selected it" % (TRIES, TRIES)


def library_rest(session):
    two_scenes(session)
    acts.import_into_library(session, os.path.join(session.media, steps.IMPORTED))
    item = to_screen(State.view.library_item(0))
    for attempt in range(TRIES):
        session.run(["xdotool", "mousemove", *map(str, item)])
        time.sleep(1.0)
        other_scene_selected(session, "after the pointer rested on a library item (try %d)" % (attempt + 1))
    return "%d of %d: the pointer rested on a library item, one click on a scene selected it" % (TRIES, TRIES)


def rename_close(session):
    photo = os.path.join(session.media, "before.jpg")
    renamed = os.path.join(session.media, "after.jpg")
    with open(os.path.join(session.media, steps.IMPORTED), "rb") as source, open(photo, "wb") as copy:
        copy.write(source.read())
    acts.import_into_library(session, photo)
    screen = acts.Screen(session)
    acts.library_menu(session, screen, 0, "rename")
    dialog = screen.wait_new("the rename dialog")
    session.wait_focus(dialog, "the rename dialog")
    session.key("ctrl+a")
    session.type(renamed)
    session.key("Return")
    screen.wait_gone(dialog, "the rename dialog to close")
    session.wait("the photo's new name on the disk", lambda: os.path.exists(renamed), ANSWER)
    known = {wid for wid, _ in session.windows()}
    x, y, width, _ = session.geometry(State.main)
    quick_click(session, (x + width - layout.CAPTION_CLOSE[0], y + layout.CAPTION_CLOSE[1]))
    question = session.wait("the question whether to save, from one click on the close box right after the rename",
                            lambda: next((wid for wid, _ in session.windows() if wid not in known), None) or
                            (session.app.poll() is not None and "ended"), ANSWER)
    if question != "ended":
        session.shot("question")
        session.key("Escape")
    return "one click on the close box right after a library rename acted"


def saved_scene(path, slot):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, errors="replace") as text:
        parser.read_string("".join(line for line in text if not line.startswith(";")))
    return dict(parser["Scene_%d" % slot])


def seconds(value):
    """A stored time ("mm:ss.fff ms", or "hh:mm:ss.fff ms") in seconds."""
    figures = value.split()[0].split(":")
    return sum(float(part) * 60 ** index for index, part in enumerate(reversed(figures)))


def trim(session):
    name, arguments = TRIM_CLIP
    clip = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, clip], check=True, timeout=media.TOOL_LIMIT)
    view = State.view
    session.drop(State.main, [clip, os.path.join(session.media, "dv.avi")], to_screen(view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 2)) == 2, ANSWER)
    video = view.video_rect()
    storyboard = os.path.join(session.home, "trimmed.SBD")
    # First the points are left unapplied, then applied before the click.
    for applied in (False, True):
        session.click(*to_screen(view.slot_centre(0)))
        session.wait("the preview to show the clip", lambda: steps.colours_in(session.shot_quiet(), video) >= 8,
                     ANSWER)
        screen = acts.Screen(session)
        session.click(*clicks.MODE_BUTTONS["cutting room"])
        panel = session.wait("the cutting room's panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
        ox, oy = view.transport_origin()
        for fraction, button, what in ((TRIM_IN, IN_BUTTON, "in"), (TRIM_OUT, OUT_BUTTON, "out")):
            shown = steps.wait_still(session, video, "the preview to hold still")
            session.click(*to_screen(view.slider(fraction)))
            steps.wait_for_change(session, shown, video, "the preview to go to the %s point" % what, least=50,
                                  limit=ANSWER)
            steps.wait_still(session, video, "the sought picture to hold still")
            session.click(*to_screen((ox + button[0], oy + button[1])))
            time.sleep(0.5)
        session.shot("points")
        if applied:
            px, py, _, _ = session.geometry(panel)
            apply = layout.CUTTING_ROOM_PANEL["apply"]
            session.click(px + apply[0], py + apply[1])
            time.sleep(0.5)
            steps.wait_still(session, video, "the preview after Apply")
        strip = session.shot_quiet()
        session.click(*to_screen(view.slot_centre(2)))
        steps.wait_for_change(session, strip, steps.cell(2), "the other scene selected", least=20, limit=ANSWER)
        before = os.path.getmtime(storyboard) if os.path.exists(storyboard) else None
        steps.click_main_caption(session)
        session.key("ctrl+s")
        if before is None:
            steps.give_file_name(session, steps.save_dialog(session)[0], storyboard)
        session.wait("the storyboard saved",
                     lambda: os.path.exists(storyboard) and os.path.getmtime(storyboard) != before, ANSWER)
        time.sleep(0.3)
        scene = saved_scene(storyboard, 0)
        start, length = seconds(scene.get("InPoint", "00:00.000 ms")), seconds(scene.get("Duration", "00:00.000 ms"))
        if not applied:
            if start > 0.1 or abs(length - CLIP_END) > 0.2:
                raise StepFailed("points left unapplied reached the saved storyboard: the scene runs %.3f s from "
                                 "%.3f s" % (length, start))
            continue
        if abs(start - TRIM_IN * CLIP_END) > 0.4:
            raise StepFailed("the saved in point is %.3f s, not about %.1f s" % (start, TRIM_IN * CLIP_END))
        # Once the in point is set, the slider runs from it to the clip's end.
        wanted = TRIM_OUT * (CLIP_END - start)
        if abs(length - wanted) > 0.4:
            raise StepFailed("the trimmed scene was saved %.3f s long from %.3f s, not about %.2f s" %
                             (length, start, wanted))
    return "points left unapplied stayed out; the scene trimmed by the cutting room's in and out buttons and " \
        "applied was saved %.3f s long from %.3f s" % (length, start)


# A clip of 29.97 pictures a second whose every picture differs from the
# one before: its pictures begin between whole milliseconds.
FRAMES_CLIP = ("ntsc.mpg", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=30000/1001:duration=8",
                            "-c:v", "mpeg2video", "-b:v", "2M", "-f", "vob"])
# The same at 25 pictures a second, mirrored, so that its pictures differ
# from the other clip's: its pictures begin on whole milliseconds.
FRAMES_25_CLIP = ("mirrored.mpg", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=8,hflip",
                                   "-c:v", "mpeg2video", "-b:v", "2M", "-f", "vob"])
# The cutting room's Stills... button, from the panel's corner.
STILLS_BUTTON = (514, 54)
# The cutting room's length box, from the panel's corner: it shows the
# clip's new length once the preview has taken a point.
LENGTH_BOX = (150, 8, 224, 28)


def clips_for_trimming(session):
    """The clips of 29.97 and of 25 pictures a second on the strip."""
    view = State.view
    clips = []
    for name, arguments in (FRAMES_25_CLIP, FRAMES_CLIP):
        clips.append(os.path.join(session.media, name))
        subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, clips[-1]], check=True, timeout=media.TOOL_LIMIT)
    session.drop(State.main, clips, to_screen(view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 2)) == 2, ANSWER)


def in_cutting_room(session, slot, panel=None):
    """The scene at `slot` shown in the cutting room (the cutting room's
    `panel`, open for another scene, closed first); returns the cutting
    room's panel window."""
    view = State.view
    shown = session.shot_quiet()
    session.click(*to_screen(view.slot_centre(slot)))
    if panel:
        steps.wait_for_change(session, shown, view.video_rect(), "the preview to show the clip", least=50,
                              limit=ANSWER)
        session.wait("the cutting room to close for the other scene",
                     lambda: panel not in {wid for wid, _ in session.windows()}, ANSWER)
    session.wait("the preview to show the clip",
                 lambda: steps.colours_in(session.shot_quiet(), view.video_rect()) >= 8, ANSWER)
    screen = acts.Screen(session)
    session.click(*clicks.MODE_BUTTONS["cutting room"])
    return session.wait("the cutting room's panel", lambda: steps.docked_panel(session, screen.known), ANSWER)


def distance(a, b, rect):
    """How far apart two screenshots' pictures in `rect` (screen
    coordinates) are: the sum of their channels' differences."""
    left, top, right, bottom = rect
    total = 0
    for y in range(top, bottom, 2):
        for x in range(left, right, 2):
            p, q = a.pixel(x, y), b.pixel(x, y)
            total += sum(abs(((p >> shift) & 255) - ((q >> shift) & 255)) for shift in (0, 8, 16))
    return total


def stepped(session, button, shown, what):
    """The transport's `button` (a frame on or back) and the picture it
    brings, once it holds still."""
    video = State.view.video_rect()
    session.click(*to_screen(State.view.transport(button)))
    steps.wait_for_change(session, shown, video, what, least=20, limit=ANSWER)
    return steps.wait_still(session, video, "%s to hold still" % what)


def point_taken(session, panel, fraction, button, what):
    """The slider clicked at `fraction`; once the sought picture holds
    still, a frame back, on, on and back again; then the in or out
    `button`. Returns the screenshots of the pictures a frame before the
    sought one, the sought one and a frame after it, and of the preview once
    the cutting room shows the new length."""
    view = State.view
    video = view.video_rect()
    ox, oy = view.transport_origin()
    shown = steps.wait_still(session, video, "the preview to hold still")
    session.click(*to_screen(view.slider(fraction)))
    steps.wait_for_change(session, shown, video, "the preview to go to the %s point" % what, least=50, limit=ANSWER)
    sought = steps.wait_still(session, video, "the sought picture to hold still")
    before = stepped(session, "previous", sought, "the picture a frame before the %s point" % what)
    sought = stepped(session, "next", before, "the picture of the %s point again" % what)
    after = stepped(session, "next", sought, "the picture a frame after the %s point" % what)
    sought = stepped(session, "previous", after, "the picture of the %s point once more" % what)
    px, py, _, _ = session.geometry(panel)
    length = (px + LENGTH_BOX[0], py + LENGTH_BOX[1], px + LENGTH_BOX[2], py + LENGTH_BOX[3])
    session.click(*to_screen((ox + button[0], oy + button[1])))
    session.wait("the cutting room to show the length after the %s button" % what,
                 lambda: steps.screen_difference(sought, session.shot_quiet(), length) > 0, ANSWER)
    return (before, sought, after), steps.wait_still(session, video, "the preview to hold still after the %s button" %
                                                     what)


def trim_frames(session):
    clips_for_trimming(session)
    view = State.view
    # The picture itself: the preview's caption comes and goes with the
    # mode.
    picture = preview.SizedView(view.width, view.height, preview.DEFAULT_SIZE).picture
    video = steps.region_on_screen(picture)
    # The clip of 25 pictures a second, whose pictures begin on whole
    # milliseconds: its out point is where a picture begins. The trimmed
    # clip ends with the picture that begins before its out point: after
    # the out button the preview shows that picture, or the one of the out
    # point's time, not another.
    panel = in_cutting_room(session, 0)
    first = steps.wait_still(session, view.video_rect(), "the clip's first picture to hold still")
    (last, at_out, _), after_out = point_taken(session, panel, TRIM_OUT, OUT_BUTTON, "out")
    moved = min(steps.difference(at_out, after_out, picture), steps.difference(last, after_out, picture))
    if moved:
        session.shot("after-out")
        back = steps.difference(first, after_out, picture)
        raise StepFailed("after the out button the preview shows neither the picture of the out point's time nor "
                         "the one before it (%d pixels differ%s)" %
                         (moved, "; it shows the clip's first picture" if not back else ""))
    # The 29.97 clip's in point.
    panel = in_cutting_room(session, 2, panel)
    around_in, _ = point_taken(session, panel, TRIM_IN, IN_BUTTON, "in")
    # The in point goes into the storyboard when it is applied.
    px, py, _, _ = session.geometry(panel)
    apply = layout.CUTTING_ROOM_PANEL["apply"]
    session.click(px + apply[0], py + apply[1])
    time.sleep(0.5)
    steps.wait_still(session, view.video_rect(), "the preview after Apply")
    # Stills...: a name typed and Enter save the still, as the dialog's
    # default button, Save, does.
    screen = acts.Screen(session)
    px, py, _, _ = session.geometry(panel)
    session.click(px + STILLS_BUTTON[0], py + STILLS_BUTTON[1])
    dialog = screen.wait_new("the still dialog")
    session.wait_focus(dialog, "the still dialog")
    still = os.path.join(session.home, "end.bmp")
    session.key("ctrl+a")
    session.type(still)
    session.key("Return")
    try:
        session.wait("the still saved by Enter", lambda: os.path.exists(still) and os.path.getsize(still) > 1000,
                     ANSWER)
    except StepFailed:
        session.shot("still-not-saved")
        raise StepFailed("Enter in the still dialog's name saved no still")
    session.key("Escape")
    session.wait("the still dialog to hide", lambda: dialog not in {wid for wid, _ in session.windows()}, ANSWER)
    strip = session.shot_quiet()
    session.click(*to_screen(view.slot_centre(0)))
    other = steps.wait_for_change(session, strip, picture, "the other scene shown", least=50, limit=ANSWER)
    session.click(*to_screen(view.slot_centre(2)))
    steps.wait_for_change(session, other, picture, "the trimmed scene shown again", least=50, limit=ANSWER)
    again = steps.wait_still(session, picture, "the trimmed scene's picture to hold still")
    # Another player shows the scene now, whose pictures differ a little
    # in every pixel: the picture shown is the nearest of the three.
    distances = [distance(shot, again, video) for shot in around_in]
    nearest = distances.index(min(distances))
    if nearest != 1:
        session.shot("reopened")
        raise StepFailed("the trimmed scene clicked again shows the picture a frame %s its in point (distances %s "
                         "from the pictures before, at and after it)" % (("before", "", "after")[nearest], distances))
    return "the preview showed the trimmed clip's end after the out button, and the in point's picture when the " \
        "trimmed scene was clicked again (distances %s)" % distances


# A song long enough that a play stopped after a second or two is far from
# its end.
LONG_SONG = ("long-song.wav", ["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=12", "-ac", "2"])
# The audio panel's Trim... button, from the panel's corner; in the trim
# dialog, the trimmer's corner from the dialog's, and on the trimmer its
# play and stop buttons and the middle row of its position slider.
AUDIO_TRIM = (530, 17)
TRIMMER = (14, 32)
TRIMMER_PLAY = (125, 17)
TRIMMER_STOP = (160, 17)
TRIMMER_SLIDER = (106, 129, 41)


def trimmer_thumb(shot, corner):
    """Where the trimmer's slider thumb stands, in pixels from the slider's
    left end: the middle of the pixels on its middle row that differ from
    the row's own colour; None when no thumb is seen."""
    left, width, y = TRIMMER_SLIDER
    x0, y0 = corner[0] + left, corner[1] + y
    row = [shot.pixel(x, y0) for x in range(x0, x0 + width)]
    track = max(set(row), key=row.count)
    thumb = [x for x, pixel in enumerate(row) if pixel != track]
    return sum(thumb) / len(thumb) if thumb else None


def trim_stop(session):
    view = State.view
    name, arguments = LONG_SONG
    song = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, song], check=True, timeout=media.TOOL_LIMIT)
    session.drop(State.main, [os.path.join(session.media, "dv.avi")], to_screen(view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: len(steps.scene_slots(session.shot_quiet(), 1)) == 1, ANSWER)
    session.click(*to_screen(view.library_audio_tab()))
    acts.import_into_library(session, song)
    session.click(*to_screen(view.slot_centre(0)))
    screen = acts.Screen(session)
    session.click(*steps.AUDIO_MODE_BUTTON)
    panel = session.wait("the audio panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    x, y = layout.AUDIO_TRACK_LIST
    tracks = (x - 120, y - 40, x + 120, y + 30)
    listed = session.shot_quiet()
    session.drag(to_screen(view.library_item(0)), to_screen(layout.AUDIO_TRACK_LIST))
    steps.wait_for_change(session, listed, tracks, "the song to join the scene's tracks", least=100, limit=ANSWER)
    session.click(*to_screen((x, y + acts.TRACK_ROWS[1])))
    time.sleep(0.5)
    px, py, _, _ = session.geometry(panel)
    screen = acts.Screen(session)
    session.click(px + AUDIO_TRIM[0], py + AUDIO_TRIM[1])
    dialog = screen.wait_new("the trim dialog")
    dx, dy, _, _ = steps.wait_placed(session, dialog, "the trim dialog")
    corner = (dx + TRIMMER[0], dy + TRIMMER[1])
    session.shot("trim-dialog")
    start = session.wait("the trimmer's slider", lambda: trimmer_thumb(session.shot_quiet(), corner), ANSWER)
    session.click(corner[0] + TRIMMER_PLAY[0], corner[1] + TRIMMER_PLAY[1])
    session.wait("the song to play on", lambda: (trimmer_thumb(session.shot_quiet(), corner) or 0) > start + 12, ANSWER)
    session.click(corner[0] + TRIMMER_STOP[0], corner[1] + TRIMMER_STOP[1])
    looks = [trimmer_thumb(session.shot_quiet(), corner)]

    def held():
        time.sleep(1.0)
        looks.append(trimmer_thumb(session.shot_quiet(), corner))
        return looks[-1] if looks[-1] == looks[-2] else None
    try:
        stopped = session.wait("the song to stop at Stop", held, 10)
    except StepFailed:
        session.shot("not-stopped")
        raise StepFailed("the trimmer's Stop did not stop the song: its position ran on")
    session.click(corner[0] + TRIMMER_PLAY[0], corner[1] + TRIMMER_PLAY[1])
    try:
        again = session.wait("the song to play again from its in point",
                             lambda: (lambda at: (at,) if at is not None and at < (start + stopped) / 2 else None)(
                                 trimmer_thumb(session.shot_quiet(), corner)), 10)[0]
    except StepFailed:
        session.shot("not-rewound")
        raise StepFailed("Play after the trimmer's Stop did not start at the in point (the slider stayed at %.0f)" %
                         stopped)
    session.key("Escape")
    screen.wait_gone(dialog, "the trim dialog to close")
    return "the trimmer's Stop stopped the song at %.0f on the slider; Play then started at the in point (%.0f, " \
        "from %.0f)" % (stopped, again, start)


def status_bar_whole(session, screen_size):
    """The main window lies on the screen's work area and covers it; the
    status bar's foot is on the screen."""
    x, y, width, height = steps.wait_placed(session, State.main, "the main window")
    if (x, y, width, height) != (0, 0) + screen_size:
        raise StepFailed("on a %dx%d screen the main window is %dx%d at (%d, %d)" % (screen_size + (width, height, x, y)))
    shot = session.shot("window-%dx%d" % screen_size)
    # The status bar's own colours reach the screen's last row.
    foot = [shot.pixel(column, screen_size[1] - 1) for column in range(0, screen_size[0], 4)]
    if len(set(foot)) < 2:
        raise StepFailed("the screen's last row shows no status bar (one colour)")
    return "%dx%d at (%d, %d)" % (width, height, x, y)


def window_size(session):
    seen = [status_bar_whole(session, layout.SCREEN)]
    session.close()
    layout.SCREEN = (1920, 1080)
    larger = drive.tagged_session(drive.Session, session.program, session.out_dir, session.tag, LIMIT)
    drive.write_settings(larger, SETTINGS)
    larger.start_x()
    larger.start_program()
    steps.find_main(larger)
    try:
        seen.append(status_bar_whole(larger, layout.SCREEN))
    finally:
        larger.close()
    return "the main window fits the work area: " + ", ".join(seen)


def keep_question(session):
    session.wait("the storyboard's scenes on the strip",
                 lambda: songs.scenes_shown(session.shot_quiet(), len(songs.SCENES)) == len(songs.SCENES), ANSWER)
    screen = acts.Screen(session)
    session.click(*clicks.MODE_BUTTONS["cutting room"])
    session.wait("the cutting room's panel", lambda: steps.docked_panel(session, screen.known), ANSWER)
    before = {wid for wid, _ in session.windows()}
    steps.choose_from_file_menu(session, "produce")
    found = session.wait("the produce wizard or a question", lambda: next(
        ((wid, name) for wid, name in session.windows() if wid not in before and name in ("Produce", "Keep the Scene?")),
        None), ANSWER)
    if found[1] != "Produce":
        session.shot("question")
        raise StepFailed("File > Produce Movie... with nothing previewed asked whether to keep a scene")
    session.key("Escape")
    return "with nothing previewed, File > Produce Movie... opened the wizard without the keep question"


KINDS = {"selected-twice": selected_twice, "library-rest": library_rest, "rename-close": rename_close,
         "trim": trim, "trim-frames": trim_frames, "trim-stop": trim_stop, "window-size": window_size, "keep-question": keep_question}
# The screen of each kind, where it is not the drive's.
SCREENS = {"selected-twice": (1920, 1080)}
# The kinds that start on a storyboard given on the command line.
ON_A_STORYBOARD = {"keep-question"}


def run(session, kind):
    layout.SCREEN = SCREENS.get(kind, layout.SCREEN)
    drive.write_settings(session, SETTINGS)
    session.start_x()
    media.make(session.media)
    session.start_program(*([songs.write_storyboard(session.home)] if kind in ON_A_STORYBOARD else []))
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "paths", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
