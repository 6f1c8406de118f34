/*
 * Converts wave audio to 8-bit or 16-bit PCM behind the acmStream functions, using FFmpeg's
 * decoders and resampler. acmStreamOpen checks both formats and puts a Stream into a handle table,
 * where the other stream calls find it. Convert sends source bytes through a decoder if the format
 * needs one, then through the resampler into a pending buffer, and copies out what fits the
 * caller's buffer. A header must be prepared before it is converted, and the end flag on the last
 * call brings out what the resampler still holds. acmFormatSuggest needs no stream.
 */
#include "Platform/Vfw/Acm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Win/Kernel/HandleTable.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vfw {

namespace {

struct Decodable {
    WORD tag;
    AVCodecID codec;
};

// PCM is absent because PcmSampleFormat and SourceDecoderOf deal with it by bit depth. The float
// entry serves 32-bit samples, as SourceDecoderOf picks out 64-bit ones before it looks here.
constexpr Decodable kDecodable[] = {
    {WAVE_FORMAT_ADPCM, AV_CODEC_ID_ADPCM_MS},        {WAVE_FORMAT_IMA_ADPCM, AV_CODEC_ID_ADPCM_IMA_WAV},
    {WAVE_FORMAT_ALAW, AV_CODEC_ID_PCM_ALAW},         {WAVE_FORMAT_MULAW, AV_CODEC_ID_PCM_MULAW},
    {WAVE_FORMAT_MPEGLAYER3, AV_CODEC_ID_MP3},        {WAVE_FORMAT_MPEG, AV_CODEC_ID_MP2},
    {WAVE_FORMAT_IEEE_FLOAT, AV_CODEC_ID_PCM_F32LE},
};

AVCodecID DecoderOf(WORD tag)
{
    for (const Decodable& entry : kDecodable)
        if (entry.tag == tag)
            return entry.codec;
    return AV_CODEC_ID_NONE;
}

// The decoder of a source that is not read as it is: packed 24-bit PCM and
// 64-bit float have no sample format of the resampler's, so their decoders
// unpack them; any other tag its own decoder.
AVCodecID SourceDecoderOf(const WAVEFORMATEX& format)
{
    // Open comes here with PCM only when PcmSampleFormat has refused the depth. Of those only 24
    // bits can be decoded; 12 bits, say, end in ACMERR_NOTPOSSIBLE.
    if (format.wFormatTag == WAVE_FORMAT_PCM)
        return format.wBitsPerSample == 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_NONE;
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 64)
        return AV_CODEC_ID_PCM_F64LE;
    return DecoderOf(format.wFormatTag);
}

// Tells whether the resampler can take the samples as they lie in memory. On false, sampleFormat
// is left unchanged.
bool PcmSampleFormat(const WAVEFORMATEX& format, AVSampleFormat& sampleFormat)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.wBitsPerSample == 8)
        sampleFormat = AV_SAMPLE_FMT_U8;
    else if (format.wBitsPerSample == 16)
        sampleFormat = AV_SAMPLE_FMT_S16;
    else if (format.wBitsPerSample == 32)
        sampleFormat = AV_SAMPLE_FMT_S32;
    else
        return false;
    return true;
}

// Besides turning away absurd formats, these limits keep the sample rate and block size from being
// zero, and both are used as divisors later on.
bool Plausible(const WAVEFORMATEX& format)
{
    return format.nChannels >= 1 && format.nChannels <= 8 && format.nSamplesPerSec >= 1000
           && format.nSamplesPerSec <= 384000 && format.nBlockAlign > 0;
}

// One conversion: a decoder when the source is not PCM, then the
// resampler into the destination's PCM, with output the caller's buffer
// had no room for kept for the next call.
class Stream {
public:
    MMRESULT Open(const WAVEFORMATEX& src, const BYTE* extra, const WAVEFORMATEX& dst);
    MMRESULT Convert(ACMSTREAMHEADER& header, DWORD flags);
    DWORD SourceToDestination(DWORD bytes) const;
    DWORD DestinationToSource(DWORD bytes) const;

private:
    double SourceFramesIn(DWORD bytes) const;
    bool Resample(const uint8_t* const* planes, int frames, AVSampleFormat format);
    bool DecodePacket(const uint8_t* data, int size);

    WAVEFORMATEX m_src{};
    WAVEFORMATEX m_dst{};
    // Set only for PCM that is read directly; decoded sound brings its format with each frame.
    AVSampleFormat m_srcFormat = AV_SAMPLE_FMT_NONE;
    AVSampleFormat m_dstFormat = AV_SAMPLE_FMT_NONE;
    av::CodecPtr m_decoder;
    // Present only for MP3 and MP2, and its presence selects the parsing branch in Convert.
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> m_parser{nullptr, av_parser_close};
    av::ResamplerPtr m_resampler;
    // The sample format m_resampler was built for; another one makes Resample build a new
    // resampler.
    AVSampleFormat m_resamplerInput = AV_SAMPLE_FMT_NONE;
    av::FramePtr m_frame{av_frame_alloc()};
    av::PacketPtr m_packet{av_packet_alloc()};
    std::vector<BYTE> m_pending;
};

// Checks the formats and opens the decoder if one is needed. The resampler is not made here,
// because the sample format of decoded sound is known only from its first frame.
MMRESULT Stream::Open(const WAVEFORMATEX& src, const BYTE* extra, const WAVEFORMATEX& dst)
{
    m_src = src;
    m_dst = dst;
    // 32-bit PCM is taken as a source but not as a destination.
    if (!Plausible(src) || !Plausible(dst) || !PcmSampleFormat(dst, m_dstFormat) || m_dstFormat == AV_SAMPLE_FMT_S32)
        return ACMERR_NOTPOSSIBLE;
    // Resample sizes its buffer by the destination's block size, so it must be the true one, 4 for
    // 16-bit stereo. A smaller value would let the resampler write past the end.
    if (dst.nBlockAlign != dst.nChannels * dst.wBitsPerSample / 8)
        return ACMERR_NOTPOSSIBLE;
    if (PcmSampleFormat(src, m_srcFormat)) {
        if (src.nBlockAlign != src.nChannels * src.wBitsPerSample / 8)
            return ACMERR_NOTPOSSIBLE;
        // Success without a decoder is what tells Convert and the size estimates to read the
        // source directly.
        return MMSYSERR_NOERROR;
    }
    const AVCodecID codec = SourceDecoderOf(src);
    if (codec == AV_CODEC_ID_NONE || !m_frame || !m_packet)
        return ACMERR_NOTPOSSIBLE;
    const int opened = av::OpenDecoder(codec, m_decoder, [&](AVCodecContext& context) {
        context.sample_rate = static_cast<int>(src.nSamplesPerSec);
        av_channel_layout_default(&context.ch_layout, src.nChannels);
        context.block_align = src.nBlockAlign;
        context.bits_per_coded_sample = src.wBitsPerSample;
        if (extra != nullptr && src.cbSize > 0) {
            // The codec context frees this memory itself, so it has to come from FFmpeg's
            // allocator, and decoders expect zeroed padding after the data.
            context.extradata = static_cast<uint8_t*>(av_mallocz(src.cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
            if (context.extradata != nullptr) {
                std::memcpy(context.extradata, extra, src.cbSize);
                context.extradata_size = src.cbSize;
            }
        }
    });
    if (opened < 0)
        return ACMERR_NOTPOSSIBLE;
    // Callers may cut an MPEG stream anywhere. The parser joins the pieces into whole frames and
    // keeps an incomplete one until the next call.
    if (codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2) {
        m_parser.reset(av_parser_init(codec));
        if (!m_parser)
            return ACMERR_NOTPOSSIBLE;
    }
    return MMSYSERR_NOERROR;
}

// Appends the converted frames to m_pending, building the resampler at the first use. Null planes
// with zero frames drain what the resampler has kept back.
bool Stream::Resample(const uint8_t* const* planes, int frames, AVSampleFormat format)
{
    if (!m_resampler || m_resamplerInput != format) {
        AVChannelLayout in{};
        AVChannelLayout out{};
        av_channel_layout_default(&in, m_src.nChannels);
        av_channel_layout_default(&out, m_dst.nChannels);
        SwrContext* made = nullptr;
        const int set = swr_alloc_set_opts2(&made, &out, m_dstFormat, static_cast<int>(m_dst.nSamplesPerSec), &in,
                                            format, static_cast<int>(m_src.nSamplesPerSec), 0, nullptr);
        // Takes ownership before the checks, so a failure on the next line frees the context.
        av::ResamplerPtr resampler(made);
        if (set < 0 || swr_init(resampler.get()) < 0)
            return false;
        m_resampler = std::move(resampler);
        m_resamplerInput = format;
    }
    // This is an upper bound that includes samples held from before. The buffer grows by that much
    // and is then cut to what was made: a bound of 1000 frames at 4 bytes adds 4000, and 980
    // frames made leave 3920.
    const int capacity = swr_get_out_samples(m_resampler.get(), frames);
    if (capacity < 0)
        return false;
    if (capacity == 0)
        return true;
    const std::size_t before = m_pending.size();
    m_pending.resize(before + static_cast<std::size_t>(capacity) * m_dst.nBlockAlign);
    // One plane is enough, since the destination formats Open accepts are interleaved.
    uint8_t* out[1] = {m_pending.data() + before};
    const int made = swr_convert(m_resampler.get(), out, capacity, const_cast<const uint8_t**>(planes), frames);
    // An error makes the count negative; max then restores the buffer to its earlier size.
    m_pending.resize(before + static_cast<std::size_t>(std::max(made, 0)) * m_dst.nBlockAlign);
    return made >= 0;
}

bool Stream::DecodePacket(const uint8_t* data, int size)
{
    av_packet_unref(m_packet.get());
    // The packet only borrows the caller's bytes. It carries no buffer reference, so FFmpeg copies
    // the data when the packet is sent.
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = size;
    // A damaged packet is skipped, as a player skips it; the stream goes on.
    if (avcodec_send_packet(m_decoder.get(), m_packet.get()) < 0)
        return true;
    // A packet can yield no frame, one or several, so this reads until the decoder has no more to
    // give.
    while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) >= 0) {
        const bool resampled = Resample(m_frame->extended_data, m_frame->nb_samples,
                                        static_cast<AVSampleFormat>(m_frame->format));
        // Comes before the check so that the frame is emptied on the failing way out too.
        av_frame_unref(m_frame.get());
        if (!resampled)
            return false;
    }
    return true;
}

// Takes one of three ways: PCM goes straight to the resampler, MPEG audio through the parser, and
// the rest to the decoder in pieces. All end in m_pending, from which the caller's buffer is
// filled.
MMRESULT Stream::Convert(ACMSTREAMHEADER& header, DWORD flags)
{
    DWORD usable = header.cbSrcLength;
    // With blocks of 256 bytes, 1000 bytes are cut to 768, and cbSrcLengthUsed tells the caller
    // so.
    if ((flags & ACM_STREAMCONVERTF_BLOCKALIGN) != 0)
        usable -= usable % m_src.nBlockAlign;
    const BYTE* source = header.pbSrc;
    // A null source is fine when there is nothing to read, so a call can serve just to drain the
    // stream or fetch pending output.
    if (usable > 0 && source == nullptr)
        return MMSYSERR_INVALPARAM;
    bool ok = true;
    if (!m_decoder) {
        const uint8_t* planes[1] = {source};
        const int frames = static_cast<int>(usable / m_src.nBlockAlign);
        // Direct PCM is cut to whole frames even without the flag: 10 bytes in blocks of 4 use 8.
        usable = static_cast<DWORD>(frames) * m_src.nBlockAlign;
        if (frames > 0)
            ok = Resample(planes, frames, m_srcFormat);
    } else if (m_parser) {
        DWORD at = 0;
        while (ok && at < usable) {
            uint8_t* packet = nullptr;
            int packetSize = 0;
            // Returns how many bytes it took, and sets a packet only when a frame is complete,
            // which may need bytes from several calls.
            const int used = av_parser_parse2(m_parser.get(), m_decoder.get(), &packet, &packetSize, source + at,
                                              static_cast<int>(usable - at), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            at += static_cast<DWORD>(used);
            if (packetSize > 0)
                ok = DecodePacket(packet, packetSize);
            // With no byte taken and no packet made, another round would be the same and the loop
            // would never end.
            if (used == 0 && packetSize == 0)
                break;
        }
    } else {
        // ADPCM decodes one block per packet; sample formats take whole
        // frames in pieces of about 4 KiB.
        const bool blocks = m_src.wFormatTag == WAVE_FORMAT_ADPCM || m_src.wFormatTag == WAVE_FORMAT_IMA_ADPCM;
        const DWORD align = m_src.nBlockAlign;
        // Blocks of 4 give pieces of 4096 bytes and blocks of 6 give 682 * 6 = 4092. A block
        // larger than 4096 still makes a piece of one block.
        const DWORD piece = blocks ? align : std::max<DWORD>(4096 / align, 1) * align;
        usable -= usable % align;
        for (DWORD at = 0; ok && at < usable; at += piece)
            ok = DecodePacket(source + at, static_cast<int>(std::min(piece, usable - at)));
    }
    // There is no resampler yet if nothing has been converted, and then nothing to drain.
    if (ok && (flags & ACM_STREAMCONVERTF_END) != 0 && m_resampler)
        ok = Resample(nullptr, 0, m_resamplerInput);
    // The header's lengths are not updated on this way out, and its done mark stays clear.
    if (!ok)
        return MMSYSERR_ERROR;
    // With 5000 bytes pending and room for 4096, the caller gets 4096 and the other 904 open the
    // next call's output.
    const DWORD copied = std::min<DWORD>(static_cast<DWORD>(m_pending.size()), header.cbDstLength);
    if (copied > 0) {
        if (header.pbDst == nullptr)
            return MMSYSERR_INVALPARAM;
        std::memcpy(header.pbDst, m_pending.data(), copied);
        m_pending.erase(m_pending.begin(), m_pending.begin() + copied);
    }
    // Source bytes count as used even if their sound is still pending, so the caller must not send
    // them again.
    header.cbSrcLengthUsed = usable;
    header.cbDstLengthUsed = copied;
    header.fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

// For a decoded source this is an estimate from the average byte rate: 4000 bytes at 16000 a
// second and 44100 Hz are 11025 frames. A byte rate of zero gives 0, which leaves
// SourceToDestination with its fixed margin.
double Stream::SourceFramesIn(DWORD bytes) const
{
    if (!m_decoder)
        return static_cast<double>(bytes / m_src.nBlockAlign);
    if (m_src.nAvgBytesPerSec == 0)
        return 0.0;
    return static_cast<double>(bytes) * m_src.nSamplesPerSec / m_src.nAvgBytesPerSec;
}

// From 44100 Hz 16-bit stereo to 22050 Hz 16-bit mono, 4000 bytes are 1000 frames, then 500, and
// with the margin 2804, which makes 5608 bytes plus what is pending.
DWORD Stream::SourceToDestination(DWORD bytes) const
{
    // Room for a frame of the decoder's own, the resampler's delay and the
    // output kept from earlier calls.
    const double frames = SourceFramesIn(bytes) * m_dst.nSamplesPerSec / m_src.nSamplesPerSec + 2304.0;
    const double total = frames * m_dst.nBlockAlign + static_cast<double>(m_pending.size());
    // The cap keeps the value within a DWORD; converting a larger double would be undefined.
    return static_cast<DWORD>(std::min(total, 4.0e9));
}

// The reverse estimate, without a margin. For the same pair of formats, 4000 bytes of output are
// 2000 frames, so 4000 source frames or 16000 bytes. Rounding down to whole blocks can give 0 for
// a small buffer.
DWORD Stream::DestinationToSource(DWORD bytes) const
{
    const double frames = static_cast<double>(bytes / m_dst.nBlockAlign) * m_src.nSamplesPerSec / m_dst.nSamplesPerSec;
    double sourceBytes;
    if (!m_decoder)
        sourceBytes = frames * m_src.nBlockAlign;
    else
        sourceBytes = frames * m_src.nAvgBytesPerSec / m_src.nSamplesPerSec;
    const DWORD aligned = static_cast<DWORD>(std::min(sourceBytes, 4.0e9));
    return aligned - aligned % m_src.nBlockAlign;
}

// Holds the streams from acmStreamOpen to acmStreamClose.
win::HandleTable<Stream> g_streams{win::HandleKind::AcmStream};

} // namespace

} // namespace vfw

// Suggests PCM for any source it accepts. The flags mark fields of dst that the caller has already
// filled in and that must be kept; the others follow the source.
MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD cbDst, DWORD flags)
{
    if (src == nullptr || dst == nullptr || cbDst < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    const bool tagFixed = (flags & ACM_FORMATSUGGESTF_WFORMATTAG) != 0;
    if (tagFixed && dst->wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    if (src->wFormatTag != WAVE_FORMAT_PCM && vfw::DecoderOf(src->wFormatTag) == AV_CODEC_ID_NONE)
        return ACMERR_NOTPOSSIBLE;
    if (!vfw::Plausible(*src))
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX suggestion{};
    suggestion.wFormatTag = WAVE_FORMAT_PCM;
    suggestion.nChannels = (flags & ACM_FORMATSUGGESTF_NCHANNELS) != 0 ? dst->nChannels : src->nChannels;
    suggestion.nSamplesPerSec =
        (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != 0 ? dst->nSamplesPerSec : src->nSamplesPerSec;
    // Without a fixed depth, 8-bit and 16-bit PCM keep theirs, while 24-bit PCM and compressed
    // sound get 16. So only a depth set by the caller can fail the check below.
    if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) != 0)
        suggestion.wBitsPerSample = dst->wBitsPerSample;
    else if (src->wFormatTag == WAVE_FORMAT_PCM && (src->wBitsPerSample == 8 || src->wBitsPerSample == 16))
        suggestion.wBitsPerSample = src->wBitsPerSample;
    else
        suggestion.wBitsPerSample = 16;
    if (suggestion.wBitsPerSample != 8 && suggestion.wBitsPerSample != 16)
        return ACMERR_NOTPOSSIBLE;
    suggestion.nBlockAlign = static_cast<WORD>(suggestion.nChannels * suggestion.wBitsPerSample / 8);
    suggestion.nAvgBytesPerSec = suggestion.nSamplesPerSec * suggestion.nBlockAlign;
    // A PCMWAVEFORMAT has no cbSize, so a caller with the smaller structure gets everything up to
    // that field.
    std::memcpy(dst, &suggestion, std::min<DWORD>(cbDst, sizeof suggestion));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       const WAVEFILTER* filter, DWORD_PTR, DWORD_PTR, DWORD flags)
{
    // Cleared first, so every failure below leaves the caller a null handle.
    if (phas != nullptr)
        *phas = nullptr;
    if (src == nullptr || dst == nullptr || filter != nullptr)
        return MMSYSERR_INVALPARAM;
    // Conversions run inside the acmStreamConvert call, so there is no asynchronous mode to offer.
    if ((flags & ACM_STREAMOPENF_ASYNC) != 0)
        return MMSYSERR_INVALFLAG;
    const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
    if (!query && phas == nullptr)
        return MMSYSERR_INVALPARAM;
    // A query goes through the same Open as a real request, decoder included, and then drops the
    // stream.
    auto stream = std::make_shared<vfw::Stream>();
    // Codec data follows the format structure directly, cbSize bytes long. For PCM that field
    // carries no meaning, so none is taken.
    const auto* extra = src->wFormatTag == WAVE_FORMAT_PCM ? nullptr : reinterpret_cast<const BYTE*>(src + 1);
    if (const MMRESULT opened = stream->Open(*src, extra, *dst); opened != MMSYSERR_NOERROR)
        return opened;
    if (query)
        return MMSYSERR_NOERROR;
    *phas = vfw::g_streams.Add<HACMSTREAM>(std::move(stream));
    return *phas ? MMSYSERR_NOERROR : MMSYSERR_NOMEM;
}

// The flag tells which side cbInput measures: with the destination flag the answer is a source
// size, otherwise the room needed for output.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD flags)
{
    const auto stream = vfw::g_streams.Find(has);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (pdwOutputBytes == nullptr)
        return MMSYSERR_INVALPARAM;
    *pdwOutputBytes = (flags & ACM_STREAMSIZEF_DESTINATION) != 0 ? stream->DestinationToSource(cbInput)
                                                                 : stream->SourceToDestination(cbInput);
    return MMSYSERR_NOERROR;
}

// Only marks the header. Since it assigns the status instead of adding to it, a done mark from
// earlier use goes away.
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* header, DWORD)
{
    if (!vfw::g_streams.Find(has))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* header, DWORD flags)
{
    const auto stream = vfw::g_streams.Find(has);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
        return ACMERR_UNPREPARED;
    // Cleared before converting, so a failed call does not show the done mark of the one before.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    return stream->Convert(*header, flags);
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* header, DWORD)
{
    if (!vfw::g_streams.Find(has))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr)
        return MMSYSERR_INVALPARAM;
    if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0)
        return ACMERR_UNPREPARED;
    // Other marks stay, so the caller can still read the done mark.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

// Output still pending in the stream is not delivered, so fetch it with acmStreamConvert first.
MMRESULT acmStreamClose(HACMSTREAM has, DWORD)
{
    return vfw::g_streams.Remove(has) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}
