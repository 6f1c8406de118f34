/*
 * Puts a window around a KLTransitionGeometry, which holds the bar rectangles and the value: input
 * changes the geometry, and painting reads it back. A drag runs from OnLButtonDown, which picks
 * the bar and captures the mouse, through OnMouseMove to OnLButtonUp, which tells the parent; an
 * arrow key does all of this in one step. SetRanges and SetValue redraw without notifying. Init
 * reads the scale from the parent window, so it needs the control attached and belongs before
 * SetValue, which multiplies by that scale.
 */
#include "Win32/Toolkit/TransitionCtrl.h"

#include <cmath>

#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNAMIC(KLTransitionCtrl, CWnd)

BEGIN_MESSAGE_MAP(KLTransitionCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

KLTransitionCtrl::KLTransitionCtrl()
{
    m_barSkin.SetBitmapId(kBarSkin);
    m_overlapSkin.SetBitmapId(kOverlapSkin);
}

KLTransitionCtrl::~KLTransitionCtrl()
{
    // Destroyed here while the members and the message map are still this class's; once CWnd's
    // destructor runs they are gone.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

void KLTransitionCtrl::RegisterWindowClass()
{
    WNDCLASSA wc{};
    if (::GetClassInfoA(nullptr, kClassName, &wc))
        return;
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW;
    // Until a KLTransitionCtrl subclasses it, a window of this class has only the default
    // behaviour.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    ::RegisterClassA(&wc);
}

void KLTransitionCtrl::Init()
{
    m_dScale = kDefaultScale;
    if (HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr)
        if (auto* tool = dynamic_cast<KLToolDialog*>(CWnd::FromHandlePermanent(parent)))
            m_dScale = tool->GetStepsPerUnit();
    CResourceSwitch bitmaps(kResourceBitmaps);
    // A CBitmap must hold no handle when it loads another, so the old ones go first and Init can
    // be called again.
    m_bmBarEnd.DeleteObject();
    m_bmOverlapEnd.DeleteObject();
    m_bmDivider.DeleteObject();
    m_bmBarEnd.LoadBitmap(kBarEnd);
    m_bmOverlapEnd.LoadBitmap(kOverlapEnd);
    m_bmDivider.LoadBitmap(kDivider);
}

RECT KLTransitionCtrl::Client() const
{
    RECT client{};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &client);
    return client;
}

void KLTransitionCtrl::Redraw()
{
    if (!m_hWnd)
        return;
    Invalidate(FALSE);
    // Paints at once instead of waiting for the queue to empty, so the bars keep up with a drag.
    UpdateWindow();
}

void KLTransitionCtrl::SetRanges(int a, int b, int c, int d)
{
    m_geometry.SetRanges(Client(), a, b, c, d);
    Redraw();
}

void KLTransitionCtrl::SetValue(double v)
{
    // At the default scale, 1.5 units become 30 steps. A false answer means there is nothing to
    // redraw.
    if (m_geometry.SetValueSteps(Client(), v * m_dScale))
        Redraw();
}

// OnPaint covers the whole client area from an off-screen picture, so erasing first would only
// flicker.
BOOL KLTransitionCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void KLTransitionCtrl::OnPaint()
{
    // Created before the early returns: its constructor validates the update region, without which
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client(Client());
    if (client.IsRectEmpty())
        return;
    CDC memory;
    CBitmap picture;
    if (!memory.CreateCompatibleDC(&dc) || !picture.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
        return;
    CBitmap* previous = memory.SelectObject(&picture);
    Draw(memory, client);
    DrawFocusMark(memory, client);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while selected, and `picture` is destroyed before `memory`.
    memory.SelectObject(previous);
}

void KLTransitionCtrl::Draw(CDC& dc, const CRect& client)
{
    const KLTransitionGeometry& g = m_geometry;
    if (CFrameBitmap* background = m_pBackgroundSkin ? m_pBackgroundSkin : GetSkinFrameBitmap(kBackgroundSkin))
        background->DrawFill(&dc, &client);
    const CRect first(g.m_rcFirst), second(g.m_rcSecond);
    m_barSkin.DrawFill(&dc, &second);
    m_barSkin.DrawFill(&dc, &first);
    CopyBitmap(dc, m_bmBarEnd, second.right - kEndWidth, second.top, kEndWidth, second.Height());
    if (g.m_bFirstLong)
        DrawBreakMark(dc, first);
    else if (g.m_bSecondLong)
        DrawBreakMark(dc, second);
    CRect overlap(g.m_rcOverlap);
    if (overlap.IsRectEmpty()) {
        // With no overlap the divider is centred on the edge of the first bar: a right edge at 100
        // puts it at x 96, 8 pixels wide, across both bars' height.
        CopyBitmap(dc, m_bmDivider, first.right - kEndWidth / 2, first.top, kEndWidth,
                   first.Height() + second.Height());
        return;
    }
    overlap.bottom = second.bottom;
    m_overlapSkin.DrawFill(&dc, &overlap);
    // In a narrower overlap the end piece would stick out past its left edge.
    if (overlap.Width() >= kEndWidth)
        CopyBitmap(dc, m_bmOverlapEnd, overlap.right - kEndWidth, overlap.top, kEndWidth, overlap.Height());
}

void KLTransitionCtrl::DrawFocusMark(CDC& dc, const CRect& client)
{
    if (!m_hWnd || ::GetFocus() != m_hWnd)
        return;
    CRect mark = client;
    mark.DeflateRect(1, 1);
    // DrawFocusRect inverts pixels, so a second call would remove the mark; each paint starts from
    // a fresh picture.
    dc.DrawFocusRect(&mark);
}

void KLTransitionCtrl::DrawBreakMark(CDC& dc, const RECT& bar)
{
    // A geometric pen wider than 1 draws its dashes solid, as the system's
    // does: the mark is one thick slanted stroke.
    CPen pen(PS_DASH, 8, kBreakMarkColour);
    CPen* previous = dc.SelectObject(&pen);
    // A third of the way along: for a bar from 0 to 300 the stroke runs from x 108 at the top to
    // 100 at the bottom.
    const int x = bar.left + (bar.right - bar.left) / 3;
    dc.MoveTo(x + 8, bar.top + 2);
    dc.LineTo(x, bar.bottom - 3);
    dc.SelectObject(previous);
}

void KLTransitionCtrl::CopyBitmap(CDC& dc, CBitmap& bitmap, int x, int y, int width, int height)
{
    if (!bitmap.GetSafeHandle() || width <= 0 || height <= 0)
        return;
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return;
    CBitmap* previous = source.SelectObject(&bitmap);
    dc.BitBlt(x, y, width, height, &source, 0, 0, SRCCOPY);
    source.SelectObject(previous);
}

void KLTransitionCtrl::OnLButtonDown(UINT, CPoint point)
{
    // A click takes the keyboard focus, as the panel's other controls do.
    if (::GetFocus() != m_hWnd)
        SetFocus();
    const KLTransitionGeometry& g = m_geometry;
    m_nDraggedBar = ::PtInRect(&g.m_rcFirst, point) ? 1 : ::PtInRect(&g.m_rcSecond, point) ? 2 : 0;
    if (m_nDraggedBar) {
        m_nDragStartX = point.x;
        // Capture keeps the moves and the button release coming when the pointer leaves the
        // control.
        SetCapture();
    }
    Default();
}

void KLTransitionCtrl::OnMouseMove(UINT, CPoint point)
{
    if (::GetCapture() != m_hWnd)
        return;
    const RECT client = Client();
    const int step = m_geometry.ClampedStep(client, m_nDragStartX - point.x, m_nDraggedBar);
    if (step != 0) {
        m_geometry.MoveBars(step, m_nDraggedBar);
        Redraw();
        // The start moves only by the step applied, so the rest is not lost. From 100 with the
        // mouse at 90 the step asked for is 10; if 4 is granted the start becomes 96, and the next
        // move there asks for 6.
        m_nDragStartX -= step;
    }
    m_geometry.ReadValue(client);
}

void KLTransitionCtrl::OnLButtonUp(UINT, CPoint)
{
    if (m_nDraggedBar) {
        ::ReleaseCapture();
        m_nDraggedBar = 0;
        m_nDragStartX = 0;
        if (m_geometry.m_dValue == 0.0) {
            m_geometry.CloseGapAtZero();
            Redraw();
        }
        // Comes last, so the parent reads the final value. A click on a bar without any movement
        // notifies as well.
        NotifyParent();
    }
    Default();
}

void KLTransitionCtrl::NotifyParent()
{
    const int id = GetDlgCtrlID();
    NMHDR header{m_hWnd, static_cast<UINT_PTR>(id), kDragEnded};
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
}

// Without this the dialog would use the arrow keys to move the focus between controls.
LRESULT KLTransitionCtrl::OnGetDlgCode(WPARAM, LPARAM) { return DLGC_WANTARROWS; }

// The arrows change the overlap a step at a time, as a drag does: Right and
// Up make it longer, Left and Down shorter, within what both scenes allow.
void KLTransitionCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    int step = 0;
    if (nChar == VK_RIGHT || nChar == VK_UP)
        step = 1;
    else if (nChar == VK_LEFT || nChar == VK_DOWN)
        step = -1;
    if (step == 0) {
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // A drag can leave a fraction, so the value is rounded before stepping: 30.4 counts as 30, and
    // Right makes it 31. At 0, Left asks for -1, which SetValueSteps refuses, so nothing is
    // redrawn or notified.
    const double steps = std::floor(m_geometry.m_dValue + 0.5) + step;
    if (m_nDraggedBar || !m_geometry.SetValueSteps(Client(), steps))
        return;
    Redraw();
    NotifyParent();
}

void KLTransitionCtrl::OnSetFocus(CWnd*) { Redraw(); }

void KLTransitionCtrl::OnKillFocus(CWnd*) { Redraw(); }
