/*
 * Reads media files back through FFmpeg into plain values that tests can compare, and makes the
 * moving pictures and the tone that tests feed in. ProbeFile opens a file once for its header
 * facts, then has Decode and PacketBytes each open it again for every video or sound stream, so
 * each pass starts at the beginning and the cost grows with the stream count. The pattern makers
 * depend only on their arguments, so a test can compute the expected content again.
 */
#include "Platform/Outside/Testing/Probe.h"

#include "Platform/Av/Av.h"
#include "Platform/Av/AviWriter.h"

#include <cmath>
#include <filesystem>

namespace media_fixtures {
namespace {

// Decodes stream `index` of a fresh reading of the file to its end.
void Decode(const std::string& path, int index, ProbedStream& probed)
{
    // `probed.video` must be set before the call, since it decides what is counted: pictures for
    // video, samples per channel for sound. A failed open leaves the counts untouched.
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return;
    av::CodecPtr decoder;
    if (av::OpenDecoder(input->streams[index]->codecpar, decoder) < 0)
        return;
    av::FramePtr frame(av_frame_alloc());
    const AVRational timeBase = input->streams[index]->time_base;
    // The end of the file and a decoding error both end the loop, so a damaged stream shows up as
    // a smaller count.
    while (av::DecodeNextFrame(input.get(), index, decoder.get(), frame.get()) == 0) {
        // Only the first decoded frame can set the time. At a time base of 1/1000, a timestamp of
        // 40 gives 0.04 seconds.
        if (probed.decoded == 0 && frame->best_effort_timestamp != AV_NOPTS_VALUE)
            probed.firstTime = static_cast<double>(frame->best_effort_timestamp) * av_q2d(timeBase);
        probed.decoded += probed.video ? 1 : frame->nb_samples;
        av_frame_unref(frame.get());
    }
}

// The bytes of stream `index`'s packets in a fresh reading of the file.
int64_t PacketBytes(const std::string& path, int index)
{
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0)
        return 0;
    int64_t bytes = 0;
    AVPacket* packet = av_packet_alloc();
    while (packet != nullptr && av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == index)
            bytes += packet->size;
        // Each packet read holds a reference to its data, which must be dropped before the next
        // read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return bytes;
}

} // namespace

// The pointer leads into `streams`, so it must not outlive this object or a change to that vector.
const ProbedStream* ProbedFile::Video() const
{
    for (const ProbedStream& stream : streams)
        if (stream.video)
            return &stream;
    return nullptr;
}

const ProbedStream* ProbedFile::Audio() const
{
    // Not video means sound here, because ProbeFile stores no other kind of stream.
    for (const ProbedStream& stream : streams)
        if (!stream.video)
            return &stream;
    return nullptr;
}

ProbedFile ProbeFile(const std::string& path)
{
    ProbedFile probed;
    av::QuietLogs();
    av::InputPtr input;
    if (av::OpenInput(path, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
        return probed;
    probed.opened = true;
    probed.format = input->iformat->name;
    // The container's duration counts microseconds: 2500000 becomes 2.5 seconds.
    if (input->duration != AV_NOPTS_VALUE)
        probed.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        probed.metadata[entry->key] = entry->value;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        // Skipped streams make positions in `probed.streams` differ from FFmpeg's indexes, so the
        // passes below must be given `i`.
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        ProbedStream out;
        out.video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        out.codec = avcodec_get_name(parameters->codec_id);
        out.width = parameters->width;
        out.height = parameters->height;
        if (stream->avg_frame_rate.num > 0)
            out.frameRate = av_q2d(stream->avg_frame_rate);
        else if (stream->r_frame_rate.num > 0)
            out.frameRate = av_q2d(stream->r_frame_rate);
        out.sampleRate = parameters->sample_rate;
        out.channels = parameters->ch_layout.nb_channels;
        out.bitRate = parameters->bit_rate;
        if (out.video && out.width > 0 && out.height > 0) {
            AVRational sample = av_guess_sample_aspect_ratio(input.get(), const_cast<AVStream*>(stream), nullptr);
            // An unknown sample aspect comes back as 0/1 and is taken as square pixels.
            if (sample.num <= 0 || sample.den <= 0)
                sample = AVRational{1, 1};
            AVRational display{};
            // 720 x 480 with 8:9 samples gives 5760:4320, reduced to 4:3. The products are 64-bit
            // so that large sizes don't overflow.
            av_reduce(&display.num, &display.den, int64_t{out.width} * sample.num, int64_t{out.height} * sample.den,
                      1 << 20);
            out.displayAspect = std::to_string(display.num) + ":" + std::to_string(display.den);
        }
        Decode(path, static_cast<int>(i), out);
        out.packetBytes = PacketBytes(path, static_cast<int>(i));
        probed.streams.push_back(out);
    }
    return probed;
}

std::vector<uint8_t> MovingPicture(int width, int height, int index, int stride)
{
    // Zero asks for rows without padding; any other stride must be at least `width * 3`, or the
    // last row runs past the buffer. Padding bytes stay zero.
    if (stride == 0)
        stride = width * 3;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &bits[static_cast<size_t>(y) * stride + x * 3];
            // Each step of `index` shifts this ramp 4 pixels to the left, wrapping at 256: x 250
            // at index 2 gives 2.
            pixel[0] = static_cast<uint8_t>((x + index * 4) & 0xFF);
            pixel[1] = static_cast<uint8_t>((y * 2) & 0xFF);
            // A checkerboard of 16-pixel squares that swaps with each index: at (20, 5) it is 200
            // for index 0 and 0 for index 1.
            pixel[2] = static_cast<uint8_t>(((x / 16 + y / 16 + index) % 2) * 200);
        }
    return bits;
}

std::vector<uint8_t> Tone(int samples, int channels, int sampleRate, int64_t first)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(samples) * channels * 2);
    auto* out = reinterpret_cast<int16_t*>(bytes.data());
    for (int i = 0; i < samples; ++i) {
        // The phase counts from `first`, so blocks made one after another join without a jump if
        // each starts where the last ended.
        const double phase = 2 * M_PI * 440.0 * static_cast<double>(first + i) / sampleRate;
        const auto value = static_cast<int16_t>(std::lround(8000 * std::sin(phase)));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = value;
    }
    return bytes;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Subfolders are listed by name too but not entered, the order is unspecified, and a missing
    // folder throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

DeclaredAspect DeclaredAspectOf(int width, int height)
{
    const av::DisplayAspect aspect = av::DisplayAspectOf(width, height);
    return {static_cast<unsigned>(aspect.x), static_cast<unsigned>(aspect.y)};
}

} // namespace media_fixtures
