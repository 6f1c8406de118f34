#pragma once
// The produce wizard's test fixture: the program's resource modules and
// skin, a template folder holding a copy of the factory template file (also
// installed as the default file), the wizard's frame-rate and frame-size
// keys in the test's registry, a host that records what the wizard asks of
// the main frame, the sheet run by steps, and helpers that click the
// sheet's and the pages' controls as a user would.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/Produce/ProductionCheck.h"
#include "Win32/Produce/Templates/ProdTemplate.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"
#include "tests/support/TempDir.h"

namespace wizard_test {

namespace fs = std::filesystem;

constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char kWizardKey[] = "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard";

class RecordingHost : public CProduceWizHost {
public:
    BOOL EstimateProduction(CString* message, INT* slot, INT selectedOnly, CProductionSettings*) override
    {
        ++checks;
        const bool ok = producible && !(selectedOnly && nothingSelected);
        *message = ok ? "" : "Nothing to produce.";
        *slot = ok ? -1 : problemSlot;
        return ok;
    }
    void SelectSlotAndScroll(INT slot) override { selectedSlot = slot; }
    // The program's own estimate of `storyboard`, as the document gives it.
    LONGLONG EstimateOutput(const CProductionSettings& settings, CMediaTime* duration, WAVEFORMATEX* format,
                            DWORD* bytesPerSecond) override
    {
        if (storyboard == nullptr)
            return 0;
        LONGLONG frames = 0;
        return ::EstimateProduction(*storyboard, settings, 0, storyboard->GetLastIndex(), duration, format,
                                  bytesPerSecond, &frames);
    }
    void SetProductionFileName(const CString& path) override { productionFile = path; }
    void SaveStoryboardAs() override { ++savesAs; }
    CString GetStandardDirectory(const char* kind) override
    {
        return CString((std::string(kind) == "PRODUCE" ? produceFolder : templateFolder).c_str());
    }
    BOOL QueryRegistryString(const char* valueName, CString& out) override
    {
        if (std::string(valueName) != "Productions Directory" || productionsDirectory.empty())
            return FALSE;
        out = productionsDirectory.c_str();
        return TRUE;
    }

    const Storyboard* storyboard = nullptr;
    bool producible = true;
    bool nothingSelected = false;
    int problemSlot = 2;
    int checks = 0;
    int selectedSlot = -1;
    int savesAs = 0;
    CString productionFile;
    std::string templateFolder;
    std::string produceFolder;
    std::string productionsDirectory;
};

using SheetStep = std::function<void(CProduceWizSheet&)>;

class WizardTest : public dialog_test::DialogTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The factory file copied in as the user's templates (none: no file).
    void InstallTemplates(bool userFile = true);
    // The sheet on m_settings, run with one step per timer tick.
    INT_PTR RunSheet(std::vector<SheetStep> steps);

    static HWND PageOf(CProduceWizSheet& sheet) { return sheet.GetActivePage()->m_hWnd; }
    static void Press(CProduceWizSheet& sheet, int id);
    static void Click(CProduceWizSheet& sheet, int id);
    // Selects a row of a page's list by its text (or index) as a user does.
    static bool ChooseText(CProduceWizSheet& sheet, int id, const char* text);
    static void ChooseRow(CProduceWizSheet& sheet, int id, int row);
    static CString TextOf(CProduceWizSheet& sheet, int id);
    static void SetText(CProduceWizSheet& sheet, int id, const char* text);
    static bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
    static bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
    static int Count(CProduceWizSheet& sheet, int id);
    // What the wizard buttons allow: Back 1, Next 2, Finish 4.
    static int WizardButtons(CProduceWizSheet& sheet);

    std::string Folder(const std::string& name = "") const { return m_folder.File(name); }

    testing_support::TempDir m_folder;
    CProductionSettings m_settings;
    RecordingHost m_host;
    CProduceWizHost* m_previousHost = nullptr;
    std::vector<std::string> m_boxes;
    std::vector<int> m_answers;
    AfxMessageBoxHandler m_previousBoxes;
};

} // namespace wizard_test
