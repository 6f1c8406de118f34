#pragma once
// CCompressionDlg: chooses the video compressor of an AVI template from the
// compressors that take the capture format (template 600). Choosing one
// puts it into the capture manager's graph at once (Cancel does not take
// it out again); the compressor's configuration, about and property
// dialogs, its quality (a scroll bar of 0..100, for a compressor that takes
// a quality) and its key-frame rate (for one that takes key frames) follow
// the choice, and OK gives the compressor the quality and key-frame rate.
// After DoModal the caller reads m_nSelected: 0 no compressor, n the n-th
// compressor of the options' list. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class QORCapManager;
class QORCompressorSettings;
class QORVidCapOptions;
struct IMoniker;

// The quality bar's position after a scroll of `code` (SB_ codes) from
// `position`, `thumb` for the thumb codes, kept within 0..100.
int ScrolledQuality(int position, UINT code, UINT thumb);

class CCompressionDlg : public KLDialog {
public:
    static constexpr UINT IDD = 600;
    static constexpr int IDC_COMPRESSORS = 53164;
    static constexpr int IDC_CONFIGURE = 53168;
    static constexpr int IDC_ABOUT = 53169;
    static constexpr int IDC_PAGES = 53153;
    static constexpr int IDC_QUALITY = 53165;
    static constexpr int IDC_QUALITY_TEXT = 53170;
    static constexpr int IDC_KEY_FRAMES = 53166;
    static constexpr int IDC_KEY_FRAME_RATE = 53167;

    CCompressionDlg(QORCapManager* capture, QORVidCapOptions* options, CWnd* parent);
    ~CCompressionDlg() override;

    BOOL OnInitDialog() override;

    QORCapManager* m_pCapture;
    QORVidCapOptions* m_pOptions;
    QORCompressorSettings* m_pSettings = nullptr;
    int m_nSelected = -1;

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnSelChange();
    afx_msg void OnConfigure();
    afx_msg void OnAbout();
    afx_msg void OnPages();
    afx_msg void OnKeyFrames();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    DECLARE_MESSAGE_MAP()

private:
    void FillCompressors(IMoniker* current);
    void UpdateControls();
    void ShowQuality(int position);
};
