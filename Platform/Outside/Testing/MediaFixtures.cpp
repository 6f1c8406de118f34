/*
 * Makes small media files with known content and reads media files back for comparison. Stills and
 * RealMedia clips show four coloured quadrants computed by PictureColorAt, and sound comes from a
 * tone or silence, so a test can work out what it should find. Encoded files go through libavcodec
 * and a libavformat muxer; DV and Motion JPEG files built from ready frames go through AviWriter,
 * and some simple formats are written byte by byte. The readers open a file anew on each call and
 * share no state. Failures come back as false, and a partly written file may then remain.
 */
#include "Platform/Outside/Testing/MediaFixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

#include "Platform/Av/Av.h"
#include "Platform/Av/AviWriter.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Base/WaveFormat.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace media_fixtures {

namespace {

using av::CodecPtr;
using av::FramePtr;

// How one still kind is made: the encoder, and the pixel format the picture must have when it
// reaches that encoder. EncodeStill picks its way of drawing from the format.
struct StillEncoding {
    StillKind kind;
    AVCodecID codec;
    AVPixelFormat format;
    // TIFF compression option, or null.
    const char* tiffCompression;
};

// WriteMjpegAvi takes its JPEG from this table by position, entry 2, so the order of the first
// three entries matters.
constexpr StillEncoding kEncodings[] = {
    {StillKind::Bmp24, AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, nullptr},
    {StillKind::Bmp8, AV_CODEC_ID_BMP, AV_PIX_FMT_PAL8, nullptr},
    {StillKind::Jpeg, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P, nullptr},
    {StillKind::Png24, AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, nullptr},
    {StillKind::Png8, AV_CODEC_ID_PNG, AV_PIX_FMT_PAL8, nullptr},
    {StillKind::TiffPackBits, AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, "packbits"},
    {StillKind::TiffLzw, AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, "lzw"},
    {StillKind::TiffRaw, AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, "raw"},
    {StillKind::Gif, AV_CODEC_ID_GIF, AV_PIX_FMT_PAL8, nullptr},
    {StillKind::Tga24, AV_CODEC_ID_TARGA, AV_PIX_FMT_BGR24, nullptr},
    {StillKind::Tga8, AV_CODEC_ID_TARGA, AV_PIX_FMT_PAL8, nullptr},
    {StillKind::Pcx24, AV_CODEC_ID_PCX, AV_PIX_FMT_RGB24, nullptr},
    {StillKind::Pcx8, AV_CODEC_ID_PCX, AV_PIX_FMT_PAL8, nullptr},
};

// Numbers the quadrants 0 top left, 1 top right, 2 bottom left and 3 bottom right. Halves round
// down: at width 5 the columns 0 and 1 are left and 2 to 4 are right.
int QuadrantIndex(int x, int y, int width, int height)
{
    return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
}

FramePtr MakeRgbPicture(int width, int height)
{
    FramePtr frame = av::AllocatePicture(AV_PIX_FMT_RGB24, width, height);
    if (!frame)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        // Rows are found through linesize, which may be wider than 3 * width because libavutil
        // pads rows for alignment.
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            const Rgb colour = PictureColorAt(x, y, width, height);
            row[3 * x] = colour.r;
            row[3 * x + 1] = colour.g;
            row[3 * x + 2] = colour.b;
        }
    }
    return frame;
}

// Draws the same quadrants as MakeRgbPicture, but as indices 0 to 3. The first four palette
// entries are the quadrant colours, so both pictures look alike once decoded.
FramePtr MakePalettePicture(int width, int height)
{
    FramePtr frame = av::AllocatePicture(AV_PIX_FMT_PAL8, width, height);
    if (!frame)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<uint8_t>(QuadrantIndex(x, y, width, height));
    }
    // PAL8 keeps its palette in the second plane as 256 native-endian 32-bit ARGB values, so the
    // whole word is copied. All 256 entries are filled though the picture uses four; the alpha of
    // 0xFF makes them opaque.
    for (int i = 0; i < 256; ++i) {
        const Rgb colour = FixturePaletteEntry(i);
        const uint32_t argb = 0xFF000000u | uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
        std::memcpy(frame->data[1] + 4 * i, &argb, sizeof argb);
    }
    return frame;
}

// Encodes one picture of the quadrants into `bytes` in memory; writing it to a file is left to the
// callers, since some of them insert or wrap the bytes first.
bool EncodeStill(const StillEncoding& encoding, int width, int height, std::vector<unsigned char>& bytes)
{
    CodecPtr encoder;
    const int opened = av::OpenEncoder(encoding.codec, encoder, [&](AVCodecContext& context) {
        context.width = width;
        context.height = height;
        context.pix_fmt = encoding.format;
        context.time_base = AVRational{1, 25};
        // With the QSCALE flag the encoder works at a fixed quantiser instead of a bit rate. The
        // scale is 2, given in lambda units through FF_QP2LAMBDA, and the full range is declared
        // to match the YUVJ pixel format.
        if (encoding.codec == AV_CODEC_ID_MJPEG) {
            context.flags |= AV_CODEC_FLAG_QSCALE;
            context.global_quality = FF_QP2LAMBDA * 2;
            context.color_range = AVCOL_RANGE_JPEG;
        }
        if (encoding.tiffCompression != nullptr)
            av_opt_set(context.priv_data, "compression_algo", encoding.tiffCompression, 0);
    });
    if (opened < 0)
        return false;
    // A palette picture is drawn directly, RGB24 is handed over as it is, and the other formats
    // are converted from RGB. When the RGB picture could not be made, `frame` stays null for the
    // latter two and the check below ends the call.
    FramePtr rgb = MakeRgbPicture(width, height);
    FramePtr frame;
    if (encoding.format == AV_PIX_FMT_PAL8)
        frame = MakePalettePicture(width, height);
    else if (rgb && encoding.format == AV_PIX_FMT_RGB24)
        frame = std::move(rgb);
    else if (rgb)
        frame = av::ConvertPicture(rgb.get(), encoding.format);
    if (!frame)
        return false;
    if (encoding.codec == AV_CODEC_ID_MJPEG)
        frame->quality = encoder->global_quality;
    return av::EncodePicture(encoder.get(), frame.get(), bytes) == 0;
}

// Sends one picture or block of sound to the encoder and muxes each packet that comes out, which
// may be none or several. A null `frame` drains the encoder, so it must be the last call for a
// stream and come before the trailer.
bool EncodeAndWrite(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
{
    return av::Encode(encoder, frame, [&](AVPacket* packet) {
        // The muxer may replace the stream's time base when the header is written, so packets are
        // converted from the encoder's time base to whatever the stream has now.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        return av_interleaved_write_frame(output, packet);
    }) == 0;
}

// Opens the encoder and gives the output a stream of what it makes.
CodecPtr OpenStreamEncoder(AVCodecID codec, AVFormatContext* output, AVStream*& stream, const av::CodecSetup& setup)
{
    CodecPtr encoder;
    if (av::OpenEncoder(codec, encoder, setup) < 0)
        return nullptr;
    // The stream belongs to the output context and is released with it. Its parameters are copied
    // only after the encoder is open, because opening settles values such as the frame size and
    // the extradata.
    stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return nullptr;
    stream->time_base = encoder->time_base;
    return encoder;
}

// Timestamps count pictures, as the time base is one over the frame rate. At a GOP of 5 the clip
// has several key frames even when it is short.
CodecPtr OpenVideoEncoder(const RealMediaClip& clip, AVFormatContext* output, AVStream*& stream)
{
    return OpenStreamEncoder(AV_CODEC_ID_RV10, output, stream, [&](AVCodecContext& context) {
        context.width = clip.width;
        context.height = clip.height;
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        context.time_base = AVRational{1, clip.framesPerSecond};
        context.framerate = AVRational{clip.framesPerSecond, 1};
        context.bit_rate = 400000;
        context.gop_size = 5;
        // Containers with this flag keep the codec's headers once in the file header, so the
        // encoder must put them in the extradata rather than in the packets.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    });
}

// One channel of planar float at 44100 Hz. WriteSilence clears its blocks by sizeof(float), so a
// change of the sample format here needs a change there.
CodecPtr OpenAudioEncoder(AVFormatContext* output, AVStream*& stream)
{
    return OpenStreamEncoder(AV_CODEC_ID_AC3, output, stream, [](AVCodecContext& context) {
        context.sample_fmt = AV_SAMPLE_FMT_FLTP;
        context.sample_rate = 44100;
        av_channel_layout_default(&context.ch_layout, 1);
        context.bit_rate = 64000;
        context.time_base = AVRational{1, context.sample_rate};
    });
}

// Encodes one still picture clip.frames times, giving it a new timestamp each time, and then
// drains the encoder.
bool WriteVideoFrames(const RealMediaClip& clip, AVFormatContext* output, AVCodecContext* encoder, AVStream* stream)
{
    FramePtr rgb = MakeRgbPicture(clip.width, clip.height);
    FramePtr frame = rgb ? av::ConvertPicture(rgb.get(), AV_PIX_FMT_YUV420P) : nullptr;
    if (!frame)
        return false;
    for (int i = 0; i < clip.frames; ++i) {
        // The encoder may still hold a reference to the buffer from the previous round; this gives
        // the frame a private copy in that case before it is changed.
        if (av_frame_make_writable(frame.get()) < 0)
            return false;
        frame->pts = i;
        if (!EncodeAndWrite(output, encoder, stream, frame.get()))
            return false;
    }
    return EncodeAndWrite(output, encoder, stream, nullptr);
}

bool WriteSilence(const RealMediaClip& clip, AVFormatContext* output, AVCodecContext* encoder, AVStream* stream)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return false;
    // av_frame_get_buffer sizes the planes from the format, the sample count and the channel
    // layout, so these must be set before it is called.
    frame->format = encoder->sample_fmt;
    frame->nb_samples = encoder->frame_size;
    frame->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    // The sound is as long as the pictures, rounded up to whole encoder blocks. For 25 pictures at
    // 25 per second this is 44100 samples, which take 29 AC-3 blocks of 1536, or 44544 samples.
    const int64_t samples = static_cast<int64_t>(clip.frames) * encoder->sample_rate / clip.framesPerSecond;
    for (int64_t done = 0; done < samples; done += encoder->frame_size) {
        if (av_frame_make_writable(frame.get()) < 0)
            return false;
        for (int plane = 0; plane < frame->ch_layout.nb_channels; ++plane)
            std::memset(frame->data[plane], 0, static_cast<size_t>(frame->nb_samples) * sizeof(float));
        frame->pts = done;
        if (!EncodeAndWrite(output, encoder, stream, frame.get()))
            return false;
    }
    return EncodeAndWrite(output, encoder, stream, nullptr);
}

constexpr double kToneHz = 440.0;
constexpr double kToneLevel = 0.5;

// The tone depends only on the absolute sample number, so blocks made one after another join
// without a jump in phase. With a level of 0.5 the values stay between -0.5 and 0.5.
double ToneAt(std::int64_t sample, int rate)
{
    return kToneLevel * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(sample) / rate);
}

// Appends the low `count` bytes of `value`, lowest first: 0x1234 in two bytes becomes 34 12. GetLe
// reads the same order back.
void PutLe(std::vector<unsigned char>& bytes, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Appends the characters without the closing zero, so a four-letter tag takes exactly four bytes.
void PutTag(std::vector<unsigned char>& bytes, const char* tag)
{
    for (const char* c = tag; *c != '\0'; ++c)
        bytes.push_back(static_cast<unsigned char>(*c));
}

// The caller must make sure that `count` bytes can be read from `at`; nothing is checked here. A
// count above 4 would shift past the width of the result.
std::uint32_t GetLe(const unsigned char* at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// Writes the 44-byte PCM header and the samples by hand, without an encoder. One second of 16-bit
// stereo at 44100 Hz has a block of 4 bytes, 176400 bytes of data and a file of 176444.
bool WriteWavTone(const std::string& path, const SoundClip& clip)
{
    const int bits = clip.kind == SoundKind::Wav8 ? 8 : 16;
    const auto frames = static_cast<std::int64_t>(std::llround(clip.seconds * clip.sampleRate));
    const auto blockAlign = static_cast<std::uint32_t>(clip.channels * bits / 8);
    const auto dataBytes = static_cast<std::uint32_t>(frames * blockAlign);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    PutTag(bytes, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 header bytes minus 8 is
    // 36, plus the data.
    PutLe(bytes, 36 + dataBytes, 4);
    PutTag(bytes, "WAVEfmt ");
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);
    PutLe(bytes, static_cast<std::uint32_t>(clip.channels), 2);
    PutLe(bytes, static_cast<std::uint32_t>(clip.sampleRate), 4);
    PutLe(bytes, static_cast<std::uint32_t>(clip.sampleRate) * blockAlign, 4);
    PutLe(bytes, blockAlign, 2);
    PutLe(bytes, static_cast<std::uint32_t>(bits), 2);
    PutTag(bytes, "data");
    PutLe(bytes, dataBytes, 4);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double value = ToneAt(i, clip.sampleRate);
        for (int channel = 0; channel < clip.channels; ++channel) {
            // WAV stores 8-bit samples unsigned around 128 and 16-bit samples signed. The cast
            // through int16_t to uint16_t keeps the two's complement bits, so -2 is written as FE
            // FF.
            if (bits == 8)
                bytes.push_back(static_cast<unsigned char>(std::lround(128.0 + 127.0 * value)));
            else
                PutLe(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767.0 * value))), 2);
        }
    }
    return WriteBytes(path, bytes);
}

// Fills sample `index` of every channel of `frame` with the tone at
// `sample`, in the frame's own sample format.
bool PutToneSample(AVFrame& frame, int index, double value)
{
    // Planar formats have one plane per channel, indexed by the sample alone. Packed ones keep all
    // channels in plane 0: sample 3 of channel 1 in stereo is slot 3 * 2 + 1 = 7.
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    for (int channel = 0; channel < channels; ++channel) {
        const int plane = planar ? channel : 0;
        const int slot = planar ? index : index * channels + channel;
        // The packed form of the format is compared, so that one case serves both the planar and
        // the interleaved layout. An unlisted sample type ends the call with false.
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            reinterpret_cast<std::int16_t*>(frame.data[plane])[slot] =
                static_cast<std::int16_t>(std::lround(32767.0 * value));
            break;
        case AV_SAMPLE_FMT_S32:
            reinterpret_cast<std::int32_t*>(frame.data[plane])[slot] =
                static_cast<std::int32_t>(std::lround(2147483647.0 * value));
            break;
        case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(frame.data[plane])[slot] = static_cast<float>(value);
            break;
        default:
            return false;
        }
    }
    return true;
}

// How one sound kind is made. The muxer is named apart from the codec because the same codec
// appears in different containers, as MP3 does on its own and inside a WAV file.
struct SoundEncoding {
    SoundKind kind;
    AVCodecID codec;
    const char* muxer;
    int bitRate;
};

// The ADPCM and companded PCM entries have a bit rate of 0, since their rate follows from the
// sample rate and the channels. Wav16 and Wav8 have no entry, as WriteSound sends them to
// WriteWavTone.
constexpr SoundEncoding kSoundEncodings[] = {
    {SoundKind::Mp3, AV_CODEC_ID_MP3, "mp3", 64000},
    {SoundKind::Mp2, AV_CODEC_ID_MP2, "mp2", 128000},
    {SoundKind::Ac3, AV_CODEC_ID_AC3, "ac3", 96000},
    {SoundKind::WavImaAdpcm, AV_CODEC_ID_ADPCM_IMA_WAV, "wav", 0},
    {SoundKind::WavMsAdpcm, AV_CODEC_ID_ADPCM_MS, "wav", 0},
    {SoundKind::WavAlaw, AV_CODEC_ID_PCM_ALAW, "wav", 0},
    {SoundKind::WavMulaw, AV_CODEC_ID_PCM_MULAW, "wav", 0},
    {SoundKind::WavMp3, AV_CODEC_ID_MP3, "wav", 64000},
    {SoundKind::Wma, AV_CODEC_ID_WMAV2, "asf", 64000},
};

// Encodes the tone block by block and muxes it. The file can be longer than clip.seconds, because
// an encoder that takes only full blocks gets its last one padded with silence.
bool WriteEncodedTone(const std::string& path, const SoundClip& clip, const SoundEncoding& encoding)
{
    av::OutputPtr output;
    if (av::CreateOutput(path, output, encoding.muxer) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(encoding.codec);
    if (codec == nullptr || codec->sample_fmts == nullptr)
        return false;
    AVStream* stream = nullptr;
    CodecPtr encoder = OpenStreamEncoder(encoding.codec, output.get(), stream, [&](AVCodecContext& context) {
        // The encoder's first listed sample format is used, whatever it is; PutToneSample then
        // writes in that format or fails on one it does not know.
        context.sample_fmt = codec->sample_fmts[0];
        context.sample_rate = clip.sampleRate;
        av_channel_layout_default(&context.ch_layout, clip.channels);
        context.bit_rate = encoding.bitRate;
        context.time_base = AVRational{1, clip.sampleRate};
    });
    if (!encoder || av::OpenOutputFile(output.get()) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return false;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return false;
    // PCM encoders report a frame size of 0, meaning that a block of any length will do, and 1024
    // is then used. The other value is the block length the codec demands.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    // Codecs with this capability accept a short last block. For the others the block keeps its
    // full length: 44100 samples in blocks of 1152 leave 324 for the last one, which gets 828
    // samples of silence after them.
    const bool smallLast = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    const auto samples = static_cast<std::int64_t>(std::llround(clip.seconds * clip.sampleRate));
    for (std::int64_t done = 0; done < samples; done += frameSize) {
        const auto left = static_cast<int>(std::min<std::int64_t>(frameSize, samples - done));
        // The frame gets new buffers each round. The encoder may still hold the old ones, and the
        // last block can have another length.
        av_frame_unref(frame.get());
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        frame->nb_samples = smallLast ? left : frameSize;
        if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0
            || av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        for (int i = 0; i < frame->nb_samples; ++i) {
            if (!PutToneSample(*frame, i, i < left ? ToneAt(done + i, clip.sampleRate) : 0.0))
                return false;
        }
        // The time base is one over the sample rate, so the number of samples done is the
        // timestamp.
        frame->pts = done;
        if (!EncodeAndWrite(output.get(), encoder.get(), stream, frame.get()))
            return false;
    }
    // The encoder is drained before the trailer, since the packets it still holds belong in front
    // of it.
    return EncodeAndWrite(output.get(), encoder.get(), stream, nullptr) && av_write_trailer(output.get()) >= 0;
}

} // namespace

// The list is built on the first call and lives to the end of the program unchanged, so the
// references that InfoOf returns into it stay valid.
const std::vector<StillKindInfo>& StillKinds()
{
    static const std::vector<StillKindInfo> kinds = {
        {StillKind::Bmp24, "Bmp24", "bmp", 24, false, false},
        {StillKind::Bmp8, "Bmp8", "bmp", 8, false, true},
        {StillKind::Jpeg, "Jpeg", "jpg", 24, true, false},
        {StillKind::Png24, "Png24", "png", 24, false, false},
        {StillKind::Png8, "Png8", "png", 8, false, true},
        {StillKind::TiffPackBits, "TiffPackBits", "tif", 24, false, false},
        {StillKind::TiffLzw, "TiffLzw", "tif", 24, false, false},
        {StillKind::TiffRaw, "TiffRaw", "tif", 24, false, false},
        {StillKind::Gif, "Gif", "gif", 8, false, true},
        {StillKind::Tga24, "Tga24", "tga", 24, false, false},
        {StillKind::Tga8, "Tga8", "tga", 8, false, true},
        {StillKind::Pcx24, "Pcx24", "pcx", 24, false, false},
        {StillKind::Pcx8, "Pcx8", "pcx", 8, false, true},
    };
    return kinds;
}

const StillKindInfo& InfoOf(StillKind kind)
{
    for (const StillKindInfo& info : StillKinds()) {
        if (info.kind == kind)
            return info;
    }
    // A kind that is not in the list yields the first entry, Bmp24, rather than an error.
    return StillKinds().front();
}

// Gives the colour that the fixtures draw at a pixel, with y counted from the top. A lossy kind
// comes back only near this colour.
Rgb PictureColorAt(int x, int y, int width, int height)
{
    return FixturePaletteEntry(QuadrantIndex(x, y, width, height));
}

// Entries 0 to 3 are red, green, blue and white, in the order of QuadrantIndex. The rest are
// distinct fillers: entry 200 is (200, 55, 100). `index` should lie in 0 to 255, as the casts drop
// higher bits.
Rgb FixturePaletteEntry(int index)
{
    static constexpr Rgb kQuadrants[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    if (index >= 0 && index < 4)
        return kQuadrants[index];
    return Rgb{static_cast<unsigned char>(index), static_cast<unsigned char>(255 - index),
               static_cast<unsigned char>(index / 2)};
}

namespace {

bool EncodeStillKind(StillKind kind, int width, int height, std::vector<unsigned char>& bytes)
{
    for (const StillEncoding& encoding : kEncodings) {
        if (encoding.kind == kind)
            return EncodeStill(encoding, width, height, bytes);
    }
    return false;
}

} // namespace

// A kind without an encoding, a failed encoding and a failed write all give false; the file is not
// touched unless the encoding succeeded.
bool WriteStill(const std::string& path, StillKind kind, int width, int height)
{
    std::vector<unsigned char> bytes;
    return EncodeStillKind(kind, width, height, bytes) && WriteBytes(path, bytes);
}

namespace {

// The bytes of a TIFF structure in either byte order.
struct TiffBytes {
    std::vector<unsigned char> bytes;
    bool bigEndian = false;

    // Only the low 16 bits of `v` are written. The value 0x0112 becomes 01 12 in big-endian order
    // and 12 01 in little-endian order.
    void Put16(unsigned v)
    {
        const unsigned char high = static_cast<unsigned char>(v >> 8), low = static_cast<unsigned char>(v);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    // The halves are ordered here and the bytes within each half by Put16, so 0x00010203 becomes
    // 00 01 02 03 or 03 02 01 00.
    void Put32(unsigned v)
    {
        Put16(bigEndian ? v >> 16 : v & 0xFFFF);
        Put16(bigEndian ? v & 0xFFFF : v >> 16);
    }
    // The byte order mark, 42 and the first directory's offset (8).
    void Header()
    {
        const unsigned char order = bigEndian ? 'M' : 'I';
        bytes.push_back(order);
        bytes.push_back(order);
        Put16(42);
        Put32(8);
    }
    // A directory entry of one SHORT value, or of a LONG value or offset.
    void Short(unsigned tag, unsigned value)
    {
        // The value field of an entry is four bytes wide and a SHORT sits in its first two in
        // either byte order. The zero therefore follows the value, and writing it with Put32 would
        // be wrong for big-endian files.
        Put16(tag);
        Put16(3);
        Put32(1);
        Put16(value);
        Put16(0);
    }
    void Long(unsigned tag, unsigned count, unsigned value)
    {
        Put16(tag);
        // With a count of 1 the entry is a LONG (type 4) and `value` is the value itself, or where
        // the data lies. With a higher count it is an array of SHORTs (type 3), and `value` must
        // be the offset of that array.
        Put16(count == 1 ? 4 : 3);
        Put32(count);
        Put32(value);
    }
};

constexpr unsigned kOrientationTag = 0x0112;

} // namespace

// Encodes the quadrants as a JPEG and splices an orientation segment into it. The pixels are not
// turned: only the tag says how the picture should be shown.
bool WriteJpegWithOrientation(const std::string& path, int width, int height, int orientation, bool bigEndian)
{
    std::vector<unsigned char> jpeg;
    if (!EncodeStillKind(StillKind::Jpeg, width, height, jpeg) || jpeg.size() < 2)
        return false;
    // An APP1 segment: "Exif", two zero bytes, then a TIFF structure whose
    // first directory holds the one Orientation entry (a SHORT).
    TiffBytes segment{{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0}, bigEndian};
    // TIFF offsets count from the byte order mark and not from the start of the segment, so the
    // directory offset of 8 that the header writes is right here too.
    segment.Header();
    segment.Put16(1);
    segment.Short(kOrientationTag, static_cast<unsigned>(orientation));
    // An offset of zero ends the chain of directories.
    segment.Put32(0);
    // The JPEG segment length counts its own two bytes but not the marker. The segment has 10 + 8
    // + 2 + 12 + 4 = 36 bytes, so the length is 34. JPEG stores it high byte first, whatever byte
    // order the TIFF part uses.
    const size_t length = segment.bytes.size() - 2;
    segment.bytes[2] = static_cast<unsigned char>(length >> 8);
    segment.bytes[3] = static_cast<unsigned char>(length);
    // The segment goes directly after the two-byte start-of-image marker; this is why the JPEG
    // must have at least two bytes.
    jpeg.insert(jpeg.begin() + 2, segment.bytes.begin(), segment.bytes.end());
    return WriteBytes(path, jpeg);
}

// Builds the whole TIFF by hand, so that the byte order and the orientation can be chosen freely.
// Width and height are stored as SHORTs and must stay within 65535.
bool WriteTiffWithOrientation(const std::string& path, int width, int height, int orientation, bool bigEndian)
{
    // Ten directory entries after the header, then the three sample sizes
    // and the uncompressed pixels (red, green, blue) in one strip.
    constexpr unsigned kEntries = 10;
    // The header takes 8 bytes, the entry count 2, ten entries 120 and the closing offset 4, so
    // the sample sizes start at 134 and the pixels, 6 bytes later, at 140. Adding an entry means
    // raising kEntries, or both offsets point to the wrong place.
    constexpr unsigned kSamplesAt = 8 + 2 + kEntries * 12 + 4;
    constexpr unsigned kPixelsAt = kSamplesAt + 6;
    const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    TiffBytes tiff{{}, bigEndian};
    tiff.Header();
    tiff.Put16(kEntries);
    // TIFF wants the entries in rising order of their tags, which is why the orientation, tag 274,
    // stands between 273 and 277.
    tiff.Short(256, w);
    tiff.Short(257, h);
    // Three SHORTs take 6 bytes and do not fit the four-byte value field, so the entry points to
    // them behind the directory.
    tiff.Long(258, 3, kSamplesAt);
    tiff.Short(259, 1);
    tiff.Short(262, 2);
    tiff.Long(273, 1, kPixelsAt);
    tiff.Short(kOrientationTag, static_cast<unsigned>(orientation));
    tiff.Short(277, 3);
    // One strip holds all rows, so the rows per strip equal the height and a single offset and
    // byte count suffice.
    tiff.Short(278, h);
    tiff.Long(279, 1, w * h * 3);
    tiff.Put32(0);
    for (int i = 0; i < 3; ++i)
        tiff.Put16(8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = PictureColorAt(x, y, width, height);
            tiff.bytes.insert(tiff.bytes.end(), {colour.r, colour.g, colour.b});
        }
    }
    return WriteBytes(path, tiff.bytes);
}

// Writes a 16-bit BMP with explicit channel masks by hand: a 14-byte file header, a 40-byte info
// header, three masks of 4 bytes and the pixels from byte 66 on.
bool WriteBitfields565Bmp(const std::string& path, int width, int height)
{
    // Rows are padded to a multiple of four bytes: 3 pixels take 6 bytes and a stride of (6 + 3) /
    // 4 * 4 = 8.
    const uint32_t stride = (static_cast<uint32_t>(width) * 2 + 3) / 4 * 4;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    const uint32_t offset = 14 + 40 + 12;
    std::vector<unsigned char> bytes;
    auto put16 = [&bytes](uint32_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    bytes.push_back('B');
    bytes.push_back('M');
    put32(offset + pixels);
    put32(0);
    put32(offset);
    put32(40);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(16);
    // Compression 3 is BI_BITFIELDS: the three masks written after the info header say which bits
    // are red, green and blue.
    put32(3);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    put32(0xF800);
    put32(0x07E0);
    put32(0x001F);
    // A positive height in the header means the bottom row comes first, so the rows are written
    // from the last to the first.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = PictureColorAt(x, row, width, height);
            // Red and blue keep their top 5 bits and green its top 6, placed to match the masks.
            // Pure green is 63 << 5 = 0x07E0 and white is 0xFFFF.
            put16(static_cast<uint32_t>(c.r >> 3) << 11 | static_cast<uint32_t>(c.g >> 2) << 5 | (c.b >> 3));
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 2; pad < stride; ++pad)
            bytes.push_back(0);
    }
    return WriteBytes(path, bytes);
}

// Writes a RealMedia file with an optional picture track and an optional silent track. The streams
// and the texts must be in place before the header is written, as the header describes them.
bool WriteRealMedia(const std::string& path, const RealMediaClip& clip)
{
    av::OutputPtr output;
    if (av::CreateOutput(path, output, "rm") < 0)
        return false;
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &clip.title}, {"author", &clip.author}, {"copyright", &clip.copyright}, {"comment", &clip.comment}};
    for (const auto& [key, value] : texts) {
        // Empty texts are left out altogether instead of being stored as empty entries.
        if (!value->empty())
            av_dict_set(&output->metadata, key, value->c_str(), 0);
    }
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    CodecPtr video = clip.video ? OpenVideoEncoder(clip, output.get(), videoStream) : nullptr;
    CodecPtr audio = clip.audio ? OpenAudioEncoder(output.get(), audioStream) : nullptr;
    // A null encoder is normal for a track that was not asked for, so only a track that was asked
    // for and has none counts as a failure.
    if ((clip.video && !video) || (clip.audio && !audio))
        return false;
    if (av::OpenOutputFile(output.get()) < 0)
        return false;
    if (avformat_write_header(output.get(), nullptr) < 0)
        return false;
    // The picture track is sent completely before the first block of sound; putting the packets in
    // order of time is left to av_interleaved_write_frame.
    if (video && !WriteVideoFrames(clip, output.get(), video.get(), videoStream))
        return false;
    if (audio && !WriteSilence(clip, output.get(), audio.get(), audioStream))
        return false;
    return av_write_trailer(output.get()) >= 0;
}

bool WriteSound(const std::string& path, const SoundClip& clip)
{
    if (clip.kind == SoundKind::Wav16 || clip.kind == SoundKind::Wav8)
        return WriteWavTone(path, clip);
    for (const SoundEncoding& encoding : kSoundEncodings) {
        if (encoding.kind == clip.kind)
            return WriteEncodedTone(path, clip, encoding);
    }
    return false;
}

// Measures the sound by decoding all of it instead of reading the duration from the container.
// Padding that an encoder added and the decoder returns counts towards the seconds.
bool ProbeSound(const std::string& path, ProbedSound& sound)
{
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return false;
    const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO);
    if (stream < 0)
        return false;
    const AVCodecParameters* parameters = input->streams[stream]->codecpar;
    CodecPtr decoder;
    FramePtr frame(av_frame_alloc());
    if (!frame || av::OpenDecoder(parameters, decoder) < 0)
        return false;
    std::int64_t samples = 0;
    // The loop cannot tell the end of the file from a decoding failure; in both cases the samples
    // decoded so far are what is reported.
    while (av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()) == 0) {
        samples += frame->nb_samples;
        av_frame_unref(frame.get());
    }
    sound.sampleRate = decoder->sample_rate;
    sound.channels = decoder->ch_layout.nb_channels;
    const AVSampleFormat format = decoder->sample_fmt;
    // Only unsigned 8-bit samples count as 8. Everything else is reported as 16, including the
    // float output of decoders such as the one for AC-3.
    sound.bits = format == AV_SAMPLE_FMT_U8 || format == AV_SAMPLE_FMT_U8P ? 8 : 16;
    sound.seconds = sound.sampleRate > 0 ? static_cast<double>(samples) / sound.sampleRate : 0.0;
    return sound.sampleRate > 0 && sound.channels > 0;
}

// Walks the RIFF chunks up to the data chunk. A format chunk that comes after the data is not
// seen, and the answer is then false.
bool ReadWavFileInfo(const std::string& path, WavFileInfo& info)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    bool data = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = GetLe(bytes.data() + at + 4, 4);
        const unsigned char* body = bytes.data() + at + 8;
        // The body must lie inside the file for its 16 bytes to be read. A larger chunk is
        // accepted, as compressed formats append fields of their own after these.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= bytes.size()) {
            info.formatTag = static_cast<int>(GetLe(body, 2));
            info.channels = static_cast<int>(GetLe(body + 2, 2));
            info.sampleRate = GetLe(body + 4, 4);
            info.bytesPerSecond = GetLe(body + 8, 4);
            info.blockAlign = static_cast<int>(GetLe(body + 12, 2));
            info.bits = static_cast<int>(GetLe(body + 14, 2));
            format = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            info.dataBytes = size;
            // Both sizes are compared with the real length of the file. For the 176444-byte
            // example of WriteWavTone, 176436 + 8 and 36 + 8 + 176400 both match. Any chunk after
            // the data makes this false.
            info.sizesAgree = GetLe(bytes.data() + 4, 4) + 8 == bytes.size() && at + 8 + size == bytes.size();
            data = true;
            break;
        }
        // RIFF chunks start at even offsets, so an odd body has a pad byte that its size does not
        // count: a body of 5 bytes moves `at` on by 14.
        at += 8 + size + (size & 1);
    }
    return format && data;
}

void QuietMediaLogs()
{
    av::QuietLogs();
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// the size or the content.
std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, and a failure there shows only afterwards, so the state is
    // tested after the close.
    out.close();
    return static_cast<bool>(out);
}

namespace {

// A DV stream's handler, rate and size for its video system.
void SetDvSystem(av::AviStreamFormat& format, bool pal)
{
    // Rate over scale is the frame rate: 25 / 1 for PAL and 30000 / 1001, about 29.97, for the
    // other system.
    format.handler = av::kAviHandlerDvsd;
    format.scale = pal ? 1 : 1001;
    format.rate = pal ? 25 : 30000;
    format.width = 720;
    format.height = pal ? 576 : 480;
}

} // namespace

// Puts whole DV frames into one interleaved stream. In a type-1 file the sound stays inside the DV
// frames, so there is no audio stream to add.
bool WriteDvType1File(const std::string& path, const std::vector<std::vector<unsigned char>>& frames, bool pal)
{
    av::AviWriter writer;
    if (writer.Create(path) < 0)
        return false;
    av::AviStreamFormat format;
    format.type = av::kAviStreamInterleaved;
    SetDvSystem(format, pal);
    // The stream format is a DV info block of the proper size with all fields zero.
    format.format.assign(sizeof(av::AviDvInfo), 0);
    const int stream = writer.AddStream(format);
    if (stream < 0)
        return false;
    for (const std::vector<unsigned char>& frame : frames)
        if (writer.Write(stream, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame) < 0)
            return false;
    return writer.Finish() >= 0;
}

namespace {

// The BITMAPINFOHEADER of a compressed video stream of the stream's size
// and handler.
void SetVideoFormat(av::AviStreamFormat& video, DWORD imageSize)
{
    // The header copies the size and the handler from `video`, so these must be set before this
    // function is called.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = video.width;
    header.biHeight = video.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = video.handler;
    header.biSizeImage = imageSize;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    video.format.assign(bytes, bytes + sizeof header);
}

} // namespace

// Writes a type-2 file: the DV frames in a video stream and, when `channels` is above zero, a
// 16-bit PCM tone in an audio stream of its own. The tone is generated, not taken from the DV
// frames.
bool WriteDvType2File(const std::string& path, const std::vector<std::vector<unsigned char>>& frames, int channels,
                      int sampleRate)
{
    if (frames.empty())
        return false;
    // A 625/50 DV frame has 144000 bytes and a 525/60 one 120000. The first frame decides for the
    // whole file, so the frames must be of one system.
    const bool pal = frames.front().size() == 144000;
    av::AviWriter writer;
    if (writer.Create(path) < 0)
        return false;
    av::AviStreamFormat video;
    video.type = av::kAviStreamVideo;
    SetDvSystem(video, pal);
    SetVideoFormat(video, static_cast<DWORD>(frames.front().size()));
    const int videoStream = writer.AddStream(video);
    int audioStream = -1;
    if (channels > 0) {
        av::AviStreamFormat audio;
        audio.type = av::kAviStreamAudio;
        // Rate over scale is sample frames per second: for 48000 Hz stereo it is 192000 / 4. One
        // unit of the stream is thus a block of all channels.
        audio.scale = static_cast<uint32_t>(2 * channels);
        audio.rate = static_cast<uint32_t>(sampleRate * 2 * channels);
        audio.sampleSize = static_cast<uint32_t>(2 * channels);
        audio.compressed = false;
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = static_cast<WORD>(channels);
        wave.nSamplesPerSec = static_cast<DWORD>(sampleRate);
        wave.nAvgBytesPerSec = static_cast<DWORD>(sampleRate * 2 * channels);
        wave.nBlockAlign = static_cast<WORD>(2 * channels);
        wave.wBitsPerSample = 16;
        const auto* waveBytes = reinterpret_cast<const uint8_t*>(&wave);
        audio.format.assign(waveBytes, waveBytes + sizeof wave);
        audioStream = writer.AddStream(audio);
        if (audioStream < 0)
            return false;
    }
    if (videoStream < 0)
        return false;
    writer.SetInterleave(av::AviInterleave::ByTime);
    int64_t samples = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        if (writer.Write(videoStream, static_cast<int64_t>(n), 1, frames[n].data(), frames[n].size(),
                         av::kAviKeyFrame) < 0)
            return false;
        if (audioStream >= 0) {
            // The end is computed from the picture number and not by adding rounded lengths, so no
            // error builds up. At 48000 Hz and 29.97 pictures per second the blocks are 1601,
            // 1602, 1601, 1602 and 1602 samples, together exactly 8008 for five pictures.
            const int64_t end = static_cast<int64_t>(n + 1) * sampleRate * video.scale / video.rate;
            const std::vector<uint8_t> pcm = Tone(static_cast<int>(end - samples), channels, sampleRate, samples);
            if (writer.Write(audioStream, samples, static_cast<uint32_t>(end - samples), pcm.data(), pcm.size(),
                             av::kAviKeyFrame) < 0)
                return false;
            samples = end;
        }
    }
    return writer.Finish() >= 0;
}

// Shortens the file to the first half of its last picture, as a broken-off capture would leave it.
// What followed, such as the index, is lost as well.
bool CutDvFileInItsLastFrame(const std::string& path)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    // The header of the last '00dc' chunk of a 120000-byte (525/60) frame.
    const unsigned char chunk[8] = {'0', '0', 'd', 'c', 0xC0, 0xD4, 0x01, 0x00};
    // The size bytes C0 D4 01 00 are 120000, lowest byte first. Matching them with the tag passes
    // over index entries, where the tag is followed by flags and not by the size.
    const auto last = std::find_end(bytes.begin(), bytes.end(), chunk, chunk + 8);
    if (last == bytes.end())
        return false;
    // Keeps the 8-byte chunk header, which still promises 120000 bytes, and 60000 bytes of the
    // picture.
    bytes.resize(static_cast<size_t>(last - bytes.begin()) + 8 + 60000);
    return WriteBytes(path, bytes);
}

// Encodes one JPEG of 320 by 240 and stores the same bytes for every frame, each marked as a key
// frame because it decodes on its own.
bool WriteMjpegAvi(const std::string& path, int frames)
{
    std::vector<unsigned char> picture;
    if (!EncodeStill(kEncodings[2], 320, 240, picture))
        return false;
    av::AviWriter writer;
    if (writer.Create(path) < 0)
        return false;
    av::AviStreamFormat video;
    video.type = av::kAviStreamVideo;
    video.handler = av::MakeFourCC('M', 'J', 'P', 'G');
    video.rate = 25;
    video.width = 320;
    video.height = 240;
    // The image size in the format header comes from the encoded picture, so the picture has to be
    // made first.
    SetVideoFormat(video, static_cast<DWORD>(picture.size()));
    const int stream = writer.AddStream(video);
    if (stream < 0)
        return false;
    for (int n = 0; n < frames; ++n)
        if (writer.Write(stream, n, 1, picture.data(), picture.size(), av::kAviKeyFrame) < 0)
            return false;
    return writer.Finish() >= 0;
}

// The DV playback benchmark's clip and its direct decoding.
namespace {

constexpr int kDvWidth = 720;
constexpr int kDvHeight = 480;

// The benchmark's picture `n`: a fine texture, or with `smooth` diagonal
// ramps up and down the luma's range, over ramps of strong colour.
void DrawTextured(AVFrame* frame, int n, bool smooth = false)
{
    constexpr int kLumaSpan = 219;
    for (int y = 0; y < kDvHeight; ++y)
        for (int x = 0; x < kDvWidth; ++x) {
            // The ramp runs from 0 to 437 and is folded at 219: 100 stays 100, while 300 becomes
            // 438 - 300 = 138 and gives a luma of 154. Both patterns stay within 16 to 235, and
            // `n` shifts them by 7 per picture, so neighbouring pictures differ.
            const int ramp = (x + y + n * 7) % (2 * kLumaSpan);
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(
                16 + (smooth ? std::min(ramp, 2 * kLumaSpan - ramp) : ((x * 3 + y * 5 + n * 7) ^ (x * y)) % 220));
        }
    // The chroma planes are sized by the pixel format: 180 by 480 samples for the 4:1:1 of DV and
    // 360 by 480 for the 4:2:2 of Motion JPEG.
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const int chromaWidth = AV_CEIL_RSHIFT(kDvWidth, layout->log2_chroma_w);
    const int chromaHeight = AV_CEIL_RSHIFT(kDvHeight, layout->log2_chroma_h);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < chromaHeight; ++y)
            for (int x = 0; x < chromaWidth; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(64 + (x + y + n * plane) % 128);
}

constexpr int kBenchSampleRate = 48000;

// Sample frames of 48 kHz sound up to the start of picture `n` at 29.97.
int64_t SamplesBefore(int64_t n, int rate = kBenchSampleRate)
{
    // The division rounds down, so the difference between two neighbouring pictures is 1601 or
    // 1602 samples at 48000 Hz while the total stays exact. Multiplying first keeps the fraction
    // until the end.
    return n * rate * 1001 / 30000;
}

// Encodes drawn pictures to DV or Motion JPEG and muxes them to AVI, with a stereo tone if asked.
// `first` shifts only the drawing and not the timestamps, so clips can show different parts of one
// running pattern while each starts at time zero.
bool WriteDvClip(const std::string& path, int frames, int first, bool sound, bool soundStoredLate = false,
                 int rate = kBenchSampleRate, AVCodecID codec = AV_CODEC_ID_DVVIDEO, bool smooth = false)
{
    av::OutputPtr output;
    CodecPtr encoder;
    if (av::CreateOutput(path, output, "avi") < 0 ||
        av::OpenEncoder(codec, encoder, [codec](AVCodecContext& c) {
            c.width = kDvWidth;
            c.height = kDvHeight;
            c.pix_fmt = codec == AV_CODEC_ID_DVVIDEO ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUVJ422P;
            c.time_base = {1001, 30000};
            // Motion JPEG at its finest quantiser.
            if (codec == AV_CODEC_ID_MJPEG) {
                c.flags |= AV_CODEC_FLAG_QSCALE;
                c.global_quality = FF_QP2LAMBDA;
            }
        }) < 0)
        return false;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return false;
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    // The tag is the FourCC that the AVI will carry; setting it overrides the muxer's own choice
    // for the codec.
    stream->codecpar->codec_tag = codec == AV_CODEC_ID_DVVIDEO ? MKTAG('d', 'v', 's', 'd') : MKTAG('M', 'J', 'P', 'G');
    stream->time_base = encoder->time_base;
    AVStream* audio = sound ? avformat_new_stream(output.get(), nullptr) : nullptr;
    if (audio != nullptr) {
        // The PCM samples need no encoder, so the stream is described by hand. Two channels of 16
        // bits make a block of 4 bytes.
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = rate;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->codecpar->bits_per_coded_sample = 16;
        // Without a bit rate the AVI muxer declares a quarter of the sound's
        // real block rate and stores most of it after the last picture.
        if (!soundStoredLate)
            audio->codecpar->bit_rate = static_cast<int64_t>(rate) * 4 * 8;
        audio->codecpar->block_align = 4;
        audio->time_base = {1, rate};
    } else if (sound) {
        return false;
    }
    if (av::OpenOutputFile(output.get()) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return false;
    FramePtr frame = av::AllocatePicture(encoder->pix_fmt, kDvWidth, kDvHeight);
    av::PacketPtr block(av_packet_alloc());
    if (!frame || !block)
        return false;
    auto write = [&](AVPacket* packet) {
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        return av_interleaved_write_frame(output.get(), packet);
    };
    for (int n = 0; n < frames; ++n) {
        // Drawing overwrites the single frame for each picture. The sound below is cut at the same
        // picture boundaries, so each picture is followed by the tone that belongs to it.
        DrawTextured(frame.get(), n + first, smooth);
        frame->pts = n;
        if (av::Encode(encoder.get(), frame.get(), write) < 0)
            return false;
        if (audio != nullptr) {
            const int64_t start = SamplesBefore(n, rate);
            const auto count = static_cast<int>(SamplesBefore(n + 1, rate) - start);
            const std::vector<uint8_t> pcm = Tone(count, 2, rate, start);
            // av_interleaved_write_frame takes over the packet's data and leaves the packet blank,
            // so each round allocates a new payload in the same packet.
            if (av_new_packet(block.get(), static_cast<int>(pcm.size())) < 0)
                return false;
            std::memcpy(block->data, pcm.data(), pcm.size());
            block->pts = start;
            block->duration = count;
            block->stream_index = audio->index;
            if (av_interleaved_write_frame(output.get(), block.get()) < 0)
                return false;
        }
    }
    return av::Encode(encoder.get(), nullptr, write) >= 0 && av_write_trailer(output.get()) >= 0;
}

} // namespace

bool WriteDvBenchmarkClip(const std::string& path, int frames)
{
    return WriteDvClip(path, frames, 0, false);
}

// With `first` at 100, for example, the clip starts with the drawing of picture 100, so it differs
// from a clip that starts at 0.
bool WriteDvBenchmarkClipWithSound(const std::string& path, int frames, int first)
{
    return WriteDvClip(path, frames, first, true);
}

// The smooth ramps replace the texture here, in either codec and without sound.
bool WriteRampClip(const std::string& path, int frames, bool motionJpeg)
{
    return WriteDvClip(path, frames, 0, false, false, kBenchSampleRate,
                       motionJpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_DVVIDEO, true);
}

bool WriteDvClipWithSoundStoredLate(const std::string& path, int frames)
{
    return WriteDvClip(path, frames, 0, true, true);
}

bool WriteDvClipWithSoundAt(const std::string& path, int frames, int sampleRate)
{
    return WriteDvClip(path, frames, 0, true, false, sampleRate);
}

namespace {

// Decodes the first video stream of a file with libavcodec, frame by frame
// in presentation order, converting each to bottom-up BGR24 rows of
// DWORD-aligned stride at the coded size the way the playback decoder does
// (4:1:1 chroma widened to 4:2:2, then the bilinear scaler), when asked. `each` gets the frame number and the rows
// (empty when not converted) and answers whether to go on; `opened` is the
// moment the file and its decoder were open, before the first read.
template <typename Each>
bool DecodeVideoFrames(const std::string& path, bool toRgb24, int& width, int& height, Each each,
                       std::chrono::steady_clock::time_point* opened = nullptr)
{
    av::InputPtr input;
    CodecPtr decoder;
    FramePtr frame(av_frame_alloc());
    if (!frame || av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return false;
    const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (stream < 0 || av::OpenDecoder(input->streams[stream]->codecpar, decoder) < 0)
        return false;
    width = input->streams[stream]->codecpar->width;
    height = input->streams[stream]->codecpar->height;
    // Rounds the row up to four bytes: a width of 322 needs 966 bytes and gets 968, while 720
    // needs exactly 2160.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> rgb;
    if (toRgb24)
        rgb.resize(static_cast<size_t>(stride) * height);
    av::ScalerPtr scaler;
    av::WidenedChroma widen;
    // The clock is read after the file and the decoder are open, so their cost stays out of the
    // measured time.
    if (opened)
        *opened = std::chrono::steady_clock::now();
    // A failure while decoding ends the loop just as the end of the file does and still gives
    // true. Callers that need frames must count them.
    for (int n = 0; av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()) == 0; ++n) {
        if (toRgb24) {
            const AVFrame* picture = widen.Of(frame.get());
            // sws_getCachedContext either returns the context it was given or frees it and makes a
            // new one. The pointer is therefore released first, or the old context would be freed
            // twice.
            scaler.reset(sws_getCachedContext(scaler.release(), picture->width, picture->height,
                                              static_cast<AVPixelFormat>(picture->format), width, height,
                                              AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler)
                return false;
            // The target begins at the last row in memory and the negative stride walks upwards,
            // so the top row of the picture ends up last, as in a bottom-up DIB.
            uint8_t* planes[4] = {rgb.data() + static_cast<size_t>(stride) * (height - 1), nullptr, nullptr, nullptr};
            int strides[4] = {-stride, 0, 0, 0};
            sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
        }
        av_frame_unref(frame.get());
        // Stopping on request is a success, not a failure.
        if (!each(n, rgb))
            return true;
    }
    return true;
}

} // namespace

// Counts and times the decoding of the whole first video stream. The time covers reading, decoding
// and, if asked for, the conversion to BGR24; a file that yields no frame gives false.
bool DecodeVideoDirectly(const std::string& path, bool toRgb24, int& frames, double& seconds)
{
    frames = 0;
    seconds = 0;
    int width = 0, height = 0;
    std::chrono::steady_clock::time_point begin;
    if (!DecodeVideoFrames(
            path, toRgb24, width, height,
            [&frames](int, const std::vector<uint8_t>&) {
                ++frames;
                return true;
            },
            &begin))
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return frames > 0;
}

// Reaches the frame by decoding every one before it, without seeking, so the result does not
// depend on key frames or an index. The cost grows with the frame number.
bool DecodeReferenceFrame(const std::string& path, int frame, ReferencePicture& picture)
{
    picture = ReferencePicture{};
    bool found = false;
    const bool decoded = DecodeVideoFrames(path, true, picture.width, picture.height,
                                           [&](int n, const std::vector<uint8_t>& rgb) {
                                               if (n < frame)
                                                   return true;
                                               picture.bits = rgb;
                                               found = true;
                                               return false;
                                           });
    picture.stride = (picture.width * 3 + 3) & ~3;
    // A file that ends before the frame decodes without an error, so `found` is needed to tell
    // this case.
    return decoded && found;
}

// Hands one picture object to `each` again and again; its contents are overwritten by the next
// frame, so a caller that wants to keep them must copy them. When `each` stops early the result is
// still true.
bool ForEachReferenceFrame(const std::string& path,
                           const std::function<bool(int frame, const ReferencePicture& picture)>& each)
{
    ReferencePicture picture;
    return DecodeVideoFrames(path, true, picture.width, picture.height, [&](int n, const std::vector<uint8_t>& rgb) {
        // The width is known only after the file was opened, so the stride is worked out inside
        // the callback.
        picture.stride = (picture.width * 3 + 3) & ~3;
        picture.bits = rgb;
        return each(n, picture);
    });
}

Rgb ReferencePicture::At(int x, int y) const
{
    // Row 0 is the top of the picture but the last row in memory: at a height of 480 it is stored
    // row 479. The bytes are in the order blue, green, red. Both coordinates must lie inside the
    // picture, as nothing checks them.
    const unsigned char* p = bits.data() + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
    return Rgb{p[2], p[1], p[0]};
}

// Collects the stored packets without decoding them, so that a test can compare the bytes of the
// streams directly. A file without picture or sound is accepted, and the fields for that track
// keep their defaults.
bool ReadBackMediaFile(const std::string& path, ReadBackFile& file)
{
    file = ReadBackFile{};
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return false;
    const int video = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
    const int audio = av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO);
    if (video >= 0) {
        const AVCodecParameters* p = input->streams[video]->codecpar;
        file.videoCodec = avcodec_get_name(p->codec_id);
        file.width = p->width;
        file.height = p->height;
        file.depth = p->bits_per_coded_sample;
    }
    int align = 1;
    if (audio >= 0) {
        const AVCodecParameters* p = input->streams[audio]->codecpar;
        file.audio = true;
        file.audioCodec = avcodec_get_name(p->codec_id);
        file.audioRate = p->sample_rate;
        file.audioChannels = p->ch_layout.nb_channels;
        // A block alignment of 0, as some compressed formats report, becomes 1 so that the
        // division below is valid. For PCM the count is in sample frames: 6404 bytes at 4 per
        // block are 1601.
        align = std::max(p->block_align, 1);
    }
    av::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video && packet->size > 0) {
            file.videoPackets.emplace_back(packet->data, packet->data + packet->size);
        } else if (audio >= 0 && packet->stream_index == audio) {
            file.audioSamples += packet->size / align;
            file.audioBytes.insert(file.audioBytes.end(), packet->data, packet->data + packet->size);
            // The bytes are also taken as 16-bit values, which means something only for 16-bit
            // PCM. An odd last byte of a packet is left out here but kept in audioBytes.
            const size_t count = static_cast<size_t>(packet->size) / 2;
            const size_t at = file.audio16.size();
            file.audio16.resize(at + count);
            std::memcpy(file.audio16.data() + at, packet->data, count * 2);
        }
        av_packet_unref(packet.get());
    }
    return true;
}

// Decodes the first sound stream and keeps one channel, brought to the 16-bit scale whatever the
// decoder puts out. A file that gives no samples at all counts as a failure.
bool DecodeFirstSoundChannel(const std::string& path, std::vector<int>& samples, int& rate)
{
    samples.clear();
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return false;
    const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO);
    av::CodecPtr decoder;
    if (stream < 0 || av::OpenDecoder(input->streams[stream]->codecpar, decoder) < 0)
        return false;
    rate = decoder->sample_rate;
    av::FramePtr frame(av_frame_alloc());
    while (av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()) == 0) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        // The first channel is alone in its plane when the format is planar; otherwise its samples
        // lie one full set of channels apart.
        const int step = planar ? 1 : frame->ch_layout.nb_channels;
        const uint8_t* first = frame->data[0];
        for (int i = 0; i < frame->nb_samples; ++i) {
            const int at = i * step;
            // Half of full scale is 16384 in each case: 1073741824 >> 16 for 32-bit samples and
            // 0.5 * 32768 for float. Float values are not clipped, so 1.0 gives 32768, which fits
            // the int but not a 16-bit sample.
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16: samples.push_back(reinterpret_cast<const int16_t*>(first)[at]); break;
            case AV_SAMPLE_FMT_S32: samples.push_back(reinterpret_cast<const int32_t*>(first)[at] >> 16); break;
            case AV_SAMPLE_FMT_FLT:
                samples.push_back(static_cast<int>(std::lround(reinterpret_cast<const float*>(first)[at] * 32768.0f)));
                break;
            default: return false;
            }
        }
        av_frame_unref(frame.get());
    }
    return !samples.empty();
}

} // namespace media_fixtures
