#include "Win32/Sb/Shell/ProduceWizHost.h"

#include "Win32/Produce/ProductionCheck.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kSaveAsCommand = 105;
constexpr UINT kEmptyStoryboard = 2048;
constexpr UINT kNothingSelected = 2049;
constexpr UINT kMissingFile = 2050;
constexpr UINT kLoneTransition = 2051;
constexpr UINT kRangeOnTransition = 2057;

struct ProblemText {
    int code;
    UINT id;
};
constexpr ProblemText kProblemTexts[] = {
    {CProductionProblem::kMissingFile, kMissingFile},
    {CProductionProblem::kLoneTransition, kLoneTransition},
    {CProductionProblem::kRangeOnTransition, kRangeOnTransition},
};

CString SlotMessage(UINT id, int slot)
{
    CString number;
    number.Format("%d", slot / 2 + 1);
    CString text;
    FormatResourceMessage(id, number, text);
    return text;
}

} // namespace

BOOL CShellProduceWizHost::EstimateProduction(CString* message, INT* slot, INT selectedOnly,
                                              CProductionSettings* settings)
{
    message->Empty();
    *slot = -1;
    CSBDoc* document = m_pFrame->GetSBDocument();
    CSBView* view = m_pFrame->GetSBView();
    if (!document || !document->GetStoryboard() || document->GetStoryboard()->GetLastIndex() < 0) {
        message->LoadString(kEmptyStoryboard);
        return FALSE;
    }
    CProductionCheck check;
    if (selectedOnly) {
        INT first = 0;
        INT last = 0;
        if (!view || !view->GetStripSelection(&first, &last)) {
            message->LoadString(kNothingSelected);
            return FALSE;
        }
        check.m_bSelection = 1;
        check.m_nFirst = first;
        check.m_nLast = last;
    } else {
        check.m_nFirst = 0;
        check.m_nLast = document->GetStoryboard()->GetLastIndex();
    }
    if (CheckStoryboardForProduction(*document->GetStoryboard(), *settings, check) || check.m_Problems.empty())
        return TRUE;
    const CProductionProblem& problem = check.m_Problems.front();
    for (const ProblemText& text : kProblemTexts)
        if (text.code == problem.m_nCode)
            *message = SlotMessage(text.id, problem.m_nSlot);
    if (message->IsEmpty())
        *message = SlotMessage(kLoneTransition, problem.m_nSlot);
    *slot = problem.m_nSlot;
    return FALSE;
}

void CShellProduceWizHost::SelectSlotAndScroll(INT slot)
{
    if (CSBView* view = m_pFrame->GetSBView())
        view->SelectSlotAndScroll(slot);
}

LONGLONG CShellProduceWizHost::EstimateOutput(const CProductionSettings&, CMediaTime* duration, WAVEFORMATEX* format,
                                              DWORD* bytesPerSecond)
{
    CSBDoc* document = m_pFrame->GetSBDocument();
    if (!document)
        return 0;
    double seconds = 0.0;
    INT frames = 0;
    document->GetProductionEstimate(&seconds, &frames, bytesPerSecond, format);
    duration->SetSeconds(seconds);
    return frames;
}

BOOL CShellProduceWizHost::IsStoryboardModified()
{
    CSBDoc* document = m_pFrame->GetSBDocument();
    return document && document->IsModified();
}

void CShellProduceWizHost::SaveStoryboardAs() { m_pFrame->SendMessage(WM_COMMAND, kSaveAsCommand, 0); }

void CShellProduceWizHost::SetProductionFileName(const CString& path) { m_pFrame->m_strOutputFile = path; }

CString CShellProduceWizHost::GetStandardDirectory(const char* kind)
{
    CString folder;
    GetKestrelonApp().GetStandardDirectory(folder, kind);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    return folder;
}

BOOL CShellProduceWizHost::QueryRegistryString(const char* valueName, CString& out)
{
    return GetKestrelonApp().QueryRegistryString(valueName, out);
}

INT RunProduceWizardSheet(CSBWindow* frame)
{
    CSBDoc* document = frame ? frame->GetSBDocument() : nullptr;
    if (!document || !document->GetProductionSettings())
        return IDCANCEL;
    CShellProduceWizHost host(frame);
    CProduceWizHost* previous = CProduceWizHost::Install(&host);
    CString caption;
    caption.LoadString(CProduceWizSheet::kCaptionId);
    INT result = IDCANCEL;
    {
        CProduceWizSheet sheet(caption, frame, 0, document->GetProductionSettings());
        result = static_cast<INT>(sheet.DoModal());
    }
    CProduceWizHost::Install(previous);
    return result;
}
