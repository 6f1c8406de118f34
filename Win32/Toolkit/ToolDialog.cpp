/*
 * Reaches the panel's owner in two ways: calls on the KLToolDialogHost behind m_pParent for layout
 * and preview, and EditingMessage::kToolCommand messages to the owner's window for commands. Both
 * are looked up at each use, so no host pointer is kept. OnInitDialog subclasses the children with
 * the skins fetched by the constructor and then docks through OnMove; OnDestroy undoes the
 * subclassing. Enter and Esc become WM_COMMAND messages to the panel itself, so they run through
 * the same message map as button clicks.
 */
#include "Win32/Toolkit/ToolDialog.h"

#include <algorithm>

#include "Win32/Toolkit/FrameBitmap.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/ToolDialogHost.h"

namespace {

constexpr int kButtonTextLimit = 64;
constexpr int kSwatchInset = 5;

bool IsSelector(UINT id)
{
    return id >= KLToolDialog::kFirstSelector && id <= KLToolDialog::kLastSelector;
}

} // namespace

// FromHandlePermanent finds only an object attached to the window, not a temporary wrapper, so the
// cast sees the real class. It has to be dynamic_cast because the host interface is a base beside
// CWnd, not above or below it.
KLToolDialogHost* ToolDialogHostOf(CWnd* owner)
{
    HWND window = owner ? owner->GetSafeHwnd() : nullptr;
    return window ? dynamic_cast<KLToolDialogHost*>(CWnd::FromHandlePermanent(window)) : nullptr;
}

KLToolDialogHost* MainViewHost()
{
    CWnd* main = AfxGetMainWnd();
    if (KLToolDialogHost* host = ToolDialogHostOf(main))
        return host;
    auto* frame = main && main->GetSafeHwnd() ? dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(main->GetSafeHwnd()))
                                              : nullptr;
    return frame ? ToolDialogHostOf(frame->GetActiveView()) : nullptr;
}

// OnCommand3235 and OnCommand1338 are virtual, so these entries reach a derived panel's override
// without a map entry there. OnApply and OnCloseTool are not virtual.
BEGIN_MESSAGE_MAP(KLToolDialog, KLBaseDialog)
    ON_WM_DRAWITEM()
    ON_WM_CTLCOLOR()
    ON_WM_MOVE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_SYSCOMMAND()
    ON_COMMAND(ToolCommand::kApply, OnApply)
    ON_COMMAND(ToolCommand::kApplyAndHandOver, OnCommand3235)
    ON_COMMAND(ToolCommand::kClose, OnCloseTool)
    ON_COMMAND(ToolCommand::kRestoreTransport, OnCommand1338)
END_MESSAGE_MAP()

KLToolDialog::KLToolDialog(UINT nIDTemplate, CWnd* pOwner, UINT nModeCommandId, EditingMode nMode)
    : KLBaseDialog(nIDTemplate, pOwner), m_nModeCommandId(nModeCommandId), m_nMode(nMode), m_nTemplateId(nIDTemplate)
{
    m_pBackgroundSkin = GetSkinFrameBitmap(396);
    m_pControlSkin = GetSkinFrameBitmap(518);
}

KLToolDialog::~KLToolDialog() = default;

// Windows uses the low four bits of nID itself, hence the mask. Alt+Space (lParam ' ') stays with
// the base class, and the test against `this` keeps the panel from sending the message to itself
// without end.
void KLToolDialog::OnSysCommand(UINT nID, LPARAM lParam)
{
    // A docked panel has no menu of its own: Alt and a letter, Alt alone
    // and F10 open the main window's menus, as they do over the main window.
    if ((nID & 0xFFF0) == SC_KEYMENU && lParam != ' ')
        if (CWnd* main = AfxGetMainWnd(); main && main != this && main->GetSafeHwnd()) {
            main->SendMessage(WM_SYSCOMMAND, nID, lParam);
            return;
        }
    KLBaseDialog::OnSysCommand(nID, lParam);
}

void KLToolDialog::DoDataExchange(CDataExchange*) {}

void KLToolDialog::RedrawPreview()
{
    if (KLToolDialogHost* host = ToolDialogHostOf(m_pParent))
        host->RedrawPreviewVideo();
}

// Neutral defaults: a panel that overrides none of these ignores scenes, presets and templates and
// answers 0 to both drop calls.
void KLToolDialog::AttachPreviewScene(Scene*, int) {}
void KLToolDialog::AttachScene(Scene*) {}
BOOL KLToolDialog::WantsEffectPlayer() { return TRUE; }
void KLToolDialog::ApplyPreset(int) {}
int KLToolDialog::ApplyTemplate(void*) { return 0; }
void KLToolDialog::StoreInScene(Scene*) {}
int KLToolDialog::CanAcceptDrop(int, LPARAM) { return 0; }
int KLToolDialog::AcceptDrop(int, LPARAM) { return 0; }

BOOL KLToolDialog::DrawColourSwatch(CDC* pDC, COLORREF colour)
{
    HWND button = ::GetDlgItem(m_hWnd, kSwatch);
    if (!pDC || !button)
        return TRUE;
    CRect r;
    ::GetClientRect(button, &r);
    // The side comes from the button's height: a client area of 100 x 30 gives a square from x 75
    // to 95 and y 5 to 25.
    CRect square(r.right - r.Height() + kSwatchInset, r.top + kSwatchInset, r.right - kSwatchInset,
                 r.bottom - kSwatchInset);
    pDC->FillSolidRect(&square, colour);
    pDC->DrawEdge(&square, EDGE_SUNKEN, BF_RECT);
    return TRUE;
}

BOOL KLToolDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    SubclassSkinnedChildren(m_hWnd, m_pBackgroundSkin, m_pControlSkin);
    m_nSelectedButton = kFirstSelector;
    // OnMove ignores its arguments, so a bare WM_MOVE is enough. Being sent, it docks the panel
    // before this function returns.
    if (ToolDialogHostOf(m_pParent))
        SendMessage(WM_MOVE);
    return TRUE;
}

StoryboardItem* KLToolDialog::GetOwnerViewItem()
{
    KLToolDialogHost* host = ToolDialogHostOf(m_pParent);
    return host ? host->GetPreviewedItem() : nullptr;
}

void KLToolDialog::EnableDlgItem(int nID, BOOL bEnable) { EnableDialogItem(m_hWnd, nID, bEnable); }

BOOL KLToolDialog::ShowDlgItem(int nID, int nCmdShow) { return ShowDialogItem(m_hWnd, nID, nCmdShow); }

// Right-aligned in the owner's mode panel area and as tall as it; an area
// narrower than the panel takes it from its left edge, cut to its width.
void KLToolDialog::OnMove(int, int)
{
    KLToolDialogHost* host = ToolDialogHostOf(m_pParent);
    if (!host)
        return;
    // Converted to screen coordinates because GetWindowRect, compared below, answers in them too.
    CRect area = host->GetModePanelRect();
    m_pParent->ClientToScreen(&area);
    CRect client;
    GetClientRect(&client);
    // With an area from 600 to 1000, a panel 300 wide starts at 700; one 500 wide would start at
    // 500, so it is held at 600.
    const int left = std::max<int>(area.left, area.right - client.Width());
    const CRect placed(left, area.top, area.right, area.bottom);
    CRect now;
    GetWindowRect(&now);
    // Moving sends WM_MOVE again: a panel already in place stops there.
    if (now != placed)
        MoveWindow(placed.left, placed.top, placed.Width(), placed.Height(), FALSE);
}

void KLToolDialog::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    const UINT id = lpDrawItemStruct->CtlID;
    if (lpDrawItemStruct->CtlType != ODT_BUTTON || (!IsSelector(id) && id != kSwatch)) {
        KLBaseDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
        return;
    }
    // Zero-filled, so a button without a caption draws as an empty string; GetWindowTextA cuts a
    // longer caption to 64 characters and ends it with a null.
    char text[kButtonTextLimit + 1] = {};
    ::GetWindowTextA(lpDrawItemStruct->hwndItem, text, kButtonTextLimit + 1);
    DrawSkinnedButton(lpDrawItemStruct, text, id == m_nSelectedButton);
    if (id == kSwatch) {
        CDC dc;
        // The swatch goes on top of the finished button. The CDC only borrows the handle: without
        // Detach its destructor would delete a device context that belongs to the sender of
        // WM_DRAWITEM.
        dc.Attach(lpDrawItemStruct->hDC);
        DrawColourSwatch(&dc, m_crSwatch);
        dc.Detach();
    }
}

HBRUSH KLToolDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (HBRUSH brush = GetSkinState().GetCtlColorBrush(pDC, pWnd, nCtlColor, TRUE))
        return brush;
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL KLToolDialog::OnEraseBkgnd(CDC* pDC)
{
    if (pDC)
        FillWindowWithSkin(m_hWnd, pDC->m_hDC, m_pBackgroundSkin ? m_pBackgroundSkin : GetSkinFrameBitmap(473));
    // Tells Windows that the background is done, so that it does not erase again over the skin.
    return TRUE;
}

void KLToolDialog::OnDestroy()
{
    // WM_DESTROY reaches a window before its children are destroyed, so their handles are still
    // valid here.
    UnsubclassSkinnedChildren(m_hWnd);
    CWnd::OnDestroy();
}

// The id serves twice, as the command and as the control to focus. The panel is still used after
// SendMessageA returns, so the owner must not delete it while it handles a command sent from here.
void KLToolDialog::SendToolCommand(UINT command)
{
    CWaitCursor wait;
    if (HWND owner = m_pParent ? m_pParent->GetSafeHwnd() : nullptr)
        ::SendMessageA(owner, EditingMessage::kToolCommand, static_cast<WPARAM>(command), 0);
    if (HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(command)))
        ::SetFocus(control);
}

void KLToolDialog::OnApply() { SendToolCommand(ToolCommand::kApply); }
void KLToolDialog::OnCommand3235() { SendToolCommand(ToolCommand::kApplyAndHandOver); }
void KLToolDialog::OnCommand1338() { SendToolCommand(ToolCommand::kRestoreTransport); }

void KLToolDialog::OnCloseTool()
{
    if (HWND owner = m_pParent ? m_pParent->GetSafeHwnd() : nullptr)
        ::PostMessageA(owner, EditingMessage::kToolCommand, ToolCommand::kClose, 0);
}

void KLToolDialog::OnOK()
{
    CWaitCursor wait;
    HWND focus = ::GetFocus();
    // A focus outside the panel counts as id 0 and so leads to apply.
    const UINT id = focus && ::IsChild(m_hWnd, focus) ? static_cast<UINT>(::GetDlgCtrlID(focus)) : 0;
    const bool own =
        id == ToolCommand::kRestoreTransport || id == ToolCommand::kApplyAndHandOver || id == ToolCommand::kClose;
    PostMessage(WM_COMMAND, static_cast<WPARAM>(own ? id : ToolCommand::kApply));
    // The posted command has not run yet, so this focus change comes first and SendToolCommand may
    // move the focus again later.
    if (focus && id != ToolCommand::kClose)
        ::SetFocus(focus);
}

void KLToolDialog::OnCancel()
{
    CWaitCursor wait;
    // Sent, so the transport is restored before the close request is even queued.
    SendMessage(WM_COMMAND, ToolCommand::kRestoreTransport);
    if (HWND owner = m_pParent ? m_pParent->GetSafeHwnd() : nullptr)
        ::PostMessageA(owner, EditingMessage::kToolCommand, ToolCommand::kClose, 0);
}
