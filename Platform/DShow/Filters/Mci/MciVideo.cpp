// The MCI digital-video device ("avivideo", 515): a media file played
// through a filter graph of its own (the file's source, the decoders, the
// video renderer and the audio renderer), its picture drawn as a child of
// the window MCI_WINDOW names, over the destination MCI_PUT gives. Times
// are milliseconds. MCI_PLAY plays from and to; MCI_SEEK cues the picture
// at a position; MCI_PAUSE, MCI_STOP and MCI_CLOSE; MCI_STATUS answers the
// mode (play until the graph reports the end, then stop), length and
// position; MCI_WHERE the source picture's size. A play's notification is
// posted when it ends, superseded or aborted.

#include "Platform/DShow/Filters/Mci/MciVideo.h"

#include <string>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/Api/DShowApi.h"
#include "Platform/Mm/Mci.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/User/User.h"

namespace dshow {
namespace {

// Turns MCI command messages into calls on a DirectShow graph and keeps the little state MCI needs
// on top of it. Open has to succeed first, since it builds the graph and fetches the interfaces;
// Command then casts the parameter block by message and hands it to one handler. The handlers
// share m_mode, which is what MCI_STATUS reports, and m_playCallback, the notification owed for
// the running play. The graph's end of stream reaches both through DrainEvents, which Status and
// Play call. MCI positions are milliseconds and the graph's are 100 ns units, so values are
// converted on the way in and out.
constexpr LONGLONG kUnitsPerMillisecond = 10000;

// Once Open has succeeded, m_graph, m_control and m_seeking are all set until Release, so handlers
// use them unchecked. m_events, m_window and m_video may be null, and their users test for that.
class VideoMciDevice final : public mm::MciDevice {
public:
    ~VideoMciDevice() override { Release(); }

    MCIERROR Open(LPCSTR element, DWORD) override
    {
        if (!element || !*element)
            return MCIERR_MISSING_PARAMETER;
        // Checked apart from RenderFile so that a missing file is reported differently from one
        // the graph can't play.
        if (GetFileAttributesA(element) == INVALID_FILE_ATTRIBUTES)
            return MCIERR_FILE_NOT_FOUND;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    m_graph.ReceiveVoid())))
            return MCIERR_OUT_OF_MEMORY;
        const std::u16string path = com::PathToWide(element);
        // FAILED lets success codes such as a partial render through, so a file with one
        // unplayable stream still opens.
        if (FAILED(m_graph->RenderFile(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr)) ||
            FAILED(m_control.QueryFrom(m_graph.Get(), IID_IMediaControl)) ||
            FAILED(m_seeking.QueryFrom(m_graph.Get(), IID_IMediaSeeking))) {
            // Drops whatever was obtained before the failure, so a later command finds no graph
            // and gets MCIERR_DEVICE_NOT_READY.
            Release();
            return MCIERR_HARDWARE;
        }
        m_events.QueryFrom(m_graph.Get(), IID_IMediaEventEx);
        m_window.QueryFrom(m_graph.Get(), IID_IVideoWindow);
        m_video.QueryFrom(m_graph.Get(), IID_IBasicVideo);
        // Pausing cues the graph at its first frame, so a later Run starts from a prepared graph.
        m_control->Pause();
        return 0;
    }

    MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override
    {
        // Closing is allowed without a graph, because EndPlay and Release both cope with having
        // nothing to do.
        if (!m_graph && message != MCI_CLOSE)
            return MCIERR_DEVICE_NOT_READY;
        switch (message) {
        case MCI_PLAY: return Play(flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
        case MCI_SEEK: return Seek(flags, reinterpret_cast<MCI_SEEK_PARMS*>(parameters));
        case MCI_PAUSE:
        case MCI_STOP:
            // Stop and pause both leave the graph paused, which keeps the current picture; they
            // differ only in the mode reported afterwards. The play's own notification goes out as
            // aborted before this command's is posted as successful.
            EndPlay(MCI_NOTIFY_ABORTED);
            m_control->Pause();
            m_mode = message == MCI_PAUSE ? MCI_MODE_PAUSE : MCI_MODE_STOP;
            Notify(flags, parameters);
            return 0;
        case MCI_CLOSE:
            EndPlay(MCI_NOTIFY_ABORTED);
            Release();
            return 0;
        case MCI_SET: {
            auto* set = reinterpret_cast<MCI_SET_PARMS*>(parameters);
            // Milliseconds are the only format accepted, because the conversions in the handlers
            // are fixed to that unit.
            if ((flags & MCI_SET_TIME_FORMAT) && (!set || set->dwTimeFormat != MCI_FORMAT_MILLISECONDS))
                return MCIERR_UNSUPPORTED_FUNCTION;
            return 0;
        }
        case MCI_STATUS: return Status(flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
        case MCI_WINDOW: return Window(flags, reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(parameters));
        case MCI_PUT: return Put(flags, reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters));
        case MCI_WHERE: return Where(flags, reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters));
        default: return MCIERR_UNRECOGNIZED_COMMAND;
        }
    }

private:
    // Serves the destructor, a failed Open and MCI_CLOSE, so it must work with any of the pointers
    // null and when called twice. The video window is hidden and detached from its owner while the
    // graph still exists, and the graph is stopped before its interfaces are let go.
    void Release()
    {
        if (m_window) {
            m_window->put_Visible(OAFALSE);
            m_window->put_Owner(0);
        }
        if (m_control)
            m_control->Stop();
        m_window.Reset();
        m_video.Reset();
        m_events.Reset();
        m_seeking.Reset();
        m_control.Reset();
        m_graph.Reset();
        m_mode = MCI_MODE_NOT_READY;
    }

    void Notify(DWORD_PTR flags, DWORD_PTR parameters)
    {
        // Relies on MCI parameter blocks starting with dwCallback, as MCI_GENERIC_PARMS does, so
        // any command's block can be passed.
        if ((flags & MCI_NOTIFY) && parameters)
            mm::PostMciNotify(reinterpret_cast<MCI_GENERIC_PARMS*>(parameters)->dwCallback, MCI_NOTIFY_SUCCESSFUL,
                              GetId());
    }

    // The running play's notification, with `how`, if any.
    void EndPlay(WPARAM how)
    {
        if (m_playCallback)
            mm::PostMciNotify(m_playCallback, how, GetId());
        // Cleared so that a play is notified at most once, whichever of its possible ends comes
        // first.
        m_playCallback = 0;
    }

    // Whole milliseconds, rounded down: a duration of 25,009,999 units gives 2500.
    LONGLONG Length()
    {
        LONGLONG duration = 0;
        m_seeking->GetDuration(&duration);
        return duration / kUnitsPerMillisecond;
    }

    // A null stopAt leaves the graph's stop position as it was. Otherwise both ends are set in one
    // call: 1500 ms becomes 15,000,000 units.
    void SetPosition(LONGLONG milliseconds, const LONGLONG* stopAt)
    {
        LONGLONG start = milliseconds * kUnitsPerMillisecond;
        LONGLONG stop = stopAt ? *stopAt * kUnitsPerMillisecond : 0;
        m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, stopAt ? &stop : nullptr,
                                stopAt ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
    }

    MCIERROR Play(DWORD_PTR flags, MCI_PLAY_PARMS* play)
    {
        if ((flags & (MCI_FROM | MCI_TO)) && !play)
            return MCIERR_MISSING_PARAMETER;
        const LONGLONG length = Length();
        // Tested before EndPlay, so a rejected command leaves the running play and its
        // notification alone. The end itself is in range: with a length of 5000, 5000 passes and
        // 5001 doesn't.
        if (((flags & MCI_FROM) && play->dwFrom > length) || ((flags & MCI_TO) && play->dwTo > length))
            return MCIERR_OUTOFRANGE;
        EndPlay(MCI_NOTIFY_SUPERSEDED);
        LONGLONG from = 0;
        m_seeking->GetCurrentPosition(&from);
        from /= kUnitsPerMillisecond;
        if (flags & MCI_FROM)
            from = play->dwFrom;
        // A stop position is always passed, as one left by an earlier MCI_TO would otherwise cut
        // this play short.
        const LONGLONG to = (flags & MCI_TO) ? static_cast<LONGLONG>(play->dwTo) : length;
        SetPosition(from, &to);
        // Takes old events off the queue before Run, so that an earlier play's completion isn't
        // taken for the end of this one. The old callback is already cleared, so nothing is posted
        // for it here.
        DrainEvents();
        if (FAILED(m_control->Run()))
            return MCIERR_HARDWARE;
        m_mode = MCI_MODE_PLAY;
        // Stored only after Run has succeeded, so a play that fails to start owes no notification.
        if ((flags & MCI_NOTIFY) && play)
            m_playCallback = play->dwCallback;
        return 0;
    }

    // With neither MCI_SEEK_TO_END nor MCI_TO the target stays 0, the start. Range errors return
    // before the running play is disturbed.
    MCIERROR Seek(DWORD_PTR flags, MCI_SEEK_PARMS* seek)
    {
        LONGLONG to = 0;
        if (flags & MCI_SEEK_TO_END)
            to = Length();
        else if (flags & MCI_TO) {
            if (!seek)
                return MCIERR_MISSING_PARAMETER;
            to = seek->dwTo;
            if (to > Length())
                return MCIERR_OUTOFRANGE;
        }
        EndPlay(MCI_NOTIFY_ABORTED);
        m_control->Pause();
        SetPosition(to, nullptr);
        m_mode = MCI_MODE_STOP;
        Notify(flags, reinterpret_cast<DWORD_PTR>(seek));
        return 0;
    }

    // The graph's end of stream ends the play.
    void DrainEvents()
    {
        if (!m_events)
            return;
        LONG code = 0;
        LONG_PTR first = 0, second = 0;
        while (m_events->GetEvent(&code, &first, &second, 0) == S_OK) {
            // The parameters are freed at once because only the code is used below.
            m_events->FreeEventParams(code, first, second);
            // The mode test ignores an end that arrives after a pause, stop or seek, whose play
            // has already been notified as aborted.
            if ((code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) && m_mode == MCI_MODE_PLAY) {
                m_mode = MCI_MODE_STOP;
                m_control->Pause();
                EndPlay(code == EC_COMPLETE ? MCI_NOTIFY_SUCCESSFUL : MCI_NOTIFY_FAILURE);
            }
        }
    }

    MCIERROR Status(DWORD_PTR flags, MCI_STATUS_PARMS* status)
    {
        if (!status || !(flags & MCI_STATUS_ITEM))
            return MCIERR_MISSING_PARAMETER;
        // Drained first so that a play that has just finished is reported as stopped, and its
        // notification posted, in this same call.
        DrainEvents();
        switch (status->dwItem) {
        case MCI_STATUS_MODE: status->dwReturn = m_mode; return 0;
        case MCI_STATUS_LENGTH: status->dwReturn = static_cast<DWORD_PTR>(Length()); return 0;
        case MCI_STATUS_POSITION: {
            LONGLONG position = 0;
            m_seeking->GetCurrentPosition(&position);
            status->dwReturn = static_cast<DWORD_PTR>(position / kUnitsPerMillisecond);
            return 0;
        }
        case MCI_STATUS_TIME_FORMAT: status->dwReturn = MCI_FORMAT_MILLISECONDS; return 0;
        case MCI_STATUS_READY: status->dwReturn = TRUE; return 0;
        default: return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    MCIERROR Window(DWORD_PTR flags, MCI_DGV_WINDOW_PARMSA* window)
    {
        if (!(flags & MCI_DGV_WINDOW_HWND) || !window)
            return MCIERR_MISSING_PARAMETER;
        if (!m_window)
            return MCIERR_UNSUPPORTED_FUNCTION;
        m_window->put_Owner(reinterpret_cast<OAHWND>(window->hWnd));
        m_window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        RECT client{};
        // With a null handle the rectangle stays empty, and the picture is left without an owner
        // and hidden. Otherwise it fills the client area, replacing any rectangle an earlier
        // MCI_PUT set.
        if (window->hWnd)
            GetClientRect(window->hWnd, &client);
        m_window->SetWindowPosition(0, 0, client.right, client.bottom);
        m_window->put_Visible(window->hWnd ? OATRUE : OAFALSE);
        return 0;
    }

    MCIERROR Put(DWORD_PTR flags, MCI_DGV_RECT_PARMS* put)
    {
        if (!(flags & MCI_DGV_PUT_DESTINATION) || !(flags & MCI_DGV_RECT) || !put)
            return MCIERR_MISSING_PARAMETER;
        if (!m_window)
            return MCIERR_UNSUPPORTED_FUNCTION;
        // MCI rectangles carry width and height in right and bottom, which is what
        // SetWindowPosition takes. So {10, 20, 320, 240} is a 320 by 240 picture at (10, 20), not
        // one ending at x = 320.
        m_window->SetWindowPosition(put->rc.left, put->rc.top, put->rc.right, put->rc.bottom);
        return 0;
    }

    // The size comes back in the same MCI form, with the width in right and the height in bottom.
    // A graph that can't give a video size yields MCIERR_UNSUPPORTED_FUNCTION.
    MCIERROR Where(DWORD_PTR flags, MCI_DGV_RECT_PARMS* where)
    {
        if (!(flags & MCI_DGV_WHERE_SOURCE) || !where)
            return MCIERR_MISSING_PARAMETER;
        LONG width = 0, height = 0;
        if (!m_video || FAILED(m_video->GetVideoSize(&width, &height)))
            return MCIERR_UNSUPPORTED_FUNCTION;
        where->rc = RECT{0, 0, width, height};
        return 0;
    }

    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<IMediaControl> m_control;
    com::ComPtr<IMediaSeeking> m_seeking;
    com::ComPtr<IMediaEventEx> m_events;
    com::ComPtr<IVideoWindow> m_window;
    com::ComPtr<IBasicVideo> m_video;
    DWORD m_mode = MCI_MODE_STOP;
    // The callback of the play in progress; 0 means no notification is owed.
    DWORD_PTR m_playCallback = 0;
};

} // namespace

void RegisterVideoMciDriver()
{
    // The factory makes a new device on each call, so every one has its own graph, mode and
    // pending notification.
    mm::RegisterMciDriver("avivideo", MCI_DEVTYPE_DIGITAL_VIDEO, [] { return std::make_unique<VideoMciDevice>(); });
}

} // namespace dshow
