/*
 * Plays a film, or the part between an in and an out point, in a DirectShow graph inside a
 * rectangle of a parent window, and rebuilds that graph for a scene scan or a time warp.
 * SetupPlayer comes first, as the other calls need its graph. While a graph is built, m_pVideoPin
 * moves on to the output that is to be connected next, so decoder, helper and renderer must be
 * added in that order. Times are stored in units of 100 ns, while seeks and position getters use
 * milliseconds. OnGraphEvent turns the end of the film into a loop, a pause or a stop.
 */
#include "Win32/Sb/Preview/AMPlayControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "Filters/Common/PluginClasses.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/SceneDetectHelper.h"
#include "Win32/Sb/Media/TimeWarpHelper.h"
#include "Win32/Utils/DShowUtils.h"
#include "Win32/Utils/DvFrameSize.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/QORGraphControl.h"

using com::ComPtr;
using namespace DShowUtils;

namespace {

// DirectShow counts time in units of 100 ns. A frame at 25 frames per second lasts 400000 units,
// which is 40 ms.
constexpr LONGLONG kUnitsPerMillisecond = 10000;
constexpr double kUnitsPerSecond = 10000000.0;
// Where the video window waits, hidden, until it is placed.
constexpr LONG kParkedPosition = 5000;
// The size the scaler gives MPEG-2 video for the scan.
constexpr int kScanWidth = 320;
constexpr int kScanHeight = 240;
constexpr int kDvHeightWithoutFormat = 480;

// The four-character code is part of the GUID, so its upper and lower case spellings are two
// different subtypes and both have to be compared.
bool IsDv(REFGUID subtype) { return subtype == MEDIASUBTYPE_DVSD || subtype == MEDIASUBTYPE_dvsd; }

// The picture height of the pin's first media type; 480 without a video
// format.
LONG FrameHeightOf(IPin* pin)
{
    AM_MEDIA_TYPE* type = nullptr;
    LONG height = kDvHeightWithoutFormat;
    if (FAILED(GetFirstMediaType(pin, &type)) || !type)
        return height;
    // The length is checked before the cast, since a format block may be shorter than its type
    // promises. Heights are negative for pictures stored from the top down, hence the abs.
    if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
        height = std::abs(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biHeight);
    else if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
        height = std::abs(reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader.biHeight);
    // The caller owns the media type; the height has been copied out by now.
    DeleteMediaType(type);
    return height;
}

} // namespace

CAMPlayControl::CAMPlayControl(CWnd* parent, const RECT& video) : m_pParent(parent), m_rcVideo(video)
{
    LogDebugString(4, "Construction CAMPlayControl\r\n");
}

CAMPlayControl::~CAMPlayControl()
{
    LogDebugString(4, "~CAMPlayControl\r\n");
    CleanupAndHide();
    LogDebugString(4, "Destructor finished\r\n");
}

// Quiet mode drops the log entry as well as the message box. The callers still return their
// failure, so nothing else tells a quiet caller what went wrong.
void CAMPlayControl::ReportFailure(const char* what, UINT message, HRESULT hr) const
{
    if (m_bQuiet)
        return;
    LOG_DSHOW_ERROR(what, hr);
    ShowDirectShowError(message, hr);
}

BOOL CAMPlayControl::IsMpeg2() const { return m_VideoSubtype == MEDIASUBTYPE_MPEG2_VIDEO; }

// Stops the graph first and deletes the control before the graph it was made from. The scene
// detector and the time warp helper are left to SetupPlayer and CleanupAndHide.
void CAMPlayControl::ReleasePlayerGraph()
{
    if (m_pControl)
        m_pControl->Stop();
    delete m_pControl;
    m_pControl = nullptr;
    ReleaseGraph();
    m_nPlayState = kStopped;
}

// Opens the file and builds one of three graphs: full screen goes before the scene scan, and the
// scan before normal play in the window. The times in, out and frame are in units of 100 ns; in
// and out both 0 mean the whole film. If a build fails, the graph is released before FALSE is
// returned.
BOOL CAMPlayControl::SetupPlayer(LPCSTR path, LONGLONG in, LONGLONG out, LONGLONG frame, BOOL fullScreen,
                                 BOOL stretch, BOOL drawMode, BOOL quiet, BOOL sceneScan)
{
    CWaitCursor wait;
    DbgLog((LOG_TRACE, 4, "CAMPlayControl::SetupPlayer (%s) (%llx, %llx)", path ? path : "",
            static_cast<unsigned long long>(in), static_cast<unsigned long long>(out)));
    // Set before anything can fail, because ReportFailure looks at it.
    m_bQuiet = quiet;
    m_rtIn = in;
    m_rtOut = out;
    m_rtFrame = frame;
    m_bFullScreenMode = fullScreen;
    m_bStretch = stretch;
    if (m_pControl)
        ReleasePlayerGraph();
    // The helpers belong to the previous film. One left over would make GetPosition and
    // OnGraphEvent take the new film for a scan or a time warp.
    delete m_pSceneDetect;
    m_pSceneDetect = nullptr;
    delete m_pTimeWarp;
    m_pTimeWarp = nullptr;

    std::u16string wide;
    try {
        wide = com::PathToWide(path ? path : "");
    } catch (const std::bad_alloc&) {
        if (!quiet) {
            CString text;
            FormatResourceMessage(kStringOutOfMemory, nullptr, text);
            ShowFormattedMessage(kStringCannotPlay, text);
        }
        return FALSE;
    }
    // A file that cannot be opened fails the load, quiet or not: the quiet
    // flag only keeps the message box away.
    HRESULT hr = Create(wide.c_str(), 0, 0, drawMode, FALSE, sceneScan);
    if (FAILED(hr)) {
        ReportFailure("Unable to open the file", kStringCannotPlay, hr);
        ReleasePlayerGraph();
        return FALSE;
    }
    delete m_pControl;
    m_pControl = new QORGraphControl(m_pGraph.Get());

    BOOL result = FALSE;
    if (fullScreen) {
        EnterFullScreenMode();
        result = SetInOutPoints();
    } else if (sceneScan) {
        result = RebuildGraph(TRUE);
    } else {
        result = FALSE;
        RenderAudio(TRUE);
        // Starts as a failure, so a film without a video pin ends in the first error branch and is
        // never handed to Render.
        hr = E_FAIL;
        if (m_pVideoPin) {
            if (IsDv(m_VideoSubtype)) {
                const SIZE area{m_rcVideo.right - m_rcVideo.left, m_rcVideo.bottom - m_rcVideo.top};
                hr = AddDvDecoder(FALSE, 0, &area);
            } else {
                hr = AddVideoDecoder(drawMode, TRUE);
            }
        }
        if (FAILED(hr)) {
            ReportFailure("Unable to add decompressor", kStringCannotPlay, hr);
        } else if (FAILED(hr = m_pGraph->Render(m_pVideoPin.Get()))) {
            ReportFailure("Unable to render video", kStringCannotPlay, hr);
        } else {
            // The window is hidden and given its owner first, then placed, and only then is the
            // picture fitted into it.
            PrepareVideoWindow();
            ApplyVideoWindow();
            PositionVideo();
            result = SetInOutPoints();
        }
    }
    if (!result)
        ReleasePlayerGraph();
    return result;
}

// Returns nothing on purpose: a film whose sound cannot be rendered still plays its picture. With
// showErrors off the failure goes to the log alone.
void CAMPlayControl::RenderAudio(BOOL showErrors)
{
    if (!m_pAudioPin)
        return;
    AddAudioDecoder();
    HRESULT hr = m_pGraph->Render(m_pAudioPin.Get());
    if (FAILED(hr)) {
        if (showErrors)
            ReportFailure("Unable to render audio", kStringCannotPlaySound, hr);
        else
            LOG_DSHOW_ERROR("Unable to render audio", hr);
    }
}

// Ends the sound in the Sewer filter, so no sound renderer is needed. A film without sound gives
// S_OK, so the callers do not take it for an error.
HRESULT CAMPlayControl::SinkAudio()
{
    if (!m_pAudioPin)
        return S_OK;
    AddAudioDecoder();
    ComPtr<IBaseFilter> sewer;
    HRESULT hr = AddFilterByClsid(m_pGraph.Get(), CLSID_Sewer, "Sewer", sewer.Receive());
    if (SUCCEEDED(hr))
        hr = ConnectPinToFilter(m_pGraph.Get(), m_pAudioPin.Get(), sewer.Get(), FALSE);
    if (FAILED(hr))
        LOG_DSHOW_ERROR("Unable to connect the sound to the sewer", hr);
    return hr;
}

// Without a clock the graph does not wait for presentation times and runs as fast as its filters
// allow, which suits writing a file. The system clock brings back normal speed.
HRESULT CAMPlayControl::SetReferenceClock(BOOL systemClock)
{
    ComPtr<IMediaFilter> filter;
    HRESULT hr = filter.QueryFrom(m_pGraph.Get(), IID_IMediaFilter);
    if (FAILED(hr))
        return hr;
    if (!systemClock)
        return filter->SetSyncSource(nullptr);
    ComPtr<IReferenceClock> clock;
    hr = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, clock.ReceiveVoid());
    return SUCCEEDED(hr) ? filter->SetSyncSource(clock.Get()) : hr;
}

// Puts the DV decoder behind the video pin and moves m_pVideoPin to its output. With fixed set,
// the resolution is used as given and displaySize may be null; otherwise it is chosen from the
// display size and the frame height. On failure the decoder is taken out again and m_pVideoPin
// stays where it was.
HRESULT CAMPlayControl::AddDvDecoder(BOOL fixed, int resolution, const SIZE* displaySize)
{
    if (!m_pVideoPin)
        return E_POINTER;
    if (!fixed) {
        resolution = FindDvFrameSizeId(displaySize, FrameHeightOf(m_pVideoPin.Get()), FALSE);
        // Never quarter or DC resolution: they look too poor to preview.
        if (resolution > DVRESOLUTION_HALF)
            resolution = DVRESOLUTION_HALF;
    }
    HRESULT hr = AddFilterByClsid(m_pGraph.Get(), CLSID_DVVideoCodec, "DV Decoder", m_pVideoDecoder.Receive());
    if (FAILED(hr))
        return hr;
    // Optional: a decoder without this interface goes on at its own size.
    ComPtr<IIPDVDec> dv;
    if (SUCCEEDED(dv.QueryFrom(m_pVideoDecoder.Get(), IID_IIPDVDec)))
        dv->put_IPDisplay(resolution);
    hr = ConnectPinToFilter(m_pGraph.Get(), m_pVideoPin.Get(), m_pVideoDecoder.Get(), TRUE);
    ComPtr<IPin> output;
    if (SUCCEEDED(hr))
        hr = GetPin(m_pVideoDecoder.Get(), PINDIR_OUTPUT, output.Receive());
    if (FAILED(hr)) {
        m_pGraph->RemoveFilter(m_pVideoDecoder.Get());
        m_pVideoDecoder.Reset();
        return hr;
    }
    m_pVideoPin = output;
    return S_OK;
}

BOOL CAMPlayControl::SetInOutPoints()
{
    // Both 0 means the whole film, so there is nothing to set.
    if (m_rtIn == 0 && m_rtOut == 0)
        return TRUE;
    ComPtr<IMediaSeeking> seeking;
    if (!m_pGraph || FAILED(seeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking)))
        return FALSE;
    LONGLONG in = m_rtIn, out = m_rtOut;
    GUID format = GUID_NULL;
    HRESULT hr = seeking->GetTimeFormat(&format);
    if (SUCCEEDED(hr) && format != TIME_FORMAT_MEDIA_TIME) {
        // Switching the graph to media time is preferred, as the stored points can then be used
        // unchanged.
        if (seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) == S_OK) {
            hr = seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        } else {
            seeking->ConvertTimeFormat(&in, &format, m_rtIn, &TIME_FORMAT_MEDIA_TIME);
            hr = seeking->ConvertTimeFormat(&out, &format, m_rtOut, &TIME_FORMAT_MEDIA_TIME);
        }
    }
    LONGLONG duration = 0;
    hr = seeking->GetDuration(&duration);
    // An out point behind the end is pulled back, in m_rtOut too, so that SeekLast and GetStop
    // agree with the graph: with 12 s asked of a film of 10 s, both become 10 s.
    if (SUCCEEDED(hr) && out > duration) {
        out = duration;
        m_rtOut = duration;
    }
    if (m_pTimeWarp) {
        // The warped stream plays whole.
        m_rtIn = 0;
        m_rtOut = duration;
        return SUCCEEDED(hr);
    }
    hr = seeking->SetPositions(&in, AM_SEEKING_AbsolutePositioning, &out, AM_SEEKING_AbsolutePositioning);
    return SUCCEEDED(hr);
}

// Asks the graph for its real state after a call has failed. If that fails too, the last known
// state stays.
void CAMPlayControl::ReadStateBack()
{
    OAFilterState state = State_Stopped;
    if (!m_pControl || FAILED(m_pControl->GetState(&state)))
        return;
    m_nPlayState = state == State_Running ? kPlaying : state == State_Paused ? kPaused : kStopped;
}

// More than a question: it pauses the graph and then reads the state back. The result of Pause is
// not used, since the state read back decides. SeekTo, SetStartTime and SetStopTime rely on the
// graph being paused afterwards.
BOOL CAMPlayControl::CanPause()
{
    if (!m_pControl)
        return FALSE;
    m_pControl->Pause();
    ReadStateBack();
    return m_nPlayState == kPaused;
}

void CAMPlayControl::Play()
{
    if (!m_pControl)
        return;
    HRESULT hr = m_pControl->Run();
    if (SUCCEEDED(hr)) {
        // This state is what lets GetPosition and OnGraphEvent accept the end of the film.
        m_nPlayState = kPlaying;
        return;
    }
    LOG_DSHOW_ERROR("Unable to play graph", hr);
    ReadStateBack();
}

void CAMPlayControl::Pause()
{
    if (!m_pControl)
        return;
    HRESULT hr = m_pControl->Pause();
    if (SUCCEEDED(hr)) {
        m_nPlayState = kPaused;
    } else {
        LOG_DSHOW_ERROR("Unable to pause graph", hr);
        ReadStateBack();
    }
    // Seeking to the current position settles the picture on the middle of its frame. SeekTo
    // pauses through CanPause and not through this method, so the two do not call each other in a
    // circle.
    if (m_bPauseAtEnd)
        SeekTo(GetPosition());
}

void CAMPlayControl::Stop()
{
    if (!m_pControl)
        return;
    HRESULT hr = m_pControl->Stop();
    if (SUCCEEDED(hr)) {
        m_nPlayState = kStopped;
    } else {
        LOG_DSHOW_ERROR("Unable to stop graph", hr);
        ReadStateBack();
    }
    if (m_pSceneDetect)
        m_pSceneDetect->Stop();
}

void CAMPlayControl::SeekFirst() { SeekTo(static_cast<INT>(m_rtIn / kUnitsPerMillisecond)); }

// Asks for the out point itself; SeekTo turns that into the last frame that starts before it.
void CAMPlayControl::SeekLast()
{
    if (m_rtFrame && m_rtOut)
        SeekTo(static_cast<INT>(m_rtOut / kUnitsPerMillisecond));
}

void CAMPlayControl::SeekNext()
{
    // At 40 ms a frame, the middle of frame 3 is 140 ms. One frame on is 180 ms, which SeekTo
    // takes as frame 4.
    if (m_rtFrame && m_rtOut)
        SeekTo(static_cast<INT>(GetPosition() + m_rtFrame / kUnitsPerMillisecond));
}

void CAMPlayControl::SeekPrevious()
{
    if (!m_rtFrame || !m_rtOut)
        return;
    // The number of the frame being shown, rounded down: 140 ms at 40 ms a frame gives 3, so the
    // seek goes to 80 ms, the start of frame 2. Below frame 1 it asks for 0, which SeekTo raises
    // to the in point.
    const LONGLONG n = static_cast<LONGLONG>(GetPosition()) * kUnitsPerMillisecond / m_rtFrame;
    if (n < 1)
        SeekTo(0);
    else
        SeekTo(static_cast<INT>((n - 1) * m_rtFrame / kUnitsPerMillisecond));
}

// Shows the frame nearest to the given time and leaves the graph paused. It does nothing while the
// frame length or the out point is 0.
void CAMPlayControl::SeekTo(INT milliseconds)
{
    DbgLog((LOG_TRACE, 4, "CAMPlayControl::SeekTo %d", milliseconds));
    if (!m_rtFrame || !m_rtOut)
        return;
    const INT first = static_cast<INT>(m_rtIn / kUnitsPerMillisecond);
    const INT last = static_cast<INT>(m_rtOut / kUnitsPerMillisecond);
    // When the player is not to pause at the end, just a return to the in point is let through.
    if (!m_bPauseAtEnd && milliseconds != first)
        return;
    // std::clamp requires first <= last, so the in point must not lie behind the out point.
    milliseconds = std::clamp(milliseconds, first, last);
    if (!m_pGraph || !CanPause())
        return;
    ComPtr<IMediaPosition> position;
    if (FAILED(position.QueryFrom(m_pGraph.Get(), IID_IMediaPosition)))
        return;
    // The middle of the nearest frame, so the frame shown is exact. A time
    // halfway between two frame starts (the middle of a frame, which is
    // where the seeks leave the position) keeps the earlier one, so a pause
    // or a step from there lands on the right frame; and the last frame is
    // the one that starts before the out point.
    const double frameMs = static_cast<double>(m_rtFrame) / kUnitsPerMillisecond;
    // With frames of 40 ms, 130 ms gives ceil(2.75) = 3, and 140 ms, the middle of frame 3, gives
    // ceil(3.0) = 3 again.
    LONGLONG n = static_cast<LONGLONG>(std::ceil(milliseconds / frameMs - 0.5));
    // For an out point of 10 s and frames of 40 ms the last number is 99999999 / 400000 = 249. The
    // inner max keeps the upper limit from going below 0.
    n = std::clamp<LONGLONG>(n, 0, std::max<LONGLONG>(0, (m_rtOut - 1) / m_rtFrame));
    double target = n == 0 ? 0.0 : (static_cast<double>(n) + 0.5) * static_cast<double>(m_rtFrame) / kUnitsPerSecond;
    // The last frame may be cut short by the out point, and its middle would then lie behind it.
    target = std::min(target, static_cast<double>(m_rtOut) / kUnitsPerSecond);
    position->put_CurrentPosition(target);
}

// The position comes from whichever part runs the graph: the scene detector in seconds, the time
// warp in units of 100 ns, or the graph itself. Without a source it is 0.
INT CAMPlayControl::GetPosition()
{
    if (m_pSceneDetect)
        return static_cast<INT>(m_pSceneDetect->GetPosition() * 1000);
    if (m_pTimeWarp) {
        LONGLONG position = 0;
        m_pTimeWarp->GetPosition(&position);
        return static_cast<INT>(position / kUnitsPerMillisecond);
    }
    ComPtr<IMediaSeeking> seeking;
    LONGLONG position = 0;
    if (!m_pGraph || FAILED(seeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking)) ||
        FAILED(seeking->GetCurrentPosition(&position)))
        return 0;
    if (m_rtOut && position > m_rtOut) {
        position = m_rtOut;
        // Asking for the position also ends playback at the out point. Once Pause has succeeded
        // the state is kPaused, so the position it asks for in turn does not raise the end again.
        if (m_nPlayState == kPlaying)
            OnGraphEvent(EC_COMPLETE, 0, 0);
    }
    return static_cast<INT>(position / kUnitsPerMillisecond);
}

// The length of the chosen part. It is 0 while both points are 0; GetDuration asks the graph for
// the whole film.
INT CAMPlayControl::GetLength() { return static_cast<INT>((m_rtOut - m_rtIn) / kUnitsPerMillisecond); }

INT CAMPlayControl::GetStart() { return static_cast<INT>(m_rtIn / kUnitsPerMillisecond); }

INT CAMPlayControl::GetStop() { return static_cast<INT>(m_rtOut / kUnitsPerMillisecond); }

INT CAMPlayControl::GetDuration()
{
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (!m_pGraph || FAILED(seeking.QueryFrom(m_pGraph.Get(), IID_IMediaSeeking)) ||
        FAILED(seeking->GetDuration(&duration)))
        return 0;
    return static_cast<INT>(duration / kUnitsPerMillisecond);
}

// The constant is 64 bits wide, so the product is too; in 32 bits it would overflow after about
// 214 seconds.
INT CAMPlayControl::SetStart(INT milliseconds) { return SetStartTime(milliseconds * kUnitsPerMillisecond); }

INT CAMPlayControl::SetStop(INT milliseconds) { return SetStopTime(milliseconds * kUnitsPerMillisecond); }

// Pauses, stores the point, passes it to the graph and shows the new first frame. Returns 0 and
// keeps the old point if there is no graph or it does not pause.
INT CAMPlayControl::SetStartTime(LONGLONG in)
{
    if (!m_pGraph || !CanPause())
        return 0;
    m_rtIn = in;
    const BOOL result = SetInOutPoints();
    SeekFirst();
    return result;
}

INT CAMPlayControl::SetStopTime(LONGLONG out)
{
    if (!m_pGraph || !CanPause())
        return 0;
    m_rtOut = out;
    // Must come before SeekLast, since it may pull m_rtOut back to the end of the film.
    const BOOL result = SetInOutPoints();
    SeekLast();
    return result;
}

// Takes the sound renderer out of the graph, found as the first filter that offers IBasicAudio.
// The graph is stopped first, because pins cannot be disconnected while it runs.
void CAMPlayControl::ReleaseAudio()
{
    Stop();
    ComPtr<IEnumFilters> filters;
    if (!m_pGraph || FAILED(m_pGraph->EnumFilters(filters.Receive())))
        return;
    // Collected first: removing a filter while enumerating upsets the walk.
    ComPtr<IBaseFilter> renderer;
    ComPtr<IBaseFilter> filter;
    while (!renderer && filters->Next(1, filter.Receive(), nullptr) == S_OK) {
        ComPtr<IBasicAudio> audio;
        if (SUCCEEDED(audio.QueryFrom(filter.Get(), IID_IBasicAudio)))
            renderer = filter;
    }
    filters.Reset();
    if (!renderer)
        return;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(renderer->EnumPins(pins.Receive()))) {
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
            ComPtr<IPin> peer;
            if (FAILED(pin->ConnectedTo(peer.Receive())))
                continue;
            // Disconnect frees just the pin it is given, so both ends of the connection need a
            // call.
            m_pGraph->Disconnect(peer.Get());
            m_pGraph->Disconnect(pin.Get());
        }
    }
    m_pGraph->RemoveFilter(renderer.Get());
}

HRESULT CAMPlayControl::OnGraphEvent(LONG code, LONG_PTR, LONG_PTR)
{
    switch (code) {
    case EC_COMPLETE:
        // The end counts once: a player already paused at its end (by
        // GetPosition) ignores the graph's own completion that follows. A
        // scan is run by its detector, not by Play, and ends here too.
        if (m_nPlayState != kPlaying && !m_pSceneDetect)
            break;
        if (m_bLoop) {
            // SeekFirst leaves the graph paused, so Play has to follow. A loop fires FireLoop and
            // not FireEnd.
            SeekFirst();
            Play();
            FireLoop();
            break;
        }
        // A scan or a time warp is finished and stops. A normal player pauses on its last frame,
        // so the picture stays in view.
        if (m_pSceneDetect || m_pTimeWarp) {
            Stop();
        } else {
            Pause();
            SeekLast();
        }
        // Fired last, so whoever is told finds the player already stopped or paused.
        FireEnd();
        break;
    case EC_USERABORT:
    case EC_NEED_RESTART:
    case EC_ERRORABORT:
        Pause();
        break;
    // The window has left full screen by itself; the flags just follow.
    case EC_FULLSCREEN_LOST:
        m_bInFullScreen = FALSE;
        m_bFullScreenMode = FALSE;
        break;
    default:
        break;
    }
    return 0;
}

// Hides the renderer's window before it gets its owner, and parks it without a size, so it does
// not appear at a place of its own choosing before ApplyVideoWindow moves it.
void CAMPlayControl::PrepareVideoWindow()
{
    ComPtr<IVideoWindow> window;
    if (FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)))
        return;
    window->put_Visible(OAFALSE);
    window->put_Owner(reinterpret_cast<OAHWND>(m_pParent ? m_pParent->GetSafeHwnd() : nullptr));
    window->SetWindowPosition(kParkedPosition, kParkedPosition, 0, 0);
    window->put_WindowStyle(kVideoWindowStyle);
}

void CAMPlayControl::ApplyVideoWindow()
{
    ComPtr<IVideoWindow> window;
    if (!m_pGraph || FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)))
        return;
    // The owner is set before the position, since the rectangle is meant in the client coordinates
    // of the parent.
    window->put_Owner(reinterpret_cast<OAHWND>(m_pParent ? m_pParent->GetSafeHwnd() : nullptr));
    window->put_MessageDrain(reinterpret_cast<OAHWND>(m_hMessageDrain));
    window->SetWindowPosition(m_rcVideo.left, m_rcVideo.top, m_rcVideo.right - m_rcVideo.left,
                              m_rcVideo.bottom - m_rcVideo.top);
    PaintBorder(m_rcVideo);
    window->put_WindowStyle(kVideoWindowStyle);
}

void CAMPlayControl::PaintBorder(const RECT& rect)
{
    if (!m_bDrawFilter || !m_pParent || !m_pParent->GetSafeHwnd())
        return;
    CDC* dc = m_pParent->GetDC();
    if (!dc)
        return;
    dc->FillSolidRect(&rect, kBorderColour);
    m_pParent->ReleaseDC(dc);
}

void CAMPlayControl::PositionVideo()
{
    ComPtr<IBasicVideo> video;
    LONG width = 0, height = 0;
    if (!m_pGraph || FAILED(video.QueryFrom(m_pGraph.Get(), IID_IBasicVideo)) ||
        FAILED(video->GetVideoSize(&width, &height)))
        return;
    // The picture already has the size of the window and fills it without scaling.
    if (width == m_rcVideo.right - m_rcVideo.left && height == m_rcVideo.bottom - m_rcVideo.top)
        return;
    // A phone's video turned upright keeps its shape, as a photo does.
    if (VideoQuarterTurns() % 2 != 0)
        FitVideo(width, height, FALSE, FALSE);
    else if (m_bStretch)
        FitVideo(width, height, TRUE);
    else
        CenterVideo(width, height);
}

// Scales the picture to the rectangle. With fill it covers all of it; otherwise it keeps its shape
// and is centred between bars. The caller turns twoFields off for a picture turned upright, whose
// height is real and must not be halved.
void CAMPlayControl::FitVideo(LONG width, LONG height, BOOL fill, BOOL twoFields)
{
    ComPtr<IBasicVideo> video;
    if (!m_pGraph || FAILED(video.QueryFrom(m_pGraph.Get(), IID_IBasicVideo)) || width <= 0 || height <= 0)
        return;
    // Tall frames of two fields show at their field height.
    if (twoFields && height > 288 && width < height)
        height /= 2;
    const LONG areaWidth = m_rcVideo.right - m_rcVideo.left;
    const LONG areaHeight = m_rcVideo.bottom - m_rcVideo.top;
    // Comparing cross products in 64 bits avoids both rounding and overflow. For 640 x 480 in 320
    // x 200 they are 153600 and 128000, so the picture is too tall: its width becomes 640 * 200 /
    // 480 = 266, with 27 pixels free on the left.
    const LONGLONG videoShape = static_cast<LONGLONG>(height) * areaWidth;
    const LONGLONG areaShape = static_cast<LONGLONG>(areaHeight) * width;
    if (fill || videoShape == areaShape) {
        video->SetDestinationPosition(0, 0, areaWidth, areaHeight);
    } else if (videoShape > areaShape) {
        const LONG fitted = static_cast<LONG>(static_cast<LONGLONG>(width) * areaHeight / height);
        video->SetDestinationPosition((areaWidth - fitted) / 2, 0, fitted, areaHeight);
    } else {
        const LONG fitted = static_cast<LONG>(static_cast<LONGLONG>(height) * areaWidth / width);
        video->SetDestinationPosition(0, (areaHeight - fitted) / 2, areaWidth, fitted);
    }
}

// Does not enlarge: 160 x 120 in 320 x 240 is shown at its own size from (80, 60). A picture too
// large in either direction is scaled down by FitVideo.
void CAMPlayControl::CenterVideo(LONG width, LONG height)
{
    const LONG areaWidth = m_rcVideo.right - m_rcVideo.left;
    const LONG areaHeight = m_rcVideo.bottom - m_rcVideo.top;
    if (width > areaWidth || height > areaHeight) {
        FitVideo(width, height, FALSE);
        return;
    }
    ComPtr<IBasicVideo> video;
    if (m_pGraph && SUCCEEDED(video.QueryFrom(m_pGraph.Get(), IID_IBasicVideo)))
        video->SetDestinationPosition((areaWidth - width) / 2, (areaHeight - height) / 2, width, height);
}

void CAMPlayControl::SetVideoVisible(BOOL visible)
{
    ComPtr<IVideoWindow> window;
    if (!m_pGraph || FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)))
        return;
    // Full screen is left first, whether the window is to be shown or hidden.
    if (m_bInFullScreen && SUCCEEDED(window->put_FullScreenMode(OAFALSE)))
        m_bInFullScreen = FALSE;
    const LONG wanted = visible ? OATRUE : OAFALSE;
    LONG current = OAFALSE;
    // The window is touched only if its state differs or cannot be read.
    if (FAILED(window->get_Visible(&current)) || current != wanted)
        window->put_Visible(wanted);
}

BOOL CAMPlayControl::IsVideoVisible()
{
    ComPtr<IVideoWindow> window;
    LONG visible = OAFALSE;
    if (!m_pGraph || FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow)) ||
        FAILED(window->get_Visible(&visible)))
        return FALSE;
    return visible == OATRUE;
}

BOOL CAMPlayControl::SetFullScreen(BOOL fullScreen)
{
    ComPtr<IVideoWindow> window;
    if (!m_pGraph || FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow))) {
        LOG_DSHOW_ERROR("Error finding IVideoWindow", E_NOINTERFACE);
        return FALSE;
    }
    HRESULT hr = window->put_FullScreenMode(fullScreen ? OATRUE : OAFALSE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to put_FullScreenMode", hr);
        return FALSE;
    }
    return TRUE;
}

// Turning the mode on just records the wish. Turning it off while the film fills the screen also
// switches the window back and puts it into its rectangle again.
void CAMPlayControl::SetFullScreenMode(BOOL fullScreen)
{
    m_bFullScreenMode = fullScreen;
    if (fullScreen || !m_bInFullScreen)
        return;
    ComPtr<IVideoWindow> window;
    if (!m_pGraph || FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow))) {
        LOG_DSHOW_ERROR("Unable to get IVideoWindow", E_NOINTERFACE);
    } else {
        HRESULT hr = window->put_FullScreenMode(OAFALSE);
        if (FAILED(hr))
            LOG_DSHOW_ERROR("Unable to switch out of FullScreen mode", hr);
    }
    ApplyVideoWindow();
    PositionVideo();
    m_bInFullScreen = FALSE;
}

// Builds the graph again for the full screen, because the decoder of the small window may work at
// a reduced resolution. It returns no result: m_bInFullScreen is set at the very end, when all
// steps have succeeded.
void CAMPlayControl::EnterFullScreenMode()
{
    if (!m_pGraph || !m_pControl)
        return;
    HRESULT hr = m_pControl->Stop();
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to stop graph", hr);
        return;
    }
    RemoveDecoders();
    RenderAudio(FALSE);
    // Set around this one call, so decoders added later choose their resolution as usual.
    m_bDvFullResolution = TRUE;
    hr = AddVideoDecoder(FALSE, TRUE);
    m_bDvFullResolution = FALSE;
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to add decompressor", hr);
        return;
    }
    hr = m_pVideoPin ? m_pGraph->Render(m_pVideoPin.Get()) : E_POINTER;
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to render video", hr);
        return;
    }
    ComPtr<IVideoWindow> window;
    if (FAILED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow))) {
        LOG_DSHOW_ERROR("Unable to find IVideoWindow", E_NOINTERFACE);
        return;
    }
    window->put_Visible(OAFALSE);
    ApplyVideoWindow();
    hr = window->put_FullScreenMode(OATRUE);
    if (FAILED(hr)) {
        LOG_DSHOW_ERROR("Unable to switch to fullscreen mode", hr);
        return;
    }
    m_bInFullScreen = TRUE;
}

void CAMPlayControl::ReleaseRenderer()
{
    LogDebugString(4, "ReleaseRenderer\r\n");
    ComPtr<IVideoWindow> window;
    if (m_pGraph && SUCCEEDED(window.QueryFrom(m_pGraph.Get(), IID_IVideoWindow))) {
        LogDebugString(4, "put_MessageDrain\r\n");
        // The order matters: messages are cut off first, then the window is hidden, and only then
        // does it lose its owner. A visible window without an owner would show up on the desktop
        // by itself.
        window->put_MessageDrain(0);
        LogDebugString(4, "put_Visible\r\n");
        window->put_Visible(OAFALSE);
        LogDebugString(4, "put_Owner\r\n");
        window->put_Owner(0);
        LogDebugString(4, "Release VideoWindow\r\n");
    }
    LogDebugString(4, "Done ReleaseRenderer\r\n");
}

// With sceneScan it completes the graph SetupPlayer has just created, putting the scene detector
// between decoder and renderer. Without it, it takes the decoders out of an existing graph and
// builds normal play again, with the system clock.
BOOL CAMPlayControl::RebuildGraph(BOOL sceneScan)
{
    delete m_pSceneDetect;
    m_pSceneDetect = nullptr;
    if (!m_pGraph)
        return FALSE;
    if (!sceneScan) {
        Stop();
        SetVideoVisible(FALSE);
        RemoveDecoders();
        SetReferenceClock(TRUE);
    }
    // On failure the detector and the decoders go, but the graph itself stays; releasing it is up
    // to the caller.
    auto fail = [this](const char* message, HRESULT hr) {
        ReportFailure(message, kStringCannotPlay, hr);
        delete m_pSceneDetect;
        m_pSceneDetect = nullptr;
        RemoveDecoders();
        return FALSE;
    };
    HRESULT hr = S_OK;
    if (!sceneScan)
        RenderAudio(TRUE);
    else if (IsMpeg2() && FAILED(hr = SinkAudio()))
        return fail("Unable to render audio", hr);

    if (!m_pVideoPin)
        return fail("Unable to add decompressor", E_POINTER);
    if (IsDv(m_VideoSubtype)) {
        const SIZE area{m_rcVideo.right - m_rcVideo.left, m_rcVideo.bottom - m_rcVideo.top};
        // The scan always takes half resolution, so its input does not depend on the size of the
        // window.
        hr = sceneScan ? AddDvDecoder(TRUE, DVRESOLUTION_HALF, nullptr) : AddDvDecoder(FALSE, 0, &area);
    } else {
        hr = AddVideoDecoder(FALSE, FALSE);
    }
    if (FAILED(hr))
        return fail("Unable to add decompressor", hr);

    if (sceneScan) {
        if (IsMpeg2()) {
            // Without the scaler the scan goes on at the decoder's size.
            ComPtr<IBaseFilter> scaler;
            ComPtr<IPin> scaled;
            if (SUCCEEDED(AddFilterByClsid(m_pGraph.Get(), CLSID_VidScale, "VidScale", scaler.Receive()))) {
                ComPtr<IVidScale> scale;
                if (SUCCEEDED(scale.QueryFrom(scaler.Get(), IID_IVidScale)))
                    scale->SetOutputSize(kScanWidth, kScanHeight, 0);
                // Either the scaler is connected and m_pVideoPin moves to its output, or it is
                // taken out again, so no loose filter is left in the graph.
                if (SUCCEEDED(ConnectPinToFilter(m_pGraph.Get(), m_pVideoPin.Get(), scaler.Get(), FALSE)) &&
                    SUCCEEDED(GetUnconnectedPin(scaler.Get(), PINDIR_OUTPUT, scaled.Receive())))
                    m_pVideoPin = scaled;
                else
                    m_pGraph->RemoveFilter(scaler.Get());
            }
        }
        m_pSceneDetect = new SceneDetectHelper;
        m_pSceneDetect->SetConvertColour(IsMpeg2() ? 0 : 1);
        ComPtr<IPin> detected;
        hr = m_pSceneDetect->Insert(m_pGraph.Get(), m_pVideoPin.Get(), detected.Receive());
        if (FAILED(hr))
            return fail("Unable to insert the scene detector", hr);
        m_pVideoPin = detected;
    }

    hr = m_pGraph->Render(m_pVideoPin.Get());
    if (FAILED(hr))
        return fail("Unable to render video", hr);
    PrepareVideoWindow();
    ApplyVideoWindow();
    PositionVideo();
    // A scan goes over the whole film, so the in and out points are not applied.
    const BOOL result = sceneScan ? TRUE : SetInOutPoints();
    if (result)
        SetVideoVisible(TRUE);
    return result;
}

// Turns the loaded film into a graph that writes a time-warped file and shows a preview of it. The
// times start and stop are in seconds. It needs the graph of an earlier SetupPlayer, and replaces
// its decoders.
BOOL CAMPlayControl::SetupTimeWarpGraph(LPCSTR outputFile, int mode, float speed, float frameRate, int encoderKind,
                                        float start, float stop)
{
    if (!m_pGraph)
        return FALSE;
    SeekTo(static_cast<INT>(start * 1000));
    Stop();
    SetVideoVisible(FALSE);
    RemoveDecoders();
    delete m_pTimeWarp;
    m_pTimeWarp = nullptr;
    // Asked before anything is written: after a failure only a file that was not there before is
    // deleted.
    const bool existed = GetFileAttributesA(outputFile) != INVALID_FILE_ATTRIBUTES;
    auto fail = [&](const char* message, HRESULT hr) {
        ReportFailure(message, kStringCannotPlay, hr);
        delete m_pTimeWarp;
        m_pTimeWarp = nullptr;
        RemoveDecoders();
        // No half-written file is left behind.
        if (!existed)
            DeleteFileA(outputFile);
        return FALSE;
    };
    if (!IsPathWritable(outputFile))
        return fail("Unable to write the output file", E_ACCESSDENIED);
    HRESULT hr = S_OK;
    if (IsMpeg2())
        SinkAudio();
    if (!m_pVideoPin)
        return fail("Unable to add decompressor", E_POINTER);
    // Full resolution, because the decoded picture goes into the output file and not just to the
    // screen.
    hr = IsDv(m_VideoSubtype) ? AddDvDecoder(TRUE, DVRESOLUTION_FULL, nullptr) : AddVideoDecoder(FALSE, FALSE);
    if (FAILED(hr))
        return fail("Unable to add decompressor", hr);

    m_pTimeWarp = new TimeWarpHelper;
    const std::u16string wide = com::Utf8ToWide(outputFile ? outputFile : "");
    ComPtr<IPin> preview;
    hr = m_pTimeWarp->Build(m_pGraph.Get(), m_pVideoPin.Get(), wide.c_str(), start, stop, mode, speed, frameRate,
                            encoderKind, preview.Receive());
    ComPtr<IBaseFilter> renderer;
    if (SUCCEEDED(hr)) {
        // The helper hands back a pin for the preview, which gets a video renderer of its own.
        m_pVideoPin = preview;
        hr = AddFilterByClsid(m_pGraph.Get(), CLSID_VideoRenderer, "Video Renderer", renderer.Receive());
    }
    if (SUCCEEDED(hr))
        hr = ConnectPinToFilter(m_pGraph.Get(), m_pVideoPin.Get(), renderer.Get(), FALSE);
    // Without a clock the file is written as fast as the filters allow, not at playing speed.
    if (SUCCEEDED(hr))
        hr = SetReferenceClock(FALSE);
    if (FAILED(hr))
        return fail("Unable to render video", hr);
    PrepareVideoWindow();
    ApplyVideoWindow();
    PositionVideo();
    SetInOutPoints();
    SetVideoVisible(TRUE);
    return TRUE;
}

void CAMPlayControl::CleanupAndHide()
{
    CWaitCursor wait;
    if (m_pGraph) {
        // Stop also reaches the scene detector, so this has to come before the detector is deleted
        // below. The pointers are cleared, so a second call finds nothing left to delete.
        Stop();
        SetVideoVisible(FALSE);
        Stop();
        delete m_pControl;
        m_pControl = nullptr;
        ReleaseGraph();
    }
    delete m_pSceneDetect;
    m_pSceneDetect = nullptr;
    delete m_pTimeWarp;
    m_pTimeWarp = nullptr;
    m_nPlayState = kStopped;
}
