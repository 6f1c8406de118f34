/*
 * Puts a composite slider in the place of a dialog's placeholder control: a container holding an
 * inner slider and, on request, two step buttons. CreateOnDialogItem records the settings and fits
 * the rectangle to the track bitmap; CreateWindow builds the parts from those fields, so they must
 * be set before Create. From then on the inner slider's properties hold the current position, and
 * m_nPosition is only the starting one. Drags and button steps both reach the dialog as WM_HSCROLL
 * or WM_VSCROLL. The value label is separate: SetPos does not update it, the SetValueText
 * overloads do.
 */
#include "Win32/Toolkit/SliderCtrl.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/ResourceLoader.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/ButtonElementProperties.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using EP = ElementProperties;
using BP = ButtonElementProperties;
using SP = SliderElementProperties;

constexpr DWORD kStepButtonStyle = 0x5003000B; // child, visible, group, tab stop, owner-drawn
constexpr LONG kStepRepeatMilliseconds = 300;
constexpr const char* kBuiltInFormat = "%3d";
constexpr const char* kDecimalFormat = "%.1f";

// The argument selects a set of buttons, not how many there are: 1 takes the first table, 2 or
// more the second, and either way two rows are built. Zero or less means no buttons.
const KLSliderCtrl::StepTable* StepTableFor(INT stepButtons, bool vertical)
{
    if (stepButtons <= 0)
        return nullptr;
    if (stepButtons == 1)
        return vertical ? &KLSliderCtrl::kVerticalSteps1 : &KLSliderCtrl::kHorizontalSteps1;
    return vertical ? &KLSliderCtrl::kVerticalSteps2 : &KLSliderCtrl::kHorizontalSteps2;
}

// Where a printf conversion ends: past flags, width, precision and
// the conversion letter. Null when it holds '*', a length modifier or no
// conversion at all.
const char* IntegerConversionEnd(const char* at)
{
    // For "05.2d" this skips the flag 0, the width 5 and the precision .2, then accepts the d.
    at += std::strspn(at, "-+ #0");
    while (std::isdigit(static_cast<unsigned char>(*at)))
        ++at;
    if (*at == '.') {
        ++at;
        while (std::isdigit(static_cast<unsigned char>(*at)))
            ++at;
    }
    // strchr also finds the terminating zero of its string, so a format that ends too early has to
    // be ruled out first.
    return *at != '\0' && std::strchr("diouxX", *at) ? at + 1 : nullptr;
}

} // namespace

KLSliderCtrl::KLSliderCtrl() = default;

KLSliderCtrl::~KLSliderCtrl()
{
    // Nothing is deleted here: the parts were released to the container by AddChild, and these
    // pointers only borrow them.
    m_pSlider = nullptr;
    m_pStepButton1 = m_pStepButton2 = nullptr;
}

// The format is later given to snprintf with exactly one int, so it must consume exactly one. "%d
// %%" passes; "Level" has no conversion, "%d/%d" has two, and "%s" or "%ld" would read the
// argument as another type.
bool KLSliderCtrl::IsIntegerFormat(const char* format)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* at = format; *at;) {
        if (*at != '%') {
            ++at;
        } else if (at[1] == '%') {
            // A doubled percent sign prints one character and takes no argument, so it is not
            // counted.
            at += 2;
        } else {
            at = IntegerConversionEnd(at + 1);
            if (!at || ++conversions > 1)
                return false;
        }
    }
    return conversions == 1;
}

// Moves opposite edges by the same amount, so the placeholder's center stays put; a track smaller
// than the placeholder gives negative amounts and shrinks it. For a placeholder 100 by 20 at (10,
// 10), a track of 120 by 30 and no extra, dx is 19 / 2 = 9 and dy is 9 / 2 = 4, which gives (1, 6)
// to (119, 34).
RECT KLSliderCtrl::FitToTrack(const RECT& placeholder, SIZE track, SIZE extra)
{
    const LONG dx = (extra.cx + track.cx - (placeholder.right - placeholder.left) - 1) / 2;
    const LONG dy = (extra.cy + track.cy - (placeholder.bottom - placeholder.top) - 1) / 2;
    return RECT{placeholder.left - dx, placeholder.top - dy, placeholder.right + dx, placeholder.bottom + dy};
}

void KLSliderCtrl::Show(bool show)
{
    // A part may be null: the slider before creation, a step button when no table was chosen or
    // its bitmaps did not load.
    for (PanelElement* part : {static_cast<PanelElement*>(m_pSlider), static_cast<PanelElement*>(m_pStepButton1),
                               static_cast<PanelElement*>(m_pStepButton2)})
        if (part)
            part->Show(show);
}

void KLSliderCtrl::Enable(bool enable)
{
    for (PanelElement* part : {static_cast<PanelElement*>(m_pSlider), static_cast<PanelElement*>(m_pStepButton1),
                               static_cast<PanelElement*>(m_pStepButton2)})
        if (part)
            part->Enable(enable);
    // The slider's window stays enabled (it paints as disabled): Tab passes
    // it by its style.
    if (m_pSlider && m_pSlider->GetHwnd())
        CWnd::ModifyStyle(m_pSlider->GetHwnd(), enable ? 0 : WS_TABSTOP, enable ? WS_TABSTOP : 0, 0);
}

bool KLSliderCtrl::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!message)
        return false;
    const UINT code = message->GetMessage();
    // The inner slider's parent is the container, so its scroll messages arrive here and the
    // dialog would not get them without this. The result stays 0 and the answer false even after
    // forwarding.
    if ((code == WM_HSCROLL || code == WM_VSCROLL) && m_pParent && m_pParent->GetSafeHwnd())
        ::SendMessageA(m_pParent->GetSafeHwnd(), code, message->GetWParam(), message->GetLParam());
    return false;
}

bool KLSliderCtrl::OnCommand(UINT id, UINT, void*)
{
    if (id != static_cast<UINT>(kStepUp) && id != static_cast<UINT>(kStepDown))
        return true;
    const INT d = GetPos();
    // Up moves a vertical slider toward its minimum (its top), a horizontal
    // one toward its maximum; down the other way.
    const bool towardMaximum = (id == static_cast<UINT>(kStepUp)) != IsVertical();
    // In a range of 0 to 10 at position 5, Up gives 4 on a vertical slider and 6 on a horizontal
    // one. At the limit next stays equal to d.
    INT next = d;
    if (towardMaximum && d < m_nMaximum)
        next = d + 1;
    else if (!towardMaximum && m_nMinimum < d)
        next = d - 1;
    // A step that changes nothing sends no notification.
    if (next == d || !SetPos(next))
        return true;
    HWND dialog = m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
    if (dialog && m_pSlider) {
        // The dialog finds the new position in the high word, as with a system scroll bar:
        // position 7 gives 0x00070008. Only 16 bits of the position fit. The message is posted, so
        // the dialog handles it after this handler has returned.
        const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(next)) << 16) + SB_ENDSCROLL;
        ::PostMessageA(dialog, IsVertical() ? WM_VSCROLL : WM_HSCROLL, wParam,
                       reinterpret_cast<LPARAM>(m_pSlider->GetHwnd()));
    }
    return true;
}

bool KLSliderCtrl::CreateOnDialogItem(INT controlId, CWnd* parent, INT minimum, INT maximum, INT position,
                                      INT vertical, UINT trackBitmap, UINT thumbBitmap, INT stepButtons)
{
    // CreateWindow and its helpers take their settings from these fields, so all of them are
    // filled before Create is called.
    m_nDialogItemId = controlId;
    m_pParent = parent;
    m_nMinimum = minimum;
    m_nMaximum = maximum;
    m_nPosition = position;
    m_nVertical = vertical;
    m_nTrackBitmap = trackBitmap;
    m_nThumbBitmap = thumbBitmap;
    m_nStepButtons = stepButtons;
    m_nStepRowCount = stepButtons > 0 ? 2 : 0;
    m_pStepTable = StepTableFor(stepButtons, IsVertical());
    // The rectangle stays empty when the placeholder is not found, and CreateWindow tests for
    // that.
    m_rect = RECT{0, 0, 0, 0};

    HWND dialog = parent ? parent->GetSafeHwnd() : nullptr;
    HWND placeholder = dialog ? ::GetDlgItem(dialog, controlId) : nullptr;
    if (placeholder) {
        CResourceSwitch bitmaps(kResourceBitmaps);
        ::GetWindowRect(placeholder, &m_rect);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&m_rect), 2);
        // An id of 0 selects the standard track for the orientation. CreateInnerSlider makes the
        // same choice, so the area fitted here matches the track drawn there.
        const UINT track = trackBitmap ? trackBitmap : IsVertical() ? kVerticalTrack : kHorizontalTrack;
        CResourceLoader loader;
        std::unique_ptr<CGdiBitmap> image(loader.LoadBitmapById(track));
        if (image) {
            const CGfxSize size = image->GetSize();
            const LONG extra = m_nStepRowCount ? kStepRoom : 0;
            // Room for the step buttons is added along the slider's length only: to the height
            // when vertical, to the width when horizontal.
            m_rect = FitToTrack(m_rect, SIZE{size.cx, size.cy}, IsVertical() ? SIZE{0, extra} : SIZE{extra, 0});
            ::SetWindowPos(placeholder, nullptr, 0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    WindowRef parentRef(parent);
    ElementProperties list;
    // The container takes a shifted id because the inner slider carries controlId itself; a scroll
    // message then comes from a window with the id the dialog knows.
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(controlId + kDialogIdOffset)));
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kStyle)));
    list.SetProperty(EP::kBounds, CTaggedValue(CGfxRect(m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1)));
    list.SetProperty(EP::kParent, WindowRefValue(&parentRef));
    list.SetProperty(EP::kOwner, WindowRefValue(&parentRef));
    if (Create(list) == 0)
        return false;
    if (placeholder)
        JoinDialogTabOrder(*parent, GetWnd(), controlId);
    return true;
}

bool KLSliderCtrl::CreateWindow()
{
    // The color key handed to the loading of every step button and slider bitmap.
    const CRGBColor key(255, 0, 255);
    if (!ContainerElement::CreateWindow())
        return false;
    CResourceSwitch bitmaps(kResourceBitmaps);
    CResourceLoader loader;
    // Without a placeholder the slider has no size, and there is nothing for
    // a fitted background to cover.
    const bool hasArea = m_rect.right > m_rect.left && m_rect.bottom > m_rect.top;
    if (hasArea && !SetBackgroundBitmap(m_nBackgroundId, &loader, nullptr, TRUE))
        return false;
    SizeToBackground();
    // The reference wraps m_pWnd, so it can be made only after the base call has created the
    // container's window; the children use it as both parent and owner.
    WindowRef self(m_pWnd, this);
    if (m_pStepTable) {
        // Row 0 of the table fills the first button pointer, row 1 the second.
        BitmapButtonElement** made[] = {&m_pStepButton1, &m_pStepButton2};
        for (INT i = 0; i < m_nStepRowCount; ++i)
            if (!BuildStepButton((*m_pStepTable)[i], i, self, &key, *made[i]))
                return false;
    }
    return CreateInnerSlider(self, &key);
}

bool KLSliderCtrl::BuildStepButton(const ButtonTableRow& row, INT index, WindowRef& self, const CColor* key,
                                   BitmapButtonElement*& made)
{
    ButtonElementProperties list;
    list.SetProperty(EP::kParent, WindowRefValue(&self));
    list.SetProperty(EP::kOwner, WindowRefValue(&self));
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(row.id)));
    list.SetProperty(EP::kBounds, CTaggedValue(CGfxRect(row.x, row.y, row.x + row.width, row.y + row.height)));
    // Holding a button down repeats its command every 300 milliseconds, and OnCommand moves the
    // position by one for each command.
    list.SetProperty(BP::kAutoRepeat, CTaggedValue(LONG{1}));
    list.SetProperty(BP::kRepeatInterval, CTaggedValue(kStepRepeatMilliseconds));
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kStepButtonStyle)));
    list.SetProperty(BP::kStateCount, CTaggedValue(static_cast<LONG>(row.states)));
    auto button = std::make_unique<BitmapButtonElement>();
    if (!button->Create(list))
        return false;
    if (!button->LoadBitmaps(static_cast<UINT>(row.up), static_cast<UINT>(row.down), static_cast<UINT>(row.focus),
                             static_cast<UINT>(row.disabled), key, key, key, key)) {
        TRACE("QKLControlPanel: Unable to load bitmaps (button %d)\n", index);
        // Missing bitmaps are not fatal: the unique_ptr destroys the button, its pointer stays
        // unset, and the slider is still built without it. Only a failed Create or AddChild stops
        // the whole control.
        return true;
    }
    button->SizeToBackground();
    // The pointer is taken before release gives the button away, and cleared again if the
    // container refuses it.
    made = button.get();
    if (!AddChild(button.release())) {
        made = nullptr;
        return false;
    }
    return true;
}

bool KLSliderCtrl::CreateInnerSlider(WindowRef& self, const CColor* key)
{
    const LONG w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // With step buttons the slider starts one button length in, leaving the first button its place
    // at the top or the left.
    const LONG along = m_nStepRowCount ? kStepButtonLength : 0;
    const CGfxRect bounds = IsVertical() ? CGfxRect(0, along, w, h) : CGfxRect(along, 0, w, h);
    SliderElementProperties list;
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(m_nDialogItemId)));
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kSliderStyle)));
    list.SetProperty(EP::kBounds, CTaggedValue(bounds));
    list.SetProperty(EP::kParent, WindowRefValue(&self));
    list.SetProperty(EP::kOwner, WindowRefValue(&self));
    list.SetProperty(SP::kOrientation, CTaggedValue(static_cast<LONG>(IsVertical() ? 1 : 0)));
    list.SetProperty(SP::kMinimum, CTaggedValue(static_cast<LONG>(m_nMinimum)));
    list.SetProperty(SP::kMaximum, CTaggedValue(static_cast<LONG>(m_nMaximum)));
    list.SetProperty(SP::kPosition, CTaggedValue(static_cast<LONG>(m_nPosition)));
    auto slider = std::make_unique<SliderElement>();
    if (!slider->Create(list))
        return false;
    const UINT track = m_nTrackBitmap ? m_nTrackBitmap : IsVertical() ? kVerticalTrack : kHorizontalTrack;
    const UINT thumb = m_nThumbBitmap ? m_nThumbBitmap : IsVertical() ? kVerticalThumb : kHorizontalThumb;
    // A thumb chosen by the caller also serves as its own disabled picture; only the standard
    // thumbs have a separate one.
    const UINT disabled = m_nThumbBitmap        ? m_nThumbBitmap
                          : IsVertical() ? kVerticalThumbDisabled
                                         : kHorizontalThumbDisabled;
    slider->SetBitmaps(track, thumb, thumb, thumb, disabled, nullptr, key, key, key, key);
    slider->SizeToBackground();
    SliderElement* inner = slider.get();
    if (!AddChild(slider.release()))
        return false;
    // Set only after the container has accepted the slider, so until then SetPos and GetPos act as
    // if there were none.
    m_pSlider = inner;
    // Tab reaches the slider between its step buttons, as they stand.
    if (m_pStepButton1 && m_pStepButton1->GetHwnd() && inner->GetHwnd())
        ::SetWindowPos(inner->GetHwnd(), m_pStepButton1->GetHwnd(), 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

// Answers 0 with found false when there is no slider or the property is missing. Since 0 is also a
// valid value, a caller that must tell the two apart has to look at found.
LONG KLSliderCtrl::SliderLong(INT id, bool& found)
{
    LONG value = 0;
    const CTaggedValue* stored = m_pSlider ? m_pSlider->GetProperty(id) : nullptr;
    found = stored && stored->CopyLong(value);
    return value;
}

BOOL KLSliderCtrl::SetPos(INT value)
{
    if (!m_pSlider)
        return FALSE;
    // The slider stores the clamped position before the caller's value, so
    // the list's own changed flag misses every change within the range:
    // compare with the value held before instead.
    bool found = false;
    const LONG before = SliderLong(SP::kPosition, found);
    const INT result = m_pSlider->SetProperty(SP::kPosition, CTaggedValue(static_cast<LONG>(value)), nullptr);
    // TRUE means the request was accepted and differs from the earlier position: at 4, SetPos(4)
    // answers FALSE and SetPos(5) TRUE. OnCommand relies on this to decide whether to notify the
    // dialog.
    return result >= 0 && (!found || before != value) ? TRUE : FALSE;
}

INT KLSliderCtrl::GetPos()
{
    bool found = false;
    return SliderLong(SP::kPosition, found);
}

void KLSliderCtrl::SetRange(INT minimum, INT maximum)
{
    // OnCommand limits its steps by these fields, so they have to change together with the
    // slider's own range.
    m_nMinimum = minimum;
    m_nMaximum = maximum;
    if (!m_pSlider)
        return;
    bool found = false;
    const LONG currentMaximum = SliderLong(SP::kMaximum, found);
    const CTaggedValue low(static_cast<LONG>(minimum)), high(static_cast<LONG>(maximum));
    // The two ends are stored one at a time, so the order matters. Going from 0..10 to 20..30, a
    // minimum of 20 stored first would stand above the old maximum of 10; going back, a maximum of
    // 10 stored first would fall below the old minimum of 20.
    if (SetsMinimumFirst(minimum, currentMaximum)) {
        m_pSlider->SetProperty(SP::kMinimum, low, nullptr);
        m_pSlider->SetProperty(SP::kMaximum, high, nullptr);
    } else {
        m_pSlider->SetProperty(SP::kMaximum, high, nullptr);
        m_pSlider->SetProperty(SP::kMinimum, low, nullptr);
    }
}

bool KLSliderCtrl::GetRange(INT& minimum, INT& maximum)
{
    bool hasMinimum = false, hasMaximum = false;
    const LONG low = SliderLong(SP::kMinimum, hasMinimum);
    const LONG high = SliderLong(SP::kMaximum, hasMaximum);
    // On failure the caller's variables are left untouched.
    if (!hasMinimum || !hasMaximum)
        return false;
    minimum = low;
    maximum = high;
    return true;
}

bool KLSliderCtrl::SetText(const char* text)
{
    // The label is a plain window handle that may be unset or already destroyed, so it is tested
    // at each use.
    if (!m_hValueLabel || !::IsWindow(m_hValueLabel))
        return false;
    ::SetWindowTextA(m_hValueLabel, text);
    return true;
}

bool KLSliderCtrl::SetValueText(INT value)
{
    if (!m_hValueLabel || !::IsWindow(m_hValueLabel))
        return false;
    CGfxString format;
    if (m_nFormatId != 0) {
        CResourceSwitch language(kResourceLanguage);
        CResourceLoader loader;
        int length = 0;
        if (!loader.LoadString(m_nFormatId, format, &length))
            format = CGfxString();
    }
    // A missing, unloadable or unsuitable format falls back to the built-in one, which shows 7 as
    // two spaces and the digit. The chosen pointer may point into format, which therefore has to
    // live until the text is printed.
    const char* chosen = IsIntegerFormat(format.GetString()) ? format.GetString() : kBuiltInFormat;
    char text[256];
    std::snprintf(text, sizeof text, chosen, value);
    return SetText(text);
}

// The argument's type picks the overload: 2 goes through the integer format, while 2.0 prints with
// one decimal as "2.0" before its decimal point is localized.
bool KLSliderCtrl::SetValueText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, kDecimalFormat, value);
    // A separator set on the control takes precedence; zero leaves the choice to the one-argument
    // overload.
    if (m_chDecimal)
        LocalizeDecimalPoint(text, m_chDecimal);
    else
        LocalizeDecimalPoint(text);
    return SetText(text);
}
