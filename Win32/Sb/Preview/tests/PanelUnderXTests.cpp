// The video panel on a real desktop: a host window holding the panel at
// preview size 11 under a virtual X server of the test's own, through the
// sdl back end, with a DV clip paused on a chosen frame. Its snapshot is
// kept in the build's test folder.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"

using namespace preview_test;

namespace {

constexpr int kChosenFrame = 6;

class PanelUnderX : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        m_x.Open();
    }
    void TearDown() override
    {
        m_x.Close();
        PreviewTest::TearDown();
    }

    display_test::XDesktop m_x;
};

TEST_F(PanelUnderX, TheLargePanelShowsTheSkinAndThePausedFrame)
{
    const std::string clip = Path("textured.avi");
    ASSERT_TRUE(playback_test::WriteTexturedDvAvi(clip, 10, false, 7));
    HostWindow host;
    ASSERT_TRUE(host.Make(0, 0, 800, 530));
    c_VideoPlayer panel;
    panel.SetSizeIndex(11);
    const CSize size = panel.GetPanelSize();
    ASSERT_TRUE(panel.CreatePanel(&host, CRect(0, 0, size.cx, size.cy), 705));
    panel.CreateMenuButton(726);
    panel.SetTitle("C:\\clips\\textured.avi");

    CAMPlayControl player(&panel, panel.GetVideoRect());
    host.player = &player;
    ASSERT_TRUE(player.SetupPlayer(clip.c_str(), 0, 10 * 333667, 333667, FALSE, TRUE, FALSE, TRUE, FALSE));
    player.SetVideoVisible(TRUE);
    player.SeekTo(kChosenFrame * 33 + 10);
    Settle(player.m_pGraph.Get());
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (int i = 0; i < 20; ++i) {
        Pump();
        Sleep(10);
    }

    const std::string shot = std::string(KESTRELON_TESTS_OUTPUT) + "/preview-video-panel-x.png";
    ASSERT_TRUE(display::SaveWindowPng(panel.GetSafeHwnd(), shot));
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
    EXPECT_EQ(width, size.cx);
    EXPECT_EQ(height, size.cy);

    // The skin: more than one colour along the frame outside the picture.
    const CRect video = panel.GetVideoRect();
    std::vector<DWORD> skin;
    for (LONG x = 0; x < width; x += 7)
        skin.push_back(pixels[static_cast<size_t>(height - 3) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    for (LONG y = 0; y < video.top; ++y)
        skin.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + 5]);
    EXPECT_NE(std::count(skin.begin(), skin.end(), skin.front()), static_cast<std::ptrdiff_t>(skin.size()))
        << "the skin is not one colour";

    // The picture: the reference decode of the chosen frame.
    media_fixtures::ReferencePicture reference;
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(clip, kChosenFrame, reference));
    ASSERT_EQ(reference.width, video.Width());
    ASSERT_EQ(reference.height, video.Height());
    double difference = 0;
    int samples = 0;
    for (int y = 0; y < reference.height; y += 3)
        for (int x = 0; x < reference.width; x += 3) {
            const DWORD got = pixels[static_cast<size_t>(video.top + y) * static_cast<size_t>(width) +
                                     static_cast<size_t>(video.left + x)];
            const media_fixtures::Rgb want = reference.At(x, y);
            difference += std::abs(static_cast<int>((got >> 16) & 0xFF) - want.r) +
                          std::abs(static_cast<int>((got >> 8) & 0xFF) - want.g) +
                          std::abs(static_cast<int>(got & 0xFF) - want.b);
            ++samples;
        }
    EXPECT_LT(difference / (3.0 * samples), 4.0) << "the video area shows frame " << kChosenFrame;
    host.player = nullptr;
}

} // namespace
