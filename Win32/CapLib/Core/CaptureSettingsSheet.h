#pragma once
// CCaptureSettingsSheet: what the capture mode dialog's settings command
// runs: the device page (CCaptureDevicePage, template 372), where the user
// picks the video and audio capture devices and sets up the video device
// (input, video standard, tuner, the driver's dialogs and property pages),
// the CD control and the DV type; and the video and audio template pages
// while the chosen devices have templates, always in the order device,
// video, audio. A button beside OK opens the capture preferences. Every
// change acts on the live capture manager at once: there is no Apply and
// no Cancel. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"

class CAudioTemplatePage;
class CCapTemplate;
class CCaptureDialogLink;
class CCaptureSettingsSheet;
class CVideoTemplatePage;
class QORCapture;
class QORSavedCapDevices;
class QORVidCapOptions;
class QORVideoSourceCtrl;

class CCaptureDevicePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 372;
    static constexpr int IDC_VIDEO_DEVICE = 1009;
    static constexpr int IDC_INPUT = 1010;
    static constexpr int IDC_TUNER_INPUT = 1011;
    static constexpr int IDC_CHANNEL = 1012;
    static constexpr int IDC_CHANNEL_SPIN = 1013;
    static constexpr int IDC_STANDARD = 1014;
    static constexpr int IDC_AUDIO_DEVICE = 1015;
    static constexpr int IDC_MIXER = 1016;
    static constexpr int IDC_VFW_SOURCE = 1036;
    static constexpr int IDC_VFW_DISPLAY = 1037;
    static constexpr int IDC_PROPERTY_PAGES = 1038;
    static constexpr int IDC_INPUT_LABEL = 1063;
    static constexpr int IDC_TUNER_LABEL = 1064;
    static constexpr int IDC_STANDARD_LABEL = 1065;
    static constexpr int IDC_VIDEO_ON = 1082;
    static constexpr int IDC_DV_TYPE1 = 1111;
    static constexpr int IDC_DV_TYPE2 = 1112;
    static constexpr int IDC_CD_CONTROL = 53161;
    static constexpr int IDC_CD_AUTO_START = 53162;

    // "AudioDeviceFlag" once the user picked an audio device.
    static constexpr DWORD kAudioDevicePicked = 0xFFFF;

    // The connector types the input list names, with their texts.
    struct Connector {
        LONG type;
        UINT text;
    };
    static const Connector kConnectors[20];
    // The video standards offered, in the list's order, with the standard
    // class they give the video template list. PAL_G is never offered.
    struct Standard {
        LONG bit;
        UINT text;
        DWORD standardClass;
    };
    static const Standard kStandards[18];
    // The class of a standard bit; 0 outside the table.
    static DWORD StandardClass(LONG bit);
    // The leading decimal digits of a channel text; 0 without any.
    static LONG ChannelOfText(const char* text);

    CCaptureDevicePage(CCaptureSettingsSheet* sheet, CCaptureDialogLink* captureDialog);
    ~CCaptureDevicePage() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    int GetVideoIndex() const { return m_nVideoIndex; }
    int GetAudioIndex() const { return m_nAudioIndex; }
    QORVidCapOptions* GetVideoOptions() const { return m_pVideoOptions.get(); }

    int m_bCDControl = FALSE;
    int m_bCDAutoStart = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    QORCapture* Capture() const;
    void OnVideoDeviceChosen();
    void OnAudioDeviceChosen();
    void OnVideoCheck();
    void OnInputChosen();
    void OnStandardChosen();
    void OnTunerInputChosen();
    void OnChannelEdited();
    // `channel` kept within the tuner's range, shown and tuned: what the
    // channel box holds as it is left, and what the arrows (and Up and Down
    // in the box) reach.
    void TuneShownChannel(LONG channel);
    // The channel the channel box holds (its leading digits).
    LONG ChannelInBox();
    void OnCDControl();
    void OnDVType(int clicked);
    void OnRecordingMixer();

    void FillDeviceCombo(int id, QORSavedCapDevices* list, UINT firstText, size_t nameLimit, bool streamOn,
                         int* index);
    void RefreshVideoOptions();
    void RefreshDeviceControls();
    // The channel arrows' range from the tuner's channel plan (0 to 100
    // when the tuner gives none), answered too.
    void SetChannelRange(QORVideoSourceCtrl* source, LONG* minimum, LONG* maximum);
    // `channel`, kept within the tuner's range, shown in the channel box
    // and its arrows without tuning; answers the channel shown.
    LONG ShowChannel(QORVideoSourceCtrl* source, LONG channel);
    void HideDeviceControls();
    void ShowDVControls();
    // The audio combo's first row: the no-device text or the DV device's
    // own sound.
    void SetFirstAudioRow(UINT text);
    // Leaving a DV device: the audio device chosen before it (the first
    // one when the page opened on the DV device) is chosen again.
    void RestoreAudioAfterDV();
    void ShowCDControls(bool show);
    DWORD ReadAudioDeviceFlag(bool* present) const;
    void WriteAudioDeviceFlag(DWORD value) const;

    CCaptureSettingsSheet* m_pSheet;
    CCaptureDialogLink* m_pCaptureDialog;
    QORSavedCapDevices* m_pVideoList = nullptr;
    std::unique_ptr<QORVidCapOptions> m_pVideoOptions;
    int m_nVideoIndex = -1;
    int m_nAudioIndex = -1;
    bool m_bTunerReady = false;
    QORSavedCapDevices* m_pAudioList = nullptr;
    bool m_bDVMode = false;
    // The audio index before the DV device took the sound; kAudioUnknown
    // when the page opened on the DV device.
    static constexpr int kAudioUnknown = -2;
    int m_nAudioBeforeDV = kAudioUnknown;
    DWORD m_dwDVShow = 0;
};

class CCaptureSettingsSheet : public KLPropertySheet {
public:
    // The preferences button beside OK.
    static constexpr int IDC_PREFERENCES = 767;
    static constexpr UINT kPreferencesText = 35020;
    static constexpr UINT kPreferencesCaption = 61378;

    CCaptureSettingsSheet(UINT caption, CCaptureDialogLink* captureDialog, UINT firstPage = 0);
    ~CCaptureSettingsSheet() override;

    BOOL OnInitDialog() override;
    // The template pages the chosen devices have: after construction and
    // after every device change.
    void UpdateTemplatePages();

    CCaptureDevicePage* GetDevicePage() const { return m_pDevicePage.get(); }
    CVideoTemplatePage* GetVideoTemplatePage() const { return m_pVideoPage.get(); }
    CAudioTemplatePage* GetAudioTemplatePage() const { return m_pAudioPage.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void AddPages(CCaptureDialogLink* captureDialog);

    std::unique_ptr<CVideoTemplatePage> m_pVideoPage;
    std::unique_ptr<CAudioTemplatePage> m_pAudioPage;
    std::unique_ptr<CCaptureDevicePage> m_pDevicePage;
    CCapTemplate* m_pStore = nullptr;
    CCaptureDialogLink* m_pCaptureDialog = nullptr;
    HWND m_hPreferencesButton = nullptr;
};

// The capture mode dialog's settings command: the sheet, captioned 33014,
// on its device page; what DoModal answers.
INT_PTR RunCaptureSettings(CCaptureDialogLink* captureDialog);
