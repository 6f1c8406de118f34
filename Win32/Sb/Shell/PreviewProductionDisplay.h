#pragma once
// The production's display over the preview area: a production shows its
// frames in the preview's video panel, its progress in the preview's title
// and status pane, and its position on the transport's slider and labels.
// The display finds the preview area when called (the main window's active
// storyboard view holds it), so it outlives views and shows nothing while
// there is none. UI thread only.

#include <chrono>
#include <functional>

#include "Win32/Produce/ProductionDisplay.h"

class CPreviewArea;

class CPreviewProductionDisplay : public CProductionDisplay {
public:
    using Finder = std::function<CPreviewArea*()>;
    explicit CPreviewProductionDisplay(Finder finder) : m_finder(std::move(finder)) {}

    HWND GetWindow() override;
    CGfxRect GetVideoRect() override;
    void ShowImage(CIplImage* image) override;
    void SetProgressText(LPCSTR text) override;
    void BeginProgress() override;
    void SetProductionFile(LPCSTR path) override;
    void SetProgress(int value) override;
    void EndProgress() override;
    void ResetProgress() override;
    void SetSliderRange(double start, double stop) override;
    void SetSliderPosition(double milliseconds) override;
    void EnableSlider(int enable) override;
    void SetLabel(LPCSTR text, int label) override;

    // The one of the program: the preview area of the main window's view.
    static CPreviewProductionDisplay& Program();

    // The least time between two frames drawn, and between two positions
    // of the slider and texts of the frame counter: a production makes
    // frames many times faster than a screen shows them, and drawing each
    // would hold it back.
    static constexpr std::chrono::milliseconds kFrameInterval{40};

private:
    // Whether something last shown at `last` may be shown again now (and
    // then `last` becomes now).
    static bool Due(std::chrono::steady_clock::time_point& last);

    std::chrono::steady_clock::time_point m_lastFrameShown{};
    std::chrono::steady_clock::time_point m_lastSliderShown{};
    std::chrono::steady_clock::time_point m_lastLabelShown{};

    // Runs `show` on the preview area, when there is one.
    template <typename Action>
    void Show(Action show)
    {
        if (CPreviewArea* preview = m_finder())
            show(*preview);
    }

    Finder m_finder;
};
