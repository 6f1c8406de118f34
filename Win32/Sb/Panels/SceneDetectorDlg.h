#pragma once
// CSceneDetectorDlg: the dialog the library opens on a long video to cut it
// into scenes. In automatic mode the scene detector scans the clip at the
// chosen sensitivity and each cut it finds appears at once; in manual mode
// the user plays or scrubs the clip and sets cuts with the detect button.
// The scenes are listed as thumbnails with name and start time; the user
// renames, deletes and restores them. OK merges the span of each deleted
// scene into the kept scene before it, and the library then takes the kept
// scenes one by one (GetNextScene) with an 80 x 60 picture each.
//
// The scenes the library passed in are replaced only once a scan has
// really started: a scan that cannot start leaves them listed, and OK then
// hands them back. While a scan runs, OK and Cancel stop it and the dialog
// stays. A power suspend stops the player (and the scan); the resume
// reopens it and ends a cut-off scan with the cuts it found.
//
// CSceneListCtrl is the list view (icon view, an 80 x 60 24-bit image list
// of its own); CSceneNameDlg renames a scene (never to blanks only). The
// dialog keeps the system and display awake while it is open. UI thread
// only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Sb/Preview/PlaybackMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class CIplImage;
class CSceneDetectorControlPanel;
class CSceneList;
class KLSliderCtrl;
struct SceneEntry;

class CSceneListCtrl : public CListCtrl {
public:
    explicit CSceneListCtrl(CWnd* owner) : m_pOwner(owner) {}
    ~CSceneListCtrl() override;
    // The image list made (80 x 60, 24-bit, growing by 8) and attached as
    // the list's normal image list.
    BOOL AttachImages();
    CImageList& GetImages() { return m_images; }
    CWnd* GetOwnerDialog() const { return m_pOwner; }

private:
    CWnd* m_pOwner;
    CImageList m_images;
};

class CSceneNameDlg : public KLDialog {
public:
    static constexpr UINT IDD = 401;
    static constexpr int kName = 3000;

    CSceneNameDlg() : KLDialog(IDD, nullptr) {}
    BOOL OnInitDialog() override;

    CString m_strName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnNameChange();
    DECLARE_MESSAGE_MAP()
};

class CSceneDetectorDlg : public KLDialog {
public:
    static constexpr UINT IDD = 400;
    static constexpr int kList = 1154;
    static constexpr int kVideo = 1160;
    static constexpr int kPanelPlace = 1166;
    static constexpr int kSensitivity = 1165;
    static constexpr int kSensitivityLabel = 1157;
    static constexpr int kLowest = 1163;
    static constexpr int kHighest = 1164;
    static constexpr int kAutomatic = 1348;
    static constexpr int kManual = 1349;
    static constexpr int kDelete = 1151;
    static constexpr int kRestore = 1152;
    static constexpr int kRename = 1153;
    static constexpr int kStatus = 1156;
    static constexpr int kStart = 1182;
    static constexpr int kLength = 1054;

    static constexpr UINT kStopByUser = 0x801;
    static constexpr UINT kStopAtEnd = 0x802;
    static constexpr UINT kDeleteScenes = 0x804;
    static constexpr UINT kRestoreScenes = 0x805;
    static constexpr UINT kSelectionChanged = 0x806;

    // Language strings.
    static constexpr UINT kAutomaticLabel = 32790;
    static constexpr UINT kManualLabel = 32788;
    static constexpr UINT kReachedEnd = 60416;
    static constexpr UINT kStoppedByUser = 60417;
    static constexpr UINT kStatusFormat = 60420;
    static constexpr UINT kDetecting = 60421;
    static constexpr UINT kCouldNotStart = 3003;

    static constexpr UINT kSliderBackground = 473;
    static constexpr UINT kSliderTrack = 751;
    static constexpr int kDefaultSensitivity = 50;
    static constexpr int kIdle = 1;
    static constexpr int kRunStarted = 2;

    CSceneDetectorDlg(LPCSTR clipPath, CWnd* parent);
    ~CSceneDetectorDlg() override;

    // A scene the library keeps for the clip.
    void AddScene(int index, double start, double end, const CString& name, BYTE named);
    // The first kept scene at or after `index` (which moves to it), with
    // its times in seconds, name, named flag and an 80 x 60 picture the
    // caller frees; the scene is then handed out. False when none is left.
    bool GetNextScene(int& index, double& start, double& end, CString& name, BYTE& named, CIplImage*& picture);
    // Each deleted scene's end goes to the nearest kept scene before it.
    void MergeDeletedScenes();

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;

    CSceneList* GetSceneList() const { return m_pSceneList.get(); }
    CSceneDetectorControlPanel* GetPanel() const { return m_pPanel.get(); }
    CSceneListCtrl& GetListCtrl() { return m_listCtrl; }
    KLSliderCtrl* GetSlider() const { return m_pSlider.get(); }
    bool IsDetecting() const { return m_bDetecting; }
    int GetMode() const { return m_nMode; }
    int GetSensitivity() const { return m_nSensitivity; }
    const CString& GetStatusText() const { return m_strStatus; }
    double GetMediaLength() const { return m_dMediaLength; }

protected:
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnAutomatic();
    afx_msg void OnManual();
    afx_msg void OnDelete();
    afx_msg void OnRestore();
    afx_msg void OnRename();
    afx_msg void OnListClick(NMHDR* header, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnListInsert(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnPanelCommand(WPARAM id, LPARAM);
    afx_msg LRESULT OnGraphEvent(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnPlaybackEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnStopByUser(WPARAM, LPARAM);
    afx_msg LRESULT OnStopAtEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnSceneAdded(WPARAM, LPARAM scene);
    afx_msg LRESULT OnDeleteMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnRestoreMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnSelectionMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnPowerBroadcast(WPARAM event, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void OnModeChange(int id);
    void ToggleDetection();
    void StartDetection();
    void FinishDetection(UINT reason, bool stopScan);
    void EnableForDetection(bool enable);
    void AddSceneAtPosition();
    void OnSelectionChange();
    void SelectAll();
    void SelectScene(const SceneEntry* scene);
    void SelectItem(int item);
    // Empties the list view and its image list and lists the kept scenes.
    void RefillList(bool scroll);
    // Restore is offered while some scene is not listed.
    void UpdateRestore();
    void SetStatus(const CString& text);
    void ShowTime(int id, double seconds);
    void EnableItem(int id, bool enable);

    int m_nMode = 1;
    int m_nState = kIdle;
    LONGLONG m_rtIn = 0;
    LONGLONG m_rtOut = 0;
    LONGLONG m_rtFrame = 0;
    bool m_bInitialised = false;
    CString m_strClipPath;
    std::unique_ptr<CSceneDetectorControlPanel> m_pPanel;
    std::unique_ptr<KLSliderCtrl> m_pSlider;
    bool m_bDetecting = false;
    std::unique_ptr<CSceneList> m_pSceneList;
    CString m_strStatus;
    int m_nSensitivity = kDefaultSensitivity;
    CSceneListCtrl m_listCtrl{this};
    double m_dMediaLength = 0.0;
};
