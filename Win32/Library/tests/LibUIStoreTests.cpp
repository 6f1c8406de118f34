/*
 * Loads the library's pictures by name from the program's store and checks that their sizes suit
 * the way they are cut up. A table gives the number of bands and the widest allowed size for each
 * name. Every loaded picture also goes onto a contact sheet, written as a PNG for a person to look
 * at and not compared with anything. The program folder and the loaded images are shared state, so
 * the test sets them up first and resets them afterwards.
 */
#include "Win32/Library/LibraryImageFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Platform/Display/PngFile.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/tests/PictureTesting.h"
#include "tests/support/TempDir.h"

namespace {

using library_test::Pixels;
using library_test::ReadPixels;

// Every picture the library reads from its store, with the bands it is
// drawn in; 0 bands for a nine-sliced picture (sides divisible by 3).
struct StorePicture {
    const char* name;
    int bands;
    int maxWidth;
};

// Larger than any real picture, so the width check passes for entries without a limit of their
// own.
constexpr int kAnyWidth = 100000;

constexpr StorePicture kStorePictures[] = {
    {"ToParent_1.MIB", 1, kAnyWidth},      {"BitmapOverlay.MIB", 1, 80},    {"SCNOverlay.MIB", 1, 80},
    {"SceneOverLay.MIB", 1, 80},           {"LibBack.MIB", 1, kAnyWidth},   {"LibFrame.MIB", 0, kAnyWidth},
    {"LibShade.MIB", 1, kAnyWidth},        {"LibTabs.MIB", 1, kAnyWidth},   {"LibTabsSmall.MIB", 1, kAnyWidth},
    {"LibTab_1.MIB", 3, 114},              {"LibTab_2.MIB", 3, 114},        {"LibTab_3.MIB", 3, 114},
    {"LibTabSmall_1.MIB", 3, 83},          {"LibTabSmall_2.MIB", 3, 83},    {"LibTabSmall_3.MIB", 3, 83},
    {"PathBack.MIB", 0, kAnyWidth},        {"LibButtonAdd.MIB", 4, kAnyWidth},
    {"LibButtonDropdown.MIB", 4, kAnyWidth}, {"LibButtonLibrary.MIB", 4, kAnyWidth},
    {"LibButtonViewIcon.MIB", 4, kAnyWidth}, {"LibButtonViewIconText.MIB", 4, kAnyWidth},
    {"LibButtonViewReport.MIB", 4, kAnyWidth}, {"Dropdown.MIB", 5, kAnyWidth}, {"LibHeader.MIB", 0, kAnyWidth},
    {"LibItemExt.MIB", 0, kAnyWidth},      {"LibItemFrame.MIB", 1, kAnyWidth}, {"LibReportBack.MIB", 0, kAnyWidth},
    {"LibScrollDown.MIB", 4, kAnyWidth},   {"LibScrollThumb.MIB", 5, kAnyWidth},
    {"LibScrollTrack.MIB", 1, kAnyWidth},  {"LibScrollTrackSel.MIB", 1, kAnyWidth},
    {"LibScrollUp.MIB", 4, kAnyWidth},     {"LibSelection.MIB", 1, kAnyWidth},
    {"ReportSceneButton.MIB", 4, kAnyWidth}, {"SceneTag.MIB", 2, kAnyWidth},
};

// Lays the pictures out in rows on a grey sheet, each band outlined.
class ContactSheet {
public:
    static constexpr LONG kWidth = 720;
    static constexpr LONG kGap = 6;

    void Add(const Pixels& pixels, SIZE size, int bands)
    {
        // Starts a new row when the picture and its gaps no longer fit. The row height is then
        // collected afresh, because the tallest picture of each row decides where the next one
        // begins.
        if (m_x + size.cx + 2 * kGap > kWidth) {
            m_x = 0;
            m_y += m_rowHeight;
            m_rowHeight = 0;
        }
        m_items.push_back({pixels, size, bands, m_x + kGap, m_y + kGap});
        m_x += size.cx + 2 * kGap;
        m_rowHeight = std::max<LONG>(m_rowHeight, size.cy + 2 * kGap);
    }

    Pixels Render(LONG& height) const
    {
        // The last row has not been added to m_y yet, so its height is counted here.
        height = m_y + m_rowHeight;
        Pixels sheet(static_cast<size_t>(kWidth * height), 0xFF808080);
        for (const Item& item : m_items) {
            const LONG band = item.size.cy / std::max(item.bands, 1);
            // Runs one pixel past each side to draw the outline. The gap of 6 keeps that pixel
            // inside the sheet and clear of the neighbours.
            for (LONG y = -1; y <= item.size.cy; ++y)
                for (LONG x = -1; x <= item.size.cx; ++x) {
                    DWORD& out = sheet[static_cast<size_t>((item.y + y) * kWidth + item.x + x)];
                    // Besides the outline, the first row of each band after the first is marked. A
                    // picture 40 high with 4 bands gets lines at 10, 20 and 30.
                    const bool edge = x < 0 || x == item.size.cx || y < 0 || y == item.size.cy ||
                                      (y % band == 0 && y > 0);
                    // The picture is read for inside pixels alone; for an outline position such as
                    // y = -1 the index would lie outside it.
                    out = edge ? 0xFFFF00FF : Over(item.pixels[static_cast<size_t>(y * item.size.cx + x)], out);
                }
        }
        return sheet;
    }

private:
    struct Item {
        Pixels pixels;
        SIZE size;
        int bands;
        LONG x, y;
    };

    // A premultiplied pixel over an opaque one.
    static DWORD Over(DWORD top, DWORD under)
    {
        const DWORD alpha = top >> 24;
        DWORD result = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            // The top colour already contains its alpha, so just the lower one is scaled.
            // Half-transparent white, 128 with alpha 128, over 128 gives 128 + 63 = 191.
            const DWORD channel = ((top >> shift) & 0xFF) + ((under >> shift) & 0xFF) * (255 - alpha) / 255;
            // The cap at 255 stops a sum from spilling into the next channel.
            result |= std::min<DWORD>(channel, 255) << shift;
        }
        return result;
    }

    std::vector<Item> m_items;
    // Where the next picture goes, and the height of the row in progress. Add moves these on, so
    // pictures appear in the order they were added.
    LONG m_x = 0;
    LONG m_y = 0;
    LONG m_rowHeight = 0;
};

TEST(LibUIStore, EveryPictureOfTheProgramStoreLoadsInItsBands)
{
    LibraryImageFactory::Handle use;
    SetLibraryProgramFolder(KESTRELON_PROGRAM_MODULES);
    // Images loaded earlier are dropped after the folder is set, so that the loads below come from
    // this store.
    LibraryImageFactory::ForgetUIImages();
    ContactSheet sheet;
    for (const StorePicture& expected : kStorePictures) {
        SCOPED_TRACE(expected.name);
        LibraryPicture picture = LibraryImageFactory::LoadUIImage(expected.name);
        ASSERT_TRUE(picture);
        const SIZE size = LibraryImageFactory::GetSize(picture.Get());
        EXPECT_LE(size.cx, expected.maxWidth);
        if (expected.bands == 0) {
            // Nine-sliced pictures are cut in thirds, so both sides must divide evenly; banded
            // ones need this for their height alone.
            EXPECT_EQ(size.cx % 3, 0);
            EXPECT_EQ(size.cy % 3, 0);
        } else {
            EXPECT_EQ(size.cy % expected.bands, 0);
        }
        const Pixels pixels = ReadPixels(picture.Get());
        // More than two different pixel values rule out a picture that loaded as a blank or nearly
        // blank area.
        EXPECT_GT(std::set<DWORD>(pixels.begin(), pixels.end()).size(), 2u);
        sheet.Add(pixels, size, std::max(expected.bands, 1));
    }
    // Has to stand before the folder is reset, since it loads from the store once more.
    const SIZE frame = LibraryImageFactory::GetSize(LibraryImageFactory::LoadUIImage("LibItemFrame.MIB").Get());
    EXPECT_GT(frame.cx, 80);
    EXPECT_GT(frame.cy, 60);
    SetLibraryProgramFolder("");
    LibraryImageFactory::ForgetUIImages();

    LONG height = 0;
    const Pixels contact = sheet.Render(height);
    const std::string path = testing_support::OutputFolder() + "/libui-contact-sheet.png";
    ASSERT_TRUE(display::WritePng(path, contact.data(), ContactSheet::kWidth, height, ContactSheet::kWidth));
    EXPECT_GT(height, 100);
}

} // namespace
