// The simulated DV camcorder's capture side, laid over a deck of the
// simulated 1394 bus: one output pin of interleaved DV frames showing what
// the deck shows (the camera's picture with a 48 kHz tone in camera mode,
// the tape at its position while it plays or pauses, nothing while it is
// stopped or winds) at 29.97 or 25 frames a second, and an input pin for
// DV sent to the camcorder, which counts what it receives and hands it to
// the deck (onto the tape while it records).
//
// By its friendly name the filter answers the transport of a DV driver:
// "DVcam Capture" the driver's property set on IKsPropertySet, any other
// name the external-device interfaces of the system DV driver. Every call
// of a deck that was unplugged fails as a removed device does.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/DShow/Api/ExtDeviceInterfaces.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/User/User.h"
#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/CaptureSource.h"
#include "Platform/DShow/Filters/FilterHelpers.h"
#include "Platform/DShow/Filters/Writing/DvFormat.h"

namespace dshow::capture {
namespace {

constexpr DWORD kAudioRate = 48000;

std::mutex& ReceivedLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
DvReceived& Received()
{
    static DvReceived* received = new DvReceived;
    return *received;
}

std::atomic<uint64_t> g_deck{0};

uint64_t TheDeck()
{
    const uint64_t chosen = g_deck.load();
    return chosen != 0 ? chosen : dv1394::SimulatedCamcorderId();
}

// Threads: OnRunStart and Take run on the stream's own thread alone
// (m_audioSamples, m_due), which sleeps until each frame is due; the deck's
// frames come off the simulated bus, which has a lock of its own, and the
// capabilities come on the application's thread and read only m_pal.
class DvStream final : public CaptureStream {
public:
    DvStream(CaptureFilter* filter, HRESULT* result, bool pal)
        : CaptureStream(filter, result, u"DV A/V Out", PIN_CATEGORY_CAPTURE), m_pal(pal)
    {
        m_format = MakeInterleavedDvType(pal, kAudioRate);
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return SetBuffers(allocator, request, 4, GetDvSystem(m_pal).frameBytes);
    }

protected:
    int CapabilityCount() const override { return 1; }
    int CapabilitySize() const override { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }
    HRESULT Capability(int, CMediaType& type, BYTE* caps) const override
    {
        type = MakeInterleavedDvType(m_pal, kAudioRate);
        const DvSystem& system = GetDvSystem(m_pal);
        VIDEO_STREAM_CONFIG_CAPS c{};
        c.guid = FORMAT_DvInfo;
        c.VideoStandard = m_pal ? AnalogVideo_PAL_B : AnalogVideo_NTSC_M;
        c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = {720,
                                                                                                   system.height};
        c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
        c.CropAlignX = c.CropAlignY = 1;
        c.MinFrameInterval = c.MaxFrameInterval = system.frameTime;
        c.MinBitsPerSecond = c.MaxBitsPerSecond = 25000000;
        std::memcpy(caps, &c, sizeof(c));
        return S_OK;
    }
    bool Accepts(const CMediaType& type) const override
    {
        return *type.Type() == MEDIATYPE_Interleaved && *type.Subtype() == MEDIASUBTYPE_dvsd &&
               *type.FormatType() == FORMAT_DvInfo;
    }
    REFERENCE_TIME Interval() const override { return GetDvSystem(m_pal).frameTime; }
    void OnRunStart() override
    {
        m_audioSamples = 0;
        m_due = std::chrono::steady_clock::now();
    }
    // The deck shows its frames at its own pace.
    bool DevicePaced() const override { return true; }
    HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) override
    {
        const DvSystem& system = GetDvSystem(m_pal);
        // A camcorder pulled off the bus stops answering.
        if (!IsSimulatedDevicePlugged("dv"))
            return kDeviceNotConnected;
        m_due += std::chrono::microseconds(system.frameTime / 10);
        std::this_thread::sleep_until(m_due);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_due > std::chrono::milliseconds(200))
            m_due = now;
        BYTE* target = nullptr;
        if (FAILED(sample->GetPointer(&target)) || sample->GetSize() < system.frameBytes)
            return E_UNEXPECTED;
        std::vector<BYTE> frame;
        BOOL system625 = FALSE;
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckFrameOut(deck, frame, &system625) || (system625 != FALSE) != m_pal ||
            frame.size() != static_cast<size_t>(system.frameBytes))
            return S_FALSE;
        std::memcpy(target, frame.data(), frame.size());
        if (dv1394::DeckConfigOf(deck)->camera) {
            // The camera's microphone: a 1 kHz tone.
            int count = DvAudioSamplesFor(m_pal, kAudioRate, index);
            std::vector<int16_t> samples(static_cast<size_t>(count) * 2);
            for (int i = 0; i < count; ++i) {
                double t = static_cast<double>(m_audioSamples + i) / kAudioRate;
                auto value = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 1000 * t)));
                samples[2 * i] = samples[2 * i + 1] = value;
            }
            m_audioSamples += count;
            PackDvAudio(target, m_pal, kAudioRate, samples.data(), count);
        }
        sample->SetActualDataLength(system.frameBytes);
        REFERENCE_TIME stop = taken + system.frameTime;
        sample->SetTime(&taken, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    bool m_pal;
    int64_t m_audioSamples = 0;
    std::chrono::steady_clock::time_point m_due;
};

// What is sent to the camcorder: interleaved DV, counted.
// Threads: Receive and EndOfStream come on the upstream streaming thread
// with no receive lock (Receive waits on m_wake for its frame's time),
// Active, Inactive and Run on the application's thread under the filter's
// state lock, BeginFlush from upstream; m_waitLock guards m_halted and is
// taken after the state lock, and ReceivedLock() guards the record of what
// was received, held only to update it.
class DvInputPin final : public CBaseInputPin {
public:
    DvInputPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result, bool pal)
        : CBaseInputPin(NAME("DV input"), filter, lock, result, u"DV A/V In"), m_pal(pal)
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type && *type->Type() == MEDIATYPE_Interleaved && *type->Subtype() == MEDIASUBTYPE_dvsd
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = MakeInterleavedDvType(m_pal, kAudioRate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override
    {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        hr = WaitForTurn(sample);
        if (hr != S_OK)
            return hr;
        BYTE* data = nullptr;
        const bool read = SUCCEEDED(sample->GetPointer(&data)) && data;
        const LONG length = sample->GetActualDataLength();
        {
            std::lock_guard<std::mutex> guard(ReceivedLock());
            DvReceived& received = Received();
            ++received.frames;
            received.bytes += length;
            received.last.assign(data, data + (read ? length : 0));
            if (received.frames == 1)
                received.first = received.last;
        }
        if (read)
            dv1394::DeckFrameIn(TheDeck(), data, static_cast<size_t>(length));
        return S_OK;
    }
    // All that was sent has arrived: the graph is told, as a renderer's
    // end is.
    HRESULT STDMETHODCALLTYPE EndOfStream() override
    {
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        return static_cast<CaptureFilter*>(m_pFilter)->Notify(EC_COMPLETE, S_OK,
                                                               reinterpret_cast<LONG_PTR>(m_pFilter));
    }

    // The camcorder takes what it is sent as a renderer does: paused, it
    // holds the first frame until the graph runs; running, each frame when
    // its time comes, so that the deck records at its own pace.
    HRESULT Active() override
    {
        {
            std::lock_guard<std::mutex> guard(m_waitLock);
            m_halted = false;
        }
        return CBaseInputPin::Active();
    }
    HRESULT Inactive() override
    {
        Wake(true);
        return CBaseInputPin::Inactive();
    }
    HRESULT Run(REFERENCE_TIME start) override
    {
        Wake(false);
        return CBaseInputPin::Run(start);
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override
    {
        HRESULT hr = CBaseInputPin::BeginFlush();
        Wake(false);
        return hr;
    }

private:
    CaptureFilter* Owner() const { return static_cast<CaptureFilter*>(m_pFilter); }

    void Wake(bool halt)
    {
        {
            std::lock_guard<std::mutex> guard(m_waitLock);
            if (halt)
                m_halted = true;
        }
        m_wake.notify_all();
    }

    // S_OK when the frame is due; S_FALSE when a stop or a flush ends the
    // wait. Each wait is a short slice, so that a state change the pin is
    // not told of is still seen.
    HRESULT WaitForTurn(IMediaSample* sample)
    {
        constexpr auto kSlice = std::chrono::milliseconds(20);
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        std::unique_lock<std::mutex> lock(m_waitLock);
        for (;;) {
            if (m_halted || IsFlushing() || IsStopped())
                return S_FALSE;
            if (Owner()->IsRunning()) {
                const REFERENCE_TIME early = timed ? start - Owner()->Now() : 0;
                if (early <= 0)
                    return S_OK;
                m_wake.wait_for(lock, std::min<std::chrono::microseconds>(std::chrono::microseconds(early / 10),
                                                                          kSlice));
            } else {
                m_wake.wait_for(lock, kSlice);
            }
        }
    }

    bool m_pal;
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_halted = false;
};

// The deck's AV/C answer as the drivers report it.
HRESULT DriverResult(DWORD answer)
{
    switch (answer) {
    case 9:
    case 12: return S_OK;
    case 8: return E_NOTIMPL;
    case 0: return HRESULT_DEVICE_NOT_CONNECTED;
    default: return E_FAIL;
    }
}

// The transport state a mode of the system DV driver asks for, and back.
struct ModeState {
    long mode;
    BYTE opcode;
    BYTE operand;
};
constexpr ModeState kModes[] = {
    {ED_MODE_PLAY, 0xC3, 0x75},          {ED_MODE_STOP, 0xC4, 0x60},
    {ED_MODE_FREEZE, 0xC3, 0x7D},        {ED_MODE_FF, 0xC4, 0x75},
    {ED_MODE_REW, 0xC4, 0x65},           {ED_MODE_RECORD, 0xC2, 0x75},
    {ED_MODE_STEP_FWD, 0xC3, 0x30},      {ED_MODE_RECORD_FREEZE, 0xC2, 0x7D},
    {ED_MODE_STEP_REV, 0xC3, 0x40},      {ED_MODE_PLAY_FASTEST_FWD, 0xC3, 0x3F},
    {ED_MODE_PLAY_SLOWEST_FWD, 0xC3, 0x36}, {ED_MODE_PLAY_FASTEST_REV, 0xC3, 0x4F},
    {ED_MODE_PLAY_SLOWEST_REV, 0xC3, 0x46},
};

long ModeOfState(BYTE opcode, BYTE operand)
{
    if (opcode == 0xC3 && operand == 0x6D)
        return ED_MODE_FREEZE;
    if (opcode == 0xC3 && (operand == 0x3A || operand == 0x3C))
        return ED_MODE_PLAY_FASTEST_FWD;
    if (opcode == 0xC3 && (operand == 0x4A || operand == 0x4C))
        return ED_MODE_PLAY_FASTEST_REV;
    if (opcode == 0xC1)
        return ED_MODE_STOP;
    for (const ModeState& entry : kModes)
        if (entry.opcode == opcode && entry.operand == operand)
            return entry.mode;
    return ED_MODE_STOP;
}

// The "DVcam Capture" driver's forward (4) and reverse (5) writes: wind
// from stop, a faster search from play, a step from pause.
void ForwardOrReverse(bool forward, BYTE opcode, BYTE operand, BYTE* toOpcode, BYTE* toOperand)
{
    static const BYTE kForward[] = {0x75, 0x3A, 0x3C, 0x3F, 0x3F};
    static const BYTE kReverse[] = {0x65, 0x4A, 0x4C, 0x4F, 0x4F};
    const BYTE* speeds = forward ? kForward : kReverse;
    if (opcode == 0xC3 && (operand == 0x7D || operand == 0x6D)) {
        *toOpcode = 0xC3;
        *toOperand = forward ? 0x30 : 0x40;
        return;
    }
    if (opcode == 0xC3) {
        *toOpcode = 0xC3;
        *toOperand = speeds[1];
        for (int i = 1; i < 4; ++i)
            if (operand == speeds[i])
                *toOperand = speeds[i + 1];
        return;
    }
    *toOpcode = 0xC4;
    *toOperand = forward ? 0x75 : 0x65;
}

DWORD Bits(const void* data) { return *static_cast<const DWORD*>(data); }

// Threads: IKsPropertySet, IAMExtDevice, IAMExtTransport and
// IAMTimecodeReader come on the application's thread and go to the deck on
// the simulated bus, which has a lock of its own; Keep records each property
// write under ReceivedLock(), which the input pin takes on the streaming
// thread too, and m_notify is the application's thread's alone. The frames
// are taken on DvStream's own thread.
class DvCamcorder final : public CaptureFilter,
                          public IKsPropertySet,
                          public IAMExtDevice,
                          public IAMExtTransport,
                          public IAMTimecodeReader {
public:
    DvCamcorder(bool pal, bool tiDriver)
        : CaptureFilter(NAME("Simulated DV camcorder"), CLSID_SimulatedDvCamcorder), m_ti(tiDriver)
    {
        HRESULT hr = S_OK;
        new DvStream(this, &hr, pal);
        AddConnector(new DvInputPin(this, pStateLock(), &hr, pal));
    }
    ~DvCamcorder() override
    {
        if (m_notify != nullptr)
            dv1394::DeckRemoveNotifyEvent(TheDeck(), m_notify);
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (m_ti && riid == IID_IKsPropertySet)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (!m_ti && riid == IID_IAMExtDevice)
            return GetInterface(static_cast<IAMExtDevice*>(this), object);
        if (!m_ti && riid == IID_IAMExtTransport)
            return GetInterface(static_cast<IAMExtTransport*>(this), object);
        if (!m_ti && riid == IID_IAMTimecodeReader)
            return GetInterface(static_cast<IAMTimecodeReader*>(this), object);
        return CaptureFilter::NonDelegatingQueryInterface(riid, object);
    }

    // The "DVcam Capture" driver's property set; every setting is kept as
    // it came.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data,
                                  DWORD size) override
    {
        Keep(set, id, instance, instanceSize, data, size);
        if (set != PROPSETID_TiDvTransport)
            return E_PROP_SET_UNSUPPORTED;
        if (data == nullptr || size < sizeof(DWORD))
            return E_POINTER;
        const uint64_t deck = TheDeck();
        if (id == kNotifyEvent || id == kAudioMode) {
            if (!dv1394::DeckPresent(deck))
                return HRESULT_DEVICE_NOT_CONNECTED;
            if (id == kAudioMode) {
                dv1394::DeckSetAudioMode(deck, Bits(data));
                return S_OK;
            }
            if (m_notify != nullptr)
                dv1394::DeckRemoveNotifyEvent(deck, m_notify);
            m_notify = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Bits(data)));
            dv1394::DeckAddNotifyEvent(deck, m_notify);
            return S_OK;
        }
        BYTE opcode = 0, operand = 0;
        switch (id) {
        case 0: opcode = 0xC3, operand = 0x75; break;
        case 1: opcode = 0xC2, operand = 0x75; break;
        case 2: opcode = 0xC2, operand = 0x7D; break;
        case 3: opcode = 0xC4, operand = 0x60; break;
        case 4:
        case 5: {
            BYTE state = 0, stateOperand = 0;
            if (!dv1394::DeckTransportState(deck, &state, &stateOperand))
                return HRESULT_DEVICE_NOT_CONNECTED;
            ForwardOrReverse(id == 4, state, stateOperand, &opcode, &operand);
            break;
        }
        case 6: opcode = 0xC3, operand = 0x7D; break;
        default: return E_PROP_ID_UNSUPPORTED;
        }
        return DriverResult(dv1394::DeckTransportCommand(deck, opcode, operand));
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                  DWORD* returned) override
    {
        if (set != PROPSETID_TiDvTransport)
            return E_PROP_SET_UNSUPPORTED;
        if (data == nullptr || size < sizeof(DWORD))
            return E_POINTER;
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        const dv1394::DeckConfig config = *dv1394::DeckConfigOf(deck);
        DWORD value = 0;
        switch (id) {
        case 7: {
            BYTE opcode = 0, operand = 0;
            if (!dv1394::DeckTransportState(deck, &opcode, &operand))
                return E_FAIL;
            value = static_cast<DWORD>(opcode) << 8 | operand;
            break;
        }
        case 8:
            value = config.cassette == dv1394::Cassette::Absent           ? 0x60
                    : config.cassette == dv1394::Cassette::WriteProtected ? 0x31
                                                                          : 0x30;
            break;
        case 9: value = config.modeAnswer == dv1394::ModeAnswer::None ? 8 : config.camera ? 0 : 0xA0; break;
        case 11: {
            BYTE timecode[4] = {};
            if (!dv1394::DeckTimecode(deck, timecode))
                return E_FAIL;
            value = static_cast<DWORD>(timecode[3]) << 24 | static_cast<DWORD>(timecode[2]) << 16 |
                    static_cast<DWORD>(timecode[1]) << 8 | timecode[0];
            break;
        }
        case 12: value = 0x0C000000 | dv1394::DeckVendor(deck); break;
        case 35: value = config.system625 ? 1 : 0; break;
        case kAudioMode: value = dv1394::DeckAudioMode(deck); break;
        default: return E_PROP_ID_UNSUPPORTED;
        }
        *static_cast<DWORD*>(data) = value;
        if (returned != nullptr)
            *returned = sizeof(DWORD);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override
    {
        if (set != PROPSETID_TiDvTransport)
            return E_PROP_SET_UNSUPPORTED;
        CheckPointer(support, E_POINTER);
        *support = id <= 6 || id == kNotifyEvent ? KSPROPERTY_SUPPORT_SET
                   : id == kAudioMode            ? KSPROPERTY_SUPPORT_SET | KSPROPERTY_SUPPORT_GET
                                                 : KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

    // The system DV driver's external-device interfaces.
    HRESULT STDMETHODCALLTYPE GetCapability(long, long*, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExternalDeviceID(LPOLESTR* id) override
    {
        CheckPointer(id, E_POINTER);
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        auto* words = static_cast<DWORD*>(CoTaskMemAlloc(2 * sizeof(DWORD)));
        if (words == nullptr)
            return E_OUTOFMEMORY;
        // The maker's code in bits 16-23 of the first word: the vendor ID's
        // low byte.
        words[0] = (dv1394::DeckVendor(deck) & 0xFF) << 16 | 0x0001;
        words[1] = static_cast<DWORD>(deck);
        *id = reinterpret_cast<LPOLESTR>(words);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_MediaState(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MediaState(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_LocalControl(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocalControl(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(long item, long* value) override
    {
        CheckPointer(value, E_POINTER);
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        const dv1394::DeckConfig config = *dv1394::DeckConfigOf(deck);
        if (item == ED_MEDIA_PRESENT) {
            *value = config.cassette == dv1394::Cassette::Absent ? ED_MEDIA_NOT_PRESENT : -1;
            return S_OK;
        }
        if (item == ED_RECORD_INHIBIT) {
            *value = config.cassette == dv1394::Cassette::WriteProtected ? -1 : 0;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTransportBasicParameters(long parameter, long* value, LPOLESTR* data) override
    {
        CheckPointer(value, E_POINTER);
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        if (parameter == ED_TRANSBASIC_INPUT_SIGNAL) {
            *value = dv1394::DeckConfigOf(deck)->system625 ? ED_TRANSBASIC_SIGNAL_625_50_SD
                                                           : ED_TRANSBASIC_SIGNAL_525_60_SD;
            return S_OK;
        }
        if (parameter == ED_RAW_EXT_DEV_CMD) {
            CheckPointer(data, E_POINTER);
            auto* bytes = reinterpret_cast<BYTE*>(data);
            BYTE answer[16] = {};
            const int length = dv1394::DeckRawCommand(deck, bytes, static_cast<int>(*value), answer);
            if (length == 0)
                return E_FAIL;
            std::memcpy(bytes, answer, static_cast<size_t>(length));
            *value = length;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetTransportBasicParameters(long, long, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTransportVideoParameters(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransportVideoParameters(long, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTransportAudioParameters(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTransportAudioParameters(long, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Mode(long mode) override
    {
        for (const ModeState& entry : kModes)
            if (entry.mode == mode)
                return DriverResult(dv1394::DeckTransportCommand(TheDeck(), entry.opcode, entry.operand));
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Mode(long* mode) override
    {
        CheckPointer(mode, E_POINTER);
        BYTE opcode = 0, operand = 0;
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        if (!dv1394::DeckTransportState(deck, &opcode, &operand))
            return E_FAIL;
        *mode = ModeOfState(opcode, operand);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTCRMode(long, long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTCRMode(long, long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_VITCLine(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VITCLine(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimecode(PTIMECODE_SAMPLE sample) override
    {
        CheckPointer(sample, E_POINTER);
        const uint64_t deck = TheDeck();
        if (!dv1394::DeckPresent(deck))
            return HRESULT_DEVICE_NOT_CONNECTED;
        BYTE timecode[4] = {};
        if (!dv1394::DeckTimecode(deck, timecode) || timecode[0] == 0xFF)
            return E_FAIL;
        sample->timecode.dwFrames = static_cast<DWORD>(timecode[3]) << 24 | static_cast<DWORD>(timecode[2]) << 16 |
                                    static_cast<DWORD>(timecode[1]) << 8 | timecode[0];
        return S_OK;
    }

private:
    static void Keep(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size)
    {
        const auto* instanceBytes = static_cast<const BYTE*>(instance);
        const auto* dataBytes = static_cast<const BYTE*>(data);
        std::lock_guard<std::mutex> guard(ReceivedLock());
        Received().properties.push_back(DvPropertySent{set, id,
                                                       {instanceBytes, instanceBytes + (instance ? instanceSize : 0)},
                                                       {dataBytes, dataBytes + (data ? size : 0)}});
    }

    static constexpr DWORD kNotifyEvent = 14;
    static constexpr DWORD kAudioMode = 46;
    bool m_ti;
    HANDLE m_notify = nullptr;
};

} // namespace

HRESULT CreateSimulatedDvCamcorder(REFIID riid, void** object, bool pal, bool tiDriver)
{
    return CreateSystemObject<DvCamcorder>(riid, object, pal || dv1394::DeckConfigOf(TheDeck())->system625,
                                           tiDriver);
}

void SetSimulatedDvDeck(uint64_t uniqueId) { g_deck = uniqueId; }

uint64_t SimulatedDvDeck() { return TheDeck(); }

void SimulatedDvUnplug(BOOL unplugged)
{
    // The driver's event first (the bus signals the deck's events), then the
    // system's broadcasts.
    dv1394::SimulatedBusUnplug(TheDeck(), unplugged);
    DEV_BROADCAST_HDR header{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVNODE, 0};
    SendMessageA(HWND_BROADCAST, WM_DEVICECHANGE, unplugged ? DBT_DEVICEREMOVECOMPLETE : DBT_DEVICEARRIVAL,
                 reinterpret_cast<LPARAM>(&header));
    SendMessageA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

DvReceived SimulatedDvReceived()
{
    std::lock_guard<std::mutex> guard(ReceivedLock());
    return Received();
}

void ResetSimulatedDvReceived()
{
    std::lock_guard<std::mutex> guard(ReceivedLock());
    Received() = DvReceived{};
}

} // namespace dshow::capture
