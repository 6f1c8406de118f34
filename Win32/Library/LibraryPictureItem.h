#pragma once
// An item shown as an 80 x 60 picture. A picture wider or higher than one
// cell is a grid of 80 x 60 frames read row by row: frame 0 is the still
// picture and frames 1 to count - 1 the animation a view asks for.

#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Library/LibraryItem.h"

class CLibraryPictureItem : public CLibraryItem {
public:
    static constexpr LONG kCellWidth = 80;
    static constexpr LONG kCellHeight = 60;

    CLibraryPictureItem() = default;
    ~CLibraryPictureItem() override = default;

    void DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate) override;
    void SetupFrames(bool blend);

    int GetFrameCount() const { return m_nFrameCount; }
    int GetCurrentFrame() const { return m_nCurrentFrame; }
    IDXSurface* GetPicture() const { return m_picture.Get(); }
    void SetPicture(LibraryPicture picture) { m_picture = std::move(picture); }

protected:
    LibraryPicture m_picture;
    LibraryImageFactory::Handle m_factory;
    int m_nCurrentFrame = 1;
    int m_nFrameCount = 0;
    int m_nColumns = 0;
    int m_nRows = 0;
    bool m_bBlend = false;
};
