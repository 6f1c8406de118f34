#pragma once
// CRetimerDlg: the time-warp dialog the library opens on a video clip. It
// writes a new AVI file that plays the marked range of the clip (the clip's
// in-to-out range unless the user marks another on the panel) slowed down
// or sped up: a factor of 0.1 to 20.0 (slider positions 1 to 30), an
// interpolation (0, 3 or 6) and an output compression (0 Indeo, 1 none,
// 2 DV, offered for DV clips and DV sizes). Start runs the retime through
// the panel's player; when its graph ends, the settings are saved
// ("Software\QOR\Kestrelon\Retimer") and the dialog ends with IDOK, after
// which the library reads m_strOutputPath.
//
// The output is always an ".avi" file: a name that does not end in ".avi"
// (in any case) gets it appended. A start that fails (the player has told
// the user) goes back to previewing and leaves no file of its own behind;
// Stop, a power suspend during a run and closing the dialog during a run
// stop it and delete the output. Settings are saved only by a run that
// completed. The dialog keeps the system and display awake while open. UI
// thread only; the retime graph runs on DirectShow's threads and reports
// through kGraphEventMessage and 0x611.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Sb/Preview/PlaybackMessages.h"

class CRetimerControlPanel;
class KLSliderCtrl;
class Scene;

class CRetimerDlg : public KLDialog {
public:
    static constexpr UINT IDD = 406;
    static constexpr int kVideo = 1160;
    static constexpr int kPanelPlace = 1166;
    static constexpr int kFactor = 1165;
    static constexpr int kFactorLabel = 1157;
    static constexpr int kInterpolation = 1173;
    static constexpr int kInterpolationName = 1174;
    static constexpr int kInterpolationText = 1175;
    static constexpr int kCompression = 1170;
    static constexpr int kCompressionText = 1171;
    static constexpr int kOutput = 53142;
    static constexpr int kBrowse = 1172;
    static constexpr int kStartStop = 1167;


    // Language strings.
    static constexpr UINT kStartLabel = 3310;
    static constexpr UINT kStopLabel = 61232;
    static constexpr UINT kAviFilter = 1000;
    static constexpr UINT kBrowseTitle = 4225;
    static constexpr UINT kReplaceFile = 61464;
    static constexpr UINT kCannotWrite = 61480;
    static constexpr UINT kEmptyRange = 61501;
    static constexpr UINT kApplicationTitle = 57344;
    static constexpr UINT kWarpedSuffix = 41472;

    static constexpr UINT kSliderBackground = 473;
    static constexpr UINT kFactorTrack = 751;
    static constexpr UINT kInterpolationTrack = 1006;
    static constexpr int kDefaultFactorPosition = 12;
    static constexpr int kDefaultInterpolation = 3;
    static constexpr LPCSTR kSettingsKey = "Software\\QOR\\Kestrelon\\Retimer";
    static constexpr LPCSTR kFactorValue = "LastTimeWarpSettings";
    static constexpr LPCSTR kInterpolationValue = "LastInterpolationSettings";

    CRetimerDlg(LPCSTR mediaFolder, CWnd* parent);
    ~CRetimerDlg() override;

    void SetScene(Scene* scene);
    BOOL OnInitDialog() override;

    // The factor of slider position p: p x 0.1 up to 10 (10 is 1.0), then
    // p - 10.
    static float FactorOfPosition(int position);
    // The frame rate the retime writes at for `compression`.
    float OutputFrameRate() const;
    BOOL CheckOutputPath(const CString& path);
    void PersistSettings(bool save);
    void MakeOutputName();

    bool IsRunning() const { return m_bRunning; }
    int GetCompression() const { return m_nCompression; }
    int GetInterpolation() const { return m_nInterpolation; }
    int GetFactorPosition() const { return m_nFactorPosition; }
    float GetFactor() const { return m_fFactor; }
    CRetimerControlPanel* GetPanel() const { return m_pPanel.get(); }
    KLSliderCtrl* GetFactorSlider() const { return m_pFactorSlider.get(); }
    KLSliderCtrl* GetInterpolationSlider() const { return m_pInterpolationSlider.get(); }

    CString m_strOutputPath;

protected:
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    afx_msg void OnBrowse();
    afx_msg void OnStartStop();
    afx_msg void UpdateCompressionText();
    afx_msg LRESULT OnGraphEvent(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnPlaybackEnd(WPARAM, LPARAM);
    afx_msg LRESULT OnPowerBroadcast(WPARAM event, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateFactorText();
    void UpdateInterpolationText();
    void UpdateStartButton();
    void EnableSettings(bool enable);
    // The edit's path (or the output path when it is empty) made an ".avi"
    // name, as the output path.
    void TakeOutputPath();
    BOOL BrowseOutputFile();
    void FinishRetime();
    // The run ends without its file: back to previewing, the output gone.
    void StopRun();
    void EnableItem(int id, bool enable);

    bool m_bRunning = false;
    std::unique_ptr<CRetimerControlPanel> m_pPanel;
    std::unique_ptr<KLSliderCtrl> m_pFactorSlider;
    std::unique_ptr<KLSliderCtrl> m_pInterpolationSlider;
    LONGLONG m_rtIn = 0;
    LONGLONG m_rtOut = 0;
    LONGLONG m_rtFrame = 0;
    double m_dFrameRate = 0.0;
    CString m_strMediaPath;
    Scene* m_pScene = nullptr;
    int m_nCompression = 0;
    int m_nInterpolation = kDefaultInterpolation;
    float m_fFactor = 2.0f;
    bool m_bDvSubtype = false;
    bool m_bNtscSize = false;
    bool m_bPalSize = false;
    int m_nFactorPosition = kDefaultFactorPosition;
    CString m_strMediaFolder;
};
