/*
 * Lets the user split a clip into scenes, by an automatic scan or by cuts added by hand, and keeps
 * the result for the caller to collect. The scene list owns the entries; the list control shows
 * the kept ones, and its item data is read as SceneEntry pointers. A scan starts in
 * ToggleDetection, and whether it fails, is stopped or reaches the end, it finishes in
 * FinishDetection, which sorts the scenes and unlocks the controls. Deleting only clears m_bKept,
 * so it can be undone until OnOK merges the deleted scenes into their neighbours; GetNextScene is
 * meant to follow that.
 */
#include "Win32/Sb/Panels/SceneDetectorDlg.h"

#include <algorithm>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"
#include "Win32/Sb/Panels/SceneList.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr DWORD kAutomaticButtons = 0x11; // rows 0 and 4: detect and stop
// One bit per button row; the six rows use bits 0 to 5, so this mask covers them all.
constexpr DWORD kManualButtons = 0xFF;
// ES_CONTINUOUS keeps the other two requests in force until the next call with it, which
// DestroyWindow makes.
constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr int kImageGrowth = 8;

CString LanguageString(UINT id) { return CSBDoc::LoadLanguageString(id); }

bool IsBlank(const CString& text)
{
    // Trimming changes the string in place, so it works on a copy; a name of spaces alone counts
    // as blank.
    CString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    return trimmed.IsEmpty();
}

} // namespace

CSceneListCtrl::~CSceneListCtrl() { m_images.DeleteImageList(); }

BOOL CSceneListCtrl::AttachImages()
{
    // The image list is made once and starts empty; a later call only attaches it again.
    if (!m_images.GetSafeHandle() &&
        !m_images.Create(CSceneThumbnailSource::kWidth, CSceneThumbnailSource::kHeight, ILC_COLOR24, 0, kImageGrowth))
        return FALSE;
    SetImageList(&m_images, LVSIL_NORMAL);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CSceneNameDlg, KLDialog)
    ON_EN_CHANGE(CSceneNameDlg::kName, OnNameChange)
END_MESSAGE_MAP()

void CSceneNameDlg::DoDataExchange(CDataExchange* pDX)
{
    KLDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kName, m_strName);
}

// Selects the whole name so that typing replaces it. The result is FALSE because the focus is set
// here; TRUE would let Windows move it to the default control.
BOOL CSceneNameDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    if (CWnd* name = GetDlgItem(kName)) {
        name->SendMessage(EM_SETSEL, 0, -1);
        name->SendMessage(EM_SCROLLCARET, 0, 0);
        name->SetFocus();
    }
    // Sets the OK button for the name the dialog opens with, before the user has typed anything.
    OnNameChange();
    return FALSE;
}

void CSceneNameDlg::OnNameChange()
{
    CString text;
    GetDlgItemText(kName, text);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(!IsBlank(text));
}

// Clicks and item changes share one handler, so a selection made by mouse, keyboard or code
// updates the labels, buttons and player position alike.
BEGIN_MESSAGE_MAP(CSceneDetectorDlg, KLDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_HSCROLL()
    ON_BN_CLICKED(CSceneDetectorDlg::kAutomatic, OnAutomatic)
    ON_BN_CLICKED(CSceneDetectorDlg::kManual, OnManual)
    ON_COMMAND(CSceneDetectorDlg::kDelete, OnDelete)
    ON_COMMAND(CSceneDetectorDlg::kRestore, OnRestore)
    ON_COMMAND(CSceneDetectorDlg::kRename, OnRename)
    ON_NOTIFY(NM_CLICK, CSceneDetectorDlg::kList, OnListClick)
    ON_NOTIFY(NM_RCLICK, CSceneDetectorDlg::kList, OnListClick)
    ON_NOTIFY(LVN_ITEMCHANGED, CSceneDetectorDlg::kList, OnListClick)
    ON_NOTIFY(LVN_KEYDOWN, CSceneDetectorDlg::kList, OnListKeyDown)
    ON_NOTIFY(LVN_INSERTITEM, CSceneDetectorDlg::kList, OnListInsert)
    ON_MESSAGE(PanelMessage::kPlayer, OnPanelCommand)
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)
    ON_MESSAGE(PlaybackMessage::kEnded, OnPlaybackEnd)
    ON_MESSAGE(CSceneDetectorDlg::kStopByUser, OnStopByUser)
    ON_MESSAGE(CSceneDetectorDlg::kStopAtEnd, OnStopAtEnd)
    ON_MESSAGE(CSceneList::kSceneAdded, OnSceneAdded)
    ON_MESSAGE(CSceneDetectorDlg::kDeleteScenes, OnDeleteMessage)
    ON_MESSAGE(CSceneDetectorDlg::kRestoreScenes, OnRestoreMessage)
    ON_MESSAGE(CSceneDetectorDlg::kSelectionChanged, OnSelectionMessage)
    ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

CSceneDetectorDlg::CSceneDetectorDlg(LPCSTR clipPath, CWnd* parent)
    : KLDialog(IDD, parent), m_strClipPath(clipPath ? clipPath : "")
{
    m_pSceneList = std::make_unique<CSceneList>(m_strClipPath, this);
    // The clip's range and frame length come from the thumbnail source; without one they keep
    // their initial values.
    if (CSceneThumbnailSource* source = m_pSceneList->GetSource()) {
        m_rtIn = source->GetInPoint();
        m_rtOut = source->GetOutPoint();
        m_rtFrame = source->GetFrameDuration();
    }
    m_dMediaLength = m_pSceneList->GetMediaLength();
}

CSceneDetectorDlg::~CSceneDetectorDlg()
{
    // The window goes while the members its handlers use still exist. The panel follows before the
    // scene list, because it holds a plain pointer to that list.
    if (GetSafeHwnd())
        DestroyWindow();
    m_pPanel.reset();
    m_pSceneList.reset();
    m_pSlider.reset();
}

void CSceneDetectorDlg::AddScene(int index, double start, double end, const CString& name, BYTE named)
{
    m_pSceneList->AddScene(index, start, end, name, named != 0);
}

// Finds the first kept scene at or after index and clears its flag, so the walk uses the list up
// and the caller can pass the returned index again. With scene 0 deleted, a call with 0 returns
// scene 1, and a call with 1 then goes on to scene 2. A negative index counts as 0, and picture is
// null when nothing is left.
bool CSceneDetectorDlg::GetNextScene(int& index, double& start, double& end, CString& name, BYTE& named,
                                     CIplImage*& picture)
{
    picture = nullptr;
    for (int i = std::max(0, index); i < m_pSceneList->GetCount(); ++i) {
        SceneEntry* scene = m_pSceneList->GetAt(i);
        if (!scene->m_bKept)
            continue;
        index = i;
        start = scene->m_dStart;
        end = scene->m_dEnd;
        name = scene->m_strName;
        named = scene->m_bNamed ? 1 : 0;
        picture = m_pSceneList->GrabThumbnailImage(scene->m_dStart);
        scene->m_bKept = false;
        return true;
    }
    return false;
}

// Gives the time of each deleted scene to the nearest kept one before it. With A 0 to 5 kept and B
// 5 to 8 and C 8 to 12 deleted, C's end goes to B and on to A, which then runs 0 to 12. A deleted
// first scene has nothing before it, so its time goes to no other scene.
void CSceneDetectorDlg::MergeDeletedScenes()
{
    for (int r = m_pSceneList->GetCount() - 1; r >= 1; --r) {
        int current = r;
        while (current > 0 && !m_pSceneList->GetAt(current)->m_bKept) {
            m_pSceneList->GetAt(current - 1)->m_dEnd = m_pSceneList->GetAt(current)->m_dEnd;
            --current;
        }
    }
}

void CSceneDetectorDlg::EnableItem(int id, bool enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable ? TRUE : FALSE);
}

BOOL CSceneDetectorDlg::OnInitDialog()
{
    CWaitCursor wait;
    // Stays in force for the whole method, so the resources loaded below come from the language
    // module.
    CResourceSwitch language(kResourceLanguage);
    KLDialog::OnInitDialog();
    // The template's list becomes a CSceneListCtrl here, which has to come before images and
    // scenes are attached to it.
    m_listCtrl.SubclassDlgItem(kList, this);

    m_pPanel = std::make_unique<CSceneDetectorControlPanel>(m_strClipPath, m_rtIn, m_rtOut, m_rtFrame);
    m_pPanel->CreateInDialog(this, CSceneDetectorControlPanel::kWindowId, kPanelPlace);
    JoinDialogTabOrder(*this, m_pPanel->GetWnd(), kPanelPlace);

    m_pSlider = std::make_unique<KLSliderCtrl>();
    m_pSlider->SetBackgroundBitmapId(kSliderBackground);
    if (m_pSlider->CreateOnDialogItem(kSensitivity, this, 0, 100, kDefaultSensitivity, 0, kSliderTrack, 0, 1)) {
        m_pSlider->m_hValueLabel = ::GetDlgItem(m_hWnd, kSensitivityLabel);
        m_pSlider->SetValueText(kDefaultSensitivity);
        // Only the placeholder's rectangle is wanted: painting redraws the
        // slider at once (OnPaint), and the placeholder shown would paint
        // over it after.
        if (CWnd* place = GetDlgItem(kSensitivity))
            place->ShowWindow(SW_HIDE);
    }
    m_nSensitivity = kDefaultSensitivity;
    SetDlgItemInt(kLowest, 0);
    SetDlgItemInt(kHighest, 100);

    AddClipNameToCaption(*this, m_strClipPath);

    const COLORREF panel = GetSkinState().m_crDialogBack;
    m_listCtrl.SetBkColor(panel);
    m_listCtrl.SetTextBkColor(panel);
    m_listCtrl.AttachImages();
    m_pSceneList->AttachListCtrl(&m_listCtrl);

    m_pPanel->TakeVideoWindow(this, kVideo);
    m_pPanel->OpenPreview();

    // Shows scenes the caller put in with AddScene before there was a list control to hold them.
    RefillList(true);
    UpdateRestore();
    EnableItem(kRename, false);
    EnableItem(kDelete, false);
    EnableItem(IDOK, true);
    EnableItem(IDCANCEL, true);

    m_pPanel->SetSceneList(m_pSceneList.get());
    // Has to come before the two radio buttons are checked, as they read the m_nMode it sets.
    OnModeChange(kAutomatic);
    CheckDlgButton(kAutomatic, m_nMode ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kManual, m_nMode ? BST_UNCHECKED : BST_CHECKED);
    SetDlgItemText(kStart, " ");
    SetDlgItemText(kLength, " ");
    SafeSetThreadExecutionState(kAwake);
    // Set last: OnSelectionChange ignores the item notifications that come earlier, so opening the
    // dialog does not move the player.
    m_bInitialised = true;
    return TRUE;
}

BOOL CSceneDetectorDlg::DestroyWindow()
{
    // ES_CONTINUOUS alone withdraws the request made in OnInitDialog, and the system and display
    // may sleep again.
    SafeSetThreadExecutionState(ES_CONTINUOUS);
    return KLDialog::DestroyWindow();
}

void CSceneDetectorDlg::RefillList(bool scroll)
{
    if (!m_listCtrl.GetSafeHwnd())
        return;
    m_listCtrl.DeleteAllItems();
    // The pictures go with their items, so none from an earlier fill stay behind in the image
    // list.
    if (m_listCtrl.GetImages().GetSafeHandle())
        m_listCtrl.GetImages().SetImageCount(0);
    m_pSceneList->FillList(scroll);
}

void CSceneDetectorDlg::UpdateRestore()
{
    const int scenes = m_pSceneList->GetCount();
    // Fewer items than scenes means some are deleted: 5 scenes with 4 items enables the button, 5
    // with 5 does not.
    EnableItem(kRestore, scenes > 0 && m_listCtrl.GetItemCount() < scenes);
}

void CSceneDetectorDlg::SetStatus(const CString& text)
{
    m_strStatus = text;
    SetDlgItemText(kStatus, m_strStatus);
}

void CSceneDetectorDlg::OnModeChange(int id)
{
    m_nMode = id == kAutomatic ? 1 : 0;
    const bool automatic = m_nMode == 1;
    if (m_pPanel) {
        // The stop comes first because it sets the buttons by the panel's previous mode; the mask
        // below then puts the new mode's buttons in place.
        m_pPanel->OnCommand(CSceneDetectorControlPanel::kStop, 0, nullptr);
        m_pPanel->EnableButtons(automatic ? kAutomaticButtons : kManualButtons, -1);
        {
            CResourceSwitch language(kResourceLanguage);
            m_pPanel->SetButtonLabel(CSceneDetectorControlPanel::kDetect, automatic ? kAutomaticLabel : kManualLabel);
        }
        m_pPanel->EnableShuttle(!automatic);
        m_pPanel->SetManualMode(!automatic);
    }
    if (m_pSlider)
        m_pSlider->Enable(automatic);
}

void CSceneDetectorDlg::OnAutomatic() { OnModeChange(kAutomatic); }

void CSceneDetectorDlg::OnManual() { OnModeChange(kManual); }

void CSceneDetectorDlg::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    // Only the sensitivity slider counts; bar is null when the message comes from a window's own
    // scroll bar.
    if (!m_pSlider || !m_pSlider->GetSlider() || !bar || m_pSlider->GetSlider()->GetHwnd() != bar->GetSafeHwnd())
        return;
    m_nSensitivity = m_pSlider->GetPos();
    m_pSlider->SetValueText(m_nSensitivity);
    // The value follows the drag, but the detect button is made ready only when the slider is let
    // go.
    if (code == SB_ENDSCROLL) {
        m_nState = kIdle;
        if (m_pPanel)
            m_pPanel->EnableButton(CSceneDetectorControlPanel::kDetect, true);
    }
}

LRESULT CSceneDetectorDlg::OnPanelCommand(WPARAM id, LPARAM)
{
    // The panel has already carried out the other commands itself. Detect is left to the dialog,
    // and a stop during a scan arrives under the same id.
    if (id == static_cast<WPARAM>(CSceneDetectorControlPanel::kDetect)) {
        if (m_nMode == 1)
            ToggleDetection();
        else
            AddSceneAtPosition();
    }
    return 1;
}

// The first call starts a scan and the next one ends it. m_nState tells them apart, and it becomes
// kRunStarted only if m_bDetecting is still set after StartDetection.
void CSceneDetectorDlg::ToggleDetection()
{
    if (m_nState == kIdle) {
        StartDetection();
        // A scan that could not start leaves the state idle.
        if (m_bDetecting)
            m_nState = kRunStarted;
        if (m_pPanel)
            m_pPanel->EnableButton(CSceneDetectorControlPanel::kDetect, false);
        return;
    }
    m_nState = kIdle;
    m_bDetecting = false;
    FinishDetection(kStoppedByUser, true);
    // This has to follow FinishDetection, whose button update disables detect in automatic mode.
    if (m_pPanel)
        m_pPanel->EnableButton(CSceneDetectorControlPanel::kDetect, true);
}

void CSceneDetectorDlg::StartDetection()
{
    // A failed start clears this again through FinishDetection, which is how ToggleDetection
    // learns of it.
    m_bDetecting = true;
    SetStatus(LanguageString(kDetecting));
    EnableForDetection(false);
    // The scale is turned round: a sensitivity of 70 passes 30, which the panel hands to the
    // detector as 0.30.
    const HRESULT started = m_pPanel ? m_pPanel->StartScan(100 - m_nSensitivity) : E_FAIL;
    if (FAILED(started)) {
        FinishDetection(kCouldNotStart, true);
        return;
    }
    // The scan runs: its cuts replace the scenes listed before.
    m_listCtrl.DeleteAllItems();
    if (m_listCtrl.GetImages().GetSafeHandle())
        m_listCtrl.GetImages().SetImageCount(0);
    // The items went first because their data points at these entries. Cuts arrive on the panel's
    // timer ticks on this same thread, so none of the new scan's are in the list yet.
    m_pSceneList->DeleteAll();
}

// Common end of a scan: reason is the string shown after the scene count, and stopScan is false
// when the panel has already lost the scan's player, as after a suspend.
void CSceneDetectorDlg::FinishDetection(UINT reason, bool stopScan)
{
    m_bDetecting = false;
    if (stopScan && m_pPanel)
        m_pPanel->StopScan();
    // Sorting waits for StopScan, which still adds the last cuts the detector held.
    m_pSceneList->SortAndRenumber();
    const CString format = LanguageString(kStatusFormat);
    const CString because = LanguageString(reason);
    CString status;
    // A language string must take the count first and the reason second, like the fallback used
    // when it is empty.
    status.Format(format.IsEmpty() ? "%d %s" : static_cast<LPCSTR>(format), m_listCtrl.GetItemCount(),
                  static_cast<LPCSTR>(because));
    SetStatus(status);
    if (m_pPanel)
        m_pPanel->UpdateButtonStates(CSceneDetectorControlPanel::kDetect);
    m_nState = kIdle;
    if (m_listCtrl.GetSafeHwnd())
        m_listCtrl.Invalidate();
    UpdateRestore();
    // Rename and delete are left out, as they depend on a selection.
    for (int id : {IDOK, IDCANCEL, kAutomatic, kManual, kList})
        EnableItem(id, true);
    if (m_pSlider)
        m_pSlider->Enable(m_nMode == 1);
    // The button that started the run lost the focus when it was disabled:
    // the keyboard goes on from the scenes found (or OK without any).
    CWnd* focus = GetFocus();
    if (!focus || !IsChild(focus) || !focus->IsWindowEnabled()) {
        CWnd* next = m_listCtrl.GetItemCount() > 0 ? static_cast<CWnd*>(&m_listCtrl) : GetDlgItem(IDOK);
        if (next && next->GetSafeHwnd())
            GotoDlgCtrl(next);
    }
}

void CSceneDetectorDlg::EnableForDetection(bool enable)
{
    // Restore follows the scene count and not the enable argument.
    UpdateRestore();
    for (int id : {kRename, kDelete, IDOK, IDCANCEL, kAutomatic, kManual})
        EnableItem(id, enable);
    if (m_pSlider)
        m_pSlider->Enable(enable && m_nMode == 1);
    EnableItem(kList, false);
}

void CSceneDetectorDlg::AddSceneAtPosition()
{
    if (!m_pPanel)
        return;
    // The scene starts with the frame the panel shows.
    const double seconds = m_pPanel->FrameStartOf(m_pPanel->GetPositionSeconds());
    // Tested again here because the button was last updated on a timer tick and the position may
    // have moved since.
    if (!m_pSceneList->IsNewCutPosition(seconds))
        return;
    m_pSceneList->AddCutAt(seconds);
    EnableItem(kRename, false);
    EnableItem(kDelete, false);
}

LRESULT CSceneDetectorDlg::OnSceneAdded(WPARAM, LPARAM scene)
{
    CWaitCursor wait;
    RefillList(true);
    UpdateRestore();
    EnableItem(IDOK, true);
    EnableItem(IDCANCEL, true);
    // The pointer is only compared with the item data of the refilled list, so one that matches no
    // item selects nothing.
    SelectScene(reinterpret_cast<const SceneEntry*>(scene));
    return 0;
}

void CSceneDetectorDlg::SelectItem(int item)
{
    if (item < 0 || item >= m_listCtrl.GetItemCount())
        return;
    // Adds to the selection without clearing other items; callers that want a single one refill
    // the list first.
    m_listCtrl.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    m_listCtrl.EnsureVisible(item, FALSE);
}

void CSceneDetectorDlg::SelectScene(const SceneEntry* scene)
{
    for (int i = 0; scene && i < m_listCtrl.GetItemCount(); ++i)
        if (reinterpret_cast<const SceneEntry*>(m_listCtrl.GetItemData(i)) == scene) {
            SelectItem(i);
            return;
        }
}

void CSceneDetectorDlg::ShowTime(int id, double seconds)
{
    const CMediaTime time = CSceneList::ShownTime(seconds);
    CString text;
    time.Format(text, FALSE);
    LocalizeDecimalPointStr(text);
    SetDlgItemText(id, text);
}

void CSceneDetectorDlg::OnSelectionChange()
{
    if (!m_bInitialised)
        return;
    const UINT selected = m_listCtrl.GetSelectedCount();
    // A single selected scene moves the player to its start and shows its times; none or several
    // blank both labels.
    if (selected == 1) {
        const int item = m_listCtrl.GetNextItem(-1, LVNI_SELECTED);
        const auto* scene = reinterpret_cast<const SceneEntry*>(m_listCtrl.GetItemData(item));
        const auto* next = item + 1 < m_listCtrl.GetItemCount()
                               ? reinterpret_cast<const SceneEntry*>(m_listCtrl.GetItemData(item + 1))
                               : nullptr;
        if (scene) {
            if (m_pPanel)
                m_pPanel->SeekToSeconds(scene->m_dStart);
            ShowTime(kStart, scene->m_dStart);
            // The length runs to the next listed scene, so deleted ones between count in, as they
            // will after the merge: a start at 5 s with the next kept scene at 12 s shows 7 s,
            // even if a deleted one began at 8 s. The last scene runs to the end of the media.
            ShowTime(kLength, (next ? next->m_dStart : m_dMediaLength) - scene->m_dStart);
        }
    } else {
        SetDlgItemText(kStart, " ");
        SetDlgItemText(kLength, " ");
    }
    EnableItem(kRename, selected == 1);
    EnableItem(kDelete, selected >= 1);
}

void CSceneDetectorDlg::OnListClick(NMHDR*, LRESULT* result)
{
    OnSelectionChange();
    *result = 0;
}

// Each item that becomes selected sends LVN_ITEMCHANGED, so the labels and buttons end up right
// for the full selection.
void CSceneDetectorDlg::SelectAll()
{
    for (int i = 0; i < m_listCtrl.GetItemCount(); ++i)
        m_listCtrl.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void CSceneDetectorDlg::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
    if (key->wVKey == VK_DELETE)
        OnDelete();
    else if (key->wVKey == 'A' && (::GetAsyncKeyState(VK_CONTROL) & 0x8000))
        SelectAll();
    *result = 0;
}

void CSceneDetectorDlg::OnListInsert(NMHDR*, LRESULT* result) { *result = 0; }

void CSceneDetectorDlg::OnDelete()
{
    CWaitCursor wait;
    int first = -1;
    // Entries are only marked in this loop. The items stay until the refill, so the indexes used
    // to find the next selected one remain valid.
    for (int item = m_listCtrl.GetNextItem(-1, LVNI_SELECTED); item >= 0;
         item = m_listCtrl.GetNextItem(item, LVNI_SELECTED)) {
        if (first < 0)
            first = item;
        if (auto* scene = reinterpret_cast<SceneEntry*>(m_listCtrl.GetItemData(item)))
            scene->m_bKept = false;
    }
    RefillList(false);
    const int count = m_listCtrl.GetItemCount();
    if (count > 0) {
        // Selects what moved into the first deleted place: removing items 2 and 3 of 6 selects the
        // former item 4. If nothing is there any more, as after removing the last item, item 0 is
        // taken.
        SelectItem(first >= 0 && first < count ? first : 0);
        m_listCtrl.RedrawWindow();
        m_listCtrl.SetFocus();
    }
    if (m_bInitialised) {
        EnableItem(kRestore, true);
        EnableItem(kRename, false);
        EnableItem(kDelete, false);
    }
}

void CSceneDetectorDlg::OnRestore()
{
    CWaitCursor wait;
    // Marking is enough to bring the scenes back, since their times are not merged before OnOK.
    const SceneEntry* first = m_pSceneList->KeepAll();
    RefillList(true);
    EnableItem(kRestore, false);
    m_listCtrl.SetFocus();
    SelectScene(first);
}

void CSceneDetectorDlg::OnRename()
{
    if (m_listCtrl.GetSelectedCount() != 1)
        return;
    const int item = m_listCtrl.GetNextItem(-1, LVNI_SELECTED);
    auto* scene = reinterpret_cast<SceneEntry*>(m_listCtrl.GetItemData(item));
    if (!scene)
        return;
    CSceneNameDlg dialog;
    dialog.m_strName = scene->m_strName;
    INT_PTR answer = IDCANCEL;
    {
        // The switch covers only the name dialog, whose template comes from the language module.
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer == IDOK) {
        scene->m_strName = dialog.m_strName;
        scene->m_bNamed = true;
        CString time;
        CSceneList::FormatSceneTime(scene->m_dStart, time);
        // The text kept in the entry is rebuilt along with the name, so it matches what the item
        // shows.
        scene->m_strItemText.Format("%s\r\n%s", static_cast<LPCSTR>(scene->m_strName), static_cast<LPCSTR>(time));
        for (int sub = 0; sub <= 3; ++sub)
            m_listCtrl.SetItemText(item, sub, scene->m_strItemText);
    }
    EnableItem(kRename, false);
    EnableItem(kDelete, false);
    SelectItem(item);
    m_listCtrl.RedrawItems(item, item);
    m_listCtrl.SetFocus();
}

void CSceneDetectorDlg::OnOK()
{
    // During a scan, OK and Cancel only stop it and leave the dialog open with the scenes found so
    // far.
    if (m_bDetecting) {
        OnStopByUser(0, 0);
        return;
    }
    // Merging comes before the dialog ends, so the caller's GetNextScene reads the joined end
    // times. The scene list outlives the panel, as that call still takes thumbnails from it.
    MergeDeletedScenes();
    m_pPanel.reset();
    EndDialog(IDOK);
}

void CSceneDetectorDlg::OnCancel()
{
    if (m_bDetecting) {
        OnStopByUser(0, 0);
        return;
    }
    m_pPanel.reset();
    EndDialog(IDCANCEL);
}

LRESULT CSceneDetectorDlg::OnGraphEvent(WPARAM, LPARAM lParam)
{
    return m_pPanel ? m_pPanel->OnGraphNotify(lParam) : 0;
}

LRESULT CSceneDetectorDlg::OnPlaybackEnd(WPARAM, LPARAM)
{
    // Preview and scan report their end through the same message; m_bDetecting tells which one it
    // was. A finished preview goes to pause.
    if (m_bDetecting)
        return OnStopAtEnd(0, 0);
    if (m_pPanel)
        m_pPanel->OnCommand(CSceneDetectorControlPanel::kPause, 0, nullptr);
    return 0;
}

LRESULT CSceneDetectorDlg::OnStopByUser(WPARAM, LPARAM)
{
    m_bDetecting = false;
    FinishDetection(kStoppedByUser, true);
    return 0;
}

LRESULT CSceneDetectorDlg::OnStopAtEnd(WPARAM, LPARAM)
{
    m_bDetecting = false;
    FinishDetection(kReachedEnd, true);
    return 0;
}

LRESULT CSceneDetectorDlg::OnDeleteMessage(WPARAM, LPARAM)
{
    OnDelete();
    return 0;
}

LRESULT CSceneDetectorDlg::OnRestoreMessage(WPARAM, LPARAM)
{
    OnRestore();
    return 0;
}

LRESULT CSceneDetectorDlg::OnSelectionMessage(WPARAM, LPARAM)
{
    OnSelectionChange();
    return 0;
}

// A suspend deletes the player but leaves m_bDetecting set, so the resume can tell that a scan was
// cut off.
LRESULT CSceneDetectorDlg::OnPowerBroadcast(WPARAM event, LPARAM)
{
    switch (event) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMSUSPEND:
        if (m_pPanel)
            m_pPanel->Suspend();
        EnableForDetection(false);
        break;
    case PBT_APMQUERYSUSPENDFAILED:
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
        // One wake-up can bring several of these messages; Resume opens a player only if there is
        // none, so repeats do no harm.
        if (m_pPanel)
            m_pPanel->Resume();
        // The scan cannot go on without its player. Resume has already asked for the preview, so
        // FinishDetection is told not to stop a scan; scenes found before the suspend stay listed.
        if (m_bDetecting) {
            m_bDetecting = false;
            FinishDetection(kCouldNotStart, false);
        } else {
            EnableForDetection(true);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

void CSceneDetectorDlg::OnPaint()
{
    // Default paints the dialog and validates its region, without which WM_PAINT would keep
    // coming. The video, panel and slider are then drawn over the result.
    Default();
    RedrawClipVideo(*this, kVideo);
    if (m_pPanel && m_pPanel->GetWnd())
        m_pPanel->GetWnd()->RedrawWindow();
    if (m_pSlider && m_pSlider->GetWnd())
        m_pSlider->GetWnd()->RedrawWindow();
}

BOOL CSceneDetectorDlg::OnEraseBkgnd(CDC* pDC)
{
    const BOOL erased = KLDialog::OnEraseBkgnd(pDC);
    // Erasing paints over the video area, so the picture is drawn again at once.
    RedrawClipVideo(*this, kVideo);
    return erased;
}
