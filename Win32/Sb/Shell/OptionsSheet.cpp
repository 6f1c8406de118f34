/*
 * Builds the options sheet: both constructors pass the caption and first page to the base, then
 * run Init, which drops the Apply button and adds the two member pages.
 */
#include "Win32/Sb/Shell/OptionsSheet.h"

#include "Win32/Sb/Shell/OptionsLog.h"

BEGIN_MESSAGE_MAP(COptionsSheet, KLPropertySheet)
END_MESSAGE_MAP()

COptionsSheet::COptionsSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : KLPropertySheet(nIDCaption, pParentWnd, iSelectPage)
{
    OptionsLog("xxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    OptionsLog("entered - ctor COptionsSheet");
    Init();
}

COptionsSheet::COptionsSheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : KLPropertySheet(pszCaption, pParentWnd, iSelectPage)
{
    OptionsLog("xxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    OptionsLog("entered - ctor COptionsSheet");
    Init();
}

COptionsSheet::~COptionsSheet() = default;

void COptionsSheet::Init()
{
    OptionsLog("xxxxxxxx");
    OptionsLog("entered - void COptionsSheet::Init(void)");
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // The order sets the page indices, so iSelectPage 0 opens the general page and 1 the preview
    // page.
    AddPage(&m_generalPage);
    AddPage(&m_previewPage);
    OptionsLog("finished - void COptionsSheet::Init(void)");
}
