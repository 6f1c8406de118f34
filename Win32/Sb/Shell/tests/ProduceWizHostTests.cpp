// The produce wizard over the main frame: what the frame's host answers the
// wizard, and a run of the wizard that the user cancels.

#include <cstring>
#include <string>

#include "Platform/Display/testing/ScriptedSteps.h"

#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Shell/ProduceWizHost.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"

namespace frame_test {
namespace {

using ProduceWizard = FrameTest;

TEST_F(ProduceWizard, TheHostAnswersForTheFrameAndItsDocument)
{
    CShellProduceWizHost host(frame);
    CString message;
    INT slot = 0;
    EXPECT_FALSE(host.EstimateProduction(&message, &slot, 0, document->GetProductionSettings()));
    EXPECT_EQ(std::string(message), std::string(CSBDoc::LoadLanguageString(2048))) << "an empty storyboard has nothing to produce";
    EXPECT_EQ(slot, -1);
    host.SetProductionFileName("/videos/film.mpg");
    EXPECT_EQ(std::string(frame->m_strOutputFile), "/videos/film.mpg");
    EXPECT_EQ(host.IsStoryboardModified(), document->IsModified());
}

TEST_F(ProduceWizard, ACancelledRunAnswersCancelAndKeepsTheSettings)
{
    ProductionParams before;
    before.CopyFrom(document->GetProductionSettings()->GetParams());
    // The caption is read while the wizard runs, with the resources it runs on.
    auto wizardShown = [] {
        CString produce;
        produce.LoadString(CProduceWizSheet::kCaptionId);
        return display_test::WindowCaption(::GetActiveWindow()) == std::string(produce);
    };
    auto cancel = [] { ::SendMessageA(::GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); };
    INT_PTR result = 0;
    display_test::RunScript({{cancel, wizardShown, "the wizard shown, then Cancel"}},
                            [&] { result = RunProduceWizardSheet(frame); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &document->GetProductionSettings()->GetParams(), sizeof before), 0);
}

} // namespace
} // namespace frame_test
