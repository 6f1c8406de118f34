/*
 * Exercises the av wrappers around FFmpeg with pictures, sounds and files made on the spot, so
 * that expected values follow from small formulas instead of stored samples. Helpers build
 * patterned or flat pictures, a wave file in memory and an AVI file with sound; the tests encode,
 * convert, damage or reopen these and compare pixels, counts and error codes. The AVI tests patch
 * single header or index fields of a good file and expect its pictures to come back in order. The
 * last test checks how TempFile treats leftovers, using real process ids.
 */
#include "Platform/Av/Av.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Platform/Av/AviIndex.h"
#include "Platform/Av/Picture.h"
#include "Platform/Av/TempFile.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Both sizes are even, so the 4:2:0 chroma planes are exactly 16 x 12, with no rounding to think
// of.
constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Every byte of every row differs from its neighbours, so a swapped or
// shifted row shows.
av::FramePtr MakePatternPicture(AVPixelFormat format, int bytesPerPixel)
{
    av::FramePtr picture = av::AllocatePicture(format, kWidth, kHeight);
    if (!picture)
        return nullptr;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        // The sum wraps at 256. As 7 is odd, values along a row repeat after 256 bytes at the
        // earliest, and the widest row here has 32 * 3 = 96, so no two bytes of a row are equal.
        for (int x = 0; x < kWidth * bytesPerPixel; ++x)
            row[x] = static_cast<uint8_t>(x * 7 + y * 13);
    }
    return picture;
}

// Makes a picture of one grey level: chroma 128 is neutral, and each plane is filled over its
// whole line size, padding included. One luma value then identifies the picture after a round trip
// through a file.
av::FramePtr MakeFlatYuvPicture(uint8_t luma)
{
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    if (!picture)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? kHeight : kHeight / 2;
        for (int y = 0; y < rows; ++y)
            std::memset(picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane],
                        plane == 0 ? luma : 128, static_cast<size_t>(picture->linesize[plane]));
    }
    return picture;
}

// Gives the function that fills in an encoder's size, format and time base. The format is captured
// by value, so the result may outlive this call. With a time base of 1/25, one step of pts is one
// frame, 40 ms.
av::CodecSetup PictureSetup(AVPixelFormat format)
{
    return [format](AVCodecContext& context) {
        context.width = kWidth;
        context.height = kHeight;
        context.pix_fmt = format;
        context.time_base = AVRational{1, 25};
    };
}

// Encodes the pattern picture as PNG, as raw material for the damage test. It checks with EXPECT
// because gtest's ASSERT macros return without a value and so do not compile in a function that
// returns one.
std::vector<uint8_t> EncodedPng()
{
    av::CodecPtr encoder;
    av::FramePtr picture = MakePatternPicture(AV_PIX_FMT_RGB24, 3);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(av::OpenEncoder(AV_CODEC_ID_PNG, encoder, PictureSetup(AV_PIX_FMT_RGB24)), 0);
    EXPECT_EQ(av::EncodePicture(encoder.get(), picture.get(), bytes), 0);
    return bytes;
}

// Sends the pattern through an encoder and a fresh decoder for each lossless format. Format and
// size are asserted before the pixels, since the row comparison relies on both being equal to the
// source's.
TEST(AvPicture, EncodedPictureDecodesToTheSamePixels)
{
    struct Case {
        AVCodecID codec;
        AVPixelFormat format;
        int bytesPerPixel;
    } const cases[] = {
        {AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, 3},
        {AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, 3},
        {AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, 3},
        {AV_CODEC_ID_PNG, AV_PIX_FMT_GRAY8, 1},
    };
    for (const Case& c : cases) {
        const char* name = avcodec_get_name(c.codec);
        av::FramePtr picture = MakePatternPicture(c.format, c.bytesPerPixel);
        ASSERT_TRUE(picture) << name;
        av::CodecPtr encoder;
        ASSERT_EQ(av::OpenEncoder(c.codec, encoder, PictureSetup(c.format)), 0) << name;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(av::EncodePicture(encoder.get(), picture.get(), bytes), 0) << name;

        av::CodecPtr decoder;
        ASSERT_EQ(av::OpenDecoder(c.codec, decoder), 0) << name;
        av::FramePtr decoded(av_frame_alloc());
        ASSERT_EQ(av::DecodePicture(decoder.get(), bytes, decoded.get()), 0) << name;
        ASSERT_EQ(decoded->format, c.format) << name;
        ASSERT_EQ(decoded->width, kWidth) << name;
        ASSERT_EQ(decoded->height, kHeight) << name;
        for (int y = 0; y < kHeight; ++y) {
            // Compares the visible bytes alone, 96 for a 24-bit row and 32 for a grey one. Each
            // picture is stepped by its own line size, because the two may be padded differently
            // and padding has no defined content.
            ASSERT_EQ(std::memcmp(decoded->data[0] + static_cast<ptrdiff_t>(y) * decoded->linesize[0],
                                  picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                                  static_cast<size_t>(kWidth * c.bytesPerPixel)),
                      0)
                << name << " row " << y;
        }
    }
}

TEST(AvPicture, ConversionBetweenRgbOrdersSwapsTheChannels)
{
    av::FramePtr rgb = MakePatternPicture(AV_PIX_FMT_RGB24, 3);
    av::FramePtr bgr = av::ConvertPicture(rgb.get(), AV_PIX_FMT_BGR24);
    ASSERT_TRUE(bgr);
    EXPECT_EQ(bgr->format, AV_PIX_FMT_BGR24);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* from = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0];
        const uint8_t* to = bgr->data[0] + static_cast<ptrdiff_t>(y) * bgr->linesize[0];
        for (int x = 0; x < kWidth; ++x) {
            // In the first row, pixel 1 holds the bytes 21, 28, 35 and must come out as 35, 28,
            // 21: the outer two change places and the middle one stays.
            ASSERT_EQ(to[3 * x], from[3 * x + 2]) << x << "," << y;
            ASSERT_EQ(to[3 * x + 1], from[3 * x + 1]) << x << "," << y;
            ASSERT_EQ(to[3 * x + 2], from[3 * x]) << x << "," << y;
        }
    }
}

// DV's 4:1:1 chroma stands on the first of every four pixels: doubled in
// width, every second sample lies half way between two, and the last
// repeats, whatever the width.
TEST(AvPicture, WidenedChromaDoublesEachRowAndSharesTheLuma)
{
    struct Case {
        int width;
        std::vector<uint8_t> chroma;
        std::vector<uint8_t> widened;
    };
    // Worked for width 8: 10 and 51 give 10, then (10 + 51 + 1) / 2 = 31, then 51, and 51 again as
    // there is no neighbour to the right. Widths that do not divide evenly round up: width 5 has
    // two stored samples and three widened ones.
    const Case cases[] = {
        {8, {10, 51}, {10, 31, 51, 51}},
        {12, {0, 250, 100}, {0, 125, 250, 175, 100, 100}},
        {6, {20, 40}, {20, 30, 40}},
        {5, {20, 40}, {20, 30, 40}},
        {4, {90}, {90, 90}},
        {2, {7}, {7}},
    };
    // One object serves all the widths below, so a size or format left over from an earlier
    // picture would show up as a wrong result.
    av::WidenedChroma widen;
    for (const Case& c : cases) {
        av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV411P, c.width, 3);
        ASSERT_TRUE(picture);
        // The third plane gets its row number added, which makes its rows differ, so a row read
        // from the wrong place is noticed. The mean of two samples raised by y is their old mean
        // raised by y, so the expected row below just shifts too.
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 3; ++y)
                for (size_t x = 0; x < c.chroma.size(); ++x)
                    picture->data[p][y * picture->linesize[p] + static_cast<int>(x)] =
                        static_cast<uint8_t>(c.chroma[x] + (p == 2 ? y : 0));
        const AVFrame* widened = widen.Of(picture.get());
        ASSERT_EQ(widened->format, AV_PIX_FMT_YUV422P) << c.width;
        // Pointers are compared, not bytes: the luma plane must be the source's own memory and not
        // a copy.
        EXPECT_EQ(widened->data[0], picture->data[0]);
        EXPECT_EQ(widened->linesize[0], picture->linesize[0]);
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 3; ++y) {
                // Rows are stepped by the widened picture's own line size, which need not match
                // that of the source's narrower chroma.
                const uint8_t* row = widened->data[p] + y * widened->linesize[p];
                std::vector<uint8_t> expected = c.widened;
                if (p == 2)
                    for (uint8_t& value : expected)
                        value = static_cast<uint8_t>(value + y);
                EXPECT_EQ(std::vector<uint8_t>(row, row + expected.size()), expected) << c.width << " " << p;
            }
    }
    // A picture that is not 4:1:1 has to come back as the very same pointer, unconverted.
    av::FramePtr other = MakeFlatYuvPicture(100);
    EXPECT_EQ(widen.Of(other.get()), other.get());
    // Rows wide enough to be worked sixteen samples at a time widen by the
    // same rule, sample by sample.
    std::mt19937 random(11);
    // These give 180, 179 and 33 stored samples, which leave 4, 3 and 1 over after groups of
    // sixteen, so the ends of the rows are tested along with their wide middle.
    for (const int width : {720, 716, 130}) {
        av::FramePtr wide = av::AllocatePicture(AV_PIX_FMT_YUV411P, width, 2);
        ASSERT_TRUE(wide);
        // Rounded up, since a last group of fewer than four pixels still has a sample: 130 pixels
        // have 33.
        const int count = (width + 3) / 4;
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < count; ++x)
                    wide->data[p][y * wide->linesize[p] + x] = static_cast<uint8_t>(random());
        const AVFrame* widened = widen.Of(wide.get());
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 2; ++y) {
                const uint8_t* from = wide->data[p] + y * wide->linesize[p];
                for (int x = 0; x < (width + 1) / 2; ++x) {
                    const int i = std::min(x / 2, count - 1);
                    // Even positions copy a stored sample; odd ones take the rounded-up mean with
                    // the next, or repeat the last. For width 130 the final position is 64, which
                    // copies sample 32.
                    const int expected = x % 2 == 0 || i + 1 >= count ? from[i] : (from[i] + from[i + 1] + 1) / 2;
                    ASSERT_EQ(widened->data[p][y * widened->linesize[p] + x], expected) << width << " " << x;
                }
            }
    }
}

// Converted to RGB through the widened chroma, a DV picture whose colours
// change smoothly comes out as the scaler's own accurate conversion does,
// within a few levels.
TEST(AvPicture, WidenedDvChromaConvertsToRgbAsTheScalerDoes)
{
    // The ramps below stay inside a byte at this size: luma ends at 40 + 126 + 15 = 181, the
    // second plane at 90 + 60 = 150 and the third falls to 170 - 45 - 15 = 110. A wrap would put a
    // hard edge into a picture meant to be smooth.
    constexpr int kDvWidth = 64;
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV411P, kDvWidth, 16);
    ASSERT_TRUE(picture);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < kDvWidth; ++x)
            picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>(40 + 2 * x + y);
        for (int x = 0; x < kDvWidth / 4; ++x) {
            picture->data[1][y * picture->linesize[1] + x] = static_cast<uint8_t>(90 + 4 * x);
            picture->data[2][y * picture->linesize[2] + x] = static_cast<uint8_t>(170 - 3 * x - y);
        }
    }
    // The reference: 4:1:1 handed straight to the conversion, without a choice of scaler flags.
    av::FramePtr accurate = av::ConvertPicture(picture.get(), AV_PIX_FMT_BGR24);
    av::WidenedChroma widen;
    // The path under test: chroma widened to 4:2:2 first, then converted with the cheaper bilinear
    // flag.
    av::FramePtr fast = av::ConvertPicture(widen.Of(picture.get()), AV_PIX_FMT_BGR24, SWS_BILINEAR);
    ASSERT_TRUE(accurate && fast);
    // Keeps the worst difference over every colour byte, so the limit of 4 levels holds for each
    // of them and not just on average.
    int largest = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kDvWidth * 3; ++x)
            largest = std::max(largest, std::abs(accurate->data[0][y * accurate->linesize[0] + x] -
                                                 fast->data[0][y * fast->linesize[0] + x]));
    EXPECT_LE(largest, 4);
}

// Mono pictures a few pixels wide and at least three rows tall are where
// the scaler writes past the end of its destination.
TEST(AvPicture, ConversionWritesNothingPastAnUnpaddedDestination)
{
    struct Case {
        AVPixelFormat from;
        AVPixelFormat to;
        int bytesPerPixel;
    };
    const Case cases[] = {
        {AV_PIX_FMT_MONOWHITE, AV_PIX_FMT_GRAY8, 1},
        {AV_PIX_FMT_MONOBLACK, AV_PIX_FMT_GRAY8, 1},
        {AV_PIX_FMT_MONOWHITE, AV_PIX_FMT_BGR24, 3},
        {AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGR24, 3},
        {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24, 3},
    };
    constexpr uint8_t kGuard = 0xA5;
    constexpr size_t kGuardBytes = 64;
    for (const Case& c : cases) {
        // Mono formats pack eight pixels into a byte, so widths 1 to 9 run through each count of
        // used bits in the first byte and then into a second one.
        for (int width = 1; width <= 9; ++width) {
            for (int height : {1, 3, 6, 17}) {
                const std::string name = std::string(av_get_pix_fmt_name(c.from)) + " to " +
                                         av_get_pix_fmt_name(c.to) + " " + std::to_string(width) + "x" +
                                         std::to_string(height);
                av::FramePtr picture = av::AllocatePicture(c.from, width, height);
                ASSERT_TRUE(picture) << name;
                // Fills the source over its full line size, so that nothing the scaler may read
                // beyond the visible pixels of a row is left undefined.
                for (int y = 0; y < height; ++y)
                    std::memset(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0], 0x5A,
                                static_cast<size_t>(picture->linesize[0]));
                // Rows lie directly after one another, without padding: 15 bytes for five BGR24
                // pixels.
                const int stride = width * c.bytesPerPixel;
                // A 5 x 3 BGR24 picture takes 45 bytes and the guard fills bytes 45 to 108. The
                // guard belongs to the same allocation, so an overrun of up to 64 bytes changes a
                // known value instead of foreign memory.
                std::vector<uint8_t> block(static_cast<size_t>(stride) * height + kGuardBytes, kGuard);
                // The destination formats tested are packed, so the first plane carries the whole
                // picture and the other three entries stay empty.
                uint8_t* const planes[4] = {block.data(), nullptr, nullptr, nullptr};
                const int strides[4] = {stride, 0, 0, 0};
                ASSERT_TRUE(av::ConvertPicture(picture.get(), c.to, planes, strides)) << name;
                // The index in the message counts from the end of the picture, so 0 means the
                // first byte after the last row.
                for (size_t i = block.size() - kGuardBytes; i < block.size(); ++i)
                    ASSERT_EQ(block[i], kGuard) << name << ": byte " << i - (block.size() - kGuardBytes)
                                                << " past the destination was written";
            }
        }
    }
}

// Feeds a PNG decoder input that ends too early or is no PNG. Each case must give the invalid-data
// error and leave the frame without a buffer, so that a caller cannot take half a picture for a
// whole one.
TEST(AvDecode, DamagedPictureFailsWithoutAPicture)
{
    av::QuietLogs();
    const std::vector<uint8_t> whole = EncodedPng();
    // Ensures that the 8-byte signature and the first half below are real cuts of the file and
    // that the iterators stay in range.
    ASSERT_GT(whole.size(), 64u);
    const std::string words = "no picture here, only words";
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)},
        {"first half", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2))},
        {"words", std::vector<uint8_t>(words.begin(), words.end())},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so that nothing buffered from one damaged input reaches the
        // next.
        av::CodecPtr decoder;
        ASSERT_EQ(av::OpenDecoder(AV_CODEC_ID_PNG, decoder), 0);
        av::FramePtr picture(av_frame_alloc());
        EXPECT_EQ(av::DecodePicture(decoder.get(), c.bytes, picture.get()), AVERROR_INVALIDDATA) << c.name;
        EXPECT_EQ(picture->data[0], nullptr) << c.name;
    }
}

// The images of Motion-JPEG packets: one, two fields back to back, padded,
// and packets that hold no whole image.
TEST(AvDecode, JpegImagesOfAPacketAreCountedWithTheFirstOnesSize)
{
    av::FramePtr picture = MakePatternPicture(AV_PIX_FMT_RGB24, 3);
    ASSERT_TRUE(picture);
    // The J format is 4:2:0 with full-range levels, the range JPEG uses.
    av::FramePtr yuv = av::ConvertPicture(picture.get(), AV_PIX_FMT_YUVJ420P);
    ASSERT_TRUE(yuv);
    av::CodecPtr encoder;
    ASSERT_EQ(av::OpenEncoder(AV_CODEC_ID_MJPEG, encoder, PictureSetup(AV_PIX_FMT_YUVJ420P)), 0);
    std::vector<uint8_t> image;
    ASSERT_EQ(av::EncodePicture(encoder.get(), yuv.get(), image), 0);
    ASSERT_GT(image.size(), 64u);

    auto joined = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    const std::vector<uint8_t> padding(7, 0);
    // Keeps the header that states the size but loses the end of the image, which is why the cut
    // cases expect a size without the image being counted.
    const std::vector<uint8_t> half(image.begin(), image.begin() + static_cast<ptrdiff_t>(image.size() / 2));
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int count;
        // Whether a size is expected. It is separate from the count, since a cut image gives 32 x
        // 24 with a count of 0, while input without an image gives 0 x 0.
        bool sized;
    } cases[] = {
        {"one image", image, 1, true},
        {"two fields", joined({image, image}), 2, true},
        {"padded", joined({padding, image, padding, image, padding}), 2, true},
        {"cut short", half, 0, true},
        {"one and a cut one", joined({image, half}), 1, true},
        {"empty", {}, 0, false},
        {"no image", padding, 0, false},
    };
    for (const Case& c : cases) {
        const av::JpegImages images = av::ScanJpegImages(c.bytes);
        EXPECT_EQ(images.count, c.count) << c.name;
        EXPECT_EQ(images.width, c.sized ? kWidth : 0) << c.name;
        EXPECT_EQ(images.height, c.sized ? kHeight : 0) << c.name;
    }
}

// Writes FFV1 pictures of the given luma levels into an AVI file through the
// encode loop, and reads them back frame by frame.
TEST(AvStream, ClipWrittenThroughTheEncodeLoopReadsBackFrameByFrame)
{
    testing_support::TempDir folder;
    const std::string path = folder.File("clip.avi");
    const uint8_t levels[] = {16, 80, 144, 235};
    {
        // The output and the encoder live in a block of their own, so they are gone before the
        // file is opened for reading.
        av::OutputPtr output;
        ASSERT_EQ(av::CreateOutput(path, output), 0);
        av::CodecPtr encoder;
        ASSERT_EQ(av::OpenEncoder(AV_CODEC_ID_FFV1, encoder, PictureSetup(AV_PIX_FMT_YUV420P)), 0);
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder.get()), 0);
        // Merely a wish at this point: avformat_write_header may choose another time base for the
        // stream, so the packets are rescaled to whatever the stream holds when they are written.
        stream->time_base = encoder->time_base;
        ASSERT_EQ(av::OpenOutputFile(output.get()), 0);
        ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
        // The encoder knows nothing of the file's streams, so each packet gets its times converted
        // from the encoder's units and its stream index set before it goes to the muxer.
        const av::PacketSink write = [&](AVPacket* packet) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            return av_interleaved_write_frame(output.get(), packet);
        };
        int64_t pts = 0;
        for (uint8_t level : levels) {
            av::FramePtr picture = MakeFlatYuvPicture(level);
            picture->pts = pts++;
            ASSERT_EQ(av::Encode(encoder.get(), picture.get(), write), 0);
        }
        // A null picture tells the encoder that no more come, so it hands out what it still holds.
        // This has to happen before the trailer, after which no packet may be written.
        ASSERT_EQ(av::Encode(encoder.get(), nullptr, write), 0);
        ASSERT_GE(av_write_trailer(output.get()), 0);
    }

    av::InputPtr input;
    ASSERT_EQ(av::OpenInput(path, input), 0);
    const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(stream, 0);
    // The file has one video stream and no sound, so asking on past the first, or for audio, must
    // answer -1.
    EXPECT_EQ(av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO, 1), -1);
    EXPECT_EQ(av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO), -1);
    av::CodecPtr decoder;
    ASSERT_EQ(av::OpenDecoder(input->streams[stream]->codecpar, decoder), 0);
    av::FramePtr frame(av_frame_alloc());
    for (uint8_t level : levels) {
        ASSERT_EQ(av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()), 0) << int{level};
        // FFV1 is lossless, so the levels must match exactly. The first and the last pixel are
        // looked at, which also catches a picture decoded in part.
        EXPECT_EQ(frame->data[0][0], level);
        EXPECT_EQ(frame->data[0][static_cast<ptrdiff_t>(kHeight - 1) * frame->linesize[0] + kWidth - 1], level);
    }
    // After the four pictures the end must be reported as such, not as a repeat of the last frame
    // or as another error.
    EXPECT_EQ(av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()), AVERROR_EOF);
}

// A file's picture encoder splits each picture over the cores, one slice
// thread a core, but never over more threads than the picture has rows of
// macroblocks: MPEG-2 encodes pictures of a single row too.
TEST(AvOpen, AFilesPictureEncoderTakesAThreadACoreUpToThePicturesRows)
{
    const int cores = av_cpu_count();
    // A macroblock row is 16 lines, so 480 lines make 30 rows and 32 lines make 2. A single row,
    // and even a height of 0, must still give one thread. The cores are asked for at run time, so
    // the expectation fits any machine.
    EXPECT_EQ(av::EncoderSliceThreads(480), std::min({cores, 30, av::kMostEncoderThreads}));
    EXPECT_EQ(av::EncoderSliceThreads(32), std::min(cores, 2));
    EXPECT_EQ(av::EncoderSliceThreads(16), 1);
    EXPECT_EQ(av::EncoderSliceThreads(0), 1);
    // One, three and thirty rows of macroblocks.
    for (const int height : {16, 48, 480}) {
        av::CodecPtr encoder;
        ASSERT_EQ(av::OpenEncoder(AV_CODEC_ID_MPEG2VIDEO, encoder,
                                  [height](AVCodecContext& context) {
                                      context.width = 64;
                                      context.height = height;
                                      context.pix_fmt = AV_PIX_FMT_YUV420P;
                                      context.time_base = AVRational{1, 25};
                                      context.framerate = AVRational{25, 1};
                                      context.bit_rate = 1000000;
                                      context.thread_count = av::EncoderSliceThreads(height);
                                  }),
                  0)
            << height;
        // Opening the encoder must leave the requested count as it was.
        EXPECT_EQ(encoder->thread_count, av::EncoderSliceThreads(height)) << height;
        av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, 64, height);
        ASSERT_TRUE(picture) << height;
        // Mid grey in all three planes; with 4:2:0 the two chroma planes have half as many rows,
        // so filling them to the full height would run past their end.
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], 128,
                        static_cast<size_t>(picture->linesize[plane]) * (plane ? height / 2 : height));
        picture->pts = 0;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(av::EncodePicture(encoder.get(), picture.get(), bytes), 0) << height;
        EXPECT_FALSE(bytes.empty()) << height;
    }
}

// The exact system error must come through, so that a caller can tell a missing file from a
// damaged one, and the input must stay empty.
TEST(AvOpen, MissingFileAnswersNoSuchFile)
{
    testing_support::TempDir folder;
    av::InputPtr input;
    EXPECT_EQ(av::OpenInput(folder.File("missing.avi"), input), AVERROR(ENOENT));
    EXPECT_FALSE(input);
}

// A pipe, a folder or a device named as a file to read: refused at once,
// without waiting for the pipe's writer (a library conversion, a still's
// reader and the splitters all open their files here).
TEST(AvOpen, APipeAFolderOrADeviceIsRefusedWithoutWaiting)
{
    testing_support::TempDir folder;
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does so on its own account. The .mp3 names give the pipe and the folder the look of
    // ordinary sound files.
    testing_support::Fifo pipe(folder.File("pipe.mp3"));
    const std::string inner = folder.File("folder.mp3");
    ASSERT_TRUE(std::filesystem::create_directory(inner));
    for (const std::string& path : {pipe.Path(), inner, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        av::InputPtr input;
        EXPECT_LT(av::OpenInput(path, input), 0);
        EXPECT_FALSE(input);
    }
    EXPECT_FALSE(pipe.Released()) << "the open waited for the pipe's writer";
}

// A reader over bytes in memory, for inputs read through custom I/O.
struct MemoryReader {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    // Static, as FFmpeg calls it through a plain function pointer and hands the object back as the
    // opaque argument. It may give fewer bytes than asked for: reads of 4096 from the 8044-byte
    // wave below give 4096, then 3948, then the end.
    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        const size_t n = std::min(self->bytes.size() - self->position, static_cast<size_t>(size));
        // The end has its own code; FFmpeg does not want 0 from a read function of this kind.
        if (n == 0)
            return AVERROR_EOF;
        std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        return static_cast<int>(n);
    }
};

// A second of 8 kHz 8-bit mono PCM in a wave file.
std::vector<uint8_t> PcmWave()
{
    std::vector<uint8_t> bytes;
    // Writes the lowest byte first, as RIFF files need: 8000 in four bytes becomes 40 1F 00 00 in
    // hexadecimal.
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); };
    tag("RIFF");
    // The RIFF size counts what follows it: "WAVE" 4, the format chunk 8 + 16, the data chunk 8 +
    // 8000, together 8036. The whole file is 8 bytes longer.
    put(4 + 8 + 16 + 8 + 8000, 4);
    tag("WAVE");
    tag("fmt ");
    // The 16 format bytes: PCM, one channel, 8000 samples a second, 8000 bytes a second, one byte
    // a sample frame, 8 bits a sample. The bytes a second must equal rate times frame size.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(8000, 4);
    put(1, 2);
    put(8, 2);
    tag("data");
    put(8000, 4);
    // Unsigned 8-bit sound has its zero line at 0x80, so this is silence.
    bytes.resize(bytes.size() + 8000, 0x80);
    return bytes;
}

// The input owns the I/O it reads through: nothing of it outlives the
// input, or a failed open (the sanitizer build's leak check says so).
TEST(AvOpen, CustomInputReadsThroughTheCallersReader)
{
    const AVInputFormat* wav = av_find_input_format("wav");
    ASSERT_NE(wav, nullptr);
    // The input reads through a pointer to this object, so it is declared first and outlives the
    // input.
    MemoryReader sound{PcmWave()};
    av::InputPtr input;
    ASSERT_EQ(av::OpenCustomInput(wav, &sound, &MemoryReader::Read, nullptr, 4096, input), 0);
    ASSERT_EQ(input->nb_streams, 1u);
    EXPECT_EQ(input->streams[0]->codecpar->sample_rate, 8000);
    input.reset();

    // Bytes without a RIFF header make the open itself fail, the path on which the I/O already set
    // up has to be released again.
    MemoryReader garbage{std::vector<uint8_t>(4096, 0x5A)};
    EXPECT_LT(av::OpenCustomInput(wav, &garbage, &MemoryReader::Read, nullptr, 4096, input), 0);
    EXPECT_FALSE(input);
}

// An AVI file of `frames` FFV1 pictures of rising grey levels and a second
// of 8 kHz PCM sound; its bytes.
std::vector<uint8_t> AviWithSound(const std::string& path, int frames)
{
    {
        // Closing the block ends the writing before the file is read back below.
        av::OutputPtr output;
        EXPECT_EQ(av::CreateOutput(path, output, "avi"), 0);
        av::CodecPtr encoder;
        EXPECT_EQ(av::OpenEncoder(AV_CODEC_ID_FFV1, encoder, PictureSetup(AV_PIX_FMT_YUV420P)), 0);
        AVStream* video = avformat_new_stream(output.get(), nullptr);
        EXPECT_GE(avcodec_parameters_from_context(video->codecpar, encoder.get()), 0);
        video->time_base = encoder->time_base;
        AVStream* sound = avformat_new_stream(output.get(), nullptr);
        sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        sound->codecpar->codec_id = AV_CODEC_ID_PCM_U8;
        sound->codecpar->sample_rate = 8000;
        // Also sets the channel count to one; the sound is described by hand because no encoder
        // stands behind it.
        av_channel_layout_default(&sound->codecpar->ch_layout, 1);
        sound->codecpar->bits_per_coded_sample = 8;
        sound->codecpar->block_align = 1;
        sound->time_base = AVRational{1, 8000};
        EXPECT_EQ(av::OpenOutputFile(output.get()), 0);
        EXPECT_GE(avformat_write_header(output.get(), nullptr), 0);
        const av::PacketSink write = [&](AVPacket* packet) {
            av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            return av_interleaved_write_frame(output.get(), packet);
        };
        for (int i = 0; i < frames; ++i) {
            // Levels run 16, 56, 96, 136, 176, 216, which allows six frames at most: a seventh
            // would be 256 and wrap to 0, breaking the rising order the tests compare with.
            av::FramePtr picture = MakeFlatYuvPicture(static_cast<uint8_t>(16 + 40 * i));
            picture->pts = i;
            EXPECT_EQ(av::Encode(encoder.get(), picture.get(), write), 0);
        }
        EXPECT_EQ(av::Encode(encoder.get(), nullptr, write), 0);
        // The whole second of sound goes in as one packet. Its time is 0, which is the same in any
        // time base, so it needs no rescaling as the pictures do.
        av::PacketPtr packet(av_packet_alloc());
        EXPECT_EQ(av_new_packet(packet.get(), 8000), 0);
        std::memset(packet->data, 0x80, 8000);
        packet->stream_index = sound->index;
        packet->pts = packet->dts = 0;
        EXPECT_GE(av_interleaved_write_frame(output.get(), packet.get()), 0);
        EXPECT_GE(av_write_trailer(output.get()), 0);
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The offset of the first `tag` at or after `from`.
size_t Find(const std::vector<uint8_t>& bytes, const char* tag, size_t from = 0)
{
    // A tag is exactly four bytes. When it is missing the answer is the size of the data, so
    // callers compare with that before they index.
    const auto at = std::search(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), tag, tag + 4);
    return static_cast<size_t>(at - bytes.begin());
}

// Replaces the file's content. The stream is a temporary that is destroyed at the end of the
// statement, so the file is flushed and closed before the function returns and can be reopened at
// once.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// A sound stream whose header gives no sample rate makes the demuxer refuse
// the whole file: the file opens with its pictures, the sound left out.
TEST(AvOpen, AnAviWhoseSoundHasNoRateKeepsItsPictures)
{
    testing_support::TempDir folder;
    constexpr int kFrames = 5;
    const std::vector<uint8_t> good = AviWithSound(folder.File("good.avi"), kFrames);
    const size_t type = Find(good, "auds");
    // From the start of "strf", 8 bytes pass over the tag and the chunk size and 4 more over the
    // format code and the channel count, which leads to the sample rate. The search starts at
    // "auds" so that the video stream's "strf" is not found instead.
    const size_t rate = Find(good, "strf", type) + 8 + 4;
    ASSERT_LT(rate + 4, good.size());
    // Proves the offset before anything is patched: the two low bytes 40 and 1F make 8000.
    ASSERT_EQ(good[rate] | (good[rate + 1] << 8), 8000);
    EXPECT_TRUE(av::RatelessSoundStreams(good.data(), good.size()).empty());

    // Zero, and two values that are negative when read as signed 32-bit numbers: the smallest one
    // and -1.
    for (const uint32_t bad : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[rate + static_cast<size_t>(i)] = static_cast<uint8_t>(bad >> (8 * i));
        // A stream is named by the offset of its "auds" type, the field that has to change for the
        // sound to be passed over.
        EXPECT_EQ(av::RatelessSoundStreams(bytes.data(), bytes.size()), std::vector<int64_t>{int64_t(type)});
        // A header cut short, or a file that is no AVI, names nothing.
        EXPECT_TRUE(av::RatelessSoundStreams(bytes.data(), rate).empty());
        std::vector<uint8_t> wave = bytes;
        // Offset 8 holds the RIFF form type; with "WAVE" there the same bytes no longer count as
        // an AVI file.
        std::memcpy(wave.data() + 8, "WAVE", 4);
        EXPECT_TRUE(av::RatelessSoundStreams(wave.data(), wave.size()).empty());

        const std::string path = folder.File("norate.avi");
        WriteAll(path, bytes);
        // Once with the format left to be detected and once with it named, as both ways in must
        // leave the sound out.
        for (const char* format : {static_cast<const char*>(nullptr), "avi"}) {
            av::InputPtr input;
            ASSERT_EQ(av::OpenInput(path, input, format), 0);
            ASSERT_EQ(avformat_find_stream_info(input.get(), nullptr) >= 0, true);
            const int video = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
            ASSERT_GE(video, 0);
            EXPECT_EQ(av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO), -1);
            av::CodecPtr decoder;
            ASSERT_EQ(av::OpenDecoder(input->streams[video]->codecpar, decoder), 0);
            av::FramePtr frame(av_frame_alloc());
            int pictures = 0;
            while (av::DecodeNextFrame(input.get(), video, decoder.get(), frame.get()) == 0) {
                // The level shows which picture this is, so a lost or repeated one is noticed at
                // once and not merely in the final count.
                EXPECT_EQ(frame->data[0][0], 16 + 40 * pictures) << pictures;
                ++pictures;
            }
            EXPECT_EQ(pictures, kFrames);
        }
    }
}

// Overwrites four bytes in place, lowest first; the caller sees to it that at + 4 is within the
// data.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at)
{
    // The top byte is widened to unsigned before its shift, because a value of 128 or more moved
    // up by 24 would not fit a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The pictures of the AVI file at `path` read through OpenInput: the grey
// level of each, in order; empty when it does not open.
std::vector<int> PictureLevels(const std::string& path)
{
    // Each failure returns the empty list, which differs from the expected levels, so the
    // comparing test fails without a check of its own.
    std::vector<int> levels;
    av::InputPtr input;
    if (av::OpenInput(path, input) != 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return levels;
    const int video = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
    av::CodecPtr decoder;
    if (video < 0 || av::OpenDecoder(input->streams[video]->codecpar, decoder) != 0)
        return levels;
    av::FramePtr frame(av_frame_alloc());
    // Ends at the first answer that is not 0, so a decoding error shortens the list just as the
    // end of the file does.
    while (av::DecodeNextFrame(input.get(), video, decoder.get(), frame.get()) == 0)
        levels.push_back(frame->data[0][0]);
    return levels;
}

// Wraps bytes in memory as the reading function the index check takes. They are captured by
// reference, so they must outlive the function; the calls below use it within one expression.
av::ReadAt MemoryReadAt(const std::vector<uint8_t>& bytes)
{
    return [&bytes](int64_t offset, uint8_t* to, size_t size) {
        // A read is whole or refused: one that would pass the end copies nothing. The offset is
        // tested for being negative before it is turned into an unsigned number.
        if (offset < 0 || static_cast<uint64_t>(offset) + size > bytes.size())
            return false;
        std::memcpy(to, bytes.data() + offset, size);
        return true;
    };
}

// An AVI file whose index cannot be trusted is read past it, from its
// 'movi' list: every picture comes, in order, where the demuxer would
// otherwise take garbage for pictures (black frames) or none. An index
// whose entries count from the file's start, which some writers write, is
// trusted as one that counts from the 'movi' list.
TEST(AvOpen, AnAviWhoseIndexCannotBeTrustedIsReadFromItsChunks)
{
    testing_support::TempDir folder;
    constexpr int kFrames = 6;
    const std::vector<uint8_t> good = AviWithSound(folder.File("good.avi"), kFrames);
    const size_t index = Find(good, "idx1");
    const size_t movi = Find(good, "movi");
    ASSERT_LT(index, good.size());
    // An index entry is 16 bytes: chunk name at 0, flags at 4, offset at 8, size at 12. The first
    // one follows the 8-byte header of "idx1", which gives the positions used by the lambda below
    // and by the damage done to them.
    const size_t entries = Le32At(good, index + 4) / 16;
    ASSERT_GE(entries, static_cast<size_t>(kFrames));
    const auto entry = [&](size_t i) { return index + 8 + 16 * i; };
    std::vector<int> expected;
    for (int i = 0; i < kFrames; ++i)
        expected.push_back(16 + 40 * i);
    // The undamaged file must read correctly first, or the damaged cases would prove nothing. A
    // begin of -1 from the check means that the index can be trusted.
    ASSERT_EQ(PictureLevels(folder.File("good.avi")), expected);
    EXPECT_EQ(av::UntrustedAviIndex(MemoryReadAt(good), static_cast<int64_t>(good.size())).begin, -1);

    std::vector<uint8_t> absolute = good;
    // Adding the position of "movi" turns offsets counted from the list into offsets counted from
    // the start of the file; both describe the same chunks.
    for (size_t i = 0; i < entries; ++i)
        PutLe32(absolute, entry(i) + 8, Le32At(good, entry(i) + 8) + static_cast<uint32_t>(movi));
    EXPECT_EQ(av::UntrustedAviIndex(MemoryReadAt(absolute), static_cast<int64_t>(absolute.size())).begin, -1);

    const struct Case {
        const char* name;
        // Changes a copy of the good file in place, and may shorten it.
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"entries pointing past the file",
         [&](std::vector<uint8_t>& bytes) {
             // The offsets still rise from entry to entry, so their order looks right and what
             // gives them away is that they lie beyond the end.
             for (size_t i = 0; i < entries; ++i)
                 PutLe32(bytes, entry(i) + 8, 0x7FFF0000u + 16 * static_cast<uint32_t>(i));
         }},
        {"entries pointing at other bytes of the file",
         [&](std::vector<uint8_t>& bytes) {
             // Moved by 6, an offset stays inside the file but no longer meets the start of a
             // chunk, so a mere range check would let it pass.
             for (size_t i = 0; i < entries; ++i)
                 PutLe32(bytes, entry(i) + 8, Le32At(good, entry(i) + 8) + 6);
         }},
        {"the index cut short by the file's end",
         [&](std::vector<uint8_t>& bytes) {
             // Half of the entries are lost while the index header still states its full length.
             // The RIFF size at offset 4 is set to match the shorter file, so the index is what is
             // broken and not the outer frame.
             bytes.resize(entry(entries / 2));
             PutLe32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
         }},
        {"entries naming chunks the file does not hold",
         [&](std::vector<uint8_t>& bytes) {
             // Offsets and sizes stay correct; the name alone disagrees with the chunk it points
             // to.
             for (size_t i = 0; i < entries; ++i)
                 std::memcpy(bytes.data() + entry(i), "zzzz", 4);
         }},
        {"entries giving sizes the chunks do not have",
         [&](std::vector<uint8_t>& bytes) {
             // 0x10000000 is 256 MiB, far more than the whole file, while name and offset are
             // still right.
             for (size_t i = 0; i < entries; ++i)
                 PutLe32(bytes, entry(i) + 12, 0x10000000u);
         }},
        {"one entry of the middle pointing nowhere",
         [&](std::vector<uint8_t>& bytes) { PutLe32(bytes, entry(entries / 2) + 8, 0x7FFF0000u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // For a damaged index, begin is the offset of its "idx1" tag. The case with a single bad
        // entry in the middle shows that looking at the first and last entries would not be
        // enough.
        EXPECT_EQ(av::UntrustedAviIndex(MemoryReadAt(bytes), static_cast<int64_t>(bytes.size())).begin,
                  static_cast<int64_t>(index));
        const std::string path = folder.File("broken.avi");
        WriteAll(path, bytes);
        EXPECT_EQ(PictureLevels(path), expected);
    }
}

// A 3 x 2 picture turned by each count of quarters: the pixels as the
// turned picture holds them, row by row.
TEST(AvPicture, TurnPixelsTurnsClockwiseByQuarters)
{
    const std::vector<uint32_t> stored = {1, 2, 3, 4, 5, 6}; // 1 2 3 over 4 5 6
    struct Case {
        int turns;
        std::vector<uint32_t> turned;
    };
    // One turn makes the picture 2 wide and 3 tall. The left column, read upwards as 4 1, becomes
    // the first row, then come 5 2 and 6 3. Three turns start from the right column read
    // downwards, 3 6.
    const Case cases[] = {{0, {1, 2, 3, 4, 5, 6}},
                          {1, {4, 1, 5, 2, 6, 3}},
                          {2, {6, 5, 4, 3, 2, 1}},
                          {3, {3, 6, 2, 5, 1, 4}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> turned;
        av::TurnPixels(stored, 3, 2, c.turns, turned);
        EXPECT_EQ(turned, c.turned) << c.turns << " quarter turns";
    }
}

// Covers FFmpeg's own codes as well as one made from a system errno, whose text comes from the
// system's message table.
TEST(AvDiagnostics, ErrorTextIsFFmpegsTextForTheCode)
{
    const struct Case {
        int code;
        const char* text;
    } cases[] = {
        {AVERROR_EOF, "End of file"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
        {AVERROR(ENOENT), "No such file or directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(av::ErrorText(c.code), c.text) << c.code;
}

} // namespace

namespace {

// A process id that has ended: a child that exited and was reaped.
pid_t EndedProcess()
{
    const pid_t child = fork();
    // The child leaves with _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test program.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Waiting is what frees the id. An ended child that nobody has waited for still has its
    // process entry, so kill with signal 0 would succeed and its file would count as that of a
    // running writer.
    waitpid(child, &status, 0);
    return child;
}

// The temporary files that writers killed before finishing left beside a
// target are removed when the next one starts; those of writers still
// running (here: this process's open file, and a live process) stay.
TEST(AvTempFile, LeftoversOfEndedWritersAreRemovedAndLiveOnesKept)
{
    testing_support::TempDir dir;
    const std::string target = dir.File("MMERGE0.avi");
    // Stays open throughout, so the second Create meets a file of this very process that is in
    // use.
    av::TempFile open;
    ASSERT_EQ(open.Create(target), 0);
    const std::string killed = dir.Write("MMERGE0.avi.~" + std::to_string(EndedProcess()) + "-3.tmp", "lost");
    // Carries this process's id, but no TempFile has it open, so it counts as abandoned.
    const std::string mine = dir.Write("MMERGE0.avi.~" + std::to_string(getpid()) + "-999.tmp", "abandoned");
    // The parent is a process sure to be running during the test, and not this one.
    const std::string live = dir.Write("MMERGE0.avi.~" + std::to_string(getppid()) + "-1.tmp", "running");
    // Its writer has ended too, but the name belongs to another target, and a sweep must keep to
    // its own.
    const std::string other = dir.Write("MMERGE1.avi.~" + std::to_string(EndedProcess()) + "-1.tmp", "other target");
    av::TempFile next;
    // The sweep runs inside Create, before the new name is made, so the leftovers have to be in
    // place by now.
    ASSERT_EQ(next.Create(target), 0);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    // Both writers of one target keep separate files, told apart by the number in the name.
    EXPECT_TRUE(std::filesystem::exists(open.Path()));
    EXPECT_TRUE(std::filesystem::exists(next.Path()));
}

} // namespace
