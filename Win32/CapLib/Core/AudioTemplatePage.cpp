/*
 * Keeps the combo box, the store's current audio template and the description shown on the page in
 * step. Changes to the list end in Refill, which empties and refills the combo and then calls
 * OnSelChange to make the chosen entry current and show it. New and Edit go through one modal
 * dialog, while Delete and Restore ask first and then change the store. With a null store the
 * button handlers return early and the combo stays empty.
 */
#include "Win32/CapLib/Core/AudioTemplatePage.h"

#include <string_view>

#include "Win32/CapLib/Core/AudioTemplateDlg.h"
#include "Win32/CapLib/Core/CapTemplate.h"
#include "Win32/CapLib/Core/TemplatePageSupport.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kAskRestore = 35005;
constexpr UINT kAskDelete = 35008;

} // namespace

BEGIN_MESSAGE_MAP(CAudioTemplatePage, KLPropertyPage)
    ON_CBN_SELCHANGE(IDC_TEMPLATES, OnSelChange)
    ON_BN_CLICKED(kTemplateNewButton, OnNew)
    ON_BN_CLICKED(kTemplateEditButton, OnEdit)
    ON_BN_CLICKED(kTemplateDeleteButton, OnDelete)
    ON_BN_CLICKED(kTemplateRestoreButton, OnRestore)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CAudioTemplatePage::CAudioTemplatePage(CCapTemplate* store) : KLPropertyPage(IDD), m_pStore(store) {}

void CAudioTemplatePage::DoDataExchange(CDataExchange* pDX)
{
    KLPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEMPLATES, m_combo);
}

BOOL CAudioTemplatePage::OnInitDialog()
{
    KLPropertyPage::OnInitDialog();
    m_bActive = TRUE;
    SetDevice(m_pStore ? m_pStore->GetAudioDevice() : nullptr);
    return TRUE;
}

void CAudioTemplatePage::OnDestroy()
{
    // Done while the combo's window still exists; clearing m_bActive then makes a later Refresh
    // return at once.
    EmptyTemplateCombo(m_combo);
    m_bActive = FALSE;
    KLPropertyPage::OnDestroy();
}

void CAudioTemplatePage::Refresh()
{
    if (!m_bActive || !m_pStore)
        return;
    const WCHAR* name = m_pStore->GetAudioDevice();
    WCHAR shown[CCapTemplateEntry::kDeviceNameLength];
    // Cuts the store's name to the same length as m_szDevice before comparing, so a name too long
    // for the buffer does not count as changed on each call.
    CopyTemplateText(name, shown, CCapTemplateEntry::kDeviceNameLength);
    if (name && std::u16string_view(shown) != std::u16string_view(m_szDevice))
        SetDevice(name);
}

void CAudioTemplatePage::SetDevice(const WCHAR* name)
{
    CopyTemplateText(name, m_szDevice, CCapTemplateEntry::kDeviceNameLength);
    Refill();
}

void CAudioTemplatePage::Refill()
{
    EmptyTemplateCombo(m_combo);
    if (m_pStore)
        m_pStore->FillAudioCombo(&m_combo);
    // Filling a combo from code sends no CBN_SELCHANGE, so the handler is called directly.
    OnSelChange();
}

void CAudioTemplatePage::OnSelChange()
{
    CCapTemplateEntry* entry = ChosenTemplate(m_combo);
    if (entry && m_pStore)
        m_pStore->SelectAudio(entry);
    ShowTemplateChoice(*this, m_combo, entry);
}

void CAudioTemplatePage::RunDialog(int mode)
{
    // Mode 1 edits, so it needs a current template and its settings; mode 0 needs just the store.
    if (!m_pStore || (mode == 1 && (!m_pStore->GetCurrentAudio() || !m_pStore->GetAudioSettings())))
        return;
    CAudioTemplateDlg dialog(this);
    dialog.m_nMode = mode;
    dialog.m_pStore = m_pStore;
    if (dialog.DoModal() == IDOK)
        Refill();
}

void CAudioTemplatePage::OnNew() { RunDialog(0); }

void CAudioTemplatePage::OnEdit() { RunDialog(1); }

void CAudioTemplatePage::OnRestore()
{
    if (!m_pStore || ShowResourceMessage(kAskRestore, MB_YESNO) != IDYES)
        return;
    m_pStore->ImportDefaultAudio();
    Refill();
}

void CAudioTemplatePage::OnDelete()
{
    if (!m_pStore || ShowResourceMessage(kAskDelete, MB_YESNO) != IDYES)
        return;
    if (CCapTemplateEntry* entry = ChosenTemplate(m_combo))
        m_pStore->RemoveAudioTemplate(entry);
    Refill();
}
