#pragma once
// CProduceDVPage: the DV template editing page: the television standard
// with its exact frame time (PAL 40000 us, 576 lines; NTSC 33366 or 33333
// by the NTSC DV rule, 480 lines) and the DV audio option. Only the NTSC
// button of the rule's frame time is shown.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;

class CProduceDVPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 371;
    static constexpr int IDC_NTSC_OLD = 1089;
    static constexpr int IDC_NTSC_NEW = 1090;
    static constexpr int IDC_PAL = 1091;
    static constexpr int IDC_AUDIO = 1316;

    CProduceDVPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;

    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;
    int m_nAudioRow = 0;
    int m_bNtsc2997 = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    CProduceWizSheet* Sheet() const;
    int NtscButton() const { return m_bNtsc2997 ? IDC_NTSC_NEW : IDC_NTSC_OLD; }
};
