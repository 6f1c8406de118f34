// Image sequences and stills: capture graphs that end in the Pellmark
// renderers instead of a file writer. A sequence's frames, taken on
// request, go to the writer graph of QORSequenceWriter; a still is the
// next frame saved as a picture by its file name's extension.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Kernel.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORSequenceWriter.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// Builds a graph around the video capture filter for each job, then starts it. Both setups follow
// one order: check the interfaces, stop the preview, tear down the old graph, add a renderer, get
// its control interface, connect the capture stream by source kind, start. A sequence also needs
// the writer held in m_pSequenceWriter; the trigger, notify and stop methods refuse to work while
// that pointer is null. A still keeps no such object and asks its renderer for the file within the
// same call.
constexpr UINT kMsgVideoPath = 33004;
constexpr UINT kMsgStillNotSaved = 50135;
constexpr int kDVDecoderFullResolution = 1000;

// Blocks the calling thread for the whole time.
void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace

// Reports its own failure to the user, so callers simply return the code without a second message.
HRESULT QORCapManager::AddCaptureRenderer(REFCLSID clsid, const char* name, IBaseFilter** renderer)
{
    const HRESULT hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), clsid, name, renderer);
    if (FAILED(hr))
        ShowDirectShowError(kMsgVideoPath, hr);
    return hr;
}

// Hands back the one pin that is to feed the renderer; the remaining pins from the split serve
// only the preview.
HRESULT QORCapManager::SplitDVForRenderer(IPin** capture)
{
    com::ComPtr<IPin> second, third;
    // The Adaptec kind takes the type 2 split whatever m_bDVType2 says.
    const bool type2 = m_nDeviceKind == CaptureDevice::kAdaptecDv || m_bDVType2;
    const HRESULT hr = type2 ? SplitDVForType2(capture, second.Receive(), third.Receive())
                             : SplitDVForType1(capture, second.Receive(), third.Receive());
    // The preview's outcome is not looked at: hr still tells only whether the split worked.
    if (SUCCEEDED(hr) && m_Settings.m_bCapturePreview)
        RenderDVDecoderPreview(second.Get(), type2 ? nullptr : third.Get());
    return hr;
}

HRESULT QORCapManager::RenderCaptureTo(IBaseFilter* renderer)
{
    // The null is the compressor argument, so the stream is rendered with no compression filter
    // asked for. The preview is built only after this has succeeded.
    const HRESULT hr = m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), nullptr, renderer);
    if (SUCCEEDED(hr))
        BuildCapturePreview();
    return hr;
}

// Returns the code it was given, so a caller can report and leave in one statement.
HRESULT QORCapManager::CaptureRenderFailed(HRESULT hr)
{
    CAPMAN_ERROR("Unable to render capture pin.", hr);
    ShowDirectShowError(kMsgVideoPath, hr);
    return hr;
}

HRESULT QORCapManager::SetupSequenceCapture(const WCHAR* aviPath)
{
    CAPMAN_TRACE("SetupSequenceCapture");
    // Checked before anything is torn down, so a refused call leaves the present graph and preview
    // as they were.
    if (!m_pGraph || !m_pBuilder || !m_pMediaControl || !m_pVideoCapture)
        return E_POINTER;
    StopPreview();
    TearDownGraph();
    com::ComPtr<IBaseFilter> renderer;
    HRESULT hr = AddCaptureRenderer(CLSID_SeqCapRenderer, "SequenceRenderer", renderer.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IKLFrameGiver> giver;
    hr = giver.QueryFrom(renderer.Get(), IID_IKLFrameGiver);
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to get IKLFrameGiver", hr);
        return hr;
    }
    if (m_bDVDevice) {
        com::ComPtr<IPin> capture;
        hr = SplitDVForRenderer(capture.Receive());
        if (SUCCEEDED(hr))
            hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), capture.Get(), renderer.Get(), FALSE);
    } else {
        hr = RenderCaptureTo(renderer.Get());
    }
    if (FAILED(hr))
        return CaptureRenderFailed(hr);
    // The nothrow form yields null when memory runs out, which the next test turns into
    // E_OUTOFMEMORY.
    m_pSequenceWriter = new (std::nothrow) QORSequenceWriter;
    if (!m_pSequenceWriter)
        return E_OUTOFMEMORY;
    // The writer is tied to the renderer's frame giver before the capture graph starts.
    hr = m_pSequenceWriter->Setup(giver.Get(), aviPath);
    if (FAILED(hr))
        return hr;
    m_nMode = CaptureGraphMode::Capture;
    return StartCapture(false);
}

HRESULT QORCapManager::TriggerSequenceFrame()
{
    if (!m_pSequenceWriter)
        return E_FAIL;
    return m_pSequenceWriter->Trigger();
}

// Shuts down from the source towards the file: capture graph paused, writer paused, capture
// stopped, writer stopped. The waits add up to 500 + 500 + 1000 + 500 = 2500 ms, during which the
// caller is blocked. Only the writer's Stop result is returned.
HRESULT QORCapManager::StopSequenceCapture()
{
    CAPMAN_TRACE("StopSequenceCapture");
    if (!m_pSequenceWriter)
        return E_FAIL;
    // The renderer and the writer drain in these pauses.
    if (m_pMediaControl)
        m_pMediaControl->Pause();
    Wait(500);
    m_pSequenceWriter->Pause();
    Wait(500);
    StopCapture();
    Wait(1000);
    const HRESULT hr = m_pSequenceWriter->Stop();
    Wait(500);
    delete m_pSequenceWriter;
    // With the pointer null again, a later trigger or second stop returns E_FAIL instead of using
    // the deleted writer.
    m_pSequenceWriter = nullptr;
    return hr;
}

// Works only between a setup that created the writer and the stop that deletes it.
HRESULT QORCapManager::SetSequenceNotifyWindow(HWND window, UINT message)
{
    if (!m_pSequenceWriter)
        return E_POINTER;
    return m_pSequenceWriter->SetNotifyWindow(window, message);
}

// Returns the result of the file request and leaves the graph started; stopping it is up to the
// caller.
HRESULT QORCapManager::StillImageCapture(const WCHAR* imagePath)
{
    CAPMAN_TRACE("StillImageCapture");
    if (!m_pGraph || !m_pBuilder || !m_pMediaControl || !m_pVideoCapture)
        return E_POINTER;
    StopPreview();
    TearDownGraph();
    com::ComPtr<IBaseFilter> renderer;
    HRESULT hr = AddCaptureRenderer(CLSID_ImgCapRenderer, "ImgCapRenderer", renderer.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IKLFrameCap> frameCap;
    hr = frameCap.QueryFrom(renderer.Get(), IID_IKLFrameCap);
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to get IKLFrameCap", hr);
        return hr;
    }
    // Stays zeroed when the format can't be read, so the choice below falls through to the DV or
    // plain path.
    GUID subtype{};
    AM_MEDIA_TYPE* format = nullptr;
    if (SUCCEEDED(GetVideoFormat(&format)) && format) {
        subtype = format->subtype;
        // The format block belongs to this method once returned, and the subtype has been copied
        // out before it is freed.
        DeleteMediaType(format);
    }
    // Motion JPEG is tested before the DV flag, and its stream passes through a decoder on the way
    // to the renderer.
    if (subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_dmb1) {
        com::ComPtr<IBaseFilter> decoder;
        // There is no fallback here: if the decoder can't be added, hr stays failed and the still
        // is given up.
        hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_KestrelonMJPEGDecoder, "Kestrelon MJPEG Decoder",
                                          decoder.Receive());
        if (SUCCEEDED(hr)) {
            com::ComPtr<IPin> capture, input;
            // Either pin missing ends as a plain E_FAIL; the code of the failed lookup is not
            // kept.
            if (FAILED(m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IPin,
                                                 capture.ReceiveVoid())) ||
                FAILED(DShowUtils::GetPin(decoder.Get(), PINDIR_INPUT, input.Receive())))
                hr = E_FAIL;
            else
                hr = m_pGraph->ConnectDirect(capture.Get(), input.Get(), nullptr);
            if (SUCCEEDED(hr))
                hr = DShowUtils::ConnectFilters(m_pGraph.Get(), decoder.Get(), renderer.Get(), FALSE);
        }
    } else if (m_bDVDevice) {
        com::ComPtr<IPin> first;
        hr = SplitDVForRenderer(first.Receive());
        if (SUCCEEDED(hr)) {
            com::ComPtr<IBaseFilter> decoder;
            // Unlike the JPEG path, a missing DV decoder is not fatal: the split pin is then
            // connected to the renderer without it.
            if (SUCCEEDED(DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_DVVideoCodec, "DV Decoder",
                                                       decoder.Receive()))) {
                hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), first.Get(), decoder.Get(), FALSE);
                if (SUCCEEDED(hr))
                    hr = DShowUtils::ConnectFilters(m_pGraph.Get(), decoder.Get(), renderer.Get(), FALSE);
                // An optional step that leaves hr alone, so a decoder lacking this interface still
                // counts as connected.
                com::ComPtr<IIPDVDec> display;
                if (SUCCEEDED(display.QueryFrom(decoder.Get(), IID_IIPDVDec)))
                    display->put_IPDisplay(kDVDecoderFullResolution);
            } else {
                hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), first.Get(), renderer.Get(), FALSE);
            }
        }
    } else {
        hr = RenderCaptureTo(renderer.Get());
    }
    if (FAILED(hr))
        return CaptureRenderFailed(hr);
    m_nMode = CaptureGraphMode::Capture;
    // The graph is started before the picture is requested, since no frame reaches the renderer
    // until it runs.
    hr = StartCapture(true);
    if (FAILED(hr))
        return hr;
    // The name whole, its bytes as the file system has them.
    const std::string path = win::PathFromUtf16(imagePath);
    // A failure here is shown to the user and also returned.
    hr = frameCap->CaptureToFile(path.c_str());
    if (FAILED(hr))
        ShowResourceMessage(kMsgStillNotSaved);
    return hr;
}
