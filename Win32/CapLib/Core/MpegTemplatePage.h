#pragma once
// CMpegTemplatePage: the video template wizard's page of an MPEG template
// (template 361), laid out as the produce wizard's MPEG page: the stream
// type (0 MPEG-2 class, 1 MPEG-1, 2 Video CD), the frame size among the
// sizes the device captures, the frame rate of the size's television
// standard, the video bit rate (slider position x 51200 bit/s), the audio
// bit rate, channels and sample rate. Video CD fixes the bit rates and the
// audio. The device's standard class picks the page's family of sizes and
// rates (0 NTSC, 8 PAL, 16 other). Finishing writes the encoder words of
// the MPEG settings; it is refused without a frame size or a frame rate.
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Produce/Wizard/ProduceAdvancedPage.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCapMpegSettings;
class CVideoTemplateWizard;
class KLSliderCtrl;

// Whether a frame size suits a stream type: 0 at least 352 wide, 1 at most
// 352 x 288, 2 exactly 352 x 240 or 352 x 288.
bool IsMpegTemplateSizeAllowed(int streamType, int width, int height);
// The encoder's words 9 and 8 that a standard group and stream type ask
// for (the "other" group asks for a word 9 that its bound refuses, so the
// word keeps its value).
struct MpegStandardWords {
    int word9;
    int word8;
};
MpegStandardWords MpegWordsFor(int group, int streamType);

class CMpegTemplatePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 361;
    static constexpr int IDC_STREAM_TYPE = 1065;
    static constexpr int IDC_FRAME_SIZE = 1027;
    static constexpr int IDC_RATE = 1066;
    static constexpr int IDC_VIDEO_RATE = 1067;
    static constexpr int IDC_VIDEO_RATE_TEXT = 1075;
    static constexpr int IDC_AUDIO_RATE = 1070;
    static constexpr int IDC_AUDIO_RATE_TEXT = 1076;
    static constexpr int IDC_AUDIO_MODE = 1068;
    static constexpr int IDC_SAMPLE_RATE = 1069;
    static constexpr int IDC_STANDARD = 1098;

    // The audio bit rates by index, kilobits per second.
    static constexpr int kAudioBitRates[10] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};

    CMpegTemplatePage(CVideoTemplateWizard* wizard, CCapMpegSettings* settings, int editing);
    ~CMpegTemplatePage() override;

    BOOL OnInitDialog() override;
    BOOL OnWizardFinish() override;

    void SetAudioBitRateIndex(int index);
    int GetAudioBitRateIndex() const { return m_nAudioRateIndex < 0 ? 0 : m_nAudioRateIndex; }

    bool IsSizeAllowed(const CMpegFrameSize& size) const;
    void FillSizes();
    CMpegFrameSize GetLargestSize() const;
    void FillStreamTypes();
    void FillRates(int group);
    void ApplyStreamTypeRules();
    // As the produce wizard's MPEG page: the video bit rate on the slider,
    // the slider's bit rate, and the stream type's row chosen.
    void ShowDataRate(int bitsPerSecond);
    int GetDataRate() const { return m_nVideoRatePos * kMpegBitsPerPosition; }
    void SelectStreamType();

    KLSliderCtrl* m_pVideoSlider = nullptr;
    KLSliderCtrl* m_pAudioSlider = nullptr;
    int m_nVideoRatePos = 36;
    int m_nAudioRateIndex = 1;
    int m_nSubtype = 0;
    int m_nSizeMask = 0;
    int m_nAudioMode = 1;
    int m_nSampleRateIndex = 0;
    int m_nFrameRateIndex = 3;
    BOOL m_bWord9 = FALSE;
    int m_nStreamType = 0;
    int m_nFamily = 16;
    int m_nDefaultWidth = 0;
    int m_nDefaultHeight = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSizeChange();
    afx_msg void OnStreamTypeChange();
    afx_msg void OnChannelsChange();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    const CMpegFrameSize* SelectedSize();
    void ShowStandardName(int group);
    void ShowVideoRateLabel();
    void DeleteSliders();

    CVideoTemplateWizard* m_pWizard;
    CCapMpegSettings* m_pSettings;
    int m_bEditing;
    int m_nShownGroup = -1;
};
