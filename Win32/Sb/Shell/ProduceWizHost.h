#pragma once
// The produce wizard joined to the main frame: a CProduceWizHost that
// answers the wizard over the frame, its storyboard view and document (the
// storyboard check, the slot selection, the estimate, Save As, the
// production file name, the standard folders), and the run of the wizard
// itself. UI thread only.

#include "Win32/Produce/Wizard/ProduceWizHost.h"

class CSBWindow;

class CShellProduceWizHost : public CProduceWizHost {
public:
    explicit CShellProduceWizHost(CSBWindow* frame) : m_pFrame(frame) {}

    BOOL EstimateProduction(CString* message, INT* slot, INT selectedOnly, CProductionSettings* settings) override;
    void SelectSlotAndScroll(INT slot) override;
    LONGLONG EstimateOutput(const CProductionSettings& settings, CMediaTime* duration, WAVEFORMATEX* format,
                            DWORD* bytesPerSecond) override;
    BOOL IsStoryboardModified() override;
    void SaveStoryboardAs() override;
    void SetProductionFileName(const CString& path) override;
    CString GetStandardDirectory(const char* kind) override;
    BOOL QueryRegistryString(const char* valueName, CString& out) override;

private:
    CSBWindow* m_pFrame;
};

// Runs the produce wizard over the main frame's document with the frame's
// host installed: the sheet with caption 301, the main window as parent,
// the template page first. Its result (IDCANCEL when cancelled, which also
// leaves the production settings as they were).
INT RunProduceWizardSheet(CSBWindow* frame);
