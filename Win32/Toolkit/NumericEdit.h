#pragma once
// CNumericEdit: an edit field that takes only digits, backspace and, unless
// it is limited to integers, one decimal separator of the user's locale, as
// they are typed (pasted text is not filtered). CNumericCombo: a combo box
// whose edit child is such a field; the edit child is taken over when it
// first asks the combo box for its colours, since the combo box offers no
// other way to reach it. UI thread only.

#include "Platform/Mfc/Mfc.h"

// The decimal separator the wizard shows and reads: the user's, or the one
// set here (0 gives the user's again), so that a comma can be tried on a
// machine without such a locale.
char GetWizardDecimalSeparator();
void SetWizardDecimalSeparator(char separator);

// Whether a field holding `text` takes the typed character `c`.
bool AcceptsNumericChar(const char* text, UINT c, char decimal, bool integerOnly);

class CNumericEdit : public CEdit {
public:
    CNumericEdit();
    void SetIntegerOnly(int flag) { m_bIntegerOnly = flag; }

    int m_bIntegerOnly = 0;
    char m_chDecimal;

protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()
};

class CNumericCombo : public CComboBox {
public:
    CNumericCombo() = default;
    ~CNumericCombo() override;
    void SetIntegerOnly(int flag) { m_edit.SetIntegerOnly(flag); }

    CNumericEdit m_edit;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};
