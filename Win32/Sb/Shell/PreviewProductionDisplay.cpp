/*
 * Passes a production's calls on to the preview area that the finder returns at that moment; with
 * none there, the call does nothing or gives a fallback. Frames, slider positions and the frame
 * counter are thinned out by Due, each against its own time point, so that one does not hold back
 * another.
 */
#include "Win32/Sb/Shell/PreviewProductionDisplay.h"

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"

// A refused call leaves `last` alone and so does not delay the next one: after something shown at
// 0 ms, calls at 15 and 30 are refused, and one at 45 passes and starts the next interval.
bool CPreviewProductionDisplay::Due(std::chrono::steady_clock::time_point& last)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kFrameInterval)
        return false;
    // Marked before the caller draws, so a call that then finds no preview area still uses up the
    // interval.
    last = now;
    return true;
}

HWND CPreviewProductionDisplay::GetWindow()
{
    CPreviewArea* preview = m_finder();
    // Null also when the preview area exists but has no window.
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
    // A frame within a screen refresh of the last one drawn is left out;
    // clearing the picture (no image) always reaches it.
    if (image && !Due(m_lastFrameShown))
        return;
    Show([&](CPreviewArea& preview) { preview.ShowImage(image, FALSE); });
}

void CPreviewProductionDisplay::SetProgressText(LPCSTR text)
{
    Show([&](CPreviewArea& preview) { preview.SetProgressText(text); });
}

void CPreviewProductionDisplay::BeginProgress()
{
    Show([&](CPreviewArea& preview) { preview.BeginProgress(); });
}

void CPreviewProductionDisplay::SetProductionFile(LPCSTR path)
{
    Show([&](CPreviewArea& preview) { preview.SetProductionFile(path); });
}

void CPreviewProductionDisplay::SetProgress(int value)
{
    Show([&](CPreviewArea& preview) { preview.SetProgress(value); });
}

void CPreviewProductionDisplay::EndProgress()
{
    Show([&](CPreviewArea& preview) { preview.EndProgress(); });
}

void CPreviewProductionDisplay::ResetProgress()
{
    Show([&](CPreviewArea& preview) { preview.ResetProgress(); });
}

void CPreviewProductionDisplay::SetSliderRange(double start, double stop)
{
    Show([&](CPreviewArea& preview) { preview.SetSliderRange(start, stop); });
}

void CPreviewProductionDisplay::SetSliderPosition(double milliseconds)
{
    // A position refused here is dropped, not queued: the slider stays put until a later call
    // passes.
    if (!Due(m_lastSliderShown))
        return;
    Show([&](CPreviewArea& preview) { preview.SetSliderPosition(milliseconds); });
}

void CPreviewProductionDisplay::EnableSlider(int enable)
{
    Show([&](CPreviewArea& preview) { preview.EnableSlider(enable); });
}

void CPreviewProductionDisplay::SetLabel(LPCSTR text, int label)
{
    // The frame counter changes with every frame; other labels always show.
    if (label == 0 && !Due(m_lastLabelShown))
        return;
    Show([&](CPreviewArea& preview) { preview.SetLabel(text, label); });
}

CPreviewProductionDisplay& CPreviewProductionDisplay::Program()
{
    // Built at the first call and kept until the program ends, but the lookup inside runs at each
    // use. A missing main window, or a window or view of another class, comes out of the casts as
    // null and ends the chain.
    static CPreviewProductionDisplay display([]() -> CPreviewArea* {
        auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
        auto* view = frame ? dynamic_cast<CSBView*>(frame->GetActiveView()) : nullptr;
        return view ? view->GetPreviewArea() : nullptr;
    });
    return display;
}
