// A production of a storyboard of colour scenes through the producer, shown
// in a preview area on the headless desktop through the program's display:
// the title carries the production's caption and percentage, the slider its
// range and position, the picture its frames.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Produce/MediaWriter.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Shell/PreviewProductionDisplay.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// Takes every frame and keeps nothing.
class CountingWriter : public MediaWriter {
public:
    CountingWriter()
    {
        m_nWidth = 64;
        m_nHeight = 48;
        // In microseconds: 100000 is 10 frames a second, so the 2000 ms scene of the first test
        // comes to some 20 frames.
        m_nFrameTime = 100000;
        SetDefaultAudioFormat();
        // The first test builds its expected caption from the last part alone, movie.avi, without
        // the folder.
        SetOutputName("/tmp/out/movie.avi");
    }
    int Write(MediaFrame&, int) override
    {
        ++m_nFramesWritten;
        return 0;
    }
    int Close(int) override { return 0; }
};

// What the preview area showed at each step of the progress.
struct Sample {
    std::string title;
    double sliderEnd;
};

// Each override lets the real display act first and then records, so a sample holds what the
// preview area shows after the step. The preview is held by reference and has to outlive this
// object.
class SamplingDisplay : public CPreviewProductionDisplay {
public:
    explicit SamplingDisplay(CPreviewArea& preview)
        : CPreviewProductionDisplay([&preview]() { return &preview; }), m_preview(preview)
    {
    }
    void SetProgress(int value) override
    {
        CPreviewProductionDisplay::SetProgress(value);
        // The title is copied into a string of its own, so the reset at the end of the production
        // leaves the earlier samples as they were.
        samples.push_back({std::string(m_preview.GetVideoPlayer()->GetTitle()),
                           m_preview.GetTransportPanel()->GetRangeEnd()});
    }
    void ShowImage(CIplImage* image) override
    {
        CPreviewProductionDisplay::ShowImage(image);
        // Counts calls, not drawings: a null image and a frame the base class leaves out to keep
        // its pace count too.
        ++images;
    }

    std::vector<Sample> samples;
    int images = 0;

private:
    CPreviewArea& m_preview;
};

TEST(PreviewProduction, TheProducerShowsItsProgressInThePreviewArea)
{
    ASSERT_TRUE(display::Start(display::Backend::Headless));
    {
        // The inner block destroys the producer, the windows and the modules before display::Stop
        // ends the display they run on.
        testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
        ASSERT_TRUE(modules.IsLoaded());
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                  nullptr));
        CPreviewArea preview;
        preview.SetSizeIndex(4);
        ASSERT_TRUE(preview.Create(&host, CRect(0, 0, 400, 360), 700));
        SamplingDisplay display(preview);

        Storyboard storyboard;
        auto* scene = new Scene(RGB(0, 160, 0));
        scene->SetDuration(CMediaTime::FromMilliseconds(2000));
        ASSERT_EQ(storyboard.SetItem(scene, 0), 0);
        CProductionSettings settings;
        CProducer producer(&storyboard, &settings, &display, new CountingWriter, false);
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        CString name;
        ASSERT_EQ(producer.Produce(name), 0);

        CString caption;
        ASSERT_TRUE(FormatResourceMessage(2016, "movie.avi", caption));
        // Stops the test here when nothing was sampled, since front() and back() below need at
        // least one element.
        ASSERT_FALSE(display.samples.empty());
        for (const Sample& sample : display.samples) {
            // rfind with position 0 looks only at the start, so this is a prefix test: caption,
            // three dots, two spaces, then the percentage.
            EXPECT_EQ(sample.title.rfind(std::string(caption) + "...  ", 0), 0u) << sample.title;
            EXPECT_EQ(sample.title.back(), '%') << sample.title;
        }
        EXPECT_NE(display.samples.front().title, display.samples.back().title) << "the percentage moves on";
        // The range ends one past the frame count: 20 frames in total give an end of 21.
        EXPECT_EQ(display.samples.back().sliderEnd, producer.GetTotalFrames() + 1);
        EXPECT_GT(display.images, 0) << "the frames reach the picture";
        EXPECT_EQ(std::string(preview.GetVideoPlayer()->GetTitle()), " ") << "reset at the end";
        // The child goes before its host, both while the display still runs.
        preview.DestroyWindow();
        host.DestroyWindow();
    }
    display::Stop();
}

TEST(PreviewProduction, FramesComingFasterThanAScreenShowsThemAreDrawnAtItsPace)
{
    int drawn = 0;
    // The display asks for its preview area each time it lets a step through, so counting the
    // requests counts the drawings. Returning null lets the test do without a window.
    CPreviewProductionDisplay display([&drawn]() -> CPreviewArea* {
        ++drawn;
        return nullptr;
    });
    CIplImage frame;
    display.ShowImage(&frame);
    display.ShowImage(&frame);
    display.ShowImage(&frame);
    EXPECT_EQ(drawn, 1) << "frames within a screen refresh of the first are left out";
    display.ShowImage(nullptr);
    EXPECT_EQ(drawn, 2) << "clearing the picture always reaches it";
    // The first slider move passes although a picture has just been drawn: pictures, slider and
    // frame counter each keep their own pace.
    display.SetSliderPosition(1);
    display.SetSliderPosition(2);
    EXPECT_EQ(drawn, 3) << "the slider moves at the same pace";
    display.SetLabel("001/100", 0);
    display.SetLabel("002/100", 0);
    EXPECT_EQ(drawn, 4) << "and so does the frame counter";
    // Only label 0 is held back; label 1 passes at once, straight after another label.
    display.SetLabel("other", 1);
    EXPECT_EQ(drawn, 5) << "other labels always show";
    // The 5 ms on top keep the wait clear of the interval's edge.
    std::this_thread::sleep_for(CPreviewProductionDisplay::kFrameInterval + std::chrono::milliseconds(5));
    display.ShowImage(&frame);
    display.SetSliderPosition(3);
    display.SetLabel("003/100", 0);
    // Five so far, plus one each for picture, slider and counter, makes eight.
    EXPECT_EQ(drawn, 8) << "after the interval each is shown again";
}

} // namespace
