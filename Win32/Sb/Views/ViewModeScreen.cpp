#include "Win32/Sb/Views/ViewModeScreen.h"

#include <cstring>

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/KeepSceneDlg.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

bool Is(const char* operation, const char* name) { return std::strcmp(operation, name) == 0; }

constexpr int kLanguageModule = 0;
constexpr UINT kProgramTitle = 51;
// The active player's operation that readies it for the audio panel's own
// player: it lets go of the sound device.
constexpr INT kReleaseAudio = 29;

CString LanguageString(UINT id)
{
    CResourceSwitch language(kLanguageModule);
    CString text;
    text.LoadString(id);
    return text;
}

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
    else if (Is(operation, "DisableButtons"))
        preview->EnableBothPanels(0, 0);
    else if (Is(operation, "EnableTransport") && preview->GetTransportPanel())
        preview->GetTransportPanel()->EnableButtons(static_cast<DWORD>(a), -1);
    else if (Is(operation, "ClearMarkers"))
        preview->ClearSliderMarkers();
    else if (Is(operation, "PrepareForCapture"))
        preview->PrepareForCapture();
    else if (Is(operation, "SetTitle"))
        preview->SetTitle(LanguageString(static_cast<UINT>(a)));
    else if (Is(operation, "PlayerOperation") && a == kReleaseAudio)
        preview->ReleasePlayerAudio();
    else if (Is(operation, "SetProgress"))
        preview->SetProgress(a);
}

void CViewModeScreen::PreviewText(const char* operation, LPCSTR text)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    if (!preview)
        return;
    if (Is(operation, "BeginProgress")) {
        preview->SetProgressText(text);
        preview->BeginProgress();
    } else if (Is(operation, "EndProgress")) {
        preview->EndProgress();
        preview->ResetProgress();
    } else if (Is(operation, "ProgressCaption")) {
        preview->SetProgressText(text);
    }
}

INT CViewModeScreen::GetPreviewFrame()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentFrame() : 0;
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
    CLibraryWnd* library = m_view.GetLibrary();
    if (!library)
        return;
    if (Is(operation, "SetModeTabs"))
        library->SetModeTabs(value);
    else if (Is(operation, "StopAudio"))
        library->StopAudioPreview();
}

void CViewModeScreen::CallLibrary(LPCSTR path, INT flag1, INT flag2) { m_view.CallLibrary(path, flag1, flag2); }

void CViewModeScreen::RefreshMediaFile(LPCSTR path) { m_view.RefreshMediaFile(path); }

void CViewModeScreen::AddMediaToStoryboard(LPCSTR path, BOOL select) { m_view.AddMediaToStoryboard(path, select); }

void CViewModeScreen::RepaintNow()
{
    if (!m_view.GetSafeHwnd())
        return;
    m_view.UpdateWindow();
    if (CWnd* frame = m_view.GetParent())
        frame->UpdateWindow();
}

void CViewModeScreen::ShowMessage(UINT stringId, LPCSTR argument)
{
    CString text;
    text.Format(LanguageString(stringId), argument ? argument : "");
    CShellServices::Get().MessageBox(text, LanguageString(kProgramTitle), MB_OK);
}

void CViewModeScreen::RepaintCell(INT slot)
{
    CStoryboardStrip* strip = m_view.GetStrip();
    CStoryboardCell* cell = strip && strip->GetSafeHwnd() ? strip->GetCellForSlot(slot) : nullptr;
    if (cell && cell->GetSafeHwnd())
        cell->Redraw();
}

CWnd* CViewModeScreen::GetOwnerWindow() { return &m_view; }

CPreviewArea* CViewModeScreen::GetPreviewArea() { return m_view.GetPreviewArea(); }

void CViewModeScreen::RedrawPreviewControls() { m_view.RedrawPreviewControls(); }

void CViewModeScreen::UpdateCommandButtons(BOOL selectionChanged, BOOL busy)
{
    m_view.UpdateCommandButtons(selectionChanged, busy);
}

BOOL CViewModeScreen::IsControlHeld() { return ::GetAsyncKeyState(VK_CONTROL) < 0; }

BOOL CViewModeScreen::UsesLargeFonts() { return CSBViewShell::Get().UsesLargeFonts(); }

BOOL CViewModeScreen::SaveSceneToLibrary(Scene* scene)
{
    CLibraryWnd* library = m_view.GetLibrary();
    return library && scene && library->SaveSceneToFile(scene) ? TRUE : FALSE;
}

INT CViewModeScreen::AskKeepScene()
{
    CResourceSwitch language(kLanguageModule);
    CKeepSceneDlg question(&m_view);
    const INT_PTR answer = question.DoModal();
    // The close box, Escape and a dialog that could not be made cancel.
    switch (answer) {
    case CKeepSceneDlg::kAdd:
    case CKeepSceneDlg::kSave:
    case CKeepSceneDlg::kDiscard:
        return static_cast<INT>(answer);
    default:
        return CEditingModes::kKeepCancel;
    }
}
