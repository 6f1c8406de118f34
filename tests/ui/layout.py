"""Where things are on the program's main window: the editing view's
fixed-pixel layout (its mode column, tool bar, strip, preview area and
library, from the view's client size, the strip's height and the preview's
video size), the strip's cell slots, and the preview transport's buttons and
seek slider. Everything is in the view's client coordinates; `Screen`
turns them into screen coordinates for xdotool."""

# The drive's screen.
SCREEN = (1024, 768)

MODE_COLUMN = 59
TOOL_BAR = 54
STATUS_BAR = 23
MODE_PANEL_BAND = 148
PREVIEW_CONTROLS = 112
PREVIEW_RIGHT_INSET = -8
NARROW_LIBRARY = 422
LIBRARY_STEP = 90
STRIP_HEIGHT = 95

TAB_PITCH = 74
TAB_TOP = 25
TAB_BOTTOM = 44

SCENE_WIDTH = 88
TRANSITION_WIDTH = 35
PITCH = SCENE_WIDTH + TRANSITION_WIDTH

# The preview's video size by the screen's width (the program's default
# preview size for a first run).
def video_size(screen_width):
    if screen_width <= 800:
        return 320, 240
    if screen_width <= 1152:
        return 384, 288
    if screen_width <= 1280:
        return 720, 480
    return 720, 576


# The transport panel's buttons (left, top, width, height in the panel) and
# its seek slider.
TRANSPORT = {
    "start": (22, 9, 22, 33), "previous": (55, 9, 22, 33), "play": (88, 9, 22, 33), "pause": (158, 9, 22, 33),
    "stop": (191, 9, 22, 33), "next": (224, 9, 22, 33), "end": (257, 9, 22, 33), "loop": (306, 9, 22, 33),
}
SLIDER = (130, 35, 129, 22)


class View:
    def __init__(self, width, height, screen_width):
        self.width, self.height = width, height
        self.video = video_size(screen_width)
        self.preview_top = STRIP_HEIGHT + MODE_COLUMN
        self.preview_left = width - (self.video[0] + PREVIEW_RIGHT_INSET)
        space = self.preview_left - MODE_COLUMN
        self.library_width = NARROW_LIBRARY
        for _ in range(2):
            if self.library_width + LIBRARY_STEP < space:
                self.library_width += LIBRARY_STEP

    # Regions: (left, top, right, bottom), right and bottom excluded.
    def mode_bar(self):
        return 0, 0, MODE_COLUMN, self.height - STATUS_BAR

    def tool_bar(self):
        return MODE_COLUMN, 0, self.width, TOOL_BAR

    def strip(self):
        return MODE_COLUMN, TOOL_BAR, self.width, TOOL_BAR + STRIP_HEIGHT

    def preview(self):
        right = self.width - PREVIEW_RIGHT_INSET
        return right - self.video[0], self.preview_top, right, self.preview_top + self.video[1] + PREVIEW_CONTROLS

    def video_rect(self):
        left, top, right, _ = self.preview()
        return left, top + 3, right, top + self.video[1] + 6

    def library(self):
        return MODE_COLUMN, self.preview_top, MODE_COLUMN + self.library_width, self.height - MODE_PANEL_BAND

    def regions(self):
        return {"mode column": self.mode_bar(), "tool bar": self.tool_bar(), "strip": self.strip(),
                "preview": self.preview(), "library": self.library()}

    # Places: (x, y) points.
    def slot_centre(self, slot):
        left = MODE_COLUMN + (slot // 2) * PITCH + (SCENE_WIDTH if slot % 2 else 0)
        width = TRANSITION_WIDTH if slot % 2 else SCENE_WIDTH
        return left + width // 2, TOOL_BAR + STRIP_HEIGHT // 2

    def tab(self, index):
        """The tool bar's menu tab `index` (0 file, 1 edit, 2 modes and tools,
        3 help): each 74 pixels wide from 74, between y 25 and 44."""
        return MODE_COLUMN + TAB_PITCH * (index + 1) + TAB_PITCH // 2, (TAB_TOP + TAB_BOTTOM) // 2

    def transport_origin(self):
        left, top, _, _ = self.preview()
        return left, top + self.video[1]

    def transport(self, button):
        x, y, w, h = TRANSPORT[button]
        ox, oy = self.transport_origin()
        return ox + x + w // 2, oy + y + h // 2

    def slider(self, fraction):
        x, y, w, h = SLIDER
        ox, oy = self.transport_origin()
        return ox + x + int(w * fraction), oy + y + h // 2


def offset(rect, dx, dy):
    return rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy
