/*
 * Does the codec work of video jobs straight through FFmpeg and reports how long it took. Two of
 * the jobs decode clips and encode them to MPEG-2 with a generated tone, one on a single thread by
 * way of a bottom-up BGR picture, the other with a decoding thread that feeds the encoder through
 * a bounded queue. The third joins DV clips into an AVI, copying packets where it can and
 * re-encoding just the dissolves between clips. The MPEG packets are dropped once made, while the
 * DV job writes a real file.
 */
#include "Platform/Outside/Testing/CodecWork.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/Av/Av.h"
#include "Platform/Outside/Testing/Probe.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace media_fixtures {

namespace {

using av::CodecPtr;
using av::FramePtr;

constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kSampleRate = 48000;
constexpr AVRational kFrameTime{1001, 30000};

// The number of sound samples due before picture n, rounded down. Multiplying before dividing
// keeps the fraction from piling up: one picture lasts 1601.6 samples, so n = 1 gives 1601 and n =
// 5 gives exactly 8008.
int64_t SamplesBefore(int64_t n)
{
    return n * kSampleRate * 1001 / 30000;
}

// A bounded queue of pictures from the decoding thread to the encoding
// one; a null picture ends the stream.
class PictureQueue {
public:
    // Blocks while the queue is full, so the consumer must keep popping until it has seen the null
    // picture.
    void Push(FramePtr picture)
    {
        std::unique_lock held(m_lock);
        m_changed.wait(held, [&] { return m_pictures.size() < kDepth; });
        m_pictures.push_back(std::move(picture));
        m_changed.notify_all();
    }

    // Blocks until a picture arrives. The null end mark comes out like any other entry; popping
    // again after it would wait forever, as nothing more is pushed.
    FramePtr Pop()
    {
        std::unique_lock held(m_lock);
        m_changed.wait(held, [&] { return !m_pictures.empty(); });
        FramePtr picture = std::move(m_pictures.front());
        m_pictures.pop_front();
        m_changed.notify_all();
        return picture;
    }

private:
    // Keeps a fast decoder from filling memory with pictures the encoder has not reached yet.
    static constexpr size_t kDepth = 3;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<FramePtr> m_pictures;
};

// Decodes every picture of `clips` into YUV 4:2:0 pictures on the queue,
// then a null one; the count of pictures decoded.
int DecodeInto(const std::vector<std::string>& clips, PictureQueue& queue)
{
    int decoded = 0;
    FramePtr frame(av_frame_alloc());
    av::ScalerPtr scaler;
    for (const std::string& clip : clips) {
        av::InputPtr input;
        CodecPtr decoder;
        // A clip that cannot be opened ends the whole run, but by break and not by return, so that
        // the null picture below is still pushed.
        if (!frame || av::OpenInput(clip, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
            break;
        const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
        if (stream < 0 || av::OpenDecoder(input->streams[stream]->codecpar, decoder) < 0)
            break;
        while (av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()) == 0) {
            // sws_getCachedContext either returns the context it was given or frees it and makes a
            // new one for the changed size or format. Ownership is therefore released first;
            // otherwise reset would free it a second time.
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
            if (!scaler || !picture)
                break;
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, picture->data,
                      picture->linesize);
            av_frame_unref(frame.get());
            ++decoded;
            queue.Push(std::move(picture));
        }
    }
    // Sent after a failure as well, since the consumer's loop has no other way to end.
    queue.Push(nullptr);
    return decoded;
}

} // namespace

namespace {

// The MPEG-2 and MP2 encoders of the MPEG bounds: each picture given is
// encoded with the tone up to its end, packets dropped.
class Mpeg2Work {
public:
    // Opens both encoders, then the one sound block that is refilled for each sound frame. Must
    // succeed before Encode or Finish is called.
    bool Open(std::int64_t bitRate, std::int64_t audioBitRate)
    {
        if (av::OpenEncoder(AV_CODEC_ID_MPEG2VIDEO, m_video, [&](AVCodecContext& c) {
                c.width = kWidth;
                c.height = kHeight;
                c.pix_fmt = AV_PIX_FMT_YUV420P;
                // One tick is one picture, which lets Encode use its plain picture count as the
                // timestamp.
                c.time_base = kFrameTime;
                c.framerate = av_inv_q(kFrameTime);
                c.bit_rate = bitRate;
                c.gop_size = 12;
                c.max_b_frames = 2;
                // The peak rate may not lie below the average: 6000000 gives a peak of 9000000,
                // while 12000000 raises the peak to 12000000.
                c.rc_max_rate = std::max<std::int64_t>(bitRate, 9000000);
                c.rc_buffer_size = 1835008;
            }) < 0 ||
            av::OpenEncoder(AV_CODEC_ID_MP2, m_sound, [&](AVCodecContext& c) {
                c.sample_fmt = AV_SAMPLE_FMT_S16;
                c.sample_rate = kSampleRate;
                av_channel_layout_default(&c.ch_layout, 2);
                c.bit_rate = audioBitRate;
                c.time_base = {1, kSampleRate};
            }) < 0)
            return false;
        m_block.reset(av_frame_alloc());
        if (!m_block)
            return false;
        // The encoder sets its frame size when it is opened, so the block can be sized only now.
        m_block->nb_samples = m_sound->frame_size;
        m_block->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&m_block->ch_layout, 2);
        return av_frame_get_buffer(m_block.get(), 0) >= 0;
    }

    bool Encode(AVFrame* picture)
    {
        picture->pts = m_encoded;
        if (av::Encode(m_video.get(), picture, Drop) < 0)
            return false;
        ++m_encoded;
        // Sound catches up with the pictures in whole blocks. With MP2's 1152 samples, picture 1
        // makes 1601 samples due and one block is sent; picture 2 makes 3203 due and the second
        // block goes out, ending at 2304. The rest, always less than a block, waits for later
        // pictures.
        for (; m_samples + m_block->nb_samples <= SamplesBefore(m_encoded); m_samples += m_block->nb_samples) {
            // The encoder may still hold a reference to the previous block; in that case this
            // gives the block a buffer of its own before it is overwritten.
            if (av_frame_make_writable(m_block.get()) < 0)
                return false;
            // Four bytes are one 16-bit sample for both channels. The remainder wraps the position
            // round the one-second tone, so sample 48000 reads from its start again.
            for (int i = 0; i < m_block->nb_samples; ++i)
                std::memcpy(m_block->data[0] + i * 4,
                            &m_tone[static_cast<size_t>((m_samples + i) % kSampleRate) * 4], 4);
            m_block->pts = m_samples;
            if (av::Encode(m_sound.get(), m_block.get(), Drop) < 0)
                return false;
        }
        return true;
    }

    bool Finish()
    {
        // A null picture drains an encoder. This matters for video, where B-frames make the
        // encoder hold pictures back. Neither encoder takes further input afterwards.
        return av::Encode(m_video.get(), nullptr, Drop) >= 0 && av::Encode(m_sound.get(), nullptr, Drop) >= 0;
    }

    int Encoded() const { return m_encoded; }

private:
    // Returning 0 tells the encoding helper that the packet was dealt with, so it carries on.
    static int Drop(AVPacket*) { return 0; }

    CodecPtr m_video;
    CodecPtr m_sound;
    FramePtr m_block;
    // A second of the tone, taken round and round.
    const std::vector<uint8_t> m_tone = Tone(kSampleRate, 2, kSampleRate);
    int m_encoded = 0;
    std::int64_t m_samples = 0;
};

} // namespace

bool TranscodeToMpeg2Directly(const std::vector<std::string>& clips, int encodeFrames, std::int64_t bitRate,
                              std::int64_t audioBitRate, int& decoded, double& seconds)
{
    // The results are cleared first; on an early failure seconds stays 0, while decoded keeps the
    // count reached.
    decoded = 0;
    seconds = 0;
    Mpeg2Work work;
    FramePtr picture = av::AllocatePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight);
    FramePtr frame(av_frame_alloc());
    if (!work.Open(bitRate, audioBitRate) || !picture || !frame)
        return false;
    const int stride = kWidth * 3;
    std::vector<uint8_t> rgb(static_cast<size_t>(stride) * kHeight);
    av::ScalerPtr toRgb;
    av::ScalerPtr toYuv(sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!toYuv)
        return false;
    // Timing starts once the encoders and buffers exist, so their set-up is left out, but opening
    // each clip is counted.
    const auto begin = std::chrono::steady_clock::now();
    for (const std::string& clip : clips) {
        av::InputPtr input;
        CodecPtr decoder;
        if (av::OpenInput(clip, input) < 0 || avformat_find_stream_info(input.get(), nullptr) < 0)
            return false;
        const int stream = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
        if (stream < 0 || av::OpenDecoder(input->streams[stream]->codecpar, decoder) < 0)
            return false;
        while (av::DecodeNextFrame(input.get(), stream, decoder.get(), frame.get()) == 0) {
            ++decoded;
            toRgb.reset(sws_getCachedContext(toRgb.release(), frame->width, frame->height,
                                             static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                                             AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
            // Starting at the last row with a negative stride stores the picture bottom-up: a row
            // is 2160 bytes, so the top row lands at offset 2160 * 479 = 1034640.
            uint8_t* bottom[4] = {rgb.data() + static_cast<size_t>(stride) * (kHeight - 1), nullptr, nullptr,
                                  nullptr};
            int up[4] = {-stride, 0, 0, 0};
            sws_scale(toRgb.get(), frame->data, frame->linesize, 0, frame->height, bottom, up);
            av_frame_unref(frame.get());
            // Pictures past the wanted number are still decoded, converted to BGR and counted in
            // decoded; just the encoding is skipped.
            if (work.Encoded() >= encodeFrames)
                continue;
            // Reads the buffer back with the same negative stride, which turns the picture upright
            // again for the encoder.
            const uint8_t* rows[4] = {bottom[0], nullptr, nullptr, nullptr};
            // The encoder can hold this picture for reordering, so its pixels must not be
            // overwritten in place while they are shared.
            if (av_frame_make_writable(picture.get()) < 0)
                return false;
            sws_scale(toYuv.get(), rows, up, 0, kHeight, picture->data, picture->linesize);
            if (!work.Encode(picture.get()))
                return false;
        }
    }
    if (!work.Finish())
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Clips that together hold fewer than encodeFrames pictures give false, even though every step
    // worked.
    return work.Encoded() == encodeFrames;
}

bool EncodeClipsAsPipeline(const std::vector<std::string>& clips, int encodeFrames, std::int64_t bitRate,
                           std::int64_t audioBitRate, int& decoded, double& seconds, double& processorSeconds)
{
    decoded = 0;
    seconds = 0;
    processorSeconds = 0;
    Mpeg2Work work;
    if (!work.Open(bitRate, audioBitRate))
        return false;
    const auto begin = std::chrono::steady_clock::now();
    // On POSIX systems std::clock adds up the processor time of all threads in the process, so
    // this figure can exceed the elapsed seconds.
    const std::clock_t processorBegin = std::clock();
    PictureQueue queue;
    // The thread writes decoded, which may be read only after the join.
    std::thread decoding([&] { decoded = DecodeInto(clips, queue); });
    bool ok = true;
    // Popping goes on after a failure and after the last wanted picture. If it stopped early, the
    // decoding thread could block on a full queue and the join would never return.
    for (FramePtr picture = queue.Pop(); picture; picture = queue.Pop()) {
        if (ok && work.Encoded() < encodeFrames)
            ok = work.Encode(picture.get());
    }
    decoding.join();
    ok = ok && work.Finish();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    processorSeconds = static_cast<double>(std::clock() - processorBegin) / CLOCKS_PER_SEC;
    return ok && work.Encoded() == encodeFrames;
}

namespace {

// The type-2 DV AVI the DV floor writes: the clips' DV stream and sound as
// they are, pictures and sound each on a running count.
struct DvCopy {
    av::OutputPtr output;
    // Both streams belong to the output context and are freed with it; sound stays null when the
    // first clip has none.
    AVStream* video = nullptr;
    AVStream* sound = nullptr;
    // Running totals across all clips, used as timestamps so that each clip follows the one before
    // without a gap.
    int64_t pictures = 0;
    int64_t samples = 0;

    // The stream parameters come from the first clip alone, and packets of later clips are written
    // under them, so all clips need the same DV and sound format.
    bool Open(const std::string& target, const AVFormatContext* first, int videoIndex, int soundIndex)
    {
        if (av::CreateOutput(target, output, "avi") < 0)
            return false;
        video = avformat_new_stream(output.get(), nullptr);
        if (video == nullptr || avcodec_parameters_copy(video->codecpar, first->streams[videoIndex]->codecpar) < 0)
            return false;
        video->codecpar->codec_tag = MKTAG('d', 'v', 's', 'd');
        video->time_base = kFrameTime;
        if (soundIndex >= 0) {
            sound = avformat_new_stream(output.get(), nullptr);
            if (sound == nullptr ||
                avcodec_parameters_copy(sound->codecpar, first->streams[soundIndex]->codecpar) < 0)
                return false;
            // Zero lets the AVI muxer choose the tag for the sound format itself.
            sound->codecpar->codec_tag = 0;
            sound->time_base = {1, kSampleRate};
        }
        // Writing the header may change the streams' time bases, which is why Picture and Sound
        // convert their counts to the stream's value each time.
        return av::OpenOutputFile(output.get()) >= 0 && avformat_write_header(output.get(), nullptr) >= 0;
    }

    // Replaces the packet's source times with the running count. The interleaving write takes over
    // the packet's reference and leaves it blank.
    bool Picture(AVPacket* packet)
    {
        packet->stream_index = video->index;
        packet->pts = packet->dts = av_rescale_q(pictures++, kFrameTime, video->time_base);
        packet->duration = av_rescale_q(1, kFrameTime, video->time_base);
        packet->pos = -1;
        return av_interleaved_write_frame(output.get(), packet) >= 0;
    }

    bool Sound(AVPacket* packet, int blockAlign)
    {
        if (sound == nullptr)
            return true;
        // Turns bytes into samples: with a block of 4 bytes, a packet of 7680 bytes holds 1920.
        // The lower bound of 1 prevents a division by zero.
        const int64_t count = packet->size / std::max(blockAlign, 1);
        packet->stream_index = sound->index;
        packet->pts = packet->dts = av_rescale_q(samples, {1, kSampleRate}, sound->time_base);
        packet->duration = count;
        packet->pos = -1;
        samples += count;
        return av_interleaved_write_frame(output.get(), packet) >= 0;
    }
};

// Mixes `b` into `a` with weight `level` of 1024, plane by plane.
void Mix(AVFrame* a, const AVFrame* b, int level)
{
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are smaller than luma: in YUV 4:1:1 a 720x480 picture has chroma planes of
        // 180x480. The sizes are rounded up so that odd ones keep their last column or row.
        const int shiftX = plane == 0 ? 0 : format->log2_chroma_w;
        const int shiftY = plane == 0 ? 0 : format->log2_chroma_h;
        const int width = AV_CEIL_RSHIFT(a->width, shiftX);
        const int height = AV_CEIL_RSHIFT(a->height, shiftY);
        for (int y = 0; y < height; ++y) {
            uint8_t* to = a->data[plane] + static_cast<ptrdiff_t>(y) * a->linesize[plane];
            const uint8_t* from = b->data[plane] + static_cast<ptrdiff_t>(y) * b->linesize[plane];
            // The two weights add up to 1024, so the result stays within a byte: 100 and 200 at
            // level 512 give 150.
            for (int x = 0; x < width; ++x)
                to[x] = static_cast<uint8_t>((to[x] * (1024 - level) + from[x] * level) >> 10);
        }
    }
}

} // namespace

// Two clips of 100 pictures with an overlap of 10 give 190 pictures: 90 copied, 10 mixed from the
// end of the first and the start of the second, and 90 copied.
bool CopyAndEncodeDvDirectly(const std::vector<std::string>& clips, int overlapFrames, const std::string& target,
                             int& copied, int& encoded, double& seconds)
{
    copied = 0;
    encoded = 0;
    seconds = 0;
    const auto begin = std::chrono::steady_clock::now();
    DvCopy out;
    CodecPtr encoder;
    av::PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // The decoded last pictures of the clip before, for the next dissolve.
    std::vector<FramePtr> tail;
    for (size_t i = 0; i < clips.size(); ++i) {
        av::InputPtr input;
        CodecPtr decoder;
        if (!packet || !frame || av::OpenInput(clips[i], input) < 0 ||
            avformat_find_stream_info(input.get(), nullptr) < 0)
            return false;
        const int videoIndex = av::FindStream(input.get(), AVMEDIA_TYPE_VIDEO);
        const int soundIndex = av::FindStream(input.get(), AVMEDIA_TYPE_AUDIO);
        if (videoIndex < 0 || av::OpenDecoder(input->streams[videoIndex]->codecpar, decoder) < 0)
            return false;
        if (i == 0 && !out.Open(target, input.get(), videoIndex, soundIndex))
            return false;
        // Opened at the first clip and kept for all the dissolves.
        if (!encoder && av::OpenEncoder(AV_CODEC_ID_DVVIDEO, encoder, [&](AVCodecContext& c) {
                c.width = kWidth;
                c.height = kHeight;
                c.pix_fmt = AV_PIX_FMT_YUV411P;
                c.time_base = kFrameTime;
            }) < 0)
            return false;
        const int blockAlign = soundIndex >= 0 ? input->streams[soundIndex]->codecpar->block_align : 1;
        const AVStream* stream = input->streams[videoIndex];
        // The length decides where the closing overlap begins. If the container gives no picture
        // count, it is worked out from the duration in units of one picture.
        const int64_t frames =
            stream->nb_frames > 0 ? stream->nb_frames : av_rescale_q(stream->duration, stream->time_base, kFrameTime);
        const bool last = i + 1 == clips.size();
        std::vector<FramePtr> nextTail;
        int64_t picture = -1;
        // Sound packets follow the latest picture's state. A clip's sound stops with its closing
        // overlap, and the dissolve takes the next clip's sound, so sound and pictures shrink by
        // the same amount.
        bool keepSound = true;
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            bool ok = true;
            if (packet->stream_index == videoIndex) {
                ++picture;
                const bool head = i > 0 && picture < overlapFrames;
                // With 100 pictures and an overlap of 10, pictures 90 to 99 are held back for the
                // dissolve. The last clip has no successor and is copied to its end.
                const bool ending = !last && picture >= frames - overlapFrames;
                keepSound = !ending;
                if (!head && !ending) {
                    ok = out.Picture(packet.get());
                    ++copied;
                } else if (avcodec_send_packet(decoder.get(), packet.get()) >= 0 &&
                           avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                    if (ending) {
                        // The clone holds its own reference to the pixels, so they outlive the
                        // unref of frame below.
                        nextTail.emplace_back(av_frame_clone(frame.get()));
                    } else if (static_cast<size_t>(picture) < tail.size()) {
                        AVFrame* mixed = tail[static_cast<size_t>(picture)].get();
                        // The held picture may share its pixels with another reference, and Mix
                        // writes into it in place.
                        ok = av_frame_make_writable(mixed) >= 0;
                        if (ok) {
                            // The weight rises evenly without reaching either end: an overlap of
                            // 10 goes from 1024 / 11 = 93 for the first picture to 10240 / 11 =
                            // 930 for the last.
                            Mix(mixed, frame.get(), static_cast<int>((picture + 1) * 1024 / (overlapFrames + 1)));
                            mixed->pts = out.pictures;
                            // Dissolve packets go through the same counter as copied ones, so they
                            // take their place in the sequence.
                            const auto write = [&](AVPacket* made) { return out.Picture(made) ? 0 : -1; };
                            ok = av::Encode(encoder.get(), mixed, write) >= 0;
                            ++encoded;
                        }
                    }
                    av_frame_unref(frame.get());
                }
            } else if (packet->stream_index == soundIndex && keepSound) {
                ok = out.Sound(packet.get(), blockAlign);
            }
            // The packet is reused for the next read, so what it still holds must be let go first,
            // on the failure path too.
            av_packet_unref(packet.get());
            if (!ok)
                return false;
        }
        // Frees the pictures just mixed and hands this clip's ending to the next round.
        tail = std::move(nextTail);
    }
    // Completes the AVI, including its index, and is part of the measured time.
    const bool ok = av_write_trailer(out.output.get()) >= 0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return ok;
}

} // namespace media_fixtures
