#pragma once
// The 3D audio rendering component: an engine, listeners that mix into a
// caller's buffer, and emitters that stream a WAV file each. Built-in COM
// classes (RegisterAudioMixClasses, called when the runtime loads); callers
// reach them through CoCreateInstance and the interfaces below, whose
// methods sit at fixed positions (QueryInterface 0, AddRef 1, Release 2).
// Positions the callers do not use answer E_NOTIMPL.
//
// What it does: a listener connected to an engine mixes every playing,
// unmuted emitter of that engine into 16-bit PCM stereo at the listener's
// rate, summing with saturation. An emitter opens a RIFF WAVE file (integer
// PCM of 8, 16, 24 or 32 bits or 32-bit float, 1 to 6 channels mixed down
// to stereo, any rate), resamples it linearly to the listener's rate, plays
// its range once, n times or for ever, and is attenuated by its distance d
// from the listener: gain 1 up to the near distance n, then
// exp(-(d - n) / ((f - n) / 2)) with f the far distance, and 0 from
// kSilentDistance on. Emitters advance only while a listener is filled, so
// the mix is a pure function of the calls made: tests compare samples.
//
// The records are in-memory call records with fixed layouts; a record whose
// size field is wrong is refused with E_INVALIDARG. Everything is used from
// one thread (the caller's UI thread); the objects take no locks.

#include "Platform/Com/Unknown.h"
#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WaveFormat.h"
#include "Platform/Win/Base/WinTypes.h"

DEFINE_GUID(CLSID_AudioRenderEngine, 0xE78F7620, 0x96CB, 0x11CF, 0xA0, 0x0B, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(CLSID_AudioRenderListener, 0x4B2CE923, 0x1C45, 0x11D0, 0x98, 0x5D, 0x00, 0xAA, 0x00, 0x3B, 0x43, 0xAF);
DEFINE_GUID(CLSID_AudioRenderEmitter, 0x4B2CE920, 0x1C45, 0x11D0, 0x98, 0x5D, 0x00, 0xAA, 0x00, 0x3B, 0x43, 0xAF);
DEFINE_GUID(IID_IAudioRenderEngine, 0xB5B40681, 0x1AC8, 0x11D0, 0x98, 0x5D, 0x00, 0xAA, 0x00, 0x3B, 0x43, 0xAF);
DEFINE_GUID(IID_IAudioRenderListener, 0xE78F7638, 0x96CB, 0x11CF, 0xA0, 0x0B, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(IID_IAudioRenderEmitter, 0xE78F762D, 0x96CB, 0x11CF, 0xA0, 0x0B, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);

// Emitter control codes and states.
constexpr DWORD AUDIO_CONTROL_PLAY = 16;
constexpr DWORD AUDIO_CONTROL_PAUSE = 32;
constexpr DWORD AUDIO_CONTROL_RESUME = 64;
constexpr DWORD AUDIO_CONTROL_STOP = 80;

// From this distance on an emitter is not heard at all.
constexpr float kSilentDistance = 10.0f;

struct AudioVector {
    float x;
    float y;
    float z;
};

struct AudioEngineSettings {
    DWORD size; // 16
    DWORD reserved;
    float scale;
    float rolloff;
};

// The one record that holds a pointer: size is sizeof(AudioListenerDesc).
struct AudioListenerDesc {
    DWORD size;
    const WAVEFORMATEX* format;
    DWORD requestedBytes;
    DWORD grantedBytes; // returned
    DWORD user;
};

struct AudioEmitterDesc {
    DWORD size; // 280
    DWORD flags;
    char name[268];
    DWORD value;
};

struct AudioRangeModel {
    DWORD size; // 24
    float inner;
    float nearDistance;
    float farDistance;
    float outer;
    float intensity;
};

struct AudioEmitterStatus {
    DWORD size; // 24
    DWORD state;
    float position; // seconds played since the pass began
    float length;   // seconds of the whole file
    DWORD loopsPlayed;
    DWORD reserved;
};

static_assert(sizeof(AudioVector) == 12);
static_assert(sizeof(AudioEngineSettings) == 16);
static_assert(sizeof(AudioEmitterDesc) == 280);
static_assert(offsetof(AudioEmitterDesc, name) == 8);
static_assert(offsetof(AudioEmitterDesc, value) == 276);
static_assert(sizeof(AudioRangeModel) == 24);
static_assert(sizeof(AudioEmitterStatus) == 24);

// Position 3 onwards.
struct IAudioRenderEngine : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSettings(const AudioEngineSettings* settings) = 0; // 6
};

struct IAudioRenderListener : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    // Writes the listener's flags (0).
    virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) = 0;                                     // 5
    virtual HRESULT STDMETHODCALLTYPE SetOrientation(const AudioVector* front, const AudioVector* up) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const AudioVector* position) = 0;                   // 7
    // Mixes the next block of the granted length into the buffer.
    virtual HRESULT STDMETHODCALLTYPE Fill(void* buffer, DWORD reserved1, DWORD reserved2) = 0;        // 8
    // Output format and block length; the granted length is written back.
    virtual HRESULT STDMETHODCALLTYPE Connect(AudioListenerDesc* desc, IUnknown* engine) = 0;          // 9
};

struct IAudioRenderEmitter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRangeModel(AudioRangeModel* model) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPosition(AudioVector* position) = 0;    // 9
    virtual HRESULT STDMETHODCALLTYPE GetStatus(AudioEmitterStatus* status) = 0; // 10
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRangeModel(const AudioRangeModel* model) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE SetMute(DWORD muted) = 0;                        // 13
    virtual HRESULT STDMETHODCALLTYPE SetDirection(const AudioVector* direction) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPosition(const AudioVector* position) = 0; // 16
    // Play from `startSeconds` of the file (clamped into the range), pause,
    // resume or stop; `loops` 0 plays the range for ever. Stopping sets the
    // position back to 0; a source that played to its end keeps it.
    virtual HRESULT STDMETHODCALLTYPE Control(DWORD control, DWORD loops, float startSeconds) = 0; // 17
    // Writes the emitter's number within its engine.
    virtual HRESULT STDMETHODCALLTYPE GetId(DWORD* id) = 0;                    // 18
    virtual HRESULT STDMETHODCALLTYPE GetRange(float* start, float* end) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;
    // Seconds of the file; an end of 0 plays to the file's end.
    virtual HRESULT STDMETHODCALLTYPE SetRange(float start, float end) = 0;    // 21
    virtual HRESULT STDMETHODCALLTYPE Open(const AudioEmitterDesc* desc, IUnknown* engine) = 0; // 22
};

namespace outside {

void RegisterAudioMixClasses();

} // namespace outside
