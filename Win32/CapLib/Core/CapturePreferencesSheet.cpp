/*
 * Creates the three preference pages over one capture dialog link and owns them while the sheet
 * lives.
 */
#include "Win32/CapLib/Core/CapturePreferencesSheet.h"

#include "Win32/CapLib/Core/CaptureNamingPage.h"
#include "Win32/CapLib/Core/CaptureOptionsPage.h"
#include "Win32/CapLib/Core/CapturePreviewPage.h"

CCapturePreferencesSheet::CCapturePreferencesSheet(LPCSTR caption, CWnd* parent, CCaptureDialogLink* captureDialog,
                                                   UINT firstPage)
    : KLPropertySheet(caption, parent, firstPage),
      m_pOptions(std::make_unique<CCaptureOptionsPage>(captureDialog)),
      m_pNaming(std::make_unique<CCaptureNamingPage>(captureDialog)),
      m_pPreview(std::make_unique<CCapturePreviewPage>(captureDialog))
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // The order of adding fixes what firstPage means: 0 options, 1 naming, 2 preview.
    AddPage(m_pOptions.get());
    AddPage(m_pNaming.get());
    AddPage(m_pPreview.get());
}

// Defined here because unique_ptr needs the complete page types to delete them.
CCapturePreferencesSheet::~CCapturePreferencesSheet() = default;
