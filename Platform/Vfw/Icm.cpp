/*
 * Serves the ICM calls with FFmpeg encoders. A table row describes each compressor; a lookup by
 * code or number sees only the rows whose encoder FFmpeg can find, and opening one wraps the row
 * in a Compressor kept behind a handle. ICSendMessage turns the handle back into that object, and
 * calls such as ICGetInfo and ICCompress go through it. Settings messages only store values:
 * ICM_COMPRESS_BEGIN reads them when it opens the encoder, ICM_COMPRESS needs that encoder for
 * each frame, and ICM_COMPRESS_END drops it. The table in use can be swapped, and g_lock guards
 * that choice.
 */
#include "Platform/Vfw/Icm.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Vfw/CompressorTable.h"
#include "Platform/Vfw/DibPicture.h"
#include "Platform/Win/Kernel/HandleTable.h"

namespace vfw {

namespace {

// Quality (0..10000) against the quantiser of the encoders that take one:
// 10000 is quantiser 2, 0 is 31.
constexpr int kBestQuantiser = 2;
constexpr int kWorstQuantiser = 31;

// Row order matters: FindRow numbers the installed rows from the top, so a row inserted in the
// middle shifts the numbers of those below it. The last two figures of a row are its default
// key-frame interval and default quality, such as 15 and 7500. MSVC and CRAM are two codes for one
// encoder.
constexpr CompressorRow kStandardCompressors[] = {
    {mmioFOURCC('M', 'J', 'P', 'G'), u"MJPEG", u"Motion JPEG", "mjpeg", VIDCF_QUALITY | VIDCF_CRUNCH,
     kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Even, 1, 8500},
    {mmioFOURCC('c', 'v', 'i', 'd'), u"Cinepak", u"Cinepak Codec", "cinepak",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Multiple4, 15,
     7500},
    {mmioFOURCC('M', 'S', 'V', 'C'), u"MS-CRAM", u"Microsoft Video 1", "msvideo1",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16, 16, SizeRule::Multiple4, 15, 7500},
    {mmioFOURCC('C', 'R', 'A', 'M'), u"MS-CRAM", u"Microsoft Video 1", "msvideo1",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16, 16, SizeRule::Multiple4, 15, 7500},
    {mmioFOURCC('M', 'P', '4', '2'), u"MS-MPEG4 V2", u"Microsoft MPEG-4 Video Codec V2", "msmpeg4v2",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Even, 15,
     7500},
    {mmioFOURCC('M', 'P', '4', '3'), u"MS-MPEG4 V3", u"Microsoft MPEG-4 Video Codec V3", "msmpeg4",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Even, 15,
     7500},
    {mmioFOURCC('W', 'M', 'V', '1'), u"WMV1", u"Windows Media Video 7", "wmv1",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Even, 15,
     7500},
    {mmioFOURCC('W', 'M', 'V', '2'), u"WMV2", u"Windows Media Video 8", "wmv2",
     VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH, kDepth16 | kDepth24 | kDepth32, 24, SizeRule::Even, 15,
     7500},
    {mmioFOURCC('d', 'v', 's', 'd'), u"DV", u"DV Video Encoder", "dvvideo", 0, kDepth24 | kDepth32, 24,
     SizeRule::DvOnly, 1, 10000},
    {mmioFOURCC('H', 'F', 'Y', 'U'), u"Huffyuv", u"Huffyuv lossless codec", "huffyuv", 0,
     kDepth24 | kDepth32, 24, SizeRule::Even, 1, 10000},
};

// Compares each pair once, at compile time through the static_assert below. FindRow stops at the
// first matching code, so a second row with the same code could be reached by number only.
constexpr bool UniqueHandlers()
{
    for (std::size_t i = 0; i < std::size(kStandardCompressors); ++i)
        for (std::size_t j = i + 1; j < std::size(kStandardCompressors); ++j)
            if (kStandardCompressors[i].fccHandler == kStandardCompressors[j].fccHandler)
                return false;
    return true;
}
static_assert(UniqueHandlers());

// Encoders that take a quantiser (global_quality with the QSCALE flag).
constexpr const char* kQuantisingEncoders[] = {"mjpeg", "msmpeg4v2", "msmpeg4", "wmv1", "wmv2", "mpeg4"};

std::mutex g_lock;
// A view, not a copy, read and replaced under g_lock. The rows behind it must outlive both the
// lookups and the compressors opened from them, which keep references.
std::span<const CompressorRow> g_rows = kStandardCompressors;

BYTE FoldCase(BYTE c) { return c >= 'a' && c <= 'z' ? static_cast<BYTE>(c - 'a' + 'A') : c; }

// Compares the four characters one byte at a time with ASCII case folded, so 'mjpg' finds the
// 'MJPG' row.
bool SameHandler(FOURCC a, FOURCC b)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (FoldCase(static_cast<BYTE>(a >> shift)) != FoldCase(static_cast<BYTE>(b >> shift)))
            return false;
    return true;
}

bool Installed(const CompressorRow& row) { return avcodec_find_encoder_by_name(row.encoder) != nullptr; }

// The installed rows, in table order.
std::vector<const CompressorRow*> InstalledRows()
{
    // The lock covers the walk only. The pointers returned lead into the table itself and are used
    // after the lock is released.
    std::lock_guard lock(g_lock);
    std::vector<const CompressorRow*> rows;
    for (const CompressorRow& row : g_rows)
        if (Installed(row))
            rows.push_back(&row);
    return rows;
}

// Handler codes of real compressors are four printable characters; smaller
// values number the installed compressors.
constexpr DWORD kIndexLimit = 0x10000;

// Resolves a number or a code to an installed row, or null. Numbers count installed rows, not
// table rows: if FFmpeg lacks the mjpeg encoder, number 0 is Cinepak. A real code such as 'MJPG'
// (0x47504A4D) lies far above kIndexLimit, so the two readings don't collide.
const CompressorRow* FindRow(DWORD fccType, DWORD fccHandler)
{
    if (fccType != ICTYPE_VIDEO && fccType != 0)
        return nullptr;
    const std::vector<const CompressorRow*> rows = InstalledRows();
    if (fccHandler < kIndexLimit)
        return fccHandler < rows.size() ? rows[fccHandler] : nullptr;
    for (const CompressorRow* row : rows)
        if (SameHandler(row->fccHandler, fccHandler))
            return row;
    return nullptr;
}

// Cuts the text to capacity - 1 characters and terminates it, so a 16-character field holds at
// most 15. A null source gives an empty string; capacity must be at least 1.
void CopyWide(WCHAR* to, std::size_t capacity, const char16_t* from)
{
    std::size_t i = 0;
    for (; from != nullptr && from[i] != 0 && i + 1 < capacity; ++i)
        to[i] = from[i];
    to[i] = 0;
}

void FillInfo(const CompressorRow& row, ICINFO& info)
{
    // Clears the tails of the text fields too, since ICM_GETINFO copies the structure out as raw
    // bytes.
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.fccType = ICTYPE_VIDEO;
    info.fccHandler = row.fccHandler;
    info.dwFlags = row.flags;
    info.dwVersion = 0x00010000;
    info.dwVersionICM = 0x0104;
    CopyWide(info.szName, std::size(info.szName), row.name);
    CopyWide(info.szDescription, std::size(info.szDescription), row.description);
    // The driver field carries the FFmpeg encoder name, widened character by character and cut to
    // fit like the other texts.
    std::size_t i = 0;
    for (; row.encoder[i] != 0 && i + 1 < std::size(info.szDriver); ++i)
        info.szDriver[i] = static_cast<WCHAR>(row.encoder[i]);
    info.szDriver[i] = 0;
}

// An unknown depth gives 0, which shares no bit with a row's inputDepths, so Query refuses it
// without a separate test.
DWORD DepthMask(WORD bitCount)
{
    switch (bitCount) {
    case 8:
        return kDepth8;
    case 16:
        return kDepth16;
    case 24:
        return kDepth24;
    case 32:
        return kDepth32;
    default:
        return 0;
    }
}

bool SizeAccepted(SizeRule rule, LONG width, LONG height)
{
    if (width <= 0 || height == 0)
        return false;
    // A negative height marks a top-down bitmap; only its magnitude counts for the size rules.
    height = height < 0 ? -height : height;
    switch (rule) {
    case SizeRule::Any:
        return true;
    case SizeRule::Even:
        return width % 2 == 0 && height % 2 == 0;
    case SizeRule::Multiple4:
        return width % 4 == 0 && height % 4 == 0;
    case SizeRule::DvOnly:
        // Begin relies on these two heights: it takes 480 lines as NTSC and treats the other as
        // PAL.
        return width == 720 && (height == 480 || height == 576);
    }
    return false;
}

// An open compressor: its row, the settings the messages gave it and, from
// ICM_COMPRESS_BEGIN to ICM_COMPRESS_END, its encoder.
class Compressor {
public:
    explicit Compressor(const CompressorRow& row) : m_row(row) {}
    // A decoder opened in query mode for its name only: it describes
    // itself with the decoder's long name and flags 0, and refuses every
    // other message.
    Compressor(FOURCC code, const AVCodec& decoder);

    LRESULT Message(UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);

private:
    LRESULT Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT GetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const;
    LRESULT Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
    LRESULT Compress(const ICCOMPRESS& request);
    bool Quantising() const;
    int QuantiserFor(DWORD quality) const;

    // Refers to a table row, or to m_decoderRow inside this same object for a query-only decoder.
    // The object must therefore stay at one address, which building it inside a shared_ptr
    // ensures.
    const CompressorRow& m_row;
    // ICQUALITY_DEFAULT stands for the row's default quality and is resolved when read, not when
    // stored.
    DWORD m_quality = ICQUALITY_DEFAULT;
    DWORD m_keyRate = 0;
    // Tells a key rate of 0 that was asked for from one never given, where the row's default
    // applies.
    bool m_keyRateGiven = false;
    // Frames per second are m_rate / m_scale, 15 until ICM_COMPRESS_FRAMES_INFO gives another
    // rate.
    DWORD m_rate = 15;
    DWORD m_scale = 1;
    // Bytes per second; 0 leaves control to the quality.
    LONG m_dataRate = 0;
    // Null until a BEGIN succeeds and again after END; Compress refuses frames while it is null.
    av::CodecPtr m_encoder;
    std::int64_t m_nextPts = 0;
    // Set by Begin, the height without its sign. Compress holds each frame to this size, and
    // ICM_COMPRESS_GET_SIZE falls back on it when it gets no header.
    LONG m_width = 0;
    LONG m_height = 0;
    // A query-only decoder's row and the texts it points to.
    bool m_queryOnly = false;
    std::u16string m_decoderName;
    std::u16string m_decoderDescription;
    CompressorRow m_decoderRow{};
};

// Widens byte by byte, going through unsigned char so that bytes above 127 aren't sign-extended.
// Null gives an empty string.
std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; text != nullptr && *text != 0; ++text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return wide;
}

Compressor::Compressor(FOURCC code, const AVCodec& decoder)
    : m_row(m_decoderRow), m_queryOnly(true), m_decoderName(Widen(decoder.name)),
      m_decoderDescription(Widen(decoder.long_name != nullptr ? decoder.long_name : decoder.name))
{
    // Filled in the body because m_decoderRow is declared last: its own initialiser runs after
    // m_row is bound to it and after the strings exist. The flags stay 0, and the text pointers
    // hold as long as the strings aren't changed.
    m_decoderRow.fccHandler = code;
    m_decoderRow.name = m_decoderName.c_str();
    m_decoderRow.description = m_decoderDescription.c_str();
    m_decoderRow.encoder = decoder.name;
}

// The decoder FFmpeg has for a RIFF video tag (its AVI FOURCC table), or
// null.
const AVCodec* FindRiffDecoder(DWORD fccType, DWORD fccHandler)
{
    if ((fccType != ICTYPE_VIDEO && fccType != 0) || fccHandler < kIndexLimit)
        return nullptr;
    {
        std::lock_guard lock(g_lock);
        // With a replacement table in force, only its rows are answered for and FFmpeg's decoders
        // stay out of view.
        if (g_rows.data() != std::data(kStandardCompressors))
            return nullptr;
    }
    // av_codec_get_id walks a list of tables that has to end in null.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, fccHandler);
    return id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
}

// Matches the row's encoder by name. For encoders outside the list, Begin sets neither a quantiser
// nor a bit rate.
bool Compressor::Quantising() const
{
    return std::any_of(std::begin(kQuantisingEncoders), std::end(kQuantisingEncoders),
                       [this](const char* name) { return std::strcmp(name, m_row.encoder) == 0; });
}

// Maps quality linearly onto the quantiser range, rounding down. Quality 7500 gives 2 + 2500 * 29
// / 10000 = 2 + 7 = 9, and 8500 gives 2 + 4 = 6.
int Compressor::QuantiserFor(DWORD quality) const
{
    if (quality == ICQUALITY_DEFAULT)
        quality = m_row.defaultQuality;
    // Clamped before the subtraction below, which is unsigned and would wrap for a quality above
    // 10000.
    quality = std::min<DWORD>(quality, ICQUALITY_HIGH);
    return kBestQuantiser + static_cast<int>((ICQUALITY_HIGH - quality) * (kWorstQuantiser - kBestQuantiser)
                                             / ICQUALITY_HIGH);
}

// Decides whether this row can take the input and, if one is given, produce the output. GetFormat
// and Begin call it first, so all three refuse the same input.
LRESULT Compressor::Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const
{
    if (in == nullptr)
        return ICERR_BADPARAM;
    if (in->biCompression != BI_RGB || (DepthMask(in->biBitCount) & m_row.inputDepths) == 0 || in->biPlanes > 1)
        return ICERR_BADFORMAT;
    if (!SizeAccepted(m_row.sizes, in->biWidth, in->biHeight))
        return ICERR_BADFORMAT;
    // Only the code, width and height magnitude of the output are compared; its bit count and
    // image size aren't looked at.
    if (out != nullptr
        && (!SameHandler(out->biCompression, m_row.fccHandler) || out->biWidth != in->biWidth
            || std::abs(out->biHeight) != std::abs(in->biHeight)))
        return ICERR_BADFORMAT;
    return ICERR_OK;
}

LRESULT Compressor::GetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const
{
    if (const LRESULT query = Query(in, nullptr); query != ICERR_OK)
        return query;
    // Without an output header the answer is the size to allocate, which is what
    // ICCompressGetFormatSize asks for. Errors are negative, so the two can't be confused.
    if (out == nullptr)
        return sizeof(BITMAPINFOHEADER);
    std::memset(out, 0, sizeof *out);
    out->biSize = sizeof *out;
    out->biWidth = in->biWidth;
    out->biHeight = std::abs(in->biHeight);
    out->biPlanes = 1;
    out->biBitCount = m_row.outputBitCount;
    out->biCompression = m_row.fccHandler;
    // The size of an uncompressed frame at the output depth: 320 x 240 at 24 bits gives 230400
    // bytes. ICM_COMPRESS_GET_SIZE answers with a larger figure for the packet buffer.
    out->biSizeImage = static_cast<DWORD>(out->biWidth * out->biHeight * m_row.outputBitCount / 8);
    return ICERR_OK;
}

LRESULT Compressor::Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out)
{
    if (const LRESULT query = Query(in, out); query != ICERR_OK)
        return query;
    const AVCodec* codec = avcodec_find_encoder_by_name(m_row.encoder);
    if (codec == nullptr)
        return ICERR_UNSUPPORTED;
    m_width = in->biWidth;
    m_height = std::abs(in->biHeight);
    const bool dv = m_row.sizes == SizeRule::DvOnly;
    const bool ntsc = m_height == 480;
    // Takes the first pixel format the encoder lists. DV is set apart below because its format
    // depends on the line count: 4:1:1 for 480 lines, 4:2:0 for 576.
    AVPixelFormat format = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (dv)
        format = ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
    const DWORD keyRate = m_keyRateGiven ? m_keyRate : m_row.defaultKeyFrameRate;
    const bool quantising = Quantising();
    const int quantiser = QuantiserFor(m_quality);
    const LONG dataRate = m_dataRate;
    // The time base is the length of one frame in seconds, so it is scale over rate: 15 frames per
    // second become 1/15. Neither part may be 0.
    AVRational timeBase{static_cast<int>(std::max<DWORD>(m_scale, 1)), static_cast<int>(std::max<DWORD>(m_rate, 1))};
    // DV has fixed frame rates, 30000/1001 or 25, which override the rate the caller gave.
    if (dv)
        timeBase = ntsc ? AVRational{1001, 30000} : AVRational{1, 25};
    av::CodecPtr encoder;
    // The callback fills the context because FFmpeg reads these fields when it opens the codec.
    const int opened = av::OpenEncoder(codec->id, encoder, [&](AVCodecContext& context) {
        context.width = m_width;
        context.height = m_height;
        context.pix_fmt = format;
        context.time_base = timeBase;
        context.framerate = av_inv_q(timeBase);
        // FFmpeg takes a gop_size of 0 as key frames only, the opposite of a key rate of 0 here,
        // so 0 becomes a long interval of 600 frames, or 40 seconds at 15 per second.
        context.gop_size = keyRate > 0 ? static_cast<int>(keyRate) : 600;
        // B-frames would hold packets back and reorder them, while Compress hands out the packet
        // of the frame it was just given.
        context.max_b_frames = 0;
        // A data rate takes precedence over quality. FFmpeg counts bits, so 100000 bytes per
        // second become 800000; without a data rate the quantiser is fixed instead.
        if (quantising && dataRate > 0) {
            context.bit_rate = static_cast<std::int64_t>(dataRate) * 8;
        } else if (quantising) {
            context.flags |= AV_CODEC_FLAG_QSCALE;
            context.global_quality = FF_QP2LAMBDA * quantiser;
        }
    });
    if (opened < 0)
        return ICERR_BADFORMAT;
    // Replaces an encoder left by an earlier BEGIN that had no END, and starts the timestamps at 0
    // again.
    m_encoder = std::move(encoder);
    m_nextPts = 0;
    return ICERR_OK;
}

LRESULT Compressor::Compress(const ICCOMPRESS& request)
{
    if (!m_encoder)
        return ICERR_ERROR;
    if (request.lpbiInput == nullptr || request.lpInput == nullptr || request.lpbiOutput == nullptr
        || request.lpOutput == nullptr)
        return ICERR_BADPARAM;
    // The encoder was opened for one size, so each frame must have it; the sign of the height may
    // differ.
    if (request.lpbiInput->biWidth != m_width || std::abs(request.lpbiInput->biHeight) != m_height)
        return ICERR_BADFORMAT;
    av::FramePtr picture = ConvertDib(*request.lpbiInput, request.lpInput, m_encoder->pix_fmt);
    if (!picture)
        return ICERR_MEMORY;
    // One time-base unit per frame. The count is kept here and doesn't follow the caller's
    // lFrameNum.
    picture->pts = m_nextPts++;
    if ((request.dwFlags & ICCOMPRESS_KEYFRAME) != 0)
        picture->pict_type = AV_PICTURE_TYPE_I;
    // A quality for a single frame counts only in quantiser mode; under a data rate it is ignored.
    if ((m_encoder->flags & AV_CODEC_FLAG_QSCALE) != 0 && request.dwQuality != ICQUALITY_DEFAULT)
        picture->quality = FF_QP2LAMBDA * QuantiserFor(request.dwQuality);
    std::vector<BYTE> bytes;
    bool key = false;
    const int encoded = av::Encode(m_encoder.get(), picture.get(), [&](AVPacket* packet) {
        // assign replaces rather than appends, which relies on one frame giving at most one
        // packet.
        bytes.assign(packet->data, packet->data + packet->size);
        key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        return 0;
    });
    if (encoded < 0)
        return ICERR_ERROR;
    // ICM_COMPRESS_GET_SIZE without a header answers for the size set by Begin. The caller's
    // buffer must hold that much, because this limit, not dwFrameSize, is what the packet is
    // checked against.
    const DWORD limit = static_cast<DWORD>(Message(ICM_COMPRESS_GET_SIZE, 0, 0));
    if (bytes.size() > limit)
        return ICERR_ERROR;
    if (!bytes.empty())
        std::memcpy(request.lpOutput, bytes.data(), bytes.size());
    request.lpbiOutput->biSizeImage = static_cast<DWORD>(bytes.size());
    if (request.lpdwFlags != nullptr)
        *request.lpdwFlags = key ? AVIIF_KEYFRAME : 0;
    if (request.lpckid != nullptr)
        *request.lpckid = 0;
    return ICERR_OK;
}

// The one entry for work on an open compressor. What dw1 and dw2 mean depends on the message, so
// the header pointer taken from dw1 is valid only in the cases that use it.
LRESULT Compressor::Message(UINT msg, DWORD_PTR dw1, DWORD_PTR dw2)
{
    const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(dw1);
    if (m_queryOnly && msg != ICM_GETINFO)
        return ICERR_UNSUPPORTED;
    switch (msg) {
    case ICM_GETINFO: {
        if (dw1 == 0)
            return sizeof(ICINFO);
        ICINFO info;
        FillInfo(m_row, info);
        // Copies no more than the caller's dw2 bytes, so a short buffer gets the leading fields
        // only.
        const DWORD count = std::min<DWORD>(static_cast<DWORD>(dw2), sizeof info);
        std::memcpy(reinterpret_cast<void*>(dw1), &info, count);
        return count;
    }
    case ICM_GETDEFAULTKEYFRAMERATE:
        if (dw1 != 0)
            *reinterpret_cast<DWORD*>(dw1) = m_row.defaultKeyFrameRate;
        return ICERR_OK;
    case ICM_GETDEFAULTQUALITY:
        if (dw1 != 0)
            *reinterpret_cast<DWORD*>(dw1) = m_row.defaultQuality;
        return ICERR_OK;
    case ICM_GETQUALITY:
        if (dw1 != 0)
            *reinterpret_cast<DWORD*>(dw1) = m_quality == ICQUALITY_DEFAULT ? m_row.defaultQuality : m_quality;
        return ICERR_OK;
    case ICM_SETQUALITY:
        // Read at the next BEGIN; an encoder already open keeps its quantiser.
        m_quality = static_cast<DWORD>(dw1);
        return ICERR_OK;
    // No compressor here has a dialog: the query form and the dialog form
    // both say so.
    case ICM_CONFIGURE:
    case ICM_ABOUT:
        return ICERR_UNSUPPORTED;
    // No state block: the size is 0, and a state of 0 bytes is taken.
    case ICM_GETSTATE:
        return 0;
    case ICM_SETSTATE:
        return 0;
    case ICM_COMPRESS_QUERY:
        return Query(in, reinterpret_cast<const BITMAPINFOHEADER*>(dw2));
    case ICM_COMPRESS_GET_FORMAT:
        return GetFormat(in, reinterpret_cast<BITMAPINFOHEADER*>(dw2));
    case ICM_COMPRESS_GET_SIZE: {
        const LONG width = in != nullptr ? in->biWidth : m_width;
        const LONG height = in != nullptr ? std::abs(in->biHeight) : m_height;
        // Four bytes per pixel plus 65536 spare: 320 x 240 gives 307200 + 65536 = 372736. The cast
        // comes first so that the product is formed as an LRESULT.
        return static_cast<LRESULT>(width) * height * 4 + 65536;
    }
    case ICM_COMPRESS_FRAMES_INFO: {
        const auto* frames = reinterpret_cast<const ICCOMPRESSFRAMES*>(dw1);
        if (frames == nullptr)
            return ICERR_BADPARAM;
        // A negative quality, such as -1, asks for the default.
        m_quality = frames->lQuality < 0 ? ICQUALITY_DEFAULT : static_cast<DWORD>(frames->lQuality);
        m_keyRate = frames->lKeyRate > 0 ? static_cast<DWORD>(frames->lKeyRate) : 0;
        m_keyRateGiven = true;
        m_dataRate = std::max<LONG>(frames->lDataRate, 0);
        // Taken only as a pair; if either is 0, the earlier rate stays.
        if (frames->dwRate != 0 && frames->dwScale != 0) {
            m_rate = frames->dwRate;
            m_scale = frames->dwScale;
        }
        return ICERR_OK;
    }
    case ICM_COMPRESS_BEGIN:
        return Begin(in, reinterpret_cast<const BITMAPINFOHEADER*>(dw2));
    case ICM_COMPRESS:
        if (dw1 == 0)
            return ICERR_BADPARAM;
        return Compress(*reinterpret_cast<const ICCOMPRESS*>(dw1));
    case ICM_COMPRESS_END:
        // The stored settings survive, so another BEGIN reuses them.
        m_encoder.reset();
        return ICERR_OK;
    default:
        return ICERR_UNSUPPORTED;
    }
}

win::HandleTable<Compressor> g_open{win::HandleKind::Compressor};

} // namespace

std::span<const CompressorRow> StandardCompressors() { return kStandardCompressors; }

// Stores the view only: the caller keeps the rows alive until they are replaced and the
// compressors opened from them are gone.
void OverrideCompressors(std::span<const CompressorRow> rows)
{
    std::lock_guard lock(g_lock);
    g_rows = rows;
}

void RestoreCompressors()
{
    std::lock_guard lock(g_lock);
    g_rows = kStandardCompressors;
}

} // namespace vfw

// Looks a compressor up without opening it. Counting fccHandler up from 0 until the answer is
// FALSE lists the installed ones; decoders known only to FFmpeg don't appear.
BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* info)
{
    const vfw::CompressorRow* row = vfw::FindRow(fccType, fccHandler);
    if (row == nullptr || info == nullptr)
        return FALSE;
    vfw::FillInfo(*row, *info);
    return TRUE;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode)
{
    if (mode != ICMODE_QUERY && mode != ICMODE_COMPRESS && mode != ICMODE_FASTCOMPRESS)
        return nullptr;
    // A compressor row wins in query mode too, so such a handle takes every message a
    // compress-mode handle does.
    const vfw::CompressorRow* row = vfw::FindRow(fccType, fccHandler);
    if (row != nullptr)
        return vfw::g_open.Add<HIC>(std::make_shared<vfw::Compressor>(*row));
    // Query mode also names a code only a decoder knows (a file's codec,
    // say); the enumeration by index stays the compressor table.
    const AVCodec* decoder = mode == ICMODE_QUERY ? vfw::FindRiffDecoder(fccType, fccHandler) : nullptr;
    if (decoder == nullptr)
        return nullptr;
    // Keeps the code as the caller wrote it, and ICM_GETINFO reports it back.
    return vfw::g_open.Add<HIC>(std::make_shared<vfw::Compressor>(fccHandler, *decoder));
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD cb)
{
    if (info == nullptr)
        return 0;
    return ICSendMessage(hic, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(info), cb);
}

LRESULT ICClose(HIC hic)
{
    return vfw::g_open.Remove(hic) ? ICERR_OK : ICERR_BADHANDLE;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2)
{
    // This shared_ptr keeps the compressor alive until the message is done, even if ICClose
    // removes the handle meanwhile.
    const std::shared_ptr<vfw::Compressor> compressor = vfw::g_open.Find(hic);
    if (!compressor)
        return ICERR_BADHANDLE;
    return compressor->Message(msg, dw1, dw2);
}

// Packs the arguments into a request on the stack, which is enough because the message is handled
// before this returns. Error codes are negative, so in the DWORD result they show up as large
// values.
DWORD ICCompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiOutput, LPVOID lpData, LPBITMAPINFOHEADER lpbiInput,
                 LPVOID lpBits, DWORD* lpckid, DWORD* lpdwFlags, LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality,
                 LPBITMAPINFOHEADER lpbiPrev, LPVOID lpPrev)
{
    ICCOMPRESS request{dwFlags,   lpbiOutput, lpData,      lpbiInput,  lpBits,   lpckid, lpdwFlags,
                       lFrameNum, dwFrameSize, dwQuality, lpbiPrev, lpPrev};
    return static_cast<DWORD>(ICSendMessage(hic, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&request), sizeof request));
}
