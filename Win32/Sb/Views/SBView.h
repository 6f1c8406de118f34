#pragma once
// CSBView: the one view of the main frame and the hub of the editing
// screen. It fills the frame's client area and owns every other window of
// it: the storyboard strip along the top, the top and bottom tool bars, the
// preview area at the right and the library at the left, laid out in fixed
// pixels (ViewLayout.h) from the strip height and the preview video size.
// It paints the gaps between them piecewise from the skin, reacts to
// resizing and display changes, carries the bottom bar's three text panes,
// routes the frame's edit commands by the application's edit focus, and
// forwards the strip, preview and document operations that other windows
// reach through it.
//
// The view hands every operation to a CSBViewParts (ViewParts.h), whose
// operations are grouped by the neighbour that carries them out: the strip,
// the preview area, the editing modes and the drag loop. Its own parts
// reach all of them; tests install recording parts with SetParts. The
// program messages the view takes go to the typed operation each names.
//
// UI thread only, except the third text pane (SetToolbarMessage and
// ClearToolbarMessage), which the library's conversion worker sets: the
// text is stored under the bar's lock and the redraw is posted to the view.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Views/ViewLayout.h"
#include "Win32/Sb/Views/ViewParts.h"
#include "Win32/Toolkit/EditingMode.h"
#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/ToolDialogHost.h"
#include "Win32/Toolkit/EditingMessages.h"

class KLToolDialog;
class CLibraryWnd;
class CPreviewArea;
class CSBDoc;
class CStoryboardStrip;
class QKLToolBar;
class Scene;
class StoryboardItem;

// The view is the host its docked mode panels find on their owner.
class CSBView : public CView, public KLToolDialogHost {
    DECLARE_DYNCREATE(CSBView)
public:
    static constexpr int kBackgroundBitmap = 396;
    static constexpr int kColumnBitmap = 701;
    // The edit commands of the library, by the frame's cut, copy, paste and
    // delete.
    static constexpr UINT kLibraryCut = 40014;
    static constexpr UINT kLibraryCopy = 40015;
    static constexpr UINT kLibraryPaste = 40016;
    static constexpr UINT kLibraryDelete = 52841;

    CSBView();
    ~CSBView() override;

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;
    void OnInitialUpdate() override;
    CSBDoc* GetDocument() const;
    void OnDraw(CDC* pDC) override;

    // Installs the parts the view hands its operations to (null: its own
    // again).
    void SetParts(std::unique_ptr<CSBViewParts> parts);
    CSBViewParts& GetParts() { return *m_pParts; }

    // Geometry, in view client coordinates.
    CRect* GetPreviewRect(CRect* rect) const;
    CRect* GetVideoRect(CRect* rect) const;
    CRect* GetPreviewControlsRect(CRect* rect) const;
    CRect* GetModeBarRect(CRect* rect) const;
    CRect GetModePanelRect() const;
    // What a docked mode panel asks of its owner.
    CRect GetModePanelRect() override { return static_cast<const CSBView*>(this)->GetModePanelRect(); }
    void RedrawPreviewVideo() override;
    bool GetPreviewVideoArea(RECT* rect, HWND* window) override;
    const ViewLayout& GetLayout() const { return m_layout; }

    // Owned windows.
    CPreviewArea* GetPreviewArea() const { return m_pPreviewArea.get(); }
    CStoryboardStrip* GetStrip() const { return m_pStrip.get(); }
    CLibraryWnd* GetLibrary() const { return m_pLibrary.get(); }
    QKLToolBar* GetToolBar() const { return m_pToolBar.get(); }
    QKLToolBar* GetStatusBar() const { return m_pStatusBar.get(); }

    // The preview area, library and file hand-overs.
    StoryboardItem* GetPreviewedItem() override;
    void OpenLibrary(LPCSTR path);
    void PreviewMediaFile(LPCSTR path);
    void EditPreviewedScene();
    void OnSaveClipAs();
    // The document is about to replace `path`: a previewed scene showing it
    // (or holding it on an audio track) is given up.
    void ForgetPreviewedFile(LPCSTR path);
    // The library's add-file operation; the strip inserts a scene of the
    // file at its insertion slot (the capture dialog's hand-over).
    void CallLibrary(LPCSTR path, INT flag1, INT flag2);
    void AddFileToLibrary(LPCSTR path, INT flag) { CallLibrary(path, flag, 0); }
    void AddMediaToStoryboard(LPCSTR path, BOOL select);
    // The cutting room's changes to the scene at the strip's current slot
    // (nothing without one): its media element takes `value` and its
    // thumbnail goes back to the start; a trim takes the in point (not for
    // stills and generated scenes) and the effects of `edited` and shows the
    // thumbnail at `thumbnailSeconds`. The cell is repainted.
    void ApplyToCurrentMaterial(const COLORREF* value);
    void TrimCurrentScene(const Scene* edited, double thumbnailSeconds);
    // The cutting room panel's names: the generated scene's colour, and the
    // thumbnail time alone.
    void SetSlotSceneColor(COLORREF colour) { ApplyToCurrentMaterial(&colour); }
    void SetSlotThumbnailTime(double seconds);
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy);
    BOOL KeepPreviewedScene(INT ask);
    void AudioCommand(UINT id);
    void RedrawPreviewControls();

    // Editing modes and drags.
    void SetMode(EditingMode mode);
    EditingMode GetMode();
    // The command id of the open mode panel, 0 without one.
    UINT GetModePanel();
    // The open mode panel when its mode is `mode`, else null.
    KLToolDialog* GetModePanelOf(EditingMode mode);
    BOOL BeginDrag(INT kind, CWnd* source);
    // With the audio mode open, its panel shows and takes an audio file as
    // a new track; nothing otherwise.
    void ShowAudioPanelClip(LPCSTR path);
    // A library tool's preset number to the open mode panel (nothing
    // without one), and a template record, with the panel's answer (0
    // without a panel).
    void ForwardToModePanel(INT value);
    INT QueryModePanel(void* record);
    BOOL IsSelectionEmpty() { return !HasStripSelection(); }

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
    // The frame's edit commands, routed by the application's edit focus.
    void EditCut();
    void EditCopy();
    void EditPaste();
    void EditDelete();

    // The bottom bar's three text panes; a clearer shows a single blank.
    void SetToolbarStatus(LPCSTR text);
    void ClearToolbarStatus();
    // Shows the file-name part of `path` (after its last '/').
    void SetToolbarFileName(LPCSTR path);
    void ClearToolbarFileName();
    // Any thread.
    void SetToolbarMessage(LPCSTR text);
    void ClearToolbarMessage();
    void ClearToolbarPanes();

    // Settings changed elsewhere.
    void SetToolTips(BOOL on);
    BOOL GetToolTips() const { return m_bToolTips; }
    void OnPreviewSizeChanged();

    // Document forwards.
    void RepathMedia(LPCSTR oldPath, LPCSTR newPath);
    void CollectMediaPaths(CStringList* paths);
    void RefreshMediaFile(LPCSTR path);
    void RecheckMedia();

    // The top tool bar: redraw it (the main window's title changed), and
    // tell it a popup menu closed with the cursor at the screen point.
    void RedrawToolBar();
    void OnMenuClosed(INT x, INT y);

    // Lays the children out for the client rectangle; nothing before the
    // strip exists.
    void RecalcLayout();

    INT m_nLibraryWidth = ViewLayout::kNarrowLibrary;
    INT m_nPreviewTop = 0;
    INT m_nPreviewLeft = 490;
    INT m_nPreviewRightInset = ViewLayout::kPreviewRightInset;
    BOOL m_bToolTips = TRUE;
    BOOL m_bFollowSelection = TRUE;
    INT m_nScreenWidth = 0;
    INT m_nScreenHeight = 0;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The mouse, capture and Escape messages reach the parts first, which
    // carry a drag with them.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

public:
    // Escape ends a drag wherever the keyboard focus is: the view holds the
    // mouse capture, not the focus. TRUE when the key was taken.
    BOOL PreTranslateDragKey(MSG* pMsg);

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnDisplayChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnModeSelectorClosed();
    afx_msg LRESULT OnStripSelectionChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseModePanel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToolResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenTool(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSwitchMode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSplitScene(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRebuildPlayers(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRedrawStatusBar(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class OwnParts;
    enum class Edit { Cut, Copy, Paste, Delete };
    void RouteEdit(Edit edit);
    void ApplyCommandButtons(BOOL selectionChanged, BOOL busy);
    void ComputeLayoutWidths();
    // Paints `piece` (and the 9-pixel column where it meets it) where it
    // meets the clip box.
    void PaintBackgroundPiece(CDC* dc, const CRect& clip, const CRect& piece, BOOL column);
    void SetPane(int index, LPCSTR text);
    void RedrawStatusBarNow();

    std::unique_ptr<CStoryboardStrip> m_pStrip;
    std::unique_ptr<CPreviewArea> m_pPreviewArea;
    std::unique_ptr<CLibraryWnd> m_pLibrary;
    std::unique_ptr<QKLToolBar> m_pToolBar;
    std::unique_ptr<QKLToolBar> m_pStatusBar;
    CFrameBitmap m_bmpBackground;
    ViewLayout m_layout;
    std::unique_ptr<CSBViewParts> m_pParts;
};
