#!/usr/bin/env python3
"""Sound of every width, rate and channel count a sound editor or a camera
gives, heard in every kind of movie: the real program under Xvfb with the
openbox window manager, driven as a person drives it, each movie read back
with ffmpeg.

  tracks-avi, tracks-mpeg, tracks-wm-low, tracks-wm-high
        Six WAV files, each a tone of its own pitch that starts and stops
        at its own time: 24-bit stereo at 48 kHz, 32-bit float, 32-bit
        integer, 8-bit, 16-bit at 96 kHz and 16-bit mono at 32 kHz. The user
        imports them through the library's dialog, shows the storyboard's
        colour scene, docks the audio mode, drags each from the library's
        "Audio" tab onto the scene's track list and applies; then produces
        the storyboard with each template of a group of those the wizard
        lists (the AVI and DV ones; the MPEG ones and RealVideo; the Windows
        Media ones up to 384 Kbps; those above). In each movie every tone is
        heard at its level while its file plays, and not before it starts
        or after it ends; a mono movie holds each tone at the level it has
        in both channels.
  clip
        A clip whose own sound is 24-bit PCM (a Motion-JPEG AVI, as a
        camera or an editor writes it) opened as the storyboard's scene and
        produced as a Motion-JPEG AVI and a DV movie: its tone is heard
        at its level in both. The program then plays its own AVI in the
        preview: the sound card is given the tone.

usage: wide_sound.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of the run land in the output folder as
ui-wide_sound-<kind>-*.png, with the program's output.
"""
import array
import json
import math
import os
import subprocess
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

ANSWER = 30
# Each tone's amplitude (of full scale): six together stay below it.
AMPLITUDE = 0.12
# The program mixes a movie's sound to 16 bits with full scale at 32000 (a
# little room for its filters' ripple): a tone is written that much (0.2
# dB) under its source's level, and is judged against that.
MIXED_SCALE = 32000 / 32768
SCENE_SECONDS = 4.5
# The colour scene's colour on the screen (0xRRGGBB) and as the storyboard
# stores it (0xBBGGRR).
COLOUR = 0xE67814
STORED_COLOUR = 0x1478E6
# The rate the movies' sound is read at, its channels mixed.
READ_RATE = 16000

# The tracks: file, sample format, rate, channels, pitch (Hz), and where its
# tone starts and ends in the file (seconds).
TRACKS = [
    ("s24.wav", "pcm_s24le", 48000, "stereo", 330, 0.4, 2.4),
    ("f32.wav", "pcm_f32le", 48000, "stereo", 470, 0.7, 2.7),
    ("s32.wav", "pcm_s32le", 48000, "stereo", 610, 1.0, 3.0),
    ("u8.wav", "pcm_u8", 44100, "stereo", 890, 1.3, 3.3),
    ("r96.wav", "pcm_s16le", 96000, "stereo", 1270, 1.6, 3.6),
    ("m32.wav", "pcm_s16le", 32000, "mono", 1730, 1.9, 3.9),
]

# Every template the produce wizard lists, in the order of its list of all
# templates (chosen by Home, then Down as often as its place): its name,
# the file's extension, the movie's picture size and sound channels (which
# show that the row chosen is the template named), how far (dB) a tone's
# level may stray (half a dB; a whole one through MPEG audio, whose filters
# take a little more off a resampled tone), and the group of templates one
# run produces (the groups run side by side).
TEMPLATES = [
    ("Motion-JPEG AVI", "avi", (720, 480, 2), 0.5, "avi"),
    ("QuickTime-compatible AVI", "avi", (320, 240, 2), 0.5, "avi"),
    ("DV (NTSC)", "avi", (720, 480, 2), 0.5, "avi"),
    ("DV (PAL)", "avi", (720, 576, 2), 0.5, "avi"),
    ("Uncompressed AVI", "avi", (320, 240, 2), 0.5, "avi"),
    ("Video CD (NTSC)", "mpg", (352, 240, 2), 1.0, "mpeg"),
    ("Video CD (PAL)", "mpg", (352, 288, 2), 1.0, "mpeg"),
    ("MPEG-2 (6 Mbit/s)", "mpg", (720, 480, 2), 1.0, "mpeg"),
    # RealVideo and the two lowest Windows Media templates are mono: the
    # two channels fold down to one at the level a tone has in both.
    ("RealVideo", "rm", (320, 240, 1), 0.5, "mpeg"),
    ("Windows Media: Video for dial-up modems (56 Kbps)", "wmv", (160, 120, 1), 0.5, "wm-low"),
    ("Windows Media: Video for single-channel ISDN (64 Kbps)", "wmv", (176, 144, 1), 0.5, "wm-low"),
    ("Windows Media: Video for dual-channel ISDN (128 Kbps)", "wmv", (240, 176, 2), 0.5, "wm-low"),
    ("Windows Media: Video for LAN, cable modem or xDSL (256 Kbps)", "wmv", (320, 240, 2), 0.5, "wm-low"),
    ("Windows Media: Video for LAN, cable modem or xDSL (384 Kbps)", "wmv", (320, 240, 2), 0.5, "wm-low"),
    ("Windows Media: Video for broadband (768 Kbps)", "wmv", (320, 240, 2), 0.5, "wm-high"),
    ("Windows Media: Video for broadband (1.5 Mbps)", "wmv", (640, 480, 2), 0.5, "wm-high"),
    ("Windows Media: Video for NTSC television (2 Mbps)", "wmv", (720, 480, 2), 0.5, "wm-high"),
    ("Windows Media: Video for PAL television (2 Mbps)", "wmv", (720, 576, 2), 0.5, "wm-high"),
    ("Windows Media: High quality video (3 Mbps)", "wmv", (640, 480, 2), 0.5, "wm-high"),
]
GROUPS = ("avi", "mpeg", "wm-low", "wm-high")


def templates_of(group):
    """The templates of `group`: name, place in the list, extension, shape,
    bound."""
    return [template(row[0]) for row in TEMPLATES if row[4] == group]


def template(name):
    """The template named `name`: name, place in the list, extension,
    shape, bound."""
    place = [row[0] for row in TEMPLATES].index(name)
    return (name, place) + TEMPLATES[place][1:4]


def shape_of(movie):
    """The movie's picture size and sound channels, as ffprobe reads them."""
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height,channels",
                           "-of", "json", movie], capture_output=True, text=True, timeout=media.TOOL_LIMIT)
    streams = json.loads(done.stdout or "{}").get("streams", [])
    video = next((s for s in streams if s.get("codec_type") == "video"), {})
    audio = next((s for s in streams if s.get("codec_type") == "audio"), {})
    return video.get("width"), video.get("height"), audio.get("channels")


# A tone is heard at its level within the template's bounds in the middle
# of its time, and at least this far (dB) under it outside its time.
QUIET_UNDER = 20.0
# Seconds kept clear of a tone's edges when it is judged.
EDGE = 0.15


def tone(path, codec, rate, channels, pitch, start, end, seconds, video=None):
    """A WAV (or, with `video`, an AVI around those pictures) of a tone of
    `pitch` from `start` to `end`, silent around it."""
    expression = "%g*sin(2*PI*%d*t)*between(t\\,%g\\,%g)" % (AMPLITUDE, pitch, start, end)
    pictures = ["-f", "lavfi", "-i", video] if video else []
    coding = ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-shortest"] if video else []
    subprocess.run(["ffmpeg", "-v", "error", "-y", *pictures, "-f", "lavfi", "-i",
                    "aevalsrc=%s:s=%d:c=%s:d=%g" % (expression, rate, channels, seconds), *coding, "-c:a", codec,
                    path], check=True, timeout=media.TOOL_LIMIT)


def sound_of(path):
    """The movie's sound, its channels mixed, at READ_RATE (full scale 1)."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(READ_RATE),
                           "-f", "s16le", "-"], capture_output=True, timeout=media.TOOL_LIMIT)
    if done.returncode != 0 or not done.stdout:
        raise StepFailed("ffmpeg reads no sound in %s: %s" % (os.path.basename(path),
                                                                done.stderr.decode(errors="replace")[:300]))
    samples = array.array("h")
    samples.frombytes(done.stdout[:len(done.stdout) // 2 * 2])
    return [s / 32768.0 for s in samples]


def amplitude(samples, pitch, start, end):
    """The amplitude of the tone of `pitch` in the stretch start..end
    (seconds), through a Hann window (Goertzel)."""
    part = samples[int(start * READ_RATE):int(end * READ_RATE)]
    count = len(part)
    if count < 64:
        return 0.0
    step = 2 * math.cos(2 * math.pi * pitch / READ_RATE)
    before = earlier = 0.0
    weight = 0.0
    for n, sample in enumerate(part):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * n / (count - 1))
        weight += w
        before, earlier = sample * w + step * before - earlier, before
    power = before * before + earlier * earlier - step * before * earlier
    return 2 * math.sqrt(max(power, 0.0)) / weight


def decibels(value):
    return 20 * math.log10(max(value, 1e-6))


def judge_tones(samples, tones, offset, bound, ends):
    """For each (name, pitch, start, end) tone placed `offset` seconds into
    the movie: its level in its middle against AMPLITUDE as mixed, and outside its
    time (up to `ends`, the movie's last second). Returns the problems and
    the levels read."""
    problems, notes = [], []
    expected = decibels(AMPLITUDE * MIXED_SCALE)
    for name, pitch, start, end in tones:
        start, end = start + offset, end + offset
        level = decibels(amplitude(samples, pitch, start + EDGE, end - EDGE))
        around = [stretch for stretch in ((max(0.0, start - 0.45), start - EDGE), (end + EDGE, min(end + 0.45, ends)))
                  if stretch[1] - stretch[0] >= 0.1]
        outside = max(decibels(amplitude(samples, pitch, a, b)) for a, b in around) if around else None
        notes.append("%s %+.1f dB%s" % (name, level - expected, "" if outside is None else " (%+.1f outside)"
                                        % (outside - expected)))
        if abs(level - expected) > bound:
            problems.append("%s is heard at %+.1f dB of its level" % (name, level - expected))
        elif outside is not None and outside > level - QUIET_UNDER:
            problems.append("%s is heard outside its time at %+.1f dB of its level" % (name, outside - expected))
    return problems, notes


def produce(session, name, downs, extension, seconds):
    """The storyboard produced with the template `downs` rows below the
    first of all templates; the movie's path."""
    kind = "t%d" % downs
    steps.TEMPLATES[kind] = (0, downs, extension)
    movie = steps.movie_path(session, kind)
    if os.path.exists(movie):
        os.remove(movie)
    try:
        # The templates' own frame sizes are judged elsewhere: the sound
        # is judged here.
        steps.produce(session, kind, seconds, aspect=None)
    except StepFailed as why:
        box = steps.message_box(session)
        words = steps.box_words(session, box[0], "message") if box and drive.reader_present() else ""
        raise StepFailed("%s: %s%s" % (name, why, "; the program says %r" % " ".join(words.split()) if words else ""))
    return movie


def write_storyboard(session, media_lines, name, sound_lines=""):
    """The storyboard of one scene of `media_lines`, its own sound set by
    `sound_lines`."""
    path = os.path.join(session.home, name)
    with open(path, "w") as out:
        out.write("; Kestrelon Storyboard\n\n[Header]\nFileType=Kestrelon Storyboard\nVersion=2.0\n\n"
                  "[Index]\nCount=0\nFirst=0\n\n[Scene_0]\nItemType=Scene\nThumbnailTime=00:00.000 ms\n"
                  "ThumbnailEffects=0\nComment=Material Begin\n%sMaterialFlag=0\nOpenEnded=0\nUseAudio=1\n"
                  "Comment for List=List Effects\nEffectCount=0\nHasAudio=0\n%s" % (media_lines, sound_lines))
    return path


def dock_audio(session):
    known = {wid for wid, _ in session.windows()}
    clicks.click(session, steps.AUDIO_MODE_BUTTON)
    panel = session.wait("the audio panel", lambda: steps.docked_panel(session, known), ANSWER)
    steps.wait_placed(session, panel, "the audio panel")
    return panel


def tracks(session, group):
    for name, codec, rate, channels, pitch, start, end in TRACKS:
        tone(os.path.join(session.media, name), codec, rate, channels, pitch, start, end, SCENE_SECONDS)
    session.start_program(write_storyboard(
        session, "MediaKind=ColorScene\nMediaPath=Color\nMaterialKind=5\nFrameRate=25.00\nDuration=00:%06.3f ms\n"
                 "BackgroundColor=%d\n" % (SCENE_SECONDS, STORED_COLOUR), "tracks.sbd"))
    steps.find_main(session)
    view = State.view
    scene = to_screen(view.slot_centre(0))
    session.wait("the colour scene on the strip", lambda: session.shot_quiet().pixel(*scene) == COLOUR, ANSWER)
    session.wait("the library", lambda: steps.colours_in(session.shot_quiet(), view.library()) >= 8, ANSWER)
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    # The files into the library's "Audio" tab, each through the dialog.
    clicks.click(session, to_screen(view.library_audio_tab()))
    time.sleep(0.5)
    for index, track in enumerate(TRACKS):
        before = session.shot_quiet()
        steps.import_through_dialog(session, os.path.join(session.media, track[0]))
        steps.wait_for_change(session, before, view.library(), "the library to show %s" % track[0], least=100,
                              limit=ANSWER)
        steps.wait_still(session, view.library(), "the library to hold still")
    session.shot("library")
    # The scene shown, the audio mode docked, and each file dragged onto
    # the scene's tracks.
    clicks.click(session, scene)
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    dock_audio(session)
    clicks.click(session, to_screen(view.library_audio_tab()))
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    x, y = layout.AUDIO_TRACK_LIST
    rows = (x - 120, y - 60, x + 120, y + 30)
    for index, track in enumerate(TRACKS):
        listed = session.shot_quiet()
        session.drag(to_screen(library_item(index)), to_screen(layout.AUDIO_TRACK_LIST))
        steps.wait_for_change(session, listed, rows, "%s to join the scene's tracks" % track[0], least=20,
                              limit=ANSWER)
        steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    session.shot("tracks")
    clicks.click(session, to_screen(layout.AUDIO_APPLY))
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    tones = [(name, pitch, start, end) for name, _, _, _, pitch, start, end in TRACKS]
    problems, notes = [], []
    for name, downs, extension, shape, bound in templates_of(group):
        try:
            movie = produce(session, name, downs, extension, SCENE_SECONDS)
        except StepFailed as why:
            problems.append(str(why))
            continue
        if shape_of(movie) != shape:
            problems.append("%s: the movie is %s x %s with %s sound channels, not the template's %d x %d with %d" % (
                (name,) + shape_of(movie) + shape))
            continue
        wrong, levels = judge_tones(sound_of(movie), tones, 0.0, bound, SCENE_SECONDS - 0.05)
        notes.append("%s: %s" % (name, ", ".join(levels)))
        problems += ["%s: %s" % (name, problem) for problem in wrong]
    if problems:
        raise StepFailed("; ".join(problems) + " [levels: %s]" % "; ".join(notes))
    return "every tone heard at its time and level: %s" % "; ".join(notes)


def library_item(index):
    """The middle of the library's item `index`, its items laid out in rows
    as wide as the library takes."""
    left, _, right, _ = State.view.library()
    across = max(1, (right - left - layout.LIBRARY_FIRST_ITEM[0]) // layout.LIBRARY_ITEM_PITCH + 1)
    x, y = State.view.library_item(index % across)
    return x, y + layout.LIBRARY_ITEM_PITCH * (index // across)


# The clip of the clip kind: its pitch and the tone's time in it.
CLIP_PITCH = 1110
CLIP_TONE = (0.3, 3.7)
CLIP_SECONDS = 4.0


# How long the preview plays the produced movie (seconds).
PLAYED_SECONDS = 3.0


def played_level(session, movie, heard):
    """Plays `movie`, which the preview shows after its production, with the
    preview's play button: the level (dB of full scale) of the clip's tone
    in the loudest half second the sound card was given (read from `heard`,
    where the sound library writes what it plays)."""
    box = steps.message_box(session)
    if box:
        session.shot("message")
        words = steps.box_words(session, box[0], "message") if drive.reader_present() else "(not read)"
        raise StepFailed("the produced movie brought a message: %r" % " ".join(words.split()))
    probe = media.probe(movie)
    sound = [s for s in probe["streams"] if s.get("codec_type") == "audio"][0]
    rate, channels = int(sound["sample_rate"]), int(sound["channels"])
    before = os.path.getsize(heard) if os.path.exists(heard) else 0
    clicks.click(session, to_screen(State.view.transport("play")))
    time.sleep(PLAYED_SECONDS)
    box = steps.message_box(session)
    if box:
        session.shot("message")
        words = steps.box_words(session, box[0], "message") if drive.reader_present() else "(not read)"
        raise StepFailed("playing the produced movie brought a message: %r" % " ".join(words.split()))
    clicks.click(session, to_screen(State.view.transport("stop")))
    if not os.path.exists(heard):
        raise StepFailed("the sound card was given nothing while the produced movie played")
    with open(heard, "rb") as raw:
        raw.seek(before)
        data = raw.read()
    samples = array.array("h")
    samples.frombytes(data[:len(data) // (2 * channels) * 2 * channels])
    mixed = [sum(samples[i:i + channels]) / (channels * 32768.0) for i in range(0, len(samples), channels)]
    global READ_RATE
    kept, READ_RATE = READ_RATE, rate
    try:
        levels = [amplitude(mixed, CLIP_PITCH, start / 10.0, start / 10.0 + 0.5)
                  for start in range(0, max(1, int(len(mixed) / rate * 10) - 4))]
    finally:
        READ_RATE = kept
    return decibels(max(levels or [0.0]))


def clip(session):
    # What the program plays goes to a file, as a sound card would take it.
    heard = os.path.join(session.root, "heard.raw")
    os.environ["SDL_AUDIODRIVER"] = "disk"
    os.environ["SDL_DISKAUDIOFILE"] = heard
    path = os.path.join(session.media, "camera24.avi")
    tone(path, "pcm_s24le", 48000, "stereo", CLIP_PITCH, CLIP_TONE[0], CLIP_TONE[1], CLIP_SECONDS,
         video="testsrc=size=320x240:rate=25:duration=%g" % CLIP_SECONDS)
    session.start_program(write_storyboard(
        session, "MediaKind=Video\nMediaPath=%s\nMaterialKind=2\nFrameRate=25.00\nDuration=00:%06.3f ms\n"
                 % (path, CLIP_SECONDS), "clip.sbd", "AudioVolume=1024\nAudioFadeIn=0\nAudioFadeOut=0\n"))
    steps.find_main(session)
    cell = steps.cell(0)
    session.wait("the clip on the strip", lambda: steps.colours_in(session.shot_quiet(), cell) >= 8, ANSWER)
    steps.wait_still(session, (0, 0) + layout.SCREEN, "the screen to hold still")
    tones = [("the clip's 24-bit sound", CLIP_PITCH) + CLIP_TONE]
    problems, notes = [], []
    # The AVI last: the preview shows it after its production.
    for name, downs, extension, _, bound in (template("DV (PAL)"), template("Motion-JPEG AVI")):
        try:
            movie = produce(session, name, downs, extension, CLIP_SECONDS)
        except StepFailed as why:
            problems.append(str(why))
            continue
        wrong, levels = judge_tones(sound_of(movie), tones, 0.0, bound, CLIP_SECONDS - 0.05)
        notes.append("%s: %s" % (name, ", ".join(levels)))
        problems += ["%s: %s" % (name, problem) for problem in wrong]
    if not problems:
        # The preview shows the AVI, and plays its sound.
        played = played_level(session, movie, heard)
        notes.append("played back at %+.1f dB of its level" % (played - decibels(AMPLITUDE)))
        if played < decibels(AMPLITUDE) - 6:
            problems.append("the program plays its own AVI with the tone at %+.1f dB of its level" % (
                played - decibels(AMPLITUDE)))
    if problems:
        raise StepFailed("; ".join(problems) + " [levels: %s]" % "; ".join(notes))
    return "the clip's 24-bit sound heard in its movies: %s" % "; ".join(notes)


KINDS = {"clip": clip}
KINDS.update({"tracks-" + group: (lambda session, group=group: tracks(session, group)) for group in GROUPS})


def run(session, kind):
    drive.write_settings(session, clicks.SETTINGS)
    session.start_x()
    # The CD drive the session names holds its disc.
    media.make_cd(session.media)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "wide_sound", run, lambda kind: 420 if kind.startswith("tracks") else 240)


if __name__ == "__main__":
    sys.exit(main())
