/*
 * Exercises the GDI bitmap calls: creating device bitmaps and DIB sections, moving pixels in and
 * out through DIB headers, and selecting, measuring and deleting the objects. Most tests build a
 * header with DibInfoOf, pass it through AsInfo, then check one side against the other: raw bytes
 * after a GDI call, or GDI reads after raw bytes were written. Drawing and grid checks go through
 * a memory DC, often that of a gdi_test::Canvas made around the bitmap. The tests share no state,
 * and the colour table from DibInfoOf fixes the palette indices they expect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GdiTestSupport.h"

namespace {

using gdi_test::ColorCanvas;

// A BITMAPINFO with room for a full colour table or the three masks.
struct DibInfo {
    BITMAPINFOHEADER header;
    // Must follow the header directly, since GDI looks for the table or masks right behind it. 256
    // entries cover the deepest indexed format, 8 bits.
    RGBQUAD colors[256];
};

// A negative height gives a top-down DIB, a positive one bottom-up. The table indices used
// throughout are 0 black, 1 white, 2 red, 3 green and 4 blue; RGBQUAD lists blue first, so {0, 0,
// 255, 0} is red.
DibInfo DibInfoOf(int width, int height, WORD bits, DWORD compression = BI_RGB)
{
    DibInfo info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, bits, compression, 0, 0, 0, 0, 0};
    const RGBQUAD table[] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    // One bit has room for two entries, black and white; 4 and 8 bits take all five. The entries
    // beyond stay zero and so are further blacks.
    if (bits <= 8)
        for (int i = 0; i < (1 << bits) && i < 5; ++i)
            info.colors[i] = table[i];
    // The 5-6-5 masks take the place of the first three table entries. They are written for any
    // depth, which lets a test build a bitfields header with a depth that must be rejected.
    if (compression == BI_BITFIELDS) {
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info.colors, masks, sizeof masks);
    }
    return info;
}

// The cast works because DibInfo starts like a BITMAPINFO: the header, then the colours. The const
// overload suits calls that only read the header; GetDIBits needs the other one because it writes
// into it.
const BITMAPINFO* AsInfo(const DibInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }
BITMAPINFO* AsInfo(DibInfo& info) { return reinterpret_cast<BITMAPINFO*>(&info); }

// A colour as a 32-bit DIB stores it (blue in the low byte).
DWORD DibPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// For each format, checks four paths in turn: GDI drawing to raw bytes, raw bytes to GetPixel,
// GetDIBits out, and SetDIBits back in.
TEST(GdiBitmap, DibSectionsOfEveryDepthKeepTheirPixelsInTheirOwnLayout)
{
    struct Case {
        WORD bits;
        DWORD compression;
        COLORREF color;
        std::vector<BYTE> encoded; // pixel (0,0) in the section's bytes
    };
    // The leftmost pixel sits in the highest bits of its byte: white is index 1, so 0x80 at 1 bit,
    // and red is index 2, so 0x20 at 4 bits. Words are little-endian: 5-5-5 red is 0x7C00, stored
    // as 00 7C, and 5-6-5 red is 0xF800, stored as 00 F8. The 24 and 32-bit formats store blue
    // first.
    const Case cases[] = {
        {1, BI_RGB, RGB(255, 255, 255), {0x80}},
        {4, BI_RGB, RGB(255, 0, 0), {0x20}},
        {8, BI_RGB, RGB(0, 0, 255), {4}},
        {16, BI_RGB, RGB(255, 0, 0), {0x00, 0x7C}},
        {16, BI_BITFIELDS, RGB(255, 0, 0), {0x00, 0xF8}},
        {24, BI_RGB, RGB(1, 2, 3), {3, 2, 1}},
        {32, BI_RGB, RGB(1, 2, 3), {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
        DibInfo info = DibInfoOf(4, -2, c.bits, c.compression); // top-down
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(section);
        ASSERT_TRUE(bits);
        gdi_test::Canvas canvas(section);
        EXPECT_TRUE(SetPixelV(canvas.dc(), 0, 0, c.color));
        EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + c.encoded.size()), c.encoded)
            << "drawing lands in the application's bits";
        EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), c.color);

        // Writing the bits directly shows in the next GDI read.
        std::memset(bits, 0, c.encoded.size());
        EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), RGB(0, 0, 0));

        // A 32-bit copy through GetDIBits and back through SetDIBits.
        SetPixelV(canvas.dc(), 3, 1, c.color);
        DibInfo query = DibInfoOf(4, -2, 32);
        // Eight pixels for 4 x 2. The query is top-down, so (3,1) lands at 1 * 4 + 3 = 7; the
        // filler value shows whether that entry was written.
        std::vector<DWORD> pixels(8, 0xDEADBEEF);
        EXPECT_EQ(GetDIBits(canvas.dc(), section, 0, 2, pixels.data(), AsInfo(query),
                            DIB_RGB_COLORS),
                  2);
        EXPECT_EQ(pixels[7], DibPixel(c.color));
        // Copying the drawn pixel to entry 0 and sending the buffer back must bring the colour to
        // (0,0), which was cleared to black above.
        pixels[0] = pixels[7];
        EXPECT_EQ(SetDIBits(canvas.dc(), section, 0, 2, pixels.data(), AsInfo(query), DIB_RGB_COLORS), 2);
        EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), c.color);
    }
}

TEST(GdiBitmap, PaletteIndexedSectionsTakeTheirColoursFromTheDcPalette)
{
    // Same leading layout as LOGPALETTE, which declares just one entry, with room for three:
    // black, green and magenta.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[3];
    } log{0x300, 3, {{0, 0, 0, 0}, {0, 255, 0, 0}, {255, 0, 255, 0}}};
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
    auto screenLike = ColorCanvas(1, 1);
    HPALETTE old = SelectPalette(screenLike->dc(), palette, FALSE);
    // With DIB_PAL_COLORS the table behind the header holds 16-bit indices into the DC's palette
    // instead of RGBQUADs.
    struct {
        BITMAPINFOHEADER header;
        WORD indices[256];
    } info{};
    // The 2 near the end is biClrUsed, so just the two indices set below count.
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    info.indices[0] = 2;
    info.indices[1] = 1;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screenLike->dc(), reinterpret_cast<BITMAPINFO*>(&info), DIB_PAL_COLORS,
                                       &bits, nullptr, 0);
    ASSERT_TRUE(section);
    // Two lookups per pixel: byte 1 gives indices[1] = 1, green, while the second pixel's byte is
    // still 0 and gives indices[0] = 2, magenta. Hence "gm".
    static_cast<BYTE*>(bits)[0] = 1;
    gdi_test::Canvas canvas(section);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{"gm"}));
    // The palette has to leave the DC before it is deleted.
    SelectPalette(screenLike->dc(), old, FALSE);
    DeleteObject(palette);
}

TEST(GdiBitmap, DrawingOnASectionLeavesTheBitsOfUntouchedPixelsAlone)
{
    // Entries 0 and 5 are both black: re-encoding index 5 would give 0.
    DibInfo info = DibInfoOf(4, -2, 8);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(section);
    auto* bytes = static_cast<BYTE*>(bits);
    // Rows are 4 bytes, so bytes[0] is (0,0) and bytes[4] is (0,1). The second one shares its row
    // with the pixel drawn next.
    bytes[0] = 5;
    bytes[4] = 5;
    gdi_test::Canvas canvas(section);
    SetPixelV(canvas.dc(), 3, 1, RGB(255, 0, 0));
    EXPECT_EQ(bytes[7], 2) << "the drawn pixel";
    EXPECT_EQ(bytes[0], 5) << "another row keeps its index";
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive: this fills (2,0) and (3,0), in the same row as the index 5
    // in bytes[0].
    RECT right{2, 0, 4, 1};
    FillRect(canvas.dc(), &right, red);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[4], 5);
    DeleteObject(red);
}

// Reads the raw bytes after drawing a shape: with a positive height, row y of 3 starts at (2 - y)
// * stride.
TEST(GdiBitmap, ShapesOnABottomUpSectionLandInItsLastRowsFirst)
{
    DibInfo info = DibInfoOf(4, 3, 24);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(section);
    gdi_test::Canvas canvas(section);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(canvas.dc(), red);
    HGDIOBJ oldPen = SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    // Without a pen the filled area stops one pixel short of the right and bottom edges, so of 3 x
    // 2 just (0,0) and (1,0) turn red.
    Rectangle(canvas.dc(), 0, 0, 3, 2); // fills (0,0)-(2,1) without a pen
    SelectObject(canvas.dc(), oldPen);
    SelectObject(canvas.dc(), oldBrush);
    DeleteObject(red);
    const auto* bytes = static_cast<const BYTE*>(bits);
    // 4 pixels of 3 bytes are already a multiple of 4, so there is no padding. Red is the third
    // byte of a pixel, hence the + 2 in the offsets below.
    const size_t stride = 12;
    EXPECT_EQ(bytes[2 * stride + 2], 255) << "the top row is the last in memory";
    EXPECT_EQ(bytes[2 * stride + 3 + 2], 255);
    EXPECT_EQ(bytes[2 * stride + 6 + 2], 0);
    EXPECT_EQ(bytes[1 * stride + 2], 0);
}

TEST(GdiBitmap, GetDIBitsAnswersTheHeaderQueryAndHonoursRowOrder)
{
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, nullptr);
    gdi_test::Canvas canvas(bitmap);
    gdi_test::Paint(canvas.dc(), {"r..", "..b"});
    // With a zero bit count and no buffer, GetDIBits describes the bitmap instead of copying it:
    // biSize is the one field the caller fills in. The image size is 3 * 4 * 2 = 24.
    DibInfo query{};
    query.header.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(canvas.dc(), bitmap, 0, 0, nullptr, AsInfo(query), DIB_RGB_COLORS), 2);
    EXPECT_EQ(query.header.biWidth, 3);
    EXPECT_EQ(query.header.biHeight, 2);
    EXPECT_EQ(query.header.biBitCount, 32);
    EXPECT_EQ(query.header.biSizeImage, 24u);

    // 24-bit rows are padded to 4 bytes; bottom-up puts the bottom row first.
    DibInfo bottomUp = DibInfoOf(3, 2, 24);
    // 3 pixels take 9 bytes, padded to 12, so two rows fill 24. Offset 6 is the third pixel of the
    // first stored row.
    std::vector<BYTE> rows(24, 0xEE);
    EXPECT_EQ(GetDIBits(canvas.dc(), bitmap, 0, 2, rows.data(), AsInfo(bottomUp), DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[6], 255) << "blue of the bottom row's last pixel comes first";
    EXPECT_EQ(rows[12 + 2], 255) << "red of the top row's first pixel";
    DibInfo topDown = DibInfoOf(3, -2, 24);
    EXPECT_EQ(GetDIBits(canvas.dc(), bitmap, 0, 2, rows.data(), AsInfo(topDown), DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[2], 255) << "top-down puts the top row first";
}

TEST(GdiBitmap, PaletteRequestsGetTheirColourTableAndBits)
{
    // Text drawn white on black into a monochrome bitmap, read back one bit
    // per pixel as the text rasteriser reads it, and at 4 and 8 bits.
    HDC dc = CreateCompatibleDC(nullptr);
    // Monochrome, because a new memory DC still holds its one-bit default bitmap.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 32, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 32, 2, BLACKNESS);
    PatBlt(dc, 0, 0, 4, 1, WHITENESS);
    // GetDIBits expects a bitmap that is not selected into a DC, so it is taken out before the
    // reads.
    SelectObject(dc, old);
    // Bottom-up: the painted top row comes second. One bit keeps black and
    // white as they are; deeper requests map them into the system colours.
    for (WORD bits : {1, 4, 8}) {
        // Built anew for each depth, since GetDIBits writes the colour table into it.
        DibInfo info = DibInfoOf(32, 2, bits);
        std::vector<BYTE> rows(2 * 32, 0xEE);
        ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, rows.data(), AsInfo(info), DIB_RGB_COLORS), 2) << bits;
        // Rows round up to whole 32-bit units: 4, 16 and 32 bytes for 1, 4 and 8 bits. The buffer
        // of 64 bytes just holds two rows of the deepest.
        const size_t stride = (32 * bits + 31) / 32 * 4;
        EXPECT_NE(rows[0], rows[stride]) << bits;
        if (bits == 1) {
            EXPECT_EQ(rows[0], 0x00);
            // Four white pixels from the left set the four high bits of the first byte.
            EXPECT_EQ(rows[stride], 0xF0);
            EXPECT_EQ(info.colors[0].rgbRed, 0);
            EXPECT_EQ(info.colors[1].rgbRed, 255);
        }
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiBitmap, SixteenBitRequestsGetTheirLayoutAndMasks)
{
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    gdi_test::Canvas canvas(bitmap);
    SetPixelV(canvas.dc(), 0, 0, RGB(255, 0, 0));
    struct Case {
        DWORD compression;
        WORD pixel;
        DWORD redMask;
    };
    for (Case c : {Case{BI_RGB, 0x7C00, 0}, Case{BI_BITFIELDS, 0xF800, 0xF800}}) {
        // Built as BI_RGB and switched afterwards, so the mask area starts out zero. A red mask
        // found there later can then only come from GetDIBits.
        DibInfo info = DibInfoOf(1, 1, 16, BI_RGB);
        info.header.biCompression = c.compression;
        DWORD pixels = 0;
        EXPECT_EQ(GetDIBits(canvas.dc(), bitmap, 0, 1, &pixels, AsInfo(info), DIB_RGB_COLORS), 1);
        EXPECT_EQ(static_cast<WORD>(pixels), c.pixel) << "compression " << c.compression;
        if (c.redMask) {
            DWORD mask = 0;
            std::memcpy(&mask, info.colors, sizeof mask);
            EXPECT_EQ(mask, c.redMask);
        }
    }
    // Masks apply to 16 and 32-bit pixels; with 24 bits the request fails and reports zero lines.
    DibInfo bad = DibInfoOf(1, 1, 24, BI_BITFIELDS);
    DWORD pixels = 0;
    EXPECT_EQ(GetDIBits(canvas.dc(), bitmap, 0, 1, &pixels, AsInfo(bad), DIB_RGB_COLORS), 0);
}

// CreateCompatibleBitmap follows the bitmap currently selected into the DC: monochrome at first,
// 32-bit once a colour bitmap is selected.
TEST(GdiBitmap, NewMemoryDcsHoldAOnePixelMonochromeBitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP info{};
    HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
    ASSERT_EQ(GetObject(stock, sizeof info, &info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HBITMAP compatible = CreateCompatibleBitmap(dc, 8, 8);
    GetObject(compatible, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1) << "the mask code relies on a monochrome bitmap here";
    EXPECT_EQ(info.bmWidthBytes, 2) << "monochrome rows are padded to 16 bits";
    HBITMAP colour = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, colour);
    // SelectObject hands back the previous object, here the default bitmap, which has to go back
    // in before the DC is deleted.
    EXPECT_EQ(old, stock);
    HBITMAP second = CreateCompatibleBitmap(dc, 8, 8);
    GetObject(second, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HBITMAP b : {compatible, colour, second})
        DeleteObject(b);
}

// A null buffer makes GetObject return the size it needs; a real one gets the structure itself.
TEST(GdiBitmap, GetObjectUsesTheSixtyFourBitStructureSizes)
{
    DibInfo dib = DibInfoOf(4, 4, 16, BI_BITFIELDS);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, AsInfo(dib), DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP device = CreateBitmap(4, 4, 1, 32, nullptr);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
    LOGBRUSH logBrush{BS_SOLID, RGB(1, 2, 3), 0};
    HPEN extPen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &logBrush, 0, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    struct Case {
        const char* name;
        HGDIOBJ object;
        int size;
    };
    // Pointers and handles take 8 bytes and are aligned to 8. BITMAP is 20 bytes of fields, 4 of
    // padding and the pointer: 32. DIBSECTION is 32 + 40 for the header + 12 for the masks + 4
    // padding + 8 for the handle + 4 for the offset + 4 padding: 104. A palette reports just its
    // 16-bit entry count.
    const Case cases[] = {
        {"bitmap", device, 32}, {"DIB section", section, 104}, {"pen", pen, 16},
        {"extended pen", extPen, 32}, {"brush", brush, 16},   {"palette", GetStockObject(DEFAULT_PALETTE), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetObject(c.object, 0, nullptr), c.size) << c.name;
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(section, sizeof ds, &ds), 104);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    // 4 pixels of 2 bytes make 8, already a multiple of 4.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    BITMAP bm{};
    EXPECT_EQ(GetObject(section, sizeof bm, &bm), 32) << "a BITMAP-sized buffer gets the BITMAP";
    LOGPEN lp{};
    GetObject(pen, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnStyle, PS_DASH);
    EXPECT_EQ(lp.lopnColor, RGB(255, 0, 0));
    EXTLOGPEN elp{};
    GetObject(extPen, sizeof elp, &elp);
    EXPECT_EQ(elp.elpWidth, 3u);
    EXPECT_EQ(GetObjectType(extPen), OBJ_EXTPEN);
    LOGBRUSH lb{};
    GetObject(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    LOGPEN nullPen{};
    GetObject(GetStockObject(NULL_PEN), sizeof nullPen, &nullPen);
    EXPECT_EQ(nullPen.lopnStyle, PS_NULL);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(section), static_cast<HGDIOBJ>(device), static_cast<HGDIOBJ>(pen),
                      static_cast<HGDIOBJ>(extPen), static_cast<HGDIOBJ>(brush)})
        DeleteObject(o);
}

TEST(GdiBitmap, MonochromeBitsRoundTripInTheirWordPaddedLayout)
{
    // Each 4-pixel row uses the high half of its first byte; the second byte pads to 16 bits. Set
    // bits read as white, so 0xA0, or 1010, gives ".#.#".
    const BYTE bits[] = {0xA0, 0x00, 0x50, 0x00};
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
    BYTE back[4] = {};
    EXPECT_EQ(GetBitmapBits(mono, sizeof back, back), 4);
    EXPECT_EQ(std::vector<BYTE>(back, back + 4), std::vector<BYTE>(bits, bits + 4));
    gdi_test::Canvas canvas(mono);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{".#.#", "#.#."}));
    const BYTE all[] = {0xF0, 0, 0xF0, 0};
    // The bitmap is still held by the canvas, so the next read through its DC must show the new
    // bits.
    EXPECT_EQ(SetBitmapBits(mono, sizeof all, all), 4);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{"....", "...."}));
}

TEST(GdiBitmap, CreateDIBitmapFillsAColourBitmapFromTheBits)
{
    auto screenLike = ColorCanvas(1, 1);
    DibInfo info = DibInfoOf(2, 1, 8);
    // Indices 2 and 3 are red and green; the two zeros pad the row to 4 bytes.
    const BYTE pixels[4] = {2, 3, 0, 0};
    // The new bitmap takes its format from the DC, so a colour one is passed. CBM_INIT is what
    // makes the call copy the pixels.
    HBITMAP bitmap = CreateDIBitmap(screenLike->dc(), &info.header, CBM_INIT, pixels, AsInfo(info), DIB_RGB_COLORS);
    ASSERT_TRUE(bitmap);
    gdi_test::Canvas canvas(bitmap);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{"rg"}));
}

TEST(GdiBitmap, SixteenBitSectionsReadEveryMaskShapeWithinTheirOwnBits)
{
    struct Case {
        const char* name;
        DWORD masks[3];
        WORD pixel;
        COLORREF expected;
    };
    // Each channel is scaled from its span to 8 bits. 0x8001 spans 16 bits and keeps the top
    // eight, 0x80. 0xA000 spans three, reading 101 = 5, and 5 * 255 / 7 is 182, or 0xB6. 0x0FFF
    // turns 0xABC into 0xAB. A mask above bit 15 finds nothing in a 16-bit pixel and reads 0.
    const Case cases[] = {
        // A mask reads as the span of its lowest to its highest bit, the gaps as zeros.
        {"gaps wider than a byte", {0x8001, 0x0F00, 0x00F0}, 0xFFFF, RGB(0x80, 0xFF, 0xFF)},
        {"gaps within a byte", {0xA000, 0x0F00, 0x00F0}, 0xFFFF, RGB(0xB6, 0xFF, 0xFF)},
        {"wider than a byte", {0x0FFF, 0xF000, 0xF000}, 0x0ABC, RGB(0xAB, 0, 0)},
        {"overlapping", {0x00FF, 0x00FF, 0x00FF}, 0x0042, RGB(0x42, 0x42, 0x42)},
        {"above the pixel's bits", {0xFF0000, 0xF800, 0x001F}, 0xFFFF, RGB(0, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibInfo info = DibInfoOf(2, -1, 16, BI_BITFIELDS);
        std::memcpy(info.colors, c.masks, sizeof c.masks);
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(section);
        const WORD pixels[2] = {c.pixel, c.pixel};
        std::memcpy(bits, pixels, sizeof pixels);
        gdi_test::Canvas canvas(section);
        // Pixel 1 is the last two bytes of the row, so reading it as more than 16 bits would run
        // past the row's end.
        EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), c.expected);
    }
    // A zero mask has no channel to read: such a header is refused.
    DibInfo info = DibInfoOf(2, -1, 16, BI_BITFIELDS);
    const DWORD zero[3] = {0xF800, 0, 0x001F};
    std::memcpy(info.colors, zero, sizeof zero);
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiBitmap, MalformedBitmapHeadersAreRefused)
{
    struct Case {
        const char* name;
        DibInfo info;
    };
    // Starts from a valid 4 x 4, 8-bit header and changes one field, so a refusal can be put down
    // to that field.
    auto with = [](auto change) {
        DibInfo info = DibInfoOf(4, 4, 8);
        change(info.header);
        return info;
    };
    // The huge height is refused for its size: 0x7FFFFFFF rows of 4 bytes come to almost 8 GB,
    // more than a 32-bit size can hold. The short header claims 20 bytes where BITMAPINFOHEADER
    // has 40.
    const Case cases[] = {
        {"zero width", with([](BITMAPINFOHEADER& h) { h.biWidth = 0; })},
        {"negative width", with([](BITMAPINFOHEADER& h) { h.biWidth = -4; })},
        {"huge height", with([](BITMAPINFOHEADER& h) { h.biHeight = 0x7FFFFFFF; })},
        {"odd depth", with([](BITMAPINFOHEADER& h) { h.biBitCount = 7; })},
        {"run-length", with([](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; })},
        {"bitfields on 8 bits", with([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; })},
        {"short header", with([](BITMAPINFOHEADER& h) { h.biSize = 20; })},
        {"two planes", with([](BITMAPINFOHEADER& h) { h.biPlanes = 2; })},
    };
    for (const Case& c : cases) {
        // Starts non-null, so the check below shows that a refused call also clears the caller's
        // pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(c.info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.name;
        EXPECT_EQ(bits, nullptr) << c.name;
    }
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiBitmap, ABitmapGoesIntoOneMemoryDcAtATime)
{
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(first, bitmap);
    EXPECT_TRUE(old);
    // The refusal is a null result, and the bitmap stays selected in the first DC.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    SelectObject(first, old);
    HGDIOBJ old2 = SelectObject(second, bitmap);
    EXPECT_TRUE(old2) << "free again once deselected";
    SelectObject(second, old2);
    DeleteDC(first);
    DeleteDC(second);
    DeleteObject(bitmap);
}

TEST(GdiBitmap, DeletingASelectedObjectWaitsForItsDeselection)
{
    auto canvas = ColorCanvas(2, 1);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(canvas->dc(), brush);
    // Deletion succeeds at once but takes effect later: the handle keeps its type and can still
    // paint until another brush replaces it in the DC.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH) << "still selected, so still there";
    PatBlt(canvas->dc(), 0, 0, 1, 1, PATCOPY);
    EXPECT_EQ(GetPixel(canvas->dc(), 0, 0), RGB(255, 0, 0)) << "and still drawing";
    // Still returns the brush's handle as the previous object, and this same call completes the
    // pending deletion.
    EXPECT_EQ(SelectObject(canvas->dc(), old), brush);
    SetLastError(0);
    EXPECT_EQ(GetObjectType(brush), 0u) << "gone with its deselection";
}

TEST(GdiBitmap, PixelsOutsideTheBitmapReadAsInvalid)
{
    auto canvas = ColorCanvas(2, 2);
    // Valid coordinates run from 0 to 1, so x = 2 is the first column outside.
    EXPECT_EQ(GetPixel(canvas->dc(), 2, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas->dc(), -1, 0), CLR_INVALID);
    // SetPixel returns the colour it stored, and CLR_INVALID when the point is outside and nothing
    // is drawn.
    EXPECT_EQ(SetPixel(canvas->dc(), 5, 5, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_EQ(SetPixel(canvas->dc(), 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
}

} // namespace
