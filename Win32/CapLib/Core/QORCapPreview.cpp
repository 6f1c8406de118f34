// The capture manager's preview: the live picture of the video device in
// a child window of the preview area, its sound when audio preview is on,
// and the splits of a DV device's stream that the preview and the capture
// graphs share.

#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/Utils/DvFrameSize.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kPreviewFailedMessage = 33005;
// WS_VISIBLE is not among these bits, so the picture window stays hidden until SetupVideoWindow
// shows it with put_Visible.
constexpr long kPreviewWindowStyle = 0x46000000; // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN

// Up to three state queries while the graph answers "intermediate".
HRESULT SettledState(IMediaControl* control)
{
    OAFilterState state = State_Stopped;
    HRESULT hr = S_OK;
    // GetState waits up to 1000 ms a turn, so a graph that never settles holds the caller for
    // about three seconds. VFW_S_STATE_INTERMEDIATE is a success code: a graph still in transition
    // after the third turn passes the FAILED test in StartPreview. Any other answer, a failure
    // included, ends the loop at once.
    for (int i = 0; i < 3; ++i) {
        hr = control->GetState(1000, &state);
        if (hr != VFW_S_STATE_INTERMEDIATE)
            break;
    }
    return hr;
}

HRESULT AddByClsid(IGraphBuilder* graph, REFCLSID clsid, const char* name, com::ComPtr<IBaseFilter>& filter)
{
    return DShowUtils::AddFilterByClsid(graph, clsid, name, filter.Receive());
}

HRESULT ConnectDirect(IGraphBuilder* graph, IPin* output, IBaseFilter* to)
{
    return DShowUtils::ConnectPinToFilter(graph, output, to, TRUE);
}

} // namespace

// Only stores the window and the rectangle; nothing in the graph changes here. SetupVideoWindow
// and PositionVideoWindow read them later, so this has to run before a preview is built. A null
// rectangle leaves both former values in place.
HRESULT QORCapManager::SetupPreview(HWND window, const RECT* rect)
{
    CAPMAN_TRACE("SetupPreview");
    if (!rect)
        return E_INVALIDARG;
    m_hPreviewWnd = window;
    m_rcPreview = *rect;
    return S_OK;
}

// Runs a graph that is already in preview mode and refuses any other mode with E_FAIL. Run's own
// result is not used: the outcome is the state the graph reports afterwards. Success clears
// m_bPreviewFailed, so that PreviewDeviceFailed reports the next device failure to the user again.
HRESULT QORCapManager::StartPreview()
{
    CAPMAN_TRACE("StartPreview");
    if (!m_pGraph || !m_pMediaControl)
        return E_POINTER;
    if (m_nMode != CaptureGraphMode::Preview)
        return E_FAIL;
    DumpGraph(10);
    if (!m_pVideoInputSource)
        RestoreTunerSettings(CaptureDevice::kAti);
    // Gives a transition still under way time to end before Run. Together with the wait after Run,
    // this can hold the caller for about six seconds.
    SettledState(m_pMediaControl.Get());
    m_pMediaControl->Run();
    HRESULT hr = SettledState(m_pMediaControl.Get());
    if (m_pVideoInputSource)
        m_pVideoInputSource->ReapplyAdjustments();
    if (FAILED(hr)) {
        CAPMAN_ERROR("Failed to start the preview.", hr);
        // A failed start can leave some filters running and others not; Stop brings them all back
        // to one state.
        m_pMediaControl->Stop();
    } else {
        m_bPreviewFailed = false;
    }
    return hr;
}

// Refuses with E_FAIL outside preview mode and touches nothing then, which lets the capture graph
// builders call it without looking at the mode first.
HRESULT QORCapManager::StopPreview()
{
    CAPMAN_TRACE("StopPreview");
    if (!m_pGraph || !m_pMediaControl)
        return E_POINTER;
    if (m_nMode != CaptureGraphMode::Preview)
        return E_FAIL;
    HRESULT hr = m_pMediaControl->Stop();
    if (FAILED(hr))
        CAPMAN_ERROR("Error stopping preview.", hr);
    return hr;
}

// Takes the capture branches off the graph and renders the live picture anew: through
// RenderDVPreview for a DV device, through the builder's preview category for the others. The mode
// becomes Preview only at the end, so a failed build keeps the former one. The graph is not run
// here; StartPreview does that.
HRESULT QORCapManager::BuildVideoPreview()
{
    CAPMAN_TRACE("BuildVideoPreview");
    DumpGraph(10);
    if (!m_pBuilder || !m_pVideoCapture)
        return E_FAIL;
    // Both interfaces belong to filters of the last AVI capture graph. They are released before
    // the teardown so that these members do not keep the filters alive.
    m_pFileSink.Reset();
    m_pAviMuxConfig.Reset();
    if (m_pCompressor && m_pGraph) {
        // The compressor stays in the graph, unconnected. It hangs on the
        // capture pin, or on the capture side of the Smart Tee that the
        // builder put there for a device without a preview pin: its own
        // input is taken off whatever feeds it, so that nothing of the
        // capture graph keeps it (the tee goes with the rest downstream of
        // the capture filter).
        RemoveDownstream(m_pCompressor.Get());
        com::ComPtr<IPin> input;
        if (SUCCEEDED(DShowUtils::GetPin(m_pCompressor.Get(), PINDIR_INPUT, input.Receive())) && input) {
            com::ComPtr<IPin> peer;
            if (SUCCEEDED(input->ConnectedTo(peer.Receive())) && peer) {
                // Disconnect acts on one pin only, so undoing a link takes two calls, one for each
                // end.
                m_pGraph->Disconnect(peer.Get());
                m_pGraph->Disconnect(input.Get());
            }
        }
    }
    TearDownGraph();
    m_pDVDecoder.Reset();
    HRESULT hr = S_OK;
    if (m_bDVDevice) {
        hr = RenderDVPreview();
    } else {
        // StopCapture adds one to this counter for every capture on this device kind and sets it
        // to zero for other kinds. After two captures it stands at 2; the next preview then
        // reloads the device and the count begins again.
        if (m_nDeviceKind == CaptureDevice::kMatrox && ReloadCounter() == 2) {
            ReloadVideoDevice();
            ReloadCounter() = 0;
        }
        // This device kind gets 640 x 480 set on its preview pin before the pin is rendered. Every
        // step is optional: when the interface, the format or SetFormat is refused, the preview is
        // rendered with the format the device has.
        if (m_nDeviceKind == CaptureDevice::kStbTvPci) {
            com::ComPtr<IAMStreamConfig> config;
            if (SUCCEEDED(m_pBuilder->FindInterface(&PIN_CATEGORY_PREVIEW, m_pVideoCapture.Get(),
                                                    IID_IAMStreamConfig, config.ReceiveVoid()))) {
                AM_MEDIA_TYPE* type = nullptr;
                if (SUCCEEDED(config->GetFormat(&type)) && type) {
                    BITMAPINFOHEADER* header = nullptr;
                    // The bitmap header lies at a different offset in the two format blocks, and
                    // cbFormat must cover the whole structure before it is touched. Any other
                    // format type leaves header null and the device's format unchanged.
                    if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
                        header = &reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
                    else if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
                        header = &reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
                    if (header) {
                        header->biWidth = 640;
                        header->biHeight = 480;
                        // The image size has to follow the new dimensions: 640 * 480 * 16 / 8
                        // gives 614400 bytes, and 24 bits a pixel give 921600.
                        header->biSizeImage = 640 * 480 * header->biBitCount / 8;
                        config->SetFormat(type);
                    }
                    // GetFormat allocated this block for the caller, so it is freed here whether
                    // or not a new format was set.
                    DeleteMediaType(type);
                }
            }
        }
        hr = m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, m_pVideoCapture.Get(), nullptr, nullptr);
    }
    if (FAILED(hr)) {
        CAPMAN_ERROR("Error rendering preview", hr);
        return hr;
    }
    // The video window exists only once a renderer is in the graph, so this comes after rendering.
    // Its failure is logged but does not fail the build.
    SetupVideoWindow();
    DumpGraph(10);
    m_nMode = CaptureGraphMode::Preview;
    return hr;
}

// Renders the audio filter's capture pin to a sound renderer. Whatever hung on the filter is
// removed first, so a repeated call does not find the pin taken, and a call with audio preview off
// just leaves the filter unconnected and returns S_OK.
HRESULT QORCapManager::BuildAudioPreview()
{
    CAPMAN_TRACE("BuildAudioPreview");
    if (!m_pBuilder || !m_pAudioCapture)
        return E_FAIL;
    RemoveDownstream(m_pAudioCapture.Get());
    if (!m_bAudioPreview)
        return S_OK;
    com::ComPtr<IPin> capture;
    HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pAudioCapture.Get(), IID_IPin,
                                           capture.ReceiveVoid());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Error finding Audio capture pin.", hr);
    } else {
        hr = m_pGraph->Render(capture.Get());
        if (FAILED(hr))
            CAPMAN_ERROR("Error rendering audio preview.", hr);
    }
    m_nMode = CaptureGraphMode::Preview;
    return hr;
}

HRESULT QORCapManager::EnableAudioPreview(bool on)
{
    CAPMAN_TRACE("EnableAudioPreview");
    // m_bAudioPreview is a BOOL, where any nonzero value means on; comparing it with FALSE first
    // makes it a bool that can be matched with the argument.
    if ((m_bAudioPreview != FALSE) == on)
        return S_OK;
    m_bAudioPreview = on;
    // Outside preview mode only the wish is recorded; BuildAudioPreview reads it when the preview
    // is next built.
    if (m_nMode != CaptureGraphMode::Preview)
        return S_OK;
    // Filters can be connected and disconnected only while the graph is stopped. The restart below
    // follows even when rendering the sound failed, so the picture comes back.
    StopGraph();
    HRESULT hr = S_OK;
    if (on)
        hr = BuildAudioPreview();
    else
        RemoveDownstream(m_pAudioCapture.Get());
    RestartGraph();
    return hr;
}

// Splits the DV stream and shows the picture branch. The split functions insist on a place for the
// capture pin, so one is passed, but the preview leaves that pin unconnected.
HRESULT QORCapManager::RenderDVPreview()
{
    CAPMAN_TRACE("RenderDVPreview");
    if (!m_pGraph || !m_pVideoCapture || !m_bDVDevice)
        return E_FAIL;
    com::ComPtr<IPin> capture, video, audio;
    if (m_bDVType2) {
        HRESULT hr = SplitDVForType2(capture.Receive(), video.Receive(), audio.Receive());
        // The type-2 audio pin stays free for the capture graph; the
        // preview shows the picture alone.
        return SUCCEEDED(hr) ? RenderDVDecoderPreview(video.Get(), nullptr) : hr;
    }
    HRESULT hr = SplitDVForType1(capture.Receive(), video.Receive(), audio.Receive());
    if (SUCCEEDED(hr))
        hr = RenderDVDecoderPreview(video.Get(), audio.Get());
    return hr;
}

// Builds stream -> Smart Tee, with the tee's preview side going on to a DV splitter. The capture
// pin therefore carries the stream as it was before the splitter, sound and picture still
// together, while video and audio are the splitter's separate outputs for the preview. The audio
// argument may be null when the sound is not wanted.
HRESULT QORCapManager::SplitDVForType1(IPin** capture, IPin** video, IPin** audio)
{
    CAPMAN_TRACE("SplitDVForType1");
    if (!capture || !video)
        return E_POINTER;
    if (!m_bDVDevice || !m_pGraph)
        return E_FAIL;
    DumpGraph(4);
    HRESULT hr = S_OK;
    // A tee kept from an earlier split is reused, since the device's stream is already connected
    // to it. The splitter behind its preview pin is added anew by each call.
    if (!m_pSmartTee) {
        hr = AddByClsid(m_pGraph.Get(), CLSID_SmartTee, "SmartTee", m_pSmartTee);
        if (FAILED(hr))
            return hr;
        // A stream pin that is already known is used as it is; otherwise the capture filter's
        // unconnected output is looked up.
        if (m_pDVStreamPin) {
            hr = ConnectDirect(m_pGraph.Get(), m_pDVStreamPin.Get(), m_pSmartTee.Get());
        } else {
            com::ComPtr<IPin> output;
            hr = DShowUtils::GetUnconnectedPin(m_pVideoCapture.Get(), PINDIR_OUTPUT, output.Receive());
            if (SUCCEEDED(hr))
                hr = ConnectDirect(m_pGraph.Get(), output.Get(), m_pSmartTee.Get());
        }
        if (FAILED(hr))
            return hr;
    }
    hr = DShowUtils::FindCapturePin(m_pSmartTee.Get(), capture);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> preview;
    hr = DShowUtils::FindPreviewPin(m_pSmartTee.Get(), preview.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IBaseFilter> splitter;
    hr = AddByClsid(m_pGraph.Get(), CLSID_DVSplitter, "Splitter", splitter);
    if (FAILED(hr))
        return hr;
    hr = ConnectDirect(m_pGraph.Get(), preview.Get(), splitter.Get());
    if (FAILED(hr))
        return hr;
    hr = DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Video, video);
    if (FAILED(hr))
        return hr;
    return audio ? DShowUtils::FindPinOfMediaType(m_pGraph.Get(), splitter.Get(), MEDIATYPE_Audio, audio) : S_OK;
}

// Here the splitter comes first and the tee sits behind its video output, so picture and sound
// leave as separate streams and the capture graph has to connect both. All three pin arguments are
// required, although the audio pin may come back null.
HRESULT QORCapManager::SplitDVForType2(IPin** capture, IPin** preview, IPin** audio)
{
    CAPMAN_TRACE("SplitDVForType2");
    if (!capture || !preview || !audio)
        return E_POINTER;
    if (!m_bDVDevice || !m_pGraph)
        return E_FAIL;
    HRESULT hr = S_OK;
    // A splitter kept from an earlier call is reused; only the patch filter and the tee are
    // inserted again behind it.
    if (!m_pDVSplitter) {
        if (m_pDVStreamPin) {
            hr = AddByClsid(m_pGraph.Get(), CLSID_DVSplitter, "Splitter", m_pDVSplitter);
            if (SUCCEEDED(hr))
                hr = ConnectDirect(m_pGraph.Get(), m_pDVStreamPin.Get(), m_pDVSplitter.Get());
        } else {
            hr = DShowUtils::ConnectSplitter(m_pGraph.Get(), m_pVideoCapture.Get(), m_pDVSplitter.Receive());
        }
        if (FAILED(hr)) {
            CAPMAN_ERROR("Unable to split DV stream", hr);
            return hr;
        }
    }
    hr = InsertDVPatchTee(m_pGraph.Get(), m_pDVSplitter.Get(), capture, preview, audio);
    if (FAILED(hr))
        CAPMAN_ERROR("DV: Unable to insert Smart Tee", hr);
    return hr;
}

// Builds splitter video -> DV patch filter -> Smart Tee and hands out the tee's two outputs.
// Filters added before a failing step stay in the graph, so cleaning up is left to the caller's
// teardown.
HRESULT InsertDVPatchTee(IGraphBuilder* graph, IBaseFilter* splitter, IPin** capture, IPin** preview, IPin** audio)
{
    if (!graph || !splitter || !capture || !preview || !audio)
        return E_POINTER;
    *audio = nullptr;
    com::ComPtr<IPin> video;
    HRESULT hr = DShowUtils::FindPinOfMediaType(graph, splitter, MEDIATYPE_Video, video.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IBaseFilter> patch;
    hr = AddByClsid(graph, CLSID_DVPatchFilter, "DV-Patch Filter", patch);
    if (FAILED(hr))
        return hr;
    hr = ConnectDirect(graph, video.Get(), patch.Get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IBaseFilter> tee;
    hr = AddByClsid(graph, CLSID_SmartTee, "SmartTee", tee);
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> patched;
    hr = DShowUtils::GetUnconnectedPin(patch.Get(), PINDIR_OUTPUT, patched.Receive());
    if (SUCCEEDED(hr))
        hr = ConnectDirect(graph, patched.Get(), tee.Get());
    if (FAILED(hr))
        return hr;
    hr = DShowUtils::FindPreviewPin(tee.Get(), preview);
    if (SUCCEEDED(hr))
        hr = DShowUtils::FindCapturePin(tee.Get(), capture);
    if (FAILED(hr))
        return hr;
    // A stream without sound is no failure: the audio pin is null and the result S_OK, so callers
    // must test the pin before they connect it.
    if (FAILED(DShowUtils::FindPinOfMediaType(graph, splitter, MEDIATYPE_Audio, audio)))
        *audio = nullptr;
    return S_OK;
}

// Builds video -> DV decoder -> video renderer and, given an audio pin, audio -> DirectSound
// renderer. The decoder is kept in m_pDVDecoder because SetDVDecoderResolution needs it again
// whenever the preview rectangle changes.
HRESULT QORCapManager::RenderDVDecoderPreview(IPin* video, IPin* audio)
{
    CAPMAN_TRACE("RenderDVDecoderPreview");
    if (!video || !m_pGraph)
        return E_POINTER;
    HRESULT hr = AddByClsid(m_pGraph.Get(), CLSID_DVVideoCodec, "DV VideoDecoder", m_pDVDecoder);
    if (FAILED(hr)) {
        CAPMAN_ERROR("DV: Unable to add decoder", hr);
        return hr;
    }
    hr = ConnectDirect(m_pGraph.Get(), video, m_pDVDecoder.Get());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IPin> decoded;
    hr = DShowUtils::GetUnconnectedPin(m_pDVDecoder.Get(), PINDIR_OUTPUT, decoded.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IBaseFilter> renderer;
    hr = AddByClsid(m_pGraph.Get(), CLSID_VideoRenderer, "VRenderer", renderer);
    if (FAILED(hr))
        return hr;
    hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), decoded.Get(), renderer.Get(), FALSE);
    if (FAILED(hr))
        return hr;
    // Without an audio pin (DV type 2 keeps it for the capture graph) the
    // preview is the picture alone.
    if (audio) {
        com::ComPtr<IBaseFilter> sound;
        hr = AddByClsid(m_pGraph.Get(), CLSID_DSoundRender, "ARenderer", sound);
        if (FAILED(hr))
            return hr;
        hr = ConnectDirect(m_pGraph.Get(), audio, sound.Get());
        if (FAILED(hr))
            return hr;
    }
    // The decoder's size comes before the window set-up, because PositionVideoWindow reads the
    // video size that results from it.
    SetDVDecoderResolution();
    return SetupVideoWindow();
}

// Picks the decoder's output size from the preview area and the height of the current picture.
// Without a connected renderer the height stays 0 and is passed on as such. The callers run this
// on a graph that is stopped or not yet started, since it changes the format the decoder delivers.
HRESULT QORCapManager::SetDVDecoderResolution()
{
    CAPMAN_TRACE("SetDVDecoderResolution");
    if (!m_pDVDecoder)
        return E_POINTER;
    LONG width = 0, height = 0;
    com::ComPtr<IBasicVideo> basic;
    if (m_pGraph && SUCCEEDED(basic.QueryFrom(m_pGraph.Get(), IID_IBasicVideo)))
        basic->GetVideoSize(&width, &height);
    SIZE wanted{m_rcPreview.right - m_rcPreview.left, m_rcPreview.bottom - m_rcPreview.top};
    int id = FindDvFrameSizeId(&wanted, height, FALSE);
    com::ComPtr<IIPDVDec> decoder;
    HRESULT hr = decoder.QueryFrom(m_pDVDecoder.Get(), IID_IIPDVDec);
    return FAILED(hr) ? hr : decoder->put_IPDisplay(id);
}

// Makes the renderer's window a child of the preview window. The graph's IVideoWindow acts on the
// renderer, so the stream must be rendered before. Only the last call's result is returned;
// refusals of the calls between are not reported.
HRESULT QORCapManager::SetupVideoWindow()
{
    CAPMAN_TRACE("SetupVideoWindow");
    com::ComPtr<IVideoWindow> window;
    HRESULT hr = m_pGraph ? window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow) : E_POINTER;
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to find IVideoWindow.", hr);
        return hr;
    }
    // Hidden first, so the window is not seen as a separate top-level window while its owner,
    // style and place change.
    window->put_Visible(OAFALSE);
    window->put_Owner(reinterpret_cast<OAHWND>(m_hPreviewWnd));
    // The drain passes mouse and keyboard messages that reach the picture on to the preview
    // window.
    window->put_MessageDrain(reinterpret_cast<OAHWND>(m_hPreviewWnd));
    window->put_WindowStyle(kPreviewWindowStyle);
    PositionVideoWindow(window.Get());
    return window->put_Visible(OATRUE);
}

// Centres the picture in the preview area and limits it to that area, each axis by itself. An area
// at (10, 20) of 400 x 300 and a frame of 352 x 240 give left 10 + 48 / 2 = 34 and top 20 + 60 / 2
// = 50. A 720 x 480 frame gets the whole 400 x 300 at (10, 20).
HRESULT QORCapManager::PositionVideoWindow(IVideoWindow* window)
{
    if (!window)
        return E_POINTER;
    int size[2] = {0, 0};
    bool known = false;
    // For DV the size shown is the one the decoder was set to, so the renderer is asked rather
    // than the capture format.
    if (m_bDVDevice) {
        LONG width = 0, height = 0;
        com::ComPtr<IBasicVideo> basic;
        if (m_pGraph && SUCCEEDED(basic.QueryFrom(m_pGraph.Get(), IID_IBasicVideo)) &&
            SUCCEEDED(basic->GetVideoSize(&width, &height))) {
            size[0] = static_cast<int>(width);
            size[1] = static_cast<int>(height);
            known = true;
        }
    }
    // When this fails as well, size stays 0 x 0 and the window is placed with no extent.
    if (!known)
        GetVideoFrameSize(size);
    // A rectangle of no or negative size shows nothing rather than a
    // window of negative size.
    const int areaWidth = std::max(0, static_cast<int>(m_rcPreview.right - m_rcPreview.left));
    const int areaHeight = std::max(0, static_cast<int>(m_rcPreview.bottom - m_rcPreview.top));
    const int width = std::max(0, std::min(size[0], areaWidth));
    const int height = std::max(0, std::min(size[1], areaHeight));
    const int left = m_rcPreview.left + (areaWidth - width) / 2;
    const int top = m_rcPreview.top + (areaHeight - height) / 2;
    return window->SetWindowPosition(left, top, width, height);
}

// The new rectangle is stored even without a graph, for the next preview. With one, the graph is
// stopped, the DV decoder's size chosen again before the window is placed, and the graph restarted
// whatever the result.
HRESULT QORCapManager::SetPreviewRect(const RECT* rect)
{
    CAPMAN_TRACE("SetPreviewRect");
    if (!rect)
        return E_INVALIDARG;
    m_rcPreview = *rect;
    if (!m_pGraph)
        return S_OK;
    StopGraph();
    if (m_bDVDevice)
        SetDVDecoderResolution();
    com::ComPtr<IVideoWindow> window;
    // When the query fails the pointer stays null, and PositionVideoWindow answers E_POINTER
    // instead of using it.
    window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow);
    HRESULT hr = PositionVideoWindow(window.Get());
    RestartGraph();
    return hr;
}

HRESULT QORCapManager::RebuildPreview()
{
    CAPMAN_TRACE("RebuildPreview");
    HRESULT hr = BuildVideoPreview();
    if (FAILED(hr))
        ShowDirectShowError(kPreviewFailedMessage, hr);
    return hr;
}

// Formats: what the preview and the device set-up need of them.

HRESULT QORCapManager::GetVideoFormat(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!m_pVideoCapture || !m_pBuilder)
        return E_FAIL;
    // On S_OK the caller owns the media type and frees it with DeleteMediaType. The current format
    // is preferred; the pin's first offered type is only the fallback for a device without a
    // usable stream configuration.
    if (m_pVideoConfig && SUCCEEDED(m_pVideoConfig->GetFormat(type)) && *type)
        return S_OK;
    com::ComPtr<IPin> pin = m_pDVStreamPin;
    if (!pin) {
        HRESULT hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IPin,
                                               pin.ReceiveVoid());
        if (FAILED(hr))
            return hr;
    }
    com::ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.Receive());
    if (FAILED(hr))
        return hr;
    types->Reset();
    // Next answers S_FALSE, a success code, when the pin offers no type. The test below therefore
    // compares with S_OK instead of using SUCCEEDED.
    hr = types->Next(1, type, nullptr);
    return hr == S_OK && *type ? S_OK : E_FAIL;
}

// Writes size[0] and size[1] only when the format is one it knows; otherwise both keep the
// caller's values, which PositionVideoWindow relies on with its zeros.
HRESULT QORCapManager::GetVideoFrameSize(int size[2])
{
    if (!size)
        return E_INVALIDARG;
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = GetVideoFormat(&type);
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    // An MPEG-1 format block begins with a VIDEOINFOHEADER and an MPEG-2 block with a
    // VIDEOINFOHEADER2, so each can be read through the plain header.
    if ((type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_MPEGVideo) &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        size[0] = info->bmiHeader.biWidth;
        // A negative height marks a top-down bitmap; -240 is a picture of 240 lines.
        size[1] = std::abs(info->bmiHeader.biHeight);
    } else if ((type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video) &&
               type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
        size[0] = info->bmiHeader.biWidth;
        size[1] = std::abs(info->bmiHeader.biHeight);
    } else if (type->formattype == FORMAT_DvInfo) {
        // The video source pack's 50/60 bit tells PAL (576 lines) from NTSC.
        constexpr DWORD kDvPalBit = 0x00200000;
        // A DV format block that is missing or too short to hold DVINFO counts as NTSC, 720 x 480.
        const bool pal = type->cbFormat >= sizeof(DVINFO) && type->pbFormat &&
                         (reinterpret_cast<const DVINFO*>(type->pbFormat)->dwDVVAuxSrc & kDvPalBit);
        size[0] = 720;
        size[1] = pal ? 576 : 480;
    } else {
        hr = E_FAIL;
    }
    DeleteMediaType(type);
    return hr;
}

// Does nothing without a template, video settings or a media type in them. The type stays the
// property of the settings and is not freed here. With graphStopped true, the caller has stopped
// the graph and also restarts it.
void QORCapManager::ApplyTemplateVideoFormat(bool graphStopped)
{
    CCapVideoSettings* settings = m_pCapTemplate ? m_pCapTemplate->GetVideoSettings() : nullptr;
    const AM_MEDIA_TYPE* type = settings ? settings->GetMediaType() : nullptr;
    if (!type)
        return;
    if (!graphStopped)
        StopGraph();
    SetVideoFormat(type);
    com::ComPtr<IVideoWindow> window;
    // The new format can have another frame size, so the window is centred again before the graph
    // runs.
    if (m_pGraph && SUCCEEDED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)))
        PositionVideoWindow(window.Get());
    if (!graphStopped)
        RestartGraph();
}
