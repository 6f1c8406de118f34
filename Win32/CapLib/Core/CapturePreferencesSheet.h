#pragma once
// CCapturePreferencesSheet: the capture preferences, opened from the
// capture settings sheet: the options, naming and preview pages over the
// capture mode dialog's capture manager. Only OK changes the settings
// record (the pages shown take part); the preview size changes the moment
// it is picked. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"

class CCaptureDialogLink;
class CCaptureNamingPage;
class CCaptureOptionsPage;
class CCapturePreviewPage;

class CCapturePreferencesSheet : public KLPropertySheet {
public:
    CCapturePreferencesSheet(LPCSTR caption, CWnd* parent, CCaptureDialogLink* captureDialog, UINT firstPage = 0);
    ~CCapturePreferencesSheet() override;

    CCaptureOptionsPage* GetOptionsPage() const { return m_pOptions.get(); }
    CCaptureNamingPage* GetNamingPage() const { return m_pNaming.get(); }
    CCapturePreviewPage* GetPreviewPage() const { return m_pPreview.get(); }

private:
    std::unique_ptr<CCaptureOptionsPage> m_pOptions;
    std::unique_ptr<CCaptureNamingPage> m_pNaming;
    std::unique_ptr<CCapturePreviewPage> m_pPreview;
};
