// The capture preferences sheet and the preview settings dialog over the
// capture manager's settings record: what OK stores from each page, the
// defaults it puts in for empty fields, the browse dialog, the preview
// size applied at once and the overlay switch handed to the device.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Win32/CapLib/Core/CaptureNamingPage.h"
#include "Win32/CapLib/Core/CaptureOptionsPage.h"
#include "Win32/CapLib/Core/CapturePreferencesSheet.h"
#include "Win32/CapLib/Core/CapturePreviewDlg.h"
#include "Win32/CapLib/Core/CapturePreviewPage.h"
#include "Win32/CapLib/Core/tests/CaptureSettingsTestSupport.h"

namespace {

using namespace settings_test;

class CapturePreferences : public CaptureSettingsTest {
protected:
    // The sheet run with the steps; the last one presses OK or Cancel.
    INT_PTR RunSheet(std::vector<Step> steps, int closeWith = IDOK, UINT firstPage = 0)
    {
        // The sheet lives on the stack of this helper and is run inside it, so what it stored must
        // be read from the settings record afterwards, not from the sheet or its pages.
        CCapturePreferencesSheet sheet("Capture Preferences", nullptr, m_dialog.get(), firstPage);
        // The closing click is appended after the caller's steps, so a test lists only what
        // happens before it. A test that passes no steps opens the sheet and closes it straight
        // away.
        steps.push_back([closeWith](HWND window) { Click(window, closeWith); });
        return Run(std::move(steps), [&] { return sheet.DoModal(); });
    }
    // This is a reference to the manager's own record, not a copy. Values set before a run are
    // what the pages show, and reading through it after the run gives what OK stored.
    QORCaptureSettings& Record() { return m_capture->GetSettings(); }
};

TEST_F(CapturePreferences, TheStillTypeRowsAndTheirTypes)
{
    // The comparison ignores case, and a type that is not in the list, here ".png" or the empty
    // string, falls back to row 0.
    const std::pair<const char*, int> rows[] = {{".jpg", 1}, {".JPG", 1}, {".Tif", 2}, {".BMP", 0}, {".png", 0}, {"", 0}};
    for (const auto& [type, row] : rows)
        EXPECT_EQ(CCaptureNamingPage::StillTypeRow(type), row) << type;
    EXPECT_STREQ(CCaptureNamingPage::StillTypeOfRow(1), ".JPG");
    EXPECT_STREQ(CCaptureNamingPage::StillTypeOfRow(2), ".TIF");
    EXPECT_STREQ(CCaptureNamingPage::StillTypeOfRow(0), ".BMP");
    // Row 7 does not exist. The answer is the same as for row 0, so a row out of range still gives
    // a usable type.
    EXPECT_STREQ(CCaptureNamingPage::StillTypeOfRow(7), ".BMP");
}

TEST_F(CapturePreferences, TheOptionsPageStoresWhatIsCheckedOnOk)
{
    OpenDialog();
    // The two boxes are bits of one number: 1 is the library and 2 the storyboard. Starting from
    // 3, both are checked, and clearing the library box leaves 2.
    Record().m_nAddFiles = 3;
    Record().m_bTimeLimit = TRUE;
    Record().m_nLimitSeconds = 90;
    Record().m_bPromptBefore = FALSE;
    RunSheet({[](HWND sheet) {
        HWND page = CurrentPage(sheet);
        EXPECT_TRUE(Checked(page, CCaptureOptionsPage::IDC_ADD_TO_LIBRARY));
        EXPECT_TRUE(Checked(page, CCaptureOptionsPage::IDC_ADD_TO_STORYBOARD));
        EXPECT_EQ(Text(page, CCaptureOptionsPage::IDC_LIMIT), "90");
        EXPECT_TRUE(Enabled(page, CCaptureOptionsPage::IDC_LIMIT));
        ::CheckDlgButton(page, CCaptureOptionsPage::IDC_TIME_LIMIT, BST_UNCHECKED);
        // Setting the mark does not notify the page, so the click is needed for it to disable the
        // limit field. The two boxes set afterwards get no click: their marks are read when OK is
        // pressed.
        Click(page, CCaptureOptionsPage::IDC_TIME_LIMIT);
        EXPECT_FALSE(Enabled(page, CCaptureOptionsPage::IDC_LIMIT));
        ::CheckDlgButton(page, CCaptureOptionsPage::IDC_ADD_TO_LIBRARY, BST_UNCHECKED);
        ::CheckDlgButton(page, CCaptureOptionsPage::IDC_PROMPT, BST_CHECKED);
    }});
    EXPECT_EQ(Record().m_bTimeLimit, FALSE);
    // Switching the limit off clears the flag alone. The number stays in the record, ready for
    // when the limit is switched on again.
    EXPECT_EQ(Record().m_nLimitSeconds, 90) << "the limit stays";
    EXPECT_EQ(Record().m_nAddFiles, 2);
    EXPECT_EQ(Record().m_bPromptBefore, TRUE);
}

TEST_F(CapturePreferences, LimitsOfNoSecondsAndOfTenDigits)
{
    OpenDialog();
    // Zero seconds is a limit like any other.
    RunSheet({[](HWND sheet) { SetText(CurrentPage(sheet), CCaptureOptionsPage::IDC_LIMIT, "0"); }});
    // The zero is stored as typed. It is not taken for an empty field and replaced by a default.
    EXPECT_EQ(Record().m_nLimitSeconds, 0);
    // Ten digits do not make a number: the sheet says so and stays open.
    Record().m_nLimitSeconds = 30;
    // The first step presses OK itself with 9999999999, which is more than 32 bits can hold. The
    // refusal keeps the sheet open, and that is why a second step can run at all: it types 45, and
    // the closing click from RunSheet is then the second OK, whose result is returned.
    const INT_PTR result = RunSheet({[](HWND sheet) {
                                         SetText(CurrentPage(sheet), CCaptureOptionsPage::IDC_LIMIT, "9999999999");
                                         Click(sheet, IDOK);
                                     },
                                     [this](HWND sheet) {
                                         EXPECT_FALSE(m_boxes.empty()) << "the number is refused";
                                         SetText(CurrentPage(sheet), CCaptureOptionsPage::IDC_LIMIT, "45");
                                     }});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Record().m_nLimitSeconds, 45);
}

TEST_F(CapturePreferences, TheNamingPageFillsEmptyFieldsOnOk)
{
    OpenDialog();
    Record().m_strImageType = ".jpg";
    Record().m_strFileName = "Holiday";
    Record().m_strPath = "/somewhere/";
    Record().m_bAutoNaming = FALSE;
    // The page is changed in a step of its own, so that the next step finds the naming page when
    // it asks for the current one. Index 1 is the naming page, 0 the options page and 2 the
    // preview page.
    RunSheet({[](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
              [](HWND sheet) {
                  HWND page = CurrentPage(sheet);
                  // The record holds ".jpg", but the list shows the text of the matching row, so
                  // the type comes back in capitals. Choosing row 2 below stores ".TIF" by the
                  // same table.
                  EXPECT_EQ(Chosen(page, CCaptureNamingPage::IDC_STILL_TYPE), ".JPG");
                  EXPECT_EQ(Text(page, CCaptureNamingPage::IDC_BASE_NAME), "Holiday");
                  SetText(page, CCaptureNamingPage::IDC_BASE_NAME, "");
                  SetText(page, CCaptureNamingPage::IDC_FOLDER, "");
                  ChooseRow(page, CCaptureNamingPage::IDC_STILL_TYPE, 2);
                  ::CheckDlgButton(page, CCaptureNamingPage::IDC_AUTO_NAMING, BST_CHECKED);
              }});
    // The expected name is loaded from the same string resource, so the test holds in whatever
    // language module is loaded.
    CString defaultName;
    defaultName.LoadString(61274);
    EXPECT_EQ(std::string(Record().m_strFileName), std::string(defaultName));
    // Without this check the comparison above would also pass if the string were missing, since
    // two empty names are equal.
    EXPECT_FALSE(Record().m_strFileName.IsEmpty());
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    EXPECT_EQ(std::string(Record().m_strPath), temp) << "no \"Media Directory\": the temporary folder";
    EXPECT_EQ(std::string(Record().m_strImageType), ".TIF");
    EXPECT_EQ(Record().m_bAutoNaming, TRUE);
}

TEST_F(CapturePreferences, ABaseNameKeepsOnlyItsLastPartAndAFolderIsKeptAsGiven)
{
    OpenDialog();
    RunSheet({[](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
              [](HWND sheet) {
                  HWND page = CurrentPage(sheet);
                  // What stands before the last separator is dropped from the name and does not
                  // reach the folder: "trips/2003/Beach" becomes "Beach", while the folder is
                  // stored from its own field.
                  SetText(page, CCaptureNamingPage::IDC_BASE_NAME, "trips/2003/Beach");
                  SetText(page, CCaptureNamingPage::IDC_FOLDER, "/no/such/folder/");
              }});
    EXPECT_EQ(std::string(Record().m_strFileName), "Beach");
    EXPECT_EQ(std::string(Record().m_strPath), "/no/such/folder/") << "the capture says when it cannot write";
}

TEST_F(CapturePreferences, BrowsingFillsTheNameAndTheFolderWithItsSeparator)
{
    OpenDialog();
    const std::string folder = Path("clips");
    // The folder has to exist before the browse dialog is asked to accept a file name inside it.
    std::filesystem::create_directories(folder);
    RunSheet({[](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0); },
              [](HWND sheet) { Click(CurrentPage(sheet), CCaptureNamingPage::IDC_BROWSE); },
              [&](HWND dialog) {
                  EXPECT_EQ(Text(dialog), "Choose the Name of Captured Files");
                  // edt1 is the file name field of the common file dialog. The full path typed
                  // here is divided by the page into the name "Party" and the folder with its
                  // closing separator.
                  SetText(dialog, edt1, folder + "/Party");
                  Click(dialog, IDOK);
              },
              [&](HWND sheet) {
                  HWND page = CurrentPage(sheet);
                  EXPECT_EQ(Text(page, CCaptureNamingPage::IDC_BASE_NAME), "Party");
                  EXPECT_EQ(Text(page, CCaptureNamingPage::IDC_FOLDER), folder + "/");
              }});
    EXPECT_EQ(std::string(Record().m_strFileName), "Party");
    EXPECT_EQ(std::string(Record().m_strPath), folder + "/");
}

TEST_F(CapturePreferences, CancelAndPagesNeverShownChangeNothing)
{
    OpenDialog();
    Record().m_strFileName = "Kept";
    Record().m_nAddFiles = 1;
    // Had the change been stored, the value would be 3, the library bit and the storyboard bit
    // together. Cancel has to leave it at 1.
    RunSheet({[](HWND sheet) {
                  ::CheckDlgButton(CurrentPage(sheet), CCaptureOptionsPage::IDC_ADD_TO_STORYBOARD, BST_CHECKED);
              }},
             IDCANCEL);
    EXPECT_EQ(Record().m_nAddFiles, 1);
    // With no steps the sheet opens on the options page and OK is pressed at once. The naming page
    // has not been on screen, so its fields must not be written over the record as empty or
    // default values.
    RunSheet({});
    EXPECT_EQ(std::string(Record().m_strFileName), "Kept") << "the naming page was never shown";
}

TEST_F(CapturePreferences, ThePreviewPageAppliesTheSizeAtOnceAndTheOverlayOnOk)
{
    OpenDialog();
    m_capture->DisableOverlay(false);
    // Read this value with care: in these tests IsOverlayAvoided answers 1 while the Avoid Overlay
    // box is clear and 0 once it has been stored as checked, the reverse of what its name
    // suggests.
    ASSERT_EQ(m_capture->IsOverlayAvoided(), 1);
    Record().m_bCapturePreview = TRUE;
    RunSheet({[](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 2, 0); },
              [this](HWND sheet) {
                  HWND page = CurrentPage(sheet);
                  EXPECT_EQ(Chosen(page, CCapturePreviewPage::IDC_PREVIEW_SIZE), "320x240");
                  EXPECT_FALSE(Checked(page, CCapturePreviewPage::IDC_AVOID_OVERLAY));
                  EXPECT_TRUE(Enabled(page, CCapturePreviewPage::IDC_AVOID_OVERLAY));
                  // This box is the opposite of the setting. The record has the capture preview
                  // on, so the box is clear, and checking it stores FALSE.
                  EXPECT_FALSE(Checked(page, CCapturePreviewPage::IDC_NO_CAPTURE_PREVIEW));
                  ChooseRow(page, CCapturePreviewPage::IDC_PREVIEW_SIZE, 3);
                  // The size reaches the capture dialog as soon as the row is chosen, before OK.
                  // Choosing row 3 a second time must not add a second entry to the list.
                  EXPECT_EQ(m_dialog->sizesApplied, std::vector<int>{3}) << "at once";
                  ChooseRow(page, CCapturePreviewPage::IDC_PREVIEW_SIZE, 3);
                  EXPECT_EQ(m_dialog->sizesApplied.size(), 1u) << "the same size again does nothing";
                  ::CheckDlgButton(page, CCapturePreviewPage::IDC_AVOID_OVERLAY, BST_CHECKED);
                  ::CheckDlgButton(page, CCapturePreviewPage::IDC_NO_CAPTURE_PREVIEW, BST_CHECKED);
              }},
             IDOK);
    EXPECT_EQ(m_capture->IsOverlayAvoided(), 0) << "\"AvoidOverlay\" written";
    EXPECT_EQ(Record().m_bCapturePreview, FALSE);
    // And taken away again.
    RunSheet({[](HWND sheet) { ::SendMessageA(sheet, PSM_SETCURSEL, 2, 0); },
              [](HWND sheet) {
                  HWND page = CurrentPage(sheet);
                  EXPECT_TRUE(Checked(page, CCapturePreviewPage::IDC_AVOID_OVERLAY));
                  ::CheckDlgButton(page, CCapturePreviewPage::IDC_AVOID_OVERLAY, BST_UNCHECKED);
              }});
    EXPECT_EQ(m_capture->IsOverlayAvoided(), 1) << "\"AvoidOverlay\" removed";
}

TEST_F(CapturePreferences, ThePreviewDialogOpensFromTheVideoTemplatePage)
{
    OpenDialog();
    m_capture->DisableOverlay(false);
    ASSERT_EQ(m_capture->IsOverlayAvoided(), 1);
    Record().m_bCapturePreview = FALSE;
    KLPropertySheet sheet("Capture Settings");
    CVideoTemplatePage video(m_store.get(), m_capture.get());
    // The page is given the capture dialog by hand, because the preview dialog it opens passes the
    // chosen size on to it.
    video.m_pCaptureDialog = m_dialog.get();
    sheet.AddPage(&video);
    // The steps meet three windows in turn: the settings sheet, the preview dialog opened on top
    // of it, and the sheet again once that dialog has closed. The sheet ends with Cancel, yet the
    // switches stored by OK in the inner dialog stay.
    Run({[](HWND sheet) { Click(CurrentPage(sheet), CVideoTemplatePage::IDC_PREVIEW_SETTINGS); },
         [this](HWND dialog) {
             EXPECT_EQ(Text(dialog), "Preview Settings");
             EXPECT_FALSE(Checked(dialog, CCapturePreviewDlg::IDC_CAPTURE_PREVIEW));
             EXPECT_FALSE(Checked(dialog, CCapturePreviewDlg::IDC_AVOID_OVERLAY));
             ChooseRow(dialog, CCapturePreviewDlg::IDC_PREVIEW_SIZE, 0);
             EXPECT_EQ(m_dialog->sizesApplied, std::vector<int>{0});
             ::CheckDlgButton(dialog, CCapturePreviewDlg::IDC_CAPTURE_PREVIEW, BST_CHECKED);
             ::CheckDlgButton(dialog, CCapturePreviewDlg::IDC_AVOID_OVERLAY, BST_CHECKED);
             Click(dialog, IDOK);
         },
         [](HWND sheet) { Click(sheet, IDCANCEL); }},
        [&] { return sheet.DoModal(); });
    // The preview dialog's box has the same sense as the setting, while the box on the preview
    // page of the sheet has the opposite one. Code moved from one to the other must turn the value
    // round.
    EXPECT_EQ(Record().m_bCapturePreview, TRUE) << "not inverted here";
    EXPECT_EQ(m_capture->IsOverlayAvoided(), 0);
    // Cancel keeps the switches but not the size, which went at once.
    CCapturePreviewDlg dialog(nullptr, m_dialog.get());
    Run({[](HWND window) {
             ChooseRow(window, CCapturePreviewDlg::IDC_PREVIEW_SIZE, 1);
             ::CheckDlgButton(window, CCapturePreviewDlg::IDC_AVOID_OVERLAY, BST_UNCHECKED);
             Click(window, IDCANCEL);
         }},
        [&] { return dialog.DoModal(); });
    // Row 1 was applied when it was chosen, so Cancel does not bring back row 0. The overlay box,
    // cleared in the same step, is dropped, and its answer stays 0.
    EXPECT_EQ(m_dialog->previewSize, 1);
    EXPECT_EQ(m_capture->IsOverlayAvoided(), 0);
}

} // namespace
