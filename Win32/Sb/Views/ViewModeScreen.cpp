#include "Win32/Sb/Views/ViewModeScreen.h"

#include <cstring>

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"

namespace {

bool Is(const char* operation, const char* name) { return std::strcmp(operation, name) == 0; }

} // namespace

StoryboardItem* CViewModeScreen::GetPreviewedItem()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentItem() : nullptr;
}

INT CViewModeScreen::GetPreviewedSlot()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentSlotIndex() : -1;
}

void CViewModeScreen::PreviewItem(StoryboardItem* item, INT fromStoryboard)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetPreviewScene(item, fromStoryboard);
}

Scene* CViewModeScreen::DetachPreviewScene(BOOL stop, BOOL forget)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->DetachScene(stop, forget) : nullptr;
}

LRESULT CViewModeScreen::SendToPreview(UINT message, WPARAM wParam, LPARAM lParam)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview && preview->GetSafeHwnd() ? preview->SendMessage(message, wParam, lParam) : 0;
}

void CViewModeScreen::Preview(const char* operation, INT a, INT b)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    if (!preview)
        return;
    if (Is(operation, "SetEditMode"))
        preview->OnEditModeChanged(a);
    else if (Is(operation, "SetEditorPlaybackRate"))
        preview->SetEditorPlaybackRate(a);
    else if (Is(operation, "SelectPanelButton"))
        preview->SelectPanelButton(static_cast<UINT>(a), b);
    else if (Is(operation, "SelectControlPanel"))
        preview->SelectControlPanel(a, &m_view);
    else if (Is(operation, "StopAndClear"))
        preview->StopAndClear();
    else if (Is(operation, "StartPlayback"))
        preview->StartPlayback(a);
    else if (Is(operation, "UseOwnPlayer"))
        preview->UseRdxControl();
    else if (Is(operation, "InvalidateVideoBottom") && preview->GetSafeHwnd())
        preview->Invalidate(TRUE);
}

BOOL CViewModeScreen::GetStripSelection(INT* first, INT* last) { return m_view.GetStripSelection(first, last); }

INT CViewModeScreen::GetStripCurrentSlot() { return m_view.GetStripCurrentSlot(); }

void CViewModeScreen::Strip(const char* operation, INT value)
{
    CStoryboardStrip* strip = m_view.GetStrip();
    if (!strip)
        return;
    if (Is(operation, "SelectSlotAndScroll"))
        m_view.SelectSlotAndScroll(value);
    else if (Is(operation, "Select"))
        strip->Select(value);
    else if (Is(operation, "Invalidate") && strip->GetSafeHwnd())
        strip->Invalidate(TRUE);
}

void CViewModeScreen::Library(const char* operation, INT value)
{
    if (CLibraryWnd* library = m_view.GetLibrary(); library && Is(operation, "SetModeTabs"))
        library->SetModeTabs(value);
}

CWnd* CViewModeScreen::GetOwnerWindow() { return &m_view; }

CPreviewArea* CViewModeScreen::GetPreviewArea() { return m_view.GetPreviewArea(); }

void CViewModeScreen::RedrawPreviewControls() { m_view.RedrawPreviewControls(); }

void CViewModeScreen::UpdateCommandButtons(BOOL selectionChanged, BOOL busy)
{
    m_view.UpdateCommandButtons(selectionChanged, busy);
}

BOOL CViewModeScreen::IsControlHeld() { return ::GetAsyncKeyState(VK_CONTROL) < 0; }
