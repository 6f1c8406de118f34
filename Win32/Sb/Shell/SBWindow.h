#pragma once
// CSBWindow: the program's one main frame. It has no caption and no sizing
// border, covers the desktop work area and cannot be moved (a move puts it
// straight back). It holds the storyboard view (CSBView) as its only view,
// shows the program title with the storyboard's file name (the framework's
// own title never replaces it), owns the program palette read from
// "kestrelon.pal" and, while one is tracked, the skinned popup menu.
//
// Its command table (CommandTable.cpp) is data: one row a command id, the
// operation the command runs and the update that enables it; the message
// map is built from the rows. Nearly every command is forwarded to the
// view (strip, preview area, library, audio panel, mode panel), the
// document or a dialog; the dialogs are shown through CFrameDialogs
// (FrameCommands.h), which tests answer. The file, production and help
// commands are in FrameCommands.cpp; the produce wizard is run by
// RunProduceWizard.
//
// DoPopupMenu / DoPopupMenuById are the context-menu service of the cells,
// the library, the audio list, the tool bar and the video player; the frame
// puts DoPopupMenuById behind the tool bar's CPopupMenuService while it
// exists.
//
// UI thread only.

#include <memory>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/ToolkitSeam.h"
#include "Win32/Utils/GraphEventMessage.h"

class CProductionSettings;
class CSBDoc;
class CSBView;
class CStoryboardListDlg;
class KLMenu;

// The palette file's records: at most 256 entries, only those the data
// holds; FALSE (no palette) for a file that is not a version 0x300 RIFF
// palette.
BOOL ReadPaletteEntries(const BYTE* data, size_t size, std::vector<PALETTEENTRY>& entries);

// The frame's title: `title`, the progress (hundredths of a percent) as
// " 50.00% " when it lies strictly between 0 and 10000, " - " and the file
// name of `path` (after its last separator), or `untitled` without a path.
CString FormatFrameTitle(const CString& title, INT progress, const CString& path, const CString& untitled);

class CSBWindow : public CFrameWnd {
    DECLARE_DYNCREATE(CSBWindow)
public:
    static constexpr const char* kClassName = "Kestrelon Class";
    static constexpr const char* kPaletteFile = "kestrelon.pal";

    CSBWindow();
    ~CSBWindow() override;

    // The title and the menu enabling, rebuilt.
    void UpdateFrameTitle();
    void SetProductionFolder(const CString& folder) { m_strProductionFolder = folder; }
    const CString& GetProductionFolder() const { return m_strProductionFolder; }
    void EnableMenuCommand(UINT id, BOOL enable);
    BOOL IsNotInAudioMode();

    // Files, production and help (FrameCommands.cpp).
    // Clears the storyboard after asking to save changes: IDYES, or
    // IDCANCEL when the user cancelled or the save failed.
    INT NewStoryboard();
    // The save-changes question with `caption`: the button chosen.
    INT AskSaveChanges(const CString& caption);
    // TRUE when the program may close (or the session end); a save that
    // fails answers FALSE and keeps the storyboard modified.
    BOOL SaveModifiedStoryboard();
    // TRUE when the file was read into a new storyboard.
    BOOL OpenStoryboardFile(LPCSTR path);
    // TRUE when saved under the name the user chose.
    BOOL SaveStoryboardAs();
    void SetDefaultOutputFile();
    // Whether the storyboard (or the selection) can be produced with the
    // settings; otherwise FALSE with the message and the slot in the way.
    BOOL EstimateProduction(CString& message, INT& slot, BOOL& selectionOnly, CProductionSettings& settings);
    // The produce wizard over the frame: IDOK to produce.
    INT RunProduceWizard();

    // Tracks `menu` at the screen point with the frame as owner, its items
    // drawn by a KLMenu.
    void DoPopupMenu(CMenu* menu, int x, int y, UINT mask);
    // Tracks the first sub-menu of menu resource `id`, keeping the items
    // whose bit in the low 16 bits of `mask` is set (of the first eleven).
    void DoPopupMenuById(UINT id, int x, int y, UINT mask);

    CSBView* GetSBView() const;
    CSBDoc* GetSBDocument();
    // The rectangle the frame always has: the work area grown by whatever
    // border a frame of this style has (the frame shows no caption or
    // sizing border, so none: its client area is the work area).
    static CRect FixedRect(DWORD style, DWORD exStyle);
    CRect FixedRect() const { return FixedRect(GetStyle(), GetExStyle()); }

    BOOL m_bSceneDetectorActive = FALSE;
    BOOL m_bTimeWarpActive = FALSE;
    BOOL m_bProducing = FALSE;
    BOOL m_bClosePending = FALSE;
    BOOL m_bPowerFlag = FALSE;
    KLMenu* m_pPopupMenu = nullptr;
    CString m_strProductionFolder;
    CString m_strTitle;
    // The storyboard contents list, made by command 40051 and kept (shown
    // and hidden) until the frame goes.
    CStoryboardListDlg* m_pStoryboardList = nullptr;
    BOOL m_bRepositioning = FALSE;
    // Alt was pressed and let go alone: the next letter opens a tab's menu.
    BOOL m_bMenuKeyArmed = FALSE;
    HPALETTE m_hPalette = nullptr;
    CString m_strOutputFile;
    // The storyboard path m_strOutputFile was proposed or chosen for.
    CString m_strOutputStoryboard;

    // One command row (CommandTable.cpp): the operation runs with `target`
    // (a mode, a library id, a point), the update is asked with
    // `updateTarget`; a row without update has none.
    using Command = void (CSBWindow::*)(UINT target);
    using Update = void (CSBWindow::*)(CCmdUI* pCmdUI, UINT target);
    struct CommandRow {
        UINT id;
        Command command;
        UINT target;
        Update update;
        UINT updateTarget;
    };
    static const CommandRow* FindCommandRow(UINT id);
    static std::vector<UINT> CommandIds();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Keys go to an edit control that has the focus before the
    // accelerators see them.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg LRESULT OnActivateApplication(WPARAM active, LPARAM thread);
    afx_msg void OnPaletteChanged(CWnd* pFocusWnd);
    afx_msg BOOL OnQueryNewPalette();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT item);
    afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHideStoryboardList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStoryboardChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg BOOL OnQueryEndSession();
    // Every command and update of the table goes through these two.
    afx_msg BOOL OnTableCommand(UINT id);
    afx_msg void OnTableUpdate(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

public:
    // The operations of the command table.
    void SendSysCommand(UINT command);
    void InsertFile(UINT);
    void ShowAbout(UINT);
    void ShowMainMenu(UINT);
    void OpenSupportPage(UINT);
    void ShowOptions(UINT firstPage);
    void ShowDurationDialog(UINT);
    void ShowStoryboardList(UINT);
    void EditPreviewedItem(UINT);
    void EditCurrentItem(UINT);
    void ShowTabMenu(UINT menu);
    void Undo(UINT);
    void Cut(UINT);
    void Copy(UINT);
    void Paste(UINT);
    void Delete(UINT);
    void SelectAll(UINT);
    void PreviewSelection(UINT);
    void BrowseMedia(UINT);
    void AddToLibrary(UINT);
    void StripKey(UINT key);
    void SetViewMode(UINT mode);
    void ApplyTool(UINT);
    void StopPreview(UINT);
    void Nothing(UINT);
    void ClearMarks(UINT);
    void SplitScene(UINT);
    void SaveClip(UINT);
    void AudioViewCommand(UINT id);
    void AudioPanelCommand(UINT id);
    void Library(UINT id);
    void LibraryThenTitle(UINT id);
    void LibraryThenRedrawStrip(UINT id);
    void PrepareThenLibrary(UINT id);
    void AddLibraryMedia(UINT);
    void NewFile(UINT);
    void OpenFile(UINT);
    void SaveFile(UINT);
    void SaveFileAs(UINT);
    void ProduceStoryboard(UINT);
    void ShowHelpContents(UINT);
    void ShowSupport(UINT);
    void SayHelpNotShown();
    // The tool bar's menu tab whose caption has `key` as its mnemonic opens
    // its menu; FALSE when no tab has it.
    BOOL OpenTabMenuByKey(UINT key);

    void Enabled(CCmdUI* pCmdUI, UINT);
    void Disabled(CCmdUI* pCmdUI, UINT);
    void IfNotEmpty(CCmdUI* pCmdUI, UINT);
    void IfStillScenes(CCmdUI* pCmdUI, UINT);
    void IfPreviewing(CCmdUI* pCmdUI, UINT);
    void IfOneSlot(CCmdUI* pCmdUI, UINT);
    void IfCanUndo(CCmdUI* pCmdUI, UINT);
    void LibraryIfNoSelection(CCmdUI* pCmdUI, UINT id);
    // Cut, copy, paste and delete: the audio panel's state for its track
    // command while the edits go to its tracks, else the row's own rule.
    void EditItem(CCmdUI* pCmdUI, UINT libraryId);
    void IfCanPaste(CCmdUI* pCmdUI, UINT);
    void IfSelection(CCmdUI* pCmdUI, UINT);
    void IfBrowseMedia(CCmdUI* pCmdUI, UINT);
    void IfViewAndSelection(CCmdUI* pCmdUI, UINT);
    void ModeItem(CCmdUI* pCmdUI, UINT);
    void IfEmptySceneSlot(CCmdUI* pCmdUI, UINT);
    void IfVideoPreviewed(CCmdUI* pCmdUI, UINT);
    void IfToolOpen(CCmdUI* pCmdUI, UINT);
    void IfStoppable(CCmdUI* pCmdUI, UINT);
    void IfPreviewFrame(CCmdUI* pCmdUI, UINT);
    void IfSplittable(CCmdUI* pCmdUI, UINT);
    void IfClipSavable(CCmdUI* pCmdUI, UINT);
    void AudioPanelUpdate(CCmdUI* pCmdUI, UINT);
    void LibraryUpdate(CCmdUI* pCmdUI, UINT id);
    void TimeWarpUpdate(CCmdUI* pCmdUI, UINT id);

private:
    void LoadPalette();
    void BuildTitle();
    // Another program came to the front (false) or this one came back
    // (true): the audio mode's sound pauses and takes up again, and the
    // media are looked at again on the way back.
    void FollowApplicationActivation(bool active);
    // Offers the previewed scene to keep and closes a transitions tool
    // before a file or library command.
    void PrepareViewForFileCommand();
    BOOL CanCreateTimeWarp();
    void TrackPopup(CMenu* menu, int x, int y);
    // Saves to the storyboard's path, or under a chosen one without a path.
    BOOL SaveStoryboard();
    // The folder of `path` becomes the production folder and the user's
    // last storyboard folder.
    void RememberStoryboardFolder(const CString& path);

    class PopupService;
    std::unique_ptr<PopupService> m_pPopupService;
    // Whether the time-warp filter can be made: asked once.
    int m_nTimeWarpAvailable = -1;
};

// The main frame's window, its empty menu bar, the registered "Update!"
// message and the progress last shown in the title (-1 none).
extern HWND g_hMainFrame;
extern HMENU g_menuFrame;
extern UINT g_nUpdateMessage;
extern INT g_nTitleProgress;
