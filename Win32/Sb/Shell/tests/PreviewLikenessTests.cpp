// The storyboard preview draws what the production writes: one storyboard
// per effect and transition, seeked in the storyboard player's window on
// the headless desktop and produced at the same size, compared pixel by
// pixel at the same time. The pictures are not symmetric top to bottom, so
// a preview drawn upside down matches the produced frame turned over better
// than the frame itself.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/MediaWriter.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// 25 frames a second.
constexpr DWORD kFrameTime = 40000;

// A picture as rows of luma, top row first.
using Luma = std::vector<double>;

double LumaOf(int red, int green, int blue) { return 0.299 * red + 0.587 * green + 0.114 * blue; }

// Keeps the luma of every frame the producer writes.
class KeepingWriter : public MediaWriter {
public:
    explicit KeepingWriter(std::vector<Luma>* frames) : m_frames(frames)
    {
        m_nWidth = kWidth;
        m_nHeight = kHeight;
        m_nFrameTime = kFrameTime;
        SetDefaultAudioFormat();
        SetOutputName("/tmp/likeness/movie.avi");
    }
    int Write(MediaFrame& frame, int) override
    {
        ++m_nFramesWritten;
        const IplImage* image = frame.m_pImage ? frame.m_pImage->GetImage() : nullptr;
        Luma luma(static_cast<size_t>(kWidth) * kHeight, 0.0);
        if (image && image->width == kWidth && image->height == kHeight && image->nChannels == 3) {
            for (int y = 0; y < kHeight; ++y) {
                // A bottom-left image holds its top row last.
                const int row = image->origin == IPL_ORIGIN_TL ? y : kHeight - 1 - y;
                const auto* bgr = reinterpret_cast<const BYTE*>(image->imageData) + row * image->widthStep;
                for (int x = 0; x < kWidth; ++x)
                    luma[static_cast<size_t>(y) * kWidth + x] = LumaOf(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
            }
        }
        m_frames->push_back(std::move(luma));
        return 0;
    }
    int Close(int) override { return 0; }

private:
    std::vector<Luma>* m_frames;
};

double Correlation(const Luma& a, const Luma& b)
{
    const double n = static_cast<double>(a.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0.0;
}

Luma TurnedOver(const Luma& picture)
{
    Luma turned(picture.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            turned[static_cast<size_t>(y) * kWidth + x] = picture[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
    return turned;
}

class PreviewLikeness : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(display::Start(display::Backend::Headless)); }
    static void TearDownTestSuite() { display::Stop(); }

    void SetUp() override
    {
        media_fixtures::QuietMediaLogs();
        m_modules = std::make_unique<testing_support::LoadedResourceModules>(KESTRELON_PROGRAM_MODULES);
        ASSERT_TRUE(m_modules->IsLoaded());
        m_still = m_dir.File("still.bmp");
        ASSERT_TRUE(media_fixtures::WriteStill(m_still, media_fixtures::StillKind::Bmp24, kWidth, kHeight));
        m_window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        if (m_window)
            DestroyWindow(m_window);
    }

    Scene* Still(double seconds) const
    {
        auto* scene = new Scene(m_still.c_str());
        scene->SetDuration(CMediaTime::FromMilliseconds(static_cast<LONG>(seconds * 1000)));
        return scene;
    }
    static Scene* Colour(COLORREF colour, double seconds)
    {
        auto* scene = new Scene(colour);
        scene->SetDuration(CMediaTime::FromMilliseconds(static_cast<LONG>(seconds * 1000)));
        return scene;
    }
    static Transition* Crossing(int row, float overlap)
    {
        TransitionEffect* effect = TransitionCatalog::Create(row);
        effect->SetOverlapDuration(overlap);
        return new Transition(effect);
    }

    // The storyboard of `items` seeked to `milliseconds` in the player's
    // window, and produced: the correlation of the window's picture with
    // the produced frame of the position the player shows is at least
    // `least`, and clearly more than with that frame turned over.
    void Compare(const char* what, const std::vector<StoryboardItem*>& items, INT milliseconds, double least = 0.9)
    {
        CSBDoc document;
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(document.GetStoryboard()->SetItem(items[i], static_cast<INT>(i)), 0) << what;
        document.GetStoryboard()->RecomputeTimes();

        Luma shown(static_cast<size_t>(kWidth) * kHeight);
        INT position = 0;
        {
            RDXControl player(m_window, RECT{0, 0, kWidth, kHeight});
            ASSERT_NE(player.GetSurface(), 0u) << what;
            player.SetStoryboardRange(&document, 0, static_cast<INT>(items.size()) - 1);
            player.SeekTo(milliseconds);
            position = player.GetPosition();
            HDC dc = GetDC(m_window);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const COLORREF colour = GetPixel(dc, x, y);
                    shown[static_cast<size_t>(y) * kWidth + x] =
                        LumaOf(GetRValue(colour), GetGValue(colour), GetBValue(colour));
                }
            ReleaseDC(m_window, dc);
            player.ClearAndHide();
        }

        std::vector<Luma> frames;
        CProductionSettings settings;
        CProducer producer(document.GetStoryboard(), &settings, nullptr, new KeepingWriter(&frames), false);
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0) << what;
        CString name;
        ASSERT_EQ(producer.Produce(name), 0) << what;
        const size_t frame = static_cast<size_t>(position * 1000 / static_cast<INT>(kFrameTime));
        ASSERT_LT(frame, frames.size()) << what;

        const double same = Correlation(shown, frames[frame]);
        const double turned = Correlation(shown, TurnedOver(frames[frame]));
        EXPECT_GT(same, least) << what << " at " << position << " ms: the preview differs from the production ("
                             << same << ", turned over " << turned << ")";
        EXPECT_GT(same, turned + 0.1) << what << " at " << position << " ms: the preview is as like the production "
                                      << "turned over (" << turned << ") as the production (" << same << ")";
    }

    testing_support::TempDir m_dir;
    std::string m_still;
    HWND m_window = nullptr;
    std::unique_ptr<testing_support::LoadedResourceModules> m_modules;
};

TEST_F(PreviewLikeness, EachEffectIsDrawnAsProduced)
{
    {
        Scene* scene = Still(2);
        ColorEffect colour;
        colour.m_nRedShift = 80;
        colour.m_nBrightness = 20;
        colour.SetKeyTime(CMediaTime::FromMilliseconds(2000), 3);
        scene->SetColorEffect(colour);
        Compare("a colour effect on a still", {scene}, 1000);
    }
    {
        // A wash strongest at the first row, on a plain grey.
        Scene* scene = Colour(RGB(90, 90, 90), 2);
        SpectrumEffect spectrum;
        spectrum.SetStyle(20);
        spectrum.m_nLevelStart = spectrum.m_nLevelHold = spectrum.m_nLevelEnd = 100;
        spectrum.SetKeyTime(CMediaTime::FromMilliseconds(2000), 3);
        scene->SetSpectrumEffect(spectrum);
        Compare("a spectrum wash from the first row", {scene}, 1000);
    }
    {
        // The still in the top-left quarter of a blue scene.
        Scene* scene = Colour(RGB(0, 0, 200), 2);
        MotionEffect motion;
        for (INT key = 0; key < 4; ++key)
            motion.SetKeyPlacement(key, 0, 50, 100);
        motion.SetKeyTime(CMediaTime::FromMilliseconds(2000), 3);
        scene->SetMotionEffect(motion);
        ASSERT_EQ(scene->SetOverlayScene(Still(2)), 1);
        Compare("a picture moved into the top-left corner", {scene}, 1000);
    }
    {
        Scene* scene = Colour(RGB(0, 0, 200), 2);
        TextEffect text;
        text.SetTextUtf8("TL");
        for (TextKeyState& state : text.m_keyStates)
            state.m_fY = 0.15f;
        text.SetKeyTime(CMediaTime::FromMilliseconds(2000), 3);
        scene->SetTextEffect(text);
        // The preview draws the glyphs on whole pixels, the production
        // places them to a fraction of one: the two titles may stand a row
        // apart.
        Compare("a title low in the picture", {scene}, 1000, 0.8);
    }
}

TEST_F(PreviewLikeness, EachTransitionOfTheCatalogueIsDrawnAsProduced)
{
    // Four tenths through a 1 s crossing from the still to a plain colour:
    // the dissolve, the wipes, slides, doors and the rest.
    for (INT row = 0; row < TransitionCatalog::kRowCount; ++row) {
        std::unique_ptr<TransitionEffect> effect(TransitionCatalog::Create(row));
        if (!effect)
            continue;
        const std::string what = "the catalogue's transition " + std::to_string(row);
        Compare(what.c_str(), {Still(2), Crossing(row, 1.0f), Colour(RGB(200, 200, 40), 2)}, 1400);
    }
}

} // namespace
