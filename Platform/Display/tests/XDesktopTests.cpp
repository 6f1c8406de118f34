// The X fixture itself: where the tools it needs are missing.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "Platform/Display/testing/XDesktop.h"

namespace {

// On continuous integration the X server is installed: a desktop that
// cannot start one there fails the test that needs it instead of skipping
// it, so that a broken machine never passes a window's tests unseen.
TEST(XDesktopFixture, WithoutAnXServerOnCiTheTestFails)
{
    display_test::ScopedEnvironment environment;
    environment.Set("PATH", "/nonexistent"); // no Xvfb to be found
    environment.Set("CI", "1");
    display_test::XDesktop desktop;
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(desktop.Open()), "CI is set and no virtual X server could start");
    EXPECT_FALSE(testing::Test::IsSkipped());
}

} // namespace
