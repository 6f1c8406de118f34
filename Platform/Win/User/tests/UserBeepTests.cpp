/*
 * Checks that sounds and display wake requests made through the Win32 calls reach the installed
 * desktop host. A recording host notes what it is told, and the tests compare those notes with the
 * calls made. The host pointer is global, so the tests that install their local host take it out
 * again before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/MessageBox.h"

namespace {

class BeepingDesktop : public win::user::DesktopHost {
public:
    void DesktopChanged() override {}
    void Beep(UINT type) override { m_types.push_back(type); }
    void KeepDisplayAwake(bool awake) override { m_awake.push_back(awake); }

    std::vector<UINT> m_types;
    std::vector<bool> m_awake;
};

TEST(UserBeep, TheHostPlaysTheSoundOfTheType)
{
    BeepingDesktop desktop;
    win::user::SetDesktopHost(&desktop);
    EXPECT_TRUE(MessageBeep(MB_ICONHAND));
    EXPECT_TRUE(MessageBeep(MB_SIMPLEBEEP));
    win::user::SetDesktopHost(nullptr);
    EXPECT_EQ(desktop.m_types, (std::vector<UINT>{MB_ICONHAND, MB_SIMPLEBEEP}));
}

TEST(UserBeep, WithoutAHostNothingSounds)
{
    win::user::SetDesktopHost(nullptr);
    EXPECT_FALSE(MessageBeep(MB_ICONHAND));
}

TEST(UserExecutionState, ContinuousRequestsHoldTheDisplayAwakeUntilLetGo)
{
    BeepingDesktop desktop;
    win::user::SetDesktopHost(&desktop);
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    // The call returns the state held before it, here the three flags set by the line above.
    EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)
        << "a one-off request keeps the held state";
    SetThreadExecutionState(ES_CONTINUOUS);
    win::user::SetDesktopHost(nullptr);
    // The one-off request in between adds no entry: true comes from the first call and false from
    // the one that lets go.
    EXPECT_EQ(desktop.m_awake, (std::vector<bool>{true, false}));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS)
        << "without a desktop the state is still held";
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_EQ(desktop.m_awake, (std::vector<bool>{true, false})) << "nothing reaches a desktop that is gone";
}

} // namespace
