// A dissolve blends its two scenes over exactly the frames its overlap
// holds (those whose middle lies in it): from scene A alone at its first
// frame, in equal steps, to its last frame, which still shows some of A;
// scene B alone comes with the frame after it. Overlaps near a half frame
// hold one frame more or less depending on where they start; the steps
// follow the frames, whatever the overlap's length rounds to. Judged on the
// uncompressed pictures read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/Imaging/IplAlphaMask.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr COLORREF kRed = RGB(220, 20, 20);
constexpr COLORREF kBlue = RGB(20, 20, 220);

struct DissolveCase {
    const char* name;
    int frameTime;
    // Scene A's length and the overlap, in seconds; scene B lasts 2 s.
    double sceneA;
    double overlap;
};

void PrintTo(const DissolveCase& c, std::ostream* os) { *os << c.name; }

const DissolveCase kCases[] = {
    // 32.5 frames starting a quarter frame in: 33 frames.
    {"Pal1300msHolding33", 40000, 3.03, 1.3},
    // The same starting three quarters in: 32 frames.
    {"Pal1300msHolding32", 40000, 3.01, 1.3},
    // 25.47 frames and 34.47 frames, each holding one more.
    {"Ntsc850ms", 33367, 3.0, 0.85},
    {"Ntsc1150ms", 33367, 3.0, 1.15},
};

// The red of the middle pixel of an uncompressed bottom-up frame.
int MiddleRed(const std::vector<unsigned char>& frame)
{
    const size_t stride = (kWidth * 3 + 3) & ~3u;
    return frame[(kHeight / 2) * stride + (kWidth / 2) * 3 + 2];
}

// The red of the middle pixel of the dissolve's step `k` of `n` between a
// red and a blue picture.
int BlendedRed(Transition& dissolve, int k, int n)
{
    CIplImage a(kWidth, kHeight, kRed);
    CIplImage b(kWidth, kHeight, kBlue);
    CIplImage output(kWidth, kHeight, 0);
    CIplAlphaMask mask(kWidth, kHeight);
    dissolve.Blend(&a, &b, &output, &mask, 0, 0, kWidth, kHeight, static_cast<double>(k) / n, n, kWidth, kHeight, 1);
    return GetRValue(media_tests::PixelAt(&output, kWidth / 2, kHeight / 2));
}

class DissolveSteps : public testing::TestWithParam<DissolveCase> {
protected:
    void SetUp() override { media_fixtures::QuietMediaLogs(); }

    TempDir m_dir;
};

TEST_P(DissolveSteps, BlendStepsAreTheFramesTheOverlapHolds)
{
    const DissolveCase& c = GetParam();
    auto storyboard = std::make_unique<Storyboard>();
    storyboard->SetItem(MakeColourScene(c.sceneA, kRed), 0);
    storyboard->SetItem(MakeTransition(1, c.overlap), 1);
    storyboard->SetItem(MakeColourScene(2.0, kBlue), 2);
    storyboard->RecomputeTimes();
    const double start = storyboard->GetItem(1)->GetStart().GetSeconds();
    const double end = storyboard->GetItem(1)->GetEnd().GetSeconds();

    const std::string target = m_dir.File("dissolve.avi");
    CProductionSettings settings;
    SetAviOutput(settings.GetParams(), target, mmioFOURCC('D', 'I', 'B', ' '), kWidth, kHeight, c.frameTime);
    settings.GetParams().m_nPcmFormatIndex = 1;
    CProducer producer(storyboard.get(), &settings, nullptr);
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    CString name;
    ASSERT_EQ(producer.Produce(name), 0);

    media_fixtures::ReadBackFile file;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, file));
    const media_fixtures::ProbedFile probed = media_fixtures::ProbeFile(target);
    ASSERT_NE(probed.Video(), nullptr);
    const double frameSeconds = 1.0 / probed.Video()->frameRate;
    // The frames whose middle lies in the overlap: first..first + holds - 1.
    int first = 0;
    while ((first + 0.5) * frameSeconds <= start)
        ++first;
    int holds = 0;
    while ((first + holds + 0.5) * frameSeconds <= end)
        ++holds;
    ASSERT_GT(holds, 20);
    ASSERT_LT(static_cast<size_t>(first + holds), file.videoPackets.size());

    // Scene A alone before the overlap, the blend's steps 0 (A alone) to
    // holds - 1 over it, scene B alone after it.
    auto& dissolve = *static_cast<Transition*>(storyboard->GetItem(1));
    EXPECT_EQ(MiddleRed(file.videoPackets[static_cast<size_t>(first - 1)]), GetRValue(kRed));
    for (int j = 0; j < holds; ++j)
        EXPECT_NEAR(MiddleRed(file.videoPackets[static_cast<size_t>(first + j)]), BlendedRed(dissolve, j, holds), 2)
            << "frame " << j << " of " << holds;
    int showingA = 0;
    for (int j = 0; j < holds; ++j)
        showingA += MiddleRed(file.videoPackets[static_cast<size_t>(first + j)]) > GetRValue(kBlue) + 2 ? 1 : 0;
    std::printf("[ %s ] the overlap holds %d frames, %d of them show some of scene A\n", c.name, holds, showingA);
    EXPECT_EQ(MiddleRed(file.videoPackets[static_cast<size_t>(first + holds)]), GetRValue(kBlue));
    EXPECT_GT(MiddleRed(file.videoPackets[static_cast<size_t>(first + holds - 1)]), GetRValue(kBlue) + 2)
        << "the overlap's last frame shows some of scene A";
}

INSTANTIATE_TEST_SUITE_P(Producer, DissolveSteps, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DissolveCase>& info) { return std::string(info.param.name); });

} // namespace
