/*
 * Serves a fixed table of encoding profiles and encodes raw PCM and 24-bit pictures to ASF with
 * the row the caller picks. Profile and stream objects are views of one row; the writer keeps a
 * pointer to that row and builds one input for each of its streams. A caller sets the profile
 * first, because that resets the inputs, then each input's type and the path, and then begins,
 * writes and ends. Input types travel as copies, so an edit reaches the writer only when the copy
 * is handed back. The indexer stands apart and shares no state with the writer.
 */
#include "Platform/Outside/WindowsMedia/WindowsMedia.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DShow/Api/Guids.h"
#include "Platform/Outside/Encoding/EncodedFile.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace wmf {
namespace {

struct ProfileRow {
    const char* name;
    const char* description;
    // 0 x 0: an audio-only profile.
    int width;
    int height;
    // Frames per second as a fraction, so that 30000 / 1001 holds 29.97 exactly. Audio-only rows
    // have 0 / 1, which keeps the denominator valid.
    int rateNum;
    int rateDen;
    int videoKbps;
    int sampleRate;
    int channels;
    // Windows Media Audio 2 takes no less than 24 Kb/s.
    int audioKbps;
    // Seconds between key frames.
    int keySeconds;
};

// The system profiles, from modem to broadband.
constexpr ProfileRow kProfiles[] = {
    {"Video for dial-up modems (56 Kbps)", "160 x 120 at 15 fps, 28 Kbps video, 24 Kbps mono audio", 160, 120, 15, 1,
     28, 22050, 1, 24, 10},
    {"Video for single-channel ISDN (64 Kbps)", "176 x 144 at 15 fps, 36 Kbps video, 24 Kbps mono audio", 176, 144,
     15, 1, 36, 22050, 1, 24, 10},
    {"Video for dual-channel ISDN (128 Kbps)", "240 x 176 at 15 fps, 96 Kbps video, 32 Kbps stereo audio", 240, 176,
     15, 1, 96, 44100, 2, 32, 8},
    {"Video for LAN, cable modem or xDSL (256 Kbps)", "320 x 240 at 15 fps, 200 Kbps video, 48 Kbps stereo audio",
     320, 240, 15, 1, 200, 44100, 2, 48, 8},
    {"Video for LAN, cable modem or xDSL (384 Kbps)", "320 x 240 at 30 fps, 320 Kbps video, 64 Kbps stereo audio",
     320, 240, 30, 1, 320, 44100, 2, 64, 8},
    {"Video for broadband (768 Kbps)", "320 x 240 at 30 fps, 700 Kbps video, 64 Kbps stereo audio", 320, 240, 30, 1,
     700, 44100, 2, 64, 5},
    {"Video for broadband (1.5 Mbps)", "640 x 480 at 30 fps, 1400 Kbps video, 96 Kbps stereo audio", 640, 480, 30, 1,
     1400, 44100, 2, 96, 5},
    {"Video for NTSC television (2 Mbps)", "720 x 480 at 29.97 fps, 1870 Kbps video, 128 Kbps stereo audio", 720,
     480, 30000, 1001, 1870, 44100, 2, 128, 5},
    {"Video for PAL television (2 Mbps)", "720 x 576 at 25 fps, 1870 Kbps video, 128 Kbps stereo audio", 720, 576, 25,
     1, 1870, 44100, 2, 128, 5},
    {"High quality video (3 Mbps)", "640 x 480 at 29.97 fps, 3000 Kbps video, 160 Kbps stereo audio", 640, 480,
     30000, 1001, 3000, 44100, 2, 160, 4},
    {"Audio for dial-up modems (32 Kbps)", "Audio only, 32 Kbps stereo", 0, 0, 0, 1, 0, 44100, 2, 32, 0},
    {"Audio near CD quality (128 Kbps)", "Audio only, 128 Kbps stereo", 0, 0, 0, 1, 0, 44100, 2, 128, 0},
};

// The width alone decides whether a row has a video stream; stream counts, writer inputs and
// encoder settings all follow from this test.
bool HasVideo(const ProfileRow& row)
{
    return row.width > 0;
}

std::u16string Wide(const char* text)
{
    return win::Utf8ToUtf16(text);
}

// Lengths are in characters and include the terminator: "Audio near CD quality (128 Kbps)" has 32
// characters, so `*length` becomes 33. A caller can ask with a null buffer, allocate, and call
// again.
HRESULT CopyText(const char* text, WCHAR* out, DWORD* length)
{
    if (length == nullptr)
        return E_POINTER;
    const std::u16string wide = Wide(text);
    const DWORD needed = static_cast<DWORD>(wide.size() + 1);
    if (out == nullptr) {
        *length = needed;
        return S_OK;
    }
    // Nothing is copied in part: a short buffer stays untouched and the caller learns the length
    // to retry with.
    if (*length < needed) {
        *length = needed;
        return E_INVALIDARG;
    }
    // The count is in characters but memcpy takes bytes. The extra character copied is the
    // terminator that c_str() supplies.
    std::memcpy(out, wide.c_str(), needed * sizeof(WCHAR));
    *length = needed;
    return S_OK;
}

// The time of one frame in 100 ns units.
REFERENCE_TIME FrameTimeOf(const ProfileRow& row)
{
    // Rounded to the nearest unit: 10,000,000 * 1001 / 30000 gives 333,667 and 15 fps gives
    // 666,667. The test keeps the zero rate of audio-only rows from becoming a divisor.
    return row.rateNum > 0 ? av_rescale(UNITS, row.rateDen, row.rateNum) : 0;
}

// One stream of a row, audio or video as the flag says. It refers to the row and not to the
// profile object, so it stays usable after the profile is released.
class Stream final : public StreamConfig {
public:
    Stream(const ProfileRow& row, bool video) : m_row(row), m_video(video) {}

    HRESULT GetStreamType(GUID* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        *type = m_video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        return S_OK;
    }

    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override
    {
        if (size == nullptr)
            return E_POINTER;
        // The format block differs by stream kind, so a caller has to ask for the size of each
        // stream and cannot reuse one stream's answer for another.
        const DWORD format = m_video ? sizeof(VIDEOINFOHEADER) : sizeof(WAVEFORMATEX);
        const DWORD needed = sizeof(WM_MEDIA_TYPE) + format;
        if (type == nullptr) {
            *size = needed;
            return S_OK;
        }
        if (*size < needed) {
            *size = needed;
            return E_INVALIDARG;
        }
        // Clears the header and the format block behind it in one go, so every field not set below
        // reads as zero.
        std::memset(type, 0, needed);
        BYTE* block = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
        type->cbFormat = format;
        // The pointer leads into the caller's own buffer. The block must not be freed by itself,
        // and a byte copy of the buffer would still point into the first one.
        type->pbFormat = block;
        if (m_video) {
            type->majortype = MEDIATYPE_Video;
            type->formattype = FORMAT_VideoInfo;
            type->bTemporalCompression = TRUE;
            // Filled as a local and copied in as bytes, so the position behind the header needs no
            // particular alignment.
            VIDEOINFOHEADER info{};
            info.rcSource = {0, 0, m_row.width, m_row.height};
            info.rcTarget = info.rcSource;
            info.dwBitRate = static_cast<DWORD>(m_row.videoKbps) * 1000;
            info.AvgTimePerFrame = FrameTimeOf(m_row);
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = m_row.width;
            info.bmiHeader.biHeight = m_row.height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = 0x32564D57; // 'WMV2'
            std::memcpy(block, &info, sizeof info);
        } else {
            type->majortype = MEDIATYPE_Audio;
            type->formattype = FORMAT_WaveFormatEx;
            type->bFixedSizeSamples = TRUE;
            WAVEFORMATEX wave{};
            wave.wFormatTag = 0x0161; // Windows Media Audio 2
            wave.nChannels = static_cast<WORD>(m_row.channels);
            wave.nSamplesPerSec = static_cast<DWORD>(m_row.sampleRate);
            // Kilobits of 1000 bits become bytes: 24 Kb/s gives 3,000 bytes a second and 128 Kb/s
            // gives 16,000.
            wave.nAvgBytesPerSec = static_cast<DWORD>(m_row.audioKbps) * 1000 / 8;
            wave.wBitsPerSample = 16;
            std::memcpy(block, &wave, sizeof wave);
        }
        *size = needed;
        return S_OK;
    }

private:
    // An element of kProfiles, which lives as long as the program, so a plain reference is enough.
    const ProfileRow& m_row;
    bool m_video;
};

class SystemProfile final : public Profile {
public:
    explicit SystemProfile(const ProfileRow& row) : m_row(row) {}
    // How the writer gets from a Profile back to the table row in SetProfile.
    const ProfileRow& Row() const { return m_row; }

    HRESULT GetName(WCHAR* name, DWORD* length) override { return CopyText(m_row.name, name, length); }
    HRESULT GetDescription(WCHAR* text, DWORD* length) override
    {
        return CopyText(m_row.description, text, length);
    }
    HRESULT GetStreamCount(DWORD* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = HasVideo(m_row) ? 2 : 1;
        return S_OK;
    }
    // Index 0 is the audio stream and index 1 the video stream, the same order in which the writer
    // builds its inputs. An audio-only row refuses index 1. The caller owns the new object.
    HRESULT GetStream(DWORD index, StreamConfig** stream) override
    {
        if (stream == nullptr)
            return E_POINTER;
        DWORD count = 0;
        GetStreamCount(&count);
        if (index >= count)
            return E_INVALIDARG;
        *stream = new Stream(m_row, index == 1);
        return S_OK;
    }

private:
    const ProfileRow& m_row;
};

// The media type of one writer input. It is a plain value: the writer holds one for each stream,
// GetInputProps hands out a copy, and SetInputProps copies the edited one back.
class Input final : public InputProps {
public:
    explicit Input(bool video) : m_video(video) {}
    bool Video() const { return m_video; }
    bool IsSet() const { return m_set; }
    const WAVEFORMATEX& Wave() const { return m_wave; }
    const BITMAPINFOHEADER& Picture() const { return m_picture; }

    HRESULT GetType(GUID* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        *type = m_video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        return S_OK;
    }

    // Checks everything before it stores anything, so a refused type leaves an earlier accepted
    // one in force.
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        if (type->pbFormat == nullptr)
            return NS_E_INVALID_INPUT_FORMAT;
        if (m_video) {
            if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB24 ||
                type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER))
                return NS_E_INVALID_INPUT_FORMAT;
            VIDEOINFOHEADER info;
            std::memcpy(&info, type->pbFormat, sizeof info);
            const BITMAPINFOHEADER& bih = info.bmiHeader;
            // A negative height means rows stored top down, so both signs pass. The limits keep a
            // picture to 4096 * 3 * 4096 = 50,331,648 bytes, which fits the 32-bit size arithmetic
            // in WriteSample and stays below kLargestSample.
            if (bih.biBitCount != 24 || bih.biCompression != 0 || bih.biWidth <= 0 || bih.biHeight == 0 ||
                bih.biWidth > 4096 || bih.biHeight > 4096 || bih.biHeight < -4096)
                return NS_E_INVALID_INPUT_FORMAT;
            m_picture = bih;
        } else {
            if (type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM ||
                type->formattype != FORMAT_WaveFormatEx || type->cbFormat < 16)
                return NS_E_INVALID_INPUT_FORMAT;
            WAVEFORMATEX wave{};
            // Only the first 16 bytes are read, because a PCM format block may end before cbSize;
            // that field stays zero from the initialisation.
            std::memcpy(&wave, type->pbFormat, 16);
            // The block alignment must be 2 for mono or 4 for stereo. WriteSample divides by it,
            // so this test also rules out zero.
            if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.wBitsPerSample != 16 || wave.nChannels < 1 ||
                wave.nChannels > 2 || wave.nSamplesPerSec < 8000 || wave.nSamplesPerSec > 96000 ||
                wave.nBlockAlign != wave.nChannels * 2)
                return NS_E_INVALID_INPUT_FORMAT;
            m_wave = wave;
        }
        m_set = true;
        return S_OK;
    }

private:
    bool m_video;
    bool m_set = false;
    WAVEFORMATEX m_wave{};
    BITMAPINFOHEADER m_picture{};
};

// A fixed allocation with a movable used length. The vector is never resized, so a pointer from
// GetBufferAndLength stays valid until the sample is released.
class Sample final : public Buffer {
public:
    explicit Sample(DWORD size) : m_bytes(size), m_length(size) {}
    HRESULT GetBufferAndLength(BYTE** data, DWORD* length) override
    {
        if (data == nullptr || length == nullptr)
            return E_POINTER;
        *data = m_bytes.data();
        *length = m_length;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* length) override
    {
        if (length == nullptr)
            return E_POINTER;
        *length = static_cast<DWORD>(m_bytes.size());
        return S_OK;
    }
    // The length may shrink and grow again up to the allocated size; the bytes themselves are left
    // as they are.
    HRESULT SetLength(DWORD length) override
    {
        if (length > m_bytes.size())
            return E_INVALIDARG;
        m_length = length;
        return S_OK;
    }
    const BYTE* Data() const { return m_bytes.data(); }
    DWORD Length() const { return m_length; }

private:
    std::vector<BYTE> m_bytes;
    DWORD m_length;
};

// Samples larger than this are refused (a 4096 x 4096 24-bit picture fits).
constexpr DWORD kLargestSample = 64u << 20;

// Moves one way through Configuring, Writing and Ended. Settings are accepted only in the first
// state and samples only in the second, so one writer makes at most one file.
class AsfWriter final : public Writer {
public:
    HRESULT SetProfile(Profile* profile) override
    {
        if (profile == nullptr)
            return E_POINTER;
        if (m_state != State::Configuring)
            return NS_E_INVALID_REQUEST;
        // The profile must come from LoadSystemProfile, as the cast relies on it. Only the row is
        // kept, so the caller may release the profile straight afterwards.
        m_row = &static_cast<SystemProfile*>(profile)->Row();
        // A new profile discards the input types set so far, so SetInputProps has to follow
        // SetProfile.
        m_inputs.clear();
        m_inputs.emplace_back(false);
        if (HasVideo(*m_row))
            m_inputs.emplace_back(true);
        return S_OK;
    }

    // Answers 0 until a profile is set.
    HRESULT GetInputCount(DWORD* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = static_cast<DWORD>(m_inputs.size());
        return S_OK;
    }

    HRESULT GetInputProps(DWORD input, InputProps** props) override
    {
        if (props == nullptr)
            return E_POINTER;
        if (input >= m_inputs.size())
            return E_INVALIDARG;
        *props = new Input(m_inputs[input]);
        return S_OK;
    }

    HRESULT SetInputProps(DWORD input, InputProps* props) override
    {
        if (props == nullptr)
            return E_POINTER;
        // The index is tested first because the second test reads that element. An audio type
        // cannot be put on the video input, nor the other way round.
        if (input >= m_inputs.size() || static_cast<Input*>(props)->Video() != m_inputs[input].Video())
            return E_INVALIDARG;
        if (m_state != State::Configuring)
            return NS_E_INVALID_REQUEST;
        if (!static_cast<Input*>(props)->IsSet())
            return NS_E_INVALID_INPUT_FORMAT;
        m_inputs[input] = *static_cast<Input*>(props);
        return S_OK;
    }

    HRESULT SetOutputFilename(const WCHAR* path) override
    {
        if (path == nullptr)
            return E_POINTER;
        if (m_state != State::Configuring)
            return NS_E_INVALID_REQUEST;
        m_path = win::PathFromUtf16(std::u16string_view(path));
        return m_path.empty() ? E_INVALIDARG : S_OK;
    }

    // Gathers the row's settings and opens the file. The state changes only once Open succeeds, so
    // after a failure the writer still takes settings.
    HRESULT BeginWriting() override
    {
        if (m_state != State::Configuring || m_row == nullptr || m_path.empty())
            return NS_E_INVALID_REQUEST;
        for (const Input& input : m_inputs)
            if (!input.IsSet())
                return NS_E_INVALID_REQUEST;
        av_encoding::VideoSettings video;
        if (HasVideo(*m_row)) {
            video.codec = AV_CODEC_ID_WMV2;
            video.width = m_row->width;
            video.height = m_row->height;
            video.frameRate = AVRational{m_row->rateNum, m_row->rateDen};
            video.bitRate = int64_t{m_row->videoKbps} * 1000;
            // Key frame distance in frames, rounded to nearest: 10 s at 15 fps is 150, and 5 s at
            // 30000 / 1001 is 149.85, so also 150.
            video.gopSize = static_cast<int>(av_rescale(m_row->keySeconds, m_row->rateNum, m_row->rateDen));
        }
        av_encoding::AudioSettings audio;
        audio.codec = AV_CODEC_ID_WMAV2;
        audio.sampleRate = m_row->sampleRate;
        audio.channels = m_row->channels;
        audio.bitRate = int64_t{m_row->audioKbps} * 1000;
        const int result = m_file.Open(m_path, "asf", HasVideo(*m_row) ? &video : nullptr, &audio);
        // A missing folder and a refused access give the same answer; other errors become E_FAIL.
        if (result < 0)
            return result == AVERROR(ENOENT) || result == AVERROR(EACCES) ? E_ACCESSDENIED : E_FAIL;
        m_state = State::Writing;
        return S_OK;
    }

    // Works in any state, so samples can be prepared before writing begins. The caller owns the
    // sample.
    HRESULT AllocateSample(DWORD size, Buffer** sample) override
    {
        if (sample == nullptr)
            return E_POINTER;
        if (size == 0 || size > kLargestSample)
            return E_INVALIDARG;
        *sample = new Sample(size);
        return S_OK;
    }

    // The buffer must come from AllocateSample, since it is cast back to Sample. It is not
    // released here. The time is passed on for pictures only, and the flags are ignored.
    HRESULT WriteSample(DWORD input, QWORD time, DWORD, Buffer* buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        if (m_state != State::Writing)
            return NS_E_INVALID_REQUEST;
        if (input >= m_inputs.size())
            return E_INVALIDARG;
        const auto* sample = static_cast<const Sample*>(buffer);
        const Input& props = m_inputs[input];
        int result = 0;
        if (props.Video()) {
            const BITMAPINFOHEADER& bih = props.Picture();
            const int height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
            // Rows are padded to a multiple of 4 bytes: a width of 321 needs 963 bytes and takes
            // 964, while 320 needs exactly 960.
            const int stride = (bih.biWidth * 3 + 3) & ~3;
            if (sample->Length() < static_cast<DWORD>(stride) * static_cast<DWORD>(height))
                return E_INVALIDARG;
            // A positive height means the rows run from the bottom up, which the flag after the
            // stride passes on.
            result = m_file.WriteVideoAt(sample->Data(), bih.biWidth, height, stride, bih.biHeight > 0,
                                         static_cast<int64_t>(time), AVRational{1, static_cast<int>(UNITS)});
        } else {
            const WAVEFORMATEX& wave = props.Wave();
            // Only whole sample frames are taken: stereo data must be a multiple of 4 bytes long.
            if (sample->Length() % wave.nBlockAlign != 0)
                return E_INVALIDARG;
            result = m_file.WriteAudio(sample->Data(), sample->Length(), static_cast<int>(wave.nSamplesPerSec),
                                       wave.nChannels);
        }
        return result < 0 ? E_FAIL : S_OK;
    }

    // Pushes nothing out; the answer only tells whether writing is under way.
    HRESULT Flush() override { return m_state == State::Writing ? S_OK : NS_E_INVALID_REQUEST; }

    HRESULT EndWriting() override
    {
        if (m_state == State::Ended)
            return S_OK;
        if (m_state != State::Writing)
            return NS_E_INVALID_REQUEST;
        // Set before Finish runs, so the file is finished at most once whatever the result.
        m_state = State::Ended;
        return m_file.Finish() < 0 ? E_FAIL : S_OK;
    }

private:
    enum class State { Configuring, Writing, Ended };
    State m_state = State::Configuring;
    const ProfileRow* m_row = nullptr;
    std::vector<Input> m_inputs;
    std::string m_path;
    av_encoding::EncodedFile m_file;
};

// The first bytes of every ASF file: the header object's GUID.
constexpr BYTE kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Compares the first 16 bytes with the header GUID. A file that cannot be opened or is shorter
// than that counts as not ASF.
bool IsAsfFile(const std::string& path)
{
    if (!win::IsOrdinaryFile(path.c_str())) // a pipe's open would wait for its writer
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    BYTE start[16] = {};
    const bool read = std::fread(start, 1, sizeof start, file) == sizeof start;
    std::fclose(file);
    return read && std::memcmp(start, kAsfHeader, sizeof start) == 0;
}

class FileIndexer final : public Indexer {
public:
    ~FileIndexer() override
    {
        // Destroying a std::thread that is still joinable ends the program, so the destructor has
        // to join it.
        if (m_worker.joinable())
            m_worker.join();
    }

    HRESULT StartIndexing(const WCHAR* path, StatusCallback* callback, void* context) override
    {
        if (path == nullptr || callback == nullptr)
            return E_POINTER;
        // A thread stays joinable after its function returns, so an indexer accepts one successful
        // start. A call refused by the checks does not use it up.
        if (m_worker.joinable())
            return NS_E_INVALID_REQUEST;
        if (!IsAsfFile(win::PathFromUtf16(std::u16string_view(path))))
            return E_INVALIDARG;
        // Taken before the thread exists, so the callback outlives a caller that drops its own
        // reference right after this call.
        callback->AddRef();
        m_worker = std::thread([callback, context] {
            callback->OnStatus(WMT_CLOSED, S_OK, WMT_TYPE_DWORD, nullptr, context);
            callback->Release();
        });
        return S_OK;
    }

private:
    std::thread m_worker;
};

} // namespace

DWORD GetSystemProfileCount()
{
    // With 12 rows the valid indexes are 0 to 11.
    return static_cast<DWORD>(std::size(kProfiles));
}

// Past the null check the output is cleared first, so a bad index leaves the caller with a null
// pointer and not a stale one.
HRESULT LoadSystemProfile(DWORD index, Profile** profile)
{
    if (profile == nullptr)
        return E_POINTER;
    *profile = nullptr;
    if (index >= GetSystemProfileCount())
        return E_INVALIDARG;
    *profile = new SystemProfile(kProfiles[index]);
    return S_OK;
}

HRESULT CreateWriter(Writer** writer)
{
    if (writer == nullptr)
        return E_POINTER;
    *writer = new AsfWriter;
    return S_OK;
}

HRESULT CreateIndexer(Indexer** indexer)
{
    if (indexer == nullptr)
        return E_POINTER;
    *indexer = new FileIndexer;
    return S_OK;
}

} // namespace wmf
