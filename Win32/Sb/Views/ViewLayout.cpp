/*
 * Turns the client rectangle, strip height and video size into the rectangles of the editing
 * screen. ComputeViewLayout comes first: it stores these inputs and derives the preview position
 * and library width, which the rectangle methods then only read. The preview is placed from the
 * right edge, and the library grows in whole steps into what is left. FittingPreviewSizeIndex
 * needs no layout and works on plain heights.
 */
#include "Win32/Sb/Views/ViewLayout.h"

#include "Win32/Sb/Preview/PreviewSizes.h"

// The library grows by a column of its items while one more fits left of
// the preview: 512 on a 1024-pixel screen, and on a wider one as far as the
// preview, so that no unused column opens between the two.
INT LibraryWidthForSpace(INT space)
{
    INT width = ViewLayout::kNarrowLibrary;
    // The test is strict and the starting width is a floor: a space of 603 gives 602, 602 gives
    // 512, and 512 or less gives 422.
    while (width + ViewLayout::kLibraryStep < space)
        width += ViewLayout::kLibraryStep;
    return width;
}

ViewLayout ComputeViewLayout(const CRect& client, INT stripHeight, CSize video)
{
    ViewLayout layout;
    layout.client = client;
    layout.stripHeight = stripHeight;
    layout.video = video;
    layout.previewTop = stripHeight + ViewLayout::kModeColumnWidth;
    // The inset is -8, so the preview reaches 8 pixels past the client's right edge. With a client
    // from 0 to 1024 and a video 400 wide it starts at 632, which leaves a space of 573 and a
    // library 512 wide.
    layout.previewLeft = client.right - (video.cx + ViewLayout::kPreviewRightInset);
    layout.libraryWidth = LibraryWidthForSpace(layout.previewLeft - client.left - ViewLayout::kModeColumnWidth);
    return layout;
}

CRect ViewLayout::ModeBar() const { return CRect(client.left, 0, kModeColumnWidth, client.bottom - kStatusBarHeight); }

CRect ViewLayout::ToolBar() const { return CRect(kModeColumnWidth, client.top, client.right, kToolBarHeight); }

CRect ViewLayout::Strip() const
{
    return CRect(kModeColumnWidth, kToolBarHeight, client.right, kToolBarHeight + stripHeight);
}

CRect ViewLayout::Preview() const
{
    const INT right = client.right - kPreviewRightInset;
    return CRect(right - video.cx, previewTop, right, previewTop + video.cy + kPreviewControlsHeight);
}

CRect ViewLayout::Video() const
{
    const CRect preview = Preview();
    return CRect(preview.left, previewTop + 3, preview.right, previewTop + video.cy + 6);
}

CRect ViewLayout::PreviewControls() const
{
    const CRect preview = Preview();
    return CRect(preview.right - kPreviewControlsWidth, previewTop + video.cy, preview.right,
                 previewTop + video.cy + kPreviewControlsHeight);
}

CRect ViewLayout::Library() const
{
    const INT left = client.left + kModeColumnWidth;
    return CRect(left, previewTop, left + libraryWidth, client.bottom - kModePanelBand);
}

CRect ViewLayout::ModePanel() const
{
    return CRect(kColumnGapRight, client.bottom - kModePanelBand, client.right, client.bottom - kStatusBarHeight);
}

CRect ViewLayout::StatusBar() const { return CRect(0, client.bottom - kStatusBarHeight, client.right, client.bottom); }

INT FittingPreviewSizeIndex(INT screenWidth, INT viewHeight, INT stripHeight)
{
    const INT bottom = viewHeight - ViewLayout::kModePanelBand;
    const INT top = stripHeight + ViewLayout::kModeColumnWidth;
    INT index = DefaultPreviewSizeIndex(screenWidth);
    // With a view 700 high and a strip of 120, bottom is 552 and top is 179, so a panel up to 261
    // high fits.
    while (index > 0 && top + GetPreviewPanelSize(index).cy + ViewLayout::kPreviewControlsHeight > bottom)
        --index;
    return index;
}
