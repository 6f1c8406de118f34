#!/usr/bin/env python3
"""What the preview shows the moment it is given a scene, at every size,
driven by a user under Xvfb with the openbox window manager on the
smallest screen the program takes (1024 x 768), judged on the pixels of the
screen. The clips' first pictures have a colour of their own (the rest of
each clip another), so the picture tells whether it is the first.

The kinds:

  sizes-small, sizes-large
      each preview size the Options page offers on this screen, chosen in
      View > Options > Preview (the small ones; the framed ones, then back
      to 320 x 240): a DV scene clicked on the strip shows its first
      picture over the whole picture area of that size and its length
      under it, and the transport lies in the preview with no black block
      beside it
  restart
      the same at 352 x 240, chosen, and after a restart
  double-click
      a DV, an MPEG-2 and a Motion-JPEG scene double-clicked each show
      their first picture and their length
  clip-sizes-small, clip-sizes-large, clip-sizes-lying
      scenes of clips of every picture size a user may bring (1 x 1, odd
      sizes, 176 x 144 up to 1920 x 1080, the 640 x 480 clips whose
      pictures once ended the program as they were shown, and clips whose
      AVI headers claim another size than their pictures), double-clicked
      each: each shows its first picture and its length, and the program
      lives on
  short-screen-pal, short-screen-vga
      on a screen 768 pixels high but wider than 1024 (1366 x 768 and
      1280 x 768), with a larger preview size kept from a taller screen
      (720 x 576, 640 x 480): the preview is made as large as fits above
      the mode panels' band, a clicked DV scene shows its first picture and
      its length under it, and the last size the Options page offers is
      that one again
  produced
      after a production the preview shows the new movie's first picture
      and its length
  pause-storyboard, pause-audio
      the picture paused in a run of the strip's scenes (the storyboard
      player), and in the audio mode, is the picture of the time in the
      time box: a frame on and a frame back bring the same time and must
      bring the same picture
  context-menu
      the preview's menu, opened by a right click on the shown scene's
      picture and by the small button at the top right of the preview:
      its Cutting Room item opens the cutting room, its Options... item
      the options sheet
  loop
      a clip shown with the loop button on plays on from its start when it
      reaches its end: long after its end its picture still moves
  drop-on-clip
      while the preview shows a clip, a clip dragged from the library onto
      its picture is shown instead, and a sound dragged from the library's
      sound tab onto it opens the audio mode

usage: preview.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-preview-<kind>-*.png, with the program's output.
"""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer of the program at most.
LIMIT = 280
ANSWER = 30

# No reminder about removable drives. The storyboard plays at the slowest
# pacing the Options page offers (15 pictures a second): a clock that steps
# by whole ticks, so that a pause always lands past the picture the last
# tick drew.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000

[Software\\QOR\\KESTRELO\\Preview Options]
"StoryBoardRate"=dword:00000000
'''

# The clips, made with ffmpeg: name -> (first picture's colour, the other
# pictures' colour, seconds, codec arguments). Each length is its own, so
# the length shown tells the clips apart too.
DV = ["-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"]
CLIPS = {
    "first-blue.avi": ("blue", "yellow", 2, DV),
    "first-red.avi": ("red", "green", 3, DV),
    "first-green.mpg": ("green", "blue", 4, ["-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "mp2", "-f", "vob"]),
    "first-yellow.avi": ("yellow", "red", 5, ["-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"]),
}
MJPEG = ["-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"]
MPEG4 = ["-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le"]
# Clips of other picture sizes, each with a length of its own within its
# table: name -> (first picture's colour, the other pictures' colour,
# seconds, codec arguments); their sizes and what their headers claim
# are in SIZES.
SIZED_CLIPS = {
    "one-pixel.avi": ("blue", "yellow", 2, MJPEG + ["-pix_fmt", "yuvj444p"]),
    "three-by-two.avi": ("red", "green", 3, ["-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"]),
    "odd-175x143.avi": ("green", "blue", 4, MJPEG),
    "qcif.avi": ("yellow", "red", 5, MPEG4),
    "cif.avi": ("blue", "green", 6, MJPEG),
    "vga.avi": ("blue", "yellow", 2, MJPEG),
    "vga-422.avi": ("red", "green", 3, MJPEG + ["-pix_fmt", "yuvj422p"]),
    "wide-640x360.avi": ("green", "blue", 4, MPEG4),
    "hd-720.avi": ("yellow", "red", 5, MJPEG),
    "hd-1080.avi": ("blue", "green", 6, MPEG4),
    "claims-8192.avi": ("blue", "yellow", 2, MJPEG),
    "claims-upside-down.avi": ("red", "green", 3, MJPEG),
    "pal-square.avi": ("green", "blue", 4, MJPEG),
    "sxga-1280x960.avi": ("yellow", "red", 5, MPEG4),
}
# name -> (the pictures' width and height, the width and height its AVI
# headers claim instead, or None). A negative height claims rows top-down.
SIZES = {
    "one-pixel.avi": ((1, 1), None), "three-by-two.avi": ((3, 2), None), "odd-175x143.avi": ((175, 143), None),
    "qcif.avi": ((176, 144), None), "cif.avi": ((352, 288), None), "vga.avi": ((640, 480), None),
    "vga-422.avi": ((640, 480), None), "wide-640x360.avi": ((640, 360), None), "hd-720.avi": ((1280, 720), None),
    "hd-1080.avi": ((1920, 1080), None), "claims-8192.avi": ((320, 240), (8192, 8192)),
    "claims-upside-down.avi": ((320, 240), (720, -576)), "pal-square.avi": ((768, 576), None),
    "sxga-1280x960.avi": ((1280, 960), None),
}
CLIPS.update(SIZED_CLIPS)
# The tables of the sized cases, a strip's worth each.
SIZE_TABLES = {
    "clip-sizes-small": ["one-pixel.avi", "three-by-two.avi", "odd-175x143.avi", "qcif.avi", "cif.avi"],
    "clip-sizes-large": ["vga.avi", "vga-422.avi", "wide-640x360.avi", "hd-720.avi", "hd-1080.avi"],
    "clip-sizes-lying": ["claims-8192.avi", "claims-upside-down.avi", "pal-square.avi", "sxga-1280x960.avi"],
}
COLOURS = {"blue": (0, 0, 255), "yellow": (255, 255, 0), "red": (255, 0, 0), "green": (0, 255, 0)}
# A clip whose every picture differs from the one before (moving shapes
# and a frame counter), with its sound, long enough that a pause lands
# inside it however slowly a loaded machine shows that it plays.
FRAMES = ("frames.avi", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=30",
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30",
                         "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"])

# The DV clips clicked on the strip, at its first two scene slots.
CLICKED = ["first-blue.avi", "first-red.avi"]
# The preview sizes the Options page offers on a screen 1024 pixels wide
# (its rows, from the first), and the size a new user starts with.
OFFERED = [(160, 120), (176, 120), (176, 144), (192, 144), (320, 240), (352, 240), (352, 288),
           (360, 240), (360, 288), (384, 288)]
DEFAULT_SIZE = 4
# Every size of the program's table: the offered ones, then those a wider
# screen offers.
ALL_SIZES = OFFERED + [(640, 480), (720, 480), (720, 576)]
# The size the issue of a restart is tried at.
RESTART_SIZE = 5
# The first sizes show their picture in the middle of the 320 x 240 skin;
# the others in a frame 70 x 40 larger than the picture, at (21, 21).
SKIN_SIZE = (320, 240)
FRAMED_FROM = 5
FRAME_EXTRA = (70, 40)
PICTURE_ORIGIN = 21
# The video panel lies 3 pixels below the preview area's top.
PANEL_TOP = 3

# The View tab's menu: its last item ("Options...") this far above the
# menu's bottom edge. The options sheet, from its corner: the "Preview"
# tab and OK.
OPTIONS_FROM_BOTTOM = 13
PREVIEW_TAB = (100, 46)
OPTIONS_OK = (388, 362)

# The transport, from its corner: the time box and the length under it
# (the text at the left of its box), and the width of its skin.
TIME_BOX = (32, 38, 98, 52)
LENGTH_BOX = (32, 63, 110, 79)
TRANSPORT_SKIN = (390, 112)
# More near-black pixels than this in the transport's band of the
# preview make a black block (the skin has a few dark ones).
BLACK_BLOCK = 400

# The colour mode's and the audio mode's buttons on the mode column
# (screen coordinates).
AUDIO_MODE = steps.AUDIO_MODE_BUTTON


class SizedView(layout.View):
    """The editing view's layout with the preview at size `index` of the
    size table: the preview area is as large as the video panel of that
    size, and the transport is centred under it."""

    def __init__(self, width, height, index):
        super().__init__(width, height)
        self.index = index
        picture = ALL_SIZES[index]
        if index < FRAMED_FROM:
            self.video = layout.PLAYER
            area = SKIN_SIZE
        else:
            self.video = (picture[0] + FRAME_EXTRA[0], picture[1] + FRAME_EXTRA[1])
            area = picture
        self.preview_left = width - (self.video[0] + layout.PREVIEW_RIGHT_INSET)
        # The picture: centred in the area when smaller (a pixel lower).
        left, top, _, _ = self.preview()
        x = left + PICTURE_ORIGIN + (area[0] - picture[0]) // 2
        y = top + PANEL_TOP + PICTURE_ORIGIN + (1 + (area[1] - picture[1]) // 2 if picture[0] < area[0] else 0)
        self.picture = (x, y, x + picture[0], y + picture[1])

    def transport_box(self, box):
        return layout.offset(box, *self.transport_origin())


def make_clips(session, names):
    """Makes the clips `names` of CLIPS, at 720 x 576 unless SIZES says
    otherwise."""
    for name in names:
        first, rest, seconds, codec = CLIPS[name]
        (width, height), claimed = SIZES.get(name, ((720, 576), None))
        # The colour source makes pictures of 16 x 16 and more.
        made = (max(width, 16), max(height, 16))
        source = ("color=c=%s:s=%dx%d:r=25:d=%d,drawbox=x=0:y=0:w=iw:h=ih:color=%s:t=fill:enable='eq(n\\,0)'" %
                  (hex_colour(rest), made[0], made[1], seconds, hex_colour(first)))
        if made != (width, height):
            source += ",scale=%d:%d" % (width, height)
        make(session, name, ["-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=48000:duration=%d" % seconds, *codec])
        if claimed:
            claim_size(os.path.join(session.media, name), *claimed)


def claim_size(path, width, height):
    """Makes the AVI at `path` claim `width` x `height` in its main header
    and its video stream's format, its pictures left as they are."""
    with open(path, "rb") as clip:
        data = bytearray(clip.read())
    main_header = data.find(b"avih")
    stream_format = data.find(b"strf")
    if main_header < 0 or stream_format < 0:
        raise StepFailed("ffmpeg wrote no AVI headers to change in %s" % path)
    # dwWidth and dwHeight follow eight other fields; biWidth and biHeight
    # follow biSize.
    struct.pack_into("<ii", data, main_header + 8 + 32, width, height)
    struct.pack_into("<ii", data, stream_format + 8 + 4, width, height)
    with open(path, "wb") as clip:
        clip.write(data)


def hex_colour(name):
    return "0x%02X%02X%02X" % COLOURS[name]


def make(session, name, arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, os.path.join(session.media, name)], check=True,
                   timeout=media.TOOL_LIMIT)


def colour_name(pixel):
    """The name of the clips' colour nearest the pixel, or None when none is
    near (a black or grey picture, the skin)."""
    rgb = ((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255)
    name, colour = min(COLOURS.items(), key=lambda item: sum((a - b) ** 2 for a, b in zip(item[1], rgb)))
    return name if sum((a - b) ** 2 for a, b in zip(colour, rgb)) < 3 * 70 ** 2 else None


def picture_colours(shot, rect):
    """The colours seen in the middle and near each corner of the picture
    rectangle `rect` (screen coordinates)."""
    left, top, right, bottom = rect
    inset = 6
    points = [((left + right) // 2, (top + bottom) // 2), (left + inset, top + inset), (right - inset, top + inset),
              (left + inset, bottom - inset), (right - inset, bottom - inset)]
    return [colour_name(shot.pixel(x, y)) for x, y in points]


def differing(a, b, rect):
    """How many pixels of `rect` (screen coordinates) differ between two
    screenshots."""
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right) if a.pixel(x, y) != b.pixel(x, y))


def crop(shot, rect):
    return shot.crop(*rect)


def same_crop(a, b):
    return a.width == b.width and a.height == b.height and list(a.pixels) == list(b.pixels)


class Preview:
    """The preview as the user sees it at the view's size."""

    def __init__(self, session, view):
        self.session = session
        self.view = view

    def region(self, rect):
        return steps.region_on_screen(rect)

    def length_label(self, shot):
        return crop(shot, self.region(self.view.transport_box(LENGTH_BOX)))

    def shows(self, name, empty_length, other_length=None, what=None):
        """Waits until the picture is the first of clip `name` over the whole
        picture area and the length under it is a length (not what it reads
        with nothing shown, nor the other clip's); returns the length's
        pixels."""
        first = CLIPS[name][0]
        picture = self.region(self.view.picture)
        seen = {}

        def shown():
            shot = self.session.shot_quiet()
            seen["colours"] = picture_colours(shot, picture)
            label = self.length_label(shot)
            seen["length"] = ("as with nothing shown" if same_crop(label, empty_length) else
                              "the other clip's" if other_length and same_crop(label, other_length) else None)
            return label if seen["colours"] == [first] * 5 and not seen["length"] else None
        try:
            return self.session.wait(what or "the preview to show %s" % name, shown, ANSWER)
        except StepFailed:
            self.session.shot("not-shown")
            self.session.check_running(what or name)
            raise StepFailed("%s at %dx%d: the picture area shows %s where the first picture is %s all over; the "
                             "length reads %s" % (what or name, *ALL_SIZES[self.view.index], seen.get("colours"),
                                                  first, seen.get("length") or "a length"))

    def black_in_transport_band(self, shot):
        """Near-black pixels in the preview's band that holds the transport,
        as far as the screen shows it."""
        left, top, right, bottom = self.view.preview()
        _, transport_top = self.view.transport_origin()
        left, top, right, bottom = self.region((left, transport_top, right, bottom))
        right = min(right, shot.width)
        return sum(1 for y in range(top, bottom) for x in range(left, right)
                   if all((shot.pixel(x, y) >> shift) & 255 < 24 for shift in (0, 8, 16)))


def choose_size(session, index):
    """View > Options..., the Preview tab, the size list's row `index`
    chosen by its access key and the arrow keys, OK."""
    menu = steps.open_tab_menu(session, 2)
    x, y, _, height = session.geometry(menu)
    session.click(x + 40, y + height - OPTIONS_FROM_BOTTOM)
    sheet = session.wait("the options sheet", lambda: session.window_titled(lambda n: n == "Properties"), ANSWER)[0]
    session.wait_focus(sheet, "the options sheet")
    x, y, _, _ = steps.wait_placed(session, sheet, "the options sheet")
    session.click(x + PREVIEW_TAB[0], y + PREVIEW_TAB[1])
    time.sleep(0.5)
    session.key("alt+s", "Home", *["Down"] * index)
    session.click(x + OPTIONS_OK[0], y + OPTIONS_OK[1])
    session.wait("the options sheet to close", lambda: not session.window_titled(lambda n: n == "Properties"),
                 ANSWER)
    return SizedView(State.view.width, State.view.height, index)


def filled(shot, slot):
    """Whether the strip's cell at `slot` shows a clip's picture: a busy
    one, or one of the clips' colours."""
    x, y = to_screen(State.view.slot_centre(slot))
    return steps.colours_in(shot, steps.cell(slot)) >= 8 or colour_name(shot.pixel(x, y)) is not None


def drop_clips(session, names):
    """The clips `names` dropped on the strip from its first slot on, as a
    file manager drops them."""
    view = State.view
    session.drop(State.main, [os.path.join(session.media, name) for name in names], to_screen(view.slot_centre(0)))
    session.wait("the clips on the strip", lambda: (lambda shot: all(
        filled(shot, 2 * slot) for slot in range(len(names))))(session.shot_quiet()), ANSWER)


def empty_length(session, view):
    """The length under the time box while nothing is shown."""
    return Preview(session, view).length_label(session.shot_quiet())


def close_without_saving(session):
    steps.click_main_caption(session)
    session.key("alt+F4")
    question = session.wait("the question whether to save the storyboard", lambda: session.window_titled(
        lambda n: n == "Kestrelon"), ANSWER)[0]
    session.wait_focus(question, "the save question")
    session.key("n")
    if session.end_program() != 0:
        raise StepFailed("the program ended with status %d" % session.exit_status)


def clicked_scenes(session, view, clips, empty, other_length=None):
    """The strip's scenes {slot: clip} clicked in turn: each shows its first
    picture and its length (not the one shown before), and the transport's
    band of the preview holds no black block. Returns the last one's
    length."""
    preview = Preview(session, view)
    length = other_length
    for slot, name in clips.items():
        session.click(*to_screen(State.view.slot_centre(slot)))
        length = preview.shows(name, empty, length, "a click on %s" % name)
        black = preview.black_in_transport_band(session.shot_quiet())
        if black > BLACK_BLOCK:
            session.shot("black-block")
            raise StepFailed("at %dx%d the preview's transport band holds a black block (%d near-black pixels)" %
                             (*ALL_SIZES[view.index], black))
    return length


# The sizes each size case goes through, in order: the small ones, which
# share one skin, and the framed ones, then back to the size a new user
# starts with (a band left by a larger size would show there).
SIZE_RUNS = {"sizes-small": [0, 1, 2, 3, 4], "sizes-large": [5, 6, 7, 8, 9, DEFAULT_SIZE]}


def sizes(session, indexes):
    """The sizes `indexes` chosen in turn."""
    make_clips(session, CLICKED)
    drop_clips(session, CLICKED)
    empty = empty_length(session, SizedView(State.view.width, State.view.height, DEFAULT_SIZE))
    length = None
    # At each size the scene not shown before.
    for turn, index in enumerate(indexes):
        view = choose_size(session, index)
        slot = 2 * (turn % 2)
        length = clicked_scenes(session, view, {slot: CLICKED[slot // 2]}, empty, length)
    session.shot("sizes")
    return "at %s clicked DV scenes showed their first picture and length, with no black block beside the " \
        "transport" % ", ".join("%dx%d" % OFFERED[index] for index in indexes)


def restart(session):
    """The size chosen, then the program started again with it."""
    clips = {2 * slot: name for slot, name in enumerate(CLICKED)}
    make_clips(session, CLICKED)
    drop_clips(session, CLICKED)
    empty = empty_length(session, SizedView(State.view.width, State.view.height, DEFAULT_SIZE))
    clicked_scenes(session, choose_size(session, RESTART_SIZE), clips, empty)
    close_without_saving(session)
    session.start_program()
    steps.find_main(session)
    drop_clips(session, CLICKED)
    view = SizedView(State.view.width, State.view.height, RESTART_SIZE)
    clicked_scenes(session, view, clips, empty_length(session, view))
    session.shot("restarted")
    return "at %dx%d, before and after a restart, clicked DV scenes showed their first picture and length" % \
        OFFERED[RESTART_SIZE]


def double_clicked(session, clips):
    """The clips put on the strip and their scenes double-clicked in turn:
    each shows its first picture and its length."""
    make_clips(session, clips)
    drop_clips(session, clips)
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    empty = empty_length(session, view)
    preview = Preview(session, view)
    previous = None
    for slot, name in enumerate(clips):
        steps.quick_double_click(session, to_screen(State.view.slot_centre(2 * slot)))
        previous = preview.shows(name, empty, previous, "a double-click on %s" % name)


def double_click(session):
    double_clicked(session, ["first-blue.avi", "first-green.mpg", "first-yellow.avi"])
    return "DV, MPEG-2 and Motion-JPEG scenes double-clicked each showed their first picture and length"


def clip_sizes(session, kind):
    clips = SIZE_TABLES[kind]
    double_clicked(session, clips)
    session.shot("sizes")

    def size(name):
        (width, height), claimed = SIZES[name]
        return "%dx%d" % (width, height) + (" claiming %dx%d" % claimed if claimed else "")
    return "scenes of %s double-clicked each showed their first picture and length" % ", ".join(map(size, clips))


# The short screens: (screen, the size kept from a taller one, the largest
# that fits above the mode panels' band of the view 768 high).
SHORT_SCREENS = {"short-screen-pal": ((1366, 768), 12, 9), "short-screen-vga": ((1280, 768), 10, 9)}


def choose_last_size(session):
    """View > Options..., the Preview tab, the size list's last row chosen
    by its access key and End, OK."""
    menu = steps.open_tab_menu(session, 2)
    x, y, _, height = session.geometry(menu)
    session.click(x + 40, y + height - OPTIONS_FROM_BOTTOM)
    sheet = session.wait("the options sheet", lambda: session.window_titled(lambda n: n == "Properties"), ANSWER)[0]
    session.wait_focus(sheet, "the options sheet")
    x, y, _, _ = steps.wait_placed(session, sheet, "the options sheet")
    session.click(x + PREVIEW_TAB[0], y + PREVIEW_TAB[1])
    time.sleep(0.5)
    session.key("alt+s", "End")
    session.click(x + OPTIONS_OK[0], y + OPTIONS_OK[1])
    session.wait("the options sheet to close", lambda: not session.window_titled(lambda n: n == "Properties"),
                 ANSWER)


def picture_ends(session, view, name, what):
    """The picture of clip `name` ends where the size `view` shows it: 8
    pixels past each edge's middle the first picture's colour is gone."""
    left, top, right, bottom = steps.region_on_screen(view.picture)
    middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
    shot = session.shot_quiet()
    outside = [(left - 8, middle_y), (right + 8, middle_y), (middle_x, top - 8), (middle_x, bottom + 8)]
    spilled = [point for point in outside if point[0] < shot.width and point[1] < shot.height and
               colour_name(shot.pixel(*point)) == CLIPS[name][0]]
    if spilled:
        session.shot("picture-size")
        raise StepFailed("%s: the picture reaches past the %dx%d the screen holds (its colour at %s)" %
                         (what, *ALL_SIZES[view.index], spilled))


def short_screen(session, kind):
    """The size kept from a taller screen gives way to the largest that
    fits: a clicked scene shows its picture and length there, and so after
    the last size of the Options page is chosen."""
    _, kept, fitting = SHORT_SCREENS[kind]
    make_clips(session, CLICKED)
    drop_clips(session, CLICKED)
    view = SizedView(State.view.width, State.view.height, fitting)
    length = clicked_scenes(session, view, {0: CLICKED[0]}, empty_length(session, view))
    session.shot("kept-size")
    picture_ends(session, view, CLICKED[0], "the size kept from a taller screen")
    choose_last_size(session)
    clicked_scenes(session, view, {2: CLICKED[1]}, empty_length(session, view), length)
    session.shot("last-offered")
    picture_ends(session, view, CLICKED[1], "the last size the Options page offers")
    return "on a %dx%d screen the preview kept at %dx%d showed a clicked scene at %dx%d with its length, and the " \
        "Options page offered no larger size" % (*layout.SCREEN, *ALL_SIZES[kept], *ALL_SIZES[fitting])


def produced(session):
    make_clips(session, ["first-blue.avi"])
    drop_clips(session, ["first-blue.avi"])
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    empty = empty_length(session, view)
    output = os.path.join(session.home, "movie.avi")
    wizard, x, y = steps.wizard_with_output(session, output, *steps.TEMPLATES["dv"][:2])
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()}, ANSWER)
    steps.wait_while_shown(session, "the production to end", lambda: os.path.exists(output) and not [
        n for _, n in session.windows() if not n.startswith("Kestrelon - ")])
    Preview(session, view).shows("first-blue.avi", empty, None, "the produced movie")
    session.shot("produced")
    return "after a DV production the preview showed the movie's first picture and its length"


def shift_click(session, point):
    session.run(["xdotool", "keydown", "shift"])
    try:
        session.click(*point)
    finally:
        session.run(["xdotool", "keyup", "shift"])


def storyboard_run(session):
    """Both scenes of the strip as one run in the storyboard player."""
    session.click(*to_screen(State.view.slot_centre(0)))
    shift_click(session, to_screen(State.view.slot_centre(2)))
    return "a run of the strip's two scenes"


def audio_mode(session):
    session.click(*to_screen(State.view.slot_centre(0)))
    known = {wid for wid, _ in session.windows()}
    session.click(*AUDIO_MODE)
    session.wait("the audio panel", lambda: steps.docked_panel(session, known), ANSWER)
    return "the audio mode"


def pause_round_trip(session, view, what, playing_for):
    """Plays on for `playing_for` seconds and pauses, then a frame on and a
    frame back: the same time in the time box must show the same picture
    as at the pause."""
    picture = view.picture
    time_box = view.transport_box(TIME_BOX)
    started = session.shot_quiet()
    session.click(*to_screen(view.transport("play")))
    steps.wait_for_change(session, started, picture, "%s to play" % what, least=200, limit=ANSWER)
    time.sleep(playing_for)
    session.click(*to_screen(view.transport("pause")))
    paused = steps.wait_still(session, picture, "%s to hold still when paused" % what)
    session.shot("paused")
    session.click(*to_screen(view.transport("next")))
    stepped = steps.wait_for_change(session, paused, picture, "%s to step a frame on" % what, least=20,
                                    limit=ANSWER)
    session.click(*to_screen(view.transport("previous")))
    steps.wait_for_change(session, stepped, time_box, "%s to step a frame back" % what, least=4, limit=ANSWER)
    back = steps.wait_still(session, picture, "%s to hold still a frame back" % what)
    if steps.difference(paused, back, time_box) != 0:
        session.shot("stepped-back")
        raise StepFailed("in %s a frame on and a frame back did not bring the time of the pause back" % what)
    changed = differing(paused, back, steps.region_on_screen(picture))
    if changed:
        session.shot("stepped-back")
        raise StepFailed("in %s the paused picture is not the picture of the time in the time box: at the same "
                         "time, a frame on and back, %d of its pixels differ (paused after %.1f s of playing)" %
                         (what, changed, playing_for))


# How long each pause round plays: where a pause lands against the
# player's steps differs from round to round. The storyboard player's clock
# steps by whole ticks, so that any pause shows it; the audio mode's sound
# runs on by blocks, which a pause meets now and then.
PAUSES = {"pause-storyboard": (storyboard_run, (0.8, 1.3)), "pause-audio": (audio_mode, (0.8, 1.1, 1.4, 1.7))}


def paused(session, kind):
    make(session, *FRAMES)
    drop_clips(session, [FRAMES[0], FRAMES[0]])
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    choose, rounds = PAUSES[kind]
    what = choose(session)
    for playing_for in rounds:
        pause_round_trip(session, view, what, playing_for)
    return "the paused picture was the time box's in %s, %d pauses" % (what, len(rounds))


# A short clip whose every picture differs from the one before, played
# with the loop button on: its length (seconds), and how long past two of
# its lengths the picture must still move.
LOOP_SECONDS = 2
LOOPED = ("looped.avi", ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=%d" % LOOP_SECONDS,
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=%d" % LOOP_SECONDS,
                         "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"])
STILL_MOVING = 3


def looped(session):
    """The clip shown, the loop button on, Play: past two of its lengths
    the picture still moves."""
    make(session, *LOOPED)
    drop_clips(session, [LOOPED[0]])
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    picture = view.picture
    session.click(*to_screen(State.view.slot_centre(0)))
    session.wait("the preview to show the clip", lambda: steps.colours_in(session.shot_quiet(), steps.region_on_screen(
        picture)) >= 8, ANSWER)
    shown = steps.wait_still(session, picture, "the shown clip to hold still")
    session.click(*to_screen(view.transport("loop")))
    session.click(*to_screen(view.transport("play")))
    steps.wait_for_change(session, shown, picture, "the clip to play", least=200, limit=ANSWER)
    time.sleep(2 * LOOP_SECONDS + 1)
    late = session.shot("looping")
    try:
        steps.wait_for_change(session, late, picture, "the looping clip to move on", least=200,
                              limit=STILL_MOVING)
    except StepFailed:
        session.shot("stopped")
        raise StepFailed("with the loop button on, the %d-second clip stood still %d seconds after Play" %
                         (LOOP_SECONDS, 2 * LOOP_SECONDS + 1 + STILL_MOVING))
    session.click(*to_screen(view.transport("pause")))
    return "with the loop button on, the %d-second clip still played %d seconds after Play" % (
        LOOP_SECONDS, 2 * LOOP_SECONDS + 1)


# The sound put into the library and dragged onto the previewed clip.
SOUND = ("song.wav", ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"])


def library_item_shown(session, before, what):
    """Waits until the library's first item shows something new."""
    steps.wait_for_change(session, before, steps.item_box(0), what, least=50, limit=ANSWER)


def onto_picture(session, view, what):
    """Drags the library's first item onto the middle of the preview's
    picture."""
    left, top, right, bottom = steps.region_on_screen(view.picture)
    session.drag(to_screen(State.view.library_item(0)), ((left + right) // 2, (top + bottom) // 2), steps=30)


def dropped_on_clip(session):
    """A clip shown (the clip player's picture), then a library clip and a
    library sound dragged onto it."""
    shown, other = CLICKED
    make_clips(session, CLICKED)
    make(session, *SOUND)
    drop_clips(session, [shown])
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    empty = empty_length(session, view)
    before = session.shot_quiet()
    session.drop(State.main, [os.path.join(session.media, other)], to_screen(State.view.library_item(0)))
    library_item_shown(session, before, "the library to show %s" % other)
    session.click(*to_screen(State.view.slot_centre(0)))
    preview = Preview(session, view)
    length = preview.shows(shown, empty, None, "a click on %s" % shown)
    onto_picture(session, view, other)
    try:
        preview.shows(other, empty, length, "%s dragged from the library onto the shown clip" % other)
    except StepFailed:
        raise StepFailed("%s dragged from the library onto the picture of %s was not shown" % (other, shown))
    session.shot("clip-dropped")
    # The library's sound tab, the sound put in it, then dragged.
    session.click(*to_screen(State.view.library_audio_tab()))
    time.sleep(0.5)
    before = session.shot_quiet()
    session.drop(State.main, [os.path.join(session.media, SOUND[0])], to_screen(State.view.library_item(0)))
    library_item_shown(session, before, "the library's sound tab to show %s" % SOUND[0])
    known = {wid for wid, _ in session.windows()}
    onto_picture(session, view, SOUND[0])
    try:
        session.wait("the audio mode's panel after %s was dropped on the clip" % SOUND[0],
                     lambda: steps.docked_panel(session, known), ANSWER)
    except StepFailed:
        session.shot("no-audio-mode")
        raise StepFailed("%s dragged from the library onto the shown clip opened no audio mode" % SOUND[0])
    session.shot("sound-dropped")
    return "while %s showed, %s dragged from the library onto it was shown, and %s dragged onto that opened " \
        "the audio mode" % (shown, other, SOUND[0])


# The preview's menu button, from the preview area's top right corner.
MENU_BUTTON = (-48, 14)


def preview_menu(session, opening, what):
    """Opens the preview's menu by `opening` (a click) and waits for it;
    returns its window."""
    known = {wid for wid, _ in session.windows()}
    opening()
    try:
        return session.wait("the preview's menu opened by %s" % what, lambda: next(
            (wid for wid, _ in session.windows() if wid not in known), None), ANSWER)
    except StepFailed:
        session.shot("no-menu")
        raise StepFailed("%s opened no menu" % what)


def context_menu(session):
    """The preview's menu by a right click on the picture, then by its
    button: each opens it, and its items act."""
    make_clips(session, CLICKED[:1])
    drop_clips(session, CLICKED[:1])
    view = SizedView(State.view.width, State.view.height, DEFAULT_SIZE)
    empty = empty_length(session, view)
    session.click(*to_screen(State.view.slot_centre(0)))
    Preview(session, view).shows(CLICKED[0], empty, None, "a click on %s" % CLICKED[0])
    left, top, right, bottom = steps.region_on_screen(view.picture)
    middle = ((left + right) // 2, (top + bottom) // 2)
    preview_menu(session, lambda: session.click(*middle, button=3), "a right click on the picture")
    known = {wid for wid, _ in session.windows()}
    # C&utting Room, by its access key.
    session.key("u")
    session.wait("the cutting room's panel chosen from the preview's menu",
                 lambda: steps.docked_panel(session, known), ANSWER)
    session.shot("cutting-room")
    _, area_top, area_right, _ = steps.region_on_screen(view.preview())
    preview_menu(session, lambda: session.click(area_right + MENU_BUTTON[0], area_top + MENU_BUTTON[1]),
                 "the preview's menu button")
    # &Options...
    session.key("o")
    sheet = session.wait("the options sheet chosen from the preview's menu",
                         lambda: session.window_titled(lambda n: n == "Properties"), ANSWER)[0]
    session.shot("options")
    session.wait_focus(sheet, "the options sheet")
    session.key("Escape")
    session.wait("the options sheet to close", lambda: not session.window_titled(lambda n: n == "Properties"),
                 ANSWER)
    return "the preview's menu opened by a right click on the picture and by its button; Cutting Room and " \
        "Options... acted"


KINDS = {"restart": restart, "double-click": double_click, "produced": produced, "context-menu": context_menu,
         "loop": looped, "drop-on-clip": dropped_on_clip}
KINDS.update({kind: lambda session, indexes=indexes: sizes(session, indexes) for kind, indexes in SIZE_RUNS.items()})
KINDS.update({kind: lambda session, kind=kind: paused(session, kind) for kind in PAUSES})
KINDS.update({kind: lambda session, kind=kind: clip_sizes(session, kind) for kind in SIZE_TABLES})
KINDS.update({kind: lambda session, kind=kind: short_screen(session, kind) for kind in SHORT_SCREENS})


def run(session, kind):
    settings = SETTINGS
    if kind in SHORT_SCREENS:
        layout.SCREEN, kept, _ = SHORT_SCREENS[kind]
        settings += '"PreviewSize"=dword:%08x\n' % kept
    drive.write_settings(session, settings)
    session.start_x()
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "preview", run, LIMIT)


if __name__ == "__main__":
    sys.exit(main())
