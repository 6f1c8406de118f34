/*
 * Decodes the sound of a media file and writes a time window of it as PCM WAV. AMExtractWaveFile
 * runs one Extraction, which opens the source, seeks near the start, then loops: decode a frame,
 * convert it to interleaved samples, cut those to the window, append them to a temporary file. A
 * running position, counted in output samples, ties the cutting to the seek. The writer needs
 * Begin, then Write, then Commit; without a successful Commit its destructor removes the temporary
 * file. A failing step records a Win32 error, which is published after that cleanup.
 */
#include "Platform/Outside/WaveExtract/WaveExtract.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/Sync.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr DWORD kWavHeaderSize = 44;
// RIFF sizes are 32-bit: the data may not pass this.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kWavHeaderSize;
// Start and stop times come in units of 100 ns.
constexpr LONGLONG kUnitsPerSecond = 10000000;

// Stores the low `bytes` bytes of the value, lowest first, by shifting, so the result does not
// depend on the host's byte order.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The 44-byte header of a PCM WAV file: RIFF, a 16-byte "fmt " chunk and
// the head of the "data" chunk, written field by field.
void MakeWavHeader(std::uint8_t* header, int channels, int rate, int bits, std::uint32_t dataBytes)
{
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * (bits / 8));
    std::copy_n("RIFF", 4, header);
    // The RIFF size leaves out the tag and the size field itself: 44 - 8 = 36 header bytes plus
    // the data. The limit on the data keeps this sum within 32 bits.
    PutLe(header + 4, 36 + dataBytes, 4);
    std::copy_n("WAVEfmt ", 8, header + 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);
    PutLe(header + 22, static_cast<std::uint32_t>(channels), 2);
    PutLe(header + 24, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second: 44100 Hz stereo at 16 bits has blocks of 4 bytes, which gives 176400.
    PutLe(header + 28, static_cast<std::uint32_t>(rate) * blockAlign, 4);
    PutLe(header + 32, blockAlign, 2);
    PutLe(header + 34, static_cast<std::uint32_t>(bits), 2);
    std::copy_n("data", 4, header + 36);
    PutLe(header + 40, dataBytes, 4);
}

// The WAV file under construction: a temporary file beside the target,
// unique to this process and conversion, moved over the target only when
// complete and deleted otherwise.
class WavFileWriter {
public:
    ~WavFileWriter() { Abandon(); }

    // Creates the temporary file and writes a header with a data size of 0. That reserves the
    // first 44 bytes, so samples can be appended at once and Commit can fill in the real sizes
    // later.
    bool Begin(const std::string& target, int channels, int rate, int bits)
    {
        static std::atomic<unsigned> s_counter{0};
        m_target = target;
        m_channels = channels;
        m_rate = rate;
        m_bits = bits;
        // CREATE_NEW refuses a name that is already taken, so a leftover file is not overwritten.
        // Each attempt draws a new counter value, for example "out.wav.~1234-0.tmp" and then
        // "out.wav.~1234-1.tmp"; an error other than an existing file ends the search at once.
        for (int attempt = 0; attempt < 100 && m_file == INVALID_HANDLE_VALUE; ++attempt) {
            char suffix[64];
            std::snprintf(suffix, sizeof suffix, ".~%u-%u.tmp", static_cast<unsigned>(GetCurrentProcessId()),
                          s_counter.fetch_add(1));
            m_temp = target + suffix;
            m_file = CreateFileA(m_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
                return false;
        }
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        std::uint8_t header[kWavHeaderSize];
        MakeWavHeader(header, channels, rate, bits, 0);
        return WriteAll(header, sizeof header);
    }

    bool Write(const std::uint8_t* bytes, std::size_t count)
    {
        // Checked before anything is written, so the data size still fits the header's 32-bit
        // field when Commit narrows it.
        if (m_dataBytes + count > kMaxDataBytes) {
            SetLastError(ERROR_FILE_TOO_LARGE);
            return false;
        }
        m_dataBytes += count;
        return WriteAll(bytes, count);
    }

    std::uint64_t DataBytes() const { return m_dataBytes; }

    // Completes the header and moves the file over the target.
    bool Commit()
    {
        std::uint8_t header[kWavHeaderSize];
        MakeWavHeader(header, m_channels, m_rate, m_bits, static_cast<std::uint32_t>(m_dataBytes));
        // Rewrites the header in place over the one from Begin, then flushes, so that a write
        // error held back until now fails the conversion before the target is touched.
        if (SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
            || !WriteAll(header, sizeof header) || !FlushFileBuffers(m_file))
            return false;
        // The file was opened without sharing, so the handle has to be closed before the file can
        // be moved.
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        // On failure m_temp keeps its name, so Abandon still deletes the file. The temporary file
        // lies in the target's folder, so this is a rename and no data is copied.
        if (!MoveFileExA(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return false;
        // An empty name tells Abandon that there is nothing left to delete.
        m_temp.clear();
        return true;
    }

    // Closes before deleting, since the open handle would block the deletion. Calling it again, or
    // after a successful Commit, does nothing.
    void Abandon()
    {
        if (m_file != INVALID_HANDLE_VALUE) {
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
        }
        if (!m_temp.empty()) {
            DeleteFileA(m_temp.c_str());
            m_temp.clear();
        }
    }

private:
    bool WriteAll(const std::uint8_t* bytes, std::size_t count)
    {
        while (count > 0) {
            // WriteFile takes a 32-bit count, so larger buffers go out in pieces of at most 1 GiB;
            // a short write continues from where it stopped.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_file, bytes, chunk, &written, nullptr))
                return false;
            // A write that succeeds with no bytes would loop forever, and it sets no error of its
            // own, so one is supplied.
            if (written == 0) {
                SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            bytes += written;
            count -= written;
        }
        return true;
    }

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_target;
    std::string m_temp;
    int m_channels = 0;
    int m_rate = 0;
    int m_bits = 16;
    std::uint64_t m_dataBytes = 0;
};

// The stop event as the media library made it; a conversion without one
// cannot be stopped.
class StopEvent {
public:
    // The event is looked up once, when the conversion is constructed; one created later is not
    // noticed.
    StopEvent() : m_event(OpenEventA(SYNCHRONIZE, FALSE, AUDIO_CONVERSION_STOP_EVENT)) {}
    ~StopEvent()
    {
        if (m_event != nullptr)
            CloseHandle(m_event);
    }
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    // A timeout of 0 makes this a poll that does not block, cheap enough to call for every frame.
    bool IsSet() const { return m_event != nullptr && WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0; }

private:
    HANDLE m_event;
};

// Converts decoded frames into interleaved samples of the output format at
// the output rate; rebuilt when the frames' own format changes midway.
class SampleConverter {
public:
    SampleConverter(const AVChannelLayout& layout, AVSampleFormat format, int rate)
        : m_format(format), m_rate(rate)
    {
        av_channel_layout_copy(&m_layout, &layout);
    }
    ~SampleConverter()
    {
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_uninit(&m_inLayout);
    }
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;

    // The frame's samples (a null frame drains what the converter holds)
    // appended to `out`; false when the conversion fails.
    bool Convert(const AVFrame* frame, std::vector<std::uint8_t>& out)
    {
        if (frame != nullptr && !Matches(*frame) && !Rebuild(*frame))
            return false;
        // Without a resampler no frame has been converted yet, so a drain has nothing to deliver.
        if (!m_resampler)
            return true;
        const int inSamples = frame != nullptr ? frame->nb_samples : 0;
        // An upper bound that includes samples the resampler still holds. The buffer grows to this
        // bound and is cut back to what was made: with 16-bit stereo, a bound of 1152 reserves
        // 4608 bytes, and 1000 samples made leave 4000.
        const int capacity = swr_get_out_samples(m_resampler.get(), inSamples);
        if (capacity < 0)
            return false;
        if (capacity == 0)
            return true;
        const int bytesPerFrame = m_layout.nb_channels * av_get_bytes_per_sample(m_format);
        const std::size_t used = out.size();
        out.resize(used + static_cast<std::size_t>(capacity) * static_cast<std::size_t>(bytesPerFrame));
        // Both output formats are interleaved, so a single plane pointer is enough.
        std::uint8_t* target = out.data() + used;
        const auto** input = frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr;
        const int made = swr_convert(m_resampler.get(), &target, capacity, input, inSamples);
        if (made < 0)
            return false;
        out.resize(used + static_cast<std::size_t>(made) * static_cast<std::size_t>(bytesPerFrame));
        return true;
    }

    int BytesPerFrame() const { return m_layout.nb_channels * av_get_bytes_per_sample(m_format); }

private:
    bool Matches(const AVFrame& frame) const
    {
        return m_resampler && frame.format == m_inFormat && frame.sample_rate == m_inRate
            && av_channel_layout_compare(&frame.ch_layout, &m_inLayout) == 0;
    }

    bool Rebuild(const AVFrame& frame)
    {
        // Starts again from the new frame's format, while the output layout, format and rate stay
        // fixed, because the WAV header has already been written for them.
        m_resampler.reset();
        av_channel_layout_uninit(&m_inLayout);
        if (av_channel_layout_copy(&m_inLayout, &frame.ch_layout) < 0)
            return false;
        // A layout FFmpeg does not know by its order is taken as the default
        // one of its channel count.
        if (m_inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_inLayout, m_inLayout.nb_channels);
        m_inFormat = frame.format;
        m_inRate = frame.sample_rate > 0 ? frame.sample_rate : m_rate;
        SwrContext* made = nullptr;
        if (swr_alloc_set_opts2(&made, &m_layout, m_format, m_rate, &m_inLayout,
                                static_cast<AVSampleFormat>(m_inFormat), m_inRate, 0, nullptr) < 0)
            return false;
        // Ownership is taken before swr_init, so a context that fails to initialise is still
        // freed.
        m_resampler.reset(made);
        return swr_init(made) >= 0;
    }

    AVChannelLayout m_layout{};
    AVSampleFormat m_format;
    int m_rate;
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    av::ResamplerPtr m_resampler;
};

// The samples [first, end) of the output, at the output rate.
struct SampleWindow {
    std::int64_t first = 0;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
};

// Turns the 100 ns times into sample positions: a start of 15000000 (1.5 s) at 44100 Hz gives
// 66150. A stop of 0 or below leaves the end at the largest value, which no position reaches.
SampleWindow WindowOf(LONGLONG start, LONGLONG stop, int rate)
{
    SampleWindow window;
    window.first = start > 0 ? av_rescale(start, rate, kUnitsPerSecond) : 0;
    if (stop > 0)
        window.end = av_rescale(stop, rate, kUnitsPerSecond);
    return window;
}

// One conversion from start to finish, meant for a single Run. Its members own the input, decoder,
// converter and temporary file, so destroying it releases them all on any way out.
class Extraction {
public:
    bool Run(const std::string& source, const std::string& target, LONGLONG start, LONGLONG stop)
    {
        if (!Open(source))
            return Fail(ERROR_INVALID_DATA);
        const SampleWindow window = WindowOf(start, stop, m_rate);
        // An empty or reversed window is refused before a temporary file is created.
        if (window.end <= window.first)
            return Fail(ERROR_INVALID_DATA);
        if (!m_writer.Begin(target, m_channels, m_rate, m_bits))
            return Fail(GetLastError());
        if (window.first > 0)
            SeekBefore(start);
        // Copy has already recorded its error, so it is not overwritten here.
        if (!Copy(window))
            return false;
        if (m_writer.DataBytes() == 0)
            return Fail(ERROR_INVALID_DATA);
        // A stop that came while the last samples were read still leaves
        // no target.
        if (m_stop.IsSet())
            return Fail(AUDIO_CONVERSION_STOPPED);
        return m_writer.Commit() || Fail(GetLastError());
    }

    // Why the run failed, as a Win32 error.
    DWORD Error() const { return m_error; }

private:
    bool Open(const std::string& source)
    {
        // Raw MPEG audio tells its rate and channels only once frames are read.
        if (av::OpenInput(source, m_input) < 0 || avformat_find_stream_info(m_input.get(), nullptr) < 0)
            return false;
        m_stream = av::FindStream(m_input.get(), AVMEDIA_TYPE_AUDIO);
        if (m_stream < 0)
            return false;
        const AVCodecParameters* parameters = m_input->streams[m_stream]->codecpar;
        if (av::OpenDecoder(parameters, m_decoder) < 0)
            return false;
        m_rate = m_decoder->sample_rate;
        m_channels = m_decoder->ch_layout.nb_channels;
        // The WAV header stores the channel count in 16 bits.
        if (m_rate <= 0 || m_channels <= 0 || m_channels > 0xFFFF)
            return false;
        const AVSampleFormat decoded = m_decoder->sample_fmt;
        const bool eightBit = decoded == AV_SAMPLE_FMT_U8 || decoded == AV_SAMPLE_FMT_U8P;
        // Sources with wider samples, float included, are written as 16-bit.
        m_bits = eightBit ? 8 : 16;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, m_channels);
        const AVSampleFormat written = eightBit ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        m_converter = std::make_unique<SampleConverter>(layout, written, m_rate);
        av_channel_layout_uninit(&layout);
        m_frame.reset(av_frame_alloc());
        return m_frame != nullptr;
    }

    // Lands on or before the start; the samples before it are cut from the
    // frames by their time stamps.
    void SeekBefore(LONGLONG start)
    {
        // With stream index -1 FFmpeg expects microseconds, so 100 ns units are divided by 10:
        // 15000000 becomes 1500000. A failed seek is not an error: reading goes on from the
        // beginning and Keep drops the samples before the window.
        const std::int64_t at = start / 10;
        if (av_seek_frame(m_input.get(), -1, at, AVSEEK_FLAG_BACKWARD) >= 0) {
            // The decoder must not carry state from before the jump into the packets after it.
            avcodec_flush_buffers(m_decoder.get());
            m_bSeeked = true;
        }
    }

    // The output sample the frame starts at: its time stamp after a seek
    // (once), then the count of samples so far.
    std::int64_t PositionOf(const AVFrame& frame)
    {
        if (!m_bSeeked)
            return m_position;
        m_bSeeked = false;
        const AVStream* stream = m_input->streams[m_stream];
        std::int64_t stamp = frame.best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE)
            return m_position;
        if (stream->start_time != AV_NOPTS_VALUE)
            stamp -= stream->start_time;
        // Converts from the stream's time base to output samples: a stamp of 90000 in units of
        // 1/90000 s is position 44100 at 44100 Hz. Stamps before the stream's start are clamped to
        // 0.
        m_position = std::max<std::int64_t>(0, av_rescale_q(stamp, stream->time_base, AVRational{1, m_rate}));
        return m_position;
    }

    // Decodes until the sound ends or the window is passed, and looks at the stop event before
    // each frame. At the end of the input a null frame drains the converter, and those last
    // samples go through the same cutting as the others.
    bool Copy(const SampleWindow& window)
    {
        std::vector<std::uint8_t> samples;
        for (;;) {
            if (m_stop.IsSet())
                return Fail(AUDIO_CONVERSION_STOPPED);
            const int decoded = av::DecodeNextFrame(m_input.get(), m_stream, m_decoder.get(), m_frame.get());
            const bool ended = decoded == AVERROR_EOF;
            if (decoded < 0 && !ended)
                return Fail(ERROR_INVALID_DATA);
            samples.clear();
            if (ended) {
                if (!m_converter->Convert(nullptr, samples))
                    return Fail(ERROR_INVALID_DATA);
            } else {
                // Called for its effect on m_position, which has to be right before Keep compares
                // the samples with the window.
                PositionOf(*m_frame);
                const bool converted = m_converter->Convert(m_frame.get(), samples);
                av_frame_unref(m_frame.get());
                if (!converted)
                    return Fail(ERROR_INVALID_DATA);
            }
            if (!Keep(samples, window))
                return false;
            if (ended || m_position >= window.end)
                return true;
        }
    }

    // Writes the part of `samples` (starting at the current position) that
    // lies in the window, and moves the position past them.
    bool Keep(const std::vector<std::uint8_t>& samples, const SampleWindow& window)
    {
        const int frameBytes = m_converter->BytesPerFrame();
        const auto count = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(frameBytes));
        // With the position at 1000, 1152 samples and a window of [1500, 2000), from is 1500 and
        // to is 2000: 500 samples are written, starting 500 into the buffer. Samples wholly
        // outside the window give to <= from and write nothing.
        const std::int64_t from = std::max(m_position, window.first);
        const std::int64_t to = std::min(m_position + count, window.end);
        bool written = true;
        if (to > from) {
            written = m_writer.Write(samples.data() + (from - m_position) * frameBytes,
                                     static_cast<std::size_t>((to - from) * frameBytes));
        }
        // Moves on by all the samples, written or not, so the position follows the source; in the
        // example above it becomes 2152, which ends Copy.
        m_position += count;
        return written || Fail(GetLastError());
    }

    // Records the error and returns false, so callers can fail in one return statement.
    // ERROR_SUCCESS is replaced, so a failed run does not report success.
    bool Fail(DWORD error)
    {
        m_error = error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
        return false;
    }

    av::InputPtr m_input;
    av::CodecPtr m_decoder;
    av::FramePtr m_frame;
    std::unique_ptr<SampleConverter> m_converter;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 16;
    // Output sample at which the next converted samples start, counted from the start of the sound
    // and not of the window.
    std::int64_t m_position = 0;
    // Set by a successful seek and cleared by the first frame after it, whose time stamp then sets
    // m_position.
    bool m_bSeeked = false;
    DWORD m_error = ERROR_SUCCESS;
    StopEvent m_stop;
    WavFileWriter m_writer;
};

} // namespace

BOOL AMExtractWaveFile(CString& source, CString& target, LONGLONG start, LONGLONG stop)
{
    if (source.IsEmpty() || target.IsEmpty())
        return FALSE;
    DWORD error = ERROR_SUCCESS;
    {
        Extraction extraction;
        if (extraction.Run(static_cast<LPCSTR>(source), static_cast<LPCSTR>(target), start, stop))
            return TRUE;
        // Read inside the block, because the extraction and its error are gone after it.
        error = extraction.Error();
    }
    // Set once the unfinished file is gone, whose removal sets errors of
    // its own.
    SetLastError(error);
    return FALSE;
}
