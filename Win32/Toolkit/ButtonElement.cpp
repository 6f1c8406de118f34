/*
 * Gives an owner-drawn button window its behaviour: applies its properties, paints its image and
 * caption, and turns mouse, timer and capture messages into tracking, dragging and repeated
 * commands. SetProperty writes the property list first and then carries the value to the window,
 * the flags or SelectImage; CreateButtonWindow reads the repeat settings back from that list.
 * LoadImage fills m_pImage, the owner, and m_pCurrent, a borrowed pointer used by Paint, HitTest
 * and SizeToBackground, which has to be cleared before its bitmap is freed. Mouse moves start and
 * stop tracking through m_bTracking, which the timer and OnCaptureLost also read.
 */
#include "Win32/Toolkit/ButtonElement.h"

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/GdiObjects.h"
#include "Win32/Imaging/ResourceLoader.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/ButtonWindows.h"
#include "Win32/Toolkit/ElementBitmaps.h"
#include "Win32/Toolkit/ElementGeometry.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/WindowRef.h"

namespace {

using BP = ButtonElementProperties;

constexpr UINT kResizeOnly = SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;
// DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP.
constexpr UINT kCaptionFormat = 0x125;
// 1 + 4 + 0x20 + 0x100 gives 0x125; changing one side alone stops the build. DT_VCENTER works only
// together with DT_SINGLELINE.
static_assert((DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP) == kCaptionFormat);
// The focus mark stands this far inside the button, as on the skinned
// dialogs' push buttons.
constexpr LONG kFocusMarkInset = 3;

// Selects a font into a DC for the life of the object.
class FontSelection {
public:
    FontSelection(HDC dc, HFONT font) : m_dc(dc), m_previous(::SelectObject(dc, font)) {}
    ~FontSelection()
    {
        // SelectObject returns null when it fails; nothing was replaced then, so there is nothing
        // to put back.
        if (m_previous)
            ::SelectObject(m_dc, m_previous);
    }
    // A copy would have a destructor of its own and select the old font a second time, perhaps
    // into a DC already released.
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// Measures with the given font selected into the DC and keeps two units spare in each direction:
// in a rectangle from left 0 to right 26 a text 24 wide fits and one 25 wide does not. A failed
// measurement counts as not fitting.
bool TextFits(CDrawContext* context, CGdiFont* font, const CGfxString& text, const CGfxRect& rect)
{
    FontSelection selection(context->GetHDC(), font->GetHandle());
    CGfxSize extent;
    if (!context->GetTextExtent(text, extent))
        return false;
    return extent.cx <= rect.right - rect.left - 2 && extent.cy <= rect.bottom - rect.top - 2;
}

} // namespace

ButtonElement::ButtonElement() = default;

ButtonElement::~ButtonElement()
{
    // The window goes first, while the image is still there; then the borrowed pointer is cleared
    // before its bitmap is freed.
    DisconnectWindow();
    m_pCurrent = nullptr;
    m_pImage.reset();
}

void ButtonElement::DisconnectWindow()
{
    // The back pointer is cleared before the release, so that messages sent while the window goes
    // away no longer reach this element. A null m_pWnd makes the cast yield null and skips the
    // step.
    if (auto* link = dynamic_cast<ButtonWindowLink*>(m_pWnd))
        link->m_pElement = nullptr;
    ReleaseWindow();
    m_bTracking = false;
}

LONG ButtonElement::ReadListLong(INT id)
{
    // Calls the PanelElement version by name to read the list as stored: the override below would
    // query the window for kFocusLook. A missing item reads as 0.
    LONG value = 0;
    if (const CTaggedValue* stored = PanelElement::GetProperty(id))
        stored->CopyLong(value);
    return value;
}

bool ButtonElement::IsTwoState()
{
    return ReadListLong(BP::kStateCount) == 2;
}

CTaggedValue* ButtonElement::GetProperty(INT id)
{
    // The live state replaces the stored one before the read. BST_FOCUS is 8, so the answer is 0
    // or 8, not 0 or 1. SetListValue is used instead of SetProperty, so that a mere read does not
    // change the look or repaint.
    if (id == BP::kFocusLook && GetHwnd()) {
        const LRESULT state = ::SendMessageA(GetHwnd(), BM_GETSTATE, 0, 0);
        SetListValue(BP::kFocusLook, CTaggedValue(static_cast<LONG>(state & BST_FOCUS)));
    }
    return WindowElement::GetProperty(id);
}

INT ButtonElement::SetProperty(INT id, const CTaggedValue& value, BOOL* changed)
{
    if (id == BP::kCaption)
        return kNoSuchProperty;
    // Ids 1 to 6 are handled below; the rest belong to the base class. After an accepted style
    // change the existing window is told too, with TRUE so that it redraws itself.
    if (id < BP::kStateCount || id > BP::kRepeatInterval) {
        const INT result = WindowElement::SetProperty(id, value, changed);
        if (id == ElementProperties::kStyle && result == 0 && GetHwnd())
            ::SendMessageA(GetHwnd(), BM_SETSTYLE, m_dwStyle, TRUE);
        return result;
    }
    const INT result = SetListValue(id, value, changed);
    LONG number = 0;
    // A refused value, or one that is not a number, has no effect on the window, the flags or the
    // look. kStateCount has no case below: storing it is enough, because IsTwoState reads the list
    // each time it is called.
    if (result != 0 || !value.CopyLong(number))
        return result;
    HWND window = GetHwnd();
    switch (id) {
    case BP::kFocusLook:
        SelectImage(number ? kFocusImage : kUpImage);
        Redraw();
        break;
    case BP::kChecked:
        // The window is told whatever the state count is; the flag and the look follow only for a
        // two-state button.
        if (window)
            ::SendMessageA(window, BM_SETCHECK, static_cast<WPARAM>(number), 0);
        if (IsTwoState()) {
            m_bChecked = number != 0;
            // Released, a disabled button keeps its disabled face: the up
            // face would show it as ready to be pressed.
            const bool disabled = window && !::IsWindowEnabled(window);
            SelectImage(m_bChecked ? kDownImage : disabled ? kDisabledImage : kUpImage);
            Redraw();
        }
        break;
    case BP::kPushed:
        if (window)
            ::SendMessageA(window, BM_SETSTATE, static_cast<WPARAM>(number), 0);
        break;
    case BP::kAutoRepeat:
        m_bAutoRepeat = number != 0;
        break;
    case BP::kRepeatInterval:
        // Keeps the low 16 bits, so 70000 becomes 4464. A timer already running is not restarted
        // here; the new interval is used at the next SetTimer.
        m_nRepeatInterval = static_cast<WORD>(number);
        break;
    default:
        break;
    }
    return result;
}

bool ButtonElement::HitTest(const CGfxPoint& point)
{
    if (!WindowElement::HitTest(point))
        return false;
    // Without an image the whole bounds count as the button. Otherwise the point is made relative
    // to the image: with bounds at (30, 3) the point (35, 10) tests pixel (5, 7), so a click on a
    // transparent part misses.
    if (!m_pCurrent)
        return true;
    return m_pCurrent->IsOpaqueAt(CGfxPoint(point.x - m_rcBounds.left, point.y - m_rcBounds.top)) != FALSE;
}

void ButtonElement::Redraw()
{
    CDrawContext* context = GetDrawContext();
    if (!context)
        return;
    Paint(context, GetLocalRect(), CGfxPoint());
    PaintFocusMark(context, GetLocalRect());
    ReleaseDrawContext(context);
}

void ButtonElement::PaintFocusMark(CDrawContext* context, const CGfxRect& rect)
{
    HWND window = GetHwnd();
    // The focus is asked of the window itself, since the stored kFocusLook is refreshed only when
    // it is read through GetProperty.
    if (!context || !window || m_bFocusByClick || !(::SendMessageA(window, BM_GETSTATE, 0, 0) & BST_FOCUS))
        return;
    HWND parent = ::GetParent(window);
    if (!parent || !(::GetWindowLongA(parent, GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
        return;
    RECT frame = ToWin32Rect(rect);
    ::InflateRect(&frame, -kFocusMarkInset, -kFocusMarkInset);
    ::DrawFocusRect(context->GetHDC(), &frame);
}

void ButtonElement::Paint(CDrawContext* context, const CGfxRect& target, const CGfxPoint& origin)
{
    if (!context)
        return;
    if (m_pCurrent && m_pCurrent->IsValid()) {
        // A transparent image is combined with what lies behind it: the parent's background
        // bitmap, read from the button's own position so that the pattern continues unbroken, or
        // else the parent's plain colour. Without a parent element the button's own background
        // colour serves.
        if (m_pCurrent->IsTransparent()) {
            PanelElement* parent = GetParentElement();
            CGdiBitmap* background = parent ? parent->GetBackgroundBitmap() : nullptr;
            if (background && background->IsValid()) {
                const CGfxPoint at(m_rcBounds.left, m_rcBounds.top);
                context->DrawTransparent(target, m_pCurrent, origin, background, &at, nullptr, nullptr);
            } else {
                const CRGBColor colour = parent ? parent->GetBackgroundColour() : m_crBackground;
                context->DrawTransparent(target, m_pCurrent, origin, nullptr, nullptr, nullptr, &colour);
            }
        } else {
            context->DrawBitmap(m_pCurrent, target, origin, SRCCOPY);
        }
    }
    // The caption goes on last, over the image, and is drawn even when there is no valid image.
    DrawCaption(context, target);
}

void ButtonElement::DrawCaption(CDrawContext* context, const CGfxRect& rect)
{
    if (m_strText.IsEmpty())
        return;
    bool fits = TextFits(context, GetFont(), m_strText, rect);
    if (!fits) {
        LOGFONTA logFont{};
        if (!GetFont()->GetLogFont(&logFont))
            return;
        // One unit closer to zero at a time; the element keeps each smaller
        // font, but never one of height 0, after which no caption would
        // ever be drawn again.
        while (!fits && logFont.lfHeight != 0) {
            logFont.lfHeight += logFont.lfHeight < 0 ? 1 : -1;
            if (logFont.lfHeight == 0)
                break;
            CGdiFont smaller(&logFont);
            if (!smaller.GetHandle())
                return;
            SetFont(&smaller, m_crText, FALSE);
            fits = TextFits(context, GetFont(), m_strText, rect);
        }
        if (!fits)
            return;
    }
    // Selected again because TextFits put the old font back when it returned. GetFont is asked
    // anew, since the loop may have replaced the font.
    FontSelection selection(context->GetHDC(), GetFont()->GetHandle());
    CRGBColor textColour;
    // Goes through the virtual method, so a derived class can choose another colour without
    // replacing the drawing.
    GetTextColour(textColour);
    const CRGBColor previousText = context->SetTextColor(textColour);
    const CRGBColor previousBack = context->SetBkColor(m_crBackground);
    const int previousMode = context->SetBkMode(TRANSPARENT);
    context->DrawText(m_strText, rect, kCaptionFormat);
    // The DC belongs to the caller, so its mode and colours are restored before returning.
    context->SetBkMode(previousMode);
    context->SetBkColor(previousBack);
    context->SetTextColor(previousText);
}

bool ButtonElement::SizeToBackground()
{
    if (!m_pCurrent)
        return false;
    const CGfxSize size = m_pCurrent->GetSize();
    // Right and bottom are inclusive, hence the - 1: an image 27 wide at left 30 ends at 56. The
    // window takes the plain width and height, and its position arguments are ignored through
    // SWP_NOMOVE. Without a window the bounds are still stored but the result is false.
    StoreBounds(CGfxRect(m_rcBounds.left, m_rcBounds.top, m_rcBounds.left + size.cx - 1, m_rcBounds.top + size.cy - 1));
    HWND window = GetHwnd();
    return window && ::SetWindowPos(window, nullptr, 0, 0, std::max<LONG>(size.cx, 0), std::max<LONG>(size.cy, 0),
                                    kResizeOnly);
}

void ButtonElement::DragBy(const CGfxPoint& from, const CGfxPoint& to)
{
    if (m_nFixed != 0 || m_nDrag == 0 || (to.x == from.x && to.y == from.y))
        return;
    // Copied before the move, because it is the area left behind that must be repainted
    // afterwards. The parent element repaints it if there is one, otherwise the parent's window
    // does.
    const CGfxRect old = m_rcBounds;
    const LONG dx = to.x - from.x, dy = to.y - from.y;
    MoveTo(CGfxRect(old.left + dx, old.top + dy, old.right + dx, old.bottom + dy), FALSE);
    if (PanelElement* parent = GetParentElement()) {
        parent->Invalidate(&old, TRUE);
    } else if (HWND parentWindow = HwndOf(m_pParent.get())) {
        const RECT area = ToWin32Rect(old);
        ::InvalidateRect(parentWindow, &area, TRUE);
    }
}

bool ButtonElement::CreateButtonWindow(CButton* window)
{
    // Takes ownership at once, so the early returns delete the window object; release() below
    // passes it on only after Create has succeeded.
    std::unique_ptr<CButton> made(window);
    CGfxString caption;
    const CTaggedValue* captionValue = PanelElement::GetProperty(BP::kCaption);
    if (!captionValue || !captionValue->CopyString(caption)) {
        m_pCurrent = nullptr;
        m_pImage.reset();
        return false;
    }
    // The low byte holds the button type and its related flags. It is replaced as a whole, because
    // types are numbers, not bits to combine: 0x50010009 becomes 0x5001000B. The list is updated
    // as well, to agree with the window.
    m_dwStyle = (m_dwStyle & ~0xFFu) | BS_OWNERDRAW;
    SetListValue(ElementProperties::kStyle, CTaggedValue(static_cast<LONG>(m_dwStyle)));
    CWnd* parent = m_pParent ? m_pParent->GetWnd() : nullptr;
    if (!made->Create(caption.GetString(), m_dwStyle, ToWin32Rect(m_rcBounds), parent,
                      static_cast<UINT>(m_nControlId))) {
        // The failed window object is deleted on return and must not reach the element while that
        // happens.
        if (auto* link = dynamic_cast<ButtonWindowLink*>(made.get()))
            link->m_pElement = nullptr;
        m_pCurrent = nullptr;
        m_pImage.reset();
        return false;
    }
    AdoptWindow(made.release());
    // Values set in the list before creation have not passed through SetProperty's switch, so the
    // members are filled from the list here.
    m_bAutoRepeat = ReadListLong(BP::kAutoRepeat) != 0;
    m_nRepeatInterval = static_cast<WORD>(ReadListLong(BP::kRepeatInterval));
    return true;
}

bool ButtonElement::CreateWindow()
{
    auto* window = new OwnerDrawButton;
    // Set before the window is created, so that messages sent during creation already find their
    // element.
    window->m_pElement = this;
    return CreateButtonWindow(window);
}

ElementProperties* ButtonElement::CreatePropertyList()
{
    return new ButtonElementProperties;
}

void ButtonElement::OnCreated()
{
    WindowElement::OnCreated();
    m_extensions1.emplace_back();
    m_extensions2.emplace_back();
}

INT ButtonElement::GetKind()
{
    return kButtonKind;
}

void ButtonElement::ShowImageInWindow(CGdiBitmap* image)
{
    if (HWND window = GetHwnd())
        ::SendMessageA(window, BM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(image ? image->GetHandle() : nullptr));
}

// Any failure leaves the button without an image, as the old one is dropped before loading starts.
// With `fit` set, `source` is ignored. The definition is visible only here, where the two SetImage
// overloads instantiate it for their key types.
template <typename Key>
bool ButtonElement::LoadImage(const Key& key, const CColor* transparent, BOOL fit, const CGfxRect* source)
{
    // Cleared before the bitmap it may point to is freed.
    m_pCurrent = nullptr;
    m_pImage.reset();
    CResourceLoader loader;
    std::unique_ptr<CGdiBitmap> loaded = LoadResourceBitmap(loader, key);
    if (!loaded || !loaded->IsValid())
        return false;
    CDrawContext* context = GetDrawContext();
    std::unique_ptr<CGdiBitmap> image;
    if (fit)
        image = CopyBitmapArea(context, *loaded, CGfxPoint(), CGfxSize(m_rcBounds.Width(), m_rcBounds.Height()));
    else if (source)
        image = CopyBitmapArea(context, *loaded, CGfxPoint(source->left, source->top),
                               CGfxSize(source->Width(), source->Height()));
    else
        image = std::move(loaded);
    if (image && transparent) {
        // The mask is prepared while the draw context is still held. The context is then released
        // before the null check, so that a failed copy gives it back too.
        image->SetTransparentColor(transparent, nullptr);
        image->PrepareTransparency(context);
    }
    ReleaseDrawContext(context);
    if (!image)
        return false;
    m_pImage = std::move(image);
    m_pCurrent = m_pImage.get();
    // The window learns of the new bitmap first; then the bounds and the window take its size.
    ShowImageInWindow(m_pCurrent);
    SizeToBackground();
    return true;
}

bool ButtonElement::SetImage(UINT id, const CColor* transparent, BOOL fit, const CGfxRect* source)
{
    return LoadImage(id, transparent, fit, source);
}

bool ButtonElement::SetImage(const CGfxString& name, const CColor* transparent, BOOL fit, const CGfxRect* source)
{
    return LoadImage(name, transparent, fit, source);
}

bool ButtonElement::RenderImageFiltered(INT, const CGfxRect& target, CImageFilter* filter, CFilterSettings* settings)
{
    return RenderFilteredOnWindow(m_pImage.get(), target, filter, settings);
}

bool ButtonElement::RenderFilteredOnWindow(CGdiBitmap* image, const CGfxRect& target, CImageFilter* filter,
                                           CFilterSettings* settings)
{
    if (image == nullptr)
        return true;
    HWND window = GetHwnd();
    // GetDC with a null window would return the DC of the whole screen, so a missing window is
    // caught first.
    HDC dc = window ? ::GetDC(window) : nullptr;
    if (dc == nullptr)
        return false;
    bool drawn = false;
    {
        // The inner block ends the context's life before ReleaseDC gives back the DC it wraps.
        CDrawContext context(dc);
        drawn = image->RenderFiltered(&context, target, filter, settings) != FALSE;
    }
    ::ReleaseDC(window, dc);
    return drawn;
}

void ButtonElement::Reserved1() {}
void ButtonElement::Reserved2() {}

void ButtonElement::SelectImage(INT)
{
    // This class has one image, so the state is ignored; a derived class with several can override
    // this. Nothing is painted here: SetProperty calls Redraw afterwards.
    m_pCurrent = m_pImage.get();
}

void ButtonElement::OnTrackStart(const CGfxPoint&, UINT) {}
void ButtonElement::OnTrackMove(const CGfxPoint&, UINT) {}
void ButtonElement::OnTrackEnd(const CGfxPoint&, UINT) {}

void ButtonElement::DrawButton(CDrawContext* context, const CGfxRect& rect, UINT)
{
    Paint(context, rect, CGfxPoint());
}

void ButtonElement::StartTracking(const CGfxPoint& point, UINT flags)
{
    // With the capture held, moves outside the window still arrive, and that is how
    // OnWindowMouseMove learns that the mouse has left.
    if (HWND window = GetHwnd())
        ::SetCapture(window);
    m_bTracking = true;
    OnTrackStart(point, flags);
}

void ButtonElement::StopTracking(const CGfxPoint& point, UINT flags)
{
    // Cleared first: releasing the capture reports a lost capture, which
    // must not end the tracking a second time.
    m_bTracking = false;
    ::ReleaseCapture();
    OnTrackEnd(point, flags);
}

// Works out from the hit test and the pressed button whether to start, continue or end tracking,
// and starts or stops the repeat timer to match. The point arrives relative to the button and is
// mapped to the parent for HitTest, which compares it with the bounds.
bool ButtonElement::OnWindowMouseMove(UINT flags, const CGfxPoint& point, INT)
{
    const bool on = HitTest(MapPointTo(m_pParent.get(), point));
    const bool draggable = m_nDrag != 0 && m_nFixed == 0;
    // An exact comparison: the left button held together with Shift or another button also takes
    // this branch.
    if (flags != MK_LBUTTON) {
        if (on) {
            // Recorded only while the left button is up, so it stays the grab point during a drag.
            m_ptHover = point;
            if (!m_bTracking)
                StartTracking(point, flags);
            else
                OnTrackMove(point, flags);
        } else if (m_bTracking) {
            StopTracking(point, flags);
        }
        if (m_bAutoRepeat && IsTimerRunning())
            KillTimer();
        return true;
    }
    if (on) {
        if (!m_bTracking)
            StartTracking(point, flags);
        else
            OnTrackMove(point, flags);
        if (m_bAutoRepeat && !IsTimerRunning())
            SetTimer(kRepeatTimer, m_nRepeatInterval, TRUE);
        if (!draggable)
            return false;
        // Grabbed at (5, 5) and now at (8, 5), the button moves 3 to the right. The pointer is
        // then at (5, 5) of the moved window again, so the next move starts from no difference.
        DragBy(m_ptHover, point);
        if (PanelElement* parent = GetParentElement())
            parent->OnChildMoved(this);
        return true;
    }
    if (m_bTracking)
        StopTracking(point, flags);
    if (m_bAutoRepeat && IsTimerRunning())
        KillTimer();
    // A pressed button dragged off itself keeps its checked state: the
    // flag, BM_GETCHECK, property 3 and the look stay in step.
    return draggable;
}

bool ButtonElement::OnWindowButtonDown(UINT, const CGfxPoint&, INT)
{
    if (m_bAutoRepeat)
        SetTimer(kRepeatTimer, m_nRepeatInterval, TRUE);
    return true;
}

bool ButtonElement::OnWindowTimer(UINT_PTR id)
{
    if (id != kRepeatTimer || !m_bAutoRepeat || !m_bTracking)
        return true;
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is
    // VK_RBUTTON. The high bit, 0x8000, means down at this moment.
    const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(::GetAsyncKeyState(primary) & 0x8000))
        return true;
    // The id fills the low word and the high word is 0, the value of BN_CLICKED, so the parent
    // sees the same code as for a click.
    if (HWND window = GetHwnd())
        ::SendMessageA(::GetParent(window), WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(m_nControlId)), 0);
    return true;
}

bool ButtonElement::OnWindowPaint(CDrawContext*, const CGfxRect&)
{
    // Draws nothing: the picture comes from the erase handler, DrawButton and Redraw.
    return true;
}

bool ButtonElement::OnWindowEraseBackground(CDrawContext* context, const CGfxRect&)
{
    Paint(context, GetLocalRect(), CGfxPoint());
    PaintFocusMark(context, GetLocalRect());
    return true;
}

bool ButtonElement::OnCaptureLost()
{
    // Already false when StopTracking released the capture itself. Otherwise the capture was taken
    // away, and tracking ends with (-1, -1) because no mouse position is known.
    if (m_bTracking) {
        m_bTracking = false;
        OnTrackEnd(CGfxPoint(-1, -1), 0);
    }
    return true;
}

void ButtonElement::GetTextColour(CRGBColor& out)
{
    out = m_crText;
}
