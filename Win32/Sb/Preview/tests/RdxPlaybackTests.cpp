// The storyboard player's clock, seeks and timelines: the pacing settings
// against clips of several frame rates, the ends of what is loaded, the
// spans of a run of slots with its colour pads, points on stills and clips,
// and the frames around a clip's start. The player draws into a plain
// window on the headless desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Render/RenderLayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"

namespace {

constexpr INT kDissolveRow = 1;

class RdxPlaybackTest : public preview_test::PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        media_fixtures::QuietMediaLogs();
        m_window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(m_window, nullptr);
        m_control = std::make_unique<RDXControl>(m_window, RECT{0, 0, 64, 48});
        ASSERT_NE(m_control->GetSurface(), 0u);
    }
    void TearDown() override
    {
        m_control.reset();
        m_document.reset();
        DestroyWindow(m_window);
        PreviewTest::TearDown();
    }

    // A small clip at num/den frames per second.
    std::string Clip(int num, int den, int frames)
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.rateNum = num;
        clip.rateDen = den;
        clip.frames = frames;
        const std::string path = Path("clip-" + std::to_string(num) + "-" + std::to_string(den) + ".avi");
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return path;
    }

    static Scene* Colour(DWORD ms)
    {
        auto* scene = new Scene(RGB(0, 0, 255));
        scene->SetDuration(CMediaTime::FromMilliseconds(ms));
        return scene;
    }
    static Transition* Dissolve(float overlap, float a = 2.0f, float b = 3.0f)
    {
        TransitionEffect* effect = TransitionCatalog::Create(kDissolveRow);
        effect->SetOverlapDuration(overlap);
        effect->SetADuration(a);
        effect->SetBDuration(b);
        return new Transition(effect);
    }
    // A document holding `items` at their slots (null: an empty slot).
    CSBDoc* Document(const std::vector<StoryboardItem*>& items)
    {
        m_document = std::make_unique<CSBDoc>();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == nullptr)
                continue;
            EXPECT_EQ(m_document->GetStoryboard()->SetItem(items[i], static_cast<INT>(i)), 0) << i;
        }
        return m_document.get();
    }
    TransitionEffect* EffectAt(INT slot)
    {
        return static_cast<Transition*>(m_document->GetItem(slot))->GetEffect();
    }

    struct Span {
        INT kind;
        DWORD first;
        DWORD last;
        bool operator==(const Span&) const = default;
    };
    std::vector<Span> Spans() const
    {
        std::vector<Span> spans;
        for (INT i = 0; i < m_control->GetLayerCount(); ++i) {
            CRenderLayer* layer = m_control->GetLayer(i);
            spans.push_back({layer->GetKind(), layer->GetFirstTime(), layer->GetLastTime()});
        }
        return spans;
    }

    preview_test::PacingSettings m_settings;
    HWND m_window = nullptr;
    std::unique_ptr<RDXControl> m_control;
    std::unique_ptr<CSBDoc> m_document;
};

struct PacingCase {
    int num;
    int den;
    INT setting;
    INT timer;
    std::vector<INT> positions;
};

TEST_F(RdxPlaybackTest, EachPacingSettingStepsTheClockByWholeSourceFrames)
{
    const PacingCase cases[] = {
        {30000, 1001, 0, 67, {67, 134, 201}}, // 66 ms steps, snapped: about two frames a tick (each frame's
                                              // first whole millisecond)
        {25, 1, 3, 500, {520, 1040}},          // 12.5 frames snap to 13
        {5, 1, 0, 67, {200, 400, 600}},        // a third of a frame rounds up with +0.7
        {2, 1, 0, 67, {500, 1000}},            // far below a frame: one frame a tick still
        {25, 1, 1, 100, {120, 240, 360}},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " setting " + std::to_string(c.setting));
        m_settings.storyboardRate = c.setting;
        Scene scene(Clip(c.num, c.den, 40).c_str());
        m_control->SetScene(&scene);
        ASSERT_EQ(m_control->GetLayerCount(), 1);
        EXPECT_FALSE(m_control->IsRealTimePacing());
        EXPECT_EQ(m_control->GetFrameInterval(), c.timer);
        m_control->Play();
        std::vector<INT> positions;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            m_control->OnTimer();
            positions.push_back(m_control->GetPosition());
        }
        EXPECT_EQ(positions, c.positions);
        m_control->SetScene(nullptr);
    }
}

// In real time the timer's period (33 ms) is just below an NTSC frame's
// (33.37 ms): a tick a little late must not pass over a frame, and the
// position shown catches up with the clock as the ticks go on.
TEST(RdxRealTime, ATickALittleLateShowsTheNextFrameAndCatchesUpLater)
{
    constexpr double kNtsc = 1001.0 / 30.0;
    const struct {
        DWORD shown, behind, elapsed;
        RDXControl::RealTimeStep step;
    } cases[] = {
        {0, 0, 33, {33, 0}},    // on time: frame 0 again, as the slower frames fall
        {33, 0, 34, {66, 1}},   // 1 ms late, frame 2 would begin: frame 1 instead
        {33, 0, 41, {66, 8}},   // within the allowance
        {33, 0, 42, {75, 0}},   // later than that: the clock's frame 2
        {66, 1, 33, {100, 0}},  // caught up
        {66, 8, 33, {100, 7}},  // still behind, by less
        {0, 0, 500, {500, 0}},  // a stall moves with the clock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + "+" + std::to_string(c.behind) + "+" + std::to_string(c.elapsed));
        const RDXControl::RealTimeStep step = RDXControl::StepRealTime(c.shown, c.behind, c.elapsed, kNtsc);
        EXPECT_EQ(step.shown, c.step.shown);
        EXPECT_EQ(step.behind, c.step.behind);
    }
    // Ticks of 33 ms with one of them 5 ms late pass over no frame.
    DWORD shown = 0, behind = 0;
    for (int tick = 0; tick < 400; ++tick) {
        const RDXControl::RealTimeStep step = RDXControl::StepRealTime(shown, behind, tick % 37 == 5 ? 38 : 33, kNtsc);
        EXPECT_LE(static_cast<int>(step.shown / kNtsc) - static_cast<int>(shown / kNtsc), 1) << "tick " << tick;
        shown = step.shown;
        behind = step.behind;
    }
    EXPECT_LE(behind, 8u);
}

TEST_F(RdxPlaybackTest, AnyOtherSettingFollowsRealTimeAtTheSourceRate)
{
    Scene scene(Clip(25, 1, 10).c_str());
    for (INT setting : {4, 7, -3, 0x7FFFFFFF}) {
        m_settings.storyboardRate = setting;
        m_control->SetScene(&scene);
        EXPECT_TRUE(m_control->IsRealTimePacing()) << setting;
        EXPECT_EQ(m_control->GetFrameInterval(), 40) << setting;
    }
    m_settings.editorsRate = 2;
    m_control->SetEditorRate(TRUE);
    EXPECT_FALSE(m_control->IsRealTimePacing());
    EXPECT_EQ(m_control->GetFrameInterval(), 200);
    m_control->SetScene(nullptr);
}

TEST_F(RdxPlaybackTest, ARunPacesAtTheRateOfItsClipsAndColoursKeepTheDefault)
{
    const std::string clip = Clip(25, 1, 10);
    const struct {
        bool clips;
        INT timer;
    } cases[] = {{true, 40}, {false, 67}};
    for (const auto& c : cases) {
        CSBDoc* document = c.clips ? Document({new Scene(clip.c_str()), nullptr, new Scene(clip.c_str())})
                                   : Document({Colour(400), nullptr, Colour(400)});
        m_control->SetStoryboardRange(document, 0, 2);
        EXPECT_TRUE(m_control->IsRealTimePacing()) << c.clips;
        EXPECT_EQ(m_control->GetFrameInterval(), c.timer) << c.clips;
        m_control->ClearAndHide();
    }
}

TEST_F(RdxPlaybackTest, PlayRunsTheClipOfTheCurrentLayer)
{
    Scene scene(Clip(25, 1, 10).c_str());
    m_control->SetScene(&scene);
    m_control->Play();
    const RDXViewer* viewer = static_cast<CSceneRenderLayer*>(m_control->GetCurrentLayer())->GetRenderObject();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->GetKind(), 1);
    INT state = 0;
    ASSERT_EQ(fgGetState(static_cast<const RDXVideoViewer*>(viewer)->GetPlayer(), &state), 0);
    EXPECT_EQ(state, PE_RUNNING);
    m_control->SetScene(nullptr);
}

TEST_F(RdxPlaybackTest, FrameStepsStopAtBothEnds)
{
    m_settings.storyboardRate = 0;
    Scene scene(Clip(25, 1, 10).c_str());
    m_control->SetScene(&scene);
    ASSERT_EQ(m_control->GetLength(), 400);
    m_control->SeekTo(20);
    EXPECT_EQ(m_control->GetPosition(), 40) << "snapped to the nearest frame";
    m_control->SeekPrevious();
    EXPECT_EQ(m_control->GetPosition(), 0);
    m_control->SeekNext();
    EXPECT_EQ(m_control->GetPosition(), 40);
    m_control->SeekLast();
    m_control->SeekNext();
    EXPECT_EQ(m_control->GetPosition(), 400);
    EXPECT_EQ(m_control->GetPlayState(), CPlayControl::kPaused);
    m_control->SetScene(nullptr);
}

TEST_F(RdxPlaybackTest, TheEndPausesOnTheLastFrameOrLoopsBackPlaying)
{
    m_settings.storyboardRate = 3;
    Scene scene(Clip(25, 1, 10).c_str());
    for (BOOL loop : {FALSE, TRUE}) {
        m_control->SetScene(&scene);
        m_control->SetLoop(loop);
        m_control->Play();
        m_control->OnTimer();
        EXPECT_EQ(m_control->GetPosition(), loop ? 0 : m_control->GetStart() + 400) << loop;
        EXPECT_EQ(m_control->GetPlayState(), loop ? CPlayControl::kPlaying : CPlayControl::kPaused) << loop;
    }
    m_control->SetScene(nullptr);
}

TEST_F(RdxPlaybackTest, ARunOpeningAndEndingOnTransitionsGetsColourPads)
{
    CSBDoc* document = Document({nullptr, Dissolve(1.0f), Colour(4000), Dissolve(0.5f), nullptr});
    m_control->SetStoryboardRange(document, 1, 3);
    const std::vector<Span> expected = {
        {2, 0, 1000},    // A duration 2 s less the overlap
        {1, 1000, 2000}, // the opening dissolve
        {0, 2000, 4500}, // the scene, less both overlaps
        {1, 4500, 5000}, // the closing dissolve
        {2, 5000, 7500}, // B duration 3 s less the overlap
    };
    EXPECT_EQ(Spans(), expected);
    EXPECT_EQ(m_control->GetLength(), 7500);
    EXPECT_TRUE(EffectAt(1)->GetAUseColor());
    EXPECT_TRUE(EffectAt(3)->GetBUseColor());
    EXPECT_TRUE(m_control->IsSurfaceShown());
    EXPECT_EQ(m_control->GetPlayState(), CPlayControl::kPaused);
}

TEST_F(RdxPlaybackTest, ASceneBeforeATransitionEndsTheOverlapAfterTheTransitionStarts)
{
    CSBDoc* document = Document({Colour(3000), Dissolve(1.0f), Colour(2000)});
    m_control->SetStoryboardRange(document, 0, 1);
    const std::vector<Span> expected = {{0, 0, 2000}, {1, 2000, 3000}};
    EXPECT_EQ(Spans(), expected);
    EXPECT_EQ(m_control->GetLength(), 3000);
    m_control->SetStoryboardRange(document, 0, 2);
    EXPECT_EQ(m_control->GetLength(), 4000);
}

TEST_F(RdxPlaybackTest, ASeekAcrossSeveralLayersShowsTheLayerHoldingThePosition)
{
    CSBDoc* document = Document({Colour(2000), nullptr, Colour(2000), nullptr, Colour(2000)});
    m_control->SetStoryboardRange(document, 0, 4);
    ASSERT_EQ(m_control->GetLayerCount(), 3);
    const struct {
        INT to;
        INT layer;
    } seeks[] = {{5000, 2}, {500, 0}, {3000, 1}, {6000, 2}, {0, 0}};
    for (const auto& seek : seeks) {
        m_control->SeekTo(seek.to);
        EXPECT_EQ(m_control->GetCurrentLayer(), m_control->GetLayer(seek.layer)) << seek.to;
        for (INT i = 0; i < 3; ++i)
            EXPECT_EQ(m_control->GetLayer(i)->IsVisible(), i == seek.layer) << seek.to << " layer " << i;
    }
}

TEST_F(RdxPlaybackTest, DurationsShorterThanTheirOverlapsGiveNoWrappedSpans)
{
    CSBDoc* document = Document({nullptr, Dissolve(2.0f, 1.0f, 1.0f), Colour(500), Dissolve(2.0f, 1.0f, 1.0f),
                                 Colour(500), Dissolve(2.0f, 1.0f, 1.0f), nullptr});
    m_control->SetStoryboardRange(document, 1, 5);
    EXPECT_LE(m_control->GetLength(), 10000);
    for (const Span& span : Spans())
        EXPECT_LE(span.last, 10000u) << span.kind;
}

TEST_F(RdxPlaybackTest, TheOutPointOfAStillIsItsLengthAndAClipsIsHeldInItsMedium)
{
    const std::string still = Path("still.bmp");
    ASSERT_TRUE(media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, 64, 48));
    Scene picture(still.c_str());
    m_control->SetScene(&picture);
    EXPECT_FALSE(m_control->CanEditPoints());
    EXPECT_EQ(m_control->SetStop(2500), 1);
    EXPECT_EQ(m_control->GetLength(), 2500);

    Scene clip(Clip(25, 1, 10).c_str());
    m_control->SetScene(&clip);
    ASSERT_TRUE(m_control->CanEditPoints());
    EXPECT_EQ(m_control->GetDuration(), 400);
    EXPECT_EQ(m_control->SetStop(401), 0);
    EXPECT_EQ(m_control->GetLength(), 400);
    EXPECT_EQ(m_control->SetStop(200), 1);
    EXPECT_EQ(m_control->GetLength(), 200);
    m_control->SetScene(nullptr);
}

// The frame number the picture of the current layer (5-5-5 pixels, top row
// first) tells in the bars of a numbered clip; -1 for a picture without
// bars, as a grey scene's.
int ShownNumber(RDXControl& control)
{
    CRenderLayer* layer = control.GetCurrentLayer();
    const BITMAPINFOHEADER* dib = layer->GetDib();
    const BYTE* bits = layer->GetBits();
    const int stride = GetDibStride(dib);
    return playback_test::ReadFrameNumber([&](double x, double y) {
        const auto row = static_cast<size_t>(y * std::abs(dib->biHeight));
        const WORD pixel = reinterpret_cast<const WORD*>(bits + row * static_cast<size_t>(stride))[static_cast<int>(
            x * dib->biWidth)];
        return (((pixel >> 10) & 0x1F) + ((pixel >> 5) & 0x1F) + (pixel & 0x1F)) * 8 / 3;
    });
}

// A clip after a grey scene, its start and its in point on the preview's
// frames or between them: each frame of the preview shows the storyboard at
// its time, the clip from its start on (a frame on a cut is the incoming
// scene's), whether the seeks come from before the cut or after it.
TEST_F(RdxPlaybackTest, EachFrameAroundAClipsStartShowsTheStoryboardAtItsTime)
{
    const std::string path = Path("numbered.avi");
    ASSERT_TRUE(playback_test::WriteClip(path, preview_test::NumberedClip(100, false)));
    const struct {
        DWORD before;
        double in;
    } cases[] = {{500, 0.5}, {520, 0.5}, {480, 0.52}, {520, 0.3}, {333, 1.0 / 3.0}, {40, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grey " << c.before << " ms, in " << c.in << " s");
        auto* scene = new Scene(path.c_str());
        scene->SetInPoint(CMediaTime::FromMilliseconds(c.in * 1000));
        scene->SetOutPoint(CMediaTime::FromMilliseconds(3000));
        auto* grey = new Scene(RGB(128, 128, 128));
        grey->SetDuration(CMediaTime::FromMilliseconds(c.before));
        m_control->SetStoryboardRange(Document({grey, nullptr, scene}), 0, 2);
        ASSERT_EQ(m_control->GetFrameInterval(), 40);
        // The frames from two before the cut to three after it, forward,
        // then back.
        const int cut = static_cast<int>(c.before / 40);
        std::vector<int> frames;
        for (int n = cut - 2; n <= cut + 3; ++n)
            frames.push_back(n);
        for (int n = cut + 2; n >= cut - 2; --n)
            frames.push_back(n);
        for (int n : frames) {
            if (n < 0)
                continue;
            m_control->SeekTo(n * 40);
            const double source = c.in + (n * 40.0 - c.before) / 1000.0;
            const int expected =
                n * 40 < static_cast<int>(c.before) ? -1 : static_cast<int>(std::floor(source / 0.04 + 1e-6));
            EXPECT_EQ(ShownNumber(*m_control), expected) << "at " << n * 40 << " ms";
        }
        m_control->ClearAndHide();
    }
}

// A run of twelve 400 ms scenes of one numbered clip, cut together but for
// a 200 ms dissolve between the fifth and the sixth; scene i shows the clip
// from 200 i ms on, so that the frame shown tells where the run is.
class RdxLongRunTest : public RdxPlaybackTest {
protected:
    static constexpr int kScenes = 12;
    static constexpr int kDissolveAfter = 4;

    void SetUp() override
    {
        RdxPlaybackTest::SetUp();
        if (HasFatalFailure())
            return;
        m_settings.storyboardRate = 0;
        const std::string path = Path("numbered.avi");
        ASSERT_TRUE(playback_test::WriteClip(path, preview_test::NumberedClip(100, false)));
        std::vector<StoryboardItem*> items;
        for (int i = 0; i < kScenes; ++i) {
            auto* scene = new Scene(path.c_str());
            scene->SetInPoint(CMediaTime::FromMilliseconds(200 * i));
            scene->SetOutPoint(CMediaTime::FromMilliseconds(200 * i + 400));
            m_scenes.push_back(scene);
            items.push_back(scene);
            if (i + 1 < kScenes)
                items.push_back(i == kDissolveAfter ? Dissolve(0.2f) : nullptr);
        }
        m_control->SetStoryboardRange(Document(items), 0, 2 * kScenes - 2);
    }

    // The scenes whose render layer (and with it the clip's player) exists.
    std::vector<int> OpenScenes() const
    {
        std::vector<int> open;
        for (int i = 0; i < kScenes; ++i)
            if (m_scenes[static_cast<size_t>(i)]->GetHeldRenderLayer() != nullptr)
                open.push_back(i);
        return open;
    }
    // The scene the current layer shows; for a transition, the one before.
    int CurrentScene() const
    {
        CRenderLayer* layer = m_control->GetCurrentLayer();
        if (layer == nullptr)
            return -1;
        CSceneRenderLayer* shown = layer->GetKind() == 1 ? static_cast<CTransitionRenderLayer*>(layer)->GetLayerA()
                                                         : static_cast<CSceneRenderLayer*>(layer);
        for (int i = 0; i < kScenes; ++i)
            if (shown != nullptr && shown->GetScene() == m_scenes[static_cast<size_t>(i)])
                return i;
        return -1;
    }
    // Only the scene shown and those beside it are open: at most two of
    // them, the one shown among them.
    void ExpectOnlyNearScenesOpen() const
    {
        const int current = CurrentScene();
        ASSERT_GE(current, 0);
        const std::vector<int> open = OpenScenes();
        EXPECT_LE(open.size(), 2u) << "at " << m_control->GetPosition();
        EXPECT_NE(std::find(open.begin(), open.end(), current), open.end()) << "at " << m_control->GetPosition();
        for (int scene : open)
            EXPECT_LE(std::abs(scene - current), 1) << "scene " << scene << " at " << m_control->GetPosition();
    }

    std::vector<Scene*> m_scenes;
};

TEST_F(RdxLongRunTest, PlayingOpensTheScenesAheadAndClosesThosePassed)
{
    EXPECT_EQ(OpenScenes(), (std::vector<int>{0, 1})) << "the first scene and the next";
    EXPECT_EQ(m_control->GetLayerCount(), kScenes + 1) << "every scene and the dissolve are planned";
    std::vector<bool> opened(kScenes, false);
    m_control->Play();
    while (m_control->IsPlaying()) {
        m_control->OnTimer();
        ExpectOnlyNearScenesOpen();
        if (HasFailure())
            break;
        for (int scene : OpenScenes())
            opened[static_cast<size_t>(scene)] = true;
    }
    EXPECT_EQ(opened, std::vector<bool>(kScenes, true));
    EXPECT_EQ(OpenScenes(), std::vector<int>{kScenes - 1}) << "paused on the last frame";
}

// The seeks go to whole 40 ms frames of the 25 fps clip. Scene i starts at
// 400 i ms, less the dissolve's 200 ms after the fifth.
TEST_F(RdxLongRunTest, ASeekOpensTheScenesAtThePositionAndShowsItsFrame)
{
    constexpr int kTransition = -2;
    const struct {
        INT to;
        int scene;
        int frame;
    } seeks[] = {
        {2320, 6, (1200 + 2320 - 2200) / 40},
        {840, 2, (400 + 840 - 800) / 40},
        {1880, 4, kTransition},
        {4520, 11, (2200 + 4520 - 4200) / 40},
        {0, 0, 0},
    };
    for (const auto& seek : seeks) {
        SCOPED_TRACE(testing::Message() << "seek to " << seek.to);
        m_control->SeekTo(seek.to);
        EXPECT_EQ(CurrentScene(), seek.scene);
        ExpectOnlyNearScenesOpen();
        if (seek.frame != kTransition)
            EXPECT_EQ(ShownNumber(*m_control), seek.frame);
        else
            EXPECT_EQ(m_control->GetCurrentLayer()->GetKind(), 1);
    }
}

} // namespace
