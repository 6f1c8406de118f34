#include "Win32/Library/LibraryWnd.h"

#include "Win32/Toolkit/SkinState.h"

BEGIN_MESSAGE_MAP(CLibraryWnd, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CLibraryWnd::CLibraryWnd() = default;
CLibraryWnd::~CLibraryWnd() = default;

BOOL CLibraryWnd::Create(CWnd* parent, const RECT& rect, UINT id)
{
    return CWnd::Create(nullptr, "Library", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

void CLibraryWnd::OnUpdateLibraryCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

BOOL CLibraryWnd::IsCommandAllowed(UINT) const { return FALSE; }

BOOL CLibraryWnd::OnEraseBkgnd(CDC* pDC)
{
    FillClientWithSkin(this, pDC, kBackgroundBitmap);
    return TRUE;
}

void CLibraryWnd::OnPaint()
{
    CPaintDC dc(this);
}
