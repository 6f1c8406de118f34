#pragma once
// A bitmap button that is not a window but a record inside its owner
// window: the picture stacks one band per state (0 normal, 1 hover,
// 2 pressed, 3 disabled), each m_nStateHeight high. The owner drives it
// with the pointer (TrackPoint, m_bPressed, m_bEnabled), draws it with
// Draw and gets its rectangle invalidated whenever the band shown changes.
// A record without a picture does nothing. UI thread only.

#include "Platform/Mfc/Geometry.h"
#include "Platform/Mfc/Wnd.h"
#include "Win32/Library/LibraryImageFactory.h"

class LibraryButton {
public:
    static constexpr int kNormal = 0;
    static constexpr int kHover = 1;
    static constexpr int kPressed = 2;
    static constexpr int kDisabled = 3;

    LibraryButton() = default;
    virtual ~LibraryButton();
    LibraryButton(const LibraryButton&) = delete;
    LibraryButton& operator=(const LibraryButton&) = delete;

    // Takes the picture of `stateCount` bands for `owner`: normal state,
    // enabled, visible, placed at (0, 0).
    void SetPicture(LibraryPicture picture, CWnd* owner, int stateCount = 4);
    // Recomputes the band from the flags; a change repaints the button.
    void UpdateState();
    // Hover = the rectangle holds (x, y); then UpdateState.
    void TrackPoint(int x, int y);
    void MoveTo(int x, int y);
    // Draws the current band at the rectangle.
    void Draw(IDXSurface* target, bool blend, bool dither) const;

    LibraryPicture m_pPicture;
    CRect m_rect{0, 0, 0, 0};
    int m_nStateCount = 0;
    SIZE m_pictureSize{0, 0};
    int m_nStateHeight = 0;
    int m_nState = kNormal;
    LibraryImageFactory::Handle m_factoryUse;
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bEnabled = false;
    CWnd* m_pOwner = nullptr;
    bool m_bVisible = false;

protected:
    // Invalidates the rectangle in the owner, with erasing.
    virtual void InvalidateOwner();
};
