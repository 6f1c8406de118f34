// The engine, listener and emitter classes of the rendering component, and
// their registration as built-in classes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Com/CreatorFactory.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Platform/Outside/AudioMix/WaveSource.h"

namespace outside {
namespace {

// Engine keeps plain pointers to emitters and calls nothing on them, so this forward declaration
// is enough and the two classes can refer to each other.
class Emitter;

// The meeting point of emitters and listeners: a listener hears the emitters that were opened on
// the same engine. Emitters hold a counted reference to the engine, while the engine keeps bare
// pointers back. Counting both ways would form a cycle, and neither side would ever be destroyed.
class Engine final : public com::Object<com::Implements<IAudioRenderEngine, IID_IAudioRenderEngine>> {
public:
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSettings(const AudioEngineSettings* settings) override
    {
        if (!settings)
            return E_POINTER;
        // The caller states the structure's size, and another size is refused before anything is
        // copied, so the old settings stay.
        if (settings->size != sizeof(AudioEngineSettings))
            return E_INVALIDARG;
        m_settings = *settings;
        return S_OK;
    }

    // Takes no reference on the emitter, whose destructor must call Remove. The counter is raised
    // before it is returned, so the first id is 1 and 0 remains the mark of an emitter that was
    // not opened. Removing an emitter doesn't hand its id back.
    DWORD Add(Emitter* emitter)
    {
        m_emitters.push_back(emitter);
        return ++m_lastId;
    }
    // Called from the emitter's destructor: it compares pointer values and never looks into the
    // object, which is already being torn down.
    void Remove(Emitter* emitter) { std::erase(m_emitters, emitter); }
    const std::vector<Emitter*>& Emitters() const { return m_emitters; }

    // The engine behind an unknown of this component, or null.
    static Engine* From(IUnknown* unknown)
    {
        if (!unknown)
            return nullptr;
        IAudioRenderEngine* engine = nullptr;
        if (FAILED(unknown->QueryInterface(IID_IAudioRenderEngine, reinterpret_cast<void**>(&engine))))
            return nullptr;
        // Another class could implement the same interface, so the cast checks that the object
        // really is this Engine. When it isn't, the reference just taken is given back; when it
        // is, the caller owns that reference and must release it.
        Engine* found = dynamic_cast<Engine*>(engine);
        if (!found)
            engine->Release();
        return found; // keeps the reference QueryInterface took
    }

private:
    AudioEngineSettings m_settings{sizeof(AudioEngineSettings), 0, 1.0f, 1.0f};
    std::vector<Emitter*> m_emitters;
    DWORD m_lastId = 0;
};

float Distance(const AudioVector& a, const AudioVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One sound placed in space. Open loads the wave and joins an engine, Control merely changes the
// state, and the sound moves on when a listener's Fill calls MixInto. A non-null m_engine means
// that Open succeeded, which SetRange and Control require.
class Emitter final : public com::Object<com::Implements<IAudioRenderEmitter, IID_IAudioRenderEmitter>> {
public:
    ~Emitter() override
    {
        // Remove has to come before Release: this may be the engine's last reference, and after it
        // the list may be gone. An emitter that was never opened has no engine to leave.
        if (m_engine) {
            m_engine->Remove(this);
            m_engine->Release();
        }
    }

    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetRangeModel(AudioRangeModel* model) override
    {
        if (!model)
            return E_POINTER;
        // The size is read from the caller's structure before that is overwritten. The copy leaves
        // it unchanged, because SetRangeModel stores nothing with a different size.
        if (model->size != sizeof(AudioRangeModel))
            return E_INVALIDARG;
        *model = m_model;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRangeModel(const AudioRangeModel* model) override
    {
        if (!model)
            return E_POINTER;
        if (model->size != sizeof(AudioRangeModel))
            return E_INVALIDARG;
        m_model = *model;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(AudioVector* position) override
    {
        if (!position)
            return E_POINTER;
        *position = m_position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(const AudioVector* position) override
    {
        if (!position)
            return E_POINTER;
        m_position = *position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDirection(const AudioVector* direction) override
    {
        if (!direction)
            return E_POINTER;
        m_direction = *direction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(DWORD muted) override
    {
        // Muting sets the gain to zero in MixInto but doesn't halt the count, so an emitter
        // unmuted after two seconds is heard two seconds further on.
        m_muted = muted != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(DWORD* id) override
    {
        if (!id)
            return E_POINTER;
        *id = m_id;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStatus(AudioEmitterStatus* status) override
    {
        if (!status)
            return E_POINTER;
        if (status->size != sizeof(AudioEmitterStatus))
            return E_INVALIDARG;
        status->state = m_state;
        // Seconds of output mixed in the current pass, counted from where that pass began and not
        // from the start of the file: 22,050 frames at 44,100 Hz give 0.5. NextPass sets the count
        // back for each new pass. Until the first mix there is no output rate, and the answer is
        // 0.
        status->position = m_outRate ? static_cast<float>(static_cast<double>(m_played) / m_outRate) : 0.0f;
        status->length = static_cast<float>(m_source.Seconds());
        status->loopsPlayed = m_loopsPlayed;
        status->reserved = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetRange(float* start, float* end) override
    {
        if (!start || !end)
            return E_POINTER;
        *start = m_rangeStart;
        *end = m_rangeEnd;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRange(float start, float end) override
    {
        if (!m_engine)
            return E_UNEXPECTED;
        // Written as negated comparisons so that NaN, which fails every comparison, is refused
        // too. An end of 0 stands for the end of the file and is therefore exempt from the order
        // check.
        if (!(start >= 0.0f) || !(end >= 0.0f) || (end != 0.0f && end < start))
            return E_INVALIDARG;
        const float length = static_cast<float>(m_source.Seconds());
        // Both ends are cut to the file's length: for a 2 second file, 0.5 to 9 becomes 0.5 to 2,
        // and 3 to 5 becomes the empty range 2 to 2, which NextPass ends by stopping. A pass
        // already playing keeps its start but meets the new end at the next mix.
        m_rangeStart = std::min(start, length);
        m_rangeEnd = std::min(end, length);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Control(DWORD control, DWORD loops, float startSeconds) override
    {
        if (!m_engine)
            return E_UNEXPECTED;
        switch (control) {
        case AUDIO_CONTROL_PLAY:
            m_loops = loops;
            m_loopsPlayed = 0;
            // The start is held within the range. With a range of 1 to 3 seconds, a start of 5
            // becomes 3; the first mix then finds the pass already over, counts it, and goes on to
            // the next loop or stops.
            m_playStartFrame = std::clamp(Frame(startSeconds), RangeStartFrame(),
                                          RangeEndFrame());
            m_played = 0;
            m_state = AUDIO_CONTROL_PLAY;
            return S_OK;
        case AUDIO_CONTROL_PAUSE:
            // The start frame and played count are left alone, so a later resume goes on at the
            // same spot.
            m_state = AUDIO_CONTROL_PAUSE;
            return S_OK;
        case AUDIO_CONTROL_RESUME:
            // MixInto treats PLAY and RESUME alike; the check keeps an emitter that is already
            // playing reported as PLAY by GetStatus.
            if (m_state != AUDIO_CONTROL_PLAY)
                m_state = AUDIO_CONTROL_RESUME;
            return S_OK;
        case AUDIO_CONTROL_STOP:
            // A stopped source stands at the start of its pass: its caller
            // reads the position first when it wants to go on from there.
            m_state = AUDIO_CONTROL_STOP;
            m_played = 0;
            return S_OK;
        default:
            return E_INVALIDARG;
        }
    }

    HRESULT STDMETHODCALLTYPE Open(const AudioEmitterDesc* desc, IUnknown* engine) override
    {
        if (!desc)
            return E_POINTER;
        // The name is a fixed array that Load receives as a C string, so it must hold its
        // terminator within its own bounds.
        if (desc->size != sizeof(AudioEmitterDesc) || !std::memchr(desc->name, 0, sizeof(desc->name)))
            return E_INVALIDARG;
        // An emitter opens once. A failed attempt leaves m_engine null, so Open may be tried again
        // after it.
        if (m_engine)
            return E_UNEXPECTED;
        Engine* found = Engine::From(engine);
        if (!found)
            return E_INVALIDARG;
        // From returned a counted reference. It either passes to m_engine below or is released
        // here when the wave can't be loaded.
        if (!m_source.Load(desc->name)) {
            found->Release();
            return E_FAIL;
        }
        // Set after the load has succeeded, so that a non-null engine also vouches for a loaded
        // source with a rate that isn't zero.
        m_engine = found;
        m_id = m_engine->Add(this);
        return S_OK;
    }

    // Adds this emitter's next `frames` frames at `rate`, as heard from
    // `listener`, into the stereo sums; advances only while playing.
    void MixInto(double* sums, size_t frames, DWORD rate, const AudioVector& listener)
    {
        if (m_state != AUDIO_CONTROL_PLAY && m_state != AUDIO_CONTROL_RESUME)
            return;
        // GetStatus and the reading position both derive from a count of output frames, so a
        // change of rate must rescale it: 44,100 frames at 44,100 Hz become 22,050 at 22,050 Hz,
        // still one second.
        if (m_outRate != rate) {
            // The played count is kept in output frames: carry it over.
            m_played = m_outRate ? static_cast<size_t>(static_cast<double>(m_played) * rate / m_outRate) : 0;
            m_outRate = rate;
        }
        // Worked out once for each block, so a move or mute made between two blocks takes effect
        // at the next one.
        const double gain = m_muted ? 0.0 : Gain(Distance(m_position, listener));
        // Source frames per output frame: a 22,050 Hz file on a 44,100 Hz output gives 0.5, so
        // output frame 3 reads source position 1.5.
        const double step = static_cast<double>(m_source.Rate()) / rate;
        const double end = RangeEndFrame();
        for (size_t frame = 0; frame < frames; ++frame) {
            // Derived afresh from the count and not summed step by step, so rounding errors don't
            // pile up over a long sound.
            double at = m_playStartFrame + m_played * step;
            // NextPass moves `at` to the new pass's start. When it stops the emitter instead, the
            // rest of the block gets nothing from it and keeps the other emitters' sums.
            if (at >= end && !NextPass(&at))
                return;
            const size_t index = static_cast<size_t>(at);
            const double fraction = at - index;
            double left = m_source.Left(index);
            double right = m_source.Right(index);
            // Linear interpolation: a quarter of the way from 100 to 200 gives 125. The last
            // source frame has no successor and is used as it is.
            if (fraction > 0.0 && index + 1 < m_source.Frames()) {
                left += fraction * (m_source.Left(index + 1) - left);
                right += fraction * (m_source.Right(index + 1) - right);
            }
            sums[frame * 2] += gain * left;
            sums[frame * 2 + 1] += gain * right;
            ++m_played;
        }
    }

private:
    // Times in seconds are floats: they are taken to the nearest frame.
    double Frame(float seconds) const { return std::round(static_cast<double>(seconds) * m_source.Rate()); }
    double RangeStartFrame() const { return Frame(m_rangeStart); }
    // An end of 0 means the whole file. The minimum matters because an end stored as a float may
    // round to a frame past the last one, which MixInto would then read.
    double RangeEndFrame() const
    {
        const double whole = static_cast<double>(m_source.Frames());
        return m_rangeEnd > 0.0f ? std::min(whole, Frame(m_rangeEnd)) : whole;
    }

    // The range has been played through: count the pass and start the next
    // one from the range's start, or stop. FALSE when stopped.
    BOOL NextPass(double* at)
    {
        ++m_loopsPlayed;
        const double start = RangeStartFrame();
        // The pass is counted before this test, so 3 loops stop after the third pass, while 0
        // loops go on without end. An empty range must stop here too: otherwise MixInto would go
        // on to read at a start that may lie past the last frame.
        if ((m_loops != 0 && m_loopsPlayed >= m_loops) || start >= RangeEndFrame()) {
            m_state = AUDIO_CONTROL_STOP;
            return FALSE;
        }
        m_playStartFrame = start;
        m_played = 0;
        *at = start;
        return TRUE;
    }

    // Full volume up to the near distance, then an exponential fall. With near 1 and far 4,
    // distance 2.5 gives exp(-1), about 0.37, and distance 4 gives exp(-2), about 0.14. From
    // kSilentDistance on there is silence.
    double Gain(float distance) const
    {
        const float nearDistance = m_model.nearDistance;
        const float farDistance = m_model.farDistance;
        if (distance <= nearDistance)
            return 1.0;
        // A far distance not beyond the near one would make the divisor below zero or negative,
        // and the gain undefined or growing with distance.
        if (distance >= kSilentDistance || farDistance <= nearDistance)
            return 0.0;
        return std::exp(-(static_cast<double>(distance) - nearDistance) / ((farDistance - nearDistance) / 2.0));
    }

    // A counted reference, taken in Open and released in the destructor.
    Engine* m_engine = nullptr;
    DWORD m_id = 0;
    WaveSource m_source;
    AudioRangeModel m_model{sizeof(AudioRangeModel), 1.0f, 1.0f, 4.0f, 4.0f, 1.0f};
    AudioVector m_position{0.0f, 0.0f, 0.0f};
    AudioVector m_direction{0.0f, 0.0f, 1.0f};
    bool m_muted = false;
    DWORD m_state = AUDIO_CONTROL_STOP;
    // Number of passes to play; 0 repeats until stopped.
    DWORD m_loops = 1;
    DWORD m_loopsPlayed = 0;
    float m_rangeStart = 0.0f;
    // In seconds, with 0 standing for the end of the file.
    float m_rangeEnd = 0.0f;
    // Where the pass began (source frames), and how many output frames of it
    // have been mixed at the output rate.
    double m_playStartFrame = 0.0;
    size_t m_played = 0;
    // Rate at which m_played was counted; 0 until the first mix.
    DWORD m_outRate = 0;
};

// The output side: Connect fixes the engine, rate and block size once, and each Fill then pulls
// one block out of the engine's emitters. Fill is thus what moves time on for the playing
// emitters.
class Listener final : public com::Object<com::Implements<IAudioRenderListener, IID_IAudioRenderListener>> {
public:
    ~Listener() override
    {
        if (m_engine)
            m_engine->Release();
    }

    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOrientation(const AudioVector* front, const AudioVector* up) override
    {
        if (!front || !up)
            return E_POINTER;
        m_front = *front;
        m_up = *up;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPosition(const AudioVector* position) override
    {
        if (!position)
            return E_POINTER;
        m_position = *position;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Connect(AudioListenerDesc* desc, IUnknown* engine) override
    {
        if (!desc)
            return E_POINTER;
        if (desc->size != sizeof(AudioListenerDesc) || !desc->format)
            return E_INVALIDARG;
        const WAVEFORMATEX& format = *desc->format;
        // Fill writes pairs of 16-bit samples, 4 bytes a frame, so no other layout is accepted,
        // nor a request too small for one frame.
        if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels != 2 || format.wBitsPerSample != 16 ||
            format.nBlockAlign != 4 || format.nSamplesPerSec < 1000 || desc->requestedBytes < 4)
            return E_INVALIDARG;
        if (m_engine)
            return E_UNEXPECTED;
        // The reference From returns is kept until the destructor. On failure the member stays
        // null, and Connect may be called again.
        m_engine = Engine::From(engine);
        if (!m_engine)
            return E_INVALIDARG;
        m_rate = format.nSamplesPerSec;
        // Rounded down to whole frames: a request for 1003 bytes is granted 1000. The caller
        // learns the result through grantedBytes and must size its buffers by it, because Fill
        // writes exactly that much each time.
        m_bytes = desc->requestedBytes / 4 * 4;
        desc->grantedBytes = m_bytes;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Fill(void* buffer, DWORD, DWORD) override
    {
        if (!buffer)
            return E_POINTER;
        if (!m_engine)
            return E_UNEXPECTED;
        const size_t frames = m_bytes / 4;
        // Zeroes the sums while reusing their memory. Adding in double leaves clipping to the very
        // end, so 30000 + 10000 - 20000 comes out as 20000 whatever the emitters' order.
        m_sums.assign(frames * 2, 0.0);
        // An emitter may stop while mixing, never leave: the list stays put.
        for (Emitter* emitter : m_engine->Emitters())
            emitter->MixInto(m_sums.data(), frames, m_rate, m_position);
        auto* out = static_cast<int16_t*>(buffer);
        // The sources already hold 16-bit units, so rounding and limiting suffice: a sum of 40000
        // becomes 32767. The limits are long because lround returns long and clamp needs one type.
        for (size_t i = 0; i < frames * 2; ++i)
            out[i] = static_cast<int16_t>(std::clamp(std::lround(m_sums[i]), -32768L, 32767L));
        return S_OK;
    }

private:
    Engine* m_engine = nullptr;
    AudioVector m_position{0.0f, 0.0f, 0.0f};
    AudioVector m_front{0.0f, 0.0f, 1.0f};
    AudioVector m_up{0.0f, 1.0f, 0.0f};
    DWORD m_rate = 0;
    DWORD m_bytes = 0;
    std::vector<double> m_sums;
};

HRESULT CreateEngine(REFIID riid, void** object) { return com::CreateObject<Engine>(riid, object); }
HRESULT CreateListener(REFIID riid, void** object) { return com::CreateObject<Listener>(riid, object); }
HRESULT CreateEmitter(REFIID riid, void** object) { return com::CreateObject<Emitter>(riid, object); }

// Ties each class id to a class object whose creator is fixed at compile time as a template
// argument; a new class needs its own creator function and a row here.
const com::BuiltinClass kClasses[] = {
    {&CLSID_AudioRenderEngine, &com::GetBuiltinClassObject<&CreateEngine>},
    {&CLSID_AudioRenderListener, &com::GetBuiltinClassObject<&CreateListener>},
    {&CLSID_AudioRenderEmitter, &com::GetBuiltinClassObject<&CreateEmitter>},
};

} // namespace

void RegisterAudioMixClasses()
{
    com::RegisterBuiltinClasses(kClasses);
}

} // namespace outside
