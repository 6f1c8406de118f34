/*
 * Switches the editing screen between its modes and owns the one open mode panel. SetMode goes
 * through OpenMode to an opener, which closes the former mode, prepares the preview and lets
 * MakePanel call the maker installed for that mode; a mode without a maker fails to open. m_nMode
 * and m_pModePanel describe the current state, and m_pEditTransition holds the effect lent to the
 * transitions panel. QueryKeepPreviewedScene settles what becomes of a previewed scene, while the
 * tool commands and strip selections at the end carry edits into the document.
 */
#include "Win32/Sb/Views/EditingModes.h"

#include <array>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/StoryboardItem.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;
constexpr UINT kPlayerTitleString = 2012;
// The transitions a new edit starts from.
constexpr INT kDefaultTransitionRow = 1;
// Used when the strip asks for the default transition with kAskDefaultTransition; the other
// fallbacks take kDefaultTransitionRow.
constexpr INT kFirstTransitionRow = 0;

// What each mode needs before its panel opens, and what the preview area
// is told once it is open.
struct ModeRow {
    BOOL needsScene;
    INT previewFlag;
};
// Indexed by ModeNumber, so the rows must keep the order of the mode numbers, and a new mode needs
// a row here.
constexpr std::array<ModeRow, kEditingModeCount> kModes = {{
    {TRUE, 1},   // text
    {TRUE, 1},   // motion
    {FALSE, 1},  // transitions: works on a transition slot
    {TRUE, 1},   // spectrum
    {TRUE, 0},   // audio
    {TRUE, 1},   // colour
    {FALSE, 3},  // capture
    {TRUE, 1},   // cutting room: or a new empty scene
    {TRUE, 1},   // video output
    {TRUE, 1},   // web publishing
}};

// A function-local static exists from its first use, so makers may be installed during static
// initialisation too. Entries start as null, which MakePanel reads as no panel.
std::array<ModePanelMaker, kEditingModeCount>& Makers()
{
    static std::array<ModePanelMaker, kEditingModeCount> makers{};
    return makers;
}

// The kind is checked before the static_cast, which does no check of its own. Null and items of
// other kinds give null.
Scene* AsScene(StoryboardItem* item)
{
    return item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
}

// Minus one stands for no slot throughout, so the sign is tested before the index reaches the
// storyboard.
BOOL IsTransitionSlot(INT slot) { return slot >= 0 && Storyboard::IsTransitionIndex(slot); }
BOOL IsSceneSlot(INT slot) { return slot >= 0 && Storyboard::IsSceneIndex(slot); }

std::unique_ptr<TransitionEffect> CloneEffect(const TransitionEffect* effect)
{
    return std::unique_ptr<TransitionEffect>(effect ? TransitionCatalog::Clone(effect) : nullptr);
}

} // namespace

// Hands back the former maker so that a caller can restore it later. A null result is ambiguous:
// either the mode is out of range and nothing changed, or no maker was there before.
ModePanelMaker InstallModePanelMaker(EditingMode mode, ModePanelMaker maker)
{
    if (ModeNumber(mode) < 0 || ModeNumber(mode) >= kEditingModeCount)
        return nullptr;
    ModePanelMaker previous = Makers()[static_cast<size_t>(ModeNumber(mode))];
    Makers()[static_cast<size_t>(ModeNumber(mode))] = maker;
    return previous;
}

CEditingModes::CEditingModes(CSBNeighbours& neighbours, CEditingHost& host, DocumentSource document)
    : m_neighbours(neighbours), m_host(host), m_document(std::move(document))
{
}

// The window is destroyed while its object still exists. Unlike CloseModePanel, this makes no
// calls to the preview, the strip or the host.
CEditingModes::~CEditingModes()
{
    if (m_pModePanel && m_pModePanel->GetSafeHwnd())
        m_pModePanel->DestroyWindow();
}

UINT CEditingModes::GetModePanelId() const { return m_pModePanel ? m_pModePanel->GetModeCommandId() : 0; }

// Null in another mode and also when the open panel doesn't implement the link. As it tests
// m_nMode, OpenTransitions must set the mode before it asks.
CTransitionsPanelLink* CEditingModes::TransitionsPanel() const
{
    return m_nMode == EditingMode::Transitions ? dynamic_cast<CTransitionsPanelLink*>(m_pModePanel.get()) : nullptr;
}

// --- the switch -------------------------------------------------------------

void CEditingModes::SetMode(EditingMode mode)
{
    // Entering capture from another mode asks about the previewed scene before anything is closed.
    // On cancel the old mode stays as it was and its panel button is selected again.
    if (mode == EditingMode::Capture && ModeNumber(m_nMode) >= 0 && m_nMode != EditingMode::Capture) {
        BOOL cancelled = FALSE;
        QueryKeepPreviewedScene(&cancelled, TRUE);
        if (cancelled) {
            if (m_pModePanel)
                Preview().SelectPanelButton(GetModePanelId(), 1);
            return;
        }
    }
    if (ModeNumber(mode) < 0) {
        CloseModePanel();
        Preview().SetPreviewEditMode(0);
        return;
    }
    CResourceSwitch language(kLanguageModule);
    if (m_nMode == EditingMode::Audio && mode != EditingMode::Capture)
        OnToolCommand(ToolCommand::kRestoreTransport);
    // Asking for the mode that is already open rebuilds nothing; the call then just selects the
    // panel's button again below.
    if (!m_pModePanel || m_pModePanel->GetMode() != mode) {
        const BOOL opened = OpenMode(mode);
        // CloseModePanel sets this rate to 0, so it is set back to 1 here, after the opener has
        // done its closing.
        Preview().SetEditorPlaybackRate(1);
        if (!opened) {
            if (m_pModePanel)
                Preview().SelectPanelButton(GetModePanelId(), 0);
            // A panel left from before the failed open goes with the mode.
            CloseModePanel();
            // An open can fail at two points. Without a usable scene the old mode is already
            // closed and m_nMode is None, so the close above merely resets the pointer. When the
            // panel could not be made, m_nMode already names the new mode and the close undoes its
            // preparation in full.
            m_nMode = EditingMode::None;
            Preview().DisablePreviewButtons();
        }
    }
    if (ModeNumber(m_nMode) >= 0 && m_pModePanel)
        Preview().SelectPanelButton(GetModePanelId(), 1);
}

BOOL CEditingModes::OpenMode(EditingMode mode)
{
    if (ModeNumber(mode) >= kEditingModeCount) {
        // Not a mode of this program: nothing opens and nothing is shown.
        Preview().SetPreviewEditMode(0);
        TRACE("The mode that you have requested is not supported in this version of Kestrelon\n");
        return FALSE;
    }
    switch (mode) {
    case EditingMode::Transitions:
        return OpenTransitions();
    case EditingMode::Capture:
        return OpenCapture();
    case EditingMode::CuttingRoom:
        return OpenCuttingRoom();
    case EditingMode::Audio:
        // The player's audio is released on entering the audio mode, not when it is opened again
        // from itself.
        if (m_nMode != EditingMode::Audio)
            Preview().ReleasePlayerAudio();
        break;
    case EditingMode::Motion:
        m_host.UpdateCommandButtons(FALSE, FALSE);
        break;
    default:
        break;
    }
    const ModeRow& row = kModes[static_cast<size_t>(ModeNumber(mode))];
    return OpenCommon(mode, row.needsScene, row.previewFlag);
}

// Takes ownership of the raw pointer that the maker returns. A null result, from a missing maker
// or from the maker itself, is what the openers report as a failed open. The variant flag can be
// TRUE for capture alone; the other openers pass FALSE.
std::unique_ptr<KLToolDialog> CEditingModes::MakePanel(EditingMode mode, BOOL variant)
{
    ModePanelMaker maker = Makers()[static_cast<size_t>(ModeNumber(mode))];
    if (!maker)
        return nullptr;
    CResourceSwitch language(kLanguageModule);
    std::unique_ptr<KLToolDialog> panel(
        maker(m_host.GetOwnerWindow(), Preview().GetPreviewArea(), m_host.UsesLargeFonts(), variant));
    // Paints the new panel now, without waiting for the message loop to reach its paint message.
    if (panel && panel->GetSafeHwnd())
        panel->UpdateWindow();
    return panel;
}

BOOL CEditingModes::OpenCommon(EditingMode mode, BOOL needsScene, INT previewFlag)
{
    // The former mode closes before the scene is looked for, because closing can itself change
    // what is previewed (ShowAppliedScene).
    if (m_nMode != mode)
        CloseModePanel();
    if (needsScene && !EnsurePreviewScene())
        return FALSE;
    // Set before the panel is made. If making it fails, the mode stays set here and SetMode clears
    // it.
    m_nMode = mode;
    m_host.SetLibraryModeTabs(mode);
    Preview().RedrawPreviewControls();
    m_pModePanel = MakePanel(mode, FALSE);
    // A panel that could not be made is a failed open.
    if (!m_pModePanel)
        return FALSE;
    Preview().SetPreviewEditMode(previewFlag);
    return TRUE;
}

BOOL CEditingModes::OpenCuttingRoom()
{
    if (m_nMode != EditingMode::CuttingRoom)
        CloseModePanel();
    // EnsurePreviewScene also fails for a selected transition or for several selected slots. Those
    // remain failures; the empty scene is offered only when the selection holds no item.
    if (!EnsurePreviewScene()) {
        if (!IsSelectionEmpty())
            return FALSE;
        // Nothing selected: the cutting room starts from a new empty scene,
        // of which the preview area keeps its own copy.
        Scene empty;
        Preview().PreviewItem(&empty, 0);
    }
    // The scene question is settled above, so OpenCommon is told not to ask for one.
    return OpenCommon(EditingMode::CuttingRoom, FALSE, kModes[ModeNumber(EditingMode::CuttingRoom)].previewFlag);
}

BOOL CEditingModes::OpenCapture()
{
    // Closes unconditionally, so choosing capture while it is open builds a fresh panel.
    CloseModePanel();
    Preview().RedrawPreviewControls();
    m_nMode = EditingMode::Capture;
    m_host.SetLibraryModeTabs(EditingMode::Capture);
    m_host.StopLibraryAudio();
    Preview().RedrawPreviewControls();
    Preview().PrepareForCapture();
    // Ctrl held at the switch chooses the capture dialog's other variant.
    m_pModePanel = MakePanel(EditingMode::Capture, m_host.IsControlHeld() ? FALSE : TRUE);
    if (!m_pModePanel)
        return FALSE;
    Preview().SetPreviewEditMode(kModes[ModeNumber(EditingMode::Capture)].previewFlag);
    return TRUE;
}

BOOL CEditingModes::OpenTransitions()
{
    if (m_nMode != EditingMode::Transitions)
        CloseModePanel();
    KeepPreviewedScene(TRUE);
    m_host.SetLibraryModeTabs(EditingMode::Transitions);
    Preview().RedrawPreviewControls();
    const INT slot = TransitionSlotFrom(-1);
    // Both ends must equal the slot: a selected range that merely contains it is narrowed to the
    // one slot. GetStripSelection returning FALSE counts as not selected.
    INT first = -1, last = -1;
    // The mode begins once its slot is selected: a strip that cannot select
    // the slot (a storyboard without it) tells a selection that would
    // otherwise close the mode being opened.
    if (!Strip().GetStripSelection(&first, &last) || first != slot || last != slot)
        Strip().SelectSlotAndScroll(slot);
    m_nMode = EditingMode::Transitions;
    // Set before the panel exists, so there is an effect to lend it as soon as it is made.
    m_pEditTransition = EffectForSlot(slot);
    m_pModePanel = MakePanel(EditingMode::Transitions, FALSE);
    // A panel that could not be made is a failed open.
    if (!m_pModePanel)
        return FALSE;
    if (CTransitionsPanelLink* panel = TransitionsPanel()) {
        // The panel is given a bare pointer; the effect stays owned by m_pEditTransition.
        panel->SetTransition(m_pEditTransition.get(), slot);
        if (m_pModePanel->GetSafeHwnd())
            m_pModePanel->UpdateWindow();
    }
    Preview().SetPreviewEditMode(kModes[ModeNumber(EditingMode::Transitions)].previewFlag);
    return TRUE;
}

// Rounds a slot up to a transition slot; a negative one means the strip's current slot, or else
// the document's last. With scenes in even slots, 0 gives 1, 3 stays 3 and 4 gives 5. With no
// current slot and a last index of 4 the answer is also 5.
INT CEditingModes::TransitionSlotFrom(INT slot)
{
    if (slot < 0) {
        slot = Strip().GetStripCurrentSlot();
        if (slot < 0 && Doc())
            slot = Doc()->GetLastIndex();
    }
    if (slot < 1)
        return 1;
    return IsTransitionSlot(slot) ? slot : slot + 1;
}

// The result belongs to the caller and is separate from the document's own effect. Durations are
// set only on a catalogue default, since a copy from the document brings its own. Without a
// document the default is returned as the catalogue made it.
std::unique_ptr<TransitionEffect> CEditingModes::EffectForSlot(INT slot)
{
    std::unique_ptr<TransitionEffect> effect = CloneEffect(Doc() ? Doc()->GetTransitionEffect(slot) : nullptr);
    if (!effect) {
        effect.reset(TransitionCatalog::Create(kDefaultTransitionRow));
        if (effect && Doc())
            Doc()->InitTransitionDurations(effect.get(), slot);
    }
    return effect;
}

void CEditingModes::CloseModePanel()
{
    // With no mode open there is nothing to undo in the preview, so a leftover panel object is
    // simply freed.
    if (ModeNumber(m_nMode) < 0) {
        m_pModePanel.reset();
        return;
    }
    // The video output panel writes its state into the previewed scene, so this has to come before
    // its window is destroyed.
    if (m_nMode == EditingMode::VideoOutput)
        NotifyModePanelOfPreview();
    // The button is found through the panel's command id, which reads 0 once the pointer is reset.
    if (m_pModePanel)
        Preview().SelectPanelButton(GetModePanelId(), 0);
    Preview().SetEditorPlaybackRate(0);
    Preview().InvalidatePreview();
    if (m_nMode == EditingMode::Audio)
        Preview().UseOwnPlayer();
    // The window goes first, while the object that handles its messages is still alive.
    if (m_pModePanel && m_pModePanel->GetSafeHwnd())
        m_pModePanel->DestroyWindow();
    m_pModePanel.reset();
    if (m_nMode == EditingMode::Capture)
        Preview().SetPreviewEditMode(0);
    Preview().ClearPreviewMarkers();
    m_nMode = EditingMode::None;
    m_host.SetLibraryModeTabs(EditingMode::None);
    ShowAppliedScene();
}

void CEditingModes::ShowAppliedScene()
{
    // Acts only when a changed scene stands for a filled storyboard slot. A changed scene that has
    // no slot is left in the preview, so QueryKeepPreviewedScene can still ask about it.
    const Scene* previewed = AsScene(Preview().GetPreviewedItem());
    const INT slot = Preview().GetPreviewedSlot();
    StoryboardItem* applied = Doc() && slot >= 0 ? Doc()->GetItem(slot) : nullptr;
    if (!previewed || !previewed->IsChanged() || !applied)
        return;
    // The preview's copy is dropped before the storyboard's scene is shown,
    // so that nothing asks to keep it; the preview stays where it was.
    const INT position = Preview().GetPreviewPosition();
    // Holds the detached copy until the function returns; its unapplied changes are freed with it.
    std::unique_ptr<Scene> unapplied = Preview().DetachPreviewScene(FALSE, TRUE);
    Preview().PreviewItem(applied, 1);
    if (position > 0)
        Preview().SeekPreview(position);
}

// No selection and no document both count as empty. One filled slot is enough to make a range
// non-empty: with slots 1 to 3 selected and an item only in 2, the result is FALSE.
BOOL CEditingModes::IsSelectionEmpty()
{
    INT first = -1, last = -1;
    if (!Strip().GetStripSelection(&first, &last) || !Doc())
        return TRUE;
    for (INT slot = first; slot <= last; ++slot)
        if (Doc()->GetItem(slot))
            return FALSE;
    return TRUE;
}

// An item already in the preview is enough, whatever is selected. Otherwise exactly one slot must
// be selected, it must be a scene slot, and it must hold an item.
BOOL CEditingModes::EnsurePreviewScene()
{
    if (Preview().GetPreviewedItem())
        return TRUE;
    if (IsSelectionEmpty())
        return FALSE;
    INT first = -1, last = -1;
    Strip().GetStripSelection(&first, &last);
    StoryboardItem* item = Doc() ? Doc()->GetItem(first) : nullptr;
    if (first != last || !IsSceneSlot(first) || !item)
        return FALSE;
    Preview().PreviewItem(item, 1);
    // Asks the preview what it now holds instead of assuming that it took the item.
    return Preview().GetPreviewedItem() != nullptr;
}

// The panel is attached even when no scene was found, and then receives null.
void CEditingModes::PreviewSelectionInPanel()
{
    EnsurePreviewScene();
    if (m_pModePanel)
        m_pModePanel->AttachScene(AsScene(Preview().GetPreviewedItem()));
}

// --- the keep-scene question ------------------------------------------------

void CEditingModes::QueryKeepPreviewedScene(BOOL* cancelled, BOOL stop)
{
    // The pointer may be null. It is set to FALSE first, so that only the two paths that put the
    // scene back have to write to it.
    if (cancelled)
        *cancelled = FALSE;
    // The slot and the changed flag are read before the detach, which takes the scene out of the
    // preview.
    const INT slot = Preview().GetPreviewedSlot();
    const Scene* previewed = AsScene(Preview().GetPreviewedItem());
    const BOOL changed = previewed && previewed->IsChanged();
    std::unique_ptr<Scene> scene = Preview().DetachPreviewScene(FALSE, TRUE);
    // A scene without material (the cutting room's new empty scene) holds
    // nothing to keep: it goes without a question.
    if (scene && scene->GetMaterial() == nullptr)
        scene.reset();
    if (!scene) {
        // A caller that doesn't want the preview stopped gets the panel closed and nothing else.
        if (!stop) {
            OnCloseModePanel();
            return;
        }
        INT first = -1, last = -1;
        const BOOL one = Strip().GetStripSelection(&first, &last) && first == last;
        // The transitions mode may survive a change of selection. With the panel on slot 3,
        // selecting 3 keeps both preview and panel, selecting 5 clears the preview but keeps the
        // panel, and selecting 4 or a range clears the preview and closes the panel.
        if (m_nMode == EditingMode::Transitions) {
            if (!(one && TransitionsPanel() && first == TransitionsPanel()->GetSlotIndex()))
                Preview().StopAndClearPreview();
            if (!(one && IsTransitionSlot(first)))
                OnCloseModePanel();
        } else {
            OnCloseModePanel();
            Preview().StopAndClearPreview();
        }
        return;
    }
    if (m_nMode == EditingMode::VideoOutput)
        NotifyModePanelOfPreview();
    if (!changed) {
        OnCloseModePanel();
    } else if (slot < 0) {
        CResourceSwitch language(kLanguageModule);
        // Asked only for a changed scene that has no storyboard slot. The cancelling answers
        // return early, so they skip the stop at the end and leave the panel open.
        switch (m_host.AskKeepScene()) {
        case kKeepAdd: {
            OnCloseModePanel();
            // A refused scene is not added, yet this doesn't count as a cancel: the caller's
            // switch goes on.
            if (Doc() && Doc()->RefuseUnusableScene(scene.get()))
                break;
            // Aims just past the last item and moves on if that is a transition slot: a last index
            // of 2 gives 3 and then 4, while a last index of 3 gives 4 directly.
            INT target = Doc() ? Doc()->GetLastIndex() + 1 : 0;
            if (!IsSceneSlot(target))
                ++target;
            // The document receives a new copy through a bare pointer; the detached scene is still
            // freed here on return.
            if (Doc())
                Doc()->InsertOrSetItem(new Scene(*scene), target);
            Strip().InvalidateStrip();
            m_host.UpdateCommandButtons(TRUE, FALSE);
            break;
        }
        case kKeepSave:
            // The panel closes only after the save has succeeded, so an abandoned save can leave
            // the mode open.
            if (m_host.SaveSceneToLibrary(scene.get())) {
                OnCloseModePanel();
                m_host.UpdateCommandButtons(FALSE, FALSE);
                break;
            }
            // The save abandoned: the scene stays previewed, as on cancel.
            if (cancelled)
                *cancelled = TRUE;
            Preview().PreviewItem(scene.get(), 0);
            return;
        case kKeepDiscard:
            OnCloseModePanel();
            break;
        // Any answer other than the three above is treated as a cancel, so closing the question
        // can't lose the scene.
        default:
            // Cancel: the preview area takes its scene back.
            if (cancelled)
                *cancelled = TRUE;
            Preview().PreviewItem(scene.get(), 0);
            return;
        }
    } else {
        // A scene of the storyboard changes there only when the user
        // applies the edit: what the preview's copy holds beyond the last
        // Apply goes with it.
        OnCloseModePanel();
    }
    // Reached only when the switch was not cancelled.
    if (stop)
        Preview().StopAndClearPreview();
}

// FALSE means that the user cancelled. The command buttons are updated in either case.
BOOL CEditingModes::KeepPreviewedScene(BOOL stop)
{
    BOOL cancelled = FALSE;
    QueryKeepPreviewedScene(&cancelled, stop);
    m_host.UpdateCommandButtons(TRUE, FALSE);
    return !cancelled;
}

void CEditingModes::EditPreviewedScene(StoryboardItem* item)
{
    Preview().PreviewItem(item, 1);
    if (m_nMode != EditingMode::Motion)
        OnCloseModePanel();
}

// The panel's leaving step: it writes what it holds into the previewed
// scene (leaving the video output, or before the audio mode applies); the
// previewed item is returned.
StoryboardItem* CEditingModes::NotifyModePanelOfPreview()
{
    // The item is returned whatever its kind, while the panel receives null unless it is a scene.
    StoryboardItem* item = Preview().GetPreviewedItem();
    if (m_pModePanel)
        m_pModePanel->StoreInScene(AsScene(item));
    return item;
}

// --- messages ---------------------------------------------------------------

LRESULT CEditingModes::OnCloseModePanel()
{
    // Does nothing when no mode is open, so the command and selection handlers can call it without
    // checking first.
    if (m_nMode != EditingMode::None) {
        CloseModePanel();
        m_nMode = EditingMode::None;
        Preview().RedrawPreviewControls();
    }
    return 0;
}

LRESULT CEditingModes::OnToolCommand(UINT command)
{
    // In the transitions mode the command is handled here first and then runs on below. After
    // kClose the mode is already None, so the rest mainly resets the title; after kApply,
    // PutPreviewIntoStoryboard returns early because the mode is still Transitions.
    if (m_nMode == EditingMode::Transitions)
        OnToolResult(command);
    Preview().SelectControlPanel(0);
    if (command == ToolCommand::kClose) {
        // Kept because closing sets m_nMode to None, and the steps below depend on which mode was
        // left.
        const EditingMode was = m_nMode;
        OnCloseModePanel();
        Preview().SetPreviewTitle(kPlayerTitleString);
        if (was == EditingMode::VideoOutput) {
            Preview().StartPlayback(1);
            Preview().EnablePreviewTransport(0xFFFF);
        } else if (was == EditingMode::Audio) {
            Preview().UseOwnPlayer();
            Preview().StartPlayback(1);
        }
    } else if (command == ToolCommand::kApply) {
        PutPreviewIntoStoryboard();
    }
    return 0;
}

void CEditingModes::PutPreviewIntoStoryboard()
{
    CSBDoc* document = Doc();
    if (!document)
        return;
    // A previewed scene with a slot replaces the item there. One without a slot is inserted at the
    // strip's current slot or, failing that, at the last index, moved up to a scene slot: current
    // slot 3 gives 4, and an empty storyboard gives 0.
    INT target = Preview().GetPreviewedSlot();
    const BOOL insert = target < 0;
    if (insert) {
        target = Strip().GetStripCurrentSlot();
        if (target < 0)
            target = document->GetLastIndex() < 0 ? 0 : document->GetLastIndex();
        if (!IsSceneSlot(target))
            ++target;
    }
    if (!IsSceneSlot(target))
        return;
    // The last comparison relies on the order of the mode numbers: video output and web publishing
    // come after the cutting room. A mode added behind them is excluded too.
    if (m_nMode == EditingMode::Transitions || m_nMode == EditingMode::Capture || m_nMode > EditingMode::CuttingRoom)
        return;
    if (document->RefuseUnusableScene(Preview().GetPreviewedItem()))
        return;
    // The audio panel has to write into the scene before the detach below takes it out of the
    // preview.
    if (m_nMode == EditingMode::Audio)
        NotifyModePanelOfPreview();
    std::unique_ptr<Scene> scene = Preview().DetachPreviewScene(TRUE, FALSE);
    if (scene) {
        // The document receives this copy as a bare pointer; the detached original is freed at the
        // end of the function.
        auto* copy = new Scene(*scene);
        if (insert)
            document->InsertOrSetItem(copy, target);
        else
            document->SetItemAt(copy, target);
        Strip().InvalidateStrip();
        if (!m_bFollowSelection)
            Strip().SelectStripSlot(target);
        // Taking the scene away stopped and cleared the preview, which left
        // it a plain one: a scene without effects would then play as its
        // file does, and the open panel's next edit would not show. The
        // mode's own preview comes first (the audio mode keeps its player).
        if (m_nMode != EditingMode::Audio)
            Preview().SetPreviewEditMode(kModes[static_cast<size_t>(ModeNumber(m_nMode))].previewFlag);
        Preview().PreviewItem(document->GetItem(target), 1);
    }
    // The scene the panel worked on was detached above, so it is attached to the one previewed
    // now.
    if (m_pModePanel)
        m_pModePanel->AttachScene(AsScene(Preview().GetPreviewedItem()));
    // Comes last, when the target slot already holds its new scene.
    document->ClampNeighbourTransitions(target);
}

LRESULT CEditingModes::OnToolResult(UINT command)
{
    CTransitionsPanelLink* panel = TransitionsPanel();
    switch (command) {
    case ToolCommand::kClose:
        OnCloseModePanel();
        Preview().StopAndClearPreview();
        break;
    case ToolCommand::kApply:
        if (panel && Doc()) {
            // The view keeps its copy; the document gets one of its own.
            m_pEditTransition = CloneEffect(panel->GetEditedTransition(m_pEditTransition.get()));
            // The release passes a second copy to the document, so later edits of
            // m_pEditTransition don't reach the storyboard.
            Doc()->ApplyTransition(CloneEffect(m_pEditTransition.get()).release(), panel->GetSlotIndex(), FALSE);
            Strip().InvalidateStrip();
            Preview().TellOfStripSelection(EditingMessage::kNoticeFromStrip, 0);
        }
        break;
    case ToolCommand::kApplyAndHandOver:
        if (panel && Doc()) {
            // The document takes the edited effect itself; the view keeps
            // none.
            std::unique_ptr<TransitionEffect> edited = panel->ReleaseEditedTransition();
            // When the panel has no edited effect to give up, a copy of the one lent to it is
            // applied instead.
            if (!edited)
                edited = CloneEffect(m_pEditTransition.get());
            Doc()->ApplyTransition(edited.release(), panel->GetSlotIndex(), FALSE);
            Strip().InvalidateStrip();
            Preview().TellOfStripSelection(EditingMessage::kNoticeFromStrip, 0);
            // The panel is told to let go of the lent effect before the next line frees it.
            panel->SetTransition(nullptr, panel->GetSlotIndex());
            m_pEditTransition.reset();
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CEditingModes::OnSelectionChanged(WPARAM wParam, LPARAM lParam)
{
    // Other notices, and selections made while following is switched off, end here and are not
    // passed on to the preview.
    if (wParam != EditingMessage::kNoticeFromStrip || !m_bFollowSelection)
        return 0;
    if (m_nMode == EditingMode::Transitions) {
        const INT slot = Strip().GetStripCurrentSlot();
        CTransitionsPanelLink* panel = TransitionsPanel();
        if (IsTransitionSlot(slot) && panel && Doc()) {
            std::unique_ptr<TransitionEffect> pattern;
            // Selecting the slot the panel already edits stores nothing; the panel is simply
            // loaded again from the document.
            if (panel->GetSlotIndex() != slot) {
                // The panel's edit itself goes to its slot before the next
                // begins.
                const INT editedSlot = panel->GetSlotIndex();
                std::unique_ptr<TransitionEffect> edited = panel->ReleaseEditedTransition();
                m_pEditTransition.reset();
                // Copied before ApplyTransition takes the edited effect. An effect of renderer
                // family 0 is not carried over as a pattern.
                if (edited && edited->GetRendererFamily() != 0)
                    pattern = CloneEffect(edited.get());
                Doc()->ApplyTransition(edited.release(), editedSlot, FALSE);
                panel->EnableHandOver(TRUE);
                Strip().InvalidateStrip();
            }
            // The new slot's effect is chosen in order: the first catalogue row if the default was
            // asked for, the document's own effect, a fresh one of the row just edited, then the
            // default row. Leaving slot 1 with an effect of row 5 for an empty slot 3 therefore
            // starts slot 3 with row 5.
            std::unique_ptr<TransitionEffect> copy;
            if (lParam == EditingMessage::kAskDefaultTransition)
                copy.reset(TransitionCatalog::Create(kFirstTransitionRow));
            else
                copy = CloneEffect(Doc()->GetTransitionEffect(slot));
            if (!copy && pattern) {
                const INT row = TransitionCatalog::FindRow(pattern.get());
                copy.reset(TransitionCatalog::Create(row));
            }
            if (!copy)
                copy.reset(TransitionCatalog::Create(kDefaultTransitionRow));
            // An effect already stored for the slot keeps its durations; only one newly made for
            // an empty slot gets them set.
            if (copy && lParam != EditingMessage::kAskDefaultTransition && !Doc()->GetTransitionEffect(slot))
                Doc()->InitTransitionDurations(copy.get(), slot);
            // The assignment frees the effect lent before, so the panel must be given the new
            // pointer straight after.
            m_pEditTransition = std::move(copy);
            panel->SetTransition(m_pEditTransition.get(), slot);
            Preview().SetPreviewEditMode(1);
        } else if (!IsTransitionSlot(slot)) {
            OnCloseModePanel();
            Preview().SetPreviewEditMode(0);
        }
    }
    // The preview is told last, once the panel and mode match the new selection, and its answer
    // becomes the result.
    return Preview().TellOfStripSelection(wParam, lParam);
}

void CEditingModes::LoadTransitionIntoPanel(INT slot)
{
    CTransitionsPanelLink* panel = TransitionsPanel();
    if (!panel)
        return;
    // Accepts a negative or scene slot too: -1 means the current one, and scene slot 4 becomes 5.
    slot = TransitionSlotFrom(slot);
    // What the panel holds now is carried to the new slot, not what the document has there. A
    // default replaces it when the panel has nothing.
    std::unique_ptr<TransitionEffect> effect = CloneEffect(panel->GetEditedTransition(nullptr));
    if (!effect)
        effect.reset(TransitionCatalog::Create(kDefaultTransitionRow));
    if (effect && Doc())
        Doc()->InitTransitionDurations(effect.get(), slot);
    // The copy above was made before this assignment frees the effect lent so far, and the panel
    // gets the new pointer at once.
    m_pEditTransition = std::move(effect);
    panel->SetTransition(m_pEditTransition.get(), slot);
}
