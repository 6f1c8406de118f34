/*
 * Holds the button tables of the control panels against the bitmaps and strings they name.
 * PanelsArt gathers each table with its background and panes, and the tests walk that list. Two
 * tests load the program's resource modules to measure bitmaps and read strings, while the overlap
 * test works on the tables' numbers alone. The order of the list matters, because a face shared by
 * several panels is measured just once, against the first row that names it.
 */
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "Platform/Win/Win32.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/FourButton.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// A bitmap that cannot be loaded gives a size of 0 by 0, so callers see a missing one as a failed
// size check.
SIZE BitmapSize(HINSTANCE module, INT id)
{
    SIZE size{0, 0};
    if (HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id))) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        size = SIZE{info.bmWidth, info.bmHeight};
        DeleteObject(bitmap);
    }
    return size;
}

// A panel's table on its background, with the panes drawn on it.
struct PanelArt {
    const char* name;
    UINT background;
    std::span<const ButtonTableRow> rows;
    std::vector<RECT> panes; // (x, y, width, height)
};

// The transport comes first: the default strip borrows its play and stop
// faces, which keep the transport's size.
std::vector<PanelArt> PanelsArt()
{
    using Play = QKLPlayCtrlPanel;
    const std::vector<RECT> stripPanes{{34, 4, 64, 16}, {187, 4, 64, 16}};
    return {
        {"the transport", Play::kBackground, Play::kRows,
         {{34, 38, 64, 16}, {34, 64, 98, 16}, {124, 64, 188, 16}, {130, 35, 129, 22}}},
        {"the default strip", 835, klFourButton::kDefaultRows, stripPanes},
        {"the one-button strip", 848, Play::kOneButtonStrip, stripPanes},
        {"the two-button strip", 849, Play::kTwoButtonStrip, stripPanes},
        {"the three-button strip", 849, Play::kThreeButtonStrip, stripPanes},
        {"the four-button strip", 835, Play::kFourButtonStrip, stripPanes},
        {"the tool strip, one button", klToolFourButton::kOneButtonBackground, klToolFourButton::kOneButtonRows, {}},
        {"the tool strip, four buttons", klToolFourButton::kFourButtonBackground, klToolFourButton::kFourButtonRows,
         {}},
        {"the CD transport", QKLCDCtrlPanel::kBackground, QKLCDCtrlPanel::kRows,
         {{26, 38, 64, 16}, {26, 64, 113, 16}, {130, 35, 129, 22}}},
    };
}

TEST(ControlPanelArt, EveryFaceHasItsRowsSizeAndEveryBackgroundHoldsItsRowsAndPanes)
{
    // Must stay in scope for the whole test, as the bitmaps are loaded from these modules.
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    HINSTANCE bitmaps = GetBitmapResourceModule();
    std::set<INT> sized;
    for (const PanelArt& panel : PanelsArt()) {
        SCOPED_TRACE(panel.name);
        const SIZE back = BitmapSize(bitmaps, static_cast<INT>(panel.background));
        // Stops here when the background is missing; otherwise each row and pane would fail
        // against a size of 0 and bury the cause.
        ASSERT_GT(back.cx, 0) << "background " << panel.background;
        for (const ButtonTableRow& row : panel.rows) {
            for (INT face : {row.up, row.down, row.focus, row.disabled}) {
                // Face 0 stands for no bitmap in that state and is skipped before it can enter the
                // set. A failed insert means that the face was already measured.
                if (face == 0 || !sized.insert(face).second)
                    continue;
                const SIZE size = BitmapSize(bitmaps, face);
                EXPECT_EQ(size.cx, row.width) << "face " << face << " of " << row.id;
                EXPECT_EQ(size.cy, row.height) << "face " << face << " of " << row.id;
            }
            EXPECT_LE(row.x + row.width, back.cx) << row.id;
            EXPECT_LE(row.y + row.height, back.cy) << row.id;
        }
        for (const RECT& pane : panel.panes) {
            // The rectangle's right and bottom hold a width and a height. The pane at (34, 38), 64
            // by 16, therefore needs a background at least 34 + 64 + 1 = 99 wide and 38 + 16 + 1 =
            // 55 high.
            EXPECT_LE(pane.left + pane.right + 1, back.cx);
            EXPECT_LE(pane.top + pane.bottom + 1, back.cy);
        }
    }
    // The strips of the transport lie on its background at (0, 60).
    EXPECT_GE(BitmapSize(bitmaps, 330).cy, QKLPlayCtrlPanel::kStripRect.top + 50);
    // The track is one pixel larger each way than the 129 by 22 of the shuttle's pane, which
    // matches the extra 1 in the pane check above.
    const SIZE track = BitmapSize(bitmaps, QKLCtrlPanel::kShuttleTrack);
    EXPECT_EQ(track.cx, 130);
    EXPECT_EQ(track.cy, 23);
    EXPECT_GT(BitmapSize(bitmaps, QKLCtrlPanel::kShuttleThumb).cx, 0);
}

// The transports' buttons stand clear of their time and status panes and
// of the shuttle: a pane's text or the shuttle's thumb is never drawn under
// a button.
TEST(ControlPanelArt, NoTransportButtonLiesOverAPaneOrTheShuttle)
{
    for (const PanelArt& panel : PanelsArt()) {
        if (panel.background != QKLPlayCtrlPanel::kBackground && panel.background != QKLCDCtrlPanel::kBackground)
            continue;
        for (const ButtonTableRow& row : panel.rows)
            for (const RECT& pane : panel.panes) {
                // Two rectangles are apart when one ends before the other begins, across or down.
                // Touching edges are allowed: a button ending at x = 34 is clear of a pane
                // starting at 34.
                const bool apart = row.x + row.width <= pane.left || pane.left + pane.right <= row.x ||
                                   row.y + row.height <= pane.top || pane.top + pane.bottom <= row.y;
                EXPECT_TRUE(apart) << panel.name << ": button " << row.id << " over the pane at (" << pane.left
                                   << ", " << pane.top << ")";
            }
    }
}

TEST(ControlPanelArt, EveryButtonHasATipAndEveryCaptionItsText)
{
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    HINSTANCE language = GetLanguageResourceModule();
    // A string that is not found comes back empty, so missing and blank texts fail the same check.
    auto text = [language](UINT id) {
        char buffer[256] = {};
        return LoadStringA(language, id, buffer, sizeof buffer) > 0 ? std::string(buffer) : std::string();
    };
    for (const PanelArt& panel : PanelsArt())
        for (const ButtonTableRow& row : panel.rows) {
            // A button's id is also the id of its tip's string, so changing an id in a table calls
            // for a string under the new one.
            EXPECT_FALSE(text(static_cast<UINT>(row.id)).empty()) << "tip of " << row.id << " in " << panel.name;
            // Label 0 means that the button has no caption.
            if (row.label != 0) {
                EXPECT_FALSE(text(static_cast<UINT>(row.label)).empty()) << "caption " << row.label;
            }
        }
    // The shuttle has no row in the tables, so the loop does not reach its tip.
    EXPECT_FALSE(text(QKLCtrlPanel::kShuttleId).empty());
}

} // namespace
