// The Video Renderer: shows uncompressed video (RGB24, RGB32, UYVY, YUY2)
// in a window of our desktop, drawn through USER and GDI. Each sample is
// presented at its time on the graph's clock (at once without one); while
// paused the renderer shows the frame it was given and holds it, and the
// graph's pause completes once it holds one, so a seek while paused shows
// the new frame. IVideoWindow places the window (owner, message drain,
// position, visibility, style, full screen); IBasicVideo gives the video's
// size and places the picture in the window. In full screen the window is
// a popup over the whole screen, which the desktop host shows as a native
// full-screen window; losing the focus, or a close from the window manager,
// gives the screen back and sends EC_FULLSCREEN_LOST.
//
// The window lives on a thread of its own that runs its message loop, as
// the window of a playing video must repaint and move while the program's
// own thread is busy. Frames are converted to 32-bit rows on the streaming
// thread and drawn by that window thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/DShow/Filters/Renderers/RendererBase.h"
#include "Platform/DShow/Filters/Video/Video.h"
#include "Platform/DShow/Filters/Writing/DibPicture.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Gdi/Gdi.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/User.h"

namespace dshow {
namespace {

constexpr char kWindowClass[] = "VideoRenderer";
// Asks the window thread to draw the newest frame now.
constexpr UINT kPresent = WM_USER + 1;
// Asks the window thread to destroy the window and end.
constexpr UINT kClose = WM_USER + 2;
// Holds no WS_VISIBLE, so the window is created hidden and waits for Pause or the application to
// show it.
constexpr LONG kDefaultStyle = static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);

class VideoRenderer;

std::mutex g_windowsLock;
// Leads the window procedure, which is a plain function and gets just a window handle, to the
// renderer behind it. The map is allocated on first use and not freed, so it is still there for a
// window thread that runs while static objects are destroyed. Callers hold g_windowsLock.
std::map<HWND, VideoRenderer*>& Windows()
{
    static auto* windows = new std::map<HWND, VideoRenderer*>;
    return *windows;
}

LRESULT CALLBACK RendererWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Threads: Render, Preroll and EndOfStream run on the upstream streaming
// thread, which converts the frame and then waits while the window's own
// thread (m_thread, WindowThread) draws it; the state changes, the flushes,
// IVideoWindow, IBasicVideo and IQualProp come on the application's thread,
// the window's messages on the window thread. m_frameLock guards the frame
// (m_frame, m_frameWidth, m_frameHeight, m_scaler), m_holding and m_ended
// (m_frameChanged wakes GetState), the source and target places and
// m_quality; it is let go before the window thread is asked to draw and is
// never held with the filter's state lock. m_startLock hands the window over
// at start, g_windowsLock guards the map of windows to renderers, and
// m_drain is atomic.
class VideoRenderer final : public RendererBase, public IVideoWindow, public IBasicVideo, public IQualProp {
public:
    // Starts the window thread and waits until it has published its window, so the other methods
    // find m_window settled once construction ends. The wait lets go of m_startLock, which the
    // thread needs to publish. If the window could not be created, m_window stays null and the
    // constructor still returns.
    VideoRenderer() : RendererBase(NAME("Video Renderer"), CLSID_VideoRenderer, u"Input")
    {
        std::unique_lock<std::mutex> lock(m_startLock);
        m_thread = std::thread([this] { WindowThread(); });
        m_started.wait(lock, [this] { return m_threadReady; });
    }

    // A window can be destroyed only by the thread that created it, so kClose is sent there; its
    // WM_DESTROY posts the quit message that ends the loop. The join has to come before the
    // members go, because the thread works on this object until it ends.
    ~VideoRenderer() override
    {
        if (m_window != nullptr && IsWindow(m_window))
            SendMessageA(m_window, kClose, 0, 0);
        else
            PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        if (m_thread.joinable())
            m_thread.join();
    }

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        // Each interface is a base with its own table of methods, so the cast picks the pointer
        // that matches the asked identifier.
        if (riid == IID_IVideoWindow)
            return GetInterface(static_cast<IVideoWindow*>(this), object);
        if (riid == IID_IBasicVideo)
            return GetInterface(static_cast<IBasicVideo*>(this), object);
        if (riid == IID_IQualProp)
            return GetInterface(static_cast<IQualProp*>(this), object);
        return RendererBase::NonDelegatingQueryInterface(riid, object);
    }

    // IDispatch of both interfaces: nothing automates them.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        // Zero tells the caller that there is no type information, in line with the E_NOTIMPL
        // answers below.
        CheckPointer(count, E_POINTER);
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override
    {
        // The base's answer stands on failure, in any state but paused, and for an unconnected
        // pin, which has no frame to wait for.
        HRESULT hr = RendererBase::GetState(milliseconds, state);
        if (FAILED(hr) || *state != State_Paused || !m_pin->IsConnected())
            return hr;
        // The pause completes when a frame is held (or the stream ended),
        // waited for at most `milliseconds`.
        std::unique_lock<std::mutex> lock(m_frameLock);
        // Leaving the paused state settles it too, so the wait does not insist on a frame that may
        // no longer come.
        auto settled = [this] { return m_holding || m_ended || m_State != State_Paused; };
        // INFINITE is the largest DWORD; passed to wait_for it would be a finite wait of about
        // 49.7 days.
        if (milliseconds == INFINITE)
            m_frameChanged.wait(lock, settled);
        else
            m_frameChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), settled);
        // Running out of time is a success code, not a failure: the state reads paused, but no
        // frame is held yet. With 0 milliseconds this is a plain poll.
        return settled() ? hr : VFW_S_STATE_INTERMEDIATE;
    }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            // Reset only when leaving the stopped state. A pause out of a run keeps m_holding, so
            // it completes at once with the frame on screen, and the counts go on. The reset comes
            // before the base's Pause, as a frame arriving after that sets m_holding, which a
            // later reset would wipe out.
            if (m_State == State_Stopped) {
                m_holding = false;
                m_ended = false;
                m_quality = Quality{};
            }
        }
        HRESULT hr = RendererBase::Pause();
        // A graph passes through paused on its way from stopped to running, so this is where the
        // window first comes up. SW_SHOWNOACTIVATE leaves the focus where it is, and a window
        // already visible is not touched.
        if (m_autoShow && m_window && !IsWindowVisible(m_window))
            ShowWindow(m_window, SW_SHOWNOACTIVATE);
        return hr;
    }

    // IVideoWindow
    HRESULT STDMETHODCALLTYPE put_Caption(BSTR caption) override
    {
        // The title is stored as UTF-8 through the ANSI call and get_Caption turns it back; a null
        // caption clears it.
        SetWindowTextA(m_window, caption ? win::Utf16ToUtf8(caption).c_str() : "");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Caption(BSTR* caption) override
    {
        CheckPointer(caption, E_POINTER);
        // Room for 255 bytes of UTF-8 and the ending zero; a longer title comes back cut. The
        // caller frees the returned string.
        char text[256] = {};
        GetWindowTextA(m_window, text, sizeof text);
        *caption = SysAllocString(win::Utf8ToUtf16(text).c_str());
        return *caption ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override
    {
        // Styles that make no sense for a video window are refused.
        if (style & static_cast<LONG>(WS_DISABLED | WS_ICONIC | WS_MAXIMIZE | WS_MINIMIZE | WS_HSCROLL | WS_VSCROLL))
            return E_INVALIDARG;
        SetWindowLongA(m_window, GWL_STYLE, style);
        // A changed frame style shows only after SWP_FRAMECHANGED makes the window work out its
        // frame again; the other flags keep place, size and stacking order.
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* style) override
    {
        CheckPointer(style, E_POINTER);
        *style = GetWindowLongA(m_window, GWL_STYLE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG style) override
    {
        SetWindowLongA(m_window, GWL_EXSTYLE, style);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG* style) override
    {
        CheckPointer(style, E_POINTER);
        *style = GetWindowLongA(m_window, GWL_EXSTYLE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AutoShow(LONG autoShow) override
    {
        // Any nonzero value turns it on. The window is neither shown nor hidden here; the next
        // Pause reads the flag.
        m_autoShow = autoShow != OAFALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* autoShow) override
    {
        CheckPointer(autoShow, E_POINTER);
        *autoShow = m_autoShow ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_WindowState(LONG state) override
    {
        ShowWindow(m_window, state);
        return S_OK;
    }
    // Reports visibility alone: a window shown with SW_SHOWNA reads back as SW_SHOW.
    HRESULT STDMETHODCALLTYPE get_WindowState(LONG* state) override
    {
        CheckPointer(state, E_POINTER);
        *state = IsWindowVisible(m_window) ? SW_SHOW : SW_HIDE;
        return S_OK;
    }
    // Accepted without effect, as the renderer draws true-colour video; the getter goes on
    // answering OAFALSE.
    HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG* palette) override
    {
        CheckPointer(palette, E_POINTER);
        *palette = OAFALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) override
    {
        // Stricter than put_AutoShow: only the automation values -1 and 0 are taken, so a C++
        // style 1 is refused.
        if (visible != OATRUE && visible != OAFALSE)
            return E_INVALIDARG;
        ShowWindow(m_window, visible == OATRUE ? SW_SHOWNOACTIVATE : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) override
    {
        CheckPointer(visible, E_POINTER);
        *visible = IsWindowVisible(m_window) ? OATRUE : OAFALSE;
        return S_OK;
    }
    // The member pointer names what changes: left and top move the whole window, while right and
    // bottom stand for its width and height. The getters pass an index instead: 0 left, 1 top, 2
    // width, 3 height.
    HRESULT STDMETHODCALLTYPE put_Left(LONG value) override { return MoveEdge(&RECT::left, value); }
    HRESULT STDMETHODCALLTYPE get_Left(LONG* value) override { return WindowEdge(value, 0); }
    HRESULT STDMETHODCALLTYPE put_Width(LONG value) override { return MoveEdge(&RECT::right, value); }
    HRESULT STDMETHODCALLTYPE get_Width(LONG* value) override { return WindowEdge(value, 2); }
    HRESULT STDMETHODCALLTYPE put_Top(LONG value) override { return MoveEdge(&RECT::top, value); }
    HRESULT STDMETHODCALLTYPE get_Top(LONG* value) override { return WindowEdge(value, 1); }
    HRESULT STDMETHODCALLTYPE put_Height(LONG value) override { return MoveEdge(&RECT::bottom, value); }
    HRESULT STDMETHODCALLTYPE get_Height(LONG* value) override { return WindowEdge(value, 3); }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override
    {
        HWND parent = reinterpret_cast<HWND>(owner);
        // Null is a valid owner and makes the window a top-level one again; any other value must
        // be a live window.
        if (parent != nullptr && !IsWindow(parent))
            return E_INVALIDARG;
        // Kept apart from the window's real parent, because full screen takes the parent away and
        // needs this to give it back. The style is left alone: a caller that wants a child window
        // sets WS_CHILD through put_WindowStyle.
        m_owner = parent;
        SetParent(m_window, parent);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* owner) override
    {
        CheckPointer(owner, E_POINTER);
        *owner = reinterpret_cast<OAHWND>(m_owner);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override
    {
        // Null turns forwarding off. The window thread reads this for each input message while the
        // application may be changing it, hence the atomic.
        m_drain = reinterpret_cast<HWND>(drain);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* drain) override
    {
        CheckPointer(drain, E_POINTER);
        *drain = reinterpret_cast<OAHWND>(m_drain.load());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BorderColor(LONG* color) override
    {
        CheckPointer(color, E_POINTER);
        *color = static_cast<LONG>(m_border);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_BorderColor(LONG color) override
    {
        // Paint fills the client area with this colour before it draws the picture, so it shows
        // wherever the destination leaves room.
        m_border = static_cast<COLORREF>(color);
        Repaint();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* fullScreen) override
    {
        CheckPointer(fullScreen, E_POINTER);
        *fullScreen = m_fullScreen ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG fullScreen) override
    {
        const bool on = fullScreen != OAFALSE;
        // A repeated request must stop here: entering twice would overwrite the remembered style
        // and place with those of the full screen.
        if (on == m_fullScreen)
            return S_OK;
        if (on) {
            // Remembers where the window was, and covers the screen.
            m_restoreStyle = GetWindowLongA(m_window, GWL_STYLE);
            RECT rect{};
            GetWindowRect(m_window, &rect);
            // GetWindowRect answers in screen coordinates, but a child is placed in its parent's.
            // With the owner's client area at 100,80 on the screen, a window at 110,100 is
            // remembered as 10,20, ready for SetWindowPos on the way back.
            if (m_owner)
                MapWindowPoints(nullptr, m_owner, reinterpret_cast<LPPOINT>(&rect), 2);
            m_restoreRect = rect;
            // Taken from its owner first, as a child window is clipped to its parent and placed in
            // its coordinates, so it could not cover the screen.
            SetParent(m_window, nullptr);
            SetWindowLongA(m_window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
            SetWindowPos(m_window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         SWP_SHOWWINDOW | SWP_FRAMECHANGED);
            // Without a desktop host the topmost popup alone covers the screen.
            if (win::user::DesktopHost* host = win::user::GetDesktopHost())
                host->SetWindowFullScreen(m_window, true);
            // The keyboard comes here, and on to the drain, while it fills
            // the screen.
            SetForegroundWindow(m_window);
        } else {
            // Undoes the steps above, starting with the host's native full-screen window.
            if (win::user::DesktopHost* host = win::user::GetDesktopHost())
                host->SetWindowFullScreen(m_window, false);
            // The style goes back before the owner, so that a remembered WS_CHILD is in place when
            // SetParent runs. The position comes last because m_restoreRect is in the owner's
            // coordinates.
            SetWindowLongA(m_window, GWL_STYLE, m_restoreStyle);
            SetParent(m_window, m_owner);
            // Without an owner HWND_NOTOPMOST takes back the topmost place that full screen gave;
            // otherwise the window would stay above the others.
            SetWindowPos(m_window, m_owner ? HWND_TOP : HWND_NOTOPMOST, m_restoreRect.left, m_restoreRect.top,
                         m_restoreRect.right - m_restoreRect.left, m_restoreRect.bottom - m_restoreRect.top,
                         SWP_FRAMECHANGED);
        }
        // Set after the switch, so that an activation message arriving while the window is
        // entering full screen finds the flag still false and LoseFullScreen does nothing.
        m_fullScreen = on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG focus) override
    {
        // Raises the window in either case; with focus 0 it comes to the top without being
        // activated.
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (focus ? 0 : SWP_NOACTIVATE));
        return S_OK;
    }
    // Posts the three messages it passes on, so the caller does not wait for the window thread,
    // and drops the others with S_OK.
    HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND, LONG message, LONG_PTR wParam, LONG_PTR lParam) override
    {
        // The owner's palette and display changes reach the window.
        if (message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE || message == WM_PALETTECHANGED)
            PostMessageA(m_window, static_cast<UINT>(message), static_cast<WPARAM>(wParam), lParam);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override
    {
        // Zero is allowed for a window, unlike for the source and destination places, where
        // SetPlace refuses it.
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        SetWindowPos(m_window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        CheckPointer(left, E_POINTER);
        CheckPointer(top, E_POINTER);
        CheckPointer(width, E_POINTER);
        CheckPointer(height, E_POINTER);
        // In the same coordinates that SetWindowPosition takes, so writing back what was read
        // leaves the window in place.
        const RECT rect = WindowRect();
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG* width, LONG* height) override
    {
        // The video's own size counts as the smallest ideal one, so this needs a connected pin.
        return GetVideoSize(width, height);
    }
    HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG* width, LONG* height) override
    {
        CheckPointer(width, E_POINTER);
        CheckPointer(height, E_POINTER);
        *width = GetSystemMetrics(SM_CXSCREEN);
        *height = GetSystemMetrics(SM_CYSCREEN);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return GetWindowPosition(left, top, width, height);
    }
    HRESULT STDMETHODCALLTYPE HideCursor(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG* hidden) override
    {
        CheckPointer(hidden, E_POINTER);
        *hidden = OAFALSE;
        return S_OK;
    }

    // IQualProp: every frame is drawn, late or not.
    HRESULT STDMETHODCALLTYPE get_FramesDroppedInRenderer(int* frames) override
    {
        CheckPointer(frames, E_POINTER);
        *frames = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FramesDrawn(int* frames) override
    {
        CheckPointer(frames, E_POINTER);
        std::lock_guard<std::mutex> guard(m_frameLock);
        *frames = m_quality.drawn;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AvgFrameRate(int* hundredthsPerSecond) override
    {
        CheckPointer(hundredthsPerSecond, E_POINTER);
        std::lock_guard<std::mutex> guard(m_frameLock);
        // Frames are counted by the gaps between them: 31 frames whose first and last start times
        // lie 10,000,000 units (one second) apart give 30 * 100 / 1 = 3000, that is 30 frames a
        // second. A single frame, or frames without a time span, give 0.
        const double seconds = static_cast<double>(m_quality.lastStart - m_quality.firstStart) / UNITS;
        *hundredthsPerSecond = m_quality.drawn > 1 && seconds > 0 ? static_cast<int>((m_quality.drawn - 1) * 100 / seconds) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Jitter(int* milliseconds) override
    {
        CheckPointer(milliseconds, E_POINTER);
        *milliseconds = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AvgSyncOffset(int* milliseconds) override
    {
        CheckPointer(milliseconds, E_POINTER);
        // Offsets are summed in units of 100 ns, 10000 to the millisecond: two frames late by
        // 20000 and 60000 average 40000, so 4 ms. Early frames count as negative.
        std::lock_guard<std::mutex> guard(m_frameLock);
        *milliseconds = m_quality.timed ? static_cast<int>(m_quality.offsetSum / m_quality.timed / 10000) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DevSyncOffset(int* milliseconds) override
    {
        CheckPointer(milliseconds, E_POINTER);
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (m_quality.timed == 0) {
            *milliseconds = 0;
            return S_OK;
        }
        // The standard deviation from running sums, so no list of frames is needed. For offsets of
        // 20000 and 60000 the mean is 40000, the mean square 2,000,000,000, the variance
        // 400,000,000 and the result 20000, or 2 ms.
        const double mean = m_quality.offsetSum / m_quality.timed;
        // Rounding can leave a tiny negative number when the offsets are nearly equal, and its
        // square root would not be a number.
        const double variance = std::max(0.0, m_quality.offsetSquares / m_quality.timed - mean * mean);
        *milliseconds = static_cast<int>(std::sqrt(variance) / 10000);
        return S_OK;
    }

    // IBasicVideo
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* time) override
    {
        CheckPointer(time, E_POINTER);
        // Taken from the connected media type, not measured: a frame time of 400000 units gives
        // 0.04 seconds.
        if (!m_pin->IsConnected())
            return VFW_E_NOT_CONNECTED;
        *time = static_cast<double>(VideoInfoOf(m_pin->CurrentMediaType()).AvgTimePerFrame) / UNITS;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BitRate(LONG* rate) override
    {
        CheckPointer(rate, E_POINTER);
        if (!m_pin->IsConnected())
            return VFW_E_NOT_CONNECTED;
        *rate = static_cast<LONG>(VideoInfoOf(m_pin->CurrentMediaType()).dwBitRate);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BitErrorRate(LONG* rate) override
    {
        CheckPointer(rate, E_POINTER);
        *rate = 0;
        return m_pin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) override
    {
        // GetVideoSize refuses null pointers, so the size not asked for goes to a local.
        LONG height = 0;
        return GetVideoSize(width, &height);
    }
    HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) override
    {
        LONG width = 0;
        return GetVideoSize(&width, height);
    }
    // These sixteen share SetEdge and GetEdge, with the index 0 left, 1 top, 2 width, 3 height.
    // Each setter applies and repaints on its own; SetSourcePosition and SetDestinationPosition
    // change all four with one repaint.
    HRESULT STDMETHODCALLTYPE put_SourceLeft(LONG value) override { return SetEdge(m_source, 0, value); }
    HRESULT STDMETHODCALLTYPE get_SourceLeft(LONG* value) override { return GetEdge(m_source, 0, value); }
    HRESULT STDMETHODCALLTYPE put_SourceWidth(LONG value) override { return SetEdge(m_source, 2, value); }
    HRESULT STDMETHODCALLTYPE get_SourceWidth(LONG* value) override { return GetEdge(m_source, 2, value); }
    HRESULT STDMETHODCALLTYPE put_SourceTop(LONG value) override { return SetEdge(m_source, 1, value); }
    HRESULT STDMETHODCALLTYPE get_SourceTop(LONG* value) override { return GetEdge(m_source, 1, value); }
    HRESULT STDMETHODCALLTYPE put_SourceHeight(LONG value) override { return SetEdge(m_source, 3, value); }
    HRESULT STDMETHODCALLTYPE get_SourceHeight(LONG* value) override { return GetEdge(m_source, 3, value); }
    HRESULT STDMETHODCALLTYPE put_DestinationLeft(LONG value) override { return SetEdge(m_target, 0, value); }
    HRESULT STDMETHODCALLTYPE get_DestinationLeft(LONG* value) override { return GetEdge(m_target, 0, value); }
    HRESULT STDMETHODCALLTYPE put_DestinationWidth(LONG value) override { return SetEdge(m_target, 2, value); }
    HRESULT STDMETHODCALLTYPE get_DestinationWidth(LONG* value) override { return GetEdge(m_target, 2, value); }
    HRESULT STDMETHODCALLTYPE put_DestinationTop(LONG value) override { return SetEdge(m_target, 1, value); }
    HRESULT STDMETHODCALLTYPE get_DestinationTop(LONG* value) override { return GetEdge(m_target, 1, value); }
    HRESULT STDMETHODCALLTYPE put_DestinationHeight(LONG value) override { return SetEdge(m_target, 3, value); }
    HRESULT STDMETHODCALLTYPE get_DestinationHeight(LONG* value) override { return GetEdge(m_target, 3, value); }
    HRESULT STDMETHODCALLTYPE SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override
    {
        return SetPlace(m_source, left, top, width, height);
    }
    HRESULT STDMETHODCALLTYPE GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return GetPlace(m_source, left, top, width, height);
    }
    HRESULT STDMETHODCALLTYPE SetDefaultSourcePosition() override { return ResetPlace(m_source); }
    HRESULT STDMETHODCALLTYPE SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override
    {
        return SetPlace(m_target, left, top, width, height);
    }
    HRESULT STDMETHODCALLTYPE GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override
    {
        return GetPlace(m_target, left, top, width, height);
    }
    HRESULT STDMETHODCALLTYPE SetDefaultDestinationPosition() override { return ResetPlace(m_target); }
    HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height) override
    {
        CheckPointer(width, E_POINTER);
        CheckPointer(height, E_POINTER);
        if (!m_pin->IsConnected())
            return VFW_E_NOT_CONNECTED;
        // Comes from the connected type, so it is known before any frame arrives. A negative
        // biHeight marks top-down rows, hence the absolute value.
        const BITMAPINFOHEADER& bitmap = VideoInfoOf(m_pin->CurrentMediaType()).bmiHeader;
        *width = bitmap.biWidth;
        *height = std::abs(bitmap.biHeight);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVideoPaletteEntries(LONG, LONG, LONG* retrieved, LONG*) override
    {
        CheckPointer(retrieved, E_POINTER);
        *retrieved = 0;
        return E_FAIL; // true-colour video has no palette
    }
    HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG* bufferSize, LONG* image) override
    {
        CheckPointer(bufferSize, E_POINTER);
        // Held over the whole copy, so the streaming thread can neither resize nor rewrite the
        // frame meanwhile.
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (m_frame.empty())
            return E_UNEXPECTED;
        // A packed bitmap: its header, then 32-bit bottom-up rows.
        const LONG bytes = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + FrameBytes());
        // A null image asks for the size alone: for 320 by 240 it is 40 + 320 * 240 * 4 = 307240
        // bytes. The scaler's slack at the end of m_frame is not part of it.
        if (image == nullptr) {
            *bufferSize = bytes;
            return S_OK;
        }
        if (*bufferSize < bytes)
            return E_OUTOFMEMORY;
        BITMAPINFOHEADER header = FrameHeader();
        // FrameHeader describes the top-down frame in memory; the positive height announces the
        // bottom-up rows written below.
        header.biHeight = m_frameHeight;
        auto* out = reinterpret_cast<BYTE*>(image);
        std::memcpy(out, &header, sizeof header);
        const size_t row = static_cast<size_t>(m_frameWidth) * 4;
        // Turns the picture over: at 240 rows, row 0 of the output is row 239 of the frame.
        for (int y = 0; y < m_frameHeight; ++y)
            std::memcpy(out + sizeof header + row * static_cast<size_t>(y),
                        m_frame.data() + row * static_cast<size_t>(m_frameHeight - 1 - y), row);
        *bufferSize = bytes;
        return S_OK;
    }
    // Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED would be
    // true either way.
    HRESULT STDMETHODCALLTYPE IsUsingDefaultSource() override { return m_source.set ? S_FALSE : S_OK; }
    HRESULT STDMETHODCALLTYPE IsUsingDefaultDestination() override { return m_target.set ? S_FALSE : S_OK; }

    // The window thread's handling of its window's messages.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case kPresent:
            // UpdateWindow delivers WM_PAINT before it returns, instead of leaving it until the
            // queue is empty, so Repaint's caller goes on with the frame drawn.
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            return 0;
        case kClose:
            DestroyWindow(window);
            return 0;
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_ERASEBKGND:
            // Says the background is done: Paint covers the whole client area itself, and an erase
            // before it would flicker between frames.
            return 1;
        case WM_SIZE:
            // The default destination is the client area, so a new size changes the whole picture
            // and not just the newly uncovered strip.
            InvalidateRect(window, nullptr, FALSE);
            break;
        case WM_ACTIVATE:
            // A full-screen window that loses the focus gives the screen
            // back; the graph's owner learns it from EC_FULLSCREEN_LOST.
            if (LOWORD(wParam) == WA_INACTIVE)
                LoseFullScreen();
            break;
        case WM_CLOSE:
            // Closing the window hides it; the graph goes on.
            LoseFullScreen();
            // Returning 0 keeps the message from DefWindowProcA, which would destroy the window
            // and with it the renderer's thread.
            ShowWindow(window, SW_HIDE);
            return 0;
        case WM_DESTROY:
            // Ends the message loop in WindowThread; without it the destructor's join would not
            // return.
            PostQuitMessage(0);
            return 0;
        default:
            break;
        }
        // Mouse and keyboard input goes to the drain window when there is one.
        const bool input = (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
                           (message >= WM_KEYFIRST && message <= WM_KEYLAST);
        // Posted, so a busy drain window does not hold up drawing; the return keeps the default
        // handling from acting on the same input.
        if (input && m_drain.load() != nullptr) {
            PostMessageA(m_drain, message, wParam, lParam);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

protected:
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        // This check decides when a pin connects; the types listed in the filter's registration
        // record only help the mapper find the renderer.
        return IsDibVideo(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT Render(IMediaSample* sample) override
    {
        // Show returns after the window thread has handled the frame, so CountDrawn measures
        // lateness after the drawing. A frame that failed is not counted.
        HRESULT hr = Show(sample);
        if (SUCCEEDED(hr))
            CountDrawn(sample);
        return hr;
    }
    // Shown but left out of the counts, so that prerolled frames do not change the rate and the
    // offsets.
    void Preroll(IMediaSample* sample) override { Show(sample); }
    void EndOfStream() override
    {
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            // Lets a pause complete when the stream ends without giving a frame; otherwise
            // GetState would wait for one in vain.
            m_ended = true;
        }
        m_frameChanged.notify_all();
    }
    void OnStop() override
    {
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            // Only the hold ends: m_frame stays, so the window can still repaint the last picture
            // and GetCurrentImage still returns it.
            m_holding = false;
        }
        m_frameChanged.notify_all();
    }
    void OnFlush() override
    {
        // Makes a paused filter incomplete again until the next frame or the end of the stream, as
        // after a seek. Nobody is woken, because clearing the flags cannot settle a wait.
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_holding = false;
        m_ended = false;
    }

private:
    // A part of the video or of the window. The rectangle is kept as corners, while the interface
    // speaks of widths and heights, and it counts only while `set` is true.
    struct Place {
        RECT rect{};
        bool set = false;
    };

    // The window's whole life: it is created, published, served and forgotten on this thread, as
    // window messages are delivered to the thread that created the window.
    void WindowThread()
    {
        RegisterWindowClass();
        HWND window = CreateWindowExA(0, kWindowClass, "ActiveMovie Window", static_cast<DWORD>(kDefaultStyle),
                                      CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr, nullptr, nullptr);
        {
            // Entered only after creation, so the messages sent while CreateWindowExA runs find no
            // renderer and get the default handling.
            std::lock_guard<std::mutex> windows(g_windowsLock);
            if (window)
                Windows()[window] = this;
        }
        {
            std::lock_guard<std::mutex> lock(m_startLock);
            m_window = window;
            m_threadId = GetCurrentThreadId();
            // Set even when the window could not be created, or the constructor would wait
            // forever.
            m_threadReady = true;
        }
        m_started.notify_all();
        MSG message{};
        // GetMessageA returns 0 for the quit message and -1 for an error, and both end the loop.
        // Without a window the loop is skipped.
        while (window && GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        // The entry goes before the thread ends and the destructor waits for that, so no message
        // is led to a renderer that is gone.
        std::lock_guard<std::mutex> windows(g_windowsLock);
        Windows().erase(window);
    }

    static void RegisterWindowClass()
    {
        // The class belongs to the process, not to one renderer, and a second registration of the
        // name would fail. Several renderers' threads may arrive here at once, so call_once also
        // makes the later ones wait until the class exists.
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &RendererWindowProc;
            wc.lpszClassName = kWindowClass;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            RegisterClassA(&wc);
        });
    }

    // Takes a sample to the screen: converts it into m_frame, has the window thread draw it, then
    // marks it held. It blocks the streaming thread until the drawing is done, so the source's
    // buffer is needed only during this call.
    HRESULT Show(IMediaSample* sample)
    {
        DibPicture source;
        if (!DescribeSample(sample, m_pin->CurrentMediaType(), source))
            return E_INVALIDARG;
        {
            // Held until the conversion ends, so Paint and GetCurrentImage do not see a new size
            // with old rows or a half-written picture.
            std::lock_guard<std::mutex> guard(m_frameLock);
            m_frameWidth = source.width;
            m_frameHeight = source.height;
            // The frame is kept with the scaler's slack after it, so that it
            // is written where it is.
            m_frame.resize(FrameBytes() + av::kScaleSlack);
            DibPicture target;
            // The target keeps the source's size; only the pixel format changes here, and fitting
            // to the window is left to Paint. Blue, green, red and an unused byte is the order of
            // a 32-bit BI_RGB bitmap, so GDI can draw the rows as they are.
            target.planes[0] = m_frame.data();
            target.strides[0] = source.width * 4;
            target.width = source.width;
            target.height = source.height;
            target.format = AV_PIX_FMT_BGR0;
            target.spare = av::kScaleSlack;
            if (!ScalePicture(m_scaler, source, target))
                return E_FAIL;
        }
        // Has to come after the lock is released: SendMessageA waits for the window thread, whose
        // Paint takes m_frameLock, so holding it here would leave both threads waiting for each
        // other.
        Repaint();
        // Held once it is on screen: a completed pause shows the frame. A
        // frame drawn while a flush is under way is not held: the pause
        // completes with the frame that comes after the flush.
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            if (!m_pin->IsFlushing())
                m_holding = true;
        }
        m_frameChanged.notify_all();
        return S_OK;
    }

    // A frame drawn in a run: counted, and how late it is on the clock.
    void CountDrawn(IMediaSample* sample)
    {
        REFERENCE_TIME start = 0, stop = 0;
        // A sample without a stop time still succeeds, and only its start is used. One without any
        // time adds to the drawn count but to neither the rate's span nor the offsets.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        REFERENCE_TIME now = 0;
        const com::ComPtr<IReferenceClock> clock = SyncClock();
        // Without a clock the frame still counts as drawn, but there is nothing to measure its
        // lateness against.
        const bool clocked = timed && clock && SUCCEEDED(clock->GetTime(&now));
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (timed) {
            // The first drawn frame since the reset opens the span for get_AvgFrameRate; each
            // later timed one moves its end.
            if (m_quality.drawn == 0)
                m_quality.firstStart = start;
            m_quality.lastStart = start;
        }
        ++m_quality.drawn;
        if (clocked) {
            // The clock less the run's start time is the stream time now. With m_tStart 5,000,000,
            // a sample start of 400,000 and the clock at 5,420,000 the frame is 20,000 units late,
            // or 2 ms; an early one comes out negative.
            const double offset = static_cast<double>(now - m_tStart - start);
            m_quality.offsetSum += offset;
            m_quality.offsetSquares += offset * offset;
            ++m_quality.timed;
        }
    }

    // Reached on the window thread, when the window is deactivated or closed. Outside full screen
    // it does nothing, so those messages send no event then.
    void LoseFullScreen()
    {
        if (!m_fullScreen)
            return;
        // The screen is given back before the event goes out, so an application that reacts to the
        // event finds the window restored.
        put_FullScreenMode(OAFALSE);
        // The second parameter names the filter. The inner cast chooses the IBaseFilter pointer
        // among the object's several bases before it becomes a number.
        NotifyEvent(EC_FULLSCREEN_LOST, 0, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    }

    // Draws the newest frame now, on the window's thread; returns once drawn.
    void Repaint()
    {
        // Without a window there is nothing to draw, yet the frame remains available to
        // GetCurrentImage.
        if (m_window)
            SendMessageA(m_window, kPresent, 0, 0);
    }

    // The bytes of the frame's rows.
    size_t FrameBytes() const { return static_cast<size_t>(m_frameWidth) * static_cast<size_t>(m_frameHeight) * 4; }

    // Describes m_frame to GDI as it lies in memory. Both callers hold m_frameLock, since the size
    // must match the rows they use with it.
    BITMAPINFOHEADER FrameHeader() const
    {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = m_frameWidth;
        header.biHeight = -m_frameHeight; // top-down rows
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(FrameBytes());
        return header;
    }

    // Fills the client area with the border colour, then stretches the chosen part of the frame
    // over the target. Before the first frame only the border colour shows.
    void Paint(HWND window)
    {
        PAINTSTRUCT paint{};
        // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming back.
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        // Keeps the frame, its size and both places consistent until the drawing ends; Show waits
        // here if the next frame comes early.
        std::lock_guard<std::mutex> guard(m_frameLock);
        // The default fills the whole client area without keeping proportions: a 640 by 480 video
        // in an 800 by 400 area is stretched to 800 by 400.
        const RECT target = m_target.set ? m_target.rect : client;
        HBRUSH border = CreateSolidBrush(m_border);
        FillRect(dc, &client, border);
        DeleteObject(border);
        if (!m_frame.empty()) {
            const RECT source = m_source.set ? m_source.rect : RECT{0, 0, m_frameWidth, m_frameHeight};
            BITMAPINFO info{};
            info.bmiHeader = FrameHeader();
            // When the picture shrinks, this mode drops the surplus rows and columns instead of
            // combining them with their neighbours, which would mangle colours.
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                          source.left, source.top, source.right - source.left, source.bottom - source.top,
                          m_frame.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
        EndPaint(window, &paint);
    }

    // The window's place in the coordinates SetWindowPos expects: the parent's client area when
    // there is a parent, else the screen. The rectangle is passed as two points, so one call maps
    // both corners.
    RECT WindowRect()
    {
        RECT rect{};
        GetWindowRect(m_window, &rect);
        HWND parent = GetParent(m_window);
        if (parent)
            MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
        return rect;
    }
    // Takes a window at 100,50 sized 320 by 240: a left of 200 moves it to 200,50 with the size
    // kept, while a right of 640 makes it 640 wide with the corner kept.
    HRESULT MoveEdge(LONG RECT::*edge, LONG value)
    {
        RECT rect = WindowRect();
        const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (edge == &RECT::left)
            rect = RECT{value, rect.top, value + width, rect.bottom};
        else if (edge == &RECT::top)
            rect = RECT{rect.left, value, rect.right, value + height};
        else if (edge == &RECT::right)
            rect.right = rect.left + value;
        else
            rect.bottom = rect.top + value;
        // Goes through the public method, so a negative width or height is refused there.
        return SetWindowPosition(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    HRESULT WindowEdge(LONG* value, int which)
    {
        CheckPointer(value, E_POINTER);
        // Filled in the order left, top, width, height, which gives `which` its meaning.
        LONG place[4] = {};
        GetWindowPosition(&place[0], &place[1], &place[2], &place[3]);
        *value = place[which];
        return S_OK;
    }

    // The rectangle as left, top, width, height; the default one is the
    // whole video (source) or the whole window (destination).
    void PlaceOf(const Place& place, LONG values[4])
    {
        RECT rect = place.rect;
        if (!place.set) {
            // Told apart by address, so callers must pass m_source or m_target itself; a copy
            // would be taken for the destination.
            if (&place == &m_source) {
                // With no connection both stay 0. SetEdge then fails for an unset source, because
                // at least one side remains 0 and SetPlace refuses it.
                LONG width = 0, height = 0;
                GetVideoSize(&width, &height);
                rect = RECT{0, 0, width, height};
            } else {
                GetClientRect(m_window, &rect);
            }
        }
        values[0] = rect.left;
        values[1] = rect.top;
        values[2] = rect.right - rect.left;
        values[3] = rect.bottom - rect.top;
    }
    // Common end of the source and destination setters. An empty rectangle is refused, so a place
    // that is set has a positive width and height.
    HRESULT SetPlace(Place& place, LONG left, LONG top, LONG width, LONG height)
    {
        if (width <= 0 || height <= 0)
            return E_INVALIDARG;
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            // From sizes to corners: left 10 and width 320 give a right edge of 330. The lock ends
            // with this block because Repaint must run without it.
            place.rect = RECT{left, top, left + width, top + height};
            place.set = true;
        }
        Repaint();
        return S_OK;
    }
    HRESULT GetPlace(Place& place, LONG* left, LONG* top, LONG* width, LONG* height)
    {
        CheckPointer(left, E_POINTER);
        CheckPointer(top, E_POINTER);
        CheckPointer(width, E_POINTER);
        CheckPointer(height, E_POINTER);
        LONG values[4] = {};
        PlaceOf(place, values);
        *left = values[0];
        *top = values[1];
        *width = values[2];
        *height = values[3];
        return S_OK;
    }
    HRESULT ResetPlace(Place& place)
    {
        {
            std::lock_guard<std::mutex> guard(m_frameLock);
            // Clearing the flag is enough: the old rectangle stays behind but is not read until
            // SetPlace writes a new one.
            place.set = false;
        }
        Repaint();
        return S_OK;
    }
    // Reads the four values, changes one and sets them all. This turns a default place into a
    // fixed one: a width of 320 on an unset source of 640 by 480 gives 0,0,320,480, which no
    // longer follows the video's size.
    HRESULT SetEdge(Place& place, int which, LONG value)
    {
        LONG values[4] = {};
        PlaceOf(place, values);
        values[which] = value;
        return SetPlace(place, values[0], values[1], values[2], values[3]);
    }
    HRESULT GetEdge(Place& place, int which, LONG* value)
    {
        CheckPointer(value, E_POINTER);
        LONG values[4] = {};
        PlaceOf(place, values);
        *value = values[which];
        return S_OK;
    }

    std::thread m_thread;
    std::mutex m_startLock;
    std::condition_variable m_started;
    // Tested by the constructor's wait, so a wake-up without cause, or a thread that is ready
    // early, does no harm.
    bool m_threadReady = false;
    // Lets the destructor reach the thread when there is no window to send to.
    DWORD m_threadId = 0;
    // Written once by the window thread before the constructor returns and not changed after, so
    // the other threads read it without a lock.
    HWND m_window = nullptr;
    HWND m_owner = nullptr;
    std::atomic<HWND> m_drain{nullptr};
    bool m_autoShow = true;
    bool m_fullScreen = false;
    // Style and place from before full screen, written on entering and read on leaving; the
    // rectangle is in the owner's client coordinates when there is an owner.
    LONG m_restoreStyle = kDefaultStyle;
    RECT m_restoreRect{};
    COLORREF m_border = 0;

    std::mutex m_frameLock;
    std::condition_variable m_frameChanged;
    std::vector<BYTE> m_frame; // 32-bit rows, top-down
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    av::ScalerPtr m_scaler;
    // A frame has been shown since the last stop or flush; this is what completes a pause.
    bool m_holding = false;
    bool m_ended = false;
    Place m_source;
    Place m_target;
    // Running totals for IQualProp, cleared when the filter leaves the stopped state. `timed`
    // counts the frames measured against a clock, so it is at most `drawn`, and the averages
    // divide by it.
    struct Quality {
        int drawn = 0;
        int timed = 0;
        REFERENCE_TIME firstStart = 0;
        REFERENCE_TIME lastStart = 0;
        double offsetSum = 0;
        // A double because squares grow fast: an offset of one second is 10,000,000 units and its
        // square 10^14, so about 92,000 such frames would overflow a 64-bit integer.
        double offsetSquares = 0;
    };
    Quality m_quality;
};

LRESULT CALLBACK RendererWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    VideoRenderer* renderer = nullptr;
    {
        // Held for the lookup alone. Handling a message can call this procedure again, as
        // destroying the window sends WM_DESTROY from within kClose, and locking the mutex twice
        // on one thread would hang it.
        std::lock_guard<std::mutex> windows(g_windowsLock);
        auto it = Windows().find(window);
        if (it != Windows().end())
            renderer = it->second;
    }
    // Covers messages that arrive while the window is being created and is not yet in the map.
    if (renderer == nullptr) {
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return renderer->HandleMessage(window, message, wParam, lParam);
}

} // namespace

HRESULT CreateVideoRenderer(REFIID riid, void** object) { return CreateSystemObject<VideoRenderer>(riid, object); }

} // namespace dshow
