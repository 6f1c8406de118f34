"""The drive's media, made with the ffmpeg command-line tool (short clips,
so that the drive stays quick), and the outside clients' judgement of
produced files (ffprobe for streams and counts, ffmpeg decoding every
frame)."""
import json
import os
import select
import subprocess
import tempfile

SECONDS = "1"
# How long one run of ffmpeg or ffprobe on these short files may take (seconds).
TOOL_LIMIT = 30
CLIPS = {
    # A DV AVI with sound.
    "dv.avi": ["-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=" + SECONDS,
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + SECONDS,
               "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"],
    # An MPEG-2 program stream.
    "program.mpg": ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=" + SECONDS,
                    "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=" + SECONDS,
                    "-c:v", "mpeg2video", "-b:v", "2M", "-c:a", "mp2", "-f", "vob"],
    # A Windows Media clip.
    "clip.wmv": ["-f", "lavfi", "-i", "rgbtestsrc=size=320x240:rate=25:duration=" + SECONDS,
                 "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100:duration=" + SECONDS,
                 "-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"],
    # A photo.
    "photo.jpg": ["-f", "lavfi", "-i", "testsrc2=size=640x480:rate=1", "-frames:v", "1"],
    # A song.
    "song.wav": ["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=2", "-ac", "2"],
}


# An audio CD's image: two tracks of 2 s (150 sectors of 2,352 bytes each)
# of 44,100 Hz 16-bit stereo, as a BIN file with its CUE sheet.
CD_IMAGE = "disc.cue"
CD_TRACK_SECONDS = 2


def make_cd(folder, seconds=CD_TRACK_SECONDS):
    """A disc image of two tracks of `seconds` each, a tone apiece."""
    bin_path = os.path.join(folder, "disc.bin")
    with open(bin_path, "wb") as image:
        for frequency in (523, 784):
            image.write(subprocess.run(
                ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                 "sine=frequency=%d:sample_rate=44100:duration=%d" % (frequency, seconds),
                 "-ac", "2", "-f", "s16le", "-"], check=True, capture_output=True, timeout=TOOL_LIMIT).stdout)
    with open(os.path.join(folder, CD_IMAGE), "w") as cue:
        cue.write('FILE "disc.bin" BINARY\n'
                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    INDEX 01 00:%02d:00\n" % seconds)


def make_as(path, kind):
    """Makes the clip `kind` (a name of CLIPS) as the file `path`."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", *CLIPS[kind], path], check=True, timeout=TOOL_LIMIT)


def make(folder):
    for name in CLIPS:
        make_as(os.path.join(folder, name), name)
    make_cd(folder)
    # Bad input: a text file named as a clip.
    with open(os.path.join(folder, "notes.avi"), "w") as text:
        text.write("This is a shopping list, not a film.\n")


def probe(path):
    """ffprobe's streams of a file: [{codec_type, codec_name, ...}]."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json",
                          path], capture_output=True, text=True, timeout=TOOL_LIMIT)
    if out.returncode != 0:
        raise ValueError("ffprobe rejects %s: %s" % (os.path.basename(path), out.stderr.strip()))
    return json.loads(out.stdout)


def decodes_cleanly(path):
    """None when ffmpeg decodes every frame without an error, else its report.
    A long file on a busy machine takes as long as it needs while the decode
    moves on: it is given up only when ffmpeg reports no progress for
    TOOL_LIMIT seconds."""
    with tempfile.TemporaryFile() as errors:
        run = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-xerror", "-progress", "pipe:1", "-i", path,
                                "-f", "null", "-"], stdout=subprocess.PIPE, stderr=errors)
        try:
            while True:
                ready, _, _ = select.select([run.stdout], [], [], TOOL_LIMIT)
                if not ready:
                    return "ffmpeg reported no progress for %ds" % TOOL_LIMIT
                if not os.read(run.stdout.fileno(), 65536):
                    break
            status = run.wait(timeout=TOOL_LIMIT)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
            run.stdout.close()
        errors.seek(0)
        report = errors.read().decode(errors="replace").strip()
    return None if status == 0 and not report else (report or "status %d" % status)


def judge(path, expected_seconds, aspect="4:3"):
    """Checks a produced file: a video stream decoding cleanly whose frame
    count is the storyboard's duration times the rate (±1), shown at the
    display aspect `aspect` (None: any), and sound as long as the picture (±1 frame) when
    there is sound. Returns a summary; raises ValueError with the reason when
    the file fails."""
    info = probe(path)
    video = [s for s in info["streams"] if s.get("codec_type") == "video"]
    audio = [s for s in info["streams"] if s.get("codec_type") == "audio"]
    if not video:
        raise ValueError("%s has no video stream" % os.path.basename(path))
    v = video[0]
    num, _, den = v.get("avg_frame_rate", "0/1").partition("/")
    rate = float(num) / float(den or 1) if float(den or 1) else 0.0
    if rate <= 0:
        num, _, den = v.get("r_frame_rate", "0/1").partition("/")
        rate = float(num) / float(den or 1)
    frames = int(v.get("nb_read_frames") or 0)
    if aspect is not None and v.get("display_aspect_ratio") != aspect:
        raise ValueError("%s is shown at %s, not %s" % (os.path.basename(path), v.get("display_aspect_ratio"), aspect))
    problem = decodes_cleanly(path)
    if problem:
        raise ValueError("%s does not decode cleanly: %s" % (os.path.basename(path), problem[:300]))
    if expected_seconds is not None and abs(frames - expected_seconds * rate) > 1:
        raise ValueError("%s has %d frames; %.2fs at %.3f fps is %.1f" % (
            os.path.basename(path), frames, expected_seconds, rate, expected_seconds * rate))
    summary = "%s: %s %sx%s %.3f fps %d frames" % (os.path.basename(path), v.get("codec_name"), v.get("width"),
                                                   v.get("height"), rate, frames)
    if audio:
        a = audio[0]
        picture = frames / rate if rate else 0
        sound = float(a.get("duration") or info["format"].get("duration") or 0)
        if rate and abs(sound - picture) > 1.0 / rate + 0.05:
            raise ValueError("%s: sound lasts %.3fs, picture %.3fs" % (os.path.basename(path), sound, picture))
        summary += ", %s %s Hz" % (a.get("codec_name"), a.get("sample_rate"))
    return summary
