#pragma once
// CDurationDlg: one duration for the still-image and colour scenes, of the
// whole storyboard (radio 53200) or of the strip selection (53201, enabled
// only when the caller allows it). The value is a KLFloatSpin over spin
// 1016 and edit 1013 (0.05 s steps, 0 to 900 s); apply (ToolCommand::kApply
// of EditingMessages.h, the id every tool's apply control has) hands it to
// the active document and ends with IDOK. Enter applies only while apply
// has the focus; Escape ends with IDCANCEL. When the spin could not attach,
// the edit's text is read instead (a number clamped to 0 to 900).
// UI thread only.

#include "Win32/Toolkit/SkinnedDialog.h"

class KLFloatSpin;

class CDurationDlg : public KLDialog {
public:
    static constexpr UINT IDD = 611;
    static constexpr int IDC_WHOLE = 53200;
    static constexpr int IDC_SELECTION = 53201;
    static constexpr int IDC_SPIN = 1016;
    static constexpr int IDC_VALUE = 1013;
    static constexpr double kScale = 20.0;
    static constexpr double kLongest = 900.0;

    CDurationDlg(CWnd* pParent, BOOL bSelectionAllowed);
    ~CDurationDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The value apply would hand over now.
    double GetDuration();

    int m_bWholeStoryboard = 1;
    // What apply handed to the document; -1 before.
    double m_dApplied = -1.0;
    int m_bSelectionAllowed;
    KLFloatSpin* m_pSpin = nullptr;

protected:
    afx_msg void OnValueKillFocus();
    afx_msg void OnRange();
    afx_msg void OnApply();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// The text of an edit read as a duration: a number (0 when it is none)
// clamped to 0 to 900 seconds.
double ParseDurationText(const char* text);
