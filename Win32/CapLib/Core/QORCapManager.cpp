/*
 * Builds and takes down the DirectShow graph that holds one video and one audio capture device.
 * SetupGraphBuilders has to come first, since the Add methods need graph and builder; they put the
 * capture filters in and fetch their stream configs, and TearDownGraph later strips what was built
 * behind them. m_nMode records what the graph currently contains, and m_nSavedState carries the
 * run state from StopGraph to RestartGraph. Filters are freed before the graph builders, and
 * Destroy keeps that order. Two registry helpers and a pin dump for the debug log complete the
 * code.
 */
#include "Win32/CapLib/Core/QORCapManager.h"

#include <cstring>
#include <string>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORVideoAdjust.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

QORCapManager::QORCapManager()
    : m_bAudioPreview(FALSE), m_pCaptureStartWnd(nullptr), m_pDeviceWnd(nullptr), m_pVideoInputSource(nullptr),
      m_hPreviewWnd(nullptr), m_rcPreview{}, m_bDVDevice(FALSE), m_nMode(CaptureGraphMode::Empty), m_nSavedState(0), m_llFrameInterval(0),
      m_pSequenceWriter(nullptr), m_bInterfacesHandedOut(FALSE), m_nDeviceKind(0), m_pVideoAdjust(nullptr),
      m_pSourceCtrl(nullptr), m_llMinFrameInterval(0), m_llMaxFrameInterval(0), m_pCapTemplate(nullptr),
      m_hNotifyWnd(nullptr), m_nNotifyMsg(0), m_hInitWnd(nullptr), m_rcInit{}, m_bCaptureRunning(FALSE),
      m_bDVType2(FALSE), m_nLastVideoSource(-1)
{
    // The counter is shared by all managers, so creating another one sets it back to zero for
    // those that exist.
    ReloadCounter() = 0;
}

QORCapManager::~QORCapManager()
{
    // The qualified name calls this class's own Destroy. It leaves the three pointers below null,
    // and deleting null does nothing.
    QORCapManager::Destroy();
    delete m_pVideoInputSource;
    delete m_pVideoAdjust;
    delete m_pSourceCtrl;
}

int& QORCapManager::ReloadCounter()
{
    static int counter = 0;
    return counter;
}

HRESULT QORCapManager::SelectDevice() { return S_OK; }

HRESULT QORCapManager::Init(const char*, HWND, const RECT*) { return S_OK; }

void QORCapManager::DumpGraph(DWORD level)
{
    if (m_pGraph)
        DShowUtils::DumpGraph(m_pGraph.Get(), level);
}

void QORCapManager::StopBeforeRemoving()
{
    // Filters leave a stopped graph only: a running one has streaming
    // threads delivering into the very pins taken apart, and into the
    // allocators that go with them. The saved state is left alone, so that
    // a caller that stopped the graph itself still restarts it as it was.
    OAFilterState state = State_Stopped;
    // With a timeout of 0 GetState does not wait: a graph still changing state answers with
    // something other than S_OK and is stopped like a running one.
    if (m_pMediaControl && (m_pMediaControl->GetState(0, &state) != S_OK || state != State_Stopped))
        m_pMediaControl->Stop();
}

void QORCapManager::RemoveDownstream(IBaseFilter* filter)
{
    // A null filter is ignored, which lets TearDownGraph pass the audio filter without checking
    // that there is one.
    if (!m_pGraph || !filter)
        return;
    StopBeforeRemoving();
    DShowUtils::RemoveDownstreamFilters(m_pGraph.Get(), filter);
}

HRESULT QORCapManager::SetupGraphBuilders()
{
    CAPMAN_TRACE("SetupGraphBuilders");
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder,
                                  m_pBuilder.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_pGraph.ReceiveVoid());
    if (FAILED(hr)) {
        // Builder and graph are useful only as a pair, so the builder is dropped too. A failure
        // after this point leaves both set, for FreeGraphBuilders to release.
        m_pBuilder.Reset();
        return hr;
    }
    hr = m_pBuilder->SetFiltergraph(m_pGraph.Get());
    if (FAILED(hr))
        return hr;
    return m_pMediaControl.QueryFrom(m_pGraph.Get(), IID_IMediaControl);
}

// Call this after the filters are freed: FreeVideoFilters and FreeAudioFilters can take theirs out
// only while m_pGraph is set.
void QORCapManager::FreeGraphBuilders()
{
    CAPMAN_TRACE("FreeGraphBuilders");
    DumpGraph(10);
    m_pMediaControl.Reset();
    m_pGraph.Reset();
    m_pBuilder.Reset();
    m_nMode = CaptureGraphMode::Empty;
}

// Replaces any present video device. Only a missing graph, a failed mixer setup or a filter that
// cannot be added makes it fail; a missing stream config or unreadable format is logged and the
// device stays, so users of m_pVideoConfig have to test it.
HRESULT QORCapManager::AddVideoDevice(IMoniker* device, int deviceKind)
{
    CAPMAN_TRACE("AddVideoDevice");
    if (!device)
        return E_INVALIDARG;
    if (!m_pGraph || !m_pBuilder)
        return E_POINTER;
    if (m_pVideoCapture) {
        // TearDownGraph also stops the graph, which FreeVideoFilters does not do itself.
        TearDownGraph();
        FreeVideoFilters();
    }
    m_nDeviceKind = deviceKind;
    m_bDVDevice = FALSE;
    HRESULT hr = deviceKind == CaptureDevice::kSamsung ? SetupRecordingMixer() : S_OK;
    if (FAILED(hr))
        return hr;
    hr = DShowUtils::AddFilterFromMoniker(m_pGraph.Get(), device, u"VidCap", m_pVideoCapture.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to add video capture filter.", hr);
        return hr;
    }
    // A device with an interleaved DV output is configured through that very pin; for others the
    // builder looks up the config of the capture pin. The pin found here thus decides the branch
    // below.
    DShowUtils::FindFilterPinOfType(m_pGraph.Get(), m_pVideoCapture.Get(), MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd,
                                    PINDIR_OUTPUT, m_pDVStreamPin.Receive());
    if (m_pDVStreamPin)
        hr = m_pVideoConfig.QueryFrom(m_pDVStreamPin.Get(), IID_IAMStreamConfig);
    else
        hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IAMStreamConfig,
                                       m_pVideoConfig.ReceiveVoid());
    if (FAILED(hr))
        CAPMAN_ERROR("Unable to get video IAMStreamConfig.", hr);
    AM_MEDIA_TYPE* format = nullptr;
    hr = GetVideoFormat(&format);
    if (FAILED(hr)) {
        CAPMAN_ERROR("Error getting Video format", hr);
    } else {
        if (format->formattype == FORMAT_DvInfo) {
            m_bDVDevice = TRUE;
            m_Settings.m_nMasterStream = 1;
        }
        DeleteMediaType(format);
    }
    // Kept so that ReloadVideoDevice can create the same device again; it is set only once the
    // filter is in the graph.
    m_pVideoMoniker = device;
    if (deviceKind == CaptureDevice::kAti || deviceKind == CaptureDevice::kMatrox) {
        com::ComPtr<IAMVideoProcAmp> procAmp;
        // The input source is made only for filters that lack IAMVideoProcAmp. If it cannot be
        // opened the pointer returns to null, so elsewhere a non-null pointer means an opened
        // source.
        if (FAILED(procAmp.QueryFrom(m_pVideoCapture.Get(), IID_IAMVideoProcAmp))) {
            m_pVideoInputSource = new QORVideoInputSource;
            CString key = m_strDeviceKey + "\\Hybrid";
            if (FAILED(m_pVideoInputSource->Open(key, deviceKind, m_pVideoCapture.Get()))) {
                delete m_pVideoInputSource;
                m_pVideoInputSource = nullptr;
            }
        }
    }
    SetupDeviceControllers();
    m_nMode = CaptureGraphMode::DevicesOnly;
    return S_OK;
}

HRESULT QORCapManager::AddAudioDevice(IMoniker* device)
{
    CAPMAN_TRACE("AddAudioDevice");
    if (!device)
        return E_INVALIDARG;
    if (!m_pGraph || !m_pBuilder)
        return E_POINTER;
    if (m_pAudioCapture) {
        TearDownGraph();
        FreeAudioFilters();
    }
    HRESULT hr = DShowUtils::AddFilterFromMoniker(m_pGraph.Get(), device, u"AudioCap", m_pAudioCapture.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to add audio capture filter.", hr);
        return hr;
    }
    hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pAudioCapture.Get(), IID_IAMStreamConfig,
                                   m_pAudioConfig.ReceiveVoid());
    // The device stays usable without a stream config: GetAudioFormat then asks the capture pin,
    // while SetAudioFormat answers E_POINTER.
    if (FAILED(hr))
        CAPMAN_ERROR("Unable to get audio IAMStreamConfig.", hr);
    m_pAudioMoniker = device;
    m_nMode = CaptureGraphMode::DevicesOnly;
    return S_OK;
}

// Drops the manager's references only; taking filters out of the graph is up to the caller. The
// zeroed limits make GetFrameIntervalRange fall back to its defaults.
void QORCapManager::ReleaseVideoPointers()
{
    m_pVideoConfig.Reset();
    m_pFileSink.Reset();
    m_pAviMuxConfig.Reset();
    m_pCompressor.Reset();
    m_pCompressorMoniker.Reset();
    m_pDVDecoder.Reset();
    m_pDVSplitter.Reset();
    m_pSmartTee.Reset();
    m_llMinFrameInterval = 0;
    m_llMaxFrameInterval = 0;
}

// Expects a stopped graph, as it removes filters without stopping it. m_pVideoMoniker and
// m_nDeviceKind are left in place because ReloadVideoDevice needs both to bring the device back.
HRESULT QORCapManager::FreeVideoFilters()
{
    CAPMAN_TRACE("FreeVideoFilters");
    ReleaseVideoPointers();
    delete m_pVideoAdjust;
    m_pVideoAdjust = nullptr;

    bool saveDriverChannel = false;
    LONG channel = 0;
    LONG inputType = 0;
    // The channel has to be read while the source controller and its filter still exist. It is
    // also kept in locals for the driver settings written at the end.
    if (m_pSourceCtrl) {
        HKEY key = nullptr;
        if (m_pSourceCtrl->HasTuner() &&
            RegOpenKeyExA(HKEY_CURRENT_USER, m_strDeviceKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            if (SUCCEEDED(m_pSourceCtrl->GetChannel(&channel))) {
                m_pSourceCtrl->GetCurrentInputType(&inputType);
                // Input type in the upper 16 bits, channel in the lower: type 1 with channel 5 is
                // stored as 65541. If the type cannot be read it counts as 0.
                DWORD last = static_cast<DWORD>(inputType) * 65536 + static_cast<DWORD>(channel);
                RegSetValueExA(key, "LastChannel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&last), sizeof(last));
                saveDriverChannel = m_nDeviceKind == CaptureDevice::kAti && m_pVideoInputSource;
            }
            RegCloseKey(key);
        }
        delete m_pSourceCtrl;
        m_pSourceCtrl = nullptr;
    }

    HRESULT hr = S_OK;
    if (m_pGraph && m_pVideoCapture) {
        DShowUtils::RemoveDownstreamFilters(m_pGraph.Get(), m_pVideoCapture.Get());
        DShowUtils::RemoveUpstreamFilters(m_pGraph.Get(), m_pVideoCapture.Get());
        DumpGraph(10);
        // SendMessage returns only after the window has handled the message, so it can let go of
        // its device interfaces before the filter is removed. Without interfaces handed out there
        // is nothing to announce.
        if (m_bInterfacesHandedOut && m_pDeviceWnd)
            m_pDeviceWnd->SendMessage(DVPanelMessage::kDeviceLeaving, 0, 0);
        m_pDVStreamPin.Reset();
        hr = m_pGraph->RemoveFilter(m_pVideoCapture.Get());
        if (FAILED(hr))
            CAPMAN_ERROR("Unable to remove Video Capture Filter", hr);
    }
    // The input source was opened on the capture filter, so it goes before the last reference to
    // that filter.
    delete m_pVideoInputSource;
    m_pVideoInputSource = nullptr;
    m_pVideoCapture.Reset();
    m_pDVStreamPin.Reset();
    // Waits until the filter has been released, and uses the channel and input type saved above.
    if (saveDriverChannel)
        SaveDriverTunerSettings(static_cast<int>(channel), static_cast<int>(inputType), true);
    m_bDVDevice = FALSE;
    m_bInterfacesHandedOut = FALSE;
    m_nMode = CaptureGraphMode::Empty;
    return hr;
}

HRESULT QORCapManager::FreeAudioFilters()
{
    CAPMAN_TRACE("FreeAudioFilters");
    // Mode and audio moniker are not touched here; Destroy clears both.
    m_pAudioConfig.Reset();
    HRESULT hr = S_OK;
    if (m_pGraph && m_pAudioCapture) {
        DShowUtils::RemoveDownstreamFilters(m_pGraph.Get(), m_pAudioCapture.Get());
        DShowUtils::RemoveUpstreamFilters(m_pGraph.Get(), m_pAudioCapture.Get());
        hr = m_pGraph->RemoveFilter(m_pAudioCapture.Get());
        if (FAILED(hr))
            CAPMAN_ERROR("Unable to remove Audio Capture Filter", hr);
    }
    m_pAudioCapture.Reset();
    return hr;
}

HRESULT QORCapManager::TearDownGraph()
{
    CAPMAN_TRACE("TearDownGraph");
    if (!m_pGraph)
        return S_FALSE;
    // In transmit mode filters also feed the video device from above, and the downstream removal
    // below would not reach them.
    if (m_nMode == CaptureGraphMode::Transmit && m_pVideoCapture) {
        StopBeforeRemoving();
        DShowUtils::RemoveUpstreamFilters(m_pGraph.Get(), m_pVideoCapture.Get());
    }
    // For these two kinds the splitter or smart tee stays connected to the device and only what
    // follows it is removed; the splitter is preferred if both exist. For other kinds everything
    // behind the device goes, so the two references are dropped as well.
    if (m_nDeviceKind == CaptureDevice::kDVcam || m_nDeviceKind == CaptureDevice::kMicrosoftDv) {
        if (m_pDVSplitter)
            RemoveDownstream(m_pDVSplitter.Get());
        else if (m_pSmartTee)
            RemoveDownstream(m_pSmartTee.Get());
        else
            RemoveDownstream(m_pVideoCapture.Get());
    } else if (m_pVideoCapture) {
        RemoveDownstream(m_pVideoCapture.Get());
        m_pDVSplitter.Reset();
        m_pSmartTee.Reset();
    }
    m_pDVDecoder.Reset();
    RemoveDownstream(m_pAudioCapture.Get());
    m_nMode = m_pVideoCapture || m_pAudioCapture ? CaptureGraphMode::DevicesOnly : CaptureGraphMode::Empty;
    DumpGraph(10);
    return S_OK;
}

// The flag matters only for the two DV kinds. With all false, filters are removed behind the
// splitter if there is one, else behind the smart tee; with all true, or with neither present,
// everything behind the capture filter goes. Other kinds lose everything in either case.
HRESULT QORCapManager::RemovePreviewFilters(bool all)
{
    CAPMAN_TRACE("RemovePreviewFilters");
    if (!m_pGraph || !m_pVideoCapture)
        return E_POINTER;
    if (m_nDeviceKind != CaptureDevice::kDVcam && m_nDeviceKind != CaptureDevice::kMicrosoftDv) {
        RemoveDownstream(m_pVideoCapture.Get());
        m_pDVSplitter.Reset();
        m_pSmartTee.Reset();
    } else if (!all && m_pDVSplitter) {
        RemoveDownstream(m_pDVSplitter.Get());
    } else if (all || !m_pSmartTee) {
        RemoveDownstream(m_pVideoCapture.Get());
        m_pDVSplitter.Reset();
        m_pSmartTee.Reset();
    } else {
        RemoveDownstream(m_pSmartTee.Get());
    }
    m_pDVDecoder.Reset();
    m_nMode = CaptureGraphMode::DevicesOnly;
    return S_OK;
}

// Saves the run state for RestartGraph as the OAFilterState number: 0 stopped, 1 paused, 2
// running. A second call before the restart finds the graph stopped and saves 0, so the graph then
// stays stopped; pairs must not be nested.
HRESULT QORCapManager::StopGraph()
{
    CAPMAN_TRACE("StopGraph");
    if (!m_pMediaControl)
        return E_POINTER;
    OAFilterState state = State_Stopped;
    HRESULT hr = m_pMediaControl->GetState(100, &state);
    m_nSavedState = static_cast<int>(state);
    // After waiting 100 ms without a settled state the graph is taken as running, so RestartGraph
    // will run it again.
    if (FAILED(hr) || hr == VFW_S_STATE_INTERMEDIATE) {
        CAPMAN_ERROR("MediaControl GetState", hr);
        m_nSavedState = 2;
        hr = m_pMediaControl->Stop();
    } else if (state != State_Stopped) {
        hr = m_pMediaControl->Stop();
    }
    if (FAILED(hr))
        CAPMAN_ERROR("Error while trying to stop filtergraph.", hr);
    DumpGraph(1);
    return hr;
}

// Brings back the state StopGraph saved; 0 leaves the graph stopped. The saved state is not
// cleared, so another call repeats the same step.
HRESULT QORCapManager::RestartGraph()
{
    CAPMAN_TRACE("RestartGraph");
    if (!m_pMediaControl)
        return E_POINTER;
    HRESULT hr = S_OK;
    if (m_nSavedState == 2) {
        hr = m_pMediaControl->Run();
        if (m_pVideoInputSource)
            m_pVideoInputSource->ReapplyAdjustments();
    } else if (m_nSavedState == 1) {
        hr = m_pMediaControl->Pause();
    }
    // This happens whatever the saved state was, and hr still reports only Run or Pause.
    RestoreTunerSettings(CaptureDevice::kAti);
    if (FAILED(hr))
        CAPMAN_ERROR("Error while trying to restart the filtergraph.", hr);
    return hr;
}

// Removes the video device and adds it again from its moniker, then rebuilds the preview if there
// was one. In other modes the device is left in the graph on its own. A running capture is
// refused.
HRESULT QORCapManager::ReloadVideoDevice()
{
    CAPMAN_TRACE("ReloadVideoDevice");
    if (m_nMode == CaptureGraphMode::Capture)
        return E_FAIL;
    // FreeVideoFilters resets both members, so they are read beforehand to know what to restore.
    const CaptureGraphMode mode = m_nMode;
    const BOOL handedOut = m_bInterfacesHandedOut;
    HRESULT hr = S_OK;
    if (m_pVideoCapture) {
        hr = StopGraph();
        if (FAILED(hr))
            CAPMAN_ERROR("ReloadVideoDevice -- Error Stopping Graph", hr);
        hr = FreeVideoFilters();
        if (FAILED(hr)) {
            CAPMAN_ERROR("ReloadVideoDevice -- Error FreeingVideoFilters", hr);
            return hr;
        }
    }
    // AddVideoDevice assigns m_pVideoMoniker itself; the local reference keeps the moniker alive
    // throughout the call.
    com::ComPtr<IMoniker> moniker = m_pVideoMoniker;
    hr = AddVideoDevice(moniker.Get(), m_nDeviceKind);
    if (FAILED(hr)) {
        CAPMAN_ERROR("ReloadVideoDevice -- Error Adding Video Device", hr);
        return hr;
    }
    // The format is set before the preview is built, so that the pins connect with it.
    ApplyTemplateVideoFormat(true);
    // Counterpart of the leaving message sent by FreeVideoFilters, so the window can fetch its
    // interfaces from the new filter.
    if (handedOut && m_pDeviceWnd)
        m_pDeviceWnd->SendMessage(DVPanelMessage::kDeviceBack, 0, 0);
    if (mode == CaptureGraphMode::Preview) {
        hr = BuildVideoPreview();
        if (FAILED(hr)) {
            CAPMAN_ERROR("ReloadVideoDevice -- Error BuildingVideo Preview", hr);
            return hr;
        }
        hr = RestartGraph();
        if (FAILED(hr))
            CAPMAN_ERROR("ReloadVideoDevice -- Error Restarting Graph", hr);
    }
    return hr;
}

// Can be called repeatedly, and the destructor does call it again: the steps skip what is already
// null, and the device kind is 0 by then, so the mixer is restored only once.
HRESULT QORCapManager::Destroy()
{
    CAPMAN_TRACE("Destroy");
    // Kind 14's recording mixer gets its control back; whatever it answers,
    // the teardown below runs in full and its failure is returned at the end.
    const HRESULT mixerResult = m_nDeviceKind == CaptureDevice::kSamsung ? RestoreRecordingMixer() : S_OK;
    if (m_pSequenceWriter)
        StopSequenceCapture();
    // The filters below are removed without a further stop, so the graph has to stand still first,
    // and it has to exist until both devices are out.
    StopGraph();
    m_pVideoMoniker.Reset();
    m_pAudioMoniker.Reset();
    FreeVideoFilters();
    FreeAudioFilters();
    FreeGraphBuilders();
    m_bDVDevice = FALSE;
    m_bAudioPreview = FALSE;
    m_nSavedState = 0;
    m_llFrameInterval = 0;
    m_pSequenceWriter = nullptr;
    m_pCaptureStartWnd = nullptr;
    m_pDeviceWnd = nullptr;
    m_bInterfacesHandedOut = FALSE;
    m_nDeviceKind = 0;
    delete m_pVideoAdjust;
    m_pVideoAdjust = nullptr;
    delete m_pSourceCtrl;
    m_pSourceCtrl = nullptr;
    delete m_pVideoInputSource;
    m_pVideoInputSource = nullptr;
    m_llMinFrameInterval = 0;
    m_llMaxFrameInterval = 0;
    m_nMode = CaptureGraphMode::Empty;
    return mixerResult;
}

HRESULT QORCapManager::GetMode(CaptureGraphMode* mode)
{
    if (!mode)
        return E_INVALIDARG;
    *mode = m_nMode;
    return S_OK;
}

HRESULT QORCapManager::GetVideoCaptureFilter(IBaseFilter** filter)
{
    if (!filter)
        return E_INVALIDARG;
    if (!m_pVideoCapture)
        return E_POINTER;
    *filter = m_pVideoCapture.Get();
    (*filter)->AddRef();
    return S_OK;
}

HRESULT QORCapManager::QueryVideoDeviceInterface(REFIID iid, void** object)
{
    if (!m_pVideoCapture)
        return E_FAIL;
    // Set even if the query fails. From now on the device window is told when the filter leaves
    // and when it is back.
    m_bInterfacesHandedOut = TRUE;
    return m_pVideoCapture->QueryInterface(iid, object);
}

HRESULT QORCapManager::SetNotifyWindow(HWND window, UINT message)
{
    if (!m_pGraph)
        return E_FAIL;
    com::ComPtr<IMediaEventEx> events;
    HRESULT hr = events.QueryFrom(m_pGraph.Get(), IID_IMediaEventEx);
    if (FAILED(hr))
        return hr;
    // The last argument comes back to the window as lParam of each notification.
    hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), 1);
    if (FAILED(hr))
        CAPMAN_ERROR("Unable to set NotifyWindow.", hr);
    // Window and message are remembered even if the graph refused them; the result tells the
    // difference.
    m_hNotifyWnd = window;
    m_nNotifyMsg = message;
    return hr;
}

bool WriteRegistryDword(HKEY root, const char* key, const char* valueName, DWORD value)
{
    HKEY opened = nullptr;
    DWORD disposition = 0;
    // Opens the key or creates it with any missing parents, so writing needs no earlier setup.
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, &disposition) != ERROR_SUCCESS)
        return false;
    bool written =
        RegSetValueExA(opened, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
        ERROR_SUCCESS;
    RegCloseKey(opened);
    return written;
}

// Succeeds only for a value of exactly 4 bytes, judged by size and not by type; one longer than
// the 16-byte buffer makes the query itself fail. *value is written only on success, and a null
// pointer turns the call into a test for existence.
bool ReadRegistryDword(HKEY root, const char* key, const char* valueName, DWORD* value)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return false;
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    bool read = RegQueryValueExA(opened, valueName, nullptr, &type, data, &size) == ERROR_SUCCESS && size == 4;
    RegCloseKey(opened);
    if (read && value)
        std::memcpy(value, data, sizeof(DWORD));
    return read;
}

namespace {

// Gives the %s conversions below plain char text: characters outside ASCII become '?', so "Caméra"
// reads "Cam?ra", and null becomes an empty string.
std::string Narrow(const WCHAR* text)
{
    std::string narrow;
    for (; text && *text; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

} // namespace

HRESULT DumpGraphPins(IFilterGraph* graph)
{
    if (!graph)
        return E_POINTER;
    com::ComPtr<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Receive());
    if (FAILED(hr))
        return hr;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        // Adopt takes over the reference Next returned, so the continue below releases the filter
        // too.
        com::ComPtr<IBaseFilter> heldFilter = com::ComPtr<IBaseFilter>::Adopt(filter);
        FILTER_INFO filterInfo{};
        filter->QueryFilterInfo(&filterInfo);
        // QueryFilterInfo adds a reference to the graph it names; unreleased, each dump would keep
        // the graph alive. QueryPinInfo does the same with the filter.
        if (filterInfo.pGraph)
            filterInfo.pGraph->Release();
        com::ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Receive())))
            continue;
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            com::ComPtr<IPin> heldPin = com::ComPtr<IPin>::Adopt(pin);
            PIN_INFO pinInfo{};
            pin->QueryPinInfo(&pinInfo);
            if (pinInfo.pFilter)
                pinInfo.pFilter->Release();
            char line[1024];
            com::ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) {
                PIN_INFO peerInfo{};
                peer->QueryPinInfo(&peerInfo);
                FILTER_INFO peerFilter{};
                // The peer's filter is reachable only through this reference, so its name is read
                // before the release.
                if (peerInfo.pFilter) {
                    peerInfo.pFilter->QueryFilterInfo(&peerFilter);
                    if (peerFilter.pGraph)
                        peerFilter.pGraph->Release();
                    peerInfo.pFilter->Release();
                }
                LPWSTR id = nullptr;
                pin->QueryId(&id);
                std::snprintf(line, sizeof(line),
                              "Filter name : %s, Pin Name : %s,                  Dir : %s, pin ID : %s Connected To "
                              "Pin: %s in Filter: %s \r\n",
                              Narrow(filterInfo.achName).c_str(), Narrow(pinInfo.achName).c_str(),
                              pinInfo.dir == PINDIR_INPUT ? "input" : "output", Narrow(id).c_str(),
                              Narrow(peerInfo.achName).c_str(), Narrow(peerFilter.achName).c_str());
                // QueryId allocates the string with the COM allocator. If it failed, id is still
                // null, which Narrow and CoTaskMemFree both accept.
                CoTaskMemFree(id);
            } else {
                std::snprintf(line, sizeof(line), "Filter name : %s, Pin Name : %s \r\n",
                              Narrow(filterInfo.achName).c_str(), Narrow(pinInfo.achName).c_str());
            }
            DbgLog((LOG_TRACE, 1, "%s", line));
        }
    }
    return S_OK;
}
