#include "Win32/Sb/Panels/AudioTrackListBox.h"

#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"

namespace {

constexpr int kShortNameLimit = 22;

HBRUSH KeptBrush(COLORREF colour)
{
    // Made once, kept for the program's life.
    static HBRUSH carried = CreateSolidBrush(AudioTrackListBox::kCarried);
    static HBRUSH own = CreateSolidBrush(AudioTrackListBox::kOwnSound);
    return colour == AudioTrackListBox::kCarried ? carried : own;
}

void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

CString AudioTrackListBox::ShortenName(const CString& name)
{
    if (name.GetLength() <= kShortNameLimit)
        return name;
    const int dot = name.ReverseFind('.');
    if (dot < 0)
        return name.Left(20) + "~1";
    // The part before the character in front of the dot, cut to 16.
    const int keep = std::min(16, std::max(0, dot - 1));
    return name.Left(keep) + "~1" + name.Mid(dot, 4);
}

void AudioTrackListBox::MeasureItem(LPMEASUREITEMSTRUCT item) { item->itemHeight = kRowHeight; }

void AudioTrackListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (static_cast<int>(item->itemID) < 0)
        return;
    HDC dc = item->hDC;
    const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    COLORREF background = selected ? kSelected : kBackground;
    Fill(dc, item->rcItem, background);
    auto* record = reinterpret_cast<AudioTrackRecord*>(item->itemData);
    const AudioClip* clip = record ? record->GetClip() : nullptr;
    if (!clip)
        return;
    if (record->m_bCarried) {
        background = kCarried;
        FillRect(dc, &item->rcItem, KeptBrush(kCarried));
    } else if ((record->m_bOwn || record->m_bOverlay) && !selected) {
        background = kOwnSound;
        FillRect(dc, &item->rcItem, KeptBrush(kOwnSound));
    }
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = item->rcItem;
    text.left += kTextLeft;
    const CString name = ShortenName(record->m_strName);
    DrawTextA(dc, name, name.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    if (item->itemState & ODS_FOCUS) {
        RECT focus = item->rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

LRESULT AudioTrackListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        Fill(reinterpret_cast<HDC>(wParam), client, kBackground);
        return 1;
    }
    case WM_RBUTTONDOWN: {
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        BOOL outside = TRUE;
        const UINT row = ItemFromPoint(point, outside);
        if (!outside)
            SetCurSel(static_cast<int>(row));
        POINT screen{point.x, point.y};
        ::ClientToScreen(m_hWnd, &screen);
        if (m_pOwnerPanel)
            m_pOwnerPanel->ShowTrackMenu(CPoint(screen.x, screen.y));
        return result;
    }
    case WM_KEYUP:
        if (wParam == VK_DELETE && m_pOwnerPanel)
            m_pOwnerPanel->CutTrack();
        break;
    case kGetDragPath: {
        const int row = GetCurSel();
        if (row < 0 || wParam != kAudioFileKind)
            return 0;
        auto* record = static_cast<AudioTrackRecord*>(GetItemDataPtr(row));
        const AudioClip* clip = record && record != reinterpret_cast<void*>(-1) ? record->GetClip() : nullptr;
        return clip ? reinterpret_cast<LRESULT>(new CString(clip->GetSourcePath())) : 0;
    }
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}
