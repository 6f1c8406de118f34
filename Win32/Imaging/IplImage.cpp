/*
 * Holds a frame picture as an owned IPL image and builds scaling, fills, blends, field handling
 * and DIB exchange on it. Pictures come in from a DIB, a bitmap resource or another image, are
 * worked on in IPL form, and leave through ToDib or Draw. Scaling and mirroring build a new image
 * first and swap it in once it exists, which also drops the old region of interest. That region
 * and its channel are stored in the image itself, so they steer later copies, fills and blends
 * until replaced or freed. CompositeImageIntoRect joins these parts: it clips, scales, sets
 * regions on both images, blends, then frees the regions.
 */
#include "Win32/Imaging/IplImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>

#include "Platform/Mfc/AfxResources.h"
#include "Platform/Win/Gdi/Gdi.h"
#include "Platform/Win/User/User.h"
#include "Win32/Imaging/ColorAdjust.h"
#include "Win32/Imaging/IplAlphaMask.h"

namespace {

RECT WholeImage(const IplImage* image)
{
    return RECT{0, 0, image->width, image->height};
}

// The ROI's size, or the image's without one.
SIZE RegionSize(const IplImage* image)
{
    if (image->roi != nullptr)
        return SIZE{image->roi->width, image->roi->height};
    return SIZE{image->width, image->height};
}

// Rewrites an existing ROI in place, so the image keeps the same ROI block; only an image without
// one gets a new block, which then belongs to the image.
void SetImageRoi(IplImage* image, const RECT& rect, int coi)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (image->roi != nullptr)
        iplSetROI(image->roi, coi, rect.left, rect.top, width, height);
    else
        image->roi = iplCreateROI(coi, rect.left, rect.top, width, height);
}

void Release(IplImage* image)
{
    if (image != nullptr)
        iplDeallocate(image, IPL_IMAGE_ALL);
}

// The frame rows that a field operation touches.
int FieldRows(const IplImage* frame, const IplImage* field)
{
    // Doubled in 64 bits because a large field height would overflow an int. A 480-row frame with
    // a 200-row field gives 400 rows, with a 300-row field 480.
    const std::int64_t twice = std::int64_t{2} * field->height;
    return twice < frame->height ? static_cast<int>(twice) : frame->height;
}

void CopyRow(const IplImage* from, int fromRow, IplImage* to, int toRow)
{
    // Rows past either image are skipped, so the callers may hand in fields of unequal height.
    // Negative rows are not checked; the callers count up from 0.
    if (fromRow >= from->height || toRow >= to->height || from->imageData == nullptr || to->imageData == nullptr)
        return;
    // The shorter stride limits the copy, so neither row is overrun. The count is in bytes and
    // takes in any padding, which is harmless as long as both images have the same pixel layout.
    std::memcpy(to->imageData + static_cast<std::ptrdiff_t>(toRow) * to->widthStep,
                from->imageData + static_cast<std::ptrdiff_t>(fromRow) * from->widthStep,
                static_cast<std::size_t>(std::min(from->widthStep, to->widthStep)));
}

bool HasImage(const CIplImage* image)
{
    return image != nullptr && image->GetImage() != nullptr;
}

// Rectangles that do not overlap give an inverted or empty result rather than an error, so the
// caller has to test right against left and bottom against top.
RECT Intersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// What differs between the DIB layouts: `tableEntries` counts colour table entries of 4 bytes,
// while `maskBytes` is already a byte count.
struct DibKind {
    WORD bits;
    DWORD compression;
    DWORD tableEntries;
    DWORD maskBytes;
};

// The index into this table is the `kind` argument of AllocDib, so the order is part of that
// function's contract; new kinds belong at the end.
constexpr DibKind kDibKinds[] = {
    {8, BI_RGB, 256, 0},
    {16, BI_RGB, 0, 0},
    {16, BI_BITFIELDS, 0, 12},
    {24, BI_RGB, 0, 0},
    {32, BI_RGB, 0, 0},
};

// Red, green, blue, the order in which a BI_BITFIELDS DIB expects its masks.
constexpr DWORD kMasks565[3] = {0xF800, 0x07E0, 0x001F};

// Rounds the row's bytes up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, and (15 + 3) /
// 4 * 4 gives 16. The division by 8 is exact only because the callers pass depths of 8, 16, 24 or
// 32.
std::int64_t DibStride(std::int64_t width, int bits)
{
    return (width * bits / 8 + 3) / 4 * 4;
}

// The extent from `from` to `to`, or false when it does not fit an int.
bool Extent(LONG from, LONG to, int* extent)
{
    // Two LONGs can lie further apart than a LONG can hold, hence the 64-bit difference. A
    // negative extent is accepted; StretchDIBits takes it as a request to mirror.
    const std::int64_t e = std::int64_t{to} - from;
    if (e < std::numeric_limits<int>::min() || e > std::numeric_limits<int>::max())
        return false;
    *extent = static_cast<int>(e);
    return true;
}

// The bitmap's pixels as a 24-bit DIB read through a memory DC of the
// screen; null when the DIB cannot be made or filled.
BITMAPINFOHEADER* ReadBitmapAsDib(HBITMAP bitmap)
{
    BITMAP info{};
    if (GetObject(bitmap, sizeof info, &info) == 0)
        return nullptr;
    // Kind 3 has no colour table, so GetDIBits has only the pixels to write. AllocDib also refuses
    // sizes below 1, so from here on bmHeight is at least 1.
    BITMAPINFOHEADER* dib = AllocDib(3, info.bmWidth, info.bmHeight);
    if (dib == nullptr)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    int lines = 0;
    if (memory != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(info.bmHeight), GetDibBits(dib),
                          reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
        // The earlier bitmap goes back in, so `bitmap` is no longer held by the DC when the caller
        // deletes it.
        if (previous != nullptr && previous != HGDI_ERROR)
            SelectObject(memory, previous);
        DeleteDC(memory);
    }
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    // A partial read counts as a failure. Without a memory DC `lines` is still 0, which cannot
    // equal a height of at least 1, so that case ends here too.
    if (lines != info.bmHeight) {
        FreeDib(dib);
        return nullptr;
    }
    return dib;
}

} // namespace

CIplImage::CIplImage(int width, int height, unsigned fillColor) : m_pImage(CreateIplRgbImage(width, height))
{
    // CreateIplRgbImage clears the image by default, so a black fill is already done.
    if (m_pImage == nullptr || fillColor == 0)
        return;
    // One pass over the pixels: the first row is laid out, the others copy
    // it (the colour scenes make one such image per frame).
    const char pixel[3] = {static_cast<char>(GetBValue(fillColor)), static_cast<char>(GetGValue(fillColor)),
                           static_cast<char>(GetRValue(fillColor))};
    // The bytes go in as blue, green, red: a fillColor of 0x00FF8040 puts FF 80 40 into each
    // pixel.
    char* first = m_pImage->imageData;
    const std::size_t rowBytes = static_cast<std::size_t>(m_pImage->width) * 3;
    for (std::size_t x = 0; x < rowBytes; x += 3)
        std::memcpy(first + x, pixel, 3);
    // Rows start widthStep apart but only rowBytes are copied, so the padding at the row ends
    // keeps its zeros.
    for (int y = 1; y < m_pImage->height; ++y)
        std::memcpy(first + static_cast<std::ptrdiff_t>(y) * m_pImage->widthStep, first, rowBytes);
}

CIplImage::CIplImage(const CIplImage* source)
{
    if (!HasImage(source))
        return;
    IplImage* from = source->m_pImage;
    // Left uncleared because the copy below covers the whole picture.
    m_pImage = CreateIplRgbImage(from->width, from->height, false);
    if (m_pImage == nullptr)
        return;
    if (from->roi == nullptr) {
        iplCopy(from, m_pImage);
        return;
    }
    // iplCopy honours the source's ROI and channel of interest, which would leave parts of the
    // new, uncleared image unwritten. The ROI is therefore widened to the whole image with coi 0
    // for the copy and then put back. The source is changed for that moment although it is passed
    // as const, so no other thread may use it meanwhile.
    RECT saved{};
    int coi = 0;
    source->GetRoi(&saved, &coi);
    SetImageRoi(from, WholeImage(from), 0);
    iplCopy(from, m_pImage);
    SetImageRoi(from, saved, coi);
}

// The initializer converts the DIB before the body frees it. With `deleteDib` the block has to
// come from AllocDib, since FreeDib releases it with delete[].
CIplImage::CIplImage(BITMAPINFOHEADER* dib, bool deleteDib) : m_pImage(CreateIplImageFromDib(dib))
{
    if (deleteDib)
        FreeDib(dib);
}

CIplImage::CIplImage(const BITMAPINFOHEADER* header, const BYTE* bits)
    : m_pImage(CreateIplImageFromDibBits(header, bits))
{
}

CIplImage::CIplImage(UINT resourceId)
{
    LPCSTR name = MAKEINTRESOURCEA(resourceId);
    HBITMAP bitmap = LoadBitmapA(AfxFindResourceHandle(name, RT_BITMAP), name);
    if (bitmap == nullptr)
        return;
    BITMAPINFOHEADER* dib = ReadBitmapAsDib(bitmap);
    DeleteObject(bitmap);
    // `dib` may be null here: the conversion then returns null, leaving the object empty, and
    // FreeDib accepts null.
    m_pImage = CreateIplImageFromDib(dib);
    FreeDib(dib);
}

CIplImage::~CIplImage()
{
    Free();
}

void CIplImage::Attach(IplImage* image)
{
    m_pImage = image;
}

void CIplImage::Free()
{
    Release(m_pImage);
    m_pImage = nullptr;
}

void CIplImage::Clear()
{
    m_pImage = nullptr;
}

// Enlarging on both axes uses iplZoom, reducing on both uses iplDecimate, and an unchanged axis
// fits either. A mixed change takes two passes: 640x480 to 720x400 goes through an intermediate of
// 720x480. The result belongs to the caller.
IplImage* CIplImage::ScaleTo(int width, int height) const
{
    if (m_pImage == nullptr)
        return nullptr;
    const int w = m_pImage->width;
    const int h = m_pImage->height;
    // Null also stands for "nothing to do", so a caller that must tell this from a failure has to
    // compare the sizes first, as CompositeImageIntoRect does.
    if (width == w && height == h)
        return nullptr;
    IplImage* result = CreateIplRgbImage(width, height);
    if (result == nullptr)
        return nullptr;
    if (width >= w && height >= h) {
        iplZoom(m_pImage, result, width, w, height, h, IPL_INTER_LINEAR);
    } else if (width <= w && height <= h) {
        iplDecimate(m_pImage, result, width, w, height, h, IPL_INTER_LINEAR);
    } else {
        // One axis grows and the other shrinks: the width changes first,
        // by nearest neighbour, then the height, linearly.
        IplImage* middle = CreateIplRgbImage(width, h);
        if (middle == nullptr) {
            Release(result);
            return nullptr;
        }
        // In this branch one axis strictly grows and the other strictly shrinks, so a greater
        // width means a smaller height.
        if (width > w) {
            iplZoom(m_pImage, middle, width, w, h, h, IPL_INTER_NN);
            // The second pass runs only on a good intermediate; after a failure the error status
            // is still set for the check below, which then drops the result.
            if (iplGetErrStatus() >= 0)
                iplDecimate(middle, result, width, width, height, h, IPL_INTER_LINEAR);
        } else {
            iplDecimate(m_pImage, middle, width, w, h, h, IPL_INTER_NN);
            if (iplGetErrStatus() >= 0)
                iplZoom(middle, result, width, width, height, h, IPL_INTER_LINEAR);
        }
        Release(middle);
    }
    if (iplGetErrStatus() < 0) {
        Release(result);
        return nullptr;
    }
    return result;
}

void CIplImage::Resize(int width, int height)
{
    IplImage* scaled = ScaleTo(width, height);
    if (scaled == nullptr)
        return;
    // The old image is released only once its replacement exists, so a failed scaling leaves the
    // picture usable. Pointers taken earlier with GetImage are dangling after this.
    Release(m_pImage);
    m_pImage = scaled;
}

CIplImage* CIplImage::CreateResized(int width, int height) const
{
    IplImage* scaled = ScaleTo(width, height);
    if (scaled == nullptr)
        return nullptr;
    auto* image = new (std::nothrow) CIplImage();
    // No object exists to own the scaled image, so it has to be released here.
    if (image == nullptr) {
        Release(scaled);
        return nullptr;
    }
    image->Attach(scaled);
    return image;
}

void CIplImage::SetRoi(const RECT* rect, int coi)
{
    if (m_pImage != nullptr && rect != nullptr)
        SetImageRoi(m_pImage, *rect, coi);
}

int CIplImage::GetRoi(RECT* rect, int* coi) const
{
    if (m_pImage == nullptr)
        return 0;
    if (const IplROI* roi = m_pImage->roi) {
        // The ROI stores an offset and a size, the RECT excluded edges: offset 10 with width 20
        // gives left 10 and right 30. Either output pointer may be null.
        if (rect != nullptr)
            *rect = RECT{roi->xOffset, roi->yOffset, roi->xOffset + roi->width, roi->yOffset + roi->height};
        if (coi != nullptr)
            *coi = roi->coi;
        return 1;
    }
    if (rect != nullptr)
        *rect = WholeImage(m_pImage);
    if (coi != nullptr)
        *coi = 0;
    return 1;
}

void CIplImage::FreeRoi()
{
    if (m_pImage != nullptr && m_pImage->roi != nullptr)
        iplDeallocate(m_pImage, IPL_IMAGE_ROI);
}

// Made for use in pairs: set a channel, do the work, then set the returned value again. Channel 0
// means all channels, which is why 0 fits an image that had no ROI.
int CIplImage::SetChannelOfInterest(IplImage* image, int coi)
{
    if (image == nullptr)
        return 0;
    if (image->roi != nullptr) {
        const int previous = image->roi->coi;
        image->roi->coi = coi;
        return previous;
    }
    image->roi = iplCreateROI(coi, 0, 0, image->width, image->height);
    return 0;
}

void CIplImage::CopyFrom(const CIplImage* other)
{
    if (m_pImage != nullptr && HasImage(other))
        iplCopy(other->m_pImage, m_pImage);
}

bool CIplImage::RefillFromDib(const BITMAPINFOHEADER* dib)
{
    const IplImage* image = m_pImage;
    // The smallest LONG is ruled out before the height is negated, as it has no positive
    // counterpart. A negative biHeight marks a top-down DIB, so its absolute value is compared.
    // Comparing 4 characters takes in the terminator, so "BGRA" does not pass for "BGR".
    if (image == nullptr || dib == nullptr || dib->biHeight == std::numeric_limits<LONG>::min() ||
        image->width != dib->biWidth || image->height != (dib->biHeight < 0 ? -dib->biHeight : dib->biHeight) ||
        image->nChannels != 3 || image->depth != IPL_DEPTH_8U || std::strncmp(image->channelSeq, "BGR", 4) != 0 ||
        image->dataOrder != IPL_DATA_ORDER_PIXEL || image->origin != IPL_ORIGIN_TL ||
        image->align != IPL_ALIGN_QWORD || image->roi != nullptr || image->maskROI != nullptr ||
        image->tileInfo != nullptr || image->imageData == nullptr)
        return false;
    iplConvertFromDIB(dib, m_pImage);
    return iplGetErrStatus() >= 0;
}

void CIplImage::Mirror(int flag)
{
    if (m_pImage == nullptr)
        return;
    // With a 100x50 ROI on a 640x480 image the object ends up holding a 100x50 image without ROI.
    const SIZE size = RegionSize(m_pImage);
    // The mirror writes every pixel.
    IplImage* mirrored = CreateIplRgbImage(size.cx, size.cy, false);
    if (mirrored == nullptr)
        return;
    iplMirror(m_pImage, mirrored, flag != 0 ? 1 : 0);
    Release(m_pImage);
    m_pImage = mirrored;
}

void CIplImage::FillChannel(int channel, int value)
{
    if (m_pImage == nullptr)
        return;
    // iplSet writes only the channel of interest, and only inside the ROI's rectangle. Just the
    // channel is switched, so a rectangle set earlier still bounds the fill.
    const int previous = SetChannelOfInterest(m_pImage, channel);
    iplSet(m_pImage, value);
    SetChannelOfInterest(m_pImage, previous);
}

void CIplImage::FillColor(COLORREF color)
{
    FillChannel(1, GetBValue(color));
    FillChannel(2, GetGValue(color));
    FillChannel(3, GetRValue(color));
}

int CIplImage::BlendConstant(const CIplImage* source, int alpha, CIplImage* destination)
{
    // The weight of this image, the counterpart of `alpha` for the source: 102 gives 153. An alpha
    // above 255 gives 0 instead of a negative weight.
    const int alphaA = alpha > 255 ? 0 : 255 - alpha;
    if (m_pImage == nullptr || !HasImage(source))
        return 0;
    IplImage* target = nullptr;
    if (destination != nullptr) {
        target = destination->m_pImage;
    } else {
        // The work image has only the ROI's size and no ROI of its own; the iplCopy below puts it
        // back into this image's ROI, leaving the pixels outside untouched.
        const SIZE size = RegionSize(m_pImage);
        target = CreateIplRgbImage(size.cx, size.cy);
    }
    // Covers both a work image that could not be made and a `destination` object that holds no
    // image.
    if (target == nullptr)
        return 0;
    iplAlphaCompositeC(m_pImage, source->m_pImage, target, IPL_COMPOSITE_OVER, alphaA, alpha, FALSE, TRUE);
    if (destination == nullptr) {
        iplCopy(target, m_pImage);
        Release(target);
    }
    return 1;
}

int CIplImage::BlendWithMask(const CIplImage* source, const CIplAlphaMask* mask, CIplImage* destination)
{
    if (m_pImage == nullptr || !HasImage(source) || mask == nullptr || mask->GetImage() == nullptr)
        return 0;
    IplImage* target = nullptr;
    if (destination != nullptr) {
        target = destination->m_pImage;
    } else {
        const SIZE size = RegionSize(m_pImage);
        target = CreateIplRgbImage(size.cx, size.cy);
    }
    if (target == nullptr)
        return 0;
    // The operands are swapped compared with BlendConstant: the source comes first here, because
    // the mask is the alpha of the first image.
    iplAlphaComposite(source->m_pImage, m_pImage, target, IPL_COMPOSITE_OVER, mask->GetImage(), nullptr, nullptr,
                      FALSE, TRUE);
    if (destination == nullptr) {
        iplCopy(target, m_pImage);
        Release(target);
    }
    return 1;
}

void CIplImage::AdjustColors(int red, int green, int blue, int saturation, int brightness, int contrast)
{
    if (m_pImage == nullptr)
        return;
    if (red == 0 && green == 0 && blue == 0 && saturation == 0 && brightness == 0 && contrast == 0)
        return;
    // Maps the settings to a scale on which 50 is neutral. Contrast 100 gives 80 and -100 gives
    // 20; a colour offset of 0 gives 256 * 0.1953125 = 50, and 256 gives 100.
    const ColorAdjustGains gains = ComputeColorAdjustGains(
        contrast * 0.3 + 50.0, brightness * 0.3 + 50.0, saturation * 0.5 + 50.0, (red + 256.0) * 0.1953125,
        (green + 256.0) * 0.1953125, (blue + 256.0) * 0.1953125);
    // Row by row, so that the fill bytes at the end of padded rows are
    // skipped rather than taken for pixels.
    if (m_pImage->nChannels == 3 && m_pImage->depth == IPL_DEPTH_8U && m_pImage->imageData != nullptr) {
        for (int y = 0; y < m_pImage->height; ++y)
            ApplyColorAdjustment(gains, m_pImage->width,
                                 reinterpret_cast<BYTE*>(m_pImage->imageData) + static_cast<std::ptrdiff_t>(y) * m_pImage->widthStep);
    }
    iplDeallocate(m_pImage, IPL_IMAGE_ROI);
}

int CIplImage::ToDib(BITMAPINFOHEADER* dib) const
{
    if (dib == nullptr || m_pImage == nullptr)
        return 0;
    IplToDib(dib, m_pImage, IPL_DITHER_FS, IPL_PALCONV_NONE);
    return 1;
}

void CIplImage::Draw(HDC dc, const RECT& rect) const
{
    int width = 0;
    int height = 0;
    if (m_pImage == nullptr || !Extent(rect.left, rect.right, &width) || !Extent(rect.top, rect.bottom, &height))
        return;
    // If the block cannot be made, ToDib gets null and returns 0, so nothing is drawn and FreeDib
    // has nothing to release.
    BITMAPINFOHEADER* dib = AllocDib(3, m_pImage->width, m_pImage->height);
    if (ToDib(dib) != 0) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, rect.left, rect.top, width, height, 0, 0, m_pImage->width, m_pImage->height,
                      GetDibBits(dib), reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
    }
    FreeDib(dib);
}

// Works in two steps, first the header and then the pixel memory, so the form is fixed before IPL
// works out the row size.
IplImage* CreateIplImage(const IplImageForm& form, int width, int height, bool cleared)
{
    IplImage* image = iplCreateImageHeader(form.channels, 0, IPL_DEPTH_8U, form.colourModel, form.channelSequence,
                                           IPL_DATA_ORDER_PIXEL, IPL_ORIGIN_TL, form.align, width, height, nullptr,
                                           nullptr, nullptr, nullptr);
    if (image == nullptr || iplGetErrStatus() < 0)
        return nullptr;
    if (cleared)
        iplAllocateImage(image, 1, 0);
    else
        iplAllocateImageForWriting(image);
    // Only the header is released, since it was the pixel allocation that failed.
    if (iplGetErrStatus() < 0) {
        iplDeallocateHeader(image);
        return nullptr;
    }
    return image;
}

// Rows align to 8 bytes here but to 4 in a DIB: 11 pixels take 40 bytes here and 36 there. Pixel
// blocks therefore cannot be copied whole between the two forms.
IplImage* CreateIplRgbImage(int width, int height, bool cleared)
{
    return CreateIplImage({3, "RGB", "BGR", IPL_ALIGN_QWORD}, width, height, cleared);
}

namespace {

// The conversion writes every pixel of an image of the DIB's size.
IplImage* ImageFromDib(const BITMAPINFOHEADER* dib, const BYTE* bits)
{
    // This height cannot be negated in the size computation below.
    if (dib == nullptr || dib->biHeight == std::numeric_limits<LONG>::min())
        return nullptr;
    IplImage* image = CreateIplRgbImage(dib->biWidth, dib->biHeight < 0 ? -dib->biHeight : dib->biHeight, false);
    if (image == nullptr)
        return nullptr;
    // Null `bits` means a packed DIB, whose pixels follow its header and colour table.
    if (bits != nullptr)
        iplConvertFromDIBSep(dib, reinterpret_cast<const char*>(bits), image);
    else
        iplConvertFromDIB(dib, image);
    if (iplGetErrStatus() < 0) {
        Release(image);
        return nullptr;
    }
    return image;
}

} // namespace

IplImage* CreateIplImageFromDib(const BITMAPINFOHEADER* dib)
{
    return ImageFromDib(dib, nullptr);
}

IplImage* CreateIplImageFromDibBits(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    // Null has to be stopped here: ImageFromDib would take it for a packed DIB and read pixels
    // from behind the header.
    return bits != nullptr ? ImageFromDib(header, bits) : nullptr;
}

void IplToDib(BITMAPINFOHEADER* dib, const IplImage* image, int dither, int paletteConversion)
{
    if (dib != nullptr)
        iplConvertToDIB(image, dib, dither, paletteConversion);
}

BITMAPINFOHEADER* AllocDib(int kind, int width, int height)
{
    if (kind < 0 || kind >= static_cast<int>(std::size(kDibKinds)) || width <= 0 || height <= 0)
        return nullptr;
    const DibKind& k = kDibKinds[kind];
    const std::int64_t sizeImage = DibStride(width, k.bits) * height;
    // Header, colour table, masks and pixels lie in one block. An 8-bit DIB of 5x2 takes 40 + 1024
    // + 0 + 16 = 1080 bytes, a 5-6-5 one 40 + 0 + 12 + 24 = 76.
    const std::int64_t total = static_cast<std::int64_t>(sizeof(BITMAPINFOHEADER)) + 4 * k.tableEntries + k.maskBytes
        + sizeImage;
    if (total > std::numeric_limits<LONG>::max())
        return nullptr;
    auto* block = new (std::nothrow) BYTE[static_cast<std::size_t>(total)]();
    if (block == nullptr)
        return nullptr;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    // A positive height makes the DIB bottom-up: the first row in memory is the lowest of the
    // picture.
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = k.bits;
    header->biCompression = k.compression;
    header->biSizeImage = static_cast<DWORD>(sizeImage);
    header->biClrUsed = k.tableEntries;
    header->biClrImportant = k.tableEntries;
    // The masks follow the header directly, and GetDibBits steps over the same 12 bytes.
    if (k.maskBytes != 0)
        std::memcpy(block + sizeof(BITMAPINFOHEADER), kMasks565, sizeof kMasks565);
    return header;
}

void FreeDib(BITMAPINFOHEADER* dib)
{
    // Has to match the new BYTE[] in AllocDib, so memory from another allocator must not be passed
    // in.
    delete[] reinterpret_cast<BYTE*>(dib);
}

// An 8-bit DIB is taken to have a full 256-entry table whatever biClrUsed says; one with a shorter
// table would get an address past the start of its pixels. With a 40-byte header the pixels start
// at 1064 for 8 bits and at 52 for 16 bits with masks.
BYTE* GetDibBits(BITMAPINFOHEADER* dib)
{
    if (dib == nullptr)
        return nullptr;
    BYTE* bits = reinterpret_cast<BYTE*>(dib) + dib->biSize;
    switch (dib->biBitCount) {
    case 8:
        return bits + 256 * sizeof(RGBQUAD);
    case 16:
        return dib->biCompression == BI_BITFIELDS ? bits + sizeof kMasks565 : bits;
    case 24:
    case 32:
        return bits;
    default:
        return nullptr;
    }
}

int GetDibStride(const BITMAPINFOHEADER* dib)
{
    if (dib == nullptr)
        return 0;
    const int bits = dib->biBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    const std::int64_t stride = DibStride(dib->biWidth, bits);
    // A width of zero or less, or a stride beyond an int, gives 0 like an unsupported depth, so
    // callers have one value to test.
    return stride > 0 && stride <= std::numeric_limits<int>::max() ? static_cast<int>(stride) : 0;
}

void SplitFields(CIplImage* frame, CIplImage* first, CIplImage* second)
{
    if (!HasImage(frame) || !HasImage(first) || !HasImage(second))
        return;
    const IplImage* f = frame->GetImage();
    // The first field alone sets the row count. A 5-row frame with a 2-row field deals rows 0 and
    // 2 to the first, 1 and 3 to the second, and leaves out row 4.
    const int rows = FieldRows(f, first->GetImage());
    for (int k = 0; 2 * k < rows; ++k) {
        CopyRow(f, 2 * k, first->GetImage(), k);
        // With an odd row count the last even row has no partner: 5 rows with a 3-row first field
        // end with row 4 going to the first field alone.
        if (2 * k + 1 < rows)
            CopyRow(f, 2 * k + 1, second->GetImage(), k);
    }
}

void ExtractField(CIplImage* frame, CIplImage* field)
{
    if (!HasImage(frame) || !HasImage(field))
        return;
    const IplImage* f = frame->GetImage();
    const int rows = FieldRows(f, field->GetImage());
    // Takes the even frame rows only; the odd ones are passed over.
    for (int k = 0; 2 * k < rows; ++k)
        CopyRow(f, 2 * k, field->GetImage(), k);
}

void InterleaveFields(CIplImage* frame, CIplImage* first, CIplImage* second)
{
    if (!HasImage(frame) || !HasImage(first) || !HasImage(second))
        return;
    IplImage* f = frame->GetImage();
    // Frame rows beyond this count keep what they held, so a new frame should be cleared
    // beforehand.
    const int rows = FieldRows(f, first->GetImage());
    for (int k = 0; 2 * k < rows; ++k) {
        CopyRow(first->GetImage(), k, f, 2 * k);
        if (2 * k + 1 < rows)
            CopyRow(second->GetImage(), k, f, 2 * k + 1);
    }
}

void CompositeImageIntoRect(CIplImage* destination, CIplImage* source, int interlaced, const CompositeParams* params,
                            const RECT* rect)
{
    if (params == nullptr || rect == nullptr)
        return;
    // Zero opacity would change nothing, so the scaling is saved. The key modes go on, as their
    // percent is handed to the mask.
    if (params->m_nMode == CompositeParams::kConstantOpacity && params->m_nPercent == 0)
        return;
    if (!HasImage(destination) || !HasImage(source))
        return;
    const RECT visible = Intersect(*rect, WholeImage(destination->GetImage()));
    if (visible.right <= visible.left || visible.bottom <= visible.top)
        return;
    // The visible part seen from the rectangle's own corner, which is where it lies in the scaled
    // source. A rectangle from (-20, -10) to (140, 110) on a 640x480 destination is visible from
    // (0, 0), so the source is read from (20, 10) to (160, 120).
    const RECT sourcePart{visible.left - rect->left, visible.top - rect->top, visible.right - rect->left,
                          visible.bottom - rect->top};
    // The visible part is not empty, so the rectangle is not either, and both extents are at least
    // 1; only the upper limit needs a check.
    const std::int64_t width64 = std::int64_t{rect->right} - rect->left;
    const std::int64_t height64 = std::int64_t{rect->bottom} - rect->top;
    if (width64 > std::numeric_limits<int>::max() || height64 > std::numeric_limits<int>::max())
        return;
    const int width = static_cast<int>(width64);
    const int height = static_cast<int>(height64);

    // A source of another size is scaled into an image of our own; the
    // caller's image keeps its size.
    std::unique_ptr<CIplImage> scaled;
    CIplImage* work = source;
    const IplImage* s = source->GetImage();
    if (s->width != width || s->height != height) {
        if (interlaced != 0) {
            CIplImage first(s->width, s->height / 2, 0);
            CIplImage second(s->width, s->height / 2, 0);
            if (first.GetImage() == nullptr || second.GetImage() == nullptr)
                return;
            // The fields show different moments, so scaling the full frame would mix their rows.
            // Each is split off, scaled by itself and woven back.
            SplitFields(source, &first, &second);
            first.Resize(width, height / 2);
            second.Resize(width, height / 2);
            // Starts black, which shows at odd heights: 101 rows give fields of 50, so 100 rows
            // are woven in and the last one stays zero.
            scaled.reset(new (std::nothrow) CIplImage(width, height, 0));
            if (!HasImage(scaled.get()))
                return;
            InterleaveFields(scaled.get(), &first, &second);
        } else {
            scaled.reset(source->CreateResized(width, height));
            if (scaled == nullptr)
                return;
        }
        work = scaled.get();
    }

    // The regions are set only after the last early return; from here each path must reach the
    // FreeRoi calls at the end, so the cases leave with break and not return.
    destination->SetRoi(&visible, 0);
    work->SetRoi(&sourcePart, 0);
    const int partWidth = sourcePart.right - sourcePart.left;
    const int partHeight = sourcePart.bottom - sourcePart.top;
    const auto key = static_cast<COLORREF>(params->m_crKey);
    switch (params->m_nMode) {
    case CompositeParams::kSoftColorKey:
    case CompositeParams::kExactColorKey: {
        // The mask has the size of the visible part, matching the regions just set on both images,
        // not the size of the whole source.
        CIplAlphaMask mask(partWidth, partHeight);
        if (mask.GetImage() == nullptr)
            break;
        if (params->m_nMode == CompositeParams::kSoftColorKey)
            mask.BuildSoftColorKey(work, key, params->m_nPercent);
        else
            mask.BuildColorKey(work, key, params->m_nPercent);
        destination->BlendWithMask(work, &mask);
        mask.Free();
        break;
    }
    case CompositeParams::kConstantOpacity:
        // Turns the percent into an alpha: 40 gives 102 and 100 gives 255. The product is 64-bit
        // and clamped, so a percent far out of range still fits an int; 101 gives 257, cut to 256,
        // which BlendConstant treats as 0 for the destination's weight.
        destination->BlendConstant(
            work, static_cast<int>(std::clamp<std::int64_t>(std::int64_t{params->m_nPercent} * 255 / 100, -1, 256)));
        break;
    // An unknown mode draws nothing, but both images still lose their regions below.
    default:
        break;
    }
    destination->FreeRoi();
    work->FreeRoi();
}
