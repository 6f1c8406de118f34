/*
 * Answers the produce wizard from the main frame and runs the wizard as a modal sheet.
 * RunProduceWizardSheet installs a host for the length of the sheet and then puts the former one
 * back. Methods that need the document or the view ask the frame for it at each call, and return 0
 * or FALSE or do nothing when there is none.
 */
#include "Win32/Sb/Shell/ProduceWizHost.h"

#include "Win32/Produce/ProductionCheck.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kSaveAsCommand = 105;

} // namespace

BOOL CShellProduceWizHost::EstimateProduction(CString* message, INT* slot, INT selectedOnly,
                                              CProductionSettings* settings)
{
    // Any nonzero selectedOnly counts as TRUE. The pointers are dereferenced untested, so the
    // caller must pass real objects.
    BOOL selection = selectedOnly ? TRUE : FALSE;
    return m_pFrame->EstimateProduction(*message, *slot, selection, *settings);
}

void CShellProduceWizHost::SelectSlotAndScroll(INT slot)
{
    if (CSBView* view = m_pFrame->GetSBView())
        view->Strip().SelectSlotAndScroll(slot);
}

// The figures come from the document, not from the settings passed in. The result is the frame
// count; without a document it is 0 and the output arguments are left unwritten.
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

// SendMessage returns only once the frame has handled the command, so the caller goes on after the
// save has been dealt with.
void CShellProduceWizHost::SaveStoryboardAs() { m_pFrame->SendMessage(WM_COMMAND, kSaveAsCommand, 0); }

void CShellProduceWizHost::SetProductionFileName(const CString& path) { m_pFrame->m_strOutputFile = path; }

CString CShellProduceWizHost::GetStandardDirectory(const char* kind)
{
    CString folder;
    GetKestrelonApp().GetStandardDirectory(folder, kind);
    // "/home/video" becomes "/home/video/", and a folder that already ends in a slash stays as it
    // is. An empty answer stays empty, because adding the slash would turn it into the root
    // folder.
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
    // With no document or no production settings no sheet is shown, and the caller sees the same
    // result as for a cancelled wizard.
    if (!document || !document->GetProductionSettings())
        return IDCANCEL;
    CShellProduceWizHost host(frame);
    // The host lives on this function's stack, so the former one has to be put back before
    // returning.
    CProduceWizHost* previous = CProduceWizHost::Install(&host);
    // The wizard's caption, button texts and choice lists are strings of the
    // language module; the main window's commands run under the program's
    // own resources.
    CResourceSwitch language(kResourceLanguage);
    CString caption;
    caption.LoadString(CProduceWizSheet::kCaptionId);
    INT result = IDCANCEL;
    {
        // The inner block destroys the sheet while this host is still installed, so the sheet's
        // clean-up can still reach it.
        CProduceWizSheet sheet(caption, frame, 0, document->GetProductionSettings());
        result = static_cast<INT>(sheet.DoModal());
    }
    CProduceWizHost::Install(previous);
    return result;
}
