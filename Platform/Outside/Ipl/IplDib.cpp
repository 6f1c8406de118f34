/*
 * Converts between 8-bit interleaved images and Windows device-independent bitmaps, in both
 * directions. ReadFormat checks a bitmap header and works out where its table and pixels lie,
 * while MapChannels finds which image channel holds which colour. Rows then normally pass through
 * a buffer of blue, green, red and alpha bytes: GatherRow or DecodeRow fills it, and ScatterRow,
 * PaletteMapper or FieldPacker empties it. Images already in blue, green, red order skip the
 * buffer for 24-bit and 16-bit bitmaps. Writing to 8 bits may first replace the bitmap's colour
 * table, which has to happen before any row is mapped to it.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "Platform/Outside/Ipl/Ipl.h"
#include "Platform/Outside/Ipl/IplInternal.h"

using namespace ipl_detail;

namespace {

// One colour field of a 16- or 32-bit pixel.
struct Field {
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;

    // The mask 0x03E0 gives shift 5 and 5 bits. Pack and Unpack take the set bits to be adjacent.
    // An empty mask keeps shift and bits at 0, and such a field packs and unpacks as 0.
    static Field Of(DWORD mask)
    {
        Field f;
        f.mask = mask;
        if (mask != 0) {
            f.shift = std::countr_zero(mask);
            f.bits = std::popcount(mask);
        }
        return f;
    }

    DWORD Pack(int level) const
    {
        if (bits == 0)
            return 0;
        // Narrow fields keep the top bits of the level, wide ones add zeros below: level 200
        // becomes 200 >> 3 = 25 in 5 bits and 200 << 2 = 800 in 10 bits.
        const DWORD v = bits <= 8 ? static_cast<DWORD>(level) >> (8 - bits) : static_cast<DWORD>(level) << (bits - 8);
        return (v << shift) & mask;
    }

    BYTE Unpack(DWORD word) const
    {
        if (bits == 0)
            return 0;
        const DWORD v = (word & mask) >> shift;
        if (bits >= 8)
            return static_cast<BYTE>(v >> (bits - 8));
        // The field's bits repeat downwards: 5 bits v give v << 3 | v >> 2.
        DWORD level = 0;
        // Copies of v are laid end to end from the top bit down until one reaches bit 0. For 5
        // bits and v = 25 the positions 3 and -2 give 200 | 6 = 206; for 1 bit they run from 7 to
        // 0, so a set bit becomes 255. The largest field value thus reaches full white.
        for (int pos = 8 - bits;; pos -= bits) {
            level |= pos >= 0 ? v << pos : v >> -pos;
            if (pos <= 0)
                break;
        }
        return static_cast<BYTE>(level);
    }
};

// The pointers lead into the caller's bitmap and own nothing. `entries` is 0 above 8 bits, and the
// colour fields stay empty unless pixels have 16 or 32 bits.
struct DibFormat {
    int bits = 0;
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    std::ptrdiff_t stride = 0;
    BYTE* pixels = nullptr;
    RGBQUAD* table = nullptr;
    int entries = 0;
    Field red;
    Field green;
    Field blue;

    // Takes rows counted from the top of the picture. In a bottom-up bitmap of height 10, row 0 is
    // memory row 9.
    BYTE* Row(int topDownIndex) const
    {
        const int memoryRow = bottomUp ? height - 1 - topDownIndex : topDownIndex;
        return pixels + stride * memoryRow;
    }
};

// Checks the header and fills `f` only when every check has passed, otherwise setting the status.
// `writing` rules out 1 and 4 bits, which can be read but not produced. The length of the caller's
// memory is not known here, so the header must describe it truthfully.
bool ReadFormat(const BITMAPINFOHEADER* dib, bool writing, DibFormat& f)
{
    if (dib == nullptr) {
        SetStatus(IPL_StsNullPtr);
        return false;
    }
    if (dib->biSize < sizeof(BITMAPINFOHEADER)) {
        SetStatus(IPL_StsBadArg);
        return false;
    }
    // A negative height marks a top-down bitmap. The smallest LONG is refused because the negation
    // further down would overflow.
    if (dib->biWidth <= 0 || dib->biHeight == 0 || dib->biHeight == std::numeric_limits<LONG>::min()) {
        SetStatus(IPL_BadImageSize);
        return false;
    }
    const int bits = dib->biBitCount;
    const bool readable = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool writable = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool bitfields = dib->biCompression == BI_BITFIELDS;
    if (!(writing ? writable : readable) || (dib->biCompression != BI_RGB && !bitfields)
        || (bitfields && bits != 16 && bits != 32)) {
        SetStatus(IPL_StsBadArg);
        return false;
    }
    const DWORD maxEntries = bits <= 8 ? (1u << bits) : 256u;
    if (dib->biClrUsed > maxEntries) {
        SetStatus(IPL_StsBadArg);
        return false;
    }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes.
    const std::int64_t stride = (static_cast<std::int64_t>(dib->biWidth) * bits + 31) / 32 * 4;
    if (stride > std::numeric_limits<int>::max()) {
        SetStatus(IPL_BadImageSize);
        return false;
    }

    // The const is dropped because the same format serves both directions. ConvertFromDib only
    // reads through these pointers; iplConvertToDIB gets a writable header.
    auto* base = reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(dib));
    std::size_t offset = dib->biSize;
    if (bitfields) {
        // A 40-byte header is followed by the masks; longer headers hold them.
        DWORD masks[3];
        std::memcpy(masks, base + sizeof(BITMAPINFOHEADER), sizeof masks);
        if (dib->biSize == sizeof(BITMAPINFOHEADER))
            offset += sizeof masks;
        f.red = Field::Of(masks[0]);
        f.green = Field::Of(masks[1]);
        f.blue = Field::Of(masks[2]);
    } else if (bits == 16) {
        // Without masks a 16-bit pixel has five bits for each colour, red on top, and its highest
        // bit is unused.
        f.red = Field::Of(0x7C00);
        f.green = Field::Of(0x03E0);
        f.blue = Field::Of(0x001F);
    } else if (bits == 32) {
        f.red = Field::Of(0xFF0000);
        f.green = Field::Of(0x00FF00);
        f.blue = Field::Of(0x0000FF);
    }
    // A zero biClrUsed means a full table up to 8 bits and no table above. A plain 8-bit bitmap
    // with a 40-byte header thus has 256 entries, and its pixels start at 40 + 1024 = 1064.
    const int tableEntries = static_cast<int>(dib->biClrUsed != 0 ? dib->biClrUsed : (bits <= 8 ? maxEntries : 0));
    f.table = reinterpret_cast<RGBQUAD*>(base + offset);
    f.entries = bits <= 8 ? tableEntries : 0;
    // A table given with deeper pixels is not used for colours, yet its size still has to be
    // skipped to reach the pixels.
    offset += static_cast<std::size_t>(tableEntries) * sizeof(RGBQUAD);
    f.pixels = base + offset;
    f.bits = bits;
    f.width = dib->biWidth;
    f.bottomUp = dib->biHeight > 0;
    f.height = dib->biHeight > 0 ? dib->biHeight : -dib->biHeight;
    f.stride = static_cast<std::ptrdiff_t>(stride);
    return true;
}

// How the image's channels hold blue, green, red and alpha.
struct ChannelMap {
    // Zero-based channel positions within a pixel; the defaults mean blue, green, red order
    // without alpha.
    int blue = 0;
    int green = 1;
    int red = 2;
    int alpha = -1;
    // The one channel of a grey image or of the coi, else -1.
    int single = -1;
    // For a coi: 0 blue, 1 green, 2 red, or -1 for luminance.
    int singleColour = -1;
};

// The results match the byte positions in the buffer rows, so they can index a pixel there
// directly. Case does not matter.
int ColourOfLetter(char letter)
{
    switch (letter) {
    case 'B':
    case 'b':
        return 0;
    case 'G':
    case 'g':
        return 1;
    case 'R':
    case 'r':
        return 2;
    default:
        return -1;
    }
}

// A coi or a one-channel image gives `single`, and the colour positions then go unused. Otherwise
// the letters of channelSeq place the colours: "RGB" gives red 0, green 1 and blue 2.
ChannelMap MapChannels(const IplImage* image, const View& view)
{
    ChannelMap map;
    map.alpha = view.alphaChannel - 1;
    if (view.coi > 0 || view.channels == 1) {
        map.single = view.coi > 0 ? view.coi - 1 : 0;
        // With fewer than three channels the letters are not consulted, so the channel takes
        // luminance.
        if (view.channels >= 3)
            map.singleColour = ColourOfLetter(image->channelSeq[map.single]);
        return map;
    }
    int position[3] = {-1, -1, -1};
    for (int c = 0; c < std::min(view.channels, 4); ++c) {
        const int colour = ColourOfLetter(image->channelSeq[c]);
        // The first channel with a letter wins; repeats are ignored.
        if (colour >= 0 && position[colour] < 0)
            position[colour] = c;
    }
    // All three colours must be named, or the default order stays. "GRAY" has a G and an R but no
    // B, so it changes nothing.
    if (position[0] >= 0 && position[1] >= 0 && position[2] >= 0) {
        map.blue = position[0];
        map.green = position[1];
        map.red = position[2];
    }
    return map;
}

BYTE Luminance(int b, int g, int r)
{
    // The weights add up to 255, so white stays white: (255 * 255 + 127) / 255 = 255. Adding 127
    // rounds to the nearest level instead of down.
    return static_cast<BYTE>((76 * r + 151 * g + 28 * b + 127) / 255);
}

// Image row to packed blue, green, red, alpha.
void GatherRow(const BYTE* in, int step, const ChannelMap& map, int width, BYTE* bgra)
{
    // The one channel goes to all three colours, which makes a grey pixel, and the alpha byte
    // becomes 0.
    if (map.single >= 0) {
        for (int x = 0; x < width; ++x) {
            const BYTE v = in[static_cast<std::ptrdiff_t>(x) * step + map.single];
            bgra[4 * x] = v;
            bgra[4 * x + 1] = v;
            bgra[4 * x + 2] = v;
            bgra[4 * x + 3] = 0;
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const BYTE* p = in + static_cast<std::ptrdiff_t>(x) * step;
        bgra[4 * x] = p[map.blue];
        bgra[4 * x + 1] = p[map.green];
        bgra[4 * x + 2] = p[map.red];
        bgra[4 * x + 3] = map.alpha >= 0 ? p[map.alpha] : 0;
    }
}

// Packed blue, green, red, alpha to an image row.
void ScatterRow(const BYTE* bgra, int width, const ChannelMap& map, BYTE* out, int step)
{
    if (map.single >= 0) {
        for (int x = 0; x < width; ++x) {
            const BYTE* p = bgra + 4 * x;
            // Only the chosen channel is written, the others keep their values. A coi named as a
            // colour takes that colour's byte; otherwise the three are weighed into one grey.
            out[static_cast<std::ptrdiff_t>(x) * step + map.single] =
                map.singleColour >= 0 ? p[map.singleColour] : Luminance(p[0], p[1], p[2]);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        BYTE* p = out + static_cast<std::ptrdiff_t>(x) * step;
        p[map.blue] = bgra[4 * x];
        p[map.green] = bgra[4 * x + 1];
        p[map.red] = bgra[4 * x + 2];
        // A fourth channel not declared as alpha is left untouched.
        if (map.alpha >= 0)
            p[map.alpha] = bgra[4 * x + 3];
    }
}

// True when the image rows are laid out exactly as 24-bit DIB rows.
bool IsPackedBgr(const ChannelMap& map, const View& view)
{
    // A coi sets `single` and so fails this test, which matters because the direct paths overwrite
    // all three channels.
    return view.channels == 3 && map.single < 0 && map.blue == 0 && map.green == 1 && map.red == 2;
}

// Maps colours onto the DIB's table, nearest by squared distance, with
// Floyd-Steinberg error diffusion when asked.
class PaletteMapper {
public:
    // Must succeed before MapRow is used. A zero key marks an empty cache slot. The error rows
    // have one spare cell at each end, so spreading an error to the left or right neighbour needs
    // no edge test.
    bool Init(const DibFormat& f, bool dither, int width)
    {
        m_table = f.table;
        m_entries = f.entries;
        m_dither = dither;
        return TryAssign(m_cacheKey, kCacheSize, 0u) && TryResize(m_cacheIndex, kCacheSize)
            && (!dither
                || (TryAssign(m_errorThis, static_cast<std::size_t>(width + 2) * 3, 0)
                    && TryAssign(m_errorNext, static_cast<std::size_t>(width + 2) * 3, 0)));
    }

    // With dithering, rows must come in picture order without gaps, because each leaves errors for
    // the next. Without it the rows are independent of each other.
    void MapRow(const BYTE* bgra, int width, BYTE* out)
    {
        if (!m_dither) {
            for (int x = 0; x < width; ++x)
                out[x] = Nearest(bgra[4 * x], bgra[4 * x + 1], bgra[4 * x + 2]);
            return;
        }
        // After the last swap this row holds errors that have already been used, so it must be
        // emptied before new ones are added.
        std::fill(m_errorNext.begin(), m_errorNext.end(), 0);
        for (int x = 0; x < width; ++x) {
            int* here = &m_errorThis[static_cast<std::size_t>(x + 1) * 3];
            int* below = &m_errorNext[static_cast<std::size_t>(x + 1) * 3];
            int wanted[3];
            // Clamping keeps accumulated error from asking for a colour outside 0 to 255 and keeps
            // the cache key in Nearest well formed.
            for (int c = 0; c < 3; ++c)
                wanted[c] = std::clamp(bgra[4 * x + c] + here[c], 0, 255);
            const BYTE index = Nearest(wanted[0], wanted[1], wanted[2]);
            out[x] = index;
            const RGBQUAD& got = m_table[index];
            const int error[3] = {wanted[0] - got.rgbBlue, wanted[1] - got.rgbGreen, wanted[2] - got.rgbRed};
            // The error goes 7/16 to the right, then 3/16, 5/16 and 1/16 to the row below. An
            // error of 16 splits into 7, 3, 5 and 1; an error of 10 gives 4, 1, 3 and 0, as the
            // division drops the remainder.
            for (int c = 0; c < 3; ++c) {
                here[3 + c] += error[c] * 7 / 16;
                below[c - 3] += error[c] * 3 / 16;
                below[c] += error[c] * 5 / 16;
                below[3 + c] += error[c] / 16;
            }
        }
        m_errorThis.swap(m_errorNext);
    }

private:
    static constexpr std::size_t kCacheSize = 1 << 16;

    // Looks a colour up in the cache and searches the whole table only on a miss. Cached answers
    // hold only while the table stays the same, so it must not change once mapping has begun.
    BYTE Nearest(int b, int g, int r)
    {
        // Adding 1 keeps black, whose packed value is 0, apart from the mark of an empty slot.
        const std::uint32_t key = (static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8
                                   | static_cast<std::uint32_t>(b)) + 1;
        // The multiplication wraps at 32 bits and its upper half picks the slot. Colours that
        // share a slot replace each other; the full key is compared, so a clash costs a new search
        // but gives no wrong index.
        const std::size_t slot = ((key * 2654435761u) >> 16) & (kCacheSize - 1);
        if (m_cacheKey[slot] == key)
            return m_cacheIndex[slot];
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < m_entries; ++i) {
            const int db = b - m_table[i].rgbBlue;
            const int dg = g - m_table[i].rgbGreen;
            const int dr = r - m_table[i].rgbRed;
            const int distance = db * db + dg * dg + dr * dr;
            // The strict comparison gives equal distances to the lowest index.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        m_cacheKey[slot] = key;
        m_cacheIndex[slot] = static_cast<BYTE>(best);
        return static_cast<BYTE>(best);
    }

    const RGBQUAD* m_table = nullptr;
    int m_entries = 0;
    bool m_dither = false;
    std::vector<std::uint32_t> m_cacheKey;
    std::vector<BYTE> m_cacheIndex;
    std::vector<int> m_errorThis;
    std::vector<int> m_errorNext;
};

// Drops the low three bits of each colour and joins the rest into a number below 32768, red on
// top: blue 200, green 100, red 50 gives 6 * 1024 + 12 * 32 + 25 = 6553.
int Cell(const BYTE* bgra)
{
    return (bgra[2] >> 3) << 10 | (bgra[1] >> 3) << 5 | (bgra[0] >> 3);
}

// Packs blue, green, red into 16- or 32-bit fields through one table per
// channel, built once per conversion.
class FieldPacker {
public:
    // The fields do not share bits when masks are disjoint, so a word is the OR of three look-ups.
    // For 8 and 24 bits the fields are empty and the tables hold zeros, which those formats do not
    // use.
    explicit FieldPacker(const DibFormat& f) : m_bytes(f.bits / 8)
    {
        for (int v = 0; v < 256; ++v) {
            m_blue[v] = f.blue.Pack(v);
            m_green[v] = f.green.Pack(v);
            m_red[v] = f.red.Pack(v);
        }
    }

    // A row of packed blue, green and red into 16-bit words.
    void PackBgrRow(const BYTE* bgr, int width, BYTE* out) const
    {
        for (int x = 0; x < width; ++x) {
            const DWORD word = m_blue[bgr[3 * x]] | m_green[bgr[3 * x + 1]] | m_red[bgr[3 * x + 2]];
            out[2 * x] = static_cast<BYTE>(word);
            out[2 * x + 1] = static_cast<BYTE>(word >> 8);
        }
    }

    void PackRow(const BYTE* bgra, int width, BYTE* out) const
    {
        for (int x = 0; x < width; ++x) {
            const DWORD word = m_blue[bgra[4 * x]] | m_green[bgra[4 * x + 1]] | m_red[bgra[4 * x + 2]];
            // The low byte goes first, the bitmap's byte order, whatever the order of the host.
            for (int i = 0; i < m_bytes; ++i)
                out[x * m_bytes + i] = static_cast<BYTE>(word >> (8 * i));
        }
    }

private:
    int m_bytes;
    std::array<DWORD, 256> m_blue;
    std::array<DWORD, 256> m_green;
    std::array<DWORD, 256> m_red;
};

// Unpacks one bitmap row into `bgra`, which needs 4 * width bytes. The fourth byte is 0 unless
// `alphaByte` asks for the top byte of the pixel word.
void DecodeRow(const BYTE* in, int width, const DibFormat& f, bool alphaByte, BYTE* bgra)
{
    switch (f.bits) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / f.bits;
        const int mask = (1 << f.bits) - 1;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and x = 1
            // by 0, at 1 bit x = 0 shifts by 7.
            const int shift = (perByte - 1 - x % perByte) * f.bits;
            const int index = (in[x / perByte] >> shift) & mask;
            BYTE* p = bgra + 4 * x;
            // A table shorter than the depth allows leaves some indices without an entry; these
            // become black instead of reading past the table.
            if (index < f.entries) {
                p[0] = f.table[index].rgbBlue;
                p[1] = f.table[index].rgbGreen;
                p[2] = f.table[index].rgbRed;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
            p[3] = 0;
        }
        break;
    }
    case 24:
        for (int x = 0; x < width; ++x) {
            bgra[4 * x] = in[3 * x];
            bgra[4 * x + 1] = in[3 * x + 1];
            bgra[4 * x + 2] = in[3 * x + 2];
            bgra[4 * x + 3] = 0;
        }
        break;
    default: {
        const int bytes = f.bits / 8;
        for (int x = 0; x < width; ++x) {
            DWORD word = 0;
            for (int i = 0; i < bytes; ++i)
                word |= static_cast<DWORD>(in[x * bytes + i]) << (8 * i);
            BYTE* p = bgra + 4 * x;
            p[0] = f.blue.Unpack(word);
            p[1] = f.green.Unpack(word);
            p[2] = f.red.Unpack(word);
            p[3] = alphaByte ? static_cast<BYTE>(word >> 24) : 0;
        }
        break;
    }
    }
}

// The blue, green and red of every 16-bit word under the format's masks,
// three bytes a word: made once per thread for each set of masks (a preview
// converts its 16-bit pictures on every frame, through one or two).
const BYTE* WordColours(const DibFormat& f)
{
    struct Table {
        DWORD masks[3];
        std::vector<BYTE> bgr;
    };
    // Being per thread, the list needs no lock. Each new set of masks adds 65536 * 3 = 196608
    // bytes that stay until the thread ends. The returned pointer remains good when the list
    // grows, because moving a vector keeps its buffer.
    thread_local std::vector<Table> tables;
    for (const Table& table : tables)
        if (table.masks[0] == f.blue.mask && table.masks[1] == f.green.mask && table.masks[2] == f.red.mask)
            return table.bgr.data();
    Table& table = tables.emplace_back();
    table.masks[0] = f.blue.mask;
    table.masks[1] = f.green.mask;
    table.masks[2] = f.red.mask;
    table.bgr.resize(std::size_t{65536} * 3);
    for (DWORD word = 0; word < 65536; ++word) {
        table.bgr[3 * word] = f.blue.Unpack(word);
        table.bgr[3 * word + 1] = f.green.Unpack(word);
        table.bgr[3 * word + 2] = f.red.Unpack(word);
    }
    return table.bgr.data();
}

// Turns a region row into a row counted from the top of the bitmap. For a bottom-left image row 0
// is the lowest, so in a bitmap of height 10 it becomes 9; a smaller picture then sits at the
// bottom edge, a top-left one at the top.
int DibRowOf(const IplImage* image, int regionRow, int dibHeight)
{
    return image->origin == IPL_ORIGIN_BL ? dibHeight - 1 - regionRow : regionRow;
}

// Fills the table with the most frequent colours of the region at 5 bits
// per channel (cell centres), the rest black.
bool FillPopularTable(const View& view, const ChannelMap& map, int width, int height, DibFormat& f)
{
    // One counter for each of the 32768 cells that Cell can return. Only the part of the region
    // that will be converted is counted.
    std::vector<std::uint32_t> counts;
    std::vector<BYTE> bgra;
    if (!TryAssign(counts, std::size_t{1} << 15, 0u) || !TryResize(bgra, static_cast<std::size_t>(width) * 4))
        return false;
    for (int y = 0; y < height; ++y) {
        GatherRow(view.Row(y), view.channels, map, width, bgra.data());
        for (int x = 0; x < width; ++x)
            ++counts[Cell(&bgra[4 * static_cast<std::size_t>(x)])];
    }
    std::vector<int> cells;
    if (!TryResize(cells, counts.size()))
        return false;
    std::iota(cells.begin(), cells.end(), 0);
    const int used = static_cast<int>(std::count_if(counts.begin(), counts.end(), [](std::uint32_t n) { return n != 0; }));
    // Cells without pixels must not take up entries, so a picture with few colours leaves the rest
    // of the table black.
    const int kept = std::min(used, f.entries);
    // Only the first `kept` places need to be in order. Equal counts go by cell number, which
    // makes the table the same on every run.
    std::partial_sort(cells.begin(), cells.begin() + kept, cells.end(), [&](int a, int b) {
        return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
    });
    for (int i = 0; i < f.entries; ++i) {
        RGBQUAD entry{0, 0, 0, 0};
        if (i < kept) {
            const int cell = cells[i];
            // Undoes Cell and sets bit 2 to land in the middle of the eight levels: red cell 6
            // covers 48 to 55 and becomes 52. The brightest cell therefore gives 252, not 255.
            entry.rgbRed = static_cast<BYTE>(((cell >> 10) & 31) << 3 | 4);
            entry.rgbGreen = static_cast<BYTE>(((cell >> 5) & 31) << 3 | 4);
            entry.rgbBlue = static_cast<BYTE>((cell & 31) << 3 | 4);
        }
        f.table[i] = entry;
    }
    return true;
}

} // namespace

// Writes the common part of region and bitmap and leaves other bitmap pixels as they were.
// `dither` and the choice of palette matter only for 8-bit bitmaps, though an out-of-range palette
// value is refused for every depth.
void iplConvertToDIB(const IplImage* image, BITMAPINFOHEADER* dib, int dither, int paletteConversion)
{
    SetStatus(IPL_StsOk);
    View view;
    DibFormat f;
    if (!MakeView(image, view) || !ReadFormat(dib, true, f))
        return;
    if (paletteConversion < IPL_PALCONV_NONE || paletteConversion > IPL_PALCONV_MEDCUT) {
        SetStatus(IPL_StsBadArg);
        return;
    }
    const ChannelMap map = MapChannels(image, view);
    const int width = std::min(view.width, f.width);
    const int height = std::min(view.height, f.height);

    if (f.bits == 24 && IsPackedBgr(map, view)) {
        // Copies only width * 3 bytes, so the padding at the end of bitmap rows is not written.
        for (int y = 0; y < height; ++y)
            std::memcpy(f.Row(DibRowOf(image, y, f.height)), view.Row(y), static_cast<std::size_t>(width) * 3);
        return;
    }

    const FieldPacker packer(f);
    if (f.bits == 16 && IsPackedBgr(map, view)) {
        for (int y = 0; y < height; ++y)
            packer.PackBgrRow(view.Row(y), width, f.Row(DibRowOf(image, y, f.height)));
        return;
    }

    std::vector<BYTE> bgra;
    if (!TryResize(bgra, static_cast<std::size_t>(width) * 4))
        return;
    PaletteMapper mapper;
    // The order counts here: FillPopularTable rewrites the bitmap's own table, and the mapper then
    // searches that new table. With IPL_PALCONV_NONE the table already in the bitmap is used. Any
    // other accepted value leads to the same popular-colour table.
    if (f.bits == 8) {
        if (paletteConversion != IPL_PALCONV_NONE && !FillPopularTable(view, map, width, height, f))
            return;
        if (!mapper.Init(f, dither != IPL_DITHER_NONE, width))
            return;
    }
    for (int y = 0; y < height; ++y) {
        GatherRow(view.Row(y), view.channels, map, width, bgra.data());
        BYTE* out = f.Row(DibRowOf(image, y, f.height));
        switch (f.bits) {
        case 8:
            mapper.MapRow(bgra.data(), width, out);
            break;
        case 24:
            for (int x = 0; x < width; ++x) {
                out[3 * x] = bgra[4 * x];
                out[3 * x + 1] = bgra[4 * x + 1];
                out[3 * x + 2] = bgra[4 * x + 2];
            }
            break;
        case 32:
            // A plain 32-bit pixel has the same byte order as the buffer, so the row is copied
            // whole, with alpha in the fourth byte or 0 without an alpha channel. Pixels with
            // masks go on to the packer.
            if (dib->biCompression == BI_RGB) {
                std::memcpy(out, bgra.data(), static_cast<std::size_t>(width) * 4);
                break;
            }
            [[fallthrough]];
        default:
            packer.PackRow(bgra.data(), width, out);
            break;
        }
    }
}

namespace {

// Reads the pixels behind the header when `rows` is null, and otherwise from `rows`, laid out by
// the same header. Only the part common to both sizes is written to the image.
void ConvertFromDib(const BITMAPINFOHEADER* dib, const char* rows, IplImage* image)
{
    SetStatus(IPL_StsOk);
    View view;
    DibFormat f;
    if (!MakeView(image, view) || !ReadFormat(dib, false, f))
        return;
    if (rows != nullptr) {
        if (f.bits <= 8) {
            // Its colours are in the table after the header, not given.
            SetStatus(IPL_StsBadArg);
            return;
        }
        // The stride and row direction found by ReadFormat still apply; only the start of the
        // pixels moves.
        f.pixels = reinterpret_cast<BYTE*>(const_cast<char*>(rows));
    }
    const ChannelMap map = MapChannels(image, view);
    const int width = std::min(view.width, f.width);
    const int height = std::min(view.height, f.height);

    if (f.bits == 24 && IsPackedBgr(map, view)) {
        for (int y = 0; y < height; ++y)
            std::memcpy(view.Row(y), f.Row(DibRowOf(image, y, f.height)), static_cast<std::size_t>(width) * 3);
        return;
    }
    if (f.bits == 16 && IsPackedBgr(map, view)) {
        // One look-up per pixel replaces three calls of Unpack; the word is the index, and its
        // colour starts at byte 3 * word.
        const BYTE* colours = WordColours(f);
        for (int y = 0; y < height; ++y) {
            const BYTE* in = f.Row(DibRowOf(image, y, f.height));
            BYTE* out = view.Row(y);
            for (int x = 0; x < width; ++x) {
                const unsigned word = in[2 * x] | static_cast<unsigned>(in[2 * x + 1]) << 8;
                std::memcpy(out + 3 * x, colours + 3 * word, 3);
            }
        }
        return;
    }

    std::vector<BYTE> bgra;
    if (!TryResize(bgra, static_cast<std::size_t>(width) * 4))
        return;
    // With masks the top byte may belong to a colour, so it is taken as alpha only for plain
    // 32-bit pixels. In the other cases a declared alpha channel is set to 0.
    const bool alphaByte = f.bits == 32 && dib->biCompression == BI_RGB;
    for (int y = 0; y < height; ++y) {
        DecodeRow(f.Row(DibRowOf(image, y, f.height)), width, f, alphaByte, bgra.data());
        ScatterRow(bgra.data(), width, map, view.Row(y), view.channels);
    }
}

} // namespace

void iplConvertFromDIB(const BITMAPINFOHEADER* dib, IplImage* image)
{
    ConvertFromDib(dib, nullptr, image);
}

void iplConvertFromDIBSep(const BITMAPINFOHEADER* dib, const char* dibData, IplImage* image)
{
    // Null has to be caught here, because ConvertFromDib takes it to mean that the pixels follow
    // the header.
    if (dibData == nullptr) {
        SetStatus(IPL_StsNullPtr);
        return;
    }
    ConvertFromDib(dib, dibData, image);
}
