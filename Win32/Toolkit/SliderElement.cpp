/*
 * Draws a slider as a track picture with a child thumb button and turns mouse and key input into
 * values. Layout derives the thumb's home place and the pixels per unit from the range, the
 * orientation and the thumb's size; SetPosition maps a value to pixels with them, and ValueAt maps
 * a point back. Input ends in SetPosition and then Notify, which reads the stored position and
 * sends the parent a trackbar's scroll message. The thumb is made in CreateWindow and gets its
 * real size in SetBitmaps, so that call must come after creation.
 */
#include "Win32/Toolkit/SliderElement.h"

#include <algorithm>
#include <memory>

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/GdiObjects.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/ElementGeometry.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/WindowRef.h"

namespace {

using SP = SliderElementProperties;
using EP = ElementProperties;

struct MarkerLook {
    CRGBColor colour;
    LONG lift; // pixels towards the top (horizontal) or left (vertical)
};

// Indexed by the marker number given to SetRangeMarker. The lift keeps the first marker two pixels
// clear of the line the other two share.
constexpr MarkerLook kMarkers[SliderElement::kMarkerCount] = {
    {CRGBColor(0, 0, 255), 2},
    {CRGBColor(255, 0, 0), 0},
    {CRGBColor(255, 255, 255), 0},
};

// Page Up and Page Down move by this part of the range, as a trackbar's
// page does.
constexpr LONG kPagesInRange = 5;

// Half away from zero.
LONG Round(double value)
{
    // The cast cuts toward zero, so the half is added with the value's sign: 2.5 gives 3 and -2.5
    // gives -3.
    return static_cast<LONG>(value > 0 ? value + 0.5 : value - 0.5);
}

} // namespace

SliderElement::~SliderElement()
{
    // The pointer is only borrowed here: CreateWindow handed the thumb over to the child list.
    m_pThumb = nullptr;
}

LONG SliderElement::ReadLong(INT id)
{
    // A property that is not in the list reads as 0.
    LONG value = 0;
    if (const CTaggedValue* stored = GetProperty(id))
        stored->CopyLong(value);
    return value;
}

bool SliderElement::CreateWindow()
{
    if (!ContainerElement::CreateWindow())
        return false;
    WindowRef self(m_pWnd, this);
    ButtonElementProperties thumb;
    // The thumb takes the control id after the slider's own. Its 20 by 20 bounds only serve until
    // SetBitmaps sizes it to its picture.
    if (thumb.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kThumbStyle))) != 0 ||
        thumb.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(m_nControlId + 1))) != 0 ||
        thumb.SetProperty(EP::kBounds, CTaggedValue(CGfxRect(0, 0, 20, 20))) != 0 ||
        thumb.SetProperty(EP::kParent, WindowRefValue(&self)) != 0 ||
        thumb.SetProperty(EP::kOwner, WindowRefValue(&self)) != 0 ||
        thumb.SetProperty(EP::kDrag, CTaggedValue(LONG{1})) != 0 ||
        thumb.SetProperty(EP::kFixed, CTaggedValue(LONG{0})) != 0)
        return false;
    auto button = std::make_unique<BitmapButtonElement>();
    // Until AddChild has succeeded the unique_ptr still owns the button, so a failure on either
    // call deletes it.
    if (!button->Create(thumb) || !AddChild(button.get()))
        return false;
    m_pThumb = button.release();
    return true;
}

ElementProperties* SliderElement::CreatePropertyList()
{
    return new SliderElementProperties;
}

void SliderElement::OnCreated()
{
    ContainerElement::OnCreated();
    m_extensions1.emplace_back();
    m_extensions2.emplace_back();
}

INT SliderElement::SetProperty(INT id, const CTaggedValue& value, BOOL* changed)
{
    switch (id) {
    case SP::kOrientation:
        return kFixedAfterCreation;
    case SP::kMaximum:
    case SP::kMinimum: {
        // The limit is stored before Layout runs, because Layout reads both limits back from the
        // list.
        const INT result = SetListValue(id, value, changed);
        Layout();
        return result;
    }
    case SP::kPosition: {
        const CTaggedValue* current = GetProperty(id);
        // The kind is tested before the thumb moves, so a refused value leaves the picture as it
        // was.
        if (current && !ElementProperties::IsSameKind(*current, value))
            return ElementProperties::kWrongKind;
        LONG position = 0;
        value.CopyLong(position);
        SetPosition(position);
        return SetListValue(id, value, changed);
    }
    default:
        return ContainerElement::SetProperty(id, value, changed);
    }
}

bool SliderElement::SetBitmaps(UINT track, UINT thumbUp, UINT thumbDown, UINT thumbFocus, UINT thumbDisabled,
                               const CColor* trackColour, const CColor* upColour, const CColor* downColour,
                               const CColor* focusColour, const CColor* disabledColour)
{
    if (!m_pThumb || !SetBackgroundBitmap(track, nullptr, trackColour, FALSE) ||
        !m_pThumb->LoadBitmaps(thumbUp, thumbDown, thumbFocus, thumbDisabled, upColour, downColour, focusColour,
                               disabledColour))
        return false;
    // The order matters: Layout measures the thumb, so the thumb is sized first. Layout moves
    // nothing itself, so SetPosition then puts the thumb where the stored position belongs under
    // the new scale.
    m_pThumb->SizeToBackground();
    Layout();
    SetPosition(ReadLong(SP::kPosition));
    return true;
}

void SliderElement::Layout()
{
    m_nMaximum = ReadLong(SP::kMaximum);
    m_nMinimum = ReadLong(SP::kMinimum);
    m_nOrientation = static_cast<INT>(ReadLong(SP::kOrientation));
    const LONG width = m_rcBounds.Width(), height = m_rcBounds.Height();
    const CGfxRect thumb = m_pThumb ? m_pThumb->GetBounds() : CGfxRect();
    const LONG tw = thumb.Width(), th = thumb.Height();
    LONG travel;
    if (!IsVertical()) {
        // Centred across the track, less one pixel: a track 30 high with a thumb 20 high gives 15
        // - 10 - 1 = 4.
        const LONG top = height / 2 - th / 2 - 1;
        m_rcThumbHome = CGfxRect(0, top, tw - 1, top + th - 1);
        // The thumb's own length is taken off so that it still lies on the track at the maximum. A
        // track of 200 with a thumb of 20 leaves 180 pixels, which is 1.8 per unit for a range of
        // 0 to 100.
        travel = width - tw;
        m_nHalfThumb = tw / 2;
    } else {
        const LONG left = width / 2 - tw / 2 - 1;
        m_rcThumbHome = CGfxRect(left, 0, left + tw - 1, th - 1);
        travel = height - th;
        m_nHalfThumb = th / 2;
    }
    // A range of one position has no pixels per unit: nothing is divided
    // by zero and every value shows at the home place.
    m_dPixelsPerUnit = m_nMaximum != m_nMinimum ? static_cast<double>(travel) / (m_nMaximum - m_nMinimum) : 0.0;
    Invalidate(nullptr, TRUE);
}

LONG SliderElement::Clamp(LONG value) const
{
    if (value < m_nMinimum)
        return m_nMinimum;
    if (value >= m_nMaximum)
        return m_nMaximum;
    return value;
}

// Moves the thumb and stores the clamped value, but tells the parent nothing; callers that answer
// user input call Notify afterwards. With 0 to 100 at 1.8 pixels per unit, 120 becomes 100 and the
// thumb lies 180 pixels from home.
void SliderElement::SetPosition(LONG value)
{
    const LONG clamped = Clamp(value);
    if (m_pThumb) {
        const LONG offset = Round((clamped - m_nMinimum) * m_dPixelsPerUnit);
        CGfxRect moved = m_rcThumbHome;
        if (IsVertical()) {
            moved.top += offset;
            moved.bottom += offset;
        } else {
            moved.left += offset;
            moved.right += offset;
        }
        if (m_bFocused) {
            // The focus mark is drawn over a whole picture only.
            m_pThumb->MoveTo(moved, FALSE);
            Redraw();
        } else {
            MoveThumbPainted(moved);
        }
    }
    SetListValue(SP::kPosition, CTaggedValue(clamped));
}

// Only the thumb's old and new places are painted.
void SliderElement::MoveThumbPainted(const CGfxRect& moved)
{
    // The old bounds are taken before MoveTo changes them. The track is painted over the old place
    // first and the thumb last, so overlapping places end up showing the thumb. Without a context
    // the thumb still moves, just unpainted.
    const CGfxRect old = m_pThumb->GetBounds();
    CDrawContext* context = GetDrawContext();
    if (context)
        Paint(context, old, CGfxPoint(old.left, old.top));
    m_pThumb->MoveTo(moved, FALSE);
    if (context) {
        PaintThumb(context);
        ReleaseDrawContext(context);
    }
}

// The inverse of SetPosition, measured at the thumb's middle. With half a thumb of 10, no drag
// offset and 1.8 pixels per unit from 0, a point at 100 gives 90 / 1.8 = 50. Points beyond the
// track clamp to the nearer limit.
LONG SliderElement::ValueAt(const CGfxPoint& point) const
{
    if (m_dPixelsPerUnit == 0.0)
        return m_nMinimum;
    const LONG x = Along(point) - m_nDragOffset - m_nHalfThumb;
    return Clamp(Round(x / m_dPixelsPerUnit) + m_nMinimum);
}

void SliderElement::MoveToPoint(const CGfxPoint& point, WORD code)
{
    // The position must be stored first, since Notify reads it back from the list.
    SetPosition(ValueAt(point));
    Notify(code);
}

void SliderElement::Notify(WORD code)
{
    HWND parent = HwndOf(m_pParent.get());
    if (!parent)
        return;
    const LONG position = ReadLong(SP::kPosition);
    // Only the low 16 bits of the position fit: 50 with SB_ENDSCROLL gives 0x00320008, and -1
    // arrives as 0xFFFF in the high word.
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(position)) << 16) | code;
    const ElementMessage message(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL, wParam,
                                 reinterpret_cast<LPARAM>(GetHwnd()));
    if (PanelElement* element = GetParentElement())
        element->SendMessage(message);
    else
        ::SendMessageA(parent, message.GetMessage(), message.GetWParam(), message.GetLParam());
}

bool SliderElement::IsOnThumb(const CGfxPoint& point)
{
    return m_pThumb && m_children.FindAt(point) == m_pThumb;
}

// The previous point is ignored: each move is worked out from the pointer's place and the grab
// offset, so rounding errors do not add up over a drag.
void SliderElement::DragBy(const CGfxPoint&, const CGfxPoint& to)
{
    MoveToPoint(to, SB_THUMBTRACK);
}

bool SliderElement::OnButtonDown(UINT, const CGfxPoint& point, INT)
{
    if (!m_bEnabled)
        return false;
    // Capture keeps the moves coming when the pointer leaves the slider during a drag.
    if (IsOnThumb(point)) {
        ::SetCapture(GetHwnd());
        const CGfxRect& thumb = m_pThumb->GetBounds();
        // How far from the thumb's middle it was grabbed, so that it does not jump to the pointer.
        // A thumb at 90 with half length 10, grabbed at 103, gives 3; ValueAt takes it off again
        // and finds 90, the thumb's present place.
        m_nDragOffset = Along(point) - m_nHalfThumb - (IsVertical() ? thumb.top : thumb.left);
        m_ptLastDrag = point;
        m_bDragging = true;
    } else {
        // A press on the bare track moves nothing yet; the release does, and with no offset it
        // centres the thumb on the pointer.
        m_nDragOffset = 0;
    }
    return false;
}

bool SliderElement::OnMouseMove(UINT flags, const CGfxPoint& point, INT)
{
    if (!m_bEnabled)
        return false;
    const bool onThumb = IsOnThumb(point);
    if (flags == MK_LBUTTON) {
        if (onThumb)
            m_bDragging = true;
        // Past this test the thumb exists, because dragging is set only where IsOnThumb has found
        // it.
        if (!m_bDragging)
            return false;
        m_pThumb->SelectImage(ButtonElement::kDownImage);
        DragBy(m_ptLastDrag, point);
        m_ptLastDrag = point;
        return true;
    }
    // Still dragging with the button no longer held means OnButtonUp did not finish the drag; it
    // is ended here at the last point dragged to.
    if (m_bDragging) {
        m_bDragging = false;
        MoveToPoint(m_ptLastDrag, SB_ENDSCROLL);
    }
    if (!onThumb)
        return false;
    m_pThumb->SelectImage(ButtonElement::kUpImage);
    if (m_bFocused) {
        Redraw();
    } else if (CDrawContext* context = GetDrawContext()) {
        PaintThumb(context);
        ReleaseDrawContext(context);
    }
    m_ptLastDrag = point;
    return true;
}

bool SliderElement::OnButtonUp(UINT, const CGfxPoint& point, INT direct)
{
    if (!m_bEnabled)
        return false;
    if (m_bDragging)
        ::ReleaseCapture();
    // Only the capture is given up in this case. The dragging flag stays set, and a later
    // OnMouseMove without the button sends the ending scroll.
    if (direct == 0)
        return true;
    m_bDragging = false;
    MoveToPoint(point, SB_ENDSCROLL);
    return false;
}

void SliderElement::PaintThumb(CDrawContext* context)
{
    if (m_pThumb)
        m_pThumb->Paint(context, m_pThumb->GetBounds(), CGfxPoint());
}

// The mark inverts every other pixel of its frame: it is drawn only over
// a picture painted afresh, never twice over one.
void SliderElement::PaintFocusMark(CDrawContext* context)
{
    if (!m_bFocused || !context)
        return;
    const RECT frame = ToWin32Rect(GetLocalRect());
    ::DrawFocusRect(context->GetHDC(), &frame);
}

bool SliderElement::OnPaint(CDrawContext* context, const CGfxRect&)
{
    // The whole picture is renewed, whatever part was asked for, so that the focus mark below is
    // not inverted over an earlier one.
    if (m_bFocused)
        Paint(context, GetLocalRect(), CGfxPoint());
    PaintThumb(context);
    PaintFocusMark(context);
    return true;
}

void SliderElement::Redraw()
{
    CDrawContext* context = GetDrawContext();
    if (!context)
        return;
    Paint(context, GetLocalRect(), CGfxPoint());
    PaintThumb(context);
    PaintFocusMark(context);
    ReleaseDrawContext(context);
}

// Asks the dialog manager to leave the arrow keys to the slider instead of moving between controls
// with them; Tab stays with the dialog.
UINT SliderElement::GetDialogCode() { return DLGC_WANTARROWS; }

bool SliderElement::ValueForKey(UINT key, LONG now, LONG& value) const
{
    // A range of 0 to 100 pages by 20. For 0 to 3 the division gives 0, and the lower bound of 1
    // keeps the page keys working.
    const LONG page = std::max<LONG>(1, (m_nMaximum - m_nMinimum) / kPagesInRange);
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        value = now - 1;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        value = now + 1;
        break;
    case VK_PRIOR:
        value = now - page;
        break;
    case VK_NEXT:
        value = now + page;
        break;
    case VK_HOME:
        value = m_nMinimum;
        break;
    case VK_END:
        value = m_nMaximum;
        break;
    default:
        return false;
    }
    value = Clamp(value);
    return true;
}

bool SliderElement::OnKey(UINT message, UINT key)
{
    // The limits can change without the stored position following. With 80 stored and the maximum
    // lowered to 50, Left starts from 50 and gives 49.
    const LONG now = Clamp(ReadLong(SP::kPosition));
    LONG value = now;
    if (!ValueForKey(key, now, value))
        return false;
    // A disabled slider still takes its keys, without acting on them.
    if (!m_bEnabled)
        return true;
    if (message == WM_KEYUP) {
        EndKeyMove();
        return true;
    }
    // At a limit nothing changes, so nothing is sent. A held key sends one tracking message for
    // each step, and its release a single ending one.
    if (value != now) {
        SetPosition(value);
        m_bKeyMoved = true;
        Notify(SB_THUMBTRACK);
    }
    return true;
}

void SliderElement::EndKeyMove()
{
    if (!m_bKeyMoved)
        return;
    // Cleared before sending, because the parent's handler runs inside Notify and may take the
    // focus away, which comes back here.
    m_bKeyMoved = false;
    Notify(SB_ENDSCROLL);
}

void SliderElement::OnFocus(bool focused)
{
    // The key's release would go to the window that has the focus next, so a key move still open
    // is ended now.
    if (!focused)
        EndKeyMove();
    m_bFocused = focused;
    Redraw();
}

void SliderElement::Enable(bool enable)
{
    m_bEnabled = enable;
    if (m_pThumb)
        m_pThumb->Enable(enable);
    Redraw();
}

void SliderElement::Paint(CDrawContext* context, const CGfxRect& target, const CGfxPoint& origin)
{
    ContainerElement::Paint(context, target, origin);
    if (!context)
        return;
    // Drawn from the last to the first, so that a lower index lies on top where markers overlap.
    for (INT i = kMarkerCount - 1; i >= 0; --i) {
        const CGfxPoint& start = m_ptMarkerStart[i];
        const CGfxPoint& end = m_ptMarkerEnd[i];
        const bool shown = (!IsVertical() && (start.x != 0 || end.x != 0)) ||
                           (m_nOrientation == 1 && (start.y != 0 || end.y != 0));
        if (!shown)
            continue;
        CGdiPen pen(kMarkers[i].colour, 2, static_cast<int>(PS_SOLID));
        HGDIOBJ previous = ::SelectObject(context->GetHDC(), pen.GetHandle());
        context->MoveTo(start);
        context->LineTo(end);
        // The pen goes out of scope at the end of this pass, and GDI cannot delete a pen that is
        // still selected.
        if (previous)
            ::SelectObject(context->GetHDC(), previous);
    }
}

void SliderElement::SetRangeMarker(INT index, LONG from, LONG to)
{
    if (index < 0 || index >= kMarkerCount)
        return;
    // Both ends 0 is the call that hides a marker; Paint skips one whose points are all zero.
    if (from == 0 && to == 0) {
        m_ptMarkerStart[index] = CGfxPoint();
        m_ptMarkerEnd[index] = CGfxPoint();
        Redraw();
        return;
    }
    const LONG u = static_cast<LONG>((Clamp(from) - m_nMinimum) * m_dPixelsPerUnit);
    const LONG t = static_cast<LONG>((Clamp(to) - m_nMinimum) * m_dPixelsPerUnit);
    const LONG lift = kMarkers[index].lift;
    // Half a thumb is added so that the ends line up with the thumb's middle at those values. From
    // 25 to 75 at 1.8 pixels per unit with half a thumb of 10 runs from 55 to 145; at a height of
    // 30 the first marker lies at 26 and the others at 28.
    if (!IsVertical()) {
        const LONG y = static_cast<LONG>(0.9 * m_rcBounds.Height()) - lift + 1;
        m_ptMarkerStart[index] = CGfxPoint(m_nHalfThumb + u, y);
        m_ptMarkerEnd[index] = CGfxPoint(m_nHalfThumb + t, y);
    } else {
        const LONG x = static_cast<LONG>(0.9 * m_rcBounds.Width()) - lift + 1;
        m_ptMarkerStart[index] = CGfxPoint(x, u);
        m_ptMarkerEnd[index] = CGfxPoint(x, t);
    }
    Redraw();
}
