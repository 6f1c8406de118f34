// Frames that nothing is drawn on come out of a production as good as the
// output codec makes them: a short 720 x 480 clip of strong colours (much
// of them outside RGB's cube) produced alone into MPEG-2, DV and Motion
// JPEG, its luma compared with the source's. The bounds are what FFmpeg's
// own decoding and encoding of the same clip into the same format gives
// (ffmpeg -i clip -c:v mpeg2video -b:v 6000k, -c:v dvvideo, -c:v mjpeg
// -q:v 4), less a decibel.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Testing/LumaPsnr.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"

namespace {

constexpr int kClipFrames = 10;
// The frames compared: all but the last, which the production's rounding
// of the scene's end may leave out.
constexpr int kCompared = kClipFrames - 1;
constexpr DWORD kMjpg = mmioFOURCC('M', 'J', 'P', 'G');

struct QualityCase {
    const char* name;
    const char* target;
    // The source: a DV clip, except for the DV output, which copies DV
    // frames unchanged and so is given Motion JPEG to encode.
    bool (*writeSource)(const std::string& path, int frames);
    void (*configure)(ProductionParams& params, const std::string& target);
    // FFmpeg decoding the clip and encoding it to the same format (MPEG-2
    // at 6 Mb/s, DV, Motion JPEG at quantiser 4), luma PSNR in dB.
    double ffmpeg;
};

bool WriteDv(const std::string& path, int frames) { return media_fixtures::WriteRampClip(path, frames, false); }
bool WriteMotionJpeg(const std::string& path, int frames) { return media_fixtures::WriteRampClip(path, frames, true); }

void Mpeg2(ProductionParams& params, const std::string& target) { SetMpeg2Output(params, target); }
void Dv(ProductionParams& params, const std::string& target) { SetDvOutput(params, target, false, 3); }
void MotionJpeg(ProductionParams& params, const std::string& target)
{
    SetAviOutput(params, target, kMjpg, 720, 480, 33366);
}

const QualityCase kCases[] = {
    {"Mpeg2", "movie.mpg", WriteDv, Mpeg2, 55.6},
    {"Dv", "movie.avi", WriteMotionJpeg, Dv, 56.0},
    {"MotionJpeg", "movie.avi", WriteDv, MotionJpeg, 51.0},
};

class UntouchedFrameQuality : public DvProductionTest, public testing::WithParamInterface<QualityCase> {};

TEST_P(UntouchedFrameQuality, WithinADecibelOfTheCodecAlone)
{
    const QualityCase& c = GetParam();
    Dv1394StackSetting stack;
    stack.busLibraryPresent = true;
    SetDv1394StackSetting(stack);
    const std::string source = m_dir.File("source.avi");
    ASSERT_TRUE(c.writeSource(source, kClipFrames));
    Storyboard storyboard;
    storyboard.SetItem(new Scene(source.c_str()), 0);
    storyboard.RecomputeTimes();
    CProductionSettings settings;
    const std::string target = m_dir.File(c.target);
    c.configure(settings.GetParams(), target);
    CProducer producer(&storyboard, &settings, nullptr);
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    CString name;
    ASSERT_EQ(producer.Produce(name), 0) << m_log.Take();

    double psnr = 0;
    ASSERT_TRUE(media_fixtures::UntouchedLumaPsnr(target, {{source, 0, 0, kCompared}}, psnr));
    EXPECT_GE(psnr, c.ffmpeg - 1.0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UntouchedFrameQuality, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QualityCase>& info) { return info.param.name; });

} // namespace
