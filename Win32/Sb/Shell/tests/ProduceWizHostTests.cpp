// The produce wizard over the main frame: what the frame's host answers the
// wizard, and a run of the wizard that the user cancels.

#include <cstring>

#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Shell/ProduceWizHost.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"

namespace frame_test {
namespace {

using ProduceWizard = FrameTest;

TEST_F(ProduceWizard, TheHostAnswersForTheFrameAndItsDocument)
{
    MakeFrame();
    CShellProduceWizHost host(frame);
    CString message;
    INT slot = 0;
    EXPECT_FALSE(host.EstimateProduction(&message, &slot, 0, document->GetProductionSettings()));
    EXPECT_EQ(std::string(message), std::string(CSBDoc::LoadLanguageString(2048))) << "an empty storyboard has nothing to produce";
    EXPECT_EQ(slot, -1);
    host.SetProductionFileName("/videos/film.mpg");
    EXPECT_EQ(std::string(frame->m_strOutputFile), "/videos/film.mpg");
    EXPECT_EQ(host.IsStoryboardModified(), document->IsModified());
    DestroyFrame();
}

TEST_F(ProduceWizard, ACancelledRunAnswersCancelAndKeepsTheSettings)
{
    MakeFrame();
    ProductionParams before;
    before.CopyFrom(document->GetProductionSettings()->GetParams());
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND active = ::GetActiveWindow();
        char caption[64] = {};
        ::GetWindowTextA(active, caption, sizeof caption);
        CString produce;
        produce.LoadString(CProduceWizSheet::kCaptionId);
        if (std::string(caption) == std::string(produce))
            ::SendMessageA(active, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunProduceWizardSheet(frame), IDCANCEL);
    KillTimer(nullptr, timer);
    EXPECT_EQ(std::memcmp(&before, &document->GetProductionSettings()->GetParams(), sizeof before), 0);
    DestroyFrame();
}

} // namespace
} // namespace frame_test
