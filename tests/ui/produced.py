#!/usr/bin/env python3
"""What a production gives, judged on the movie the user gets (read with
ffmpeg and ffprobe) and on what the program shows: the real program under
Xvfb with the openbox window manager, driven as a person drives it.

  fade-in
        A colour scene of four seconds whose sound track (a steady tone of
        two seconds) starts 1.5 s into it and fades in. The user shows the
        scene, docks the audio mode, clicks the track's "Fade in" box off,
        applies and produces a DV movie; then clicks the box on again,
        applies and produces again. The tone is silent before its start;
        in its 0.05 to 0.25 s after the start it is at its steady level
        (within 1 dB) with the fade-in off, and well below it (6 dB or
        more) with the fade-in on.
  scene-sound
        A storyboard of a 4 s clip of pictures and a tone, its own-sound
        volume at the middle (512) with both fade boxes clear, then a 5 s
        colour scene whose first track plays a 3 s tone from 1.03 s into it,
        set to fade out. The user opens it and produces a DV movie: the
        clip's sound plays 6 dB (within 1) under the clip's own after the
        movie's first second, and the track's tone is at half its level
        (within 0.015) half a second before its end.
  dv-header, mjpeg-header
        A clip whose AVI header claims a picture rate its frames do not
        have: a PAL DV clip of three seconds claiming a thousand frames a
        second, a Motion-JPEG clip of four seconds at 25 frames claiming
        6.5. The user imports it through the library's dialog, drags it
        onto the strip and clicks its scene: the length under the preview's
        time box is the material's (within a frame), and so is the DV movie
        produced from it (its frames and its sound).
  mpeg2-sound-longer
        An MPEG-2 program stream whose sound runs a second past its three
        seconds of pictures, as a cut at a key picture leaves one, imported
        and shown the same way: its scene and the DV movie produced from it
        last as long as its sound.
  mpeg2-stamp-jump
        An MPEG-2 program stream of three seconds whose second half has its
        presentation stamps raised by ten hours (the top bits of each
        picture's and sound's stamp damaged), its decoding stamps left as
        they were, imported and shown the same way: its scene lasts its
        three seconds, and its MPEG-2 movie ends within half a minute with
        as many frames.

  ntsc-split
        A storyboard of a colour scene of 0.64 s, then a 29.97 fps clip of
        150 numbered frames cut in two at its frame 60, each half a scene
        (each starts between two of the movie's frames). The user opens it
        and produces a DV (NTSC) movie: after the colour scene the movie
        shows the clip's frames 0 to 149, each once, in order.

  index-nowhere, index-cut, index-ids, index-sizes
        A two-second Motion-JPEG AVI of colour bars with sound whose index
        cannot be trusted: its pictures' entries point past the file, it
        ends in the middle of its entries, its entries name chunks the file
        does not hold, or they give sizes the chunks do not have. Imported and shown
        the same way, the preview shows the clip's bars (not a black
        picture), its scene lasts the clip's two seconds, and the DV movie
        produced from it holds the bars at its middle.

  deep-dv, deep-mjpeg
        A clip put on the strip and produced to DV or Motion-JPEG AVI into a
        folder two folders of 150 characters deep (the movie's full name
        longer than 260 characters): the movie lies there whole under its
        own name, as long as the clip, and nothing else is left beside it.

usage: produced.py <program> <output folder or -> <kind>
Ends with 0 when the run passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-produced-<kind>-*.png, with the program's output.
"""
import array
import math
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import input as clicks  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import preview  # noqa: E402
import sides  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds): two productions on a busy machine
# included.
LIMIT = 360
ANSWER = 30

# The track's scene, its tone and where the tone starts (seconds).
SCENE_SECONDS = 4.0
TONE = "tone.wav"
TONE_SECONDS = 2
TONE_START = 1.5
# The colour scene's colour on the screen (0xRRGGBB) and as the storyboard
# stores it (0xBBGGRR).
COLOUR = 0xE67814
STORED_COLOUR = 0x1478E6
# The stretch after the tone's start that a fade-in would hold down, and
# a stretch of its steady level (seconds from the movie's start).
EARLY = (TONE_START + 0.05, TONE_START + 0.25)
STEADY = (TONE_START + 1.05, TONE_START + 1.45)
# The status bar's pane that names the previewed item.
STATUS_NAME = (322, 746, 805, 766)
# The rate the movie's sound is read at.
READ_RATE = 48000

# The clips whose length is not their pictures' alone, or not what their
# stamps say: the ffmpeg arguments, the seconds the material lasts, what
# is done to the file ffmpeg wrote (None: nothing), and the template the
# movie is produced with.
LYING_CLIPS = {
    "dv-header": ("lying-dv.avi", ["-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=3", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "dvvideo",
                                   "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"], 3.0,
                  lambda path: claim_picture_rate(path, 1, 1000), "dv"),
    "mjpeg-header": ("lying-mjpeg.avi", ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f",
                                         "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4", "-c:v",
                                         "mjpeg", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"], 4.0,
                     lambda path: claim_picture_rate(path, 2, 13), "dv"),
    "mpeg2-sound-longer": ("sound-longer.mpg", ["-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=3", "-f",
                                                "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                                                "-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-ac", "2", "-f",
                                                "vob"], 4.0, None, "dv"),
    "mpeg2-stamp-jump": ("stamp-jump.mpg", ["-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=3", "-f",
                                            "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:v",
                                            "mpeg2video", "-g", "12", "-c:a", "mp2", "-ac", "2", "-f", "vob"], 3.0,
                         lambda path: raise_later_presentation_stamps(path), "mpeg2"),
}
# The longest a production of one of these clips may take (seconds): a
# few seconds of material, however long its stamps say it lasts.
LYING_PRODUCTION_LIMIT = 30


# The clip whose index is damaged: colour bars and a tone, as ffmpeg writes
# them, with an index after the 'movi' list.
BARS_SECONDS = 2.0
BARS_CLIP = ["-f", "lavfi", "-i", "smptebars=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mjpeg", "-c:a", "pcm_s16le"]


def entries(data, index):
    """The offsets in `data` of the entries of the index whose tag lies at
    `index`."""
    return [index + 8 + 16 * number for number in range(struct.unpack_from("<I", data, index + 4)[0] // 16)]


def pictures_past_the_file(data, index):
    """The pictures' entries point past the file's end."""
    for number, at in enumerate(entries(data, index)):
        if data[at:at + 2] == b"00":
            struct.pack_into("<I", data, at + 8, 0x7FFF0000 + 16 * number)


def cut_in_the_middle(data, index):
    """The file ends halfway through the index's entries."""
    del data[entries(data, index)[len(entries(data, index)) // 2]:]
    struct.pack_into("<I", data, 4, len(data) - 8)


def other_chunk_ids(data, index):
    """The entries name chunks the file does not hold."""
    for at in entries(data, index):
        data[at:at + 4] = b"zzzz"


def sizes_too_large(data, index):
    """The entries give sizes far past their chunks'."""
    for at in entries(data, index):
        struct.pack_into("<I", data, at + 12, 0x10000000)


BROKEN_INDEXES = {"index-nowhere": pictures_past_the_file, "index-cut": cut_in_the_middle,
                  "index-ids": other_chunk_ids, "index-sizes": sizes_too_large}


def bars_pixels(pixels):
    """How many of the (r, g, b) `pixels` are of the bars' magenta (the
    program's skin has none)."""
    return sum(1 for r, g, b in pixels if r > 150 and b > 150 and g < 60)


def magenta_on_screen(session):
    shot = session.shot_quiet()
    return bars_pixels((p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF) for p in shot.pixels)


def magenta_in_movie(path, second):
    """The magenta pixels of the movie's picture at `second`, decoded by
    ffmpeg."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(second), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=media.TOOL_LIMIT)
    if done.returncode != 0 or not done.stdout:
        raise StepFailed("ffmpeg cannot decode the movie's picture at %g s: %s" % (
            second, done.stderr.decode(errors="replace")[:300]))
    data = done.stdout
    return bars_pixels(zip(data[0::3], data[1::3], data[2::3]))


def broken_index(session, kind):
    """The clip of bars with its index damaged, imported, put on the strip,
    clicked and produced."""
    path = os.path.join(session.media, "bars.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", *BARS_CLIP, path], check=True, timeout=media.TOOL_LIMIT)
    with open(path, "rb") as clip:
        data = bytearray(clip.read())
    index = data.find(b"idx1")
    if index < 0:
        raise StepFailed("ffmpeg wrote no index into the clip")
    BROKEN_INDEXES[kind](data, index)
    with open(path, "wb") as clip:
        clip.write(data)
    session.start_program()
    steps.find_main(session)
    shown = put_on_strip_and_show(session, path)
    session.wait("the clip's bars in the preview", lambda: magenta_on_screen(session) > 200, ANSWER)
    session.shot("bars")
    if abs(shown - BARS_SECONDS) > 0.04:
        raise StepFailed("the scene of a %g s clip shows a length of %.3f s" % (BARS_SECONDS, shown))
    summary = steps.produce(session, "dv", BARS_SECONDS)
    movie = steps.movie_path(session, "dv")
    bars = magenta_in_movie(movie, BARS_SECONDS / 2)
    if bars < 1000:
        raise StepFailed("the movie's picture at %g s shows no bars (%d magenta pixels)" % (BARS_SECONDS / 2, bars))
    return "the scene shows the bars and %.3f s; %s; %d magenta pixels at its middle" % (shown, summary, bars)


def write_storyboard(session, fade_in):
    """The colour scene with the tone on its first track from TONE_START,
    its fade-in switch as `fade_in` says."""
    tone = os.path.join(session.media, TONE)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=1000:sample_rate=48000:duration=%d" % TONE_SECONDS, "-ac", "2", tone],
                   check=True, timeout=media.TOOL_LIMIT)
    path = os.path.join(session.home, "tone.sbd")
    with open(path, "w") as out:
        out.write("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
                  "[Index]\nCount=0\nFirst=0\n\n[Scene_0]\nItemType=Scene\nThumbnailTime=00:00.000 ms\n"
                  "ThumbnailEffects=0\nComment=Material Begin\nMediaKind=ColorScene\nMediaPath=Color\n"
                  "MaterialKind=5\nFrameRate=25.00\nDuration=00:%02d.000 ms\nBackgroundColor=%d\nMaterialFlag=0\n"
                  "OpenEnded=0\nUseAudio=1\nComment for List=List Effects\nEffectCount=0\nHasAudio=1\n"
                  "AudioPath=%s\nAudioIn=0\nAudioOut=%d\nAudioFadeInOn=%d\nAudioFadeOutOn=0\nAudioRepeat=0\n"
                  "AudioClipVolume=1024\nAudioStart=%d\n" % (SCENE_SECONDS, STORED_COLOUR, tone, TONE_SECONDS * 1000,
                                                              int(fade_in), TONE_START * 1000))
    return path


def sound_levels(path, stretches):
    """The level (dB of full scale, RMS) of the movie's sound, its channels
    mixed, over each (start, end) stretch in seconds."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(READ_RATE),
                           "-f", "s16le", "-"], capture_output=True, timeout=media.TOOL_LIMIT)
    if done.returncode != 0:
        raise StepFailed("ffmpeg cannot read the movie's sound: %s" % done.stderr.decode(errors="replace")[:300])
    samples = array.array("h")
    samples.frombytes(done.stdout[:len(done.stdout) // 2 * 2])
    levels = []
    for start, end in stretches:
        part = samples[int(start * READ_RATE):int(end * READ_RATE)]
        power = sum(s * s for s in part) / len(part) if len(part) else 0
        levels.append(20 * math.log10(max(math.sqrt(power), 1e-3) / 32768))
    return levels


def fade_in(session):
    """The fade-in switch clicked off, then on again, on the audio mode's
    box, a production after each: the tone's levels in each."""
    session.start_program(write_storyboard(session, True))
    steps.find_main(session)
    scene = to_screen(State.view.slot_centre(0))
    session.wait("the colour scene on the strip", lambda: session.shot_quiet().pixel(*scene) == COLOUR, ANSWER)
    notes = []
    for wanted in (False, True):
        switch = "on" if wanted else "off"
        # The scene in the preview, its name in the status bar (a production
        # leaves its movie there), and the audio mode docked for it.
        shown = session.shot_quiet()
        clicks.click(session, scene)
        steps.wait_for_change(session, shown, STATUS_NAME, "the scene's name in the status bar", least=5,
                              limit=ANSWER)
        known = {wid for wid, _ in session.windows()}
        clicks.click(session, steps.AUDIO_MODE_BUTTON)
        panel = session.wait("the audio panel", lambda: steps.docked_panel(session, known), ANSWER)
        placed = steps.wait_placed(session, panel, "the audio panel")
        row = to_screen(layout.AUDIO_FIRST_TRACK)
        session.wait("the tone's track in the panel's list", lambda: steps.colours_in(
            session.shot_quiet(), (row[0] - 60, row[1] - 6, row[0] + 60, row[1] + 6)) >= 3, ANSWER)
        clicks.click(session, row)
        box = to_screen(layout.AUDIO_FADE_IN)
        mark = (box[0] - 6, box[1] - 6, box[0] + 7, box[1] + 7)
        before = session.shot_quiet()
        clicks.click(session, box)
        steps.wait_for_change(session, before, mark, "the fade-in box to turn %s" % switch, least=3, limit=ANSWER)
        clicks.click(session, to_screen(layout.AUDIO_APPLY))
        steps.wait_still(session, placed[:2] + (placed[0] + placed[2], placed[1] + placed[3]),
                         "the audio panel to hold still")
        session.shot("fade-in-" + switch)
        movie = steps.movie_path(session, "dv")
        if os.path.exists(movie):
            os.remove(movie)
        summary = steps.produce(session, "dv", SCENE_SECONDS)
        before_start, early, steady = sound_levels(movie, [(0.2, TONE_START - 0.05), EARLY, STEADY])
        levels = "fade-in %s: %.1f dB before the tone, %.1f dB in its %.2f-%.2f s, %.1f dB steady" % (
            switch, before_start, early, EARLY[0] - TONE_START, EARLY[1] - TONE_START, steady)
        if steady < -40 or before_start > steady - 40:
            raise StepFailed("the tone is not where its track starts: %s" % levels)
        if wanted and early > steady - 6:
            raise StepFailed("the tone starts near its level: %s" % levels)
        if not wanted and abs(early - steady) > 1:
            raise StepFailed("the tone starts below its level: %s" % levels)
        notes.append(levels)
    return "%s; %s" % (summary, "; ".join(notes))


# The scene-sound case: the clip's length, the colour scene's, where the
# track starts in it (ms) and how long its tone lasts (seconds).
CLIP_SECONDS = 4
COLOUR_SECONDS = 5
TRACK_START = 1030
TRACK_SECONDS = 3


def write_sound_storyboard(session):
    """The clip at half its own volume, then the colour scene with the
    fading tone on its first track."""
    clip = os.path.join(session.media, "own.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=160x120:rate=25:duration=%d" % CLIP_SECONDS, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=%d" % CLIP_SECONDS, "-c:v", "mjpeg", "-c:a",
                    "pcm_s16le", "-ac", "2", clip], check=True, timeout=media.TOOL_LIMIT)
    tone = os.path.join(session.media, TONE)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=1000:sample_rate=48000:duration=%d" % TRACK_SECONDS, "-ac", "2", tone],
                   check=True, timeout=media.TOOL_LIMIT)
    path = os.path.join(session.home, "sound.sbd")
    with open(path, "w") as out:
        out.write("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
                  "[Index]\nCount=2\nFirst=0\n\n[Scene_0]\nItemType=Scene\nThumbnailTime=00:00.000 ms\n"
                  "ThumbnailEffects=0\nComment=Material Begin\nMediaKind=Video\nMediaPath=%s\nMaterialKind=2\n"
                  "FrameRate=25.00\nDuration=00:%02d.000 ms\nMaterialFlag=0\nOpenEnded=0\nUseAudio=1\n"
                  "Comment for List=List Effects\nEffectCount=0\nHasAudio=0\nAudioVolume=512\nAudioFadeIn=0\n"
                  "AudioFadeOut=0\n\n[Scene_2]\nItemType=Scene\nThumbnailTime=00:00.000 ms\nThumbnailEffects=0\n"
                  "Comment=Material Begin\nMediaKind=ColorScene\nMediaPath=Color\nMaterialKind=5\nFrameRate=25.00\n"
                  "Duration=00:%02d.000 ms\nBackgroundColor=%d\nMaterialFlag=0\nOpenEnded=0\nUseAudio=1\n"
                  "Comment for List=List Effects\nEffectCount=0\nHasAudio=1\nAudioPath=%s\nAudioIn=0\n"
                  "AudioOut=%d\nAudioFadeInOn=0\nAudioFadeOutOn=1\nAudioRepeat=0\nAudioClipVolume=1024\n"
                  "AudioStart=%d\nTrackFlag_0=1\n" % (clip, CLIP_SECONDS, COLOUR_SECONDS, STORED_COLOUR, tone,
                                       TRACK_SECONDS * 1000, TRACK_START))
    return path, clip


def scene_sound(session):
    """The storyboard opened and produced to DV: the clip's sound against
    the clip's own, and the track's fade-out in its middle."""
    path, clip = write_sound_storyboard(session)
    session.start_program(path)
    steps.find_main(session)
    colour = to_screen(State.view.slot_centre(2))
    session.wait("the colour scene on the strip", lambda: session.shot_quiet().pixel(*colour) == COLOUR, ANSWER)
    summary = steps.produce(session, "dv", CLIP_SECONDS + COLOUR_SECONDS)
    movie = steps.movie_path(session, "dv")
    own_stretch = (1.2, CLIP_SECONDS - 0.8)
    source, = sound_levels(clip, [own_stretch])
    end = CLIP_SECONDS + TRACK_START / 1000 + TRACK_SECONDS
    own, steady, middle = sound_levels(movie, [own_stretch, (end - 2.0, end - 1.1), (end - 0.55, end - 0.45)])
    half = 10 ** ((middle - steady) / 20)
    notes = ("the clip's sound at volume 512: %.1f dB against the clip's own; the track's fade-out half a second "
             "before its end: %.3f of its level" % (own - source, half))
    if abs(own - source + 6.0) > 1.0:
        raise StepFailed("the clip's sound is not 6 dB under its own: %s" % notes)
    if abs(half - 0.5) > 0.015:
        raise StepFailed("the track's fade-out is not halfway down in its middle: %s" % notes)
    return "%s; %s" % (summary, notes)


# The numbered clip of the split case: its frames, where it is cut, and the
# colour scene before it (seconds).
SPLIT_FRAMES = 150
SPLIT_AT = 60
SPLIT_LEAD = 0.64
NTSC_FRAME = 1001 / 30000


def scene_section(slot, body):
    return ("[Scene_%d]\nItemType=Scene\nThumbnailTime=00:00.000 ms\nThumbnailEffects=0\nComment=Material Begin\n"
            "%sMaterialFlag=0\nOpenEnded=0\nUseAudio=1\nComment for List=List Effects\nEffectCount=0\n"
            "HasAudio=0\n\n" % (slot, body))


def milliseconds(seconds):
    return "%02d:%06.3f ms" % (seconds // 60, seconds % 60)


def ntsc_split(session):
    """The split clip's storyboard opened and produced to DV (NTSC): the
    numbers of the frames after the colour scene."""
    clip = os.path.join(session.media, "numbered.avi")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:size=320x240:rate=30000/1001",
                    "-vf", ",".join(sides.BIT_BOXES), "-frames:v", str(SPLIT_FRAMES), "-c:v", "mjpeg", "-q:v", "2",
                    "-an", clip], check=True, timeout=media.TOOL_LIMIT)
    # The second half's out point a millisecond before the clip's end, which
    # the clip's reader gives in whole ticks of its frame time.
    halves = [(0, SPLIT_AT * NTSC_FRAME), (SPLIT_AT * NTSC_FRAME, SPLIT_FRAMES * NTSC_FRAME - 0.001)]
    path = os.path.join(session.home, "split.sbd")
    with open(path, "w") as out:
        out.write("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
                  "[Index]\nCount=4\nFirst=0\n\n")
        out.write(scene_section(0, "MediaKind=ColorScene\nMediaPath=Color\nMaterialKind=5\nFrameRate=25.00\n"
                                   "Duration=%s\nBackgroundColor=%d\n" % (milliseconds(SPLIT_LEAD), STORED_COLOUR)))
        for slot, (first, end) in zip((2, 4), halves):
            out.write(scene_section(slot, "MediaKind=Video\nMediaPath=%s\nMaterialKind=2\nFrameRate=29.97\n"
                                          "InPoint=%s\nDuration=%s\n" % (clip, milliseconds(first), milliseconds(end - first))))
    session.start_program(path)
    steps.find_main(session)
    colour = to_screen(State.view.slot_centre(0))
    session.wait("the colour scene on the strip", lambda: session.shot_quiet().pixel(*colour) == COLOUR, ANSWER)
    summary = steps.produce(session, "dv-ntsc", SPLIT_LEAD + SPLIT_FRAMES * NTSC_FRAME)
    numbers = sides.frame_numbers(steps.movie_path(session, "dv-ntsc"))
    # The clip's frames: from the first movie frame whose middle lies past
    # the colour scene's end.
    first = math.ceil(SPLIT_LEAD / NTSC_FRAME - 0.5)
    shown = numbers[first:]
    if shown != list(range(SPLIT_FRAMES)):
        twice = sorted({n for n in shown if shown.count(n) > 1})
        lost = sorted(set(range(SPLIT_FRAMES)) - set(shown))
        raise StepFailed("after the colour scene the movie shows %d frames, %s..%s: twice %s, never %s" %
                         (len(shown), shown[:3], shown[-3:], twice or "none", lost or "none"))
    return "%s; the clip's frames 0 to %d each once after the colour scene" % (summary, SPLIT_FRAMES - 1)


def lying_clip(session, kind):
    """The clip imported, put on the strip and clicked; its length as the
    preview shows it and as it is produced."""
    name, arguments, seconds, damage, template = LYING_CLIPS[kind]
    path = os.path.join(session.media, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, path], check=True, timeout=media.TOOL_LIMIT)
    if damage is not None:
        damage(path)
    session.start_program()
    steps.find_main(session)
    shown = put_on_strip_and_show(session, path)
    session.shot("clicked")
    if abs(shown - seconds) > 0.04:
        raise StepFailed("the scene of a %g s clip shows a length of %.3f s" % (seconds, shown))
    return "the scene shows %.3f s; %s" % (shown, steps.produce(session, template, seconds, LYING_PRODUCTION_LIMIT))


def put_on_strip_and_show(session, path):
    """The clip at `path` imported through the library's dialog, dragged
    onto the strip and clicked: the length under the preview's time box
    (seconds)."""
    before = session.shot_quiet()
    steps.import_through_dialog(session, path)
    steps.wait_for_change(session, before, steps.item_box(0), "the library to show the clip", least=100,
                          limit=ANSWER)
    return strip_and_show(session)


def fail_on_message(session, what):
    """Fails with the words of the program's message box, when one is up."""
    box = steps.message_box(session)
    if not box:
        return
    session.shot("message")
    words = steps.box_words(session, box[0], "message") if drive.reader_present() else "(not read)"
    raise StepFailed("%s brought a message: %r" % (what, re.sub(r"\s+", " ", words)))


def strip_and_show(session):
    """The library's first item dragged onto the strip and its scene
    clicked: the length under the preview's time box (seconds). Fails with
    the words of a message the program shows instead."""
    view = State.view
    strip = session.shot_quiet()
    session.drag(to_screen(view.library_item()), to_screen(view.slot_centre(0)))
    steps.wait_for_change(session, strip, steps.cell(0), "the clip to land on the strip", least=30, limit=ANSWER)
    clicks.click(session, to_screen(view.slot_centre(0)))
    box = steps.region_on_screen(layout.offset(preview.LENGTH_BOX, *view.transport_origin()))
    words = {}

    def shown_length():
        if steps.message_box(session):
            return "message"
        words["read"] = steps.words_in(session, box, "length")
        found = re.search(r"(\d+):(\d\d)\.(\d{3})", words["read"])
        return found and int(found.group(1)) * 60 + int(found.group(2)) + int(found.group(3)) / 1000
    try:
        shown = session.wait("the scene's length under the time box", shown_length, ANSWER)
    except StepFailed:
        raise StepFailed("the length under the time box reads %r" % words.get("read"))
    if shown == "message":
        fail_on_message(session, "showing the scene")
    return shown


def claim_picture_rate(path, scale, rate):
    """Sets the AVI picture stream's header to claim rate/scale frames a
    second (its frames stay as they are)."""
    with open(path, "rb") as clip:
        data = bytearray(clip.read())
    at = data.find(b"strh")
    while at >= 0 and data[at + 8:at + 12] != b"vids":
        at = data.find(b"strh", at + 4)
    if at < 0:
        raise StepFailed("ffmpeg wrote no picture stream header into %s" % os.path.basename(path))
    struct.pack_into("<II", data, at + 8 + 20, scale, rate)
    with open(path, "wb") as clip:
        clip.write(data)


def raise_later_presentation_stamps(path):
    """Raises the presentation stamp of every picture and sound packet in
    the second half of the MPEG program stream at `path` by 3 * 2^30 ticks
    (about ten hours): the top three bits of each stamp's first byte, its
    '0010' or '0011' and its marker bit kept; decoding stamps stay as they
    were."""
    with open(path, "rb") as clip:
        data = bytearray(clip.read())
    raised = 0
    at = data.find(b"\x00\x00\x01", len(data) // 2)
    while 0 <= at and at + 14 <= len(data):
        stamps = data[at + 7] >> 6
        top = data[at + 9]
        # A PES header of the pictures (0xE0) or the sound (0xC0) in MPEG-2
        # form whose flags say a presentation stamp follows: its first byte
        # starts with the same flags and ends with a marker bit.
        if (data[at + 3] in (0xE0, 0xC0) and data[at + 6] & 0xC0 == 0x80 and stamps in (2, 3)
                and data[at + 8] >= 5 and top >> 4 == stamps and top & 1):
            data[at + 9] = top & 0xF1 | (((top >> 1 & 7) + 3) & 7) << 1
            raised += 1
            at += 6 + (data[at + 4] << 8 | data[at + 5])
        else:
            at += 1
        at = data.find(b"\x00\x00\x01", at)
    if not raised:
        raise StepFailed("%s holds no stamped packets in its second half" % os.path.basename(path))
    with open(path, "wb") as clip:
        clip.write(data)


# The deep productions' folder, under the session's root, and the template of
# each.
DEEP_FOLDER = ("d" * 150, "d" * 150)
DEEP_TEMPLATES = {"deep-dv": "dv", "deep-mjpeg": "mjpeg"}
DEEP_CLIP = steps.DROPPED[0]
DEEP_CLIP_SECONDS = 1.0


def deep_production(session, kind):
    """The clip imported, put on the strip and produced into the deep
    folder."""
    template = DEEP_TEMPLATES[kind]
    clip = os.path.join(session.media, DEEP_CLIP)
    media.make_as(clip, DEEP_CLIP)
    folder = os.path.join(session.root, *DEEP_FOLDER)
    os.makedirs(folder)
    session.start_program()
    steps.find_main(session)
    put_on_strip_and_show(session, clip)
    name = "movie." + steps.TEMPLATES[template][2]
    summary = steps.produce(session, template, DEEP_CLIP_SECONDS, LYING_PRODUCTION_LIMIT,
                            output=os.path.join(folder, name))
    left = sorted(set(os.listdir(folder)) - {name})
    if left:
        raise StepFailed("beside the movie the folder keeps %s" % left)
    return "%s, its full name %d characters long" % (summary, len(os.path.join(folder, name)))


KINDS = {"fade-in": fade_in, "scene-sound": scene_sound, "ntsc-split": ntsc_split,
         "dv-header": lambda session: lying_clip(session, "dv-header"),
         "mjpeg-header": lambda session: lying_clip(session, "mjpeg-header"),
         "mpeg2-sound-longer": lambda session: lying_clip(session, "mpeg2-sound-longer"),
         "mpeg2-stamp-jump": lambda session: lying_clip(session, "mpeg2-stamp-jump")}
KINDS.update({kind: (lambda kind: lambda session: broken_index(session, kind))(kind) for kind in BROKEN_INDEXES})
KINDS.update({kind: (lambda kind: lambda session: deep_production(session, kind))(kind) for kind in DEEP_TEMPLATES})


def run(session, kind):
    drive.write_settings(session, clicks.SETTINGS)
    session.start_x()
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "produced", run, LIMIT,
                           reads=lambda kind: kind in LYING_CLIPS or kind in BROKEN_INDEXES or kind in DEEP_TEMPLATES)


if __name__ == "__main__":
    sys.exit(main())
