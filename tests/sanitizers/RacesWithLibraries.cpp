// A race between our code and a copy FFmpeg makes of our buffer, one case a
// run (the argument names it): a thread of ours writes a byte of the buffer
// while the main thread has a library copy it, with nothing ordering the
// two. The thread sanitizer must report each; the test fails when the
// suppressions of Platform/Win/Base/SanitizerDefaults.h leave it out.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/Win/Base/SanitizerDefaults.h"

KESTRELON_SANITIZER_DEFAULTS()

namespace {

constexpr int kSide = 64;
uint8_t g_source[kSide * kSide + AV_INPUT_BUFFER_PADDING_SIZE];
uint8_t g_target[kSide * kSide];

// Runs `copy` on this thread once another has written to the source. The
// flag is relaxed: it orders nothing for the sanitizer, as in a program
// that forgot to.
template <typename Copy> void RaceWith(Copy copy)
{
    std::atomic<bool> written{false};
    std::thread writer([&] {
        g_source[kSide + 3] = 7;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    copy();
    writer.join();
}

} // namespace

int main(int argc, char** argv)
{
    const char* which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "avutil") == 0) {
        RaceWith([] { av_image_copy_plane(g_target, kSide, g_source, kSide, kSide, kSide); });
    } else if (std::strcmp(which, "avcodec") == 0) {
        // A packet that owns no buffer is copied by av_packet_ref.
        AVPacket* packet = av_packet_alloc();
        AVPacket* copy = av_packet_alloc();
        packet->data = g_source;
        packet->size = kSide * kSide;
        RaceWith([&] { av_packet_ref(copy, packet); });
        av_packet_free(&copy);
        av_packet_free(&packet);
    } else if (std::strcmp(which, "swscale") == 0) {
        // Same size and format: the scaler copies the rows.
        SwsContext* scaler = sws_getContext(kSide, kSide, AV_PIX_FMT_GRAY8, kSide, kSide, AV_PIX_FMT_GRAY8, SWS_POINT,
                                            nullptr, nullptr, nullptr);
        const uint8_t* from[4] = {g_source};
        uint8_t* to[4] = {g_target};
        const int strides[4] = {kSide};
        RaceWith([&] { sws_scale(scaler, from, strides, 0, kSide, to, strides); });
        sws_freeContext(scaler);
    } else {
        std::fprintf(stderr, "usage: %s avutil|avcodec|swscale\n", argv[0]);
        return 2;
    }
    return 0;
}
