#pragma once
// What the audio and video template pages share: their template combo box
// (item data is the store's entry, cleared before the box is emptied so
// that no item names a deleted entry), the description of the chosen
// template and the buttons that need one.

#include "Platform/Mfc/Mfc.h"

class CCapTemplateEntry;
class KLPropertyPage;

// Controls of both template pages.
constexpr int kTemplateNewButton = 1018;
constexpr int kTemplateEditButton = 1019;
constexpr int kTemplateDeleteButton = 1020;
constexpr int kTemplateRestoreButton = 1021;
constexpr int kTemplateDescription = 1022;

void EmptyTemplateCombo(CComboBox& combo);
// The entry of the chosen item, or null.
CCapTemplateEntry* ChosenTemplate(CComboBox& combo);
// The entry's description (none: empty) under the combo box; Restore
// enabled, Edit and Delete while the box lists a template.
void ShowTemplateChoice(KLPropertyPage& page, CComboBox& combo, const CCapTemplateEntry* entry);
