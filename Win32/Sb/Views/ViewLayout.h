#pragma once
// The editing screen's fixed-pixel layout: every rectangle of the
// storyboard view, computed from its client rectangle, the strip height H
// and the preview video size w x h. Rectangles have exclusive right and
// bottom edges and are in the view's client coordinates.

#include "Platform/Mfc/Geometry.h"

struct ViewLayout {
    static constexpr INT kModeColumnWidth = 59;
    static constexpr INT kColumnGapRight = 68;
    static constexpr INT kToolBarHeight = 54;
    static constexpr INT kStatusBarHeight = 23;
    static constexpr INT kModePanelBand = 148;
    static constexpr INT kPreviewControlsHeight = 112;
    static constexpr INT kPreviewControlsWidth = 390;
    static constexpr INT kPreviewRightInset = -8;
    static constexpr INT kNarrowLibrary = 422;
    static constexpr INT kLibraryStep = 90;

    INT libraryWidth = kNarrowLibrary;
    INT previewTop = 0;
    INT previewLeft = 490;

    CRect client;
    INT stripHeight = 0;
    CSize video;

    CRect ModeBar() const;
    CRect ToolBar() const;
    CRect Strip() const;
    CRect Preview() const;
    CRect Video() const;
    CRect PreviewControls() const;
    CRect Library() const;
    CRect ModePanel() const;
    CRect StatusBar() const;
};

// The library's width for the space left of the preview area: 422, grown
// by 90 at most twice while the grown width stays below the space.
INT LibraryWidthForSpace(INT space);

// The layout widths for a client rectangle, strip height and video size.
ViewLayout ComputeViewLayout(const CRect& client, INT stripHeight, CSize video);

// The largest preview size row the editing screen holds on a screen
// `screenWidth` wide whose view is `viewHeight` high, under a strip
// `stripHeight` high: the last row the width allows, or a smaller one when
// the preview area (the video panel and the control bar under it) would
// reach into the mode panel band, where a mode's panel covers it, or off
// the screen. Row 0 when none fits.
INT FittingPreviewSizeIndex(INT screenWidth, INT viewHeight, INT stripHeight);
