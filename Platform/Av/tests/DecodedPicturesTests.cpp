#include "Platform/Av/DecodedPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Av/Picture.h"

namespace {

constexpr int kWidth = 22;
constexpr int kHeight = 8;
constexpr int kStride = 68;

// Bottom-up 24-bit rows, read from the last row up, as the decoders write
// them; every byte differs from its neighbours.
struct Rows {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kStride * kHeight);
    Rows()
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    av::RgbRows View(int width = kWidth)
    {
        return {bytes.data() + kStride * (kHeight - 1), -kStride, width, kHeight, AV_PIX_FMT_BGR24};
    }
};

av::FramePtr Decoded(uint8_t level)
{
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane == 0 ? kHeight : kHeight / 2); ++y)
            for (int x = 0; x < (plane == 0 ? kWidth : kWidth / 2); ++x)
                picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(level + x + plane);
    return picture;
}

struct FindCase {
    const char* name;
    // A byte of the rows changed after the decoder made them (-1: none),
    // and the width they are looked up at.
    int changed;
    int width;
    bool found;
};

const FindCase kCases[] = {
    {"Untouched", -1, kWidth, true},
    {"FirstByteOfTheTopRowChanged", kStride * (kHeight - 1), kWidth, false},
    {"LastPixelOfTheBottomRowChanged", kWidth * 3 - 1, kWidth, false},
    {"PaddingChanged", kWidth * 3, kWidth, true},
    {"NarrowerPicture", -1, kWidth - 2, false},
};

class DecodedPictures : public testing::TestWithParam<FindCase> {};

TEST_P(DecodedPictures, FoundOnlyForTheRowsAsDecoded)
{
    const FindCase& c = GetParam();
    Rows rows;
    const av::FramePtr decoded = Decoded(static_cast<uint8_t>(40 + c.changed));
    av::RememberDecoded(decoded.get(), rows.View());
    if (c.changed >= 0)
        rows.bytes[static_cast<size_t>(c.changed)] ^= 1;
    const av::FramePtr found = av::FindDecoded(rows.View(c.width));
    ASSERT_EQ(found != nullptr, c.found);
    if (found) {
        EXPECT_EQ(found->data[0], decoded->data[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecodedPictures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// An encoder's picture gets the decoded picture's luma unchanged, whatever
// the RGB rows hold.
TEST(DecodedPicturesConversion, CopiesTheLumaIntoTheEncodersPicture)
{
    Rows rows;
    const av::FramePtr decoded = Decoded(90);
    av::RememberDecoded(decoded.get(), rows.View());
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    ASSERT_TRUE(av::ConvertFromDecoded(rows.View(), picture.get()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(picture->data[0][y * picture->linesize[0] + x], decoded->data[0][y * decoded->linesize[0] + x]);
    rows.bytes[5] ^= 1;
    EXPECT_FALSE(av::ConvertFromDecoded(rows.View(), picture.get()));
}

} // namespace
