#pragma once
// COptionsSheet: the program's options, a modal skinned sheet of two pages
// that read the current settings as they are built and, when the sheet
// closes with OK, store them (profile and registry) and hand them to the
// application and the view at once.
//
// CGeneralOptionsPage (107): splash, tool tips, clearing the library on a
// new storyboard, saving the library with a production, the audio default
// of new media (radios 1042/1043), reopening the last production, the
// still-image duration (1.0 to 900.0 s, stored "%.2f") and the low-disk
// level in megabytes (0 to 9999, HKCU "Low Disk Level", 5 when unreadable),
// which the producer compares with the free space. A refused value keeps
// the sheet on the page with the framework's message.
//
// CPreviewOptionsPage (475): the preview size (the rows of the preview size
// table that fit the screen's width), the storyboard and editors playback
// rates (two sliders, 0 to 4) and the three preview effects.
//
// With a debug level above 1 the sheet and pages log their progress.
// UI thread only.

#include "Win32/Toolkit/SkinnedPropertyPage.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"
#include "Win32/Toolkit/SliderCtrl.h"

class CGeneralOptionsPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 107;
    static constexpr int IDC_WITH_AUDIO = 1042;
    static constexpr int IDC_WITHOUT_AUDIO = 1043;
    static constexpr int IDC_SPLASH = 1047;
    static constexpr int IDC_TOOL_TIPS = 1019;
    static constexpr int IDC_CLEAR_LIBRARY = 1044;
    static constexpr int IDC_SAVE_LIBRARY = 1045;
    static constexpr int IDC_LAST_PRODUCTION = 1358;
    static constexpr int IDC_STILL_DURATION = 1280;
    static constexpr int IDC_LOW_DISK = 1346;
    static constexpr int kDefaultLowDiskLevel = 5;
    static constexpr int kHighestLowDiskLevel = 9999;

    CGeneralOptionsPage();
    ~CGeneralOptionsPage() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void SyncAudioChoice();

    int m_bShowSplash = 1;
    int m_bToolTips = 1;
    int m_bClearLibraryOnNew = 0;
    int m_bSaveLibraryWithProduction = 0;
    int m_bNewMediaWithAudio = 1;
    int m_bLastProductionOnStart = 0;
    int m_nOverlay = 1;
    float m_fStillImageDuration = 5.0f;
    int m_nLowDiskLevel = kDefaultLowDiskLevel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

private:
    void ReadApplicationValues();
};

class CPreviewOptionsPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 475;
    static constexpr int IDC_SHOW_EFFECTS = 1019;
    static constexpr int IDC_IMAGE_BLENDING = 1037;
    static constexpr int IDC_ANIMATIONS = 1038;
    static constexpr int IDC_STORYBOARD_RATE = 1040;
    static constexpr int IDC_EDITORS_RATE = 1041;
    static constexpr int IDC_PREVIEW_SIZE = 1050;
    static constexpr UINT kTrackBitmap = 670;
    static constexpr int kHighestRate = 4;

    CPreviewOptionsPage();
    ~CPreviewOptionsPage() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;
    void GetRegistryInfo();

    int m_nPreviewSize;
    int m_nStoryBoardRate;
    int m_nEditorsRate;
    int m_bShowEffects;
    int m_bShowImageBlending;
    int m_bShowAnimations;
    KLSliderCtrl m_storyboardRateSlider;
    KLSliderCtrl m_editorsRateSlider;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};

class COptionsSheet : public KLPropertySheet {
public:
    static constexpr UINT kCaption = 61469;

    COptionsSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage);
    COptionsSheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage);
    ~COptionsSheet() override;

    CGeneralOptionsPage m_generalPage;
    CPreviewOptionsPage m_previewPage;

protected:
    DECLARE_MESSAGE_MAP()

private:
    void Init();
};
