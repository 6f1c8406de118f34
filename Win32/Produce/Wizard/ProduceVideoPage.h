#pragma once
// CProduceVideoPage: the template editing page of the AVI output types
// (0 uncompressed, 1 compressed) and the QuickTime-compatible type (6):
// compressor, frame size, rate and colour depth, audio format, quality,
// data-rate limit and key frames. The lists come from the wizard settings
// model; what the chosen compressor can do (sizes, depths, quality, key
// frames) is asked of it through a CCodecProbe, and the controls follow.
// Finish stores everything through the model and saves the template.
// No compressor of ours has a configuration dialog, so Configure (3007)
// stays disabled.

#include <memory>

#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCodecProbe;
class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;
class KLSliderCtrl;

// The name string of a frame rate whose "%.2f" text is `text` (point as
// separator); 0 for a rate without one.
UINT FrameRateNameId(const CString& text);
// "%0.2f" of the rate with the decimal separator localised, a blank and
// its standard's name (nothing after the blank for an unnamed rate).
CString FormatNamedFrameRate(double rate);

class CProduceVideoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 368;
    static constexpr int IDC_COMPRESSOR = 52848;
    static constexpr int IDC_FRAME_SIZE = 3012;
    static constexpr int IDC_RATE = 1313;
    static constexpr int IDC_DEPTH = 1314;
    static constexpr int IDC_DATA_RATE = 1315;
    static constexpr int IDC_AUDIO = 1316;
    static constexpr int IDC_KEY_EVERY = 1335;
    static constexpr int IDC_KEY_FRAMES = 1019;
    static constexpr int IDC_LIMIT = 3013;
    static constexpr int IDC_OPTION = 1398;
    static constexpr int IDC_QUALITY = 3006;
    static constexpr int IDC_QUALITY_TEXT = 1130;
    static constexpr int IDC_CONFIGURE = 3007;
    static constexpr UINT kTrackBitmap = 670;

    CProduceVideoPage();
    ~CProduceVideoPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    // Back, Cancel and the close box leave the page unchecked: what was
    // typed is dropped (the page shows the template again when it comes
    // back), so a value out of range never holds the user on the page.
    // Save alone checks the values.
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;
    BOOL OnKillActive() override;
    // A page that cannot build its lists answers its activation with the
    // name page, so that the wizard stays where it was instead of going
    // on to the next page.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    int m_nSizeRow = 0;
    int m_nRateRow = -1;
    int m_nDataRateRow = -1;
    int m_nDepthRow = 0;
    int m_nAudioRow = 0;
    int m_nCodecRow = 0;
    int m_nKeyFrameEvery = 0;
    int m_nQuality = 100;
    int m_nQualityLower = 1;
    int m_nQualityUpper = 100;
    int m_bKeyFrames = 0;
    int m_bDataRateLimit = 0;
    int m_bOption1398 = 0;
    const POINT* m_pSizes = nullptr;
    int m_nSizeCount = 0;
    const CString* m_pRateTexts = nullptr;
    int m_nRateCount = 0;
    const CString* m_pDepthTexts = nullptr;
    int m_nDepthCount = 0;
    const CString* m_pBitRateTexts = nullptr;
    int m_nBitRateCount = 0;
    int m_nCodecCount = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;
    KLSliderCtrl* m_pQualitySlider = nullptr;
    CNumericCombo m_comboRate;
    CNumericCombo m_comboDataRate;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnCompressorChange();
    afx_msg void OnSizeChange();
    afx_msg void OnRateKillFocus();
    afx_msg void OnDataRateKillFocus();
    afx_msg void OnLimitClicked();
    afx_msg void OnKeyFramesClicked();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
    void FillSizeList(const CCodecProbe& probe);
    void FillRateList();
    void FillDataRateList();
    void FillDepthList(const CCodecProbe& probe);
    void UpdateCompressorControls();
    void ApplyFrameRateText();
    void ApplyDataRateText();
    void ShowQuality();
    void Store();
    DWORD SelectedHandler();

    // Set while Back or Cancel leaves the page.
    bool m_bLeaving = false;
};
