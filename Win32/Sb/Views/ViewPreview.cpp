/*
 * Turns the view's preview questions and commands into calls on the CPreviewArea held by m_window.
 * There are two ways in: m_window.get() asks only that the object exists, while Window() also asks
 * for a live window handle. Whatever sends the preview a message or repaints it uses Window().
 * When the chosen test fails, commands do nothing and questions answer null, 0, FALSE or -1, so
 * callers need no check of their own.
 */
#include "Win32/Sb/Views/ViewPreview.h"

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/ViewLayout.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/Utils/ResourceSwitch.h"

// The object can exist while its window does not, before creation or after destruction. Messages
// and repaints need the handle, so such a preview counts as absent here.
CPreviewArea* CViewPreview::Window() const
{
    CPreviewArea* preview = m_window.get();
    return preview && preview->GetSafeHwnd() ? preview : nullptr;
}

StoryboardItem* CViewPreview::GetPreviewedItem()
{
    CPreviewArea* preview = m_window.get();
    return preview ? preview->GetCurrentItem() : nullptr;
}

INT CViewPreview::GetPreviewFrame()
{
    CPreviewArea* preview = Window();
    // -1 marks a missing preview, since 0 can be a frame number; GetPreviewPosition answers 0 in
    // the same case.
    return preview ? preview->GetCurrentFrame() : -1;
}

BOOL CViewPreview::HasActivePlayer()
{
    CPreviewArea* preview = Window();
    return preview && preview->GetActivePlayerKind() != 0;
}

BOOL CViewPreview::HasProgressCaption()
{
    CPreviewArea* preview = Window();
    return preview && !preview->GetStatusCaption().IsEmpty();
}

INT CViewPreview::GetProgress()
{
    CPreviewArea* preview = Window();
    return preview ? static_cast<INT>(preview->GetProgressValue()) : 0;
}

void CViewPreview::PreviewMediaFile(LPCSTR path, INT itemKind)
{
    CPreviewArea* preview = m_window.get();
    // The pointer is tested before its first character is read, so null and empty paths are both
    // ignored.
    if (preview && path && *path)
        preview->PreviewFile(path, 0, itemKind);
}

INT CViewPreview::GetPreviewedSlot()
{
    CPreviewArea* preview = m_window.get();
    return preview ? preview->GetCurrentSlotIndex() : -1;
}

void CViewPreview::PreviewItem(StoryboardItem* item, INT fromStoryboard)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetPreviewScene(item, fromStoryboard);
}

INT CViewPreview::GetPreviewPosition()
{
    CPreviewArea* preview = Window();
    return preview ? preview->GetPosition() : 0;
}

void CViewPreview::SeekPreview(INT milliseconds)
{
    if (CPreviewArea* preview = Window())
        preview->SeekCommand(PanelMessage::kShuttleReleased, milliseconds);
}

void CViewPreview::PreviewRange(INT first, INT last)
{
    if (CPreviewArea* preview = m_window.get())
        preview->PreviewRange(first, last);
}

void CViewPreview::SetPreviewOrigin(StoryboardItem* item)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetOriginItem(item);
}

void CViewPreview::FollowPreviewedItemLength()
{
    if (CPreviewArea* preview = m_window.get())
        preview->FollowSourceLength();
}

std::unique_ptr<Scene> CViewPreview::DetachPreviewScene(BOOL stop, BOOL forget)
{
    CPreviewArea* preview = m_window.get();
    // The unique_ptr adopts the pointer that DetachScene gives up, and is empty without a preview.
    // Destroying it needs the full Scene type, which ViewParts.h only declares, hence the include
    // of Scene.h.
    return std::unique_ptr<Scene>(preview ? preview->DetachScene(stop, forget) : nullptr);
}

void CViewPreview::EnableModeSelectorRows(BOOL enable, INT rows)
{
    CPreviewArea* preview = Window();
    // The mask has either all sixteen low bits set or none, so the rows are switched together,
    // never one by one. The mode panel can be missing even when the preview window exists.
    if (preview && preview->GetModePanel())
        preview->GetModePanel()->EnableButtons(enable ? 0xFFFF : 0, rows);
}

// The View menu's mode items follow the mode column's buttons.
BOOL CViewPreview::IsModeButtonEnabled(UINT id)
{
    CPreviewArea* preview = m_window.get();
    return preview ? preview->IsModeButtonEnabled(id) : FALSE;
}

void CViewPreview::EnablePreviewTransport(DWORD buttons)
{
    CPreviewArea* preview = m_window.get();
    if (preview && preview->GetTransportPanel())
        preview->GetTransportPanel()->EnableButtons(buttons, -1);
}

void CViewPreview::StopAndClearPreview()
{
    if (CPreviewArea* preview = m_window.get())
        preview->StopAndClear();
}

void CViewPreview::ClearPreviewPoints()
{
    // Sent, not posted, so the points have been handled by the time this returns.
    if (CPreviewArea* preview = Window())
        preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearBoth, 0);
}

// Only releases the players; nothing is created here.
void CViewPreview::RebuildPlayers()
{
    if (CPreviewArea* preview = m_window.get())
        preview->ReleasePlayers();
}

void CViewPreview::ResumeAudioPanel()
{
    if (CPreviewArea* preview = Window())
        preview->OnApplicationActivate(TRUE);
}

void CViewPreview::PauseAudioPanel()
{
    if (CPreviewArea* preview = Window())
        preview->OnApplicationActivate(FALSE);
}

void CViewPreview::TellTransportOfArrivedDevice(WPARAM event)
{
    // Each step yields null when the one before it did, so the post happens only with a preview
    // window, a transport panel and that panel's handle. The panel's type is not checked: the
    // message goes to whichever transport is present.
    CPreviewArea* preview = Window();
    QKLCtrlPanel* panel = preview ? preview->GetTransportPanel() : nullptr;
    if (HWND window = panel ? panel->GetHwnd() : nullptr)
        ::PostMessageA(window, QKLCDCtrlPanel::kDeviceArrived, event, 0);
}

// Players that already exist keep their size until they are made again, so a change has to be
// followed by RebuildPlayers to show.
void CViewPreview::SetPreviewSize(INT sizeIndex)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetSizeIndex(sizeIndex);
}

void CViewPreview::EnablePreviewShuttle(BOOL enable)
{
    CPreviewArea* preview = m_window.get();
    // Any nonzero BOOL, such as 2, becomes true.
    if (QKLCtrlPanel* transport = preview ? preview->GetTransportPanel() : nullptr)
        transport->EnableShuttle(enable != FALSE);
}

void CViewPreview::RefreshPlaybackRate()
{
    // Handing the flag back to its own setter looks redundant, but it is the setter that takes the
    // rate from the options again. Without this call a changed option would not reach the preview.
    if (CPreviewArea* preview = m_window.get())
        preview->SetEditorPlaybackRate(preview->IsEditorRate());
}

BITMAPINFOHEADER* CViewPreview::GrabPreviewFrame()
{
    CPreviewArea* preview = m_window.get();
    return preview ? preview->GrabCurrentFrame(TRUE) : nullptr;
}

void CViewPreview::EnableCommandButton(UINT id, BOOL enable)
{
    if (CPreviewArea* preview = m_window.get())
        preview->EnablePanelButton(id, enable);
}

void CViewPreview::ShowToolTips(BOOL on)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetToolTips(on);
}

void CViewPreview::RedrawVideo()
{
    if (CPreviewArea* preview = Window())
        preview->RedrawVideo();
}

// Either pointer may be null when the caller does not want that value. The player's window is
// tested before anything is written, so on FALSE the caller's variables keep their old contents.
BOOL CViewPreview::GetVideoArea(RECT* rect, HWND* window)
{
    CPreviewArea* preview = Window();
    if (!preview || !preview->GetVideoPlayerHwnd())
        return FALSE;
    if (rect)
        *rect = preview->GetVideoRect();
    if (window)
        *window = preview->GetVideoPlayerHwnd();
    return TRUE;
}

LRESULT CViewPreview::TellOfStripSelection(WPARAM fromStrip, LPARAM defaultTransition)
{
    CPreviewArea* preview = Window();
    // Sent, not posted, because the caller needs the answer. An answer of 0 can also mean that
    // there was no window to ask.
    return preview ? preview->SendMessage(EditingMessage::kSelectionChanged, fromStrip, defaultTransition) : 0;
}

void CViewPreview::SetPreviewEditMode(INT flag)
{
    if (CPreviewArea* preview = m_window.get())
        preview->OnEditModeChanged(flag);
}

void CViewPreview::SetEditorPlaybackRate(INT on)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetEditorPlaybackRate(on);
}

void CViewPreview::SelectPanelButton(UINT id, INT state)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SelectPanelButton(id, state);
}

void CViewPreview::DisablePreviewButtons()
{
    if (CPreviewArea* preview = m_window.get())
        preview->EnableBothPanels(0, 0);
}

void CViewPreview::SelectControlPanel(INT kind)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SelectControlPanel(kind, nullptr);
}

void CViewPreview::UseOwnPlayer()
{
    if (CPreviewArea* preview = m_window.get())
        preview->UseRdxControl();
}

void CViewPreview::StartPlayback(INT flag)
{
    if (CPreviewArea* preview = m_window.get())
        preview->StartPlayback(flag);
}

void CViewPreview::ReleasePlayerAudio()
{
    if (CPreviewArea* preview = m_window.get())
        preview->ReleasePlayerAudio();
}

void CViewPreview::ClearPreviewMarkers()
{
    if (CPreviewArea* preview = m_window.get())
        preview->ClearSliderMarkers();
}

void CViewPreview::PrepareForCapture()
{
    if (CPreviewArea* preview = m_window.get())
        preview->PrepareForCapture();
}

void CViewPreview::SetPreviewTitle(UINT stringId)
{
    CPreviewArea* preview = m_window.get();
    // Leaves before any resource is touched when there is no title to set.
    if (!preview)
        return;
    // Declared ahead of the load so that the string comes from the language resources. An unknown
    // id gives an empty title.
    CResourceSwitch language(0);
    CString title;
    title.LoadString(stringId);
    preview->SetTitle(title);
}

void CViewPreview::InvalidatePreview()
{
    if (CPreviewArea* preview = Window())
        preview->Invalidate(TRUE);
}

// The controls below the video: the preview window's part of the view's
// preview rectangle under the video.
void CViewPreview::RedrawPreviewControls()
{
    CPreviewArea* preview = Window();
    if (!preview)
        return;
    CRect below = m_layout.Preview();
    // Cuts the video's height off the top. With a preview rectangle of (10,20)-(330,320) and a
    // video 240 high, top becomes 260 and the part left is (10,260)-(330,320), still in the view's
    // coordinates.
    below.top += m_layout.video.cy;
    // InvalidateRect wants the preview window's own client coordinates. If that window's client
    // area starts at (10,20) in the view, the example becomes (0,240)-(320,300); unmapped, the
    // wrong band would be repainted.
    if (CWnd* view = preview->GetParent())
        view->MapWindowPoints(preview, &below);
    preview->InvalidateRect(&below);
    // Paints at once instead of waiting for the next paint message.
    preview->UpdateWindow();
}

void CViewPreview::BeginPreviewProgress(LPCSTR caption)
{
    if (CPreviewArea* preview = m_window.get()) {
        // Caption before start, so the line does not begin with an earlier text.
        preview->SetProgressText(caption);
        preview->BeginProgress();
    }
}

void CViewPreview::EndPreviewProgress()
{
    if (CPreviewArea* preview = m_window.get()) {
        // The progress is ended before it is reset, the same order as in CViewModeScreen.
        preview->EndProgress();
        preview->ResetProgress();
    }
}

void CViewPreview::SetPreviewProgressCaption(LPCSTR caption)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetProgressText(caption);
}

void CViewPreview::SetPreviewProgress(INT value)
{
    if (CPreviewArea* preview = m_window.get())
        preview->SetProgress(value);
}
