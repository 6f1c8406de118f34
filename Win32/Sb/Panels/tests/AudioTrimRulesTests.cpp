// The trim dialog's seeks and marks.

#include <gtest/gtest.h>

#include "Win32/Sb/Panels/AudioTrimRules.h"

namespace {

TEST(AudioTrimRules, SeeksAcceptTheBoundsAndNeverPassTheEnd)
{
    struct Case {
        INT type;
        INT position;
        INT ms;
        INT expected;
    };
    // A 1,000 ms file, the whole of it as the range, steps of 66 ms.
    const Case cases[] = {
        {4, 500, 0, 0},      // an in point of 0: Play after Stop starts there
        {4, 500, 1000, 1000}, // an out point at the length
        {4, 500, 1200, 1000}, {4, 500, -3, 0},    {3, 950, 0, 1000},  {3, 1000, 0, 1000},
        {3, 100, 0, 166},     {0, 50, 0, 0},      {0, 66, 0, 0},      {0, 200, 0, 134},
        {1, 700, 0, 0},       {2, 100, 0, 1000},
    };
    for (const Case& c : cases) {
        INT target = -1;
        ASSERT_TRUE(TrimSeekTarget(c.type, c.position, c.ms, 0, 1000, 1000, 66, &target));
        EXPECT_EQ(target, c.expected) << "type " << c.type << " from " << c.position;
    }
    INT target = -1;
    EXPECT_FALSE(TrimSeekTarget(7, 10, 0, 0, 1000, 1000, 66, &target));
    EXPECT_EQ(target, -1);
    ASSERT_TRUE(TrimSeekTarget(2, 0, 0, 0, 5000, 1000, 66, &target));
    EXPECT_EQ(target, 1000) << "never past the file";
}

TEST(AudioTrimRules, AnInPointAfterTheOutPointMovesItAndTheReverse)
{
    INT in = 100;
    INT out = 400;
    EXPECT_TRUE(TrimMarks(0, 600, 1000, &in, &out));
    EXPECT_EQ(in, 600);
    EXPECT_EQ(out, 600);
    EXPECT_TRUE(TrimMarks(1, 200, 1000, &in, &out));
    EXPECT_EQ(in, 200);
    EXPECT_EQ(out, 200);
    EXPECT_FALSE(TrimMarks(4, 0, 1000, &in, &out));
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 1000);
    EXPECT_FALSE(TrimMarks(9, 0, 1000, &in, &out));
}

} // namespace
