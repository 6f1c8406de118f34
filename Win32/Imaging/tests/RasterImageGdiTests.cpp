/*
 * Checks the pixel layout of raster images against GDI itself. Two tests write pixels through
 * runs, draw the image's block on a Surface and read the screen colours with GetPixel; the third
 * lets GDI draw a bitmap and reads it back through runs. Expected colours come from a formula in x
 * and y, so a flipped image, swapped channels or a wrong row length shows as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Win/Gdi/Gdi.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

// An odd width makes row padding matter: 5 pixels of 24 bits fill 15 bytes and are padded to 16,
// and 5 of 8 bits are padded to 8.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// The picture every test writes or draws: no two pixels alike, no row
// the same upside down.
COLORREF PictureAt(int x, int y)
{
    // Each channel stays within a byte for this size; the last pixel, (4, 2), gives RGB(170, 145,
    // 152).
    return RGB(40 * x + 10, 70 * y + 5, 13 * x + 50 * y);
}

// A memory DC on a 32-bit top-down DIB section, black at first.
class Surface {
public:
    Surface()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        // A negative height asks GDI for rows stored top-down.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        // The DC's original bitmap is kept because it has to be selected back before the DC and
        // the section are freed.
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~Surface()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the old object goes
        // back first.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // A copy would free the same GDI handles a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC Dc() const { return m_dc; }

    // Draws a raster image's block at the origin.
    void Draw(const CRasterImage& image) const
    {
        // The image's header begins one block in which a colour table, if there is one, follows
        // directly, as BITMAPINFO expects.
        const auto* info = reinterpret_cast<const BITMAPINFO*>(image.GetBitmap());
        // The call returns the number of rows it set, so anything but kHeight means the draw
        // failed or was cut short.
        EXPECT_EQ(SetDIBitsToDevice(m_dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, image.GetBits(), info,
                                    DIB_RGB_COLORS),
                  kHeight);
    }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// Takes the expected colour as a function, so that both the direct and the indexed picture can be
// compared. GetPixel returns CLR_INVALID on failure, which equals none of these colours.
void ExpectPicture(const Surface& surface, COLORREF (*expected)(int, int))
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(GetPixel(surface.Dc(), x, y), expected(x, y)) << x << "," << y;
}

// The colour of index (x + kWidth * y) in the 8-bit test's table.
COLORREF IndexedAt(int x, int y)
{
    const int i = x + kWidth * y;
    // Indices run from 0 to 14, and the last gives RGB(42, 185, 98), so no channel leaves its
    // byte.
    return RGB(3 * i, 255 - 5 * i, 7 * i);
}

} // namespace

TEST(RasterImageGdi, TwentyFourBitPixelsWrittenThroughRunsShowTheRightWayUp)
{
    CRasterImage image;
    // The right and bottom edges of the rectangle are included: 0 to 4 is five pixels.
    ASSERT_EQ(image.CreateByType(7, CGfxRect(0, 0, kWidth - 1, kHeight - 1), 0, 1), gfx::kOk);
    for (int y = 0; y < kHeight; ++y) {
        BYTE row[3 * kWidth];
        for (int x = 0; x < kWidth; ++x) {
            // Pixels in a run are in the DIB's byte order: blue, green, red.
            row[3 * x] = GetBValue(PictureAt(x, y));
            row[3 * x + 1] = GetGValue(PictureAt(x, y));
            row[3 * x + 2] = GetRValue(PictureAt(x, y));
        }
        LONG done = 0;
        // The 3 is the distance in bytes between pixels in the caller's row, and FALSE makes the
        // run go along the row.
        ASSERT_EQ(image.WriteRun(row, 0, y, kWidth, &done, 3, FALSE), gfx::kOk);
    }
    Surface surface;
    surface.Draw(image);
    ExpectPicture(surface, PictureAt);
}

TEST(RasterImageGdi, IndexedPixelsWrittenThroughRunsShowTheirTableColours)
{
    CRasterImage image;
    ASSERT_EQ(image.CreateByType(3, CGfxRect(0, 0, kWidth - 1, kHeight - 1), 0, 1), gfx::kOk);
    INT entries = 0;
    RGBQUAD* table = image.GetColorTable(&entries);
    ASSERT_EQ(entries, 256);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const COLORREF c = IndexedAt(i % kWidth, i / kWidth);
        // RGBQUAD lists blue first. Just the 15 entries that the pixels use are set.
        table[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    // Columns this time, to go through the other direction of the runs.
    for (int x = 0; x < kWidth; ++x) {
        BYTE column[kHeight];
        for (int y = 0; y < kHeight; ++y)
            column[y] = static_cast<BYTE>(x + kWidth * y);
        LONG done = 0;
        // The 8-bit pixels are addressed as plane 2, one byte apart in the caller's buffer; TRUE
        // runs down the column.
        ASSERT_EQ(image.WritePlaneRun(column, x, 0, kHeight, &done, 2, 1, TRUE), gfx::kOk);
        EXPECT_EQ(done, kHeight);
    }
    Surface surface;
    surface.Draw(image);
    ExpectPicture(surface, IndexedAt);
}

TEST(RasterImageGdi, ABitmapGdiDrewReadsBackTopDownInBothModes)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    // A positive height stores the bottom row first, the order in which the block is handed to the
    // image.
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, section);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            SetPixel(dc, x, y, PictureAt(x, y));
    SelectObject(dc, previous);

    // The block the library adopts: the header with the rows GDI drew.
    const int rowBytes = (24 * kWidth + 31) / 32 * 4;
    // With 24 bits and 5 pixels, rowBytes is 151 / 32 * 4 = 16, so the block takes 40 + 48 = 88
    // bytes. There is no colour table.
    std::vector<BYTE> block(40 + static_cast<size_t>(rowBytes) * kHeight);
    std::memcpy(block.data(), &info.bmiHeader, 40);
    std::memcpy(block.data() + 40, bits, static_cast<size_t>(rowBytes) * kHeight);
    // The pixel memory belongs to the section, so it may be released only after the copy above.
    DeleteDC(dc);
    DeleteObject(section);

    // FALSE lets the image work on the block in place and TRUE gives it a copy. The block is
    // declared outside the loop and so outlives both images.
    for (BOOL copy : {FALSE, TRUE}) {
        CRasterImage image;
        ASSERT_EQ(image.AttachBitmap(reinterpret_cast<BITMAPINFOHEADER*>(block.data()), 7, 0, copy), gfx::kOk);
        for (int y = 0; y < kHeight; ++y) {
            BYTE row[3 * kWidth];
            LONG done = 0;
            ASSERT_EQ(image.ReadRun(row, 0, y, kWidth, &done, 3, FALSE), gfx::kOk);
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]), PictureAt(x, y)) << copy;
            BYTE red[kWidth];
            // Planes 2, 3 and 4 of a 24-bit image are blue, green and red, so this reads the red
            // bytes alone.
            ASSERT_EQ(image.ReadPlaneRun(red, 0, y, kWidth, &done, 4, 1, FALSE), gfx::kOk);
            EXPECT_EQ(red[kWidth - 1], GetRValue(PictureAt(kWidth - 1, y)));
        }
    }
}
