// The storyboard player's window surface: what it shows in its video
// window, on the headless desktop and under a virtual X server through the
// sdl back end, and what happens when no surface binds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScopedEnvironment.h"
#include "Platform/Display/testing/XServer.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Utils/MessageBoxes.h"
#include "tests/support/TempDir.h"

#define KESTRELON_UTILS_FIXTURE_MODULES KESTRELON_PROGRAM_MODULES
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// The video area inside the test's host window, where the player's panel
// will put it.
constexpr RECT kHost = {40, 40, 440, 340};
constexpr INT kVideoLeft = 20;
constexpr INT kVideoTop = 24;
constexpr INT kVideoWidth = 320;
constexpr INT kVideoHeight = 240;
// The wipe from the left of the catalogue.
constexpr INT kWipeRow = 2;

// A host window with a plain child where the video goes.
class VideoHost {
public:
    VideoHost()
    {
        m_host = CreateWindowExA(0, "Static", "Storyboard player", WS_POPUP | WS_VISIBLE, kHost.left, kHost.top,
                                 kHost.right - kHost.left, kHost.bottom - kHost.top, nullptr, nullptr, nullptr,
                                 nullptr);
        m_video = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, kVideoLeft, kVideoTop, kVideoWidth,
                                  kVideoHeight, m_host, nullptr, nullptr, nullptr);
        Pump();
    }
    ~VideoHost() { DestroyWindow(m_host); }
    HWND Host() const { return m_host; }
    HWND Video() const { return m_video; }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

private:
    HWND m_host = nullptr;
    HWND m_video = nullptr;
};

struct Picture {
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    // 0x00RRGGBB at (x, y) of the video area.
    DWORD Video(INT x, INT y) const
    {
        return pixels[static_cast<size_t>(kVideoTop + y) * width + kVideoLeft + x];
    }
};

bool Close(DWORD pixel, media_fixtures::Rgb rgb)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return std::abs(r - rgb.r) <= 12 && std::abs(g - rgb.g) <= 12 && std::abs(b - rgb.b) <= 12;
}

class RdxControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_fixtures::QuietMediaLogs();
        ASSERT_TRUE(m_modules.IsLoaded());
        m_still = m_dir.File("corners.bmp");
        ASSERT_TRUE(media_fixtures::WriteStill(m_still, media_fixtures::StillKind::Bmp24, kVideoWidth, kVideoHeight));
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.frames = 50;
        m_clip = m_dir.File("grey.avi");
        ASSERT_TRUE(playback_test::WriteClip(m_clip, clip));
    }

    // Shows the still alone, then a wipe half way from the still to the
    // clip, each drawn into the window and written to a PNG of the host.
    void ShowStillAndWipe(const std::string& stillShot, const std::string& wipeShot,
                          const std::string& memoryShot = std::string())
    {
        VideoHost host;
        RDXControl control(host.Video(), RECT{0, 0, kVideoWidth, kVideoHeight});
        ASSERT_NE(control.GetSurface(), 0u);
        ASSERT_EQ(objSetVisibility(control.GetSurface(), 1), 0);
        control.ResetDrawOrder();
        Scene still(m_still.c_str());
        Scene clip(m_clip.c_str());

        CSceneRenderLayer* layer = still.GetRenderLayer(&control, 0);
        ASSERT_NE(layer, nullptr);
        layer->Attach(control.GetSurface(), control.NextDrawOrder());
        layer->SeekFirst();
        control.Redraw();
        ASSERT_TRUE(display::SaveWindowPng(host.Host(), stillShot));
        layer->SetVisible(0);

        std::unique_ptr<TransitionEffect> wipe(TransitionCatalog::Create(kWipeRow));
        wipe->SetOverlapDuration(1.0f);
        auto* transition = new CTransitionRenderLayer(&still, wipe.get(), &clip, &control);
        ASSERT_TRUE(transition->IsValid());
        transition->Attach(control.GetSurface(), control.NextDrawOrder());
        transition->Seek(500);
        control.Redraw();
        ASSERT_TRUE(display::SaveWindowPng(host.Host(), wipeShot));
        if (!memoryShot.empty())
            WriteOnMemorySurface(*transition, memoryShot);
        transition->Release();
        layer->Release();
    }

    // The layer moved onto a surface in memory, composed there alone and
    // written as a PNG.
    static void WriteOnMemorySurface(CRenderLayer& layer, const std::string& file)
    {
        std::vector<WORD> bits(static_cast<size_t>(kVideoWidth) * kVideoHeight);
        DWORD surface = 0;
        ASSERT_EQ(srfCreate(kVideoWidth, kVideoHeight, 1, &surface), 0);
        ASSERT_EQ(srfSetDestMemory(surface, bits.data(), kVideoWidth * 2), 0);
        layer.Attach(surface, 1);
        ASSERT_EQ(srfDraw(surface), 0);
        std::vector<DWORD> pixels(bits.size());
        for (size_t i = 0; i < bits.size(); ++i) {
            const DWORD r = (bits[i] >> 10) & 0x1F, g = (bits[i] >> 5) & 0x1F, b = bits[i] & 0x1F;
            pixels[i] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
        }
        ASSERT_TRUE(display::WritePng(file, pixels.data(), kVideoWidth, kVideoHeight, kVideoWidth));
        srfDelete(surface);
    }

    static Picture Read(const std::string& file)
    {
        Picture picture;
        EXPECT_TRUE(display::ReadPng(file, &picture.pixels, &picture.width, &picture.height)) << file;
        return picture;
    }

    // The still upright in the video area, and the wipe showing both
    // pictures, each over a good part of it.
    static void CheckPictures(const Picture& still, const Picture& wipe)
    {
        ASSERT_EQ(still.width, kHost.right - kHost.left);
        ASSERT_EQ(still.height, kHost.bottom - kHost.top);
        using media_fixtures::PictureColorAt;
        for (const POINT& at : {POINT{10, 10}, POINT{kVideoWidth - 10, 10}, POINT{10, kVideoHeight - 10},
                                POINT{kVideoWidth - 10, kVideoHeight - 10}})
            EXPECT_TRUE(Close(still.Video(at.x, at.y), PictureColorAt(at.x, at.y, kVideoWidth, kVideoHeight)))
                << at.x << ", " << at.y << ": " << std::hex << still.Video(at.x, at.y);
        int fromStill = 0, fromClip = 0;
        for (INT y = 0; y < kVideoHeight; y += 4)
            for (INT x = 0; x < kVideoWidth; x += 4) {
                const DWORD pixel = wipe.Video(x, y);
                const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                if (Close(pixel, PictureColorAt(x, y, kVideoWidth, kVideoHeight)))
                    ++fromStill;
                else if (std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 20 && r < 230)
                    ++fromClip;
            }
        const int all = (kVideoWidth / 4) * (kVideoHeight / 4);
        EXPECT_GT(fromStill, all / 5) << "the still shows in part of the wipe";
        EXPECT_GT(fromClip, all / 5) << "the clip shows in part of the wipe";
    }

    testing_support::TempDir m_dir;
    testing_support::LoadedResourceModules m_modules;
    std::string m_still;
    std::string m_clip;
};

TEST_F(RdxControlTest, TheWindowShowsTheStillUprightAndAWipeBetweenStillAndClip)
{
    ASSERT_TRUE(display::Start(display::Backend::Headless));
    const std::string stillShot = m_dir.File("still.png"), wipeShot = m_dir.File("wipe.png");
    const std::string memoryShot = m_dir.File("wipe-memory.png");
    ShowStillAndWipe(stillShot, wipeShot, memoryShot);
    display::Stop();
    CheckPictures(Read(stillShot), Read(wipeShot));
    EXPECT_TRUE(display_test::MatchesGoldenPng(memoryShot, KESTRELON_PREVIEW_GOLDEN, "preview-wipe-memory"));
}

TEST_F(RdxControlTest, UnderXTheWindowShowsTheSameAsOnTheHeadlessDesktop)
{
    std::string why;
    std::unique_ptr<display_test::XServer> x = display_test::XServer::Start(1024, 768, &why);
    if (!x)
        GTEST_SKIP() << "no virtual X server could start: " << why;
    display_test::ScopedEnvironment environment;
    x->ChooseSdlHere(environment);
    ASSERT_EQ(display::StartChosen(), display::Backend::Sdl);
    const std::string stillShot = std::string(KESTRELON_TESTS_OUTPUT) + "/preview-still-x.png";
    const std::string wipeShot = std::string(KESTRELON_TESTS_OUTPUT) + "/preview-wipe-x.png";
    ShowStillAndWipe(stillShot, wipeShot);
    display::Stop();
    CheckPictures(Read(stillShot), Read(wipeShot));
}

TEST_F(RdxControlTest, WithoutAWindowThereIsNoSurfaceAndThePlayerSaysSoOnce)
{
    std::vector<std::string> shown;
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](LPCSTR text, UINT, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    {
        RDXControl control(nullptr, RECT{0, 0, 64, 48});
        EXPECT_EQ(control.GetSurface(), 0u);
        EXPECT_EQ(control.GetWidth(), 64);
        EXPECT_EQ(control.GetHeight(), 48);
        EXPECT_EQ(control.GetPixelKind(), 1);
        control.Redraw();
    }
    AfxSetMessageBoxHandler(previous);
    CString expected;
    ASSERT_TRUE(FormatResourceMessage(4378, nullptr, expected));
    EXPECT_EQ(shown, std::vector<std::string>{std::string(expected)});
}

} // namespace
