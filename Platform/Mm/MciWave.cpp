#include "Platform/Mm/MciWave.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Mm/WaveOut.h"

namespace mm {
namespace {

constexpr DWORD kRecordRate = 11025;
constexpr WORD kFormatPcm = 1;
constexpr WORD kFormatFloat = 3;
constexpr WORD kFormatExtensible = 0xFFFE;

std::mutex g_sourceLock;
WaveRecordSource& Source()
{
    static WaveRecordSource source;
    return source;
}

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
    ~WaveAudioDevice() override { CloseOutput(); }

    MCIERROR Open(LPCSTR element, DWORD) override
    {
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
            m_recordStart = std::chrono::steady_clock::now();
            m_recording = true;
            return 0;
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
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return MCIERR_FILE_NOT_FOUND;
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
            return MCIERR_UNSUPPORTED_FUNCTION;
        bool haveFormat = false;
        size_t at = 12;
        while (at + 8 <= bytes.size()) {
            const DWORD size = ReadU32(&bytes[at + 4]);
            const size_t body = at + 8;
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            if (bytes.compare(at, 4, "fmt ") == 0 && available >= 16) {
                WORD tag = ReadU16(&bytes[body]);
                if (tag == kFormatExtensible && available >= 40)
                    tag = ReadU16(&bytes[body + 24]);
                m_format.wFormatTag = tag;
                m_format.nChannels = ReadU16(&bytes[body + 2]);
                m_format.nSamplesPerSec = ReadU32(&bytes[body + 4]);
                m_format.wBitsPerSample = ReadU16(&bytes[body + 14]);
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
                         (m_format.wBitsPerSample == 8 || m_format.wBitsPerSample == 16);
        const bool floats = m_format.wFormatTag == kFormatFloat && m_format.wBitsPerSample == 32;
        if (!haveFormat || !(pcm || floats) || m_format.nChannels < 1 || m_format.nChannels > 2 ||
            !m_format.nSamplesPerSec)
            return MCIERR_UNSUPPORTED_FUNCTION;
        m_data.resize(m_data.size() - m_data.size() % m_format.nBlockAlign);
        return 0;
    }

    DWORD LengthMs() const
    {
        if (!m_format.nAvgBytesPerSec)
            return 0;
        return static_cast<DWORD>(static_cast<unsigned long long>(m_data.size()) * 1000 / m_format.nAvgBytesPerSec);
    }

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
        m_callback = (flags & MCI_NOTIFY) && play ? play->dwCallback : 0;
        const DWORD first = BytesAt(m_playFrom);
        const DWORD last = BytesAt(m_playTo);
        if (last <= first) {
            m_finished = true;
            m_playing = true;
            PostMciNotify(m_callback.exchange(0), MCI_NOTIFY_SUCCESSFUL, GetId());
            return 0;
        }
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
        if (m_recording) {
            const auto elapsed = std::chrono::steady_clock::now() - m_recordStart;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            TakeRecording(static_cast<DWORD>(std::max<long long>(0, ms)));
            m_recording = false;
        }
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
        PostMciNotify(m_callback.exchange(0), how, GetId());
    }

    void TakeRecording(DWORD ms)
    {
        const DWORD frames = static_cast<DWORD>(static_cast<unsigned long long>(ms) * kRecordRate / 1000);
        std::vector<int16_t> samples(frames, 0);
        const DWORD first = static_cast<DWORD>(m_data.size() / 2);
        {
            std::lock_guard<std::mutex> guard(g_sourceLock);
            if (Source() && frames)
                Source()(samples.data(), frames, first, kRecordRate);
        }
        m_data.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
        m_position = LengthMs();
    }

    MCIERROR Save(DWORD_PTR flags, MCI_SAVE_PARMSA* save)
    {
        if (!(flags & MCI_SAVE_FILE) || !save || !save->lpfilename || !*save->lpfilename)
            return MCIERR_MISSING_PARAMETER;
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
    std::string m_data;
    HWAVEOUT m_output = nullptr;
    WAVEHDR m_header{};
    DWORD m_position = 0;
    DWORD m_playFrom = 0;
    DWORD m_playTo = 0;
    bool m_playing = false;
    bool m_recording = false;
    std::chrono::steady_clock::time_point m_recordStart;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_aborting{false};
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

void SetWaveRecordSource(WaveRecordSource source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    Source() = std::move(source);
}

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
            std::snprintf(text, size, "%s", row.text);
            return TRUE;
        }
    return FALSE;
}
