/*
 * Encodes raw pictures and sound into one RealMedia file through an engine with an audio pin and a
 * video pin. The caller first describes the input on the pins and fills in the clip properties and
 * target settings; PrepareToEncode turns all of that into codec settings and opens the file. After
 * that, samples passed to a pin's Encode go straight to the engine's shared file, until
 * DoneEncoding finishes it. An engine goes through this sequence once, and calls out of order get
 * RMBE_E_NOT_READY.
 */
#include "Platform/Outside/RealBuild/RealBuild.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Platform/Outside/Encoding/EncodedFile.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace rmbe {
namespace {

// Frame times come in whole microseconds (66667 for 15 frames a second): a
// rate within 0.01 % of a whole number, or of one over 1.001 (29.97), is
// taken as that rate, so that the file declares it.
AVRational FrameRateOf(float framesPerSecond)
{
    const double rate = framesPerSecond;
    const double whole = std::round(rate);
    // 1000000 / 66667 is 14.999925, which is 0.000075 from 15 and inside the tolerance of 0.0015,
    // so the result is 15/1.
    if (std::abs(rate - whole) <= whole * 1e-4)
        return AVRational{static_cast<int>(whole), 1};
    // 29.97 misses 30 by 0.03, too far for the test above; times 1.001 it rounds to 30, and 30 /
    // 1.001 is close enough, giving 30000/1001.
    const double ntsc = std::round(rate * 1.001);
    if (std::abs(rate - ntsc / 1.001) <= ntsc * 1e-4)
        return AVRational{static_cast<int>(ntsc) * 1000, 1001};
    // Other rates become a near fraction with bounded terms: 12.5 gives 25/2.
    return av_d2q(rate, 1001000);
}

// Rates are in thousands of bits per second. The content type picks between the two sound rates.
struct Audience {
    int videoKbps;
    // AC-3 takes no less than 32 Kb/s.
    int monoKbps;
    int stereoKbps;
};

// Bit rates per audience; with several audiences the fastest wins.
constexpr Audience kAudiences[RMBE_AUDIENCES] = {
    {16, 32, 64}, {24, 32, 64}, {32, 32, 64}, {64, 48, 96}, {180, 64, 128}, {300, 96, 192},
};

// Stereo music is coded in stereo, every other content in mono.
int ChannelsFor(int content) { return content == 3 ? 2 : 1; }

int AudioKbps(const Audience& audience, int content)
{
    return ChannelsFor(content) == 2 ? audience.stereoKbps : audience.monoKbps;
}

// The audio pin asks for 50 ms of sound per sample.
constexpr int kSuggestedMs = 50;

// Cuts text longer than `limit` bytes without an error; null returns false and leaves `to` as it
// was.
bool CopyText(const char* text, std::string& to, size_t limit)
{
    if (text == nullptr)
        return false;
    to.assign(text, strnlen(text, limit));
    return true;
}

class EngineImpl;

// Borrows the caller's buffer without copying it, so the buffer must stay valid until Encode has
// returned.
class MediaSample final : public Sample {
public:
    HRESULT Set(const BYTE* data, DWORD size, DWORD timeMs, DWORD flags) override
    {
        if (data == nullptr && size != 0)
            return E_POINTER;
        m_data = data;
        m_size = size;
        m_timeMs = timeMs;
        m_flags = flags;
        return S_OK;
    }
    const BYTE* m_data = nullptr;
    DWORD m_size = 0;
    DWORD m_timeMs = 0;
    DWORD m_flags = 0;
};

// One class serves both pins, and a properties call meant for the other kind gets E_NOTIMPL. The
// methods that use the engine are defined below EngineImpl, since they need its complete type.
class InputPin final : public Pin {
public:
    InputPin(EngineImpl& engine, bool video) : m_engine(engine), m_video(video) {}
    HRESULT GetMimeType(char* mime, DWORD size) override
    {
        const char* type = m_video ? kVideoMime : kAudioMime;
        if (mime == nullptr)
            return E_POINTER;
        // The size must leave room for the terminating zero; a shorter buffer is refused rather
        // than given a cut name.
        if (size < std::strlen(type) + 1)
            return E_INVALIDARG;
        std::memcpy(mime, type, std::strlen(type) + 1);
        return S_OK;
    }
    HRESULT SetAudioProperties(int channels, int sampleRate, int bitsPerSample) override;
    HRESULT GetSuggestedInputSize(DWORD* bytes) override;
    HRESULT SetVideoProperties(int width, int height, float framesPerSecond) override;
    HRESULT Encode(Sample* sample) override;

    // Set once the properties have been accepted; PrepareToEncode requires it for each stream that
    // is on.
    bool m_set = false;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_width = 0;
    int m_height = 0;
    AVRational m_rate{0, 1};

private:
    EngineImpl& m_engine;
    bool m_video;
};

// Holds the texts until PrepareToEncode reads them, so they have to be set before that call.
class Clip final : public ClipProperties {
public:
    HRESULT SetTitle(const char* text) override { return CopyText(text, m_title, 255) ? S_OK : E_POINTER; }
    HRESULT SetAuthor(const char* text) override { return CopyText(text, m_author, 259) ? S_OK : E_POINTER; }
    HRESULT SetCopyright(const char* text) override
    {
        return CopyText(text, m_copyright, 259) ? S_OK : E_POINTER;
    }
    // Only the flag's number is checked; its value is not kept.
    HRESULT SetFlag(int flag, int) override { return flag >= 0 && flag < 5 ? S_OK : E_INVALIDARG; }
    HRESULT SetOutputFilename(const char* path) override
    {
        // An empty path fails but still clears the stored one, while null leaves the stored one
        // alone.
        return CopyText(path, m_path, 4096) && !m_path.empty() ? S_OK : E_INVALIDARG;
    }
    std::string m_title;
    std::string m_author;
    std::string m_copyright;
    std::string m_path;
};

// Audiences are kept as bits, so adding one twice changes nothing and the order of adding does not
// matter.
class Targets final : public TargetSettings {
public:
    HRESULT SetVideoQuality(int quality) override { return Set(quality, 3, m_quality); }
    HRESULT SetAudioContent(int content) override { return Set(content, 3, m_content); }
    HRESULT RemoveAllTargetAudiences() override
    {
        m_audiences = 0;
        return S_OK;
    }
    HRESULT AddTargetAudience(int audience) override
    {
        if (audience < 0 || audience >= RMBE_AUDIENCES)
            return E_INVALIDARG;
        m_audiences |= 1 << audience;
        return S_OK;
    }
    // The fastest audience chosen; 0 without one.
    int Fastest() const
    {
        // With audiences 1 and 4 added the loop stops at 4, which selects 180 Kb/s video. Audience
        // 0 needs no test because it is also the fallback.
        for (int audience = RMBE_AUDIENCES - 1; audience > 0; --audience)
            if ((m_audiences & (1 << audience)) != 0)
                return audience;
        return 0;
    }
    int m_quality = 0;
    int m_content = 0;

private:
    static HRESULT Set(int value, int highest, int& to)
    {
        if (value < 0 || value > highest)
            return E_INVALIDARG;
        to = value;
        return S_OK;
    }
    // Bit 0 is set from the start, so the slowest audience applies until a faster one is added.
    int m_audiences = 1;
};

// Owns the pins, the settings and the file, so the pointers it hands out are valid only while it
// lives. m_prepared and m_done are never cleared: a second file needs a second engine.
class EngineImpl final : public Engine {
public:
    EngineImpl() : m_audio(*this, false), m_video(*this, true) {}

    HRESULT EnumInputPins(DWORD index, Pin** pin) override
    {
        if (pin == nullptr)
            return E_POINTER;
        *pin = index == 0 ? static_cast<Pin*>(&m_audio) : index == 1 ? static_cast<Pin*>(&m_video) : nullptr;
        return *pin != nullptr ? S_OK : RMBE_ENUM_END;
    }

    HRESULT SetOutputMime(const char* mime, BOOL on) override
    {
        if (mime == nullptr)
            return E_POINTER;
        // The open file already has its streams, so they can no longer be switched.
        if (m_prepared)
            return RMBE_E_NOT_READY;
        if (std::strcmp(mime, kAudioMime) == 0)
            m_audioOn = on != 0;
        else if (std::strcmp(mime, kVideoMime) == 0)
            m_videoOn = on != 0;
        else if (std::strcmp(mime, kEventMime) == 0 || std::strcmp(mime, kImageMapMime) == 0)
            return on != 0 ? E_NOTIMPL : S_OK;
        else
            return E_INVALIDARG;
        return S_OK;
    }

    // Options are accepted and ignored.
    HRESULT SetOption(int, int) override { return S_OK; }
    ClipProperties* GetClipProperties() override { return &m_clip; }
    TargetSettings* GetTargetSettings() override { return &m_targets; }

    HRESULT SetMetadata(const char* name, const char* value) override
    {
        if (name == nullptr || value == nullptr)
            return E_POINTER;
        if (*name == '\0')
            return E_INVALIDARG;
        // A repeated name replaces the earlier value.
        m_metadata[name] = value;
        return S_OK;
    }

    HRESULT PrepareToEncode() override
    {
        if (m_prepared || m_clip.m_path.empty() || (!m_audioOn && !m_videoOn))
            return RMBE_E_NOT_READY;
        // Both streams start switched on, so a caller with sound alone must turn video off through
        // SetOutputMime or preparation is refused here.
        if ((m_audioOn && !m_audio.m_set) || (m_videoOn && !m_video.m_set))
            return RMBE_E_NOT_READY;
        const Audience& audience = kAudiences[m_targets.Fastest()];
        av_encoding::VideoSettings video;
        if (m_videoOn) {
            video.codec = AV_CODEC_ID_RV20;
            video.width = m_video.m_width;
            video.height = m_video.m_height;
            video.frameRate = m_video.m_rate;
            video.bitRate = int64_t{audience.videoKbps} * 1000;
            // The key picture distance is counted in frames: 10 s at 30000/1001 is 299.7, rounded
            // to 300.
            const int quality = m_targets.m_quality;
            // Key pictures every 10 s, every 30 s for a slide show.
            video.gopSize = static_cast<int>(av_rescale(quality == 3 ? 30 : 10, m_video.m_rate.num, m_video.m_rate.den));
            // Captures the quality by value, so the function does not depend on this scope. A
            // higher qmax allows coarser pictures.
            video.extra = [quality](AVCodecContext& codec) {
                // Smoothest motion lets pictures blur; sharpest image keeps
                // them sharp at the cost of skipped motion.
                codec.qmax = quality == 1 ? 31 : quality == 2 ? 12 : 24;
            };
        }
        av_encoding::AudioSettings audio;
        if (m_audioOn) {
            audio.codec = AV_CODEC_ID_AC3;
            // The file's sound rate is fixed, whatever rate the pin was given; Encode passes the
            // input's own rate along with the data.
            audio.sampleRate = 44100;
            audio.channels = ChannelsFor(m_targets.m_content);
            audio.bitRate = int64_t{AudioKbps(audience, m_targets.m_content)} * 1000;
        }
        std::map<std::string, std::string> metadata{
            {"title", m_clip.m_title}, {"author", m_clip.m_author}, {"copyright", m_clip.m_copyright}};
        std::string comment;
        // The map is sorted, so the pairs join in name order, one to a line: "a: 1", then "b: 2".
        for (const auto& [name, value] : m_metadata)
            comment += (comment.empty() ? "" : "\n") + name + ": " + value;
        if (!comment.empty())
            metadata["comment"] = comment;
        // A null pointer stands for a stream that is switched off.
        const int result =
            m_file.Open(m_clip.m_path, "rm", m_videoOn ? &video : nullptr, m_audioOn ? &audio : nullptr, metadata);
        if (result < 0)
            return result == AVERROR(ENOENT) || result == AVERROR(EACCES) ? E_ACCESSDENIED : E_FAIL;
        // Reached only when the file is open, so a failed call can be repeated, for example with
        // another path.
        m_prepared = true;
        return S_OK;
    }

    HRESULT CreateSample(Sample** sample) override
    {
        if (sample == nullptr)
            return E_POINTER;
        *sample = new MediaSample;
        return S_OK;
    }

    HRESULT DoneEncoding(ProgressSink* sink) override
    {
        if (!m_prepared || m_done)
            return RMBE_E_NOT_READY;
        // Set before finishing, so that no sample is taken from here on and a failed finish is not
        // tried again.
        m_done = true;
        if (sink != nullptr) {
            sink->OnStart();
            sink->OnProgress(0);
        }
        const int result = m_file.Finish();
        if (sink != nullptr) {
            // Full progress is reported only on success, but OnDone follows OnStart in either
            // case.
            if (result == 0)
                sink->OnProgress(100);
            sink->OnDone();
        }
        return result < 0 ? E_FAIL : S_OK;
    }

    // True only between a successful PrepareToEncode and DoneEncoding. Encode needs it true; the
    // property setters need it false, because Encode reads their fields for each sample.
    bool Prepared() const { return m_prepared && !m_done; }
    av_encoding::EncodedFile& File() { return m_file; }

private:
    InputPin m_audio;
    InputPin m_video;
    bool m_audioOn = true;
    bool m_videoOn = true;
    bool m_prepared = false;
    bool m_done = false;
    Clip m_clip;
    Targets m_targets;
    std::map<std::string, std::string> m_metadata;
    av_encoding::EncodedFile m_file;
};

HRESULT InputPin::SetAudioProperties(int channels, int sampleRate, int bitsPerSample)
{
    if (m_video)
        return E_NOTIMPL;
    if (m_engine.Prepared())
        return RMBE_E_NOT_READY;
    // Only 16-bit sound passes, which the two bytes per value in the size calculations rely on.
    if (channels < 1 || channels > 2 || sampleRate < 8000 || sampleRate > 96000 || bitsPerSample != 16)
        return E_INVALIDARG;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_set = true;
    return S_OK;
}

// Dividing before multiplying by the channels keeps the size at whole sample frames: 22050 Hz
// gives 1102 frames, or 4408 bytes in stereo.
HRESULT InputPin::GetSuggestedInputSize(DWORD* bytes)
{
    if (bytes == nullptr)
        return E_POINTER;
    if (m_video)
        return E_NOTIMPL;
    if (!m_set)
        return RMBE_E_NOT_READY;
    *bytes = static_cast<DWORD>(m_sampleRate * kSuggestedMs / 1000 * m_channels * 2);
    return S_OK;
}

HRESULT InputPin::SetVideoProperties(int width, int height, float framesPerSecond)
{
    if (!m_video)
        return E_NOTIMPL;
    if (m_engine.Prepared())
        return RMBE_E_NOT_READY;
    // The negated range test also refuses NaN, for which both comparisons are false.
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || width % 4 != 0 || height % 4 != 0 ||
        !(framesPerSecond >= 1.0f && framesPerSecond <= 60.0f))
        return E_INVALIDARG;
    m_width = width;
    m_height = height;
    m_rate = FrameRateOf(framesPerSecond);
    m_set = true;
    return S_OK;
}

HRESULT InputPin::Encode(Sample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    if (!m_engine.Prepared())
        return RMBE_E_NOT_READY;
    // The cast is unchecked, so the sample must be one that CreateSample made.
    const auto* media = static_cast<const MediaSample*>(sample);
    int result = 0;
    if (m_video) {
        if (!m_engine.File().HasVideo())
            return RMBE_E_NOT_READY;
        const int stride = (m_width * 3 + 3) & ~3;
        // A larger buffer is accepted. At the greatest size, 12288 * 4096 bytes, the product still
        // fits a DWORD.
        if (media->m_size < static_cast<DWORD>(stride) * static_cast<DWORD>(m_height))
            return E_INVALIDARG;
        // The sample's time is in milliseconds, hence the time base of 1/1000.
        result = m_engine.File().WriteVideoAt(media->m_data, m_width, m_height, stride, true, media->m_timeMs,
                                              AVRational{1, 1000});
    } else {
        if (!m_engine.File().HasAudio())
            return RMBE_E_NOT_READY;
        // Sound must come in whole frames, 4 bytes each in stereo. The sample's time is not used
        // for sound.
        if (media->m_size % static_cast<DWORD>(m_channels * 2) != 0)
            return E_INVALIDARG;
        result = m_engine.File().WriteAudio(media->m_data, media->m_size, m_sampleRate, m_channels);
    }
    return result < 0 ? E_FAIL : S_OK;
}

} // namespace

HRESULT SetDLLAccessPath(const char* block)
{
    if (block == nullptr)
        return E_POINTER;
    if (*block == '\0')
        return E_INVALIDARG;
    // The block is a run of zero-terminated entries closed by an empty one, as in "a=1", "b=2",
    // "". The closing entry is required, since nothing else ends the loop. Entries are checked for
    // '=' and not stored.
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1)
        if (std::strchr(entry, '=') == nullptr)
            return E_INVALIDARG;
    return S_OK;
}

// Answers from the table PrepareToEncode uses, so both agree: audience 4 with content 3 gives 180
// and 128.
HRESULT GetAudienceBitRates(int audience, int content, int* videoKbps, int* audioKbps)
{
    if (videoKbps == nullptr || audioKbps == nullptr)
        return E_POINTER;
    if (audience < 0 || audience >= RMBE_AUDIENCES || content < 0 || content > 3)
        return E_INVALIDARG;
    *videoKbps = kAudiences[audience].videoKbps;
    *audioKbps = AudioKbps(kAudiences[audience], content);
    return S_OK;
}

HRESULT CreateBuildEngine(Engine** engine)
{
    if (engine == nullptr)
        return E_POINTER;
    *engine = new EngineImpl;
    return S_OK;
}

} // namespace rmbe
