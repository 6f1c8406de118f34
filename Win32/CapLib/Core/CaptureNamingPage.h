#pragma once
// CCaptureNamingPage (template 376), the capture preferences' page of file
// names: automatic naming, the base name and folder of captured files
// (a Save As dialog picks both), and the file type of still images. On OK
// an empty base name becomes the language module's default (string 61274)
// and a base name given with folders keeps only its last part; an empty
// folder becomes the application's "Media Directory", else the temporary
// folder. A folder is not checked here: the capture says when it cannot
// write there. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCaptureDialogLink;

class CCaptureNamingPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 376;
    static constexpr int IDC_AUTO_NAMING = 53141;
    static constexpr int IDC_BASE_NAME = 53142;
    static constexpr int IDC_FOLDER = 53143;
    static constexpr int IDC_STILL_TYPE = 1112;
    static constexpr int IDC_BROWSE = 21030;
    static constexpr int kTextLimit = 259;
    // A folder may lie as deep as the system opens paths.
    static constexpr int kFolderLimit = LONG_PATH_CHARS - 1;
    static constexpr UINT kBrowseTitle = 33036;

    explicit CCaptureNamingPage(CCaptureDialogLink* captureDialog);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The row of a still image type (".JPG" 1 and ".TIF" 2 in any case,
    // anything else 0) and the type of a row.
    static int StillTypeRow(const CString& type);
    static const char* StillTypeOfRow(int row);

    int m_bAutoNaming = FALSE;
    CString m_strBaseName;
    CString m_strFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    CCaptureDialogLink* m_pCaptureDialog;
};
