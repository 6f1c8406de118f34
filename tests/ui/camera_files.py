#!/usr/bin/env python3
"""Files as cameras and phones give them, added through the library as a
user adds them: the real program under Xvfb with the openbox window
manager, driven by X input alone, each case judged on what the user sees
(the library's item, the preview) and gets (the movie, read back with
ffmpeg).

The kinds:

  ac3-dvd     an MPEG-2 program stream of 720 x 480 at 29.97 frames a
              second with AC-3 sound (a 440 Hz tone), as a DVD recorder
              exports it: the library takes it, its scene shows its length
              and plays with no message, and the DV movie produced from it
              carries its tone (its level in the middle of the movie within
              3 dB of the file's own).
  ac3-hd      the same of 1920 x 1080, as an HD camcorder exports it.
  mov-aac     a phone's QuickTime movie: H.264 pictures and AAC sound. It
              plays with no message, and the movie carries its tone.
  portrait    a phone's portrait photo: a JPEG stored on its side (landscape,
              red and green over blue and white) with the EXIF orientation
              6 that says the camera was turned a quarter clockwise. The
              library's item, the strip's cell, the preview and the DV
              movie show it upright and taller than wide: blue and red over
              white and green.
  portrait-tiff
              the same picture as a TIFF whose first directory gives the
              orientation 6: the library's item, the strip's cell and the
              preview show it upright.
  portrait-video
              a phone's portrait video: H.264 pictures of the same picture
              stored on their side in a QuickTime movie whose display matrix
              turns them a quarter clockwise (as phones record when held
              upright). The library's item, the strip's cell, the preview
              and the DV movie show it upright and taller than wide.

usage: camera_files.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-camera_files-<kind>-*.png, with the program's output.
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import input as clicks  # noqa: E402
import media  # noqa: E402
import produced  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds): making an HD clip and a production on a
# busy machine included; one answer at most.
LIMIT = 400
ANSWER = 30

CLIP_SECONDS = 4
TONE = "sine=frequency=440:sample_rate=48000:duration=%d" % CLIP_SECONDS
# The clips: their file name and ffmpeg's arguments.
CLIPS = {
    "ac3-dvd": ("dvd.mpg", ["-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=%d" % CLIP_SECONDS,
                            "-f", "lavfi", "-i", TONE, "-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "ac3", "-ac", "2",
                            "-f", "vob"]),
    "ac3-hd": ("camcorder.mpg", ["-f", "lavfi", "-i",
                                 "testsrc2=size=1920x1080:rate=30000/1001:duration=%d" % CLIP_SECONDS, "-f", "lavfi",
                                 "-i", TONE, "-c:v", "mpeg2video", "-b:v", "12M", "-c:a", "ac3", "-ac", "2", "-f",
                                 "vob"]),
    "mov-aac": ("phone.mov", ["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=%d" % CLIP_SECONDS, "-f",
                              "lavfi", "-i", TONE, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                              "-f", "mov"]),
}
# The stretch of the movie whose sound is measured (seconds), clear of the
# fades at a scene's and a movie's start and end, and how far from the
# file's own level it may lie (dB).
MEASURED = (1.3, 2.7)
LEVEL_SLACK = 3.0

# The portrait photo as stored: its sides, and its quadrants' colours.
PHOTO = "portrait.jpg"
SCAN = "portrait.tif"
STORED_SIZE = (640, 480)
STORED = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255))
COLOUR_NAMES = {(255, 0, 0): "red", (0, 255, 0): "green", (0, 0, 255): "blue", (255, 255, 255): "white"}
# Upright: top left, top right, bottom left, bottom right.
UPRIGHT = ("blue", "red", "white", "green")
PHOTO_SECONDS = 5.0
# The portrait video: its name and length (seconds).
PHONE_VIDEO = "upright.mov"
PHONE_SECONDS = 3


def add_to_library(session, path):
    """The file added through the library's add dialog; fails when the
    program refuses it."""
    name = os.path.basename(path)
    before = session.shot_quiet()
    steps.import_through_dialog(session, path)

    def outcome():
        if steps.message_box(session):
            return "refused"
        return "shown" if steps.difference(before, session.shot_quiet(), steps.item_box(0)) >= 100 else None
    if session.wait("the library to show %s" % name, outcome, ANSWER) == "refused":
        produced.fail_on_message(session, "adding %s to the library" % name)
    steps.wait_still(session, steps.item_box(0), "the library's item to hold still")
    session.shot("added")


def plays(session):
    """Play in the preview: its picture moves, and no message comes."""
    video = State.view.video_rect()
    steps.wait_still(session, video, "the scene's first picture")
    before = session.shot_quiet()
    session.click(*to_screen(State.view.transport("play")))
    steps.wait_for_change(session, before, video, "the preview to play", least=200, limit=ANSWER)
    session.shot("playing")
    produced.fail_on_message(session, "playing the scene")
    session.click(*to_screen(State.view.transport("pause")))
    steps.wait_still(session, video, "the paused preview to hold still")
    produced.fail_on_message(session, "playing the scene")


def clip(session, kind):
    name, arguments = CLIPS[kind]
    path = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=media.TOOL_LIMIT * 3)
    session.start_program()
    steps.find_main(session)
    add_to_library(session, path)
    shown = produced.strip_and_show(session)
    if abs(shown - CLIP_SECONDS) > 0.1:
        raise StepFailed("the scene of a %d s clip shows a length of %.3f s" % (CLIP_SECONDS, shown))
    plays(session)
    summary = steps.produce(session, "dv", shown)
    own, = produced.sound_levels(path, [MEASURED])
    heard, = produced.sound_levels(steps.movie_path(session, "dv"), [MEASURED])
    levels = "the tone at %.1f dB in the movie, %.1f dB in the file" % (heard, own)
    if abs(heard - own) > LEVEL_SLACK:
        raise StepFailed("the movie does not carry the clip's sound: %s" % levels)
    return "the scene shows %.3f s and plays; %s; %s" % (shown, summary, levels)


def stored_rows():
    """The stored picture's pixels, red, green, blue, row by row."""
    width, height = STORED_SIZE
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(STORED[(2 if y >= height // 2 else 0) + (1 if x >= width // 2 else 0)])
    return bytes(rows)


def write_portrait_tiff(path):
    """The stored picture as an uncompressed little-endian TIFF, as a
    scanner or a photo editor writes one, whose first directory gives the
    orientation 6."""
    width, height = STORED_SIZE
    entries = ((256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, None), (274, 3, 1, 6), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, width * height * 3))
    samples_at = 8 + 2 + len(entries) * 12 + 4
    pixels_at = samples_at + 6
    directory = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        value = {258: samples_at, 273: pixels_at}.get(tag, value)
        packed = struct.pack("<HH", value, 0) if kind == 3 and count == 1 else struct.pack("<I", value)
        directory += struct.pack("<HHI", tag, kind, count) + packed
    with open(path, "wb") as tiff:
        tiff.write(b"II*\x00" + struct.pack("<I", 8) + directory + struct.pack("<I", 0) + struct.pack("<3H", 8, 8, 8)
                   + stored_rows())


def write_portrait(path):
    """The stored picture, landscape, with an EXIF block whose orientation
    is 6 (big-endian TIFF structure) inserted after the JPEG's start."""
    rows = stored_rows()
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % STORED_SIZE,
                    "-i", "-", "-frames:v", "1", "-q:v", "2", path], input=bytes(rows), check=True,
                   timeout=media.TOOL_LIMIT)
    tiff = b"MM\x00\x2a" + struct.pack(">IH", 8, 1) + struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0)
    block = b"Exif\x00\x00" + tiff
    with open(path, "rb") as jpeg:
        data = jpeg.read()
    with open(path, "wb") as jpeg:
        jpeg.write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(block) + 2) + block + data[2:])


def colour_name(rgb):
    """The quadrant colour nearest `rgb`, or None when none is near."""
    for colour, name in COLOUR_NAMES.items():
        if all(abs(a - b) < 80 for a, b in zip(rgb, colour)):
            return name
    return None


def quadrants(width, height, at):
    """The colours at the middle of each quadrant of the picture within a
    width x height area whose pixel (x, y) is the (r, g, b) `at(x, y)`: the
    picture is the bounding box of its red, green and blue pixels (three
    quadrants, which reach its four sides whichever way it is turned; the
    program's own colours have none of them, though light greys near white).
    Returns the names and the box's width and height."""
    xs, ys = [], []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if colour_name(at(x, y)) not in (None, "white"):
                xs.append(x)
                ys.append(y)
    if not xs:
        return (None,) * 4, 0, 0
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    names = tuple(colour_name(at(left + (right - left) * fx // 4, top + (bottom - top) * fy // 4))
                  for fy in (1, 3) for fx in (1, 3))
    return names, right - left + 1, bottom - top + 1


def on_screen(session, rect):
    """The quadrants of the picture shown in the screen's `rect`."""
    left, top, right, bottom = rect
    shot = session.shot_quiet()

    def at(x, y):
        p = shot.pixel(left + x, top + y)
        return p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF
    return quadrants(right - left, bottom - top, at)


def in_movie(path, second):
    """The quadrants of the movie's picture at `second`, decoded by ffmpeg."""
    info = media.probe(path)
    video = [s for s in info["streams"] if s.get("codec_type") == "video"][0]
    width, height = int(video["width"]), int(video["height"])
    done = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(second), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=media.TOOL_LIMIT)
    if done.returncode != 0 or len(done.stdout) < width * height * 3:
        raise StepFailed("ffmpeg cannot decode the movie's picture at %g s: %s" % (
            second, done.stderr.decode(errors="replace")[:300]))
    data = done.stdout
    return quadrants(width, height, lambda x, y: tuple(data[3 * (y * width + x):3 * (y * width + x) + 3]))


def judge_upright(where, seen, portrait=True):
    names, width, height = seen
    if names != UPRIGHT or (portrait and height <= width):
        raise StepFailed("%s shows the photo as %s over %s (%d x %d), not upright as %s over %s" % (
            where, " and ".join(map(str, names[:2])), " and ".join(map(str, names[2:])), width, height,
            " and ".join(UPRIGHT[:2]), " and ".join(UPRIGHT[2:])))
    return "%s %s over %s (%d x %d)" % (where, "/".join(names[:2]), "/".join(names[2:]), width, height)


def write_portrait_video(path):
    """The stored picture as a few seconds of H.264 in a QuickTime movie,
    then the movie copied with a display matrix that turns it a quarter
    clockwise (ffmpeg's "rotate" of 270: a rotation of -90 degrees)."""
    frames = PHONE_SECONDS * 30
    stored = path + ".stored.mov"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % STORED_SIZE,
                    "-r", "30", "-i", "-", "-frames:v", str(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", stored],
                   input=stored_rows() * frames, check=True, timeout=media.TOOL_LIMIT * 3)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=270", path],
                   check=True, timeout=media.TOOL_LIMIT)
    os.remove(stored)


PORTRAITS = {"portrait": (PHOTO, write_portrait), "portrait-tiff": (SCAN, write_portrait_tiff),
             "portrait-video": (PHONE_VIDEO, write_portrait_video)}


def portrait(session, kind="portrait"):
    name, write = PORTRAITS[kind]
    path = os.path.join(session.media, name)
    write(path)
    session.start_program()
    steps.find_main(session)
    add_to_library(session, path)
    # The library's item and the strip's cell are of one landscape shape: the
    # portrait photo stands upright in them between bars, not stretched.
    notes = [judge_upright("the library's item", on_screen(session, steps.region_on_screen(steps.item_box(0))))]
    produced.strip_and_show(session)
    x, y = State.view.slot_centre(0)
    cell = on_screen(session, steps.region_on_screen((x - 36, y - 26, x + 36, y + 26)))
    notes.append(judge_upright("the strip's cell", cell))
    video = State.view.video_rect()
    steps.wait_still(session, video, "the photo in the preview")
    session.shot("preview")
    notes.append(judge_upright("the preview", on_screen(session, steps.region_on_screen(video))))
    if kind == "portrait-tiff":
        return "; ".join(notes)
    seconds = PHONE_SECONDS if kind == "portrait-video" else PHOTO_SECONDS
    summary = steps.produce(session, "dv", seconds)
    notes.append(judge_upright("the movie", in_movie(steps.movie_path(session, "dv"), seconds / 2)))
    return "%s; %s" % (summary, "; ".join(notes))


KINDS = {"ac3-dvd": lambda session: clip(session, "ac3-dvd"), "ac3-hd": lambda session: clip(session, "ac3-hd"),
         "mov-aac": lambda session: clip(session, "mov-aac"), "portrait": portrait,
         "portrait-tiff": lambda session: portrait(session, "portrait-tiff"),
         "portrait-video": lambda session: portrait(session, "portrait-video")}


def run(session, kind):
    drive.write_settings(session, clicks.SETTINGS)
    session.start_x()
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "camera_files", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
