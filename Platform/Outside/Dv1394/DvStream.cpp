// The DV stream library over FFmpeg: DV AVI files (type 1 'iavs' and type 2
// 'dvsd' with PCM) read frame by frame for transmission, the sound of a
// type-2 file put back into its frames, frames cut into isochronous packets
// and put back together, and received frames written into a type-2 DV AVI
// file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Platform/Av/Av.h"
#include "Platform/Av/AviWriter.h"
#include "Platform/Win/Base/Bitmap.h"
#include "Platform/Win/Base/WaveFormat.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"

namespace {

constexpr DWORD kDvNotDv = 0x8101;
constexpr DWORD kDvBadArgument = 0x8102;
constexpr DWORD kDvAudioUnsupported = 0x8103;
constexpr DWORD kDvOtherSystem = 0x8105;
constexpr DWORD kDvWriteFailed = 0x8107;

// Either position or bytes is filled, not both. Readers test position < 0 to choose, so a frame
// kept in memory must leave it at -1.
struct FrameRef {
    int64_t position = -1;   // the frame's bytes in the file, or -1
    std::vector<BYTE> bytes; // the frame itself when it cannot be read back
};

// A block of a type-2 file's 16-bit PCM sound: its first sample and bytes.
struct SoundBlock {
    // Counted in samples per channel from the start of the sound, at the file's own rate. Blocks
    // follow each other without gaps, which ReadSound's search relies on.
    int64_t first = 0;
    uint32_t samples = 0;
    FrameRef data;
};

// Lays 48 kHz stereo samples into the audio blocks of DV frames through
// FFmpeg's DV muxer, which shuffles them into the frame's order and counts
// the 1600/1602 samples of 525-line frames from its first frame on.
class DvSoundMuxer {
public:
    // The buffer is freed through pb, not through the pointer Open allocated, since FFmpeg may
    // have replaced it. pb goes before the context because avformat_free_context does not free a
    // custom one.
    ~DvSoundMuxer()
    {
        if (m_context == nullptr)
            return;
        if (m_context->pb != nullptr) {
            av_freep(&m_context->pb->buffer);
            avio_context_free(&m_context->pb);
        }
        avformat_free_context(m_context);
    }

    // Call once, before Put. The write callback keeps this, so an open muxer must stay at its
    // address; the Transmitter holds it by unique_ptr. A false return may leave the context half
    // made, and the destructor then frees what there is.
    bool Open(bool pal)
    {
        const AVOutputFormat* format = av_guess_format("dv", nullptr, nullptr);
        if (format == nullptr || avformat_alloc_output_context2(&m_context, format, nullptr, nullptr) < 0)
            return false;
        constexpr int kBufferSize = 32768;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr)
            return false;
        // Generic: FFmpeg's write callback takes its bytes const in later versions.
        m_context->pb = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr,
                                           [](void* opaque, auto* data, int size) -> int {
                                               auto* self = static_cast<DvSoundMuxer*>(opaque);
                                               self->m_out.insert(self->m_out.end(), data, data + size);
                                               return size;
                                           },
                                           nullptr);
        if (m_context->pb == nullptr) {
            av_free(buffer);
            return false;
        }
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The order fixes the indexes Put writes to: video 0, audio 1.
        AVStream* video = avformat_new_stream(m_context, nullptr);
        AVStream* audio = avformat_new_stream(m_context, nullptr);
        if (video == nullptr || audio == nullptr)
            return false;
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_DVVIDEO;
        video->codecpar->width = 720;
        video->codecpar->height = pal ? 576 : 480;
        video->codecpar->format = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
        video->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = 48000;
        av_channel_layout_default(&audio->codecpar->ch_layout, 2);
        audio->time_base = {1, 48000};
        return avformat_write_header(m_context, nullptr) >= 0;
    }

    // The frame with these samples in its audio blocks, in place.
    bool Put(BYTE* frame, size_t size, std::vector<int16_t>& stereo)
    {
        // The packet only borrows the caller's memory: it has no buffer reference, so freeing it
        // frees neither stereo nor frame.
        av::PacketPtr packet(av_packet_alloc());
        if (!packet)
            return false;
        m_out.clear();
        packet->data = reinterpret_cast<uint8_t*>(stereo.data());
        packet->size = static_cast<int>(stereo.size() * sizeof(int16_t));
        packet->stream_index = 1;
        // In samples, as the audio time base is 1/48000: after frames of 1600 and 1602 samples the
        // next starts at 3202.
        packet->pts = packet->dts = m_samples;
        if (av_write_frame(m_context, packet.get()) < 0)
            return false;
        // The muxer writes a frame once it has both its picture and enough sound, so with the
        // sound already in, this packet brings it out.
        packet->data = frame;
        packet->size = static_cast<int>(size);
        packet->stream_index = 0;
        packet->pts = packet->dts = m_frames;
        if (av_write_frame(m_context, packet.get()) < 0)
            return false;
        // Pushes the tail still in the I/O buffer to m_out; without it the size would fall short.
        avio_flush(m_context->pb);
        m_samples += static_cast<int64_t>(stereo.size() / 2);
        ++m_frames;
        // Exactly one frame must have come out before frame is overwritten. The counts have moved
        // on by now, so the caller has to drop the muxer after a false, as PCMtoDV does.
        if (m_out.size() != size)
            return false;
        std::memcpy(frame, m_out.data(), size);
        return true;
    }

    int64_t Frames() const { return m_frames; }
    int64_t Samples() const { return m_samples; }

private:
    AVFormatContext* m_context = nullptr;
    std::vector<BYTE> m_out;
    int64_t m_frames = 0;
    int64_t m_samples = 0;
};

// SelectTransmitterInputMethod fills the path, frames and sound. Then for each frame
// ReadDVStreamData sets lastRead, PCMtoDV uses it to find the matching sound, and
// HandleTransmitterExtensions cuts the packets. Frame numbers count from 1, so frame n is frames[n
// - 1] and lastRead 0 means none was read.
struct Transmitter {
    std::string path;
    std::vector<FrameRef> frames;
    DWORD frameSize = 0;
    DWORD format = 0;
    int sampleRate = 0;
    int channels = 0;
    BOOL configured = FALSE;
    // The sound of a type-2 file, for putting back into its frames.
    std::vector<SoundBlock> sound;
    DWORD lastRead = 0; // the frame number read last
    std::unique_ptr<DvSoundMuxer> muxer;
    DWORD muxedNext = 0;     // the frame number the muxer follows with
    int64_t muxedFrom = 0;   // the 48 kHz sample the muxer began at
};

// SplitDV gathers packets into a frame, DVtoPCM leaves its sound in audio, and WriteDVStreamData
// appends both to the file. assembled and inFrame live on between SplitDV calls, because a frame
// can begin in one buffer and end in the next.
struct Receiver {
    DWORD format = 2;
    DWORD frameSize = 120000;
    std::string path;
    std::unique_ptr<av::AviWriter> writer;
    int videoStream = -1;
    int audioStream = -1;
    int64_t frames = 0;
    int64_t audioSamples = 0;
    std::vector<BYTE> previous;     // the last frame written
    std::vector<int16_t> audio;     // the latest frame's sound (stereo 48 kHz)
    std::vector<int16_t> previousAudio;
    // Reassembly across buffers.
    DWORD assembled = 0;
    BOOL inFrame = FALSE;
    const BYTE* buffer = nullptr;
    size_t offset = 0;
    BOOL finished = FALSE;
};

// One counter numbers transmitters and receivers alike, so a handle names one or the other;
// MuteLatestAudioFrame relies on this to tell them apart.
struct Library {
    std::mutex lock;
    DWORD next = 1;
    std::map<DWORD, std::unique_ptr<Transmitter>> transmitters;
    std::map<DWORD, std::unique_ptr<Receiver>> receivers;
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

// The lock covers the lookup alone. The pointer lasts until CloseTransmitter, so a handle must not
// be closed while a call on another thread is using it.
Transmitter* TransmitterOf(DWORD handle)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    auto found = library.transmitters.find(handle);
    return found == library.transmitters.end() ? nullptr : found->second.get();
}

Receiver* ReceiverOf(DWORD handle)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    auto found = library.receivers.find(handle);
    return found == library.receivers.end() ? nullptr : found->second.get();
}

void Put32(BYTE* at, DWORD value) { std::memcpy(at, &value, 4); }

// Reads the DV frames of an AVI file: their places in the file, their size
// and the file's sound. 0x8000 (or 0x8204 without sound) when it is DV.
DWORD IndexFile(Transmitter& transmitter)
{
    av::QuietLogs();
    av::InputPtr input;
    if (av::OpenInput(transmitter.path, input) < 0)
        return kDvStreamNotReadable;
    const int video = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (video < 0 || input->streams[video]->codecpar->codec_id != AV_CODEC_ID_DVVIDEO)
        return kDvNotDv;
    const int audio = av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO);
    if (audio >= 0) {
        const AVCodecParameters* parameters = input->streams[audio]->codecpar;
        transmitter.sampleRate = parameters->sample_rate;
        transmitter.channels = parameters->ch_layout.nb_channels;
    }
    // Only 16-bit mono or stereo PCM is kept for PCMtoDV. Other sound still reports its rate and
    // channels but leaves sound empty, so the frames go out unchanged.
    const bool pcm = audio >= 0 && input->streams[audio]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE &&
                     (transmitter.channels == 1 || transmitter.channels == 2);
    transmitter.sound.clear();
    int64_t soundSamples = 0;
    FILE* file = std::fopen(transmitter.path.c_str(), "rb");
    av::PacketPtr packet(av_packet_alloc());
    std::vector<BYTE> check;
    // Where a packet's bytes stand in the file, when they can be read back
    // from there; else the bytes themselves.
    auto refer = [&](FrameRef& ref) {
        // The position is used only after the bytes there compare equal to the packet's, because a
        // demuxer can hand out data that does not stand in the file as one run. Keeping positions
        // spares holding a long file in memory.
        const auto size = static_cast<size_t>(packet->size);
        check.resize(size);
        if (file != nullptr && packet->pos >= 0 && std::fseek(file, static_cast<long>(packet->pos), SEEK_SET) == 0 &&
            std::fread(check.data(), 1, size, file) == size && std::memcmp(check.data(), packet->data, size) == 0)
            ref.position = packet->pos;
        else
            ref.bytes.assign(packet->data, packet->data + size);
    };
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        if (pcm && packet->stream_index == audio && packet->size > 0) {
            SoundBlock block;
            block.first = soundSamples;
            // Two bytes a value and channel: 6400 bytes of stereo make 1600 samples.
            block.samples = static_cast<uint32_t>(packet->size / (2 * transmitter.channels));
            refer(block.data);
            soundSamples += block.samples;
            transmitter.sound.push_back(std::move(block));
        }
        if (packet->stream_index == video) {
            const DWORD size = static_cast<DWORD>(packet->size);
            // The first whole frame sets the file's system. A later frame of the other size is
            // still listed and left for ReadDVStreamData to judge.
            if (transmitter.frameSize == 0 && (size == kDvFrameSize525 || size == kDvFrameSize625))
                transmitter.frameSize = size;
            if (size != kDvFrameSize525 && size != kDvFrameSize625) {
                // A frame cut short: the data ends before it.
                av_packet_unref(packet.get());
                break;
            }
            FrameRef ref;
            refer(ref);
            transmitter.frames.push_back(std::move(ref));
        }
        av_packet_unref(packet.get());
    }
    if (file != nullptr)
        std::fclose(file);
    if (transmitter.frameSize == 0 && !transmitter.frames.empty())
        return kDvNotDv;
    // 3 stands for 625 lines and 2 for 525 throughout these calls.
    transmitter.format = transmitter.frameSize == kDvFrameSize625 ? 3 : 2;
    if (audio >= 0 && (transmitter.channels > 2 ||
                       (transmitter.sampleRate != 48000 && transmitter.sampleRate != 44100 &&
                        transmitter.sampleRate != 32000)))
        return kDvAudioUnsupported;
    return audio >= 0 ? kDvOk : kDvAcceptedWithWarning;
}

// The sound of one DV frame, through FFmpeg's DV demuxer over memory.
struct MemoryReader {
    const BYTE* data;
    size_t size;
    size_t at;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    const size_t left = reader->size - reader->at;
    if (left == 0)
        return AVERROR_EOF;
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, reader->data + reader->at, count);
    reader->at += count;
    return static_cast<int>(count);
}

BOOL FrameSound(const BYTE* frame, size_t size, std::vector<int16_t>& samples)
{
    samples.clear();
    // input reads through a pointer to reader, so reader is declared first and outlives it.
    MemoryReader reader{frame, size, 0};
    av::InputPtr input;
    if (av::OpenCustomInput(av_find_input_format("dv"), &reader, ReadMemory, nullptr, 32768, input) < 0)
        return FALSE;
    av::PacketPtr packet(av_packet_alloc());
    BOOL found = FALSE;
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        // Keeps the first stereo packet; a DV frame can carry a second pair of channels, which is
        // passed over.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !found &&
            stream->codecpar->ch_layout.nb_channels == 2) {
            const auto* values = reinterpret_cast<const int16_t*>(packet->data);
            samples.assign(values, values + packet->size / 2);
            found = TRUE;
        }
        av_packet_unref(packet.get());
    }
    return found;
}

// The stereo samples of one frame at 48 kHz (1600 or 1602 for 525/60 in a
// five-frame pattern, 1920 for 625/50).
size_t SamplesPerFrame(DWORD format, int64_t frame)
{
    if (format == 3)
        return 1920;
    // 48000 * 1001 / 30000 is 1601.6 samples a frame, so five frames take 1600 + 4 * 1602 = 8008.
    static const size_t pattern[5] = {1600, 1602, 1602, 1602, 1602};
    return pattern[frame % 5];
}

// The 48 kHz samples of a file's sound before its frame `n` (from 0), in
// the frames' pattern.
int64_t OutputSamplesBefore(DWORD format, int64_t n)
{
    if (format == 3)
        return n * 1920;
    // Running sums of the pattern: n = 7 is one full round and two frames, 8008 + 3202 = 11210.
    static const int64_t within[5] = {0, 1600, 3202, 4804, 6406};
    return n / 5 * 8008 + within[n % 5];
}

// `count` stereo samples of a file's sound from its sample `first` on, at
// the file's rate; silence where the file has none.
std::vector<int16_t> ReadSound(const Transmitter& transmitter, int64_t first, int64_t count)
{
    // Zero-filled, so whatever the loop does not reach stays silent.
    std::vector<int16_t> out(static_cast<size_t>(std::max<int64_t>(count, 0)) * 2, 0);
    // Finds the first block that ends after first. With blocks of 1600 samples, first = 1600 skips
    // block 0, which ends at 1600, and lands on block 1.
    auto block = std::upper_bound(transmitter.sound.begin(), transmitter.sound.end(), first,
                                  [](int64_t at, const SoundBlock& b) { return at < b.first + b.samples; });
    FILE* file = nullptr;
    std::vector<BYTE> bytes;
    const auto channels = static_cast<size_t>(transmitter.channels);
    for (; block != transmitter.sound.end() && block->first < first + count; ++block) {
        const size_t size = block->samples * 2 * channels;
        if (block->data.position < 0) {
            bytes = block->data.bytes;
        } else {
            if (file == nullptr)
                file = std::fopen(transmitter.path.c_str(), "rb");
            bytes.resize(size);
            if (file == nullptr || std::fseek(file, static_cast<long>(block->data.position), SEEK_SET) != 0 ||
                std::fread(bytes.data(), 1, size, file) != size)
                break;
        }
        if (bytes.size() < size)
            break;
        // The overlap of the block with the wanted range, end excluded: for first 1000 and count
        // 1600, a block of 0 to 1600 gives 1000 to 1600 and the next one gives 1600 to 2600.
        const int64_t from = std::max(first, block->first);
        const int64_t to = std::min(first + count, block->first + static_cast<int64_t>(block->samples));
        for (int64_t s = from; s < to; ++s) {
            const size_t at = static_cast<size_t>(s - block->first) * channels * 2;
            int16_t left = 0, right = 0;
            std::memcpy(&left, bytes.data() + at, 2);
            std::memcpy(&right, bytes.data() + at + (channels == 2 ? 2 : 0), 2);
            out[static_cast<size_t>(s - first) * 2] = left;
            out[static_cast<size_t>(s - first) * 2 + 1] = right;
        }
    }
    if (file != nullptr)
        std::fclose(file);
    return out;
}

// `count` samples of a file's sound at 48 kHz stereo from the 48 kHz
// sample `start` on, resampled linearly from the file's rate.
std::vector<int16_t> SoundAt48k(const Transmitter& transmitter, int64_t start, size_t count)
{
    // sound must not be empty, as its last block is taken below; PCMtoDV checks that first.
    if (transmitter.sampleRate == 48000)
        return ReadSound(transmitter, start, static_cast<int64_t>(count));
    const double step = transmitter.sampleRate / 48000.0;
    const auto first = static_cast<int64_t>(std::floor(static_cast<double>(start) * step));
    // The 2 leaves room for the interpolation's right-hand neighbour. At 44100 Hz, start 0 and
    // count 1600 read up to sample 1472, while the last output sample falls at 1469.08 and needs
    // 1469 and 1470.
    const auto last = static_cast<int64_t>(std::floor(static_cast<double>(start + static_cast<int64_t>(count)) * step)) + 2;
    const std::vector<int16_t> source = ReadSound(transmitter, first, last - first);
    // The file's last sample is held to the end rather than faded to silence.
    const SoundBlock& end = transmitter.sound.back();
    const int64_t total = end.first + static_cast<int64_t>(end.samples);
    std::vector<int16_t> out(count * 2);
    for (size_t k = 0; k < count; ++k) {
        const double at = static_cast<double>(start + static_cast<int64_t>(k)) * step - static_cast<double>(first);
        const auto i = static_cast<size_t>(at);
        // When the right-hand neighbour lies past the file's end, f is 0 and the left sample
        // stands unmixed. Otherwise, from start 0 at 44100 Hz, output sample 1 lies at 0.91875 and
        // takes 8.125% of sample 0 and 91.875% of sample 1.
        const double f = first + static_cast<int64_t>(i) + 1 < total ? at - static_cast<double>(i) : 0.0;
        for (size_t c = 0; c < 2; ++c)
            out[k * 2 + c] = static_cast<int16_t>(
                std::lround(source[i * 2 + c] * (1 - f) + source[(i + 1) * 2 + c] * f));
    }
    return out;
}

// Creates the AVI file with one DV stream and one 48 kHz stereo PCM stream. The headers come from
// receiver.format and frameSize, so both must be settled before this call.
BOOL OpenWriter(Receiver& receiver)
{
    receiver.writer = std::make_unique<av::AviWriter>();
    if (receiver.writer->Create(receiver.path) != 0)
        return FALSE;
    av::AviStreamFormat video;
    video.type = av::kAviStreamVideo;
    video.handler = av::kAviHandlerDvsd;
    video.scale = receiver.format == 3 ? 1 : 1001;
    video.rate = receiver.format == 3 ? 25 : 30000;
    video.width = 720;
    video.height = receiver.format == 3 ? 576 : 480;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = video.width;
    header.biHeight = video.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = av::kAviHandlerDvsd;
    header.biSizeImage = receiver.frameSize;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    video.format.assign(bytes, bytes + sizeof header);
    receiver.videoStream = receiver.writer->AddStream(video);
    av::AviStreamFormat audio;
    audio.type = av::kAviStreamAudio;
    // The sound's header counts 4-byte stereo samples: 192000 / 4 is 48000 a second.
    audio.scale = 4;
    audio.rate = 48000 * 4;
    audio.sampleSize = 4;
    audio.compressed = false;
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 48000;
    wave.nAvgBytesPerSec = 48000 * 4;
    wave.nBlockAlign = 4;
    wave.wBitsPerSample = 16;
    const auto* waveBytes = reinterpret_cast<const uint8_t*>(&wave);
    audio.format.assign(waveBytes, waveBytes + sizeof wave);
    receiver.audioStream = receiver.writer->AddStream(audio);
    receiver.writer->SetInterleave(av::AviInterleave::ByTime);
    return receiver.videoStream >= 0 && receiver.audioStream >= 0;
}

// Writes one picture and exactly its share of sound. Sound shorter than the share is padded with
// silence and longer sound is cut: frame 0 of a 525-line file takes 1600 samples, so 1602 would
// lose two. This keeps picture and sound equally long over each round of five frames.
DWORD AppendFrame(Receiver& receiver, const BYTE* frame, const std::vector<int16_t>& sound)
{
    if (!receiver.writer || receiver.finished)
        return kDvWriteFailed;
    if (receiver.writer->Write(receiver.videoStream, receiver.frames, 1, frame, receiver.frameSize, av::kAviKeyFrame) !=
        0)
        return kDvWriteFailed;
    const size_t samples = SamplesPerFrame(receiver.format, receiver.frames);
    std::vector<int16_t> pcm(samples * 2, 0);
    std::copy_n(sound.begin(), std::min(sound.size(), pcm.size()), pcm.begin());
    if (receiver.writer->Write(receiver.audioStream, receiver.audioSamples, static_cast<uint32_t>(samples), pcm.data(),
                               pcm.size() * 2, av::kAviKeyFrame) != 0)
        return kDvWriteFailed;
    receiver.audioSamples += static_cast<int64_t>(samples);
    ++receiver.frames;
    return kDvOk;
}

// Marks the file finished before Finish runs, so WriteDVStreamData code 16 followed by
// CloseReceiver finishes it once. From then on AppendFrame refuses frames.
DWORD FinishFile(Receiver& receiver)
{
    if (!receiver.writer || receiver.finished)
        return receiver.finished ? kDvOk : kDvWriteFailed;
    receiver.finished = TRUE;
    return receiver.writer->Finish() == 0 ? kDvOk : kDvWriteFailed;
}

} // namespace

DWORD OpenTransmitter()
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    const DWORD handle = library.next++;
    library.transmitters[handle] = std::make_unique<Transmitter>();
    return handle;
}

DWORD OpenReceiver()
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    const DWORD handle = library.next++;
    library.receivers[handle] = std::make_unique<Receiver>();
    return handle;
}

void CloseTransmitter(DWORD handle)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    library.transmitters.erase(handle);
}

void CloseReceiver(DWORD handle)
{
    // Taken out of the map under the lock and finished after it is released, so writing the end of
    // the file does not hold up calls on other handles.
    std::unique_ptr<Receiver> receiver;
    {
        Library& library = TheLibrary();
        std::lock_guard<std::mutex> guard(library.lock);
        auto found = library.receivers.find(handle);
        if (found == library.receivers.end())
            return;
        receiver = std::move(found->second);
        library.receivers.erase(found);
    }
    // A capture keeps every frame written: an unfinished file is finished.
    FinishFile(*receiver);
}

int DvStreamOpenHandles()
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> guard(library.lock);
    return static_cast<int>(library.transmitters.size() + library.receivers.size());
}

// block is read and written: the path fills at most its first 256 bytes, ended by a zero if
// shorter, and the format, sample rate and frame count go to offsets 256, 260 and 272, so it must
// span 276 bytes. On an error the block is unchanged.
DWORD SelectTransmitterInputMethod(DWORD handle, DWORD, BYTE* block)
{
    Transmitter* transmitter = TransmitterOf(handle);
    if (transmitter == nullptr || block == nullptr)
        return kDvBadArgument;
    transmitter->path.assign(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 256));
    transmitter->frames.clear();
    transmitter->frameSize = 0;
    const DWORD result = IndexFile(*transmitter);
    if (result != kDvOk && result != kDvAcceptedWithWarning)
        return result;
    Put32(block + 256, transmitter->format);
    Put32(block + 260, static_cast<DWORD>(transmitter->sampleRate));
    Put32(block + 272, static_cast<DWORD>(transmitter->frames.size()));
    return result;
}

// Checks the values without keeping them: the file's own format, found by IndexFile, still governs
// the frames.
DWORD ConfigAudioEncoder(DWORD handle, DWORD format, DWORD audio, DWORD, DWORD)
{
    Transmitter* transmitter = TransmitterOf(handle);
    if (transmitter == nullptr || (format != 2 && format != 3))
        return kDvBadArgument;
    if (audio != 0 && audio != 48000 && audio != 44100 && audio != 32000)
        return kDvAudioUnsupported;
    transmitter->configured = TRUE;
    return kDvOk;
}

// *frameNumber is 1 for the first frame and is not moved on here. 0 or a number past the last
// frame gives an end answer, which differs by whether the file has sound.
DWORD ReadDVStreamData(DWORD handle, BYTE* frame, DWORD* frameNumber, DWORD)
{
    Transmitter* transmitter = TransmitterOf(handle);
    if (transmitter == nullptr || frame == nullptr || frameNumber == nullptr)
        return kDvBadArgument;
    const DWORD number = *frameNumber;
    if (number == 0 || number > transmitter->frames.size())
        return transmitter->sampleRate != 0 ? kDvEndOfVideoAudio : kDvEndOfVideo;
    const FrameRef& ref = transmitter->frames[number - 1];
    if (ref.position < 0) {
        if (ref.bytes.size() != transmitter->frameSize)
            return kDvOtherSystem;
        std::memcpy(frame, ref.bytes.data(), ref.bytes.size());
        transmitter->lastRead = number;
        return kDvOk;
    }
    FILE* file = std::fopen(transmitter->path.c_str(), "rb");
    if (file == nullptr)
        return kDvStreamNotReadable;
    std::vector<BYTE> bytes(transmitter->frameSize);
    const BOOL read = std::fseek(file, static_cast<long>(ref.position), SEEK_SET) == 0 &&
                      std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read)
        return kDvStreamNotReadable;
    if (DvFrameIs625(bytes.data()) != (transmitter->frameSize == kDvFrameSize625))
        return kDvOtherSystem;
    std::memcpy(frame, bytes.data(), bytes.size());
    transmitter->lastRead = number;
    return kDvOk;
}

// Works on the frame that ReadDVStreamData delivered last, so call it straight after that with the
// same bytes. The muxer carries state from frame to frame and is kept while the frame numbers run
// on by one.
DWORD PCMtoDV(DWORD handle, BYTE* frame, DWORD)
{
    Transmitter* transmitter = TransmitterOf(handle);
    if (transmitter == nullptr || frame == nullptr)
        return kDvBadArgument;
    // The frames of a type-1 file carry their sound; those of a type-2 file
    // get the file's sound beside them, in the frames' order. A frame whose
    // sound cannot be put in goes out as it is.
    if (transmitter->sound.empty() || transmitter->lastRead == 0 || transmitter->frameSize == 0)
        return kDvOk;
    // After frame 8, muxedNext is 9. Reading frame 8 again or jumping to 20 does not match, and a
    // fresh muxer begins there.
    if (!transmitter->muxer || transmitter->muxedNext != transmitter->lastRead) {
        // A new run of frames: the sound starts where the frame's does.
        transmitter->muxer = std::make_unique<DvSoundMuxer>();
        // Frame 8 has 7 frames before it, so its sound starts at sample 11210.
        transmitter->muxedFrom = OutputSamplesBefore(transmitter->format, transmitter->lastRead - 1);
        if (!transmitter->muxer->Open(transmitter->format == 3)) {
            transmitter->muxer.reset();
            return kDvOk;
        }
    }
    DvSoundMuxer& muxer = *transmitter->muxer;
    // The place comes from the muxer's own count and the length from its own pattern, which starts
    // at 1600 with its first frame. After a start at frame 8 the next frame reads from 11210 +
    // 1600 = 12810.
    std::vector<int16_t> sound = SoundAt48k(*transmitter, transmitter->muxedFrom + muxer.Samples(),
                                            SamplesPerFrame(transmitter->format, muxer.Frames()));
    if (!muxer.Put(frame, transmitter->frameSize, sound)) {
        // A failed muxer is out of step; the next call starts a new one at its own frame.
        transmitter->muxer.reset();
        return kDvOk;
    }
    transmitter->muxedNext = transmitter->lastRead + 1;
    return kDvOk;
}

// For a receiver, call it between DVtoPCM and the write, since the write takes its sound from
// audio. A transmitter handle is accepted and nothing changes.
DWORD MuteLatestAudioFrame(DWORD handle)
{
    if (TransmitterOf(handle) != nullptr)
        return kDvOk;
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr)
        return kDvBadArgument;
    std::fill(receiver->audio.begin(), receiver->audio.end(), 0);
    return kDvOk;
}

// Answers 1 or 0, not a kDv code. dmaBuffer must hold 122000 bytes for a 525-line frame or 146400
// for 625 lines, 250 or 300 packets of 488.
DWORD HandleTransmitterExtensions(DWORD handle, BYTE* frame, BYTE* dmaBuffer, DWORD code, DWORD parameter, DWORD)
{
    Transmitter* transmitter = TransmitterOf(handle);
    if (transmitter == nullptr || frame == nullptr || dmaBuffer == nullptr)
        return 0;
    const BOOL repeat = code == 21 && parameter == 20;
    DvFrameToPackets(frame, transmitter->frameSize == kDvFrameSize625, repeat, dmaBuffer);
    return 1;
}

// Call it before SelectReceiverOutputMethod, whose file headers depend on the format, and not in
// the middle of a frame that SplitDV is gathering.
DWORD ConfigSplitter(DWORD handle, DWORD, DWORD format)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr || (format != 2 && format != 3))
        return kDvBadArgument;
    receiver->format = format;
    receiver->frameSize = format == 3 ? kDvFrameSize625 : kDvFrameSize525;
    return kDvOk;
}

// Reads the path from the first 256 bytes of block and a format word at offset 256; a value other
// than 2 or 3 keeps the format already set.
DWORD SelectReceiverOutputMethod(DWORD handle, DWORD, BYTE* block)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr || block == nullptr)
        return kDvBadArgument;
    receiver->path.assign(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 256));
    DWORD format = 0;
    std::memcpy(&format, block + 256, 4);
    if (format == 2 || format == 3) {
        receiver->format = format;
        receiver->frameSize = format == 3 ? kDvFrameSize625 : kDvFrameSize525;
    }
    if (receiver->path.empty() || !OpenWriter(*receiver)) {
        receiver->writer.reset();
        return kDvWriteFailed;
    }
    return kDvOk;
}

DWORD ConfigAudioDecoder(DWORD handle, DWORD format, DWORD* work1, DWORD* work2, BYTE* frame, DWORD)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr || frame == nullptr || (format != 2 && format != 3))
        return kDvBadArgument;
    if (work1 != nullptr)
        *work1 = 48000;
    if (work2 != nullptr)
        *work2 = 2;
    return kDvOk;
}

// Leaves the sound in the receiver, for MuteLatestAudioFrame and WriteDVStreamData code 17. A
// frame without readable stereo sound gets one frame of zeros and the answer kDvMuteAudio.
DWORD DVtoPCM(DWORD handle, BYTE* frame, DWORD)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr || frame == nullptr)
        return kDvBadArgument;
    if (!FrameSound(frame, receiver->frameSize, receiver->audio)) {
        receiver->audio.assign(SamplesPerFrame(receiver->format, receiver->frames) * 2, 0);
        return kDvMuteAudio;
    }
    return kDvOk;
}

// Code 17 appends a frame with the sound DVtoPCM left, 14 repeats the last written frame and 16
// finishes the file.
DWORD WriteDVStreamData(DWORD handle, DWORD code, BYTE* frame, DWORD)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr)
        return kDvBadArgument;
    switch (code) {
    case 17: {
        if (frame == nullptr)
            return kDvBadArgument;
        const DWORD result = AppendFrame(*receiver, frame, receiver->audio);
        if (result == kDvOk) {
            // Kept only after a successful write, so a repeat is of a frame that is in the file.
            receiver->previous.assign(frame, frame + receiver->frameSize);
            receiver->previousAudio = receiver->audio;
        }
        return result;
    }
    case 14:
        // A lost frame: the previous one again (a blank frame before any).
        if (receiver->previous.empty())
            receiver->previous = DvBlankFrame(receiver->format == 3);
        return AppendFrame(*receiver, receiver->previous.data(), receiver->previousAudio);
    case 16:
        return FinishFile(*receiver);
    default:
        return kDvBadArgument;
    }
}

// Reads records until a frame is whole, one is lost or the buffer ends, and returns at each such
// point; the caller calls again with the same buffer while the answer is a More one. Bytes go
// straight to frame at assembled, so the same frame memory must be passed until the frame is
// whole. kSplitUsedUp in mid-frame means that the next buffer continues it.
DWORD SplitDV(DWORD handle, DWORD* frameCounter, DWORD* work, BYTE* dmaBuffer, DWORD bufferSize, BYTE* frame)
{
    Receiver* receiver = ReceiverOf(handle);
    if (receiver == nullptr || dmaBuffer == nullptr || frame == nullptr || work == nullptr)
        return kDvBadArgument;
    // The work word holds the reading place in the buffer (0: a new buffer).
    size_t offset = *work;
    if (offset == 0 || receiver->buffer != dmaBuffer)
        offset = 0;
    receiver->buffer = dmaBuffer;
    const BOOL system625 = receiver->format == 3;
    for (;;) {
        DvPacket packet;
        const DvPacketResult result = DvNextPacket(dmaBuffer, bufferSize, offset, &packet);
        if (result == DvPacketResult::End) {
            *work = 0;
            return kSplitUsedUp;
        }
        offset = packet.next;
        // Any further record counts, even an empty one, so a More answer can be followed by
        // kSplitUsedUp.
        const BOOL more = DvNextPacket(dmaBuffer, bufferSize, offset, nullptr) != DvPacketResult::End;
        // Gives the frame up: later packets are skipped until one starts a new frame.
        auto lost = [&]() {
            receiver->inFrame = FALSE;
            receiver->assembled = 0;
            *work = more ? static_cast<DWORD>(offset) : 0;
            return more ? kSplitLostMore : kSplitLostDone;
        };
        if (result == DvPacketResult::Empty)
            continue;
        if (result == DvPacketResult::Bad || packet.is625 != system625) {
            if (receiver->inFrame)
                return lost();
            continue;
        }
        if (packet.frameStart) {
            // A dropped packet shows here: with one of 250 missing, assembled stands at 119520
            // when the next frame starts. The new packet already goes to the beginning of frame,
            // so the caller must pass the same memory again after the lost answer.
            if (receiver->inFrame && receiver->assembled != 0) {
                // A new frame began before this one was whole.
                receiver->assembled = 0;
                std::memcpy(frame, packet.data, kDvPacketData);
                receiver->assembled = kDvPacketData;
                receiver->inFrame = TRUE;
                *work = more ? static_cast<DWORD>(offset) : 0;
                return more ? kSplitLostMore : kSplitLostDone;
            }
            receiver->inFrame = TRUE;
            receiver->assembled = 0;
        }
        if (!receiver->inFrame)
            continue;
        if (receiver->assembled + kDvPacketData > receiver->frameSize)
            return lost();
        std::memcpy(frame + receiver->assembled, packet.data, kDvPacketData);
        receiver->assembled += kDvPacketData;
        if (receiver->assembled == receiver->frameSize) {
            receiver->inFrame = FALSE;
            receiver->assembled = 0;
            if (frameCounter != nullptr)
                ++*frameCounter;
            *work = more ? static_cast<DWORD>(offset) : 0;
            return more ? kSplitFrameMore : kSplitFrameDone;
        }
    }
}
