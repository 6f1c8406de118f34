#pragma once
// CCapturePropertyPagesDlg (template 598): the property pages the video
// device offers, one button a kind (capture filter, capture pin format,
// preview pin format, crossbar, TV tuner); a kind the device lacks has its
// button disabled. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class QORVidCapOptions;

class CCapturePropertyPagesDlg : public KLDialog {
public:
    static constexpr UINT IDD = 598;
    struct PageButton {
        int id;
        int kind;
    };
    static constexpr PageButton kButtons[] = {{53171, 1}, {53172, 2}, {53173, 4}, {53174, 8}, {53175, 16}};

    // `options` may be null: every button stays disabled.
    CCapturePropertyPagesDlg(QORVidCapOptions* options, CWnd* parent);

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    QORVidCapOptions* m_pOptions;
};
