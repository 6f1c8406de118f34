#include "Win32/Sb/Shell/PreviewProductionDisplay.h"

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"

HWND CPreviewProductionDisplay::GetWindow()
{
    CPreviewArea* preview = m_finder();
    return preview ? preview->GetSafeHwnd() : nullptr;
}

CGfxRect CPreviewProductionDisplay::GetVideoRect()
{
    CPreviewArea* preview = m_finder();
    if (!preview)
        return CProductionDisplay::GetVideoRect();
    const CRect video = preview->GetVideoRect();
    return CGfxRect(video.left, video.top, video.right, video.bottom);
}

void CPreviewProductionDisplay::ShowImage(CIplImage* image)
{
    if (CPreviewArea* preview = m_finder())
        preview->ShowImage(image, FALSE);
}

void CPreviewProductionDisplay::SetProgressText(LPCSTR text)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetProgressText(text);
}

void CPreviewProductionDisplay::BeginProgress()
{
    if (CPreviewArea* preview = m_finder())
        preview->BeginProgress();
}

void CPreviewProductionDisplay::SetProductionFile(LPCSTR path)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetProductionFile(path);
}

void CPreviewProductionDisplay::SetProgress(int value)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetProgress(value);
}

void CPreviewProductionDisplay::EndProgress()
{
    if (CPreviewArea* preview = m_finder())
        preview->EndProgress();
}

void CPreviewProductionDisplay::ResetProgress()
{
    if (CPreviewArea* preview = m_finder())
        preview->ResetProgress();
}

void CPreviewProductionDisplay::SetSliderRange(double start, double stop)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetSliderRange(start, stop);
}

void CPreviewProductionDisplay::SetSliderPosition(double milliseconds)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetSliderPosition(milliseconds);
}

void CPreviewProductionDisplay::EnableSlider(int enable)
{
    if (CPreviewArea* preview = m_finder())
        preview->EnableSlider(enable);
}

void CPreviewProductionDisplay::SetLabel(LPCSTR text, int label)
{
    if (CPreviewArea* preview = m_finder())
        preview->SetLabel(text, label);
}

CPreviewProductionDisplay& CPreviewProductionDisplay::Program()
{
    static CPreviewProductionDisplay display([]() -> CPreviewArea* {
        auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
        auto* view = frame ? dynamic_cast<CSBView*>(frame->GetActiveView()) : nullptr;
        return view ? view->GetPreviewArea() : nullptr;
    });
    return display;
}
