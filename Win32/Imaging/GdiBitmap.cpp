/*
 * Builds, masks, tiles, shadows and filters a GDI bitmap. Constructors obtain the handle in
 * different ways, then share SetTransparency for the key colour and sample point.
 * PrepareTransparency has CreateMask derive a monochrome mask, then copies it into memory bits and
 * an opaque rectangle, which IsOpaqueAt and DrawDropShadow read later, so preparation comes before
 * masked hit tests and shadows. Images become bitmaps through SectionFromImage; bitmaps become
 * images through Block24 and FilterBlock, whose result is turned back into a section. GDI lets a
 * bitmap be selected into one DC at a time, so selections are kept in short scopes.
 */
#include "Win32/Imaging/GdiBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Win32/Imaging/Composition.h"
#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageFilter.h"
#include "Win32/Imaging/ImageProperties.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

// Selects a bitmap into a DC while it lives.
class BitmapSelection {
public:
    // A null DC, a null bitmap or a failed SelectObject all leave the previous object null, so
    // Ok() is false and the destructor has nothing to put back.
    BitmapSelection(HDC dc, HBITMAP bitmap) : m_dc(dc)
    {
        HGDIOBJ previous = dc && bitmap ? SelectObject(dc, bitmap) : nullptr;
        m_previous = previous == HGDI_ERROR ? nullptr : previous;
    }
    // Putting the earlier object back frees the bitmap for selection elsewhere or for
    // DeleteObject. Declare a selection after its DC and its bitmap, so that it is undone before
    // either goes away.
    ~BitmapSelection()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
    }
    // A copy would restore the earlier object twice, possibly in the middle of another selection.
    BitmapSelection(const BitmapSelection&) = delete;
    BitmapSelection& operator=(const BitmapSelection&) = delete;
    bool Ok() const { return m_previous != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
};

// A percentage outside 0..100 still gives a channel within 0..255.
BYTE Mix(BYTE given, BYTE transparent, double share)
{
    // The cast drops the fraction before clamping. With share 0.25, given 10 and transparent 255,
    // 2.5 + 191.25 = 193.75 gives 193.
    return static_cast<BYTE>(std::clamp(static_cast<int>(share * given + (1.0 - share) * transparent), 0, 255));
}

// DIB rows are padded to a multiple of four bytes. At 24 bits a width of 5 needs 120 bits; (120 +
// 31) / 32 = 4 words, so 16 bytes, of which 15 hold pixels. The bit count is computed in 64 bits
// so that a wide row does not overflow.
LONG DibRowBytes(LONG width, int bits)
{
    return static_cast<LONG>((static_cast<LONGLONG>(bits) * width + 31) / 32 * 4);
}

// A 24-bit bottom-up bitmap block (header, then rows) of w x h, rows zeroed.
std::vector<BYTE> Block24(LONG width, LONG height)
{
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(DibRowBytes(width, 24)) * height);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // The image size is the block less its header, so it includes the row padding.
    header.biSizeImage = static_cast<DWORD>(block.size() - sizeof header);
    std::memcpy(block.data(), &header, sizeof header);
    return block;
}

// `filter`'s result for a one-layer composition holding a raster image laid
// over `block`; null when the image cannot be made or the filter fails.
std::unique_ptr<CImageBase> FilterBlock(std::vector<BYTE>& block, CImageFilter& filter, CFilterSettings& settings)
{
    auto* raster = new (std::nothrow) CRasterImage;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    if (raster == nullptr || raster->AttachBitmap(header, 7, 0, FALSE) != gfx::kOk) {
        delete raster;
        return nullptr;
    }
    // Until AddTail succeeds this function must delete the raster image itself; afterwards it
    // belongs to the list and must not be deleted here.
    CGfxObjList<CImageBase> layers;
    if (!layers.AddTail(raster)) {
        delete raster;
        return nullptr;
    }
    CComposition composition(layers, CPaletteTable());
    return std::unique_ptr<CImageBase>(filter.Run(&composition, &settings));
}

// Type code, pixel type and bounds of a raster image or a composition.
struct ImageFacts {
    LONG pixelType = 0;
    CGfxRect bounds;
};

// The two kinds keep pixel type and bounds under different property numbers. Any other type code,
// a missing property or one of the wrong kind gives false, and the facts may then be only partly
// filled.
bool ReadFacts(CGfxObject& image, ImageFacts& facts)
{
    const bool composition = image.GetTypeCode() == CGfxObject::kComposition;
    if (!composition && image.GetTypeCode() != CGfxObject::kRasterImage)
        return false;
    const CTaggedValue* type =
        image.GetProperty(composition ? CompositionProperties::kPixelType : ImageProperties::kPixelType);
    const CTaggedValue* bounds = image.GetProperty(composition ? CompositionProperties::kBounds : ImageProperties::kBounds);
    return type && bounds && type->CopyLong(facts.pixelType) && bounds->CopyRect(facts.bounds);
}

// The colour table of the section: the composition's, the given one or the
// raster image's own.
void FillColourTable(CGfxObject& image, const CPaletteTable* palette, RGBQUAD* table, int entries)
{
    // Zeroing first makes entries that the source does not supply black. For 24-bit images there
    // are no entries and nothing is written.
    std::memset(table, 0, sizeof(RGBQUAD) * static_cast<size_t>(entries));
    // A composition's palette replaces the one passed in, even when the caller gave one.
    if (auto* composition = dynamic_cast<CCompositionBase*>(&image))
        palette = &composition->GetPalette();
    if (palette != nullptr) {
        for (int i = 0; i < entries; ++i) {
            const CRGBIColor& c = palette->EntryAt(static_cast<WORD>(i));
            table[i] = RGBQUAD{c.m_b, c.m_g, c.m_r, 0};
        }
        return;
    }
    // The smaller count wins, so a long table cannot overrun the section's and a short one leaves
    // the rest black: 10 colours in an 8-bit section leave 246 zero entries.
    INT count = 0;
    const RGBQUAD* own = static_cast<CRasterImage&>(image).GetColorTable(&count);
    if (own != nullptr)
        std::memcpy(table, own, sizeof(RGBQUAD) * static_cast<size_t>(std::min(count, entries)));
}

// The static cast relies on ReadFacts having already turned away everything except raster images
// and compositions.
INT ReadImageRow(CGfxObject& image, BYTE* row, LONG x, LONG y, LONG count, LONG* done, INT samples)
{
    if (auto* composition = dynamic_cast<CCompositionBase*>(&image))
        return composition->ReadRun(row, x, y, count, done, samples);
    return static_cast<CImageBase&>(image).ReadRun(row, x, y, count, done, samples, FALSE);
}

// Copies the image's rows over `area` into the section's memory through a
// pixel buffer of its type; false when a run fails.
bool CopyRowsIntoSection(CGfxObject& image, const CGfxRect& area, int pixelType, BYTE* pixels, BOOL bottomUp)
{
    const PixelFormat* format = PixelFormatOf(pixelType);
    const LONG width = area.Width();
    const LONG height = area.Height();
    const int bits = BitsPerPixelOfPixelType(pixelType);
    const INT samples = SamplesOfPixelType(pixelType);
    // Rectangles are inclusive, hence width - 1 and height - 1. The layout starts at 0, 0 whatever
    // part of the image is wanted; the offset is applied when rows are read.
    const CPixelLayout layout(CGfxRect(0, 0, width - 1, height - 1), static_cast<WORD>(bits), 1,
                              format ? format->fillMask : 0);
    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(static_cast<WORD>(bits)));
    if (!buffer || buffer->Init(&layout, FALSE, pixels) != gfx::kOk)
        return false;
    // The row must hold either one byte a sample or a padded DIB row, whichever is larger. Ten
    // 1-bit pixels need 10 bytes rather than 4; five 24-bit pixels need 16 rather than 15.
    const size_t rowBytes = std::max<size_t>(static_cast<size_t>(width) * samples, DibRowBytes(width, bits));
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowBytes]());
    if (!row)
        return false;
    for (LONG i = 0; i < height; ++i) {
        LONG done = 0;
        // The read reports how many pixels it delivered, and that count, not the width, is what
        // gets written.
        if (ReadImageRow(image, row.get(), area.left, area.top + i, width, &done, samples) != gfx::kOk)
            return false;
        // A bottom-up section keeps the image's top row last in memory.
        const LONG target = bottomUp ? height - 1 - i : i;
        if (buffer->WriteRun(row.get(), 0, target, done, &done, samples == 3 ? 3 : 1, FALSE) != gfx::kOk)
            return false;
    }
    return true;
}

// Checks the image, builds the header and colour table, creates the section, then fills it. The
// caller receives either a completely filled section, which it must delete, or null.
HBITMAP SectionFromImage(CDrawContext* context, CGfxObject* image, const CPaletteTable* palette,
                         const CGfxRect* wanted, BOOL bottomUp)
{
    ImageFacts facts;
    if (image == nullptr || !ReadFacts(*image, facts))
        return nullptr;
    // The area stays in the image's own coordinates, so its left and top may be other than zero. A
    // wanted rectangle outside the bounds gives an empty area, rejected below.
    const CGfxRect area = wanted ? facts.bounds.Intersect(*wanted) : facts.bounds;
    // An unknown pixel type has 0 bits and is rejected below. There the byte count is multiplied
    // in 64 bits, so a huge image cannot wrap round to a value under the limit.
    const int bits = BitsPerPixelOfPixelType(facts.pixelType);
    // Types 1-5 and 7 have a pixel buffer that matches their DIB form.
    if (area.IsEmpty() || bits == 0 || bits == 32 || DibRowBytes(area.Width(), bits) * 1LL * area.Height() >
                                                         gfx::kMaxPixelBytes)
        return nullptr;
    const int entries = PaletteSizeOfPixelType(facts.pixelType);
    // The colour table must follow the header directly, as in a BITMAPINFO. An 8-bit image takes
    // 40 + 256 * 4 = 1064 bytes.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(entries));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = area.Width();
    // A negative height tells GDI that the first row in memory is the top one. CopyRowsIntoSection
    // gets the same flag, and the two must agree or the picture is upside down.
    header->biHeight = bottomUp ? area.Height() : -area.Height();
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(DibRowBytes(area.Width(), bits) * area.Height());
    FillColourTable(*image, palette, reinterpret_cast<RGBQUAD*>(header + 1), entries);
    void* pixels = nullptr;
    HDC dc = context ? context->GetHDC() : nullptr;
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels,
                                       nullptr, 0);
    // A section whose rows could only be copied in part is deleted rather than returned.
    if (section == nullptr || pixels == nullptr ||
        !CopyRowsIntoSection(*image, area, static_cast<int>(facts.pixelType), static_cast<BYTE*>(pixels), bottomUp)) {
        if (section != nullptr)
            DeleteObject(section);
        return nullptr;
    }
    return section;
}

} // namespace

// A null handle is never marked as owned, whatever the caller says.
CGdiBitmap::CGdiBitmap(HBITMAP bitmap, BOOL owned, const CColor* transparent, const CGfxPoint* point)
    : m_hBitmap(bitmap), m_bOwned(bitmap && owned)
{
    SetTransparency(transparent, point);
}

CGdiBitmap::CGdiBitmap(HINSTANCE module, UINT id, const CColor* transparent, const CGfxPoint* point)
    : m_hBitmap(LoadBitmapA(module, MAKEINTRESOURCEA(id)))
{
    m_bOwned = m_hBitmap != nullptr;
    SetTransparency(transparent, point);
}

CGdiBitmap::CGdiBitmap(const CGfxString& name, const CColor* transparent, const CGfxPoint* point)
    : m_hBitmap(LoadBitmapA(nullptr, name.GetString()))
{
    m_bOwned = m_hBitmap != nullptr;
    SetTransparency(transparent, point);
}

CGdiBitmap::CGdiBitmap(const CGfxPoint& size, UINT planes, UINT bitsPerPixel, const void* bits,
                       const CColor* transparent, const CGfxPoint* point)
    : m_hBitmap(CreateBitmap(size.x, size.y, planes, bitsPerPixel, bits))
{
    m_bOwned = m_hBitmap != nullptr;
    SetTransparency(transparent, point);
}

// The format follows what the context's DC currently holds: a new memory DC still has its
// one-pixel monochrome bitmap, and a bitmap made from it would be monochrome too.
CGdiBitmap::CGdiBitmap(CDrawContext* context, const CGfxPoint& size, const CColor* transparent,
                       const CGfxPoint* point)
    : m_hBitmap(context && context->GetHDC() ? CreateCompatibleBitmap(context->GetHDC(), size.x, size.y) : nullptr)
{
    m_bOwned = m_hBitmap != nullptr;
    SetTransparency(transparent, point);
}

CGdiBitmap::CGdiBitmap(CDrawContext* context, CGfxObject* image, CPaletteTable* palette, const CGfxRect* area,
                       const CColor* transparent, const CGfxPoint* point, BOOL bottomUp)
    : m_hBitmap(SectionFromImage(context, image, palette, area, bottomUp))
{
    m_bOwned = m_hBitmap != nullptr;
    SetTransparency(transparent, point);
}

// A borrowed handle is left alone. An owned one must no longer be selected into a DC, because
// DeleteObject fails on a selected bitmap. The mask is itself a CGdiBitmap and releases its own
// handle.
CGdiBitmap::~CGdiBitmap()
{
    if (m_hBitmap && m_bOwned)
        DeleteObject(m_hBitmap);
    DestroyMask();
    ClearMask();
}

// A null argument leaves that setting as it was, so a sample point can be stored without switching
// transparency on. SetTransparentColor differs: null there switches it off.
void CGdiBitmap::SetTransparency(const CColor* transparent, const CGfxPoint* point)
{
    if (transparent) {
        m_crTransparent = CRGBColor(transparent->GetValue());
        m_bTransparent = TRUE;
    }
    if (point)
        m_ptTransparent = *point;
}

void CGdiBitmap::DestroyMask()
{
    delete m_pMask;
    m_pMask = nullptr;
}

BOOL CGdiBitmap::GetBitmap(BITMAP* out) const
{
    if (!m_hBitmap || !out)
        return FALSE;
    return GetObjectA(m_hBitmap, sizeof(BITMAP), out) > 0;
}

CGfxSize CGdiBitmap::GetSize() const
{
    BITMAP bitmap{};
    if (!GetBitmap(&bitmap))
        return CGfxSize();
    return CGfxSize(bitmap.bmWidth, bitmap.bmHeight);
}

// The sampled result is meaningful only while this bitmap is selected into the given context.
CRGBColor CGdiBitmap::GetTransparentColor(BOOL fromContext, CDrawContext* context) const
{
    if (fromContext && context)
        return context->GetPixel(m_ptTransparent);
    return m_crTransparent;
}

CRGBColor CGdiBitmap::SetTransparentColor(const CColor* color, const CGfxPoint* point)
{
    const CRGBColor previous = m_crTransparent;
    if (color) {
        m_crTransparent = CRGBColor(color->GetValue());
        m_bTransparent = TRUE;
        if (point)
            m_ptTransparent = *point;
    } else {
        // The stored colour and sample point are kept, and a point passed with a null colour is
        // ignored.
        m_bTransparent = FALSE;
    }
    return previous;
}

// Mask bits are 1 for transparent and 0 for opaque. The opaque rectangle is a quick rejection and
// must match the bits, which is why PrepareTransparency builds both in one pass. Without bits,
// every pixel inside counts as opaque, even if a key colour is set.
BOOL CGdiBitmap::IsOpaqueAt(const CGfxPoint& point) const
{
    const CGfxSize size = m_pMaskBits ? CGfxSize(m_pMaskBits->GetWidth(), m_pMaskBits->GetHeight()) : GetSize();
    if (point.x < 0 || point.y < 0 || point.x >= size.cx || point.y >= size.cy)
        return FALSE;
    if (!m_pMaskBits)
        return TRUE;
    if (!m_rcOpaque.Contains(point))
        return FALSE;
    return m_pMaskBits->GetPixel(point.x, point.y) ? FALSE : TRUE;
}

// The monochrome mask bitmap stays; DestroyMask is what releases that.
void CGdiBitmap::ClearMask()
{
    delete m_pMaskBits;
    m_pMaskBits = nullptr;
    m_bTransparent = FALSE;
}

CGdiBitmap* CGdiBitmap::CreateTiled(CDrawContext* context, const CGfxSize& size)
{
    if (!m_hBitmap || !context || size.cx <= 0 || size.cy <= 0)
        return nullptr;
    CDrawContext memory(context);
    if (!memory.GetHDC())
        return nullptr;
    // The tile is measured in the context's logical units, the units of the requested size.
    const CGfxSize tile = context->DeviceToLogical(GetSize());
    if (tile.cx <= 0 || tile.cy <= 0)
        return nullptr;
    // On success the caller owns this bitmap; each failure path below deletes it.
    auto* tiled = new CGdiBitmap(context, CGfxPoint(size.cx, size.cy));
    if (!tiled->IsValid()) {
        delete tiled;
        return nullptr;
    }
    if (m_bTransparent)
        tiled->SetTransparentColor(&m_crTransparent, nullptr);
    // The inner scope ends the selection before a failed bitmap is deleted, since GDI would not
    // delete it while selected.
    BOOL ok;
    {
        BitmapSelection selection(memory.GetHDC(), tiled->GetHandle());
        ok = selection.Ok();
        if (ok && (tile.cx < size.cx || tile.cy < size.cy)) {
            // Rounds up so that a partial tile still covers the edge. For a width of 100 and tiles
            // of 30, (100 + 29) / 30 = 4 columns start at 0, 30, 60 and 90, and the last cell is
            // cut to 90..99.
            const LONG rows = (size.cy + tile.cy - 1) / tile.cy;
            const LONG columns = (size.cx + tile.cx - 1) / tile.cx;
            for (LONG row = 0; ok && row < rows; ++row) {
                for (LONG column = 0; ok && column < columns; ++column) {
                    const LONG x = column * tile.cx, y = row * tile.cy;
                    const CGfxRect cell(x, y, std::min(x + tile.cx - 1, size.cx - 1), std::min(y + tile.cy - 1, size.cy - 1));
                    ok = memory.DrawBitmap(this, cell, CGfxPoint(), SRCCOPY);
                }
            }
        } else if (ok) {
            // One tile covers the whole area, so a single copy is enough and GDI clips what lies
            // beyond the bitmap.
            ok = memory.DrawBitmap(this, CGfxRect(0, 0, tile.cx - 1, tile.cy - 1), CGfxPoint(), SRCCOPY);
        }
    }
    if (!ok) {
        delete tiled;
        return nullptr;
    }
    return tiled;
}

// Uses three DCs because the bitmap, its mask and the inverse mask must be selected at the same
// time. This bitmap must not be selected elsewhere meanwhile, or its selection fails and the
// result is null. The caller owns the mask.
CGdiBitmap* CGdiBitmap::CreateMask(CDrawContext* context)
{
    if (!m_bTransparent || !m_hBitmap)
        return nullptr;
    const CGfxSize size = GetSize();
    if (size.cx <= 0 || size.cy <= 0)
        return nullptr;
    CDrawContext bitmapDc(context), maskDc(context), inverseDc(context);
    if (!bitmapDc.GetHDC() || !maskDc.GetHDC() || !inverseDc.GetHDC())
        return nullptr;
    auto* mask = new CGdiBitmap(CGfxPoint(size.cx, size.cy), 1, 1, nullptr);
    CGdiBitmap inverse(CGfxPoint(size.cx, size.cy), 1, 1, nullptr);
    BOOL ok = mask->IsValid() && inverse.IsValid();
    if (ok) {
        BitmapSelection selectBitmap(bitmapDc.GetHDC(), m_hBitmap);
        BitmapSelection selectMask(maskDc.GetHDC(), mask->GetHandle());
        BitmapSelection selectInverse(inverseDc.GetHDC(), inverse.GetHandle());
        const CGfxRect area(0, 0, size.cx - 1, size.cy - 1);
        ok = selectBitmap.Ok() && selectMask.Ok() && selectInverse.Ok();
        if (ok) {
            // The key is the pixel actually found at the sample point, not the stored transparent
            // colour.
            const CRGBColor key = bitmapDc.GetPixel(m_ptTransparent);
            const CRGBColor previous = bitmapDc.SetBkColor(key);
            // Copying colour to monochrome sets a pixel to 1 where it equals the source DC's
            // background colour and to 0 elsewhere, which is why the key was made the background.
            ok = maskDc.BitBlt(area, &bitmapDc, CGfxPoint(), SRCCOPY);
            // This must come before the AND below. There the monochrome inverse is expanded with
            // this DC's colours, 1 becoming its background colour; with the key still set, opaque
            // pixels would be ANDed with the key instead of white.
            bitmapDc.SetBkColor(previous);
            // The inverse is 0 at key pixels, so ANDing it in turns them black and leaves the
            // others unchanged. Black there lets a later blit combine the picture with a
            // background.
            ok = ok && inverseDc.BitBlt(area, &maskDc, CGfxPoint(), NOTSRCCOPY) &&
                 bitmapDc.BitBlt(area, &inverseDc, CGfxPoint(), SRCAND);
        }
    }
    if (!ok) {
        delete mask;
        return nullptr;
    }
    return mask;
}

// The new mask is made before the earlier one is dropped, so a failure in CreateMask keeps the
// earlier mask, bits and rectangle.
BOOL CGdiBitmap::PrepareTransparency(CDrawContext* context)
{
    CGdiBitmap* mask = CreateMask(context);
    if (!mask)
        return FALSE;
    DestroyMask();
    m_pMask = mask;
    // This also switches transparency off. It is switched on again only once the bits and the
    // selection are ready, so a failure between leaves the bitmap without transparency.
    ClearMask();
    const CGfxSize size = GetSize();
    m_pMaskBits = CPackedRows1::Create(size.cx, size.cy).release();
    CDrawContext maskDc(context);
    BitmapSelection selection(maskDc.GetHDC(), mask->GetHandle());
    if (!m_pMaskBits || !selection.Ok()) {
        delete m_pMaskBits;
        m_pMaskBits = nullptr;
        DestroyMask();
        return FALSE;
    }
    m_bTransparent = TRUE;
    // Starts inside out so that the first opaque pixel sets all four sides. In a 10 x 8 bitmap it
    // begins as 9, 7, 0, 0; a lone opaque pixel at (3, 2) makes it 3, 2, 3, 2. With no opaque
    // pixel it stays inside out, and loops over it do nothing unless the bitmap is a single pixel.
    m_rcOpaque = CGfxRect(size.cx - 1, size.cy - 1, 0, 0);
    for (LONG y = 0; y < size.cy; ++y) {
        for (LONG x = 0; x < size.cx; ++x) {
            // Black in the mask means opaque. A pixel that GDI cannot read comes back as all ones
            // and so counts as transparent.
            const bool opaque = (::GetPixel(maskDc.GetHDC(), x, y) & 0x00FFFFFF) == 0;
            m_pMaskBits->SetPixel(x, y, opaque ? 0 : 1);
            if (!opaque)
                continue;
            m_rcOpaque.left = std::min(m_rcOpaque.left, x);
            m_rcOpaque.top = std::min(m_rcOpaque.top, y);
            m_rcOpaque.right = std::max(m_rcOpaque.right, x);
            m_rcOpaque.bottom = std::max(m_rcOpaque.bottom, y);
        }
    }
    return TRUE;
}

// Works out the shadow colour, blurs a picture of it if asked, then copies shadow pixels into this
// bitmap at the offset. The bitmap must not be selected into another DC.
BOOL CGdiBitmap::DrawDropShadow(CDrawContext* context, const CColor& color, int percent, int dx, int dy,
                                double sigma)
{
    BITMAP bitmap{};
    if (!GetBitmap(&bitmap))
        return FALSE;
    // A shadow with no offset would lie entirely beneath the opaque pixels, so there is nothing to
    // paint.
    if (dx == 0 && dy == 0)
        return TRUE;
    const double share = percent * 0.01;
    const CRGBColor given(color.GetValue());
    // The percentage blends the given colour with the stored transparent one, not the sampled
    // pixel. At 50 percent a channel of 0 over 200 becomes 100.
    const CRGBColor shadow(Mix(given.m_r, m_crTransparent.m_r, share), Mix(given.m_g, m_crTransparent.m_g, share),
                           Mix(given.m_b, m_crTransparent.m_b, share));
    // The blur comes before any pixel is written, so its failure leaves the bitmap as it was.
    std::unique_ptr<CGdiBitmap> blurred;
    if (sigma > 1.0) {
        blurred = BlurredShadow(context, shadow, bitmap.bmWidth, bitmap.bmHeight, sigma);
        if (!blurred)
            return FALSE;
    }
    CDrawContext memory(context);
    BitmapSelection selection(memory.GetHDC(), m_hBitmap);
    if (!selection.Ok())
        return FALSE;
    CDrawContext second(context);
    // Without a blur the null handle makes this selection do nothing, so its Ok() is checked only
    // when there is a blurred picture.
    BitmapSelection blurredSelection(second.GetHDC(), blurred ? blurred->m_hBitmap : nullptr);
    if (blurred && !blurredSelection.Ok())
        return FALSE;
    for (LONG y = m_rcOpaque.top; y <= m_rcOpaque.bottom; ++y) {
        for (LONG x = m_rcOpaque.left; x <= m_rcOpaque.right; ++x) {
            const CGfxPoint target(x + dx, y + dy);
            // The mask bits do not change during the loop, so painted shadow never casts a shadow
            // of its own. Each target has one source pixel, so the order of the scan does not
            // matter. Targets outside the bitmap also count as not opaque; GDI clips those writes.
            if (!IsOpaqueAt(CGfxPoint(x, y)) || IsOpaqueAt(target))
                continue;
            // The blurred picture has no offset, so it is read at the source position. With an
            // offset of (2, 3), the colour at (4, 4) is painted at (6, 7).
            const COLORREF paint = blurred ? ::GetPixel(second.GetHDC(), x, y) : shadow.GetValue();
            SetPixelV(memory.GetHDC(), target.x, target.y, paint);
        }
    }
    return TRUE;
}

std::unique_ptr<CGdiBitmap> CGdiBitmap::BlurredShadow(CDrawContext* context, const CRGBColor& shadow, LONG width,
                                                      LONG height, double sigma) const
{
    if (width <= 0 || height <= 0 || DibRowBytes(width, 24) * 1LL * height > gfx::kMaxPixelBytes)
        return nullptr;
    std::vector<BYTE> block = Block24(width, height);
    const LONG stride = DibRowBytes(width, 24);
    BYTE* rows = block.data() + sizeof(BITMAPINFOHEADER);
    for (LONG y = 0; y < height; ++y) {
        // The block is bottom-up, so the top row goes last. Stepping by the padded stride rather
        // than width * 3 keeps each row aligned.
        BYTE* pixel = rows + static_cast<size_t>(height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x, pixel += 3) {
            // Pixels that are not opaque get the transparent colour, so the blur fades the
            // shadow's edge towards it.
            const CRGBColor& c = IsOpaqueAt(CGfxPoint(x, y)) ? shadow : m_crTransparent;
            pixel[0] = c.m_b;
            pixel[1] = c.m_g;
            pixel[2] = c.m_r;
        }
    }
    CPropertyList list;
    CTaggedValue sigmaValue;
    // The properties are defined before values are set on them, and the chain stops at the first
    // failure.
    if (DefineFilterProperties(list) != gfx::kOk || CGaussianBlurFilter::DefineProperties(list) != gfx::kOk ||
        !sigmaValue.SetDouble(sigma) ||
        list.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, width - 1, height - 1))) != gfx::kOk ||
        list.SetProperty(filter::kMode, CTaggedValue(LONG{filter::kBoth})) != gfx::kOk ||
        list.SetProperty(filter::kSigma, sigmaValue) != gfx::kOk)
        return nullptr;
    CFilterSettings settings(list, nullptr, 0);
    CGaussianBlurFilter blur;
    std::unique_ptr<CImageBase> result = FilterBlock(block, blur, settings);
    if (!result)
        return nullptr;
    // The section has its own pixels, so the filter's result and the block can both go when this
    // returns.
    auto section = std::make_unique<CGdiBitmap>(context, result.get(), nullptr, nullptr, nullptr, nullptr, TRUE);
    return section->IsValid() ? std::move(section) : nullptr;
}

BOOL CGdiBitmap::RenderFiltered(CDrawContext* context, const CGfxRect& destination, CImageFilter* filter,
                                CFilterSettings* settings)
{
    BITMAP bitmap{};
    if (!context || !context->GetHDC() || !filter || !settings || !GetBitmap(&bitmap) || bitmap.bmWidth <= 0 ||
        bitmap.bmHeight <= 0 || DibRowBytes(bitmap.bmWidth, 24) * 1LL * bitmap.bmHeight > gfx::kMaxPixelBytes)
        return FALSE;
    std::vector<BYTE> block = Block24(bitmap.bmWidth, bitmap.bmHeight);
    CDrawContext memory(context);
    // The 24-bit header makes GDI convert from whatever format the bitmap has. The bitmap must not
    // be selected into a DC during this call, and fewer rows than asked for counts as failure.
    if (GetDIBits(memory.GetHDC(), m_hBitmap, 0, static_cast<UINT>(bitmap.bmHeight),
                  block.data() + sizeof(BITMAPINFOHEADER), reinterpret_cast<BITMAPINFO*>(block.data()),
                  DIB_RGB_COLORS) != bitmap.bmHeight)
        return FALSE;
    std::unique_ptr<CImageBase> result = FilterBlock(block, *filter, *settings);
    if (!result)
        return FALSE;
    CGdiBitmap section(context, result.get());
    BitmapSelection selection(memory.GetHDC(), section.m_hBitmap);
    if (!selection.Ok())
        return FALSE;
    // The smaller size is used on each axis, so the picture is cropped and never stretched: a
    // 100-wide bitmap in a 60-wide destination shows its left 60 columns.
    const LONG width = std::min(destination.Width(), bitmap.bmWidth);
    const LONG height = std::min(destination.Height(), bitmap.bmHeight);
    return BitBlt(context->GetHDC(), destination.left, destination.top, width, height, memory.GetHDC(), 0, 0, SRCCOPY);
}

// Zero means an unknown type, which SectionFromImage relies on to reject it.
int BitsPerPixelOfPixelType(int pixelType)
{
    switch (pixelType) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 4;
    case 3:
    case 5:
        return 8;
    case 7:
        return 24;
    case 8:
        return 32;
    default:
        return 0;
    }
}

// The full table for the bit depth, 2 to the power of the bits; 0 means that pixels carry their
// colour directly.
int PaletteSizeOfPixelType(int pixelType)
{
    switch (pixelType) {
    case 1:
        return 2;
    case 2:
    case 4:
        return 16;
    case 3:
    case 5:
        return 256;
    default:
        return 0;
    }
}

// Types with a colour table have one sample, the index. CopyRowsIntoSection sizes its row from
// this at one byte a sample.
int SamplesOfPixelType(int pixelType)
{
    switch (pixelType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return 1;
    case 7:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}

// Not a full inverse of BitsPerPixelOfPixelType, since types share depths: type 4 has 4 bits,
// which map back to 2, and type 5 has 8 bits, which map back to 3.
int PixelTypeOfBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 24:
        return 7;
    case 32:
        return 8;
    default:
        return 0;
    }
}
