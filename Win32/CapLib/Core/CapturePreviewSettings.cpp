/*
 * Backs a preview settings window with the current capture: Start reads the state, SizeChosen
 * applies a picked size, Finish sends a changed overlay switch and End releases the options. Start
 * comes first, since the later calls compare with the size and switch it stored.
 */
#include "Win32/CapLib/Core/CapturePreviewSettings.h"

#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/QORCapture.h"

CapturePreviewSettings::CapturePreviewSettings(CCaptureDialogLink* captureDialog) : m_pCaptureDialog(captureDialog)
{
}

// Defaulted here because unique_ptr needs the complete QORVidCapOptions, which the header only
// forward declares.
CapturePreviewSettings::~CapturePreviewSettings() = default;

BOOL CapturePreviewSettings::Start(CWnd& window, int sizeList)
{
    QORCapture* capture = m_pCaptureDialog ? m_pCaptureDialog->GetCapture() : nullptr;
    if (capture) {
        QORVidCapOptions* options = nullptr;
        if (SUCCEEDED(capture->CreateVideoOptions(&options)))
            m_pOptions.reset(options);
    }
    CComboBox sizes;
    if (CWnd* list = window.GetDlgItem(sizeList); list && m_pCaptureDialog) {
        sizes.Attach(list->GetSafeHwnd());
        m_pCaptureDialog->FillPreviewSizeCombo(&sizes, &m_nCurrentSize);
        sizes.SetCurSel(m_nCurrentSize);
        // Detached so that the local CComboBox does not destroy the window's list as it goes out
        // of scope.
        sizes.Detach();
    }
    m_bAvoidOverlayAtStart = capture && capture->IsOverlayAvoided() == 0;
    return m_bAvoidOverlayAtStart;
}

void CapturePreviewSettings::SizeChosen(CWnd& window, int sizeList)
{
    const int index = static_cast<int>(window.SendDlgItemMessage(sizeList, CB_GETCURSEL, 0, 0));
    if (index < 0 || index == m_nCurrentSize || !m_pCaptureDialog)
        return;
    m_nCurrentSize = index;
    m_pCaptureDialog->SetPreviewSize(index);
}

void CapturePreviewSettings::Finish(BOOL avoidOverlay)
{
    QORCapture* capture = m_pCaptureDialog ? m_pCaptureDialog->GetCapture() : nullptr;
    if (capture && (avoidOverlay != FALSE) != (m_bAvoidOverlayAtStart != FALSE))
        capture->DisableOverlay(avoidOverlay != FALSE);
}

void CapturePreviewSettings::End() { m_pOptions.reset(); }
