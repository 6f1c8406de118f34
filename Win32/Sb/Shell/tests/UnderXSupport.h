#pragma once
// Shell tests re-run on a virtual X server of their own through the sdl back
// end, and pictures of windows as the X server shows them: read back from
// the window's native window, kept in the build's test folder with an "-x"
// suffix and checked against what the program drew.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/Win32.h"

namespace app_test {

// `Base` (an application test) with its windows shown as native windows of
// a private X server; skipped, with the reason, when none can start.
template <class Base>
class UnderX : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        m_x.Open();
    }
    void TearDown() override
    {
        // The program's windows go while their native windows still can.
        if (this->m_app)
            this->Stop();
        m_x.Close();
        Base::TearDown();
    }

    // Keeps `window` as the X server shows it in `file` ("...-x.png"): the
    // native window of the window's place and size, read whole. The picture
    // must have the window's size, more than `colours` colours, the
    // program's own most common colour of the window (the skin's face)
    // about as often but not nearly everywhere (the window's controls are
    // drawn), and the program's pixels nearly everywhere. The back
    // end maps windows and hands pixels over on its own thread, so the
    // reading is repeated until they have arrived.
    void KeepWhatXShows(HWND window, const std::string& file, size_t colours = 8)
    {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        RECT r{};
        ::GetWindowRect(window, &r);
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        const std::string own = file + ".own.png";
        std::optional<display_test::XWindowInfo> native;
        std::vector<DWORD> drawn;
        LONG drawnWidth = 0, drawnHeight = 0;
        std::vector<uint32_t> shown;
        int shownWidth = 0, shownHeight = 0;
        size_t same = 0;
        for (int attempt = 0; attempt < 250; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            native.reset();
            for (const display_test::XWindowInfo& info : m_x->TopLevelWindows())
                if (info.viewable && info.x == r.left && info.y == r.top && info.width == width &&
                    info.height == height)
                    native = info;
            if (!native)
                continue;
            ASSERT_TRUE(display::SaveWindowPng(window, own)) << file;
            ASSERT_TRUE(display::ReadPng(own, &drawn, &drawnWidth, &drawnHeight)) << file;
            if (!m_x->Grab(native->id, &shown, &shownWidth, &shownHeight))
                continue;
            same = 0;
            if (shownWidth == drawnWidth && shownHeight == drawnHeight)
                for (size_t i = 0; i < shown.size(); ++i)
                    same += shown[i] == (drawn[i] & 0xFFFFFF);
            if (same * 100 >= shown.size() * 99)
                break;
        }
        ASSERT_TRUE(native) << file << ": no native window of " << width << " x " << height << " at " << r.left
                            << ", " << r.top;
        ASSERT_FALSE(shown.empty()) << file << ": the native window does not read";
        std::filesystem::remove(own);
        const std::vector<DWORD> kept(shown.begin(), shown.end());
        ASSERT_TRUE(display::WritePng(file, kept.data(), shownWidth, shownHeight, static_cast<size_t>(shownWidth)));

        EXPECT_EQ(shownWidth, width) << file;
        EXPECT_EQ(shownHeight, height) << file;
        const std::set<uint32_t> seen(shown.begin(), shown.end());
        EXPECT_GT(seen.size(), colours) << file;
        std::map<DWORD, size_t> counts;
        for (DWORD pixel : drawn)
            ++counts[pixel & 0xFFFFFF];
        const auto face = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(face, counts.end()) << file;
        const size_t faceShown = static_cast<size_t>(std::count(shown.begin(), shown.end(), face->first));
        EXPECT_GE(faceShown * 100, face->second * 95) << file << ": the skin's face colour " << std::hex << face->first;
        EXPECT_LT(faceShown * 100, shown.size() * 90) << file << ": the face covers all but the frame";
        EXPECT_GE(same * 100, shown.size() * 99) << file << ": " << same << " of " << shown.size()
                                                 << " pixels as the program drew them";
    }

    display_test::XDesktop m_x;
};

} // namespace app_test
