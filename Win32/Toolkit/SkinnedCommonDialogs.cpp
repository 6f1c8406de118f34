#include "Win32/Toolkit/SkinnedCommonDialogs.h"

#include "Platform/Win/Controls/MessageBoxHook.h"
#include "Win32/Toolkit/CaptionFrame.h"
#include "Win32/Toolkit/MessageBoxDialog.h"
#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SkinnedDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNAMIC(KLFileDialog, CFileDialog)
IMPLEMENT_DYNAMIC(KLFontDialog, CFontDialog)
IMPLEMENT_DYNAMIC(KLTextFontDlg, KLFontDialog)

namespace {

KLCaptionFrame* Dress(CWnd& dialog) { return DressSkinnedDialog(dialog, GetSkinFrameBitmap(473), GetSkinFrameBitmap(517)); }

void FillBackground(CWnd& dialog, CDC* pDC)
{
    CFrameBitmap* skin = GetSkinFrameBitmap(473);
    if (!skin || !pDC)
        return;
    CRect client;
    dialog.GetClientRect(&client);
    skin->DrawFill(pDC, &client);
}

// The real file dialog's size grip does not suit the skin.
void HideSizeGrips(HWND dialog)
{
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char windowClass[101] = {};
        ::GetClassNameA(child, windowClass, 100);
        if (lstrcmpiA(windowClass, "ScrollBar") == 0)
            ::SetWindowLongA(child, GWL_STYLE, ::GetWindowLongA(child, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE));
    }
}

} // namespace

template <class Dialog>
void KLSkinnedCommonDialog<Dialog>::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!DrawSkinnedItem(lpDrawItemStruct))
        CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

template <class Dialog>
HBRUSH KLSkinnedCommonDialog<Dialog>::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (HBRUSH brush = SkinnedCtlColor(pDC, pWnd, nCtlColor))
        return brush;
    return Dialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

template <class Dialog>
BOOL KLSkinnedCommonDialog<Dialog>::OnEraseBkgnd(CDC* pDC)
{
    FillBackground(*this, pDC);
    return TRUE;
}

template <class Dialog>
void KLSkinnedCommonDialog<Dialog>::OnNcPaint()
{
    SkinnedFrameMessage(*this, m_pCaptionFrame, m_nPressedBox);
}

template <class Dialog>
BOOL KLSkinnedCommonDialog<Dialog>::OnNcActivate(BOOL)
{
    return static_cast<BOOL>(SkinnedFrameMessage(*this, m_pCaptionFrame, m_nPressedBox));
}

template <class Dialog>
void KLSkinnedCommonDialog<Dialog>::OnNcLButtonDown(UINT, CPoint)
{
    SkinnedFrameMessage(*this, m_pCaptionFrame, m_nPressedBox);
}

template <class Dialog>
void KLSkinnedCommonDialog<Dialog>::OnMouseMove(UINT, CPoint)
{
    SkinnedFrameMessage(*this, m_pCaptionFrame, m_nPressedBox);
}

template <class Dialog>
void KLSkinnedCommonDialog<Dialog>::OnLButtonUp(UINT, CPoint)
{
    SkinnedFrameMessage(*this, m_pCaptionFrame, m_nPressedBox);
}

template class KLSkinnedCommonDialog<CFileDialog>;
template class KLSkinnedCommonDialog<CFontDialog>;

// KLFileDialog

BEGIN_MESSAGE_MAP(KLFileDialog, CFileDialog)
    ON_SKINNED_COMMON_DIALOG_MESSAGES()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

KLFileDialog::KLFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                           LPCSTR lpszFilter, CWnd* pParentWnd)
    : KLSkinnedCommonDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
    m_pApp = &GetSkinState();
}

KLFileDialog::~KLFileDialog()
{
    delete m_pInnerDialog;
    delete m_pCaptionFrame;
}

BOOL KLFileDialog::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    HWND child = m_hWnd;
    HWND real = ::GetParent(child);
    if (!real)
        return result;
    UnsubclassWindow();
    SubclassWindow(real);
    m_pInnerDialog = new CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
    m_pInnerDialog->SubclassWindow(child);
    HideSizeGrips(real);
    m_pCaptionFrame = Dress(*this);
    // The file dialog's own refusals and questions (a folder that does not
    // exist, a file to be replaced) show in the skin as the program's other
    // message boxes do; a hook installed before (a test's) still answers.
    if (!m_bMessageBoxHooked) {
        win::MessageBoxHook previous = win::SetMessageBoxHook({});
        m_previousMessageBoxHook = previous;
        win::SetMessageBoxHook([previous](HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
            if (previous)
                return previous(owner, text, caption, type);
            CResourceSwitch language(kResourceLanguage);
            return KLMessageBox(owner, text, caption, type);
        });
        m_bMessageBoxHooked = TRUE;
    }
    return result;
}

void KLFileDialog::OnDestroy()
{
    if (m_bMessageBoxHooked) {
        win::SetMessageBoxHook(m_previousMessageBoxHook);
        m_bMessageBoxHooked = FALSE;
    }
    UnsubclassSkinnedChildren(m_hWnd);
    if (m_pInnerDialog) {
        // The child dialog is the real dialog's to destroy.
        m_pInnerDialog->UnsubclassWindow();
        delete m_pInnerDialog;
        m_pInnerDialog = nullptr;
    }
    delete m_pCaptionFrame;
    m_pCaptionFrame = nullptr;
    Default();
}

// KLFontDialog

BEGIN_MESSAGE_MAP(KLFontDialog, CFontDialog)
    ON_SKINNED_COMMON_DIALOG_MESSAGES()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

KLFontDialog::KLFontDialog(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : KLSkinnedCommonDialog(lplfInitial, dwFlags, pdcPrinter, pParentWnd)
{
    m_pApp = &GetSkinState();
}

KLFontDialog::~KLFontDialog() { delete m_pCaptionFrame; }

BOOL KLFontDialog::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    m_pCaptionFrame = Dress(*this);
    return result;
}

void KLFontDialog::OnDestroy()
{
    UndressSkinnedDialog(*this, m_pCaptionFrame);
    Default();
}

// KLTextFontDlg

BEGIN_MESSAGE_MAP(KLTextFontDlg, KLFontDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

KLTextFontDlg::KLTextFontDlg(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : KLFontDialog(lplfInitial, dwFlags | CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_NOVERTFONTS, pdcPrinter, pParentWnd)
{
    m_cf.lpfnHook = HookProc;
    m_cf.lpTemplateName = MAKEINTRESOURCEA(IDD);
    m_cf.hInstance = GetLanguageResourceModule();
}

KLTextFontDlg::~KLTextFontDlg() = default;

void KLTextFontDlg::DoDataExchange(CDataExchange* pDX)
{
    KLFontDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_FIRST_CHOICE, m_nChoice);
}

UINT_PTR CALLBACK KLTextFontDlg::HookProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    // The framework's hook is replaced, so its OnInitDialog never runs: the
    // dialog is dressed here. The system dialog does all its own work.
    if (message == WM_INITDIALOG) {
        if (auto* self = dynamic_cast<KLTextFontDlg*>(CWnd::FromHandle(hWnd))) {
            self->m_pCaptionFrame = Dress(*self);
            self->UpdateData(FALSE);
        }
    }
    return 0;
}

void KLTextFontDlg::OnDestroy()
{
    UpdateData(TRUE);
    UndressSkinnedDialog(*this, m_pCaptionFrame);
    Default();
}
