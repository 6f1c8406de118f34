/*
 * Runs the produce wizard over the document's production settings. The constructor copies those
 * settings, builds the settings model on them and fills the template store with the installed
 * compressors before loading it. While the wizard runs, the pages call back here to begin an edit,
 * apply a template to the production settings or save them as a template. The edit mode decides
 * which template operation takes place, so it has to be set first. When the modal run ends in
 * cancel, the copy is written back.
 */
#include "Win32/Produce/Wizard/ProduceWizSheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Win32/Produce/CodecProbe.h"
#include "Win32/Produce/Templates/ProdTemplate.h"
#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Sb/Document/ProductionSettings.h"

namespace {

// The first character lands in the lowest byte, so the value is 0x64737664.
constexpr DWORD kDvHandler = mmioFOURCC('d', 'v', 's', 'd');
// A production template file that is damaged (one %s: the file).
constexpr UINT kDamagedTemplatesMessage = 35097;

// The store's selected entry's subtype gives the name page's type row.
int TypeRowOfSubtype(int subtype)
{
    // Rows do not follow subtype order: subtype 4 gives row 3 while subtype 5 gives row 2. An
    // unlisted subtype falls to row 0.
    switch (subtype) {
    case 3:
        return 1;
    case 4:
        return 3;
    case 5:
        return 2;
    case 8:
        return 4;
    default:
        return 0;
    }
}

// Converts to the ANSI code page. The buffer has one byte more than the conversion may write, so
// the text ends in a null even when maxBytes bytes are used.
CString FromWide(const WCHAR* text, int maxBytes)
{
    std::vector<char> buffer(static_cast<size_t>(maxBytes) + 1, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), maxBytes, nullptr, nullptr);
    buffer[static_cast<size_t>(maxBytes)] = '\0';
    return CString(buffer.data());
}

// The counterpart of FromWide: room for maxChars characters plus a terminator. The caller must
// keep the vector alive for as long as it uses data().
std::vector<WCHAR> ToWide(const CString& text, int maxChars)
{
    std::vector<WCHAR> buffer(static_cast<size_t>(maxChars) + 1, 0);
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, buffer.data(), maxChars);
    buffer[static_cast<size_t>(maxChars)] = 0;
    return buffer;
}

} // namespace

struct CProduceWizSheet::Saved {
    ProductionParams params;
    // The output paths too long for the record.
    CString outputPath;
    CString secondPath;
    // A copy of the compressor's state bytes, not the production's pointer; empty when there was
    // no state.
    std::vector<BYTE> state;
    INT selectionOnly = 0;
    CString title;
    CString author;
    CString rights;
};

BEGIN_MESSAGE_MAP(CProduceWizSheet, KLPropertySheet)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CProduceWizSheet* WizSheetOf(const CWnd* page)
{
    if (!page || !page->m_hWnd)
        return nullptr;
    // FromHandlePermanent finds only windows MFC already has an object for and makes no temporary
    // one. With the dynamic_cast, a parent of another class gives null.
    return dynamic_cast<CProduceWizSheet*>(CWnd::FromHandlePermanent(::GetParent(page->m_hWnd)));
}

void TakeSheetPointers(const CWnd* page, CProduceWizSettings*& model, CProductionSettings*& production)
{
    if (const CProduceWizSheet* sheet = WizSheetOf(page)) {
        model = sheet->m_pWizSettings;
        production = sheet->m_pProduction;
    }
}

CProduceWizSheet::CProduceWizSheet(LPCSTR caption, CWnd* parent, UINT startPage, CProductionSettings* production)
    : KLPropertySheet(caption, parent, startPage), m_pProduction(production), m_strWizardCaption(caption)
{
    // The order of these calls fixes the page indexes and must match kWizardPages: m_videoPage,
    // added third, is index 2 with dialog 368. The order of the members in the class plays no
    // part.
    AddPage(&m_templatePage);
    AddPage(&m_namePage);
    AddPage(&m_videoPage);
    AddPage(&m_dvPage);
    AddPage(&m_mpegPage);
    AddPage(&m_realVideoPage);
    AddPage(&m_outputPage);

    // The copy is taken before any page can write into the production settings, so cancel has the
    // untouched values to go back to.
    m_pSaved = std::make_unique<Saved>();
    m_pSaved->params.CopyFrom(production->GetParams());
    m_pSaved->outputPath = production->GetOutputPath();
    m_pSaved->secondPath = production->GetSecondPath();
    if (const void* state = production->GetCompressorState()) {
        const auto* bytes = static_cast<const BYTE*>(state);
        m_pSaved->state.assign(bytes, bytes + production->GetParams().m_Compress.cbParms);
    }
    m_pSaved->selectionOnly = production->m_bSelectionOnly;
    m_pSaved->title = production->GetTitle();
    m_pSaved->author = production->GetAuthor();
    m_pSaved->rights = production->GetRights();

    m_pWizSettings = new CProduceWizSettings(production);
    // Set before DoModal, because the flags are read when the sheet window is created.
    m_psh.dwFlags |= PSH_WIZARD;
    m_bEditPagesLoaded = 0;

    const CString folder = CProduceWizHost::Get().GetStandardDirectory("TEMPLATE");
    m_pTemplate = new CProdTemplate(folder);
    production->BuildCodecList();
    bool dvListed = false;
    for (INT i = 0; i < production->GetCodecCount(); ++i) {
        CString name;
        INT handler = 0;
        // A negative result means there is no usable entry at this index; the others are still
        // added.
        if (production->GetCodec(i, &name, &handler) < 0)
            continue;
        dvListed = dvListed || CCodecProbe::IsDVFourCC(static_cast<DWORD>(handler));
        ICINFO info{};
        // The structure starts zeroed and at most 127 characters are converted into the 128 of
        // szDescription, so the description stays terminated.
        info.dwSize = sizeof info;
        info.fccType = ICTYPE_VIDEO;
        info.fccHandler = static_cast<DWORD>(handler);
        ::MultiByteToWideChar(CP_ACP, 0, name, -1, info.szDescription, 127);
        m_pTemplate->AddCodec(info);
    }
    // The DV templates are filed under the DV compressor, which the codec
    // list leaves out (it takes DV frame sizes only).
    if (!dvListed) {
        // Asks the system for the DV compressor directly; where none is found, nothing is added
        // for it.
        const CCodecProbe dv(kDvHandler);
        if (dv.m_bFound)
            m_pTemplate->AddCodec(dv.m_info);
    }
    m_pTemplate->Load();
}

// Defined here, where Saved is a complete type, as the unique_ptr needs to delete it. The
// production settings are borrowed and stay with their owner.
CProduceWizSheet::~CProduceWizSheet()
{
    delete m_pTemplate;
    delete m_pWizSettings;
}

BOOL CProduceWizSheet::OnInitDialog()
{
    const BOOL result = KLPropertySheet::OnInitDialog();
    m_bInitialised = 1;
    return result;
}

INT_PTR CProduceWizSheet::DoModal()
{
    // Said before the wizard shows: its lists then hold the templates that
    // could be read.
    TellDamagedTemplateFiles();
    // Returns only when the wizard has closed, so the restore cannot be overwritten by a page
    // still at work.
    const INT_PTR result = KLPropertySheet::DoModal();
    RestoreIfCancelled(result);
    return result;
}

void CProduceWizSheet::OnShowWindow(BOOL bShow, UINT nStatus)
{
    // Passes on the message with the parameters it arrived with, so the arguments go unused.
    Default();
    (void)bShow;
    (void)nStatus;
}

// The mode is set first because LoadTemplateForEdit chooses by it what to put on the name page.
void CProduceWizSheet::BeginTemplateEdit(int mode, int category)
{
    SetEditMode(mode);
    m_namePage.SetEditing(mode);
    LoadTemplateForEdit(category);
}

// Fills the name page's fields from the selected template, or blanks them for a new one. With
// nothing selected, or in kProduce mode, the fields stay as they are.
void CProduceWizSheet::LoadTemplateForEdit(int category)
{
    if (m_nEditMode == kEditCurrent) {
        const CProduceProfileEntry* entry = m_pTemplate->GetSelected();
        if (!entry)
            return;
        m_namePage.m_strName = FromWide(entry->m_szDisplayName, CProduceProfileEntry::kDisplayNameLength);
        m_namePage.m_strDescription = FromWide(entry->m_szDescription, CProduceProfileEntry::kDescriptionLength);
        m_namePage.m_nTypeRow = TypeRowOfSubtype(entry->m_nSubtype);
    } else if (m_nEditMode == kEditNew) {
        m_namePage.m_strName.Empty();
        m_namePage.m_strDescription.Empty();
        // Categories 2 and 4 preselect the type row of the same number; any other, such as 0 or 3,
        // starts on row 1.
        m_namePage.m_nTypeRow = category == 2 ? 2 : (category == 4 ? 4 : 1);
    }
}

int CProduceWizSheet::FillTemplateList(CComboBox* combo, int category)
{
    m_pTemplate->FillComboByType(combo, category);
    return 1;
}

// The pointer must be null or point to a CProduceProfileEntry, since the static_cast checks
// nothing.
void CProduceWizSheet::SetCurrentTemplate(void* entry)
{
    m_pTemplate->SetSelected(static_cast<CProduceProfileEntry*>(entry));
}

// A new template starts from the defaults of the model's output type, so that type must be chosen
// before this call. Editing and producing both take the selected template's parameters.
void CProduceWizSheet::ApplyTemplate()
{
    if (m_nEditMode == kEditNew)
        m_pTemplate->SetDefaultsForType(*m_pProduction, m_pWizSettings->GetOutputType());
    else
        m_pTemplate->GetSelectedParams(*m_pProduction);
}

// Stores the production settings as they stand now, under the name page's texts, so the pages must
// have written their values first. In kProduce mode nothing is saved.
void CProduceWizSheet::SaveTemplate()
{
    if (m_nEditMode == kEditNew) {
        AddTemplate(m_namePage.m_strName, m_namePage.m_strDescription);
        m_templatePage.SetCategory(0);
    } else if (m_nEditMode == kEditCurrent) {
        UpdateTemplate(m_namePage.m_strName, m_namePage.m_strDescription);
    }
}

int CProduceWizSheet::AddTemplate(const CString& name, const CString& description)
{
    const auto wideName = ToWide(name, 63);
    const auto wideDescription = ToWide(description, 519);
    return m_pTemplate->CreateProfile(wideName.data(), wideDescription.data(), m_pProduction->GetParams(),
                                      m_pProduction->GetCompressorState());
}

int CProduceWizSheet::UpdateTemplate(const CString& name, const CString& description)
{
    const auto wideName = ToWide(name, 63);
    const auto wideDescription = ToWide(description, 519);
    return m_pTemplate->UpdateSelectedProfile(wideName.data(), wideDescription.data(), m_pProduction->GetParams(),
                                              m_pProduction->GetCompressorState());
}

void CProduceWizSheet::DeleteTemplate() { m_pTemplate->DeleteSelected(); }

void CProduceWizSheet::RestoreDefaultTemplates()
{
    {
        // The inner block ends the wait cursor before a message box can appear.
        CWaitCursor wait;
        m_pTemplate->RestoreFromDefault();
    }
    TellDamagedTemplateFiles();
}

void CProduceWizSheet::TellDamagedTemplateFiles()
{
    // Taking the list also clears it from the store, so a later call reports only files found
    // damaged since.
    for (const std::u16string& path : m_pTemplate->TakeDamagedFiles()) {
        CString format;
        format.LoadString(kDamagedTemplatesMessage);
        CString text;
        // 4 * MAX_PATH is 1040 bytes, which leaves four bytes for each of MAX_PATH characters.
        text.Format(format, static_cast<LPCSTR>(FromWide(path.c_str(), 4 * MAX_PATH)));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CProduceWizSheet::SetButtonText(int id, UINT stringId)
{
    CString text;
    text.LoadString(stringId);
    // GetDlgItem gives null when the sheet has no such button, and the call then does nothing.
    if (CWnd* button = GetDlgItem(id))
        button->SetWindowText(text);
}

void CProduceWizSheet::RestoreIfCancelled(INT_PTR result)
{
    // Any result but IDCANCEL keeps what the pages wrote.
    if (result != IDCANCEL || !m_pSaved)
        return;
    // An empty state goes back as null, matching a production that had no compressor state. The
    // paths follow the record, so the full-length copies are the ones that remain.
    m_pProduction->SetParams(m_pSaved->params, m_pSaved->state.empty() ? nullptr : m_pSaved->state.data());
    m_pProduction->SetOutputPath(m_pSaved->outputPath);
    m_pProduction->SetSecondPath(m_pSaved->secondPath);
    m_pProduction->m_bSelectionOnly = m_pSaved->selectionOnly;
    m_pProduction->SetTitle(m_pSaved->title);
    m_pProduction->SetAuthor(m_pSaved->author);
    m_pProduction->SetRights(m_pSaved->rights);
}
