/*
 * Shows one of up to four images on a button according to its state. LoadBitmaps has the window
 * load the bitmaps and wraps their handles; mouse tracking, drawing and enabling then choose among
 * the wrappers. They do so by pointing m_pCurrent at one, mostly through SelectImage, which falls
 * back to the up image. The text colour is derived from that same pointer, so it follows the
 * latest choice.
 */
#include "Win32/Toolkit/BitmapButtonElement.h"

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Toolkit/ButtonWindows.h"

namespace {

using BP = ButtonElementProperties;

const CRGBColor kGreyText(127, 127, 127);

// A wrapper of a bitmap the window owns, or null when it has none.
std::unique_ptr<CGdiBitmap> Wrap(CBitmap& bitmap, const CColor* colour, CDrawContext* context)
{
    HBITMAP handle = static_cast<HBITMAP>(bitmap.m_hObject);
    if (!handle)
        return nullptr;
    auto wrapper = std::make_unique<CGdiBitmap>(handle, FALSE, colour);
    if (colour)
        wrapper->PrepareTransparency(context);
    return wrapper;
}

} // namespace

BitmapButtonElement::BitmapButtonElement() = default;

BitmapButtonElement::~BitmapButtonElement()
{
    m_pCurrent = nullptr;
    DropImages();
}

void BitmapButtonElement::DropImages()
{
    // Points at one of the wrappers below, so it is cleared before they go.
    m_pCurrent = nullptr;
    m_pImage.reset();
    m_pDown.reset();
    m_pFocus.reset();
    m_pDisabled.reset();
}

bool BitmapButtonElement::CreateWindow()
{
    auto* window = new OwnerDrawBitmapButton;
    window->m_pElement = this;
    return CreateButtonWindow(window);
}

void BitmapButtonElement::OnCreated()
{
    ButtonElement::OnCreated();
    m_extensions1.emplace_back();
    m_extensions2.emplace_back();
}

INT BitmapButtonElement::GetKind()
{
    return kBitmapButtonKind;
}

bool BitmapButtonElement::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled, const CColor* upColour,
                                      const CColor* downColour, const CColor* focusColour,
                                      const CColor* disabledColour)
{
    // The old wrappers refer to bitmaps the window is about to replace, so they go first. A failed
    // load therefore leaves the button without images, not with its former ones.
    DropImages();
    // The cast gives null for no window as well as for one of another class, and both count as a
    // failed load.
    auto* window = dynamic_cast<OwnerDrawBitmapButton*>(m_pWnd);
    if (!window || !GetHwnd() || !window->LoadBitmaps(up, down, focus, disabled))
        return false;
    CDrawContext* context = GetDrawContext();
    m_pImage = Wrap(window->m_bitmap, upColour, context);
    // The up image is the fallback for every state, so the others are not wrapped without it. An
    // id of 0 gives no wrapper, whatever the window's bitmap holds.
    if (m_pImage) {
        m_pDown = down ? Wrap(window->m_bitmapSel, downColour, context) : nullptr;
        m_pFocus = focus ? Wrap(window->m_bitmapFocus, focusColour, context) : nullptr;
        m_pDisabled = disabled ? Wrap(window->m_bitmapDisabled, disabledColour, context) : nullptr;
    }
    ReleaseDrawContext(context);
    if (!m_pImage) {
        DropImages();
        return false;
    }
    m_pCurrent = m_pImage.get();
    return true;
}

CGdiBitmap* BitmapButtonElement::ImageOf(INT state) const
{
    switch (state) {
    case kDownImage:
        return m_pDown.get();
    case kFocusImage:
        return m_pFocus.get();
    case kDisabledImage:
        return m_pDisabled.get();
    default:
        return m_pImage.get();
    }
}

void BitmapButtonElement::SelectImage(INT state)
{
    CGdiBitmap* image = ImageOf(state);
    m_pCurrent = image ? image : m_pImage.get();
}

bool BitmapButtonElement::RenderImageFiltered(INT state, const CGfxRect& target, CImageFilter* filter,
                                              CFilterSettings* settings)
{
    // There is no fallback to the up image here: a state without its own image passes null on.
    return RenderFilteredOnWindow(ImageOf(state), target, filter, settings);
}

// A checked two-state button comes first, then a press, then the focus image. The flags must equal
// MK_LBUTTON exactly, so a press with Ctrl held takes the focus branch. With no fitting image the
// current one stays.
void BitmapButtonElement::OnTrackStart(const CGfxPoint&, UINT flags)
{
    if (m_bChecked && IsTwoState())
        SelectImage(kDownImage);
    else if (flags == MK_LBUTTON && m_pDown)
        m_pCurrent = m_pDown.get();
    else if (m_pFocus)
        m_pCurrent = m_pFocus.get();
    Redraw();
}

void BitmapButtonElement::OnTrackEnd(const CGfxPoint&, UINT)
{
    SelectImage(m_bChecked && IsTwoState() ? kDownImage : kUpImage);
    Redraw();
}

void BitmapButtonElement::DrawButton(CDrawContext* context, const CGfxRect& rect, UINT itemState)
{
    INT state = kUpImage;
    // The order settles combined states: a button both focused and disabled shows the focus image
    // if it has one. A state whose image is absent falls through to the next test.
    if ((itemState & ODS_SELECTED) && m_pDown)
        state = kDownImage;
    else if ((itemState & ODS_FOCUS) && m_pFocus)
        state = kFocusImage;
    else if ((itemState & ODS_DISABLED) && m_pDisabled)
        state = kDisabledImage;
    // Comes last so that it overrides the choice above. Without a down image SelectImage still
    // ends at up.
    if (m_bChecked && IsTwoState())
        state = kDownImage;
    SelectImage(state);
    Paint(context, rect, CGfxPoint());
}

void BitmapButtonElement::Enable(bool enable)
{
    ButtonElement::Enable(enable);
    if (enable) {
        INT state = kUpImage;
        // The checked and focus looks are read from the property list here, whereas drawing and
        // tracking use m_bChecked.
        if (IsTwoState() && ReadListLong(BP::kChecked))
            state = kDownImage;
        else if (ReadListLong(BP::kFocusLook))
            state = kFocusImage;
        SelectImage(state);
    } else {
        SelectImage(m_pDisabled ? kDisabledImage : kUpImage);
    }
    Redraw();
}

void BitmapButtonElement::GetTextColour(CRGBColor& out)
{
    // The first test matters when no images are loaded: m_pCurrent and the disabled image are then
    // both null and would compare equal.
    const bool disabledShows = m_pDisabled && m_pCurrent == m_pDisabled.get() && m_pDisabled.get() != m_pDown.get();
    out = disabledShows ? kGreyText : m_crText;
}
