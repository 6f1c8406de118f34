#pragma once
// CEditingModes: the storyboard view's ten editing modes. Each mode docks
// one panel (a KLToolDialog) in the view's mode panel area; SetMode closes
// the open panel and runs the mode's opener, which checks the mode's need
// (a previewed scene for most), makes the panel through the mode panel
// table and tells the preview area, the library and the mode selector. It
// also answers the program messages that drive the modes (EditingMessages.h):
// the panel closed, a panel's tool command and a tool's result (ToolCommand),
// the strip's selection notice, and holds the transition the transitions
// mode edits.
//
// Ownership: the modes own the panel and their copy of the edited
// transition. Every transition effect that crosses to the document or to
// the transitions panel is a clone, so that each effect has one owner.
//
// The modes reach the preview area and the strip through the view's
// neighbours (ViewParts.h: the operations of Preview() and Strip()), the
// view itself through CEditingHost (the panels' owner, its command
// buttons, the keep-scene question, the library), and the document
// directly, asking their document source for it at each use. UI thread
// only.

#include <functional>
#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Views/ViewParts.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/EditingMode.h"

class CPreviewArea;
class CSBDoc;
class KLToolDialog;
class Scene;
class StoryboardItem;
class TransitionEffect;

// Where the modes and the view's hand-overs find the document they work on:
// the view's current one (null when it has none), asked at each use.
using DocumentSource = std::function<CSBDoc*()>;

// What the modes and the view's hand-overs ask of the view itself, beside
// its neighbours (the view implements it; tests record it).
class CEditingHost {
public:
    virtual ~CEditingHost() = default;

    // The owner of the mode panels and of the questions; the view's command
    // buttons updated; the keep-scene question (2 cancel, 10 add to the
    // storyboard, 11 save to the library, 12 discard); whether Ctrl is
    // held; the application's large-fonts flag.
    virtual CWnd* GetOwnerWindow() = 0;
    virtual void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) = 0;
    virtual INT AskKeepScene() = 0;
    virtual BOOL IsControlHeld() = 0;
    virtual BOOL UsesLargeFonts() = 0;
    // The library: its tabs for `mode` (None: none), its audio preview
    // stopped, `scene` saved as a scene file among its items (FALSE when
    // the user abandoned the save or it failed), a file added (its add-file
    // flags).
    virtual void SetLibraryModeTabs(EditingMode mode) = 0;
    virtual void StopLibraryAudio() = 0;
    virtual BOOL SaveSceneToLibrary(Scene* scene) = 0;
    virtual void CallLibrary(LPCSTR path, INT flag1, INT flag2) = 0;
    // The document refreshes the scenes that use the file; the view and the
    // main frame are repainted now; the message of language string
    // `stringId`, formatted with `argument`.
    virtual void RefreshMediaFile(LPCSTR path) = 0;
    virtual void RepaintNow() = 0;
    virtual void ShowMessage(UINT stringId, LPCSTR argument) = 0;
};

// The transitions panel's operations the modes use, beside its tool dialog.
class CTransitionsPanelLink {
public:
    virtual ~CTransitionsPanelLink() = default;
    // The panel's edited effect (its own), or `fallback` when it has none.
    virtual TransitionEffect* GetEditedTransition(TransitionEffect* fallback) = 0;
    // The panel keeps its own clone of `effect` for `slot` (none for null).
    virtual void SetTransition(const TransitionEffect* effect, INT slot) = 0;
    // The panel gives its edited effect away (null when it has none): what
    // showed it lets go of it first, and the panel edits nothing until the
    // next SetTransition.
    virtual std::unique_ptr<TransitionEffect> ReleaseEditedTransition() = 0;
    virtual INT GetSlotIndex() = 0;
    virtual void EnableHandOver(BOOL enable) = 0;
};

// The mode panel table: mode -> the maker of its panel, given the owner
// view, the preview area, the large-fonts flag and the capture variant
// flag. A mode without a maker opens nothing. Install returns the table's
// previous maker for the mode.
using ModePanelMaker = KLToolDialog* (*)(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL variant);
ModePanelMaker InstallModePanelMaker(EditingMode mode, ModePanelMaker maker);

class CEditingModes {
public:
    // The keep-scene answers.
    static constexpr INT kKeepCancel = 2;
    static constexpr INT kKeepAdd = 10;
    static constexpr INT kKeepSave = 11;
    static constexpr INT kKeepDiscard = 12;

    CEditingModes(CSBNeighbours& neighbours, CEditingHost& host, DocumentSource document);
    ~CEditingModes();

    void SetMode(EditingMode mode);
    EditingMode GetMode() const { return m_nMode; }
    // The open panel's mode-selector button id, 0 without a panel.
    UINT GetModePanelId() const;
    KLToolDialog* GetModePanel() const { return m_pModePanel.get(); }
    const TransitionEffect* GetEditTransition() const { return m_pEditTransition.get(); }
    void CloseModePanel();
    BOOL EnsurePreviewScene();
    // The strip's selected scene previewed when nothing is (after a split
    // took the previewed scene away), and handed to the open panel.
    void PreviewSelectionInPanel();
    BOOL IsSelectionEmpty();
    // The keep-scene question; `cancelled` (may be null) tells a cancel.
    void QueryKeepPreviewedScene(BOOL* cancelled, BOOL stop);
    BOOL KeepPreviewedScene(BOOL stop);
    void EditPreviewedScene(StoryboardItem* item);
    void LoadTransitionIntoPanel(INT slot);

    // The program messages; each answers what the view returns. A tool
    // command applies the open tool, closes it, or restores the transport.
    LRESULT OnCloseModePanel();
    LRESULT OnToolCommand(UINT command);
    LRESULT OnToolResult(UINT command);
    LRESULT OnSelectionChanged(WPARAM wParam, LPARAM lParam);

    // Whether the modes follow the strip's selection notice (and leave the
    // strip's selection alone when they store a scene); always on. The
    // modes keep the only copy of it: the view has none.
    BOOL m_bFollowSelection = TRUE;

private:
    BOOL OpenMode(EditingMode mode);
    BOOL OpenCommon(EditingMode mode, BOOL needsScene, INT previewFlag);
    BOOL OpenCuttingRoom();
    BOOL OpenCapture();
    BOOL OpenTransitions();
    // Makes the panel of `mode`; null when the table has none or it failed.
    std::unique_ptr<KLToolDialog> MakePanel(EditingMode mode, BOOL variant);
    CTransitionsPanelLink* TransitionsPanel() const;
    // The first transition slot at or after `slot` (a negative slot: the
    // strip's current one, or the last index).
    INT TransitionSlotFrom(INT slot);
    // A clone of the document's effect at `slot`, else a new one of row 1
    // with the neighbours' durations.
    std::unique_ptr<TransitionEffect> EffectForSlot(INT slot);
    void PutPreviewIntoStoryboard();
    // A panel left without Apply leaves the storyboard as the last Apply
    // left it: when the preview's copy of a storyboard scene holds an edit
    // that was not applied, the preview shows the storyboard's scene again.
    void ShowAppliedScene();
    StoryboardItem* NotifyModePanelOfPreview();
    // The document the modes work on now (null when there is none).
    CSBDoc* Doc() const { return m_document(); }

    // The preview area and the strip, as the neighbours have them now.
    CSBPreviewParts& Preview() const { return m_neighbours.Preview(); }
    CSBStripParts& Strip() const { return m_neighbours.Strip(); }

    CSBNeighbours& m_neighbours;
    CEditingHost& m_host;
    DocumentSource m_document;
    EditingMode m_nMode = EditingMode::None;
    std::unique_ptr<KLToolDialog> m_pModePanel;
    std::unique_ptr<TransitionEffect> m_pEditTransition;
};
