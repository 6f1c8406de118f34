#pragma once
// CCapturePreviewDlg (template 353): the preview settings alone, as the
// video template page opens them: the preview size (applied at once),
// whether the device avoids the overlay and whether the preview goes on
// while capturing ("Capture Preview"), both taken on OK. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapturePreviewSettings.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CCapturePreviewDlg : public KLDialog {
public:
    static constexpr UINT IDD = 353;
    static constexpr int IDC_CAPTURE_PREVIEW = 1025;
    static constexpr int IDC_AVOID_OVERLAY = 1026;
    static constexpr int IDC_PREVIEW_SIZE = 1027;

    CCapturePreviewDlg(CWnd* parent, CCaptureDialogLink* captureDialog);

    BOOL OnInitDialog() override;

    int m_bCapturePreview = FALSE;
    int m_bAvoidOverlay = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSizeChosen();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CCaptureDialogLink* m_pCaptureDialog;
    CapturePreviewSettings m_preview;
};
