/*
 * Filters typed characters for a numeric edit field and attaches that filter to a combo box's edit
 * child. The separator is settled when the field is constructed; OnChar then tests each character
 * against the current text and passes on only accepted ones.
 */
#include "Win32/Toolkit/NumericEdit.h"

#include <cstring>

#include "Win32/Utils/FileUtils.h"

namespace {
char g_decimal = 0;
}

char GetWizardDecimalSeparator() { return g_decimal ? g_decimal : GetUserDecimalSeparator(); }

void SetWizardDecimalSeparator(char separator) { g_decimal = separator; }

bool AcceptsNumericChar(const char* text, UINT c, char decimal, bool integerOnly)
{
    // The cast keeps a separator above 127 from turning negative and never matching c. With '.' as
    // separator, a second '.' typed into "3.5" is refused.
    const bool isDecimal = c == static_cast<unsigned char>(decimal);
    if (isDecimal && (integerOnly || std::strchr(text ? text : "", decimal)))
        return false;
    return (c >= '0' && c <= '9') || isDecimal || c == 8;
}

BEGIN_MESSAGE_MAP(CNumericEdit, CEdit)
    ON_WM_CHAR()
END_MESSAGE_MAP()

CNumericEdit::CNumericEdit()
{
    char point[] = "0.";
    LocalizeDecimalPoint(point, GetWizardDecimalSeparator());
    m_chDecimal = point[1];
}

void CNumericEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CString text;
    GetWindowText(text);
    if (AcceptsNumericChar(text, nChar, m_chDecimal, m_bIntegerOnly != 0))
        CEdit::OnChar(nChar, nRepCnt, nFlags);
}

BEGIN_MESSAGE_MAP(CNumericCombo, CComboBox)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CNumericCombo::~CNumericCombo()
{
    // The child window belongs to the combo box, so m_edit lets go of it before being destroyed
    // itself.
    if (m_edit.m_hWnd)
        m_edit.UnsubclassWindow();
}

HBRUSH CNumericCombo::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The m_hWnd test makes this happen once, since subclassing an attached object again is not
    // allowed.
    if (nCtlColor == CTLCOLOR_EDIT && !m_edit.m_hWnd && pWnd)
        m_edit.SubclassWindow(pWnd->m_hWnd);
    return CComboBox::OnCtlColor(pDC, pWnd, nCtlColor);
}
