"""The video output mode's step: the panel docked under the preview for a
scene of the strip, full-screen output started with its Start button and
stopped with Escape."""
import time

import layout
from outcome import StepFailed

# The mode selector's video output button, on the screen.
VIDEO_OUTPUT_BUTTON = (33, 416)


def on_screen(rect):
    left, top, right, bottom = rect
    return max(0, left), max(0, top), min(layout.SCREEN[0], right), min(layout.SCREEN[1], bottom)


def changed_box(before, after, rect):
    """The bounding box of the pixels that changed inside `rect`."""
    left, top, right, bottom = rect
    xs, ys = [], []
    for y in range(max(0, top), min(after.height, bottom)):
        for x in range(max(0, left), min(after.width, right), 2):
            if before.pixel(x, y) != after.pixel(x, y):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def bright(pixel):
    return all(((pixel >> shift) & 255) >= 0xB0 for shift in (16, 8, 0))


def find_start(shot, box):
    """The centre of the first run of light pixels (a button face) on the
    lowest rows of the panel that hold two such runs."""
    left, top, right, bottom = box
    for y in range(bottom - 1, top, -1):
        runs, run = [], None
        for x in range(left, right):
            if bright(shot.pixel(x, y)):
                run = [x, x] if run is None else [run[0], x]
            else:
                if run and run[1] - run[0] >= 30:
                    runs.append(run)
                run = None
        if run and run[1] - run[0] >= 30:
            runs.append(run)
        if len(runs) >= 2:
            return (runs[0][0] + runs[0][1]) // 2, y - 5, runs[0][0]
    return None


def video_output(session):
    from steps import State, to_screen, colours_in, wait_for_change, region_on_screen, screen_difference
    view = State.view
    video = on_screen(region_on_screen(view.video_rect()))
    session.click(*to_screen(view.slot_centre(0)))
    session.wait("the preview to show the clicked scene", lambda: colours_in(session.shot_quiet(), video) >= 8)
    # The band over the status bar at the screen's foot.
    band = on_screen(region_on_screen((layout.MODE_COLUMN, view.height - layout.MODE_PANEL_BAND - layout.STATUS_BAR,
                                       view.width, view.height - layout.STATUS_BAR)))
    band = band[:3] + (min(band[3], layout.SCREEN[1] - layout.STATUS_BAR),)
    before = session.shot_quiet()
    session.click(*VIDEO_OUTPUT_BUTTON)
    wait_for_change(session, before, band, "the video output panel to dock", least=400)
    time.sleep(1.0)
    docked = session.shot("video-output-panel")
    box = changed_box(before, docked, band)
    if not box or colours_in(docked, box) < 8:
        raise StepFailed("the video output panel did not show")
    # Start: the first of the two light push buttons at the panel's foot.
    start = find_start(docked, box)
    if not start:
        raise StepFailed("no Start button seen on the panel at %s" % (box,))
    # "Hold the last picture" (above Start, its left edge in line with
    # Start's, 25 of Start's 65 dialog units down): the last picture then
    # stays full screen until a key.
    start, start_left = start[:2], start[2]
    hold = (start_left + 6, box[1] + (start[1] - box[1]) * 25 // 65)
    session.click(*hold)
    # Start only once the box shows its check: without it the output of the
    # one-second scene can be over before a look at the screen sees it.
    mark = (hold[0] - 6, hold[1] - 6, hold[0] + 7, hold[1] + 7)
    session.wait("the hold box to be checked", lambda: screen_difference(docked, session.shot_quiet(), mark) >= 3)
    session.click(*start)
    whole = (0, 0, docked.width, docked.height)
    try:
        wait_for_change(session, docked, on_screen(region_on_screen(view.strip())), "the full-screen output", least=2000,
                        limit=30)
    except StepFailed as why:
        session.shot("video-output-not-started")
        raise StepFailed("the full-screen output did not start (panel %s, Start clicked at %s): %s" % (box, start, why))
    time.sleep(1.0)
    full = session.shot("video-output-fullscreen")
    if colours_in(full, whole) < 16:
        raise StepFailed("the full-screen output shows no picture")
    session.key("Escape")
    wait_for_change(session, full, on_screen(region_on_screen(view.strip())), "the program to come back", least=2000,
                    limit=30)
    time.sleep(0.5)
    session.shot("video-output-stopped")
    return "panel docked at %s, full screen shown and left with Escape" % (box,)
