/*
 * Lets the user settle two folders, production and capture, on drives taken from a table of
 * removable drives. Setup fills the drive slots first, then loads both folders from the profile,
 * moves those not on a removable drive, and shows them. After that, a drive icon click or a file
 * choice overwrites the public folder members, and the same refresh step redraws text and kind
 * icon. A slot number is also the table index, so setup and the click handler must see the same
 * drive order.
 */
#include "Win32/Sb/Shell/DirectoriesDlg.h"

#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;
// OFN_PATHMUSTEXIST demands an existing folder, but OFN_FILEMUSTEXIST is absent, so the flags
// themselves permit a new file name.
constexpr DWORD kBrowseFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE | OFN_NOREADONLYRETURN;
constexpr char kBrowseFilter[] = "*.avi|*.avi||";

// A default extension written as a pattern ("*.avi") names the extension
// the file dialog appends ("avi").
CString ExtensionOfPattern(const CString& pattern)
{
    // "*.avi" and ".avi" both give "avi"; text with neither prefix passes through unchanged.
    return pattern.Left(2) == "*." ? pattern.Mid(2) : pattern.Left(1) == "." ? pattern.Mid(1) : pattern;
}

const CRemovableDriveTable& EmptyTable()
{
    // Static, so the reference handed out stays valid after the call returns.
    static const CRemovableDriveTable empty;
    return empty;
}

} // namespace

BEGIN_MESSAGE_MAP(CDirectoriesDlg, KLDialog)
    ON_COMMAND(IDC_BROWSE_PRODUCTION, OnBrowseProduction)
    ON_COMMAND(IDC_BROWSE_CAPTURE, OnBrowseCapture)
    ON_COMMAND_RANGE(IDC_FIRST_DRIVE_ICON, IDC_FIRST_DRIVE_ICON + kDriveSlots - 1, OnDriveIcon)
END_MESSAGE_MAP()

CDirectoriesDlg::CDirectoriesDlg(CWnd* pParent, const CRemovableDriveTable* drives)
    : KLDialog(IDD, pParent), m_pDrives(drives)
{
    // Stays in scope until the constructor ends, so it covers both icon loads.
    CResourceSwitch language(kLanguageModule);
    if (CWinApp* app = AfxGetApp()) {
        m_hZipIcon = app->LoadIcon(kZipDriveIcon);
        m_hOtherIcon = app->LoadIcon(kOtherDriveIcon);
    }
}

CDirectoriesDlg::~CDirectoriesDlg() = default;

const CRemovableDriveTable& CDirectoriesDlg::Drives() const
{
    // A table passed to the constructor wins; otherwise the application's is looked up on each
    // call, with the empty table as fallback when the application is of another class.
    if (m_pDrives)
        return *m_pDrives;
    auto* app = dynamic_cast<CKestrelonApp*>(AfxGetApp());
    return app ? app->m_removableDrives : EmptyTable();
}

BOOL CDirectoriesDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    // Hide every slot first, since the loop below shows only those that have a drive.
    for (int k = 0; k < kDriveSlots; ++k) {
        ShowDialogItem(m_hWnd, IDC_FIRST_DRIVE_NAME + k, SW_HIDE);
        ShowDialogItem(m_hWnd, IDC_FIRST_DRIVE_ICON + k, SW_HIDE);
    }
    // The folders' kind icons show the drive icons of their kinds.
    for (const FolderControls& controls : {kProductionControls, kCaptureControls}) {
        SendDlgItemMessage(controls.otherIcon, STM_SETICON, reinterpret_cast<WPARAM>(m_hOtherIcon), 0);
        SendDlgItemMessage(controls.zipIcon, STM_SETICON, reinterpret_cast<WPARAM>(m_hZipIcon), 0);
    }
    const CRemovableDriveTable& drives = Drives();
    // Drives past the last slot are left out: a table of 10 shows 8.
    m_nDrivesShown = drives.GetCount() < kDriveSlots ? drives.GetCount() : kDriveSlots;
    int firstJazDrive = -1;
    for (int k = 0; k < m_nDrivesShown; ++k) {
        SetDlgItemTextSkinned(IDC_FIRST_DRIVE_NAME + k, drives.NameOf(k));
        ShowDialogItem(m_hWnd, IDC_FIRST_DRIVE_NAME + k, SW_SHOW);
        const char kind = static_cast<char>(drives.GetRecord(k)[4]);
        HICON icon = kind == 'Z' ? m_hZipIcon : kind == 'J' || kind == 'G' ? m_hOtherIcon : nullptr;
        if (icon) {
            SendDlgItemMessage(IDC_FIRST_DRIVE_ICON + k, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            ShowDialogItem(m_hWnd, IDC_FIRST_DRIVE_ICON + k, SW_SHOW);
        }
        // Only 'J' counts as the fallback drive; 'G' shares its icon but is never picked. -1 means
        // none was shown.
        if (kind == 'J' && firstJazDrive < 0)
            firstJazDrive = k;
    }
    CWinApp* app = AfxGetApp();
    if (app) {
        // The member's present value is the default, so a folder preset by the caller survives
        // when the profile has no entry.
        m_strProductionFolder = app->GetProfileString("Directories", "Last Production Path", m_strProductionFolder);
        m_strCaptureFolder = app->GetProfileString("Capture Settings", "CapturePath", m_strCaptureFolder);
    }
    PlaceOnDrive(m_strProductionFolder, firstJazDrive);
    PlaceOnDrive(m_strCaptureFolder, firstJazDrive);
    RefreshFolder(m_strProductionFolder, kProductionControls);
    RefreshFolder(m_strCaptureFolder, kCaptureControls);
    return TRUE;
}

void CDirectoriesDlg::PlaceOnDrive(CString& folder, int firstJazDrive)
{
    // Without a 'J' drive the folder stays as it was, even if it is not on a removable drive.
    if (!Drives().IsRemovablePath(folder) && firstJazDrive >= 0)
        folder = Drives().RootOf(firstJazDrive);
}

void CDirectoriesDlg::RefreshFolder(const CString& folder, const FolderControls& controls)
{
    // Hide both, because the previous folder may have had another kind; a folder whose drive is
    // not in the table then shows text only.
    ShowDialogItem(m_hWnd, controls.otherIcon, SW_HIDE);
    ShowDialogItem(m_hWnd, controls.zipIcon, SW_HIDE);
    char kind = 0;
    if (Drives().GetKind(Drives().LetterOfPath(folder), &kind)) {
        if (kind == 'Z')
            ShowDialogItem(m_hWnd, controls.zipIcon, SW_SHOW);
        else if (kind == 'J' || kind == 'G')
            ShowDialogItem(m_hWnd, controls.otherIcon, SW_SHOW);
    }
    SetDlgItemTextSkinned(controls.text, folder);
}

void CDirectoriesDlg::Browse(CString& folder, const FolderControls& controls)
{
    CString path;
    // Cancelling leaves the folder and its controls untouched.
    if (!CFrameDialogs::Get().ChooseFile(m_pParent, TRUE, ExtensionOfPattern(m_strDefaultExtension), m_strDefaultName,
                                         "", kBrowseFlags, kBrowseFilter, path))
        return;
    // The chosen file's folder, with its trailing separator.
    int name = path.GetLength();
    // For "E:\clips\a.avi" the scan stops at 9, giving "E:\clips\"; a path with no separator gives
    // an empty folder.
    while (name > 0 && path[name - 1] != '/' && path[name - 1] != '\\')
        --name;
    folder = path.Left(name);
    RefreshFolder(folder, controls);
}

void CDirectoriesDlg::OnBrowseProduction() { Browse(m_strProductionFolder, kProductionControls); }

void CDirectoriesDlg::OnBrowseCapture() { Browse(m_strCaptureFolder, kCaptureControls); }

void CDirectoriesDlg::OnDriveIcon(UINT nID)
{
    // Control 1165 gives drive 2; the check below rejects slots that were not filled.
    const int drive = static_cast<int>(nID) - IDC_FIRST_DRIVE_ICON;
    if (drive < 0 || drive >= m_nDrivesShown)
        return;
    m_strProductionFolder = m_strCaptureFolder = Drives().RootOf(drive);
    RefreshFolder(m_strCaptureFolder, kCaptureControls);
    RefreshFolder(m_strProductionFolder, kProductionControls);
}
