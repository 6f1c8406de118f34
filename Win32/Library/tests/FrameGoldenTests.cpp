/*
 * Draws frames and bands from a made-up picture and compares the results with stored golden
 * pictures. Each test paints into a target with a plain margin, and Matches then reads the pixels
 * back, writes them as a PNG and hands that file to the comparison. A deliberate change to the
 * drawing, the source picture or the margin therefore needs new golden files.
 */
#include "Win32/Library/LibraryImageFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Win32/Library/tests/PictureTesting.h"
#include "tests/support/TempDir.h"

namespace {

using library_test::MakePicture;
using library_test::Pixels;
using library_test::ReadPixels;

// The strip of background left round the drawing, in which any pixel painted outside the requested
// area would show.
constexpr LONG kMargin = 3;
constexpr DWORD kBackground = 0xFF505058;

// A frame picture whose corners, edges and middle all differ: a dark line
// round a face that shades from top to bottom, with a light mark in each
// corner and a notch in the middle of each edge.
LibraryPicture FramePicture(LONG width, LONG height)
{
    Pixels pixels;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const bool corner = (x < 3 || x >= width - 3) && (y < 3 || y >= height - 3);
            const bool notch = (x == width / 2 || y == height / 2) && !corner && (x < 2 || y < 2);
            // The shade runs from 0x40 in the top row to 0xC0 in the bottom one. The lower bound
            // of 1 avoids a division by zero for a picture one row high.
            const DWORD shade = static_cast<DWORD>(0x40 + 0x80 * y / std::max<LONG>(height - 1, 1));
            // Green carries the row and blue changes with x in steps of four, so a shift in either
            // direction alters the result.
            DWORD pixel = 0xFF000000 | shade << 8 | (0x30 + 0x10 * (x % 4));
            if (corner)
                pixel = 0xFFE0C060;
            if (notch)
                pixel = 0xFF60E0E0;
            // Assigned last, so the dark outline wins over the marks. Of a 3 by 3 corner a 2 by 2
            // block stays visible inside it.
            if (edge)
                pixel = 0xFF181820;
            pixels.push_back(pixel);
        }
    return MakePicture(width, height, pixels);
}

class FrameGolden : public testing::Test {
protected:
    // The target as a PNG in the temporary folder, compared with its
    // golden picture.
    testing::AssertionResult Matches(IDXSurface* target, const std::string& name)
    {
        const SIZE size = LibraryImageFactory::GetSize(target);
        const Pixels pixels = ReadPixels(target);
        const std::string shot = m_dir.File(name + ".png");
        // The rows are packed without padding, so the row length equals the width. If the file
        // cannot be written there is nothing to compare, and the failure names its path.
        if (!display::WritePng(shot, pixels.data(), size.cx, size.cy, static_cast<size_t>(size.cx)))
            return testing::AssertionFailure() << "cannot write " << shot;
        return display_test::MatchesGoldenPng(shot, KESTRELON_LIBRARY_GOLDEN, name);
    }

    static LibraryPicture Target(LONG width, LONG height)
    {
        return MakePicture(width + 2 * kMargin, height + 2 * kMargin,
                           Pixels(static_cast<size_t>((width + 2 * kMargin) * (height + 2 * kMargin)), kBackground));
    }

    LibraryImageFactory::Handle m_use;
    testing_support::TempDir m_dir;
};

TEST_F(FrameGolden, FramesLookAsTheirGoldenPictures)
{
    const struct {
        const char* name;
        LONG pictureWidth, pictureHeight, width, height;
    } cases[] = {
        {"frame-exact-size", 12, 12, 12, 12},
        {"frame-narrower-than-its-picture", 12, 12, 8, 20},
        {"frame-cut-last-tile", 12, 12, 29, 23},
        {"frame-picture-two-pixels-wide", 2, 12, 20, 20},
    };
    // With tiles of 4, the 29 by 23 frame leaves middles of 21 and 15, neither a multiple of 4, so
    // the last repeat is cut both ways.
    for (const auto& c : cases) {
        LibraryPicture picture = FramePicture(c.pictureWidth, c.pictureHeight);
        LibraryPicture target = Target(c.width, c.height);
        LibraryImageFactory::DrawFrame(target.Get(), kMargin, kMargin, c.width, c.height, picture.Get(), true, true);
        EXPECT_TRUE(Matches(target.Get(), std::string("library-") + c.name));
    }
}

TEST_F(FrameGolden, ThreeSliceBandsLookAsTheirGoldenPictures)
{
    LibraryPicture picture = FramePicture(12, 12);
    LibraryPicture target = Target(31, 8);
    LibraryImageFactory::DrawThreeSlice(target.Get(), kMargin, kMargin, 31, picture.Get(), true, true, 4, 4, 0);
    // The second band starts 4 rows lower and takes source rows from 8 on, so both bands together
    // fill the 8 rows of the target.
    LibraryImageFactory::DrawThreeSlice(target.Get(), kMargin, kMargin + 4, 31, picture.Get(), true, true, 4, 4, 8);
    EXPECT_TRUE(Matches(target.Get(), "library-three-slice"));
}

} // namespace
