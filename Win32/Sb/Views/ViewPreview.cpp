#include "Win32/Sb/Views/ViewPreview.h"

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/PanelMessages.h"

CPreviewArea* CViewPreview::Window() const
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview && preview->GetSafeHwnd() ? preview : nullptr;
}

StoryboardItem* CViewPreview::GetPreviewedItem()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentItem() : nullptr;
}

INT CViewPreview::GetPreviewFrame()
{
    CPreviewArea* preview = Window();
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

void CViewPreview::PreviewMediaFile(LPCSTR path)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    if (preview && path && *path)
        preview->PreviewFile(path, 0, 0);
}

INT CViewPreview::GetPreviewedSlot()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentSlotIndex() : -1;
}

void CViewPreview::PreviewItem(StoryboardItem* item, INT fromStoryboard)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetPreviewScene(item, fromStoryboard);
}

void CViewPreview::PreviewRange(INT first, INT last)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->PreviewRange(first, last);
}

void CViewPreview::SetPreviewOrigin(StoryboardItem* item)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetOriginItem(item);
}

void CViewPreview::DetachPreviewScene(BOOL stop, BOOL forget)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        delete preview->DetachScene(stop, forget);
}

void CViewPreview::EnableModeSelectorRows(BOOL enable, INT rows)
{
    CPreviewArea* preview = Window();
    if (preview && preview->GetModePanel())
        preview->GetModePanel()->EnableButtons(enable ? 0xFFFF : 0, rows);
}

// The View menu's mode items follow the mode column's buttons.
BOOL CViewPreview::IsModeButtonEnabled(UINT id)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->IsModeButtonEnabled(id) : FALSE;
}

void CViewPreview::EnablePreviewTransport(DWORD buttons)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    if (preview && preview->GetTransportPanel())
        preview->GetTransportPanel()->EnableButtons(buttons, -1);
}

void CViewPreview::StopAndClearPreview()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->StopAndClear();
}

void CViewPreview::ClearPreviewPoints()
{
    if (CPreviewArea* preview = Window())
        preview->SendMessage(PanelMessage::kPoint, PanelMessage::kClearBoth, 0);
}

void CViewPreview::RebuildPlayers()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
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
    CPreviewArea* preview = Window();
    QKLCtrlPanel* panel = preview ? preview->GetTransportPanel() : nullptr;
    if (HWND window = panel ? panel->GetHwnd() : nullptr)
        ::PostMessageA(window, QKLCDCtrlPanel::kDeviceArrived, event, 0);
}

void CViewPreview::EnableCommandButton(UINT id, BOOL enable)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->EnablePanelButton(id, enable);
}

void CViewPreview::ShowToolTips(BOOL on)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetToolTips(on);
}

void CViewPreview::RedrawVideo()
{
    if (CPreviewArea* preview = Window())
        preview->RedrawVideo();
}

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
    return preview ? preview->SendMessage(EditingMessage::kSelectionChanged, fromStrip, defaultTransition) : 0;
}
