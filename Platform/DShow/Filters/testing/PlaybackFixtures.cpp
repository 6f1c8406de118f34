/*
 * Makes the media files that playback tests read, from synthetic pictures and sound. A Clip
 * describes the content; Open sets up the container and encoders in a Writer, and WriteAll paints
 * and encodes frames in time order, then drains the encoders and writes the trailer. The other
 * writers build on WriteClip: they join several clips into one program stream, or wrap raw DV
 * frames in an AVI laid out byte by byte. RaiseLaterPresentationStamps instead edits a finished
 * file in place.
 */
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/Av/Av.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace playback_test {
namespace {

// Gives the whole picture one grey: plane 0 takes the level, the others 128, which is neutral
// chroma. Chroma has half the rows, rounded up (5 rows give 3), except in 4:1:1, which keeps them
// all.
void Fill(AVFrame* frame, int level)
{
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        int height = plane == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, 1);
        if (frame->format == AV_PIX_FMT_YUV411P && plane > 0)
            height = frame->height;
        for (int y = 0; y < height; ++y)
            std::memset(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane],
                        plane == 0 ? level : 128, static_cast<size_t>(frame->linesize[plane]));
    }
}

// A flat colour per shot, as luma and chroma planes.
void Shot(AVFrame* frame, int shot)
{
    struct Yuv {
        int y, u, v;
    };
    static const Yuv kShots[] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
    // Colours repeat after four shots: with a shotLength of 10, frame 45 is in shot 4 and looks
    // like shot 0.
    const Yuv& colour = kShots[shot % 4];
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        int height = plane == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, 1);
        if (frame->format == AV_PIX_FMT_YUV411P && plane > 0)
            height = frame->height;
        const int value = plane == 0 ? colour.y : plane == 1 ? colour.u : colour.v;
        for (int y = 0; y < height; ++y)
            std::memset(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane], value,
                        static_cast<size_t>(frame->linesize[plane]));
    }
}

// Luma plus a pattern of the seed and the frame number.
void Texture(AVFrame* frame, int seed, int number)
{
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            // The remainder is at most 159, so luma stays within 40 to 199. With seed 1, frame 0
            // has 13 + 7 + 1 = 21 at x = 1, y = 1, giving 61; the number * 29 term makes
            // successive frames differ.
            const unsigned mix = static_cast<unsigned>(x * 13 + y * 7 * seed + number * 29 + (x * y) % (seed + 11));
            row[x] = static_cast<uint8_t>(std::min(235, 40 + static_cast<int>(mix % 160)));
        }
    }
}

// The frame number in eight bars across the top quarter of the luma.
void Number(AVFrame* frame, int number)
{
    for (int y = 0; y < frame->height / 4; ++y) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        // The leftmost bar is the lowest bit: number 5 lights bars 0 and 2. Only eight bits fit,
        // so frame 256 looks like frame 0.
        for (int x = 0; x < frame->width; ++x)
            row[x] = (number >> (x * 8 / frame->width) & 1) != 0 ? 235 : 16;
    }
}

// The sound sample `index` of a clip: the tone, or a click at each second.
double SoundAt(const Clip& clip, int64_t index, double& phase)
{
    // A click is the first four samples of each second; the phase is left alone.
    if (clip.clicks)
        return index % clip.sampleRate < 4 ? 0.7 : 0.0;
    const double value = 0.3 * std::sin(phase);
    // The tone comes from the phase, not from the index, so samples must be asked for once each
    // and in order; the caller keeps the phase across audio frames so that the sine has no breaks.
    phase += 2 * M_PI * 440 / clip.sampleRate;
    return value;
}

// The open file with its encoders and streams. An encoder and stream stay null when the clip has
// no such track, which WriteAll tests for.
struct Writer {
    av::OutputPtr output;
    av::CodecPtr video;
    av::CodecPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // AV_TIME_BASE units added to the sound's stamps.
    int64_t soundLater = 0;

    // Encodes one frame and hands its packets to the muxer; a null frame drains what the encoder
    // still holds.
    int Write(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
    {
        return av::Encode(encoder, frame, [&](AVPacket* packet) {
            // A video packet lasts one frame; QuickTime drops a last
            // sample without a duration.
            if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            // Rescaling waits until here because writing the header may change a stream's time
            // base. The duration set above is converted with the stamps: one tick of 1001/30000
            // becomes 3003 in 1/90000.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            if (encoder->codec_type == AVMEDIA_TYPE_AUDIO && soundLater != 0) {
                // Both stamps move by the same amount, in stream units: half a second is 500000 in
                // soundLater and 45000 in 1/90000.
                const int64_t later = av_rescale_q(soundLater, AV_TIME_BASE_Q, stream->time_base);
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts += later;
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts += later;
            }
            packet->stream_index = stream->index;
            return av_interleaved_write_frame(output.get(), packet);
        });
    }
};

// Prepares everything up to the written header. Encoders are opened first, since the header needs
// the stream parameters copied from them.
bool Open(Writer& w, const std::string& path, const Clip& clip)
{
    if (av::CreateOutput(path, w.output, clip.container) < 0)
        return false;
    // Such containers keep the codec headers once in the file header instead of in the packets;
    // the encoder must be told before it is opened.
    bool global = (w.output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    if (clip.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(clip.video);
        if (!codec || av::OpenEncoder(codec->id, w.video, [&](AVCodecContext& c) {
                c.width = clip.width;
                c.height = clip.height;
                c.pix_fmt = av_get_pix_fmt(clip.pixels);
                // One tick is one frame, the inverse of the rate, so WriteAll can use the frame
                // number as the stamp.
                c.time_base = {clip.rateDen, clip.rateNum};
                c.framerate = {clip.rateNum, clip.rateDen};
                c.gop_size = clip.gopSize;
                c.max_b_frames = clip.bFrames;
                c.bit_rate = 2000000;
                c.color_range = AVCOL_RANGE_MPEG;
                if (global)
                    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                c.strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
            }) < 0)
            return false;
        w.videoStream = avformat_new_stream(w.output.get(), nullptr);
        avcodec_parameters_from_context(w.videoStream->codecpar, w.video.get());
        w.videoStream->time_base = w.video->time_base;
        // Must follow the parameter copy, which would overwrite it. Zero leaves the choice of tag
        // to the muxer.
        if (clip.codecTag)
            w.videoStream->codecpar->codec_tag = clip.codecTag;
    }
    if (clip.audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(clip.audio);
        if (!codec || av::OpenEncoder(codec->id, w.audio, [&](AVCodecContext& c) {
                c.sample_rate = clip.sampleRate;
                av_channel_layout_default(&c.ch_layout, clip.channels);
                // The encoder's first listed format is taken; WriteAll has to have a case for it,
                // or the clip fails.
                c.sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
                c.time_base = {1, clip.sampleRate};
                c.bit_rate = 128000;
                if (global)
                    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            }) < 0)
            return false;
        w.audioStream = avformat_new_stream(w.output.get(), nullptr);
        avcodec_parameters_from_context(w.audioStream->codecpar, w.audio.get());
        w.audioStream->time_base = w.audio->time_base;
    }
    // The muxer adds this offset to every stream, while soundLater moves the sound alone, on top
    // of it. Both are in microseconds: 1.5 seconds is 1500000.
    w.output->output_ts_offset = static_cast<int64_t>(clip.startSeconds * AV_TIME_BASE);
    w.soundLater = static_cast<int64_t>(clip.soundLaterSeconds * AV_TIME_BASE);
    return av::OpenOutputFile(w.output.get()) >= 0 && avformat_write_header(w.output.get(), nullptr) >= 0;
}

// Encodes whichever track is behind, so that packets reach the muxer roughly in time order, until
// both are used up.
bool WriteAll(Writer& w, const Clip& clip)
{
    double seconds = static_cast<double>(clip.frames) * clip.rateDen / clip.rateNum;
    int64_t videoNext = 0;
    int64_t audioNext = 0;
    // Rounded to the nearest sample: 30 frames at 30000/1001 last 1.001 seconds, which is 48048
    // samples at 48 kHz.
    int64_t audioTotal = static_cast<int64_t>((seconds + clip.soundLongerSeconds) * clip.sampleRate + 0.5);
    double phase = 0;
    while (true) {
        // The time 1e9 stands for a track that is absent or finished, so the other one wins the
        // comparison below; when both have it the loop ends.
        double videoTime = w.video && videoNext < clip.frames ? static_cast<double>(videoNext) * clip.rateDen /
                                                                    clip.rateNum
                                                              : 1e9;
        double audioTime = w.audio && audioNext < audioTotal ? static_cast<double>(audioNext) / clip.sampleRate
                                                             : 1e9;
        if (videoTime >= 1e9 && audioTime >= 1e9)
            break;
        if (videoTime <= audioTime) {
            av::FramePtr frame = av::AllocatePicture(w.video->pix_fmt, clip.width, clip.height);
            if (!frame)
                return false;
            // The order of painting matters, as each step covers the one before: Shot replaces the
            // flat grey, Texture replaces the luma but keeps the chroma, and Number comes last so
            // that its bars stay readable.
            Fill(frame.get(), LevelOf(static_cast<int>(videoNext)));
            if (clip.shotLength > 0)
                Shot(frame.get(), static_cast<int>(videoNext) / clip.shotLength);
            if (clip.texture != 0)
                Texture(frame.get(), clip.texture, static_cast<int>(videoNext));
            if (clip.numbered)
                Number(frame.get(), static_cast<int>(videoNext));
            frame->pts = videoNext++;
            if (w.Write(w.video.get(), w.videoStream, frame.get()) < 0)
                return false;
        } else {
            // A frame size of 0 means the encoder takes any number of samples, so 1024 is used.
            int size = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
            // With 1152-sample frames and 48048 samples in all, 41 frames take 47232 and the
            // remaining 816 are left out.
            if (!(w.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && w.audio->frame_size > 0 &&
                audioNext + size > audioTotal && w.audio->codec_id != AV_CODEC_ID_PCM_S16LE) {
                // The last whole frame: fixed-size encoders are given only those.
                audioNext = audioTotal;
                continue;
            }
            // Other encoders get a short last frame: 48048 samples in steps of 1024 end with one
            // of 944.
            size = static_cast<int>(std::min<int64_t>(size, audioTotal - audioNext));
            av::FramePtr frame(av_frame_alloc());
            frame->format = w.audio->sample_fmt;
            frame->nb_samples = size;
            frame->sample_rate = clip.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &w.audio->ch_layout);
            // The buffer is sized from the format, sample count and channel layout, so those must
            // be set first.
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return false;
            for (int i = 0; i < size; ++i) {
                const double value = SoundAt(clip, audioNext + i, phase);
                for (int c = 0; c < clip.channels; ++c) {
                    // Every channel gets the same value. Interleaved formats keep all channels in
                    // data[0], at i * channels + c; planar ones (the P suffix) have one plane per
                    // channel.
                    switch (w.audio->sample_fmt) {
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<int16_t*>(frame->data[0])[i * clip.channels + c] =
                            static_cast<int16_t>(value * 32767);
                        break;
                    case AV_SAMPLE_FMT_S16P:
                        reinterpret_cast<int16_t*>(frame->data[c])[i] = static_cast<int16_t>(value * 32767);
                        break;
                    case AV_SAMPLE_FMT_S32:
                        reinterpret_cast<int32_t*>(frame->data[0])[i * clip.channels + c] =
                            static_cast<int32_t>(value * 2147483647.0);
                        break;
                    case AV_SAMPLE_FMT_FLTP:
                        reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(value);
                        break;
                    case AV_SAMPLE_FMT_FLT:
                        reinterpret_cast<float*>(frame->data[0])[i * clip.channels + c] = static_cast<float>(value);
                        break;
                    default:
                        return false;
                    }
                }
            }
            // The audio time base is one sample, so the stamp is the index of the frame's first
            // sample.
            frame->pts = audioNext;
            audioNext += size;
            if (w.Write(w.audio.get(), w.audioStream, frame.get()) < 0)
                return false;
        }
    }
    // Encoders may hold packets back, for B-frames for instance; they must come out before the
    // trailer closes the file.
    if (w.video && w.Write(w.video.get(), w.videoStream, nullptr) < 0)
        return false;
    if (w.audio && w.Write(w.audio.get(), w.audioStream, nullptr) < 0)
        return false;
    return av_write_trailer(w.output.get()) >= 0;
}

// Appends the lowest bytes of the value, least significant first: 0x0102 in 2 bytes is 02 01.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters, so shorter names need padding, as in "AVI ".
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Overwrites four bytes that are already there; used for sizes known only once their contents have
// been appended.
void PatchLe(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A type-1 DV AVI around raw DIF frames: hdrl with one 'iavs' stream whose
// format is a DVINFO, movi of '00__' chunks and an idx1.
bool WriteInterleavedAvi(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, bool pal)
{
    const uint32_t frameSize = pal ? 144000 : 120000;
    const uint32_t scale = pal ? 1 : 1001, rate = pal ? 25 : 30000;
    const uint32_t width = 720, height = pal ? 576 : 480;
    std::vector<uint8_t> f;
    PutTag(f, "RIFF");
    PutLe(f, 0);
    PutTag(f, "AVI ");
    PutTag(f, "LIST");
    // Each of these variables remembers where a size field lies. The size counts what follows the
    // field, hence the "- 4" when it is patched.
    size_t hdrlSize = f.size();
    PutLe(f, 0);
    PutTag(f, "hdrl");
    PutTag(f, "avih");
    // Fourteen 4-byte fields follow, which makes the 56.
    PutLe(f, 56);
    // Microseconds per frame, rounded down: 40000 for PAL, 33366 for NTSC.
    PutLe(f, static_cast<uint32_t>(1000000ull * scale / rate));
    // Bytes per second: 3600000 for PAL, 3596403 for NTSC, whose product of 3600000000 still fits
    // 32 bits.
    PutLe(f, frameSize * rate / scale);
    PutLe(f, 0);
    PutLe(f, 0x10); // AVIF_HASINDEX
    PutLe(f, static_cast<uint32_t>(frames.size()));
    PutLe(f, 0);
    PutLe(f, 1);
    PutLe(f, frameSize);
    PutLe(f, width);
    PutLe(f, height);
    for (int i = 0; i < 4; ++i)
        PutLe(f, 0);
    PutTag(f, "LIST");
    size_t strlSize = f.size();
    PutLe(f, 0);
    PutTag(f, "strl");
    PutTag(f, "strh");
    // Twelve 4-byte fields and the four 2-byte ones of the frame rectangle make 56.
    PutLe(f, 56);
    PutTag(f, "iavs");
    PutTag(f, "dvsd");
    PutLe(f, 0);
    PutLe(f, 0);
    PutLe(f, 0);
    PutLe(f, scale);
    PutLe(f, rate);
    PutLe(f, 0);
    PutLe(f, static_cast<uint32_t>(frames.size()));
    PutLe(f, frameSize);
    PutLe(f, 0xFFFFFFFF);
    PutLe(f, 0);
    PutLe(f, 0, 2);
    PutLe(f, 0, 2);
    PutLe(f, width, 2);
    PutLe(f, height, 2);
    PutTag(f, "strf");
    PutLe(f, 32);
    // DVINFO: the AAUX source pack says 48 kHz, the VAUX one the system.
    PutLe(f, 0xC0C00000u);
    PutLe(f, 0);
    PutLe(f, 0xC0C00000u);
    PutLe(f, 0);
    PutLe(f, pal ? 0x00200000u : 0);
    PutLe(f, 0);
    PutLe(f, 0);
    PutLe(f, 0);
    // The stream list is the last thing in the header list, so both end here and must be patched
    // before anything more is appended.
    PatchLe(f, strlSize, static_cast<uint32_t>(f.size() - strlSize - 4));
    PatchLe(f, hdrlSize, static_cast<uint32_t>(f.size() - hdrlSize - 4));
    PutTag(f, "LIST");
    size_t moviSize = f.size();
    PutLe(f, 0);
    PutTag(f, "movi");
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& frame : frames) {
        // Index offsets count from the 'movi' tag: the first chunk is at 4, and after a
        // 120000-byte frame with its 8-byte header the second is at 120012.
        offsets.push_back(static_cast<uint32_t>(f.size() - moviSize - 4));
        PutTag(f, "00__");
        PutLe(f, static_cast<uint32_t>(frame.size()));
        f.insert(f.end(), frame.begin(), frame.end());
        // RIFF chunks start at even positions; the padding byte is not part of the size written
        // above.
        if (frame.size() & 1)
            f.push_back(0);
    }
    PatchLe(f, moviSize, static_cast<uint32_t>(f.size() - moviSize - 4));
    PutTag(f, "idx1");
    // An index entry is 16 bytes: tag, flags, offset and size. The flag 0x10 marks a key frame,
    // which every DV frame is.
    PutLe(f, static_cast<uint32_t>(16 * frames.size()));
    for (size_t i = 0; i < frames.size(); ++i) {
        PutTag(f, "00__");
        PutLe(f, 0x10);
        PutLe(f, offsets[i]);
        PutLe(f, static_cast<uint32_t>(frames[i].size()));
    }
    // The RIFF size leaves out its own tag and size field, 8 bytes.
    PatchLe(f, 4, static_cast<uint32_t>(f.size() - 8));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return static_cast<bool>(out);
}

} // namespace

// The Writer lives only for this call, so callers read the file back after its output has been let
// go.
bool WriteClip(const std::string& path, const Clip& clip)
{
    Writer w;
    return Open(w, path, clip) && WriteAll(w, clip);
}

bool WriteJumpingProgramStream(const std::string& path, int frames, int width, int height, double jumpSeconds)
{
    return WriteProgramStreamParts(path, frames, width, height, {{0.0, 0.0}, {jumpSeconds, jumpSeconds}});
}

// Writes one clip per start and joins their bytes. A program stream can be concatenated like this,
// and the stamps jump where the parts meet. If a part fails, the target file is not touched.
bool WriteProgramStreamParts(const std::string& path, int frames, int width, int height,
                             const std::vector<PartStart>& starts)
{
    Clip part;
    part.container = "vob";
    part.video = "mpeg2video";
    part.audio = "mp2";
    part.width = width;
    part.height = height;
    part.frames = frames;
    part.gopSize = 10;
    std::vector<uint8_t> joined;
    for (const PartStart& start : starts) {
        part.startSeconds = start.pictures;
        // startSeconds already moves both tracks, so only the difference is added to the sound:
        // pictures at 10 and sound at 10.5 give 0.5.
        part.soundLaterSeconds = start.sound - start.pictures;
        const std::string written = path + ".part";
        if (!WriteClip(written, part))
            return false;
        std::ifstream in(written, std::ios::binary);
        joined.insert(joined.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(written.c_str());
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(joined.data()), static_cast<std::streamsize>(joined.size()));
    return static_cast<bool>(out);
}

// Adds 3 * 2^30 ticks of the 90 kHz clock, about 35791 seconds, to the presentation stamps in the
// second half of the file and leaves decoding stamps as they are. Returns how many were changed,
// or 0 if writing fails.
int RaiseLaterPresentationStamps(const std::string& path)
{
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int raised = 0;
    size_t at = bytes.size() / 2;
    // The 14 bytes reach from the start code to the end of a five-byte presentation stamp. 0xE0
    // and 0xC0 are the first video and the first audio stream.
    while (at + 14 <= bytes.size()) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1 ||
            (bytes[at + 3] != 0xE0 && bytes[at + 3] != 0xC0)) {
            ++at;
            continue;
        }
        // An MPEG-2 PES header: '10' and its flags, then the flags saying
        // which stamps follow ('10' a presentation stamp, '11' both), then
        // the header's length.
        const uint8_t stamps = bytes[at + 7] >> 6;
        uint8_t& top = bytes[at + 9];
        // The presentation stamp's first byte: '0010' (alone) or '0011'
        // (a decoding stamp after it), its top three bits, a marker bit.
        const bool valid = (bytes[at + 6] & 0xC0) == 0x80 && (stamps == 2 || stamps == 3) && bytes[at + 8] >= 5 &&
                           (top >> 4) == stamps && (top & 1) == 1;
        // The start code may be chance bytes inside a payload, so the search goes on at the next
        // byte.
        if (!valid) {
            ++at;
            continue;
        }
        // Only the stamp's top three bits change, modulo 8; prefix and marker stay. 0x21 becomes
        // 0x27, and 0x2D, whose bits are 6, wraps to 1 and becomes 0x23.
        top = static_cast<uint8_t>((top & 0xF1) | (((((top >> 1) & 7) + 3) & 7) << 1));
        ++raised;
        // The packet length counts from after its own field, hence the 6. Skipping the payload
        // keeps its bytes from being taken for headers.
        at += 6 + (static_cast<size_t>(bytes[at + 4]) << 8 | bytes[at + 5]);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? raised : 0;
}

Clip DvClip(int frames, bool pal)
{
    Clip clip;
    clip.video = "dvvideo";
    clip.pixels = pal ? "yuv420p" : "yuv411p";
    clip.width = 720;
    clip.height = pal ? 576 : 480;
    clip.rateNum = pal ? 25 : 30000;
    clip.rateDen = pal ? 1 : 1001;
    clip.frames = frames;
    clip.audio = "pcm_s16le";
    clip.sampleRate = 48000;
    clip.channels = 2;
    clip.container = "avi";
    clip.codecTag = MKTAG('d', 'v', 's', 'd');
    return clip;
}

bool WriteDvAvi(const std::string& path, int type, int frames, bool pal)
{
    return WriteDvAvi(path, type, DvClip(frames, pal));
}

// Type 2 keeps pictures and sound in separate AVI streams, which WriteClip does directly; any
// other type gives the single interleaved stream. The system is told from the height alone.
bool WriteDvAvi(const std::string& path, int type, const Clip& dv)
{
    Clip clip = dv;
    const bool pal = clip.height == 576;
    if (type == 2)
        return WriteClip(path, clip);
    // Type 1: DIF frames with their sound from FFmpeg's DV muxer, wrapped.
    std::string raw = path + ".dv";
    clip.container = "dv";
    // The tag belongs to the AVI form; the DV muxer is left to choose its own.
    clip.codecTag = 0;
    if (!WriteClip(raw, clip))
        return false;
    std::ifstream in(raw, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    size_t frameSize = pal ? 144000 : 120000;
    std::vector<std::vector<uint8_t>> dif;
    // Cuts the stream into whole frames and drops an incomplete tail: 250000 NTSC bytes give two
    // frames. With no whole frame, no AVI is written.
    for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        dif.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                         bytes.begin() + static_cast<ptrdiff_t>(at + frameSize));
    return !dif.empty() && WriteInterleavedAvi(path, dif, pal);
}

// Writes the two-stream form, as type 2 does. A texture of 0 leaves the pictures flat.
bool WriteTexturedDvAvi(const std::string& path, int frames, bool pal, int texture)
{
    Clip clip = DvClip(frames, pal);
    clip.texture = texture;
    return WriteClip(path, clip);
}

} // namespace playback_test
