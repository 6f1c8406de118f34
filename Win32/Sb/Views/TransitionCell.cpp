/*
 * Paints a transition slot of the storyboard strip and answers the drag messages sent to it. Both
 * paint paths end in DrawTransitionCell, which composes the cell off screen and has
 * TransparentCopy lay the icon over the frame before the window is touched. A hover first goes
 * through HoverTarget, which decides whether this cell or another one carries the insertion mark.
 * The mark is drawn straight on the window and remembered in m_bMarked, which enter sets and leave
 * clears.
 */
#include "Win32/Sb/Views/TransitionCell.h"

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/StripGeometry.h"

namespace {

constexpr UINT kTransitionMenu = 135;
constexpr UINT kEmptyTransitionMenu = 134;
constexpr UINT kTransitionEndImage = 242;
constexpr COLORREF kIconKey = RGB(255, 0, 255);
// The insertion mark runs down the middle of the cell between these rows.
constexpr INT kMarkTop = 14;
constexpr INT kMarkBottom = 86;

// Copies the `size` square at `from` of `source` to `to` on `target`,
// leaving the key-coloured pixels of the source showing what `target` had:
// a monochrome mask of the key (key pixels 1) clears the key pixels of a
// copy of the source, cuts the others out of a copy of the destination,
// and the two are combined.
void TransparentCopy(CDC* target, CPoint to, CDC* source, CPoint from, INT size, COLORREF key)
{
    CDC work, mask, back;
    work.CreateCompatibleDC(target);
    mask.CreateCompatibleDC(target);
    back.CreateCompatibleDC(target);
    CBitmap workBitmap, maskBitmap, backBitmap;
    // Made compatible with the target, not with `work`: a fresh memory DC holds a 1x1 monochrome
    // bitmap, so a bitmap made from it would lose the colours.
    workBitmap.CreateCompatibleBitmap(target, size, size);
    maskBitmap.CreateBitmap(size, size, 1, 1, nullptr);
    backBitmap.CreateCompatibleBitmap(target, size, size);
    CBitmap* oldWork = work.SelectObject(&workBitmap);
    CBitmap* oldMask = mask.SelectObject(&maskBitmap);
    CBitmap* oldBack = back.SelectObject(&backBitmap);

    work.BitBlt(0, 0, size, size, source, from.x, from.y, SRCCOPY);
    // A blit from colour to monochrome gives 1 where the pixel equals the source DC's background
    // colour, so the key must be set on `work` before the mask is made.
    work.SetBkColor(key);
    mask.BitBlt(0, 0, size, size, &work, 0, 0, SRCCOPY);
    // Key pixels of the icon become black.
    work.SetBkColor(RGB(255, 255, 255));
    work.SetTextColor(RGB(0, 0, 0));
    work.BitBlt(0, 0, size, size, &mask, 0, 0, 0x00220326 /* DSna: D and not S */);
    // Only the key pixels of the destination stay.
    back.BitBlt(0, 0, size, size, target, to.x, to.y, SRCCOPY);
    // The default text and background colours of `back` turn mask bits 0 and 1 into black and
    // white. A key pixel over blue gives work black, back blue, result blue; a green icon pixel
    // gives work green, back black, result green.
    back.BitBlt(0, 0, size, size, &mask, 0, 0, SRCAND);
    back.BitBlt(0, 0, size, size, &work, 0, 0, SRCPAINT);
    target->BitBlt(to.x, to.y, size, size, &back, 0, 0, SRCCOPY);

    work.SelectObject(oldWork);
    mask.SelectObject(oldMask);
    back.SelectObject(oldBack);
}

} // namespace

BEGIN_MESSAGE_MAP(CTransitionCell, CStoryboardCell)
    ON_WM_PAINT()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAccept)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kHoverEnter, OnHoverEnter)
    ON_MESSAGE(DragMessage::kHoverLeave, OnHoverLeave)
END_MESSAGE_MAP()

CTransitionCell::CTransitionCell() = default;
CTransitionCell::~CTransitionCell() = default;

// Points on the icon, widened by 2 pixels on each side, are not grab points; without a strip every
// point is one.
BOOL CTransitionCell::IsGrabPoint(CPoint point)
{
    CStoryboardStrip* strip = GetStrip();
    if (!strip)
        return TRUE;
    CRect hot = strip->IconRect();
    hot.InflateRect(2, 2);
    return !hot.PtInRect(point);
}

void CTransitionCell::Paint(CDC* dc, const CRect& rect) { DrawTransitionCell(dc, rect); }

void CTransitionCell::OnPaint()
{
    CPaintDC dc(this);
    CRect rect = dc.m_ps.rcPaint;
    if (rect.IsRectEmpty())
        GetClientRect(&rect);
    DrawTransitionCell(&dc, rect);
}

void CTransitionCell::DrawTransitionCell(CDC* dc, const CRect& rect)
{
    const auto state = static_cast<StripGeometry::CellState>(SlotState());
    CStoryboardStrip* strip = GetStrip();
    if (!dc || !strip)
        return;
    CRect client;
    GetClientRect(&client);
    MemoryCanvas canvas(dc, client);
    if (state == StripGeometry::CellState::End) {
        DrawEndImage(&canvas.dc, kTransitionEndImage, client);
    } else if (state == StripGeometry::CellState::Blank) {
        FillBackground(&canvas.dc, client);
    } else {
        CDC sheet;
        sheet.CreateCompatibleDC(dc);
        // One memory DC serves the frame and then the icon sheet. Only the bitmap it held at first
        // is kept, and that one must be selected back before `sheet` is destroyed.
        CBitmap* previous = sheet.SelectObject(&strip->TransitionFrame(m_bSelected));
        canvas.dc.BitBlt(0, 0, client.Width(), client.Height(), &sheet, 0, 0, SRCCOPY);
        sheet.SelectObject(&strip->IconSheet());
        const TransitionEffect* effect =
            strip->GetDocument() ? strip->GetDocument()->GetTransitionEffect(strip->GetCellSlot(this)) : nullptr;
        // A slot without an effect, or an effect without parameters, gets the icon of id 0.
        const POINT icon = TransitionCatalog::GetIconPosition(effect && effect->GetParams() ? effect->GetParams()->m_nId : 0);
        const CRect& place = strip->IconRect();
        TransparentCopy(&canvas.dc, place.TopLeft(), &sheet, CPoint(icon), place.Width(), kIconKey);
        sheet.SelectObject(previous);
    }
    Present(dc, canvas, rect);
}

std::unique_ptr<CMenu> CTransitionCell::GetPopupMenu(INT, INT)
{
    return SelectionMenu(kTransitionMenu, kEmptyTransitionMenu);
}

LRESULT CTransitionCell::OnCanAccept(WPARAM wParam, LPARAM) { return IsCommonDropKind(static_cast<UINT>(wParam)); }

LRESULT CTransitionCell::OnDrop(WPARAM wParam, LPARAM lParam)
{
    TakeCommonDrop(static_cast<UINT>(wParam), lParam);
    return 0;
}

CStoryboardCell* CTransitionCell::HoverTarget(UINT kind, BOOL* redirected)
{
    CStoryboardStrip* strip = GetStrip();
    *redirected = FALSE;
    // This null comes with `redirected` FALSE, so the hover handlers still treat this cell as the
    // target; a null for a slot without a cell comes with TRUE, and they mark nothing.
    if (!strip)
        return nullptr;
    INT low, high;
    strip->GetSelection(&low, &high);
    const INT slot = strip->GetCellSlot(this);
    const INT target = StripGeometry::TransitionHoverTarget(slot, kind, low, high);
    if (target == slot)
        return this;
    *redirected = TRUE;
    return target >= 0 ? strip->GetCellForSlot(target) : nullptr;
}

LRESULT CTransitionCell::OnHoverEnter(WPARAM wParam, LPARAM lParam)
{
    BOOL redirected = FALSE;
    CStoryboardCell* target = HoverTarget(static_cast<UINT>(wParam), &redirected);
    if (redirected) {
        // The target is the range's own transition: it is marked as itself.
        if (auto* cell = dynamic_cast<CTransitionCell*>(target); cell && cell != this && !cell->m_bMarked)
            cell->SendMessage(DragMessage::kHoverEnter, 0, lParam);
        return 0;
    }
    if (m_bMarked)
        return 0;
    m_bMarked = TRUE;
    CRect client;
    GetClientRect(&client);
    CDC* dc = GetDC();
    if (!dc)
        return 0;
    // The stock selection hands back a plain GDI object, whatever it was.
    CGdiObject* previous = dc->SelectStockObject(BLACK_PEN);
    const INT x = client.left + client.Width() / 2;
    dc->MoveTo(x, client.top + kMarkTop);
    // LineTo leaves out its end point: the mark covers rows 14 to 85, at x = 17 in a cell 35
    // pixels wide.
    dc->LineTo(x, client.top + kMarkBottom);
    dc->SelectObject(previous);
    ReleaseDC(dc);
    return 0;
}

LRESULT CTransitionCell::OnHoverLeave(WPARAM wParam, LPARAM lParam)
{
    BOOL redirected = FALSE;
    // The target is worked out again, not remembered: a leave finds the cell marked on enter when
    // it brings the same kind and the selection has not changed.
    CStoryboardCell* target = HoverTarget(static_cast<UINT>(wParam), &redirected);
    if (redirected) {
        if (auto* cell = dynamic_cast<CTransitionCell*>(target); cell && cell != this)
            cell->SendMessage(DragMessage::kHoverLeave, 0, lParam);
        return 0;
    }
    if (m_bMarked) {
        m_bMarked = FALSE;
        // DrawTransitionCell does not draw the mark, so repainting the cell removes it;
        // UpdateWindow makes that happen at once.
        Invalidate();
        UpdateWindow();
    }
    return 0;
}
