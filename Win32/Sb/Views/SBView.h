#pragma once
// CSBView: the one view of the main frame. It fills the frame's client area
// and paints the skin's panel background (bitmap 396) as a fill.
//
// The view is the hub through which the main frame, the library, the
// preview area and the panels reach the storyboard strip, the preview
// area, the library window, the audio panel and the open mode panel. Those
// windows are the view's own parts; until they are built the view hands
// every operation to a CSBViewParts, whose defaults answer "nothing
// there" (no selection, no previewed item, no mode, every library command
// disabled). Tests install a recording one with SetParts. The callers
// always go through the view's operations below, never through the parts.
//
// UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"

class CPreviewArea;
class CSBDoc;
class StoryboardItem;

// What the view asks of its parts while they are not built yet.
class CSBViewParts {
public:
    virtual ~CSBViewParts() = default;

    // The storyboard strip.
    virtual BOOL GetStripSelection(INT* /*first*/, INT* /*last*/) { return FALSE; }
    virtual INT GetStripCurrentSlot() { return -1; }
    virtual void StripOperation(const char* /*name*/, INT /*value*/) {}

    // The view's own editing operations and file hand-overs.
    virtual void ViewOperation(const char* /*name*/, LPCSTR /*text*/, INT /*value*/) {}
    // Program messages sent or posted to the view (the handlers of the
    // editing modes and of drag and drop).
    virtual LRESULT ViewMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

    // The editing mode (-1 none) and the command id of the open mode
    // panel (0 none); the audio panel exists only in mode 4.
    virtual INT GetMode() { return -1; }
    virtual UINT GetModePanelId() { return 0; }
    virtual BOOL IsModeButtonEnabled(UINT /*id*/) { return FALSE; }
    virtual void PostToModePanel(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

    // The preview area: the previewed item, its player, its progress line
    // and the messages it takes.
    virtual StoryboardItem* GetPreviewedItem() { return nullptr; }
    virtual INT GetPreviewFrame() { return -1; }
    virtual BOOL HasActivePlayer() { return FALSE; }
    virtual BOOL HasProgressCaption() { return FALSE; }
    virtual INT GetProgress() { return 0; }
    virtual void PreviewOperation(const char* /*name*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

    // The library window.
    virtual void OnLibraryCommand(UINT /*id*/) {}
    virtual void OnUpdateLibraryCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

    // The audio panel of mode 4.
    virtual void AudioPanelCommand(UINT /*id*/) {}
    virtual INT GetAudioTrackCount() { return 0; }
    virtual void OnUpdateAudioCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

    // The top tool bar: the main window's title changed, or a popup menu
    // closed with the cursor at the screen point.
    virtual void RedrawToolBar() {}
    virtual void OnMenuClosed(INT /*x*/, INT /*y*/) {}
};

class CSBView : public CView {
    DECLARE_DYNCREATE(CSBView)
public:
    static constexpr int kBackgroundBitmap = 396;

    CSBView();
    ~CSBView() override;

    CSBDoc* GetDocument() const;
    void OnDraw(CDC* pDC) override;

    // Installs the parts the view hands its operations to (null: the
    // do-nothing defaults again).
    void SetParts(std::unique_ptr<CSBViewParts> parts);
    CSBViewParts& GetParts() { return *m_pParts; }

    // The preview area, library and file hand-overs.
    CPreviewArea* GetPreviewArea() { return nullptr; }
    StoryboardItem* GetPreviewedItem();
    void OpenLibrary(LPCSTR path);
    void PreviewMediaFile(LPCSTR path);
    void EditPreviewedScene();
    void OnSaveClipAs();
    void RecheckMedia();
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy);
    BOOL KeepPreviewedScene(INT ask);
    void AudioCommand(UINT id);

    // Editing modes.
    void SetMode(INT mode);
    INT GetMode();
    // The command id of the open mode panel, 0 without one.
    UINT GetModePanel();

    // The strip.
    BOOL HasStripSelection();
    BOOL GetStripSelection(INT* first, INT* last);
    INT GetStripCurrentSlot();
    void SelectSlotAndScroll(INT slot);
    void SetStripCurrentSlot(INT slot);
    void ResetStripSelection();
    void SelectAllSlots();
    void ClearStripSelection();
    void PreviewStripSelection();
    void BrowseMediaForSelection();
    void AddSelectionToLibrary();
    void RedrawStrip();
    void RefreshAfterEdit();
    // Hands a key (VK_HOME, VK_END) to the strip.
    void SendKeyToStrip(UINT key);
    void EditCut();
    void EditCopy();
    void EditPaste();
    void EditDelete();

    // The top tool bar: redraw it (the main window's title changed), and
    // tell it a popup menu closed with the cursor at the screen point.
    void RedrawToolBar();
    void OnMenuClosed(INT x, INT y);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnStripSelectionChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseModePanel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToolResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenTool(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSwitchMode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSplitScene(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CSBViewParts> m_pParts;
};
