// The video panel on a real desktop: a host window holding the panel at
// preview size 11 under a virtual X server of the test's own, through the
// sdl back end, with a DV clip paused on a chosen frame. Its snapshot is
// kept in the build's test folder. And the storyboard player on a native
// window of the same desktop, whose window shows every picture it hands
// over through a title, a dissolve, a colour effect and a wipe.

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Render/RenderLayer.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
#include "tests/support/TempDir.h"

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

    const std::string shot = testing_support::OutputFolder() + "/preview-video-panel-x.png";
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

// The pictures the window itself holds after each tick of a run paced in
// whole steps (15 a second of the timeline, whatever the wall clock does):
// each tick of a transition blends anew, so each must reach the window as
// a picture other than the one before.
TEST_F(PanelUnderX, EveryPictureOfATransitionReachesTheWindow)
{
    constexpr INT kDissolveRow = 1;
    constexpr INT kWipeRow = 2;
    constexpr LONGLONG kSceneMs = 2000;
    PacingSettings pacing;
    pacing.storyboardRate = 0;
    CSBDoc document;
    Storyboard* storyboard = document.GetStoryboard();
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 40, 200), RGB(40, 200, 40)};
    for (int i = 0; i < 3; ++i) {
        auto* scene = new Scene(colours[i]);
        scene->SetDuration(CMediaTime::FromMilliseconds(kSceneMs));
        if (i == 0) {
            TextEffect title;
            title.SetKeyTime(CMediaTime::FromMilliseconds(kSceneMs), 2);
            title.SetKeyTime(CMediaTime::FromMilliseconds(kSceneMs), 3);
            title.SetTextUtf8("Kestrelon");
            scene->SetTextEffect(title);
        } else if (i == 1) {
            ColorEffect tint;
            tint.m_nRedShift = 60;
            tint.SetKeyTime(CMediaTime::FromMilliseconds(kSceneMs), 2);
            tint.SetKeyTime(CMediaTime::FromMilliseconds(kSceneMs), 3);
            scene->SetColorEffect(tint);
        }
        ASSERT_EQ(storyboard->SetItem(scene, 2 * i), 0);
        if (i < 2) {
            TransitionEffect* effect = TransitionCatalog::Create(i == 0 ? kDissolveRow : kWipeRow);
            effect->SetOverlapDuration(1.0f);
            ASSERT_EQ(storyboard->SetItem(new Transition(effect), 2 * i + 1), 0);
        }
    }
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        RDXControl player(window, RECT{0, 0, 160, 120});
        player.SetStoryboardRange(&document, 0, 4);
        player.SeekFirst();
        player.Play();
        // The digest of each tick's window picture and whether a transition
        // drew it.
        struct Tick {
            std::uint64_t digest;
            bool transition;
            INT position;
        };
        std::vector<Tick> ticks;
        std::vector<DWORD> pixels;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (player.IsPlaying() && std::chrono::steady_clock::now() < bound) {
            player.OnTimer();
            Pump();
            LONG width = 0, height = 0;
            ASSERT_TRUE(display::WindowPixels(window, pixels, width, height));
            std::uint64_t digest = 1469598103934665603ULL;
            for (DWORD pixel : pixels)
                digest = (digest ^ pixel) * 1099511628211ULL;
            CRenderLayer* layer = player.GetCurrentLayer();
            ticks.push_back({digest, layer != nullptr && layer->GetKind() == 1, player.GetPosition()});
        }
        ASSERT_FALSE(player.IsPlaying()) << "the run reached its end";
        int transitionTicks = 0;
        std::set<std::uint64_t> distinct;
        for (size_t i = 1; i < ticks.size(); ++i) {
            distinct.insert(ticks[i].digest);
            if (!ticks[i].transition || !ticks[i - 1].transition)
                continue;
            ++transitionTicks;
            EXPECT_NE(ticks[i].digest, ticks[i - 1].digest) << "the window kept the picture at " << ticks[i].position;
        }
        // Two transitions of a second each, a tick every 66 ms.
        EXPECT_GE(transitionTicks, 20);
        EXPECT_GE(distinct.size(), static_cast<size_t>(transitionTicks));
        player.ClearAndHide();
    }
    DestroyWindow(window);
}

} // namespace
