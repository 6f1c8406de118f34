/*
 * Edits the title of one scene on a working copy, m_effect, and writes that copy back to the
 * scene. The handlers change m_effect, set m_bModified and call RedrawPreview, which first pulls
 * the edit's text and the strip's selection in through ReadText and then stores the effect, or
 * removes it when the text is empty. m_bReady is switched off while code fills the controls, so
 * that nothing is stored half way. The two sub-dialogs work on the same m_effect through a pointer
 * and are reloaded whenever the state or the effect changes under them. Since ReadText trusts the
 * controls, they must show a new effect before the next RedrawPreview.
 */
#include "Win32/Sb/Panels/TextPanel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/TextLayerDlg.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// The key states are numbered 0 to 3: entry, the two holds and exit. The same number indexes the
// key times.
constexpr int kEntryState = 0;
constexpr int kExitState = 3;
constexpr int kFaceLayer = 0;
constexpr double kPreviewHeight = 240.0;
constexpr double kPreviewWidth = 320.0;
constexpr double kThumbnailRate = 15.0;
constexpr int kThumbnailPlace = 4;
constexpr int kThumbnailAlignment = 514;
// A UTF-8 character takes at most four bytes, hence the factor.
constexpr int kTextBuffer = 4 * TextEffect::kMaxText;
constexpr COLORREF kThumbnailGround = 0xC0C0C0;
// The order matters: SwitchLayer and OnLayerChange take entry 0 for the face sub-dialog and entry
// 1 for the shadow one.
constexpr LPCSTR kLayerEntries[] = {"Face and edge", "Shadow"};

CSBDoc* DocumentOf(CModePanel& panel)
{
    CSBView* view = panel.GetView();
    return view ? view->GetDocument() : nullptr;
}

LONG Milliseconds(const CMediaTime& time) { return static_cast<LONG>(time.GetMilliseconds()); }

} // namespace

BEGIN_MESSAGE_MAP(CTextPanel, CModePanel)
    ON_EN_CHANGE(CTextPanel::IDC_TEXT, OnTextChange)
    ON_EN_KILLFOCUS(CTextPanel::IDC_TEXT, OnTextKillFocus)
    ON_WM_TIMER()
    ON_COMMAND(CTextPanel::IDC_ENTRY, OnEntry)
    ON_COMMAND(CTextPanel::IDC_HOLD, OnHold)
    ON_COMMAND(CTextPanel::IDC_EXIT, OnExit)
    ON_COMMAND(CTextPanel::IDC_FONT, OnFont)
    ON_COMMAND(CTextPanel::IDC_LINES, OnLines)
    ON_COMMAND(CTextPanel::IDC_SWITCH, OnSwitchLayer)
    ON_CBN_SELCHANGE(CTextPanel::IDC_LAYER, OnLayerChange)
    ON_COMMAND(CModePanel::kAddToLibrary, OnAddToLibrary)
    ON_MESSAGE(PanelMessage::kPlayer, OnMark)
    ON_MESSAGE(EditingMessage::kEffectChanged, OnEffectChanged)
    // A click on a position button: the title moves there at once.
    ON_MESSAGE(KLButtonStrip::kSelectionMessage, OnEffectChanged)
    ON_MESSAGE(EditingMessage::kRebuildPlayers, OnPlayersRebuilt)
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CTextPanel::CTextPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts), m_pStrip9(std::make_unique<KLButtonStrip>())
{
    m_nSelectedButton = IDC_ENTRY;
    // The window is made in this constructor's body, when the members exist and virtual calls
    // already reach this class's overrides.
    CreatePanel();
}

CTextPanel::~CTextPanel()
{
    // Destroyed here while the object is still a CTextPanel, so that its own message map gets
    // WM_DESTROY and OnDestroy runs. In the base destructor that map would no longer be in use.
    if (GetSafeHwnd())
        DestroyWindow();
}

int CTextPanel::StripIndexFor(const TextEffect& effect, int state)
{
    INT column = 0, row = 0;
    effect.GetStatePlacement(state, &column, &row);
    // Column and row are held to 0..2 so that the table is never read outside its nine entries.
    // Column 2, row 0 gives index 2 and strip button 8; column 1, row 1 gives index 4 and button
    // 4.
    const int index = std::clamp(column, 0, 2) + 3 * std::clamp(row, 0, 2);
    return kAnchorToStrip[index];
}

BOOL CTextPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    m_nSelectedButton = IDC_ENTRY;
    m_nState = kEntryState;
    CheckDlgButton(IDC_LINES, BST_UNCHECKED);
    if (m_pStrip9->CreateOnDialogItem(IDC_STRIP, this))
        m_pStrip9->SetMode(0, KLButtonStrip::kCentre);
    SendDlgItemMessage(IDC_TEXT, EM_LIMITTEXT, kTextLimit, 0);
    ShowMarkStrip(4, true);
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    m_bReady = TRUE;
    CreateStrip(false, kStripWindowId);
    if (m_pStrip)
        m_pStrip->SetButtonState(IDC_ENTRY, 1);
    // The combo lists the two sub-dialogs by their first boxes' names.
    if (GetDlgItem(IDC_LAYER) && SendDlgItemMessage(IDC_LAYER, CB_GETCOUNT, 0, 0) == 0)
        for (LPCSTR entry : kLayerEntries)
            SendDlgItemMessage(IDC_LAYER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendDlgItemMessage(IDC_LAYER, CB_SETCURSEL, 0, 0);
    SwitchLayer();
    // Must come after SwitchLayer, because showing a sub-dialog moves the focus to its colour
    // button. The FALSE returned at the end tells the dialog manager to leave the focus where it
    // was put.
    if (CWnd* text = GetDlgItem(IDC_TEXT))
        text->SetFocus();
    EnableDlgItem(IDC_FONT, TRUE);
    EnableDlgItem(IDC_SWITCH, TRUE);
    UpdateLineOption();
    return FALSE;
}

void CTextPanel::OnDestroy()
{
    if (m_bTimer) {
        KillTimer(kTypingTimer);
        m_bTimer = FALSE;
    }
    // WM_DESTROY reaches a parent before its children are destroyed, so the sub-dialogs still have
    // their windows here. They also go while m_effect, to which they hold a plain pointer, is
    // alive.
    m_pFace.reset();
    m_pShadow.reset();
    m_pRevert.reset();
    ShowMarkStrip(4, false);
    DestroyStrip();
    m_pStrip9.reset();
    CModePanel::OnDestroy();
}

LONG CTextPanel::InPoint() const { return m_pScene ? Milliseconds(m_pScene->GetInPoint()) : 0; }

LONG CTextPanel::SceneLength() const
{
    return m_pScene ? std::max<LONG>(0, Milliseconds(m_pScene->GetDuration())) : 0;
}

// The effect is scaled against a 320 x 240 picture: a 640 x 480 video gives 2.0 both ways. Without
// a preview or a video size the former scale stays.
void CTextPanel::SetScale()
{
    if (!m_pPreview)
        return;
    const CSize size = m_pPreview->GetVideoSize();
    if (size.cx > 0 && size.cy > 0) {
        m_effect.m_dScaleY = size.cy / kPreviewHeight;
        m_effect.m_dScaleX = size.cx / kPreviewWidth;
    }
}

// Replaces the whole effect, its scale and its start and end times included, so the callers set
// those again afterwards.
void CTextPanel::NewDefaultEffect()
{
    m_effect = TextEffect();
    if (CSBDoc* document = DocumentOf(*this))
        document->ApplyDefaultTextStyle(&m_effect);
    m_bNewEffect = TRUE;
    const LONG length = SceneLength();
    // The last key falls a little before the scene's end: a scene of 10100 ms gets keys at 0,
    // about 3367, about 6733 and 10000 ms. A scene of length 0 gets four keys at 0.
    const double keys[4] = {0.0, length / 3.0, 2.0 * length / 3.0, length * 100.0 / 101.0};
    for (int i = 0; i < 4; ++i)
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(keys[i]), i);
}

// Loads the scene's title, or a new default one, into the working copy and shows its entry state.
// A null scene only detaches the panel: the working copy and the controls keep what they had, and
// RedrawPreview stores nothing.
void CTextPanel::AttachScene(Scene* scene)
{
    m_pScene = scene;
    m_pRevert.reset();
    if (!scene)
        return;
    if (TextEffect* existing = scene->GetTextEffect()) {
        m_effect = *existing;
        m_bHasText = TRUE;
        m_bNewEffect = FALSE;
        // Key times stay inside the scene and in order.
        CMediaTime previous;
        const CMediaTime length = CMediaTime::FromMilliseconds(SceneLength());
        // Each key is cut to the scene's length and then raised to the key before it. With key 0
        // at the start of a 5000 ms scene, later keys of 4000, 3000 and 9000 ms become 4000, 4000
        // and 5000.
        for (int i = 0; i < 4; ++i) {
            CMediaTime key = m_effect.GetKeyTime(i);
            if (key > length)
                key = length;
            if (key < previous)
                key = previous;
            m_effect.SetKeyTime(key, i);
            previous = key;
        }
        m_pRevert = std::make_unique<TextEffect>(m_effect);
    } else {
        NewDefaultEffect();
        m_bHasText = FALSE;
    }
    m_effect.SetStartTime(scene->GetInPoint());
    m_effect.SetEndTime(scene->GetOutPoint());
    SetScale();
    // Has to run before OnEntry: it puts the new effect's place on the strip, and SelectState
    // writes the strip's selection back into the effect. Otherwise the former scene's place would
    // end up in this title.
    FillFromEffect();
    ShowRanges();
    // Cleared before OnEntry, so that its RedrawPreview only repaints and doesn't write to a scene
    // that was merely opened.
    m_bModified = FALSE;
    if (m_pFace)
        m_pFace->SetNewEffect(m_bNewEffect);
    if (m_pShadow)
        m_pShadow->SetNewEffect(m_bNewEffect);
    OnEntry();
}

void CTextPanel::FillFromEffect()
{
    // While this is off, OnTextChange returns at once, so filling the edit doesn't count as
    // typing.
    m_bReady = FALSE;
    std::string text = m_effect.GetTextUtf8();
    // The edit shows line ends as CR LF.
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a line feed without a carriage return before it gets one: "a\nb" becomes "a\r\nb",
        // while "a\r\nb" stays as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            shown += '\r';
        shown += text[i];
    }
    SetDlgItemText(IDC_TEXT, shown.c_str());
    m_bHasText = !text.empty();
    // An edit control reports one line even when it is empty, so the count is forced to 0 without
    // text.
    m_nLines = m_bHasText ? static_cast<int>(SendDlgItemMessage(IDC_TEXT, EM_GETLINECOUNT, 0, 0)) : 0;
    UpdateLineOption();
    m_bReady = TRUE;
    RedrawStates();
    EnableDlgItem(ToolCommand::kApplyAndHandOver, m_bHasText);
}

// Brings the working copy up to date with the controls, the current state's place as well as the
// text, and returns false when no text is left. The callers that store a title remove the effect
// then.
bool CTextPanel::ReadText()
{
    ApplyStripToState(m_nState);
    std::vector<char> buffer(kTextBuffer, '\0');
    GetDlgItemText(IDC_TEXT, buffer.data(), static_cast<int>(buffer.size()));
    // The effect keeps the lines as the edit gives them, CR LF at each end.
    m_effect.SetTextUtf8(std::string(buffer.data()));
    return m_effect.m_szText[0] != 0;
}

void CTextPanel::ApplyStripToState(int state)
{
    if (!m_pStrip9)
        return;
    const int selection = m_pStrip9->GetSelection();
    // With no usable selection the state keeps the place it has.
    if (selection < 0 || selection > 8)
        return;
    m_effect.SetStatePlacement(state, selection);
    m_effect.UpdateAnchors();
}

// Key times count from the scene's start, while the transport wants player time, so the in point
// is added: with an in point of 2000 ms, keys 0 and 3 at 0 and 4000 ms give an outer range of 2000
// to 6000.
void CTextPanel::ShowRanges()
{
    if (m_bHasText) {
        const LONG in = InPoint();
        SetTransportRange(kOuterRange, in + Milliseconds(m_effect.GetKeyTime0()), in + Milliseconds(m_effect.GetKeyTime3()));
        SetTransportRange(kInnerRange, in + Milliseconds(m_effect.GetKeyTime1()), in + Milliseconds(m_effect.GetKeyTime2()));
    } else {
        ClearTransportRange(kOuterRange);
        ClearTransportRange(kInnerRange);
    }
}

void CTextPanel::UpdateLineOption()
{
    const bool edgeState = m_nState == kEntryState || m_nState == kExitState;
    // A title of fewer than two lines loses both flags for good; adding a line later doesn't bring
    // them back.
    if (m_nLines < 2)
        m_effect.m_nStyleFlags &= ~(TextEffect::kLinesEnter | TextEffect::kLinesLeave);
    EnableDlgItem(IDC_LINES, m_nLines >= 2 && edgeState);
    // The box shows the flag turned round: a set flag is an unchecked box. In the hold states,
    // which have no such flag, it is checked and disabled.
    bool checked = true;
    if (m_nState == kEntryState)
        checked = !(m_effect.m_nStyleFlags & TextEffect::kLinesEnter);
    else if (m_nState == kExitState)
        checked = !(m_effect.m_nStyleFlags & TextEffect::kLinesLeave);
    if (GetDlgItem(IDC_LINES))
        CheckDlgButton(IDC_LINES, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CTextPanel::RedrawStates()
{
    // Relies on the three button ids being consecutive.
    for (int id = IDC_ENTRY; id <= IDC_EXIT; ++id)
        if (CWnd* button = GetDlgItem(id))
            button->Invalidate(FALSE);
    if (m_pStrip9)
        m_pStrip9->SetMode(m_nState == kEntryState ? 0 : m_nState == kExitState ? 3 : 1,
                           StripIndexFor(m_effect, m_nState));
}

void CTextPanel::SelectState(int state, int button)
{
    // The strip still shows the state being left, so its selection is saved there before m_nState
    // changes. Done later, the old place would be written into the new state.
    ApplyStripToState(m_nState);
    m_nState = state;
    m_nSelectedButton = static_cast<UINT>(button);
    // The key strip below the panel shows the same state as its buttons.
    if (m_pStrip)
        for (const int id : {IDC_ENTRY, IDC_HOLD, IDC_EXIT})
            m_pStrip->SetButtonState(id, id == button ? 1 : 0);
    UpdateLineOption();
    RedrawStates();
    ReloadLayers();
}

void CTextPanel::ReloadLayers()
{
    if (m_pFace)
        m_pFace->LoadState(m_nState);
    if (m_pShadow)
        m_pShadow->LoadState(m_nState);
}

void CTextPanel::SeekToKey(int key) { SeekPreview(InPoint() + Milliseconds(m_effect.GetKeyTime(key))); }

void CTextPanel::OnEntry()
{
    // Storing is held back while the state changes. It must be on again before RedrawPreview,
    // which otherwise would only repaint.
    m_bReady = FALSE;
    m_bHoldToggle = FALSE;
    SelectState(kEntryState, IDC_ENTRY);
    m_bReady = TRUE;
    SeekToKey(0);
    RedrawPreview();
}

void CTextPanel::OnHold()
{
    m_bReady = FALSE;
    // Repeated presses go to state 1, 2, 1 and so on. Entry and Exit clear the toggle, so the
    // first press after them always selects state 1.
    const int state = m_bHoldToggle ? 2 : 1;
    SelectState(state, IDC_HOLD);
    m_bHoldToggle = !m_bHoldToggle;
    m_bReady = TRUE;
    SeekToKey(state);
    RedrawPreview();
}

void CTextPanel::OnExit()
{
    m_bReady = FALSE;
    m_bHoldToggle = FALSE;
    SelectState(kExitState, IDC_EXIT);
    m_bReady = TRUE;
    SeekToKey(3);
    RedrawPreview();
}

void CTextPanel::OnTextChange()
{
    if (!m_bReady)
        return;
    m_bModified = TRUE;
    std::vector<char> buffer(kTextBuffer, '\0');
    GetDlgItemText(IDC_TEXT, buffer.data(), static_cast<int>(buffer.size()));
    const bool hasText = buffer[0] != 0;
    if (hasText) {
        const int lines = static_cast<int>(SendDlgItemMessage(IDC_TEXT, EM_GETLINECOUNT, 0, 0));
        if (lines != m_nLines) {
            m_nLines = lines;
            UpdateLineOption();
        }
    }
    EnableAddToLibrary(TRUE);
    if (hasText || m_bHasText) {
        // A running timer isn't restarted, so steady typing still refreshes the preview each
        // period instead of waiting for a pause.
        if (!m_bTimer) {
            SetTimer(kTypingTimer, kTypingPeriod, nullptr);
            m_bTimer = TRUE;
        }
        // Text before and after the change: the timer does the rest. Only the first character
        // typed, or the last one deleted, goes on to switch the button and the ranges at once.
        if (m_bHasText && hasText)
            return;
    }
    m_bHasText = hasText ? TRUE : FALSE;
    if (!hasText)
        m_effect.ClearText();
    EnableDlgItem(ToolCommand::kApplyAndHandOver, m_bHasText);
    ShowRanges();
}

void CTextPanel::RefreshAfterTyping()
{
    if (!m_bModified)
        return;
    if (m_bHasText || m_bTimer) {
        m_nLines = static_cast<int>(SendDlgItemMessage(IDC_TEXT, EM_GETLINECOUNT, 0, 0));
        ShowRanges();
    } else {
        m_nLines = 0;
    }
    // A Windows timer repeats until it is killed. Killing it here makes it fire once per burst,
    // and the next change starts a new period.
    if (m_bTimer) {
        KillTimer(kTypingTimer);
        m_bTimer = FALSE;
    }
    UpdateLineOption();
    RedrawPreview();
}

void CTextPanel::OnTextKillFocus() { RefreshAfterTyping(); }

void CTextPanel::OnTimer(UINT_PTR id)
{
    if (id == kTypingTimer)
        RefreshAfterTyping();
}

// The way by which edits reach the scene while the panel is in use. Unless the panel is ready, has
// changes and has a scene, only the video is repainted. m_bModified stays set, so StoreInScene can
// still write the title later.
void CTextPanel::RedrawPreview()
{
    if (m_bReady && m_bModified && m_pScene) {
        if (ReadText()) {
            m_bHasText = TRUE;
            m_pScene->SetTextEffect(m_effect);
            ShowRanges();
            SetModeIndicator(kIndicator, 0);
        } else {
            m_bHasText = FALSE;
            m_pScene->RemoveTextEffect();
            ShowRanges();
            SetModeIndicator(kIndicator, 1);
        }
    }
    RedrawPreviewVideo();
}

void CTextPanel::StoreInScene(Scene* scene)
{
    if (!scene || !m_bModified)
        return;
    // The edit is read again here, so text typed since the last timer tick is stored too.
    if (ReadText())
        scene->SetTextEffect(m_effect);
    else
        scene->RemoveTextEffect();
}

LRESULT CTextPanel::OnMark(WPARAM id, LPARAM)
{
    if (id < static_cast<WPARAM>(kFirstMark) || id > static_cast<WPARAM>(kLastMark) || !m_pScene)
        return 0;
    const int k = static_cast<int>(id) - kFirstMark;
    const LONG length = SceneLength();
    const CMediaTime position = CMediaTime::FromMilliseconds(std::clamp<LONG>(PlayerOffset(), 0, length));
    m_effect.SetKeyTime(position, k);
    // The marked key wins and pushes its neighbours to keep the order. With keys at 0, 3000, 6000
    // and 9000 ms, setting key 1 at 7000 gives 0, 7000, 7000 and 9000.
    for (int i = 0; i < 4; ++i) {
        if (i < k && m_effect.GetKeyTime(i) > position)
            m_effect.SetKeyTime(position, i);
        if (i > k && m_effect.GetKeyTime(i) < position)
            m_effect.SetKeyTime(position, i);
    }
    m_bModified = TRUE;
    EnableAddToLibrary(TRUE);
    m_bReady = TRUE;
    RedrawPreview();
    return 1;
}

// Also serves a click on the position strip. The new selection needn't be read here, because
// RedrawPreview takes it through ReadText.
LRESULT CTextPanel::OnEffectChanged(WPARAM, LPARAM)
{
    m_bModified = TRUE;
    EnableAddToLibrary(TRUE);
    RedrawPreview();
    return 0;
}

LRESULT CTextPanel::OnPlayersRebuilt(WPARAM, LPARAM)
{
    // The scale is renewed first, in case the video size is another one now. RefreshAfterTyping
    // does nothing for an unmodified title, hence the separate redraw after it.
    SetScale();
    RefreshAfterTyping();
    RedrawPreview();
    return 0;
}

void CTextPanel::OnLines()
{
    const bool checked = IsDlgButtonChecked(IDC_LINES) == BST_CHECKED;
    const INT bit = m_nState == kEntryState ? TextEffect::kLinesEnter : TextEffect::kLinesLeave;
    if (m_nState != kEntryState && m_nState != kExitState)
        return;
    // The box was just toggled: unchecked now means the option is off.
    if (checked)
        m_effect.m_nStyleFlags &= ~bit;
    else
        m_effect.m_nStyleFlags |= bit;
    m_bModified = TRUE;
    EnableAddToLibrary(TRUE);
    RedrawPreview();
}

void CTextPanel::ApplyFont(const LOGFONTA& font, int alignment)
{
    LOGFONTW wide{};
    // LOGFONTA and LOGFONTW have the same layout up to the face name, so that part is copied as
    // bytes and only the name is converted.
    std::memcpy(&wide, &font, offsetof(LOGFONTA, lfFaceName));
    MultiByteToWideChar(CP_UTF8, 0, font.lfFaceName, -1, wide.lfFaceName, LF_FACESIZE);
    // A name too long for the buffer would leave it without a terminator.
    wide.lfFaceName[LF_FACESIZE - 1] = 0;
    m_effect.m_lf = wide;
    // Choices 1, 2 and 0 are kept as 6, 2 and 0. OnFont maps them back, so the two places must
    // change together.
    m_effect.m_nTextAlign = alignment == 1 ? 6 : alignment == 2 ? 2 : 0;
    SetScale();
    m_effect.m_dOffsetPercent = TextOutlinePercent(m_effect.m_lf.lfHeight);
    if (CSBDoc* document = DocumentOf(*this))
        document->SetDefaultTextStyle(&m_effect);
    ReloadLayers();
    m_bModified = TRUE;
    EnableAddToLibrary(TRUE);
    RedrawPreview();
}

void CTextPanel::OnFont()
{
    LOGFONTA font{};
    std::memcpy(&font, &m_effect.m_lf, offsetof(LOGFONTA, lfFaceName));
    WideCharToMultiByte(CP_UTF8, 0, m_effect.m_lf.lfFaceName, -1, font.lfFaceName, LF_FACESIZE, nullptr, nullptr);
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    KLTextFontDlg dialog(&font, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_SCALABLEONLY, nullptr, this);
    dialog.m_nChoice = m_effect.m_nTextAlign == 6 ? 1 : m_effect.m_nTextAlign == 2 ? 2 : 0;
    INT_PTR answer;
    {
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return;
    LOGFONTA chosen{};
    dialog.GetCurrentFont(&chosen);
    ApplyFont(chosen, dialog.m_nChoice);
}

void CTextPanel::SwitchLayer()
{
    // Sets a new sub-dialog up before it is shown: the effect first, since LoadState reads it. The
    // new-effect flag is handed on once and then cleared in the panel.
    auto make = [&](CTextLayerDlg& dialog) {
        dialog.SetEffect(&m_effect);
        if (!dialog.CreateOver(GetDlgItem(IDC_LAYER)))
            return false;
        dialog.SetNewEffect(m_bNewEffect);
        m_bNewEffect = FALSE;
        dialog.LoadState(m_nState);
        return true;
    };
    // The first call makes the face sub-dialog, the second the shadow one, and later calls swap
    // them. A swap needs no LoadState, as ReloadLayers keeps the hidden one current too.
    if (m_pFace && m_pShadow) {
        // The one shown goes first: the other takes its place then.
        const bool faceShown = m_pFace->IsWindowVisible() != FALSE;
        (faceShown ? static_cast<CTextLayerDlg&>(*m_pFace) : *m_pShadow).ShowAt(false);
        (faceShown ? static_cast<CTextLayerDlg&>(*m_pShadow) : *m_pFace).ShowAt(true);
    } else if (m_pFace) {
        m_pFace->ShowAt(false);
        m_pShadow = std::make_unique<CTextShadowDlg>(this, m_bLargeFonts);
        if (make(*m_pShadow))
            m_pShadow->ShowAt(true);
    } else {
        m_pFace = std::make_unique<CTextFaceDlg>(this, m_bLargeFonts);
        if (make(*m_pFace))
            m_pFace->ShowAt(true);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this doesn't come back through OnLayerChange.
    SendDlgItemMessage(IDC_LAYER, CB_SETCURSEL, m_pShadow && m_pShadow->IsWindowVisible() ? 1 : 0, 0);
}

void CTextPanel::OnSwitchLayer() { SwitchLayer(); }

void CTextPanel::OnLayerChange()
{
    const LRESULT selected = SendDlgItemMessage(IDC_LAYER, CB_GETCURSEL, 0, 0);
    const bool shadowShown = m_pShadow && m_pShadow->IsWindowVisible();
    // SwitchLayer is a toggle, so it may run only when the choice differs from what is shown;
    // picking the same entry again would otherwise bring up the other sub-dialog.
    if ((selected == 1) != shadowShown)
        SwitchLayer();
}

void CTextPanel::OnShowWindow(BOOL show, UINT status)
{
    CModePanel::OnShowWindow(show, status);
    if (show) {
        if (m_pFace && !m_pShadow)
            m_pFace->ShowAt(true);
    } else if (status == SW_PARENTCLOSING && m_pFace) {
        if (!m_pFace->IsWindowVisible())
            m_pFace.reset();
        else
            m_pFace->ShowWindow(SW_HIDE);
    }
}

void CTextPanel::ApplyPreset(int preset)
{
    if (!m_pScene)
        return;
    m_bReady = FALSE;
    m_effect.ApplyPreset(SceneLength(), preset);
    ReloadLayers();
    // Puts the preset's place on the strip before RedrawPreview reads the strip back; without it
    // the old selection would overwrite the preset's place in the current state.
    RedrawStates();
    if (m_pFace)
        m_pFace->EnableGroups((m_effect.m_nStyleFlags & TextEffect::kFace) != 0,
                              (m_effect.m_nStyleFlags & TextEffect::kOutline) != 0);
    if (m_pShadow)
        m_pShadow->EnableGroup((m_effect.m_nStyleFlags & TextEffect::kShadow) != 0);
    m_bReady = TRUE;
    m_bModified = TRUE;
    EnableAddToLibrary(TRUE);
    RedrawPreview();
}

int CTextPanel::ApplyTemplate(void* record)
{
    if (!m_pScene)
        return 0;
    std::unique_ptr<CEffectStoreLink> store =
        OpenEffectStore(kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*this));
    if (!store || !store->Reload())
        return 0;
    // Takes in what was typed or placed last, so that the copy kept below holds it.
    ReadText();
    const TextEffect kept = m_effect;
    TextEffect chosen = m_effect;
    if (!store->SelectTemplate(static_cast<const WCHAR*>(record)) || !store->GetCurrentSettings(chosen))
        return 0;
    // A template supplies the look; one without text of its own takes the user's. The key times
    // and the start and end of the present title are kept in either case.
    if (chosen.m_szText[0] == 0)
        chosen.SetText(kept.m_szText);
    chosen.CopyKeyTimes(kept);
    chosen.SetStartTime(kept.GetStartTime());
    chosen.SetEndTime(kept.GetEndTime());
    // The working copy changes only now, after both calls to the store have succeeded, so a
    // failure leaves the title as it was.
    m_effect = chosen;
    m_bModified = TRUE;
    // The edit must hold the new text before RefreshAfterTyping, whose redraw reads it back into
    // the effect.
    FillFromEffect();
    ReloadLayers();
    RefreshAfterTyping();
    EnableAddToLibrary(FALSE);
    return 0;
}

void CTextPanel::OnRemove()
{
    if (!m_pScene)
        return;
    NewDefaultEffect();
    m_effect.SetStartTime(m_pScene->GetInPoint());
    m_effect.SetEndTime(m_pScene->GetOutPoint());
    m_bHasText = FALSE;
    SetScale();
    m_effect.m_dOffsetPercent = TextOutlinePercent(m_effect.m_lf.lfHeight);
    FillFromEffect();
    OnEntry();
    // Needed for the last RedrawPreview to act: with the edit empty, it then removes the effect
    // from the scene.
    m_bModified = TRUE;
    if (CWnd* apply = GetDlgItem(ToolCommand::kApply))
        apply->SetFocus();
    m_bNewEffect = TRUE;
    if (m_pFace)
        m_pFace->SetNewEffect(TRUE);
    if (m_pShadow)
        m_pShadow->SetNewEffect(TRUE);
    RedrawPreview();
}

void CTextPanel::OnRevert()
{
    if (!m_pScene)
        return;
    // The copy was taken when the scene was attached; without one, the scene had no title then.
    // Attaching again reloads the controls and takes a fresh copy.
    if (m_pRevert)
        m_pScene->SetTextEffect(*m_pRevert);
    else
        m_pScene->RemoveTextEffect();
    AttachScene(m_pScene);
}

int CTextPanel::CanAcceptDrop(int kind, LPARAM) { return kind == kPresetKind || kind == kTemplateKind ? 1 : 0; }

int CTextPanel::AcceptDrop(int kind, LPARAM data)
{
    if (kind == kPresetKind)
        ApplyPreset(static_cast<int>(data) - 1);
    else if (kind == kTemplateKind)
        ApplyTemplate(reinterpret_cast<void*>(data));
    return 0;
}

CIplImage* CTextPanel::MakeThumbnail()
{
    CIplImage* thumbnail = LoadSampleThumbnail(kSampleBitmap, kThumbnailWidth, kThumbnailHeight);
    if (!thumbnail)
        return nullptr;
    CIplImage target(static_cast<int>(kPreviewWidth), static_cast<int>(kPreviewHeight), kThumbnailGround);
    // Drawn from a copy, so the sample text and the changed entry state don't touch the edited
    // title.
    TextEffect copy = m_effect;
    copy.SetTextUtf8("Tx");
    copy.SetStatePlacement(0, kThumbnailPlace);
    copy.m_keyStates[0].m_nAnchor = kThumbnailAlignment;
    copy.m_keyStates[0].m_fX = 0.5f;
    copy.m_keyStates[0].m_fY = 0.5f;
    if (copy.AttachRenderer(&target, kThumbnailRate, 0)) {
        CIplImage* drawn = copy.ApplyRenderer(thumbnail, 0);
        // The renderer may hand back another image or the one it was given. Only another one
        // replaces the sample, which is then deleted, so the caller gets exactly one image to own.
        if (drawn && drawn != thumbnail) {
            delete thumbnail;
            thumbnail = drawn;
        }
    }
    copy.DetachRenderer();
    return thumbnail;
}

void CTextPanel::OnAddToLibrary()
{
    // Typing may still be waiting for its timer, so the controls are read before the effect is
    // saved.
    ReadText();
    AddEffectToLibrary(*this, kEffectKind, m_effect, [this] { return MakeThumbnail(); });
}

KLToolDialog* MakeTextPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    // The constructor has already called CreatePanel, and nothing here keeps the pointer.
    return new CTextPanel(owner, preview, largeFonts);
}
