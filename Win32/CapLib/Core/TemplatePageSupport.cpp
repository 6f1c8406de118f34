/*
 * Empties and reads a combo box that holds plain template entry pointers as item data, which it
 * does not own, and sets the description and buttons that go with the choice.
 */
#include "Win32/CapLib/Core/TemplatePageSupport.h"

#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

void EmptyTemplateCombo(CComboBox& combo)
{
    if (!combo.GetSafeHwnd())
        return;
    for (int item = 0; item < combo.GetCount(); ++item)
        combo.SetItemDataPtr(item, nullptr);
    combo.ResetContent();
}

CCapTemplateEntry* ChosenTemplate(CComboBox& combo)
{
    if (!combo.GetSafeHwnd())
        return nullptr;
    const int item = combo.GetCurSel();
    // With nothing selected GetCurSel returns -1, which gives null.
    return item >= 0 ? static_cast<CCapTemplateEntry*>(combo.GetItemDataPtr(item)) : nullptr;
}

void ShowTemplateChoice(KLPropertyPage& page, CComboBox& combo, const CCapTemplateEntry* entry)
{
    // Starts zeroed, so a null entry shows an empty description.
    char description[CCapTemplateEntry::kDescriptionLength + 1] = {};
    if (entry)
        NarrowTemplateText(entry->m_szDescription, description, CCapTemplateEntry::kDescriptionLength);
    page.SetDlgItemTextSkinned(kTemplateDescription, description);
    page.EnableDlgItem(kTemplateRestoreButton, TRUE);
    const BOOL listed = combo.GetSafeHwnd() && combo.GetCount() > 0;
    page.EnableDlgItem(kTemplateEditButton, listed);
    page.EnableDlgItem(kTemplateDeleteButton, listed);
}
