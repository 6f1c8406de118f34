#pragma once
// CQORCaptureModeDlg: the docked panel of the storyboard view's capture
// mode (editing mode 6). It owns the capture manager (a QORCapture), shows
// the chosen device's live picture in the preview area, and runs the
// user's capture: video and audio switched on or off, a capture button
// pressed, the elapsed time with captured and dropped frames and the free
// disk space watched every 250 ms, the capture stopped by the button, a
// key, a click, the time limit, a full disk or a graph error, and the
// finished clip named and handed to the media library and the end of the
// storyboard. Stills and image sequences start from the same panel.
//
// Its other faces (CaptureModeTransport.cpp, CaptureModeAdjust.cpp): the DV
// transport panel of a DV device (reached through DVTransportPanel) and the CD
// panel while sound is captured, with the DV panels' notices and device
// arrival and removal; the brightness, contrast, saturation and hue sliders
// over the manager's picture adjuster; the settings sheet command and the
// entry points the sheet calls.
//
// What it takes from the machine (the tick count, the free disk space) and
// the settings sheet go through replaceable hooks, for tests and for the
// settings sheet that comes later. The capture template store is held as a
// pointer that stays null until the store exists: the store's absence runs
// the plain paths (numbered AVI names, no settings objects).
//
// Everything runs on the UI thread; 0x610 arrives by SendMessage from a DV
// panel's worker thread, which also runs here.

#include <functional>
#include <memory>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Win32/CapLib/Core/CaptureDiskSpace.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"

class CCapAudioSettings;
class CCapTemplate;
class CCapVideoSettings;
class DVTransportPanel;
class CPreviewArea;
class CSBView;
class KLSliderCtrl;
class QKLCDCtrlPanel;
class QKLCtrlPanel;
class QORCapture;
class QORDroppedFrames;
class QORSavedCapDevices;
struct IRecordingMixer;

class CQORCaptureModeDlg : public KLToolDialog {
public:
    static constexpr EditingMode kMode = EditingMode::Capture;
    static constexpr UINT kModeCommand = 53328;
    static constexpr UINT kBaseTemplate = 593;
    static constexpr UINT kTemplate = 347;
    static constexpr UINT kLargeFontTemplate = 360;

    // Controls.
    static constexpr int IDC_CAPTURE = 53128;
    static constexpr int IDC_CAPTURE_BOTH = 1000;
    static constexpr int IDC_CAPTURE_VIDEO = 1001;
    static constexpr int IDC_CAPTURE_AUDIO = 1002;
    static constexpr int IDC_STILL = 1003;
    static constexpr int IDC_STILL_TOOL = 53129;
    static constexpr int IDC_SEQUENCE = 1004;
    static constexpr int IDC_SEQUENCE_TOOL = 53130;
    static constexpr int IDC_DETECT_SCENES = 1024;
    static constexpr int IDC_VIDEO_CHECK = 53132;
    static constexpr int IDC_VIDEO_NAME = 53133;
    static constexpr int IDC_AUDIO_CHECK = 53134;
    static constexpr int IDC_AUDIO_NAME = 53135;
    static constexpr int IDC_SETTINGS_TOOL = 53127;
    static constexpr int IDC_SETTINGS = 1062;
    static constexpr int IDC_ADJUST = 1006;
    static constexpr int IDC_ADJUST_DEFAULTS = 1079;
    static constexpr int IDC_BUTTON_GROUP = 1086;
    static constexpr int IDC_SPARE1 = 1005;
    static constexpr int IDC_SPARE2 = 1007;
    static constexpr int IDC_SPARE3 = 53131;

    // Messages.
    // Posted to itself after WM_INITDIALOG (the capture graph's events come
    // as kGraphEventMessage).
    static constexpr UINT kDelayedInit = 0x420;

    // Timers.
    static constexpr UINT_PTR kProgressTimer = 42;
    static constexpr UINT kProgressMilliseconds = 250;
    static constexpr UINT_PTR kClearStatusTimer = 43;
    static constexpr UINT kClearStatusMilliseconds = 3000;

    // Why a capture stopped.
    static constexpr int kStopFailed = 0;
    static constexpr int kStopError = 1;
    static constexpr int kStopNormal = 2;
    static constexpr int kStopSequence = 3;
    static constexpr int kStopNothingTaken = 4;

    // The transport panel shown, and the kinds of DV panel.
    static constexpr int kNoTransport = 0;
    static constexpr int kDVTransport = 1;
    static constexpr int kCDTransport = 2;
    static constexpr int kPapiPanel = 0;
    static constexpr int kDVcamPanel = 1;
    static constexpr int kMSDVPanel = 2;
    static constexpr int kNoDVPanel = 3;

    // Free space (megabytes) below which a capture stops.
    static constexpr ULONGLONG kStopMegabytes = kCaptureStopMegabytes;
    static constexpr char kCaptureKey[] = "Software\\QOR\\KESTRELON\\Capture";

    CQORCaptureModeDlg(CWnd* view, CPreviewArea* preview, BOOL largeFonts, int entryFlag);
    ~CQORCaptureModeDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL WantsEffectPlayer() override { return FALSE; }

    // The capture road (parts of it the DV and settings faces call too).
    void StartCapture();
    void StopCapture(int reason);
    bool UpdateVideoControls();
    bool UpdateAudioControls();
    void UpdateCaptureButtons();
    void DisableControlsWhileCapturing();
    void SetModeTitle();
    // Names each template file the store found damaged as it read them.
    void TellDamagedTemplates();
    void OnVideoCheck(bool on);
    void OnAudioCheck(bool on);
    // The stream off with no device chosen for it (the settings sheet's
    // first entry): the panel names none until a device or the stream's
    // box is chosen again.
    void ChooseNoVideoDevice();
    void ChooseNoAudioDevice();
    bool PrepareCaptureFileName(bool still, bool sequence);
    HRESULT CheckDiskSpace(CString& text);
    void LoadLowDiskLevel();

    // DV and CD transport.
    void SetTransportPanel(int kind);
    void EnterDVMode();
    void ShowCDPanel();
    void CleanupDeviceControl();
    LRESULT AttachDVPanel(WPARAM wParam = 0, LPARAM lParam = 0);

    // Picture adjustments and the settings sheet's entry points.
    void UpdateAdjustButton();
    void OnPreviewResized();
    QORSavedCapDevices* GetVideoDeviceList();
    QORSavedCapDevices* GetAudioDeviceList();
    HRESULT SelectVideoDeviceAt(int index);
    HRESULT SelectAudioDeviceAt(int index);
    // The recording mixer the recording mixer dialog hands over; the
    // dialog keeps one reference until the next or its destruction.
    void SetRecordingMixer(IRecordingMixer* mixer);

    // State, for the sheet, the DV panels and the tests.
    QORCapture* GetCapture() const { return m_pCapture; }
    CPreviewArea* GetPreviewArea() const { return m_pPreview; }
    CCapTemplate* GetCapTemplate() const { return m_pCapTemplate; }
    bool IsCapturing() const { return m_bCapturing; }
    bool IsCaptureAllowed() const { return m_bCaptureAllowed; }
    bool IsDVPanelAttached() const { return m_bDVPanelAttached; }
    bool AreAdjustmentsShown() const { return m_bAdjustmentsShown; }
    int GetSliderMask() const { return m_nSliderMask; }
    int GetTransportPanelState() const { return m_nTransportPanel; }
    int GetDVPanelKind() const { return m_nDVPanelKind; }
    int GetVideoState() const { return m_nVideoState; }
    int GetAudioState() const { return m_nAudioState; }
    int GetEntryFlag() const { return m_nEntryFlag; }
    int GetLowDiskLevel() const { return m_nLowDiskLevel; }
    const CString& GetCaptureFileName() const { return m_strCaptureFile; }
    const CString& GetProgressFormat() const { return m_strProgressFormat; }
    KLSliderCtrl* GetSlider(int index) const { return m_pSliders[index]; }
    bool IsAdjustModified() const { return m_bAdjustModified; }
    // The frames the last video capture kept, as its counter said at the
    // stop (-1 when it could not tell).
    long GetFramesAtStop() const { return m_nFramesAtStop; }

    // What the dialog takes from the machine: the tick count and the free
    // bytes of a folder's drive (GetTickCount and GetDiskFreeBytes unless
    // replaced; null puts them back). The free space is the capture
    // engine's (CaptureDiskSpace.h), which the sequence dialogs share.
    using TickSource = std::function<DWORD()>;
    using FreeSpaceSource = CaptureFreeSpaceSource;
    static void SetTickSource(TickSource source);
    static void SetFreeSpaceSource(FreeSpaceSource source);
    static DWORD Ticks();
    static BOOL FreeBytes(LPCSTR path, ULONGLONG* bytes);
    // The capture settings sheet, run modally over the dialog with its
    // caption; without one installed the command goes on without a sheet.
    using SettingsSheetRunner = std::function<void(CQORCaptureModeDlg& dialog, const CString& caption)>;
    static void SetSettingsSheetRunner(SettingsSheetRunner runner);
    // Where a finished capture goes to the library: the view's
    // CallLibrary unless replaced (a test records the scene-detection flag).
    using LibraryHandOver = std::function<void(LPCSTR path, int flag, BOOL detectScenes)>;
    static void SetLibraryHandOver(LibraryHandOver handOver);

protected:
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg void OnCaptureButton();
    afx_msg void OnCaptureVideoAudio();
    afx_msg void OnCaptureVideo();
    afx_msg void OnCaptureAudio();
    afx_msg void OnStillCapture();
    afx_msg void OnSequenceCapture();
    afx_msg void OnVideoCheckClicked();
    afx_msg void OnAudioCheckClicked();
    afx_msg void OnNothing();
    afx_msg void OnSettings();
    afx_msg void OnToggleAdjustments();
    afx_msg void OnAdjustDefaults();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg LRESULT OnGraphEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDelayedInit(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPreviewRebuilt(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT DVNPlay(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT DVNStop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT DVNKill(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT DVNRestore(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDVDeviceControl(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDVDriverEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT DetachDVPanel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDVCaptureEnable(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct StreamFace;
    // The stream's name (the text of having none when `noneChosen`), check
    // box and buttons; the manager's state of it.
    int ShowStream(const StreamFace& face, bool noneChosen);
    // The buttons 1000 to 1002: streams for this capture, then start.
    void CaptureStreams(int control, int video, int audio);
    void CaptureCompleted(int reason);
    // The installed settings sheet, when there is one.
    void RunSettingsSheet(const CString& caption);
    void Cleanup();
    // The progress timer's tick while capturing.
    void OnProgressTick();
    // The language module's string.
    CString Text(UINT id) const;
    void SetStatus(LPCSTR text);
    void EnableItem(int id, BOOL enable);
    void ShowItem(int id, int show);
    void SetItemText(int id, LPCSTR text);
    void FocusItem(int id);
    bool BeginFileCapture(int control, bool still, std::u16string& path);
    // The capture template store's current settings; none without a store.
    CCapVideoSettings* CurrentVideoSettings() const;
    CCapAudioSettings* CurrentAudioSettings() const;
    bool CurrentVideoEntryIsSequenceRefused() const;
    bool CurrentVideoSettingsAreMpeg() const;
    // The shown transport panel and its DV face (null when none).
    QKLCtrlPanel* TransportPanel() const;
    DVTransportPanel* DVPanel() const;
    QKLCDCtrlPanel* CDPanel() const;
    // Shown DV panel: every button and the slider off for a capture, on
    // after it.
    void LockDVPanelForCapture(bool capturing);
    // The deck stopped or went: a capture ends normally, else the preview
    // stops; no capture until the deck allows it again.
    void DeckStopped();
    CSBView* View() const;
    void CreateAdjustSliders();
    void DeleteSliders();
    void StopCaptureRunningAtClose();
    // The preview's device stopped working: no capture is offered.
    bool PreviewFailed() const;
    // The devices chosen again and their preview started (a device came
    // back after its preview failed).
    void ChooseDevicesAgain();

    // Adjustments.
    KLSliderCtrl* m_pSliders[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_bAdjustmentsShown = false;
    int m_nSliderMask = 0;
    bool m_bAdjusterPresent = false;
    int m_nValues[4] = {0, 0, 0, 0};
    int m_nMaxima[4] = {100, 100, 100, 100};
    CRect m_rcPlaceholders[4];
    bool m_bAdjustModified = false;

    CPreviewArea* m_pPreview = nullptr;
    QORCapture* m_pCapture = nullptr;
    bool m_bCaptureAllowed = true;
    bool m_bDVPanelAttached = false;
    bool m_bCapturing = false;
    DWORD m_dwDeadline = 0;
    DWORD m_dwStartTime = 0;
    int m_nStartingControl = 0;
    CString m_strSavedCaption;
    int m_nAudioState = -1;
    int m_nVideoState = -1;
    bool m_bNoVideoChosen = false;
    bool m_bNoAudioChosen = false;
    int m_nEntryFlag = 1;
    CString m_strCaptureFile;
    CString m_strProgressFormat;
    int m_nTransportPanel = kNoTransport;
    int m_nDVPanelKind = kNoDVPanel;
    QORDroppedFrames* m_pDroppedFrames = nullptr;
    CCapTemplate* m_pCapTemplate = nullptr;
    IRecordingMixer* m_pRecordingMixer = nullptr;
    CRITICAL_SECTION m_lock;
    int m_nLowDiskLevel = 5;
    // The key that stopped a capture: its repeats and its release are
    // eaten, so that a held key neither closes the panel nor starts anew.
    UINT m_nStopKey = 0;
    long m_nFramesAtStop = -1;
    // The status line says that the preview's device stopped working.
    bool m_bFailureShown = false;
};

// The preview sizes the screen allows (rows 0 to the screen's default
// row, as "%dx%d") into `combo`, and the application's row into *current.
void FillPreviewSizeCombo(CComboBox* combo, int* current);
// A new preview size for the application: kept, the view's players
// rebuilt for it and the profile's "Preview Options" "PreviewSize"
// written; nothing when it is the size already or no view is active.
void SetPreviewSize(int index);

// The capture mode's panel maker, and its row in the view's mode table
// (the program installs it at start).
KLToolDialog* MakeCaptureModePanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL entryFlag);
void JoinCaptureMode();
