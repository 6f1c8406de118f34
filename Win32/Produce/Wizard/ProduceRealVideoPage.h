#pragma once
// CProduceRealVideoPage: the RealVideo template editing page: target
// audiences (one of six, or the first two together), 160 x 120 or
// 320 x 240, 15 or 30 frames a second, the two RealVideo options and the
// audio format. Back and Finish both store the page and save the template.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;

// The RealVideo audio table: the format code stored per row and the string
// shown for it.
struct CRealAudioRow {
    int code;
    UINT textId;
};
inline constexpr CRealAudioRow kRealAudioRows[] = {{1, 50101}, {2, 50102}, {8, 50108}, {9, 50109}, {13, 50113}};
constexpr int kRealAudioRowCount = 5;
constexpr int kRealAudienceCount = 6;
// The audience row that stands for the first two audiences together.
constexpr int kRealAudienceFirstTwo = 6;

// The row of the audience list for the six audience flags, and back.
int AudienceRowOf(const INT* flags);
void SetAudienceFlags(int row, INT* flags);
// The row of the audio table whose code is `code`; 1 when none is.
int RealAudioRowOf(int code);

class CProduceRealVideoPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 390;
    static constexpr int IDC_AUDIENCE = 1317;
    static constexpr int IDC_OPTION_A = 1318;
    static constexpr int IDC_OPTION_B = 1128;
    static constexpr int IDC_FRAME_SIZE = 3012;
    static constexpr int IDC_RATE = 1313;
    static constexpr int IDC_AUDIO = 1316;
    static constexpr int IDC_AUDIO_TEXT = 1133;

    CProduceRealVideoPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;

    void ShowAudioFormat();
    void LoadFromSettings();
    void StoreToSettings();

    int m_nAudienceRow = 0;
    int m_nOptionA = 0;
    int m_nOptionB = 0;
    int m_bFullSize = 0;
    int m_bFullRate = 0;
    int m_nAudioRow = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnOptionAChange();
    afx_msg void OnAudioChange();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
};
