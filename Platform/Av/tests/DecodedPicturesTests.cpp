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

// A picture is found by its pixels wherever they lie, and the decoder may
// reuse its rows once the picture is remembered; a change anywhere in a
// row, in its whole stripes or in the bytes past them, or pixels moved to
// another place, is another picture.
TEST(DecodedPicturesConversion, RowsAreKnownByEveryPixelInItsPlace)
{
    constexpr int kWide = 723;
    constexpr int kRows = 6;
    constexpr int kRowBytes = kWide * 3;
    constexpr int kPadded = kRowBytes + 5;
    std::mt19937 random(7);
    std::vector<uint8_t> decoderRows(static_cast<size_t>(kPadded) * kRows);
    for (uint8_t& byte : decoderRows)
        byte = static_cast<uint8_t>(random());
    const av::RgbRows asDecoded{decoderRows.data(), kPadded, kWide, kRows, AV_PIX_FMT_BGR24};
    const av::FramePtr decoded = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWide, kRows);
    av::DecodedMemory memory;
    memory.Remember(decoded.get(), asDecoded);

    // The same pixels, top row first, as an encoder's picture holds them.
    std::vector<uint8_t> picture;
    for (int y = 0; y < kRows; ++y)
        picture.insert(picture.end(), decoderRows.begin() + y * kPadded, decoderRows.begin() + y * kPadded + kRowBytes);
    decoderRows.assign(decoderRows.size(), 0);
    const auto found = [&](const std::vector<uint8_t>& rows) {
        return av::FindDecoded({rows.data(), kRowBytes, kWide, kRows, AV_PIX_FMT_BGR24}) != nullptr;
    };
    ASSERT_TRUE(found(picture));
    EXPECT_FALSE(av::FindDecoded(asDecoded));

    const auto flipped = [&](size_t at, uint8_t bit) {
        std::vector<uint8_t> changed = picture;
        changed[at] ^= bit;
        return changed;
    };
    // Whole stripes of 64 bytes end at 2112 of a row's 2169.
    for (const size_t at : {size_t{0}, size_t{63}, size_t{64}, size_t{1000}, size_t{2111}, size_t{2112},
                            size_t{2168}, size_t{2169}, picture.size() - 1})
        for (const uint8_t bit : {uint8_t{1}, uint8_t{0x80}})
            EXPECT_FALSE(found(flipped(at, bit))) << at << " bit " << int{bit};
    for (int i = 0; i < 500; ++i) {
        const size_t at = random() % picture.size();
        EXPECT_FALSE(found(flipped(at, static_cast<uint8_t>(1 << (random() % 8))))) << at;
    }

    const auto swapped = [&](size_t first, size_t second, size_t bytes) {
        std::vector<uint8_t> moved = picture;
        std::swap_ranges(moved.begin() + static_cast<ptrdiff_t>(first),
                         moved.begin() + static_cast<ptrdiff_t>(first + bytes),
                         moved.begin() + static_cast<ptrdiff_t>(second));
        return moved;
    };
    EXPECT_FALSE(found(swapped(0, kRowBytes, kRowBytes))) << "two rows";
    EXPECT_FALSE(found(swapped(0, 64, 64))) << "two stripes of a row";
    EXPECT_FALSE(found(swapped(64, 64 + 16 * 64, 64))) << "two stripes a block apart";
    EXPECT_FALSE(found(swapped(2112, kRowBytes + 2112, 57))) << "two rows' last bytes";
}

} // namespace
