#include "Platform/Av/DecodedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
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
    explicit Rows(int seed = 3)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed));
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
    av::DecodedMemory memory;
    memory.Remember(decoded.get(), rows.View());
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
    av::DecodedMemory memory;
    memory.Remember(decoded.get(), rows.View());
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    ASSERT_TRUE(av::ConvertFromDecoded(rows.View(), picture.get()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(picture->data[0][y * picture->linesize[0] + x], decoded->data[0][y * decoded->linesize[0] + x]);
    rows.bytes[5] ^= 1;
    EXPECT_FALSE(av::ConvertFromDecoded(rows.View(), picture.get()));
}

// DV's 4:1:1 chroma reaches a 4:2:0 encoder as each pair of lines
// averaged, every second sample halfway between two of DV's and the last
// column repeated: the same at every width, whether the columns are
// worked sixteen at a time or one.
TEST(DecodedPicturesConversion, ResamplesDvChromaColumnByColumnAtEveryWidth)
{
    constexpr int kRows = 6;
    std::mt19937 random(7);
    for (const int width : {720, 714, 700, 130, 22, 4}) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * 3 * kRows);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        const av::RgbRows rows{bytes.data(), width * 3, width, kRows, AV_PIX_FMT_BGR24};
        av::FramePtr decoded = av::AllocatePicture(AV_PIX_FMT_YUV411P, width, kRows);
        ASSERT_TRUE(decoded);
        const int columns = (width + 3) / 4;
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < (plane == 0 ? width : columns); ++x)
                    decoded->data[plane][y * decoded->linesize[plane] + x] = static_cast<uint8_t>(random());
        av::DecodedMemory memory;
        memory.Remember(decoded.get(), rows);
        av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, width, kRows);
        ASSERT_TRUE(av::ConvertFromDecoded(rows, picture.get())) << width;
        for (int plane = 1; plane < 3; ++plane) {
            const auto at = [&](int x, int y) {
                return int{decoded->data[plane][y * decoded->linesize[plane] + std::min(x, columns - 1)]};
            };
            for (int y = 0; y < kRows / 2; ++y)
                for (int x = 0; x < (width + 1) / 2; ++x) {
                    const int here = at(x / 2, 2 * y) + at(x / 2, 2 * y + 1);
                    const int next = at(x / 2 + 1, 2 * y) + at(x / 2 + 1, 2 * y + 1);
                    const int expected = x % 2 == 0 ? (here + 1) / 2 : (here + next + 2) / 4;
                    ASSERT_EQ(picture->data[plane][y * picture->linesize[plane] + x], expected)
                        << width << " plane " << plane << " at " << x << "," << y;
                }
        }
    }
}

// Three decoders streaming at once, as at a transition with the next
// scene's reader started ahead, each with the three pictures between its
// reader and the writer: none pushes out another's. A decoder that stops
// keeps only its newest picture, until the next one stops.
TEST(DecodedPicturesConversion, EachDecoderKeepsItsPicturesInFlightWhateverTheOthersDo)
{
    constexpr int kDecoders = 3;
    constexpr int kInFlight = 3;
    std::vector<Rows> rows;
    std::vector<av::FramePtr> decoded;
    for (int i = 0; i < kDecoders * kInFlight; ++i) {
        rows.emplace_back(10 + i);
        decoded.push_back(Decoded(static_cast<uint8_t>(i)));
    }
    auto memories = std::vector<std::unique_ptr<av::DecodedMemory>>(kDecoders);
    for (auto& memory : memories)
        memory = std::make_unique<av::DecodedMemory>();
    for (int picture = 0; picture < kInFlight; ++picture)
        for (int d = 0; d < kDecoders; ++d)
            memories[d]->Remember(decoded[d * kInFlight + picture].get(), rows[d * kInFlight + picture].View());
    const auto found = [&](int i) {
        const av::FramePtr frame = av::FindDecoded(rows[i].View());
        return frame != nullptr && frame->data[0] == decoded[i]->data[0];
    };
    for (int i = 0; i < kDecoders * kInFlight; ++i)
        EXPECT_TRUE(found(i)) << i;

    memories[0]->Retire();
    EXPECT_FALSE(found(0));
    EXPECT_FALSE(found(1));
    EXPECT_TRUE(found(2));
    memories[1].reset();
    EXPECT_FALSE(found(2));
    EXPECT_TRUE(found(5));
    EXPECT_TRUE(found(8));
}

// Rows remembered with a holder are read where they lie, not copied: the
// holder lives while its picture is remembered and goes when the picture
// is pushed out or its decoder retires. The picture kept after the decoder
// retires is a copy, found whatever then becomes of the rows it came from.
TEST(DecodedPicturesConversion, HeldRowsAreReadWhereTheyLieUntilTheirPictureGoes)
{
    constexpr int kPictures = av::DecodedMemory::kPictures + 1;
    std::vector<Rows> rows;
    std::vector<av::FramePtr> decoded;
    std::vector<int> released(kPictures, 0);
    av::DecodedMemory memory;
    for (int i = 0; i < kPictures; ++i) {
        rows.emplace_back(50 + i);
        decoded.push_back(Decoded(static_cast<uint8_t>(i)));
    }
    for (int i = 0; i < kPictures; ++i) {
        int* flag = &released[static_cast<size_t>(i)];
        memory.Remember(decoded[i].get(), rows[i].View(), std::shared_ptr<const void>(flag, [](int* f) { *f = 1; }));
    }
    std::vector<int> onlyTheOldest(kPictures, 0);
    onlyTheOldest[0] = 1;
    EXPECT_EQ(released, onlyTheOldest);
    // Not a copy: rows changed where they lie are what is found.
    rows[1].bytes[0] ^= 1;
    EXPECT_NE(av::FindDecoded(rows[1].View()), nullptr);

    Rows newest(50 + kPictures - 1);
    memory.Retire();
    EXPECT_EQ(released, std::vector<int>(kPictures, 1));
    rows.back().bytes.assign(rows.back().bytes.size(), 0);
    const av::FramePtr kept = av::FindDecoded(newest.View());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data[0], decoded.back()->data[0]);
    EXPECT_EQ(av::FindDecoded(rows[2].View()), nullptr);
}

} // namespace
