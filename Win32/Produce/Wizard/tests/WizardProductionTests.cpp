// Productions chosen through the wizard: a template picked (or made with
// New), an output name typed and Finish pressed on the real sheet, then the
// storyboard produced with the settings the wizard left, and the file read
// back by libavformat.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Filters/Common/testing/PluginTesting.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Produce/Wizard/tests/WizardTestSupport.h"

using namespace wizard_test;

namespace {

constexpr double kSeconds = 2.0;
// The plug-ins a DV production's graph is built of.
constexpr const char* kPlugIns[] = {"Corvane", "Switcher", "Tessaly", "Grabwell", "Reverbix"};

std::string PlugIn(const char* name) { return std::string(KESTRELON_PRODUCE_PLUGIN_MODULES) + "/" + name + ".so"; }

class WizardProduction : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        media_fixtures::QuietMediaLogs();
        InstallTemplates();
        m_tone = Folder("tone.wav");
        ASSERT_TRUE(media_fixtures::WriteSound(m_tone, {media_fixtures::SoundKind::Wav16, 44100, 2, kSeconds}));
        m_storyboard = ProduceStoryboard("C2");
        ASSERT_TRUE(AttachSound(*m_storyboard, 0, m_tone.c_str()));
        for (const char* name : kPlugIns)
            ASSERT_EQ(plugin_test::CallModuleEntry(PlugIn(name), "DllRegisterServer"), S_OK) << name;
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        for (const char* name : kPlugIns)
            plugin_test::CallModuleEntry(PlugIn(name), "DllUnregisterServer");
        WizardTest::TearDown();
    }

    // Steps that choose `name` on the template page, go on to the output
    // page, look at it with `onOutputPage`, type `target` and finish.
    std::vector<SheetStep> ProduceWith(const std::string& name, const std::string& target,
                                       SheetStep onOutputPage = nullptr)
    {
        return {
            [this, name](CProduceWizSheet& s) {
                ChooseRow(s, CProduceTemplatePage::IDC_CATEGORY, 0);
                EXPECT_TRUE(ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, name.c_str())) << name;
            },
            [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
            [target, onOutputPage](CProduceWizSheet& s) {
                EXPECT_EQ(s.GetActiveIndex(), kOutputPageIndex);
                if (onOutputPage)
                    onOutputPage(s);
                SetText(s, CProduceOutputPage::IDC_NAME, target.c_str());
                Press(s, ID_WIZFINISH);
            },
        };
    }

    // The names of every template the wizard offers.
    std::vector<std::string> TemplateNames()
    {
        std::vector<std::string> names;
        RunSheet({[&names](CProduceWizSheet& s) {
            ChooseRow(s, CProduceTemplatePage::IDC_CATEGORY, 0);
            HWND list = ::GetDlgItem(PageOf(s), CProduceTemplatePage::IDC_TEMPLATES);
            for (int row = 0; row < Count(s, CProduceTemplatePage::IDC_TEMPLATES); ++row) {
                char text[300] = {};
                ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
                names.emplace_back(text);
            }
            Press(s, IDCANCEL);
        }});
        return names;
    }

    // The storyboard produced with the wizard's settings; the file probed.
    media_fixtures::ProbedFile Produce()
    {
        CProducer producer(m_storyboard.get(), &m_settings, nullptr);
        EXPECT_EQ(producer.Prepare(0, 0x7FFF), 0);
        CString name;
        EXPECT_EQ(producer.Produce(name), 0);
        return media_fixtures::ProbeFile(m_settings.GetParams().m_szOutputPath);
    }

    // The picture's codec, size and frame count (within one), and sound as
    // long as the picture, give or take a frame and the encoder's last block.
    static void ExpectProduced(const media_fixtures::ProbedFile& file, const char* codec, int width, int height,
                               double fps)
    {
        ASSERT_NE(file.Video(), nullptr);
        ASSERT_NE(file.Audio(), nullptr);
        EXPECT_EQ(file.Video()->codec, codec);
        EXPECT_EQ(file.Video()->width, width);
        EXPECT_EQ(file.Video()->height, height);
        EXPECT_NEAR(file.Video()->frameRate, fps, 0.01);
        EXPECT_NEAR(static_cast<double>(file.Video()->decoded), kSeconds * fps, 1.0);
        const int rate = file.Audio()->sampleRate;
        ASSERT_GT(rate, 0);
        EXPECT_NEAR(static_cast<double>(file.Audio()->decoded) / rate, kSeconds, 1.0 / fps + 2048.0 / rate);
    }

    std::string m_tone;
    std::unique_ptr<Storyboard> m_storyboard;
};

// What the output page's summary states of a production.
struct Summary {
    std::string duration;
    std::string size;
    std::string frameRate;
    std::string sound;
    std::string sampling;
    std::string videoRate;
    std::string audioRate;
    std::string totalRate;
};

double NumberIn(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Whether a summary text states a figure ("Variable" and "No sound" do not).
bool IsFigure(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// A display aspect "x:y" as a number.
double AspectOf(const std::string& text)
{
    const std::string::size_type colon = text.find(':');
    return colon == std::string::npos ? 0.0 : NumberIn(text) / NumberIn(text.substr(colon + 1));
}

// "[HH:]MM:SS.mmm" in seconds.
double SecondsIn(const std::string& text)
{
    double seconds = 0;
    for (std::string::size_type at = 0; at != std::string::npos;) {
        const std::string::size_type colon = text.find(':', at);
        seconds = seconds * 60 + NumberIn(text.substr(at, colon == std::string::npos ? colon : colon - at));
        at = colon == std::string::npos ? colon : colon + 1;
    }
    return seconds;
}

// The output page shows the storyboard's length rounded to the
// millisecond: a length a hair under 54.2 seconds, as floating-point sums
// of scene times make it, reads 00:54.200, as the storyboard, the preview
// and the files say.
TEST_F(WizardProduction, TheOutputPageShowsTheLengthToTheNearestMillisecond)
{
    auto holiday = std::make_unique<Storyboard>();
    Scene* scene = MakeColourScene(1.0);
    scene->SetDuration(CMediaTime(0, 0, 54, 199999.6));
    holiday->SetItem(scene, 0);
    holiday->RecomputeTimes();
    m_host.storyboard = holiday.get();
    std::string shown;
    RunSheet({
        [](CProduceWizSheet& s) {
            ChooseRow(s, CProduceTemplatePage::IDC_CATEGORY, 0);
            EXPECT_TRUE(ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "DV (PAL)"));
        },
        [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
        [&shown](CProduceWizSheet& s) {
            shown = std::string(TextOf(s, CProduceOutputPage::IDC_DURATION));
            Press(s, IDCANCEL);
        },
    });
    EXPECT_EQ(shown, "00:54.200");
}

TEST_F(WizardProduction, TheFactoryMpeg2TemplateMakesAProgramStream)
{
    const std::string target = Folder("productions/mpeg2");
    ASSERT_EQ(RunSheet(ProduceWith("MPEG-2 (6 Mbit/s)", target)), ID_WIZFINISH);
    EXPECT_EQ(std::string(m_settings.GetParams().m_szOutputPath), target + ".mpg");
    ExpectProduced(Produce(), "mpeg2video", 720, 480, 30000.0 / 1001.0);
}

// The summary says 29.970 frames a second, the rate cut to three
// decimals, and the file declares exactly 30000/1001.
TEST_F(WizardProduction, TheFactoryDvTemplateMakesDvAtTheExactNtscRate)
{
    const std::string target = Folder("productions/dv");
    std::string shown;
    ASSERT_EQ(RunSheet(ProduceWith("DV (NTSC)", target,
                                   [&shown](CProduceWizSheet& s) { shown = std::string(TextOf(s, 1292)); })),
              ID_WIZFINISH);
    EXPECT_EQ(shown.substr(0, 6), "29.970") << shown;
    EXPECT_EQ(m_settings.GetParams().m_nFrameMicroseconds, 33366) << "the 1394 stack reports support";
    const media_fixtures::ProbedFile file = Produce();
    ExpectProduced(file, "dvvideo", 720, 480, 30000.0 / 1001.0);
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_NEAR(file.Video()->frameRate, 30000.0 / 1001.0, 1e-9);
}

TEST_F(WizardProduction, AMotionJpegTemplateMadeWithNewProducesAnAvi)
{
    const std::string target = Folder("productions/mjpeg");
    std::vector<SheetStep> steps = {
        [](CProduceWizSheet& s) { Click(s, CProduceTemplatePage::IDC_NEW); },
        [](CProduceWizSheet& s) {
            ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, 1);
            SetText(s, CProduceTemplateNamePage::IDC_NAME, "My Motion-JPEG");
            Press(s, ID_WIZNEXT);
        },
        [](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), 2) << "the video page";
            EXPECT_TRUE(ChooseText(s, CProduceVideoPage::IDC_COMPRESSOR, "Motion JPEG"));
            EXPECT_TRUE(ChooseText(s, CProduceVideoPage::IDC_FRAME_SIZE, "320 x 240"));
            Press(s, ID_WIZFINISH);
        },
        [](CProduceWizSheet& s) { EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex); },
    };
    for (SheetStep& step : ProduceWith("My Motion-JPEG", target))
        steps.push_back(step);
    ASSERT_EQ(RunSheet(steps), ID_WIZFINISH);
    ExpectProduced(Produce(), "mjpeg", 320, 240, 1000000.0 / m_settings.GetParams().m_nFrameMicroseconds);
}

} // namespace

namespace {

// Every template the wizard offers, produced: what the output page said
// before Finish is what libavformat reads from the file, to the digits the
// page shows; its data rates (kilobytes of 1000 bytes a second) are the
// rates the file's streams declare, and the picture is shown at the
// aspect the AVI writer declares for its size, in every format whose file
// can say it.
TEST_F(WizardProduction, TheSummaryStatesWhatEveryTemplateWrites)
{
    m_host.storyboard = m_storyboard.get();
    const std::vector<std::string> names = TemplateNames();
    ASSERT_GE(names.size(), 9u);
    int produced = 0;
    std::printf("%-34s | %-9s %-9s | %-22s | %-22s | %-22s | %s\n", "template", "duration", "file",
                "video KB/s shown/file", "audio KB/s shown/file", "total KB/s shown/file", "aspect file/declared");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Summary shown;
        const std::string target = Folder("productions/table" + std::to_string(produced++));
        ASSERT_EQ(RunSheet(ProduceWith(name, target,
                                       [&shown](CProduceWizSheet& s) {
                                           shown = {std::string(TextOf(s, CProduceOutputPage::IDC_DURATION)),
                                                    std::string(TextOf(s, 1291)), std::string(TextOf(s, 1292)),
                                                    std::string(TextOf(s, 1296)), std::string(TextOf(s, 1297)),
                                                    std::string(TextOf(s, 1295)), std::string(TextOf(s, 1298)),
                                                    std::string(TextOf(s, 1301))};
                                       })),
                  ID_WIZFINISH);
        const media_fixtures::ProbedFile file = Produce();
        ASSERT_TRUE(file.opened);
        ASSERT_NE(file.Video(), nullptr);
        ASSERT_NE(file.Audio(), nullptr);
        const double fps = file.Video()->frameRate;
        // The rates the file states, in kilobytes (1000 bytes) a second: an
        // AVI stream's is what its chunks hold over its length (the header
        // holds none); the others' what their stream headers declare, none
        // for a picture coded at a variable rate (MPEG-2, Windows Media).
        const double videoRate =
            file.format == "avi" ? file.Video()->packetBytes * fps / std::max<int64_t>(file.Video()->decoded, 1) / 1000.0
                                 : file.Video()->bitRate / 8000.0;
        const double audioRate =
            file.format == "avi" ? file.Audio()->packetBytes * static_cast<double>(file.Audio()->sampleRate) /
                                       std::max<int64_t>(file.Audio()->decoded, 1) / 1000.0
                                 : file.Audio()->bitRate / 8000.0;
        const media_fixtures::DeclaredAspect declared =
            media_fixtures::DeclaredAspectOf(file.Video()->width, file.Video()->height);
        std::printf("%-34s | %-9s %-9.3f | %9s / %-10.4g | %9s / %-10.4g | %9s / %-10.4g | %s / %u:%u\n",
                    name.c_str(), shown.duration.c_str(), file.duration, shown.videoRate.substr(0, 9).c_str(),
                    videoRate, shown.audioRate.substr(0, 9).c_str(), audioRate, shown.totalRate.substr(0, 9).c_str(),
                    videoRate + audioRate, file.Video()->displayAspect.c_str(), declared.x, declared.y);
        // The time format shows its own unit, and the storyboard's time to
        // the millisecond, rounded.
        EXPECT_EQ(shown.duration.find("ms"), std::string::npos) << shown.duration;
        EXPECT_EQ(shown.duration, "00:02.000");
        EXPECT_NEAR(SecondsIn(shown.duration), file.duration, 1.0 / fps + 0.1) << shown.duration;
        // Every rate the page states is the one the file's stream declares.
        const bool soundStated = IsFigure(shown.audioRate) && audioRate > 0;
        const bool pictureStated = IsFigure(shown.videoRate) && videoRate > 0;
        if (soundStated) {
            EXPECT_NEAR(NumberIn(shown.audioRate), audioRate, audioRate * 0.01) << shown.audioRate;
        }
        if (pictureStated) {
            EXPECT_NEAR(NumberIn(shown.videoRate), videoRate, videoRate * 0.01) << shown.videoRate;
        }
        if (IsFigure(shown.totalRate) && soundStated && pictureStated) {
            EXPECT_NEAR(NumberIn(shown.totalRate), audioRate + videoRate, (audioRate + videoRate) * 0.01)
                << shown.totalRate;
        }
        // RealMedia files have no place for an aspect.
        if (file.format != "rm") {
            EXPECT_NEAR(AspectOf(file.Video()->displayAspect), static_cast<double>(declared.x) / declared.y, 0.01)
                << file.Video()->displayAspect;
        }
        EXPECT_EQ(shown.size, std::to_string(file.Video()->width) + " x " + std::to_string(file.Video()->height));
        EXPECT_NEAR(NumberIn(shown.frameRate), fps, 0.0005 + 1e-9) << shown.frameRate;
        EXPECT_NEAR(NumberIn(shown.sampling) * 1000.0, file.Audio()->sampleRate, 50.0) << shown.sampling;
        EXPECT_NE(shown.sound.find(file.Audio()->channels == 1 ? "mono" : "stereo"), std::string::npos)
            << shown.sound << ", " << file.Audio()->channels << " channels";
    }
}

} // namespace
