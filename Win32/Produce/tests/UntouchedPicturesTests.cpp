// An MPEG production of DV clips encodes the frames nothing touched from
// their decoded pictures, and the blended frames of a dissolve from the
// producer's own pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Outside/Testing/DecodedPictureCount.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"

namespace {

constexpr int kClipFrames = 30;
// A half-second dissolve at 29.97 frames a second.
constexpr int kDissolveFrames = 15;

using UntouchedPictures = DvProductionTest;

TEST_F(UntouchedPictures, GoFromTheDecoderToTheEncoderAndBlendedOnesDoNot)
{
    const std::string first = m_dir.File("a.avi");
    const std::string second = m_dir.File("b.avi");
    ASSERT_TRUE(media_fixtures::WriteDvBenchmarkClipWithSound(first, kClipFrames, 0));
    ASSERT_TRUE(media_fixtures::WriteDvBenchmarkClipWithSound(second, kClipFrames, kClipFrames));
    auto storyboard = std::make_unique<Storyboard>();
    storyboard->SetItem(new Scene(first.c_str()), 0);
    storyboard->SetItem(MakeTransition(1, 0.5), 1);
    storyboard->SetItem(new Scene(second.c_str()), 2);
    storyboard->RecomputeTimes();

    CProductionSettings settings;
    ProductionParams& params = settings.GetParams();
    MpegDefaults(params);
    const std::string target = m_dir.File("film.mpg");
    std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
    params.m_nOutputType = CProductionSettings::kMpeg;
    params.m_nMpegWidth = 720;
    params.m_nMpegHeight = 480;
    params.m_nAudioOptions[3] = 6;
    params.m_nAudioOptions[4] = 48000;

    CProducer producer(storyboard.get(), &settings, nullptr);
    ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
    const int64_t before = media_fixtures::DecodedPicturesTaken();
    CString name;
    ASSERT_EQ(producer.Produce(name), 0) << m_log.Take();
    const int64_t taken = media_fixtures::DecodedPicturesTaken() - before;

    const int frames = producer.GetFramesWritten();
    EXPECT_EQ(frames, 2 * kClipFrames - kDissolveFrames);
    // Every untouched frame but those decoded before the encoder opened;
    // of the dissolve at most its two ends, which are one scene's alone.
    const int untouched = frames - kDissolveFrames;
    EXPECT_GE(taken, untouched - 3);
    EXPECT_LE(taken, untouched + 2);
    EXPECT_FALSE(media_fixtures::DecodedPicturesAsked()) << "the finished file no longer asks";
}

} // namespace
