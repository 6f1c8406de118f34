/*
 * Keeps one current colour in step with two sets of edits, a hue slider, a saturation/value field
 * and a preview. A change from one source sets the current colour, writes the other controls under
 * a flag that silences their change notifications, rebuilds the spectrum when the hue may have
 * moved, and paints straight to the controls through Refresh. The spectrum and the crosshair take
 * hue, saturation and value from the edits' text, so the edits have to be written first. Custom
 * cells are changed in a copy that reaches the skin state on OK.
 */
#include "Win32/Toolkit/SpectrumDialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Win/User/ModalLoop.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/ToolDialogHost.h"
#include "Win32/Utils/ResourceSwitch.h"

IMPLEMENT_DYNAMIC(KLSpectrumDialog, KLDialog)

BEGIN_MESSAGE_MAP(KLSpectrumDialog, KLDialog)
    ON_WM_DRAWITEM()
    ON_WM_VSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_DESTROY()
    ON_COMMAND(KLSpectrumDialog::kEyedropper, OnEyedropper)
    ON_COMMAND(KLSpectrumDialog::kBasicStrip, OnBasicStrip)
    ON_COMMAND(KLSpectrumDialog::kCustomGrid, OnCustomGrid)
    ON_COMMAND(KLSpectrumDialog::kAddCustom, OnAddCustom)
    ON_CONTROL_RANGE(EN_CHANGE, KLSpectrumDialog::kHueEdit, KLSpectrumDialog::kValueEdit, OnHsvEdit)
    ON_CONTROL_RANGE(EN_CHANGE, KLSpectrumDialog::kRedEdit, KLSpectrumDialog::kBlueEdit, OnRgbEdit)
END_MESSAGE_MAP()

namespace {

// trunc(a + 0.5), as the picker rounds.
int Round(double a)
{
    return static_cast<int>(a + 0.5);
}

// Text past 63 characters is cut off, and a missing control gives an empty string, which both
// number readers take as 0.
std::string ItemText(HWND dialog, int id)
{
    char text[64] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The whole number an edit holds, made non-negative and capped: a sign and
// digits after optional blanks; anything else (letters, "-" alone, nothing)
// reads 0. `changed` tells that the sign or the cap changed the number.
struct Whole {
    int value = 0;
    bool changed = false;
};

Whole ReadWhole(const std::string& text, int cap)
{
    Whole whole;
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return whole;
    const bool negative = text[i] == '-';
    if (negative || text[i] == '+')
        ++i;
    long long n = 0;
    // Stopping at cap + 1 keeps long input from overflowing and still shows that the cap was
    // passed: with a cap of 360, "400" runs 4, 40, 361 and ends as 360, changed.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = std::min<long long>(n * 10 + (text[i] - '0'), cap + 1LL);
    whole.value = static_cast<int>(std::min<long long>(n, cap));
    // A minus before zero is no change, so "-0" is left as typed, while "-5" becomes 5 and is
    // reported.
    whole.changed = n > cap || (negative && n != 0);
    return whole;
}

int ReadWhole(HWND dialog, int id, int cap)
{
    return ReadWhole(ItemText(dialog, id), cap).value;
}

void RedrawControl(HWND dialog, int id)
{
    if (HWND control = ::GetDlgItem(dialog, id)) {
        ::InvalidateRect(control, nullptr, FALSE);
        ::UpdateWindow(control);
    }
}

// A decimal number with a point or a comma, made non-negative; what does
// not read as a number is 0.
double ReadDecimal(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    // strtod stops at the first character it cannot use, so "12,5%" reads 12.5; input such as
    // "1e999" overflows to infinity and ends as 0.
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? std::fabs(v) : 0.0;
}

// Covers the mouse over window frames as well as client areas, so that a press on a caption is
// dropped during a pick too.
constexpr bool IsInput(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

} // namespace

// Sets the updating flag for a scope, so that the dialog's own writes to
// its edits raise no further changes.
class KLSpectrumDialog::Updating {
public:
    explicit Updating(KLSpectrumDialog& dialog) : m_dialog(dialog), m_previous(dialog.m_bUpdating)
    {
        // An edit sends EN_CHANGE while its text is being set, so the flag needs to last only as
        // long as the writes.
        m_dialog.m_bUpdating = TRUE;
    }
    // Puts back the earlier value instead of FALSE, so that scopes nest: WriteDecimal inside
    // WriteHsvEdits leaves the flag set for its caller.
    ~Updating() { m_dialog.m_bUpdating = m_previous; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    KLSpectrumDialog& m_dialog;
    BOOL m_previous;
};

KLSpectrumDialog::KLSpectrumDialog(COLORREF initial, UINT options, CWnd* pParent)
    : KLDialog(IDD, pParent), m_nOptions(options), m_pApp(&GetSkinState()), m_crCurrent(initial),
      m_crInitial(initial)
{
    // White until OnInitDialog loads the stored colours.
    std::fill_n(m_crCustom, kCustomCount, COLORREF{0xFFFFFF});
}

KLSpectrumDialog::~KLSpectrumDialog() = default;

BOOL KLSpectrumDialog::OnInitDialog()
{
    KLDialog::OnInitDialog();
    ::SetClassLongPtrA(m_hWnd, GCL_HBRBACKGROUND,
                       reinterpret_cast<LONG_PTR>(m_pApp->m_brDialogBack.GetSafeHandle()));
    {
        // The switch has to outlive both loads, which take their module from it.
        CResourceSwitch bitmaps(kResourceBitmaps);
        m_hCrosshair = ::LoadCursorA(bitmaps.GetHandle(), MAKEINTRESOURCEA(kCrosshairCursor));
        m_hEyedropper = ::LoadCursorA(bitmaps.GetHandle(), MAKEINTRESOURCEA(kEyedropperCursor));
    }
    // The stored colours have to be in place before NearestCustomCell compares with them.
    m_pApp->GetCustomColours(m_crCustom, kCustomCount);
    SizeColourCells();
    m_nSelected = NearestCustomCell(m_crCurrent);

    WriteRgbEdits();
    const HsvColour hsv = RgbToHsv(m_crCurrent);
    // Slider positions run against the hue: position = 360 - hue, so hue 90 stands at 270 and hue
    // 0 at 360.
    m_hueSlider.CreateOnDialogItem(kHueSlider, this, 0, 360, 360 - hsv.hue, 1, kHueTrack, kHueThumb, 0);
    m_hueSlider.m_hValueLabel = ::GetDlgItem(m_hWnd, kHueEdit);
    m_hueSlider.SetValueText(hsv.hue);
    WriteDecimal(kSaturationEdit, hsv.saturation);
    WriteDecimal(kValueEdit, hsv.value);

    RECT field{};
    if (HWND spectrum = ::GetDlgItem(m_hWnd, kSpectrum)) {
        ::GetClientRect(spectrum, &field);
        m_nSpectrumWidth = field.right - field.left;
        m_nSpectrumHeight = field.bottom - field.top;
        // Two spare entries are allocated for each row; BlitSpectrum reads only the first width x
        // height entries, as rows packed without gaps.
        if (m_nSpectrumWidth > 0 && m_nSpectrumHeight > 0)
            m_spectrum.assign(static_cast<size_t>(m_nSpectrumHeight) * static_cast<size_t>(m_nSpectrumWidth + 2), 0);
        RebuildSpectrum();
    }
    if (m_nOptions & kNoEyedropper)
        EnableDialogItem(m_hWnd, kEyedropper, FALSE);
    // The edit handlers return at once until here: the flag starts TRUE, and the writes above
    // restore it to that.
    m_bUpdating = FALSE;
    return TRUE;
}

bool KLSpectrumDialog::ControlRect(int id, RECT& rect) const
{
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (!control)
        return false;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
    return true;
}

bool KLSpectrumDialog::SpectrumHitRect(RECT& rect) const
{
    if (!ControlRect(kSpectrum, rect))
        return false;
    ::InflateRect(&rect, 1, 1);
    return true;
}

// Call this once per dialog: m_nCell is the pitch (square plus gap) while the controls are sized
// and the square's side afterwards. A strip 184 wide gives (184 - 8) / 8 = 22, controls 22 * 8 + 6
// = 182 wide and squares of 18. A second call would measure the narrowed strip and end with
// squares of 17.
void KLSpectrumDialog::SizeColourCells()
{
    constexpr UINT kResize = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    RECT strip{};
    if (ControlRect(kBasicStrip, strip)) {
        // A strip too narrow for squares keeps squares of one pixel.
        m_nCell = std::clamp((strip.right - strip.left - 8) / 8, kCellSpacing + 1, 22);
        ::SetWindowPos(::GetDlgItem(m_hWnd, kBasicStrip), nullptr, 0, 0, m_nCell * 8 + 6, m_nCell + 6, kResize);
    }
    if (HWND grid = ::GetDlgItem(m_hWnd, kCustomGrid))
        ::SetWindowPos(grid, nullptr, 0, 0, m_nCell * 8 + 6, m_nCell * 3 + 6, kResize);
    m_nCell -= kCellSpacing;
}

// The distance is the sum of the three channel differences and has to be below kMatchLimit: a cell
// off by 10 in each channel totals 30 and is not taken. The first of equally near cells wins, and
// without a match the answer is cell 0.
int KLSpectrumDialog::NearestCustomCell(COLORREF colour) const
{
    int best = 0;
    int bestDistance = kMatchLimit;
    for (int i = 0; i < kCustomCount; ++i) {
        const COLORREF c = m_crCustom[i];
        const int distance = std::abs(GetRValue(c) - GetRValue(colour)) + std::abs(GetGValue(c) - GetGValue(colour)) +
                             std::abs(GetBValue(c) - GetBValue(colour));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void KLSpectrumDialog::WriteRgbEdits()
{
    Updating updating(*this);
    ::SetDlgItemInt(m_hWnd, kRedEdit, GetRValue(m_crCurrent), FALSE);
    ::SetDlgItemInt(m_hWnd, kGreenEdit, GetGValue(m_crCurrent), FALSE);
    ::SetDlgItemInt(m_hWnd, kBlueEdit, GetBValue(m_crCurrent), FALSE);
}

// The range 0 to 1000 stands for 0 to 100 percent: 505 is written as "50.5".
void KLSpectrumDialog::WriteDecimal(int id, int thousandths)
{
    Updating updating(*this);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", thousandths / 10.0);
    ::SetDlgItemTextA(m_hWnd, id, text);
}

void KLSpectrumDialog::WriteHsvEdits(const HsvColour& hsv)
{
    Updating updating(*this);
    m_hueSlider.SetPos(360 - hsv.hue);
    m_hueSlider.SetValueText(hsv.hue);
    WriteDecimal(kSaturationEdit, hsv.saturation);
    WriteDecimal(kValueEdit, hsv.value);
}

// Turns the percent texts back into thousandths: "50.5" gives 505.0, and anything above 100 counts
// as 1000.
COLORREF KLSpectrumDialog::ColourFromHsvEdits() const
{
    return HsvToRgb(ReadWhole(m_hWnd, kHueEdit, 360),
                    std::min(ReadDecimal(ItemText(m_hWnd, kSaturationEdit)), 100.0) * 10.0,
                    std::min(ReadDecimal(ItemText(m_hWnd, kValueEdit)), 100.0) * 10.0);
}

COLORREF KLSpectrumDialog::ColourFromRgbEdits() const
{
    const auto channel = [this](int id) { return static_cast<BYTE>(ReadWhole(m_hWnd, id, 255)); };
    return RGB(channel(kRedEdit), channel(kGreenEdit), channel(kBlueEdit));
}

// The hue comes from its edit and not from the current colour, because a grey has no hue: when the
// slider moves at saturation 0, the field still shows the slider's hue.
void KLSpectrumDialog::RebuildSpectrum()
{
    if (m_nSpectrumWidth > 0 && m_nSpectrumHeight > 0)
        BuildSpectrum(m_spectrum, m_nSpectrumWidth, m_nSpectrumHeight,
                      ReadWhole(m_hWnd, kHueEdit, 360));
}

void KLSpectrumDialog::ShowColour(COLORREF colour)
{
    m_crCurrent = colour;
    WriteRgbEdits();
    WriteHsvEdits(RgbToHsv(colour));
    RebuildSpectrum();
    Refresh(kSpectrumPart | kCrosshairPart);
}

// The typed text is rewritten only when it is out of range, so an empty edit or a half-typed "50."
// stays as it is and reads 0 or 50.
void KLSpectrumDialog::OnHsvEdit(UINT nID)
{
    if (m_bUpdating)
        return;
    const std::string text = ItemText(m_hWnd, static_cast<int>(nID));
    if (nID == kHueEdit) {
        const Whole hue = ReadWhole(text, 360);
        Updating updating(*this);
        if (hue.changed)
            ::SetDlgItemInt(m_hWnd, kHueEdit, static_cast<UINT>(hue.value), FALSE);
        m_hueSlider.SetPos(360 - hue.value);
    } else if (ReadDecimal(text) > 100.0) {
        Updating updating(*this);
        ::SetDlgItemTextA(m_hWnd, static_cast<int>(nID), "100");
    }
    const COLORREF colour = ColourFromHsvEdits();
    if (colour == m_crCurrent)
        return;
    m_crCurrent = colour;
    // The HSV edits are not derived again from the colour: its 8-bit channels would give rounded
    // values and alter numbers the user did not touch.
    WriteRgbEdits();
    RebuildSpectrum();
    Refresh(kSpectrumPart | kCrosshairPart);
}

void KLSpectrumDialog::OnRgbEdit(UINT nID)
{
    if (m_bUpdating)
        return;
    const Whole channel = ReadWhole(ItemText(m_hWnd, static_cast<int>(nID)), 255);
    if (channel.changed) {
        Updating updating(*this);
        ::SetDlgItemInt(m_hWnd, static_cast<int>(nID), static_cast<UINT>(channel.value), FALSE);
    }
    m_crCurrent = ColourFromRgbEdits();
    // One channel can change hue, saturation and value together, so all three are derived again.
    WriteHsvEdits(RgbToHsv(m_crCurrent));
    RebuildSpectrum();
    Refresh(kSpectrumPart | kCrosshairPart);
}

// The message's code and position are ignored and the slider is asked instead, so a step of a drag
// and the end of a move are handled alike.
void KLSpectrumDialog::OnVScroll(UINT, UINT, CScrollBar*)
{
    if (!m_hueSlider.GetSlider())
        return;
    const int hue = std::clamp(360 - m_hueSlider.GetPos(), 0, 360);
    {
        Updating updating(*this);
        // The new hue has to be in its edit before ColourFromHsvEdits reads it back; saturation
        // and value come from their edits unchanged.
        m_hueSlider.SetValueText(hue);
    }
    m_crCurrent = ColourFromHsvEdits();
    WriteRgbEdits();
    RebuildSpectrum();
    Refresh(kSpectrumPart | kCrosshairPart);
}

void KLSpectrumDialog::TakePoint(CPoint at)
{
    RECT r{};
    if (!SpectrumHitRect(r))
        return;
    // Offsets count from the inflated rectangle, so the control's own first column passes x = 1.
    const HsvColour point = SpectrumPointAt(at.x - r.left, at.y - r.top, m_nSpectrumWidth, m_nSpectrumHeight);
    WriteDecimal(kSaturationEdit, point.saturation);
    WriteDecimal(kValueEdit, point.value);
    // Reading the edits back joins the new point with the hue already set.
    m_crCurrent = ColourFromHsvEdits();
    WriteRgbEdits();
    // The hue has not moved and the crosshair is off during a drag, so only the preview needs
    // painting.
    Refresh(0);
}

// Starts a drag without taking a colour; a move or the release does that. The cursor is confined
// to the field, in screen coordinates, and no mouse capture is taken.
void KLSpectrumDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    RECT r{};
    if (!SpectrumHitRect(r) || !::PtInRect(&r, point)) {
        KLDialog::OnLButtonDown(nFlags, point);
        return;
    }
    ::SetCursor(m_hCrosshair);
    RECT screen = r;
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(&screen), 2);
    ::ClipCursor(&screen);
    // Copying the spectrum wipes the crosshair, whose place the cursor takes until the release.
    Refresh(kSpectrumPart);
    m_bDragging = TRUE;
}

void KLSpectrumDialog::OnMouseMove(UINT nFlags, CPoint point)
{
    RECT r{};
    // m_bDragging keeps a button that was pressed elsewhere and moved into the field from picking
    // a colour.
    if ((nFlags & MK_LBUTTON) && m_bDragging && SpectrumHitRect(r) && ::PtInRect(&r, point)) {
        ::SetCursor(m_hCrosshair);
        TakePoint(point);
        return;
    }
    KLDialog::OnMouseMove(nFlags, point);
}

void KLSpectrumDialog::OnLButtonUp(UINT nFlags, CPoint point)
{
    const BOOL wasDragging = m_bDragging;
    // The cursor is freed on each release that arrives here, whether or not a drag was under way.
    m_bDragging = FALSE;
    ::ClipCursor(nullptr);
    RECT r{};
    // The crosshair erased at the press always comes back, at the new place
    // when the release is in the field.
    if (wasDragging) {
        if (SpectrumHitRect(r) && ::PtInRect(&r, point))
            TakePoint(point);
        Refresh(kCrosshairPart);
        return;
    }
    KLDialog::OnLButtonUp(nFlags, point);
}

// The command handlers get no click position, so the cursor is asked for it. With squares of 18
// the pitch is 22: column 2 covers x 50 to 67, and the gap from 68 to 71 gives -1.
int KLSpectrumDialog::CellUnderCursor(int id, int rows) const
{
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (!control)
        return -1;
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(control, &p);
    const int pitch = m_nCell + kCellSpacing;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 8; ++column) {
            const int x = kCellInset + pitch * column, y = kCellInset + pitch * row;
            if (p.x >= x && p.x < x + m_nCell && p.y >= y && p.y < y + m_nCell)
                return row * 8 + column;
        }
    return -1;
}

void KLSpectrumDialog::OnBasicStrip()
{
    const int i = CellUnderCursor(kBasicStrip, 1);
    if (i >= 0)
        ShowColour(kBasicColours[i]);
}

void KLSpectrumDialog::OnCustomGrid()
{
    const int i = CellUnderCursor(kCustomGrid, 3);
    if (i < 0)
        return;
    ShowColour(m_crCustom[i]);
    // Makes the next OnAddCustom overwrite the clicked cell.
    m_bReplaceSelected = TRUE;
    m_nSelected = i;
    RedrawControl(m_hWnd, kCustomGrid);
}

void KLSpectrumDialog::OnAddCustom()
{
    // The flag starts TRUE, so the first addition replaces the selected cell. Each further one
    // goes to the next cell, 23 wrapping to 0, until a cell is clicked again.
    const int slot = m_bReplaceSelected ? m_nSelected : (m_nSelected + 1) % kCustomCount;
    m_crCustom[slot] = ColourFromRgbEdits();
    m_bReplaceSelected = FALSE;
    m_nSelected = slot;
    RedrawControl(m_hWnd, kCustomGrid);
}

// Lays the colours out eight to a row: index 10 falls in column 2 of row 1. CellUnderCursor
// repeats this geometry, so the two have to change together. A `selected` of -1 marks no cell.
void KLSpectrumDialog::DrawCells(CDC& dc, const RECT& area, const COLORREF* colours, int count, int selected)
{
    RECT frame = area;
    dc.DrawFrameControl(&frame, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
    const int pitch = m_nCell + kCellSpacing;
    for (int i = 0; i < count; ++i) {
        const int x = area.left + pitch * (i % 8) + kCellInset, y = area.top + pitch * (i / 8) + kCellInset;
        RECT square{x, y, x + m_nCell, y + m_nCell};
        dc.FillSolidRect(&square, colours[i]);
        dc.DrawEdge(&square, EDGE_RAISED, BF_RECT);
        if (i == selected)
            dc.DrawEdge(&square, EDGE_SUNKEN, BF_RECT);
    }
}

void KLSpectrumDialog::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item)
{
    if (!item || item->CtlType != ODT_STATIC) {
        KLDialog::OnDrawItem(nIDCtl, item);
        return;
    }
    CDC dc;
    // The device context is only borrowed from the message. CDC's destructor deletes a context it
    // still holds, so each case has to reach the Detach at the end and not return early.
    dc.Attach(item->hDC);
    const RECT& r = item->rcItem;
    switch (nIDCtl) {
    case kBasicStrip:
        DrawCells(dc, r, kBasicColours, 8, -1);
        break;
    case kCustomGrid:
        DrawCells(dc, r, m_crCustom, kCustomCount, m_nSelected);
        break;
    case kPreview: {
        RECT left = r;
        // An odd pixel goes to the right half: a width of 51 splits into 25 and 26. Refresh has to
        // split the same way.
        left.right = r.left + (r.right - r.left) / 2;
        dc.FillSolidRect(&left, m_crInitial);
        RECT right = r;
        right.left = left.right;
        dc.FillSolidRect(&right, m_crCurrent);
        break;
    }
    case kSpectrum:
        BlitSpectrum(item->hDC, m_spectrum, m_nSpectrumWidth, m_nSpectrumHeight);
        DrawCrosshair(item->hDC);
        break;
    default:
        break;
    }
    dc.Detach();
}

// Paints at once, outside WM_PAINT, and includes the preview whatever `parts` says. The crosshair
// is drawn by inversion, so kCrosshairPart alone over a visible crosshair erases it; add
// kSpectrumPart unless the field is known to be bare.
void KLSpectrumDialog::Refresh(int parts)
{
    if (HWND preview = ::GetDlgItem(m_hWnd, kPreview)) {
        RECT r{};
        ::GetClientRect(preview, &r);
        r.left = r.left + (r.right - r.left) / 2;
        // ETO_OPAQUE with no text fills the rectangle with the background colour, so no brush has
        // to be made and freed.
        HDC dc = ::GetDC(preview);
        ::SetBkColor(dc, m_crCurrent);
        ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        ::ReleaseDC(preview, dc);
    }
    HWND field = ::GetDlgItem(m_hWnd, kSpectrum);
    if (!field || (parts & (kSpectrumPart | kCrosshairPart)) == 0)
        return;
    HDC dc = ::GetDC(field);
    if (parts & kSpectrumPart)
        BlitSpectrum(dc, m_spectrum, m_nSpectrumWidth, m_nSpectrumHeight);
    if (parts & kCrosshairPart)
        DrawCrosshair(dc);
    ::ReleaseDC(field, dc);
}

void KLSpectrumDialog::BlitSpectrum(HDC dc, const std::vector<COLORREF>& buffer, int w, int h)
{
    // Also turns away the empty buffer left by OnDestroy or by a field without a size.
    if (!dc || w <= 0 || h <= 0 || buffer.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return;
    // A bottom-up DIB: buffer row y is bitmap row h - 1 - y, so the rows go
    // over as they are, with the bytes of each pixel in the DIB's order.
    std::vector<DWORD> bits(static_cast<size_t>(w) * static_cast<size_t>(h));
    // A COLORREF is 0x00BBGGRR and the DIB's pixel 0x00RRGGBB: 0x005AFF becomes 0xFF5A00.
    std::transform(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bits.size()), bits.begin(),
                   [](COLORREF c) { return static_cast<DWORD>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16)); });
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, w, h);
    // SetDIBits needs a bitmap that is not selected into a device context, so the selection
    // follows it.
    if (memory && bitmap && ::SetDIBits(dc, bitmap, 0, static_cast<UINT>(h), bits.data(), &info, DIB_RGB_COLORS)) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        ::BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
    }
    if (bitmap)
        ::DeleteObject(bitmap);
    if (memory)
        ::DeleteDC(memory);
}

void KLSpectrumDialog::DrawCrosshair(HDC dc)
{
    const int w = m_nSpectrumWidth, h = m_nSpectrumHeight;
    if (w <= 0 || h <= 0)
        return;
    const double s = std::min(ReadDecimal(ItemText(m_hWnd, kSaturationEdit)), 100.0) * 10.0;
    const double v = std::min(ReadDecimal(ItemText(m_hWnd, kValueEdit)), 100.0) * 10.0;
    // Both coordinates are held inside the field. With w = 256, saturation 1000 gives 256 and is
    // cut to 255; with h = 200, value 0 gives y = 199, the bottom row, and value 1000 gives y = 0.
    const int x = std::min(w - 1, Round(s * w / 1000.0));
    const int y = h - std::max(1, Round(v * h / 1000.0));
    // The saved state takes back the clip and the inverting mode. LineTo leaves out its end point,
    // so each line is 15 pixels long, from -7 to +7; the centre is inverted twice and keeps its
    // colour.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, 0, 0, w, h);
    ::SetROP2(dc, R2_NOT);
    ::MoveToEx(dc, x - 7, y, nullptr);
    ::LineTo(dc, x + 8, y);
    ::MoveToEx(dc, x, y - 7, nullptr);
    ::LineTo(dc, x, y + 8);
    ::RestoreDC(dc, saved);
}

void KLSpectrumDialog::OnEyedropper()
{
    KLToolDialogHost* host = MainViewHost();
    RECT area{};
    HWND player = nullptr;
    if (!host || !host->GetPreviewVideoArea(&area, &player) || !player || !::IsWindow(player))
        return;
    // Under the capture a click over the video comes to this dialog and not to the player's
    // window, so it has to last until the pick is over.
    SetCapture();
    ::SetCursor(m_hEyedropper);
    POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ::ClientToScreen(player, &centre);
    ::SetCursorPos(centre.x, centre.y);
    PickFromPreview();
    ::ReleaseCapture();
}

void KLSpectrumDialog::PickFromPreview()
{
    // A modal loop of its own, so that ending the thread's loops (the
    // program is asked to end) ends the pick too, with no colour taken.
    win::ModalLoop loop(nullptr);
    // Returning true keeps the loop from dispatching a message, false lets it through.
    loop.m_filter = [this, &loop](MSG& msg) {
        if (msg.message == WM_LBUTTONDOWN) {
            // The casts to short keep the sign: under the capture a click left of or above the
            // dialog has negative coordinates, such as 0xFFF6 for -10.
            POINT click{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            ::ClientToScreen(msg.hwnd, &click);
            COLORREF mean = 0;
            if (ReadScreenPatch(click, mean))
                ShowColour(mean);
            // The pick ends even when no pixel could be read; the colour then stays as it was.
            loop.End(1);
            return true;
        }
        // The paint is dispatched here because the loop will not do it after true, and a window
        // left unpainted would keep asking for WM_PAINT.
        if (msg.message == WM_PAINT) {
            ::DispatchMessageA(&msg);
            loop.End(0);
            return true;
        }
        return IsInput(msg.message);
    };
    loop.Run(nullptr, 0);
}

bool KLSpectrumDialog::ReadScreenPatch(POINT screen, COLORREF& mean)
{
    CWnd* main = AfxGetMainWnd();
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    if (!window || !::IsWindow(window) || ::IsIconic(window))
        return false;
    POINT p = screen;
    ::ScreenToClient(window, &p);
    HDC dc = ::GetDC(window);
    if (!dc)
        return false;
    ::SelectClipRgn(dc, nullptr);
    int r = 0, g = 0, b = 0, count = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Pixels that cannot be read, such as those outside the window, are left out, so at a
            // corner the mean may rest on four pixels instead of nine.
            const COLORREF c = ::GetPixel(dc, p.x + dx, p.y + dy);
            if (c == CLR_INVALID)
                continue;
            r += GetRValue(c);
            g += GetGValue(c);
            b += GetBValue(c);
            ++count;
        }
    ::ReleaseDC(window, dc);
    if (count == 0)
        return false;
    // Integer division drops the fraction: a sum of 1000 over nine pixels gives 111. `mean` is
    // written only on success.
    mean = RGB(static_cast<BYTE>(r / count), static_cast<BYTE>(g / count), static_cast<BYTE>(b / count));
    return true;
}

void KLSpectrumDialog::OnOK()
{
    // Cancelling skips this, and the added cells are lost with the dialog's copy.
    m_pApp->SetCustomColours(m_crCustom, kCustomCount);
    CDialog::OnOK();
}

void KLSpectrumDialog::OnDestroy()
{
    KLDialog::OnDestroy();
    m_spectrum.clear();
    // clear() alone keeps the memory allocated; this asks for its release.
    m_spectrum.shrink_to_fit();
}
