/*
 * Checks how a button cuts its picture into state bands, draws the band of its current state and
 * asks for repaints. The drawing tests give each band one colour, draw into a blank target and
 * read the pixels back, so the colour found tells which band was used. The mouse test feeds points
 * and compares the state with the repaints counted so far.
 */
#include "Win32/Library/LibraryButton.h"

#include <gtest/gtest.h>

#include "Win32/Library/tests/PictureTesting.h"

namespace {

using library_test::MakePicture;
using library_test::Pixels;
using library_test::ReadPixels;

// A button that counts the repaints it asks of its owner.
class CountingButton : public LibraryButton {
public:
    int m_repaints = 0;

protected:
    void InvalidateOwner() override { ++m_repaints; }
};

// A picture of `bands` bands of `bandHeight` rows, 4 wide, band i all of
// the colour Band(i).
DWORD Band(int i)
{
    // Band 0 is 0xFF000020 and band 3 is 0xFF000080, so neighbouring bands cannot be confused.
    return 0xFF000000u | static_cast<DWORD>(0x20 * (i + 1));
}

LibraryPicture BandedPicture(int bands, LONG bandHeight)
{
    Pixels pixels;
    for (int band = 0; band < bands; ++band)
        pixels.insert(pixels.end(), static_cast<size_t>(4 * bandHeight), Band(band));
    return MakePicture(4, bands * bandHeight, pixels);
}

class LibraryButtons : public testing::Test {
protected:
    LibraryImageFactory::Handle m_use;
};

TEST_F(LibraryButtons, ADisabledButtonOfAnEightyRowPictureShowsRowsSixtyToSeventyNine)
{
    CountingButton button;
    button.SetPicture(BandedPicture(4, 20), nullptr);
    button.MoveTo(0, 0);
    EXPECT_EQ(button.m_nStateHeight, 20);
    EXPECT_EQ(button.m_rect, CRect(0, 0, 4, 20));
    button.m_bEnabled = false;
    button.UpdateState();
    EXPECT_EQ(button.m_nState, LibraryButton::kDisabled);
    // The target starts as zero, which is no band's colour, so a pixel left undrawn fails the
    // comparison.
    LibraryPicture target = MakePicture(4, 20, Pixels(80, 0));
    button.Draw(target.Get(), false, true);
    EXPECT_EQ(ReadPixels(target.Get()), Pixels(80, Band(3)));
}

TEST_F(LibraryButtons, AStatePastTheBandsShowsTheLastBand)
{
    CountingButton button;
    button.SetPicture(BandedPicture(2, 5), nullptr, 2);
    button.m_bEnabled = false;
    button.UpdateState();
    EXPECT_EQ(button.m_nState, 1);
    LibraryPicture target = MakePicture(4, 5, Pixels(20, 0));
    button.Draw(target.Get(), false, false);
    EXPECT_EQ(ReadPixels(target.Get()), Pixels(20, Band(1)));
}

TEST_F(LibraryButtons, HoveringInAndOutRepaintsTwiceAndMovingWithinNothing)
{
    CountingButton button;
    button.SetPicture(BandedPicture(4, 20), nullptr);
    // The button now covers x 10 to 13 and y 10 to 29. The point (12, 29) is still inside, while
    // (14, 30) is outside, because a rectangle excludes its right and bottom edges.
    button.MoveTo(10, 10);
    button.TrackPoint(11, 12);
    EXPECT_EQ(button.m_nState, LibraryButton::kHover);
    button.TrackPoint(13, 25);
    button.TrackPoint(12, 29);
    EXPECT_EQ(button.m_repaints, 1);
    button.TrackPoint(14, 30);
    EXPECT_EQ(button.m_nState, LibraryButton::kNormal);
    EXPECT_EQ(button.m_repaints, 2);
    button.m_bPressed = true;
    button.TrackPoint(10, 10);
    EXPECT_EQ(button.m_nState, LibraryButton::kPressed);
}

TEST_F(LibraryButtons, WithoutAPictureNothingHappens)
{
    CountingButton button;
    button.TrackPoint(0, 0);
    button.MoveTo(5, 5);
    button.UpdateState();
    EXPECT_EQ(button.m_repaints, 0);
    EXPECT_EQ(button.m_rect, CRect(0, 0, 0, 0));
}

} // namespace
