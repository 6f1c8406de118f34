// The capture preview on a real desktop: a window under a virtual X server
// of the test's own, through the sdl back end, with the simulated card's
// live picture (its tuner's colour bars) in the preview rectangle. The
// snapshot is kept in the build's test folder. Started with
// KESTRELON_CAPTURE_DEVICES=real, the test shows the machine's first
// camera instead and keeps its picture without judging it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

class Manager : public QORCapManager {
public:
    using QORCapManager::m_pBuilder;
    using QORCapManager::m_pVideoCapture;
};

void Pump(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

class CapPreviewUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        const char* which = std::getenv("KESTRELON_CAPTURE_DEVICES");
        m_real = which && std::string(which) == "real";
        if (!m_real)
            m_simulated = std::make_unique<capture_test::SimulatedDevices>();
        // A manager without a capture key keeps its tuner settings at the
        // top of the user's key: an earlier test's input and channel there
        // would be restored by StartPreview instead of the colour bars.
        for (const char* value : {"LastChannel", "Standard", "LastVideoSrc"})
            RegDeleteValueA(HKEY_CURRENT_USER, value);
        m_x.Open(display_test::XDesktopOptions().Screen(800, 600).SkipWhenSdlCannotOpen());
    }

    bool m_real = false;
    std::unique_ptr<capture_test::SimulatedDevices> m_simulated;
    display_test::XDesktop m_x;
};

TEST_F(CapPreviewUnderX, TheLivePictureFillsThePreviewRectangle)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))),
                                "Capture preview", WS_POPUP | WS_VISIBLE, 0, 0, 480, 360, nullptr, 0));
    Pump(100);
    Manager manager;
    const RECT rect{40, 30, 440, 330};
    ASSERT_EQ(manager.SetupGraphBuilders(), S_OK);
    ASSERT_EQ(manager.SetupPreview(window.GetSafeHwnd(), &rect), S_OK);
    com::ComPtr<IMoniker> camera = capture_test::FirstDevice(CLSID_VideoInputDeviceCategory);
    if (!camera)
        GTEST_SKIP() << "no video capture device";
    ASSERT_EQ(manager.AddVideoDevice(camera.Get(), 0), S_OK);
    if (!m_real) {
        // The tuner's colour bars: eight colours a test can tell apart.
        com::ComPtr<IAMCrossbar> crossbar;
        ASSERT_EQ(manager.m_pBuilder->FindInterface(&LOOK_UPSTREAM_ONLY, manager.m_pVideoCapture.Get(),
                                                    IID_IAMCrossbar, crossbar.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(crossbar->Route(0, 0), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(manager.BuildVideoPreview()));
    ASSERT_EQ(manager.StartPreview(), S_OK);

    // How many of the eight colour bars fill the card's 320 x 240 picture,
    // centred in the rectangle: (80, 60) to (400, 300).
    const auto barsSeen = [](const std::vector<DWORD>& pixels, LONG width) {
        auto at = [&](LONG x, LONG y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; };
        // White, yellow, cyan, green, magenta, red, blue, black.
        const std::array<std::array<int, 3>, 8> bars = {{{255, 255, 255},
                                                         {255, 255, 0},
                                                         {0, 255, 255},
                                                         {0, 255, 0},
                                                         {255, 0, 255},
                                                         {255, 0, 0},
                                                         {0, 0, 255},
                                                         {0, 0, 0}}};
        std::array<int, 8> seen{};
        int samples = 0;
        for (LONG y = 60 + 24; y < 300; y += 4) {
            for (LONG x = 80; x < 400; x += 4) {
                const DWORD pixel = at(x, y);
                const int rgb[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                                    static_cast<int>(pixel & 0xFF)};
                for (size_t bar = 0; bar < bars.size(); ++bar) {
                    int distance = 0;
                    for (int c = 0; c < 3; ++c)
                        distance += std::abs(rgb[c] - bars[bar][c]);
                    if (distance < 75)
                        ++seen[bar];
                }
                ++samples;
            }
        }
        int colours = 0;
        for (int count : seen)
            colours += count > samples / 40 ? 1 : 0;
        return colours;
    };

    // The window is taken until the live picture shows (a device that is
    // not the simulated one: after a second and a half).
    const std::string shot = testing_support::OutputFolder() + "/capture-preview-x.png";
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    int colours = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_real ? 2 : 25);
    do {
        Pump(m_real ? 1500 : 100);
        ASSERT_TRUE(display::SaveWindowPng(window.GetSafeHwnd(), shot));
        if (m_real)
            break;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        ASSERT_EQ(width, 480);
        ASSERT_EQ(height, 360);
        colours = barsSeen(pixels, width);
    } while (colours < 7 && std::chrono::steady_clock::now() < deadline);
    manager.StopPreview();
    manager.Destroy();
    window.DestroyWindow();
    if (m_real)
        return;
    EXPECT_GE(colours, 7) << "the colour bars fill the picture";
    auto at = [&](LONG x, LONG y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; };
    // Outside the picture the window's own grey shows.
    const DWORD outside = at(20, 20);
    EXPECT_EQ((outside >> 16) & 0xFF, (outside >> 8) & 0xFF);
    EXPECT_EQ((outside >> 8) & 0xFF, outside & 0xFF);
}

} // namespace
