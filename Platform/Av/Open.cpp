#include "Platform/Av/Open.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "Platform/Av/FramePool.h"
#include "Platform/Av/SlicePool.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

#if defined(KESTRELON_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace av {

namespace {

std::string FileUrl(const char* path)
{
    return std::string("file:") + path;
}

// The threads a codec that threads by itself splits a picture over. Two
// keep one standard-definition stream well ahead of real time; a pool as
// large as the machine, which libavcodec starts by default, mostly adds
// hand-overs between its threads, and one for every reader open at once.
// None where pictures are not split at all (SplitsPictures).
constexpr int kOwnSliceThreads = 2;

// The DV codec hands every picture's segments to the context's `execute`,
// threaded or not, and its segments share nothing: unthreaded, it splits
// them over the process's one pool instead of starting a pool of its own
// for every reader and writer that opens it.
bool SplitsOnSlicePool(const AVCodec* codec)
{
    return codec->id == AV_CODEC_ID_DVVIDEO;
}

#if defined(KESTRELON_THREAD_SANITIZER)
// libavcodec's slice threads take the pieces of a call of the context's
// execute and report them done through atomics inside the library, which
// the thread sanitizer cannot see: it would take what a piece wrote for
// unordered with what the caller reads after the call. Each call is passed
// on through a piece of our own that tells the sanitizer the order the call
// guarantees, no more: every piece starts after the call began, and the
// call returns after every piece ended. The pieces themselves stay
// unordered with one another. The call's state rides in the context's
// `opaque`, which nothing else uses, for the length of the call.
using Piece = int (*)(AVCodecContext*, void*);
using Piece2 = int (*)(AVCodecContext*, void*, int, int);
using Execute = int (*)(AVCodecContext*, Piece, void*, int*, int, int);
using Execute2 = int (*)(AVCodecContext*, Piece2, void*, int*, int);

// libavcodec's own execute functions, the same for every context.
std::atomic<Execute> g_libraryExecute{nullptr};
std::atomic<Execute2> g_libraryExecute2{nullptr};

struct SeenCall {
    Piece piece = nullptr;
    Piece2 piece2 = nullptr;
    char began = 0;
    char ended = 0;
};

int SeenPiece(AVCodecContext* context, void* arg)
{
    auto* call = static_cast<SeenCall*>(context->opaque);
    __tsan_acquire(&call->began);
    const int result = call->piece(context, arg);
    __tsan_release(&call->ended);
    return result;
}

int SeenPiece2(AVCodecContext* context, void* arg, int job, int thread)
{
    auto* call = static_cast<SeenCall*>(context->opaque);
    __tsan_acquire(&call->began);
    const int result = call->piece2(context, arg, job, thread);
    __tsan_release(&call->ended);
    return result;
}

int SeenExecute(AVCodecContext* context, Piece piece, void* arg, int* ret, int count, int size)
{
    SeenCall call;
    call.piece = piece;
    context->opaque = &call;
    __tsan_release(&call.began);
    const int result = g_libraryExecute.load(std::memory_order_relaxed)(context, SeenPiece, arg, ret, count, size);
    __tsan_acquire(&call.ended);
    context->opaque = nullptr;
    return result;
}

int SeenExecute2(AVCodecContext* context, Piece2 piece, void* arg, int* ret, int count)
{
    SeenCall call;
    call.piece2 = piece;
    context->opaque = &call;
    __tsan_release(&call.began);
    const int result = g_libraryExecute2.load(std::memory_order_relaxed)(context, SeenPiece2, arg, ret, count);
    __tsan_acquire(&call.ended);
    context->opaque = nullptr;
    return result;
}

void ShowSliceHandOvers(AVCodecContext& context)
{
    if (!(context.active_thread_type & FF_THREAD_SLICE) || context.opaque != nullptr)
        return;
    g_libraryExecute.store(context.execute, std::memory_order_relaxed);
    g_libraryExecute2.store(context.execute2, std::memory_order_relaxed);
    context.execute = SeenExecute;
    context.execute2 = SeenExecute2;
}
#else
void ShowSliceHandOvers(AVCodecContext&) {}
#endif

int OpenCodec(const AVCodec* codec, const AVCodecParameters* parameters, CodecPtr& opened, const CodecSetup& setup)
{
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return AVERROR(ENOMEM);
    if (parameters != nullptr) {
        const int copied = avcodec_parameters_to_context(context.get(), parameters);
        if (copied < 0)
            return copied;
    }
    const bool pooled = SplitsOnSlicePool(codec);
    if (pooled) {
        context->thread_type = FF_THREAD_SLICE;
        context->thread_count = 1;
    } else {
        // Slices of one picture spread over a few threads of the codec's
        // own; frame threading would hold pictures back, which the
        // one-picture helpers want at once.
        context->thread_type = FF_THREAD_SLICE;
        context->thread_count = SplitsPictures() ? kOwnSliceThreads : 1;
    }
    // A decoder's pictures come from the process's pools, which outlive
    // it: the next decoder of the same size finds them made.
    if (av_codec_is_decoder(codec))
        context->get_buffer2 = GetSharedFrameBuffer;
    if (setup)
        setup(*context);
    const int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0)
        return result;
    if (pooled && context->active_thread_type == 0)
        context->execute = ExecuteOnSlicePool;
    ShowSliceHandOvers(*context);
    opened = std::move(context);
    return 0;
}

} // namespace

int OpenInput(const std::string& path, InputPtr& input, const char* format)
{
    const AVInputFormat* demuxer = nullptr;
    if (format != nullptr) {
        demuxer = av_find_input_format(format);
        if (demuxer == nullptr)
            return AVERROR_DEMUXER_NOT_FOUND;
    }
    // FFmpeg's own open would wait for a pipe's writer: only an ordinary
    // file is opened.
    const int checked = win::OpenOrdinaryFile(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (checked < 0)
        return AVERROR(errno);
    close(checked);
    AVFormatContext* context = nullptr;
    const int result = avformat_open_input(&context, FileUrl(path.c_str()).c_str(), demuxer, nullptr);
    if (result < 0)
        return result;
    input.reset(context);
    return 0;
}

int OpenCustomInput(const AVInputFormat* format, void* opaque, ReadCallback read, SeekCallback seek, int bufferSize,
                    InputPtr& input)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bufferSize)));
    if (buffer == nullptr)
        return AVERROR(ENOMEM);
    IoContextPtr io(avio_alloc_context(buffer, bufferSize, 0, opaque, read, nullptr, seek));
    if (io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr)
        return AVERROR(ENOMEM);
    context->pb = io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A failed open frees the context, but not the I/O, which is still io's.
    const int result = avformat_open_input(&context, "", format, nullptr);
    if (result < 0)
        return result;
    io.release();
    input.reset(context);
    return 0;
}

int FindStream(const AVFormatContext* input, AVMediaType type, int nth)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != type)
            continue;
        if (nth == 0)
            return static_cast<int>(i);
        --nth;
    }
    return -1;
}

int OpenDecoder(const AVCodecParameters* parameters, CodecPtr& decoder, const CodecSetup& setup)
{
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return AVERROR_DECODER_NOT_FOUND;
    return OpenCodec(codec, parameters, decoder, setup);
}

int OpenDecoder(AVCodecID codecId, CodecPtr& decoder, const CodecSetup& setup)
{
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (codec == nullptr)
        return AVERROR_DECODER_NOT_FOUND;
    return OpenCodec(codec, nullptr, decoder, setup);
}

int OpenEncoder(AVCodecID codecId, CodecPtr& encoder, const CodecSetup& setup)
{
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (codec == nullptr)
        return AVERROR_ENCODER_NOT_FOUND;
    return OpenCodec(codec, nullptr, encoder, setup);
}

int CreateOutput(const std::string& path, OutputPtr& output, const char* format)
{
    AVFormatContext* context = nullptr;
    const int result = avformat_alloc_output_context2(&context, nullptr, format, path.c_str());
    if (result < 0)
        return result;
    if (context == nullptr)
        return AVERROR(ENOMEM);
    output.reset(context);
    return 0;
}

int OpenOutputFile(AVFormatContext* output)
{
    if (output->url == nullptr)
        return AVERROR(EINVAL);
    return std::min(avio_open(&output->pb, FileUrl(output->url).c_str(), AVIO_FLAG_WRITE), 0);
}

} // namespace av
