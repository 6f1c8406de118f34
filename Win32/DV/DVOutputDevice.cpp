/*
 * Records a movie file onto DV tape by running a DirectShow transmit graph in step with the deck's
 * transport. The constructor detects which driver stack is present, Attach then creates the
 * capture manager and binds the transport panel of that stack, and StartRecording picks the
 * matching start sequence. Both sequences interleave deck commands, graph states and fixed pauses,
 * so they block the caller for seconds and their order matters. Progress and the end of a
 * recording are judged by a millisecond clock against a limit given at the start, not by the
 * graph's position. StopRecording ends the deck and the stream, and for one stack also brings the
 * preview back.
 */
#include "Win32/DV/DVOutputDevice.h"

#include <cmath>
#include <string>

#include "Platform/Mm/MmTimer.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Win/Base/WaveFormat.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/DV/DVRecordTransport.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

namespace {

constexpr const char* kDevicesKey = "Software\\QOR\\KESTRELON\\Capture\\Config\\Devices";
constexpr const char* kMsdvDefault = "Microsoft DV Camera and VCR";
constexpr const char* kTiName = "DVcam Capture";
constexpr size_t kPathLimit = 260;

DWORD SystemClock() { return timeGetTime(); }
void SystemPause(DWORD milliseconds) { Sleep(milliseconds); }

// Each wait and time reading below goes through these two pointers, so replacing them changes the
// timing for all instances at once. Passing null to SetClock or SetPause restores the system
// functions.
CDVOutputDevice::Clock g_clock = &SystemClock;
CDVOutputDevice::Pause g_pause = &SystemPause;

void PauseFor(DWORD milliseconds) { g_pause(milliseconds); }

bool SameName(const WCHAR* wide, const CString& name)
{
    const std::string narrow = com::WideToUtf8(wide);
    return CString(narrow.c_str()).CompareNoCase(name) == 0;
}

// DirectShow counts in units of 100 nanoseconds, so 1.5 seconds becomes 15,000,000. Rounding keeps
// a product that falls just below a whole unit from losing that unit.
LONGLONG ToReferenceTime(double seconds) { return static_cast<LONGLONG>(std::llround(seconds * 10000000.0)); }

} // namespace

// --- the capture manager of the tape output ---------------------------------

CDVOutputCapManager::CDVOutputCapManager(IMoniker* device) : m_pDevice(device) {}

CDVOutputCapManager::~CDVOutputCapManager()
{
    m_pPosition.Reset();
    m_pSeeking.Reset();
    m_pDevice.Reset();
}

HRESULT CDVOutputCapManager::Setup(HWND videoWindow, const RECT* rect, int deviceKind)
{
    HRESULT hr = SetupPreview(videoWindow, rect);
    if (FAILED(hr))
        return hr;
    hr = SetupGraphBuilders();
    if (FAILED(hr))
        return hr;
    return ReplaceVideoDevice(deviceKind);
}

// The preview is stopped before its filters are freed, and the old device is gone before the new
// one is added. The results of the first two steps are ignored, so only adding the device decides
// the outcome.
HRESULT CDVOutputCapManager::ReplaceVideoDevice(int deviceKind)
{
    StopPreview();
    FreeVideoFilters();
    return AddVideoDevice(m_pDevice.Get(), deviceKind);
}

HRESULT CDVOutputCapManager::BuildTransmitGraph(LPCWSTR path, double in, double out, BOOL rebuild, DWORD audioRate)
{
    if (!path)
        return E_POINTER;
    HRESULT hr = BuildXMitGraph(path, ToReferenceTime(in), ToReferenceTime(out), rebuild != FALSE,
                                static_cast<int>(audioRate));
    if (FAILED(hr))
        return hr;
    // Both interfaces are asked for only once the graph is built. Their absence is not a failure
    // here: without seeking, the position getters return E_POINTER.
    m_pSeeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking);
    m_pPosition.QueryFrom(m_pGraph.Get(), IID_IMediaPosition);
    return hr;
}

HRESULT CDVOutputCapManager::GetCurrentPosition(LONGLONG* position)
{
    if (!m_pSeeking || !position)
        return E_POINTER;
    // The IMediaPosition reading is discarded; the caller's value and the result come from
    // IMediaSeeking alone. GetStopPosition follows the same pattern.
    if (m_pPosition) {
        REFTIME ignored = 0;
        m_pPosition->get_CurrentPosition(&ignored);
    }
    return m_pSeeking->GetCurrentPosition(position);
}

HRESULT CDVOutputCapManager::GetStopPosition(LONGLONG* position)
{
    if (!m_pSeeking || !position)
        return E_POINTER;
    if (m_pPosition) {
        REFTIME ignored = 0;
        m_pPosition->get_StopTime(&ignored);
    }
    return m_pSeeking->GetStopPosition(position);
}

HRESULT CDVOutputCapManager::StartTransmit() { return StartXMit(); }

HRESULT CDVOutputCapManager::PauseTransmit() { return PauseXMit(); }

HRESULT CDVOutputCapManager::StopTransmit()
{
    // The result of the stop is kept across the teardown, so the caller learns how the stream
    // ended. The interfaces of the old graph are dropped too, after which the position getters
    // return E_POINTER until the next build.
    const HRESULT hr = StopXMit();
    TearDownGraph();
    m_pSeeking.Reset();
    m_pPosition.Reset();
    return hr;
}

BOOL CDVOutputCapManager::IsPreviewRunning()
{
    CaptureGraphMode mode = CaptureGraphMode::Empty;
    GetMode(&mode);
    OAFilterState state = State_Stopped;
    // With a timeout of 0 GetState does not wait, and during a state change it returns a success
    // code other than S_OK. Comparing with S_OK therefore counts a preview that is still starting
    // as not running.
    return mode == CaptureGraphMode::Preview && m_pMediaControl && m_pMediaControl->GetState(0, &state) == S_OK && state == State_Running;
}

HRESULT CDVOutputCapManager::OnGraphEvent(LPARAM)
{
    if (!m_pGraph)
        return E_POINTER;
    com::ComPtr<IMediaEventEx> events;
    HRESULT hr = events.QueryFrom(m_pGraph.Get(), IID_IMediaEventEx);
    if (FAILED(hr))
        return hr;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // One notification can stand for several queued events, so the queue is emptied here; the
    // timeout of 0 ends the loop instead of waiting. Each event's parameters must be freed, while
    // the code is a plain number and can still be tested afterwards.
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_PAUSED && m_hNotifyWnd)
            PostMessage(m_hNotifyWnd, DVPanelMessage::kGraphPaused, 0, 0);
    }
    return S_OK;
}

// --- the back end ------------------------------------------------------------

void CDVOutputDevice::SetClock(Clock clock) { g_clock = clock ? clock : &SystemClock; }

void CDVOutputDevice::SetPause(Pause pause) { g_pause = pause ? pause : &SystemPause; }

CString CDVOutputDevice::GetMsdvDeviceName()
{
    CString name = kMsdvDefault;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDevicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return name;
    char value[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even if the
    // stored value is not. A value longer than 255 bytes makes the query fail, and the default
    // name stands.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "MSDV", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ && value[0])
        name = value;
    RegCloseKey(key);
    return name;
}

CDVOutputDevice::CDVOutputDevice() { Detect(); }

CDVOutputDevice::~CDVOutputDevice()
{
    m_pMoniker.Reset();
    if (m_pManager) {
        // The graph is stopped and given half a second before the manager that owns it is
        // destroyed.
        m_pManager->StopGraph();
        PauseFor(500);
        m_pManager.reset();
    }
}

void CDVOutputDevice::Detect()
{
    BYTE adapters = 0;
    // A bus adapter reported here takes precedence over the capture drivers, and no moniker is
    // stored in that case.
    if (GetPAPISupportInfo(&adapters) == 1 && adapters != 0) {
        m_nType = kPapiStack;
        return;
    }
    const CString msdv = GetMsdvDeviceName();
    QORCapDevices devices;
    devices.Enumerate(CLSID_VideoInputDeviceCategory);
    int count = 0;
    devices.GetCount(&count);
    // The first matching device wins, because the loop ends as soon as a type is set. The second
    // driver is recognised by its standard name or by the one configured in the registry, both
    // without regard to case.
    for (int index = 0; index < count && m_nType == kNone; ++index) {
        QORCapDevice* device = nullptr;
        if (FAILED(devices.GetDevice(index, &device)) || !device)
            continue;
        if (SameName(device->m_szName, kTiName))
            m_nType = kTiDriver;
        else if (SameName(device->m_szName, kMsdvDefault) || SameName(device->m_szName, msdv))
            m_nType = kMsDvDriver;
        // Attach needs the moniker to build the manager, long after this local device list is
        // gone.
        if (m_nType != kNone)
            m_pMoniker = device->m_pMoniker;
    }
}

// Hands the panel its way to the device: a property set for one driver, the capture filter itself
// for the other. With no panel bound for the detected type there is nothing to attach, and the
// result is S_OK.
HRESULT CDVOutputDevice::AttachTransport(BOOL quiet)
{
    if (!m_pManager)
        return E_POINTER;
    if (m_nType == kTiDriver && m_pTiPanel) {
        com::ComPtr<IUnknown> properties;
        HRESULT hr = m_pManager->QueryVideoDeviceInterface(IID_IKsPropertySet, properties.ReceiveVoid());
        if (FAILED(hr))
            return hr;
        return m_pTiPanel->AttachToCaptureFilter(properties.Get(), quiet);
    }
    if (m_nType == kMsDvDriver && m_pMsDvPanel) {
        com::ComPtr<IBaseFilter> filter;
        HRESULT hr = m_pManager->GetVideoCaptureFilter(filter.Receive());
        if (FAILED(hr))
            return hr;
        return m_pMsDvPanel->AttachToCaptureFilter(filter.Get(), quiet);
    }
    return S_OK;
}

HRESULT CDVOutputDevice::Attach(HWND videoWindow, const RECT* rect, CDVRecordTransport* transport, HWND notify,
                                UINT message)
{
    // Both pointers are cleared first, so that after a repeated Attach at most one panel is bound,
    // the one that fits the detected type.
    m_pTiPanel = nullptr;
    m_pMsDvPanel = nullptr;
    int kind = 0;
    if (m_nType == kTiDriver) {
        kind = CaptureDevice::kDVcam;
        m_pTiPanel = transport;
    } else if (m_nType == kMsDvDriver) {
        kind = CaptureDevice::kMicrosoftDv;
        m_pMsDvPanel = transport;
    }
    // A manager from an earlier Attach is used again, and Setup then replaces its device.
    if (!m_pManager) {
        try {
            m_pManager = std::make_unique<CDVOutputCapManager>(m_pMoniker.Get());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT hr = m_pManager->Setup(videoWindow, rect, kind);
    if (FAILED(hr))
        return hr;
    hr = m_pManager->SetNotifyWindow(notify, message);
    if (FAILED(hr))
        return hr;
    return AttachTransport(FALSE);
}

HRESULT CDVOutputDevice::OnDeviceChange(UINT event, const DEV_BROADCAST_HDR* header)
{
    if (!m_pManager)
        return E_FAIL;
    // Starting from Preview means that a mode query which writes nothing counts as a graph in use,
    // and the device is then not reloaded.
    CaptureGraphMode mode = CaptureGraphMode::Preview;
    m_pManager->GetMode(&mode);
    const bool noGraph = mode == CaptureGraphMode::Empty;
    if (m_nType == kTiDriver && m_pTiPanel) {
        if (!noGraph)
            return S_OK;
        HRESULT hr = m_pManager->ReloadVideoDevice();
        return SUCCEEDED(hr) ? AttachTransport(FALSE) : hr;
    }
    if (m_nType == kMsDvDriver && m_pMsDvPanel && event != 0) {
        HRESULT hr = E_FAIL;
        if (event == DBT_DEVICEARRIVAL) {
            if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVNODE)
                return E_FAIL;
            // The arrival of a device node succeeds even while a graph exists.
            // DBT_DEVNODES_CHANGED keeps E_FAIL unless the graph is empty and the reload and
            // attach below succeed.
            hr = S_OK;
        } else if (event != DBT_DEVNODES_CHANGED) {
            return E_FAIL;
        }
        if (noGraph) {
            hr = m_pManager->ReloadVideoDevice();
            if (SUCCEEDED(hr))
                hr = AttachTransport(FALSE);
        }
        return hr;
    }
    return E_FAIL;
}

HRESULT CDVOutputDevice::RestartPreview()
{
    if (!m_pManager)
        return E_FAIL;
    // A running preview cannot be built again over itself: its filters
    // only leave a stopped graph.
    if (m_pManager->IsPreviewRunning())
        return S_OK;
    HRESULT hr = m_pManager->BuildVideoPreview();
    if (SUCCEEDED(hr))
        hr = m_pManager->StartPreview();
    return hr;
}

HRESULT CDVOutputDevice::StartRecording(LPCSTR path, double in, double out, DWORD limit, const WAVEFORMATEX* audio)
{
    m_dwLimit = limit;
    if (!m_pManager)
        return E_POINTER;
    std::u16string wide = com::PathToWide(path ? path : "");
    if (wide.size() > kPathLimit)
        wide.resize(kPathLimit);
    m_pManager->StopPreview();
    HRESULT hr = E_FAIL;
    if (m_nType == kTiDriver)
        hr = RecordTi(wide.c_str(), in, out, audio ? audio->nSamplesPerSec : 0);
    else if (m_nType == kMsDvDriver)
        hr = RecordMsDv(wide.c_str(), in, out);
    if (FAILED(hr))
        return hr;
    // The clock starts only after the start sequence with its pauses has succeeded, so those
    // seconds do not count against the limit.
    m_dwStart = g_clock();
    return hr;
}

HRESULT CDVOutputDevice::RecordTi(LPCWSTR path, double in, double out, DWORD audioRate)
{
    if (!m_pTiPanel)
        return E_POINTER;
    HRESULT hr = m_pTiPanel->PrepareRecord();
    // At this point only the preview has been stopped, so starting it again is enough to undo the
    // attempt.
    if (FAILED(hr)) {
        RestartPreview();
        return hr;
    }
    PauseFor(200);
    // The panel lets go of the capture filter before the graph is rebuilt, and is attached to the
    // new one, with the quiet flag set, once the build has succeeded.
    m_pTiPanel->DetachFromCaptureFilter(TRUE);
    hr = m_pManager->BuildTransmitGraph(path, in, out, TRUE, audioRate);
    if (FAILED(hr)) {
        // The device as before the attempt: the panel attached again and
        // the preview running, so that the next attempt finds it so.
        m_pManager->ReloadVideoDevice();
        if (SUCCEEDED(AttachTransport(FALSE)))
            RestartPreview();
        return hr;
    }
    m_pManager->GetStopPosition(&m_llStopPosition);
    AttachTransport(TRUE);
    PauseFor(3000);
    // Such a deck enters record only while a stream arrives, so the stream starts first and Record
    // is repeated up to five times, two seconds apart, until the deck reports recording. The
    // result is that of the last Record call.
    if (m_pTiPanel->NeedsStreamBeforeRecord()) {
        hr = m_pTiPanel->RecordPause();
        PauseFor(1000);
        if (SUCCEEDED(hr)) {
            hr = m_pManager->StartTransmit();
            BOOL recording = FALSE;
            for (int round = 0; round < 5 && !recording; ++round) {
                PauseFor(2000);
                hr = m_pTiPanel->Record();
                recording = m_pTiPanel->IsRecording();
            }
        }
        return hr;
    }
    hr = m_pTiPanel->RecordPause();
    PauseFor(1000);
    // From here on the deck is tried without a stream. If it refuses record-pause or Record, the
    // stream is started and Record is sent once more 100 milliseconds later.
    if (FAILED(hr)) {
        m_pManager->StartTransmit();
        PauseFor(100);
        return m_pTiPanel->Record();
    }
    hr = m_pTiPanel->Record();
    PauseFor(1000);
    const BOOL recording = m_pTiPanel->IsRecording();
    if (FAILED(hr)) {
        m_pManager->StartTransmit();
        PauseFor(100);
        return m_pTiPanel->Record();
    }
    // The deck already records, so the stream follows after two seconds. If it accepted Record but
    // does not report recording, the stream starts first and Record is sent again after one
    // second.
    if (recording) {
        PauseFor(2000);
        return m_pManager->StartTransmit();
    }
    m_pManager->StartTransmit();
    PauseFor(1000);
    return m_pTiPanel->Record();
}

HRESULT CDVOutputDevice::RecordMsDv(LPCWSTR path, double in, double out)
{
    if (!m_pMsDvPanel)
        return E_POINTER;
    HRESULT hr = m_pManager->BuildTransmitGraph(path, in, out, FALSE, 0);
    if (FAILED(hr)) {
        StopRecording();
        return hr;
    }
    m_pManager->GetStopPosition(&m_llStopPosition);
    // Depending on the deck, either it is prepared before the graph leaves the stopped state, or
    // the graph is paused first. Both ways end with the deck prepared and the graph paused, ready
    // for Record.
    if (m_pMsDvPanel->PrefersDeckFirst()) {
        hr = m_pMsDvPanel->PrepareRecord();
        if (FAILED(hr)) {
            StopRecording();
            return hr;
        }
        hr = m_pManager->StartTransmit();
        if (SUCCEEDED(hr))
            hr = m_pManager->PauseTransmit();
    } else {
        hr = m_pManager->PauseTransmit();
        if (FAILED(hr)) {
            // The graph could not be paused with the deck unprepared, so the deck is prepared and
            // the pause tried a second time.
            hr = m_pMsDvPanel->PrepareRecord();
            if (SUCCEEDED(hr))
                hr = m_pManager->PauseTransmit();
        } else {
            hr = m_pMsDvPanel->PrepareRecord();
        }
    }
    if (FAILED(hr)) {
        StopRecording();
        return hr;
    }
    // The graph stays paused through both waits, so the stream begins only when the deck has been
    // in record for three seconds.
    PauseFor(2000);
    hr = m_pMsDvPanel->Record();
    if (FAILED(hr)) {
        StopRecording();
        return hr;
    }
    PauseFor(3000);
    return m_pManager->StartTransmit();
}

HRESULT CDVOutputDevice::StopRecording()
{
    if (m_nType == kTiDriver && m_pTiPanel && m_pManager) {
        // The deck stops before the stream does, so the tape does not go on recording without a
        // signal. The panel is then detached before the device is reloaded, with two seconds on
        // either side, and only a successful attach leads back to the preview.
        m_pTiPanel->StopRecord();
        m_pManager->StopTransmit();
        PauseFor(2000);
        m_pTiPanel->DetachFromCaptureFilter(TRUE);
        PauseFor(2000);
        m_pManager->ReloadVideoDevice();
        HRESULT hr = AttachTransport(FALSE);
        if (SUCCEEDED(hr))
            hr = RestartPreview();
        return hr;
    }
    if (m_nType == kMsDvDriver && m_pMsDvPanel && m_pManager) {
        m_pMsDvPanel->StopRecord();
        m_pManager->StopTransmit();
        return m_pMsDvPanel->EndRecord();
    }
    return E_FAIL;
}

BOOL CDVOutputDevice::IsRecordingRunning()
{
    if (!m_pManager)
        return FALSE;
    LONGLONG position = 0;
    m_pManager->GetCurrentPosition(&position);
    // The unsigned difference stays right when the millisecond clock wraps to zero: a start at
    // 0xFFFFFF00 and a reading of 0x100 give 512. Time alone decides, and the position read above
    // does not enter the result.
    return static_cast<DWORD>(g_clock() - m_dwStart) < m_dwLimit;
}

HRESULT CDVOutputDevice::GetProgress(double* percent)
{
    if (!m_pManager || !percent)
        return E_POINTER;
    // With 15,000 of 60,000 milliseconds gone the result is 25.0. A limit of 0 gives 100 without a
    // division, because no elapsed time is below it.
    const DWORD elapsed = g_clock() - m_dwStart;
    *percent = elapsed < m_dwLimit ? elapsed * 100.0 / m_dwLimit : 100.0;
    return S_OK;
}

// The moniker is kept, so a later Attach can create a new manager for the same device.
void CDVOutputDevice::ReleaseCaptureManager() { m_pManager.reset(); }

HRESULT CDVOutputDevice::StopPreview()
{
    // The panel must let go of the device before its filters are freed at the end. A transmit
    // graph is torn down here as well, not just the preview.
    if (m_pTiPanel)
        m_pTiPanel->DetachFromCaptureFilter(TRUE);
    if (!m_pManager)
        return S_OK;
    m_pManager->StopPreview();
    m_pManager->StopTransmit();
    return m_pManager->FreeVideoFilters();
}

HRESULT CDVOutputDevice::OnGraphEvent(LPARAM lParam)
{
    return m_pManager ? m_pManager->OnGraphEvent(lParam) : E_POINTER;
}
