"""The video output mode's step: the panel docked under the preview for a
scene of the strip, full-screen output started with its Start button and
stopped with Escape."""
import time

import layout
from outcome import StepFailed

# The mode selector's video output button, on the screen.
VIDEO_OUTPUT_BUTTON = (33, 416)
# The panel's template (dialog units) and its Start button's centre in it.
PANEL_UNITS = (330, 76)
START_UNITS = (247, 65)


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


def video_output(session):
    from steps import State, to_screen, colours_in, wait_for_change, region_on_screen
    view = State.view
    video = region_on_screen(view.video_rect())
    session.click(*to_screen(view.slot_centre(0)))
    end = time.monotonic() + 60
    while colours_in(session.shot_quiet(), video) < 8:
        if time.monotonic() > end:
            raise StepFailed("the preview never showed the clicked scene")
        time.sleep(0.3)
    band = region_on_screen((layout.MODE_COLUMN, view.height - layout.MODE_PANEL_BAND - layout.STATUS_BAR,
                             view.width, view.height - layout.STATUS_BAR))
    before = session.shot_quiet()
    session.click(*VIDEO_OUTPUT_BUTTON)
    wait_for_change(session, before, band, "the video output panel to dock", least=400)
    time.sleep(1.0)
    docked = session.shot("video-output-panel")
    box = changed_box(before, docked, band)
    if not box or colours_in(docked, box) < 8:
        raise StepFailed("the video output panel did not show")
    # Start, placed by the panel's dialog units on its docked rectangle.
    left, top, right, bottom = box
    width = right - left
    unit_x = width / PANEL_UNITS[0]
    unit_y = unit_x * 2 * 13 / 16
    start = (right - int((PANEL_UNITS[0] - START_UNITS[0]) * unit_x), top + int(START_UNITS[1] * unit_y))
    session.click(*start)
    whole = (0, 0, docked.width, docked.height)
    try:
        wait_for_change(session, docked, region_on_screen(view.strip()), "the full-screen output", least=2000,
                        limit=30)
    except StepFailed:
        session.shot("video-output-not-started")
        raise
    time.sleep(1.0)
    full = session.shot("video-output-fullscreen")
    if colours_in(full, whole) < 16:
        raise StepFailed("the full-screen output shows no picture")
    session.key("Escape")
    wait_for_change(session, full, region_on_screen(view.strip()), "the program to come back", least=2000,
                    limit=30)
    time.sleep(0.5)
    session.shot("video-output-stopped")
    return "panel docked at %s, full screen shown and left with Escape" % (box,)
