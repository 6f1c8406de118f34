/*
 * Lists the production templates of a category, describes the chosen one and starts producing,
 * editing, deleting or restoring. A category change has the sheet refill the list, whose item data
 * points to profile entries. The entry of the chosen row becomes the sheet's current template, and
 * its kind and the row count decide which buttons work. Every activation refills the list, so the
 * page follows what the editing pages did. Next checks the storyboard before it applies the
 * template and moves on. The category outlives the page through a registry value.
 */
#include "Win32/Produce/Wizard/ProduceTemplatePage.h"

#include <algorithm>

#include "Win32/Produce/Templates/ProdTemplate.h"
#include "Win32/Produce/Templates/ProduceWizSettings.h"
#include "Win32/Produce/Wizard/ProduceWizHost.h"
#include "Win32/Produce/Wizard/ProduceWizSheet.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Toolkit/DialogListRows.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kFilterSelection[] = "Filter Selection";
constexpr int kCategoryCount = 5;

// Keeps a category within the five rows, whatever the registry or a caller supplies: -1 becomes 0
// and 7 becomes 4.
int ClampCategory(int category) { return category < 0 ? 0 : (category >= kCategoryCount ? kCategoryCount - 1 : category); }

} // namespace

// The range entry covers IDC_WHOLE to IDC_SELECTION, 52858 and 52859, so the two radio buttons
// must keep neighbouring IDs with no other button between them.
BEGIN_MESSAGE_MAP(CProduceTemplatePage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_CATEGORY, OnCategoryChange)
    ON_CBN_SELCHANGE(IDC_TEMPLATES, OnTemplateChange)
    ON_CBN_SETFOCUS(IDC_TEMPLATES, OnTemplateFocus)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_WHOLE, IDC_SELECTION, OnRangeClicked)
    ON_BN_CLICKED(IDC_NEW, OnNew)
    ON_BN_CLICKED(IDC_EDIT, OnEdit)
    ON_BN_CLICKED(IDC_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_RESTORE, OnRestore)
END_MESSAGE_MAP()

CProduceTemplatePage::CProduceTemplatePage() : KLPropertyPage(IDD), m_strNoDescription(" ")
{
    {
        // The inner block bounds the life of the switch, so that just the key name is loaded under
        // it.
        CResourceSwitch untranslated(kResourceUntranslated);
        m_strKey.LoadString(1650);
    }
    if (m_strKey.IsEmpty())
        return;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_strKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    // A value that is missing, longer than four bytes or not a DWORD is ignored, and the category
    // stays 0.
    if (::RegQueryValueExA(key, kFilterSelection, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
        m_nCategory = ClampCategory(static_cast<int>(value));
    ::RegCloseKey(key);
}

CProduceTemplatePage::~CProduceTemplatePage()
{
    if (m_strKey.IsEmpty())
        return;
    HKEY key = nullptr;
    // Creates the key when it does not exist yet. When it cannot be opened for writing, the choice
    // is dropped without a message.
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_strKey, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD value = static_cast<DWORD>(m_nCategory);
    ::RegSetValueExA(key, kFilterSelection, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
}

CProduceWizSheet* CProduceTemplatePage::Sheet() const { return WizSheetOf(this); }

BOOL CProduceTemplatePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    // OnSetActive dereferences both pointers, so they must be set before the page is first
    // activated.
    TakeSheetPointers(this, m_pWizSettings, m_pProduction);
    FillListFromTemplate(this, IDD, IDC_CATEGORY);
    SetDlgItemTextSkinned(IDC_DESCRIPTION, m_strNoDescription);
    for (int id : {IDC_NEW, IDC_RESTORE, IDC_WHOLE, IDC_SELECTION})
        EnableDlgItem(id, TRUE);
    // The row can be selected only once the list has been filled. The category comes from the
    // constructor or from an earlier SetCategory.
    SendDlgItemMessage(IDC_CATEGORY, CB_SETCURSEL, static_cast<WPARAM>(m_nCategory), 0);
    return TRUE;
}

void CProduceTemplatePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_WHOLE, m_nProduceSelection);
    DDX_CBIndex(pDX, IDC_TEMPLATES, m_nTemplateRow);
}

void CProduceTemplatePage::FitDropDownToNames(CComboBox& list)
{
    // The dropped list is as wide as its longest name, so that no
    // template's name is cut; never narrower than the box.
    CClientDC dc(&list);
    CFont* font = list.GetFont();
    // Text is measured in the font the list draws with; without this the device context would
    // measure in its default font.
    CFont* previous = font ? dc.SelectObject(font) : nullptr;
    int widest = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString name;
        list.GetLBText(i, name);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(name).cx));
    }
    // The list's font must be out of the device context before the context is released.
    if (previous)
        dc.SelectObject(previous);
    CRect box;
    list.GetWindowRect(&box);
    constexpr int kMargins = 8;
    // With a box of 200 pixels, a longest name of 300 and a scroll bar of 17, the list drops 300 +
    // 8 + 17 = 325 pixels wide. With short names it keeps the 200 of the box.
    list.SetDroppedWidth(static_cast<UINT>(
        std::max(static_cast<int>(box.Width()), widest + kMargins + ::GetSystemMetrics(SM_CXVSCROLL))));
}

void CProduceTemplatePage::RefillTemplates(int category)
{
    CComboBox* list = static_cast<CComboBox*>(GetDlgItem(IDC_TEMPLATES));
    list->ResetContent();
    list->SetRedraw(FALSE);
    Sheet()->FillTemplateList(list, category);
    FitDropDownToNames(*list);
    list->SetRedraw(TRUE);
    list->Invalidate();
    // Takes over the selection left after the refill; it is -1 when no row is selected, which
    // ShowTemplateDescription accepts.
    m_nTemplateRow = list->GetCurSel();
}

BOOL CProduceTemplatePage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    CProduceWizSheet* sheet = Sheet();
    // Rebuilds the list, the description and the buttons from the selected category, so that
    // changes made on the editing pages appear.
    OnCategoryChange();
    sheet->RestoreCaption();
    sheet->SetButtonText(CProduceWizSheet::IDC_NEXT, 50094);
    sheet->SetWizardButtons(PSWIZB_NEXT);
    // OnCategoryChange has already filled the controls with the older value, so the radio buttons
    // show this one only after the UpdateData at the end.
    m_nProduceSelection = m_pProduction->m_bSelectionOnly ? 1 : 0;
    m_bFromTemplatePage = 1;
    m_pWizSettings->SetAdvanced(1);
    SetDlgItemTextSkinned(IDC_DESCRIPTION, m_strNoDescription);
    m_nTemplateRow = static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCURSEL, 0, 0));
    ShowTemplateDescription(m_nTemplateRow);
    EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
    UpdateData(FALSE);
    return TRUE;
}

BOOL CProduceTemplatePage::OnKillActive()
{
    UpdateData(TRUE);
    return KLPropertyPage::OnKillActive();
}

BOOL CProduceTemplatePage::CheckStoryboard()
{
    CString message;
    INT slot = -1;
    if (CProduceWizHost::Get().EstimateProduction(&message, &slot, m_nProduceSelection, m_pProduction))
        return TRUE;
    AfxMessageBox(message, MB_OK);
    // The slot stays -1 unless the estimate names one, and then there is nothing to scroll to.
    if (slot >= 0)
        CProduceWizHost::Get().SelectSlotAndScroll(slot);
    Sheet()->SetWizardButtons(0);
    return FALSE;
}

LRESULT CProduceTemplatePage::OnWizardNext()
{
    CProduceWizSheet* sheet = Sheet();
    CString name;
    GetDlgItemText(IDC_TEMPLATES, name);
    sheet->SetTemplateName(name);
    // The check comes before any setting is changed, and -1 keeps the wizard here. It uses
    // m_nProduceSelection, which OnRangeClicked keeps in step with the radio buttons.
    if (!CheckStoryboard())
        return -1;
    UpdateData(TRUE);
    m_pWizSettings->SetProduceRange(m_nProduceSelection);
    // The mode and the template name are both in place before ApplyTemplate runs.
    sheet->SetEditMode(CProduceWizSheet::kProduce);
    sheet->ApplyTemplate();
    m_pWizSettings->SetAdvanced(m_bFromTemplatePage);
    return CProduceOutputPage::IDD;
}

void CProduceTemplatePage::OnCategoryChange()
{
    CComboBox* categories = static_cast<CComboBox*>(GetDlgItem(IDC_CATEGORY));
    // Without a selected category the current list and m_nCategory stay as they are.
    if (categories->GetCount() <= 0 || categories->GetCurSel() < 0)
        return;
    m_nCategory = categories->GetCurSel();
    RefillTemplates(m_nCategory);
    ShowTemplateDescription(m_nTemplateRow);
    EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
    UpdateData(FALSE);
}

void CProduceTemplatePage::OnTemplateChange()
{
    // Brings the new list row into m_nTemplateRow, which the next call uses.
    UpdateData(TRUE);
    ShowTemplateDescription(m_nTemplateRow);
    EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
}

void CProduceTemplatePage::OnTemplateFocus()
{
    CProduceWizSheet* sheet = Sheet();
    // Fills in a missing name only; a name the sheet already holds is not replaced when the list
    // gets the focus.
    if (!sheet->GetTemplateName().IsEmpty())
        return;
    CString name;
    GetDlgItemText(IDC_TEMPLATES, name);
    sheet->SetTemplateName(name);
}

void CProduceTemplatePage::OnRangeClicked(UINT id)
{
    UpdateData(TRUE);
    if (id == IDC_WHOLE)
        m_nProduceSelection = 0;
    // A failed check has disabled the wizard buttons, and they stay so. A passed one enables them
    // again, which lets the user recover by choosing the other range.
    if (CheckStoryboard())
        EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
}

void CProduceTemplatePage::BeginEdit(int mode)
{
    CProduceWizSheet* sheet = Sheet();
    sheet->m_bEditPagesLoaded = 0;
    sheet->BeginTemplateEdit(mode, m_nCategory);
    // Activating the name page comes last, so the sheet already knows the mode and the category
    // when that page opens.
    sheet->SetActivePage(kNamePageIndex);
}

void CProduceTemplatePage::OnNew() { BeginEdit(CProduceWizSheet::kEditNew); }

void CProduceTemplatePage::OnEdit() { BeginEdit(CProduceWizSheet::kEditCurrent); }

void CProduceTemplatePage::OnDelete()
{
    CString text;
    text.LoadString(35017);
    if (AfxMessageBox(text, MB_YESNO) == IDNO)
        return;
    if (SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0) <= 0)
        return;
    m_nCategory = 0;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so OnCategoryChange does not run here and the sheet's
    // current template is still the one chosen when DeleteTemplate is called. The refill has to
    // follow the deletion.
    SendDlgItemMessage(IDC_CATEGORY, CB_SETCURSEL, 0, 0);
    Sheet()->DeleteTemplate();
    RefillTemplates(0);
    m_nTemplateRow = 0;
    SendDlgItemMessage(IDC_TEMPLATES, CB_SETCURSEL, 0, 0);
    ShowTemplateDescription(m_nTemplateRow);
    EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
}

void CProduceTemplatePage::OnRestore()
{
    CString text;
    text.LoadString(35018);
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    Sheet()->RestoreDefaultTemplates();
    m_nCategory = 0;
    OnCategoryChange();
    RefillTemplates(0);
    ShowTemplateDescription(m_nTemplateRow);
    EnableTemplateButtons(static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCOUNT, 0, 0)));
}

void CProduceTemplatePage::ShowTemplateDescription(int row)
{
    SetDlgItemTextSkinned(IDC_DESCRIPTION, m_strNoDescription);
    CComboBox* list = static_cast<CComboBox*>(GetDlgItem(IDC_TEMPLATES));
    if (list->GetCount() <= 0)
        return;
    // The item data is a pointer to the profile entry. Row -1 gives a null entry, and CB_ERR is
    // turned into null as well so that it is never followed as an address.
    const DWORD_PTR data = row >= 0 ? list->GetItemData(row) : 0;
    auto* entry = data == static_cast<DWORD_PTR>(CB_ERR) ? nullptr : reinterpret_cast<CProduceProfileEntry*>(data);
    Sheet()->SetCurrentTemplate(entry);
    if (!entry)
        return;
    // The buffer is zeroed and one byte longer than the size passed to the conversion, so it ends
    // in a null even when the text does not fit.
    char description[CProduceProfileEntry::kDescriptionLength + 1] = {};
    ::WideCharToMultiByte(CP_ACP, 0, entry->m_szDescription, -1, description, CProduceProfileEntry::kDescriptionLength,
                          nullptr, nullptr);
    // An empty description is shown as the single blank of m_strNoDescription.
    SetDlgItemTextSkinned(IDC_DESCRIPTION, description[0] ? description : static_cast<LPCSTR>(m_strNoDescription));
}

// New and Restore work even with an empty list, while Delete and the list itself need a row.
// Callers pass the count read after the list was last filled.
void CProduceTemplatePage::EnableTemplateButtons(int count)
{
    EnableDlgItem(IDC_NEW, TRUE);
    EnableDlgItem(IDC_RESTORE, TRUE);
    EnableDlgItem(IDC_DELETE, count > 0);
    EnableDlgItem(IDC_TEMPLATES, count > 0);
    BOOL editable = FALSE;
    if (count > 0) {
        const int row = static_cast<int>(SendDlgItemMessage(IDC_TEMPLATES, CB_GETCURSEL, 0, 0));
        const LRESULT data = row >= 0 ? SendDlgItemMessage(IDC_TEMPLATES, CB_GETITEMDATA, static_cast<WPARAM>(row), 0)
                                      : 0;
        const auto* entry = data == CB_ERR ? nullptr : reinterpret_cast<const CProduceProfileEntry*>(data);
        // Entries of list type 3 can be used for producing but not edited.
        editable = entry && entry->m_nListType != 3;
    }
    EnableDlgItem(IDC_EDIT, editable);
    // With no template there is nothing to apply, so Next is disabled too.
    Sheet()->SetWizardButtons(count > 0 ? PSWIZB_NEXT : 0);
}

void CProduceTemplatePage::SetCategory(int category)
{
    m_nCategory = ClampCategory(category);
    // Before the dialog exists only the member is set, and OnInitDialog selects the row later.
    // Selecting it here does not refill the templates; the next activation does.
    if (m_hWnd)
        SendDlgItemMessage(IDC_CATEGORY, CB_SETCURSEL, static_cast<WPARAM>(m_nCategory), 0);
}
