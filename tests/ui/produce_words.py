#!/usr/bin/env python3
"""The produce wizard's words against what it makes: the real program
under Xvfb with the openbox window manager, driven by X input alone, each
case judged on the words the screen shows (read from it) and on the movie
the outside clients read.

The kinds:

  summaries  over a clip on the strip, the output page of the templates
             whose summary said one thing and wrote another: the sound
             line names the channels the audio line names (RealVideo and
             the two low-rate Windows Media templates write mono), the
             RealVideo movie names its compression and gives no picture
             rate its encoder does not keep to, the DV movies give their
             PCM sound's rate; and the QuickTime-compatible AVI template,
             produced, names its file as the container it writes
  mpeg-page  the MPEG template's own page gives its sound rate in the unit
             of its number, the one the output page gives it in
  sound-row  a new AVI template whose video page's sound list is set to a
             row of PCM, saved and produced from: the movie's sound has the
             rate, sample size and channels the row names

usage: produce_words.py <program> <output folder or -> <kind>
Ends with 0 when the kind passes, 1 when it fails, 77 (skipped) when a tool
it needs is missing. Screenshots of a failure land in the output folder as
ui-produce_words-<kind>-*.png, with the program's output.
"""
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402
import layout  # noqa: E402
import media  # noqa: E402
import steps  # noqa: E402
from outcome import StepFailed  # noqa: E402
from steps import State, to_screen  # noqa: E402

# The whole run at most (seconds); one answer at most.
LIMIT = 280
ANSWER = 30

# No reminder about removable drives: the first start shows the editing
# screen at once.
SETTINGS = drive.REGISTRY_HEAD + '''"Buz Nag"=dword:00000000
'''

# The clip the summaries' storyboard holds.
CLIP = steps.DROPPED[0]

# The output page's summary, from the wizard's corner.
SUMMARY = (20, 38, 530, 154)
# The MPEG page's sound rate: its caption, slider and number.
MPEG_AUDIO = (18, 162, 500, 184)
# The template page's template list, its Edit button, and the wizard's
# Back button.
TEMPLATE_LIST = (322, 83)
WIZARD_EDIT = (462, 186)
WIZARD_BACK = (287, 299)

# The templates whose summaries are read: their place in the list of all
# templates (Home, then Down so often) and the output they are of.
TEMPLATES = (
    ("QuickTime-compatible AVI", 1, "QuickTime"),
    ("DV (NTSC)", 2, "DV"),
    ("DV (PAL)", 3, "DV"),
    ("RealVideo", 8, "RealVideo"),
    ("Windows Media for dial-up modems", 9, "Windows Media"),
    ("Windows Media for single-channel ISDN", 10, "Windows Media"),
)


def open_wizard(session):
    """The produce wizard from the File tab, its template page's "Show" list
    on all templates; returns the wizard and its corner."""
    before = {wid for wid, _ in session.windows()}
    steps.choose_from_file_menu(session, "produce")
    wizard = session.wait("the produce wizard", lambda: next(
        (wid for wid, name in session.windows() if wid not in before and name == "Produce"), None), ANSWER)
    session.wait_focus(wizard, "the produce wizard")
    steps.wait_placed(session, wizard, "the produce wizard")
    x, y, _, _ = session.geometry(wizard)
    session.key("Home")
    return wizard, x, y


def choose(session, x, y, downs):
    """The template `downs` rows below the first, chosen in the template
    list opened by a click."""
    choose_list_row(session, x + TEMPLATE_LIST[0], y + TEMPLATE_LIST[1], downs)


def read(session, x, y, rect, name):
    box = layout.offset(rect, x, y)
    return steps.words_in(session, steps.region_on_screen(box), name)


def wait_words(session, what, x, y, rect, name, test):
    """The words in `rect` once `test` holds for them (the page drawn)."""
    seen = {}

    def shown():
        seen["words"] = read(session, x, y, rect, name)
        return test(seen["words"])
    try:
        session.wait(what, shown, ANSWER)
    except StepFailed:
        raise StepFailed("%s: the screen shows %r" % (what, seen.get("words")))
    return seen["words"]


def produce_into(session, wizard, x, y, path):
    """The output page's file name replaced by `path`, and the production
    started: the wizard closes."""
    session.click(x + layout.WIZARD_FILE_NAME[0], y + layout.WIZARD_FILE_NAME[1])
    session.key("End")
    session.key("shift+Home")
    session.type(path)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    session.wait("the wizard to close", lambda: wizard not in {wid for wid, _ in session.windows()}, ANSWER)


def line(words, label, following):
    """The words after `label` up to the first of `following` (labels of the
    summary), in the summary's two columns read row by row."""
    compact = re.sub(r"\s+", " ", words)
    start = compact.find(label)
    if start < 0:
        return None
    rest = compact[start + len(label):]
    ends = [rest.find(other) for other in following if rest.find(other) >= 0]
    return rest[:min(ends)].strip() if ends else rest.strip()


LABELS = ("Output:", "Compression:", "Frame size:", "Frame rate:", "Sound:", "Video rate:", "Colours:", "Audio:",
          "Sampling:", "Audio rate:", "Total rate:", "Produces:", "Duration:", "Frames:")


def channels_of(text):
    """"mono", "stereo" or "no sound": the nearest to the text's last word."""
    words = (text or "").lower().split()
    if not words:
        return None
    if len(words) > 1 and steps.distance("".join(words[-2:]), "nosound") <= 2:
        return "no sound"
    return min(("mono", "stereo"), key=lambda name: steps.distance(words[-1].split("-")[-1], name))


def summary_problems(name, kind, words):
    fields = {label: line(words, label, [other for other in LABELS if other != label]) for label in LABELS}
    problems = []
    # The reader misreads a letter or two of these small words ("Mora" for
    # "Mono"): each line is taken for the channels nearest its last word.
    if channels_of(fields["Audio:"]) != channels_of(fields["Sound:"]):
        problems.append("Audio says %r but Sound says %r" % (fields["Audio:"], fields["Sound:"]))
    if kind == "RealVideo":
        if not fields["Compression:"] or not steps.says(fields["Compression:"].lower(), "realvideo"):
            problems.append("Compression says %r, not the RealVideo it writes" % fields["Compression:"])
        if re.search(r"\d", fields["Video rate:"] or ""):
            problems.append("Video rate says %r, a rate its encoder does not keep to" % fields["Video rate:"])
    if kind == "DV":
        rate = re.search(r"(\d+(?:\.\d+)?)\s*kHz", fields["Sampling:"] or "")
        shown = re.search(r"(\d+(?:\.\d+)?)\s*KB", fields["Audio rate:"] or "")
        if not rate or not shown:
            problems.append("Sampling says %r and Audio rate %r, not the rate of DV's 16-bit stereo sound"
                            % (fields["Sampling:"], fields["Audio rate:"]))
        elif abs(float(shown.group(1)) - 4 * float(rate.group(1))) > 1:
            problems.append("Audio rate says %r for 16-bit stereo at %r" % (fields["Audio rate:"], fields["Sampling:"]))
    return ["%s: %s" % (name, problem) for problem in problems]


def summaries(session):
    # A clip of a second with sound: the QuickTime-compatible movie of it is
    # short to make.
    clip = os.path.join(session.media, CLIP)
    session.drop(State.main, [clip], to_screen(State.view.slot_centre(0)))
    session.wait("the clip on the strip", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)
    wizard, x, y = open_wizard(session)
    problems = []
    seen = []
    for name, downs, kind in TEMPLATES:
        choose(session, x, y, downs)
        session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
        words = wait_words(session, "the output page of the %s template" % name, x, y, SUMMARY,
                           "summary-%d" % downs, lambda w, k=kind: "Output" in w and k.split()[0] in w)
        problems += summary_problems(name, kind, words)
        seen.append(name)
        session.click(x + WIZARD_BACK[0], y + WIZARD_BACK[1])
        session.wait("the template page again", lambda: "Template" in read(session, x, y, (10, 40, 140, 90),
                                                                             "template-page"), ANSWER)
    # The QuickTime-compatible template, produced into a name without an
    # extension: the wizard gives it the extension of what it writes.
    choose(session, x, y, TEMPLATES[0][1])
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    wait_words(session, "the output page of the QuickTime-compatible template", x, y, SUMMARY, "summary-qt",
               lambda w: "Output" in w)
    stem = os.path.join(session.home, "qt-movie")
    produce_into(session, wizard, x, y, stem)

    def written():
        made = [name for name in os.listdir(session.home) if name.startswith("qt-movie.")]
        main = session.main_window()
        return made if made and main and not any(n for _, n in session.windows() if n != main[1]) else None
    # The production shows its progress (its window's bar, the growing
    # file): each stretch without any is bounded, not the whole.
    made = steps.wait_while_shown(session, "the QuickTime-compatible movie", written, lambda: steps.sizes(
        [os.path.join(session.home, name) for name in os.listdir(session.home)]))
    path = os.path.join(session.home, made[0])
    probe = session.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "json", path])
    container = json.loads(probe)["format"]["format_name"]
    extension = os.path.splitext(path)[1].lstrip(".")
    if extension not in container.split(","):
        problems.append("the QuickTime-compatible template wrote %s, a %s file" % (made[0], container))
    if problems:
        raise StepFailed("; ".join(problems))
    return "the summaries of %s say what they write; the QuickTime-compatible movie is %s, a %s file" % (
        ", ".join(seen), made[0], container)


def mpeg_page(session):
    photo = os.path.join(session.media, steps.IMPORTED)
    session.drop(State.main, [photo], to_screen(State.view.slot_centre(0)))
    session.wait("the photo on the strip", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)
    wizard, x, y = open_wizard(session)
    # The MPEG-2 template: its sound rate on the output page...
    choose(session, x, y, 7)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    words = wait_words(session, "the output page of the MPEG-2 template", x, y, SUMMARY, "summary",
                       lambda w: "MPEG" in w and "Audio rate" in w)
    rate = line(words, "Audio rate:", [other for other in LABELS if other != "Audio rate:"]) or ""
    summary = re.search(r"(\d+)\s*KB per second", rate)
    if not summary:
        raise StepFailed("the output page gives the MPEG-2 template's sound rate as %r" % rate)
    # ... and on its own page, which Edit and the name page's Next show.
    session.click(x + WIZARD_BACK[0], y + WIZARD_BACK[1])
    session.wait("the template page again", lambda: "Template" in read(session, x, y, (10, 40, 140, 90),
                                                                         "template-page"), ANSWER)
    session.click(x + WIZARD_EDIT[0], y + WIZARD_EDIT[1])
    wait_words(session, "the name page", x, y, (10, 40, 140, 90), "name-page", lambda w: "Name" in w)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    page = wait_words(session, "the MPEG page's sound rate", x, y, MPEG_AUDIO, "mpeg-audio",
                      lambda w: "udio" in w and re.search(r"\d", w) is not None)
    shown = re.findall(r"\d+", page.split(")")[-1])
    caption = page.split(")")[0]
    problems = []
    if not shown or int(shown[-1]) != int(summary.group(1)):
        problems.append("the MPEG page shows %r where the output page gives %s KB per second" % (page, summary.group(1)))
    if not re.search(r"K\s*B\s*/\s*s", caption):
        problems.append("the MPEG page's sound rate is captioned %r for a number of kilobytes a second" % caption)
    # Cancel goes back to the template page; the wizard ends from there.
    session.click(x + layout.WIZARD_CANCEL[0], y + layout.WIZARD_CANCEL[1])
    if problems:
        raise StepFailed("; ".join(problems))
    return "the MPEG page gives the sound rate as %r, the output page %s KB per second" % (page, summary.group(1))


# The template page's New button, the name page's name, the video page's
# sound list (the words it shows) and the row chosen in it, from the
# wizard's corner.
WIZARD_NEW = (359, 188)
TEMPLATE_NAME = (323, 55)
SOUND_LIST = (267, 140)
SOUND_WORDS = (125, 131, 398, 150)
SOUND_ROW = 9
# The rates the list names, in kHz, as the movie gives them in Hz.
NAMED_RATES = {"8": 8000, "11": 11025, "22": 22050, "32": 32000, "44.1": 44100, "48": 48000}


def sound_row(session):
    photo = os.path.join(session.media, steps.IMPORTED)
    session.drop(State.main, [photo], to_screen(State.view.slot_centre(0)))
    session.wait("the photo on the strip", lambda: steps.scene_slots(session.shot_quiet(), 1) == [0], ANSWER)
    wizard, x, y = open_wizard(session)
    # New: the name page names the template; Next shows the video page of
    # the compressed AVI type it starts with.
    session.click(x + WIZARD_NEW[0], y + WIZARD_NEW[1])
    wait_words(session, "the name page", x, y, (10, 40, 140, 90), "name-page", lambda w: "Name" in w)
    session.click(x + TEMPLATE_NAME[0], y + TEMPLATE_NAME[1])
    session.type("Sound row")
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    wait_words(session, "the video page", x, y, (10, 40, 140, 90), "video-page", lambda w: "Comp" in w)
    choose_list_row(session, x + SOUND_LIST[0], y + SOUND_LIST[1], SOUND_ROW)
    named = wait_words(session, "the chosen sound row", x, y, SOUND_WORDS, "sound-row",
                       lambda w: re.search(r"(\d+(?:\.\d)?)\s*kHz.*?(8|16)-bit\s+(mono|stereo)", w) is not None)
    rate, bits, channels = re.search(r"(\d+(?:\.\d)?)\s*kHz.*?(8|16)-bit\s+(mono|stereo)", named).groups()
    # Save keeps the template and shows the template page with it chosen;
    # Next shows the output page.
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    wait_words(session, "the template page with the new template", x, y, (10, 40, 140, 90), "template-page",
               lambda w: "Template" in w)
    session.click(x + layout.WIZARD_NEXT[0], y + layout.WIZARD_NEXT[1])
    wait_words(session, "the output page", x, y, SUMMARY, "summary", lambda w: "Output" in w)
    movie = os.path.join(session.home, "sound-row.avi")
    produce_into(session, wizard, x, y, movie)

    def written():
        main = session.main_window()
        return os.path.exists(movie) and main and not any(n for _, n in session.windows() if n != main[1])
    steps.wait_while_shown(session, "the movie", written, lambda: steps.sizes([movie]))
    probe = session.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=codec_name,sample_rate,channels,bits_per_sample", "-of", "json", movie])
    streams = json.loads(probe)["streams"]
    if not streams:
        raise StepFailed("the row says %r and the movie has no sound" % named)
    sound = streams[0]
    got = (int(sound["sample_rate"]), int(sound["bits_per_sample"]), int(sound["channels"]))
    wanted = (NAMED_RATES.get(rate), int(bits), 1 if channels == "mono" else 2)
    if got != wanted:
        raise StepFailed("the row says %r; the movie's sound is %d Hz, %d-bit, %d channels" % ((named,) + got))
    return "the row says %r and the movie's sound is %d Hz, %d-bit, %d channels" % ((named,) + got)


def choose_list_row(session, x, y, downs):
    """The row `downs` below the first, chosen in the drop-down list at
    (x, y) opened by a click."""
    session.click(x, y)
    time.sleep(0.3)
    session.key("Home")
    for _ in range(downs):
        session.key("Down")
    session.key("Return")


KINDS = {"summaries": summaries, "mpeg-page": mpeg_page, "sound-row": sound_row}


def run(session, kind):
    drive.write_settings(session, SETTINGS)
    session.start_x()
    name = CLIP if kind == "summaries" else steps.IMPORTED
    media.make_as(os.path.join(session.media, name), name)
    session.start_program()
    steps.find_main(session)
    return KINDS[kind](session)


def main():
    return drive.case_main(__doc__, KINDS, "produce_words", run, LIMIT, reads=True)


if __name__ == "__main__":
    sys.exit(main())
