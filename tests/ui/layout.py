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
MODE_PANEL_BAND = 126
PREVIEW_CONTROLS = 112
PREVIEW_RIGHT_INSET = -8
NARROW_LIBRARY = 422
LIBRARY_STEP = 90
STRIP_HEIGHT = 95

TAB_PITCH = 74
TAB_FIRST_CENTRE = 105
TAB_MIDDLE = 34

# The file tab's menu: the middle of an item below the menu's top edge
# (items 20 pixels high from 1, separators 10 pixels).
FILE_MENU_ITEM = {"produce": 141, "recent": 171}

# The produce wizard's Next (later Produce) button, from its window's corner.
WIZARD_NEXT = (382, 299)
WIZARD_CANCEL = (477, 299)
# The template page's Template list's drop button.
WIZARD_TEMPLATE_DROP = (500, 85)
# The output page's file name.
WIZARD_FILE_NAME = (261, 174)

# The close button of the main window's own caption, from the window's
# top-right corner (left of it) and top edge.
CAPTION_CLOSE = (25, 14)

# The library's import button and the middle of its first item's picture,
# from the library window's corner.
LIBRARY_IMPORT = (219, 22)
LIBRARY_FIRST_ITEM = (64, 74)
# The library's tabs: a strip of three 114 wide centred in the library, the
# first tab's middle 95 left of the library's, their 34 rows 45 to 79 rows
# above the bottom-left corner of the library's place in this layout. The
# first two are "Video" and "Audio", or a mode's own.
LIBRARY_FIRST_TAB = (-95, -62)
LIBRARY_TAB_PITCH = 114
# The library's items lie in a row, this far apart.
LIBRARY_ITEM_PITCH = 90

# The audio mode's docked panel on the main window: the middle of its track
# list and its Apply button.
AUDIO_TRACK_LIST = (578, 686)
AUDIO_APPLY = (936, 684)
# The name in the track list's first row, and the "Fade in" box of the
# selected track.
AUDIO_FIRST_TRACK = (510, 640)
AUDIO_FADE_IN = (716, 671)
# The transitions catalogue as the library shows it in the transitions mode:
# the place of each transition among the items.
CATALOGUE = {"cut": 0, "dissolve": 1, "wipe": 2}

# The mode column's transitions button, in the view's client coordinates.
TRANSITIONS_MODE = (36, 315)
# The transitions panel, docked at the bottom right of the view as a window
# of its own: the middle of its controls and its catalogue picture's
# rectangle, in pixels from the panel window's corner.
# The cutting room's mode button on the mode column (screen coordinates),
# and its panel's length edit, Apply and Close (panel coordinates).
CUTTING_ROOM_BUTTON = (33, 163)
CUTTING_ROOM_PANEL = {"length": (197, 17), "apply": (57, 87), "close": (362, 87)}
TRANSITIONS_PANEL = {"apply": (641, 16), "close": (641, 83), "overlap": (466, 70)}
TRANSITIONS_PICTURE = (476, 12, 556, 64)
TRANSITIONS_SIDES = (12, 10, 80, 113)

SCENE_WIDTH = 88
TRANSITION_WIDTH = 35
PITCH = SCENE_WIDTH + TRANSITION_WIDTH

# The preview's video panel on a first run (the program's default preview
# size until the user picks another): the 320 x 240 picture in its 390 x 280
# skin. The view lays the preview area out for the whole panel.
PLAYER = (390, 280)
PREVIEW_CONTROLS_WIDTH = 390


# The transport panel's buttons (left, top, width, height in the panel) and
# its seek slider.
TRANSPORT = {
    "start": (22, 9, 22, 25), "previous": (55, 9, 22, 25), "play": (88, 9, 22, 25), "pause": (158, 9, 22, 25),
    "stop": (191, 9, 22, 25), "next": (224, 9, 22, 25), "end": (257, 9, 22, 25), "loop": (306, 9, 22, 25),
}
SLIDER = (130, 35, 129, 22)


class View:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.video = PLAYER
        self.preview_top = STRIP_HEIGHT + MODE_COLUMN
        self.preview_left = width - (self.video[0] + PREVIEW_RIGHT_INSET)
        space = self.preview_left - MODE_COLUMN
        self.library_width = NARROW_LIBRARY
        while self.library_width + LIBRARY_STEP < space:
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

    def library_import(self):
        left, top, _, _ = self.library()
        return left + LIBRARY_IMPORT[0], top + LIBRARY_IMPORT[1]

    def library_item(self, index=0):
        left, top, _, _ = self.library()
        return left + LIBRARY_FIRST_ITEM[0] + LIBRARY_ITEM_PITCH * index, top + LIBRARY_FIRST_ITEM[1]

    def library_tab(self, index):
        left, _, right, bottom = self.library()
        return (left + right) // 2 + LIBRARY_FIRST_TAB[0] + LIBRARY_TAB_PITCH * index, bottom + LIBRARY_FIRST_TAB[1]

    def library_video_tab(self):
        return self.library_tab(0)

    def library_entry(self, index):
        """The middle of the library's item `index` in its first row."""
        return self.library_item(index)

    def library_audio_tab(self):
        return self.library_tab(1)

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
        3 help): 74 pixels apart, the file tab's centre at (105, 34)."""
        return TAB_FIRST_CENTRE + TAB_PITCH * index, TAB_MIDDLE

    def transport_origin(self):
        """The transport panel's top-left corner: centred under the video panel."""
        left, top, _, _ = self.preview()
        return left + (self.video[0] - PREVIEW_CONTROLS_WIDTH) // 2, top + self.video[1]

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
