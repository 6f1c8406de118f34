// The display-mode switch: the object's rules, the request the desktop host
// sees and the mode EnumDisplaySettingsA answers while it is held and after.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Outside/DirectDraw/DirectDraw.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/DisplayModes.h"

namespace {

// Is both the DesktopHost that the fixture installs and the DisplayModeHost that mode requests
// reach. It logs what was asked and answers with a result the test can set.
class RecordingHost : public win::user::DesktopHost, public win::user::DisplayModeHost {
public:
    void DesktopChanged() override {}
    bool SetDisplayMode(const win::user::DisplayMode* mode) override
    {
        // A null mode means the desktop's own is wanted back and is logged as 0, so 800x600
        // followed by a restore reads {800, 0}.
        requests.push_back(mode ? mode->width : 0);
        return accepts;
    }
    std::vector<LONG> requests;
    bool accepts = true;
};

class DirectDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous = win::user::GetDesktopHost();
        win::user::SetDesktopHost(&host);
    }
    void TearDown() override
    {
        // Released while this host is still installed, so a mode left held by a test that stopped
        // at a failed ASSERT does not reach the next one. The previous host must then go back,
        // because this one dies with the fixture.
        win::user::ReleaseDisplayMode();
        win::user::SetDesktopHost(previous);
    }
    RecordingHost host;
    win::user::DesktopHost* previous = nullptr;
};

TEST_F(DirectDrawTest, TheModeIsHeldUntilRestoredOrReleased)
{
    DEVMODEA own{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &own));
    EXPECT_EQ(own.dmSize, 148);
    EXPECT_EQ(own.dmBitsPerPel, 32u);

    IDirectDraw* draw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &draw, nullptr), S_OK);
    // The same request succeeds further down: a cooperative level has to be set first.
    EXPECT_EQ(draw->SetDisplayMode(800, 600, 32), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), S_OK);
    // Neither this refusal nor the one above reaches the host. If this one did, the log checked
    // below would hold an extra 0.
    EXPECT_EQ(draw->SetDisplayMode(0, 600, 32), DDERR_INVALIDMODE);
    ASSERT_EQ(draw->SetDisplayMode(800, 600, 32), S_OK);
    DEVMODEA held{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &held));
    EXPECT_EQ(held.dmPelsWidth, 800u);
    EXPECT_EQ(held.dmPelsHeight, 600u);
    // Setting the saved mode again gives the display its own back.
    ASSERT_EQ(draw->SetDisplayMode(own.dmPelsWidth, own.dmPelsHeight, own.dmBitsPerPel), S_OK);
    DEVMODEA back{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &back));
    EXPECT_EQ(back.dmPelsWidth, own.dmPelsWidth);
    // The restore arrives as a null mode, not as a request for the desktop's own width.
    EXPECT_EQ(host.requests, (std::vector<LONG>{800, 0}));
    // The last reference gives a mode still held back.
    ASSERT_EQ(draw->SetDisplayMode(640, 480, 32), S_OK);
    draw->Release();
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
    EXPECT_EQ(host.requests.back(), 0);
}

TEST_F(DirectDrawTest, AHostThatTakesNoModeKeepsTheDesktops)
{
    // The host's refusal must come back as an error and leave no requested mode behind.
    host.accepts = false;
    IDirectDraw* draw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &draw, nullptr), S_OK);
    draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    EXPECT_EQ(draw->SetDisplayMode(800, 600, 32), DDERR_UNSUPPORTEDMODE);
    EXPECT_FALSE(win::user::GetRequestedDisplayMode(nullptr));
    draw->Release();
}

TEST_F(DirectDrawTest, BadArguments)
{
    EXPECT_EQ(DirectDrawCreate(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
    DEVMODEA mode{};
    // A named second display, a mode index other than the current settings and a null result are
    // each refused.
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, nullptr));
}

TEST_F(DirectDrawTest, CreationCanBeMadeToFailForTests)
{
    outside::FailDirectDrawCreate(2);
    for (int i = 0; i < 2; ++i) {
        // Starts as a non-null pointer, never dereferenced, so the null check below proves that a
        // failing call clears it.
        IDirectDraw* object = reinterpret_cast<IDirectDraw*>(this);
        EXPECT_EQ(DirectDrawCreate(nullptr, &object, nullptr), DDERR_GENERIC);
        EXPECT_EQ(object, nullptr);
    }
    IDirectDraw* object = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &object, nullptr), S_OK);
    ASSERT_NE(object, nullptr);
    object->Release();
    outside::FailDirectDrawCreate(1);
    // Setting the count to 0 cancels the failure just armed, so the next creation succeeds.
    outside::FailDirectDrawCreate(0);
    ASSERT_EQ(DirectDrawCreate(nullptr, &object, nullptr), S_OK);
    object->Release();
}

} // namespace
