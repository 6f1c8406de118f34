// The produce wizard driven headless: the two loops of its navigation, the
// template page's buttons and checks, the settings pages' tables and the
// output page, on the factory templates and the installed compressors.

#include <algorithm>
#include <cstring>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Win32/Produce/Wizard/tests/WizardTestSupport.h"
#include "Win32/Toolkit/NumericEdit.h"

using namespace wizard_test;

namespace {

// ChooseText finds the template by this text, so it has to match the name shown in the list.
constexpr char kMpeg2[] = "MPEG-2 (6 Mbit/s)";
constexpr char kMotionJpeg[] = "Motion-JPEG AVI";

// Gives a separate object, so the values from before a run can be compared with m_settings after
// the sheet has worked on it.
ProductionParams Copy(const CProductionSettings& settings)
{
    ProductionParams params;
    params.CopyFrom(settings.GetParams());
    return params;
}

// Compares raw bytes, including padding and whatever follows the terminator in text fields. Both
// sides should therefore come from Copy, as they do below.
bool SameParams(const ProductionParams& a, const ProductionParams& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A missing key and a missing value both give an empty string, the second because the buffer
// starts zeroed.
std::string LastProductionPath()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char value[300] = {};
    // The size leaves out the last byte, so the text stays terminated even if the stored value has
    // no terminator.
    DWORD size = sizeof value - 1;
    RegQueryValueExA(key, "Last Production Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return value;
}

// The steps run in turn while the sheet is up. What a Press sets off is checked in the step after
// it, so the press and its checks must stay in separate steps.
TEST_F(WizardTest, TheProductionLoopEndsWithFinishOnTheOutputPage)
{
    InstallTemplates();
    const std::string target = Folder("productions/holiday");
    const INT_PTR result = RunSheet({
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            EXPECT_GT(Count(s, CProduceTemplatePage::IDC_TEMPLATES), 0);
            EXPECT_TRUE(ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, kMpeg2));
        },
        [&](CProduceWizSheet& s) {
            // The mask picks out the one button of interest, since others may be on at the same
            // time.
            EXPECT_EQ(WizardButtons(s) & PSWIZB_NEXT, PSWIZB_NEXT);
            Press(s, ID_WIZNEXT);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kOutputPageIndex);
            EXPECT_EQ(s.GetEditMode(), CProduceWizSheet::kProduce);
            // The output type comes from the template chosen in the first step, which shows that
            // Next has applied it to the settings.
            EXPECT_EQ(m_settings.GetOutputType(), CProductionSettings::kMpeg);
            EXPECT_FALSE(Enabled(PageOf(s), CProduceOutputPage::IDC_INFO));
            // The name is typed without an extension; the output page has to add .mpg from the
            // output type, as the checks after the run expect.
            SetText(s, CProduceOutputPage::IDC_NAME, target.c_str());
            Press(s, ID_WIZFINISH);
        },
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(std::string(m_settings.GetParams().m_szOutputPath), target + ".mpg");
    EXPECT_EQ(std::string(m_host.productionFile), target + ".mpg");
    // Only the folder is remembered, with its closing slash: productions/holiday.mpg leaves
    // productions/.
    EXPECT_EQ(LastProductionPath(), Folder("productions") + "/");
}

TEST_F(WizardTest, CancelOnTheTemplateOrOutputPageEndsItAndKeepsTheSettings)
{
    InstallTemplates();
    // Taken before the first run and used for both, so neither cancelled run may leave a trace.
    const ProductionParams before = Copy(m_settings);
    EXPECT_EQ(RunSheet({[&](CProduceWizSheet& s) { Press(s, IDCANCEL); }}), IDCANCEL);
    EXPECT_TRUE(SameParams(Copy(m_settings), before));
    const INT_PTR result = RunSheet({
        [&](CProduceWizSheet& s) { ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, kMpeg2); },
        [&](CProduceWizSheet& s) { Press(s, ID_WIZNEXT); },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kOutputPageIndex);
            // The live settings already hold the template at this point, so the comparison after
            // Cancel tests that they are put back, not merely that nothing was written.
            EXPECT_EQ(m_settings.GetOutputType(), CProductionSettings::kMpeg) << "the template was applied";
            Press(s, IDCANCEL);
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(SameParams(Copy(m_settings), before)) << "a cancelled wizard leaves the settings as they were";
}

TEST_F(WizardTest, TheEditingLoopSavesTheTemplateAndComesBack)
{
    InstallTemplates();
    // The steps capture this by reference: the first stores the count and the last compares
    // against it.
    int templates = 0;
    const INT_PTR result = RunSheet({
        [&](CProduceWizSheet& s) {
            templates = Count(s, CProduceTemplatePage::IDC_TEMPLATES);
            Click(s, CProduceTemplatePage::IDC_NEW);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kNamePageIndex);
            // Cancel on an editing page goes back and keeps the wizard.
            Press(s, IDCANCEL);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            Click(s, CProduceTemplatePage::IDC_NEW);
        },
        [&](CProduceWizSheet& s) {
            // No name: the page stays with its message.
            ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, 2);
            // No name has been typed at this point, so Next must be refused even though a type is
            // chosen.
            Press(s, ID_WIZNEXT);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kNamePageIndex);
            // Guards the call to back(), which needs at least one entry. An ASSERT inside a lambda
            // leaves only that step; the following steps still run.
            ASSERT_FALSE(m_boxes.empty());
            CString text;
            text.LoadString(35009);
            EXPECT_EQ(m_boxes.back(), std::string(text));
            // The page is still open with type row 2 chosen, so adding the name is enough for Next
            // to lead to the MPEG page.
            SetText(s, CProduceTemplateNamePage::IDC_NAME, "My MPEG");
            Press(s, ID_WIZNEXT);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), 4) << "the MPEG page";
            EXPECT_EQ(WizardButtons(s) & PSWIZB_FINISH, PSWIZB_FINISH);
            // In the editing loop Finish saves the template and returns to the template page; on
            // the output page the same button ends the sheet.
            Press(s, ID_WIZFINISH);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex) << "Finish saved and came back";
            // Exactly one more than at the start: the New that was cancelled and the Next that was
            // refused added nothing.
            EXPECT_EQ(Count(s, CProduceTemplatePage::IDC_TEMPLATES), templates + 1);
            EXPECT_TRUE(ChooseText(s, CProduceTemplatePage::IDC_TEMPLATES, "My MPEG"));
            Press(s, IDCANCEL);
        },
    });
    // The result is that of the last Cancel, which confirms that the earlier Finish did not close
    // the sheet.
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(WizardTest, WindowsMediaOnTheNamePageStays)
{
    InstallTemplates();
    RunSheet({
        [&](CProduceWizSheet& s) { Click(s, CProduceTemplatePage::IDC_NEW); },
        [&](CProduceWizSheet& s) {
            // The name page offers no Windows Media row; a Windows Media
            // output type chosen elsewhere keeps the page.
            EXPECT_EQ(Count(s, CProduceTemplateNamePage::IDC_TYPE), kTemplateTypeRowCount);
            // These two ask the lookup directly, without moving the sheet. Zero means there is no
            // settings page to go to, while type 6 shares the video page.
            EXPECT_EQ(SettingsPageForOutputType(4), 0u);
            EXPECT_EQ(SettingsPageForOutputType(6), CProduceVideoPage::IDD);
            // Leaves only the name page; the Cancel in the next step, on the template page, closes
            // the sheet.
            Press(s, IDCANCEL);
        },
        [&](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    });
}

TEST_F(WizardTest, AWindowsMediaTemplateIsProducedWithButNeverEdited)
{
    InstallTemplates();
    RunSheet({
        [&](CProduceWizSheet& s) {
            HWND list = ::GetDlgItem(PageOf(s), CProduceTemplatePage::IDC_TEMPLATES);
            int row = -1;
            // The search stops at the first match, because row is no longer negative then.
            for (int i = 0; i < Count(s, CProduceTemplatePage::IDC_TEMPLATES) && row < 0; ++i) {
                // Each row of the list carries a pointer to its entry as item data, so the kind is
                // read from there and not from the shown text. The null check passes over rows
                // without an entry.
                const auto* entry = reinterpret_cast<const CProduceProfileEntry*>(
                    ::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
                if (entry && entry->m_nListType == 3)
                    row = i;
            }
            // Stops the step here, so ChooseRow is never handed -1.
            ASSERT_GE(row, 0) << "the Windows Media templates are listed";
            ChooseRow(s, CProduceTemplatePage::IDC_TEMPLATES, row);
            EXPECT_FALSE(Enabled(PageOf(s), CProduceTemplatePage::IDC_EDIT));
            EXPECT_TRUE(Enabled(PageOf(s), CProduceTemplatePage::IDC_DELETE));
        },
        [&](CProduceWizSheet& s) {
            // Editing is closed to this template but producing is not, so Next has to stay on.
            EXPECT_EQ(WizardButtons(s) & PSWIZB_NEXT, PSWIZB_NEXT);
            Press(s, IDCANCEL);
        },
    });
}

TEST_F(WizardTest, TheNamePageKeepsItsLimitsAndASettingsPageWithoutWizardKeysStaysShut)
{
    InstallTemplates();
    RunSheet({
        [&](CProduceWizSheet& s) { Click(s, CProduceTemplatePage::IDC_NEW); },
        [&](CProduceWizSheet& s) {
            HWND page = PageOf(s);
            EXPECT_EQ(::SendDlgItemMessageA(page, CProduceTemplateNamePage::IDC_NAME, EM_GETLIMITTEXT, 0, 0), 62);
            EXPECT_EQ(::SendDlgItemMessageA(page, CProduceTemplateNamePage::IDC_DESCRIPTION, EM_GETLIMITTEXT, 0, 0),
                      518);
            // Both texts are exactly as long as their fields allow, so a buffer one character
            // short would show in the lengths checked later.
            const std::string name(62, 'n');
            const std::string description(518, 'd');
            SetText(s, CProduceTemplateNamePage::IDC_NAME, name.c_str());
            SetText(s, CProduceTemplateNamePage::IDC_DESCRIPTION, description.c_str());
            ChooseRow(s, CProduceTemplateNamePage::IDC_TYPE, 1);
            // The keys go only once the name page is open, so the sheet starts normally and the
            // refusal comes from the page behind Next.
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, kWizardKey);
            Press(s, ID_WIZNEXT);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kNamePageIndex) << "the video page refused to open";
            CString missing;
            missing.LoadString(20012);
            // Looks through all the messages, so the test does not depend on how many were shown
            // or in which order.
            EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), std::string(missing)), m_boxes.end());
            // The refused page must not cost the user the typed texts: they reach the name page's
            // members at full length.
            EXPECT_EQ(s.m_namePage.m_strName.GetLength(), 62);
            EXPECT_EQ(s.m_namePage.m_strDescription.GetLength(), 518);
            Press(s, IDCANCEL);
        },
        [&](CProduceWizSheet& s) { Press(s, IDCANCEL); },
    });
}

TEST_F(WizardTest, AnEmptyListLeavesOnlyNewAndRestore)
{
    // False leaves the list without templates, which is the state under test.
    InstallTemplates(false);
    RunSheet({
        [&](CProduceWizSheet& s) {
            HWND page = PageOf(s);
            EXPECT_EQ(Count(s, CProduceTemplatePage::IDC_TEMPLATES), 0);
            for (int id : {CProduceTemplatePage::IDC_DELETE, CProduceTemplatePage::IDC_EDIT,
                           CProduceTemplatePage::IDC_TEMPLATES})
                EXPECT_FALSE(Enabled(page, id)) << id;
            for (int id : {CProduceTemplatePage::IDC_NEW, CProduceTemplatePage::IDC_RESTORE})
                EXPECT_TRUE(Enabled(page, id)) << id;
            EXPECT_EQ(WizardButtons(s) & PSWIZB_NEXT, 0);
            // The answer has to be set before the click, since the question is asked and answered
            // while the click is handled.
            m_answers = {IDYES};
            Click(s, CProduceTemplatePage::IDC_RESTORE);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_GT(Count(s, CProduceTemplatePage::IDC_TEMPLATES), 0) << "the factory templates are back";
            // Filling the list again must also turn the buttons back on, not only add the rows.
            EXPECT_TRUE(Enabled(PageOf(s), CProduceTemplatePage::IDC_DELETE));
            Press(s, IDCANCEL);
        },
    });
}

TEST_F(WizardTest, DeleteAnsweredNoChangesNothing)
{
    InstallTemplates();
    RunSheet({
        [&](CProduceWizSheet& s) {
            const int count = Count(s, CProduceTemplatePage::IDC_TEMPLATES);
            m_answers = {IDNO};
            Click(s, CProduceTemplatePage::IDC_DELETE);
            // Click has done its work when it returns, so the count can be checked within the same
            // step.
            EXPECT_EQ(Count(s, CProduceTemplatePage::IDC_TEMPLATES), count);
            m_answers = {IDYES};
            Click(s, CProduceTemplatePage::IDC_DELETE);
            // Measured against the same starting count, so the refused and the confirmed delete
            // together remove exactly one template.
            EXPECT_EQ(Count(s, CProduceTemplatePage::IDC_TEMPLATES), count - 1);
            Press(s, IDCANCEL);
        },
    });
}

TEST_F(WizardTest, AStoryboardThatCannotBeProducedStopsNextWithItsMessage)
{
    InstallTemplates();
    // Set before the sheet opens, so the host already reports an empty selection when the choice
    // is clicked.
    m_host.nothingSelected = true;
    RunSheet({
        [&](CProduceWizSheet& s) {
            Click(s, CProduceTemplatePage::IDC_SELECTION);
            ::CheckRadioButton(PageOf(s), CProduceTemplatePage::IDC_WHOLE, CProduceTemplatePage::IDC_SELECTION,
                               CProduceTemplatePage::IDC_SELECTION);
            Click(s, CProduceTemplatePage::IDC_SELECTION);
        },
        [&](CProduceWizSheet& s) {
            // The selection is clicked twice in the step before, yet only one message may appear
            // in all.
            EXPECT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_host.selectedSlot, 2);
            // Compared without a mask: no wizard button at all may be on, not just Next.
            EXPECT_EQ(WizardButtons(s), 0);
            // Next is pressed although it is off, to see that the page also holds against the
            // command itself.
            Press(s, ID_WIZNEXT);
        },
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(s.GetActiveIndex(), kTemplatePageIndex);
            Press(s, IDCANCEL);
        },
    });
}

// The first run is cancelled, so the category must be stored apart from the settings that Cancel
// puts back. The templates are installed once, before both runs, so nothing resets the choice
// between them.
TEST_F(WizardTest, TheCategoryIsKeptForTheNextRun)
{
    InstallTemplates();
    RunSheet({
        [&](CProduceWizSheet& s) {
            ChooseRow(s, CProduceTemplatePage::IDC_CATEGORY, 2);
            Press(s, IDCANCEL);
        },
    });
    RunSheet({
        [&](CProduceWizSheet& s) {
            EXPECT_EQ(::SendDlgItemMessageA(PageOf(s), CProduceTemplatePage::IDC_CATEGORY, CB_GETCURSEL, 0, 0), 2);
            // The kept category must also filter the list, not just show as selected. The count
            // follows the factory set and changes when an MPEG template is added there.
            EXPECT_EQ(Count(s, CProduceTemplatePage::IDC_TEMPLATES), 3) << "the MPEG templates";
            Press(s, IDCANCEL);
        },
    });
}

} // namespace
