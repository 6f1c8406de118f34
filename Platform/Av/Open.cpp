#include "Platform/Av/Open.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Platform/Av/AviIndex.h"
#include "Platform/Av/FramePool.h"
#include "Platform/Av/SlicePool.h"
#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

#if defined(KESTRELON_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

extern "C" {
#include <libavutil/cpu.h>
}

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

// The most of an AVI file's start read to find its header's streams.
constexpr size_t kAviHeaderLimit = 4u << 20;

bool TagIs(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

uint32_t ReadLe32(const uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Calls visit(id, data, size) for each whole RIFF chunk of the bytes
// [begin, end) of `head`, with `data` the offset of its contents; stops at
// the first chunk cut short.
template <class Visit>
void ForEachChunk(const uint8_t* head, size_t begin, size_t end, Visit visit)
{
    for (size_t at = begin; at + 8 <= end;) {
        const size_t size = ReadLe32(head + at + 4);
        const size_t data = at + 8;
        if (size > end - data)
            return;
        visit(head + at, data, size);
        at = data + size + (size & 1);
    }
}

// Reads `size` bytes at `offset` of the descriptor `fd`; false when they
// are not all there.
bool ReadFully(int fd, int64_t offset, uint8_t* bytes, size_t size)
{
    size_t read = 0;
    while (read < size) {
        const ssize_t got = pread(fd, bytes + read, size - read, static_cast<off_t>(offset) + static_cast<off_t>(read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        read += static_cast<size_t>(got);
    }
    return true;
}

// The index of the AVI file open as `fd` when it cannot be trusted
// (UntrustedAviIndex).
AviIndexBytes UntrustedIndexOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return {};
    const auto readAt = [fd](int64_t offset, uint8_t* bytes, size_t size) {
        return ReadFully(fd, offset, bytes, size);
    };
    return UntrustedAviIndex(readAt, status.st_size);
}

// An AVI file read as it is, except that the stream-type word at each of
// `types` reads "dats", so that the demuxer takes that stream for data and
// skips its format, and that `index` is hidden (HideAviIndex), so that the
// demuxer reads the file's chunks without it.
class RewrittenAvi : public InputSource {
public:
    explicit RewrittenAvi(int fd) : m_fd(fd) {}
    ~RewrittenAvi() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RewrittenAvi(const RewrittenAvi&) = delete;
    RewrittenAvi& operator=(const RewrittenAvi&) = delete;

    int Fd() const { return m_fd; }
    void Set(int64_t size, std::vector<int64_t> types, AviIndexBytes index)
    {
        m_size = size;
        m_types = std::move(types);
        m_index = index;
    }

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        auto& file = *static_cast<RewrittenAvi*>(opaque);
        ssize_t got = 0;
        do
            got = pread(file.m_fd, buffer, static_cast<size_t>(size), file.m_position);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF;
        for (const int64_t type : file.m_types)
            for (int64_t i = 0; i < 4; ++i)
                if (const int64_t at = type + i - file.m_position; at >= 0 && at < got)
                    buffer[at] = static_cast<uint8_t>("dats"[i]);
        HideAviIndex(file.m_index, file.m_position, buffer, static_cast<size_t>(got));
        file.m_position += got;
        return static_cast<int>(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto& file = *static_cast<RewrittenAvi*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return file.m_size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += file.m_position;
            break;
        case SEEK_END:
            offset += file.m_size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        file.m_position = offset;
        return offset;
    }

private:
    int m_fd;
    int64_t m_size = 0;
    int64_t m_position = 0;
    std::vector<int64_t> m_types;
    AviIndexBytes m_index;
};

// Opens the AVI file at `path` with its sound streams that have no sample
// rate read as data and without `index` (when it names one); an error when
// there is nothing of either to leave out.
int OpenRewrittenAvi(const std::string& path, InputPtr& input, AviIndexBytes index)
{
    // Never waits on a pipe's writer: only a file is read.
    auto file = std::make_unique<RewrittenAvi>(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file->Fd() < 0 || fstat(file->Fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return AVERROR_INVALIDDATA;
    std::vector<uint8_t> head(std::min(static_cast<size_t>(status.st_size), kAviHeaderLimit));
    size_t read = 0;
    while (read < head.size()) {
        const ssize_t got = pread(file->Fd(), head.data() + read, head.size() - read, static_cast<off_t>(read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        read += static_cast<size_t>(got);
    }
    std::vector<int64_t> types = RatelessSoundStreams(head.data(), read);
    if (types.empty() && index.begin < 0)
        return AVERROR_INVALIDDATA;
    file->Set(status.st_size, std::move(types), index);
    const int result = OpenCustomInput(av_find_input_format("avi"), file.get(), &RewrittenAvi::Read,
                                       &RewrittenAvi::Seek, 1 << 16, input);
    if (result < 0)
        return result;
    input->opaque = file.release();
    return 0;
}

} // namespace

std::vector<int64_t> RatelessSoundStreams(const uint8_t* head, size_t size)
{
    std::vector<int64_t> found;
    if (head == nullptr || size < 12 || !TagIs(head, "RIFF") || !TagIs(head + 8, "AVI "))
        return found;
    ForEachChunk(head, 12, size, [&](const uint8_t* list, size_t data, size_t length) {
        if (!TagIs(list, "LIST") || length < 4 || !TagIs(head + data, "hdrl"))
            return;
        ForEachChunk(head, data + 4, data + length, [&](const uint8_t* stream, size_t streamData, size_t streamLength) {
            if (!TagIs(stream, "LIST") || streamLength < 4 || !TagIs(head + streamData, "strl"))
                return;
            size_t type = 0;
            bool sound = false;
            ForEachChunk(head, streamData + 4, streamData + streamLength,
                         [&](const uint8_t* part, size_t partData, size_t partLength) {
                             if (TagIs(part, "strh") && partLength >= 4) {
                                 type = partData;
                                 sound = TagIs(head + partData, "auds");
                             } else if (TagIs(part, "strf") && sound && partLength >= 8) {
                                 const uint32_t rate = ReadLe32(head + partData + 4);
                                 if (rate == 0 || rate > static_cast<uint32_t>(INT_MAX))
                                     found.push_back(static_cast<int64_t>(type));
                                 sound = false;
                             }
                         });
        });
    });
    return found;
}

int OpenInput(const std::string& path, InputPtr& input, const char* format, const AVIOInterruptCB* interrupt)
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
    const bool mayBeAvi = format == nullptr || std::strcmp(format, "avi") == 0;
    const AviIndexBytes untrusted = mayBeAvi ? UntrustedIndexOf(checked) : AviIndexBytes{};
    close(checked);
    // An AVI file whose index cannot be trusted is read without it.
    if (untrusted.begin >= 0)
        return OpenRewrittenAvi(path, input, untrusted);
    AVFormatContext* context = nullptr;
    if (interrupt != nullptr) {
        // The file's reads ask the callback from the first one on.
        context = avformat_alloc_context();
        if (context == nullptr)
            return AVERROR(ENOMEM);
        context->interrupt_callback = *interrupt;
    }
    const int result = avformat_open_input(&context, FileUrl(path.c_str()).c_str(), demuxer, nullptr);
    if (result == AVERROR_EXIT)
        return result;
    // The demuxer refuses a whole AVI file for one sound stream without a
    // rate; the pictures are kept.
    if (result == AVERROR_INVALIDDATA && mayBeAvi && OpenRewrittenAvi(path, input, {}) == 0)
        return 0;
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

int EncoderSliceThreads(int height)
{
    const int rows = std::max(height / 16, 1);
    return std::clamp(std::min(av_cpu_count(), rows), 1, kMostEncoderThreads);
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
