#pragma once
// CAviTemplatePage: the video template wizard's page of a compressed AVI
// template (template 364): the capture format with its subtype's name,
// the frame rate, the master stream and the compressor. It works on the
// capture manager's live graph: editing puts the template's format and
// compressor into the graph at start, the format button opens the
// device's format dialog and the compression button the compression
// dialog, both of which change the graph at once. The template takes the
// graph's format and the page's choices when the wizard finishes. UI
// thread only.

#include <vector>

#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCapAviSettings;
class CCapTemplate;
class CVideoTemplateWizard;
class QORCapManager;
class QORVidCapOptions;

// A frame interval (100 ns units, 0 counting as 1) as a rate rounded to
// two decimals.
double AviTemplateRateOf(LONGLONG interval);
// The rates the page offers for a standard class within low..high.
std::vector<double> AviTemplateRates(DWORD standardClass, double low, double high);
// A rate as the page shows it: "%0.2f" with the wizard's decimal separator.
CString FormatTemplateRate(double rate);
// The name of a subtype made from a FOURCC: the description of the codec
// that knows it, else its four characters ("mrle" for 1); false (and the
// text untouched) for any other subtype.
bool FourccSubtypeName(const GUID& subtype, CString& text);

class CAviTemplatePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 364;
    static constexpr int IDC_FRAME_SIZE = 1054;
    static constexpr int IDC_COMPRESSOR = 1080;
    static constexpr int IDC_SUBTYPE = 1085;
    static constexpr int IDC_RATE = 1030;
    static constexpr int IDC_MASTER = 1073;
    static constexpr int IDC_COMPRESSION = 1081;
    static constexpr int IDC_FORMAT = 1084;

    CAviTemplatePage(CVideoTemplateWizard* wizard, QORCapManager* capture, CCapTemplate* store, int editing);
    ~CAviTemplatePage() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;

    // The compressor's name (or string 33034) into `text`; false when the
    // graph has no usable compressor or none is chosen.
    bool UpdateCompressorText(CString& text);

    int m_nMasterStream = -1;
    int m_nRateIndex = -1;
    int m_bEditing;
    BYTE* m_pState = nullptr;
    int m_nStateSize = 0;
    int m_nCompressor = 0;
    int m_nKeyFrameRate = 0;
    double m_dQuality = 0.0;
    int m_nPFrames = 0;
    DWORDLONG m_nWindowSize = 0;
    CVideoTemplateWizard* m_pWizard;
    QORCapManager* m_pCapture;
    QORVidCapOptions* m_pOptions = nullptr;
    CCapTemplate* m_pStore;
    CCapAviSettings* m_pSettings = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnFormat();
    afx_msg void OnCompression();
    DECLARE_MESSAGE_MAP()

private:
    // The subtype's name and the frame size of a FORMAT_VideoInfo type.
    void ShowFormat(const AM_MEDIA_TYPE& type);
    void ShowFrameSize(const AM_MEDIA_TYPE& type);
    void ShowSubtypeName(const AM_MEDIA_TYPE& type);
    // The compressor settings of the graph's compressor (key frames,
    // quality, P frames, window size; `state` also its driver state).
    void ReadCompressorSettings(bool state);
    void ForgetState();
    // The compressor in the graph as an index of the options' list.
    int CompressorInUse();
    int FindRate(double rate);
    int AddRate(double rate);
    DWORD StandardClass() const;
};
