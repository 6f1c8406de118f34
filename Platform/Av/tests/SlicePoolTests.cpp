/*
 * Checks the shared slice pool in two ways. The first test has several threads hand it batches of
 * counting jobs at once, then checks each job's run count and returned value. The second keeps
 * several DV encoders and decoders open together, bounds the process's thread count by the pool's
 * workers, and compares the decoded planes with those of a decoder opened directly through
 * libavcodec. The counting jobs find their batch through the codec context's opaque pointer, so it
 * must be set before the pool is called.
 */
#include "Platform/Av/SlicePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "Platform/Av/Av.h"

namespace {

// The threads the process has now.
int LiveThreads()
{
    // Linux lists one directory here per thread of the process, so counting entries counts
    // threads.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// The counters are sized once at construction because atomics can be neither copied nor moved, so
// the vector could not grow later.
struct Pieces {
    std::vector<std::atomic<int>> runs;
    explicit Pieces(int count) : runs(static_cast<size_t>(count)) {}
};

// The piece's number is its counter's distance from the first one: the job given &runs[5] returns
// 5, which the caller expects in results[5].
int CountPiece(AVCodecContext* context, void* arg)
{
    auto* pieces = static_cast<Pieces*>(context->opaque);
    auto* slot = static_cast<std::atomic<int>*>(arg);
    slot->fetch_add(1);
    return static_cast<int>(slot - pieces->runs.data());
}

av::CodecSetup DvSetup()
{
    return [](AVCodecContext& context) {
        context.width = 720;
        context.height = 480;
        context.pix_fmt = AV_PIX_FMT_YUV411P;
        context.time_base = AVRational{1001, 30000};
    };
}

// A picture whose every row and column differ, so that a segment decoded
// into the wrong place shows.
av::FramePtr PatternPicture()
{
    av::FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV411P, 720, 480);
    if (!picture)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        // In 4:1:1 chroma has a quarter of the luma's columns, 720 / 4 = 180, but all 480 rows.
        const int width = plane == 0 ? 720 : 180;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < width; ++x)
                picture->data[plane][y * picture->linesize[plane] + x] =
                    static_cast<uint8_t>(plane == 0 ? 16 + (x * 3 + y * 5) % 220 : 64 + (x + y) % 128);
    }
    return picture;
}

} // namespace

TEST(SlicePool, EveryPieceOfEveryCallerRunsOnceWithItsResult)
{
    constexpr int kCallers = 4;
    constexpr int kPieces = 270;
    constexpr int kRounds = 50;
    std::vector<std::thread> callers;
    std::atomic<int> faults{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                Pieces pieces(kPieces);
                AVCodecContext context{};
                context.opaque = &pieces;
                // No piece returns -1, so a result that was never written counts as a fault.
                std::vector<int> results(kPieces, -1);
                av::ExecuteOnSlicePool(&context, CountPiece, pieces.runs.data(), results.data(), kPieces,
                                       sizeof(std::atomic<int>));
                for (int i = 0; i < kPieces; ++i)
                    if (pieces.runs[static_cast<size_t>(i)].load() != 1 || results[static_cast<size_t>(i)] != i)
                        faults.fetch_add(1);
            }
        });
    }
    // The total is final only after every caller has been joined.
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(faults.load(), 0);
}

// Readers and writers of DV open a codec each; none of them may start
// threads of its own, and what the pool decodes is what libavcodec
// decodes alone.
TEST(SlicePool, DvCodecsShareThePoolAndDecodeAsAnUnthreadedDecoder)
{
    const int before = LiveThreads();
    av::FramePtr picture = PatternPicture();
    ASSERT_TRUE(picture);
    std::vector<av::CodecPtr> encoders(4), decoders(4);
    std::vector<uint8_t> bytes;
    // Each encoder gets the same picture, and the packet left in bytes by the last one feeds all
    // the decoders. The codecs stay open in their vectors, so threads of their own would still be
    // alive at the count below.
    for (av::CodecPtr& encoder : encoders) {
        ASSERT_EQ(av::OpenEncoder(AV_CODEC_ID_DVVIDEO, encoder, DvSetup()), 0);
        bytes.clear();
        ASSERT_EQ(av::EncodePicture(encoder.get(), picture.get(), bytes), 0);
    }
    std::vector<av::FramePtr> decoded;
    for (av::CodecPtr& decoder : decoders) {
        ASSERT_EQ(av::OpenDecoder(AV_CODEC_ID_DVVIDEO, decoder), 0);
        decoded.emplace_back(av_frame_alloc());
        ASSERT_EQ(av::DecodePicture(decoder.get(), bytes, decoded.back().get()), 0);
    }
    EXPECT_LE(LiveThreads(), before + av::SlicePoolWorkers());

    // The same bytes through libavcodec's decoder on its own, unthreaded.
    av::CodecPtr plain(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_DVVIDEO)));
    ASSERT_TRUE(plain);
    // Must be set before avcodec_open2, which sets up threading from it.
    plain->thread_count = 1;
    ASSERT_EQ(avcodec_open2(plain.get(), plain->codec, nullptr), 0);
    av::FramePtr expected(av_frame_alloc());
    ASSERT_EQ(av::DecodePicture(plain.get(), bytes, expected.get()), 0);
    for (const av::FramePtr& frame : decoded) {
        for (int plane = 0; plane < 3; ++plane) {
            // Only visible bytes are compared, row by row, since the two frames may differ in line
            // size and padding.
            const int width = plane == 0 ? 720 : 180;
            for (int y = 0; y < 480; ++y)
                ASSERT_EQ(std::memcmp(frame->data[plane] + y * frame->linesize[plane],
                                      expected->data[plane] + y * expected->linesize[plane],
                                      static_cast<size_t>(width)),
                          0)
                    << "plane " << plane << " row " << y;
        }
    }
}
