/*
 * Lets the user play a copy of one clip and move its in and out points. The wave device holds the
 * working state: position and marks are read from it and changed in it, and the clip's copy gets
 * the new points when OK is pressed. Trimmer buttons and shuttle messages lead to Seek, PlayToggle
 * or Pause, which act on the device; UpdatePosition and UpdateMarks then carry the device's values
 * back to the trimmer. While a play runs, a timer keeps the shown position current. Device and
 * trimmer can each be absent, so the methods test for them before use.
 */
#include "Win32/Sb/Panels/AudioTrimDlg.h"

#include <algorithm>

#include "Platform/Mm/MciNotify.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrimRules.h"
#include "Win32/Sb/Panels/MciWaveDevice.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// A negative time is raised to 0 first, so -5 gives the same text as 0.
CGfxString TimeText(INT milliseconds)
{
    CString text;
    CMediaTime::FromMilliseconds(std::max(0, milliseconds)).Format(text, FALSE);
    return CGfxString(text);
}

// Copies bitmap `id` of the bitmap module into `picture` at its top left.
void BlitPicture(HWND picture, UINT id)
{
    HBITMAP bitmap = LoadBitmapA(GetBitmapResourceModule(), MAKEINTRESOURCEA(id));
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof(info), &info);
    // This draws straight into the control's window, so the picture lasts only until the control
    // repaints itself.
    HDC target = ::GetDC(picture);
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The memory DC must let go of the bitmap first, because GDI does not delete a bitmap that is
    // still selected into a DC.
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(picture, target);
    DeleteObject(bitmap);
}

} // namespace

BEGIN_MESSAGE_MAP(CAudioTrimDlg, KLDialog)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_MESSAGE(PanelMessage::kPlayer, OnTrimmerPlayer)
    ON_MESSAGE(PanelMessage::kPoint, OnTrimmerMark)
    ON_MESSAGE(MM_MCINOTIFY, OnMciNotify)
END_MESSAGE_MAP()

CAudioTrimDlg::CAudioTrimDlg(CWnd* parent, const AudioClip* clip) : KLDialog(kTemplate, parent)
{
    // A null clip leaves m_pClip empty; OnInitDialog then opens no device and the seek and play
    // methods do nothing.
    if (clip) {
        m_pClip = std::make_unique<AudioClip>(*clip);
        const PCMWAVEFORMAT* format = clip->GetFormat();
        // Exactly two channels count as stereo. A clip without a format, or with any other channel
        // count, gets the mono picture.
        m_bMono = format && format->wf.nChannels == 2 ? 0 : 1;
    }
}

// Defined here because unique_ptr needs the complete types, which the header only
// forward-declares.
CAudioTrimDlg::~CAudioTrimDlg()
{
    m_pDevice.reset();
    m_pClip.reset();
}

BOOL CAudioTrimDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CRect area;
    if (CWnd* placeholder = GetDlgItem(kPlaceholder)) {
        placeholder->GetWindowRect(&area);
        ScreenToClient(&area);
    } else {
        GetClientRect(&area);
    }
    m_pTrimmer = std::make_unique<QKLTrimmerPanel>();
    // Stop ends a play so that the next one starts at the in point.
    m_pTrimmer->AddStopButton();
    // If the control cannot be created the dialog goes on without it, and the later tests of
    // m_pTrimmer skip its display.
    if (!m_pTrimmer->Create(this, kTrimmer, &area, 0, nullptr))
        m_pTrimmer.reset();
    if (m_pClip) {
        // The converted file is preferred; the source file is played only when there is no
        // converted path.
        CString path = m_pClip->GetConvertedPath();
        if (path.IsEmpty())
            path = m_pClip->GetSourcePath();
        m_pDevice = std::make_unique<CMciWaveDevice>(this);
        m_pDevice->Open(path);
        m_pDevice->SetOutPoint(m_pClip->GetOutPoint());
        m_pDevice->SetInPoint(m_pClip->GetInPoint());
        if (m_pTrimmer) {
            m_pTrimmer->SetShuttleRange(0, m_pDevice->GetLength());
            m_pTrimmer->SetShuttlePosition(m_pDevice->GetInPoint());
        }
        // Seek also runs Pause(FALSE), which puts the trimmer's play and pause buttons into the
        // stopped state from the start.
        Seek(TrimSeek::kTo, m_pDevice->GetInPoint());
        UpdateMarks();
        UpdatePosition();
        CString caption;
        GetWindowText(caption);
        // The later of the two separators ends the folder part: "C:\a\b.wav" has it at index 4, so
        // the title takes "b.wav" from index 5. With no separator both searches give -1 and the
        // whole path is used.
        const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
        CString title;
        title.Format("%s - %s", static_cast<LPCSTR>(caption), static_cast<LPCSTR>(path.Mid(slash + 1)));
        SetWindowText(title);
    }
    if (CWnd* picture = GetDlgItem(kPicture)) {
        picture->SetWindowPos(nullptr, 0, 0, kPictureWidth, kPictureHeight,
                              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        picture->ShowWindow(SW_SHOW);
        // The control keeps the picture too: a static paints itself after
        // the dialog, over what the dialog drew into it.
        m_hPicture = LoadBitmapA(GetBitmapResourceModule(), MAKEINTRESOURCEA(m_bMono ? kMonoBitmap : kStereoBitmap));
        if (m_hPicture)
            picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hPicture));
    }
    return TRUE;
}

void CAudioTrimDlg::OnPaint()
{
    // The default handling validates the update region, without which WM_PAINT would keep coming.
    // It runs first so that the picture is drawn afterwards.
    Default();
    if (CWnd* picture = GetDlgItem(kPicture))
        BlitPicture(picture->GetSafeHwnd(), m_bMono ? kMonoBitmap : kStereoBitmap);
}

void CAudioTrimDlg::OnDestroy()
{
    // The timer ends and the trimmer goes while the dialog's window still exists. The device is
    // only closed here; its object stays until the destructor, so GetDevice remains valid after
    // the dialog has ended.
    KillTimer(kTimer);
    m_bTimer = 0;
    m_pTrimmer.reset();
    if (m_pDevice)
        m_pDevice->Close();
    // The control drops its reference before the bitmap is deleted, otherwise it would keep a dead
    // handle.
    if (CWnd* picture = GetDlgItem(kPicture))
        picture->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, 0);
    if (m_hPicture)
        DeleteObject(m_hPicture);
    m_hPicture = nullptr;
    KLDialog::OnDestroy();
}

void CAudioTrimDlg::OnTimer(UINT_PTR) { UpdatePosition(); }

void CAudioTrimDlg::OnOK()
{
    // Without a device or a clip the dialog still ends with IDOK, and the copy keeps the points it
    // came with.
    if (m_pDevice && m_pClip) {
        m_pClip->SetInPoint(m_pDevice->GetInPoint());
        m_pClip->SetOutPoint(m_pDevice->GetOutPoint());
    }
    EndDialog(IDOK);
}

BOOL CAudioTrimDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case QKLTrimmerPanel::kPlay:
        PlayToggle();
        return TRUE;
    case QKLTrimmerPanel::kPause:
        Pause();
        return TRUE;
    case QKLTrimmerPanel::kStop:
        StopPlay();
        return TRUE;
    case QKLTrimmerPanel::kToStart:
        Seek(TrimSeek::kToStart, 0);
        break;
    case QKLTrimmerPanel::kToEnd:
        Seek(TrimSeek::kToEnd, 0);
        break;
    case QKLTrimmerPanel::kPreviousFrame:
        Seek(TrimSeek::kBack, 0);
        break;
    case QKLTrimmerPanel::kNextFrame:
        Seek(TrimSeek::kForward, 0);
        break;
    case QKLTrimmerPanel::kSeekToMarkIn:
        Seek(TrimSeek::kTo, m_pDevice ? m_pDevice->GetInPoint() : 0);
        break;
    case QKLTrimmerPanel::kSeekToMarkOut:
        Seek(TrimSeek::kTo, m_pDevice ? m_pDevice->GetOutPoint() : 0);
        break;
    default:
        return KLDialog::OnCommand(wParam, lParam);
    }
    // The seek commands share this refresh because Seek pauses without updating the display. Pause
    // and stop have already refreshed it, and a started play leaves it to the timer.
    UpdatePosition();
    return TRUE;
}

void CAudioTrimDlg::PlayToggle()
{
    if (!m_bStopped) {
        Pause();
        return;
    }
    if (!m_pDevice)
        return;
    // After a stop, or from beyond the out point, a play starts at the in point; otherwise it
    // resumes where it was paused. With the out point at 5000, position 5200 goes back to the in
    // point while 3000 plays on.
    if (m_bRewind || m_pDevice->GetPosition() > m_pDevice->GetOutPoint())
        Seek(TrimSeek::kTo, m_pDevice->GetInPoint());
    // These flags, the buttons and the timer are set after the seek, since Seek goes through
    // Pause, which marks the dialog stopped and kills the timer.
    m_bRewind = 0;
    m_bStopped = 0;
    if (m_pTrimmer) {
        m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPlay, 1);
        m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPause, 0);
    }
    if (!m_bTimer) {
        SetTimer(kTimer, kTimerMs, nullptr);
        m_bTimer = 1;
    }
    m_pDevice->Play(m_pDevice->GetOutPoint());
}

// Seek passes FALSE for update because the position is about to change and the old one need not be
// shown.
void CAudioTrimDlg::Pause(BOOL update)
{
    // Must be set before UpdatePosition runs: at the end of the file that method calls Pause while
    // m_bStopped is 0, and the two would call each other without end.
    m_bStopped = 1;
    if (m_pTrimmer) {
        m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPlay, 0);
        m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPause, 1);
    }
    KillTimer(kTimer);
    m_bTimer = 0;
    if (m_pDevice)
        m_pDevice->Stop();
    if (update)
        UpdatePosition();
}

void CAudioTrimDlg::Pause() { Pause(TRUE); }

void CAudioTrimDlg::StopPlay()
{
    Pause(TRUE);
    // The position stays where it is; the return to the in point is put off until PlayToggle sees
    // this flag.
    m_bRewind = 1;
}

void CAudioTrimDlg::Seek(INT type, INT ms)
{
    if (!m_pDevice)
        return;
    m_pDevice->Stop();
    Pause(FALSE);
    // The bounds are the whole file and not the marks, so that a new mark can be set outside the
    // present in and out points. The ms value matters for TrimSeek::kTo.
    m_pDevice->SeekRange(type, ms, 0, m_pDevice->GetLength(), kStep);
}

void CAudioTrimDlg::UpdatePosition()
{
    const INT position = m_pDevice ? m_pDevice->GetPosition() : 0;
    if (m_pTrimmer) {
        m_pTrimmer->SetPaneText(TimeText(position), 0);
        m_pTrimmer->SetShuttlePosition(position);
    }
    // Catches a play that has reached the file's end, even if no MCI notification has arrived.
    if (m_pDevice && !m_bStopped && position >= m_pDevice->GetLength())
        Pause();
}

void CAudioTrimDlg::UpdateMarks()
{
    if (!m_pDevice || !m_pTrimmer)
        return;
    const INT in = m_pDevice->GetInPoint();
    const INT out = m_pDevice->GetOutPoint();
    m_pTrimmer->SetPaneText(TimeText(in), 1);
    m_pTrimmer->SetPaneText(TimeText(out), 2);
    m_pTrimmer->SetShuttleMarker1(in, out);
    // This marker shows how much of the clip fits into the scene, cut at the file's end: in 2000
    // with room 3000 would reach 5000, but a 4000 ms file ends it at 4000. A negative room counts
    // as 0.
    m_pTrimmer->SetShuttleMarker(0, in, std::min(in + std::max(0, m_nRoom), m_pDevice->GetLength()));
}

LRESULT CAudioTrimDlg::OnTrimmerPlayer(WPARAM code, LPARAM ms)
{
    // Only the shuttle reaches the dialog this way: the trimmer's buttons
    // come as WM_COMMAND (OnCommand).
    if (code != PanelMessage::kShuttleTracking && code != PanelMessage::kShuttleReleased)
        return 0;
    // Every shuttle message pauses the play through Seek, and releasing the shuttle does not
    // resume it.
    Seek(TrimSeek::kTo, static_cast<INT>(ms));
    UpdatePosition();
    return 1;
}

LRESULT CAudioTrimDlg::OnTrimmerMark(WPARAM code, LPARAM)
{
    if (!m_pDevice)
        return 0;
    INT in = m_pDevice->GetInPoint();
    INT out = m_pDevice->GetOutPoint();
    const BOOL handled =
        TrimMarks(static_cast<INT>(code), m_pDevice->GetPosition(), m_pDevice->GetLength(), &in, &out);
    // Both points are written back whatever TrimMarks returned, because the clear commands change
    // them and still return FALSE.
    m_pDevice->SetInPoint(in);
    m_pDevice->SetOutPoint(out);
    UpdateMarks();
    return handled ? 1 : 0;
}

// Aborted or superseded plays report other codes and are ignored, so a late notice of an old play
// does not stop a new one.
LRESULT CAudioTrimDlg::OnMciNotify(WPARAM how, LPARAM)
{
    // The end of the play: back to the stopped state.
    if (how == MCI_NOTIFY_SUCCESSFUL && !m_bStopped)
        Pause();
    return 0;
}
