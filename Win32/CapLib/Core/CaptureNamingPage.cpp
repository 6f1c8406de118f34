/*
 * Edits how captured files are named without touching the settings record until OK. OnInitDialog
 * copies the record into members before the base class shows them, OnBrowse changes only the
 * controls, and OnOK reads the controls back, fills in defaults and stores the result. The still
 * image type stays outside the data exchange: it travels as a combo box row.
 */
#include "Win32/CapLib/Core/CaptureNamingPage.h"

#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Toolkit/DialogListRows.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kDefaultBaseName = 61274;
constexpr UINT kOutOfMemory = 4379;
// The order must match the rows the dialog template supplies for the combo box, because a row
// number is used directly as an index here.
constexpr const char* kStillTypes[] = {".BMP", ".JPG", ".TIF"};

// The part of a path after its last separator.
CString LastPart(const CString& path)
{
    // ReverseFind gives -1 for a separator that is absent, so the larger result is the last
    // separator of either kind. A path ending in a separator gives an empty part, which OnOK
    // replaces with the default name.
    const int separator = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return separator >= 0 ? path.Mid(separator + 1) : path;
}

} // namespace

BEGIN_MESSAGE_MAP(CCaptureNamingPage, KLPropertyPage)
    ON_BN_CLICKED(CCaptureNamingPage::IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CCaptureNamingPage::CCaptureNamingPage(CCaptureDialogLink* captureDialog)
    : KLPropertyPage(IDD), m_pCaptureDialog(captureDialog)
{
}

int CCaptureNamingPage::StillTypeRow(const CString& type)
{
    for (int row = 1; row < static_cast<int>(std::size(kStillTypes)); ++row)
        if (type.CompareNoCase(kStillTypes[row]) == 0)
            return row;
    return 0;
}

const char* CCaptureNamingPage::StillTypeOfRow(int row)
{
    // A row outside the table, negative ones included, falls back to ".BMP", as an unknown type
    // does in StillTypeRow.
    return row > 0 && row < static_cast<int>(std::size(kStillTypes)) ? kStillTypes[row] : kStillTypes[0];
}

void CCaptureNamingPage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AUTO_NAMING, m_bAutoNaming);
    DDX_Text(pDX, IDC_BASE_NAME, m_strBaseName);
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
}

BOOL CCaptureNamingPage::OnInitDialog()
{
    int row = 0;
    if (const QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog)) {
        const QORCaptureSettings& record = *settings;
        m_strBaseName = record.m_strFileName;
        m_strFolder = record.m_strPath;
        m_bAutoNaming = record.m_bAutoNaming != FALSE;
        row = StillTypeRow(record.m_strImageType);
    }
    KLPropertyPage::OnInitDialog();
    FillListFromTemplate(this, IDD, IDC_STILL_TYPE);
    SendDlgItemMessage(IDC_BASE_NAME, EM_LIMITTEXT, kTextLimit, 0);
    SendDlgItemMessage(IDC_FOLDER, EM_LIMITTEXT, kFolderLimit, 0);
    // The selection can be set only after FillListFromTemplate has added the rows.
    SendDlgItemMessage(IDC_STILL_TYPE, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    return TRUE;
}

void CCaptureNamingPage::OnOK()
{
    QORCaptureSettings* settings = CaptureSettingsOf(m_pCaptureDialog);
    // A failed exchange or a missing record leaves the stored settings as they were.
    if (!UpdateData(TRUE) || !settings)
        return;
    QORCaptureSettings& record = *settings;
    m_strBaseName = LastPart(m_strBaseName);
    if (m_strBaseName.IsEmpty())
        m_strBaseName.LoadString(kDefaultBaseName);
    record.m_strFileName = m_strBaseName;
    if (m_strFolder.IsEmpty())
        m_strFolder = DefaultCaptureFolder();
    record.m_strPath = m_strFolder;
    const LRESULT row = SendDlgItemMessage(IDC_STILL_TYPE, CB_GETCURSEL, 0, 0);
    // With no row selected the record keeps its earlier image type.
    if (row != CB_ERR)
        record.m_strImageType = StillTypeOfRow(static_cast<int>(row));
    record.m_bAutoNaming = m_bAutoNaming;
}

void CCaptureNamingPage::OnBrowse()
{
    try {
        CString name;
        CString folder;
        GetDlgItemText(IDC_BASE_NAME, name);
        GetDlgItemText(IDC_FOLDER, folder);
        CString title;
        title.LoadString(kBrowseTitle);
        KLFileDialog dialog(FALSE, nullptr, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, nullptr,
                            this);
        // The dialog structure holds bare pointers, so title and folder must outlive DoModal.
        dialog.m_ofn.lpstrTitle = title;
        dialog.m_ofn.lpstrInitialDir = folder;
        if (dialog.DoModal() != IDOK)
            return;
        const CString path = dialog.GetPathName();
        // The folder keeps its trailing separator: "D:\Clips\a.avi" gives "D:\Clips\" and "a.avi".
        const int separator = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
        SetDlgItemText(IDC_BASE_NAME, dialog.GetFileName());
        SetDlgItemText(IDC_FOLDER, separator >= 0 ? path.Left(separator + 1) : CString());
    } catch (CMemoryException* e) {
        e->Delete();
        ShowResourceMessage(kOutOfMemory, MB_OK);
    }
}
