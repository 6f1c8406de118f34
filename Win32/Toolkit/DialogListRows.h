#pragma once
// The rows of a dialog's fixed lists come with the dialog template: the
// text of a list control in the template holds its rows, one a line, so
// that they are translated with the dialog. FillListFromTemplate adds them
// to the list in order.

#include "Platform/Mfc/Mfc.h"

// The rows stored for control `id` in dialog template `templateId` of the
// current resource module; empty when there are none.
std::vector<CString> ListRowsOf(UINT templateId, int id);
// Adds those rows to the combo box `id` of `dialog`; the number added.
int FillListFromTemplate(CWnd* dialog, UINT templateId, int id);
