/*
 * Shows the store's video templates for one device and makes the chosen one current in the store.
 * SetDevice empties the box, enables or disables the controls and calls Refill, which fills the
 * box from the store and ends in OnSelChange, where the selection goes back to the store and onto
 * the page. New, Edit, Delete and Restore work on the store first and rebuild the box afterwards,
 * because its rows hold pointers to the store's entries. m_bActive marks the time between
 * OnInitDialog and OnDestroy, and Refresh does nothing outside it.
 */
#include "Win32/CapLib/Core/VideoTemplatePage.h"

#include <string_view>

#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/CapturePreviewDlg.h"
#include "Win32/CapLib/Core/TemplatePageSupport.h"
#include "Win32/CapLib/Core/VideoTemplateWizard.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kAskRestore = 35006;
constexpr UINT kAskDelete = 35007;

// The wizard's caption of a new or an edited template.
CString WizardCaption(int mode)
{
    CString caption;
    caption.LoadString(mode == 1 ? CVideoTemplateWizard::kEditCaption : CVideoTemplateWizard::kNewCaption);
    return caption;
}

} // namespace

BEGIN_MESSAGE_MAP(CVideoTemplatePage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_TEMPLATES, OnSelChange)
    ON_BN_CLICKED(kTemplateNewButton, OnNew)
    ON_BN_CLICKED(kTemplateEditButton, OnEdit)
    ON_BN_CLICKED(kTemplateDeleteButton, OnDelete)
    ON_BN_CLICKED(kTemplateRestoreButton, OnRestore)
    ON_BN_CLICKED(IDC_PREVIEW_SETTINGS, OnPreviewSettings)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVideoTemplatePage::CVideoTemplatePage(CCapTemplate* store, QORCapManager* capture)
    : KLPropertyPage(IDD), m_pStore(store), m_pCapture(capture)
{
}

void CVideoTemplatePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEMPLATES, m_combo);
}

BOOL CVideoTemplatePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    m_bActive = TRUE;
    if (m_pStore)
        SetDevice(m_pStore->GetVideoDevice(), m_pStore->GetVideoStandard());
    return TRUE;
}

void CVideoTemplatePage::OnDestroy()
{
    // The box is cleared before the base class call, while its window still exists.
    EmptyTemplateCombo(m_combo);
    m_bActive = FALSE;
    KLPropertyPage::OnDestroy();
}

BOOL CVideoTemplatePage::OnSetActive()
{
    if (!KLPropertyPage::OnSetActive())
        return FALSE;
    Refresh();
    return TRUE;
}

void CVideoTemplatePage::Refresh()
{
    if (!m_bActive || !m_pStore || !m_pStore->GetVideoDevice())
        return;
    WCHAR shown[CCapTemplateEntry::kDeviceNameLength];
    // The name is copied with the same limit as m_szDevice was, so both sides have the same form
    // and an unchanged device doesn't reload the list.
    CopyTemplateText(m_pStore->GetVideoDevice(), shown, CCapTemplateEntry::kDeviceNameLength);
    if (std::u16string_view(shown) != std::u16string_view(m_szDevice) || m_pStore->GetVideoStandard() != m_nStandard)
        SetDevice(m_pStore->GetVideoDevice(), m_pStore->GetVideoStandard());
}

void CVideoTemplatePage::SetDevice(const WCHAR* name, DWORD standardClass)
{
    CopyTemplateText(name, m_szDevice, CCapTemplateEntry::kDeviceNameLength);
    m_nStandard = standardClass;
    // The store is told the device before Refill asks it to fill the box.
    if (m_pStore)
        m_pStore->SetVideoListDevice(name, standardClass);
    EmptyTemplateCombo(m_combo);
    SetDlgItemTextSkinned(kTemplateDescription, "");
    const BOOL templates = !m_pStore || !m_pStore->IsDVDevice();
    for (int id : {IDC_TEMPLATES, kTemplateNewButton, kTemplateRestoreButton, kTemplateDeleteButton,
                   kTemplateEditButton})
        EnableDlgItem(id, templates);
    if (templates)
        Refill();
}

void CVideoTemplatePage::Refill()
{
    EmptyTemplateCombo(m_combo);
    if (m_pStore)
        m_pStore->FillVideoCombo(&m_combo);
    OnSelChange();
}

void CVideoTemplatePage::OnSelChange()
{
    CCapTemplateEntry* entry = ChosenTemplate(m_combo);
    // A null entry leaves the store's current template alone; only the description and buttons
    // change.
    if (entry && m_pStore)
        m_pStore->SelectVideo(entry, true);
    ShowTemplateChoice(*this, m_combo, entry);
}

void CVideoTemplatePage::OnNew()
{
    if (!m_pStore)
        return;
    CVideoTemplateWizard wizard(WizardCaption(0), m_pStore, m_pCapture, 0, this, 0);
    // The wizard is still alive after DoModal returns, so OnFinish can read the fields its pages
    // collected. Any other result skips it, and the wizard's destructor frees the unused settings.
    if (wizard.DoModal() == ID_WIZFINISH)
        wizard.OnFinish();
    Refill();
}

void CVideoTemplatePage::OnEdit()
{
    CCapVideoSettings* settings = m_pStore ? m_pStore->GetVideoSettings() : nullptr;
    if (!settings || !m_pStore->GetCurrentVideo() || !settings->GetMediaType())
        return;
    // The pages change the live settings' format while the wizard runs;
    // Cancel gives it back.
    AM_MEDIA_TYPE* kept = CreateMediaType(settings->GetMediaType());
    {
        CVideoTemplateWizard wizard(WizardCaption(1), m_pStore, m_pCapture, 1, this, 0);
        // The copy in kept was made before the pages could touch the format. If it could not be
        // made, Cancel has nothing to restore.
        const INT_PTR result = wizard.DoModal();
        if (result == ID_WIZFINISH)
            wizard.OnFinish();
        else if (kept && m_pStore->GetVideoSettings())
            m_pStore->GetVideoSettings()->SetMediaType(*kept);
    }
    if (kept)
        DeleteMediaType(kept);
    Refill();
}

void CVideoTemplatePage::OnDelete()
{
    if (!m_pStore || ShowResourceMessage(kAskDelete, MB_YESNO) != IDYES)
        return;
    // The removed entry's pointer stays in its row until EmptyTemplateCombo runs, so the rows are
    // not read in between.
    if (CCapTemplateEntry* entry = ChosenTemplate(m_combo))
        m_pStore->RemoveVideoTemplate(entry);
    m_pStore->SelectVideo(nullptr, true);
    EmptyTemplateCombo(m_combo);
    m_pStore->FillVideoCombo(&m_combo);
    // With templates left, the first one becomes current in both the store and the box; with none
    // left the selection is cleared, and OnSelChange then disables Edit and Delete.
    if (m_combo.GetCount() == 0) {
        m_pStore->SelectVideo(nullptr, false);
        Refresh();
    } else {
        m_pStore->SelectVideo(static_cast<CCapTemplateEntry*>(m_combo.GetItemDataPtr(0)), true);
        m_combo.SetCurSel(0);
    }
    OnSelChange();
}

void CVideoTemplatePage::OnRestore()
{
    if (!m_pStore || ShowResourceMessage(kAskRestore, MB_YESNO) != IDYES)
        return;
    m_pStore->ImportDefaultVideo();
    Refill();
}

void CVideoTemplatePage::OnPreviewSettings()
{
    if (!m_pCaptureDialog)
        return;
    CCapturePreviewDlg dialog(this, m_pCaptureDialog);
    dialog.DoModal();
}
