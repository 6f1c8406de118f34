#pragma once
// The base of every capture filter of the family: a source whose output
// pins take frames at the device's pace while the graph runs. Each pin
// reports its category (IKsPropertySet with AMPROPSETID_Pin), obeys
// IAMStreamControl (a blocked pin discards its samples; a start or stop at
// a stream time lets only the samples between through and tells the graph
// EC_STREAM_CONTROL_STARTED / _STOPPED with the cookies), offers its
// formats through IAMStreamConfig and counts its frames (IAMDroppedFrames).
//
// Frames are stamped from the graph's clock when they are taken: a device
// that keeps its own pace when its frame arrives, the others at the frame's
// moment on the device's frame clock, which starts from the graph's clock
// when the run starts. A frame that cannot be handed on before the next one
// is due (no free buffer, or the downstream still busy with an earlier one)
// is dropped and counted: dropped plus not dropped is the number of frames
// the device produced since the run started, less those stream control held
// back, and nothing queues up.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/PropertyPage.h"
#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/StreamGate.h"

namespace dshow::capture {

// Threads: the graph's calls and the state changes come on the application's
// thread under the state lock (CSource::m_cStateLock); the frames are taken
// on each stream's own thread (CaptureStream).
class CaptureFilter : public CSource {
public:
    CaptureFilter(LPCTSTR name, REFCLSID clsid);
    ~CaptureFilter() override;
    // The streams, then the connector pins.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    void AddConnector(CBasePin* pin) { m_connectors.emplace_back(pin); }
    bool IsRunning() const { return m_State == State_Running; }
    // The graph's stream time now; without a clock, the time since the run.
    REFERENCE_TIME Now();
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) { return NotifyEvent(code, param1, param2); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

private:
    REFERENCE_TIME m_runWall = 0;
    std::vector<std::unique_ptr<CBasePin>> m_connectors;
};

// A capture filter of sound: its property page is the format of its
// capture stream.
class AudioCaptureFilter : public CaptureFilter, public ISpecifyPropertyPages {
public:
    using CaptureFilter::CaptureFilter;
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
};

// An input pin that takes no samples: an analog connector (a medium for
// the companion devices in front of it) or a transmit input.
class ConnectorPin : public CBaseInputPin, public IKsPropertySet {
public:
    ConnectorPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name, const GUID& major,
                 const REGPINMEDIUM& medium);
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    GUID m_major;
    REGPINMEDIUM m_medium;
};

// An output pin that carries no samples: the analog connection of a
// crossbar, tuner or TV audio device to the device behind it.
class ConnectorOutputPin : public CBaseOutputPin, public IKsPropertySet {
public:
    ConnectorOutputPin(CaptureFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name, const GUID& major,
                       const REGPINMEDIUM& medium);
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    GUID m_major;
    REGPINMEDIUM m_medium;
};

// A PCM capture format: `rate` samples a second of `bits` in `channels`.
CMediaType MakeCaptureWaveType(DWORD rate, WORD bits, WORD channels);

// Answers AMPROPSETID_Pin for a pin of `category` and `medium` (GUID_NULL: none).
HRESULT GetPinProperty(REFGUID set, DWORD id, const GUID& category, const REGPINMEDIUM& medium, LPVOID data,
                       DWORD size, DWORD* returned);

// Threads: DoBufferProcessingLoop runs on the stream's own thread (Take,
// the stream control, the counts), IAMStreamControl, IAMStreamConfig,
// IAMDroppedFrames and the property pages come on the application's thread;
// SetFormat and ChangeFormat change m_format under the filter's state lock
// while the filter is stopped (so the stream's thread is not running), the
// gate has a lock of its own for the stream control's times, and
// m_countLock guards the frame counts and the list of dropped frames.
class CaptureStream : public CSourceStream,
                      public IAMStreamControl,
                      public IKsPropertySet,
                      public IAMStreamConfig,
                      public IAMDroppedFrames,
                      public ISpecifyPropertyPages {
public:
    CaptureStream(CaptureFilter* filter, HRESULT* result, LPCWSTR name, const GUID& category);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IAMStreamControl
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMStreamConfig: the capabilities the derived stream lists.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IAMDroppedFrames
    HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* notDropped) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(long size, long* frames, long* copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long* averageSize) override;

    // ISpecifyPropertyPages: the stream format page of a video stream, the
    // audio format page of a sound stream.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter*, Quality) override { return S_OK; }

    const CMediaType& Format() const { return m_format; }
    const GUID& Category() const { return m_category; }

protected:
    // The capabilities: count, the struct's size, and entry `index`.
    virtual int CapabilityCount() const = 0;
    virtual int CapabilitySize() const = 0;
    virtual HRESULT Capability(int index, CMediaType& type, BYTE* caps) const = 0;
    // Whether the device takes `type` (within its capabilities).
    virtual bool Accepts(const CMediaType& type) const = 0;
    // The time between two frames or blocks of the current format.
    virtual REFERENCE_TIME Interval() const = 0;
    // Fills the sample with frame `index` taken at stream time `taken`.
    virtual HRESULT Take(IMediaSample* sample, int64_t index, REFERENCE_TIME taken) = 0;
    // Called before the first frame of a run.
    virtual void OnRunStart() {}
    // A device that paces itself (Take waits for its next frame) rather
    // than being asked at the format's rate.
    virtual bool DevicePaced() const { return false; }
    // How long the device holds what it took before it is lost when the
    // stream falls behind: a sound card's buffer; a video device keeps no
    // frame beyond the next.
    virtual REFERENCE_TIME Backlog() const { return 0; }
    // Frames the device itself reports lost.
    void AddDropped(long frames);

    // A format change from the device itself (a new video standard).
    void ReplaceFormat(const CMediaType& type);
    // A format the device's own dialog chose, while the graph is stopped:
    // taken whatever the downstream says; VFW_E_CANNOT_CONNECT when the
    // connection cannot follow it (the graph must be built again).
    HRESULT ChangeFormat(const CMediaType& type);
    CaptureFilter* Filter() const { return static_cast<CaptureFilter*>(m_pFilter); }
    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT DoBufferProcessingLoop() override;

    CMediaType m_format;

private:
    // Whether the stream control lets a sample of stream time `t` through;
    // sends the start and stop events.
    bool PassesControl(REFERENCE_TIME t);
    // Counts frame `index`, due at `due`, as dropped, unless stream control
    // would have held it back anyway.
    void CountDropped(int64_t index, REFERENCE_TIME due);

    GUID m_category;
    StreamGate m_gate;

    std::mutex m_countLock;
    long m_dropped = 0;
    long m_notDropped = 0;
    std::vector<long> m_droppedFrames;
    int64_t m_bytesDelivered = 0;
};

} // namespace dshow::capture
