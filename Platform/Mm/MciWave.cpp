/*
 * Plays, records and saves one wave element held wholly in memory, and looks up the texts of MCI
 * errors. Open either sets up an empty recording or loads a RIFF file and converts its samples to
 * what wave output accepts. Command then dispatches: play hands wave output a single header over
 * the chosen byte range, while record collects numbered buffers from wave input and joins them to
 * the element when it stops. Play, record, save, seek, stop and close go through StopAll before
 * they act, so one activity ends before the next begins.
 */
#include "Platform/Mm/MciWave.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Mm/WaveIn.h"
#include "Platform/Mm/WaveOut.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

namespace mm {
namespace {

constexpr DWORD kRecordRate = 11025;
// The input's buffers while recording: four of 100 ms each.
constexpr int kRecordBuffers = 4;
constexpr DWORD kRecordBufferMs = 100;
constexpr WORD kFormatPcm = 1;
constexpr WORD kFormatFloat = 3;
constexpr WORD kFormatExtensible = 0xFFFE;

// Assembles little-endian bytes; the cast through unsigned char keeps a byte such as 0x80 from
// being sign-extended over the higher ones.
DWORD ReadU32(const char* p)
{
    return static_cast<DWORD>(static_cast<unsigned char>(p[0])) |
           static_cast<DWORD>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(p[3])) << 24;
}
WORD ReadU16(const char* p)
{
    return static_cast<WORD>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

void PutU32(std::string& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, WORD v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

class WaveAudioDevice final : public MciDevice {
public:
    // The wave handles were opened with this object as their callback instance, so both are closed
    // before its members go away.
    ~WaveAudioDevice() override
    {
        StopRecording();
        CloseOutput();
    }

    MCIERROR Open(LPCSTR element, DWORD) override
    {
        // No element means a new, empty recording: 16-bit mono at 11025 samples a second, which is
        // 2 bytes a block and 22050 bytes a second.
        if (!element || !*element) {
            m_format = WAVEFORMATEX{};
            m_format.wFormatTag = WAVE_FORMAT_PCM;
            m_format.nChannels = 1;
            m_format.nSamplesPerSec = kRecordRate;
            m_format.wBitsPerSample = 16;
            m_format.nBlockAlign = 2;
            m_format.nAvgBytesPerSec = kRecordRate * 2;
            return 0;
        }
        return Load(element);
    }

    MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override
    {
        switch (message) {
        case MCI_STATUS:
            return Status(reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
        case MCI_PLAY:
            return Play(flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
        // Pause acts as stop: StopAll keeps a play's position, and a later play without MCI_FROM
        // goes on from it.
        case MCI_STOP:
        case MCI_PAUSE:
            StopAll(MCI_NOTIFY_ABORTED);
            return 0;
        case MCI_SEEK: {
            StopAll(MCI_NOTIFY_ABORTED);
            const auto* seek = reinterpret_cast<MCI_SEEK_PARMS*>(parameters);
            if ((flags & MCI_TO) && !seek)
                return MCIERR_MISSING_PARAMETER;
            m_position = (flags & MCI_TO) ? std::min(seek->dwTo, LengthMs()) : 0;
            return 0;
        }
        case MCI_RECORD:
            StopAll(MCI_NOTIFY_ABORTED);
            return StartRecording();
        case MCI_SAVE:
            StopAll(MCI_NOTIFY_ABORTED);
            return Save(flags, reinterpret_cast<MCI_SAVE_PARMSA*>(parameters));
        case MCI_CLOSE:
            StopAll(MCI_NOTIFY_ABORTED);
            CloseOutput();
            return 0;
        case MCI_SET:
            return 0;
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
        }
    }

private:
    MCIERROR Load(LPCSTR path)
    {
        if (!win::IsOrdinaryFile(path)) // a pipe's open would wait for its writer
            return MCIERR_FILE_NOT_FOUND;
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return MCIERR_FILE_NOT_FOUND;
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
            return MCIERR_UNSUPPORTED_FUNCTION;
        bool haveFormat = false;
        size_t at = 12;
        // Walks the chunks, each an 8-byte header and a body padded to an even length; a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes. A size beyond the file's end is cut to what is there,
        // so a truncated data chunk still loads.
        while (at + 8 <= bytes.size()) {
            const DWORD size = ReadU32(&bytes[at + 4]);
            const size_t body = at + 8;
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            if (bytes.compare(at, 4, "fmt ") == 0 && available >= 16) {
                WORD tag = ReadU16(&bytes[body]);
                // The sub-format identifier starts 24 bytes into the body, and its first two bytes
                // hold the plain format tag.
                if (tag == kFormatExtensible && available >= 40)
                    tag = ReadU16(&bytes[body + 24]);
                m_format.wFormatTag = tag;
                m_format.nChannels = ReadU16(&bytes[body + 2]);
                m_format.nSamplesPerSec = ReadU32(&bytes[body + 4]);
                m_format.wBitsPerSample = ReadU16(&bytes[body + 14]);
                // Worked out from channels and width instead of taken from the file, since the
                // conversion and the byte positions divide and step by these values.
                m_format.nBlockAlign = static_cast<WORD>(m_format.nChannels * m_format.wBitsPerSample / 8);
                m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
                haveFormat = true;
            } else if (bytes.compare(at, 4, "data") == 0 && haveFormat) {
                m_data.assign(bytes, body, available);
                break;
            }
            at = body + size + (size & 1);
        }
        const bool pcm = m_format.wFormatTag == kFormatPcm &&
                         (m_format.wBitsPerSample == 8 || m_format.wBitsPerSample == 16 ||
                          m_format.wBitsPerSample == 24 || m_format.wBitsPerSample == 32);
        const bool floats = m_format.wFormatTag == kFormatFloat && m_format.wBitsPerSample == 32;
        if (!haveFormat || !(pcm || floats) || m_format.nChannels < 1 || m_format.nChannels > 6 ||
            !m_format.nSamplesPerSec)
            return MCIERR_UNSUPPORTED_FUNCTION;
        // The checks above leave a block of 1 to 24 bytes, so the division is by a nonzero value;
        // a partial block at the end is dropped.
        m_data.resize(m_data.size() - m_data.size() % m_format.nBlockAlign);
        ToPlayableFormat();
        return 0;
    }

    // Wave output takes 8 or 16 bits or float, 1 or 2 channels: wider
    // integer samples become 16 bits, and channels past the front pair go
    // half into each side.
    void ToPlayableFormat()
    {
        const WORD channels = m_format.nChannels;
        const WORD width = m_format.wBitsPerSample / 8;
        const bool wide = m_format.wFormatTag == kFormatPcm && width > 2;
        if (!wide && channels <= 2)
            return;
        const WORD outChannels = channels == 1 ? 1 : 2;
        const bool real = m_format.wFormatTag == kFormatFloat;
        const size_t frames = m_data.size() / m_format.nBlockAlign;
        std::string out;
        out.reserve(frames * outChannels * (real ? 4 : 2));
        // Scales an integer sample to the range -1 to 1. Its bytes go to the top of a 32-bit value
        // so that the sign bit lands in place: the 24-bit bytes 00 00 40 become 0x40000000, which
        // is 0.5. 8-bit samples are unsigned around 128 and take the separate branch.
        const auto sample = [&](const char* p) -> double {
            if (real) {
                float value;
                std::memcpy(&value, p, 4);
                return value;
            }
            int32_t value = 0;
            for (WORD i = 0; i < width; ++i)
                value |= static_cast<int32_t>(static_cast<unsigned char>(p[i])) << (8 * (4 - width + i));
            return width == 1 ? (static_cast<unsigned char>(p[0]) - 128) / 128.0 : value / 2147483648.0;
        };
        for (size_t frame = 0; frame < frames; ++frame) {
            const char* p = &m_data[frame * m_format.nBlockAlign];
            double left = sample(p);
            double right = channels == 1 ? left : sample(p + width);
            // Adding channels can pass full scale: 0.8 in front plus half of 0.6 gives 1.1, which
            // the clamp below cuts to 1.
            for (WORD channel = 2; channel < channels; ++channel) {
                const double extra = sample(p + channel * width) * 0.5;
                left += extra;
                right += extra;
            }
            for (WORD channel = 0; channel < outChannels; ++channel) {
                const double value = std::clamp(channel == 0 ? left : right, -1.0, 1.0);
                if (real) {
                    const float f = static_cast<float>(value);
                    out.append(reinterpret_cast<const char*>(&f), 4);
                } else {
                    // Scaling by 32768 takes 0.5 to 16384, but 1.0 to 32768, one more than int16_t
                    // holds, hence the second clamp.
                    const auto v = static_cast<int16_t>(std::lround(std::clamp(value * 32768.0, -32768.0, 32767.0)));
                    out.append(reinterpret_cast<const char*>(&v), 2);
                }
            }
        }
        // The format fields change together with the data, as lengths, positions and the header
        // that Save writes are computed from them.
        m_data = std::move(out);
        m_format.nChannels = outChannels;
        m_format.wBitsPerSample = real ? 32 : 16;
        m_format.nBlockAlign = static_cast<WORD>(outChannels * m_format.wBitsPerSample / 8);
        m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    }

    // Multiplied in 64 bits, since size times 1000 passes 32 bits beyond about 4.3 million bytes.
    // 44100 bytes at 22050 bytes a second give 2000 ms.
    DWORD LengthMs() const
    {
        if (!m_format.nAvgBytesPerSec)
            return 0;
        return static_cast<DWORD>(static_cast<unsigned long long>(m_data.size()) * 1000 / m_format.nAvgBytesPerSec);
    }

    // Rounds down to a whole block so that a play does not start inside a sample: 100 ms at 22050
    // bytes a second is 2205 bytes, which becomes 2204 with 2-byte blocks. The result does not
    // pass the end of the data.
    DWORD BytesAt(DWORD ms) const
    {
        const unsigned long long bytes = static_cast<unsigned long long>(ms) * m_format.nAvgBytesPerSec / 1000;
        const DWORD aligned = static_cast<DWORD>(bytes - bytes % std::max<WORD>(1, m_format.nBlockAlign));
        return std::min<DWORD>(aligned, static_cast<DWORD>(m_data.size()));
    }

    // The position now: while playing, the start plus what the device played.
    DWORD PositionMs()
    {
        if (!m_playing)
            return m_position;
        // The callback just sets m_finished; the plain fields are brought up to date here, on the
        // command side, so a call also settles a play that has ended.
        if (m_finished.load()) {
            m_playing = false;
            m_position = m_playTo;
            return m_position;
        }
        MMTIME time{};
        time.wType = TIME_BYTES;
        waveOutGetPosition(m_output, &time, sizeof(time));
        const DWORD played = static_cast<DWORD>(static_cast<unsigned long long>(time.u.cb) * 1000 /
                                                std::max<DWORD>(1, m_format.nAvgBytesPerSec));
        return std::min(m_playFrom + played, m_playTo);
    }

    MCIERROR Status(MCI_STATUS_PARMS* status)
    {
        if (!status)
            return MCIERR_MISSING_PARAMETER;
        switch (status->dwItem) {
        case MCI_STATUS_LENGTH:
            status->dwReturn = LengthMs();
            return 0;
        case MCI_STATUS_POSITION:
            status->dwReturn = PositionMs();
            return 0;
        case MCI_STATUS_MODE:
            // A finished play counts as stopped even before PositionMs has cleared m_playing.
            status->dwReturn = m_recording ? MCI_MODE_RECORD
                               : (m_playing && !m_finished.load()) ? MCI_MODE_PLAY
                                                                    : MCI_MODE_STOP;
            return 0;
        case MCI_STATUS_READY:
            status->dwReturn = TRUE;
            return 0;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    // Called by wave output when a buffer comes back. A reset also returns the buffer, so
    // m_aborting tells a stopped play from one that reached its end. m_finished is set before the
    // message is posted, so a window that asks for the mode on receiving it does not still see a
    // play.
    static void Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR)
    {
        if (message != WOM_DONE)
            return;
        auto* self = reinterpret_cast<WaveAudioDevice*>(instance);
        if (reinterpret_cast<WAVEHDR*>(header) != &self->m_header || self->m_aborting.load())
            return;
        self->m_finished = true;
        const DWORD_PTR callback = self->m_callback.exchange(0);
        PostMciNotify(callback, MCI_NOTIFY_SUCCESSFUL, self->GetId());
    }

    MCIERROR Play(DWORD_PTR flags, MCI_PLAY_PARMS* play)
    {
        // The range is checked before StopAll, so a play that is refused for its range leaves the
        // current one running.
        const DWORD from = (flags & MCI_FROM) && play ? play->dwFrom : PositionMs();
        const DWORD to = (flags & MCI_TO) && play ? play->dwTo : LengthMs();
        if (from > LengthMs() || to > LengthMs())
            return MCIERR_OUTOFRANGE;
        StopAll(MCI_NOTIFY_SUPERSEDED);
        if (!m_output && waveOutOpen(&m_output, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&Done),
                                     reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            m_output = nullptr;
            return MCIERR_HARDWARE;
        }
        m_playFrom = from;
        m_playTo = std::max(from, to);
        m_position = from;
        m_finished = false;
        // Stored after StopAll, which sends the old play's callback its superseded message and
        // would otherwise take the new one.
        m_callback = (flags & MCI_NOTIFY) && play ? play->dwCallback : 0;
        const DWORD first = BytesAt(m_playFrom);
        const DWORD last = BytesAt(m_playTo);
        // Nothing to play, as when the position is already at the end: the play counts as finished
        // at once, and the next PositionMs moves to m_playTo.
        if (last <= first) {
            m_finished = true;
            m_playing = true;
            PostMciNotify(m_callback.exchange(0), MCI_NOTIFY_SUCCESSFUL, GetId());
            return 0;
        }
        // The header points straight into m_data, so the string must not change or move until the
        // buffer is back.
        m_header = WAVEHDR{};
        m_header.lpData = m_data.data() + first;
        m_header.dwBufferLength = last - first;
        waveOutPrepareHeader(m_output, &m_header, sizeof(m_header));
        m_playing = true;
        if (waveOutWrite(m_output, &m_header, sizeof(m_header)) != MMSYSERR_NOERROR) {
            m_playing = false;
            return MCIERR_HARDWARE;
        }
        return 0;
    }

    // Ends a play (the position kept) or a recording (its samples taken).
    void StopAll(WPARAM how)
    {
        StopRecording();
        if (!m_playing)
            return;
        const DWORD position = PositionMs();
        m_aborting = true;
        if (m_output) {
            waveOutReset(m_output);
            waveOutUnprepareHeader(m_output, &m_header, sizeof(m_header));
        }
        m_aborting = false;
        m_playing = false;
        m_position = position;
        // Done and StopAll both take the callback by exchange, so the one that comes second gets 0
        // and PostMciNotify sends nothing; a play is not reported twice.
        PostMciNotify(m_callback.exchange(0), how, GetId());
    }

    // Records from wave input in the element's format; the input's buffers
    // come back full on its own thread and are queued again at once.
    MCIERROR StartRecording()
    {
        if (m_input)
            return 0;
        if (waveInOpen(&m_input, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&Recorded),
                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            m_input = nullptr;
            return MCIERR_HARDWARE;
        }
        // A whole number of blocks, and at least one: 22050 * 100 / 1000 is 2205, then / 2 * 2
        // makes 2204 bytes.
        const DWORD bytes = std::max<DWORD>(m_format.nBlockAlign, m_format.nAvgBytesPerSec * kRecordBufferMs / 1000 /
                                                                      m_format.nBlockAlign * m_format.nBlockAlign);
        for (int i = 0; i < kRecordBuffers; ++i) {
            m_inData[i].assign(bytes, 0);
            m_inHeaders[i] = WAVEHDR{};
            m_inHeaders[i].lpData = m_inData[i].data();
            m_inHeaders[i].dwBufferLength = bytes;
            waveInPrepareHeader(m_input, &m_inHeaders[i], sizeof(WAVEHDR));
            std::lock_guard<std::mutex> guard(m_recordLock);
            Queue(&m_inHeaders[i]);
        }
        m_recording = true;
        if (waveInStart(m_input) != MMSYSERR_NOERROR) {
            StopRecording();
            return MCIERR_HARDWARE;
        }
        return 0;
    }

    // Queues a buffer of the input under the next number (the record lock
    // held), so that buffers are taken in the order they were queued, on
    // whichever thread each comes back.
    void Queue(WAVEHDR* header)
    {
        const unsigned long long number = m_nextQueued++;
        header->dwUser = static_cast<DWORD_PTR>(number);
        // A buffer the input refuses will not come back, so its number is handed in empty;
        // otherwise Take would wait at that gap and hold back the later ones.
        if (waveInAddBuffer(m_input, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            Take(number, {});
    }

    // A buffer's recording, appended once every earlier one is (the record
    // lock held).
    void Take(unsigned long long number, std::string bytes)
    {
        // If buffer 1 comes back before buffer 0, it waits in m_pending; when 0 arrives, both are
        // appended in turn and m_nextTaken becomes 2.
        m_pending[number] = std::move(bytes);
        for (auto next = m_pending.find(m_nextTaken); next != m_pending.end(); next = m_pending.find(m_nextTaken)) {
            m_recorded += next->second;
            m_pending.erase(next);
            ++m_nextTaken;
        }
    }

    static void Recorded(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR)
    {
        if (message != WIM_DATA)
            return;
        auto* self = reinterpret_cast<WaveAudioDevice*>(instance);
        auto* header = reinterpret_cast<WAVEHDR*>(param);
        std::lock_guard<std::mutex> guard(self->m_recordLock);
        // The bytes are copied out before the buffer is queued again, because the input then
        // overwrites it. During a stop it is not queued, so the input can run empty.
        self->Take(header->dwUser, std::string(header->lpData, header->dwBytesRecorded));
        if (!self->m_stopping)
            self->Queue(header);
    }

    // Ends a recording: the input returns what it holds, and the recording
    // joins the element's data.
    void StopRecording()
    {
        if (!m_input)
            return;
        {
            // The lock is released before the reset: the buffers it returns pass through Recorded,
            // which takes the same lock.
            std::lock_guard<std::mutex> guard(m_recordLock);
            m_stopping = true;
        }
        // A buffer the input's thread queued again as the reset ran comes
        // back with the next reset.
        for (int attempt = 0; attempt < 8; ++attempt) {
            waveInReset(m_input);
            // Closing fails while buffers are still queued, so reset and close are repeated, up to
            // 8 times.
            if (waveInClose(m_input) == MMSYSERR_NOERROR)
                break;
        }
        for (WAVEHDR& header : m_inHeaders)
            header.dwFlags = 0;
        m_input = nullptr;
        std::lock_guard<std::mutex> guard(m_recordLock);
        // New samples go to the end of the data wherever the position was, and the position moves
        // to the new end, so a play that follows needs MCI_FROM or a seek to be heard.
        m_data += m_recorded;
        m_data.resize(m_data.size() - m_data.size() % std::max<WORD>(1, m_format.nBlockAlign));
        m_recorded.clear();
        m_pending.clear();
        // Both counters start again at 0 together with an empty m_pending, or the next recording's
        // first buffer would not match m_nextTaken.
        m_nextQueued = m_nextTaken = 0;
        m_stopping = false;
        m_recording = false;
        m_position = LengthMs();
    }

    MCIERROR Save(DWORD_PTR flags, MCI_SAVE_PARMSA* save)
    {
        if (!(flags & MCI_SAVE_FILE) || !save || !save->lpfilename || !*save->lpfilename)
            return MCIERR_MISSING_PARAMETER;
        // The 36 counts what follows the size field ahead of the samples: 4 for WAVE, 8 + 16 for
        // the format chunk and 8 for the data chunk's header. With 2204 bytes of samples the size
        // is 2240 and the file 2248 bytes long. An element changed by ToPlayableFormat is saved in
        // its converted form.
        std::string out = "RIFF";
        PutU32(out, static_cast<DWORD>(36 + m_data.size()));
        out += "WAVEfmt ";
        PutU32(out, 16);
        PutU16(out, m_format.wFormatTag);
        PutU16(out, m_format.nChannels);
        PutU32(out, m_format.nSamplesPerSec);
        PutU32(out, m_format.nAvgBytesPerSec);
        PutU16(out, m_format.nBlockAlign);
        PutU16(out, m_format.wBitsPerSample);
        out += "data";
        PutU32(out, static_cast<DWORD>(m_data.size()));
        out += m_data;
        // Written under a second name and renamed when complete, so a failed write leaves an
        // existing target as it was. The inner block closes the stream before the rename.
        const std::string target = save->lpfilename;
        const std::string temporary = target + ".part";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            if (!file)
                return MCIERR_CANNOT_SAVE_FILE;
            file.write(out.data(), static_cast<std::streamsize>(out.size()));
            file.flush();
            if (!file) {
                file.close();
                std::remove(temporary.c_str());
                return MCIERR_CANNOT_SAVE_FILE;
            }
        }
        if (std::rename(temporary.c_str(), target.c_str()) != 0) {
            std::remove(temporary.c_str());
            return MCIERR_CANNOT_SAVE_FILE;
        }
        return 0;
    }

    void CloseOutput()
    {
        if (!m_output)
            return;
        m_aborting = true;
        waveOutReset(m_output);
        waveOutUnprepareHeader(m_output, &m_header, sizeof(m_header));
        waveOutClose(m_output);
        m_output = nullptr;
        m_aborting = false;
    }

    WAVEFORMATEX m_format{};
    // Bare samples in m_format, without a file header, kept to whole blocks.
    std::string m_data;
    HWAVEOUT m_output = nullptr;
    WAVEHDR m_header{};
    DWORD m_position = 0;
    DWORD m_playFrom = 0;
    DWORD m_playTo = 0;
    // Stays true after a play has reached its end until PositionMs notices m_finished.
    bool m_playing = false;
    bool m_recording = false;
    HWAVEIN m_input = nullptr;
    std::array<WAVEHDR, kRecordBuffers> m_inHeaders{};
    std::array<std::vector<char>, kRecordBuffers> m_inData;
    // Guards what the input's callbacks touch.
    std::mutex m_recordLock;
    bool m_stopping = false;
    std::string m_recorded;
    std::map<unsigned long long, std::string> m_pending;
    unsigned long long m_nextQueued = 0;
    unsigned long long m_nextTaken = 0;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_aborting{false};
    // The window to notify for the current play, or 0 when none was asked for or the message has
    // been taken.
    std::atomic<DWORD_PTR> m_callback{0};
};

struct ErrorText {
    MCIERROR error;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID. Use the ID given to the device when the device was opened."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, "There is a problem with your media device. Make sure it is working correctly."},
    {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory available for this task."},
    {MCIERR_DEVICE_OPEN, "The device name is already being used as an alias by this application."},
    {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter. Please supply one."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device you are using does not support the specified command."},
    {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file. Make sure the path and filename are correct."},
    {MCIERR_DEVICE_NOT_READY, "The device driver is not ready."},
    {MCIERR_OUTOFRANGE, "The specified parameter value is out of range for the specified command."},
    {MCIERR_CANNOT_SAVE_FILE, "Cannot save the specified file. Make sure you have enough disk space or are still "
                              "connected to the network."},
};

} // namespace

std::unique_ptr<MciDevice> MakeWaveAudioDevice() { return std::make_unique<WaveAudioDevice>(); }

void RegisterWaveAudioDriver() { RegisterMciDriver("waveaudio", MCI_DEVTYPE_WAVEFORM_AUDIO, &MakeWaveAudioDevice); }

} // namespace mm

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size)
{
    if (!text || !size)
        return FALSE;
    text[0] = '\0';
    for (const mm::ErrorText& row : mm::kErrorTexts)
        if (row.error == error) {
            // Cuts a long text to size - 1 characters and still ends it: with a size of 10, 9
            // characters are copied.
            std::snprintf(text, size, "%s", row.text);
            return TRUE;
        }
    return FALSE;
}
