#pragma once
// CDirectoriesDlg: puts the production and capture folders on a removable
// drive. Up to eight drives of the application's drive table show with
// their names (1171 to 1178) and kind icons (1163 to 1170, icon 125 for a
// Zip drive, 121 for the others); a click on a drive's icon puts both
// folders at that drive's root. Each folder's text (1150, 1151) has a kind
// icon beside it when the folder lies on a drive (production 1180 'J'/'G',
// 1181 'Z'; capture 1184 'J'/'G', 1182 'Z'). Browse (3007, 3008) takes the
// folder of a file chosen in the open-file dialog. The caller reads the two
// folders after IDOK. UI thread only.

#include "Win32/Toolkit/SkinnedDialog.h"

class CRemovableDriveTable;

class CDirectoriesDlg : public KLDialog {
public:
    static constexpr UINT IDD = 120;
    static constexpr int IDC_PRODUCTION = 1150;
    static constexpr int IDC_CAPTURE = 1151;
    static constexpr int IDC_FIRST_DRIVE_ICON = 1163;
    static constexpr int IDC_FIRST_DRIVE_NAME = 1171;
    static constexpr int IDC_PRODUCTION_OTHER = 1180;
    static constexpr int IDC_PRODUCTION_ZIP = 1181;
    static constexpr int IDC_CAPTURE_ZIP = 1182;
    static constexpr int IDC_CAPTURE_OTHER = 1184;
    static constexpr int IDC_BROWSE_PRODUCTION = 3007;
    static constexpr int IDC_BROWSE_CAPTURE = 3008;
    static constexpr int kDriveSlots = 8;
    static constexpr UINT kOtherDriveIcon = 121;
    static constexpr UINT kZipDriveIcon = 125;

    // `drives` null: the application's table.
    explicit CDirectoriesDlg(CWnd* pParent, const CRemovableDriveTable* drives = nullptr);
    ~CDirectoriesDlg() override;

    BOOL OnInitDialog() override;

    CString m_strProductionFolder;
    CString m_strCaptureFolder;
    CString m_strDefaultExtension = "*.avi";
    CString m_strDefaultName = "untitled.avi";
    int m_nDrivesShown = 0;
    HICON m_hZipIcon = nullptr;
    HICON m_hOtherIcon = nullptr;

protected:
    afx_msg void OnBrowseProduction();
    afx_msg void OnBrowseCapture();
    afx_msg void OnDriveIcon(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    struct FolderControls {
        int text;
        int otherIcon;
        int zipIcon;
    };
    static constexpr FolderControls kProductionControls = {IDC_PRODUCTION, IDC_PRODUCTION_OTHER, IDC_PRODUCTION_ZIP};
    static constexpr FolderControls kCaptureControls = {IDC_CAPTURE, IDC_CAPTURE_OTHER, IDC_CAPTURE_ZIP};

    const CRemovableDriveTable& Drives() const;
    // The folder on a drive, or the first 'J' drive's root when it is not.
    void PlaceOnDrive(CString& folder, int firstJazDrive);
    void RefreshFolder(const CString& folder, const FolderControls& controls);
    void Browse(CString& folder, const FolderControls& controls);

    const CRemovableDriveTable* m_pDrives;
};
