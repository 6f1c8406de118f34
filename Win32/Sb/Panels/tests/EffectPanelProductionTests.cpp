// Every effect panel edits the real storyboard: a panel opened on a
// generated storyboard edits the previewed scene (the text, colour and
// transitions panels through input injected into their controls), Apply
// puts it back, and a production of the storyboard shows the effect where
// and when the effect's geometry and times say, and nowhere else.

#include <array>
#include <cstdio>
#include <fstream>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplAlphaMask.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/MotionPreviewDlg.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/TransparentButtonElement.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "Win32/Toolkit/PanelMessages.h"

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

// Pixel (x, y) of an image, the top row first.
Bgr PixelOf(const IplImage* image, int x, int y)
{
    const int row = image->origin ? image->height - 1 - y : y;
    const auto* at = reinterpret_cast<const unsigned char*>(image->imageData) +
                     static_cast<size_t>(row) * static_cast<size_t>(image->widthStep) + static_cast<size_t>(x) * 3;
    return {at[0], at[1], at[2]};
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
        EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, mark, 0), 1);
    }
    // A click of the left button in the middle of window `target`, as the
    // user gives it.
    static void Click(HWND target, POINT offset = {-1, -1}) { ClickWindow(target, offset); }
    static void ClickItem(CWnd* dialog, int id) { ClickDlgItem(dialog, id); }
    // Drags the thumb of a slider whose value is 0 in its middle to the
    // slider's left end.
    static void DragToTheLeft(KLSliderCtrl* slider)
    {
        RECT r{};
        ::GetWindowRect(slider->GetSlider()->GetHwnd(), &r);
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        win::user::InjectMouseMove(at);
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
        Pump();
        for (int step = 0; step < 8; ++step) {
            at.x -= (r.right - r.left) / 8;
            win::user::InjectMouseMove(at);
            Pump();
        }
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
        Pump();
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
        // The hold's first key, the lower right place, size 50 and opacity
        // 0 (no transparency), all by the mouse.
        ClickItem(panel, 3039);
        ASSERT_EQ(panel->GetCurrentKey(), 1);
        Click(panel->GetPlacementStrip()->ButtonAt(8)->GetHwnd());
        EXPECT_EQ(panel->GetPlacementStrip()->GetSelection(), 8);
        ASSERT_TRUE(DragSliderTo(panel->GetSizeSlider(), 50));
        ASSERT_TRUE(DragSliderTo(panel->GetOpacitySlider(), 0));
        Mark(panel, 53400, 500);
        ClickItem(panel, ToolCommand::kApply);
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

TEST_F(EffectPanelProductionTest, ATwoLineTitleTypedIntoTheTextPanelReachesTheFilm)
{
    Build({ColourScene(kBlue, 3)});
    const Produced reference = Produce("plain.avi");
    auto* panel = dynamic_cast<CTextPanel*>(EnterMode(0, CTextPanel::kMode));
    ASSERT_NE(panel, nullptr);
    ClickItem(panel, CTextPanel::IDC_TEXT);
    win::user::InjectText("KESTREL");
    PressKey(VK_RETURN);
    win::user::InjectText("TITLES");
    Pump();
    // Apply: the edit loses the focus (the title is stored), then applies.
    ClickItem(panel, ToolCommand::kApply);
    auto* stored = static_cast<Scene*>(document->GetStoryboard()->GetItem(0));
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->GetTextEffect(), nullptr) << "Apply puts the title in the storyboard";
    EXPECT_EQ(stored->GetTextEffect()->GetTextUtf8(), "KESTREL\r\nTITLES");
    const Produced produced = Produce("title.avi");
    ASSERT_EQ(produced.frames.size(), 30u);
    // At the hold (1.5 s) the film has the title where the renderer puts
    // it on the scene's picture; before the entry begins it has none.
    TextEffect title(*stored->GetTextEffect());
    CIplImage background(kWidth, kHeight, kBlue);
    ASSERT_TRUE(title.AttachRenderer(&background, 1000000.0 / kFrameTime, 1));
    CMediaTime at = CMediaTime::FromMilliseconds(1500);
    CIplImage* drawn = title.Render(&background, nullptr, &at);
    ASSERT_NE(drawn, nullptr);
    int changed = 0, off = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Bgr expected = PixelOf(drawn->GetImage(), x, y);
            const Bgr got = produced.At(15, x, y);
            changed += Near(got, reference.At(15, x, y), 8) ? 0 : 1;
            off += Near(got, expected, 12) ? 0 : 1;
        }
    if (drawn != &background)
        delete drawn;
    title.DetachRenderer();
    EXPECT_GT(changed, 40) << "the title's pixels";
    EXPECT_LT(off, kWidth * kHeight / 100) << "pixels away from the renderer's title";
}

TEST_F(EffectPanelProductionTest, SaturationAtItsLeftEndMakesTheEffectsWindowGrey)
{
    // A red picture: a colour effect is no effect on a generated scene.
    const std::string path = files.File("red.bmp");
    ASSERT_TRUE(WriteFlatBmp(path, kWidth, kHeight, Bgr{30, 30, 220}));
    auto* scene = new Scene(path.c_str());
    scene->SetDuration(CMediaTime::FromMilliseconds(3000));
    Build({scene});
    auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, CColorPanel::kMode));
    ASSERT_NE(panel, nullptr);
    DragToTheLeft(panel->GetSlider(CColorPanel::kSaturation));
    EXPECT_EQ(panel->GetValues()[CColorPanel::kSaturation], -100);
    EXPECT_EQ(panel->GetMonochrome(), 1);
    // The effect's window: from 1 s to 2 s.
    Mark(panel, 53400, 1000);
    Mark(panel, 53401, 2000);
    ClickItem(panel, ToolCommand::kApply);
    auto* stored = static_cast<Scene*>(document->GetStoryboard()->GetItem(0));
    ASSERT_NE(stored->GetColorEffect(), nullptr);
    EXPECT_EQ(stored->GetColorEffect()->m_bMonochrome, 1);
    const Produced produced = Produce("grey.avi");
    ASSERT_EQ(produced.frames.size(), 30u);
    auto grey = [](const Bgr& c) { return std::abs(c[0] - c[1]) <= 6 && std::abs(c[1] - c[2]) <= 6; };
    for (size_t frame : {12u, 15u, 18u}) {
        const Bgr c = produced.At(frame, kWidth / 2, kHeight / 2);
        EXPECT_TRUE(grey(c)) << frame << ": " << Show(c);
    }
    for (size_t frame : {3u, 7u, 23u, 28u}) {
        const Bgr c = produced.At(frame, kWidth / 2, kHeight / 2);
        EXPECT_FALSE(grey(c)) << frame << ": " << Show(c);
    }
}

TEST_F(EffectPanelProductionTest, ADissolveWithItsOverlapTypedReachesTheFilm)
{
    const Bgr red{20, 20, 230}, green{30, 210, 40};
    Build({ColourScene(RGB(red[2], red[1], red[0]), 1), ColourScene(RGB(green[2], green[1], green[0]), 1)}, 1);
    auto* panel = dynamic_cast<CTransitionsPanel*>(EnterMode(1, CTransitionsPanel::kMode));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetRow(), 1) << "a dissolve";
    // The overlap typed into its edit, then Apply.
    HWND overlap = ::GetDlgItem(panel->GetSafeHwnd(), CTransitionsPanel::IDC_OVERLAP);
    Click(overlap);
    ::SendMessageA(overlap, EM_SETSEL, 0, -1);
    win::user::InjectText("0.5");
    Pump();
    ClickItem(panel, ToolCommand::kApply);
    const TransitionEffect* stored = document->GetTransitionEffect(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(TransitionCatalog::FindRow(stored), 1);
    EXPECT_NEAR(stored->GetOverlapDuration(), 0.5, 1e-6);
    EXPECT_NEAR(stored->GetADuration(), 1.0, 1e-6);
    const Produced produced = Produce("dissolve.avi");
    // Two seconds of scenes less the half second they overlap.
    ASSERT_EQ(produced.frames.size(), 15u);
    EXPECT_TRUE(Near(produced.At(2, 10, 10), red)) << Show(produced.At(2, 10, 10));
    EXPECT_TRUE(Near(produced.At(13, 10, 10), green)) << Show(produced.At(13, 10, 10));
    // The dissolve's five frames begin at 0.5 s; its middle frame is the
    // transition's own mix of the two pictures at two fifths of the way.
    CIplImage a(kWidth, kHeight, RGB(red[2], red[1], red[0]));
    CIplImage b(kWidth, kHeight, RGB(green[2], green[1], green[0]));
    CIplImage mix(kWidth, kHeight, 0);
    CIplAlphaMask mask(kWidth, kHeight);
    std::unique_ptr<TransitionEffect> blend(TransitionCatalog::Clone(stored));
    blend->Blend(&a, &b, &mix, &mask, 0, 0, kWidth, kHeight, 2.0 / 5.0, 5, kWidth, kHeight, 1);
    const Bgr expected = PixelOf(mix.GetImage(), kWidth / 2, kHeight / 2);
    const Bgr middle = produced.At(7, kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Near(middle, expected, 6)) << Show(middle) << " against the mix " << Show(expected);
    EXPECT_FALSE(Near(middle, red, 12) || Near(middle, green, 12)) << "a blend of both: " << Show(middle);
}

TEST_F(EffectPanelProductionTest, AMotionOverlayOfAGeneratedClipReachesTheFilm)
{
    // The library's colour clip: a generated red scene, dragged as a scene.
    ProduceMotion(
        [](CMotionPanel* panel) {
            panel->SendMessage(DragMessage::kDrop, CMotionPanel::kSceneKind,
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
            panel->SendMessage(DragMessage::kDrop, CMotionPanel::kPathKind,
                               reinterpret_cast<LPARAM>(new CString(path.c_str())));
        },
        Bgr{30, 200, 40});
}

TEST_F(EffectPanelProductionTest, AnOverlayPreviewEndedEitherWayLeavesTheEffectWhole)
{
    // The overlay preview forgets the effect's renderer when it ends; the
    // panel's refresh, Apply and a production render with a new one (the
    // sanitizer builds check that nothing freed is touched).
    for (const char* module : {"Grabwell", "Tessaly"})
        ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    const std::string clip = files.File("overlay.avi");
    ASSERT_TRUE(WriteShotsClip(clip));
    Build({ColourScene(kBlue, 3)});
    auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
    ASSERT_NE(panel, nullptr);
    panel->SendMessage(DragMessage::kDrop, CMotionPanel::kSceneKind,
                       reinterpret_cast<LPARAM>(new Scene(clip.c_str())));
    ASSERT_TRUE(panel->CanPreviewOverlay());
    CRect r;
    panel->GetDlgItem(CMotionPanel::kOverlayThumb)->GetWindowRect(&r);
    panel->ScreenToClient(&r);
    for (UINT end : {IDOK, IDCANCEL}) {
        RunWithSteps({[&] {
                         HWND dialog = ActiveDialog();
                         ASSERT_NE(dynamic_cast<CMotionPreviewDlg*>(CWnd::FromHandle(dialog)), nullptr);
                         ::SendMessage(dialog, PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 400);
                         ::SendMessage(dialog, PanelMessage::kPoint, PanelMessage::kMarkIn, 0);
                         ::SendMessage(dialog, WM_COMMAND, end, 0);
                     }},
                     [&] { panel->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y)); });
        panel->RedrawPreview();
        Pump();
    }
    panel->SendMessage(WM_COMMAND, ToolCommand::kApply, 0);
    Pump();
    auto* stored = static_cast<Scene*>(document->GetStoryboard()->GetItem(0));
    ASSERT_NE(stored->GetMotionEffect(), nullptr);
    const Produced produced = Produce("overlaid.avi");
    EXPECT_EQ(produced.frames.size(), 30u);
}

TEST_F(EffectPanelProductionTest, ASpectrumStyleChangesTheHoldFramesOnly)
{
    Build({ColourScene(kBlue, 3)});
    const Produced reference = Produce("reference.avi");
    ASSERT_EQ(reference.frames.size(), 30u);
    auto* panel = dynamic_cast<CSpectrumPanel*>(EnterMode(0, CSpectrumPanel::kMode));
    ASSERT_NE(panel, nullptr);
    // The negative, chosen from the library.
    panel->SendMessage(DragMessage::kDrop, CSpectrumPanel::kStyleKind, 23 + 2);
    ASSERT_TRUE(panel->IsActive());
    // The hold's value at the slider's right end, by the mouse.
    ClickItem(panel, 3039);
    ASSERT_TRUE(DragSliderTo(panel->GetSlider(), 100));
    Mark(panel, 53400, 1000);
    Mark(panel, 53402, 1000);
    Mark(panel, 53403, 2000);
    Mark(panel, 53401, 2000);
    ClickItem(panel, ToolCommand::kApply);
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
