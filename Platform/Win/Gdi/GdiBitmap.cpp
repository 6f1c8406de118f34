// Bitmaps: device bitmaps (1-bit and 32-bit), DIB sections with their own
// bits, the DIB row conversions, and the DIB transfer calls.

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "Platform/Win/Gdi/Private/GdiInternal.h"

namespace win::gdi {

namespace {

// A colour mask as the span from its lowest to its highest set bit: a
// masked value shifted down by `shift` is always below 1 << bits, whatever
// the mask's shape (a mask with gaps reads its gaps as zero bits).
struct Channel {
    // A zero mask leaves shift and bits at 0, and Expand and Pack both take bits == 0 to mean that
    // the channel contributes nothing.
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;
};

// Counts the zero bits on either side of the mask. For 0x07E0 there are 5 below and 21 above,
// which gives shift 5 and bits 32 - 21 - 5 = 6.
Channel ChannelOf(DWORD mask)
{
    Channel c{mask, 0, 0};
    // Both counts are 32 for a zero mask, so the subtraction below would give bits = -32, which
    // the zero tests in Expand and Pack would let through.
    if (!mask)
        return c;
    c.shift = std::countr_zero(mask);
    c.bits = 32 - std::countl_zero(mask) - c.shift;
    return c;
}

// Extracts one channel from a raw pixel and scales it to 0..255. Bits of the value outside the
// mask are dropped first, so callers can pass the whole pixel.
DWORD Expand(DWORD value, const Channel& c)
{
    if (!c.bits)
        return 0;
    DWORD v = (value & c.mask) >> c.shift;
    // The value is below 1 << bits, so keeping its top eight bits is enough to stay within a byte;
    // a 10-bit 1023 becomes 255.
    if (c.bits >= 8)
        return v >> (c.bits - 8);
    // Repeats the bits so that full scale stays full scale (31 -> 255).
    DWORD out = 0;
    // Copies of the value are appended until at least eight bits are filled, then the surplus is
    // shifted off. A 5-bit 16 gives (16 << 5) | 16 = 528 over 10 bits, and 528 >> 2 = 132. A 3-bit
    // channel takes three copies, 9 bits, and loses one.
    for (int have = 0; have < 8; have += c.bits)
        out = (out << c.bits) | v;
    int total = ((8 + c.bits - 1) / c.bits) * c.bits;
    return (out >> (total - 8)) & 0xFF;
}

// The counterpart of Expand: places a 0..255 value under the mask. Narrow channels drop the low
// bits without rounding, so a value that Expand widened comes back unchanged: 132 >> 3 is 16 again
// for five bits.
DWORD Pack(DWORD byte, const Channel& c)
{
    if (!c.bits)
        return 0;
    DWORD v = c.bits >= 8 ? byte << (c.bits - 8) : byte >> (8 - c.bits);
    // The final mask clears bits that land in the gaps of a mask that isn't contiguous, so they
    // can't spill into another channel.
    return (v << c.shift) & c.mask;
}

// Nearest table entry by squared RGB distance, the first of equals.
class NearestIndex {
public:
    // Only a reference to the table is kept, so the table must outlive this object and stay
    // unchanged while the cached answer is in use.
    explicit NearestIndex(const std::vector<DWORD>& colors) : m_colors(colors) {}
    // Remembers the last pixel and its index, so a run of one colour searches the table once. An
    // empty table yields index 0. Pixels are expected with a clear top byte.
    DWORD operator()(DWORD pixel)
    {
        if (pixel == m_lastPixel)
            return m_lastIndex;
        DWORD best = 0;
        LONG bestDistance = std::numeric_limits<LONG>::max();
        for (size_t i = 0; i < m_colors.size(); ++i) {
            LONG dr = static_cast<LONG>((pixel >> 16) & 0xFF) - static_cast<LONG>((m_colors[i] >> 16) & 0xFF);
            LONG dg = static_cast<LONG>((pixel >> 8) & 0xFF) - static_cast<LONG>((m_colors[i] >> 8) & 0xFF);
            LONG db = static_cast<LONG>(pixel & 0xFF) - static_cast<LONG>(m_colors[i] & 0xFF);
            // The largest possible distance is 3 * 255 * 255 = 195075, well inside a LONG and
            // below the starting maximum, so a table with entries always supplies a match.
            LONG distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index when a colour occurs twice; an exact
            // match ends the search at once.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<DWORD>(i);
                if (!distance)
                    break;
            }
        }
        m_lastPixel = pixel;
        m_lastIndex = best;
        return best;
    }

private:
    const std::vector<DWORD>& m_colors;
    // A value no masked 24-bit pixel can equal, so the first lookup can't hit the cache by
    // accident.
    DWORD m_lastPixel = 0xFFFFFFFF;
    DWORD m_lastIndex = 0;
};

// Surface pixels are 0x00RRGGBB. The quad's reserved byte is left out, so that equal colours
// compare equal as whole words.
DWORD PixelFromQuad(const RGBQUAD& q)
{
    return (static_cast<DWORD>(q.rgbRed) << 16) | (static_cast<DWORD>(q.rgbGreen) << 8) | q.rgbBlue;
}

RGBQUAD QuadFromPixel(DWORD p)
{
    return RGBQUAD{static_cast<BYTE>(p & 0xFF), static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>((p >> 16) & 0xFF),
                   0};
}

// True when the 32-bit layout matches the surface's own, which lets ReadRow and WriteRow copy
// whole rows instead of converting each channel.
bool IsDefaultMasks(const DibFormat& f)
{
    return f.masks[0] == 0x00FF0000 && f.masks[1] == 0x0000FF00 && f.masks[2] == 0x000000FF;
}

// Sets the last error itself on a bad handle, so a caller such as GetBitmapBits can simply return
// 0. The shared pointer keeps the bitmap alive while the caller works on it.
std::shared_ptr<Bitmap> FindBitmap(HBITMAP bitmap)
{
    auto found = LookupAs<Bitmap>(bitmap);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

// The layout of a device bitmap's bits as GetBitmapBits hands them out:
// rows top-down, padded to 16 bits.
size_t DeviceStride(const Bitmap& b)
{
    // Depends on m_mono alone, not on m_bitsPixel. A mono row 17 pixels wide takes (17 + 15) / 16
    // = 2 words, or 4 bytes; other bitmaps take 4 bytes per pixel.
    return b.m_mono ? ((static_cast<size_t>(b.m_width) + 15) / 16) * 2 : static_cast<size_t>(b.m_width) * 4;
}

HBITMAP InsertBitmap(std::shared_ptr<Bitmap> bitmap)
{
    return static_cast<HBITMAP>(InsertObject(std::move(bitmap)));
}

// Fills a bitmap from DIB rows [start, start+lines) of `format`.
void CopyRowsIn(Bitmap& target, const DibFormat& format, const BYTE* bits, UINT start, UINT lines)
{
    // ReadRow decodes the full DIB width, so the scratch row has that size even when the target is
    // narrower; only the common width is copied out below.
    std::vector<DWORD> row(static_cast<size_t>(format.width));
    LONG width = std::min(format.width, target.m_width);
    for (UINT i = 0; i < lines; ++i) {
        // Scan line `start + i` counts from the bottom of a bottom-up DIB.
        LONG fromTop = format.topDown ? static_cast<LONG>(start + i) : format.height - 1 - static_cast<LONG>(start + i);
        // Rows line up at the top edge, so what a taller DIB has below the target's last row is
        // skipped, and a smaller DIB leaves the rest of the target as it was.
        if (fromTop < 0 || fromTop >= format.height || fromTop >= target.m_height)
            continue;
        // The input begins with scan line `start`, so the offset counts from i alone. With a
        // bottom-up DIB of height 10 and start 2, the first row in memory goes to surface row 10 -
        // 1 - 2 = 7.
        size_t offset = format.Stride() * i;
        format.ReadRow(bits + offset, row.data());
        DWORD* out = target.m_surface->Row(fromTop);
        // A mono target keeps only pure white as white; every other colour turns black. DcPixel
        // uses a brightness threshold instead, so the two can disagree on a light grey.
        if (target.m_mono) {
            for (LONG x = 0; x < width; ++x)
                out[x] = (row[static_cast<size_t>(x)] & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0;
        } else {
            std::copy(row.begin(), row.begin() + width, out);
        }
    }
}

// Zero is refused here; functions that accept an empty size deal with it before they create
// anything.
bool ValidSize(LONG width, LONG height)
{
    return width > 0 && height > 0 && width <= Surface::kMaxSide && height <= Surface::kMaxSide;
}

} // namespace

// Decodes one row into `width` surface pixels of the form 0x00RRGGBB. `row` is the start of the
// encoded row and `out` needs room for the full width. Bit counts outside the listed cases are
// taken as 32, since the parser and GetDIBits admit no others.
void DibFormat::ReadRow(const BYTE* row, DWORD* out) const
{
    const LONG w = width;
    switch (bitCount) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / bitCount;
        const DWORD mask = (1u << bitCount) - 1;
        const size_t count = colors.size();
        for (LONG x = 0; x < w; ++x) {
            BYTE b = row[x / perByte];
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 has shift 4 and x = 1
            // has shift 0; at 1 bit, x = 0 has shift 7.
            int shift = 8 - bitCount * (1 + x % perByte);
            DWORD index = (b >> shift) & mask;
            // A table can be shorter than the bit depth allows when biClrUsed says so; indexes
            // past its end read as black.
            out[x] = index < count ? colors[index] : 0;
        }
        break;
    }
    case 16: {
        Channel r = ChannelOf(masks[0]), g = ChannelOf(masks[1]), b = ChannelOf(masks[2]);
        // The lookup arrays further down hold 256 entries, so a mask spanning more than eight bits
        // must take this per-pixel route.
        if (r.bits > 8 || g.bits > 8 || b.bits > 8) {
            for (LONG x = 0; x < w; ++x) {
                DWORD v = static_cast<DWORD>(row[2 * x]) | (static_cast<DWORD>(row[2 * x + 1]) << 8);
                out[x] = (Expand(v, r) << 16) | (Expand(v, g) << 8) | Expand(v, b);
            }
            break;
        }
        // Each channel's few values, expanded once for the row: a player
        // draws its 16-bit pictures a whole row at a time.
        DWORD red[256], green[256], blue[256];
        // The loops fill exactly the indexes that a masked and shifted pixel can reach: 32, 64 and
        // 32 entries for 565. Each result is stored already moved to its place in the surface
        // pixel, so the three can be joined with OR.
        for (DWORD v = 0; v < (1u << r.bits); ++v)
            red[v] = Expand(v << r.shift, r) << 16;
        for (DWORD v = 0; v < (1u << g.bits); ++v)
            green[v] = Expand(v << g.shift, g) << 8;
        for (DWORD v = 0; v < (1u << b.bits); ++v)
            blue[v] = Expand(v << b.shift, b);
        for (LONG x = 0; x < w; ++x) {
            DWORD v = static_cast<DWORD>(row[2 * x]) | (static_cast<DWORD>(row[2 * x + 1]) << 8);
            out[x] = red[(v & r.mask) >> r.shift] | green[(v & g.mask) >> g.shift] | blue[(v & b.mask) >> b.shift];
        }
        break;
    }
    case 24: {
        // Blue, green and red, then the next pixel's blue: four bytes read
        // as one little-endian word hold the pixel in its low three. The
        // last pixel is read byte by byte, as the row may end with it.
        LONG x = 0;
        for (; x + 1 < w; ++x) {
            DWORD v;
            std::memcpy(&v, row + 3 * x, 4);
            out[x] = v & 0x00FFFFFF;
        }
        for (; x < w; ++x)
            out[x] = (static_cast<DWORD>(row[3 * x + 2]) << 16) | (static_cast<DWORD>(row[3 * x + 1]) << 8) |
                     row[3 * x];
        break;
    }
    default: {
        if (IsDefaultMasks(*this)) {
            std::memcpy(out, row, static_cast<size_t>(w) * 4);
            // The fourth byte may hold anything in the DIB. It is cleared because ExportRows
            // compares surface pixels as whole words.
            for (LONG x = 0; x < w; ++x)
                out[x] &= 0x00FFFFFF;
            break;
        }
        Channel r = ChannelOf(masks[0]), g = ChannelOf(masks[1]), b = ChannelOf(masks[2]);
        for (LONG x = 0; x < w; ++x) {
            DWORD v;
            // Copying through memcpy avoids a misaligned read, as the caller's bits may start at
            // any address.
            std::memcpy(&v, row + 4 * x, 4);
            out[x] = (Expand(v, r) << 16) | (Expand(v, g) << 8) | Expand(v, b);
        }
        break;
    }
    }
}

// Encodes one row of surface pixels. Only the bytes that hold pixels are written; padding up to
// the stride keeps what it had, in a caller's buffer as well as in a DIB section.
void DibFormat::WriteRow(const DWORD* in, BYTE* row) const
{
    const LONG w = width;
    switch (bitCount) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / bitCount;
        NearestIndex nearest(colors);
        // The pixels are ORed in below, so their bytes must start at zero. Three 4-bit pixels
        // clear (12 + 7) / 8 = 2 bytes.
        std::memset(row, 0, (static_cast<size_t>(w) * bitCount + 7) / 8);
        for (LONG x = 0; x < w; ++x) {
            // The top byte is masked off so that it can't match the starting cache value in
            // NearestIndex. Without a table every pixel gets index 0.
            DWORD index = colors.empty() ? 0 : nearest(in[x] & 0xFFFFFF);
            int shift = 8 - bitCount * (1 + x % perByte);
            row[x / perByte] |= static_cast<BYTE>(index << shift);
        }
        break;
    }
    case 16: {
        Channel r = ChannelOf(masks[0]), g = ChannelOf(masks[1]), b = ChannelOf(masks[2]);
        for (LONG x = 0; x < w; ++x) {
            DWORD p = in[x];
            DWORD v = Pack((p >> 16) & 0xFF, r) | Pack((p >> 8) & 0xFF, g) | Pack(p & 0xFF, b);
            // The low byte goes first, the order in which ReadRow joins the two again.
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
        }
        break;
    }
    case 24:
        for (LONG x = 0; x < w; ++x) {
            row[3 * x] = static_cast<BYTE>(in[x]);
            row[3 * x + 1] = static_cast<BYTE>(in[x] >> 8);
            row[3 * x + 2] = static_cast<BYTE>(in[x] >> 16);
        }
        break;
    default: {
        if (IsDefaultMasks(*this)) {
            std::memcpy(row, in, static_cast<size_t>(w) * 4);
            break;
        }
        Channel r = ChannelOf(masks[0]), g = ChannelOf(masks[1]), b = ChannelOf(masks[2]);
        for (LONG x = 0; x < w; ++x) {
            DWORD p = in[x];
            DWORD v = Pack((p >> 16) & 0xFF, r) | Pack((p >> 8) & 0xFF, g) | Pack(p & 0xFF, b);
            std::memcpy(row + 4 * x, &v, 4);
        }
        break;
    }
    }
}

// Checks a DIB header and turns it into a DibFormat. `available` is the number of bytes that may
// be read from `info`, and it bounds the header, the masks and the colour table. The result is
// built in a local and moved out at the end, so *format is untouched on failure.
bool ParseDibFormat(const BITMAPINFO* info, UINT usage, HPALETTE palette, DibFormat* format, size_t available)
{
    if (!info || !format || usage > DIB_PAL_COLORS || available < sizeof(DWORD))
        return false;
    const DWORD size = info->bmiHeader.biSize;
    if (size > available)
        return false;
    DibFormat f;
    DWORD compression = BI_RGB;
    DWORD used = 0;
    // Byte offset of the colour table: right after the header, unless masks stored behind a
    // 40-byte header push it further.
    size_t tableAt = size;
    // The core header has unsigned 16-bit sizes, so it can't express the negative height that
    // marks a top-down DIB. Its colour table uses three-byte entries.
    if (size == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(info);
        f.width = core->bcWidth;
        f.height = core->bcHeight;
        f.bitCount = core->bcBitCount;
        if (core->bcPlanes != 1)
            return false;
    } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 124) {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // The smallest LONG has no positive counterpart, so it is refused before the height is
        // negated below.
        if (h.biPlanes != 1 || h.biHeight == std::numeric_limits<LONG>::min())
            return false;
        f.width = h.biWidth;
        f.topDown = h.biHeight < 0;
        f.height = f.topDown ? -h.biHeight : h.biHeight;
        f.bitCount = h.biBitCount;
        compression = h.biCompression;
        used = h.biClrUsed;
    } else {
        return false;
    }
    // The size is checked before anything is computed from it, so the stride and image size work
    // on bounded values.
    if (!ValidSize(f.width, f.height))
        return false;
    const BYTE* base = reinterpret_cast<const BYTE*>(info);
    switch (f.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (compression != BI_RGB)
            return false;
        break;
    case 16:
        // The 555 layout is the default for 16 bits; the fallthrough lets a BI_BITFIELDS header
        // replace it with masks of its own.
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
        [[fallthrough]];
    case 32:
        if (compression == BI_BITFIELDS) {
            // A 40-byte header is followed by the masks; the later headers hold them.
            const size_t masksAt = size == sizeof(BITMAPINFOHEADER) ? tableAt : 40;
            if (masksAt + sizeof f.masks > available)
                return false;
            std::memcpy(f.masks, base + masksAt, sizeof f.masks);
            if (size == sizeof(BITMAPINFOHEADER))
                tableAt += sizeof f.masks;
            // A colour channel without bits is refused, so masks taken from a header always give
            // each channel at least one bit.
            if (!f.masks[0] || !f.masks[1] || !f.masks[2])
                return false;
        } else if (compression != BI_RGB) {
            return false;
        }
        break;
    default:
        return false;
    }
    if (f.bitCount <= 8) {
        DWORD full = 1u << f.bitCount;
        // Zero means a full table, and a larger count is cut to the full one. At 8 bits, 16 used
        // gives 16 entries, while 0 or 300 gives 256.
        DWORD count = used && used < full ? used : full;
        // Entries are 16-bit palette indexes, blue-green-red triples after a core header, or
        // four-byte quads.
        const size_t entrySize = usage == DIB_PAL_COLORS ? 2 : size == sizeof(BITMAPCOREHEADER) ? 3 : 4;
        // The offset is compared first so that the subtraction can't wrap below zero; subtracting
        // also avoids adding the table size to an `available` that may be very large.
        if (tableAt > available || count * entrySize > available - tableAt)
            return false;
        const BYTE* table = base + tableAt;
        // Entries start black and stay so when there is no palette or a palette index lies outside
        // it.
        f.colors.resize(count, 0);
        auto pal = usage == DIB_PAL_COLORS ? LookupAs<Palette>(palette) : nullptr;
        for (DWORD i = 0; i < count; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                // The table can begin at any byte address, so indexes and quads are copied out
                // instead of being read through a cast pointer.
                std::memcpy(&index, table + 2 * i, 2);
                if (pal && index < pal->m_entries.size()) {
                    const PALETTEENTRY& e = pal->m_entries[index];
                    f.colors[i] = (static_cast<DWORD>(e.peRed) << 16) | (static_cast<DWORD>(e.peGreen) << 8) | e.peBlue;
                }
            } else if (size == sizeof(BITMAPCOREHEADER)) {
                f.colors[i] = (static_cast<DWORD>(table[3 * i + 2]) << 16) |
                              (static_cast<DWORD>(table[3 * i + 1]) << 8) | table[3 * i];
            } else {
                RGBQUAD q;
                std::memcpy(&q, table + 4 * i, 4);
                f.colors[i] = PixelFromQuad(q);
            }
        }
    }
    *format = std::move(f);
    return true;
}

// A null buffer asks for the size needed; otherwise the return value is the number of bytes
// written. A device bitmap is described by a BITMAP, a DIB section by a DIBSECTION.
int Bitmap::Describe(int size, void* buffer) const
{
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = m_width;
    bm.bmHeight = m_height;
    // A DIB section reports the stride of its own bits, a device bitmap the row size that
    // GetBitmapBits uses.
    bm.bmWidthBytes = static_cast<LONG>(m_dib ? m_format.Stride() : DeviceStride(*this));
    bm.bmPlanes = 1;
    bm.bmBitsPixel = m_bitsPixel;
    bm.bmBits = m_dib ? const_cast<BYTE*>(m_bits.data()) : nullptr;
    // A DIB section also answers with the plain BITMAP when the buffer is too small for a
    // DIBSECTION, so callers that know only the shorter structure still get the size and the bits
    // pointer.
    if (!m_dib || (buffer && size < static_cast<int>(sizeof(DIBSECTION)))) {
        if (!buffer)
            return static_cast<int>(sizeof(BITMAP));
        // A short buffer (the 24-byte 32-bit layout) gets what fits.
        int count = std::min(size, static_cast<int>(sizeof(BITMAP)));
        if (count <= 0)
            return 0;
        std::memcpy(buffer, &bm, static_cast<size_t>(count));
        return count;
    }
    if (!buffer)
        return static_cast<int>(sizeof(DIBSECTION));
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = m_width;
    // The sign carries the row order, so the header can be passed on to describe the same bits.
    ds.dsBmih.biHeight = m_format.topDown ? -m_height : m_height;
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = m_bitsPixel;
    // A 16-bit section is always reported with its masks, even for 555; a 32-bit one only when its
    // masks differ from the surface's layout.
    ds.dsBmih.biCompression = m_bitsPixel == 16 || m_bitsPixel == 32 ? BI_BITFIELDS : BI_RGB;
    if (m_bitsPixel == 32 && IsDefaultMasks(m_format))
        ds.dsBmih.biCompression = BI_RGB;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(m_format.ImageSize());
    ds.dsBmih.biClrUsed = static_cast<DWORD>(m_format.colors.size());
    if (m_bitsPixel == 16 || m_bitsPixel == 32)
        std::copy(std::begin(m_format.masks), std::end(m_format.masks), ds.dsBitfields);
    std::memcpy(buffer, &ds, sizeof ds);
    return static_cast<int>(sizeof(DIBSECTION));
}

// Decodes rows [top, bottom) of a DIB section's own bits into the surface, because the program can
// write those bits directly at any time. The caller holds the surface's mutex. `before`, if given,
// receives a copy of the rows, starting with the clamped top row.
void Bitmap::ImportRows(LONG top, LONG bottom, std::vector<DWORD>* before)
{
    // A device bitmap has only its surface, so nothing is decoded and `before` stays as it was.
    // ExportRows returns at the same test and never looks at it.
    if (!m_dib)
        return;
    top = std::max<LONG>(top, 0);
    bottom = std::min(bottom, m_height);
    if (before)
        before->clear();
    for (LONG y = top; y < bottom; ++y) {
        DWORD* row = m_surface->Row(y);
        m_format.ReadRow(m_bits.data() + m_format.RowOffset(y), row);
        if (before)
            before->insert(before->end(), row, row + m_width);
    }
}

// Encodes surface rows back into the DIB section's bits. With `before`, it must get the same top
// and bottom as the ImportRows call that filled it, as the snapshot is indexed from that top row.
// Without it, whole rows are encoded.
void Bitmap::ExportRows(LONG top, LONG bottom, const std::vector<DWORD>* before)
{
    if (!m_dib)
        return;
    top = std::max<LONG>(top, 0);
    bottom = std::min(bottom, m_height);
    std::vector<BYTE> encoded(m_format.Stride());
    const size_t bitCount = m_format.bitCount;
    for (LONG y = top; y < bottom; ++y) {
        const DWORD* row = m_surface->Row(y);
        BYTE* target = m_bits.data() + m_format.RowOffset(y);
        if (!before) {
            m_format.WriteRow(row, target);
            continue;
        }
        const DWORD* old = before->data() + static_cast<size_t>(y - top) * static_cast<size_t>(m_width);
        // An untouched row costs one comparison and no encoding, which matters for indexed
        // formats, where encoding searches the colour table.
        if (std::equal(row, row + m_width, old))
            continue;
        // Only the pixels that changed take new bits, so that unchanged ones
        // keep what re-encoding would lose (a duplicate palette index, the
        // unused byte of a 32-bit pixel).
        m_format.WriteRow(row, encoded.data());
        for (LONG x = 0; x < m_width; ++x) {
            if (row[x] == old[x])
                continue;
            size_t bit = static_cast<size_t>(x) * bitCount;
            // Pixels of 8 bits and more fill whole bytes: at 24 bits, x = 2 starts at bit 48, so
            // bytes 6 to 8 are replaced.
            if (bitCount >= 8) {
                std::copy_n(encoded.data() + bit / 8, bitCount / 8, target + bit / 8);
            } else {
                // Selects the pixel's bits within its byte so that its neighbours survive. At 4
                // bits, x = 3 starts at bit 12, which is byte 1 with mask 15 << (8 - 4 - 4) =
                // 0x0F.
                BYTE mask = static_cast<BYTE>(((1u << bitCount) - 1) << (8 - bitCount - bit % 8));
                target[bit / 8] = static_cast<BYTE>((target[bit / 8] & ~mask) | (encoded[bit / 8] & mask));
            }
        }
    }
}

// Takes the surface's mutex and, for a DIB section, decodes its bits, so drawing code sees current
// pixels. The destructor encodes the changes and unlocks. `area` is in surface coordinates and
// limits the rows handled, not the columns.
SurfaceLock::SurfaceLock(const DeviceContext& dc, bool writes, const SurfaceLock* sharing, const RECT* area)
    : m_writes(writes)
{
    if (!dc.m_surface)
        return;
    m_surface = dc.m_surface.get();
    // The mutex must not be locked twice by one thread, so a second lock on the same surface
    // leaves locking and conversion to the first. That one must live longer, cover the rows used
    // and have `writes` set if pixels are changed.
    if (sharing && sharing->m_surface == m_surface)
        return;
    m_owner = true;
    // m_dib is a plain pointer that the destructor uses again, so the selected object is held for
    // the life of the lock.
    m_keep = dc.m_state.bitmap.Object();
    auto* bitmap = dc.m_state.bitmap.As<Bitmap>();
    // Locked before the import, since decoding already writes to the surface.
    m_surface->Mutex().lock();
    if (bitmap && bitmap->m_dib && bitmap->m_surface.get() == m_surface) {
        m_dib = bitmap;
        m_top = area ? std::clamp(area->top, 0, bitmap->m_height) : 0;
        // The lower bound is the clamped top, so an area outside the bitmap gives an empty span:
        // rows 12 to 15 of a bitmap 10 high become 10 to 10.
        m_bottom = area ? std::clamp(area->bottom, m_top, bitmap->m_height) : bitmap->m_height;
        // The snapshot is taken only for a writing lock; a reader exports nothing and is spared
        // the copy.
        m_dib->ImportRows(m_top, m_bottom, m_writes ? &m_before : nullptr);
    }
}

SurfaceLock::~SurfaceLock()
{
    if (!m_owner)
        return;
    // The export comes before the unlock. Otherwise the next holder would import the old bits over
    // the pixels just drawn.
    if (m_dib && m_writes)
        m_dib->ExportRows(m_top, m_bottom, &m_before);
    m_surface->Mutex().unlock();
}

// The bitmap is made on the first call and the same handle is returned from then on. Initialising
// a local static is thread-safe, so two first callers can't create two.
HBITMAP StockBitmap()
{
    static HBITMAP stock = [] {
        auto bitmap = MakeDeviceBitmap(1, 1, true);
        bitmap->m_stock = true;
        return InsertBitmap(std::move(bitmap));
    }();
    return stock;
}

// Builds the bitmap without checking its size or giving it a handle; callers do both. Only 1-bit
// and 32-bit kinds exist, so every colour request ends up at 32 bits.
std::shared_ptr<Bitmap> MakeDeviceBitmap(LONG width, LONG height, bool mono)
{
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_mono = mono;
    bitmap->m_bitsPixel = mono ? 1 : 32;
    bitmap->m_surface = std::make_shared<Surface>(width, height, 0);
    return bitmap;
}

// Turns a COLORREF into the pixel to store on this DC's surface, including the reduction to black
// or white on a mono DC.
DWORD DcPixel(const DeviceContext& dc, COLORREF color)
{
    COLORREF rgb = color & 0x00FFFFFF;
    // A top byte of 1 marks a palette index in the low 16 bits: 0x01000003 picks entry 3. No
    // palette, or an index past its end, gives black. With other top bytes the low 24 bits count
    // as plain RGB.
    if ((color >> 24) == 1) {
        auto* palette = dc.m_state.palette.As<Palette>();
        WORD index = static_cast<WORD>(color & 0xFFFF);
        rgb = 0;
        if (palette && index < palette->m_entries.size()) {
            const PALETTEENTRY& e = palette->m_entries[index];
            rgb = RGB(e.peRed, e.peGreen, e.peBlue);
        }
    }
    DWORD pixel = PixelFromColor(rgb);
    if (dc.m_mono) {
        // The weights add up to 100, so the limit equals a grey of 128: grey 128 gives 12800 and
        // turns white, 127 gives 12700 and turns black. Pure green reaches 15045 and is white,
        // pure red only 7650 and is black.
        DWORD sum = GetRValue(rgb) * 30u + GetGValue(rgb) * 59u + GetBValue(rgb) * 11u;
        return sum >= 12800 ? 0xFFFFFF : 0;
    }
    return pixel;
}

} // namespace win::gdi

using namespace win;
using namespace win::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width < 0 || height < 0 || planes != 1 || bitsPerPixel > 32 || width > Surface::kMaxSide ||
        height > Surface::kMaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty size is not an error; the caller gets the shared 1x1 stock bitmap.
    if (width == 0 || height == 0)
        return StockBitmap();
    auto bitmap = MakeDeviceBitmap(width, height, bitsPerPixel == 1);
    HBITMAP handle = InsertBitmap(bitmap);
    if (bits) {
        size_t stride = DeviceStride(*bitmap);
        SetBitmapBits(handle, static_cast<DWORD>(stride * static_cast<size_t>(height)), bits);
    }
    return handle;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bitmap)
{
    if (!bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // bmWidthBytes is not passed on: the rows in bmBits are taken to be DeviceStride bytes apart.
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel, bitmap->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context || width < 0 || height < 0 || width > Surface::kMaxSide || height > Surface::kMaxSide) {
        // An unknown DC is reported as a bad handle, a size out of range as a bad parameter.
        SetLastError(context ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return StockBitmap();
    // A memory DC makes bitmaps like the one it holds: a fresh one holds
    // the 1-bit stock bitmap, so its compatible bitmaps are monochrome.
    bool mono = context->m_kind == DcKind::Memory && context->m_mono;
    return InsertBitmap(MakeDeviceBitmap(width, height, mono));
}

// Creates a bitmap whose bits the program can address directly. The surface beside it is a decoded
// copy, kept in step by ImportRows and ExportRows around each access.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    auto context = dc ? LookupAs<DeviceContext>(dc) : nullptr;
    DibFormat format;
    // The DC serves only as the source of the palette for DIB_PAL_COLORS, so a null DC is
    // accepted.
    HPALETTE palette = context ? static_cast<HPALETTE>(context->m_state.palette.Handle()) : nullptr;
    // Bits in a file mapping are not supported; a section handle makes the call fail.
    if (section || !ParseDibFormat(info, usage, palette, &format)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->m_width = format.width;
    bitmap->m_height = format.height;
    bitmap->m_bitsPixel = format.bitCount;
    bitmap->m_dib = true;
    // The size is taken from `format` before the next line moves it into the bitmap.
    bitmap->m_bits.assign(format.ImageSize(), 0);
    bitmap->m_format = std::move(format);
    bitmap->m_surface = std::make_shared<Surface>(bitmap->m_width, bitmap->m_height, 0);
    // The program keeps this pointer as long as the bitmap exists, so m_bits must not be resized
    // or reassigned afterwards.
    if (bits)
        *bits = bitmap->m_bits.data();
    return InsertBitmap(std::move(bitmap));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LONG width = header->biSize == sizeof(BITMAPCOREHEADER)
                     ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcWidth
                     : header->biWidth;
    LONG height = header->biSize == sizeof(BITMAPCOREHEADER)
                      ? reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcHeight
                      : header->biHeight;
    // The sign only tells the row order, which SetDIBits reads from `info`; the bitmap itself
    // needs the plain height.
    height = height < 0 ? -height : height;
    if (!ValidSize(width, height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The bitmap is compatible with the DC, which is colour unless it is a
    // memory DC holding a monochrome bitmap.
    auto context = dc ? LookupAs<DeviceContext>(dc) : nullptr;
    // Without a usable DC there is nothing to be compatible with, and the bitmap is monochrome.
    bool mono = !context || (context->m_kind == DcKind::Memory && context->m_mono);
    if (!dc)
        mono = true;
    auto bitmap = MakeDeviceBitmap(width, height, mono);
    HBITMAP handle = InsertBitmap(bitmap);
    // `header` sets the size of the bitmap while `info` describes the bits, and the two may
    // differ; CopyRowsIn copies what they share. If no lines are set, the new handle is deleted,
    // so a failed call leaves nothing behind.
    if ((init & CBM_INIT) && bits && info &&
        !SetDIBits(dc, handle, 0, static_cast<UINT>(height), bits, info, usage)) {
        DeleteObject(handle);
        return nullptr;
    }
    return handle;
}

// Works in three ways: a zero biBitCount only fills in the header, null bits fill in the image
// size and colour table or masks, and otherwise the requested scan lines are encoded as well. The
// first two return the bitmap's height, the last the number of lines written.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    auto context = LookupAs<DeviceContext>(dc);
    auto source = FindBitmap(bitmap);
    if (!context || !source || !info || usage > DIB_PAL_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (h.biBitCount == 0) {
        // The header-only query: the bitmap's own layout.
        WORD depth = source->m_dib ? source->m_bitsPixel : source->m_mono ? 1 : 32;
        h.biWidth = source->m_width;
        h.biHeight = source->m_height;
        h.biPlanes = 1;
        h.biBitCount = depth;
        h.biCompression = depth == 16 && source->m_dib ? BI_BITFIELDS : BI_RGB;
        // Rows are rounded up to 32 bits: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 *
        // 4 = 16 bytes.
        h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(source->m_width) * depth + 31) / 32) * 4 *
                                           static_cast<size_t>(source->m_height));
        h.biXPelsPerMeter = 0;
        h.biYPelsPerMeter = 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return source->m_height;
    }
    DibFormat format;
    BITMAPINFOHEADER asked = h;
    // The output has the bitmap's own size. Of the caller's dimensions only the sign of biHeight
    // counts, which picks top-down or bottom-up rows.
    asked.biWidth = source->m_width;
    asked.biHeight = h.biHeight < 0 ? -source->m_height : source->m_height;
    // The layout is worked out from a header of our own with room for a
    // whole colour table, which the parser reads for 8 bits and less.
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[256];
    } probe{};
    probe.bmiHeader = asked;
    if (asked.biCompression == BI_BITFIELDS && asked.biBitCount != 16 && asked.biBitCount != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (asked.biBitCount > 8) {
        // GDI fills in the masks of a BI_BITFIELDS request: 565 for 16 bits.
        const bool fields = asked.biCompression == BI_BITFIELDS;
        if ((asked.biBitCount != 16 && asked.biBitCount != 24 && asked.biBitCount != 32) ||
            (asked.biCompression != BI_RGB && !fields) || (fields && asked.biBitCount == 24)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Above 8 bits there is no colour table to size, so the format is filled in directly
        // without the parser.
        format.width = source->m_width;
        format.height = source->m_height;
        format.topDown = h.biHeight < 0;
        format.bitCount = asked.biBitCount;
        if (asked.biBitCount == 16) {
            const DWORD masks555[3] = {0x7C00, 0x03E0, 0x001F}, masks565[3] = {0xF800, 0x07E0, 0x001F};
            std::copy_n(fields ? masks565 : masks555, 3, format.masks);
        }
        // The masks take the place of the first three colour entries, right behind the 40-byte
        // header, where ParseDibFormat looks for them.
        if (fields)
            std::memcpy(info->bmiColors, format.masks, sizeof format.masks);
    } else {
        // With biClrUsed at zero the parser returns a full table, so `count` is 2, 16 or 256
        // whatever the caller's header held.
        probe.bmiHeader.biClrUsed = 0;
        probe.bmiHeader.biCompression = BI_RGB;
        if (!ParseDibFormat(reinterpret_cast<const BITMAPINFO*>(&probe), DIB_RGB_COLORS, nullptr, &format)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The colour table given back: the bitmap's own, black and white
        // for a 1-bit device bitmap, or a grey/system ramp otherwise.
        size_t count = format.colors.size();
        // At the section's own depth its table is reused, so colours keep their meaning. A shorter
        // table is padded with black to the full count.
        if (source->m_dib && source->m_bitsPixel == asked.biBitCount) {
            format.colors = source->m_format.colors;
            format.colors.resize(count, 0);
        } else if (asked.biBitCount == 1) {
            format.colors = {0x000000, 0xFFFFFF};
        } else {
            const PALETTEENTRY* system = SystemPaletteEntries();
            for (size_t i = 0; i < count; ++i) {
                // Maps the 20 system colours onto the table. With 16 entries, 0-7 stay and 8-15
                // take system entries 12-19. With 256, the first ten stay and the last ten take
                // 10-19: i = 250 gives 250 - 236 = 14.
                size_t s = count == 16 ? (i < 8 ? i : i + 4) : (i < 10 ? i : i >= count - 10 ? i - (count - 20) : 0);
                if (count == 16 || i < 10 || i >= count - 10)
                    format.colors[i] = (static_cast<DWORD>(system[s].peRed) << 16) |
                                       (static_cast<DWORD>(system[s].peGreen) << 8) | system[s].peBlue;
                else {
                    // A 6x6x6 cube fills the middle of the 256 entries.
                    size_t c = i - 10;
                    DWORD r = static_cast<DWORD>((c / 36) % 6) * 51, g = static_cast<DWORD>((c / 6) % 6) * 51,
                          b = static_cast<DWORD>(c % 6) * 51;
                    format.colors[i] = (r << 16) | (g << 8) | b;
                }
            }
        }
        // The caller's structure needs room for the full table, up to 256 entries at 8 bits.
        if (usage == DIB_RGB_COLORS)
            for (size_t i = 0; i < count; ++i)
                info->bmiColors[i] = QuadFromPixel(format.colors[i]);
    }
    if (h.biSizeImage == 0 || asked.biCompression == BI_RGB)
        h.biSizeImage = static_cast<DWORD>(format.ImageSize());
    if (!bits)
        return source->m_height;
    // Past this test the subtraction below can't wrap, and start + i stays within the bitmap.
    if (start >= static_cast<UINT>(source->m_height))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(source->m_height) - start);
    std::lock_guard<std::mutex> guard(source->m_surface->Mutex());
    // Done under the lock and before reading any row, so that what the program wrote straight into
    // a DIB section's bits is seen.
    source->ImportBits();
    auto* out = static_cast<BYTE*>(bits);
    for (UINT i = 0; i < lines; ++i) {
        LONG scan = static_cast<LONG>(start + i);
        // The buffer begins with scan line `start`. For a bottom-up request on a bitmap 10 high,
        // scan 0 is surface row 9.
        LONG fromTop = format.topDown ? scan : source->m_height - 1 - scan;
        format.WriteRow(source->m_surface->Row(fromTop), out + format.Stride() * i);
    }
    return static_cast<int>(lines);
}

// Decodes the caller's rows into the bitmap. The DC supplies only the palette for DIB_PAL_COLORS
// and may be null.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    auto context = dc ? LookupAs<DeviceContext>(dc) : nullptr;
    auto target = FindBitmap(bitmap);
    DibFormat format;
    HPALETTE palette = context ? static_cast<HPALETTE>(context->m_state.palette.Handle()) : nullptr;
    if (!target || !bits || !ParseDibFormat(info, usage, palette, &format)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (start >= static_cast<UINT>(format.height))
        return 0;
    lines = std::min<UINT>(lines, static_cast<UINT>(format.height) - start);
    std::lock_guard<std::mutex> guard(target->m_surface->Mutex());
    std::vector<DWORD> before;
    // The whole bitmap is imported first: rows outside the given range must equal the snapshot,
    // and the export then writes back only pixels whose colour changed.
    target->ImportRows(0, target->m_height, &before);
    CopyRowsIn(*target, format, static_cast<const BYTE*>(bits), start, lines);
    target->ExportRows(0, target->m_height, &before);
    // Counts the input lines accepted, including those CopyRowsIn skipped because they lie outside
    // the bitmap.
    return static_cast<int>(lines);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits)
{
    auto source = FindBitmap(bitmap);
    if (!source || size < 0)
        return 0;
    size_t stride = DeviceStride(*source);
    size_t total = stride * static_cast<size_t>(source->m_height);
    // Null bits ask for the buffer size; `size` then plays no part beyond not being negative.
    if (!bits)
        return static_cast<LONG>(total);
    size_t wanted = std::min(total, static_cast<size_t>(size));
    // The full image is built first because `size` may end in the middle of a row. It starts at
    // zero since mono pixels are ORed in and padding should read as zero.
    std::vector<BYTE> all(total, 0);
    {
        std::lock_guard<std::mutex> guard(source->m_surface->Mutex());
        source->ImportBits();
        for (LONG y = 0; y < source->m_height; ++y) {
            const DWORD* row = source->m_surface->Row(y);
            BYTE* out = all.data() + stride * static_cast<size_t>(y);
            if (source->m_mono) {
                // The leftmost pixel is the top bit of its byte, and any pixel that isn't black
                // sets its bit.
                for (LONG x = 0; x < source->m_width; ++x)
                    if (row[x] & 0xFFFFFF)
                        out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            } else {
                std::memcpy(out, row, stride);
            }
        }
    }
    std::memcpy(bits, all.data(), wanted);
    return static_cast<LONG>(wanted);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits)
{
    auto target = FindBitmap(bitmap);
    if (!target || !bits)
        return 0;
    size_t stride = DeviceStride(*target);
    // Only complete rows are taken: with a stride of 4, a size of 10 sets two rows and the call
    // returns 8. The stride can't be zero, as bitmaps have a width of at least 1.
    size_t rows = std::min(static_cast<size_t>(target->m_height), static_cast<size_t>(size) / stride);
    const auto* in = static_cast<const BYTE*>(bits);
    std::lock_guard<std::mutex> guard(target->m_surface->Mutex());
    std::vector<DWORD> before;
    target->ImportRows(0, target->m_height, &before);
    for (size_t y = 0; y < rows; ++y) {
        DWORD* row = target->m_surface->Row(static_cast<LONG>(y));
        const BYTE* from = in + stride * y;
        if (target->m_mono) {
            for (LONG x = 0; x < target->m_width; ++x)
                row[x] = (from[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
        } else {
            std::memcpy(row, from, stride);
            // The caller's fourth byte is dropped, which keeps surface pixels comparable as whole
            // words.
            for (LONG x = 0; x < target->m_width; ++x)
                row[x] &= 0x00FFFFFF;
        }
    }
    target->ExportRows(0, target->m_height, &before);
    return static_cast<LONG>(rows * stride);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context)
        return CLR_INVALID;
    POINT p = context->ToSurface(POINT{x, y});
    if (!context->DrawableRegion().Contains(p))
        return CLR_INVALID;
    // An area of a single pixel limits the decoding of a DIB section to one row instead of the
    // whole bitmap.
    RECT area{p.x, p.y, p.x + 1, p.y + 1};
    SurfaceLock lock(*context, false, nullptr, &area);
    // The drawable region may reach past the surface, so the point is checked against the surface
    // too before it is used as an index.
    if (!lock.Valid() || p.x >= lock.Pixels().Width() || p.y >= lock.Pixels().Height())
        return CLR_INVALID;
    return ColorFromPixel(lock.Pixels().Row(p.y)[p.x]);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color)
{
    return SetPixel(dc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

// Returns the colour actually stored, which on a mono DC is black or white whatever was asked for.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context)
        return CLR_INVALID;
    POINT p = context->ToSurface(POINT{x, y});
    if (!context->DrawableRegion().Contains(p))
        return CLR_INVALID;
    RECT area{p.x, p.y, p.x + 1, p.y + 1};
    // Taken for writing, so that the destructor carries the pixel into a DIB section's bits; left
    // only on the surface, it would be overwritten by the next import.
    SurfaceLock lock(*context, true, nullptr, &area);
    if (!lock.Valid() || p.x >= lock.Pixels().Width() || p.y >= lock.Pixels().Height())
        return CLR_INVALID;
    DWORD pixel = DcPixel(*context, color);
    lock.Pixels().Row(p.y)[p.x] = pixel;
    return ColorFromPixel(pixel);
}
