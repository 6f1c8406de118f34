#include "Win32/Sb/Views/ViewModeScreen.h"

#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/KeepSceneDlg.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Given to the resource switch for both the strings and the keep-scene dialog, so the two come
// from the same language resources.
constexpr int kLanguageModule = 0;
constexpr UINT kProgramTitle = 51;

// The switch object is declared before the load and lives until the return, so it covers
// LoadString. An id that is not found leaves the text empty, and callers get an empty string, not
// an error.
CString LanguageString(UINT id)
{
    CResourceSwitch language(kLanguageModule);
    CString text;
    text.LoadString(id);
    return text;
}

} // namespace

StoryboardItem* CViewModeScreen::GetPreviewedItem() { return m_view.Preview().GetPreviewedItem(); }

INT CViewModeScreen::GetPreviewedSlot() { return m_view.Preview().GetPreviewedSlot(); }

void CViewModeScreen::PreviewItem(StoryboardItem* item, INT fromStoryboard)
{
    m_view.Preview().PreviewItem(item, fromStoryboard);
}

// The raw pointer carries ownership: CViewPreview puts the result of the same DetachScene call
// into a unique_ptr, so a caller here must take charge of the scene itself.
Scene* CViewModeScreen::DetachPreviewScene(BOOL stop, BOOL forget)
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->DetachScene(stop, forget) : nullptr;
}

LRESULT CViewModeScreen::TellPreviewOfSelection(WPARAM fromStrip, LPARAM defaultTransition)
{
    return m_view.Preview().TellOfStripSelection(fromStrip, defaultTransition);
}

void CViewModeScreen::SetPreviewEditMode(INT flag)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->OnEditModeChanged(flag);
}

void CViewModeScreen::SetEditorPlaybackRate(INT on)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetEditorPlaybackRate(on);
}

void CViewModeScreen::SelectPanelButton(UINT id, INT state)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SelectPanelButton(id, state);
}

void CViewModeScreen::DisablePreviewButtons()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->EnableBothPanels(0, 0);
}

void CViewModeScreen::SelectControlPanel(INT kind)
{
    // The transport put back belongs to the preview area, which takes its
    // play and seek commands; the view has no use for them.
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SelectControlPanel(kind, nullptr);
}

void CViewModeScreen::StopAndClearPreview() { m_view.Preview().StopAndClearPreview(); }

void CViewModeScreen::UseOwnPlayer()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->UseRdxControl();
}

void CViewModeScreen::StartPlayback(INT flag)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->StartPlayback(flag);
}

// Goes through the neighbour, whose CViewPreview version also copes with a preview area that has
// no transport panel.
void CViewModeScreen::EnableTransport(DWORD buttons) { m_view.Preview().EnablePreviewTransport(buttons); }

void CViewModeScreen::ReleasePlayerAudio()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->ReleasePlayerAudio();
}

void CViewModeScreen::ClearPreviewMarkers()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->ClearSliderMarkers();
}

void CViewModeScreen::PrepareForCapture()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->PrepareForCapture();
}

void CViewModeScreen::SetPreviewTitle(UINT stringId)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetTitle(LanguageString(stringId));
}

void CViewModeScreen::InvalidatePreview()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    // An MFC window object can exist without its window, and Invalidate needs the handle, so both
    // are tested.
    if (preview && preview->GetSafeHwnd())
        preview->Invalidate(TRUE);
}

void CViewModeScreen::SetPreviewProgress(INT value)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetProgress(value);
}

void CViewModeScreen::BeginPreviewProgress(LPCSTR caption)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea()) {
        // The caption goes in first, so the progress line already has its text when it begins.
        preview->SetProgressText(caption);
        preview->BeginProgress();
    }
}

void CViewModeScreen::EndPreviewProgress()
{
    if (CPreviewArea* preview = m_view.GetPreviewArea()) {
        preview->EndProgress();
        preview->ResetProgress();
    }
}

void CViewModeScreen::SetPreviewProgressCaption(LPCSTR caption)
{
    if (CPreviewArea* preview = m_view.GetPreviewArea())
        preview->SetProgressText(caption);
}

// Answers 0 without a preview area, while CViewPreview::GetPreviewFrame answers -1. Code that
// recognises a missing preview by a negative frame cannot use this one in its place.
INT CViewModeScreen::GetPreviewFrame()
{
    CPreviewArea* preview = m_view.GetPreviewArea();
    return preview ? preview->GetCurrentFrame() : 0;
}

BOOL CViewModeScreen::GetStripSelection(INT* first, INT* last) { return m_view.Strip().GetStripSelection(first, last); }

INT CViewModeScreen::GetStripCurrentSlot() { return m_view.Strip().GetStripCurrentSlot(); }

void CViewModeScreen::SelectSlotAndScroll(INT slot)
{
    if (m_view.GetStrip())
        m_view.Strip().SelectSlotAndScroll(slot);
}

void CViewModeScreen::SelectStripSlot(INT slot)
{
    if (CStoryboardStrip* strip = m_view.GetStrip())
        strip->Select(slot);
}

void CViewModeScreen::InvalidateStrip()
{
    CStoryboardStrip* strip = m_view.GetStrip();
    if (strip && strip->GetSafeHwnd())
        strip->Invalidate(TRUE);
}

void CViewModeScreen::SetLibraryModeTabs(EditingMode mode)
{
    // The library takes the mode as a plain number, so the enum value is converted on the way.
    if (CLibraryWnd* library = m_view.GetLibrary())
        library->SetModeTabs(ModeNumber(mode));
}

void CViewModeScreen::StopLibraryAudio()
{
    if (CLibraryWnd* library = m_view.GetLibrary())
        library->StopAudioPreview();
}

void CViewModeScreen::CallLibrary(LPCSTR path, INT flag1, INT flag2) { m_view.CallLibrary(path, flag1, flag2); }

void CViewModeScreen::RefreshMediaFile(LPCSTR path) { m_view.RefreshMediaFile(path); }

void CViewModeScreen::AddMediaToStoryboard(LPCSTR path, BOOL select) { m_view.AddMediaToStoryboard(path, select); }

// UpdateWindow paints only what is already marked invalid, so whatever has to appear must be
// invalidated before this call. The view is painted first, then its parent.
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
    // The language string is itself the printf format and `argument` its only value, so it may
    // hold at most one %s. For example, "Cannot open %s" with "a.avi" gives "Cannot open a.avi". A
    // null argument becomes an empty text, and a string without %s ignores it.
    text.Format(LanguageString(stringId), argument ? argument : "");
    CShellServices::Get().MessageBox(text, LanguageString(kProgramTitle), MB_OK);
}

void CViewModeScreen::RepaintCell(INT slot)
{
    CStoryboardStrip* strip = m_view.GetStrip();
    // Groups as (strip && handle) ? cell : nullptr, so the strip is asked for a cell only once its
    // window exists. The cell then needs a window of its own before it is redrawn.
    CStoryboardCell* cell = strip && strip->GetSafeHwnd() ? strip->GetCellForSlot(slot) : nullptr;
    if (cell && cell->GetSafeHwnd())
        cell->Redraw();
}

// Runs through the view's mode neighbour to CEditingModes, the same path that CloseModePanel
// takes; the latter's LRESULT is dropped here.
void CViewModeScreen::PreviewSelectionInModePanel() { m_view.Modes().PreviewSelectionInModePanel(); }

void CViewModeScreen::CloseModePanel() { m_view.Modes().CloseModePanel(); }

CWnd* CViewModeScreen::GetOwnerWindow() { return &m_view; }

CPreviewArea* CViewModeScreen::GetPreviewArea() { return m_view.GetPreviewArea(); }

void CViewModeScreen::RedrawPreviewControls() { m_view.RedrawPreviewControls(); }

void CViewModeScreen::UpdateCommandButtons(BOOL selectionChanged, BOOL busy)
{
    m_view.UpdateCommandButtons(selectionChanged, busy);
}

// The top bit of the SHORT means the key is down now and makes the value negative: 0x8000 is
// -32768 and counts as held, while 0x0001 has that bit clear and does not. The key is read at the
// moment of the call, not as it was when the current message was queued.
BOOL CViewModeScreen::IsControlHeld() { return ::GetAsyncKeyState(VK_CONTROL) < 0; }

BOOL CViewModeScreen::UsesLargeFonts() { return CSBViewShell::Get().UsesLargeFonts(); }

BOOL CViewModeScreen::SaveSceneToLibrary(Scene* scene)
{
    CLibraryWnd* library = m_view.GetLibrary();
    // A missing library, a null scene and a failed save all give FALSE, so the caller cannot tell
    // them apart.
    return library && scene && library->SaveSceneToFile(scene) ? TRUE : FALSE;
}

INT CViewModeScreen::AskKeepScene()
{
    // Must stay alive across DoModal, which is where the dialog's resources are loaded.
    CResourceSwitch language(kLanguageModule);
    CKeepSceneDlg question(&m_view);
    const INT_PTR answer = question.DoModal();
    // The close box, Escape and a dialog that could not be made cancel.
    switch (answer) {
    case CKeepSceneDlg::kAdd:
    case CKeepSceneDlg::kSave:
    case CKeepSceneDlg::kDiscard:
        // These three pass through by value, with no translation, while the cancel answer is a
        // CEditingModes constant. Changing a number on either side changes what the caller
        // receives.
        return static_cast<INT>(answer);
    default:
        return CEditingModes::kKeepCancel;
    }
}
