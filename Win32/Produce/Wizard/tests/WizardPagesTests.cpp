// The settings pages and the output page of the produce wizard, each
// reached as a user reaches it (New and a type, or a template and Next),
// with their tables of cases and the input they refuse.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Win32/Produce/Wizard/ProductionInfoDlg.h"
#include "Win32/Produce/Wizard/tests/WizardTestSupport.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/NumericEdit.h"
#include "Win32/Toolkit/SliderCtrl.h"

using namespace wizard_test;

namespace {

// Positions of the settings pages in the sheet, as GetActiveIndex reports them. The type row of a
// new template leads to one of them: rows 0 and 1 to the video page, 2 to MPEG, 3 to DV and 4 to
// RealVideo.
constexpr int kVideoPage = 2;
constexpr int kDvPage = 3;
constexpr int kMpegPage = 4;
constexpr int kRealVideoPage = 5;

// Joins two step lists in running order. NewTemplate contributes two steps, so the first lambda a
// test adds is the third to run and finds the settings page already open. Both lists are taken by
// value, and the joined one is built in the first copy.
std::vector<SheetStep> Then(std::vector<SheetStep> first, std::vector<SheetStep> more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

class WizardPages : public WizardTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the templates are installed; TearDown goes the other
        // way and calls the base last.
        WizardTest::SetUp();
        InstallTemplates();
    }
    void TearDown() override
    {
        // Two tests set a comma as the decimal separator. GoogleTest calls TearDown even when an
        // ASSERT ended the body early, so resetting it here keeps the comma out of the tests that
        // follow.
        SetWizardDecimalSeparator(0);
        WizardTest::TearDown();
    }
    // These two carry values from one step of the MPEG test to the next: noted just before the
    // refused Finish, compared once the sheet has handled it.
    INT m_format = -1;
    int m_templates = 0;
    // Gives the latest box. With none shown it gives an empty string, so a comparison fails
    // instead of reading the back of an empty list.
    std::string RangeMessage() const { return m_boxes.empty() ? "" : m_boxes.back(); }

    // Steps that start a new template of the name page's type row and go
    // on to its settings page.
    static std::vector<SheetStep> NewTemplate(int typeRow, const char* name)
    {
        // The second step keeps name as a bare pointer and runs later, inside RunSheet, so the
        // text must outlive the run; the tests pass string literals.
        return {
            [](CProduceWizSheet& s) { Click(s, CProduceTemplatePage::IDC_NEW); },
            [typeRow, name](CProduceWizSheet& s) {
                // The type has to be chosen before Next is pressed, because it decides which
                // settings page Next opens.
                ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, typeRow);
                SetText(s, CProduceTemplateNamePage::IDC_NAME, name);
                Press(s, ID_WIZNEXT);
            },
        };
    }
    // Whether the focus is on control `id` of the page or inside it.
    static bool Focused(CProduceWizSheet& s, int id)
    {
        HWND control = ::GetDlgItem(PageOf(s), id);
        HWND focus = ::GetFocus();
        // A combo box gives the focus to its edit child, whose parent is the control, so both
        // windows count. The null test comes first because a missing control and an absent focus
        // are both null and would otherwise compare equal.
        return focus && (focus == control || ::GetParent(focus) == control);
    }
};

TEST_F(WizardPages, UncompressedAviDisablesEveryCompressorControl)
{
    RunSheet(Then(NewTemplate(0, "Raw"), {
        [](CProduceWizSheet& s) {
            // ASSERT_EQ returns from this lambda alone, not from the test body; it keeps the
            // checks below from running against another page.
            ASSERT_EQ(s.GetActiveIndex(), kVideoPage);
            for (int id : {CProduceVideoPage::IDC_COMPRESSOR, CProduceVideoPage::IDC_KEY_FRAMES,
                           CProduceVideoPage::IDC_KEY_EVERY, CProduceVideoPage::IDC_LIMIT,
                           CProduceVideoPage::IDC_DATA_RATE, CProduceVideoPage::IDC_CONFIGURE})
                EXPECT_FALSE(Enabled(PageOf(s), id)) << id;
            EXPECT_FALSE(Visible(PageOf(s), CProduceVideoPage::IDC_QUALITY_TEXT));
            // The three-digit cap is expected on the field even while it is disabled.
            EXPECT_EQ(::SendDlgItemMessageA(PageOf(s), CProduceVideoPage::IDC_KEY_EVERY, EM_GETLIMITTEXT, 0, 0), 3);
            // Cancel on a settings page goes back to the template page and leaves the sheet open,
            // which is why the next step has to press Cancel again to end the run.
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            EXPECT_TRUE(s.GetTemplateName().IsEmpty()) << "the video page's Cancel forgets the name";
            Press(s, IDCANCEL);
        },
    }));
}

TEST_F(WizardPages, TheCompressorDecidesKeyFramesAndSizes)
{
    RunSheet(Then(NewTemplate(1, "Compressed"), {
        [](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kVideoPage);
            // Motion-JPEG compresses every frame alone: no key frames.
            ASSERT_TRUE(ChooseText(s, CProduceVideoPage::IDC_COMPRESSOR, "Motion JPEG"));
            EXPECT_FALSE(Enabled(PageOf(s), CProduceVideoPage::IDC_KEY_FRAMES));
            EXPECT_EQ(::IsDlgButtonChecked(PageOf(s), CProduceVideoPage::IDC_KEY_FRAMES), 0u);
            EXPECT_EQ(Count(s, CProduceVideoPage::IDC_FRAME_SIZE), 5);
            // A DV compressor takes the two DV sizes only.
            HWND list = ::GetDlgItem(PageOf(s), CProduceVideoPage::IDC_COMPRESSOR);
            // The row is added by hand, so the test does not depend on a DV compressor being
            // installed. CB_ADDSTRING returns the index of the new row, which also holds if the
            // list sorts its entries, and the item data then marks that row with the code dvsd.
            const LRESULT row = ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("DV"));
            ::SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(row), mmioFOURCC('d', 'v', 's', 'd'));
            ChooseRow(s, CProduceVideoPage::IDC_COMPRESSOR, static_cast<int>(row));
            // The sizes are gathered and compared as one list, so an extra row, a missing one or a
            // changed order fails alike.
            std::vector<std::string> sizes;
            for (int i = 0; i < Count(s, CProduceVideoPage::IDC_FRAME_SIZE); ++i) {
                char text[40] = {};
                ::SendDlgItemMessageA(PageOf(s), CProduceVideoPage::IDC_FRAME_SIZE, CB_GETLBTEXT, i,
                                      reinterpret_cast<LPARAM>(text));
                sizes.push_back(text);
            }
            EXPECT_EQ(sizes, (std::vector<std::string>{"720 x 480", "720 x 576"}));
            EXPECT_FALSE(Enabled(PageOf(s), CProduceVideoPage::IDC_CONFIGURE));
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    }));
}

TEST_F(WizardPages, EachSoundRowNamesTheSoundItWrites)
{
    // Row 0 keeps the clips' own sound, row 1 writes none, and every other
    // row names the rate, sample size and channels of the PCM it writes.
    RunSheet(Then(NewTemplate(1, "Sound"), {
        [](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kVideoPage);
            // Leaves the step when the count differs, before the loop asks for rows a shorter list
            // does not have.
            ASSERT_EQ(Count(s, CProduceVideoPage::IDC_AUDIO), 14);
            for (int row = 0; row < 14; ++row) {
                char text[80] = {};
                ::SendDlgItemMessageA(PageOf(s), CProduceVideoPage::IDC_AUDIO, CB_GETLBTEXT, row,
                                      reinterpret_cast<LPARAM>(text));
                CProductionSettings settings;
                settings.SetOutputType(CProductionSettings::kAvi);
                // The combo row doubles as the PCM format index, so the page's list and the
                // settings' formats must keep the same order. A row inserted in one of them alone
                // shifts the texts against the formats and fails here.
                settings.GetParams().m_nPcmFormatIndex = row;
                WAVEFORMATEX format{};
                INT ok = 0;
                settings.GetAudioFormat(&format, &ok);
                std::string wanted;
                if (row == 0) {
                    // rfind with position 0 matches at the very start or not at all, so this asks
                    // whether the text begins with PCM. Row 0 names no fixed format to compare
                    // with, hence the continue.
                    EXPECT_EQ(std::string(text).rfind("PCM", 0), std::string::npos) << text;
                    continue;
                }
                // Zero channels is how the settings report that no sound is written.
                if (format.nChannels == 0) {
                    wanted = "No sound";
                } else {
                    char named[80];
                    // A 22050 Hz, 16-bit, one-channel format gives "PCM 22 kHz, 16-bit mono". The
                    // rates are spelled out case by case because the page shows 11 and 22, not
                    // 11.025 and 22.05.
                    std::snprintf(named, sizeof named, "PCM %s kHz, %d-bit %s",
                                  format.nSamplesPerSec == 11025   ? "11"
                                  : format.nSamplesPerSec == 22050 ? "22"
                                                                   : "44.1",
                                  format.wBitsPerSample, format.nChannels == 1 ? "mono" : "stereo");
                    wanted = named;
                }
                EXPECT_EQ(std::string(text), wanted) << "row " << row;
            }
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    }));
}

TEST_F(WizardPages, TypedFrameRatesAreReadInTheUsersLocaleAndCheckedOnFinish)
{
    // Set before the sheet runs, so the pages read and write numbers with a comma whatever the
    // locale of the machine is.
    SetWizardDecimalSeparator(',');
    CString range;
    int templates = 0;
    RunSheet(Then(NewTemplate(1, "Typed"), {
        [&](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kVideoPage);
            ChooseText(s, CProduceVideoPage::IDC_COMPRESSOR, "Motion JPEG");
            struct Case {
                const char* typed;
                const char* shown;
            };
            CString ntsc;
            ntsc.LoadString(20020);
            // A null shown marks the rate that gets string 20020 as a suffix: 29,97 becomes 29,97,
            // a space and that string, while 7,5 is padded to two decimals and a trailing space.
            // 7,5 stands last because the frame time checked after the loop is the one it leaves.
            for (const Case& c : {Case{"29,97", nullptr}, Case{"7,5", "7,50 "}}) {
                // Setting the text moves no focus, so the notification that makes the page read
                // and reformat the rate is sent by hand.
                SetText(s, CProduceVideoPage::IDC_RATE, c.typed);
                ::SendMessageA(PageOf(s), WM_COMMAND, MAKEWPARAM(CProduceVideoPage::IDC_RATE, CBN_KILLFOCUS),
                               reinterpret_cast<LPARAM>(::GetDlgItem(PageOf(s), CProduceVideoPage::IDC_RATE)));
                const std::string shown = c.shown ? c.shown : "29,97 " + std::string(ntsc);
                EXPECT_EQ(std::string(TextOf(s, CProduceVideoPage::IDC_RATE)), shown) << c.typed;
            }
            // One second over 7.5 frames is 133333.3 microseconds, kept as a whole number.
            EXPECT_EQ(m_settings.GetParams().m_nFrameMicroseconds, 133333);
        },
        [&](CProduceWizSheet& s) {
            // Not a number, zero, and a rate above the accepted range. Each refusal must raise
            // exactly one box, keep the page and put the focus on the rate; the count is taken
            // anew for each value because m_boxes keeps growing.
            for (const char* typed : {"abc", "0", "61"}) {
                const size_t boxes = m_boxes.size();
                SetText(s, CProduceVideoPage::IDC_RATE, typed);
                Press(s, ID_WIZFINISH);
                EXPECT_EQ(m_boxes.size(), boxes + 1) << typed;
                EXPECT_EQ(s.GetActiveIndex(), kVideoPage) << typed;
                EXPECT_TRUE(Focused(s, CProduceVideoPage::IDC_RATE)) << typed;
            }
            // A data rate above the limit, with the limit on.
            SetText(s, CProduceVideoPage::IDC_RATE, "25");
            ::CheckDlgButton(PageOf(s), CProduceVideoPage::IDC_LIMIT, BST_CHECKED);
            ::EnableWindow(::GetDlgItem(PageOf(s), CProduceVideoPage::IDC_DATA_RATE), TRUE);
            // CheckDlgButton sets the mark without sending BN_CLICKED, so the field is enabled by
            // hand above. 25 frames a second is a valid rate, which leaves the data rate as the
            // reason for the box with string 61385.
            SetText(s, CProduceVideoPage::IDC_DATA_RATE, "4000001");
            Press(s, ID_WIZFINISH);
            range.LoadString(61385);
            EXPECT_EQ(RangeMessage(), std::string(range));
            EXPECT_EQ(s.GetActiveIndex(), kVideoPage);
            SetText(s, CProduceVideoPage::IDC_DATA_RATE, "4000");
            // Counted right before the accepted Finish, so the growth by one seen in the next step
            // belongs to this press.
            templates = static_cast<int>(s.m_pTemplate->GetList(1).GetCount());
            Press(s, ID_WIZFINISH);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            EXPECT_EQ(static_cast<int>(s.m_pTemplate->GetList(1).GetCount()), templates + 1);
            // 1000000 / 25 = 40000 microseconds a frame.
            EXPECT_EQ(m_settings.GetParams().m_nFrameMicroseconds, 40000);
            // The field is typed in thousands of bits, each 1000 / 8 = 125 bytes, so 4000 is
            // stored as 500000 bytes a second.
            EXPECT_EQ(m_settings.GetParams().m_Compress.dwBytesPerSecond, 4000u * 125u);
            Press(s, IDCANCEL);
        },
    }));
}

TEST_F(WizardPages, TheNumericFieldsFilterWhatIsTyped)
{
    SetWizardDecimalSeparator(',');
    RunSheet(Then(NewTemplate(1, "Typed"), {
        [](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kVideoPage);
            ChooseText(s, CProduceVideoPage::IDC_COMPRESSOR, "Motion JPEG");
            ::CheckDlgButton(PageOf(s), CProduceVideoPage::IDC_LIMIT, BST_CHECKED);
            Click(s, CProduceVideoPage::IDC_LIMIT);
            // The edit children ask their combo boxes for colours as they
            // paint, which is when the fields take them over.
            ::RedrawWindow(PageOf(s), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        },
        [](CProduceWizSheet& s) {
            struct Case {
                int id;
                const char* typed;
                const char* kept;
            };
            // 29,9,.7-a loses its second comma, the point, the minus and the letter, which leaves
            // 29,97. The data rate keeps digits alone, so 4,0.0 leaves 400.
            for (const Case& c : {Case{CProduceVideoPage::IDC_RATE, "29,9,.7-a", "29,97"},
                                  Case{CProduceVideoPage::IDC_DATA_RATE, "4,0.0", "400"}}) {
                // The child of a combo box with a text field is its edit window, the one that
                // receives the keystrokes.
                HWND edit = ::GetWindow(::GetDlgItem(PageOf(s), c.id), GW_CHILD);
                ASSERT_NE(edit, nullptr);
                // FromHandlePermanent finds a CWnd that is attached to the window and, unlike
                // FromHandle, makes no temporary one, so a non-null result proves the takeover.
                EXPECT_NE(CWnd::FromHandlePermanent(edit), nullptr) << "the field took its edit over";
                ::SetWindowTextA(edit, "");
                // Each character is sent as its own WM_CHAR, since setting the whole text at once
                // would bypass a filter on keystrokes. The unsigned cast keeps a character above
                // 127 from being sign-extended into the WPARAM.
                for (const char* ch = c.typed; *ch; ++ch)
                    ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*ch), 1);
                char text[32] = {};
                ::GetWindowTextA(edit, text, sizeof text);
                EXPECT_STREQ(text, c.kept) << c.typed;
            }
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    }));
}

TEST_F(WizardPages, TheMpegVariantsOfferTheirSizesRatesAndRules)
{
    RunSheet(Then(NewTemplate(2, "MPEG"), {
        [&](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kMpegPage);
            CProduceAdvancedPage& page = s.m_mpegPage;
            EXPECT_EQ(Count(s, CProduceAdvancedPage::IDC_VARIANT), 3) << "a wide size is offered";
            CString videoCd;
            videoCd.LoadString(61371);
            ASSERT_TRUE(ChooseText(s, CProduceAdvancedPage::IDC_VARIANT, videoCd));
            EXPECT_EQ(Count(s, CProduceAdvancedPage::IDC_FRAME_SIZE), 2);
            // Choosing this variant settles the bit rate, audio mode, sample rate and audio rate
            // together. Audio mode and sample rate are then disabled, so the user cannot move them
            // off the rows checked here.
            EXPECT_EQ(m_settings.GetMpegBitRate(), 1149952);
            EXPECT_EQ(page.m_nAudioModeRow, 1);
            EXPECT_EQ(page.m_nSampleRateRow, 0);
            EXPECT_EQ(page.GetAudioRateIndex(), 6);
            EXPECT_FALSE(Enabled(PageOf(s), CProduceAdvancedPage::IDC_AUDIO_MODE));
            EXPECT_FALSE(Enabled(PageOf(s), CProduceAdvancedPage::IDC_SAMPLE_RATE));

            CString mpeg2;
            mpeg2.LoadString(61369);
            ASSERT_TRUE(ChooseText(s, CProduceAdvancedPage::IDC_VARIANT, mpeg2));
            // A DVD stream's sound is written at 48 kHz, and the page says so.
            EXPECT_EQ(page.m_nSampleRateRow, 1);
            // The stored row and the selection in the list are checked separately, because one can
            // change without the other.
            EXPECT_EQ(::SendDlgItemMessageA(PageOf(s), CProduceAdvancedPage::IDC_SAMPLE_RATE, CB_GETCURSEL, 0, 0), 1);
            ASSERT_TRUE(ChooseText(s, CProduceAdvancedPage::IDC_FRAME_SIZE, "640 x 480"));
            // The size decides the rates: 640 x 480 offers five and shows 30.00, while 720 x 480
            // leaves a single one, 29.97. The entry 23.98 is 23.976 rounded to two decimals.
            EXPECT_EQ(Count(s, CProduceAdvancedPage::IDC_RATE), 5);
            EXPECT_EQ(std::string(TextOf(s, CProduceAdvancedPage::IDC_RATE)), "30.00");
            EXPECT_TRUE(ChooseText(s, CProduceAdvancedPage::IDC_RATE, "23.98")) << "24000/1001 frames a second";
            ASSERT_TRUE(ChooseText(s, CProduceAdvancedPage::IDC_FRAME_SIZE, "720 x 480"));
            EXPECT_EQ(Count(s, CProduceAdvancedPage::IDC_RATE), 1);
            EXPECT_EQ(std::string(TextOf(s, CProduceAdvancedPage::IDC_RATE)), "29.97");

            ASSERT_NE(page.m_pDataRateSlider, nullptr);
            // SetPos moves the thumb without telling the parent; the WM_HSCROLL that follows makes
            // the page take over the new position.
            page.m_pDataRateSlider->SetPos(200);
            ::SendMessageA(PageOf(s), WM_HSCROLL, SB_ENDSCROLL, 0);
            EXPECT_EQ(page.GetDataRate(), 10240000);
            // The text counts kilobytes of 1024 bytes: 10240000 bits are 1280000 bytes, and
            // 1280000 / 1024 = 1250.
            EXPECT_EQ(std::string(TextOf(s, CProduceAdvancedPage::IDC_DATA_RATE_TEXT)), "1250");

            // Without a size row Finish writes nothing and stays.
            m_format = m_settings.GetMpegFormat();
            m_templates = static_cast<int>(s.m_pTemplate->GetList(2).GetCount());
            ::SendDlgItemMessageA(PageOf(s), CProduceAdvancedPage::IDC_FRAME_SIZE, CB_SETCURSEL,
                                  static_cast<WPARAM>(-1), 0);
            Press(s, ID_WIZFINISH);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kMpegPage);
            EXPECT_TRUE(Focused(s, CProduceAdvancedPage::IDC_FRAME_SIZE));
            EXPECT_EQ(m_settings.GetMpegFormat(), m_format);
            EXPECT_EQ(static_cast<int>(s.m_pTemplate->GetList(2).GetCount()), m_templates);
            CProduceAdvancedPage& page = s.m_mpegPage;
            // Narrowing the page's own limit and refilling the list reproduces the case without a
            // wide size while the sheet stays open; the list goes from three variants to two.
            page.m_nMaxWidth = 352;
            page.FillVariantList();
            EXPECT_EQ(Count(s, CProduceAdvancedPage::IDC_VARIANT), 2) << "no MPEG-2 class without a wide size";
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    }));
}

TEST_F(WizardPages, TheDvPageShowsTheRulesNtscButtonAndWritesItsFrameTime)
{
    RunSheet(Then(NewTemplate(3, "DV"), {
        [&](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kDvPage);
            // Just one of the two NTSC buttons may be visible, and Finish below is pressed with
            // that one selected.
            EXPECT_TRUE(Visible(PageOf(s), CProduceDVPage::IDC_NTSC_NEW));
            EXPECT_FALSE(Visible(PageOf(s), CProduceDVPage::IDC_NTSC_OLD));
            ::CheckRadioButton(PageOf(s), CProduceDVPage::IDC_NTSC_OLD, CProduceDVPage::IDC_PAL,
                               CProduceDVPage::IDC_NTSC_NEW);
            Press(s, ID_WIZFINISH);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            // An NTSC frame lasts 1001/30000 of a second, 33366.67 microseconds. The fraction is
            // cut, not rounded, hence 33366 and not 33367.
            EXPECT_EQ(m_settings.GetParams().m_nFrameMicroseconds, 33366);
            EXPECT_EQ(m_settings.GetParams().m_nHeight, 480);
            EXPECT_EQ(m_settings.GetOutputType(), CProductionSettings::kDv);
            Press(s, IDCANCEL);
        },
    }));
}

TEST_F(WizardPages, BackOnTheRealVideoPageSavesTheTemplate)
{
    int templates = 0;
    RunSheet(Then(NewTemplate(4, "Real"), {
        [&](CProduceWizSheet& s) {
            ASSERT_EQ(s.GetActiveIndex(), kRealVideoPage);
            // Counted before Back, which on this page stores the template, so the next step can
            // expect one more.
            templates = static_cast<int>(s.m_pTemplate->GetList(4).GetCount());
            ChooseRow(s, CProduceRealVideoPage::IDC_AUDIENCE, kRealAudienceFirstTwo);
            Press(s, ID_WIZBACK);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kNamePageIndex);
            EXPECT_EQ(static_cast<int>(s.m_pTemplate->GetList(4).GetCount()), templates + 1);
            // Despite its name the array holds the audience flags here: the chosen row sets
            // entries 0 and 1 and leaves the next four at zero. The vector copies six entries, so
            // the array must keep at least that many.
            const INT* flags = m_settings.GetParams().m_nAudioOptions;
            EXPECT_EQ(std::vector<INT>(flags, flags + 6), (std::vector<INT>{1, 1, 0, 0, 0, 0}));
            Press(s, IDCANCEL);
        },
        [](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    }));
}

TEST_F(WizardPages, TheOutputPageOffersTheFileTheMainFrameProposes)
{
    // The main frame names the file after the storyboard, MyFirstMovie.sbd;
    // each template gives it its own extension. Without a proposal the
    // untitled name stands in the productions folder.
    struct Case {
        const char* proposed;
        const char* templateName;
        const char* offered;
    };
    const Case cases[] = {
        {"productions/MyFirstMovie.avi", "MPEG-2 (6 Mbit/s)", "productions/MyFirstMovie.mpg"},
        {"productions/MyFirstMovie.avi", "Motion-JPEG AVI", "productions/MyFirstMovie.avi"},
        {"", "DV (PAL)", "productions/Untitled.avi"},
    };
    for (const Case& c : cases) {
        // m_settings outlives each run, so both path fields are rewritten for every case and
        // emptied when there is no proposal; otherwise a path from the case before could be
        // offered again. The temporary string from Folder lives until strcpy has returned, which
        // keeps its c_str valid for the copy.
        for (char* field : {m_settings.GetParams().m_szOutputPath, m_settings.GetParams().m_szSecondPath})
            std::strcpy(field, *c.proposed ? Folder(c.proposed).c_str() : "");
        std::string offered;
        RunSheet({
            [&](CProduceWizSheet& s) {
                EXPECT_TRUE(ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, c.templateName));
            },
            [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
            [&](CProduceWizSheet& s) {
                offered = std::string(TextOf(s, CProduceOutputPage::IDC_NAME));
                Press(s, IDCANCEL);
            },
        });
        EXPECT_EQ(offered, Folder(c.offered)) << c.templateName;
    }
}

TEST_F(WizardPages, ABareNameGoesIntoTheProductionsFolderAndAnExistingFileIsAskedAbout)
{
    m_host.productionsDirectory = Folder("productions");
    // The temporary stream is closed at the end of the statement, so clip.mpg is on disk before
    // the sheet looks for it.
    std::ofstream(Folder("productions/clip.mpg")) << "old";
    RunSheet({
        [](CProduceWizSheet& s) { ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "MPEG-2 (6 Mbit/s)"); },
        [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
        [](CProduceWizSheet& s) {
            // The name has neither folder nor extension. The page completes it to
            // productions/clip.mpg, which exists, and so asks before going on.
            SetText(s, CProduceOutputPage::IDC_NAME, "clip");
            // The question blocks this step; the next one answers it.
            Press(s, ID_WIZFINISH);
        },
        [&](CProduceWizSheet&) {
            // Runs while the question is open and the Press of the step before has not returned,
            // so the active window is the box and not the sheet.
            HWND box = ::GetActiveWindow();
            char text[300] = {};
            ::GetDlgItemTextA(box, KLMsgBoxDialog::kTextStatic, text, sizeof text);
            EXPECT_NE(std::string(text).find("clip.mpg"), std::string::npos) << text;
            EXPECT_EQ(std::string(text).find(Folder("productions")), std::string::npos) << "only the file part";
            ::SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kOutputPageIndex) << "No keeps the page";
            EXPECT_EQ(std::string(TextOf(s, CProduceOutputPage::IDC_NAME)), Folder("productions/clip.mpg"));
            // This name is refused with the focus back in the field. The one typed after it,
            // fresh, belongs to no existing file, so that Finish goes through without a question.
            SetText(s, CProduceOutputPage::IDC_NAME, "a//b");
            Press(s, ID_WIZFINISH);
            EXPECT_EQ(s.GetActiveIndex(), kOutputPageIndex);
            EXPECT_TRUE(Focused(s, CProduceOutputPage::IDC_NAME));
            SetText(s, CProduceOutputPage::IDC_NAME, "fresh");
            Press(s, ID_WIZFINISH);
        },
    });
    // The bare name got the productions folder and the template's extension, just as clip did.
    EXPECT_EQ(std::string(m_settings.GetParams().m_szOutputPath), Folder("productions/fresh.mpg"));
}

TEST_F(WizardPages, BrowseTakesThePathChosenInTheFileDialog)
{
    const std::string chosen = Folder("productions/chosen.mpg");
    RunSheet({
        [](CProduceWizSheet& s) { ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "MPEG-2 (6 Mbit/s)"); },
        [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
        [](CProduceWizSheet& s) {
            // The name box takes a path as long as the system opens.
            EXPECT_EQ(::SendDlgItemMessageA(PageOf(s), CProduceOutputPage::IDC_NAME, EM_GETLIMITTEXT, 0, 0),
                      static_cast<LRESULT>(LONG_PATH_CHARS - 1));
            // The dialog blocks this step; the next one chooses.
            Click(s, CProduceOutputPage::IDC_BROWSE);
        },
        [&](CProduceWizSheet&) {
            HWND dialog = ::GetActiveWindow();
            CString title;
            title.LoadString(4225);
            char caption[100] = {};
            ::GetWindowTextA(dialog, caption, sizeof caption);
            // The caption, string 4225, tells a dialog that did not open apart from one whose path
            // was not taken.
            EXPECT_EQ(std::string(caption), std::string(title));
            ::SetDlgItemTextA(dialog, 0x0480, chosen.c_str());
            ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        [&](CProduceWizSheet& s) {
            // The chosen path is in both the name box and the settings before Finish is pressed,
            // so it does not take Finish to store it. Finish then passes it on to the host, which
            // is checked after the run.
            EXPECT_EQ(std::string(TextOf(s, CProduceOutputPage::IDC_NAME)), chosen);
            EXPECT_EQ(std::string(m_settings.GetParams().m_szOutputPath), chosen);
            Press(s, ID_WIZFINISH);
        },
    });
    EXPECT_EQ(std::string(m_host.productionFile), chosen);
}

TEST_F(WizardPages, TheProductionInfoOfARealVideoProductionReachesTheSettings)
{
    RunSheet({
        [](CProduceWizSheet& s) { ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "RealVideo"); },
        [](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
        [](CProduceWizSheet& s) {
            // Checked before the click, as a disabled button would open no dialog for the next
            // step to fill in.
            ASSERT_TRUE(Enabled(PageOf(s), CProduceOutputPage::IDC_INFO));
            Click(s, CProduceOutputPage::IDC_INFO);
        },
        [](CProduceWizSheet&) {
            // The info dialog is the active window while the click of the step before is still
            // waiting. The texts set here replace the defaults from its constructor; OK brings
            // them into the dialog's members through DoDataExchange, and the output page takes
            // them from there.
            HWND dialog = ::GetActiveWindow();
            ::SetDlgItemTextA(dialog, CProductionInfoDlg::IDC_AUTHOR, "Ann Author");
            ::SetDlgItemTextA(dialog, CProductionInfoDlg::IDC_TITLE, "Harbour");
            ::SetDlgItemTextA(dialog, CProductionInfoDlg::IDC_COPYRIGHT, "(c) Ann");
            ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        [this](CProduceWizSheet& s) {
            SetText(s, CProduceOutputPage::IDC_NAME, Folder("productions/real").c_str());
            Press(s, ID_WIZFINISH);
        },
    });
    // Read after the run has ended, which shows that the texts are held by the settings and not
    // just by the dialog.
    EXPECT_EQ(std::string(m_settings.GetAuthor()), "Ann Author");
    EXPECT_EQ(std::string(m_settings.GetTitle()), "Harbour");
    EXPECT_EQ(std::string(m_settings.GetRights()), "(c) Ann");
}

} // namespace
