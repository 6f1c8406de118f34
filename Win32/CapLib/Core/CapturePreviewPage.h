#pragma once
// CCapturePreviewPage (template 377), the capture preferences' preview
// page: the preview size (applied at once), whether the device avoids the
// video overlay (handed to it on OK when changed) and whether there is no
// preview while capturing (the inverse of the record's "Capture Preview").
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapturePreviewSettings.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCapturePreviewPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 377;
    static constexpr int IDC_PREVIEW_SIZE = 53145;
    static constexpr int IDC_AVOID_OVERLAY = 53146;
    static constexpr int IDC_NO_CAPTURE_PREVIEW = 53148;

    explicit CCapturePreviewPage(CCaptureDialogLink* captureDialog);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_bAvoidOverlay = FALSE;
    int m_bNoCapturePreview = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSizeChosen();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CCaptureDialogLink* m_pCaptureDialog;
    CapturePreviewSettings m_preview;
};
