// The library window's side of the effect templates: the rename of a
// template item's entry in its store, and the template browser of command
// 40001, which opens only when another library has templates of the
// editing mode's kind.

#include <memory>

#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Library/TemplateBrowserDlg.h"

namespace {

// The store of a custom category, on the library's own template file.
std::unique_ptr<CEffectTemplate> StoreOfCategory(const CString& category, const CString& libraryName)
{
    const CString folder = GetLibraryProgramFolder();
    if (category.CompareNoCase("CustomColor") == 0)
        return std::make_unique<CColorFXTemplate>(folder, libraryName);
    if (category.CompareNoCase("CustomText") == 0)
        return std::make_unique<CTextFXTemplate>(folder, libraryName);
    if (category.CompareNoCase("CustomMotion") == 0)
        return std::make_unique<CMotionFXTemplate>(folder, libraryName);
    if (category.CompareNoCase("CustomFX") == 0)
        return std::make_unique<CVideoFXTemplate>(folder, libraryName);
    return nullptr;
}

} // namespace

bool CLibraryWnd::HasOtherTemplateFiles(const CString& libraryName, int mode)
{
    return CTemplateBrowserDlg::HasOtherTemplateFiles(libraryName, mode);
}

void CLibraryWnd::RenameTemplate(const CString& store, const WCHAR* key, const CString& name)
{
    std::unique_ptr<CEffectTemplate> templates =
        StoreOfCategory(store, CLibraryItem::FileNameOf(m_strLibraryPath));
    if (!templates)
        return;
    templates->Reload();
    if (templates->SelectTemplate(key))
        templates->RenameCurrent(name);
}

void CLibraryWnd::OpenTemplateBrowser()
{
    const int mode = EditingModeNumber();
    const CString libraryName = CLibraryItem::FileNameOf(m_strLibraryPath);
    if (CTemplateBrowserDlg::KindNameOf(mode).IsEmpty() || !HasOtherTemplateFiles(libraryName, mode))
        return;
    CTemplateBrowserDlg dialog(this, libraryName, mode);
    RunTemplateBrowser(dialog);
}

INT_PTR CLibraryWnd::RunTemplateBrowser(CTemplateBrowserDlg& dialog) { return dialog.DoModal(); }
