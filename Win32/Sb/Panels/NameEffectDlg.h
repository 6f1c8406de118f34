#pragma once
// CNameEffectDlg: asks for the name of an effect that goes into the
// library, or the new name of a library effect (the rename flag). The
// title is the add or rename caption followed by the mode name of the
// effect's kind (text 0, motion 1, spectrum 3, colour 5; no mode name for
// other kinds). Edit 1342 starts with the given name, all of it selected,
// and has the focus; OK takes its text, Cancel leaves the name as it was.
// UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CNameEffectDlg : public KLDialog {
public:
    static constexpr UINT IDD = 385;
    static constexpr int IDC_NAME = 1342;
    static constexpr UINT kDefaultName = 35064;
    static constexpr UINT kRenameCaption = 35066;
    static constexpr UINT kAddCaption = 35067;

    CNameEffectDlg(CWnd* parent, int kind, BOOL rename);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The mode-name string of an effect kind, 0 for kinds without one.
    static UINT KindNameId(int kind);
    // The caption the dialog shows for the kind and rename flag.
    static CString Caption(int kind, BOOL rename);

    CString m_strName;

protected:
    DECLARE_MESSAGE_MAP()

private:
    int m_nKind;
    BOOL m_bRename;
};
