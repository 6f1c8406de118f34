#include "Platform/Outside/RealMedia/RealMedia.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "Platform/Av/Av.h"

struct RMEDITFILE {
    av::InputPtr context;
};

namespace {

// The demuxer's names for the four clip texts, by RMEDIT_TEXT_* kind.
constexpr const char* kTextKeys[] = {"title", "author", "copyright", "comment"};

// A clip whose first pictures do not decode is not searched to its end.
constexpr int kThumbnailPacketLimit = 500;

std::string FilePath(LPCSTR url)
{
    std::string path(url);
    if (path.rfind("file:", 0) == 0)
        path.erase(0, 5);
    return path;
}

av::InputPtr OpenClip(const std::string& path)
{
    av::InputPtr context;
    av::OpenInput(path, context, "rm");
    return context;
}

DWORD DurationMs(const AVFormatContext* context)
{
    if (context->duration > 0)
        return static_cast<DWORD>(av_rescale(context->duration, 1000, AV_TIME_BASE));
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->duration > 0)
            return static_cast<DWORD>(av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
    }
    return 0;
}

void CopyText(LPSTR to, DWORD size, const char* from)
{
    if (size != 0)
        std::snprintf(to, size, "%s", from);
}

// The first picture of the stream that decodes, or null.
av::FramePtr DecodeFirstPicture(AVFormatContext* context, int streamIndex)
{
    av::CodecPtr decoder;
    av::FramePtr frame(av_frame_alloc());
    if (!frame || av::OpenDecoder(context->streams[streamIndex]->codecpar, decoder) < 0)
        return nullptr;
    if (av::DecodeNextFrame(context, streamIndex, decoder.get(), frame.get(), kThumbnailPacketLimit) < 0)
        return nullptr;
    return frame;
}

constexpr char kFileChunk[] = ".RMF";
constexpr char kPropertiesChunk[] = "PROP";
constexpr char kDataChunk[] = "DATA";
constexpr std::uint32_t kChunkHeader = 8;
// The properties chunk after its chunk header: a version, four rates and
// sizes, the number of packets, the duration, the preroll and the place
// of the first index chunk.
constexpr std::uint32_t kPropertiesPackets = kChunkHeader + 2 + 16;
constexpr std::uint32_t kPropertiesIndex = kPropertiesPackets + 12;
constexpr std::uint32_t kPropertiesRead = kPropertiesIndex + 4;
// The data chunk's own header: the chunk header, a version, the number of
// packets and the place of the next data chunk.
constexpr std::uint32_t kDataPackets = kChunkHeader + 2;
constexpr std::uint32_t kDataNext = kDataPackets + 4;
constexpr std::uint32_t kDataHeader = 18;
// A packet's header: its version (0 or 1; an index chunk's name is
// neither), its length with the header, its stream, time and flags.
constexpr std::uint32_t kPacketHeader = 12;
constexpr std::uint32_t kLastPacketVersion = 1;

std::uint32_t BigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

std::uint32_t BigEndian16(const unsigned char* bytes) { return (std::uint32_t{bytes[0]} << 8) | bytes[1]; }

// What the headers promise of the file's data: the packets the properties
// chunk counts and the place of its index (0 each when it says nothing).
struct Promises {
    std::uint32_t packets = 0;
    std::uint32_t index = 0;
};

// The packets of a data chunk walked from its header: how many there are
// and where the last one ends.
struct PacketWalk {
    INT result = RMEDIT_OK;
    std::uint32_t count = 0;
    std::uint64_t end = 0;
};

// Walks the packets from `at` to the file's end or to what is no packet
// (the next chunk, FFmpeg's closing zeros): cut short when the last one
// reaches past the end.
PacketWalk WalkPackets(std::ifstream& file, std::uint64_t at, std::uint64_t size)
{
    PacketWalk walk;
    while (at < size) {
        unsigned char header[4];
        if (at + sizeof header > size) {
            walk.result = RMEDIT_ERR_CUT_SHORT;
            break;
        }
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(header), sizeof header)) {
            walk.result = RMEDIT_ERR_OPEN;
            break;
        }
        const std::uint32_t length = BigEndian16(header + 2);
        if (BigEndian16(header) > kLastPacketVersion || length < kPacketHeader)
            break;
        if (at + length > size) {
            walk.result = RMEDIT_ERR_CUT_SHORT;
            break;
        }
        at += length;
        ++walk.count;
    }
    walk.end = at;
    return walk;
}

// Whether the data chunk at `at`, of `length` bytes by its header, holds
// what the headers promise. A file cut between two packets has every
// packet it keeps whole; only the promises tell it lost the rest: the
// packets counted by the data chunk and by the properties (when the data
// is one chunk), the chunk's own size, and the index placed after the
// data. The size is trusted only beyond one data header, since FFmpeg's
// writer counts that header twice.
INT CheckData(std::ifstream& file, std::uint64_t at, std::uint32_t length, std::uint64_t size, const Promises& promised)
{
    unsigned char header[kDataHeader];
    if (at + kDataHeader > size)
        return RMEDIT_ERR_CUT_SHORT;
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(header), kDataHeader))
        return RMEDIT_ERR_OPEN;
    const std::uint32_t packets = BigEndian32(header + kDataPackets);
    const std::uint32_t next = BigEndian32(header + kDataNext);
    const PacketWalk walk = WalkPackets(file, at + kDataHeader, size);
    if (walk.result != RMEDIT_OK)
        return walk.result;
    const bool sized = length > kDataHeader;
    const bool cut = walk.count < packets || (next == 0 && walk.count < promised.packets) ||
                     (sized && at + length > walk.end + kDataHeader) || next > size ||
                     (promised.index != 0 && std::uint64_t{promised.index} + kChunkHeader > size);
    return cut ? RMEDIT_ERR_CUT_SHORT : RMEDIT_OK;
}

// The promises of the properties chunk at `at`, when it is whole.
Promises ReadPromises(std::ifstream& file, std::uint64_t at, std::uint32_t length)
{
    Promises promised;
    unsigned char properties[kPropertiesRead];
    if (length < kPropertiesRead)
        return promised;
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(properties), kPropertiesRead))
        return promised;
    promised.packets = BigEndian32(properties + kPropertiesPackets);
    promised.index = BigEndian32(properties + kPropertiesIndex);
    return promised;
}

} // namespace

INT RMEditCheckFile(LPCSTR path)
{
    if (path == nullptr)
        return RMEDIT_ERR_BAD_ARG;
    std::ifstream file(FilePath(path), std::ios::binary | std::ios::ate);
    if (!file)
        return RMEDIT_ERR_OPEN;
    const auto size = static_cast<std::uint64_t>(file.tellg());
    std::uint64_t at = 0;
    Promises promised;
    for (bool first = true;; first = false) {
        unsigned char header[kChunkHeader];
        if (at + kChunkHeader > size)
            return first ? RMEDIT_ERR_HEADER : RMEDIT_ERR_CUT_SHORT;
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(header), kChunkHeader))
            return RMEDIT_ERR_OPEN;
        const std::uint32_t length = BigEndian32(header + 4);
        const bool data = std::memcmp(header, kDataChunk, 4) == 0;
        if ((first && std::memcmp(header, kFileChunk, 4) != 0) || (length < kChunkHeader && !(data && length == 0)))
            return RMEDIT_ERR_HEADER;
        if (data)
            return CheckData(file, at, length, size, promised);
        if (at + length > size)
            return RMEDIT_ERR_CUT_SHORT;
        if (std::memcmp(header, kPropertiesChunk, 4) == 0)
            promised = ReadPromises(file, at, length);
        at += length;
    }
}

INT RMEditOpen(LPCSTR path, RMEDITFILE** file)
{
    if (file == nullptr)
        return RMEDIT_ERR_BAD_ARG;
    *file = nullptr;
    if (path == nullptr)
        return RMEDIT_ERR_BAD_ARG;
    av::InputPtr context = OpenClip(FilePath(path));
    if (!context)
        return RMEDIT_ERR_OPEN;
    auto* opened = new (std::nothrow) RMEDITFILE{std::move(context)};
    if (opened == nullptr)
        return RMEDIT_ERR_NO_MEMORY;
    *file = opened;
    return RMEDIT_OK;
}

void RMEditClose(RMEDITFILE* file)
{
    delete file;
}

INT RMEditGetText(RMEDITFILE* file, INT kind, LPSTR buffer, DWORD size)
{
    if (file == nullptr || buffer == nullptr || kind < 0 || kind >= static_cast<INT>(std::size(kTextKeys)))
        return RMEDIT_ERR_BAD_ARG;
    const AVDictionaryEntry* entry = av_dict_get(file->context->metadata, kTextKeys[kind], nullptr, 0);
    CopyText(buffer, size, entry != nullptr ? entry->value : "");
    return RMEDIT_OK;
}

INT RMEditGetStreamInfo(RMEDITFILE* file, RMSTREAMINFO* info)
{
    if (file == nullptr || info == nullptr)
        return RMEDIT_ERR_BAD_ARG;
    *info = RMSTREAMINFO{};
    const AVFormatContext* context = file->context.get();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
            info->bHasAudio = TRUE;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !info->bHasVideo) {
            info->bHasVideo = TRUE;
            info->nVideoWidth = parameters->width;
            info->nVideoHeight = parameters->height;
        }
    }
    info->nDurationMs = DurationMs(context);
    return RMEDIT_OK;
}

INT RMEditGetProperty(RMEDITFILE* file, INT index, LPSTR name, DWORD nameSize, LPSTR value, DWORD valueSize)
{
    if (file == nullptr || name == nullptr || value == nullptr || index < 0)
        return RMEDIT_ERR_BAD_ARG;
    const AVDictionaryEntry* entry = nullptr;
    for (INT i = 0; i <= index; ++i) {
        entry = av_dict_get(file->context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX);
        if (entry == nullptr)
            return RMEDIT_ERR_NO_ITEM;
    }
    CopyText(name, nameSize, entry->key);
    CopyText(value, valueSize, entry->value);
    return RMEDIT_OK;
}

BOOL GetRealThumb(LPCSTR url, BYTE** bits, INT* width, INT* height, INT* durationMs)
{
    if (url == nullptr || bits == nullptr || width == nullptr || height == nullptr || durationMs == nullptr)
        return FALSE;
    *bits = nullptr;
    av::InputPtr context = OpenClip(FilePath(url));
    if (!context)
        return FALSE;
    const int stream = av::FindStream(context.get(), AVMEDIA_TYPE_VIDEO);
    if (stream < 0)
        return FALSE;
    auto picture = DecodeFirstPicture(context.get(), stream);
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return FALSE;
    const size_t stride = static_cast<size_t>(picture->width) * 3;
    auto* pixels = new (std::nothrow) BYTE[stride * static_cast<size_t>(picture->height)];
    if (pixels == nullptr)
        return FALSE;
    uint8_t* const planes[4] = {pixels, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    if (!av::ConvertPicture(picture.get(), AV_PIX_FMT_BGR24, planes, strides)) {
        delete[] pixels;
        return FALSE;
    }
    *bits = pixels;
    *width = picture->width;
    *height = picture->height;
    *durationMs = static_cast<INT>(DurationMs(context.get()));
    return TRUE;
}

void CleanupRealThumb(BYTE* bits)
{
    delete[] bits;
}
