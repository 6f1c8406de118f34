/*
 * Keeps the list of recent libraries and runs the popup that offers them. Open leads to
 * PreCreateWindow, which works out the final rectangle but creates the window with no height;
 * OnShowWindow then takes the mouse capture and starts the timer whose ticks let Unroll grow it.
 * Mouse handlers record the hot row and the pressed state, and OnPaint turns them into each row's
 * look. A button release closes the window before Choose switches libraries. The list and the
 * loaded picture outlive the window, so the same object can be opened again.
 */
#include "Win32/Library/LibraryDropdown.h"

#include <algorithm>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/WinApp.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr LPCSTR kSection = "Library";
constexpr LPCSTR kCount = "NumRecent";

CString EntryName(int index)
{
    CString name;
    // Profile entries count from 1, so index 0 is stored under "1".
    name.Format("%d", index + 1);
    return name;
}

} // namespace

BEGIN_MESSAGE_MAP(CLibraryDropdown, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_CLOSE()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CLibraryDropdown::CLibraryDropdown()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const int count = static_cast<int>(app->GetProfileInt(kSection, kCount, 0));
    // The fixed bound keeps a damaged count in the profile from causing an endless read. Missing
    // or empty entries are skipped, so the list has no gaps.
    for (int i = 0; i < count && i < 1000; ++i) {
        const CString entry = app->GetProfileString(kSection, EntryName(i), "");
        if (!entry.IsEmpty())
            m_entries.Add(entry);
    }
}

CLibraryDropdown::~CLibraryDropdown()
{
    // The window is destroyed here, while the members its handlers use still exist.
    if (GetSafeHwnd())
        DestroyWindow();
    WriteProfile();
}

void CLibraryDropdown::WriteProfile()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // The count limits what is read back: when the list shrinks from 5 to 4, the old "5" stays in
    // the profile but is not loaded.
    app->WriteProfileInt(kSection, kCount, static_cast<int>(m_entries.GetSize()));
    for (int i = 0; i < m_entries.GetSize(); ++i)
        app->WriteProfileString(kSection, EntryName(i), m_entries[i]);
}

// Moves a known path to the front, matching without regard to case and taking over the new
// spelling. A new path goes in front, and the last ones drop out beyond kMaxRecent: a sixth entry
// pushes out the oldest.
void CLibraryDropdown::AddRecent(const CString& path)
{
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        if (m_entries[i].CompareNoCase(path) == 0) {
            m_entries.RemoveAt(i);
            m_entries.InsertAt(0, path);
            return;
        }
    }
    m_entries.InsertAt(0, path);
    while (m_entries.GetSize() > kMaxRecent)
        m_entries.RemoveAt(m_entries.GetSize() - 1);
}

void CLibraryDropdown::RemoveRecent(const CString& path)
{
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        if (m_entries[i].CompareNoCase(path) == 0) {
            m_entries.RemoveAt(i);
            return;
        }
    }
}

bool CLibraryDropdown::Open(CWnd* owner, POINT screen)
{
    if (GetSafeHwnd())
        return false;
    const CString windowClass = AfxRegisterWndClass(0);
    // The rectangle carries only the position; PreCreateWindow supplies the size.
    const CRect requested(screen.x, screen.y, screen.x, screen.y);
    return CreateEx(0, windowClass, "", WS_POPUP | WS_VISIBLE, requested, owner, 0) != FALSE;
}

BOOL CLibraryDropdown::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!m_pPicture) {
        const com::ComPtr<IStorage> store = LibraryImageFactory::OpenUIStore();
        if (!store)
            return FALSE;
        m_pPicture = LibraryImageFactory::LoadStreamImage(store.Get(), "Dropdown.MIB");
    }
    if (m_entries.GetSize() == 0)
        return FALSE;
    const SIZE picture = LibraryImageFactory::GetSize(m_pPicture.Get());
    m_nWidth = picture.cx;
    // The picture is five equal bands high. One 200 by 100 gives rows of 20, so three entries make
    // a popup 60 high.
    m_nRowHeight = picture.cy / 5;
    const int height = m_nRowHeight * static_cast<int>(m_entries.GetSize());
    m_pSurface = LibraryImageFactory::CreateSurface(m_nWidth, std::max(height, 1));
    m_rcTarget.SetRect(cs.x, cs.y, cs.x + m_nWidth, cs.y + height);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    if (m_rcTarget.bottom > screenHeight)
        m_rcTarget.OffsetRect(0, std::max(0, screenHeight - height) - m_rcTarget.top);
    if (m_rcTarget.right > screenWidth)
        m_rcTarget.OffsetRect(screenWidth - m_nWidth - m_rcTarget.left, 0);
    cs.x = m_rcTarget.left;
    cs.cx = m_rcTarget.Width();
    // The window starts flat, at the requested y rather than the shifted one. Unroll moves the top
    // edge up as well when the two differ.
    cs.cy = 0;
    m_bUnrolling = 1;
    m_nHot = -1;
    return CWnd::PreCreateWindow(cs);
}

void CLibraryDropdown::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CWnd::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    // With the capture, clicks outside the popup reach it too, and such a click can close it.
    SetCapture();
    m_bUnrolling = 1;
    SetTimer(kUnrollTimer, kUnrollPeriod);
}

bool CLibraryDropdown::Unroll()
{
    if (!GetSafeHwnd())
        return false;
    CRect r;
    GetWindowRect(&r);
    const CRect& t = m_rcTarget;
    const int down = t.Height() / 4;
    const int across = t.Width() / 4;
    // A target 62 high grows by 15 a tick, and the fifth tick is cut to the last 2. The step is at
    // least 1, because a height under 4 would otherwise give 0 and never finish.
    r.bottom = std::min<LONG>(r.bottom + std::max(down, 1), t.bottom);
    r.right = std::min<LONG>(r.right + std::max(across, 1), t.right);
    if (r.top > t.top)
        r.top = std::max<LONG>(r.top - std::max(down, 1), t.top);
    const bool done = r == t;
    if (done) {
        KillTimer(kUnrollTimer);
        m_bUnrolling = 0;
    }
    MoveWindow(r, TRUE);
    return !done;
}

void CLibraryDropdown::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kUnrollTimer)
        Unroll();
}

BOOL CLibraryDropdown::OnEraseBkgnd(CDC*) { return TRUE; }

void CLibraryDropdown::OnPaint()
{
    CPaintDC dc(this);
    IDXSurface* surface = m_pSurface.Get();
    if (!surface)
        return;
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        // Band 0 is a plain row, 1 the hot row and 2 the hot row while the button is down.
        const int band = i == m_nHot ? (m_bPressed ? 2 : 1) : 0;
        LibraryImageFactory::DrawCell(surface, 0, i * m_nRowHeight, m_pPicture.Get(), false, true, m_nWidth,
                                      m_nRowHeight, 0, band * m_nRowHeight);
    }
    const SIZE size = LibraryImageFactory::GetSize(surface);
    if (com::ComPtr<IDXDCLock> lock = LibraryImageFactory::GetSurfaceDC(surface)) {
        const HDC surfaceDC = lock->GetDC();
        LOGFONTA bold{};
        if (CFont* font = GetSkinState().GetUIFont())
            font->GetLogFont(&bold);
        bold.lfWeight = FW_BOLD;
        bold.lfQuality = ANTIALIASED_QUALITY;
        CFont font;
        font.CreateFontIndirect(&bold);
        // The old font is kept so that it can be selected again before `font` is destroyed; GDI
        // cannot delete a font still in use by a DC.
        const HGDIOBJ previous = ::SelectObject(surfaceDC, font.GetSafeHandle());
        ::SetBkMode(surfaceDC, TRANSPARENT);
        ::SetTextColor(surfaceDC, RGB(255, 255, 255));
        for (int i = 0; i < m_entries.GetSize(); ++i) {
            CString name = m_entries[i];
            StripToFileName(name);
            RECT row{5, i * m_nRowHeight, m_nWidth - 5, (i + 1) * m_nRowHeight};
            ::DrawTextA(surfaceDC, name, -1, &row, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        ::SelectObject(surfaceDC, previous);
        ::BitBlt(dc.GetSafeHdc(), 0, 0, size.cx, size.cy, surfaceDC, 0, 0, SRCCOPY);
    }
}

void CLibraryDropdown::OnMouseMove(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        // With rows of 20, y 45 is row 2. An entry of "-" cannot become hot, and the previous hot
        // row then stays.
        const int row = m_nRowHeight > 0 ? point.y / m_nRowHeight : -1;
        if (row != m_nHot && row >= 0 && row < m_entries.GetSize() && m_entries[row] != "-") {
            m_nHot = row;
            Invalidate(FALSE);
        }
    } else if (m_nHot >= 0) {
        // Clearing the hot row lets a release outside the popup close it without choosing
        // anything.
        m_nHot = -1;
        Invalidate(FALSE);
    }
}

void CLibraryDropdown::OnLButtonDown(UINT, CPoint)
{
    m_bPressed = 1;
    Invalidate(FALSE);
}

void CLibraryDropdown::OnLButtonUp(UINT, CPoint)
{
    // SendMessage returns only after the popup is gone, so the row is saved first, and loading or
    // a message box does not run under a window that holds the capture.
    const int hot = m_nHot;
    SendMessage(WM_CLOSE);
    if (hot >= 0 && hot < m_entries.GetSize())
        Choose(hot);
}

void CLibraryDropdown::Choose(int index)
{
    // This has to be a copy, because RemoveRecent deletes the entry the path came from.
    const CString path = m_entries[index];
    if (FileExistsStr(path)) {
        if (m_pLibrary) {
            m_pLibrary->SaveLibraryFile(m_pLibrary->GetLibraryFileName());
            m_pLibrary->LoadLibraryFile(path, true);
        }
        return;
    }
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(kMissingLibraryString), static_cast<LPCSTR>(path));
    AfxMessageBox(text, MB_OK);
    RemoveRecent(path);
}

void CLibraryDropdown::OnCaptureChanged(CWnd* pWnd)
{
    // The close is posted, not sent, because OnClose itself causes this message by releasing the
    // capture and must not be entered a second time from within.
    if (pWnd != this && GetSafeHwnd())
        PostMessage(WM_CLOSE);
}

void CLibraryDropdown::OnClose()
{
    // The surface depends on the number of entries and is made anew at each opening, while
    // m_pPicture is kept.
    m_pSurface = nullptr;
    KillTimer(kUnrollTimer);
    m_bUnrolling = 0;
    if (::GetCapture() == GetSafeHwnd())
        ::ReleaseCapture();
    DestroyWindow();
    m_bPressed = 0;
}
