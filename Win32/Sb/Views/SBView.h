#pragma once
// CSBView: the one view of the main frame and the hub of the editing
// screen. It fills the frame's client area and owns every other window of
// it: the storyboard strip along the top, the top and bottom tool bars, the
// preview area at the right and the library at the left, laid out in fixed
// pixels (ViewLayout.h) from the strip height and the preview video size.
// It paints the gaps between them piecewise from the skin, reacts to
// resizing and display changes, carries the bottom bar's three text panes,
// routes the frame's edit commands by the application's edit focus, and
// carries the file hand-overs and document operations that other windows
// reach through it.
//
// Its four neighbours are objects of their own, each behind its interface
// of ViewParts.h: the strip (Strip()), the preview area (Preview()), the
// editing modes (Modes()) and the drag loop (Drag()). The view owns them,
// each built over the window it works on, and is the CSBNeighbours through
// which they find each other; a test may stand in for one (SetStrip, ...)
// and keep the others real. The modes and the hand-overs around the
// previewed scene reach the view itself as their CEditingHost. The
// view's own operations (the frame's edit commands, the files handed to it,
// the library and the tool bars) are virtual, so that a test's view may
// record them. The program messages the view
// takes go to the typed operation each names.
//
// UI thread only, except the third text pane (SetToolbarMessage and
// ClearToolbarMessage), which the library's conversion worker sets: the
// text is stored under the bar's lock and the redraw is posted to the view.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Views/EditingModes.h"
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
class CViewHandOvers;
class QKLToolBar;
class Scene;
class StoryboardItem;

// The view is the host its docked mode panels find on their owner.
class CSBView : public CView, public KLToolDialogHost, public CSBNeighbours, public CEditingHost {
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

    // The neighbours, and stand-ins for them (null: the view's own again).
    CSBStripParts& Strip() override { return *m_pStripParts; }
    CSBPreviewParts& Preview() override { return *m_pPreviewParts; }
    CSBModeParts& Modes() override { return *m_pModeParts; }
    CSBDragParts& Drag() override { return *m_pDragParts; }
    void SetStrip(std::unique_ptr<CSBStripParts> strip);
    void SetPreview(std::unique_ptr<CSBPreviewParts> preview);
    void SetModes(std::unique_ptr<CSBModeParts> modes);
    void SetDrag(std::unique_ptr<CSBDragParts> drag);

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

    // The item the preview area shows, for the docked panels.
    StoryboardItem* GetPreviewedItem() override;

    // The view's own operations. The frame's edit commands, routed by the
    // application's edit focus.
    enum class Edit { Cut, Copy, Paste, Delete };
    // Whether `edit` goes to the audio panel's tracks (its track list took
    // the edit focus last and the audio mode is open); the track command it
    // runs is put in `command` (Delete cuts the track, as its Delete key).
    BOOL EditGoesToAudioTracks(Edit edit, UINT* command);
    virtual void EditCut();
    virtual void EditCopy();
    virtual void EditPaste();
    virtual void EditDelete();
    // The library file opened (the default one for null or empty).
    virtual void OpenLibrary(LPCSTR path);
    // The previewed clip saved as a new file.
    virtual void SaveClipAs();
    // The document is about to replace `path`: a previewed scene showing it
    // (or holding it on an audio track) is given up.
    virtual void ForgetPreviewedFile(LPCSTR path);
    // The previewed scene split at the preview's current frame.
    virtual LRESULT SplitPreviewedScene();
    // The clip being saved reached `percent`.
    virtual LRESULT ShowClipProgress(WPARAM percent);
    // The cutting room's changes to the scene at the strip's current slot
    // (nothing without one): its media element takes `value` and its
    // thumbnail goes back to the start; a trim takes the in point (not for
    // stills and generated scenes) and the effects of `edited` and shows the
    // thumbnail at `thumbnailSeconds`. The cell is repainted.
    void ApplyToCurrentMaterial(const COLORREF* value);
    void TrimCurrentScene(const Scene* edited, double thumbnailSeconds);
    void SetSlotThumbnailTime(double seconds);
    // The cutting room panel's name for the generated scene's colour.
    void SetSlotSceneColor(COLORREF colour) { ApplyToCurrentMaterial(&colour); }
    // The storyboard's media checked for missing files again.
    virtual void RecheckMedia();
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) override;
    // The folder a production writes to, for the library.
    virtual void SetLibraryOutputPath(LPCSTR path);
    // The library window's commands.
    virtual void OnLibraryCommand(UINT id);
    virtual void OnUpdateLibraryCommand(CCmdUI* pCmdUI);
    // The top tool bar: redraw it (the main window's title changed), and
    // tell it a popup menu closed with the cursor at the screen point.
    virtual void RedrawToolBar();
    virtual void OnMenuClosed(INT x, INT y);

    // The library's add-file operation; the strip inserts a scene of the
    // file at its insertion slot (the capture dialog's hand-over).
    void CallLibrary(LPCSTR path, INT flag1, INT flag2) override;
    void AddFileToLibrary(LPCSTR path, INT flag) { CallLibrary(path, flag, 0); }
    void AddMediaToStoryboard(LPCSTR path, BOOL select);

    // What the modes and the hand-overs ask of the view (CEditingHost).
    CWnd* GetOwnerWindow() override { return this; }
    // The skinned CKeepSceneDlg over the view.
    INT AskKeepScene() override;
    BOOL IsControlHeld() override;
    BOOL UsesLargeFonts() override;
    void SetLibraryModeTabs(EditingMode mode) override;
    void StopLibraryAudio() override;
    BOOL SaveSceneToLibrary(Scene* scene) override;
    void RepaintNow() override;
    void ShowMessage(UINT stringId, LPCSTR argument) override;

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
    // The largest preview size row the editing screen holds on this
    // display: the view's own height once its window exists, the work
    // area's before (the main window covers the work area).
    INT LargestPreviewSizeIndex() const;

    // Document forwards.
    void RepathMedia(LPCSTR oldPath, LPCSTR newPath);
    void CollectMediaPaths(CStringList* paths);
    void RefreshMediaFile(LPCSTR path) override;

    // Lays the children out for the client rectangle; nothing before the
    // strip exists.
    void RecalcLayout();

    INT m_nLibraryWidth = ViewLayout::kNarrowLibrary;
    INT m_nPreviewTop = 0;
    INT m_nPreviewLeft = 490;
    INT m_nPreviewRightInset = ViewLayout::kPreviewRightInset;
    BOOL m_bToolTips = TRUE;
    INT m_nScreenWidth = 0;
    INT m_nScreenHeight = 0;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The mouse, capture and Escape messages reach the drag loop first,
    // which carries a drag with them.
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
    afx_msg LRESULT OnToolCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSwitchMode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSplitScene(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRebuildPlayers(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRedrawStatusBar(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void RouteEdit(Edit edit);
    void ComputeLayoutWidths();
    INT StripHeight() const;
    // Paints `piece` (and the 9-pixel column where it meets it) where it
    // meets the clip box.
    void PaintBackgroundPiece(CDC* dc, const CRect& clip, const CRect& piece, BOOL column);
    void SetPane(int index, LPCSTR text);
    void RedrawStatusBarNow();
    // The view's own neighbours, over its windows.
    std::unique_ptr<CSBStripParts> MakeStrip();
    std::unique_ptr<CSBPreviewParts> MakePreview();
    std::unique_ptr<CSBModeParts> MakeModes();
    std::unique_ptr<CSBDragParts> MakeDrag();

    std::unique_ptr<CStoryboardStrip> m_pStrip;
    std::unique_ptr<CPreviewArea> m_pPreviewArea;
    std::unique_ptr<CLibraryWnd> m_pLibrary;
    std::unique_ptr<QKLToolBar> m_pToolBar;
    std::unique_ptr<QKLToolBar> m_pStatusBar;
    CFrameBitmap m_bmpBackground;
    ViewLayout m_layout;
    // The hand-overs around the previewed scene.
    std::unique_ptr<CViewHandOvers> m_pHandOvers;
    std::unique_ptr<CSBStripParts> m_pStripParts;
    std::unique_ptr<CSBPreviewParts> m_pPreviewParts;
    std::unique_ptr<CSBModeParts> m_pModeParts;
    std::unique_ptr<CSBDragParts> m_pDragParts;
};
