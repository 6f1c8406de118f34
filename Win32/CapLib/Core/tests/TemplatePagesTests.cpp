// The template pages, the audio template dialog, the video template wizard
// and the compression dialog driven on the headless desktop over the
// simulated devices, and the captures that follow the templates they make.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Vfw/CompressorTable.h"
#include "Win32/CapLib/Core/AudioTemplateDlg.h"
#include "Win32/CapLib/Core/AviTemplatePage.h"
#include "Win32/CapLib/Core/CompressionDlg.h"
#include "Win32/CapLib/Core/MpegTemplatePage.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/TemplateNamePage.h"
#include "Win32/CapLib/Core/tests/TemplatePagesSupport.h"

namespace {

using namespace pages_test;

// Gives the store's current video settings as AVI settings, or null when there are none or they
// are of the MPEG kind. IsAviKind is asked before the static_cast because the cast itself checks
// nothing. Callers assert on null before they read a field.
const CCapAviSettings* AviOf(const CCapTemplate& store)
{
    const CCapVideoSettings* settings = store.GetVideoSettings();
    return settings && settings->IsAviKind() ? static_cast<const CCapAviSettings*>(settings) : nullptr;
}

// The counterpart of AviOf: settings that are not of the AVI kind are taken to be MPEG settings,
// so a third kind of settings would make this cast wrong.
CCapMpegSettings* MpegOf(const CCapTemplate& store)
{
    CCapVideoSettings* settings = store.GetVideoSettings();
    return settings && !settings->IsAviKind() ? static_cast<CCapMpegSettings*>(settings) : nullptr;
}

class TemplatePages : public TemplatePagesTest {};

// Walks the whole path of an AVI template: New, name page, AVI page, compression dialog, Finish,
// then a capture to a file whose stream is probed. What the pages show is copied into locals
// inside the steps and compared after RunPages, when the windows are gone.
TEST_F(TemplatePages, ANewAviTemplateChoosesMotionJpegAndTheCaptureFollowsIt)
{
    Open();
    // The new template takes its frame size from the device, so this must come before the wizard
    // opens. The 352 x 240 here is the size expected on the page, in the stored settings and in
    // the file.
    SetDeviceFormat(352, 240);
    std::string caption;
    std::string frameSize;
    std::string subtype;
    std::vector<std::string> rates;
    std::string compressor;
    // The steps depend on their order. A step usually ends with the click that opens or closes a
    // window, and the next one asks for Active() again because a different window may be in front.
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [&](HWND) {
            HWND wizard = Active();
            caption = Text(wizard);
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_NAME, "Card Motion-JPEG");
            SetText(CurrentPage(wizard), CTemplateNamePage::IDC_DESCRIPTION, "Made in the test");
            Click(wizard, ID_WIZNEXT);
        },
        [&](HWND) {
            HWND page = CurrentPage(Active());
            frameSize = Text(page, CAviTemplatePage::IDC_FRAME_SIZE);
            subtype = Text(page, CAviTemplatePage::IDC_SUBTYPE);
            rates = Items(page, CAviTemplatePage::IDC_RATE);
            EXPECT_EQ(Chosen(page, CAviTemplatePage::IDC_RATE), "29.97") << "the device's rate";
            EXPECT_TRUE(Choose(page, CAviTemplatePage::IDC_RATE, "15.00"));
            Click(page, CAviTemplatePage::IDC_COMPRESSION);
        },
        [&](HWND) {
            HWND dialog = Active();
            EXPECT_EQ(Items(dialog, CCompressionDlg::IDC_COMPRESSORS).front(), "No compression");
            EXPECT_TRUE(Choose(dialog, CCompressionDlg::IDC_COMPRESSORS, "Motion JPEG"));
            // The bar is worked through its message: WM_HSCROLL goes to the dialog with 60 in the
            // high word and the bar's handle in LPARAM, as a trackbar tells its parent. The dialog
            // must then show 60, and the settings must end up with 0.60.
            EXPECT_TRUE(Enabled(dialog, CCompressionDlg::IDC_QUALITY));
            ::SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog, CCompressionDlg::IDC_QUALITY)));
            EXPECT_EQ(Text(dialog, CCompressionDlg::IDC_QUALITY_TEXT), "60");
            Click(dialog, IDOK);
        },
        [&](HWND) {
            HWND wizard = Active();
            // Read back on the AVI page after the compression dialog closes, which shows that OK
            // there reaches the page before Finish stores the template.
            compressor = Text(CurrentPage(wizard), CAviTemplatePage::IDC_COMPRESSOR);
            Click(wizard, ID_WIZFINISH);
        },
        [](HWND sheet) {
            EXPECT_EQ(Chosen(CurrentPage(sheet), CVideoTemplatePage::IDC_TEMPLATES), "Card Motion-JPEG");
            EXPECT_EQ(Text(CurrentPage(sheet), kTemplateDescription), "Made in the test");
        },
    });
    EXPECT_EQ(caption, "New Video Template");
    EXPECT_EQ(frameSize, "352 x 240");
    EXPECT_TRUE(subtype == "YUY2" || subtype.find("raw") != std::string::npos) << subtype;
    EXPECT_EQ(rates, (std::vector<std::string>{"29.97", "25.00", "24.00", "15.00", "14.00", "12.00", "10.00", "5.00"}))
        << "30 lies above the card's fastest rate";
    EXPECT_EQ(compressor, "Motion JPEG");

    // Finishing the wizard must also select the new entry, so the current entry and the live
    // settings below belong to the template just made.
    ASSERT_NE(m_store->GetCurrentVideo(), nullptr);
    EXPECT_EQ(Narrow(m_store->GetCurrentVideo()->m_szDisplayName), "Card Motion-JPEG");
    const CCapAviSettings* settings = AviOf(*m_store);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->UsesCompressor());
    EXPECT_EQ(Narrow(settings->GetCompressorName()), "Motion JPEG");
    EXPECT_NEAR(settings->GetQuality(), 0.60, 1e-9);
    EXPECT_NEAR(settings->GetFrameRate(), 15.0, 0.01);
    EXPECT_EQ(WidthOf(settings), 352);

    // The card goes back to its own format; the capture takes the
    // template's.
    SetDeviceFormat(320, 240);
    const std::string path = Path("template.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), m_store->GetVideoSettings(), m_store->GetAudioSettings()), S_OK);
    CaptureFor(2.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_NE(file.Video(), nullptr);
    EXPECT_EQ(file.Video()->codec, "mjpeg");
    EXPECT_EQ(file.Video()->width, 352);
    EXPECT_EQ(file.Video()->height, 240);
    // 15 was picked on the page while the device offered 29.97, so this rate in the file can only
    // come from the template.
    EXPECT_NEAR(file.Video()->frameRate, 15.0, 0.01);
}

// Covers the MPEG branch of the wizard on a PAL device. Choosing the Video CD stream type has to
// settle sizes, rates, standard and audio by itself, and the captured file must agree with the
// stored settings.
TEST_F(TemplatePages, AVideoCdTemplateForAPalDeviceSetsItsEncoderWordsAndCapturesVideoCd)
{
    Open("pal", AnalogVideo_PAL_B);
    EXPECT_EQ(m_store->GetVideoStandard(), 3u);
    ASSERT_TRUE(m_store->MpegTemplatesAllowed());
    std::vector<std::string> sizes;
    std::vector<std::string> rates;
    std::string standard;
    std::string audioRate;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND) {
            HWND wizard = Active();
            HWND page = CurrentPage(wizard);
            EXPECT_TRUE(Enabled(page, CTemplateNamePage::IDC_KIND));
            // Row 1 of the kind box is MPEG. It is chosen before Next because the kind decides
            // which page follows.
            ChooseRow(page, CTemplateNamePage::IDC_KIND, 1);
            SetText(page, CTemplateNamePage::IDC_NAME, "Video CD");
            Click(wizard, ID_WIZNEXT);
        },
        [&](HWND) {
            HWND page = CurrentPage(Active());
            EXPECT_TRUE(Choose(page, CMpegTemplatePage::IDC_STREAM_TYPE, "Video CD"));
            sizes = Items(page, CMpegTemplatePage::IDC_FRAME_SIZE);
            rates = Items(page, CMpegTemplatePage::IDC_RATE);
            standard = Text(page, CMpegTemplatePage::IDC_STANDARD);
            // Video CD fixes the audio mode and the sample rate, so their controls are disabled.
            // The stored mode 1 and the 44100 Hz of the captured file are checked further down.
            EXPECT_FALSE(Enabled(page, CMpegTemplatePage::IDC_AUDIO_MODE));
            EXPECT_FALSE(Enabled(page, CMpegTemplatePage::IDC_SAMPLE_RATE));
            // Audio index 7 in stereo.
            PageObject<CMpegTemplatePage>(page)->SetAudioBitRateIndex(7);
            // Index 7 is set on the page object only to read its text, 32. The index moves to 6
            // before Finish so that the template is not made with 7.
            audioRate = Text(page, CMpegTemplatePage::IDC_AUDIO_RATE_TEXT);
            PageObject<CMpegTemplatePage>(page)->SetAudioBitRateIndex(6);
            Click(Active(), ID_WIZFINISH);
        },
    });
    EXPECT_EQ(sizes, (std::vector<std::string>{"352 x 288"})) << "a PAL device: the PAL and other sizes";
    EXPECT_EQ(rates, (std::vector<std::string>{"25.000000"}));
    EXPECT_EQ(standard, "PAL");
    EXPECT_EQ(audioRate, "32");
    ASSERT_NE(m_store->GetCurrentVideo(), nullptr);
    EXPECT_EQ(m_store->GetCurrentVideo()->m_nType, CCapTemplateEntry::kMpegType);
    // The entry carries the same 3 that the store gave as its video standard right after Open.
    EXPECT_EQ(m_store->GetCurrentVideo()->m_nMediaKind, 3u);
    CCapMpegSettings* mpeg = MpegOf(*m_store);
    ASSERT_NE(mpeg, nullptr);
    // The stored values are compared as plain numbers because the test set none of them by hand:
    // they follow from the choice of Video CD. Frame rate code 3 is 25 frames a second in MPEG
    // video, which matches the one rate the page listed.
    EXPECT_EQ(mpeg->GetStreamType(), 2);
    EXPECT_EQ(mpeg->GetWord9(), 1);
    EXPECT_EQ(mpeg->GetParams()->GetWord(8), 8);
    EXPECT_EQ(mpeg->GetBitRate(), 1149952);
    EXPECT_EQ(mpeg->GetFrameRateCode(), 3);
    EXPECT_EQ(mpeg->GetAudioMode(), 1);
    EXPECT_EQ(WidthOf(mpeg), 352);

    const std::string path = Path("videocd.mpg");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), m_store->GetVideoSettings(), m_store->GetAudioSettings()), S_OK);
    CaptureFor(2.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.Video() && file.Audio());
    EXPECT_EQ(file.Video()->codec, "mpeg1video");
    EXPECT_EQ(file.Video()->width, 352);
    EXPECT_EQ(file.Video()->height, 288);
    EXPECT_NEAR(file.Video()->frameRate, 25.0, 0.01);
    // An MPEG-1 sequence header holds the bit rate in units of 400 bits a second, rounded up.
    // 1149952 / 400 is 2874.88, so the header holds 2875, which reads back as 1150000, 48 above
    // the stored value. An exact comparison would fail.
    EXPECT_NEAR(file.Video()->bitRate, 1149952, 400);
    EXPECT_EQ(file.Audio()->sampleRate, 44100);
}

// The edit page works on the live settings, so its changes are there before Finish. Cancel
// therefore has to put the old format back, not merely close the wizard.
TEST_F(TemplatePages, CancellingAnEditGivesTheTemplateItsFormatBack)
{
    Open();
    ASSERT_TRUE(m_store->SetVideoTemplate(VideoEntry(u"Edited", kCard, 0), AviSettings(320, 240)));
    std::string caption;
    std::string shown;
    HWND editing = nullptr;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateEditButton); },
        [&](HWND) {
            HWND wizard = Active();
            // The wizard's handle is kept so that the later step can tell whether the Format
            // button opened another window. If none is in front, no OK is sent, as it would go to
            // the wizard itself.
            editing = wizard;
            caption = Text(wizard);
            // An existing template cannot change between AVI and MPEG, so the kind box is disabled
            // in an edit, while a new template on the PAL device above has it enabled.
            EXPECT_FALSE(Enabled(CurrentPage(wizard), CTemplateNamePage::IDC_KIND));
            EXPECT_EQ(Text(CurrentPage(wizard), CTemplateNamePage::IDC_NAME), "Edited");
            Click(wizard, ID_WIZNEXT);
        },
        [this](HWND) {
            // The format dialog's choice reaches the live settings.
            SetDeviceFormat(640, 480);
            Click(CurrentPage(Active()), CAviTemplatePage::IDC_FORMAT);
        },
        [&](HWND) {
            // The format dialog or sheet the button opened is closed with OK.
            if (Active() != editing)
                Click(Active(), IDOK);
        },
        [&](HWND) {
            HWND wizard = Active();
            shown = Text(CurrentPage(wizard), CAviTemplatePage::IDC_FRAME_SIZE);
            EXPECT_EQ(WidthOf(m_store->GetVideoSettings()), 640) << "the page changed the live settings";
            Click(wizard, IDCANCEL);
        },
    });
    EXPECT_EQ(caption, "Edit Video Template");
    EXPECT_EQ(shown, "640 x 480");
    // The template's own format is back (the store may have read it again).
    INT width = 0;
    INT height = 0;
    ASSERT_NE(m_store->GetVideoSettings(), nullptr);
    // The settings are asked from the store again and no earlier pointer is used, because the
    // settings object may have been replaced during the cancel.
    m_store->GetVideoSettings()->GetFrameSize(&width, &height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(320, 240));
}

// Opens each template for editing and goes straight through Next and Finish without touching a
// control. A page that wrote its defaults back on Finish would lose the compressor or the 48 kHz
// here.
TEST_F(TemplatePages, FinishingAnEditKeepsTheCompressorAndTheSampleRate)
{
    Open("", AnalogVideo_NTSC_M);
    // The settings are made on the heap and handed to the store with SetVideoTemplate; the test
    // does not delete them.
    auto* avi = AviSettings(320, 240);
    avi->SetUsesCompressor(TRUE);
    avi->SetCompressorName(u"Motion JPEG");
    avi->SetQuality(0.5);
    ASSERT_TRUE(m_store->SetVideoTemplate(VideoEntry(u"Compressed"), avi));
    auto* mpeg = new CCapMpegSettings;
    mpeg->SetAudioSampleRate(48000);
    ASSERT_TRUE(m_store->SetVideoTemplate(VideoEntry(u"MPEG at 48 kHz", kCard, 2, CCapTemplateEntry::kMpegType), mpeg));
    // The template is picked by its name in the sheet's list before Edit is clicked, because Edit
    // works on the selected one. Each pass opens the sheet anew.
    for (const char* name : {"Compressed", "MPEG at 48 kHz"}) {
        SCOPED_TRACE(name);
        RunPages({
            [name](HWND sheet) {
                EXPECT_TRUE(Choose(CurrentPage(sheet), CVideoTemplatePage::IDC_TEMPLATES, name));
                Click(CurrentPage(sheet), kTemplateEditButton);
            },
            [](HWND) { Click(Active(), ID_WIZNEXT); },
            [](HWND) { Click(Active(), ID_WIZFINISH); },
        });
    }
    // The loop leaves the second template current, so each one is selected again before its
    // settings are read. Positions 0 and 1 are the order in which the two were added.
    m_store->SelectVideo(m_store->GetVideoList().GetAt(0), false);
    ASSERT_NE(AviOf(*m_store), nullptr);
    EXPECT_EQ(Narrow(m_store->GetCurrentVideo()->m_szDisplayName), "Compressed");
    EXPECT_TRUE(AviOf(*m_store)->UsesCompressor()) << "finishing without the compression dialog keeps it";
    EXPECT_EQ(Narrow(AviOf(*m_store)->GetCompressorName()), "Motion JPEG");
    m_store->SelectVideo(m_store->GetVideoList().GetAt(1), false);
    ASSERT_NE(MpegOf(*m_store), nullptr);
    EXPECT_EQ(MpegOf(*m_store)->GetAudioSampleRate(), 48000) << "48 kHz stays 48 kHz";
}

TEST_F(TemplatePages, DeletingTheLastVideoTemplateLeavesNoneAndRestoringBringsTheFactoryOnes)
{
    // Put in place before Open, so the factory templates are there by the time the restore buttons
    // are clicked.
    InstallDefaultFile();
    Open("", AnalogVideo_NTSC_M);
    ASSERT_TRUE(m_store->SetVideoTemplate(VideoEntry(u"Only"), AviSettings(320, 240)));
    std::vector<std::string> afterDelete;
    std::vector<std::string> restored;
    std::vector<std::string> audio;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateDeleteButton); },
        [&](HWND sheet) {
            HWND page = CurrentPage(sheet);
            // With the list empty there is nothing to edit or delete, so both buttons must be
            // disabled, while Restore is still clicked from this state.
            afterDelete = Items(page, CVideoTemplatePage::IDC_TEMPLATES);
            EXPECT_FALSE(Enabled(page, kTemplateEditButton));
            EXPECT_FALSE(Enabled(page, kTemplateDeleteButton));
            Click(page, kTemplateRestoreButton);
        },
        [&](HWND sheet) {
            // The video list is read before the sheet turns to page 1, the audio page, since
            // CurrentPage gives a different window afterwards. Restore is then clicked once more
            // for the audio templates.
            restored = Items(CurrentPage(sheet), CVideoTemplatePage::IDC_TEMPLATES);
            ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        },
        [&](HWND sheet) { Click(CurrentPage(sheet), kTemplateRestoreButton); },
        [&](HWND sheet) { audio = Items(CurrentPage(sheet), CAudioTemplatePage::IDC_TEMPLATES); },
    });
    EXPECT_TRUE(afterDelete.empty());
    // The texts of message boxes are collected in m_boxes. The first one is the question before
    // the delete, and no step has to answer it.
    EXPECT_EQ(m_boxes.front(), "Delete the selected video template?");
    EXPECT_EQ(restored, (std::vector<std::string>{"Uncompressed 320 x 240", "Motion-JPEG 640 x 480", "MPEG-2 720 x 480",
                                                  "Video CD 352 x 240"}))
        << "the NTSC templates of the card";
    EXPECT_EQ(audio.size(), 4u);
}

// Makes an audio template in the dialog and then captures sound alone, so the format can be
// followed from the list rows to the wave format in the settings and on to the file.
TEST_F(TemplatePages, AnAudioTemplateOf22kHz8BitMonoMakesTheNextSoundCaptureSo)
{
    Open();
    std::string caption;
    RunPages({
        [](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [&](HWND) {
            HWND dialog = Active();
            caption = Text(dialog);
            EXPECT_EQ(Chosen(dialog, CAudioTemplateDlg::IDC_RATE), "44,100 Hz");
            // OK is pressed before a name has been typed. The next step looks for the same
            // controls in the active window, so the dialog must still be up after this.
            Click(dialog, IDOK);
        },
        [](HWND) {
            HWND dialog = Active();
            SetText(dialog, CAudioTemplateDlg::IDC_NAME, "Radio");
            // Rows are chosen by position: row 1 is 22,050 Hz, row 0 of the bits is 8 and row 0 of
            // the channels is mono, as the wave format below confirms.
            ChooseRow(dialog, CAudioTemplateDlg::IDC_RATE, 1);
            ChooseRow(dialog, CAudioTemplateDlg::IDC_BITS, 0);
            ChooseRow(dialog, CAudioTemplateDlg::IDC_CHANNELS, 0);
            Click(dialog, IDOK);
        },
        [](HWND sheet) { EXPECT_EQ(Chosen(CurrentPage(sheet), CAudioTemplatePage::IDC_TEMPLATES), "Radio"); },
    });
    EXPECT_EQ(caption, "New Audio Template");
    ASSERT_NE(m_store->GetAudioSettings(), nullptr);
    const WAVEFORMATEX* wave = m_store->GetAudioSettings()->GetWaveFormat();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->nSamplesPerSec, 22050u);
    // The block align covers bits and channels in one check: 1 channel x 8 bits / 8 = 1 byte,
    // where 16-bit mono or 8-bit stereo would give 2.
    EXPECT_EQ(wave->nBlockAlign, 1);

    // Turning video off takes effect with the SelectDevice that follows, so both calls come before
    // the file is set up. Without video the capture writes a plain wave file.
    ASSERT_EQ(m_capture->SetVideoState(0), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    const std::string path = Path("radio.wav");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), m_store->GetVideoSettings(), m_store->GetAudioSettings()), S_OK);
    CaptureFor(1.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "wav");
    ASSERT_NE(file.Audio(), nullptr);
    // PCM of 8 bits in a wave file is unsigned, hence pcm_u8.
    EXPECT_EQ(file.Audio()->codec, "pcm_u8");
    EXPECT_EQ(file.Audio()->sampleRate, 22050);
    EXPECT_EQ(file.Audio()->channels, 1);
}

TEST_F(TemplatePages, TheNamePageRefusesAnEmptyNameAndCutsALongOne)
{
    Open();
    // Starts at -1 so that a step that never ran is told apart from a wizard that moved on, which
    // gives 0.
    int stayed = -1;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [&](HWND) {
            HWND wizard = Active();
            HWND page = CurrentPage(wizard);
            Click(wizard, ID_WIZNEXT);
            // The page's window is compared before and after Next. The same handle means that the
            // wizard refused the empty name and stayed.
            stayed = CurrentPage(wizard) == page ? 1 : 0;
            // The refusal must leave the wizard usable, with Cancel still enabled.
            EXPECT_TRUE(Enabled(wizard, IDCANCEL));
            SetText(page, CTemplateNamePage::IDC_NAME, std::string(200, 'n'));
            Click(wizard, ID_WIZNEXT);
        },
        [](HWND) { Click(Active(), ID_WIZFINISH); },
    });
    EXPECT_EQ(stayed, 1);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.front(), "Please give the template a name.");
    ASSERT_NE(m_store->GetCurrentVideo(), nullptr);
    // 200 letters were typed and 63 are kept. The long name is cut without a refusal, so the
    // wizard goes on and the template is made.
    EXPECT_EQ(Narrow(m_store->GetCurrentVideo()->m_szDisplayName), std::string(63, 'n'));
}

TEST_F(TemplatePages, TheMpegPageRefusesToFinishWithoutASizeAndOffersItsStreamTypesBySize)
{
    // A device of small sizes only: no MPEG-2 class.
    Open("", AnalogVideo_NTSC_M, 0x60000);
    std::vector<std::string> types;
    bool stayed = false;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND) {
            HWND page = CurrentPage(Active());
            ChooseRow(page, CTemplateNamePage::IDC_KIND, 1);
            SetText(page, CTemplateNamePage::IDC_NAME, "Small");
            Click(Active(), ID_WIZNEXT);
        },
        [&](HWND) {
            HWND wizard = Active();
            HWND page = CurrentPage(wizard);
            types = Items(page, CMpegTemplatePage::IDC_STREAM_TYPE);
            ::SendDlgItemMessageA(page, CMpegTemplatePage::IDC_FRAME_SIZE, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            // The size box was just set to -1, which clears its selection, so Finish has no size
            // to store and the page must stay. Cancel then closes the wizard, as Finish did not.
            Click(wizard, ID_WIZFINISH);
            stayed = CurrentPage(wizard) == page;
            Click(wizard, IDCANCEL);
        },
    });
    EXPECT_EQ(types, (std::vector<std::string>{"MPEG-1", "Video CD"}));
    EXPECT_TRUE(stayed);
    // Neither the refused Finish nor the Cancel after it may leave a half-made template in the
    // list.
    EXPECT_EQ(m_store->GetVideoList().GetCount(), 0);
}

// The device is opened with standard 0 and every size, so only the stream type can narrow the
// list. Both Video CD sizes remain, where the PAL device above was offered 352 x 288 alone.
TEST_F(TemplatePages, VideoCdOffersOnlyItsTwoSizesOnADeviceOfEverySize)
{
    Open("", 0, kEverySize);
    std::vector<std::string> sizes;
    RunPages({
        [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
        [](HWND) {
            HWND page = CurrentPage(Active());
            ChooseRow(page, CTemplateNamePage::IDC_KIND, 1);
            SetText(page, CTemplateNamePage::IDC_NAME, "Any");
            Click(Active(), ID_WIZNEXT);
        },
        [&](HWND) {
            HWND page = CurrentPage(Active());
            EXPECT_TRUE(Choose(page, CMpegTemplatePage::IDC_STREAM_TYPE, "Video CD"));
            sizes = Items(page, CMpegTemplatePage::IDC_FRAME_SIZE);
            Click(Active(), IDCANCEL);
        },
    });
    EXPECT_EQ(sizes, (std::vector<std::string>{"352 x 240", "352 x 288"}));
}

// One pass of the rate test. The text on the page and the stored number are kept apart because the
// separator changes only the text: "29,97" must still store 29.97. The cases with separator 0
// expect a decimal point.
struct RateChoiceCase {
    const char* what;
    long standard;
    char separator;
    const char* shown;
    double stored;
};

TEST_F(TemplatePages, TheAviPageShowsTheDevicesRateByTheStandardAndTheLocale)
{
    const RateChoiceCase cases[] = {
        {"NTSC", AnalogVideo_NTSC_M, 0, "29.97", 29.97},
        {"a PAL class on a 29.97 device", AnalogVideo_PAL_B, 0, "25.00", 25.0},
        {"a comma locale", AnalogVideo_NTSC_M, ',', "29,97", 29.97},
    };
    for (const RateChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetWizardDecimalSeparator(c.separator);
        // Both objects are dropped before the template file is removed, and Open then makes them
        // anew. Each pass so begins without the "Rate" template of the pass before.
        m_capture.reset();
        m_store.reset();
        fs::remove(m_folder.File("CapTemplate.tpl"));
        Open("", c.standard);
        std::string shown;
        RunPages({
            [](HWND sheet) { Click(CurrentPage(sheet), kTemplateNewButton); },
            [](HWND) {
                SetText(CurrentPage(Active()), CTemplateNamePage::IDC_NAME, "Rate");
                Click(Active(), ID_WIZNEXT);
            },
            [&](HWND) {
                shown = Chosen(CurrentPage(Active()), CAviTemplatePage::IDC_RATE);
                Click(Active(), ID_WIZFINISH);
            },
        });
        EXPECT_EQ(shown, c.shown);
        ASSERT_NE(AviOf(*m_store), nullptr);
        // Finish has to read the shown text back with the same separator. Reading "29,97" only up
        // to the comma would give 29, which is 0.97 off and far outside the tolerance.
        EXPECT_NEAR(AviOf(*m_store)->GetFrameRate(), c.stored, 0.001);
    }
}

// A compressor table of the tests' own: Motion JPEG, which takes a
// quality and key frames, and one on the same encoder that takes key
// frames only.
const vfw::CompressorRow kTestCompressors[] = {
    {mmioFOURCC('M', 'J', 'P', 'G'), u"MJPEG", u"Motion JPEG", "mjpeg", VIDCF_QUALITY | VIDCF_CRUNCH,
     vfw::kDepth16 | vfw::kDepth24 | vfw::kDepth32, 24, vfw::SizeRule::Even, 1, 8500},
    {mmioFOURCC('K', 'F', 'R', 'M'), u"KeyFrames", u"Key frames only", "mjpeg", 0,
     vfw::kDepth16 | vfw::kDepth24 | vfw::kDepth32, 24, vfw::SizeRule::Even, 1, 8500},
};

// The state expected of the controls once the compressor is chosen: the quality bar and its text
// go together, and so do the two key frame controls.
struct CompressorControlsCase {
    const char* compressor;
    bool quality;
    bool keyFrames;
};

TEST_F(TemplatePages, TheQualityBarFollowsQualityAndTheKeyFrameControlsFollowKeyFrames)
{
    // The table is swapped in the constructor and put back in the destructor, so an ASSERT that
    // leaves the test early restores it too. Declared first, it is destroyed last, after the
    // options and the dialog that are used with it.
    struct TableOfTheTests {
        TableOfTheTests() { vfw::OverrideCompressors(kTestCompressors); }
        ~TableOfTheTests() { vfw::RestoreCompressors(); }
    } table;
    Open();
    QORVidCapOptions* made = nullptr;
    ASSERT_EQ(m_capture->CreateVideoOptions(&made), S_OK);
    // CreateVideoOptions hands out a raw pointer that the test has to delete. The owner is
    // declared before the dialog, which therefore never outlives its options.
    std::unique_ptr<QORVidCapOptions> options(made);
    // The quality column follows VIDCF_QUALITY in the rows above: "Key frames only" has flags of 0
    // and so no quality bar, yet its key frame controls are on. All cases run in one dialog, so
    // the controls must also switch off again after Motion JPEG.
    const CompressorControlsCase cases[] = {
        {"Motion JPEG", true, true},
        {"Key frames only", false, true},
        {"No compression", false, false},
    };
    std::vector<std::string> listed;
    CCompressionDlg dialog(m_capture.get(), options.get(), nullptr);
    std::vector<std::function<void()>> steps;
    for (const CompressorControlsCase& c : cases)
        steps.push_back([c, &listed] {
            SCOPED_TRACE(c.compressor);
            HWND window = Active();
            listed = Items(window, CCompressionDlg::IDC_COMPRESSORS);
            EXPECT_TRUE(Choose(window, CCompressionDlg::IDC_COMPRESSORS, c.compressor));
            EXPECT_EQ(Enabled(window, CCompressionDlg::IDC_QUALITY), c.quality);
            // The quality text is hidden and not merely disabled, so it is tested with Visible
            // while the controls are tested with Enabled.
            EXPECT_EQ(Visible(window, CCompressionDlg::IDC_QUALITY_TEXT), c.quality);
            EXPECT_EQ(Enabled(window, CCompressionDlg::IDC_KEY_FRAMES), c.keyFrames);
            EXPECT_EQ(Enabled(window, CCompressionDlg::IDC_KEY_FRAME_RATE), c.keyFrames);
        });
    // DoModal returns only when the dialog closes, so the last step has to cancel it.
    steps.push_back([] { Click(Active(), IDCANCEL); });
    RunWith(std::move(steps), [&] { return dialog.DoModal(); });
    // The uncompressed choice comes first and the table's rows follow in their own order.
    EXPECT_EQ(listed, (std::vector<std::string>{"No compression", "Motion JPEG", "Key frames only"}));
}

TEST_F(TemplatePages, AnUncompressedRgbCaptureOffersFullFrames)
{
    Open();
    // With an RGB format from the device the first row reads "Full frames (uncompressed)", where
    // the other tests see "No compression".
    SetDeviceFormat(320, 240, true);
    QORVidCapOptions* made = nullptr;
    ASSERT_EQ(m_capture->CreateVideoOptions(&made), S_OK);
    std::unique_ptr<QORVidCapOptions> options(made);
    CCompressionDlg dialog(m_capture.get(), options.get(), nullptr);
    std::string first;
    RunWith({[&] {
                 first = Items(Active(), CCompressionDlg::IDC_COMPRESSORS).front();
                 Click(Active(), IDCANCEL);
             }},
            [&] { return dialog.DoModal(); });
    EXPECT_EQ(first, "Full frames (uncompressed)");
    // The member is read after the window is gone; it still names the first row, as the test chose
    // no other before cancelling.
    EXPECT_EQ(dialog.m_nSelected, 0);
}

TEST_F(TemplatePages, TheStoreFollowsTheDevicesTheCaptureManagerSelects)
{
    Open();
    ASSERT_NE(m_store->GetVideoDevice(), nullptr);
    // Wrapped in a string so that the characters are compared and not the addresses.
    EXPECT_EQ(std::u16string(m_store->GetVideoDevice()), kCard);
    EXPECT_EQ(std::u16string(m_store->GetAudioDevice()), u"Kestrelon Simulated Audio Input");
    EXPECT_EQ(m_store->GetFlags(), CCapTemplate::kVideoInUse | CCapTemplate::kNonDVVideo | CCapTemplate::kAudioInUse |
                                       CCapTemplate::kAudioDevice)
        << "no MPEG templates without the device's capture formats";
    EXPECT_EQ(m_store->GetVideoStandard(), 0u);

    // A template of the card: its format goes to the device with every
    // selection and every reload.
    SetDeviceFormat(352, 240);
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_TRUE(SUCCEEDED(m_capture->GetVideoFormat(&format)));
    auto* settings = new CCapAviSettings;
    settings->SetMediaType(*format);
    // The format from GetVideoFormat belongs to the caller and is freed here, after SetMediaType
    // has read it.
    DeleteMediaType(format);
    ASSERT_TRUE(m_store->SetVideoTemplate(VideoEntry(u"Small", kCard, 0), settings));
    auto deviceWidth = [this] {
        // The size starts at zero, so a call that writes nothing cannot pass for the expected 352.
        int size[2] = {0, 0};
        m_capture->GetVideoFrameSize(size);
        return size[0];
    };
    // The device is moved away from the template's size on purpose. The 352 seen after
    // SelectDevice can then only have been set from the template, and the same is done again
    // before the reload.
    SetDeviceFormat(320, 240);
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    EXPECT_EQ(deviceWidth(), 352);
    SetDeviceFormat(320, 240);
    ASSERT_TRUE(SUCCEEDED(m_capture->ReloadVideoDevice()));
    EXPECT_EQ(deviceWidth(), 352);

    // Video and audio are turned off one at a time, each followed by SelectDevice. After the first
    // the store must have dropped the video device and its settings but still have the audio
    // device.
    ASSERT_EQ(m_capture->SetVideoState(0), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    EXPECT_FALSE(m_store->HasVideoDevice());
    EXPECT_EQ(m_store->GetVideoSettings(), nullptr);
    EXPECT_TRUE(m_store->HasAudioDevice());
    ASSERT_EQ(m_capture->SetAudioState(0), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    EXPECT_FALSE(m_store->HasAudioDevice());
}

} // namespace
