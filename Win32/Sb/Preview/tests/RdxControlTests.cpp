// The storyboard player's window surface: what it shows in a plain video
// window on the headless desktop, in the preview's video panel under a
// virtual X server through the sdl back end, and what happens when no
// surface binds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Utils/MessageBoxes.h"
#include "tests/support/TempDir.h"

#define KESTRELON_UTILS_FIXTURE_MODULES KESTRELON_PROGRAM_MODULES
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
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
// The preview size the storyboard plays at: 720 x 480.
constexpr int kPanelSizeIndex = 11;
constexpr UINT kPanelId = 705;

// Where the player's picture goes: the window its surface binds to with
// the video rectangle in its client area, and the window whose snapshot is
// checked, of its size, with the video rectangle's corner in it.
struct VideoPlace {
    HWND bound = nullptr;
    RECT video = {};
    HWND shot = nullptr;
    SIZE shotSize = {};
    POINT origin = {};
    INT Width() const { return video.right - video.left; }
    INT Height() const { return video.bottom - video.top; }
};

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
        preview_test::Pump();
    }
    ~VideoHost() { DestroyWindow(m_host); }
    VideoPlace Place() const
    {
        return {m_video, {0, 0, kVideoWidth, kVideoHeight}, m_host,
                {kHost.right - kHost.left, kHost.bottom - kHost.top}, {kVideoLeft, kVideoTop}};
    }

private:
    HWND m_host = nullptr;
    HWND m_video = nullptr;
};

// The preview's video panel at the size the storyboard plays at, skin and
// all, in a host window that answers it as its parent.
class PanelHost {
public:
    PanelHost()
    {
        EXPECT_TRUE(m_host.Make(0, 0, 800, 560));
        m_panel.SetSizeIndex(kPanelSizeIndex);
        const CSize size = m_panel.GetPanelSize();
        EXPECT_TRUE(m_panel.CreatePanel(&m_host, CRect(0, 0, size.cx, size.cy), kPanelId));
        m_panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        preview_test::Pump();
    }
    VideoPlace Place()
    {
        const CRect video = m_panel.GetVideoRect();
        const CSize size = m_panel.GetPanelSize();
        return {m_panel.GetSafeHwnd(), video, m_panel.GetSafeHwnd(), {size.cx, size.cy}, {video.left, video.top}};
    }

private:
    preview_test::HostWindow m_host;
    c_VideoPlayer m_panel;
};

struct Picture {
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    POINT origin = {};
    // 0x00RRGGBB at (x, y) of the video area.
    DWORD Video(INT x, INT y) const
    {
        return pixels[static_cast<size_t>(origin.y + y) * width + origin.x + x];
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
    // clip, each drawn into the video place and written to a PNG of its
    // snapshot window.
    void ShowStillAndWipe(const VideoPlace& place, const std::string& stillShot, const std::string& wipeShot,
                          const std::string& memoryShot = std::string())
    {
        RDXControl control(place.bound, place.video);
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
        ASSERT_TRUE(display::SaveWindowPng(place.shot, stillShot));
        layer->SetVisible(0);

        std::unique_ptr<TransitionEffect> wipe(TransitionCatalog::Create(kWipeRow));
        wipe->SetOverlapDuration(1.0f);
        auto* transition = new CTransitionRenderLayer(&still, wipe.get(), &clip, &control);
        ASSERT_TRUE(transition->IsValid());
        transition->Attach(control.GetSurface(), control.NextDrawOrder());
        transition->Seek(500);
        control.Redraw();
        ASSERT_TRUE(display::SaveWindowPng(place.shot, wipeShot));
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

    static Picture Read(const std::string& file, const VideoPlace& place)
    {
        Picture picture;
        EXPECT_TRUE(display::ReadPng(file, &picture.pixels, &picture.width, &picture.height)) << file;
        picture.origin = place.origin;
        return picture;
    }

    // The snapshots of the place's size, the still upright in the video
    // area, and the wipe showing both pictures, each over a good part of it.
    static void CheckPictures(const VideoPlace& place, const std::string& stillShot, const std::string& wipeShot)
    {
        const Picture still = Read(stillShot, place), wipe = Read(wipeShot, place);
        ASSERT_EQ(still.width, place.shotSize.cx);
        ASSERT_EQ(still.height, place.shotSize.cy);
        ASSERT_EQ(wipe.width, place.shotSize.cx);
        ASSERT_EQ(wipe.height, place.shotSize.cy);
        const INT width = place.Width(), height = place.Height();
        using media_fixtures::PictureColorAt;
        for (const POINT& at : {POINT{10, 10}, POINT{width - 10, 10}, POINT{10, height - 10},
                                POINT{width - 10, height - 10}})
            EXPECT_TRUE(Close(still.Video(at.x, at.y), PictureColorAt(at.x, at.y, width, height)))
                << at.x << ", " << at.y << ": " << std::hex << still.Video(at.x, at.y);
        int fromStill = 0, fromClip = 0;
        for (INT y = 0; y < height; y += 4)
            for (INT x = 0; x < width; x += 4) {
                const DWORD pixel = wipe.Video(x, y);
                const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                if (Close(pixel, PictureColorAt(x, y, width, height)))
                    ++fromStill;
                else if (std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 20 && r < 230)
                    ++fromClip;
            }
        const int all = (width / 4) * (height / 4);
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
    VideoPlace place;
    {
        VideoHost host;
        place = host.Place();
        ShowStillAndWipe(place, stillShot, wipeShot, memoryShot);
    }
    display::Stop();
    CheckPictures(place, stillShot, wipeShot);
    EXPECT_TRUE(display_test::MatchesGoldenPng(memoryShot, KESTRELON_PREVIEW_GOLDEN, "preview-wipe-memory"));
}

TEST_F(RdxControlTest, UnderXTheVideoPanelShowsTheStillAndTheWipe)
{
    display_test::XDesktop x;
    if (!x.Open(display_test::XDesktopOptions().KeepDisplayOnClose()))
        return;
    const std::string stillShot = testing_support::OutputFolder() + "/preview-still-x.png";
    const std::string wipeShot = testing_support::OutputFolder() + "/preview-wipe-x.png";
    VideoPlace place;
    {
        PanelHost host;
        place = host.Place();
        ShowStillAndWipe(place, stillShot, wipeShot);
    }
    display::Stop();
    CheckPictures(place, stillShot, wipeShot);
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
