/*
 * Turns a single frame of a media source into an engine bitmap and shows that bitmap as a
 * background on the destination. The constructor does all the work in order: measure the
 * destination, create the bitmap, draw the frame into its locked buffer, delete the source, then
 * attach the background. The viewer becomes valid only when the background has taken its bitmap,
 * destination and draw order.
 */
#include "Win32/Sb/Media/RdxStillViewer.h"

#include <cstring>

#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Utils/GfxTypes.h"

namespace {

// Draws the source's frame, at the size of the bitmap, into its buffer:
// mirrored before it becomes a bottom-up DIB, so that the buffer holds the
// top row first, as the engine reads it.
void DrawFrameInto(CMediaSource* source, INT kind, INT width, INT height, void* pixels)
{
    source->SetOutputSize(CGfxSize(width, height));
    source->m_bIgnoreHalfWidth = 1;
    INT ended = 0;
    MediaFrame* frame = source->GetFrame(&ended, 1, 0, nullptr);
    if (frame != nullptr && ended == 0 && frame->m_pImage != nullptr && frame->m_pImage->GetImage() != nullptr) {
        const IplImage* image = frame->m_pImage->GetImage();
        BITMAPINFOHEADER* dib = AllocDib(kind, image->width, image->height);
        if (dib != nullptr) {
            frame->m_pImage->Mirror(0);
            // The copy runs only when the DIB has exactly the size of the bitmap, since the buffer
            // was made for width by height pixels; a frame of another size is dropped.
            if (frame->m_pImage->ToDib(dib) != 0 && dib->biWidth == width && dib->biHeight == height)
                std::memcpy(pixels, GetDibBits(dib), dib->biSizeImage);
            FreeDib(dib);
        }
    }
    delete frame;
}

} // namespace

RDXStillViewer::RDXStillViewer(CMediaSource* source, RDXControl* owner, DWORD destination) : RDXViewer(owner)
{
    if (source == nullptr)
        return;
    INT x = 0, y = 0, width = 320, height = 240;
    // A failed call may have changed some of the values, so the defaults are set again.
    if (objGetDestRect(destination, &x, &y, &width, &height) != 0) {
        width = 320;
        height = 240;
    }
    if (hbmpCreate(width, height, GetPixelKind(), &m_hBitmap) != 0) {
        m_hBitmap = 0;
        delete source;
        return;
    }
    void* pixels = nullptr;
    INT pitch = 0;
    if (hbmpGetLockedBuffer(m_hBitmap, &pixels, &pitch) == 0) {
        DrawFrameInto(source, GetPixelKind(), width, height, pixels);
        hbmpReleaseBuffer(m_hBitmap);
    }
    delete source;
    if (bkgCreate(&m_hBackground) == 0 && bkgSetData(m_hBackground, m_hBitmap) == 0 &&
        objSetDestination(m_hBackground, destination) == 0 &&
        objSetDrawOrder(m_hBackground, NextDrawOrder()) == 0) {
        objPrepare(m_hBackground);
        m_bValid = 1;
    }
}

RDXStillViewer::~RDXStillViewer()
{
    // The background refers to the bitmap, so it goes first.
    if (m_hBackground != 0)
        bkgDelete(m_hBackground);
    if (m_hBitmap != 0)
        hbmpDelete(m_hBitmap);
}
