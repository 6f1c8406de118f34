#pragma once
// Picture buffers for the video decoders of the whole process. libavcodec
// gives each decoder a pool of its own, made and zeroed when it first
// decodes and freed with it: a production that opens a decoder for every
// scene paid for a fresh, zeroed pool at every scene. Here a decoder's
// pictures come from pools of the process, one for each buffer size, that
// outlive the decoders: a buffer is zeroed once, when it is made, and
// serves every decoder after it. The pools of the sizes used last are
// kept; an older size's free buffers go once that many newer sizes came.

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace av {

// An AVCodecContext::get_buffer2 for decoders: the video pictures of a
// decoder that takes buffers from outside (AV_CODEC_CAP_DR1), laid out as
// libavcodec lays out its own, from the process's pools; anything else
// from libavcodec's own allocator. OpenDecoder gives it to every decoder.
int GetSharedFrameBuffer(AVCodecContext* context, AVFrame* frame, int flags);

// Buffers the pools have made since the process started.
long long SharedFrameBuffersMade();

} // namespace av
