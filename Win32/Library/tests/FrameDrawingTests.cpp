/*
 * Checks pixel by pixel how frames and bands are stretched from a small picture. Source pictures
 * are numbered, so each drawn pixel tells which source column and row it came from. The frame
 * tests draw with the factory and compare with a second calculation made here from SourceOf. That
 * calculation and the drawing must change together when the slicing rule changes.
 */
#include "Win32/Library/LibraryImageFactory.h"

#include <gtest/gtest.h>

#include "Win32/Library/tests/PictureTesting.h"

namespace {

using library_test::MakePicture;
using library_test::Numbered;
using library_test::Pixels;
using library_test::ReadPixels;

// Where a nine-slice frame takes the pixel `t` of a side of `size` from a
// picture side of `pictureSize` cut into tiles of `tile`: the first tile
// as it is, the last from the picture's last tile (2 tiles in for columns,
// the last `tile` rows for rows), the middle repeating the second tile.
LONG SourceOf(LONG t, LONG size, LONG tile, LONG lastStart)
{
    if (t < tile)
        return t;
    if (t >= size - tile)
        return lastStart + (t - (size - tile));
    // For a side of 14 and tiles of 3, positions 3 to 10 take 3 4 5 3 4 5 3 4. The last repeat is
    // cut short, and position 11 starts the closing tile.
    return tile + (t - tile) % tile;
}

struct FrameCase {
    const char* name;
    LONG pictureWidth, pictureHeight;
    LONG width, height;
};

// The frame drawn at (1, 1) of a target one pixel larger all round.
Pixels DrawnFrame(const FrameCase& c)
{
    LibraryPicture picture = library_test::NumberedPicture(c.pictureWidth, c.pictureHeight);
    // The target starts as zeros, and the one-pixel border must stay zero, which exposes drawing
    // outside the frame.
    LibraryPicture target = MakePicture(c.width + 2, c.height + 2, Pixels(static_cast<size_t>((c.width + 2) * (c.height + 2)), 0));
    LibraryImageFactory::DrawFrame(target.Get(), 1, 1, c.width, c.height, picture.Get(), false, true);
    return ReadPixels(target.Get());
}

Pixels ExpectedFrame(const FrameCase& c)
{
    // The smaller of frame and picture sets the tile. A frame 7 wide from a picture 12 wide gives
    // 7 / 3 = 2, so three tiles still fit without overlapping.
    const LONG a = c.width < c.pictureWidth ? c.width / 3 : c.pictureWidth / 3;
    const LONG b = c.height < c.pictureHeight ? c.height / 3 : c.pictureHeight / 3;
    Pixels expected(static_cast<size_t>((c.width + 2) * (c.height + 2)), 0);
    // A side below 3 divides to 0. With no tile to draw from, the target is expected to stay
    // blank.
    if (a == 0 || b == 0)
        return expected;
    for (LONG y = 0; y < c.height; ++y)
        for (LONG x = 0; x < c.width; ++x)
            expected[static_cast<size_t>((y + 1) * (c.width + 2) + x + 1)] =
                Numbered(SourceOf(x, c.width, a, 2 * a), SourceOf(y, c.height, b, c.pictureHeight - b));
    return expected;
}

class FrameDrawing : public testing::Test {
protected:
    // Belongs to the fixture, so it outlives the pictures that a test body creates and releases.
    LibraryImageFactory::Handle m_use;
};

TEST_F(FrameDrawing, FramesAreNineSlicesOfTheirPicture)
{
    const FrameCase cases[] = {
        {"exactly the picture's size", 9, 9, 9, 9},
        {"larger, whole tiles", 9, 6, 15, 10},
        {"a cut last tile and a cut last band", 9, 9, 14, 13},
        {"narrower and lower than the picture", 12, 12, 7, 8},
        {"a picture whose sides are not multiples of 3", 10, 11, 17, 16},
        {"a picture 2 pixels wide draws nothing", 2, 9, 20, 20},
        {"a frame 2 pixels high draws nothing", 9, 9, 20, 2},
    };
    for (const FrameCase& c : cases)
        EXPECT_EQ(DrawnFrame(c), ExpectedFrame(c)) << c.name;
}

TEST_F(FrameDrawing, AFrameTheSizeOfItsPictureShowsThePicture)
{
    LibraryPicture picture = library_test::NumberedPicture(6, 9);
    // No border here: with sides of 6 and 9 the tiles are 2 and 3, and every pixel lands on its
    // own place.
    LibraryPicture target = MakePicture(6, 9, Pixels(54, 0));
    LibraryImageFactory::DrawFrame(target.Get(), 0, 0, 6, 9, picture.Get(), false, false);
    EXPECT_EQ(ReadPixels(target.Get()), ReadPixels(picture.Get()));
}

TEST_F(FrameDrawing, AThreeSliceBandRepeatsItsMiddleBetweenItsCaps)
{
    LibraryPicture picture = library_test::NumberedPicture(6, 4);
    LibraryPicture target = MakePicture(9, 1, Pixels(9, 0));
    // Tiles of 2 columns, one row high, taken from source row 3. Width 9 splits into a cap of 2, a
    // middle of 5 and a cap of 2.
    LibraryImageFactory::DrawThreeSlice(target.Get(), 0, 0, 9, picture.Get(), false, false, 2, 1, 3);
    EXPECT_EQ(ReadPixels(target.Get()), (Pixels{Numbered(0, 3), Numbered(1, 3), Numbered(2, 3), Numbered(3, 3),
                                                 Numbered(2, 3), Numbered(3, 3), Numbered(2, 3), Numbered(4, 3),
                                                 Numbered(5, 3)}));
    LibraryPicture untouched = MakePicture(4, 1, Pixels(4, 0));
    // A tile width of 0, and in the next call a height of 0, must return without drawing.
    LibraryImageFactory::DrawThreeSlice(untouched.Get(), 0, 0, 4, picture.Get(), false, false, 0, 1, 0);
    LibraryImageFactory::DrawThreeSlice(untouched.Get(), 0, 0, 4, picture.Get(), false, false, 2, 0, 0);
    EXPECT_EQ(ReadPixels(untouched.Get()), Pixels(4, 0));
}

} // namespace
