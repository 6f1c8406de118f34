// CLibraryWnd: the library saved under a name the user chooses, with the
// registry values that remember it and its effect template files copied
// to the new name.

#include <string>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Win/Shell/Shell.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kLibraryFilterString = 61;
constexpr UINT kLibraryExtensionString = 4112;
constexpr UINT kWrongExtensionString = 61463;
constexpr DWORD kSaveFlags = 0xC806;
constexpr UINT kCustomFolderString = 1652;
constexpr LPCSTR kCustomFolder = "Custom\\";

// The custom categories in copy order and the string of their kind folder.
struct TemplateKind {
    LPCSTR category;
    UINT folder;
};
constexpr TemplateKind kTemplateKinds[] = {
    {"CustomColor", 1611}, {"CustomMotion", 1613}, {"CustomText", 1612}, {"CustomFX", 1614}};

// A folder string of the untranslated module, with the system's
// separators; `fallback` when the string is missing.
CString UntranslatedFolder(UINT id, LPCSTR fallback)
{
    CString text;
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        text.LoadString(id);
    }
    if (text.IsEmpty())
        text = fallback;
    text.Replace('\\', '/');
    return text;
}

// The template file of a library name: its extension becomes ".tpl".
CString TemplateNameOf(const CString& library)
{
    const int dot = library.ReverseFind('.');
    return (dot >= 0 ? library.Left(dot) : library) + ".tpl";
}

} // namespace

bool CLibraryWnd::SaveLibraryAs()
{
    // A library window that is being destroyed asks nothing: at the
    // program's end no dialog may hold the exit up.
    if (m_bClosing)
        return false;
    const CString initial = JoinPath(GetLibraryViewHost().GetLibraryFolder(), CLibraryItem::FileNameOf(m_strLibraryPath));
    CWnd* owner = GetSafeHwnd() ? static_cast<CWnd*>(this) : AfxGetMainWnd();
    KLFileDialog dialog(FALSE, "*.kll", initial, kSaveFlags, CLibraryItem::LoadLanguageString(kLibraryFilterString),
                        owner);
    if (RunFileDialog(dialog) != IDOK)
        return false;
    const CString chosen = dialog.GetPathName();
    const CString extension = CLibraryItem::LoadLanguageString(kLibraryExtensionString).Right(4);
    const CString question = CLibraryItem::LoadLanguageString(kWrongExtensionString);
    if (chosen.Right(4).CompareNoCase(extension) != 0 && !question.IsEmpty()) {
        CString text;
        text.Format(question, static_cast<LPCSTR>(chosen));
        if (AfxMessageBox(text, MB_YESNO) != IDYES)
            return false;
        if (GetSafeHwnd() && !m_bClosing)
            SetFocus();
        return SaveLibraryAs();
    }
    const CString oldName = CLibraryItem::FileNameOf(m_strLibraryPath);
    // A library that could not be written is not reported as saved, and
    // nothing remembers or copies under its name.
    if (!SaveLibraryFile(chosen))
        return false;
    RememberLibrary(chosen);
    CopyLibraryTemplates(oldName, CLibraryItem::FileNameOf(chosen));
    return true;
}

void CLibraryWnd::CopyLibraryTemplates(const CString& oldName, const CString& newName)
{
    if (oldName.IsEmpty() || newName.IsEmpty() || oldName.CompareNoCase(newName) == 0)
        return;
    const CString base = GetLibraryProgramFolder() + UntranslatedFolder(kCustomFolderString, kCustomFolder);
    const CString oldTemplate = TemplateNameOf(oldName);
    const CString newTemplate = TemplateNameOf(newName);
    for (const TemplateKind& kind : kTemplateKinds) {
        if (GetCategory(kind.category)->GetCount() <= 0)
            continue;
        const CString folder = base + UntranslatedFolder(kind.folder, "");
        // Both lists end in a double NUL.
        std::string from(folder + oldTemplate);
        std::string to(folder + newTemplate);
        from.push_back('\0');
        to.push_back('\0');
        SHFILEOPSTRUCTA operation{};
        operation.hwnd = GetSafeHwnd();
        operation.wFunc = FO_COPY;
        operation.pFrom = from.c_str();
        operation.pTo = to.c_str();
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
        ::SHFileOperation(&operation);
    }
}
