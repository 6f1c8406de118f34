#pragma once
// CCaptureOptionsPage (template 378), the first page of the capture
// preferences: what becomes of a captured clip (to the library, also to
// the storyboard), the time limit of a capture and the prompt before it.
// The capture settings record changes on OK only. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCaptureDialogLink;

class CCaptureOptionsPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 378;
    static constexpr int IDC_ADD_TO_LIBRARY = 53136;
    static constexpr int IDC_ADD_TO_STORYBOARD = 53137;
    static constexpr int IDC_TIME_LIMIT = 53138;
    static constexpr int IDC_LIMIT = 53139;
    static constexpr int IDC_PROMPT = 53140;
    static constexpr int kLimitDigits = 10;

    explicit CCaptureOptionsPage(CCaptureDialogLink* captureDialog);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_bAddToLibrary = FALSE;
    int m_bAddToStoryboard = FALSE;
    int m_bTimeLimit = FALSE;
    int m_nLimit = 0;
    int m_bPrompt = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnTimeLimit();
    DECLARE_MESSAGE_MAP()

private:
    CCaptureDialogLink* m_pCaptureDialog;
};
