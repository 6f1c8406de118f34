// The motion and special-effects panels edit the real storyboard: a panel
// opened on a generated storyboard edits the previewed scene, Apply puts
// it back, and a production of the storyboard shows the effect where and
// when the effect's geometry and times say, and nowhere else.

#include <array>
#include <cstdio>
#include <fstream>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

namespace panel_test {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// 10 frames a second.
constexpr int kFrameTime = 100000;
constexpr COLORREF kBlue = RGB(20, 40, 220);

using Bgr = std::array<int, 3>;

// A 24-bit BMP of one colour.
bool WriteFlatBmp(const std::string& path, int width, int height, Bgr bgr)
{
    const int stride = (width * 3 + 3) & ~3;
    const int size = 54 + stride * height;
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    auto put32 = [&bytes](size_t at, int value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, stride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[54 + static_cast<size_t>(y * stride + x * 3 + c)] = static_cast<unsigned char>(bgr[c]);
    return media_fixtures::WriteBytes(path, bytes);
}

struct Produced {
    std::vector<std::vector<uint8_t>> frames;
    Bgr At(size_t frame, int x, int y) const
    {
        const size_t stride = (kWidth * 3 + 3) & ~3u;
        const size_t at = static_cast<size_t>(kHeight - 1 - y) * stride + static_cast<size_t>(x) * 3;
        const auto& bits = frames[frame];
        return {bits[at], bits[at + 1], bits[at + 2]};
    }
};

bool Near(const Bgr& a, const Bgr& b, int tolerance = 24)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::string Show(const Bgr& c) { return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]); }

class EffectPanelProductionTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        media_fixtures::QuietMediaLogs();
    }
    Produced Produce(const std::string& name)
    {
        CProductionSettings settings;
        ProductionParams& params = settings.GetParams();
        const std::string target = files.File(name);
        std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
        params.m_nOutputType = 1;
        params.m_nWidth = kWidth;
        params.m_nHeight = kHeight;
        params.m_nFrameMicroseconds = kFrameTime;
        params.m_wBitsPerPixel = 24;
        params.m_Compress.fccType = mmioFOURCC('v', 'i', 'd', 's');
        params.m_Compress.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
        params.m_Compress.dwQuality = 9000;
        params.m_Compress.dwKeyFrameEvery = 1;
        params.m_Compress.dwFlags = AVICOMPRESSF_VALID;
        Produced produced;
        CProducer producer(document->GetStoryboard(), &settings, nullptr);
        CString written;
        EXPECT_EQ(producer.Prepare(0, 0x7FFF), 0);
        EXPECT_EQ(producer.Produce(written), 0);
        media_fixtures::ReadBackFile file;
        EXPECT_TRUE(media_fixtures::ReadBackMediaFile(target, file));
        produced.frames = std::move(file.videoPackets);
        return produced;
    }
    // Marks key time `mark` at `ms` from the scene's start through the
    // preview's transport.
    void Mark(CWnd* panel, WPARAM mark, LONG ms)
    {
        RDXControl* player = view->GetPreviewArea()->GetRdxControl();
        ASSERT_NE(player, nullptr);
        player->SeekTo(player->GetStart() + ms);
        EXPECT_EQ(panel->SendMessage(CModePanel::kPreviewCommand, mark, 0), 1);
    }
    static void Release(CWnd* panel, KLSliderCtrl* slider, int value)
    {
        ASSERT_NE(slider, nullptr);
        slider->SetPos(value);
        const HWND inner = slider->GetSlider()->GetHwnd();
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
    }
    // The motion panel on a blue 3-second scene with `overlay` dropped,
    // the hold in the lower right at size 50 and opacity 100, entering at
    // 0.5 s; applied and produced.
    void ProduceMotion(const std::function<void(CMotionPanel*)>& drop, const Bgr& overlayColour)
    {
        Build({ColourScene(kBlue, 3)});
        auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
        ASSERT_NE(panel, nullptr);
        drop(panel);
        ASSERT_NE(panel->GetScene()->GetOverlayScene(), nullptr);
        panel->SendMessage(WM_COMMAND, 3039, 0);
        ASSERT_EQ(panel->GetCurrentKey(), 1);
        panel->GetPlacementStrip()->SetMode(1, 8);
        panel->SendMessage(KLButtonStrip::kSelectionMessage, 1, 8);
        Release(panel, panel->GetSizeSlider(), 50);
        Release(panel, panel->GetOpacitySlider(), 0);
        Mark(panel, 53400, 500);
        panel->SendMessage(WM_COMMAND, KLToolDialog::kApply, 0);
        Pump();
        auto* stored = static_cast<Scene*>(document->GetStoryboard()->GetItem(0));
        ASSERT_NE(stored, nullptr);
        MotionEffect* effect = stored->GetMotionEffect();
        ASSERT_NE(effect, nullptr) << "Apply puts the effect in the storyboard";
        ASSERT_NE(stored->GetOverlayScene(), nullptr);
        const Produced produced = Produce("motion.avi");
        ASSERT_EQ(produced.frames.size(), 30u);
        // The hold (1 s to 2 s): the overlay fills the rectangle of the
        // effect's geometry, the scene shows around it.
        RECT r;
        effect->GetRectAt(CMediaTime::FromMilliseconds(1500), kWidth, kHeight, &r);
        EXPECT_EQ(r.right - r.left, kWidth / 2);
        EXPECT_EQ(r.right, kWidth);
        const Bgr blue{GetBValue(kBlue), GetGValue(kBlue), GetRValue(kBlue)};
        const Bgr inside = produced.At(15, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_TRUE(Near(inside, overlayColour)) << Show(inside);
        const Bgr beside = produced.At(15, r.left / 2, (r.top + r.bottom) / 2);
        EXPECT_TRUE(Near(beside, blue)) << Show(beside);
        // Before key 0 no overlay anywhere.
        for (int y = 2; y < kHeight; y += 6)
            for (int x = 2; x < kWidth; x += 6)
                EXPECT_TRUE(Near(produced.At(2, x, y), blue)) << x << " " << y << " " << Show(produced.At(2, x, y));
    }
};

TEST_F(EffectPanelProductionTest, AMotionOverlayOfAGeneratedClipReachesTheFilm)
{
    // The library's colour clip: a generated red scene, dragged as a scene.
    ProduceMotion(
        [](CMotionPanel* panel) {
            panel->SendMessage(CModePanel::kDropItem, CMotionPanel::kSceneKind,
                               reinterpret_cast<LPARAM>(new Scene(RGB(250, 10, 10))));
        },
        Bgr{10, 10, 250});
}

TEST_F(EffectPanelProductionTest, AMotionOverlayOfAStillReachesTheFilm)
{
    const std::string path = files.File("green.bmp");
    ASSERT_TRUE(WriteFlatBmp(path, 40, 30, Bgr{30, 200, 40}));
    ProduceMotion(
        [&](CMotionPanel* panel) {
            panel->SendMessage(CModePanel::kDropItem, CMotionPanel::kPathKind,
                               reinterpret_cast<LPARAM>(new CString(path.c_str())));
        },
        Bgr{30, 200, 40});
}

TEST_F(EffectPanelProductionTest, ASpectrumStyleChangesTheHoldFramesOnly)
{
    Build({ColourScene(kBlue, 3)});
    const Produced reference = Produce("reference.avi");
    ASSERT_EQ(reference.frames.size(), 30u);
    auto* panel = dynamic_cast<CSpectrumPanel*>(EnterMode(0, CSpectrumPanel::kMode));
    ASSERT_NE(panel, nullptr);
    // The negative, chosen from the library.
    panel->SendMessage(CModePanel::kDropItem, CSpectrumPanel::kStyleKind, 23 + 2);
    ASSERT_TRUE(panel->IsActive());
    panel->SendMessage(WM_COMMAND, 3039, 0);
    Release(panel, panel->GetSlider(), 100);
    Mark(panel, 53400, 1000);
    Mark(panel, 53402, 1000);
    Mark(panel, 53403, 2000);
    Mark(panel, 53401, 2000);
    panel->SendMessage(WM_COMMAND, KLToolDialog::kApply, 0);
    Pump();
    auto* stored = static_cast<Scene*>(document->GetStoryboard()->GetItem(0));
    ASSERT_NE(stored->GetSpectrumEffect(), nullptr);
    EXPECT_EQ(stored->GetSpectrumEffect()->m_nStyle, 23);
    const Produced produced = Produce("spectrum.avi");
    ASSERT_EQ(produced.frames.size(), 30u);
    for (size_t frame : {2u, 5u, 25u, 28u})
        EXPECT_EQ(produced.frames[frame], reference.frames[frame]) << "outside the effect " << frame;
    for (size_t frame : {13u, 15u, 17u}) {
        const Bgr was = reference.At(frame, kWidth / 2, kHeight / 2);
        const Bgr now = produced.At(frame, kWidth / 2, kHeight / 2);
        EXPECT_TRUE(Near(now, Bgr{255 - was[0], 255 - was[1], 255 - was[2]}, 12))
            << frame << ": " << Show(was) << " -> " << Show(now);
    }
}

} // namespace
} // namespace panel_test
