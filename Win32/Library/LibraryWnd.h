#pragma once
// CLibraryWnd: the media library's window beside the storyboard. It shows
// one library (the content of one ".kll" file): a label and path box with
// the recent-library dropdown, an add button, three view-mode buttons and a
// library menu button across the top, the item view of one category in the
// middle and three tabs under it. The window owns the library's categories
// and writes them back when it goes.
//
// The whole window is drawn from pictures of the "LibUI" store into a
// background surface composed once per client size (BuildSkin); a paint
// copies it into a back buffer, overlays the tabs, texts and buttons and
// copies the buffer to the screen. Without "LibUI" the window is blank and
// has no buttons and no item view, but loading and saving still work.
//
// Saving goes through a temporary file beside the library that is renamed
// over it, so a failed save leaves the old library whole; the file object
// the categories write through reports the library's own path (the items
// keep relative paths and thumbnails in a folder named after it). Besides
// the saves the commands ask for and the one at the close, the window
// writes a changed library soon after the change (a timer looks once a
// second), so that a crash or a kill loses at most the last change. A
// library file that cannot be read whole is never written over: what could
// be read becomes a new library under a fresh name, and the user is told.
//
// The window owns the named semaphore "AudioConversion" (one conversion at
// a time) and the manual-reset event "AudioConversionStopEvent"; when the
// window is destroyed it sets the event and waits until a running
// conversion has released the semaphore.
//
// The library commands and their menu states (LibraryCommands.cpp), media
// in and out (LibraryImport.cpp), Save As (LibrarySaveAs.cpp) and the tool
// categories (LibraryToolCategories.cpp), scene detection and time warp
// (LibrarySceneList.cpp) and the template stores and browser
// (LibraryTemplates.cpp) have files of their own; audio conversion keeps
// its standard answers here. Everything runs on the UI thread.

#include <memory>
#include <vector>

#include "Platform/Mfc/AfxCmn.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/LibraryButton.h"
#include "Win32/Library/LibraryDropdown.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Toolkit/DragMessages.h"
#include "Win32/Utils/GraphEventMessage.h"

class CIplImage;
class AudioConversionOwner;
class CLibraryCategory;
class CLibraryItem;
class CLibraryItemView;
class CMessageDlg;
class Scene;
class CSBDoc;
class CSBView;
class CQKLAudioPlayer;
class CTemplateBrowserDlg;

class CLibraryWnd : public CWnd {
public:
    static constexpr int kBackgroundBitmap = 396;
    static constexpr int kShadeLeftBitmap = 701;
    static constexpr UINT kLabelString = 32850;
    static constexpr UINT kLoadingString = 2103;
    static constexpr UINT kStaleSceneListString = 60426;
    static constexpr UINT kLibraryMenu = 403;
    // The library command that runs scene detection on the selected video.
    static constexpr UINT kDetectScenesCommand = 32786;

    CLibraryWnd();
    ~CLibraryWnd() override;

    // The storyboard document and view; neither is owned.
    void SetDocument(CSBDoc* document) { m_pDocument = document; }
    void SetView(CWnd* view) { m_pViewWnd = view; }
    void SetOwnerView(CSBView* view);
    CSBView* GetOwnerView() const { return m_pView; }

    // A child window of `parent` (the view gives its control id + 3).
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The category named `name` (any case); made empty and appended when
    // missing. Never null.
    CLibraryCategory* GetCategory(const CString& name);
    const std::vector<CLibraryCategory*>& GetCategories() const { return m_categories; }
    CLibraryItemView* GetItemView() const { return m_pItemView; }

    // Lays the window out for its client size and composes the background.
    void BuildSkin();

    // Tabs: the tab set of editing mode `mode` (-1 none), selection of a
    // tab position, the category shown, and the tab under a client point
    // (1 to 3, 0 none).
    void SetModeTabs(INT mode);
    INT GetModeTabs() const { return m_nModeTabs; }
    int SelectTab(int index);
    void ShowCategory(const CString& name);
    int TabHitTest(int x, int y) const;
    // Appends the six tool categories' items from the effect catalogues;
    // callers call it on an empty library.
    virtual void FillToolCategories();

    // The library as a file. Load: true for a library with items, for the
    // library already current and when there is nothing to load; false for
    // a file that cannot be opened or read, an empty library or an import
    // of the older format. A file that is there but cannot be read whole
    // (damaged, or no library) is named in a message and left as it is;
    // what could be read of it becomes a new library under a fresh name.
    // Save: writes only what changed (see the source).
    bool LoadLibraryFile(const CString& path, bool remember = true);
    // FALSE, said by name, when the file cannot be written (a full disk,
    // a folder made read-only).
    bool SaveLibraryFile(const CString& path);
    // Whether the library holds changes its file does not have yet.
    bool HasUnsavedChanges();
    // Writes the current library when it has unsaved changes; after a
    // failure the next tries wait half a minute. The first failure after a
    // save is told (a full disk, a folder that cannot be written), the
    // others go without a word while the changes wait in the window. The
    // window's timer calls it once a second; nothing happens while the
    // library is being read or written.
    void SaveChanges();
    // At a close the user asked for: writes the library's changes; when its
    // file still cannot take them, asks whether to save the library
    // elsewhere (Yes: Save Library As, asked again when that is left), to
    // close without them (No) or not to close (Cancel, answered false).
    bool SaveBeforeClose();
    CString GetLibraryFileName() const { return m_strLibraryPath; }
    // Empties the window and names a new library file in the library folder.
    void NewLibrary(bool fillTools);
    // Adds one media file: 1 handled, 0 not added.
    int AddMediaFile(const CString& path, int unused = 0, int detectScenes = 0);
    // A sound file opened from outside the library (named on the command
    // line): the sound tab is shown with its item selected, the file added
    // first when the library does not hold it (an MP3 through the audio
    // conversion, whose WAV file comes on the tab when it is made).
    void OpenSoundFile(const CString& path);
    static bool CanAddFile(const CString& path, bool acceptAudio);
    // Why CanAddFile refuses a file: none; its name is no kind of media the
    // library takes; it is empty; its media cannot be read (damaged, not
    // what its name says, or a compression the program cannot read).
    // A damaged RealMedia file says which way it is damaged.
    enum class AddRefusal { kNone, kNotMedia, kEmpty, kUnreadable, kDamagedHeader, kCutShort };
    static AddRefusal CheckAddFile(const CString& path, bool acceptAudio);
    // A track of an audio CD ("D:\Track02.cda"): AddMediaFile hands it to
    // the ripper, as it hands an MP3 file to the conversion, rather than
    // adding it.
    static bool IsCdTrack(const CString& path);
    // The scene-list file of a media file, beside it: every '.' of the
    // file's name becomes '_', then ".DSC" follows.
    static CString SceneListPathOf(const CString& path);
    bool IsInLibrary(const CString& path);
    bool RemoveMediaFile(const CString& path);

    // Library commands (the main frame's, the view's edit forwards and the
    // window's own buttons): carried out, and their menu state.
    virtual void OnLibraryCommand(UINT id);
    virtual void OnUpdateLibraryCommand(CCmdUI* pCmdUI);
    // The position of the one selected item of the shown category; -1 for
    // none or several.
    int GetSingleSelection();
    virtual bool SaveLibraryAs();
    void CopyLibraryTemplates(const CString& oldName, const CString& newName);
    // A missing media file: 0 look for it (the path may be replaced), 1
    // forget it (the path is emptied), else cancelled.
    virtual int RelinkMissingMedia(CString& path);
    // Starts the worker that converts an MP3 file (0) or rips a CD track
    // (1) into a WAV file, which comes back as a drop of kind 4
    // (AudioConversion.cpp). Returns at once.
    virtual void StartAudioConversion(const CString& path, int fromCD);
    // The folder converted audio goes to: the user's directory value
    // "Default WavConvert Directory" when it names a folder that takes
    // files, else the standard media folder.
    CString GetDefaultWavConvertFolder();

    // Media in and out: the import dialog, a shell file list (drops and the
    // clipboard), the clipboard, deletion, the storyboard.
    virtual void ImportMediaFiles();
    virtual void AddDroppedFiles(HDROP drop);
    void CopySelectedToClipboard();
    void PasteFromClipboard();
    virtual void DeleteSelectedItems(bool confirm = true);
    void AddSelectedToStoryboard();
    // A storyboard scene or range of slots saved as a file and added.
    bool SaveSceneToFile(Scene* scene);
    int SaveStoryboardRange(int first, int last);
    virtual LRESULT OnCanAcceptDrop(WPARAM kind, LPARAM payload);
    virtual LRESULT OnDrop(WPARAM kind, LPARAM payload);
    // A saved effect template into the custom tab of the editing mode.
    void AddCustomEffect(const CIplImage* picture, const CString& name, const WCHAR* key, const WCHAR* identityKey);
    bool IsTemplateInLibrary(const WCHAR*) const { return false; }
    CString GetMediaFolder();
    void SetLastMediaPath(const CString& path);
    // A media file renamed elsewhere: every item of `oldPath` takes
    // `newPath`, and the categories that changed are saved with the library.
    void FollowRenamedFile(const CString& oldPath, const CString& newPath);

    // The audio preview of the selected audio item.
    virtual bool IsAudioPreviewPlaying();
    virtual LRESULT OnAudioGraphEvent(WPARAM, LPARAM);
    virtual void StopAudioPreview();
    CQKLAudioPlayer* GetAudioPlayer() const { return m_pAudioPlayer; }
    bool IsRelinked() const { return m_bRelinked; }

    // Scene detection on the selected video (LibrarySceneList.cpp): the
    // detector's scenes become the video's clips and its scene-list file.
    virtual void DetectScenes();
    // The time-warp dialog on the selected video or clip; its file is added.
    virtual void RetimeSelected();
    virtual BOOL CanDetectScenes();
    virtual BOOL CanRetime();
    // Writes the scene item's scene-list file (through a temporary file, so
    // that a failed write leaves no file); false when it was not written.
    virtual bool WriteSceneListFile(CLibraryItem* item);
    // The template stores and browser (LibraryTemplates.cpp): whether
    // another library has template files of the mode's kind, the rename of
    // the entry of `key` in the store of custom category `store`, and the
    // browser of command 40001.
    virtual bool HasOtherTemplateFiles(const CString& libraryName, int mode);
    virtual void RenameTemplate(const CString& store, const WCHAR* key, const CString& name);
    void OpenTemplateBrowser();

    // The last library command run, for the view's edit forwards.
    UINT GetLastCommand() const { return m_nLastCommand; }
    // Whether the selected item allows command `id` (32786, 32789).
    BOOL IsCommandAllowed(UINT id);

    // Set when the window is destroyed; read by the conversion worker.
    bool IsClosing() const { return m_bClosing; }
    HANDLE GetConversionSemaphore() const { return m_hConversionSemaphore; }

    // Layout after BuildSkin, for the item view, the dropdown and tests.
    const CRect& GetItemViewRect() const { return m_rcItemView; }
    const CRect& GetTabsRect() const { return m_rcTabs; }
    const CRect& GetPathRect() const { return m_rcPath; }
    int GetTabOffset(int index) const { return m_tabOffsets[index]; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    int GetHoverTab() const { return m_nHoverTab; }
    const CString& GetTabCategory(int index) const { return m_tabCategories[index]; }
    const CString& GetTabCaption(int index) const { return m_tabCaptions[index]; }
    IDXSurface* GetBackground() const { return m_pBackground.Get(); }
    CToolTipCtrl& GetToolTip() { return m_toolTip; }
    CLibraryDropdown& GetDropdown() { return m_dropdown; }

    // The buttons in painting order: add, dropdown, library, icon view,
    // icon-and-text view, report view.
    enum Button { kAdd, kDropdown, kLibrary, kViewIcon, kViewIconText, kViewReport, kButtonCount };
    LibraryButton& GetButton(Button which) { return *ButtonAt(which); }

protected:
    // Writes the categories into an open library file; false when a chunk
    // does not begin. Throws the file's exceptions.
    virtual bool WriteLibrary(CFile* file);
    // Deletes a scene-list file that no longer matches its video; false
    // when it cannot be deleted.
    virtual bool DeleteSceneList(const CString& path);

    // The modal dialogs and devices the commands use, so that tests answer
    // them: a file dialog, the relink question, the wave-out probe of the
    // audio preview, the preview player (null when none can be made).
    virtual INT_PTR RunFileDialog(CFileDialog& dialog);
    virtual INT_PTR RunTemplateBrowser(CTemplateBrowserDlg& dialog);
    virtual INT_PTR RunMessageDialog(CMessageDlg& dialog);
    virtual bool CanOpenWaveOut();
    virtual CQKLAudioPlayer* CreateAudioPlayer();

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg LRESULT OnCanAcceptDropMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDropMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudioGraphEventMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConversionStatus(WPARAM count, LPARAM format);
    DECLARE_MESSAGE_MAP()

private:
    LibraryButton* ButtonAt(int index);
    void DeleteCategories();
    void ShowPathTip();
    // Says that the library `path` could not be saved: at once, or, while
    // the window closes, once the program's windows are gone.
    void TellNotSaved(const CString& path);
    void Refresh();
    void SetToolbarStatus(UINT id);
    // HKCU "SOFTWARE\QOR\Kestrelon\Directories" value `name`; nothing when
    // the key cannot be opened.
    static void WriteDirectoriesValue(LPCSTR name, const CString& value);
    static void RememberLibrary(const CString& path);
    void ClearToolbarStatus();
    // The number of the storyboard view's editing mode (-1 none): the
    // library's tabs and the tools it offers follow it.
    int EditingModeNumber();
    void Arrange(int order);
    void ShowItemProperties();
    void NewLibraryCommand();
    void OpenLibraryCommand();
    void ToggleAudioPreview();
    void RenameSelected();
    void RenameTemplateItem(CLibraryItem* item);
    void RenameMediaItem(CLibraryItem* item);
    void UpdateCommand(CCmdUI* pCmdUI, UINT id);
    bool CanCopySelection();
    void AddFileToStoryboard(CLibraryItem* item);
    void FillTransitionTools();
    void FillVideoFXTools();
    void FillTextMotionTools();
    void FillTextFXTools();
    void FillMotionTools();
    void FillColorFXTools();
    void ReplaceTool(UINT_PTR id, LPCSTR text, const RECT& rect);
    // How much of a library file was read: not a chunked library, all of
    // it, or a damaged one whose readable part was read.
    enum class LibraryRead { kNotChunked, kWhole, kDamaged };
    // Reads the categories of a chunked library into the window; `read`
    // says how far it got, also when an item throws.
    void ReadChunkedLibrary(CFile& file, LibraryRead& read);
    // The library file `path` could not be read whole: it is left as it
    // is and named in a message; the library becomes a new one under a
    // fresh name, holding what was read when `keepRead` is set.
    void KeepDamagedLibrary(const CString& path, bool keepRead);
    // The first free name "Lib10001.kll", "Lib10002.kll", ... in the
    // library folder.
    CString FreshLibraryPath();
    // The save of SaveLibraryFile; `quiet` asks for no other name and
    // tells nothing when the file cannot be written.
    bool WriteLibraryFile(const CString& path, bool quiet);
    // Marks every category changed, or every category and its items'
    // sub-levels saved.
    void SetCategoriesModified(bool modified);
    void ImportOldLibrary(const CString& path);
    void AddVideoAlone(const CString& path, int type, int detectScenes);
    int AddThroughSceneList(const CString& path);
    void ButtonReleased(int index, CPoint point);
    void OpenDropdown();
    // The window goes: its conversions post nothing more.
    void CloseAudioConversions();

    bool m_bClosing = false;
    // The Win32 error of the last failed save, and whether the failures
    // since the last save were told.
    DWORD m_nSaveError = ERROR_SUCCESS;
    bool m_bToldNotSaved = false;
    CSBDoc* m_pDocument = nullptr;
    CSBView* m_pView = nullptr;
    CWnd* m_pViewWnd = nullptr;
    CLibraryItemView* m_pItemView = nullptr;
    std::vector<CLibraryCategory*> m_categories;
    CString m_strLibraryPath;
    LibraryImageFactory::Handle m_imageFactory;
    LibraryPicture m_pBackground;
    LibraryPicture m_pBackBuffer;
    CString m_tabCaptions[3];
    CString m_tabCategories[3];
    CRect m_rcItemView{0, 0, 0, 0};
    CRect m_rcTabs{0, 0, 0, 0};
    int m_nCurrentTab = 0;
    LibraryPicture m_tabImages[3];
    int m_tabOffsets[3] = {41, 155, 269};
    int m_nHoverTab = 0;
    CRect m_rcPath{0, 0, 0, 0};
    CToolTipCtrl m_toolTip;
    LibraryButton m_btnViewIcon;
    LibraryButton m_btnViewIconText;
    LibraryButton m_btnViewReport;
    LibraryButton m_btnAdd;
    LibraryButton m_btnLibrary;
    LibraryButton m_btnDropdown;
    CLibraryDropdown m_dropdown;
    int m_nRelinkAnswer = 0;
    int m_bRelinkForAll = 0;
    bool m_bRelinkAsk = true;
    CString m_strRelinkFolder;
    bool m_bRelinked = false;
    HANDLE m_hConversionSemaphore = nullptr;
    CQKLAudioPlayer* m_pAudioPlayer = nullptr;
    HANDLE m_hConversionStopEvent = nullptr;
    std::shared_ptr<AudioConversionOwner> m_pConversionOwner;

    // The soon-after save: the timer, how often it looks, how many looks
    // wait after a failed save, the looks still to wait, and how deep the
    // library is being read or written (no save meanwhile).
    static constexpr UINT_PTR kSaveTimer = 1;
    static constexpr UINT kSaveCheckMilliseconds = 1000;
    static constexpr int kSaveRetryChecks = 30;
    int m_nSaveChecksToWait = 0;
    int m_nFileWork = 0;

    INT m_nModeTabs = -1;
    UINT m_nLastCommand = 0;
    // The scene-list files being added, so that one that cannot be
    // deleted is not found again without end.
    std::vector<CString> m_sceneListsInProgress;
};
