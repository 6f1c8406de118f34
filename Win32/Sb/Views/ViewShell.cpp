/*
 * Gives the seam's default answers that need the toolkit: a modal skinned save dialog for a clip,
 * and the large-fonts flag read from the skin state.
 */
#include "Win32/Sb/Views/ViewShell.h"

#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kLanguageModule = 0;
constexpr UINT kAviFilter = 59;
// The dialog's own extension text: a typed name without one gets ".avi".
constexpr char kAviExtension[] = "avi";

} // namespace

BOOL CSBViewShell::ChooseClipTarget(CWnd* owner, LPCSTR initialPath, CString& path)
{
    // Stays in scope until the return, so it spans both the filter's load and the dialog's run.
    CResourceSwitch language(kLanguageModule);
    CString filter;
    filter.LoadString(kAviFilter);
    KLFileDialog dialog(FALSE, kAviExtension, initialPath,
                        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE |
                            OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR,
                        filter, owner);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    // Written after IDOK only; a cancelled dialog leaves the caller's string alone.
    path = dialog.GetPathName();
    return TRUE;
}

BOOL CSBViewShell::UsesLargeFonts() { return GetSkinState().m_bLargeFonts; }
