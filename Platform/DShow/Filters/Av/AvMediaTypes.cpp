/*
 * Translates in both directions between FFmpeg stream descriptions and DirectShow media types.
 * MediaTypeForStream chooses a type by container flavour and codec and has VideoInfoType,
 * MpegVideoType or WaveType fill the format block; CodecForMediaType reads a type back into
 * AVCodecParameters. Codec private data travels directly behind the format structure, its length
 * given by biSize, cbSize or cbSequenceHeader, so writer and reader have to agree on that layout.
 * The directions are not exact mirrors: raw video, for one, gets a type but is not mapped back.
 */
#include "Platform/DShow/Filters/Av/AvMediaTypes.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dshow {
namespace {

constexpr WORD kWaveFormatMpeg = 0x50;
constexpr WORD kWaveFormatMp3 = 0x55;
constexpr WORD kWaveFormatAc3 = 0x2000;
constexpr WORD kWaveFormatFloat = 3;
// Inclusive limit on width and height, applied both when a type is made and when one is read. It
// also keeps size arithmetic within an int: 4096 * 4096 pixels of 32 bits are 67108864 bytes.
constexpr int kMaxDimension = 4096;

DWORD Tag(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, as in biCompression: 'd', 'v', 's', 'd' gives
    // 0x64737664. The casts through BYTE keep a negative char from spreading sign bits over the
    // other characters.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

bool IsFourccSubtype(const GUID& subtype)
{
    // Subtypes made from a code differ only in Data1, so the comparison starts at Data2 and covers
    // the remaining 12 bytes.
    static const GUID base = FourccSubtype(0);
    return std::memcmp(&subtype.Data2, &base.Data2, sizeof(GUID) - sizeof(DWORD)) == 0;
}

// A picture size a file may name: damaged headers name any.
bool SaneSize(const AVCodecParameters& codec)
{
    return codec.width > 0 && codec.height > 0 && codec.width <= kMaxDimension && codec.height <= kMaxDimension;
}

REFERENCE_TIME FrameDuration(const AVStream& stream)
{
    // Prefers the average rate and falls back to r_frame_rate when it is unknown; 0 means neither
    // is usable. A rate of 30000/1001 gives 10000000 * 1001 / 30000, rounded to 333667 units of
    // 100 ns.
    AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return av_rescale(UNITS, rate.den, rate.num);
}

// Expects a zeroed header, since biSizeImage and the remaining fields are left alone. biSize
// includes the extra bytes that follow: 10 bytes of extradata make it 40 + 10 = 50, which is how a
// reader finds their length.
void FillBitmap(BITMAPINFOHEADER& bitmap, const AVCodecParameters& codec, DWORD compression, DWORD extra)
{
    bitmap.biSize = sizeof(BITMAPINFOHEADER) + extra;
    bitmap.biWidth = codec.width;
    bitmap.biHeight = codec.height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = static_cast<WORD>(codec.bits_per_coded_sample > 0 ? codec.bits_per_coded_sample : 24);
    bitmap.biCompression = compression;
}

bool VideoInfoType(const AVStream& stream, CMediaType& type, const GUID& major, const GUID& subtype,
                   DWORD compression, bool withExtradata)
{
    const AVCodecParameters& codec = *stream.codecpar;
    if (!SaneSize(codec))
        return false;
    DWORD extra = withExtradata && codec.extradata ? static_cast<DWORD>(codec.extradata_size) : 0;
    // Header and extradata share one block, because a media type carries a single format buffer.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + extra));
    if (!info)
        return false;
    std::memset(info, 0, sizeof(VIDEOINFOHEADER) + extra);
    info->AvgTimePerFrame = FrameDuration(stream);
    info->dwBitRate = static_cast<DWORD>(codec.bit_rate);
    FillBitmap(info->bmiHeader, codec, compression, extra);
    if (codec.codec_id == AV_CODEC_ID_DVVIDEO)
        info->bmiHeader.biSizeImage = codec.height > 480 ? 144000 : 120000;
    if (extra)
        std::memcpy(reinterpret_cast<BYTE*>(info) + sizeof(VIDEOINFOHEADER), codec.extradata, extra);
    type.SetType(&major);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    // False for the codecs whose frames each stand alone, so that every sample counts as a sync
    // point.
    type.SetTemporalCompression(codec.codec_id != AV_CODEC_ID_DVVIDEO && codec.codec_id != AV_CODEC_ID_MJPEG &&
                                codec.codec_id != AV_CODEC_ID_RAWVIDEO);
    if (info->bmiHeader.biSizeImage)
        type.SetSampleSize(info->bmiHeader.biSizeImage);
    else
        type.SetVariableSize();
    return true;
}

bool MpegVideoType(const AVStream& stream, CMediaType& type, bool mpeg2)
{
    const AVCodecParameters& codec = *stream.codecpar;
    if (!SaneSize(codec))
        return false;
    // For MPEG video the extradata is the sequence header, which both structures carry in their
    // trailing array.
    DWORD header = codec.extradata ? static_cast<DWORD>(codec.extradata_size) : 0;
    if (!mpeg2) {
        // Measured with offsetof because the structure ends in a one-element placeholder array;
        // sizeof would count that element and its padding as well. The MPEG-2 branch does the
        // same.
        ULONG size = offsetof(MPEG1VIDEOINFO, bSequenceHeader) + header;
        auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(type.AllocFormatBuffer(size));
        if (!info)
            return false;
        std::memset(info, 0, size);
        info->hdr.AvgTimePerFrame = FrameDuration(stream);
        info->hdr.dwBitRate = static_cast<DWORD>(codec.bit_rate);
        FillBitmap(info->hdr.bmiHeader, codec, 0, 0);
        info->cbSequenceHeader = header;
        if (header)
            std::memcpy(info->bSequenceHeader, codec.extradata, header);
        type.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
        type.SetFormatType(&FORMAT_MPEGVideo);
    } else {
        ULONG size = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + header;
        auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(type.AllocFormatBuffer(size));
        if (!info)
            return false;
        std::memset(info, 0, size);
        info->hdr.AvgTimePerFrame = FrameDuration(stream);
        info->hdr.dwBitRate = static_cast<DWORD>(codec.bit_rate);
        info->hdr.dwPictAspectRatioX = 4;
        info->hdr.dwPictAspectRatioY = 3;
        FillBitmap(info->hdr.bmiHeader, codec, 0, 0);
        info->cbSequenceHeader = header;
        if (header)
            std::memcpy(info->dwSequenceHeader, codec.extradata, header);
        type.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
        type.SetFormatType(&FORMAT_MPEG2Video);
    }
    type.SetType(&MEDIATYPE_Video);
    type.SetTemporalCompression(TRUE);
    // Compressed pictures differ in length, so no fixed sample size can be promised.
    type.SetVariableSize();
    return true;
}

WORD WaveTagOf(const AVCodecParameters& codec)
{
    // For these codecs the wave tag follows from the codec id, whatever code the container used.
    switch (codec.codec_id) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
        return WAVE_FORMAT_PCM;
    case AV_CODEC_ID_PCM_F32LE:
        return kWaveFormatFloat;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
        return kWaveFormatMpeg;
    case AV_CODEC_ID_MP3:
        return kWaveFormatMp3;
    case AV_CODEC_ID_AC3:
        return kWaveFormatAc3;
    default:
        break;
    }
    // A larger value is a four-character code, as QuickTime uses, and does not fit the 16-bit
    // wFormatTag. The RIFF table is asked instead; it yields 0 for a codec it does not know, and
    // WaveType then refuses the stream.
    if (codec.codec_tag && codec.codec_tag <= 0xFFFF)
        return static_cast<WORD>(codec.codec_tag);
    const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return static_cast<WORD>(av_codec_get_tag(tables, codec.codec_id));
}

bool WaveType(const AVStream& stream, CMediaType& type, const GUID& major, const GUID* subtype)
{
    const AVCodecParameters& codec = *stream.codecpar;
    int channels = codec.ch_layout.nb_channels;
    if (codec.sample_rate <= 0 || channels <= 0)
        return false;
    WORD tag = WaveTagOf(codec);
    if (tag == 0)
        return false;
    // Plain PCM is fully described by the header, so its extradata is left out.
    DWORD extra = codec.extradata && tag != WAVE_FORMAT_PCM ? static_cast<DWORD>(codec.extradata_size) : 0;
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX) + extra));
    if (!format)
        return false;
    std::memset(format, 0, sizeof(WAVEFORMATEX) + extra);
    format->wFormatTag = tag;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = static_cast<DWORD>(codec.sample_rate);
    int bits = codec.bits_per_coded_sample;
    if (tag == WAVE_FORMAT_PCM || tag == kWaveFormatFloat) {
        format->wBitsPerSample = static_cast<WORD>(bits > 0 ? bits : 16);
        // Bytes for one sample of all channels: 6 channels of 24 bits give 144 / 8 = 18, and at
        // 48000 Hz that is 864000 bytes a second.
        format->nBlockAlign = static_cast<WORD>(channels * format->wBitsPerSample / 8);
        format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
        type.SetSampleSize(format->nBlockAlign);
    } else {
        format->wBitsPerSample = static_cast<WORD>(bits > 0 ? bits : 0);
        // Never 0, since readers may divide by the block size; 1 stands for a stream without fixed
        // blocks.
        format->nBlockAlign = static_cast<WORD>(codec.block_align > 0 ? codec.block_align : 1);
        format->nAvgBytesPerSec = static_cast<DWORD>(codec.bit_rate / 8);
        type.SetVariableSize();
    }
    format->cbSize = static_cast<WORD>(extra);
    if (extra)
        std::memcpy(reinterpret_cast<BYTE*>(format) + sizeof(WAVEFORMATEX), codec.extradata, extra);
    // The caller's subtype wins. Otherwise the wave tag itself becomes Data1 of the subtype, as
    // DirectShow does for formats without a GUID of their own.
    GUID chosen = subtype ? *subtype : tag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : FourccSubtype(tag);
    type.SetType(&major);
    type.SetSubtype(&chosen);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    return true;
}

// The ICM code of the stream's codec: its own code in an AVI, the AVI
// code of the codec for a QuickTime stream (whose codes are QuickTime's).
DWORD VideoTagOf(const AVCodecParameters& codec, StreamFlavour flavour)
{
    if (flavour == StreamFlavour::QuickTime) {
        const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), nullptr};
        // When the table has no code for the codec, the stream's own tag is used after all.
        if (unsigned tag = av_codec_get_tag(tables, codec.codec_id))
            return tag;
    }
    if (codec.codec_tag)
        return codec.codec_tag;
    if (codec.codec_id == AV_CODEC_ID_DVVIDEO)
        return Tag('d', 'v', 's', 'd');
    const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_tag(tables, codec.codec_id);
}

} // namespace

GUID FourccSubtype(DWORD code)
{
    // MEDIASUBTYPE_PCM already has the common tail of such GUIDs, with wave tag 1 in Data1, so
    // replacing Data1 is enough. This serves four-character video codes and wave tags alike.
    GUID guid = MEDIASUBTYPE_PCM;
    guid.Data1 = code;
    return guid;
}

// Rounds to the nearest 100 ns: 3003 ticks of 1/90000 s become 333667. AV_NOPTS_VALUE gets no
// special treatment, so callers have to sort it out first.
REFERENCE_TIME ToReferenceTime(int64_t value, AVRational base) { return av_rescale_q(value, base, {1, UNITS}); }

// Returns false when the stream has no type to offer; the contents of type are then not meant to
// be used, as a format block may already have been allocated.
bool MediaTypeForStream(const AVStream& stream, StreamFlavour flavour, CMediaType& type)
{
    const AVCodecParameters& codec = *stream.codecpar;
    type.InitMediaType();
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        // An attached picture is cover art, a single still that FFmpeg presents as a video stream,
        // and not something to play.
        if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
            return false;
        // In these two flavours no video but MPEG-1 and MPEG-2 is offered. Audio streams skip this
        // block and are handled further down.
        if (flavour == StreamFlavour::Mpeg1 || flavour == StreamFlavour::Mpeg2) {
            if (codec.codec_id == AV_CODEC_ID_MPEG1VIDEO)
                return MpegVideoType(stream, type, false);
            if (codec.codec_id == AV_CODEC_ID_MPEG2VIDEO)
                return MpegVideoType(stream, type, true);
            return false;
        }
        if (flavour == StreamFlavour::Wave)
            return false;
        DWORD tag = VideoTagOf(codec, flavour);
        // Here the subtype says just that this is ASF video, so the codec is known from
        // biCompression alone; a stream without a code is refused.
        if (flavour == StreamFlavour::Asf)
            return tag && VideoInfoType(stream, type, MEDIATYPE_AsfStream, MEDIASUBTYPE_AsfVideoStream, tag, true);
        // Uncompressed RGB. Raw video with any other code, such as a YUV layout, goes on to the
        // general case below, where the code becomes the subtype.
        if (codec.codec_id == AV_CODEC_ID_RAWVIDEO && (tag == 0 || tag == Tag('D', 'I', 'B', ' '))) {
            int bits = codec.bits_per_coded_sample;
            if (bits != 24 && bits != 32)
                return false;
            if (!VideoInfoType(stream, type, MEDIATYPE_Video, bits == 24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32,
                               0, false))
                return false;
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
            // Rows of a DIB are padded to a multiple of 4 bytes: 638 pixels of 24 bits take 1914
            // bytes and are stored in 1916. This replaces the variable size that VideoInfoType
            // set.
            info->bmiHeader.biSizeImage = static_cast<DWORD>(((codec.width * bits / 8 + 3) & ~3) * codec.height);
            type.SetSampleSize(info->bmiHeader.biSizeImage);
            return true;
        }
        if (!tag)
            return false;
        // DV is described completely by its frames, so its extradata is not attached.
        return VideoInfoType(stream, type, MEDIATYPE_Video, FourccSubtype(tag), tag,
                             codec.codec_id != AV_CODEC_ID_DVVIDEO);
    }
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        if (flavour == StreamFlavour::Asf)
            return WaveType(stream, type, MEDIATYPE_AsfStream, &MEDIASUBTYPE_AsfAudioStream);
        if (codec.codec_id == AV_CODEC_ID_MP1 || codec.codec_id == AV_CODEC_ID_MP2)
            return WaveType(stream, type, MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload);
        if (codec.codec_id == AV_CODEC_ID_MP3)
            return WaveType(stream, type, MEDIATYPE_Audio, &MEDIASUBTYPE_MPEGLAYER3);
        if (codec.codec_id == AV_CODEC_ID_AC3)
            return WaveType(stream, type, MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3);
        return WaveType(stream, type, MEDIATYPE_Audio, nullptr);
    }
    return false;
}

// Returns a pointer into the type's own format block, valid until that block is replaced or freed,
// or null for other formats and blocks that are too short. The casts work because the MPEG-1
// structure begins with a VIDEOINFOHEADER and the MPEG-2 one with a VIDEOINFOHEADER2.
const BITMAPINFOHEADER* BitmapHeaderOf(const CMediaType& type)
{
    const GUID& format = *type.FormatType();
    if ((format == FORMAT_VideoInfo || format == FORMAT_MPEGVideo) && type.FormatLength() >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader;
    if ((format == FORMAT_VideoInfo2 || format == FORMAT_MPEG2Video) &&
        type.FormatLength() >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format())->bmiHeader;
    return nullptr;
}

REFERENCE_TIME FrameDurationOf(const CMediaType& type)
{
    // Also serves as the length check for the cast below.
    if (!BitmapHeaderOf(type))
        return 0;
    // AvgTimePerFrame sits at the same offset in every video format block.
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->AvgTimePerFrame;
}

// Fills the parameters for a decoder, or returns false for a type it cannot map. The parameters
// should arrive without extradata, since an existing pointer would be overwritten and not freed.
// After a failed extradata allocation some fields are already set, so a false result means
// discarding them.
bool CodecForMediaType(const CMediaType& type, AVCodecParameters& parameters)
{
    const GUID& major = *type.Type();
    const GUID& subtype = *type.Subtype();
    bool video = major == MEDIATYPE_Video || (major == MEDIATYPE_AsfStream && subtype == MEDIASUBTYPE_AsfVideoStream);
    bool audio = major == MEDIATYPE_Audio || (major == MEDIATYPE_AsfStream && subtype == MEDIASUBTYPE_AsfAudioStream);
    if (video) {
        const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(type);
        if (!bitmap || bitmap->biWidth <= 0 || bitmap->biWidth > kMaxDimension || bitmap->biHeight == 0 ||
            std::abs(bitmap->biHeight) > kMaxDimension)
            return false;
        AVCodecID id = AV_CODEC_ID_NONE;
        const BYTE* extra = nullptr;
        size_t extraSize = 0;
        if (subtype == MEDIASUBTYPE_MPEG1Payload || subtype == MEDIASUBTYPE_MPEG1Packet ||
            subtype == MEDIASUBTYPE_MPEG1Video) {
            id = AV_CODEC_ID_MPEG1VIDEO;
        } else if (subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
            id = AV_CODEC_ID_MPEG2VIDEO;
        } else if (subtype == MEDIASUBTYPE_dvsd || subtype == MEDIASUBTYPE_DVSD || subtype == MEDIASUBTYPE_dvsl ||
                   subtype == MEDIASUBTYPE_dvhd) {
            id = AV_CODEC_ID_DVVIDEO;
        } else if (subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_dmb1) {
            id = AV_CODEC_ID_MJPEG;
        } else if (IsFourccSubtype(subtype) || major == MEDIATYPE_AsfStream) {
            // Looked up by biCompression and not by the subtype, because an ASF subtype does not
            // name the codec. The RIFF table comes first and the QuickTime one catches codes
            // missing from it.
            const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
            id = av_codec_get_id(tables, bitmap->biCompression);
            if (bitmap->biSize > sizeof(BITMAPINFOHEADER) &&
                type.FormatLength() >= sizeof(VIDEOINFOHEADER) - sizeof(BITMAPINFOHEADER) + bitmap->biSize) {
                extra = reinterpret_cast<const BYTE*>(bitmap) + sizeof(BITMAPINFOHEADER);
                extraSize = bitmap->biSize - sizeof(BITMAPINFOHEADER);
            }
        }
        // Raw video is refused along with unknown codes: there is nothing to decode.
        if (id == AV_CODEC_ID_NONE || id == AV_CODEC_ID_RAWVIDEO)
            return false;
        parameters.codec_type = AVMEDIA_TYPE_VIDEO;
        parameters.codec_id = id;
        parameters.codec_tag = bitmap->biCompression;
        parameters.width = bitmap->biWidth;
        // A negative height marks rows stored from the top down; the decoder wants the plain size.
        parameters.height = std::abs(bitmap->biHeight);
        if (extraSize) {
            // FFmpeg's readers may run past the end of extradata, so it needs zeroed padding, and
            // it has to come from av_malloc's family because avcodec_parameters_free releases it.
            parameters.extradata = static_cast<uint8_t*>(av_mallocz(extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!parameters.extradata)
                return false;
            std::memcpy(parameters.extradata, extra, extraSize);
            parameters.extradata_size = static_cast<int>(extraSize);
        }
        return true;
    }
    if (audio) {
        if (*type.FormatType() != FORMAT_WaveFormatEx || type.FormatLength() < sizeof(WAVEFORMAT))
            return false;
        WAVEFORMATEX format{};
        // Older, shorter headers are accepted: fields they lack stay 0. A 16-byte block still
        // supplies wBitsPerSample but has no cbSize, so that is cleared below.
        std::memcpy(&format, type.Format(), std::min<size_t>(type.FormatLength(), sizeof format));
        if (type.FormatLength() < sizeof(WAVEFORMATEX))
            format.cbSize = 0;
        // Limits what a damaged header can ask for: 1 to 8 channels and 1 to 192000 Hz.
        if (format.nChannels == 0 || format.nChannels > 8 || format.nSamplesPerSec == 0 ||
            format.nSamplesPerSec > 192000)
            return false;
        AVCodecID id = AV_CODEC_ID_NONE;
        // Subtype or wave tag is enough to recognise the compressed formats, which matters for
        // ASF, where the subtype does not name the codec.
        if (subtype == MEDIASUBTYPE_MPEG1AudioPayload || subtype == MEDIASUBTYPE_MPEG1Packet ||
            subtype == MEDIASUBTYPE_MPEG1Audio || format.wFormatTag == kWaveFormatMpeg)
            id = AV_CODEC_ID_MP2;
        else if (subtype == MEDIASUBTYPE_MPEGLAYER3 || format.wFormatTag == kWaveFormatMp3)
            id = AV_CODEC_ID_MP3;
        else if (subtype == MEDIASUBTYPE_DOLBY_AC3 || format.wFormatTag == kWaveFormatAc3)
            id = AV_CODEC_ID_AC3;
        else if (format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 24)
            id = AV_CODEC_ID_PCM_S24LE;
        else if (format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 32)
            id = AV_CODEC_ID_PCM_S32LE;
        else if (format.wFormatTag == kWaveFormatFloat)
            id = format.wBitsPerSample == 64 ? AV_CODEC_ID_PCM_F64LE
                 : format.wBitsPerSample == 32 ? AV_CODEC_ID_PCM_F32LE
                                               : AV_CODEC_ID_NONE;
        else if (format.wFormatTag != WAVE_FORMAT_PCM) {
            const AVCodecTag* tables[] = {avformat_get_riff_audio_tags(), nullptr};
            id = av_codec_get_id(tables, format.wFormatTag);
        }
        // Ends here for tags missing from the table, for float that is neither 32 nor 64 bits, and
        // for PCM of widths other than 24 and 32, 8 and 16 bits included.
        if (id == AV_CODEC_ID_NONE)
            return false;
        parameters.codec_type = AVMEDIA_TYPE_AUDIO;
        parameters.codec_id = id;
        parameters.codec_tag = format.wFormatTag;
        parameters.sample_rate = static_cast<int>(format.nSamplesPerSec);
        // The header gives just a channel count, so FFmpeg's usual layout for that count is
        // assumed.
        av_channel_layout_default(&parameters.ch_layout, format.nChannels);
        parameters.block_align = format.nBlockAlign;
        // Widened before the multiplication, which could overflow 32 bits.
        parameters.bit_rate = static_cast<int64_t>(format.nAvgBytesPerSec) * 8;
        parameters.bits_per_coded_sample = format.wBitsPerSample;
        // Takes the smaller of what cbSize claims and what the block really holds: cbSize 12 in a
        // 24-byte block leaves 24 - 18 = 6. The inner minimum stops the unsigned subtraction from
        // wrapping when the block is shorter than the header.
        size_t extraSize = std::min<size_t>(format.cbSize, type.FormatLength() - std::min<size_t>(
                                                                                     type.FormatLength(),
                                                                                     sizeof(WAVEFORMATEX)));
        // Bytes behind the header of an MPEG audio type are not handed to the decoder as
        // extradata.
        if (extraSize && id != AV_CODEC_ID_MP2 && id != AV_CODEC_ID_MP3) {
            parameters.extradata = static_cast<uint8_t*>(av_mallocz(extraSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!parameters.extradata)
                return false;
            std::memcpy(parameters.extradata, type.Format() + sizeof(WAVEFORMATEX), extraSize);
            parameters.extradata_size = static_cast<int>(extraSize);
        }
        return true;
    }
    return false;
}

void MakePcmType(CMediaType& type, int sampleRate, int channels, int bits)
{
    type.InitMediaType();
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    std::memset(format, 0, sizeof(WAVEFORMATEX));
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format->wBitsPerSample = static_cast<WORD>(bits);
    // For 2 channels of 16 bits at 44100 Hz a block is 2 * 16 / 8 = 4 bytes and the rate 176400
    // bytes a second.
    format->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetSampleSize(format->nBlockAlign);
}

// Gives the clockwise quarter turns, 0 to 3, that bring the picture upright. A missing or short
// matrix, a mirrored one or an angle off the quarters gives 0, so the picture is then shown as
// stored.
int QuarterTurnsOf(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < 9 * sizeof(int32_t))
        return 0;
    int32_t matrix[9];
    // Copied because the side data is a byte buffer with no promise of alignment for int32_t.
    std::memcpy(matrix, data, sizeof matrix);
    // A matrix that mirrors has a negative determinant: only turns are
    // applied.
    const double determinant = static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3];
    if (determinant <= 0)
        return 0;
    // The matrix's angle is counter-clockwise; the pictures are turned the
    // other way to stand upright.
    const double degrees = -av_display_rotation_get(matrix);
    // FFmpeg returns NaN for a matrix that has no angle, and rounding NaN would give an arbitrary
    // number.
    if (std::isnan(degrees))
        return 0;
    const double quarters = degrees / 90.0;
    const long turns = std::lround(quarters);
    // Allows 0.01 of a quarter, or 0.9 degrees, for rounding in the fixed-point matrix: 89.5
    // degrees counts as one turn, 45 as none.
    if (std::abs(quarters - static_cast<double>(turns)) > 0.01)
        return 0;
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: -1 becomes 3, and 2 stays 2.
    return static_cast<int>(((turns % 4) + 4) % 4);
}

} // namespace dshow
