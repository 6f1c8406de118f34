/*
 * Builds and runs a graph that copies a time range of a file's compressed streams into a new AVI
 * file. BuildGraph opens the source, lets Preroll move m_rtStart back to a key frame where the
 * video needs it, and chains range filter, multiplexer and writer behind the source. m_pVideoPin
 * and m_pAudioPin stand for the current end of the chain, so the stages have to be added in that
 * order. Preroll and Run both wait in PollOnce loops, which end through m_bDone and m_bFailed, set
 * by OnGraphEvent or by a cancel. Run tears the graph down at its end.
 */
#include "Win32/Sb/Media/ClipSaveHelper.h"

#include <cmath>

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ModalPump.h"
#include "Win32/Utils/QORGraphControl.h"
#include "Win32/Sb/Document/DocumentMessages.h"

using com::ComPtr;
using namespace DShowUtils;

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
constexpr DWORD kPollMilliseconds = 100;

// The two spellings of the code are different GUIDs, so both have to be compared.
bool IsDv(REFGUID subtype) { return subtype == MEDIASUBTYPE_DVSD || subtype == MEDIASUBTYPE_dvsd; }

// The main window's active view, or null.
HWND ActiveViewWindow()
{
    // A missing main window, or one that is no frame window, gives null here; Run then sends no
    // progress.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CView* view = frame ? frame->GetActiveView() : nullptr;
    return view ? view->GetSafeHwnd() : nullptr;
}

} // namespace

ClipSaveHelper::ClipSaveHelper() = default;

ClipSaveHelper::~ClipSaveHelper()
{
    // Made from the graph, so it goes before the base class's destructor runs.
    delete m_pControl;
    m_pSeeking.Reset();
}

// A start of 5 s (50000000) gives 2 s (20000000); a start of 2 s gives 0, never a negative time.
LONGLONG ClipSaveHelper::PrerollPosition(LONGLONG start) { return start >= kPrerollLength ? start - kPrerollLength : 0; }

bool ClipSaveHelper::OpenSource(const std::u16string& source)
{
    // A source without a video pin is refused; sound is optional.
    return SUCCEEDED(Create(source.c_str(), 0, 0, FALSE, FALSE, FALSE)) && m_pVideoPin;
}

INT ClipSaveHelper::BuildGraph(LPCSTR source, LONGLONG start, LONGLONG stop, LPCSTR target)
{
    m_rtStart = start;
    m_rtStop = stop;
    if (start == 0 && stop == 0)
        return 0;
    if (!source || !target)
        return 0;
    const std::u16string wideSource = com::PathToWide(source);
    const std::u16string wideTarget = com::PathToWide(target);
    if (wideSource.empty() || wideTarget.empty() || !IsPathWritable(target))
        return 0;
    if (!OpenSource(wideSource))
        return 0;
    // A range that starts past the end has nothing to copy. The graph has
    // no renderer yet to answer for it: the splitter's pin does.
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    // When the duration cannot be read the build goes on.
    if (SUCCEEDED(seeking.QueryFrom(m_pSourceVideoPin.Get(), IID_IMediaSeeking)) &&
        SUCCEEDED(seeking->GetDuration(&duration)) && start >= duration)
        return 0;
    // Let go now, because the graph this pin belongs to may be released after the pre-roll.
    seeking.Reset();
    if (FAILED(Preroll()))
        return 0;
    // The pre-roll left its own filters connected to the pins, so the copy starts from a newly
    // opened source. m_rtStart already holds the key frame by now.
    if (m_bPreroll) {
        ReleaseGraph();
        if (!OpenSource(wideSource))
            return 0;
    }
    HRESULT hr = AddMediaPlacer();
    // This failure code is not zero, so callers have to compare the result with 1 rather than test
    // it for truth.
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> mux;
    if (FAILED(AddAviMux(mux.Receive())))
        return 0;
    ComPtr<IBaseFilter> writer;
    ComPtr<IFileSinkFilter> sink;
    hr = AddFilterByClsid(m_pGraph.Get(), CLSID_FileWriter, "File Writer", writer.Receive());
    if (SUCCEEDED(hr))
        hr = sink.QueryFrom(writer.Get(), IID_IFileSinkFilter);
    if (SUCCEEDED(hr))
        hr = sink->SetFileName(wideTarget.c_str(), nullptr);
    if (SUCCEEDED(hr))
        hr = ConnectFilters(m_pGraph.Get(), mux.Get(), writer.Get(), TRUE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add the file writer", hr);
        return 0;
    }
    m_pSeeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking);
    DumpGraph(m_pGraph.Get(), 1);
    delete m_pControl;
    m_pControl = new QORGraphControl(m_pGraph.Get());
    m_bBuilt = TRUE;
    return 1;
}

HRESULT ClipSaveHelper::AddMediaPlacer()
{
    ComPtr<IBaseFilter> placer;
    HRESULT hr = AddFilterByClsid(m_pGraph.Get(), CLSID_MediaPlacer, "MediaPlacer", placer.Receive());
    if (FAILED(hr))
        return hr;
    // Holds references to the two pin members, so the assignment at the end of the loop moves the
    // members themselves to the range filter's outputs and the next stage connects behind it.
    struct Path {
        ComPtr<IPin>& pin;
        const char16_t* input;
        const char16_t* output;
    } const paths[] = {{m_pVideoPin, u"Video Input", u"Video Output"}, {m_pAudioPin, u"Audio Input", u"Audio Output"}};
    for (const Path& path : paths) {
        if (!path.pin)
            continue;
        ComPtr<IPin> input, output;
        hr = FindPinByName(placer.Get(), path.input, input.Receive());
        // A direct connection inserts no other filter, so no decoder can slip in between.
        if (SUCCEEDED(hr))
            hr = m_pGraph->ConnectDirect(path.pin.Get(), input.Get(), nullptr);
        if (SUCCEEDED(hr))
            hr = FindPinByName(placer.Get(), path.output, output.Receive());
        if (FAILED(hr))
            return hr;
        path.pin = output;
    }
    ComPtr<IMediaPlacer> range;
    if (SUCCEEDED(range.QueryFrom(placer.Get(), IID_IMediaPlacer))) {
        // The filter takes seconds: 25000000 units become 2.5.
        range->ClearRange();
        range->SetRange(0, 0, static_cast<double>(m_rtStart) / kUnitsPerSecond,
                        static_cast<double>(m_rtStop) / kUnitsPerSecond);
    }
    return S_OK;
}

HRESULT ClipSaveHelper::AddAviMux(IBaseFilter** mux)
{
    HRESULT hr = AddFilterByClsid(m_pGraph.Get(), CLSID_AviDest, "Avi Mux", mux);
    if (FAILED(hr))
        return hr;
    // The compatibility index is requested for DV video only. This setting and the interleaving
    // are optional: a multiplexer without the interface keeps its defaults.
    ComPtr<IConfigAviMux> config;
    if (SUCCEEDED(config.QueryFrom(*mux, IID_IConfigAviMux)))
        config->SetOutputCompatibilityIndex(IsDv(m_VideoSubtype) ? TRUE : FALSE);
    ComPtr<IConfigInterleaving> interleaving;
    if (SUCCEEDED(interleaving.QueryFrom(*mux, IID_IConfigInterleaving)))
        interleaving->put_Mode(INTERLEAVE_FULL);
    hr = ConnectPinToFilter(m_pGraph.Get(), m_pVideoPin.Get(), *mux, TRUE);
    if (FAILED(hr))
        return hr;
    // A source without sound copies only its video.
    return m_pAudioPin ? ConnectPinToFilter(m_pGraph.Get(), m_pAudioPin.Get(), *mux, TRUE) : S_OK;
}

bool ClipSaveHelper::PollOnce()
{
    Sleep(kPollMilliseconds);
    const int pumped = PumpModalMessages(GetMainWindowCloseState().hWnd, TRUE);
    // Both flags are set because Run ignores the return value and looks only at them.
    if (pumped == kPumpCancel || pumped == kPumpAbort) {
        m_bDone = TRUE;
        m_bFailed = TRUE;
        return false;
    }
    ProcessEvents();
    return true;
}

HRESULT ClipSaveHelper::Preroll()
{
    AM_MEDIA_TYPE* type = nullptr;
    // No pre-roll is needed at the very beginning, or when each frame stands alone. A type that
    // cannot be read is treated the same way, and the start stays as given.
    if (m_rtStart == 0 || FAILED(GetFirstMediaType(m_pSourceVideoPin.Get(), &type)) || !type)
        return S_OK;
    const bool temporal = type->bTemporalCompression != FALSE;
    DeleteMediaType(type);
    if (!temporal)
        return S_OK;
    m_bPreroll = TRUE;

    const LONGLONG start = m_rtStart;
    // AddMediaPlacer takes its range from m_rtStart. With the real start the filter would hold
    // back the earlier frames, and the key frame looked for is among them; so the range opens at 0
    // for this call and the start is put back after it.
    m_rtStart = 0;
    HRESULT hr = AddMediaPlacer();
    m_rtStart = start;
    ComPtr<IBaseFilter> sewer;
    ComPtr<IKLSewer> times;
    if (SUCCEEDED(hr))
        hr = AddFilterByClsid(m_pGraph.Get(), CLSID_Sewer, "Sewer", sewer.Receive());
    if (SUCCEEDED(hr))
        hr = ConnectPinToFilter(m_pGraph.Get(), m_pVideoPin.Get(), sewer.Get(), TRUE);
    if (SUCCEEDED(hr))
        hr = times.QueryFrom(sewer.Get(), IID_IKLSewer);
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(hr))
        hr = seeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking);
    if (SUCCEEDED(hr))
        hr = control.QueryFrom(m_pGraph.Get(), IID_IMediaControl);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to build the pre-roll", hr);
        return hr;
    }
    // The 64-bit start travels as two halves, low one first: 600 s is 6000000000, which gives
    // 1705032704 and 1. It has to be set before the graph runs.
    times->Set(static_cast<int>(start & 0xFFFFFFFF), static_cast<int>(start >> 32));
    LONGLONG from = PrerollPosition(start), to = start;
    CString trace;
    trace.Format("ClipSaveHelper pre-roll from %lld\r\n", static_cast<long long>(from));
    LogDebugString(4, trace);
    seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to, AM_SEEKING_AbsolutePositioning);
    control->Run();

    // The copy ends too when the range lies past the end or the graph
    // fails: either ends the stream before the start is reached.
    m_bDone = FALSE;
    m_bFailed = FALSE;
    bool reached = false;
    while (!reached && !m_bDone && !m_bFailed && PollOnce()) {
        LONGLONG position = 0;
        reached = SUCCEEDED(seeking->GetCurrentPosition(&position)) && position > start;
    }
    // Only a failure or a cancel spoils the result; a stream that ended early is still asked for
    // its times.
    const bool usable = !m_bFailed;
    m_bDone = FALSE;
    m_bFailed = FALSE;
    REFERENCE_TIME keyFrame = 0, last = 0;
    hr = times->GetTimes(&keyFrame, &last);
    RemoveDecoders();
    if (!usable || FAILED(hr))
        return E_FAIL;
    // The copy begins at the key frame while the stop stays. With a start of 5 s and a key frame
    // at 4.2 s, the copy is 0.8 s longer than requested.
    m_rtStart = keyFrame;
    return S_OK;
}

HRESULT ClipSaveHelper::Run()
{
    if (!m_bBuilt || !m_pControl)
        return E_FAIL;
    ComPtr<IMediaPosition> position;
    position.QueryFrom(m_pGraph.Get(), IID_IMediaPosition);
    if (position)
        position->put_CurrentPosition(0);
    m_bDone = FALSE;
    m_bFailed = FALSE;
    m_pControl->Run();
    // Measured from the start the pre-roll may have moved, so the percentage refers to what is
    // really copied: 1 s of 4 s is 25.
    const double duration = static_cast<double>(m_rtStop - m_rtStart) / kUnitsPerSecond;
    while (!m_bDone && !m_bFailed) {
        REFTIME seconds = 0;
        HWND view = ActiveViewWindow();
        if (view && position && SUCCEEDED(position->get_CurrentPosition(&seconds))) {
            // An empty range is done as soon as it starts.
            const int percent = duration > 0 ? static_cast<int>(std::floor(seconds / duration * 100)) : 100;
            SendMessageA(view, DocumentMessage::kClipProgress, static_cast<WPARAM>(percent), 0);
        }
        PollOnce();
    }
    // Done after success and failure alike. It deletes m_pControl, so a second Run returns E_FAIL;
    // m_bFailed survives for the result below.
    TearDown();
    return m_bFailed ? E_FAIL : S_OK;
}

// Stops the graph first, then drops the control and the seeking interface before the graph itself.
// Returns the result of the stop, or E_FAIL when there is nothing to tear down.
HRESULT ClipSaveHelper::TearDown()
{
    if (!m_pControl)
        return E_FAIL;
    HRESULT hr = m_pControl->Stop();
    delete m_pControl;
    m_pControl = nullptr;
    m_pSeeking.Reset();
    ReleaseGraph();
    return hr;
}

HRESULT ClipSaveHelper::RenderPin(IPin* pin) { return m_pGraph ? m_pGraph->Render(pin) : E_FAIL; }

HRESULT ClipSaveHelper::OnGraphEvent(LONG code, LONG_PTR param1, LONG_PTR)
{
    switch (code) {
    case EC_COMPLETE:
        // Leaves m_bFailed alone, so an earlier failure is not turned into success.
        m_bDone = TRUE;
        break;
    case EC_USERABORT:
    case EC_ERRORABORT:
    case EC_STREAM_ERROR_STOPPED:
    case EC_NEED_RESTART:
        // Ends either wait loop as failed; Run then returns E_FAIL, and a pre-roll makes
        // BuildGraph return 0.
        m_bDone = TRUE;
        m_bFailed = TRUE;
        ShowAMErrorText(static_cast<HRESULT>(param1));
        break;
    default:
        break;
    }
    return 0;
}
