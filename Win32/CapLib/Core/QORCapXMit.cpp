// The DV transmit graph of the capture manager: a range of a DV AVI file
// played into the DV device's capture filter, which records what it is
// sent. An interleaved file goes from its splitter through the range
// filter straight to the device; a file of separate video and audio
// streams goes through the range filter into the DV multiplexer first.

#include <cstring>

#include "Platform/DShow/Api/WritingInterfaces.h"
#include "Platform/Win/Kernel/System.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"

namespace {

// The DV device's audio mode: property 46 of this set.
DEFINE_GUID(PROPSETID_DVAudioMode, 0x6BC68780, 0x09B1, 0x11D2, 0xA4, 0xC7, 0x00, 0xA0, 0x24, 0xA4, 0x00, 0x59);
constexpr DWORD kAudioModeProperty = 46;

constexpr double kUnitsPerSecond = 10000000.0;
// Where a reversed range starts: past the end of any file, so that the
// range filter passes nothing and the streams end.
constexpr double kNeverSeconds = 1.0e12;

// The mode record: 0 for 32 kHz, 2 for 48 kHz, 1 for every other rate.
DWORD AudioModeFor(int sampleRate)
{
    if (sampleRate == 32000)
        return 0;
    return sampleRate == 48000 ? 2 : 1;
}

// Sets the device's audio mode through the capture filter's property set;
// the device may refuse it.
HRESULT SetDeviceAudioMode(IBaseFilter* capture, int sampleRate)
{
    com::ComPtr<IKsPropertySet> properties;
    HRESULT hr = properties.QueryFrom(capture, IID_IKsPropertySet);
    if (FAILED(hr))
        return hr;
    BYTE instance[8] = {};
    const DWORD data[2] = {AudioModeFor(sampleRate), 0};
    return properties->Set(PROPSETID_DVAudioMode, kAudioModeProperty, instance, sizeof instance,
                           const_cast<DWORD*>(data), sizeof data);
}

// Device kind 4 on Windows 98 before its second edition splits an
// interleaved stream once more.
bool IsFirstWindows98()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           version.dwMajorVersion == 4 && version.dwMinorVersion == 10 && (version.dwBuildNumber & 0xFFFF) < 2222;
}

// Connects `output` directly to the first free input of `filter` that
// takes it (the multiplexer has an input for each kind of stream).
HRESULT ConnectToFreeInput(IGraphBuilder* graph, IPin* output, IBaseFilter* filter)
{
    com::ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr))
        return hr;
    hr = VFW_E_NO_ACCEPTABLE_TYPES;
    com::ComPtr<IPin> pin, peer;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        pin->QueryDirection(&direction);
        if (direction != PINDIR_INPUT || (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer))
            continue;
        hr = graph->ConnectDirect(output, pin.Get(), nullptr);
        if (SUCCEEDED(hr))
            return hr;
    }
    return hr;
}

// Whether the splitter's first free output carries an interleaved stream.
bool OffersInterleaved(IBaseFilter* splitter)
{
    com::ComPtr<IPin> output;
    if (FAILED(DShowUtils::GetUnconnectedPin(splitter, PINDIR_OUTPUT, output.Receive())))
        return false;
    GUID major = GUID_NULL;
    return SUCCEEDED(DShowUtils::GetPinMajorType(output.Get(), &major)) && major == MEDIATYPE_Interleaved;
}

} // namespace

HRESULT QORCapManager::BuildXMitGraph(const WCHAR* path, LONGLONG inPoint, LONGLONG outPoint, bool reloadDevice,
                                      int audioSampleRate)
{
    CAPMAN_TRACE("BuildXMitGraph");
    if (!path || !m_pVideoCapture || !m_pGraph)
        return E_POINTER;
    if (!m_bDVDevice)
        return E_FAIL;
    com::ComPtr<IMoniker> device = m_pVideoMoniker;
    // Filters come and go only in a stopped graph.
    if (m_pMediaControl)
        m_pMediaControl->Stop();
    HRESULT hr = S_OK;
    if (reloadDevice) {
        DumpGraph(1);
        FreeVideoFilters();
        hr = AddVideoDevice(device.Get(), m_nDeviceKind);
        if (FAILED(hr))
            return hr;
    } else {
        RemovePreviewFilters(true);
    }

    com::ComPtr<IBaseFilter> source;
    hr = m_pGraph->AddSourceFilter(path, u"Async Source", source.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to add the source of the file to send", hr);
        return hr;
    }
    com::ComPtr<IBaseFilter> splitter;
    hr = DShowUtils::ConnectSplitter(m_pGraph.Get(), source.Get(), splitter.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to split the file to send", hr);
        return hr;
    }
    bool interleaved = OffersInterleaved(splitter.Get());
    if (m_nDeviceKind == CaptureDevice::kDVcam && interleaved && IsFirstWindows98()) {
        com::ComPtr<IBaseFilter> second;
        hr = DShowUtils::ConnectSplitter(m_pGraph.Get(), splitter.Get(), second.Receive());
        if (FAILED(hr))
            return hr;
        splitter = second;
        interleaved = false;
    }

    com::ComPtr<IBaseFilter> mux;
    if (interleaved) {
        if (audioSampleRate != 0)
            SetDeviceAudioMode(m_pVideoCapture.Get(), audioSampleRate);
        com::ComPtr<IPin> stream, placed;
        hr = DShowUtils::GetUnconnectedPin(splitter.Get(), PINDIR_OUTPUT, stream.Receive());
        if (FAILED(hr)) {
            CAPMAN_ERROR("Couldn't get DV Splitter output pin", hr);
            return hr;
        }
        hr = InsertMediaPlacer(inPoint, outPoint, stream.Get(), nullptr, placed.Receive(), nullptr);
        if (FAILED(hr)) {
            CAPMAN_ERROR("Failed to set in/out points", hr);
            return hr;
        }
        hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), placed.Get(), m_pVideoCapture.Get(), TRUE);
        if (FAILED(hr)) {
            CAPMAN_ERROR("Unable to connect MediaPlacer to DV Xmit", hr);
            return hr;
        }
    } else {
        com::ComPtr<IPin> video, audio, placedVideo, placedAudio;
        DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Video, video.Receive());
        DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Audio, audio.Receive());
        hr = InsertMediaPlacer(inPoint, outPoint, video.Get(), audio.Get(), placedVideo.Receive(),
                               placedAudio.Receive());
        if (FAILED(hr)) {
            CAPMAN_ERROR("Failed to set in/out points", hr);
            return hr;
        }
        hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_DVMux, "DV Mux", mux.Receive());
        if (FAILED(hr))
            return hr;
        if (placedAudio) {
            hr = ConnectToFreeInput(m_pGraph.Get(), placedAudio.Get(), mux.Get());
            if (FAILED(hr)) {
                CAPMAN_ERROR("Failed to connect audio pin to dv mux", hr);
                return hr;
            }
        }
        hr = ConnectToFreeInput(m_pGraph.Get(), placedVideo.Get(), mux.Get());
        if (FAILED(hr)) {
            CAPMAN_ERROR("Failed to connect video pin to dv mux", hr);
            return hr;
        }
        if (audioSampleRate != 0)
            SetDeviceAudioMode(m_pVideoCapture.Get(), audioSampleRate);
        hr = DShowUtils::ConnectFilters(m_pGraph.Get(), mux.Get(), m_pVideoCapture.Get(), TRUE);
    }
    if (SUCCEEDED(hr))
        m_nMode = CaptureGraphMode::Transmit;
    DumpGraph(1);
    return hr;
}

HRESULT QORCapManager::InsertMediaPlacer(LONGLONG inPoint, LONGLONG outPoint, IPin* videoPin, IPin* audioPin,
                                         IPin** videoOutput, IPin** audioOutput)
{
    CAPMAN_TRACE("InsertMediaPlacer");
    com::ComPtr<IBaseFilter> placer;
    HRESULT hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_MediaPlacer, "MediaPlacer", placer.Receive());
    if (FAILED(hr))
        return hr;
    struct Path {
        IPin* pin;
        const WCHAR* input;
        const WCHAR* output;
        IPin** placed;
    } const paths[] = {{videoPin, u"Video Input", u"Video Output", videoOutput},
                       {audioPin, u"Audio Input", u"Audio Output", audioOutput}};
    for (const Path& path : paths) {
        if (!path.pin)
            continue;
        com::ComPtr<IPin> input;
        hr = DShowUtils::FindPinByName(placer.Get(), path.input, input.Receive());
        if (SUCCEEDED(hr))
            hr = m_pGraph->ConnectDirect(path.pin, input.Get(), nullptr);
        if (SUCCEEDED(hr))
            hr = path.placed ? DShowUtils::FindPinByName(placer.Get(), path.output, path.placed) : E_POINTER;
        if (FAILED(hr))
            return hr;
    }
    com::ComPtr<IMediaPlacer> range;
    hr = range.QueryFrom(placer.Get(), IID_IMediaPlacer);
    if (FAILED(hr))
        return hr;
    // The range filter takes seconds, and an out point of 0 for the end of
    // the file. A reversed (or empty) range passes nothing: it is given one
    // that no sample of any file reaches.
    double start = static_cast<double>(inPoint) / kUnitsPerSecond;
    double stop = static_cast<double>(outPoint) / kUnitsPerSecond;
    if (inPoint < 0 || outPoint < 0 || (outPoint != 0 && outPoint <= inPoint)) {
        start = kNeverSeconds;
        stop = kNeverSeconds + 1.0;
    }
    return range->SetRange(0, 0, start, stop);
}

HRESULT QORCapManager::StartXMit()
{
    CAPMAN_TRACE("StartXMit");
    if (!m_pGraph || m_nMode != CaptureGraphMode::Transmit)
        return E_FAIL;
    if (!m_pMediaControl)
        return E_POINTER;
    DumpGraph(1);
    return m_pMediaControl->Run();
}

HRESULT QORCapManager::PauseXMit()
{
    if (!m_pGraph || m_nMode != CaptureGraphMode::Transmit)
        return E_FAIL;
    if (!m_pMediaControl)
        return E_POINTER;
    return m_pMediaControl->Pause();
}

HRESULT QORCapManager::StopXMit()
{
    CAPMAN_TRACE("StopXMit");
    if (!m_pMediaControl || m_nMode != CaptureGraphMode::Transmit)
        return E_FAIL;
    return m_pMediaControl->Stop();
}
