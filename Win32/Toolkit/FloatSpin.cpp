/*
 * Runs a subclassed up-down control as a decimal field whose real value is the buddy edit's text.
 * The constructor subclasses the spin, finds the buddy and lets Layout place both windows and set
 * the two arrow rectangles that painting and hit testing share. Reading, setting and stepping all
 * parse or format that text, and use the spin's 16-bit range as limits after scaling. The mouse
 * handlers track the pressed arrow for drawing, then hand each message to the control's own
 * procedure, which does the repeating.
 */
#include "Win32/Toolkit/FloatSpin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <climits>

#include "Win32/Toolkit/SkinBitmaps.h"
#include "Win32/Utils/FileUtils.h"

namespace {

// Arrow bitmaps by style: left normal, left pressed, right normal, right
// pressed.
constexpr UINT kArrowBitmaps[2][4] = {{594, 595, 592, 593}, {946, 947, 948, 949}};
// The bitmap whose width sets the arrow areas.
constexpr UINT kMeasuredArrow = 592;
// A value read back from its own two-decimal text lands a hair below its
// step (1.15 x 20 = 22.999...): this much is not lost to truncation.
constexpr double kStepTolerance = 1e-9;

} // namespace

BEGIN_MESSAGE_MAP(KLFloatSpin, CSpinButtonCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
END_MESSAGE_MAP()

KLFloatSpin::KLFloatSpin(HWND hSpin, int nBuddyId, double scale, int arrowStyle)
    : m_nArrowStyle(arrowStyle), m_dScale(scale)
{
    if (!::IsWindow(hSpin))
        return;
    // A window that MFC already maps to another object cannot be subclassed again. SubclassWindow
    // must come first because the SendMessage calls below need m_hWnd.
    if (!CWnd::FromHandlePermanent(hSpin) && SubclassWindow(hSpin)) {
        HWND buddy = nBuddyId ? ::GetDlgItem(::GetParent(hSpin), nBuddyId)
                              : reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY));
        // The scale is a divisor in SetValue and OnDeltaPos, and m_bActive keeps both from running
        // with zero.
        if (buddy && m_dScale > 0.0) {
            m_hBuddy = buddy;
            // Setting the buddy can make an aligned spin move itself and resize the edit, so
            // Layout measures afterwards.
            SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy));
            Layout();
            m_bActive = TRUE;
        }
    }
    ::ShowWindow(hSpin, SW_SHOW);
}

KLFloatSpin::~KLFloatSpin()
{
    // Detaching here leaves the window alive; the MFC base destructors would destroy a window
    // still attached.
    if (m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this)
        UnsubclassWindow();
}

void KLFloatSpin::Layout()
{
    HWND parent = ::GetParent(m_hWnd);
    CRect spin;
    CRect buddy;
    ::GetWindowRect(m_hWnd, &spin);
    ::GetWindowRect(m_hBuddy, &buddy);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&spin), 2);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&buddy), 2);
    // The spin covers the buddy and itself; widths of one parity centre
    // the buddy exactly.
    if (buddy.right < spin.right)
        spin.left = buddy.left;
    else
        spin.right = buddy.right;
    // With a spin of 81 and a buddy of 60, the difference of 21 is odd; widening the spin to 82
    // leaves 11 on each side.
    if ((spin.Width() - buddy.Width()) % 2 != 0)
        spin.right += 1;
    MoveWindow(&spin, TRUE);
    int half = (spin.Width() - buddy.Width()) / 2;
    buddy.OffsetRect(spin.left + half - buddy.left, 0);
    CBitmap arrow;
    if (LoadSkinBitmap(arrow, kMeasuredArrow)) {
        const int arrowWidth = SkinBitmapSize(arrow).cx;
        // Each side moves by the same amount, so the buddy stays centred and each arrow area
        // becomes one bitmap wide. Spin 100, buddy 60 and arrow 16: half is 20, the buddy grows by
        // 4 a side to 68, and half becomes 16.
        buddy.InflateRect(half - arrowWidth, 0);
        half = (spin.Width() - buddy.Width()) / 2;
    }
    // The buddy is drawn over the spin that now covers it. Among the
    // dialog's controls it keeps its place before the spin: the order of
    // the controls is the order of Tab and the target of a label's access
    // key, which would reach the arrows rather than the value were the edit
    // raised to the top.
    HWND above = HWND_TOP;
    UINT order = 0;
    // With SWP_NOZORDER the insert-after window is ignored. Otherwise the buddy goes behind the
    // spin's previous sibling, which is directly before the spin, or to the top when the spin has
    // none.
    if (BuddyPrecedesSpin())
        order = SWP_NOZORDER;
    else if (HWND previous = ::GetWindow(m_hWnd, GW_HWNDPREV))
        above = previous;
    ::SetWindowPos(m_hBuddy, above, buddy.left, spin.top, buddy.Width(), spin.Height() - 1, SWP_SHOWWINDOW | order);
    // These are in the spin's client coordinates, as mouse points are, unlike the parent
    // coordinates used above.
    m_rcLeftArrow = CRect(0, 0, half, spin.Height());
    m_rcRightArrow = CRect(spin.Width() - half, 0, spin.Width(), spin.Height());
}

BOOL KLFloatSpin::BuddyPrecedesSpin() const
{
    for (HWND window = ::GetWindow(m_hWnd, GW_HWNDPREV); window; window = ::GetWindow(window, GW_HWNDPREV))
        if (window == m_hBuddy)
            return TRUE;
    return FALSE;
}

char KLFloatSpin::Separator() const { return m_chDecimal ? m_chDecimal : GetUserDecimalSeparator(); }

long long KLFloatSpin::ToPositions(double value) const
{
    // Clamping leaves NaN as it is, and converting NaN to an integer is undefined, so it is
    // handled first.
    if (std::isnan(value))
        return 0;
    // Far beyond any 16-bit position, so an infinite text clamps to an end.
    const double scaled = std::clamp(value * m_dScale, -1e9, 1e9);
    // The tolerance points away from zero, so negative values behave alike: -1.15 x 20 gives -23,
    // not -22.
    return static_cast<long long>(std::trunc(scaled + (value < 0 ? -kStepTolerance : kStepTolerance)));
}

void KLFloatSpin::GetPositionRange(int& low, int& high) const
{
    const DWORD range = GetRange();
    // The casts restore the sign, so a word of 0xFFF6 reads as -10. Upper may lie below lower in
    // an up-down control, hence the ordering that std::clamp relies on.
    const int upper = static_cast<SHORT>(LOWORD(range));
    const int lower = static_cast<SHORT>(HIWORD(range));
    low = std::min(upper, lower);
    high = std::max(upper, lower);
}

CString KLFloatSpin::FormatValue(double value) const
{
    CString text;
    text.Format("%-4.2f", value);
    LocalizeDecimalPointStr(text, Separator());
    return text;
}

double KLFloatSpin::SetValue(double value)
{
    if (!m_bActive)
        return value;
    int low = 0;
    int high = 0;
    GetPositionRange(low, high);
    if (std::isnan(value))
        value = 0.0;
    // Compared in scaled units without truncation. With scale 20 and positions 0 to 100, 7.5
    // scales to 150 and becomes 100 / 20 = 5.
    if (value * m_dScale < low)
        value = low / m_dScale;
    else if (value * m_dScale > high)
        value = high / m_dScale;
    // Adding zero turns -0 into 0, which shows without a sign.
    value += 0.0;
    const CString text = FormatValue(value);
    CString shown;
    CWnd::FromHandle(m_hBuddy)->GetWindowText(shown);
    // Rewriting equal text would still raise the edit's change notification and move the caret.
    if (shown != text)
        ::SetWindowTextA(m_hBuddy, text);
    return value;
}

// Reading also writes: the text is put back clamped and with two decimals, so a half-typed entry
// is normalised by this call.
double KLFloatSpin::GetValue()
{
    if (!m_bActive)
        return 0.0;
    CString text;
    CWnd::FromHandle(m_hBuddy)->GetWindowText(text);
    // Turns the shown separator into the point that atof parses.
    DelocalizeDecimalPoint(text, Separator());
    return SetValue(std::atof(text));
}

void KLFloatSpin::SetRange(double upper, double lower)
{
    if (!m_hWnd || m_dScale <= 0.0)
        return;
    auto position = [this](double value) {
        return static_cast<WORD>(std::clamp<long long>(ToPositions(value), SHRT_MIN, SHRT_MAX));
    };
    // Upper goes in the low word and lower in the high word, the layout GetPositionRange unpacks.
    // With scale 20 an upper of 2000 would be 40000 and is held at 32767.
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(position(upper), position(lower)));
    // Called for its side effect of clamping the shown text to the new range.
    GetValue();
}

void KLFloatSpin::Enable(BOOL enable)
{
    if (m_hBuddy) {
        ::SendMessageA(m_hBuddy, EM_SETREADONLY, !enable, 0);
        ::EnableWindow(m_hBuddy, enable);
    }
    if (m_hWnd) {
        EnableWindow(enable);
        ShowWindow(enable ? SW_SHOW : SW_HIDE);
    }
}

// PtInRect leaves out the right and bottom edges, so a point on the left arrow's right edge
// already counts as the middle. Zero means no arrow.
int KLFloatSpin::PartAt(CPoint point) const
{
    if (m_rcLeftArrow.PtInRect(point))
        return kLeftArrow;
    if (m_rcRightArrow.PtInRect(point))
        return kRightArrow;
    return 0;
}

// Tests x alone, so a captured pointer above or below the edit counts too.
bool KLFloatSpin::InMiddle(CPoint point) const
{
    return point.x >= m_rcLeftArrow.right && point.x < m_rcRightArrow.left;
}

void KLFloatSpin::DrawPart(CDC& dc, int part, BOOL pressed)
{
    const UINT* bitmaps = kArrowBitmaps[m_nArrowStyle == 0 ? 0 : 1];
    // Matches the column order of kArrowBitmaps: the right arrow pressed is 2 + 1 = 3, which is
    // 593 in style 0.
    const int slot = (part == kLeftArrow ? 0 : 2) + (pressed ? 1 : 0);
    CBitmap arrow;
    if (LoadSkinBitmap(arrow, bitmaps[slot]))
        StretchSkinBitmap(dc, arrow, part == kLeftArrow ? m_rcLeftArrow : m_rcRightArrow);
}

void KLFloatSpin::DrawPartNow(int part, BOOL pressed)
{
    if (!part)
        return;
    CClientDC dc(this);
    DrawPart(dc, part, pressed);
}

void KLFloatSpin::OnPaint()
{
    CPaintDC dc(this);
    for (int part : {kLeftArrow, kRightArrow})
        DrawPart(dc, part, part == m_nPressedPart && m_bPressedLook);
}

// Reports the background as erased, which avoids a flash before the arrows are painted.
BOOL KLFloatSpin::OnEraseBkgnd(CDC*) { return TRUE; }

void KLFloatSpin::OnLButtonDown(UINT, CPoint point)
{
    m_nPressedPart = PartAt(point);
    if (m_nPressedPart) {
        DrawPartNow(m_nPressedPart, TRUE);
        m_bPressedLook = TRUE;
        m_bLeftToMiddle = FALSE;
    }
    // Passes the original message to the control, which takes the capture and starts stepping.
    Default();
}

void KLFloatSpin::OnLButtonUp(UINT, CPoint)
{
    if (m_nPressedPart) {
        DrawPartNow(m_nPressedPart, FALSE);
        m_bPressedLook = FALSE;
        m_nPressedPart = 0;
    }
    Default();
}

void KLFloatSpin::OnMouseMove(UINT nFlags, CPoint point)
{
    const int hit = PartAt(point);
    // Reached after the edit was crossed and the capture given up. The simulated press runs
    // OnLButtonDown, which clears m_bLeftToMiddle and lets the control capture and repeat again.
    if (m_bLeftToMiddle && (nFlags & MK_LBUTTON) && hit == m_nPressedPart && GetCapture() != this) {
        SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
        return;
    }
    if (m_nPressedPart && !(nFlags & MK_LBUTTON)) {
        // The button came up over another window: the press is over.
        DrawPartNow(m_nPressedPart, FALSE);
        m_bPressedLook = FALSE;
        m_bLeftToMiddle = FALSE;
        m_nPressedPart = 0;
    } else if (m_nPressedPart) {
        if (hit == m_nPressedPart && !m_bPressedLook) {
            DrawPartNow(m_nPressedPart, TRUE);
            m_bPressedLook = TRUE;
        } else if (hit != m_nPressedPart && m_bPressedLook) {
            DrawPartNow(m_nPressedPart, FALSE);
            m_bPressedLook = FALSE;
        }
        // m_nPressedPart is kept on purpose: the test at the top needs it to recognise a return to
        // the same arrow. The arrow was already redrawn as released just above, because the middle
        // is no hit.
        if (InMiddle(point)) {
            m_bPressedLook = FALSE;
            m_bLeftToMiddle = TRUE;
            if (GetCapture() == this)
                ReleaseCapture();
        }
    }
    Default();
}

void KLFloatSpin::OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    if (!m_bActive)
        return;
    const auto* change = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    CString text;
    CWnd::FromHandle(m_hBuddy)->GetWindowText(text);
    DelocalizeDecimalPoint(text, Separator());
    const double value = std::atof(text);
    int low = 0;
    int high = 0;
    GetPositionRange(low, high);
    // The step starts from the text, not from the position the control reports, so a typed value
    // counts. With scale 20, "1.15" and a delta of 1 go from 23 to 24, shown as 1.20.
    const long long position = std::clamp<long long>(ToPositions(value) + change->iDelta, low, high);
    ::SetWindowTextA(m_hBuddy, FormatValue(static_cast<double>(position) / m_dScale));
}
