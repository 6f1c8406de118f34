"""The drive's steps, in order: (name, action, pending reason or None).
An action takes the session, returns a short note, and raises StepFailed
(or Pending, when it finds a part missing at run time). New steps go into
TABLE where they belong on the road."""
import errno
import os
import re
import subprocess
import time

import drive
import layout
import media
import output_steps
from outcome import Pending, StepFailed


class State:
    """What the steps learn and hand on."""
    main = None  # the main window's X id
    view = None  # layout.View of the main window
    origin = (0, 0)  # the view's client origin on the screen
    storyboard = None  # the saved storyboard's path
    started_in = None  # seconds from the start command to the main window
    scenes = 0
    overlap = 0.0  # seconds the storyboard's transitions take off its length


def to_screen(point):
    return point[0] + State.origin[0], point[1] + State.origin[1]


def region_on_screen(rect):
    return layout.offset(rect, *State.origin)


def start_editing(session, settings):
    """The program started on a home folder holding `settings`, on an X
    server of its own, its main window found."""
    drive.write_settings(session, settings)
    session.start_x()
    session.start_program()
    find_main(session)


def find_main(session, found=None):
    """Waits for the main window (`found`: the wait's condition, the main
    window by default) while the program shows its start (the splash, the
    windows it maps), then for it to settle."""
    found = wait_while_shown(session, "the main window", found or session.main_window)
    State.main = found[0]
    settle_origin(session)
    return found


def wait_while_shown(session, what, done, more=lambda: None):
    """Waits for `done` as long as the screen (and `more()`: the sizes of the
    files being written) keeps changing: a long operation shows its
    progress, and each stretch in which nothing changes is bounded."""
    return session.wait_progress(what, done, lambda: (session.screen_digest(), more()))


def sizes(paths):
    """(path, size) of each of the files that exist (one may go meanwhile)."""
    found = []
    for path in sorted(paths):
        try:
            found.append((path, os.path.getsize(path)))
        except OSError:
            pass
    return found


def asked_origin(session, wid):
    """Where the program asked its window's client area to lie: the position
    it gave the window manager plus the frame the manager put round it; None
    when it gave none."""
    text = session.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS", "_NET_FRAME_EXTENTS"], check=False)
    place = re.search(r"(?:user|program) specified location: (-?\d+), (-?\d+)", text)
    frame = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)", text)
    if not place:
        return None
    left, _, top, _ = (int(v) for v in frame.groups()) if frame else (0, 0, 0, 0)
    return int(place.group(1)) + left, int(place.group(2)) + top


def wait_placed(session, wid, what):
    """The geometry of a window once it lies where the program asked and
    three looks agree."""
    looks = []

    def settled():
        looks.append(session.geometry(wid))
        time.sleep(0.2)
        asked = asked_origin(session, wid)
        return (len(looks) >= 3 and looks[-1] == looks[-2] == looks[-3] and
                (asked is None or asked == looks[-1][:2]))
    session.wait("%s to settle where the program placed it" % what, settled, 30)
    return looks[-1]


def settle_origin(session):
    """Reads where the main window lies once it is placed: the window
    manager places a window just mapped its own way and the program then
    moves it where it asked (later on a busy machine), so the position is
    taken once it is the one the program asked for and three looks agree."""
    x, y, width, height = wait_placed(session, State.main, "the main window")
    State.origin = (x, y)
    State.view = layout.View(width, height)


# The reminder's "Remind me at every start" box, from the dialog's corner.
REMINDER_BOX = (21, 89)


def answer_drive_reminder(session, first_start):
    """On a machine without removable drives the first start reminds the user
    that productions and captures stay on the fixed disk; the user clears the
    box that repeats the reminder and answers OK, so later starts ask nothing."""
    reminder = lambda: session.window_titled(lambda n: n == "Removable Drives")
    if not first_start:
        time.sleep(1.0)
        if reminder():
            raise StepFailed("the reminder came back although its box was cleared")
        return
    found = session.wait("the removable drive reminder", reminder, 30)
    x, y, _, _ = session.geometry(found[0])
    session.click(x + REMINDER_BOX[0], y + REMINDER_BOX[1])
    session.wait_focus(found[0], "the reminder")
    session.key("Return")
    session.wait("the reminder to close",
                 lambda: not session.window_titled(lambda n: n == "Removable Drives"), 30)


def colours_in(shot, rect):
    return len(shot.colours(*region_on_screen(rect)))


def difference(a, b, rect):
    """How many pixels of `rect` differ between two screenshots."""
    return screen_difference(a, b, region_on_screen(rect))


def screen_difference(a, b, rect):
    """How many pixels of `rect`, in screen coordinates, differ between two
    screenshots."""
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2) if a.pixel(x, y) != b.pixel(x, y))


def wait_for_change(session, before, rect, what, least=50, limit=None):
    def changed():
        shot = session.shot_quiet()
        return shot if difference(before, shot, rect) >= least else None
    return session.wait(what, changed, limit)


# Steps -------------------------------------------------------------------------------------------
# A region of the main window shows at least this many colours once painted.
PAINTED_COLOURS = 4


def start(session):
    began = time.monotonic()
    session.start_program()
    seen = []

    def main_or_note():
        for wid, name in session.windows():
            if (wid, name) not in seen:
                seen.append((wid, name))
        return session.main_window()

    find_main(session, main_or_note)
    answer_drive_reminder(session, True)
    State.started_in = time.monotonic() - began
    splash = [name for wid, name in seen if wid != State.main]
    # The panels paint after the window settles, later on a busy machine:
    # the screen is judged once each region shows its colours, and a
    # region still thin at the wait's end fails the step.
    looked = {}

    def painted():
        looked["shot"] = session.shot_quiet()
        looked["thin"] = {name: count for name, count in
                          ((name, colours_in(looked["shot"], rect)) for name, rect in State.view.regions().items())
                          if count < PAINTED_COLOURS}
        return not looked["thin"]
    try:
        session.wait("every region of the main window painted", painted)
    except StepFailed as why:
        raise StepFailed("regions drawn with too few colours: %s (%s)" % (looked.get("thin"), why))
    session.shot("start")
    return "main window %dx%d after %.1fs%s" % (State.view.width, State.view.height, State.started_in,
                                                 ", splash seen" if splash else "")


# The clips laid on the strip: a DV AVI with sound and an MPEG-2 program
# stream dropped from the desktop, and a photo brought in through the
# library's import dialog. (A Windows Media clip is no scene: the strip
# refuses it with a message, which the bad-input step checks.)
CLIPS = ("dv.avi", "program.mpg", "photo.jpg")
DROPPED = CLIPS[:2]
IMPORTED = CLIPS[2]
# The storyboard's length: two one-second clips and the photo, whose
# default five seconds the user sets to PHOTO_SECONDS in the cutting room.
PHOTO_SECONDS = 3.0
STORYBOARD_SECONDS = 2.0 + PHOTO_SECONDS


def scene_slots(shot, count):
    """The scene slots of the first `count` that show a picture."""
    return [slot for slot in range(0, 2 * count, 2) if colours_in(shot, cell(slot)) >= 8]


def media_in(session):
    before = session.shot_quiet()
    clips = [os.path.join(session.media, name) for name in DROPPED]
    session.drop(State.main, clips, to_screen(State.view.slot_centre(0)))
    wait_for_change(session, before, State.view.strip(), "the strip to show the dropped clips", least=400)
    wait_while_shown(session, "%d scenes on the strip" % len(DROPPED),
                     lambda: len(scene_slots(session.shot_quiet(), len(DROPPED))) == len(DROPPED))
    State.scenes = len(DROPPED)
    session.shot("media-in")
    return "%d clips dropped on the strip" % len(DROPPED)


def drop_on_strip(session, path, slot):
    """Drops the file `path` on the strip's slot `slot` and waits for the
    cell to show it."""
    before = session.shot_quiet()
    session.drop(State.main, [path], to_screen(State.view.slot_centre(slot)))
    wait_for_change(session, before, cell(slot), "%s on the strip" % os.path.basename(path), least=30)


def library_to_strip(session):
    """The user presses the library's import button, names the photo in the
    open dialog, and drags the library's new item after the strip's scenes."""
    view = State.view
    before = session.shot_quiet()
    import_through_dialog(session, os.path.join(session.media, IMPORTED))
    x, y = view.library_item()
    item = (x - 30, y - 25, x + 30, y + 25)
    wait_for_change(session, before, item, "the library to show the imported photo", least=100)
    session.shot("library-import")
    slot = 2 * State.scenes
    strip = session.shot_quiet()
    session.drag(to_screen(view.library_item()), to_screen(view.slot_centre(slot)))
    wait_for_change(session, strip, cell(slot), "the photo to land on the strip", least=30)
    wait_while_shown(session, "%d scenes on the strip" % len(CLIPS),
                     lambda: len(scene_slots(session.shot_quiet(), len(CLIPS))) == len(CLIPS))
    State.scenes = len(CLIPS)
    session.shot("library-to-strip")
    return "%s imported through the library's dialog and dragged to slot %d" % (IMPORTED, slot)


def import_through_dialog(session, typed):
    """Presses the library's import button, types a path into the open
    dialog and presses Enter."""
    session.click(*to_screen(State.view.library_import()))
    dialog = session.wait("the import dialog", lambda: session.window_titled(lambda name: name == "Open"))
    session.wait_focus(dialog[0], "the import dialog")
    session.type(typed)
    session.key("Return")
    session.wait("the import dialog to close", lambda: not session.window_titled(lambda name: name == "Open"), 30)


def wav_files(folder):
    return {os.path.join(top, name) for top, _, names in os.walk(folder) for name in names
            if name.lower().endswith(".wav")}


def cd_import(session):
    """The user picks a track of the audio CD in drive D: in the import
    dialog; the library rips it into a WAV file on its own thread and shows
    it in its "Audio" tab."""
    view = State.view
    before = wav_files(session.root)
    import_through_dialog(session, "D:\\Track02.cda")
    ripped = wait_while_shown(session, "the ripped track's WAV file", lambda: [
        path for path in wav_files(session.root) - before if os.path.getsize(path) > 44])[0]
    # The rip is done when the file has the whole track; it grows meanwhile.
    expected = 44 + media.CD_TRACK_SECONDS * 44100 * 4
    session.wait_progress("the rip to end", lambda: os.path.getsize(ripped) >= expected, lambda: sizes([ripped]))
    shown = session.shot_quiet()
    session.click(*to_screen(view.library_audio_tab()))
    x, y = view.library_item()
    wait_for_change(session, shown, (x - 30, y - 25, x + 30, y + 25), "the Audio tab to show the ripped track",
                    least=50)
    session.shot("cd-import")
    return "track 2 of the CD in D: ripped to %s (%d bytes)" % (os.path.basename(ripped), os.path.getsize(ripped))


def item_box(index):
    x, y = State.view.library_item(index)
    return x - 30, y - 25, x + 30, y + 25


def wait_item_picture(session, what, limit=30):
    """Waits until the library's first item shows a picture (`what`);
    fails at once when a message box comes instead, with its words."""
    item = item_box(0)

    def shown():
        box = message_box(session)
        if box:
            raise StepFailed("a message came instead of %s: %r" % (what, box_words(session, box[0], "message")))
        return colours_in(session.shot_quiet(), item) >= 8
    session.wait(what, shown, limit)


def more_imports(session):
    """The song and the Windows Media clip go into the library through its
    import dialog: the song beside the ripped track in the "Audio" tab, the
    clip beside the photo in the "Video" tab (the library keeps it, though
    the strip takes no Windows Media clip as a scene)."""
    view = State.view
    for name, tab in (("song.wav", view.library_audio_tab()), ("clip.wmv", view.library_video_tab())):
        session.click(*to_screen(tab))
        time.sleep(1.0)
        before = session.shot_quiet()
        import_through_dialog(session, os.path.join(session.media, name))
        session.click(*to_screen(tab))
        items = item_box(0)[:2] + item_box(1)[2:]
        wait_for_change(session, before, items, "the library to show %s" % name, least=100)
        session.shot("library-" + name.replace(".", "-"))
    return "song.wav in the Audio tab and clip.wmv in the Video tab"


def cell(slot):
    x, y = State.view.slot_centre(slot)
    half = (layout.TRANSITION_WIDTH if slot % 2 else layout.SCENE_WIDTH) // 2
    return x - half + 4, y - 30, x + half - 4, y + 30


def cell_picture(slot):
    """The picture in the middle of a cell, inside the selection's frame."""
    x, y = State.view.slot_centre(slot)
    return x - 10, y - 10, x + 10, y + 10


def difference_between(shot, a, b):
    """How many pixels differ between two equal-sized regions of one shot."""
    (al, at, _, _), (bl, bt, br, bb) = region_on_screen(a), region_on_screen(b)
    return sum(1 for dy in range(0, bb - bt, 2) for dx in range(0, br - bl, 2)
               if shot.pixel(al + dx, at + dy) != shot.pixel(bl + dx, bt + dy))


def strip_drag(session):
    before = session.shot_quiet()
    session.drag(to_screen(State.view.slot_centre(2)), to_screen(State.view.slot_centre(0)))
    wait_for_change(session, before, cell(0), "the dragged scene to land on the first cell", least=30)
    session.shot("strip-drag")
    return "scene 2 dragged before scene 1"


# The overlap the user types for each transition: the first two clips last
# a second each, so that the second transition may overlap what the first
# leaves of the middle clip.
TRANSITION_OVERLAP = "0.5"


def docked_panel(session, known):
    """The panel window a mode docks: a window of its own that was not
    there before, low on the screen."""
    for wid, _ in session.windows():
        if wid in known or wid == State.main:
            continue
        placed = session.geometry(wid, gone=True)
        if placed and placed[1] > layout.SCREEN[1] // 2:
            return wid
    return None


def place_transition(session, panel, slot, name):
    """On the panel's current slot: the catalogue entry `name` double-clicked
    in the library, the overlap typed, Apply pressed; the strip's cell of
    the slot changes."""
    px, py, _, _ = session.geometry(panel)
    picture = layout.offset(layout.TRANSITIONS_PICTURE, px, py)
    shown = session.shot_quiet()
    entry = to_screen(State.view.library_entry(layout.CATALOGUE[name]))
    changed = lambda: screen_difference(shown, session.shot_quiet(), picture) >= 20
    # A new row shows its catalogue picture on the panel (the dissolve is
    # the row a new transition starts with, so its picture stays).
    session.double_click(*entry)
    if name == "dissolve":
        time.sleep(1.0)
    else:
        session.wait("the panel to show the %s" % name, changed)
    overlap = layout.TRANSITIONS_PANEL["overlap"]
    session.click(px + overlap[0], py + overlap[1])
    session.key("End")
    session.key("shift+Home")
    session.type(TRANSITION_OVERLAP)
    before = session.shot_quiet()
    apply = layout.TRANSITIONS_PANEL["apply"]
    session.click(px + apply[0], py + apply[1])
    wait_for_change(session, before, cell(slot), "the strip's cell %d to show the %s" % (slot, name), least=8)
    State.overlap += float(TRANSITION_OVERLAP)
    return session.shot("transitions-" + name)


def transitions(session):
    """The transitions mode on the first transition slot: a dissolve placed
    between the first two scenes from the library's catalogue, then the
    strip's next transition slot chosen and a wipe placed between the next
    two; each is applied from the panel and shows in its strip cell. The
    mode is closed from the panel."""
    view = State.view
    before = session.shot_quiet()
    known = {wid for wid, _ in session.windows()}
    session.click(*to_screen(view.slot_centre(1)))
    time.sleep(0.5)
    session.click(*to_screen(layout.TRANSITIONS_MODE))
    panel = session.wait("the transitions panel", lambda: docked_panel(session, known), 30)
    wait_for_change(session, before, view.library(), "the library to show the transitions catalogue", least=400)
    session.shot("transitions-mode")
    cells = {slot: colours_in(session.shot_quiet(), cell(slot)) for slot in (1, 3)}
    dissolved = place_transition(session, panel, 1, "dissolve")
    # The preview plays the edited transition: the slider's middle shows
    # the dissolve's blend at its midpoint.
    session.click(*to_screen(view.slider(0.5)))
    dissolved = wait_for_change(session, dissolved, view.video_rect(), "the preview to seek into the dissolve",
                                least=100, limit=30)
    session.shot("transitions-dissolve-midpoint")
    # The strip's next transition slot: the dissolve stays at slot 1, and
    # the panel shows the scenes around slot 3.
    px, py, _, _ = session.geometry(panel)
    sides = layout.offset(layout.TRANSITIONS_SIDES, px, py)
    session.click(*to_screen(view.slot_centre(3)))
    session.wait("the panel to show the scenes around slot 3",
                 lambda: screen_difference(dissolved, session.shot_quiet(), sides) >= 50, 30)
    wiped = place_transition(session, panel, 3, "wipe")
    # The cells' pictures (the selection's frame around them moves).
    if difference(dissolved, wiped, cell_picture(1)) > 4:
        raise StepFailed("the dissolve's cell changed when the wipe was placed")
    if difference(before, wiped, cell_picture(1)) < 8 or difference(before, wiped, cell_picture(3)) < 8:
        raise StepFailed("the strip does not show both transitions")
    if difference_between(wiped, cell_picture(1), cell_picture(3)) < 8:
        raise StepFailed("the dissolve and the wipe show the same picture")
    px, py, _, _ = session.geometry(panel)
    close = layout.TRANSITIONS_PANEL["close"]
    session.click(px + close[0], py + close[1])
    session.wait("the transitions panel to close", lambda: panel not in {wid for wid, _ in session.windows()}, 30)
    return "a dissolve at slot 1 and a wipe at slot 3 (cells of %d and %d colours before), overlaps of %ss" % (
        cells[1], cells[3], TRANSITION_OVERLAP)


def transport(session):
    view = State.view
    video = view.video_rect()
    # The preview shows the clicked scene once its player is built: the
    # picture is waited for before the transport is used.
    session.click(*to_screen(view.slot_centre(0)))
    session.wait("the preview to show the clicked scene", lambda: colours_in(session.shot_quiet(), video) >= 8)
    before = session.shot_quiet()
    session.click(*to_screen(view.transport("play")))
    wait_for_change(session, before, video, "the preview to play", least=200)
    session.click(*to_screen(view.transport("pause")))
    wait_still(session, video, "the paused preview to hold still")
    paused = session.shot("preview-paused")
    # The pause lands wherever the playing had got to (hardly past the start
    # on a loaded machine): the seek goes to the other half of the clip, so
    # that it must change the picture.
    where = slider_position(paused)
    session.click(*to_screen(view.slider(0.85 if where is not None and where < 0.5 else 0.15)))
    wait_for_change(session, paused, video, "the preview to seek", least=100)
    wait_still(session, video, "the sought picture to hold still")
    sought = session.shot("preview-seek")
    session.click(*to_screen(view.transport("next")))
    wait_for_change(session, sought, video, "the preview to step a frame", least=20)
    session.shot("preview-step")
    return "play, pause, seek and step change the preview"


def wait_still(session, rect, what):
    """Waits until the picture in `rect` holds still (the same in two looks
    half a second apart) and returns the last look."""
    looks = [session.shot_quiet()]

    def still():
        time.sleep(0.5)
        looks.append(session.shot_quiet())
        return looks[-1] if difference(looks[-2], looks[-1], rect) == 0 else None
    return session.wait(what, still)


def slider_position(shot):
    """Where the preview slider's thumb stands, from 0 to 1: the middle of
    the pixels on the slider's middle row that differ from the row's own
    colour. None when no thumb is seen."""
    (left, y), (right, _) = to_screen(State.view.slider(0)), to_screen(State.view.slider(1))
    row = [shot.pixel(x, y) for x in range(left, right + 1)]
    track = max(set(row), key=row.count)
    thumb = [x for x, pixel in zip(range(left, right + 1), row) if pixel != track]
    if not thumb or right <= left:
        return None
    return (sum(thumb) / len(thumb) - left) / (right - left)


def save_dialog(session):
    """The storyboard's save dialog once it shows: (window, title)."""
    return session.wait("the save dialog", lambda: session.window_titled(
        lambda name: "Save" in name and not name.startswith("Kestrelon - ")))


def give_file_name(session, dialog, path):
    """Types `path` into the file dialog `dialog`, which has the focus, and
    presses Return: the dialog takes it and closes."""
    known = {wid for wid, _ in session.windows()}
    session.wait_focus(dialog, "the save dialog")
    session.key("ctrl+a")
    session.type(path)
    session.key("Return")

    def outcome():
        if dialog not in {wid for wid, _ in session.windows()}:
            return "closed"
        if any(wid not in known and "Save" in name for wid, name in session.windows()):
            return "refused"
        return None
    if session.wait("the save dialog to take the name", outcome) != "closed":
        raise session.failure("the save dialog refused the name typed, %s" % path)


def save(session):
    State.storyboard = os.path.join(session.home, "First movie.SBD")
    session.key("ctrl+s")
    dialog = save_dialog(session)
    session.shot("save-dialog")
    give_file_name(session, dialog[0], State.storyboard)
    session.wait("the storyboard file", lambda: os.path.exists(State.storyboard) and os.path.getsize(State.storyboard))
    session.wait("the title naming the storyboard", lambda: session.window_titled(lambda n: "First movie" in n))
    # The document holds what the strip shows, and the song applied in the
    # audio mode.
    text = open(State.storyboard, errors="replace").read()
    scenes = len(re.findall(r"^ItemType=Scene\s*$", text, re.M))
    if scenes != State.scenes:
        raise StepFailed("the saved storyboard holds %d scenes; the strip shows %d" % (scenes, State.scenes))
    if "song.wav" not in text:
        raise StepFailed("the song applied in the audio mode is not in the saved storyboard")
    return "saved %s (%d bytes)" % (os.path.basename(State.storyboard), os.path.getsize(State.storyboard))


def click_main_caption(session):
    """The window manager's keys act on the window that has the focus (a
    docked panel may have it): the user clicks the main window's caption
    first."""
    x, y, width, _ = session.geometry(State.main)
    session.click(x + width // 2, y + layout.CAPTION_CLOSE[1])
    session.wait_focus(State.main, "the main window")


def close_from_window_manager(session):
    """Closes the main window as the window manager's close does (openbox's
    close key, which sends the window the close request): no question may
    come, and the program ends with status 0."""
    click_main_caption(session)
    session.key("alt+F4")
    status = session.end_program()
    if status != 0:
        raise StepFailed("the program ended with status %d" % status)
    return "closed by the window manager, status 0"


def close_by_its_button(session):
    """Closes the main window by the close button of its own caption."""
    x, y, width, _ = session.geometry(State.main)
    session.click(x + width - layout.CAPTION_CLOSE[0], y + layout.CAPTION_CLOSE[1])
    status = session.end_program()
    if status != 0:
        raise StepFailed("the program ended with status %d" % status)


def open_tab_menu(session, index):
    """Opens the tool bar's menu tab `index` with one click; returns the
    menu's window."""
    known = {wid for wid, _ in session.windows()}
    menu = lambda: next((wid for wid, _ in session.windows() if wid not in known), None)
    session.click(*to_screen(State.view.tab(index)))
    return session.wait("the menu of the tool bar's tab %d" % index, menu)


def choose_from_file_menu(session, item):
    menu = open_tab_menu(session, 0)
    session.shot("file-menu")
    x, y, _, _ = session.geometry(menu)
    session.click(x + 60, y + layout.FILE_MENU_ITEM[item])


def reopen(session):
    close_from_window_manager(session)
    session.start_program()
    find_main(session)
    answer_drive_reminder(session, False)
    choose_from_file_menu(session, "recent")
    session.wait("the storyboard reopened from the recent files",
                 lambda: session.window_titled(lambda n: "First movie" in n))
    session.wait("the reopened storyboard's %d scenes" % State.scenes,
                 lambda: len(scene_slots(session.shot_quiet(), State.scenes)) == State.scenes)
    session.shot("reopened")
    return "reopened from the recent files with its %d scenes" % State.scenes


# The wizard's templates by kind: the entry of its "Show" list (0 all, 1 AVI,
# 2 MPEG, 3 Windows Media) and the template's first letters, typed into the
# template list to choose it.
TEMPLATES = {
    "mpeg2": (2, "MPEG-2", "mpg"),
    "dv": (1, "DV (PAL)", "avi"),
    "mjpeg": (1, "Motion-JPEG", "avi"),
    # Of all templates (the "Show" list's first entry), the third.
    "dv-ntsc": (0, 2, "avi"),
}


def wizard_with_output(session, output, show=None, template=None):
    """Opens the produce wizard from the File tab, picks the template (when
    given: its "Show" entry and first letters) and names the output file on
    the output page. Returns the wizard's window and its corner."""
    before = {wid for wid, _ in session.windows()}
    choose_from_file_menu(session, "produce")
    wizard = session.wait("the produce wizard", lambda: next(
        (wid for wid, name in session.windows() if wid not in before and name == "Produce"), None))
    if template is not None:
        # The "Show" list has the focus: pick the kind, then the template, by
        # its first letter or (a number) its place in the list.
        session.wait_focus(wizard, "the produce wizard")
        session.key("Home")
        for _ in range(show):
            session.key("Down")
        session.key("Tab")
        if isinstance(template, int):
            session.key("Home")
            for _ in range(template):
                session.key("Down")
        else:
            session.type(template[:1])
        session.shot("produce-template")
    x, y, _, _ = session.geometry(wizard)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    # The output page: the file name replaces the proposed one.
    time.sleep(1)
    session.click(x + layout.WIZARD_FILE_NAME[0], y + layout.WIZARD_FILE_NAME[1])
    session.key("End")
    session.key("shift+Home")
    session.type(output)
    return wizard, x, y


def movie_path(session, kind):
    """Where `produce` writes the movie of a template of `kind`."""
    return os.path.join(session.home, "movie-%s.%s" % (kind, TEMPLATES[kind][2]))


def produce(session, kind, seconds=None, limit=None, aspect="4:3", output=None):
    """Produces the storyboard through the wizard with a template of `kind`
    (into `output`, else movie_path); returns the outside clients' summary of the file,
    which lasts `seconds` (the drive's storyboard when not given). With
    `limit`, the production ends within that many seconds (scaled for a
    busy machine) of its start, whatever progress it shows. The movie is
    shown at `aspect` (None: any)."""
    show, template, _ = TEMPLATES[kind]
    output = output or movie_path(session, kind)
    wizard, x, y = wizard_with_output(session, output, show, template)
    session.shot("produce-output-" + kind)
    started = time.monotonic()
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()})
    # The production shows its progress (its window's bar, the growing file).
    def ended():
        if limit is not None and time.monotonic() - started > drive.scaled(limit):
            raise StepFailed("the production has not ended %ds after its start" % drive.scaled(limit))
        main = session.main_window()
        return os.path.exists(output) and main and not any(n for _, n in session.windows() if n != main[1])
    wait_while_shown(session, "the production to end", ended, lambda: sizes([output]))
    took = time.monotonic() - started
    session.shot("produced-" + kind)
    try:
        summary = media.judge(output, STORYBOARD_SECONDS - State.overlap if seconds is None else seconds, aspect)
    except ValueError as why:
        raise StepFailed(str(why))
    return "%s in %.1fs" % (summary, took)


def produce_mpeg2(session):
    return produce(session, "mpeg2")


def produce_dv(session):
    return produce(session, "dv")


def produce_mjpeg(session):
    return produce(session, "mjpeg")


def message_box(session):
    return session.window_titled(lambda name: name == "Kestrelon")


# A message box's words, read from the screen. Its picture is enlarged this
# many times before it is read: the reader takes the dialog font's small
# letters badly at their own size. The words lie right of the box's icon,
# below its caption and above its button: only they are read (pixels from
# the box's edges).
WORDS_ENLARGED = 4
WORDS_LEFT, WORDS_TOP, WORDS_BOTTOM = 64, 20, 40


def enlarged(shot, times):
    rows = []
    for y in range(shot.height):
        row = [p for p in shot.pixels[y * shot.width:(y + 1) * shot.width] for _ in range(times)]
        rows.extend([row] * times)
    return type(shot)(shot.width * times, shot.height * times, [p for row in rows for p in row])


def box_words(session, wid, name):
    """The words the message box `wid` shows, read from the screen; their
    enlarged picture is kept as ui-<the session's tag>-<name>.png."""
    x, y, width, height = session.geometry(wid)
    return words_in(session, (x + WORDS_LEFT, y + WORDS_TOP, x + width - 4, y + height - WORDS_BOTTOM), name)


def words_in(session, rect, name, times=WORDS_ENLARGED):
    """The words shown in `rect` (screen coordinates), read from the screen
    enlarged `times` times; their enlarged picture is kept as
    ui-<the session's tag>-<name>.png."""
    picture = enlarged(session.shot_quiet().crop(*rect), times)
    path = os.path.join(session.out_dir, "ui-%s-%s.png" % (session.tag, name))
    picture.save_png(path)
    # One thread: the reader's own threads crawl on a busy machine.
    done = subprocess.run(["tesseract", path, "-", "--psm", "6"], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    if done.returncode != 0:
        raise StepFailed("tesseract cannot read the picture: %s" % done.stderr.strip())
    return " ".join(done.stdout.split())


def distance(a, b):
    """The number of letters put in, left out or changed from `a` to `b`."""
    row = list(range(len(b) + 1))
    for i, letter in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, other in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (letter != other))
    return row[-1]


def names(words, name):
    """Whether `words` hold `name`, one letter misread at most (the reader
    takes an "o" of the dialog font for an "a" now and then)."""
    return any(distance(words[start:start + length], name) <= 1
               for length in (len(name) - 1, len(name), len(name) + 1)
               for start in range(len(words) - length + 1))


def says(words, phrase):
    """Whether `words` hold `phrase`, one letter in ten misread at most (the
    reader takes the dialog font's "K" for an "R" now and then)."""
    slack = max(1, len(phrase) // 10)
    return any(distance(words[start:start + length], phrase) <= slack
               for length in range(len(phrase) - slack, len(phrase) + slack + 1)
               for start in range(len(words) - length + 1))


def judge_words(words, phrases, name):
    """What is wrong with the words of a message read from the screen: each
    of `phrases` they do not say, and the file `name` when they do not name
    it. Spaces are left out of both: the reader may lose one between words,
    and a long name may be broken over lines."""
    compact = re.sub(r"\s+", "", words)
    problems = ["the words do not say %r" % phrase for phrase in phrases if not says(compact, phrase.replace(" ", ""))]
    if not names(compact, name):
        problems.append("the words do not name %s" % name)
    return problems


def answer_box(session, box, what):
    """Enter at the box `box` (`what`) once it has the keyboard focus; the
    main window once the box has gone, looked for anew (a window listing
    made while the box goes away can miss every window)."""
    session.wait_focus(box, what)
    session.key("Return")
    session.wait("%s to close" % what, lambda: box not in {wid for wid, _ in session.windows()})
    return session.wait("the main window after %s" % what, session.main_window)[0]


def bad_input(session):
    """Files the strip cannot take (a Windows Media clip, a text file named
    as a clip), and an output file in a folder that cannot be: each gives its
    message, nothing is added and the program goes on."""
    notes = []
    for name in ("clip.wmv", "notes.avi"):
        before = session.shot_quiet()
        session.drop(State.main, [os.path.join(session.media, name)], to_screen(State.view.slot_centre(0)))
        answer_message(session, "the message about the dropped " + name)
        after = session.shot_quiet()
        if difference(before, after, State.view.strip()) > 40:
            raise StepFailed("the strip changed after %s was refused" % name)
        notes.append(name)
    notes.extend(library_refusals(session))
    # An output file where no file can be: the page says so and stays.
    blocker = os.path.join(session.home, "not-a-folder")
    with open(blocker, "w") as text:
        text.write("a file, not a folder\n")
    wizard, x, y = wizard_with_output(session, os.path.join(blocker, "movie.mpg"))
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    answer_message(session, "the message about the output file")
    if wizard not in {wid for wid, _ in session.windows()}:
        raise StepFailed("the wizard closed after refusing the output file")
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()})
    notes.append("an output file under a file")
    notes.append(full_disk(session))
    return "refused with a message: " + ", ".join(notes)


# The library's icon rows lie this far apart.
LIBRARY_ROW = 90


def answer_message(session, what):
    """Waits for the program's message, takes its picture and answers it
    with Enter."""
    box = session.wait(what, lambda: message_box(session))
    session.shot(what.replace(" ", "-"))
    session.wait_focus(box[0], "the message")
    session.key("Return")
    session.wait("the message to close", lambda: not message_box(session))


def windows_media_item(session):
    """The library item (of the first two of the "Video" tab) showing the
    Windows Media clip: its picture's top band is red at the right."""
    shot = session.shot_quiet()
    for index in (0, 1):
        x, y = to_screen(State.view.library_item(index))
        colour = shot.pixel(x + 30, y - 20)
        if (colour >> 16) > 180 and (colour >> 8 & 0xFF) < 80 and (colour & 0xFF) < 80:
            return index
    raise session.failure("no library item shows the Windows Media clip")


def library_refusals(session):
    """The Windows Media clip dragged from the library onto the strip, and a
    text file named as a clip chosen in the library's import dialog: each is
    named in a message, and neither the strip nor the library changes."""
    view = State.view
    session.click(*to_screen(view.library_video_tab()))
    time.sleep(1.0)
    before = session.shot_quiet()
    session.drag(to_screen(view.library_item(windows_media_item(session))), to_screen(view.slot_centre(0)))
    answer_message(session, "the message about the dragged Windows Media clip")
    if difference(before, session.shot_quiet(), view.strip()) > 40:
        raise StepFailed("the strip changed after the Windows Media clip was refused")
    listed = session.shot_quiet()
    import_through_dialog(session, os.path.join(session.media, "notes.avi"))
    answer_message(session, "the message about the imported text file")
    # A new item would take a place in the first two rows, and the selection.
    left, top, _, _ = item_box(0)
    _, _, right, bottom = item_box(4)
    if difference(listed, session.shot_quiet(), (left, top, right, bottom + LIBRARY_ROW)) > 40:
        raise StepFailed("the library listed the text file")
    return ["clip.wmv dragged from the library", "notes.avi through the import dialog"]


def fill_disk(path):
    """Writes the file `path` until its disk is full."""
    filler = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        while os.write(filler, b"\0" * 65536):
            pass
    except OSError as why:
        if why.errno != errno.ENOSPC:
            raise
    finally:
        os.close(filler)


def full_disk(session):
    """A production onto a disk that fills: a small file system mounted for
    the drive (when this machine lets the drive mount one) takes the
    MPEG-2 movie until it is full. The program says so, leaves no file there,
    and the saved storyboard stays as it was."""
    small = os.path.join(session.root, "small-disk")
    os.makedirs(small)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        return "a full disk not tried (no small file system can be mounted here: %s)" % mounted.stderr.strip()
    try:
        saved = open(State.storyboard, "rb").read()
        show, template, extension = TEMPLATES["mpeg2"]
        output = os.path.join(small, "movie." + extension)
        wizard, x, y = wizard_with_output(session, output, show, template)
        session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
        # First the question whether to go on with so little room (yes),
        # then the message that the movie could not be written.
        for what, title in (("the question about the little free space", "Kestrelon"),
                            ("the message about the full disk", "Produce")):
            box = wait_while_shown(session, what, lambda: session.window_titled(lambda name: name == title),
                                   lambda: sizes(os.path.join(small, name) for name in os.listdir(small)))
            session.shot("full-disk")
            session.wait_focus(box[0], "the message")
            session.key("Return")
            session.wait("the message to close", lambda: not session.window_titled(lambda name: name == title))
        try:
            session.wait("the full disk to be left empty", lambda: not os.listdir(small), 30)
        except StepFailed:
            raise session.failure("the full disk keeps %s" % os.listdir(small))
        if open(State.storyboard, "rb").read() != saved:
            raise StepFailed("the saved storyboard changed")
        return "a disk that filled during the production"
    finally:
        subprocess.run(["umount", "-l", small], capture_output=True)


def finish(session):
    """Closed from the window manager's close button: no question, status 0,
    no temporary files left."""
    leftovers_before = set(os.listdir(session.tmp))
    note = close_from_window_manager(session)
    left = sorted(set(os.listdir(session.tmp)) - {"Kestrelon.log"})
    if left:
        raise StepFailed("temporary files left behind: %s" % left)
    return note + (", temp folder clean" if not leftovers_before - {"Kestrelon.log"} else "")



def cutting_room(session):
    """The user selects the photo's scene and opens the cutting room from
    the mode buttons: its panel docks under the preview with the still's
    length, which the user types and applies."""
    view = State.view
    photo = 2 * (len(CLIPS) - 1)
    session.click(*to_screen(view.slot_centre(photo)))
    time.sleep(1.0)
    known = {wid for wid, _ in session.windows()}
    before = session.shot_quiet()
    session.click(*to_screen(layout.CUTTING_ROOM_BUTTON))
    session.wait("the cutting room to dock", lambda: docked_panel(session, known) is not None, 30)
    panel = docked_panel(session, known)
    time.sleep(1.0)
    px, py, _, _ = session.geometry(panel)
    length = layout.CUTTING_ROOM_PANEL["length"]
    session.click(px + length[0], py + length[1])
    session.key("End")
    session.key("shift+Home")
    session.type("%g" % PHOTO_SECONDS)
    session.key("Tab")
    apply = layout.CUTTING_ROOM_PANEL["apply"]
    session.click(px + apply[0], py + apply[1])
    time.sleep(1.0)
    shot = session.shot("cutting-room")
    changed = sum(1 for x in range(0, layout.SCREEN[0], 8) for y in range(0, layout.SCREEN[1], 8)
                  if shot.pixel(x, y) != before.pixel(x, y))
    close = layout.CUTTING_ROOM_PANEL["close"]
    session.click(px + close[0], py + close[1])
    session.wait("the cutting room to close", lambda: panel not in {wid for wid, _ in session.windows()}, 30)
    return "the photo's length set to %g s and applied (%d points changed)" % (PHOTO_SECONDS, changed)

# The audio mode's button on the mode column (screen coordinates).
AUDIO_MODE_BUTTON = (33, 380)


def audio_mode(session):
    """The photo's scene, left in the preview by the cutting room, then the
    audio mode: its panel docks, the song from the library becomes a track
    of the scene, Apply puts it into the storyboard (on the photo's own slot,
    not as a second copy of it), and play runs the mix."""
    view = State.view
    video = view.video_rect()
    session.wait("the preview to show the photo's scene", lambda: colours_in(session.shot_quiet(), video) >= 8)
    session.shot("audio-previewed")
    before = session.shot_quiet()
    whole = (0, 0, min(view.width, layout.SCREEN[0] - State.origin[0]),
             min(view.height, layout.SCREEN[1] - State.origin[1]))
    session.click(*AUDIO_MODE_BUTTON)
    wait_for_change(session, before, whole, "the audio panel to dock", least=2000)
    time.sleep(1.5)
    docked = session.shot("audio-mode")
    # The song from the library's "Audio" tab onto the panel's track list:
    # it becomes a track of the scene, which Apply keeps.
    session.click(*to_screen(view.library_audio_tab()))
    time.sleep(1.0)
    x, y = layout.AUDIO_TRACK_LIST
    tracks = (x - 120, y - 40, x + 120, y + 30)
    listed = session.shot_quiet()
    session.drag(to_screen(view.library_item(1)), to_screen(layout.AUDIO_TRACK_LIST))
    wait_for_change(session, listed, tracks, "the song to join the scene's tracks", least=100)
    session.shot("audio-song")
    session.click(*to_screen(layout.AUDIO_APPLY))
    time.sleep(1.0)
    session.click(*to_screen(view.transport("play")))
    time.sleep(0.6)
    session.shot("audio-playing")
    session.click(*to_screen(view.transport("stop")))
    return "the audio panel docked (%d pixels changed), the song put on a track and applied; play pressed" % \
        difference(before, docked, whole)


TABLE = [
    ("start", start, None),
    ("media-in", media_in, None),
    ("library-to-strip", library_to_strip, None),
    ("cd-import", cd_import, None),
    ("more-imports", more_imports, None),
    ("strip-drag", strip_drag, None),
    ("transitions", transitions, None),
    ("preview-transport", transport, None),
    ("cutting-room", cutting_room, None),
    ("audio-mode", audio_mode, None),
    ("save", save, None),
    ("reopen-recent", reopen, None),
    ("produce-mpeg2", produce_mpeg2, None),
    ("produce-dv", produce_dv, None),
    ("produce-mjpeg", produce_mjpeg, None),
    ("bad-input", bad_input, None),
    ("video-output", output_steps.video_output, None),
    ("close", finish, None),
]


def quick_double_click(session, point):
    """A person's double-click: two presses a tenth of a second apart, made
    the moment the hand lands, whatever the program is doing."""
    session.pointer.move(*point)
    for _ in range(2):
        session.pointer.button(1, True)
        time.sleep(0.03)
        session.pointer.button(1, False)
        time.sleep(0.06)
