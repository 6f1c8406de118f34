// The simulated audio input: PCM blocks of 50 ms of the selected mixer
// line's tone (440 Hz for the line input) at its volume and balance, with
// a short click at every whole second of stream time, stamped from the
// graph's clock; its input pins "Line", "Microphone" and "CD" stand for
// the sound card's sources, each with its mixer line.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/Win/Base/WaveFormat.h"

namespace dshow::capture {
namespace {

constexpr REFERENCE_TIME kBlock = 500000; // 50 ms
constexpr ULONG kMinRate = 8000, kMaxRate = 48000;

// Threads: Take runs on the stream's own thread and copies the selected
// mixer line under the sound card mixer's lock, which the mixer's controls
// take on the application's thread; m_format changes only while the filter
// is stopped, so Take reads it without a lock.
class AudioStream final : public CaptureStream {
public:
    AudioStream(CaptureFilter* filter, HRESULT* result) : CaptureStream(filter, result, u"Capture", PIN_CATEGORY_CAPTURE)
    {
        m_format = MakeCaptureWaveType(44100, 16, 2);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        const WAVEFORMATEX& wave = Wave();
        long size = static_cast<long>(wave.nAvgBytesPerSec / 20 + wave.nBlockAlign * 2);
        request->cBuffers = std::max<long>(request->cBuffers, 8);
        request->cbBuffer = std::max<long>(request->cbBuffer, size);
        request->cbAlign = std::max<long>(request->cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = allocator->SetProperties(request, &actual);
        return FAILED(hr) ? hr : (actual.cbBuffer >= size ? S_OK : E_FAIL);
    }

protected:
    int CapabilityCount() const override { return 1; }
    int CapabilitySize() const override { return sizeof(AUDIO_STREAM_CONFIG_CAPS); }
    HRESULT Capability(int, CMediaType& type, BYTE* caps) const override
    {
        type = MakeCaptureWaveType(44100, 16, 2);
        AUDIO_STREAM_CONFIG_CAPS c{};
        c.guid = MEDIATYPE_Audio;
        c.MinimumChannels = 1;
        c.MaximumChannels = 2;
        c.ChannelsGranularity = 1;
        c.MinimumBitsPerSample = 8;
        c.MaximumBitsPerSample = 16;
        c.BitsPerSampleGranularity = 8;
        c.MinimumSampleFrequency = kMinRate;
        c.MaximumSampleFrequency = kMaxRate;
        c.SampleFrequencyGranularity = 1;
        std::memcpy(caps, &c, sizeof(c));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override
    {
        if (*type.Type() != MEDIATYPE_Audio || *type.Subtype() != MEDIASUBTYPE_PCM ||
            *type.FormatType() != FORMAT_WaveFormatEx || type.FormatLength() < sizeof(WAVEFORMATEX))
            return false;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
        return wave->wFormatTag == WAVE_FORMAT_PCM && (wave->nChannels == 1 || wave->nChannels == 2) &&
               (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16) && wave->nSamplesPerSec >= kMinRate &&
               wave->nSamplesPerSec <= kMaxRate && wave->nBlockAlign == wave->nChannels * wave->wBitsPerSample / 8;
    }
    REFERENCE_TIME Interval() const override { return kBlock; }
    // A second of sound, as a sound card's buffer holds: a busy machine
    // delivers the blocks late, not with holes.
    REFERENCE_TIME Backlog() const override { return 10000000; }
    HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) override
    {
        // Block `index` is taken at its moment on the device's clock; the
        // run's samples follow each other without gap from `base` on, so
        // the content and the times stay continuous whatever blocks are
        // dropped.
        const WAVEFORMATEX& wave = Wave();
        const int64_t rate = wave.nSamplesPerSec;
        const REFERENCE_TIME base = taken - index * kBlock;
        const int64_t first = index * rate / 20;
        const int64_t end = (index + 1) * rate / 20;
        const long frames = static_cast<long>(end - first);
        const long size = frames * wave.nBlockAlign;
        BYTE* bits = nullptr;
        if (FAILED(sample->GetPointer(&bits)) || sample->GetSize() < size)
            return E_UNEXPECTED;
        const Recorded recorded = RecordedLine();
        for (long i = 0; i < frames; ++i) {
            const int64_t n = first + i;
            const REFERENCE_TIME at = base + n * 10000000 / rate;
            const bool click = at >= 0 && at % 10000000 < 20000; // the first 2 ms of every second
            const double tone = 0.25 * std::sin(2 * 3.14159265358979 * recorded.toneHz * n / rate);
            for (int c = 0; c < wave.nChannels; ++c) {
                const double gain = wave.nChannels == 2 ? recorded.gain[c] : (recorded.gain[0] + recorded.gain[1]) / 2;
                const double value = click ? 0.95 : tone * gain;
                BYTE* at8 = bits + i * wave.nBlockAlign + c * wave.wBitsPerSample / 8;
                if (wave.wBitsPerSample == 16) {
                    auto s = static_cast<int16_t>(std::lround(value * 32767));
                    std::memcpy(at8, &s, 2);
                } else {
                    *at8 = static_cast<BYTE>(std::lround(128 + value * 127));
                }
            }
        }
        sample->SetActualDataLength(size);
        REFERENCE_TIME start = base + first * 10000000 / rate;
        REFERENCE_TIME stop = base + end * 10000000 / rate;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    // What the mixer lets through: the selected line's tone and the gain
    // of each channel.
    struct Recorded {
        double toneHz = 440.0;
        double gain[2] = {0.0, 0.0};
    };
    static Recorded RecordedLine()
    {
        SoundCardMixer& mixer = SimulatedSoundCard();
        std::lock_guard<std::mutex> guard(mixer.lock);
        Recorded recorded;
        if (mixer.selected < 0 || mixer.selected >= static_cast<int>(std::size(mixer.lines)))
            return recorded;
        const SimulatedMixerLine& line = mixer.lines[mixer.selected];
        const double volume = std::clamp(line.volume, 0L, 65535L) / 65535.0;
        const long balance = std::clamp(line.balance, -100L, 100L);
        recorded.toneHz = line.toneHz;
        recorded.gain[0] = volume * (balance > 0 ? (100 - balance) / 100.0 : 1.0);
        recorded.gain[1] = volume * (balance < 0 ? (100 + balance) / 100.0 : 1.0);
        return recorded;
    }
    const WAVEFORMATEX& Wave() const { return *reinterpret_cast<const WAVEFORMATEX*>(m_format.Format()); }
};

// An input of the sound card with its mixer line: enable, mono, mix level
// (0..1), pan (-1..1), loudness, treble and bass (within their ranges of
// +/- 12 dB), kept per input.
// Threads: IAMAudioInputMixer comes on the application's thread (the
// program, the property pages); m_lock guards the line's settings (m_enable,
// m_mono, m_level, m_pan, m_loudness, m_treble, m_bass) and is held only to
// copy one; the capture stream does not read them.
class MixerInputPin final : public ConnectorPin, public IAMAudioInputMixer {
public:
    MixerInputPin(CaptureFilter* filter, HRESULT* result, LPCWSTR name, bool enabled)
        : ConnectorPin(filter, filter->pStateLock(), result, name, MEDIATYPE_AnalogAudio, REGPINMEDIUM{}),
          m_enable(enabled)
    {
    }
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IAMAudioInputMixer)
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), object);
        return ConnectorPin::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE put_Enable(BOOL enable) override { return Put(m_enable, enable != FALSE); }
    HRESULT STDMETHODCALLTYPE get_Enable(BOOL* enable) override { return Get(m_enable, enable); }
    HRESULT STDMETHODCALLTYPE put_Mono(BOOL mono) override { return Put(m_mono, mono != FALSE); }
    HRESULT STDMETHODCALLTYPE get_Mono(BOOL* mono) override { return Get(m_mono, mono); }
    HRESULT STDMETHODCALLTYPE put_MixLevel(double level) override
    {
        return level >= 0.0 && level <= 1.0 ? Put(m_level, level) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_MixLevel(double* level) override { return Get(m_level, level); }
    HRESULT STDMETHODCALLTYPE put_Pan(double pan) override
    {
        return pan >= -1.0 && pan <= 1.0 ? Put(m_pan, pan) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Pan(double* pan) override { return Get(m_pan, pan); }
    HRESULT STDMETHODCALLTYPE put_Loudness(BOOL loudness) override { return Put(m_loudness, loudness != FALSE); }
    HRESULT STDMETHODCALLTYPE get_Loudness(BOOL* loudness) override { return Get(m_loudness, loudness); }
    HRESULT STDMETHODCALLTYPE put_Treble(double treble) override
    {
        return std::abs(treble) <= kToneRange ? Put(m_treble, treble) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Treble(double* treble) override { return Get(m_treble, treble); }
    HRESULT STDMETHODCALLTYPE get_TrebleRange(double* range) override { return Get(kToneRange, range); }
    HRESULT STDMETHODCALLTYPE put_Bass(double bass) override
    {
        return std::abs(bass) <= kToneRange ? Put(m_bass, bass) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Bass(double* bass) override { return Get(m_bass, bass); }
    HRESULT STDMETHODCALLTYPE get_BassRange(double* range) override { return Get(kToneRange, range); }

private:
    static constexpr double kToneRange = 12.0;
    template <typename T, typename V> HRESULT Put(T& field, V value)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        field = static_cast<T>(value);
        return S_OK;
    }
    template <typename T, typename Out> HRESULT Get(const T& field, Out* out)
    {
        CheckPointer(out, E_POINTER);
        std::lock_guard<std::mutex> guard(m_lock);
        *out = static_cast<Out>(field);
        return S_OK;
    }

    std::mutex m_lock;
    bool m_enable;
    bool m_mono = false;
    double m_level = 1.0;
    double m_pan = 0.0;
    bool m_loudness = false;
    double m_treble = 0.0;
    double m_bass = 0.0;
};

class AudioFilter final : public AudioCaptureFilter {
public:

    AudioFilter() : AudioCaptureFilter(NAME("Simulated audio capture"), CLSID_SimulatedAudioCapture)
    {
        HRESULT hr = S_OK;
        new AudioStream(this, &hr);
        // The line input is the one recorded at first.
        bool first = true;
        for (const char16_t* name : {u"Line", u"Microphone", u"CD"}) {
            AddConnector(new MixerInputPin(this, &hr, name, first));
            first = false;
        }
    }
};

} // namespace

SoundCardMixer::SoundCardMixer()
{
    lines[0].name = "Line In";
    lines[1].name = "Microphone";
    lines[1].toneHz = 660.0;
    lines[2].name = "CD Audio";
    lines[2].toneHz = 880.0;
}

SoundCardMixer& SimulatedSoundCard()
{
    static SoundCardMixer* mixer = new SoundCardMixer;
    return *mixer;
}

void ResetSimulatedSoundCard()
{
    SoundCardMixer& mixer = SimulatedSoundCard();
    std::lock_guard<std::mutex> guard(mixer.lock);
    const SoundCardMixer fresh;
    for (size_t i = 0; i < std::size(mixer.lines); ++i)
        mixer.lines[i] = fresh.lines[i];
    mixer.selected = fresh.selected;
}

HRESULT CreateSimulatedAudioCapture(REFIID riid, void** object)
{
    return CreateSystemObject<AudioFilter>(riid, object);
}

} // namespace dshow::capture
