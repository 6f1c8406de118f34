#pragma once
// CVideoTemplateWizard: the wizard that makes a new video template (mode
// 0) or edits the store's current one (mode 1): the name page, then the
// AVI page or the MPEG page. The pages work on the capture manager's live
// graph while the wizard runs. In mode 0 the wizard makes and owns both
// settings objects (the name page's kind choice picks the page, and so the
// object, that OnFinish hands to the store); in mode 1 the settings are
// the store's current ones and the page of their kind is the only one.
// DoModal answers ID_WIZFINISH or IDCANCEL; the caller then calls OnFinish
// after ID_WIZFINISH. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"

class CAviTemplatePage;
class CCapAviSettings;
class CCapMpegSettings;
class CCapTemplate;
class CMpegTemplatePage;
class CTemplateNamePage;
class QORCapManager;

class CVideoTemplateWizard : public KLPropertySheet {
public:
    // The captions of a new and of an edited template.
    static constexpr UINT kNewCaption = 35054;
    static constexpr UINT kEditCaption = 35055;

    CVideoTemplateWizard(LPCSTR caption, CCapTemplate* store, QORCapManager* capture, int mode, CWnd* parent,
                         UINT firstPage);
    ~CVideoTemplateWizard() override;

    // Hands the finished template to the store; TRUE.
    BOOL OnFinish();
    CCapAviSettings* GetAviSettings() const { return m_pAviSettings; }
    CCapMpegSettings* GetMpegSettings() const { return m_pMpegSettings; }

    CCapTemplate* GetStore() const { return m_pStore; }
    QORCapManager* GetCapture() const { return m_pCapture; }
    int GetMode() const { return m_nMode; }
    CTemplateNamePage* GetNamePage() const { return m_pNamePage; }
    CAviTemplatePage* GetAviPage() const { return m_pAviPage; }
    CMpegTemplatePage* GetMpegPage() const { return m_pMpegPage; }

private:
    void MakeMpegPage(CCapMpegSettings* settings, int editing);

    CCapTemplate* m_pStore;
    QORCapManager* m_pCapture;
    int m_nMode;
    CTemplateNamePage* m_pNamePage = nullptr;
    CAviTemplatePage* m_pAviPage = nullptr;
    CMpegTemplatePage* m_pMpegPage = nullptr;
    CCapAviSettings* m_pAviSettings = nullptr;
    CCapMpegSettings* m_pMpegSettings = nullptr;
};
