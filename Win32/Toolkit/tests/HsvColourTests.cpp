/*
 * Checks the conversion between COLORREF and hue, saturation and value in both directions, first
 * against fixed tables and then as a round trip, and the two-dimensional field drawn for one hue.
 * Hue is in degrees up to 360, saturation and value run from 0 to 1000. The field test takes its
 * expected pixels from HsvToRgb, so it relies on the conversion that the earlier tests pin down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Win32/Toolkit/HsvColour.h"

// How gtest shows a colour of the model.
void PrintTo(const HsvColour& c, std::ostream* out)
{
    *out << "(" << c.hue << ", " << c.saturation << ", " << c.value << ")";
}

namespace {

TEST(HsvColour, RgbToHsvOfTheEdgeColoursSixthsAndGreys)
{
    // COLORREF keeps red in the low byte, so 0x0000FF is red with hue 0 and 0xFF0000 is blue with
    // hue 240. The value is rounded: 0x80 is 128, and 128 x 1000 / 255 = 501.96 gives 502. Black,
    // white and greys report hue 0 and saturation 0.
    struct Case {
        COLORREF colour;
        HsvColour hsv;
    } const cases[] = {
        {0x000000, {0, 0, 0}},       {0xFFFFFF, {0, 0, 1000}},    {0x0000FF, {0, 1000, 1000}},
        {0xFF0000, {240, 1000, 1000}}, {0x00FFFF, {60, 1000, 1000}}, {0x00FF00, {120, 1000, 1000}},
        {0xFFFF00, {180, 1000, 1000}}, {0xFF00FF, {300, 1000, 1000}}, {0x808080, {0, 0, 502}},
        {0x404040, {0, 0, 251}},     {0x007F00, {120, 1000, 498}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RgbToHsv(c.colour), c.hsv) << std::hex << c.colour;
}

TEST(HsvColour, HsvToRgbOfTheEdgeCasesSixthsAndGreys)
{
    // Channels are truncated here: value 500 is 127.5 and gives 0x7F. Hue is clamped and does not
    // wrap, so 400 counts as 360 and is red, where wrapping would give the orange of 40.
    struct Case {
        double hue, saturation, value;
        COLORREF colour;
    } const cases[] = {
        {360, 1000, 1000, 0x0000FF}, // the closing sextant is red again
        {120, 1000, 500, 0x007F00},  {0, 1000, 1000, 0x0000FF},  {60, 1000, 1000, 0x00FFFF},
        {120, 1000, 1000, 0x00FF00}, {180, 1000, 1000, 0xFFFF00}, {240, 1000, 1000, 0xFF0000},
        {300, 1000, 1000, 0xFF00FF}, {200, 0, 1000, 0xFFFFFF},   {200, 0, 0, 0x000000},
        {90, 0, 500, 0x7F7F7F},
        // Out of range and not finite: the nearest end.
        {-30, 2000, 1500, 0x0000FF}, {400, 1000, 1000, 0x0000FF}, {std::nan(""), 0, 1000, 0xFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HsvToRgb(c.hue, c.saturation, c.value), c.colour) << c.hue << " " << c.saturation << " " << c.value;
}

TEST(HsvColour, AGridOfColoursSurvivesTheRoundTripWithinOneStep)
{
    // 17 divides 255, so each channel takes 16 values with both 0 and 255 among them.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const COLORREF colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
                const HsvColour hsv = RgbToHsv(colour);
                const COLORREF back = HsvToRgb(hsv.hue, hsv.saturation, hsv.value);
                // One step of whole degrees moves a channel by at most 255 / 60
                // (and one more for the truncated byte).
                const int dr = std::abs(GetRValue(back) - r), dg = std::abs(GetGValue(back) - g),
                          db = std::abs(GetBValue(back) - b);
                EXPECT_LE(std::max({dr, dg, db}), 5) << std::hex << colour << " -> " << back;
            }
}

TEST(HsvColour, TheSpectrumGrowsSaturationRightwardAndValueUpward)
{
    std::vector<COLORREF> buffer;
    BuildSpectrum(buffer, 4, 3, 240);
    ASSERT_GE(buffer.size(), 12u);
    // Row y holds value round(y x 1000 / 3), column x saturation round(x x 250).
    EXPECT_EQ(buffer[0], 0x000000u);
    // The scale divides by the size itself, so with 4 columns the last one reaches saturation 750
    // and not 1000.
    EXPECT_EQ(buffer[2 * 4 + 0], HsvToRgb(240, 0, 667));
    EXPECT_EQ(buffer[2 * 4 + 3], HsvToRgb(240, 750, 667));
    EXPECT_EQ(buffer[1 * 4 + 2], HsvToRgb(240, 500, 333));
    std::vector<COLORREF> none;
    BuildSpectrum(none, 0, 5, 0);
    EXPECT_TRUE(none.empty());
}

TEST(HsvColour, APointOfTheFieldReadsWithinRangeEvenOnAFieldOnePixelWideOrHigh)
{
    // Here the divisor is the size less one, so the last pixel does reach the end: 50 of 101 gives
    // 50 x 1000 / 100 = 500. Value 1000 is at y 0, while BuildSpectrum puts value 0 in its first
    // row. An axis one pixel long has no divisor and reads 0.
    struct Case {
        int x, y, width, height;
        int saturation, value;
    } const cases[] = {
        {0, 0, 101, 101, 0, 1000},   {100, 100, 101, 101, 1000, 0}, {50, 50, 101, 101, 500, 500},
        {102, 102, 101, 101, 1000, 0}, // past the field (its rectangle is inflated by 1)
        {0, 5, 1, 11, 0, 500},         {7, 0, 11, 1, 700, 0},        {0, 0, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const HsvColour p = SpectrumPointAt(c.x, c.y, c.width, c.height);
        EXPECT_EQ(p.saturation, c.saturation) << c.x << "," << c.y << " of " << c.width << "x" << c.height;
        EXPECT_EQ(p.value, c.value) << c.x << "," << c.y << " of " << c.width << "x" << c.height;
    }
}

} // namespace
