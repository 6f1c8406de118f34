#include "Platform/Outside/Encoding/EncodedFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Av/AviWriter.h"
#include "Platform/Av/DecodedPictures.h"
#include "Platform/Av/Encode.h"
#include "Platform/Av/Picture.h"
#include "Platform/Av/TempFile.h"

extern "C" {
#include <libavutil/mathematics.h>
}

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace av_encoding {
namespace {

struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// Pictures converted into while the queue and the encoder still hold
// earlier ones (the encoder's reordering delay and B pictures).
constexpr size_t kPictureRing = EncodedFile::kQueuedPictures + 6;
// Sound blocks queued at most beside the pictures.
constexpr size_t kQueuedTasks = 64;

EncodedFile::PictureCheck g_pictureCheck = nullptr;

// How sound of `from` channels becomes sound of `to` (one or two): stereo
// folds down to the mean of its two channels, so that a sound heard alike
// in both keeps its level, a sound in one channel only is heard at half
// its level (6 dB down), and no fold-down of sound that does not clip
// clips; mono is given whole to both channels. (The resampler's own
// matrix weighs each by the square root of one half: a fold-down 3 dB
// louder, which can clip, and a spread 3 dB softer.)
int SetChannelMix(SwrContext* resampler, int from, int to)
{
    if (from == 2 && to == 1) {
        const double mean[2] = {0.5, 0.5};
        return swr_set_matrix(resampler, mean, 2);
    }
    if (from == 1 && to == 2) {
        const double whole[2] = {1.0, 1.0};
        return swr_set_matrix(resampler, whole, 1);
    }
    return 0;
}

// One piece of work for the writer thread: a picture already in the
// encoder's format, or a block of 16-bit PCM.
struct Task {
    bool picture = false;
    av::FramePtr frame;
    std::vector<uint8_t> bytes;
    int sampleRate = 0;
    int channels = 0;
};

} // namespace

struct EncodedFile::State {
    av::TempFile file;
    av::OutputPtr output;
    av::CodecPtr video;
    av::CodecPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    av::ScalerPtr scaler;
    av::FramePtr pictures[kPictureRing];
    size_t nextPicture = 0;
    av::ResamplerPtr resampler;
    int resamplerRate = 0;
    int resamplerChannels = 0;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    // The caller's count of pictures handed over, and the last one's time.
    int64_t videoFrames = 0;
    int64_t lastPicture = -1;
    std::atomic<int64_t> audioSamples{0};
    // The writer thread's count of pictures taken from the queue.
    int64_t picturesTaken = 0;

    // Guarded by `lock`: the queue, the count of pictures in it, the first
    // failure and the stop requests.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Task> queue;
    int queuedPictures = 0;
    // A write failed: the file is no longer whole.
    int failure = 0;
    bool draining = false;
    bool dropping = false;
    std::thread writer;

    ~State() { Stop(true); }

    // Ends the writer thread, after the queue when `drop` is false.
    void Stop(bool drop)
    {
        if (!writer.joinable())
            return;
        {
            std::lock_guard guard(lock);
            draining = true;
            dropping = dropping || drop;
        }
        changed.notify_all();
        writer.join();
    }

    // Waits for room in the queue; the first failure, when there is one.
    int WaitForRoom(std::unique_lock<std::mutex>& held, bool picture)
    {
        changed.wait(held, [&] {
            return failure != 0 ||
                   (queue.size() < kQueuedTasks && (!picture || queuedPictures < kQueuedPictures));
        });
        return failure;
    }

    void Hand(Task task)
    {
        {
            std::lock_guard guard(lock);
            if (task.picture)
                ++queuedPictures;
            queue.push_back(std::move(task));
        }
        changed.notify_all();
    }

    void Run()
    {
        for (;;) {
            Task task;
            int failed = 0;
            {
                std::unique_lock held(lock);
                changed.wait(held, [&] { return !queue.empty() || draining; });
                if (queue.empty() || dropping)
                    return;
                task = std::move(queue.front());
                queue.pop_front();
                failed = failure;
            }
            // After a failure the rest of the queue is let go unencoded.
            const int result = failed == 0 ? Perform(task) : failed;
            {
                std::lock_guard guard(lock);
                if (result < 0 && failure == 0)
                    failure = result;
                if (task.picture)
                    --queuedPictures;
            }
            changed.notify_all();
        }
    }

    int Perform(Task& task)
    {
        if (!task.picture)
            return EncodeSound(task.bytes.data(), task.bytes.size(), task.sampleRate, task.channels);
        const int64_t n = picturesTaken++;
        if (g_pictureCheck != nullptr) {
            const int checked = g_pictureCheck(n);
            if (checked < 0)
                return checked;
        }
        return Send(video.get(), videoStream, task.frame.get());
    }

    // A frame of the encoder's format that neither the queue nor the encoder
    // holds any more (the caller's thread only).
    AVFrame* NextPicture()
    {
        av::FramePtr& picture = pictures[nextPicture];
        nextPicture = (nextPicture + 1) % kPictureRing;
        if (!picture || !av_frame_is_writable(picture.get()))
            picture = av::AllocatePicture(video->pix_fmt, video->width, video->height);
        return picture.get();
    }

    // The picture at `bits` in the encoder's format, as a frame of its own
    // for the queue; null when it cannot be made. The conversion runs on
    // the caller's thread, so that the writer thread only encodes; the
    // caller's memory may end with its picture, so the scaler reads a
    // padded copy of it.
    av::FramePtr ConvertPicture(const uint8_t* bits, int width, int height, int stride, bool bottomUp)
    {
        AVCodecContext* encoder = video.get();
        AVFrame* picture = NextPicture();
        if (picture == nullptr)
            return nullptr;
        const uint8_t* source[4] = {bottomUp ? bits + static_cast<ptrdiff_t>(height - 1) * stride : bits};
        const int strides[4] = {bottomUp ? -stride : stride};
        // A picture as a decoder made it is encoded from the decoder's YUV;
        // any other the encoder takes as it is given: libswscale's fast
        // paths serve the encoders, its exact rounding the edits.
        if (!av::ConvertFromDecoded({source[0], strides[0], width, height, AV_PIX_FMT_BGR24}, picture) &&
            (!av::CacheScaler(scaler, width, height, AV_PIX_FMT_BGR24, encoder->width, encoder->height,
                              encoder->pix_fmt, SWS_BILINEAR) ||
             !av::ScalePlanes(scaler.get(), source, strides, picture->data, picture->linesize, {0, av::kScaleSlack})))
            return nullptr;
        return av::FramePtr(av_frame_clone(picture));
    }

    int EncodeSound(const uint8_t* pcm, size_t bytes, int sampleRate, int channels)
    {
        if (!resampler || resamplerRate != sampleRate || resamplerChannels != channels) {
            if (resampler) {
                // A new input format: what the old one still holds goes first.
                const int result = Resample(nullptr, 0);
                if (result < 0)
                    return result;
            }
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels);
            SwrContext* made = nullptr;
            int result = swr_alloc_set_opts2(&made, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                                             &layout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
            resampler.reset(made);
            if (result < 0)
                return result;
            result = SetChannelMix(made, channels, audio->ch_layout.nb_channels);
            if (result < 0)
                return result;
            result = swr_init(made);
            if (result < 0)
                return result;
            resamplerRate = sampleRate;
            resamplerChannels = channels;
        }
        const int result = Resample(pcm, static_cast<int>(bytes / static_cast<size_t>(channels * 2)));
        if (result < 0)
            return result;
        return EncodeFifo(false);
    }

    int Deliver(AVCodecContext* encoder, AVStream* stream, AVPacket* packet)
    {
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        return av_interleaved_write_frame(output.get(), packet);
    }

    int Send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
    {
        return av::Encode(encoder, frame, [&](AVPacket* packet) { return Deliver(encoder, stream, packet); });
    }

    // Encodes whole encoder frames from the FIFO; at the end the rest,
    // padded with silence when the encoder takes only whole frames.
    int EncodeFifo(bool last)
    {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        const bool padLast = (audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0;
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (last && av_audio_fifo_size(fifo.get()) > 0)) {
            const int available = av_audio_fifo_size(fifo.get());
            const int count = available < frameSize ? available : frameSize;
            av::FramePtr frame(av_frame_alloc());
            if (!frame)
                return AVERROR(ENOMEM);
            frame->format = audio->sample_fmt;
            frame->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            frame->nb_samples = padLast ? frameSize : count;
            int result = av_frame_get_buffer(frame.get(), 0);
            if (result < 0)
                return result;
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, audio->ch_layout.nb_channels,
                                   audio->sample_fmt);
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), count) != count)
                return AVERROR(EIO);
            frame->pts = audioSamples;
            audioSamples += count;
            result = Send(audio.get(), audioStream, frame.get());
            if (result < 0)
                return result;
        }
        return 0;
    }

    // The MPEG audio encoder keeps the sound of its last `initial_padding`
    // samples inside (its filter bank: 481 samples) and gives it out only
    // when that much more follows: silence after the end, so that the last
    // pictures' sound is in the file too. Other encoders' files (Windows
    // Media) keep their lengths.
    int PushOutDelay()
    {
        const int delay = audio->initial_padding;
        const bool mpeg = audio->codec_id == AV_CODEC_ID_MP2 || audio->codec_id == AV_CODEC_ID_MP3;
        if (!mpeg || delay <= 0 || audioSamples + av_audio_fifo_size(fifo.get()) == 0)
            return 0;
        return QueueSamples(delay, [&](uint8_t** planes) {
            av_samples_set_silence(planes, 0, delay, audio->ch_layout.nb_channels, audio->sample_fmt);
            return delay;
        });
    }

    // Resamples into the FIFO; null input drains the resampler.
    int Resample(const uint8_t* pcm, int samples)
    {
        const int room = swr_get_out_samples(resampler.get(), samples);
        if (room <= 0)
            return room;
        return QueueSamples(room, [&](uint8_t** planes) {
            const uint8_t* in[1] = {pcm};
            return swr_convert(resampler.get(), planes, room, pcm != nullptr ? in : nullptr, samples);
        });
    }

    // Room for `samples` samples in the encoder's format, which `fill`
    // writes (answering how many it wrote, or a failure), queued on the
    // FIFO.
    template <typename Fill>
    int QueueSamples(int samples, Fill fill)
    {
        uint8_t** planes = nullptr;
        int result = av_samples_alloc_array_and_samples(&planes, nullptr, audio->ch_layout.nb_channels, samples,
                                                        audio->sample_fmt, 0);
        if (result < 0)
            return result;
        const int written = fill(planes);
        result = written < 0 ? written : 0;
        if (written > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), written) != written)
            result = AVERROR(ENOMEM);
        av_freep(&planes[0]);
        av_freep(&planes);
        return result;
    }
};

EncodedFile::EncodedFile() = default;

EncodedFile::~EncodedFile()
{
    Abandon();
}

bool EncodedFile::IsOpen() const
{
    return m_state != nullptr;
}

bool EncodedFile::HasVideo() const
{
    return m_state != nullptr && m_state->video != nullptr;
}

bool EncodedFile::HasAudio() const
{
    return m_state != nullptr && m_state->audio != nullptr;
}

int64_t EncodedFile::VideoFrames() const
{
    return m_state != nullptr ? m_state->videoFrames : 0;
}

int64_t EncodedFile::AudioSamples() const
{
    return m_state != nullptr ? m_state->audioSamples.load() : 0;
}

void EncodedFile::SetPictureCheckForTesting(PictureCheck check)
{
    g_pictureCheck = check;
}

int EncodedFile::Open(const std::string& target, const char* format, const VideoSettings* video,
                      const AudioSettings* audio, const std::map<std::string, std::string>& metadata,
                      const std::map<std::string, std::string>& muxerOptions)
{
    Abandon();
    if (video == nullptr && audio == nullptr)
        return AVERROR(EINVAL);
    auto state = std::make_unique<State>();
    int result = state->file.Create(target);
    if (result < 0)
        return result;
    result = av::CreateOutput(state->file.Path(), state->output, format);
    if (result < 0)
        return result;
    AVFormatContext* output = state->output.get();
    const bool globalHeader = (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    if (video != nullptr) {
        const AVCodec* codec = avcodec_find_encoder(video->codec);
        if (codec == nullptr || video->width <= 0 || video->height <= 0 || video->frameRate.num <= 0 ||
            video->frameRate.den <= 0)
            return AVERROR(EINVAL);
        AVRational sampleAspect = video->sampleAspect;
        if (sampleAspect.num <= 0 || sampleAspect.den <= 0) {
            const av::DisplayAspect shown = av::DisplayAspectOf(video->width, video->height);
            av_reduce(&sampleAspect.num, &sampleAspect.den, int64_t{shown.x} * video->height,
                      int64_t{shown.y} * video->width, 0xFFFF);
        }
        result = av::OpenEncoder(video->codec, state->video, [&](AVCodecContext& context) {
            context.width = video->width;
            context.height = video->height;
            context.pix_fmt = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
            context.time_base = av_inv_q(video->frameRate);
            context.framerate = video->frameRate;
            context.bit_rate = video->bitRate;
            context.gop_size = video->gopSize;
            context.max_b_frames = video->maxBFrames;
            context.sample_aspect_ratio = sampleAspect;
            // The encoder is the slowest stage: it splits each picture over
            // the cores while the caller reads and mixes the next ones.
            context.thread_count = av::EncoderSliceThreads(video->height);
            if (globalHeader)
                context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (video->extra)
                video->extra(context);
        });
        if (result < 0)
            return result;
        state->videoStream = avformat_new_stream(output, nullptr);
        if (state->videoStream == nullptr)
            return AVERROR(ENOMEM);
        result = avcodec_parameters_from_context(state->videoStream->codecpar, state->video.get());
        if (result < 0)
            return result;
        // The encoder's buffer and rate figures, which the MPEG muxers
        // write into the system header.
        for (int i = 0; i < state->video->nb_coded_side_data; ++i) {
            const AVPacketSideData& data = state->video->coded_side_data[i];
            uint8_t* copy = av_stream_new_side_data(state->videoStream, data.type, data.size);
            if (copy == nullptr)
                return AVERROR(ENOMEM);
            std::memcpy(copy, data.data, data.size);
        }
        state->videoStream->time_base = state->video->time_base;
        state->videoStream->avg_frame_rate = video->frameRate;
        state->videoStream->sample_aspect_ratio = sampleAspect;
    }

    if (audio != nullptr) {
        const AVCodec* codec = avcodec_find_encoder(audio->codec);
        if (codec == nullptr || audio->sampleRate <= 0 || audio->channels < 1 || audio->channels > 2)
            return AVERROR(EINVAL);
        result = av::OpenEncoder(audio->codec, state->audio, [&](AVCodecContext& context) {
            context.sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            context.sample_rate = audio->sampleRate;
            av_channel_layout_default(&context.ch_layout, audio->channels);
            context.bit_rate = audio->bitRate;
            context.time_base = AVRational{1, audio->sampleRate};
            if (globalHeader)
                context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        });
        if (result < 0)
            return result;
        state->audioStream = avformat_new_stream(output, nullptr);
        if (state->audioStream == nullptr)
            return AVERROR(ENOMEM);
        result = avcodec_parameters_from_context(state->audioStream->codecpar, state->audio.get());
        if (result < 0)
            return result;
        state->audioStream->time_base = state->audio->time_base;
        state->fifo.reset(
            av_audio_fifo_alloc(state->audio->sample_fmt, state->audio->ch_layout.nb_channels, 4096));
        if (!state->fifo)
            return AVERROR(ENOMEM);
    }

    for (const auto& [key, value] : metadata)
        av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
    result = av::OpenOutputFile(output);
    if (result < 0)
        return result;
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : muxerOptions)
        av_dict_set(&options, key.c_str(), value.c_str(), 0);
    result = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    State* running = state.get();
    running->writer = std::thread([running] { running->Run(); });
    m_state = std::move(state);
    return 0;
}

int EncodedFile::WriteVideo(const uint8_t* bits, int width, int height, int stride, bool bottomUp, int64_t pts)
{
    if (!HasVideo())
        return AVERROR(EINVAL);
    if (bits == nullptr || width <= 0 || height <= 0 || std::abs(stride) < width * 3)
        return AVERROR(EINVAL);
    State& state = *m_state;
    {
        std::unique_lock held(state.lock);
        if (const int failed = state.WaitForRoom(held, true); failed != 0)
            return failed;
    }
    Task task;
    task.frame = state.ConvertPicture(bits, width, height, stride, bottomUp);
    if (!task.frame)
        return AVERROR(ENOMEM);
    task.frame->pts = pts;
    task.picture = true;
    state.Hand(std::move(task));
    ++state.videoFrames;
    state.lastPicture = pts;
    return 0;
}

int EncodedFile::WriteVideoAt(const uint8_t* bits, int width, int height, int stride, bool bottomUp, int64_t time,
                              AVRational unit)
{
    if (!HasVideo())
        return AVERROR(EINVAL);
    const int64_t picture =
        av_rescale_q_rnd(time, unit, m_state->video->time_base, static_cast<AVRounding>(AV_ROUND_NEAR_INF));
    if (picture <= m_state->lastPicture)
        return 0;
    return WriteVideo(bits, width, height, stride, bottomUp, picture);
}

int EncodedFile::WriteAudio(const uint8_t* pcm, size_t bytes, int sampleRate, int channels)
{
    if (!HasAudio())
        return AVERROR(EINVAL);
    if ((pcm == nullptr && bytes != 0) || sampleRate <= 0 || channels < 1 || channels > 2 ||
        bytes % static_cast<size_t>(channels * 2) != 0)
        return AVERROR(EINVAL);
    State& state = *m_state;
    {
        std::unique_lock held(state.lock);
        const int failed = state.WaitForRoom(held, false);
        // Beside pictures a failure is answered by the next picture, so
        // that it reaches the caller the same way whichever work failed.
        if (failed != 0)
            return HasVideo() ? 0 : failed;
        if (bytes == 0)
            return 0;
    }
    Task task;
    task.bytes.assign(pcm, pcm + bytes);
    task.sampleRate = sampleRate;
    task.channels = channels;
    state.Hand(std::move(task));
    return 0;
}

int EncodedFile::Finish()
{
    if (!IsOpen())
        return AVERROR(EINVAL);
    State& state = *m_state;
    state.Stop(false);
    int result = state.failure;
    if (result == 0 && state.audio) {
        if (state.resampler)
            result = state.Resample(nullptr, 0);
        if (result == 0)
            result = state.PushOutDelay();
        if (result == 0)
            result = state.EncodeFifo(true);
        if (result == 0)
            result = state.Send(state.audio.get(), state.audioStream, nullptr);
    }
    if (result == 0 && state.video)
        result = state.Send(state.video.get(), state.videoStream, nullptr);
    if (result == 0)
        result = av_write_trailer(state.output.get());
    if (result == 0 && state.output->pb != nullptr) {
        avio_flush(state.output->pb);
        result = state.output->pb->error;
        const int closed = avio_closep(&state.output->pb);
        if (result == 0)
            result = closed;
    }
    if (result == 0)
        result = state.file.Commit();
    m_state.reset();
    return result < 0 ? result : 0;
}

void EncodedFile::Abandon()
{
    m_state.reset();
}

} // namespace av_encoding
