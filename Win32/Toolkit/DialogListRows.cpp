/*
 * Turns the text of a control in a dialog template into combo box rows: ListRowsOf parses the
 * template resource and splits the text, and FillListFromTemplate sends each row to the live
 * control.
 */
#include "Win32/Toolkit/DialogListRows.h"

#include "Platform/Win/Controls/DialogTemplate.h"

std::vector<CString> ListRowsOf(UINT templateId, int id)
{
    std::vector<CString> rows;
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(templateId), RT_DIALOG);
    if (!found)
        return rows;
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    win::DialogDescription description;
    if (!data || !win::ReadDialogTemplate(data, ::SizeofResource(module, found), &description))
        return rows;
    for (const win::DialogItem& item : description.items) {
        // Ids are compared as 16-bit values, so -1 matches 65535.
        if (static_cast<WORD>(item.id) != static_cast<WORD>(id) || item.text.isOrdinal)
            continue;
        const std::string& text = item.text.text;
        size_t start = 0;
        // "A", newline, newline, "B", newline gives the rows "A", "" and "B": an empty line inside
        // stays a row, a final newline adds none.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            rows.emplace_back(text.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    return rows;
}

int FillListFromTemplate(CWnd* dialog, UINT templateId, int id)
{
    int added = 0;
    // CB_ERR and CB_ERRSPACE are negative, so a refused row is not counted and the loop goes on.
    for (const CString& row : ListRowsOf(templateId, id))
        if (dialog->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(row))) >= 0)
            ++added;
    return added;
}
