// The capture settings sheet and its device page over the simulated
// devices and a source controller of the test's own: the device lists, the
// card's inputs, standards and tuner, the audio device rules, the DV
// camcorder's rules and radios, the CD control, the template pages that
// follow the devices, and the sheet's buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32/CapLib/Core/AudioTemplatePage.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CaptureSettingsSheet.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/CapturePropertyPagesDlg.h"
#include "Win32/CapLib/Core/QORCapOptions.h"
#include "Win32/CapLib/Core/VideoTemplatePage.h"
#include "Win32/CapLib/Core/tests/CaptureSettingsTestSupport.h"

namespace {

using namespace settings_test;
using Page = CCaptureDevicePage;

// Runs the capture settings sheet in its own modal loop and drives it from inside with window
// messages, one step per tick. A test first calls OpenDialog or OpenCard, which fill the manager,
// the template store and the dialog link, then changes devices, controller or registry, and only
// then runs the sheet, which is built over that link. Steps act on the page's controls and check
// three sides against each other: what the page shows, what the controller and dialog link were
// told, and what the manager, store or registry hold. Values meant to be stored on closing are
// checked after the modal call returns.
class CaptureSettingsSheetTest : public CaptureSettingsTest {
protected:
    // The sheet run with the steps, each given the device page; the last
    // presses OK.
    INT_PTR RunSheet(std::vector<Step> steps)
    {
        // The sheet lives only for this call, so m_sheet may be used inside the steps but not
        // after RunSheet returns.
        CCaptureSettingsSheet sheet(33014, m_dialog.get());
        m_sheet = &sheet;
        std::vector<Step> onPage;
        // The step is copied into the lambda because Run plays it after this loop has ended. The
        // page's window is looked up when the step runs, since it does not exist before DoModal
        // creates it.
        for (auto& step : steps)
            onPage.push_back([step, &sheet](HWND) { step(sheet.GetDevicePage()->GetSafeHwnd()); });
        // This step is not wrapped like the others: it gets the active window that Run passes,
        // which is the sheet with its OK button and not the page. Without it DoModal would not
        // return.
        onPage.push_back([](HWND window) { Click(window, IDOK); });
        const INT_PTR result = Run(std::move(onPage), [&] { return sheet.DoModal(); });
        m_sheet = nullptr;
        return result;
    }
    bool ReadFlag(DWORD* value) const
    {
        // Reads the registry directly, so a test sees what the page has stored and not what it
        // merely shows. The result is false when the value could not be read.
        return ReadRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag", value);
    }

    // Null except while RunSheet is running.
    CCaptureSettingsSheet* m_sheet = nullptr;
};

// A user's pick in a drop-down list: the row, then the list's notice.
void Pick(HWND page, int id, int row)
{
    // CB_SETCURSEL moves the selection without notifying the parent, so the notice has to be sent
    // as well. Both are sent, not posted, so the page has finished reacting when Pick returns.
    // Rows count from 0, and in the device lists row 0 is the no-device row.
    HWND list = ::GetDlgItem(page, id);
    ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
}

std::string Loaded(UINT id)
{
    // Expected texts come from the string resources, so rewording a resource does not break the
    // comparisons.
    CString text;
    text.LoadString(id);
    return std::string(text);
}

TEST(CaptureDevicePageTables, ChannelTextsAndStandardClasses)
{
    // Reading stops at the first character that is not a digit: "12a5" gives 12, and "-5" gives 0
    // because the sign already stops it. Leading zeros do not make a number octal, so "0012" is
    // 12.
    const std::pair<const char*, long> texts[] = {{"12a5", 12}, {"", 0}, {"abc", 0}, {"-5", 0}, {"7", 7}, {"0012", 12}};
    for (const auto& [text, channel] : texts)
        EXPECT_EQ(Page::ChannelOfText(text), channel) << text;
    // A long has 32 bits on Windows and ends at 2147483647, so nine digits fit while twelve would
    // overflow.
    EXPECT_LE(Page::ChannelOfText("999999999999"), 999999999L) << "twelve digits stop where a long still holds";
    // The class is the number the template store keeps: the card test below picks PAL_B and finds
    // 3 in GetVideoStandard. A standard without a class gives 0.
    EXPECT_EQ(Page::StandardClass(kNtscM), 2u);
    EXPECT_EQ(Page::StandardClass(kPalB), 3u);
    EXPECT_EQ(Page::StandardClass(0x80000), 3u);
    EXPECT_EQ(Page::StandardClass(kPalG), 0u) << "never offered";
    EXPECT_EQ(Page::StandardClass(0x100000), 0u);
}

TEST_F(CaptureSettingsSheetTest, TheCardsInputsStandardsAndTunerAreListedAndApplied)
{
    CardCtrl* card = OpenCard();
    // Set before the sheet opens, so that the routing recorded further down can be recognised as
    // carrying this device's kind.
    m_capture->m_nDeviceKind = 13;
    RunSheet({[&](HWND page) {
        const std::vector<std::string> devices = Items(page, Page::IDC_VIDEO_DEVICE);
        // A failed ASSERT leaves only this step's lambda, which protects the indexing below; the
        // closing OK step still runs and ends the modal loop.
        ASSERT_GE(devices.size(), 2u);
        EXPECT_EQ(devices[0], Loaded(61380));
        EXPECT_EQ(devices[1], "Kestrelon Simulated Capture Card");
        EXPECT_EQ(Chosen(page, Page::IDC_VIDEO_DEVICE), "Kestrelon Simulated Capture Card");
        // The inputs by their connector names; a connector of no name is left out.
        EXPECT_EQ(Items(page, Page::IDC_INPUT),
                  (std::vector<std::string>{Loaded(60370), Loaded(60371), Loaded(60369)}));
        // The controller reports type 2 as current, the first of its inputs {2, 3, 1, 50}, so the
        // first row is chosen. Type 50 has no name, which is why four inputs give three rows.
        EXPECT_EQ(Chosen(page, Page::IDC_INPUT), Loaded(60370));
        // PAL_G is never offered.
        EXPECT_EQ(Items(page, Page::IDC_STANDARD), (std::vector<std::string>{Loaded(60391), Loaded(60394)}));
        // The test's controller answers 1 for the tuner's input type, and this is the text shown
        // for it.
        EXPECT_EQ(Chosen(page, Page::IDC_TUNER_INPUT), Loaded(60411));
        EXPECT_EQ(Text(page, Page::IDC_CHANNEL), "4");
        // UDM_GETRANGE packs both limits into one result, the maximum in the low word and the
        // minimum in the high word.
        const LRESULT range = ::SendDlgItemMessageA(page, Page::IDC_CHANNEL_SPIN, UDM_GETRANGE, 0, 0);
        EXPECT_EQ(HIWORD(range), 2);
        EXPECT_EQ(LOWORD(range), 69);
        EXPECT_TRUE(Visible(page, Page::IDC_PROPERTY_PAGES));

        // S-Video: routed with the device's own kind.
        Pick(page, Page::IDC_INPUT, 1);
        // Exactly one routing also shows that filling the lists on opening the page did not switch
        // the input by itself.
        ASSERT_EQ(card->routings.size(), 1u);
        // Row 1 stands for inputs[1], which is type 3, and is routed with index 1.
        EXPECT_EQ(card->routings[0].type, 3);
        EXPECT_EQ(card->routings[0].kind, 13) << "the kind-specific routing is not bypassed";
        EXPECT_EQ(card->routings[0].index, 1);
        EXPECT_EQ(m_capture->GetLastVideoSource(), 1);

        // PAL_B: the template list's class follows.
        Pick(page, Page::IDC_STANDARD, 1);
        // Row 1 is PAL_B because PAL_G, though in the controller's mask, takes no row. The one
        // pick has to reach both the controller and the template store.
        EXPECT_EQ(card->standard, kPalB);
        EXPECT_EQ(m_store->GetVideoStandard(), 3u);

        // The channel: its leading digits, every keystroke.
        SetText(page, Page::IDC_CHANNEL, "12a5");
        // Changing the text is enough to tune; no OK or loss of focus is needed.
        EXPECT_EQ(card->channel, 12);
        SetText(page, Page::IDC_CHANNEL, "");
        // An empty box tunes to 0 although the plan starts at 2: while typing, the value is not
        // forced into the range. That happens on leaving the box, as the next test shows.
        EXPECT_EQ(card->channel, 0);
        // The spin reports its position.
        ::SendMessageA(page, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 33),
                       reinterpret_cast<LPARAM>(::GetDlgItem(page, Page::IDC_CHANNEL_SPIN)));
        EXPECT_EQ(card->channel, 33);
    }});
    // Read after the sheet has closed. The expected value is 3 * 65536 + 33 = 196641, with channel
    // 33, the last one set, in the low word.
    DWORD last = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "LastChannel", &last));
    EXPECT_EQ(last, 3u * 65536 + 33) << "the input type and channel remembered";
}

TEST_F(CaptureSettingsSheetTest, TheChannelBoxLeftOrSteppedByItsKeysKeepsToTheTunersPlan)
{
    CardCtrl* card = OpenCard();
    RunSheet({[&](HWND page) {
        HWND box = ::GetDlgItem(page, Page::IDC_CHANNEL);
        // Left with a channel below the antenna's plan (2 to 69): its first.
        SetText(page, Page::IDC_CHANNEL, "0");
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(Page::IDC_CHANNEL, EN_KILLFOCUS), reinterpret_cast<LPARAM>(box));
        // The correction goes to the box and to the tuner alike; fixing only the text would leave
        // the card on channel 0.
        EXPECT_EQ(Text(page, Page::IDC_CHANNEL), "2");
        EXPECT_EQ(card->channel, 2);
        // Up and Down in the box step it, as the arrows do.
        ::SendMessageA(box, WM_KEYDOWN, VK_UP, 0);
        ::SendMessageA(box, WM_KEYUP, VK_UP, 0);
        // The keys went to the box itself, not to the page or the spin, and the step from 2 to 3
        // is tuned at once.
        EXPECT_EQ(Text(page, Page::IDC_CHANNEL), "3");
        EXPECT_EQ(card->channel, 3);
        SetText(page, Page::IDC_CHANNEL, "69");
        ::SendMessageA(box, WM_KEYDOWN, VK_UP, 0);
        // Up at 69 neither passes the maximum nor wraps round to 2, so the Down that follows gives
        // 68.
        EXPECT_EQ(Text(page, Page::IDC_CHANNEL), "69") << "the plan's last channel stays";
        ::SendMessageA(box, WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(Text(page, Page::IDC_CHANNEL), "68");
        EXPECT_EQ(card->channel, 68);
    }});
}

TEST_F(CaptureSettingsSheetTest, ADeviceWithoutTunerStandardsOrInputsDisablesThem)
{
    CardCtrl* card = OpenCard();
    // The controller is stripped before the sheet runs, so the page already finds it so on
    // opening. An empty input list makes HasInputSelect answer false.
    card->inputs.clear();
    card->standards = 0;
    card->tuner = false;
    RunSheet({[&](HWND page) {
        EXPECT_FALSE(Enabled(page, Page::IDC_INPUT));
        EXPECT_FALSE(Enabled(page, Page::IDC_STANDARD));
        EXPECT_TRUE(Items(page, Page::IDC_STANDARD).empty());
        EXPECT_FALSE(Enabled(page, Page::IDC_CHANNEL));
        EXPECT_FALSE(Enabled(page, Page::IDC_TUNER_INPUT));
        // A disabled box can still have its text set by program, so this checks that the page
        // itself holds the channel back. The list of channels set must be empty, which also rules
        // out tuning on opening.
        SetText(page, Page::IDC_CHANNEL, "9");
        EXPECT_TRUE(card->channelsSet.empty()) << "no tuner, no tuning";
    }});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CaptureSettingsSheetTest, ATunerWithoutRangeGetsNoughtToAHundred)
{
    CardCtrl* card = OpenCard();
    // GetChannelRange now returns E_NOTIMPL and leaves both limits unwritten, so 0 and 100 must
    // come from the page's own fallback.
    card->rangeGiven = false;
    RunSheet({[&](HWND page) {
        const LRESULT range = ::SendDlgItemMessageA(page, Page::IDC_CHANNEL_SPIN, UDM_GETRANGE, 0, 0);
        EXPECT_EQ(HIWORD(range), 0);
        EXPECT_EQ(LOWORD(range), 100);
    }});
}

TEST_F(CaptureSettingsSheetTest, WithoutControllerTheDeviceControlsAreHidden)
{
    OpenDialog();
    delete m_capture->m_pSourceCtrl;
    // The manager goes on being used by the sheet, so its pointer must not be left on the deleted
    // controller.
    m_capture->m_pSourceCtrl = nullptr;
    RunSheet({[&](HWND page) {
        for (int id : {Page::IDC_INPUT, Page::IDC_STANDARD, Page::IDC_TUNER_INPUT, Page::IDC_CHANNEL,
                       Page::IDC_VFW_SOURCE, Page::IDC_VFW_DISPLAY})
            EXPECT_FALSE(Visible(page, id)) << id;
    }});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CaptureSettingsSheetTest, TheAudioDeviceFlagChoosesTheFirstDeviceUntilTheUserPicks)
{
    OpenCard();
    HKEY key = nullptr;
    // The value may remain from earlier use, and the test needs it absent. If the key itself
    // cannot be opened there is nothing to delete, and the page's own write is still checked
    // below.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_capture->GetConfigKey(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "AudioDeviceFlag");
        RegCloseKey(key);
    }
    // Audio is switched off first, so a state above 0 later can only come from the page choosing a
    // device.
    m_dialog->OnAudioCheck(false);
    RunSheet({[&](HWND page) {
        // Starts at 1 so that the 0 expected below must have been read from the registry.
        DWORD flag = 1;
        EXPECT_TRUE(ReadFlag(&flag));
        EXPECT_EQ(flag, 0u) << "absent is written 0";
        EXPECT_EQ(Chosen(page, Page::IDC_AUDIO_DEVICE), "Kestrelon Simulated Audio Input");
        // SelectAudioDeviceAt in the test's dialog link turns audio on when it was off, before it
        // selects the device.
        EXPECT_GT(m_dialog->GetAudioState(), 0) << "choosing it switched audio on";
        EXPECT_TRUE(Enabled(page, Page::IDC_MIXER));
        // Picking the no-device row, then the device.
        Pick(page, Page::IDC_AUDIO_DEVICE, 0);
        EXPECT_TRUE(ReadFlag(&flag));
        // Even picking no device counts as the user's choice, so the flag changes and the first
        // device is no longer chosen for them.
        EXPECT_EQ(flag, Page::kAudioDevicePicked);
        EXPECT_EQ(m_dialog->GetAudioState(), 0);
        EXPECT_FALSE(Enabled(page, Page::IDC_MIXER));
    }});
    // From then on the page shows what is in use: no device while audio is
    // off. The settings command's own sheet.
    std::string shown;
    std::string caption;
    // This run goes through RunCaptureSettings, which makes its own sheet, so m_sheet stays null
    // and the steps get the sheet's window. The page is found with CurrentPage, and OK has to be
    // given as a step of its own.
    Run({[&](HWND sheet) {
             caption = Text(sheet);
             shown = Chosen(CurrentPage(sheet), Page::IDC_AUDIO_DEVICE);
         },
         [](HWND sheet) { Click(sheet, IDOK); }},
        [&] { return RunCaptureSettings(m_dialog.get()); });
    EXPECT_EQ(caption, Loaded(33014));
    EXPECT_EQ(shown, Loaded(61381));
}

TEST_F(CaptureSettingsSheetTest, TheCamcorderTakesTheSoundAndAnAudioDeviceGivesUpTheVideo)
{
    OpenCard();
    // With the flag already set to picked, the page shows the audio device in use and does not
    // choose the first one on opening.
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag", Page::kAudioDevicePicked);
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "DVShow", 1);
    RunSheet({[&](HWND page) {
        const std::vector<std::string> devices = Items(page, Page::IDC_VIDEO_DEVICE);
        // The no-device row, the card and the camcorder, which makes row 2 the camcorder in the
        // picks that follow.
        ASSERT_EQ(devices.size(), 3u);
        // "DVShow" alone is not enough: the radios stay hidden while the card is the device in
        // use.
        EXPECT_FALSE(Visible(page, Page::IDC_DV_TYPE1));
        Pick(page, Page::IDC_VIDEO_DEVICE, 2);
        ASSERT_TRUE(m_capture->IsDVDevice());
        // While the camcorder supplies the sound, the audio list shows this text and not the usual
        // no-device text 61381, which is back once the camcorder is given up.
        EXPECT_EQ(Chosen(page, Page::IDC_AUDIO_DEVICE), Loaded(61382));
        EXPECT_FALSE(Enabled(page, Page::IDC_MIXER));
        EXPECT_FALSE(Visible(page, Page::IDC_CD_CONTROL));
        // "DVShow": the DV type radios, the type in use checked.
        EXPECT_TRUE(Visible(page, Page::IDC_DV_TYPE1));
        EXPECT_TRUE(Checked(page, Page::IDC_DV_TYPE1));
        Click(page, Page::IDC_DV_TYPE2);
        EXPECT_TRUE(m_capture->IsDVType2());
        EXPECT_TRUE(Checked(page, Page::IDC_DV_TYPE2));
        EXPECT_FALSE(Checked(page, Page::IDC_DV_TYPE1));
        // Starts at -1 so that Preview can only have been written by GetMode.
        CaptureGraphMode mode{-1};
        m_capture->GetMode(&mode);
        EXPECT_EQ(mode, CaptureGraphMode::Preview) << "the device reloaded with its preview";
        // An audio device: the video side is given up.
        Pick(page, Page::IDC_AUDIO_DEVICE, 1);
        // Picking an audio device while the camcorder is in use switches video off, and everything
        // tied to the camcorder follows: its row, its audio text, the hidden CD control and the
        // radios.
        EXPECT_EQ(m_dialog->GetVideoState(), 0);
        EXPECT_EQ(Chosen(page, Page::IDC_VIDEO_DEVICE), Loaded(61380));
        EXPECT_EQ(Items(page, Page::IDC_AUDIO_DEVICE)[0], Loaded(61381));
        EXPECT_TRUE(Visible(page, Page::IDC_CD_CONTROL));
        EXPECT_FALSE(Visible(page, Page::IDC_DV_TYPE1));
        EXPECT_TRUE(Enabled(page, Page::IDC_MIXER));
    }});
    // Puts back type 1, which the sheet had found in use when the camcorder was picked.
    m_capture->SetDVType2(false);
}

TEST_F(CaptureSettingsSheetTest, BackFromTheCamcorderTheSoundDeviceChosenBeforeComesBack)
{
    OpenCard();
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag", Page::kAudioDevicePicked);
    RunSheet({[&](HWND page) {
        const std::string before = Chosen(page, Page::IDC_AUDIO_DEVICE);
        // If no device were chosen at the start, getting the same row back would prove nothing.
        ASSERT_NE(before, Loaded(61381));
        Pick(page, Page::IDC_VIDEO_DEVICE, 2);
        ASSERT_TRUE(m_capture->IsDVDevice());
        EXPECT_EQ(Chosen(page, Page::IDC_AUDIO_DEVICE), Loaded(61382));
        Pick(page, Page::IDC_VIDEO_DEVICE, 1);
        ASSERT_FALSE(m_capture->IsDVDevice());
        EXPECT_EQ(Chosen(page, Page::IDC_AUDIO_DEVICE), before);
        EXPECT_EQ(Items(page, Page::IDC_AUDIO_DEVICE)[0], Loaded(61381));
        // Audio must really be on again, not just show the old device's name in the list.
        EXPECT_EQ(m_dialog->GetAudioState(), 1);
        EXPECT_TRUE(Enabled(page, Page::IDC_MIXER));
    }});
}

TEST_F(CaptureSettingsSheetTest, TheCDControlIsStoredAndItsPanelNeedsAnAudioDevice)
{
    OpenCard();
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag", Page::kAudioDevicePicked);
    // Audio off together with the picked flag makes the page open on the no-device row, which the
    // ASSERT below confirms before the rest relies on it.
    m_dialog->OnAudioCheck(false);
    RunSheet({[&](HWND page) {
        ASSERT_EQ(Chosen(page, Page::IDC_AUDIO_DEVICE), Loaded(61381));
        EXPECT_FALSE(Enabled(page, Page::IDC_CD_AUTO_START));
        ::CheckDlgButton(page, Page::IDC_CD_CONTROL, BST_CHECKED);
        // CheckDlgButton only sets the mark and notifies nobody, so the click has to follow for
        // the page to act on it.
        Click(page, Page::IDC_CD_CONTROL);
        EXPECT_TRUE(m_capture->GetSettings().m_bCDControl);
        EXPECT_TRUE(Enabled(page, Page::IDC_CD_AUTO_START));
        EXPECT_TRUE(m_dialog->panelsAskedFor.empty()) << "no CD panel without an audio device";
        // With a device chosen, the control is turned off and on again, because it was already on
        // and turning it on is what asks for the panel. The single entry expected below shows that
        // neither the pick nor the unchecking asked for one.
        Pick(page, Page::IDC_AUDIO_DEVICE, 1);
        ::CheckDlgButton(page, Page::IDC_CD_CONTROL, BST_UNCHECKED);
        Click(page, Page::IDC_CD_CONTROL);
        ::CheckDlgButton(page, Page::IDC_CD_CONTROL, BST_CHECKED);
        Click(page, Page::IDC_CD_CONTROL);
        EXPECT_EQ(m_dialog->panelsAskedFor, std::vector<int>{CCaptureDialogLink::kCDTransport});
        ::CheckDlgButton(page, Page::IDC_CD_AUTO_START, BST_CHECKED);
    }});
    // The auto start box was only marked, without a click, so its value must have been collected
    // when OK closed the sheet.
    EXPECT_TRUE(m_capture->GetSettings().m_bCDAutoStart) << "stored on leaving the page";
}

TEST_F(CaptureSettingsSheetTest, AFailedDeviceChoiceShowsTheDeviceInUse)
{
    OpenCard();
    RunSheet({[&](HWND page) {
        // The camcorder refused: the card stays the device in use.
        m_dialog->refuseVideoSelection = true;
        // The test's dialog link returns E_FAIL before it reaches the manager, so the manager's
        // selection is unchanged and the list has to go back from row 2 to row 1.
        Pick(page, Page::IDC_VIDEO_DEVICE, 2);
        m_dialog->refuseVideoSelection = false;
        EXPECT_FALSE(Visible(page, Page::IDC_INPUT));
        EXPECT_EQ(Chosen(page, Page::IDC_VIDEO_DEVICE), "Kestrelon Simulated Capture Card")
            << "not the device that failed";
        // Indexes leave out the no-device row: the card is row 1 in the list but index 0.
        EXPECT_EQ(m_sheet->GetDevicePage()->GetVideoIndex(), 0);
    }});
}

TEST_F(CaptureSettingsSheetTest, TheTemplatePagesFollowTheDevicesInOrder)
{
    OpenCard();
    WriteRegistryDword(HKEY_CURRENT_USER, m_capture->GetConfigKey(), "AudioDeviceFlag", Page::kAudioDevicePicked);
    RunSheet({[&](HWND page) {
        ASSERT_NE(m_sheet, nullptr);
        // The device page comes first, followed by the video and then the audio templates.
        ASSERT_EQ(m_sheet->GetPageCount(), 3);
        EXPECT_EQ(m_sheet->GetPage(1), m_sheet->GetVideoTemplatePage());
        EXPECT_EQ(m_sheet->GetPage(2), m_sheet->GetAudioTemplatePage());
        // The camcorder has no video templates.
        Pick(page, Page::IDC_VIDEO_DEVICE, 2);
        // A null pointer here means that the sheet has no such page at the moment.
        EXPECT_EQ(m_sheet->GetVideoTemplatePage(), nullptr);
        // The card again: video before audio.
        Pick(page, Page::IDC_VIDEO_DEVICE, 1);
        Pick(page, Page::IDC_AUDIO_DEVICE, 1);
        // The count and both positions are checked together, since a returning video page added at
        // the end would give the right count in the wrong order.
        ASSERT_EQ(m_sheet->GetPageCount(), 3);
        EXPECT_EQ(m_sheet->GetPage(1), m_sheet->GetVideoTemplatePage());
        EXPECT_EQ(m_sheet->GetPage(2), m_sheet->GetAudioTemplatePage());
        Pick(page, Page::IDC_AUDIO_DEVICE, 0);
        EXPECT_EQ(m_sheet->GetAudioTemplatePage(), nullptr);
    }});
}

// The button pressed as a user does: its click queued for the page's loop.
void PostClick(HWND page, int id)
{
    ::PostMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

TEST_F(CaptureSettingsSheetTest, AVideoForWindowsDriverShowsItsOwnDialogs)
{
    // OpenDialog is used and not OpenCard, so the manager keeps its own controller for this driver
    // and no CardCtrl takes its place.
    OpenDialog("", -1, "card=MSVIDEO: Brooktree Bt848 Capture Driver;dv=");
    std::vector<std::string> opened;
    // RunSheet passes the device page, but the dialog to close is the one the driver opened, so
    // the active window is asked for. The captions are collected here and compared after the sheet
    // has ended.
    const auto closeActive = [&](HWND) {
        HWND dialog = ::GetActiveWindow();
        opened.push_back(Text(dialog));
        Click(dialog, IDCANCEL);
    };
    RunSheet({[&](HWND page) {
                  EXPECT_TRUE(Visible(page, Page::IDC_VFW_SOURCE));
                  EXPECT_TRUE(Visible(page, Page::IDC_VFW_DISPLAY));
                  EXPECT_TRUE(Enabled(page, Page::IDC_VFW_SOURCE));
                  EXPECT_TRUE(Enabled(page, Page::IDC_VFW_DISPLAY));
                  EXPECT_FALSE(Visible(page, Page::IDC_INPUT)) << "the driver's dialogs instead";
                  // Posted so that this step returns before the driver's dialog starts its own
                  // modal loop; the next step then finds that dialog active.
                  PostClick(page, Page::IDC_VFW_SOURCE);
              },
              closeActive, [](HWND page) { PostClick(page, Page::IDC_VFW_DISPLAY); }, closeActive});
    EXPECT_EQ(opened, (std::vector<std::string>{"Video Source", "Video Display"}));
}

TEST_F(CaptureSettingsSheetTest, ThePropertyPagesButtonOpensTheDevicesPages)
{
    OpenCard();
    // Stays false if the dialog never appears or its button is disabled, so the check after the
    // run covers both.
    bool captureFilterPages = false;
    RunSheet({[&](HWND page) {
                  ASSERT_TRUE(Visible(page, Page::IDC_PROPERTY_PAGES));
                  PostClick(page, Page::IDC_PROPERTY_PAGES);
              },
              [&](HWND) {
                  HWND dialog = ::GetActiveWindow();
                  captureFilterPages = Enabled(dialog, CCapturePropertyPagesDlg::kButtons[0].id);
                  Click(dialog, IDOK);
              }});
    EXPECT_TRUE(captureFilterPages) << "the property pages dialog with the capture filter's button enabled";
}

TEST_F(CaptureSettingsSheetTest, OkTakesCancelsPlaceAndThePreferencesButtonOpensThePreferences)
{
    OpenCard();
    RECT cancel{};
    bool opened = false;
    // The sheet is built here and run with RunWith because the steps need the sheet's own window,
    // whereas RunSheet would hand them the device page.
    CCaptureSettingsSheet sheet(33014, m_dialog.get());
    std::vector<std::function<void()>> steps = {
        [&] {
            HWND window = sheet.GetSafeHwnd();
            EXPECT_EQ(Text(window), Loaded(33014));
            EXPECT_FALSE(Visible(window, IDCANCEL));
            // A hidden button keeps its rectangle, so Cancel's place can still be measured and
            // compared with where OK now stands.
            cancel = ClientRectOfItem(window, IDCANCEL);
            const RECT ok = ClientRectOfItem(window, IDOK);
            EXPECT_EQ(ok.left, cancel.left);
            EXPECT_EQ(ok.top, cancel.top);
            HWND button = ::GetDlgItem(window, CCaptureSettingsSheet::IDC_PREFERENCES);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(Text(button), Loaded(35020));
            EXPECT_TRUE(::GetWindowLongA(button, GWL_STYLE) & BS_OWNERDRAW);
            ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(CCaptureSettingsSheet::IDC_PREFERENCES, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button));
        },
        [&] {
            // The click was posted by the step before, so by now the preferences sheet is open and
            // active. It must be closed here, or the OK of the last step would not end the
            // settings sheet's loop.
            HWND preferences = ::GetActiveWindow();
            opened = Text(preferences) == Loaded(61378);
            Click(preferences, IDCANCEL);
        },
        [&] { Click(sheet.GetSafeHwnd(), IDOK); },
    };
    // Unlike Run, RunWith passes no window to its steps, so they ask the sheet or the system for
    // it, and the closing OK is in the list itself.
    RunWith(std::move(steps), [&] { return sheet.DoModal(); });
    EXPECT_TRUE(opened) << "the preferences sheet with its caption";
}

} // namespace
