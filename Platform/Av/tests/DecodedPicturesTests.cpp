#include "Platform/Av/DecodedPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Av/Picture.h"

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 9;

// Rows of three-byte pixels with `padding` bytes behind each, every byte
// differing from its neighbours.
std::vector<uint8_t> Rows(int padding)
{
    const int stride = kWidth * 3 + padding;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            rows[static_cast<size_t>(y * stride + x)] = static_cast<uint8_t>(x * 7 + y * 13);
    return rows;
}

av::PictureFingerprint Packed(const std::vector<uint8_t>& rows)
{
    return av::FingerprintOf(rows.data(), kWidth, kHeight, kWidth * 3);
}

av::FramePtr Decoded()
{
    return av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth + 1, kHeight + 1);
}

// Asks for decoded pictures for the test's length.
struct Asking {
    Asking() { av::WantDecodedPictures(true); }
    ~Asking() { av::WantDecodedPictures(false); }
};

TEST(DecodedPictures, TheFingerprintKnowsThePictureInAnyLayoutAndNothingElse)
{
    const std::vector<uint8_t> packed = Rows(0);
    const av::PictureFingerprint known = Packed(packed);

    // Padded rows and rows stored bottom row first are the same picture.
    const std::vector<uint8_t> padded = Rows(5);
    EXPECT_EQ(av::FingerprintOf(padded.data(), kWidth, kHeight, kWidth * 3 + 5), known);
    std::vector<uint8_t> bottomUp(packed.size());
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(packed.begin() + y * kWidth * 3, kWidth * 3, bottomUp.begin() + (kHeight - 1 - y) * kWidth * 3);
    EXPECT_EQ(av::FingerprintOf(bottomUp.data() + (kHeight - 1) * kWidth * 3, kWidth, kHeight, -kWidth * 3), known);

    // One byte anywhere, two rows swapped, or another shape is another
    // picture.
    for (size_t at : {size_t{0}, packed.size() / 2, packed.size() - 1}) {
        std::vector<uint8_t> touched = packed;
        touched[at] ^= 1;
        EXPECT_NE(Packed(touched), known) << at;
    }
    std::vector<uint8_t> swapped = packed;
    std::swap_ranges(swapped.begin(), swapped.begin() + kWidth * 3, swapped.begin() + kWidth * 3);
    EXPECT_NE(Packed(swapped), known);
    EXPECT_NE(av::FingerprintOf(packed.data(), kHeight, kWidth, kHeight * 3), known);
}

TEST(DecodedPictures, APictureIsFoundOnceByItsFingerprintAndSize)
{
    const Asking asking;
    const av::PictureFingerprint known = Packed(Rows(0));
    av::FramePtr decoded = Decoded();
    ASSERT_TRUE(decoded);
    av::RememberDecodedPicture(known, kWidth, kHeight, decoded.get());

    EXPECT_FALSE(av::TakeDecodedPicture(known, kWidth + 2, kHeight));
    av::FramePtr found = av::TakeDecodedPicture(known, kWidth, kHeight);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data[0], decoded->data[0]);
    EXPECT_FALSE(av::TakeDecodedPicture(known, kWidth, kHeight));
}

TEST(DecodedPictures, NothingIsRememberedUnaskedAndTheOldestGoFirst)
{
    const av::PictureFingerprint first{1, 1};
    av::FramePtr decoded = Decoded();
    ASSERT_TRUE(decoded);
    av::RememberDecodedPicture(first, kWidth, kHeight, decoded.get());
    EXPECT_FALSE(av::DecodedPicturesWanted());
    {
        const Asking asking;
        EXPECT_TRUE(av::DecodedPicturesWanted());
        EXPECT_FALSE(av::TakeDecodedPicture(first, kWidth, kHeight));

        for (uint64_t n = 0; n <= av::kRememberedPictures; ++n)
            av::RememberDecodedPicture({n, 7}, kWidth, kHeight, decoded.get());
        EXPECT_FALSE(av::TakeDecodedPicture({0, 7}, kWidth, kHeight));
        EXPECT_TRUE(av::TakeDecodedPicture({1, 7}, kWidth, kHeight));
        EXPECT_TRUE(av::TakeDecodedPicture({av::kRememberedPictures, 7}, kWidth, kHeight));
    }
    // The last encoder to stop asking empties the register.
    const Asking again;
    EXPECT_FALSE(av::TakeDecodedPicture({2, 7}, kWidth, kHeight));
}

} // namespace
