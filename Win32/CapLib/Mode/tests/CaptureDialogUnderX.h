#pragma once
// The capture dialog's fixture on a real desktop: a virtual X server of the
// test's own through the sdl back end, the view made again as its native
// windows, and pictures of a window or of the whole desktop kept under the
// build's test folder. `Fixture` is the capture dialog's fixture or one
// made on it; the test is skipped where no X server can start.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "tests/support/TempDir.h"

namespace capture_dialog_test {

template <class Fixture>
class UnderXDesktop : public Fixture {
protected:
    using Fixture::Fixture;
    void SetUp() override
    {
        Fixture::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        if (!m_x.Start())
            return;
        // The view again, as native windows of the X server's desktop.
        this->DestroyView();
        if (!m_x.ChooseSdl())
            return;
        this->MakeView();
    }
    void TearDown() override
    {
        Fixture::TearDown();
        m_x.Close();
    }
    // Saves the window's snapshot under the build's test folder and checks
    // that it is a drawn picture.
    void Keep(HWND window, const std::string& name)
    {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        this->PumpFor(200);
        const std::string shot = testing_support::OutputFolder() + "/" + name + ".png";
        ASSERT_TRUE(display::SaveWindowPng(window, shot)) << shot;
        EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot)) << shot;
    }
    // The whole desktop: the view with the docked panel, a window of its own.
    void KeepDesktop(const std::string& name)
    {
        ::RedrawWindow(this->host->GetSafeHwnd(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        this->PumpFor(300);
        const std::string shot = testing_support::OutputFolder() + "/" + name + ".png";
        ASSERT_TRUE(display::SaveDesktopPng(shot)) << shot;
    }

private:
    display_test::XDesktop m_x;
};

} // namespace capture_dialog_test
