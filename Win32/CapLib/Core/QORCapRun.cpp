// The capture run: the capture graphs for an AVI, MPEG or WAV file built
// on the devices in the graph, started with the capture stream blocked
// and released at a stream time, stopped, and the graph's events drained.

#include <cstdlib>
#include <thread>

#include "Filters/Common/PluginClasses.h"
#include "Win32/CapLib/Core/CapManagerLog.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/CaptureDiskSpace.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORSequenceWriter.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/CDCtrlPanel.h"

// The MPEG capture encoder's private interface: its second method takes
// the 96-byte parameter block. Declared outside any anonymous namespace:
// the encoder implements it in another module.
struct ILigosEncoderParams : IUnknown {
    // GetParams is not called here but must stay declared: it holds the slot after IUnknown's
    // three methods, and SetParams is reached by its position behind it.
    virtual HRESULT STDMETHODCALLTYPE GetParams(void* block) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParams(void* block) = 0;
};

namespace {

// The call goes by the interface's binary layout, as every call across
// modules does: the encoder's object derives from its own declaration of
// the interface, not from this one, which the undefined-behaviour
// sanitizer's type check would take for a wrong type.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
HRESULT SetEncoderParams(ILigosEncoderParams* params, void* block)
{
    return params->SetParams(block);
}

} // namespace

namespace {

// The user's messages of the capture run.
constexpr UINT kMsgCaptureAborted = 33000;
constexpr UINT kMsgStreamStopped = 33001;
constexpr UINT kMsgStreamStillPlaying = 33002;
constexpr UINT kMsgErrorStillPlaying = 33003;
constexpr UINT kMsgPreviewDeviceFailed = 33012;
constexpr UINT kMsgVideoPath = 33004;
constexpr UINT kMsgAudioPath = 33006;
constexpr UINT kMsgFileName = 33007;
constexpr UINT kMsgEncoderMissing = 61367;
constexpr UINT kMsgPromptBefore = 5001;

// The capture stream starts 1.5 s after the graph runs, so the devices
// have settled before the first frame is kept.
constexpr REFERENCE_TIME kCaptureStartTime = 15000000;
// The largest reference time. As a start time it holds a stream back; as a stop time it lets the
// stream run without an end.
constexpr REFERENCE_TIME kNever = 0x7FFFFFFFFFFFFFFFLL;
// Reference times count units of 100 ns, so 10,000,000 of them make one second.
constexpr REFERENCE_TIME kInterleaveSecond = 10000000;

// Device errors that drivers report for conditions that do not end a
// capture (an invalid function on a query, a device that did not answer
// a command in time): an error abort with either is ignored.
constexpr HRESULT kIgnoredAbortInvalidFunction = static_cast<HRESULT>(0x80070001);
constexpr HRESULT kIgnoredAbortDeviceTimeout = static_cast<HRESULT>(0x8007013D);

DEFINE_GUID(CLSID_LigosMpegEncoder, 0xA60922E1, 0x5C63, 0x11D2, 0x99, 0xF8, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);
DEFINE_GUID(IID_LigosEncoderParams, 0x890FF5E1, 0xC010, 0x11D2, 0xB2, 0x60, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);

// Only a FORMAT_VideoInfo block of full length is judged; a null or other format counts as not
// taller. The sign of the height is dropped: 288 gives false, 480 and -480 give true.
bool TallerThanPreview(const AM_MEDIA_TYPE* type)
{
    if (!type || type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    return std::abs(reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biHeight) > 288;
}

// Logs the failure, shows it to the user and hands hr back unchanged, so a builder can leave with
// a single return statement.
HRESULT Fail(const char* text, UINT message, HRESULT hr)
{
    CAPMAN_ERROR(text, hr);
    ShowDirectShowError(message, hr);
    return hr;
}

// What HandleGraphEvent does with an event, apart from its code: several codes may share one kind,
// and Misc takes the codes that the table does not list.
enum class EventKind { Complete, UserAbort, ErrorAbort, StreamStopped, StreamStillPlaying, ErrorStillPlaying,
                       Quality, Paused, NeedRestart, ControlStopped, ControlStarted, Defaulted, Graph, Misc };

struct EventRow {
    LONG code;
    EventKind kind;
};

constexpr EventRow kEventTable[] = {
    {EC_COMPLETE, EventKind::Complete},
    {EC_USERABORT, EventKind::UserAbort},
    {EC_ERRORABORT, EventKind::ErrorAbort},
    {EC_STREAM_ERROR_STOPPED, EventKind::StreamStopped},
    {EC_STREAM_ERROR_STILLPLAYING, EventKind::StreamStillPlaying},
    {EC_ERROR_STILLPLAYING, EventKind::ErrorStillPlaying},
    {EC_QUALITY_CHANGE, EventKind::Quality},
    {EC_PAUSED, EventKind::Paused},
    {EC_NEED_RESTART, EventKind::NeedRestart},
    {EC_STREAM_CONTROL_STOPPED, EventKind::ControlStopped},
    {EC_STREAM_CONTROL_STARTED, EventKind::ControlStarted},
    {EC_REPAINT, EventKind::Defaulted},
    {0x17, EventKind::Defaulted}, // EC_STARVATION
    {0x04, EventKind::Graph},
    {0x09, EventKind::Graph},
    {0x0A, EventKind::Graph},
    {0x0D, EventKind::Graph},
    {0x10, EventKind::Graph},
    {0x11, EventKind::Graph},
    {0x12, EventKind::Graph},
    {0x18, EventKind::Graph},
    {0x1C, EventKind::Graph},
    {0x1D, EventKind::Graph},
    {0x1E, EventKind::Graph},
};

// Searches the table from the top. A new event code needs only a row there, unless it also needs a
// treatment of its own in HandleGraphEvent.
EventKind KindOf(LONG code)
{
    for (const EventRow& row : kEventTable)
        if (row.code == code)
            return row.kind;
    return EventKind::Misc;
}

} // namespace

// Sets the formats first, then creates the mux and file writer, connects the video, then the
// sound, and sets the frame rate last. The order matters: connecting fixes a pin's format, and the
// stream connected first becomes stream 0 of the file. A video path that fails ends the build
// before the mode becomes Capture, so StartCapture then refuses.
HRESULT QORCapManager::BuildAVICaptureGraph(const WCHAR* path, CCapAviSettings* video, CCapAudioSettings* audio,
                                            bool withAudio)
{
    CAPMAN_TRACE("BuildAVICaptureGraph");
    if (!m_pVideoCapture || !m_pBuilder)
        return E_POINTER;
    if (!path)
        return E_INVALIDARG;
    // The result is ignored on purpose: outside preview mode StopPreview refuses, and there is
    // nothing to stop.
    StopPreview();
    TearDownGraph();
    bool previewAllowed = true;

    AM_MEDIA_TYPE* format = nullptr;
    if (video) {
        if (video->GetMediaType())
            SetVideoFormat(video->GetMediaType());
        // The format is read back after it was set, so the height judged is the one the device
        // took and not the one the template asked for.
        if (SUCCEEDED(GetVideoFormat(&format)) && TallerThanPreview(format))
            previewAllowed = false;
        const DWORD choice = video->m_nOption;
        // Stream 0 is the video and stream 1 the sound; -1 names no master. Choice 2 with sound
        // gives 1, but without sound it gives 0, since a stream 1 would not exist. Any choice
        // other than 1 and 2 gives -1.
        m_Settings.m_nMasterStream = choice == 1 ? 0 : choice == 2 ? (withAudio ? 1 : 0) : -1;
        ApplyCompressorTemplate(video);
    } else if (SUCCEEDED(GetVideoFormat(&format)) && format->formattype == FORMAT_VideoInfo &&
               format->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // Sizes no preview or capture of this program handles fall back to
        // 320 x 240; a refused format leaves the device's own.
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
        // The absolute height is used for the limits, while the sign is kept when the size is
        // replaced, so a top-down picture stays top-down. For example, 768 x 576 is too wide and
        // becomes 320 x 240; 720 x 576 is kept.
        const LONG height = std::abs(info->bmiHeader.biHeight);
        if (height > 288)
            previewAllowed = false;
        if (height > 576 || height < 60 || info->bmiHeader.biWidth > 720 || info->bmiHeader.biWidth < 80) {
            info->bmiHeader.biWidth = 320;
            info->bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -240 : 240;
        }
        SetVideoFormat(format);
    }
    // Frees the copy from GetVideoFormat for both branches above; it is null when no format could
    // be read.
    if (format)
        DeleteMediaType(format);
    if (audio && audio->GetMediaType())
        SetAudioFormat(audio->GetMediaType());

    // SetOutputFileName puts an AVI mux and a file writer into the graph and connects them. The
    // mux is the target of every connection below.
    com::ComPtr<IBaseFilter> mux;
    HRESULT hr = m_pBuilder->SetOutputFileName(&MEDIASUBTYPE_Avi, path, mux.Receive(), m_pFileSink.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to set capture filename.", hr);
        ShowDirectShowError(kMsgFileName, hr);
        return hr;
    }
    // A disk that fills ends the capture with the clip taken so far.
    com::ComPtr<IAviMuxFullDisk> fullDisk;
    if (SUCCEEDED(fullDisk.QueryFrom(mux.Get(), IID_IAviMuxFullDisk)))
        fullDisk->SetKeepOnFullDisk(TRUE);
    // The Adaptec kind is handled as type 2 even when m_bDVType2 is not set. BuildCapturePreview
    // makes the same choice, and the two have to agree.
    const bool dvType2 = m_bDVDevice && (m_nDeviceKind == CaptureDevice::kAdaptecDv || m_bDVType2);
    if (SUCCEEDED(m_pAviMuxConfig.QueryFrom(mux.Get(), IID_IConfigAviMux))) {
        if (dvType2) {
            // TRUE adds the old AVI 1.0 style index to the file for readers that know no other;
            // the devices outside these two branches do without it.
            m_pAviMuxConfig->SetOutputCompatibilityIndex(TRUE);
        } else if (m_nDeviceKind == CaptureDevice::kMiroVideo) {
            m_pAviMuxConfig->SetOutputCompatibilityIndex(TRUE);
            com::ComPtr<IConfigInterleaving> interleaving;
            if (SUCCEEDED(interleaving.QueryFrom(mux.Get(), IID_IConfigInterleaving))) {
                // Sound and picture are interleaved while capturing, in pieces of one second and
                // without a sound preroll.
                interleaving->put_Mode(INTERLEAVE_CAPTURE);
                REFERENCE_TIME interleave = kInterleaveSecond;
                REFERENCE_TIME preroll = 0;
                interleaving->put_Interleaving(&interleave, &preroll);
            }
        } else {
            m_pAviMuxConfig->SetOutputCompatibilityIndex(FALSE);
        }
        // A master stream is named only when an audio device is present, because it sets which
        // stream the other is timed by.
        if (m_pAudioCapture)
            m_pAviMuxConfig->SetMasterStream(m_Settings.m_nMasterStream);
    }

    if (m_bDVDevice && dvType2) {
        com::ComPtr<IPin> capture, preview, audioPin;
        hr = SplitDVForType2(capture.Receive(), preview.Receive(), audioPin.Receive());
        if (FAILED(hr))
            return Fail("DV: Failed to split.", kMsgVideoPath, hr);
        // The preview branch is an extra: its failure is ignored and the capture connection goes
        // ahead.
        if (m_Settings.m_bCapturePreview)
            RenderDVDecoderPreview(preview.Get(), nullptr);
        hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), capture.Get(), mux.Get(), TRUE);
        if (FAILED(hr))
            return Fail("Failed to Connect Video Stream to MUX.", kMsgVideoPath, hr);
        // The pin is null when the splitter offers no sound, and the file is then built from the
        // picture alone. When there is sound, a failure anywhere in this chain ends the build.
        if (audioPin) {
            com::ComPtr<IBaseFilter> beep;
            hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_Chirpex, "Chirpex Filter", beep.Receive());
            if (SUCCEEDED(hr))
                hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), audioPin.Get(), beep.Get(), FALSE);
            if (SUCCEEDED(hr))
                hr = DShowUtils::ConnectFilters(m_pGraph.Get(), beep.Get(), mux.Get(), FALSE);
            if (FAILED(hr)) {
                ShowDirectShowError(kMsgAudioPath, hr);
                return hr;
            }
        }
    } else if (m_bDVDevice) {
        com::ComPtr<IPin> capture, videoPin, audioPin;
        hr = SplitDVForType1(capture.Receive(), videoPin.Receive(), audioPin.Receive());
        if (FAILED(hr))
            return Fail("DV: Failed to split.", kMsgVideoPath, hr);
        if (m_Settings.m_bCapturePreview)
            RenderDVDecoderPreview(videoPin.Get(), audioPin.Get());
        // The type 1 capture pin comes from the tee in front of the splitter, so it carries the
        // sound along with the picture and the splitter's audio pin needs no connection to the
        // mux.
        hr = DShowUtils::ConnectPinToFilter(m_pGraph.Get(), capture.Get(), mux.Get(), TRUE);
        if (FAILED(hr))
            return Fail("Failed to Connect Video Stream to MUX.", kMsgVideoPath, hr);
    } else {
        // The compressor is placed between capture pin and mux; with a null pointer the stream
        // goes to the mux as the device delivers it.
        hr = m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), m_pCompressor.Get(), mux.Get());
        if (FAILED(hr))
            return Fail("Unable to render capture pin.", kMsgVideoPath, hr);
        const bool noPreviewKind = m_nDeviceKind == CaptureDevice::kBt848 ||
                                   m_nDeviceKind == CaptureDevice::kBt848Alike ||
                                   m_nDeviceKind == CaptureDevice::kBrooktreePci;
        // The listed kinds get a preview only up to 288 lines: at 480 lines a kBt848 device
        // captures without a picture, at 240 with one. Every other kind gets it at any height. The
        // result is not checked, so a missing preview does not stop the capture.
        if (previewAllowed || !noPreviewKind)
            BuildCapturePreview();
    }

    if (m_pAudioCapture && withAudio) {
        hr = m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, m_pAudioCapture.Get(), nullptr, mux.Get());
        // Unlike a failed video path, a refused sound stream is shown to the user but does not end
        // the build here.
        if (FAILED(hr)) {
            CAPMAN_ERROR("Unable to render audio stream.", hr);
            ShowDirectShowError(kMsgAudioPath, hr);
        }
    }

    LONGLONG interval = 0;
    if (SUCCEEDED(GetVideoFrameRate(&interval))) {
        LONGLONG minimum = 0;
        LONGLONG maximum = 0;
        GetFrameIntervalRange(&minimum, &maximum);
        // An interval outside the range is replaced by the minimum, the fastest rate, on either
        // side. With a range of 333,667 to 10,000,000 units, both 200,000 and 20,000,000 become
        // 333,667.
        if (interval < minimum || interval > maximum)
            interval = minimum;
        hr = SetVideoFrameRate(interval);
    }
    m_nMode = CaptureGraphMode::Capture;
    DumpGraph(10);
    return hr;
}

// The encoder is multiplexer and file writer in one: it is given the file name itself, and both
// the video and the sound are rendered straight into it. Its interfaces, file name and parameters
// are settled before any pin is connected, so a missing encoder is noticed before the streams are
// built.
HRESULT QORCapManager::BuildMPEGCaptureGraph(const WCHAR* path, CCapMpegSettings* video)
{
    CAPMAN_TRACE("BuildMPEGCaptureGraph");
    if (!video || !m_pVideoCapture || !m_pBuilder)
        return E_POINTER;
    if (!path)
        return E_INVALIDARG;
    StopPreview();
    TearDownGraph();

    com::ComPtr<IBaseFilter> encoder;
    HRESULT hr = DShowUtils::AddFilterByClsid(m_pGraph.Get(), CLSID_LigosMpegEncoder, "LIGOS MPEG Encoder",
                                              encoder.Receive());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Error loading Ligos Encoder", hr);
        ShowResourceMessage(kMsgEncoderMissing);
        return hr;
    }
    com::ComPtr<ILigosEncoderParams> params;
    // A filter that loads but lacks this interface cannot be given its parameters, so the user
    // gets the same message as for a missing encoder.
    hr = encoder->QueryInterface(IID_LigosEncoderParams, params.ReceiveVoid());
    if (FAILED(hr)) {
        CAPMAN_ERROR("Ligos Filter missing encoder interface", hr);
        ShowResourceMessage(kMsgEncoderMissing);
        return hr;
    }
    com::ComPtr<IFileSinkFilter> sink;
    hr = sink.QueryFrom(encoder.Get(), IID_IFileSinkFilter);
    if (FAILED(hr))
        return Fail("Ligos Filter: Couldn't set filename", kMsgFileName, hr);
    hr = sink->SetFileName(path, nullptr);
    if (FAILED(hr))
        return Fail("Unable to set capture filename.", kMsgFileName, hr);

    // Stays true when the template brings no video type or the format cannot be read back; the
    // height is then not judged.
    bool previewAllowed = true;
    if (video->GetMediaType()) {
        SetVideoFormat(video->GetMediaType());
        AM_MEDIA_TYPE* format = nullptr;
        if (SUCCEEDED(GetVideoFormat(&format))) {
            previewAllowed = !TallerThanPreview(format);
            DeleteMediaType(format);
        }
    }
    if (video->GetAudioType() && m_pAudioCapture)
        SetAudioFormat(video->GetAudioType());
    // The encoder gets its parameter block before the streams are connected. The block stays the
    // property of the settings, and the encoder's answer is not checked.
    SetEncoderParams(params.Get(), video->GetParams()->GetBlock());

    hr = m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), nullptr, encoder.Get());
    if (FAILED(hr))
        return Fail("Unable to render capture pin.", kMsgVideoPath, hr);
    // The rule is that of the AVI graph, with the Hauppauge kind added to those that show no
    // preview above 288 lines.
    const bool noPreviewKind = m_nDeviceKind == CaptureDevice::kBt848 || m_nDeviceKind == CaptureDevice::kBt848Alike ||
                               m_nDeviceKind == CaptureDevice::kBrooktreePci ||
                               m_nDeviceKind == CaptureDevice::kHauppauge;
    if (previewAllowed || !noPreviewKind)
        BuildCapturePreview();
    if (m_pAudioCapture) {
        hr = m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, m_pAudioCapture.Get(), nullptr, encoder.Get());
        // The failure is shown and also becomes the result of the build, while the video
        // connection made above remains.
        if (FAILED(hr)) {
            CAPMAN_ERROR("Unable to render audio stream.", hr);
            ShowDirectShowError(kMsgAudioPath, hr);
        }
    }
    m_nMode = CaptureGraphMode::Capture;
    DumpGraph(10);
    return hr;
}

// Builds audio capture -> WavDest -> file writer by hand, without the graph builder's
// RenderStream. E_NOTIMPL tells the caller that there is no audio device, which differs from the
// E_POINTER of a manager without a builder.
HRESULT QORCapManager::BuildWAVCaptureGraph(const WCHAR* path, CCapAudioSettings* audio)
{
    CAPMAN_TRACE("BuildWAVCaptureGraph");
    if (!m_pAudioCapture)
        return E_NOTIMPL;
    if (!m_pBuilder)
        return E_POINTER;
    if (!path)
        return E_INVALIDARG;
    StopPreview();
    TearDownGraph();

    com::ComPtr<IBaseFilter> wavDest;
    HRESULT hr = CoCreateInstance(CLSID_WavDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  wavDest.ReceiveVoid());
    if (FAILED(hr))
        return Fail("Missing Quillet filter...", kMsgAudioPath, hr);
    hr = m_pGraph->AddFilter(wavDest.Get(), u"Quillet");
    if (FAILED(hr))
        return Fail("Unable to add Quillet.", kMsgAudioPath, hr);
    com::ComPtr<IBaseFilter> writer;
    hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, writer.ReceiveVoid());
    if (FAILED(hr))
        return Fail("Missing file writer filter...", kMsgAudioPath, hr);
    hr = m_pGraph->AddFilter(writer.Get(), u"FileWriter");
    if (FAILED(hr))
        return Fail("Unable to add FileWriter.", kMsgAudioPath, hr);
    // The format is set while the capture pin is still unconnected, so the connection below is
    // made with it.
    if (audio && audio->GetMediaType())
        SetAudioFormat(audio->GetMediaType());

    com::ComPtr<IFileSinkFilter> sink;
    hr = sink.QueryFrom(writer.Get(), IID_IFileSinkFilter);
    if (SUCCEEDED(hr)) {
        // The writer is told that it receives a byte stream in WAVE form and not timed samples.
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Stream;
        type.subtype = MEDIASUBTYPE_WAVE;
        hr = sink->SetFileName(path, &type);
    }
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to set filename for output file.", hr);
        ShowDirectShowError(kMsgFileName, hr);
    } else {
        // Each link is tried only when the step before it succeeded, so hr holds the first failure
        // and the user sees one message.
        hr = DShowUtils::ConnectFilters(m_pGraph.Get(), m_pAudioCapture.Get(), wavDest.Get(), FALSE);
        if (FAILED(hr)) {
            CAPMAN_ERROR("Unable to render audio stream for capture.", hr);
            ShowDirectShowError(kMsgAudioPath, hr);
        } else {
            hr = DShowUtils::ConnectFilters(m_pGraph.Get(), wavDest.Get(), writer.Get(), FALSE);
            if (FAILED(hr)) {
                CAPMAN_ERROR("Unable to render audio stream for capture.", hr);
                ShowDirectShowError(kMsgAudioPath, hr);
                DumpGraph(10);
            }
        }
    }
    m_nMode = CaptureGraphMode::Capture;
    return hr;
}

// Adds a live picture beside a capture graph, when the settings ask for one; otherwise S_OK
// without a change. BuildAVICaptureGraph connects the DV preview on its own and comes here for
// other devices, while BuildMPEGCaptureGraph comes here for both.
HRESULT QORCapManager::BuildCapturePreview()
{
    CAPMAN_TRACE("BuildCapturePreview");
    if (!m_Settings.m_bCapturePreview)
        return S_OK;
    HRESULT hr = S_OK;
    if (m_bDVDevice) {
        com::ComPtr<IPin> capture, videoPin, audioPin;
        if (m_nDeviceKind == CaptureDevice::kAdaptecDv || m_bDVType2) {
            hr = SplitDVForType2(capture.Receive(), videoPin.Receive(), audioPin.Receive());
            // Dropping the audio pin makes RenderDVDecoderPreview show the picture alone.
            audioPin.Reset();
        } else {
            hr = SplitDVForType1(capture.Receive(), videoPin.Receive(), audioPin.Receive());
        }
        return SUCCEEDED(hr) ? RenderDVDecoderPreview(videoPin.Get(), audioPin.Get()) : hr;
    }
    hr = m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, m_pVideoCapture.Get(), nullptr, nullptr);
    if (m_nDeviceKind == CaptureDevice::kQuickCamPro) {
        com::ComPtr<IVideoWindow> window;
        // For this device kind the result of rendering is replaced by the search for a video
        // window on the capture pin: the preview counts as present exactly when that window is
        // found.
        hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, m_pVideoCapture.Get(), IID_IVideoWindow,
                                       window.ReceiveVoid());
    }
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to render preview pin.", hr);
        return hr;
    }
    return SetupVideoWindow();
}

// Starts in two stages. Where the streams can be controlled, the graph runs with the capture
// stream held back and the stream is then released at 1.5 s. Where they cannot, the graph is
// paused first and run later. The user's prompt and the CD start fall between the stages, when the
// devices are already working but nothing is being written.
HRESULT QORCapManager::StartCapture(bool ask)
{
    CAPMAN_TRACE("StartCapture");
    if (!m_pGraph || !m_pBuilder || m_nMode != CaptureGraphMode::Capture)
        return E_FAIL;
    DumpGraph(10);
    REFERENCE_TIME never = kNever;
    // With preview wanted, the stream gets no start time and never stops; without it, the start
    // time never comes, so the preview branch stays still during the capture.
    HRESULT hr = m_Settings.m_bCapturePreview
                     ? m_pBuilder->ControlStream(&PIN_CATEGORY_PREVIEW, nullptr, nullptr, &never, 0, 0)
                     : m_pBuilder->ControlStream(&PIN_CATEGORY_PREVIEW, nullptr, &never, nullptr, 0, 0);
    if (FAILED(hr)) {
        CAPMAN_ERROR("Unable to control the preview stream", hr);
    } else {
        hr = m_pBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &never, nullptr, 0, 0);
        if (FAILED(hr))
            CAPMAN_ERROR("Unable to control the capture stream", hr);
    }
    // Both calls must have succeeded. One refusal means that the capture stream cannot be held
    // back, and the pause and run path is taken.
    const bool streamControl = SUCCEEDED(hr);

    if (streamControl) {
        hr = m_pMediaControl->Run();
        // The same moment in milliseconds of the system clock: 15,000,000 units / 10,000 = 1500 ms
        // after Run. CaptureStreamWait counts down to it.
        m_dwCaptureStreamStart = ::GetTickCount() + static_cast<DWORD>(kCaptureStartTime / 10000);
        if (FAILED(hr))
            CAPMAN_ERROR("Error running graph", hr);
        if (m_pVideoInputSource)
            m_pVideoInputSource->ReapplyAdjustments();
    } else {
        // Pausing readies the filters, so that the later Run begins without the delay of starting
        // them from a stop.
        hr = m_pMediaControl->Pause();
        if (FAILED(hr))
            CAPMAN_ERROR("Error pausing graph", hr);
    }
    if (FAILED(hr)) {
        m_pMediaControl->Stop();
        return hr;
    }
    if (m_Settings.m_bPromptBefore && ask && ShowResourceMessage(kMsgPromptBefore, MB_OKCANCEL) == IDCANCEL)
        return E_ABORT;
    // SendMessage returns only after the panel has handled the message, so the CD has been dealt
    // with before the capture stream is released.
    if (m_Settings.m_bCDControl && m_Settings.m_bCDAutoStart && m_pCaptureStartWnd)
        m_pCaptureStartWnd->SendMessage(QKLCDCtrlPanel::kCaptureStarted, 0, 0);

    if (streamControl) {
        REFERENCE_TIME start = kCaptureStartTime;
        // The start is measured from Run, not from this call. If the prompt stayed open longer
        // than 1.5 s, that moment has already passed and the stream has nothing left to wait for.
        hr = m_pBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, &start, &never, 0, 0);
        if (FAILED(hr))
            CAPMAN_ERROR("Error starting capture stream", hr);
        else
            m_bCaptureRunning = TRUE;
    } else {
        hr = m_pMediaControl->Run();
        // On this path the stream starts together with the graph, so CaptureStreamWait returns 0.
        m_dwCaptureStreamStart = ::GetTickCount();
        if (m_pVideoInputSource)
            m_pVideoInputSource->ReapplyAdjustments();
        if (FAILED(hr)) {
            CAPMAN_ERROR("Error running the capture", hr);
            m_pMediaControl->Stop();
        } else {
            m_bCaptureRunning = TRUE;
        }
    }
    return hr;
}

// Milliseconds until the capture stream starts, 0 once it has. The signed difference stays right
// when the tick count wraps around: a start at 0x00000100 seen from 0xFFFFFF00 gives 0x200, or 512
// ms.
DWORD QORCapManager::CaptureStreamWait() const
{
    const LONG left = static_cast<LONG>(m_dwCaptureStreamStart - ::GetTickCount());
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Ends the capture but leaves the mode at Capture and the graph in place; going back to the live
// picture takes a new BuildVideoPreview.
HRESULT QORCapManager::StopCapture()
{
    CAPMAN_TRACE("StopCapture");
    if (!m_pGraph || m_nMode != CaptureGraphMode::Capture)
        return E_FAIL;
    if (m_pAudioCapture && !m_pVideoCapture) {
        // The audio writer takes the last buffers while the graph pauses.
        m_pMediaControl->Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    HRESULT hr = m_pMediaControl->Stop();
    if (FAILED(hr))
        CAPMAN_ERROR("Unable to stop capture.", hr);
    // The count feeds the reload in BuildVideoPreview. It rises even when Stop failed, and a
    // capture on any other device kind sets it to zero.
    ReloadCounter() = m_nDeviceKind == CaptureDevice::kMatrox ? ReloadCounter() + 1 : 0;
    m_bCaptureRunning = FALSE;
    return hr;
}

// Stops the preview and tells the user once. Until StartPreview succeeds and clears the flag,
// further failures are only returned, so a device that keeps reporting errors does not bring up
// one message after another.
HRESULT QORCapManager::PreviewDeviceFailed(HRESULT failure)
{
    // No capture ran, so none is said to have stopped.
    if (m_bPreviewFailed)
        return failure;
    // Set before the message is shown: a modal message box goes on dispatching messages, and
    // another graph event arriving meanwhile must already find the flag.
    m_bPreviewFailed = true;
    StopPreview();
    ShowDirectShowError(kMsgPreviewDeviceFailed, failure);
    return failure;
}

// Drains the event queue without waiting and returns the first failure, or S_OK. Instance 2
// belongs to the sequence writer, which has events of its own; any other value means this
// manager's graph.
HRESULT QORCapManager::HandleGraphEvent(LPARAM instance)
{
    if (!m_pGraph)
        return E_FAIL;
    if (instance == 2)
        return m_pSequenceWriter ? m_pSequenceWriter->HandleEvents() : E_FAIL;
    com::ComPtr<IMediaEvent> events;
    HRESULT hr = events.QueryFrom(m_pGraph.Get(), IID_IMediaEvent);
    if (FAILED(hr))
        return hr;
    HRESULT result = S_OK;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // A timeout of 0 makes GetEvent return at once when the queue is empty. A negative result also
    // ends the loop, and the events behind it stay queued for the next call.
    while (result >= 0 && events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // Only the error events carry an HRESULT in the first parameter; the other cases do not
        // use this value.
        const auto failure = static_cast<HRESULT>(param1);
        switch (KindOf(code)) {
        case EventKind::Complete:
            DbgLog((LOG_TRACE, 3, "Capture graph has completed (%lx, %lx)", long(param1), long(param2)));
            break;
        case EventKind::UserAbort:
            DbgLog((LOG_TRACE, 3, "User aborted capture."));
            result = E_FAIL;
            break;
        case EventKind::ErrorAbort:
            // Besides the two ignored codes, an abort is dropped while a capture graph exists but
            // its stream has not been released, because m_bCaptureRunning is set only by a
            // successful StartCapture and cleared by StopCapture.
            if (failure == kIgnoredAbortInvalidFunction || failure == kIgnoredAbortDeviceTimeout ||
                (m_nMode == CaptureGraphMode::Capture && !m_bCaptureRunning)) {
                result = S_OK;
            } else if (m_nMode == CaptureGraphMode::Preview) {
                CAPMAN_ERROR("EC_ERRORABORT", failure);
                result = PreviewDeviceFailed(failure);
            } else {
                // The capture is stopped before the message, so it does not go on behind a box
                // that waits for the user. This also clears m_bCaptureRunning, so a further abort
                // from the same graph is ignored.
                StopCapture();
                CAPMAN_ERROR("EC_ERRORABORT", failure);
                // Windows has two codes for a full disk, and both lead to the message that names
                // the capture path instead of the general one.
                if (failure == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
                    failure == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL))
                    ShowCaptureDiskFull(m_Settings.m_strPath);
                else
                    ShowDirectShowError(kMsgCaptureAborted, failure);
                result = failure;
            }
            break;
        case EventKind::StreamStopped:
            CAPMAN_ERROR("EC_STREAM_ERROR_STOPPED", failure);
            if (m_nMode == CaptureGraphMode::Preview) {
                result = PreviewDeviceFailed(failure);
                // Leaves only the switch, so the event's parameters are still freed below.
                break;
            }
            // The graph is not stopped here, unlike after an error abort; the failure goes back to
            // the caller.
            ShowDirectShowError(kMsgStreamStopped, failure);
            result = failure;
            break;
        case EventKind::StreamStillPlaying:
            DbgLog((LOG_TRACE, 3, "Stream error occured, but graph still playing (%lx, %lx).", long(param1),
                    long(param2)));
            CAPMAN_ERROR("EC_STREAM_ERROR_STILLPLAYING", failure);
            ShowDirectShowError(kMsgStreamStillPlaying, failure);
            result = failure;
            break;
        case EventKind::ErrorStillPlaying:
            CAPMAN_ERROR("EC_ERROR_STILLPLAYING", failure);
            ShowDirectShowError(kMsgErrorStillPlaying, failure);
            result = failure;
            break;
        case EventKind::Quality:
            DbgLog((LOG_TRACE, 3, "Quality Event."));
            break;
        case EventKind::Paused:
            if (m_hNotifyWnd)
                SendMessageA(m_hNotifyWnd, DVPanelMessage::kGraphPaused, 0, 0);
            break;
        case EventKind::NeedRestart:
            DbgLog((LOG_TRACE, 3, "Graph needs a restart %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            // The graph is not restarted here; E_FAIL ends the drain and leaves the reaction to
            // the caller.
            result = E_FAIL;
            break;
        case EventKind::ControlStopped:
            DbgLog((LOG_TRACE, 3, "Stream Stopped %lx %lx.", long(param1), long(param2)));
            break;
        case EventKind::ControlStarted:
            DbgLog((LOG_TRACE, 3, "Stream Started %lx %lx.", long(param1), long(param2)));
            break;
        case EventKind::Defaulted:
            DbgLog((LOG_TRACE, 3, "Defaulted Event %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            break;
        case EventKind::Graph:
            DbgLog((LOG_TRACE, 3, "Graph Event %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            break;
        case EventKind::Misc:
            if (code >= 0x102 && code <= 0x111)
                DbgLog((LOG_TRACE, 3, "DVD Event %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            else
                DbgLog((LOG_TRACE, 3, "Misc Event %lx (%lx, %lx).", long(code), long(param1), long(param2)));
            break;
        }
        // Every event taken from the queue is freed here, failed ones too, because its parameters
        // may hold strings or interface references. A case must therefore leave by break and not
        // by return.
        events->FreeEventParams(code, param1, param2);
    }
    return result;
}
