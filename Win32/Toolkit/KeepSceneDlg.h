#pragma once
// CKeepSceneDlg: the skinned question (template 104) asked before a scene
// that is only being previewed would be dropped. 3008 answers 10 (add it
// to the storyboard), 3300 answers 11 (save it to the library), 3009
// answers 12 (discard it); Escape and the close box answer 2 (cancel).
// Enter answers as the focused button: 12 on 3009, 10 on 3008, else 11.
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CKeepSceneDlg : public KLDialog {
    DECLARE_DYNAMIC(CKeepSceneDlg)
public:
    static constexpr UINT IDD = 104;
    static constexpr int IDC_ADD = 3008;
    static constexpr int IDC_SAVE = 3300;
    static constexpr int IDC_DISCARD = 3009;

    static constexpr int kAdd = 10;
    static constexpr int kSave = 11;
    static constexpr int kDiscard = 12;

    explicit CKeepSceneDlg(CWnd* pParentWnd);
    ~CKeepSceneDlg() override;

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnSave();
    afx_msg void OnDiscard();
    DECLARE_MESSAGE_MAP()
};
