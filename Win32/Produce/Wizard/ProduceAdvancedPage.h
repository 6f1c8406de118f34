#pragma once
// CProduceAdvancedPage: the MPEG template editing page: the MPEG variant
// (MPEG-2 class, MPEG-1 class, Video CD), the frame size with its
// television standard, the frame rate, the video data rate (slider
// position x 51200 bit/s), the audio channel mode, sample rate and bit
// rate. The Video CD variant fixes the data rates and the audio. The
// capture settings use the same page for their MPEG choices.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;
class KLSliderCtrl;

// One entry of the MPEG frame-size table.
struct CMpegFrameSize {
    int width;
    int height;
    int standard; // 0 NTSC, 8 PAL, 16 other; also the entry's bit base
    int bit;
};
inline constexpr CMpegFrameSize kMpegFrameSizes[] = {
    {720, 480, 0, 0},   {352, 480, 0, 1},   {352, 240, 0, 2},   {720, 576, 8, 8},   {352, 576, 8, 9},
    {352, 288, 8, 10},  {640, 480, 16, 16}, {320, 240, 16, 17}, {160, 120, 16, 18},
};
// The audio bit-rate table: kilobits per second of one channel, over 8.
inline constexpr int kMpegAudioRates[10] = {4, 6, 7, 8, 10, 12, 14, 16, 20, 24};
constexpr int kVideoCdBitRate = 1149952;
constexpr int kMpegBitsPerPosition = 51200;

// Whether a frame size suits the MPEG variant (0 MPEG-2 class, 1 MPEG-1
// class, 2 Video CD).
bool SizeSuitsVariant(int variant, int width, int height);

class CProduceAdvancedPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 369;
    static constexpr int IDC_VARIANT = 1065;
    static constexpr int IDC_FRAME_SIZE = 1027;
    static constexpr int IDC_STANDARD = 1098;
    static constexpr int IDC_RATE = 1066;
    static constexpr int IDC_DATA_RATE = 1067;
    static constexpr int IDC_DATA_RATE_TEXT = 1075;
    static constexpr int IDC_AUDIO_RATE = 1070;
    static constexpr int IDC_AUDIO_RATE_TEXT = 1076;
    static constexpr int IDC_AUDIO_MODE = 1068;
    static constexpr int IDC_SAMPLE_RATE = 1069;
    static constexpr UINT kTrackBitmap = 670;

    CProduceAdvancedPage();
    ~CProduceAdvancedPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;

    void ShowDataRate(int bitsPerSecond);
    int GetDataRate() const { return m_nDataRatePos * kMpegBitsPerPosition; }
    void SetAudioRateIndex(int index);
    int GetAudioRateIndex() const { return m_nAudioRateIndex < 0 ? 0 : m_nAudioRateIndex; }
    void FillSizeList();
    void ClearSizeList();
    void SelectVariantRow();
    void ApplyVariantRules();
    void FillRateList(int standard);
    void FillVariantList();
    // Writes the page into the production settings and saves the template;
    // FALSE (nothing written, the list focused) without a size or rate row.
    BOOL Store();

    KLSliderCtrl* m_pDataRateSlider = nullptr;
    KLSliderCtrl* m_pAudioSlider = nullptr;
    int m_nDataRatePos = 8;
    int m_nAudioRateIndex = 1;
    int m_nSizeMask = -1;
    int m_nAudioModeRow = 0;
    int m_nSampleRateRow = 0;
    int m_nVariant = -1;
    int m_nStandard = -1;
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnVariantChange();
    afx_msg void OnSizeChange();
    afx_msg void OnAudioModeChange();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
    const CMpegFrameSize* SelectedSize();
    void ShowAudioRateLabel();
};
