// The transition layer between colour and clip scenes, or flat colours
// where a scene is missing, on a storyboard player of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/ColorRenderLayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Utils/MediaTime.h"
#include "tests/support/TempDir.h"

namespace {

constexpr INT kWidth = 48;
constexpr INT kHeight = 32;
constexpr INT kCrossFadeRow = 1;
constexpr INT kSlideOverRow = 10;
// A wipe, whose figure is a mask of hard edges.
constexpr INT kWipeRow = 2;
constexpr COLORREF kColorA = RGB(0, 255, 0);
constexpr COLORREF kColorB = RGB(255, 255, 255);

class TestOwner : public CRenderOwner {
public:
    TestOwner() : m_previous(CRenderOwner::Set(this)) {}
    ~TestOwner() override { CRenderOwner::Set(m_previous); }
    INT GetWidth(RDXControl*) override { return kWidth; }
    INT GetHeight(RDXControl*) override { return kHeight; }
    INT GetPixelKind(RDXControl*) override { return 1; }
    BOOL IsPlaying(RDXControl*) override { return m_bPlaying; }
    BOOL GetClipAudio(RDXControl*) override { return FALSE; }
    RDXControl* Control() { return reinterpret_cast<RDXControl*>(this); }

    BOOL m_bPlaying = FALSE;

private:
    CRenderOwner* m_previous;
};

std::unique_ptr<TransitionEffect> Effect(INT row, float overlap, COLORREF a, COLORREF b)
{
    std::unique_ptr<TransitionEffect> effect(TransitionCatalog::Create(row));
    effect->SetOverlapDuration(overlap);
    effect->GetParams()->m_crAColor = a;
    effect->GetParams()->m_crBColor = b;
    return effect;
}

WORD PixelOf(CRenderLayer& layer, INT x, INT y)
{
    return reinterpret_cast<const WORD*>(layer.GetBits() + static_cast<size_t>(y) * GetDibStride(layer.GetDib()))[x];
}

// Whether two 5-5-5 pixels differ by at most one step in each channel.
bool Near(WORD a, WORD b)
{
    for (int shift : {0, 5, 10})
        if (std::abs(((a >> shift) & 0x1F) - ((b >> shift) & 0x1F)) > 1)
            return false;
    return true;
}

WORD Pixel(COLORREF color) { return static_cast<WORD>(CColorRenderLayer::PixelValue(color, 1)); }

// What the imaging library's constant blend makes of two flat colours.
COLORREF Blended(COLORREF a, COLORREF b, int alpha)
{
    CIplImage imageA(4, 4, a), imageB(4, 4, b), output(4, 4, 0);
    imageA.BlendConstant(&imageB, alpha, &output);
    const auto* bgr = reinterpret_cast<const BYTE*>(output.GetImage()->imageData);
    return RGB(bgr[2], bgr[1], bgr[0]);
}

TEST(TransitionRenderLayer, ACrossFadeMixesTheNeighboursByProgress)
{
    TestOwner owner;
    Scene red(RGB(255, 0, 0));
    Scene blue(RGB(0, 0, 255));
    struct Case {
        float overlap;
        DWORD time;
        COLORREF expected;
    };
    const Case cases[] = {
        {2.0f, 0, RGB(255, 0, 0)},
        {2.0f, 1000, Blended(RGB(255, 0, 0), RGB(0, 0, 255), 127)},
        {2.0f, 1500, Blended(RGB(255, 0, 0), RGB(0, 0, 255), 191)},
        {2.0f, 2000, RGB(0, 0, 255)},
        // No overlap: the picture after at once.
        {0.0f, 0, RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TransitionEffect> effect = Effect(kCrossFadeRow, c.overlap, 0, 0);
        auto* layer = new CTransitionRenderLayer(&red, effect.get(), &blue, owner.Control());
        ASSERT_TRUE(layer->IsValid());
        EXPECT_EQ(layer->GetOutPoint(), static_cast<DWORD>(c.overlap * 1000));
        layer->Draw(c.time, 0);
        EXPECT_TRUE(Near(PixelOf(*layer, 7, 9), Pixel(c.expected)))
            << c.overlap << " s at " << c.time << ": " << std::hex << PixelOf(*layer, 7, 9);
        layer->Release();
    }
}

TEST(TransitionRenderLayer, MissingNeighboursShowTheTransitionsColours)
{
    TestOwner owner;
    std::unique_ptr<TransitionEffect> effect = Effect(kCrossFadeRow, 1.0f, RGB(0, 255, 0), RGB(255, 255, 255));
    CTransitionRenderLayer layer(nullptr, effect.get(), nullptr, owner.Control());
    ASSERT_TRUE(layer.IsValid());
    layer.Draw(0, 0);
    EXPECT_EQ(PixelOf(layer, 0, 0), Pixel(RGB(0, 255, 0)));
    layer.Draw(1000, 0);
    EXPECT_EQ(PixelOf(layer, kWidth - 1, kHeight - 1), Pixel(RGB(255, 255, 255)));

    // A new colour reaches the flat picture.
    effect->GetParams()->m_crAColor = RGB(0, 0, 255);
    layer.Seek(0);
    layer.SetTransitionEffect(effect.get());
    EXPECT_EQ(PixelOf(layer, 0, 0), Pixel(RGB(0, 0, 255)));
}

TEST(TransitionRenderLayer, SlidingLeavesTheFlatPicturesAsTheyWere)
{
    TestOwner owner;
    std::unique_ptr<TransitionEffect> effect = Effect(kSlideOverRow, 2.0f, RGB(0, 255, 0), RGB(255, 255, 255));
    CTransitionRenderLayer played(nullptr, effect.get(), nullptr, owner.Control());
    CTransitionRenderLayer fresh(nullptr, effect.get(), nullptr, owner.Control());
    played.Draw(1500, 0);
    played.Draw(500, 0);
    fresh.Draw(500, 0);
    for (INT y = 0; y < kHeight; y += 3)
        for (INT x = 0; x < kWidth; x += 3)
            ASSERT_EQ(PixelOf(played, x, y), PixelOf(fresh, x, y)) << x << ", " << y;
}

// A transition of the mask family whose figure only moves the pictures, to
// the rectangles the test gives.
class FixedSlide : public TransitionEffect {
public:
    FixedSlide(INT style, const RECT& movedA, const RECT& movedB)
        : TransitionEffect(kWipeRow), m_movedA(movedA), m_movedB(movedB)
    {
        m_pParams->m_nStyle = style;
        m_pParams->m_fOverlapDuration = 1.0f;
        m_pParams->m_crAColor = kColorA;
        m_pParams->m_crBColor = kColorB;
    }
    void DrawFigure(TransitionRaster&, const RECT&, float, RECT* movedA, RECT* movedB) const override
    {
        *movedA = m_movedA;
        *movedB = m_movedB;
    }

private:
    RECT m_movedA;
    RECT m_movedB;
};

TEST(TransitionRenderLayer, SlidingStylesClipRectanglesOutsideTheFrame)
{
    TestOwner owner;
    constexpr INT w = kWidth, h = kHeight;
    constexpr RECT kFrame = {0, 0, w, h};
    constexpr RECT kLeftHalfOut = {-w / 2, 0, w / 2, h};
    constexpr RECT kRightHalfOut = {w / 2, 0, w + w / 2, h};
    constexpr RECT kTopHalfOut = {0, -h / 2, w, h / 2};
    constexpr RECT kBottomHalfOut = {0, h / 2, w, h + h / 2};
    constexpr RECT kAboveLeft = {-2 * w, -2 * h, -w, -h};
    constexpr RECT kBelowRight = {w + 1, h + 1, 3 * w, 3 * h};
    // Where the picture shows its left or top part and its right or bottom
    // part: the moved rectangles stand as on the screen, the layer's DIB
    // holds its bottom row first.
    constexpr POINT kLeft = {2, h / 2}, kRight = {w - 3, h / 2}, kTop = {w / 2, h - 3}, kBottom = {w / 2, 2};
    struct Case {
        const char* what;
        INT style;
        RECT movedA, movedB;
        POINT first, second;
        COLORREF firstShows, secondShows;
    };
    const Case cases[] = {
        // 3: A moved into B, B shown.
        {"3, A gone", 3, kAboveLeft, kFrame, kLeft, kRight, kColorB, kColorB},
        {"3, A half in from the left", 3, kLeftHalfOut, kFrame, kLeft, kRight, kColorA, kColorB},
        // 4: B moved into A, A shown.
        {"4, B gone", 4, kFrame, kBelowRight, kLeft, kRight, kColorA, kColorA},
        {"4, B half in from the right", 4, kFrame, kRightHalfOut, kLeft, kRight, kColorA, kColorB},
        // 5: both moved, A over B.
        {"5, side by side", 5, kLeftHalfOut, kRightHalfOut, kLeft, kRight, kColorA, kColorB},
        {"5, one above the other", 5, kTopHalfOut, kBottomHalfOut, kTop, kBottom, kColorA, kColorB},
        {"5, A gone", 5, kAboveLeft, kFrame, kTop, kBottom, kColorB, kColorB},
    };
    for (const Case& c : cases) {
        FixedSlide effect(c.style, c.movedA, c.movedB);
        CTransitionRenderLayer layer(nullptr, &effect, nullptr, owner.Control());
        ASSERT_TRUE(layer.IsValid()) << c.what;
        layer.Draw(500, 0);
        EXPECT_EQ(PixelOf(layer, c.first.x, c.first.y), Pixel(c.firstShows)) << c.what;
        EXPECT_EQ(PixelOf(layer, c.second.x, c.second.y), Pixel(c.secondShows)) << c.what;
    }
}

TEST(TransitionRenderLayer, AMaskIsSoftenedOnlyWithASoftness)
{
    TestOwner owner;
    for (INT softness : {0, 4}) {
        std::unique_ptr<TransitionEffect> effect = Effect(kWipeRow, 1.0f, kColorA, kColorB);
        effect->GetParams()->m_nSoftness = softness;
        CTransitionRenderLayer layer(nullptr, effect.get(), nullptr, owner.Control());
        ASSERT_TRUE(layer.IsValid());
        layer.Draw(500, 0);
        INT fromA = 0, fromB = 0, between = 0;
        for (INT y = 0; y < kHeight; ++y)
            for (INT x = 0; x < kWidth; ++x) {
                const WORD pixel = PixelOf(layer, x, y);
                (pixel == Pixel(kColorA) ? fromA : pixel == Pixel(kColorB) ? fromB : between) += 1;
            }
        EXPECT_GT(fromA, 0) << softness;
        EXPECT_GT(fromB, 0) << softness;
        if (softness == 0)
            EXPECT_EQ(between, 0) << "a hard edge";
        else
            EXPECT_GT(between, 0) << "a soft edge";
    }
}

// A frame-numbered clip of the player's size, two seconds of 25 frames a
// second; with `shotLength` its picture is flat shots of colour (red first)
// below the numbers, else grey.
std::string NumberedClip(testing_support::TempDir& dir, const char* name, int shotLength)
{
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.frames = 50;
    clip.numbered = true;
    clip.shotLength = shotLength;
    const std::string path = dir.File(name);
    EXPECT_TRUE(playback_test::WriteClip(path, clip));
    return path;
}

// The material of a scene that plays the whole of a clip of NumberedClip.
Material* WholeClip(const std::string& path)
{
    return new VideoMaterial(path.c_str(), 25.0, 0, CMediaTime(), CMediaTime::FromMilliseconds(2000), 0);
}

// One channel of Porter and Duff's A over B with constant alphas 255 - a
// for A and a for B, divided by the coverage: A weighs 255 x its alpha, B
// the part A leaves uncovered times its own alpha.
int OverWithConstantAlphas(int a, int b, int alpha)
{
    const int alphaA = 255 - alpha;
    const int weightA = 255 * alphaA;
    const int weightB = (255 - alphaA) * alpha;
    const int coverage = weightA + weightB;
    return (a * weightA + b * weightB + coverage / 2) / coverage;
}

TEST(TransitionRenderLayer, ADissolveHalfWayBlendsTheFramesOfBothClipScenes)
{
    media_fixtures::QuietMediaLogs();
    TestOwner owner;
    testing_support::TempDir dir;
    const std::string pathA = NumberedClip(dir, "before.avi", 0);
    const std::string pathB = NumberedClip(dir, "after.avi", 100);
    Scene before(WholeClip(pathA));
    Scene after(WholeClip(pathB));
    std::unique_ptr<TransitionEffect> effect = Effect(kCrossFadeRow, 1.0f, 0, 0);
    auto* layer = new CTransitionRenderLayer(&before, effect.get(), &after, owner.Control());
    ASSERT_TRUE(layer->IsValid());
    // Half way through the second of overlap the scene before is at 1500 ms,
    // the middle of its frame 37, and the scene after at 500 ms, the middle
    // of its frame 12; the blend's alpha is half of 255, rounded down.
    layer->Draw(500, 0);
    media_fixtures::ReferencePicture frameA, frameB;
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(pathA, 37, frameA));
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(pathB, 12, frameB));
    constexpr int kHalfWay = 127;

    // The largest difference in 5-bit steps from the blend, and from an
    // even mix, which the blend is not.
    int worst = 0, worstFromEvenMix = 0;
    for (INT y = 0; y < kHeight; ++y)
        for (INT x = 0; x < kWidth; ++x) {
            const WORD shown = PixelOf(*layer, x, y);
            const media_fixtures::Rgb a = frameA.At(x, y), b = frameB.At(x, y);
            const struct {
                int a, b, shift;
            } channels[] = {{a.r, b.r, 10}, {a.g, b.g, 5}, {a.b, b.b, 0}};
            for (const auto& c : channels) {
                const int value = (shown >> c.shift) & 0x1F;
                worst = std::max(worst, std::abs(value - (OverWithConstantAlphas(c.a, c.b, kHalfWay) >> 3)));
                worstFromEvenMix = std::max(worstFromEvenMix, std::abs(value - (((c.a + c.b + 1) / 2) >> 3)));
            }
        }
    EXPECT_LE(worst, 2) << "the blend of the reference frames";
    EXPECT_GT(worstFromEvenMix, 2) << "the pictures differ enough to tell the blend from an even mix";
    layer->Release();
}

// The player state (1 stopped, 2 paused, 3 running) and the media time of
// the frame last drawn of a clip scene's layer.
struct PlayerNow {
    INT state = 0;
    INT frame = -1;
};

PlayerNow NowOf(CSceneRenderLayer& layer)
{
    PlayerNow now;
    const DWORD player = static_cast<RDXVideoViewer*>(layer.GetRenderObject())->GetPlayer();
    INT sound = -1;
    fgGetState(player, &now.state);
    fgGetSyncTimes(player, &now.frame, &sound);
    return now;
}

// While the storyboard plays, a seek to about where a running clip already
// is leaves it running (the outgoing scene as a transition starts goes on
// without a break); a seek elsewhere stops it at the frame of that time.
TEST(SceneRenderLayer, ARunningClipSeekedToItsOwnTimeRunsOn)
{
    media_fixtures::QuietMediaLogs();
    TestOwner owner;
    owner.m_bPlaying = TRUE;
    testing_support::TempDir dir;
    Scene scene(WholeClip(NumberedClip(dir, "running.avi", 0)));
    CSceneRenderLayer* layer = scene.GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->IsValid());
    layer->Seek(400);
    layer->Resume();
    // Drawn until the clip has moved on from the frame of the seek.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    PlayerNow now;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        layer->Draw(layer->GetPosition(), 0);
        now = NowOf(*layer);
    } while (now.frame < 480 && now.state == 3 && std::chrono::steady_clock::now() < bound);
    ASSERT_EQ(now.state, 3) << "the clip runs";
    ASSERT_LT(now.frame, 1500) << "the clip has not run out";

    layer->Seek(static_cast<DWORD>(now.frame) + 20);
    EXPECT_EQ(NowOf(*layer).state, 3) << "sought to its own time, the clip runs on";

    layer->Seek(1800);
    now = NowOf(*layer);
    EXPECT_EQ(now.state, 2) << "sought elsewhere, the clip stops there";
    EXPECT_EQ(now.frame, 1800) << "the frame of the new time is drawn";
    layer->Release();
}

} // namespace
