// The DV transport panel's art and texts in the program's modules: every
// face at its row's size, the rows, panes, shuttle and device list inside
// the shared background, light art under the panes, and the panel's
// message strings.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Win/Win32.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/DVDriverPanel.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// Checks the layout tables of the DV panels against the bitmaps and strings in the loaded resource
// modules. The bitmap tests measure art by id, compare each face with its table row, and require
// rows, panes and shuttle to lie inside the background. Whether text can be read on a pane is
// judged from single background pixels, which must be clearly brighter than a dark reference
// pixel. A bitmap that fails to load measures 0 by 0, so a missing face appears as a size
// mismatch.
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

// The brightness (0 to 765) of a pixel of a bitmap of the module.
int Brightness(HINSTANCE module, INT id, int x, int y)
{
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    // Below any real sum, so a missing bitmap still fails the pane checks: with both samples at -1
    // the test asks for -1 > 199.
    if (!bitmap)
        return -1;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF pixel = GetPixel(dc, x, y);
    // A bitmap cannot be deleted while a DC holds it, so the old object goes back in before the DC
    // and the bitmap are freed.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel);
}

// Right and bottom are exclusive edges, so a rectangle may end exactly on the border: bottom 90
// fits a height of 90.
bool Inside(const RECT& inner, SIZE outer)
{
    return inner.left >= 0 && inner.top >= 0 && inner.right <= outer.cx && inner.bottom <= outer.cy;
}

class DVPanelArt : public ::testing::Test {
protected:
    // Built with the fixture object, which gtest creates anew for each test, so the tests do not
    // share a loaded state.
    testing_support::LoadedResourceModules modules{KESTRELON_PROGRAM_MODULES};
};

TEST_F(DVPanelArt, EveryFaceHasItsRowsSizeInsideTheSharedBackground)
{
    ASSERT_TRUE(modules.IsLoaded());
    HINSTANCE bitmaps = GetBitmapResourceModule();
    const SIZE back = BitmapSize(bitmaps, DVControlPanel::kBackground);
    EXPECT_EQ(back.cx, 345);
    EXPECT_EQ(back.cy, 90);
    for (const ButtonTableRow& row : DVControlPanel::kRows) {
        EXPECT_TRUE(Inside(RECT{row.x, row.y, row.x + row.width, row.y + row.height}, back)) << row.id;
        // A row has one size but four faces, so a face of another size would not fit the button in
        // that state.
        for (INT face : {row.up, row.down, row.focus, row.disabled}) {
            const SIZE size = BitmapSize(bitmaps, face);
            EXPECT_EQ(size.cx, row.width) << face;
            EXPECT_EQ(size.cy, row.height) << face;
        }
    }
    const SIZE track = BitmapSize(bitmaps, DVControlPanel::kShuttleTrackBitmap);
    EXPECT_EQ(track.cx, 129);
    EXPECT_EQ(track.cy, 22);
    // The shuttle's place is written out here: it ends at 233 across and 52 down, within 345 by
    // 90.
    EXPECT_TRUE(Inside(RECT{104, 30, 104 + 129, 30 + 22}, back));
    // Here right is an edge, not a width as in the panes below, and only the first 16 pixels down
    // from the top are checked.
    EXPECT_TRUE(Inside(RECT{DVControlPanel::kDeviceListRect.left, DVControlPanel::kDeviceListRect.top,
                            DVControlPanel::kDeviceListRect.right, DVControlPanel::kDeviceListRect.top + 16},
                       back));
    const int dark = Brightness(bitmaps, DVControlPanel::kBackground, 340, 45);
    for (const RECT& pane : {DVControlPanel::kTimecodePane, DVControlPanel::kStatusPane}) {
        // A pane keeps its width in right and its height in bottom, so both are added to the
        // corner to get real edges.
        EXPECT_TRUE(Inside(RECT{pane.left, pane.top, pane.left + pane.right, pane.top + pane.bottom}, back));
        // Samples the pane's centre. With a reference of 30, the pixel must reach at least 231.
        EXPECT_GT(Brightness(bitmaps, DVControlPanel::kBackground, pane.left + pane.right / 2,
                             pane.top + pane.bottom / 2),
                  dark + 200)
            << "black text needs light art under pane " << pane.left;
    }
}

// The two DV drivers' panels share the table: the transport row at y 9,
// the mode buttons at (191, 60) and (261, 60), the wind faces of their own.
TEST_F(DVPanelArt, TheDriverPanelsTableFitsTheSameBackground)
{
    ASSERT_TRUE(modules.IsLoaded());
    HINSTANCE bitmaps = GetBitmapResourceModule();
    const SIZE back = BitmapSize(bitmaps, CDVDriverPanel::kBackground);
    for (const ButtonTableRow& row : CDVDriverPanel::kRows) {
        EXPECT_TRUE(Inside(RECT{row.x, row.y, row.x + row.width, row.y + row.height}, back)) << row.id;
        for (INT face : {row.up, row.down, row.focus, row.disabled}) {
            const SIZE size = BitmapSize(bitmaps, face);
            EXPECT_EQ(size.cx, row.width) << face;
            EXPECT_EQ(size.cy, row.height) << face;
        }
    }
    // Stored like the panes, with width and height in right and bottom.
    const RECT shuttle = CDVDriverPanel::kShuttleRect;
    EXPECT_TRUE(Inside(RECT{shuttle.left, shuttle.top, shuttle.left + shuttle.right, shuttle.top + shuttle.bottom},
                       back));
    const int dark = Brightness(bitmaps, CDVDriverPanel::kBackground, 340, 45);
    for (const RECT& pane : {CDVDriverPanel::kTimecodePane, CDVDriverPanel::kStatusPane})
        for (LONG x = pane.left + 1; x < pane.left + pane.right; x += 8)
            EXPECT_GT(Brightness(bitmaps, CDVDriverPanel::kBackground, x, pane.top + pane.bottom / 2), dark + 200)
                << "black text needs light art under pane " << pane.top << " at " << x;
}

TEST_F(DVPanelArt, ThePanelsMessagesAreInTheLanguageModule)
{
    ASSERT_TRUE(modules.IsLoaded());
    for (UINT id : {4807u, 7177u, 7178u, 7316u, 7333u, 7334u, 7335u, 7336u, 7337u, 61488u, 8193u, 8194u, 8195u,
                    8196u, 8197u, 8198u, 8207u}) {
        char text[256] = {};
        // LoadStringA returns the number of characters copied and 0 for a missing id. A text too
        // long for the buffer is cut but still counts as present.
        EXPECT_GT(LoadStringA(GetLanguageResourceModule(), id, text, sizeof text), 0) << id;
    }
}

} // namespace
