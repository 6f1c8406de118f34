#pragma once
// The three modal dialogs of an image sequence capture: the settings
// dialog asks whether frames are taken at a fixed interval or by hand (and
// keeps the answer under the capture key followed directly by "Sequence":
// "SeqType" 0 timed, 1 manual, "SeqTime" seconds); the timed dialog takes a
// frame every interval (timer 101); the manual dialog takes one each time
// its button 53163 is pressed. Both frame dialogs end with IDOK when at
// least one frame was taken and IDCANCEL otherwise, before the next frame
// when the capture drive has less than 50 MB free, and with IDCANCEL when
// the writer graph reports an error (kGraphEventMessage). UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Utils/GraphEventMessage.h"

class QORCapManager;

class CQORSequenceSettingsDlg : public KLDialog {
public:
    static constexpr UINT kTemplate = 21549;
    static constexpr int IDC_TIMED = 1348;
    static constexpr int IDC_MANUAL = 1349;
    static constexpr int IDC_INTERVAL = 1350;
    // The interval's bounds: at least a second, and short enough that its
    // milliseconds make a timer period.
    static constexpr UINT kMinInterval = 1;
    static constexpr UINT kMaxInterval = 0x7FFFFFFF / 1000;

    CQORSequenceSettingsDlg(const char* captureKey, QORCapManager* manager, CWnd* parent);

    BOOL OnInitDialog() override;
    HRESULT Save();

    QORCapManager* m_pManager;
    int m_nSequenceType = 1;
    UINT m_nInterval = 1;
    CString m_strKey;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnTimed();
    afx_msg void OnManual();
    DECLARE_MESSAGE_MAP()
};

// What both frame dialogs share: the low-disk level, the free-space check
// against the manager's capture folder, the writer graph's events.
class CQORSequenceFrameDlg : public KLDialog {
public:
    static constexpr int IDC_FRAME_COUNT = 1356;

    int GetFramesTaken() const { return m_nFramesTaken; }

protected:
    CQORSequenceFrameDlg(UINT templateId, QORCapManager* manager, CWnd* parent);
    // 1 without a manager; E_FAIL below 50 MB free.
    HRESULT CheckDiskSpace();
    void LoadLowDiskLevel();
    // A frame, when the drive has room; else the end.
    void TakeFrame();
    void EndWithResult();
    // What stops further frames before the dialog ends (the timed
    // dialog's timer).
    virtual void StopTaking() {}
    void OnOK() override;
    void OnCancel() override;
    afx_msg LRESULT OnWriterEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    int m_nLowDiskLevel = 5;
    QORCapManager* m_pManager;
    int m_nFramesTaken = 0;
};

class CQORSeqTimedDlg : public CQORSequenceFrameDlg {
public:
    static constexpr UINT kTemplate = 21548;
    static constexpr int IDC_INTERVAL_SHOWN = 1355;
    static constexpr UINT_PTR kFrameTimer = 101;

    CQORSeqTimedDlg(int intervalSeconds, QORCapManager* manager, CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    void StopTaking() override;
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    int m_nInterval;
};

class CQORSeqManualDlg : public CQORSequenceFrameDlg {
public:
    static constexpr UINT kTemplate = 597;
    static constexpr int IDC_TAKE_FRAME = 53163;

    CQORSeqManualDlg(QORCapManager* manager, CWnd* parent);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnTakeFrame();
    DECLARE_MESSAGE_MAP()
};
