/*
 * Creates dialogs from templates, runs them modally or leaves them modeless, and moves values
 * between members and controls. Creation is bracketed by AfxHookWindowCreate and
 * AfxUnhookWindowCreate, which tie the CDialog to its window early enough for WM_INITDIALOG to
 * find it. From there control passes through HandleInitDialog and AfxDlgProc to OnInitDialog.
 * EndDialog marks the end, and DoModal then destroys the window and returns the result.
 */
#include "Platform/Mfc/Dialog.h"

#include "Platform/Mfc/AfxResources.h"
#include "Platform/Mfc/Private/AfxState.h"
#include "Platform/Mfc/WinThread.h"
#include "Platform/Win/User/Extensions.h"
#include "Platform/Win/User/ModalLoop.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    // FALSE leaves the message to the standard dialog handling.
    if (message != WM_INITDIALOG)
        return FALSE;
    CWnd* object = CWnd::FromHandlePermanent(hWnd);
    // A dialog without its object still gets the focus set for it.
    if (!object || !object->IsKindOf(RUNTIME_CLASS(CDialog)))
        return TRUE;
    // TRUE lets Windows focus the first control; an override that sets the focus itself answers
    // FALSE.
    return static_cast<CDialog*>(object)->OnInitDialog();
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    // A template may be named by a number packed into the pointer: MAKEINTRESOURCE(130) gives help
    // ID 130, while a real string leaves it 0. The pointer is stored as it is, so a string must
    // outlive its use in DoModal.
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd)
{
    m_lpDialogTemplate = lpDialogTemplate;
    // DoModal tries the name first, so it has to be cleared for the in-memory template to be used.
    // That template isn't copied and must stay valid until DoModal has run.
    m_lpszTemplateName = nullptr;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

HWND CDialog::PreModal()
{
    // A parent without a window counts as none here, and the main window stands in.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner)
        if (CWnd* main = AfxGetMainWnd())
            owner = main->m_hWnd;
    // A popup cannot be owned by a child window.
    while (owner && (::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD))
        owner = ::GetParent(owner);
    // Only with no parent given does ownership move to the last active popup, so a dialog opened
    // over another one is owned by the upper one.
    if (!m_pParentWnd && owner)
        owner = ::GetLastActivePopup(owner);
    return owner;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE instance = AfxGetResourceHandle();
    win::ResourceBytes bytes;
    if (m_lpszTemplateName) {
        instance = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
        bytes = win::FindDialogTemplate(instance, m_lpszTemplateName);
        if (!bytes)
            return -1;
    } else if (!m_lpDialogTemplate) {
        return -1;
    }
    HWND owner = PreModal();
    AfxUnhookWindowCreate();
    // Stands as the answer if the window can't be made.
    m_nModalResult = -1;
    {
        win::ModalLoop loop(owner);
        // Must come before the create call, because WM_INITDIALOG arrives while that call is still
        // running.
        AfxHookWindowCreate(this);
        HWND made = bytes ? ::CreateDialogFromBytes(instance, bytes.data, bytes.size, owner, AfxDlgProc, 0)
                          : ::CreateDialogIndirectParamA(instance, m_lpDialogTemplate, owner, AfxDlgProc, 0);
        // A hook still pending means no window was ever attached, so no window destruction will
        // trigger the final cleanup; it is called by hand.
        if (!AfxUnhookWindowCreate())
            PostNcDestroy();
        INT_PTR ended = 0;
        // Fails if creation failed or the window was destroyed again while initializing.
        if (made && m_hWnd == made) {
            // OnInitDialog may already have called EndDialog. Its result is then taken and the
            // dialog is never shown.
            if (win::DialogEnded(made, &ended)) {
                m_nModalResult = ended;
            } else {
                const bool idleMessages = !(GetStyle() & DS_NOIDLEMSG);
                // Counts idle rounds since the last real message: WM_KICKIDLE carries 0, 1, 2 and
                // so on, and any other message starts it at 0 again.
                LPARAM idleCount = 0;
                // Cancelled from outside (the program ends), the dialog is
                // told its Cancel button was pressed, as Escape tells it.
                loop.m_cancelResult = IDCANCEL;
                // A disabled Cancel button blocks the request; a dialog without such a button
                // still gets the command, with a null control handle.
                loop.m_cancel = [made] {
                    HWND cancel = ::GetDlgItem(made, IDCANCEL);
                    if (::IsWindow(made) && (!cancel || ::IsWindowEnabled(cancel)))
                        ::SendMessageA(made, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(cancel));
                };
                // True means the message was used up and is not dispatched further.
                loop.m_filter = [this, &idleCount](MSG& msg) {
                    if (msg.message != WM_KICKIDLE)
                        idleCount = 0;
                    CWinThread* thread = AfxGetThread();
                    return (thread ? thread->PreTranslateMessage(&msg) : WalkPreTranslateTree(m_hWnd, &msg)) != FALSE;
                };
                loop.m_idle = [this, owner, idleMessages, &idleCount] {
                    if (idleMessages && idleCount == 0 && owner && ::IsWindow(owner))
                        ::SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
                    // Tested again because the owner's WM_ENTERIDLE handler may have closed the
                    // dialog.
                    if (m_hWnd)
                        SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, idleCount++);
                };
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                m_nModalResult = loop.Run(made, -1);
            }
        }
        // The owner must be enabled before the dialog's window goes, or Windows would pass
        // activation to some other window.
        loop.ReleaseOwner();
    }
    DestroyWindow();
    PostModal();
    return m_nModalResult;
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    // A help ID that is already set is kept.
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    HINSTANCE instance = AfxFindResourceHandle(lpszTemplateName, RT_DIALOG);
    win::ResourceBytes bytes = win::FindDialogTemplate(instance, lpszTemplateName);
    if (!bytes)
        return FALSE;
    m_pParentWnd = pParentWnd;
    AfxHookWindowCreate(this);
    // Unlike DoModal, no parent means no owner: the main window is not tried.
    HWND made = ::CreateDialogFromBytes(instance, bytes.data, bytes.size, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                        AfxDlgProc, 0);
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    return made != nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd); }

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    AfxHookWindowCreate(this);
    HWND made = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), lpDialogTemplate,
                                             pParentWnd ? pParentWnd->m_hWnd : nullptr, AfxDlgProc, 0);
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    return made != nullptr;
}

void CDialog::EndDialog(int nResult)
{
    // Only ends the dialog; the window is still there. DoModal destroys it, but a modeless dialog
    // is merely hidden by ::EndDialog, so its OnOK and OnCancel need overrides that call
    // DestroyWindow.
    m_nModalResult = nResult;
    if (m_hWnd)
        ::EndDialog(m_hWnd, nResult);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // Runs before the default handling, and so before OnInitDialog sees the controls.
    PreInitDialog();
    // The dialog procedure (AfxDlgProc) calls OnInitDialog.
    return Default();
}

BOOL CDialog::OnInitDialog()
{
    // Ending here makes DoModal return -1 without showing anything.
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK()
{
    // A refused value keeps the dialog open for correction.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    // The controls' notifications while values move are the exchange's
    // own doing, not the user's: the dialog does not get them.
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Saved and put back rather than cleared, so that an exchange nested inside another leaves the
    // outer one's lockout in force.
    HWND outerLockout = state->lockoutNotifyWindow;
    state->lockoutNotifyWindow = m_hWnd;
    BOOL done = FALSE;
    try {
        DoDataExchange(&exchange);
        done = TRUE;
    } catch (CException* e) {
        // A refused value has been told already; anything else is reported.
        if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
            e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        // MFC exceptions are thrown by pointer, and whoever catches one frees it.
        e->Delete();
    }
    state->lockoutNotifyWindow = outerLockout;
    return done;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    // TRUE says that wParam is a window handle, not a direction. Unlike a bare SetFocus, the
    // message also updates the default button's look.
    if (pWndCtrl)
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

DWORD CDialog::GetDefID()
{
    const DWORD answer = static_cast<DWORD>(SendMessage(DM_GETDEFID));
    // The high word tells whether there is a default button at all: 0x534B0001 holds DC_HASDEFID
    // and so gives ID 1.
    return HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : 0;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Only input goes through the dialog manager; other messages are
    // dispatched as they are.
    const bool key = pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST;
    const bool mouse = pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST;
    if (!key && !mouse)
        return FALSE;
    // TRUE means the dialog manager has already dispatched the message, so the caller must not do
    // it again.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}
