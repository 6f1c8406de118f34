/*
 * Builds a 3 by 3 grid of picture buttons on a dialog and tracks which one is selected. Create
 * describes the strip in a property list; CreateWindow makes the background and the nine children,
 * which SetMode needs in order to hand out pictures and check a button. A click arrives in
 * OnCommand, which moves the selection through Select and reports it to m_pOwner. Buttons are
 * found by control id, kFirstButtonId plus grid index, so the ids and the order of the tables must
 * stay in step.
 */
#include "Win32/Toolkit/ButtonStrip.h"

#include <memory>

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/ButtonElementProperties.h"
#include "Win32/Toolkit/TransparentButtonElement.h"
#include "Win32/Toolkit/WindowRef.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using EP = ElementProperties;
using BP = ButtonElementProperties;

constexpr UINT kBackground = 1071;
constexpr int kButtonWidth = 27;
constexpr int kButtonHeight = 21;
constexpr LONG kStripStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
constexpr LONG kButtonStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW;
constexpr int kMirroredMode = 0;
constexpr int kPlacedMode = 3;
constexpr UINT kCentreMark = 289;

struct StripButton {
    int x, y;
    UINT bitmap;
};

// Row by row from (3, 3), one button size apart: index 5 is row 1, column 2, so x is 3 + 2 * 27 =
// 57 and y is 3 + 21 = 24.
constexpr StripButton kButtons[KLButtonStrip::kButtonCount] = {
    {3, 3, 1072},  {30, 3, 1073},  {57, 3, 1074},  {3, 24, 1075}, {30, 24, 1076},
    {57, 24, 1077}, {3, 45, 1078}, {30, 45, 1079}, {57, 45, 1080},
};

// The picture of each grid place: arrows toward the place from the centre.
constexpr UINT kPictures[KLButtonStrip::kButtonCount] = {291, 290, 292, 294, 289, 293, 288, 286, 287};

} // namespace

KLButtonStrip::~KLButtonStrip() = default;

UINT KLButtonStrip::PictureFor(int mode, int index)
{
    if (index < 0 || index >= kButtonCount)
        return 0;
    // Counting from the end gives the opposite place: index 0 shows 287 here and 291 in mode 3.
    // Index 4 is its own opposite and shows 289 in both.
    if (mode == kMirroredMode)
        return kPictures[kButtonCount - 1 - index];
    if (mode == kPlacedMode)
        return kPictures[index];
    return kCentreMark;
}

TransparentButtonElement* KLButtonStrip::ButtonAt(int index)
{
    if (index < 0 || index >= kButtonCount)
        return nullptr;
    // Null until CreateWindow has added the button, which is why Select and SetMode test the
    // result.
    for (INT i = 0; i < m_children.GetCount(); ++i)
        if (m_children.GetAt(i)->GetControlId() == static_cast<INT>(kFirstButtonId) + index)
            return dynamic_cast<TransparentButtonElement*>(m_children.GetAt(i));
    return nullptr;
}

bool KLButtonStrip::CreateOnDialogItem(int controlId, CWnd* dialog)
{
    HWND control = dialog ? ::GetDlgItem(dialog->GetSafeHwnd(), controlId) : nullptr;
    if (!control)
        return false;
    // GetWindowRect answers in screen coordinates, while Create expects the dialog's client
    // coordinates; both corners are mapped as two points.
    CRect place;
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, dialog->GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
    if (!Create(place.left, place.top, place.right, place.bottom, dialog))
        return false;
    JoinDialogTabOrder(*dialog, GetWnd(), controlId);
    return true;
}

bool KLButtonStrip::Create(int left, int top, int right, int bottom, CWnd* dialog)
{
    WindowRef parent(dialog);
    ElementProperties list;
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(kFirstButtonId)));
    list.SetProperty(EP::kStyle, CTaggedValue(kStripStyle));
    // The caller's right and bottom are exclusive but stored bounds are inclusive: a right of 100
    // is stored as 99.
    list.SetProperty(EP::kBounds, CTaggedValue(CGfxRect(left, top, right - 1, bottom - 1)));
    list.SetProperty(EP::kParent, WindowRefValue(&parent));
    list.SetProperty(EP::kOwner, WindowRefValue(&parent));
    list.SetProperty(EP::kDrag, CTaggedValue(LONG{1}));
    list.SetProperty(EP::kFixed, CTaggedValue(LONG{0}));
    if (!PanelElement::Create(list))
        return false;
    // Set once creation has succeeded. The SetMode call below sends the dialog no message, as only
    // OnCommand does that.
    m_pOwner = dialog;
    SetMode(kMirroredMode, kCentre);
    return true;
}

bool KLButtonStrip::CreateWindow()
{
    // Stays in scope to the end of the method, so that it covers the background and the buttons'
    // LoadBitmaps calls.
    CResourceSwitch bitmaps(kResourceBitmaps);
    if (!ContainerElement::CreateWindow())
        return false;
    if (!SetBackgroundBitmap(kBackground, nullptr, nullptr, FALSE))
        return false;
    SizeToBackground();
    WindowRef self(m_pWnd, this);
    for (int i = 0; i < kButtonCount; ++i) {
        const StripButton& place = kButtons[i];
        BP list;
        list.SetProperty(EP::kParent, WindowRefValue(&self));
        list.SetProperty(EP::kOwner, WindowRefValue(&self));
        list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(kFirstButtonId) + i));
        list.SetProperty(EP::kBounds,
                         CTaggedValue(CGfxRect(place.x, place.y, place.x + kButtonWidth, place.y + kButtonHeight)));
        list.SetProperty(EP::kStyle, CTaggedValue(kButtonStyle));
        // Two states make SetProperty(kChecked) change the button's look, which Select relies on.
        list.SetProperty(BP::kStateCount, CTaggedValue(LONG{2}));
        auto button = std::make_unique<TransparentButtonElement>();
        if (!button->Create(list))
            return false;
        button->LoadBitmaps(place.bitmap, place.bitmap, 0, 0, nullptr, nullptr, nullptr, nullptr);
        button->SizeToBackground();
        // Ownership passes to the strip here; a button whose Create fails is deleted by the
        // unique_ptr.
        AddChild(button.release());
    }
    return true;
}

// Unchecks the old button before checking the new one, so selecting the same index again leaves it
// checked. The index is not tested here: both callers pass 0 to 8.
void KLButtonStrip::Select(int index)
{
    if (TransparentButtonElement* old = ButtonAt(m_nSelection)) {
        old->SetProperty(BP::kChecked, CTaggedValue(LONG{0}), nullptr);
        old->Redraw();
    }
    m_nSelection = index;
    if (TransparentButtonElement* now = ButtonAt(m_nSelection)) {
        now->SetProperty(BP::kChecked, CTaggedValue(LONG{1}), nullptr);
        now->Redraw();
    }
}

void KLButtonStrip::SetMode(int mode, int selection)
{
    m_nMode = mode;
    // Pictures change before Select redraws, so the checked button appears with the new mode's
    // picture. SetMode(3, -1) changes the pictures and keeps the selection.
    for (int i = 0; i < kButtonCount; ++i)
        if (TransparentButtonElement* button = ButtonAt(i))
            button->SetImageId(PictureFor(mode, i));
    Select(selection >= 0 && selection < kButtonCount ? selection : m_nSelection);
}

bool KLButtonStrip::OnCommand(UINT id, UINT, void*)
{
    if (id < kFirstButtonId || id >= kFirstButtonId + kButtonCount)
        return false;
    // Id 103 selects index 3. The selection is stored before the message goes out, so a dialog
    // that calls GetSelection while handling it gets the new index.
    Select(static_cast<int>(id - kFirstButtonId));
    // The dialog's window may already be gone, so it is checked before sending.
    if (m_pOwner && ::IsWindow(m_pOwner->GetSafeHwnd()))
        ::SendMessageA(m_pOwner->GetSafeHwnd(), kSelectionMessage, static_cast<WORD>(m_nMode), m_nSelection);
    return true;
}
