/*
 * Provides a plain main frame and view, enough for the document template to open a window:
 * LoadFrame builds the frame from a window class registered on first use, and the view paints one
 * flat colour.
 */
#include "Win32/Sb/Shell/StandInWindows.h"

#include "Win32/Toolkit/SkinState.h"

IMPLEMENT_DYNCREATE(CStandInFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CStandInView, CView)

namespace {

constexpr char kFrameClass[] = "Kestrelon Class";

LPCSTR RegisterFrameClass()
{
    WNDCLASSA existing{};
    const HINSTANCE instance = AfxGetInstanceHandle();
    // Registering a name twice fails, so a class left by an earlier frame is used again.
    if (::GetClassInfoA(instance, kFrameClass, &existing))
        return kFrameClass;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    return ::RegisterClassA(&wc) ? kFrameClass : nullptr;
}

} // namespace

CStandInFrame::CStandInFrame() = default;
CStandInFrame::~CStandInFrame() = default;

BOOL CStandInFrame::LoadFrame(UINT nIDResource, DWORD, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString title;
    title.LoadString(51);
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    LPCSTR className = RegisterFrameClass();
    if (!className)
        return FALSE;
    if (!Create(className, title, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, work, pParentWnd,
                nullptr, 0, pContext))
        return FALSE;
    // With a context the document template sends the initial update itself, once the document is
    // ready; without one it has to be sent here.
    if (!pContext)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

CStandInView::CStandInView() = default;
CStandInView::~CStandInView() = default;

void CStandInView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinState().m_crDialogBack);
}
