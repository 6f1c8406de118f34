/*
 * Exercises the GDI text calls from font choice and metrics through extents, drawing and DrawText
 * to threads and bad arguments. Most drawing tests put text on a Canvas, then read the pixels back
 * as an ink box or a pixel count and compare these with measured extents, so few results depend on
 * exact glyph shapes. The layout tests skip the DC and feed LayoutText a fixed width for each
 * character, which makes line breaks and ellipses computable by hand. The last test draws the same
 * text on a device bitmap and on a DIB section and compares them pixel by pixel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Gdi/Private/TextEngine.h"
#include "Platform/Win/User/User.h"

namespace {

using win::gdi::FamilyForFace;
using win::gdi::FamilyName;
using win::gdi::FontFamily;
using win::gdi::LayoutText;
using win::gdi::TextLayoutOptions;
using win::gdi::TextLine;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A memory DC with a bitmap of its own and, when made with a font, that
// font selected.
class Canvas {
public:
    // The bitmap has to be selected before anything is drawn, because a new memory DC starts with
    // a 1 by 1 monochrome bitmap.
    Canvas(int width, int height, bool mono) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
    }
    // The original objects go back into the DC first, since GDI objects should not be deleted
    // while selected. m_oldFont is null until Use has run, and then there is no font to restore or
    // delete.
    ~Canvas()
    {
        if (m_oldFont)
            SelectObject(m_dc, m_oldFont);
        SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
        if (m_font)
            DeleteObject(m_font);
    }
    // A copy would delete the same handles a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Selects the font, which the canvas then owns.
    void Use(HFONT font)
    {
        // On the first call this is the font the DC came with, kept for the destructor to restore.
        // On later calls it is m_font itself, which can be deleted now that it has left the DC.
        HGDIOBJ displaced = SelectObject(m_dc, font);
        if (m_font)
            DeleteObject(m_font);
        else
            m_oldFont = displaced;
        m_font = font;
    }
    void Fill(COLORREF color)
    {
        RECT all{0, 0, m_width, m_height};
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    // The smallest rectangle holding every pixel that is not `background`;
    // empty when there is none.
    RECT InkBox(COLORREF background) const
    {
        // The box starts inside out, so the first ink pixel sets all four edges. Right and bottom
        // are exclusive: a single pixel at (3, 4) gives (3,4)-(4,5). On a blank canvas right stays
        // 0, which is not beyond left, and the result is the empty rectangle.
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (GetPixel(m_dc, x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right > box.left ? box : RECT{0, 0, 0, 0};
    }
    int CountPixels(bool (*test)(COLORREF)) const
    {
        int count = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                count += test(GetPixel(m_dc, x, y)) ? 1 : 0;
        return count;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

// A negative height asks for the character height, a positive one for the cell height including
// internal leading, and 0 for the default. The zeroed structure and the copy limit of LF_FACESIZE
// - 1 keep the face name terminated even if it is too long.
LOGFONTA LogFontOf(const char* face, LONG height, LONG weight = FW_NORMAL)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// The caller owns the font; most tests hand it straight to Canvas::Use, which deletes it later.
HFONT FontOf(const char* face, LONG height, LONG weight = FW_NORMAL)
{
    LOGFONTA lf = LogFontOf(face, height, weight);
    return CreateFontIndirectA(&lf);
}

// A white colour canvas with black transparent text in Arial 16 px.
std::unique_ptr<Canvas> ArialCanvas(int width = 200, int height = 40)
{
    auto canvas = std::make_unique<Canvas>(width, height, false);
    canvas->Fill(kWhite);
    // The canvas owns this font from here on, and a test that calls Use again replaces and frees
    // it.
    canvas->Use(FontOf("Arial", -16));
    SetTextColor(canvas->Dc(), kBlack);
    SetBkMode(canvas->Dc(), TRANSPARENT);
    return canvas;
}

SIZE ExtentOf(HDC dc, const char* text)
{
    // No real extent is negative, so a size that was never written stands out in later
    // comparisons.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
    return size;
}

// Shared edges count as inside. The empty ink box (0,0)-(0,0) lies outside any rectangle that
// starts right of or below the origin, so checks against such a cell also fail when nothing was
// drawn.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST(GdiTextFonts, FaceNamesMapToDejaVuFamilies)
{
    struct Case {
        const char* face;
        BYTE pitchAndFamily;
        FontFamily family;
    };
    // Known names match whatever their case and win over the family bits, as Tahoma with FF_ROMAN
    // shows. Only an unknown name falls back on pitch and family: roman gives Serif, fixed pitch
    // or modern gives Mono. An empty name with no bits gives Sans.
    const Case cases[] = {
        {"Arial", 0, FontFamily::Sans},
        {"MS Sans Serif", 0, FontFamily::Sans},
        {"MS Shell Dlg", 0, FontFamily::Sans},
        {"MS Shell Dlg 2", 0, FontFamily::Sans},
        {"Tahoma", FF_ROMAN, FontFamily::Sans},
        {"verdana", 0, FontFamily::Sans},
        {"System", 0, FontFamily::Sans},
        {"Times New Roman", 0, FontFamily::Serif},
        {"COURIER NEW", 0, FontFamily::Mono},
        {"No Such Face", FF_ROMAN | VARIABLE_PITCH, FontFamily::Serif},
        {"No Such Face", FIXED_PITCH, FontFamily::Mono},
        {"No Such Face", FF_MODERN, FontFamily::Mono},
        {"", 0, FontFamily::Sans},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyForFace(c.face, c.pitchAndFamily), c.family) << c.face;
}

TEST(GdiTextFonts, EveryFamilyResolvesToItsDejaVuFace)
{
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    for (const char* face : faces) {
        Canvas canvas(8, 8, false);
        canvas.Use(FontOf(face, -12));
        char name[LF_FACESIZE] = {};
        // The returned length counts the terminating null. A call without a buffer returns the
        // same number, so a caller can ask for the size first.
        int length = GetTextFaceA(canvas.Dc(), LF_FACESIZE, name);
        EXPECT_STREQ(name, FamilyName(FamilyForFace(face, 0))) << face;
        EXPECT_EQ(length, static_cast<int>(std::strlen(name)) + 1);
        EXPECT_EQ(GetTextFaceA(canvas.Dc(), 0, nullptr), length);
    }
}

TEST(GdiTextFonts, GetObjectGivesBackTheLogFont)
{
    LOGFONTA asked = LogFontOf("MS Shell Dlg", -11, FW_SEMIBOLD);
    asked.lfItalic = 1;
    asked.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectA(&asked);
    ASSERT_TRUE(font);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    // LOGFONTA is five LONGs, eight BYTEs and a 32-byte face name: 20 + 8 + 32 = 60 bytes. It has
    // no padding, which is why the memcmp below can compare whole structures.
    EXPECT_EQ(GetObjectA(font, 0, nullptr), 60);
    LOGFONTA got{};
    EXPECT_EQ(GetObjectA(font, sizeof(got), &got), 60);
    EXPECT_EQ(std::memcmp(&got, &asked, sizeof(got)), 0);
    DeleteObject(font);

    LOGFONTW wide{};
    wide.lfHeight = 20;
    const char16_t face[] = u"Caf\u00e9 Sans";
    // Copies the terminating null as well, since sizeof covers the whole array.
    std::memcpy(wide.lfFaceName, face, sizeof(face));
    HFONT fromWide = CreateFontIndirectW(&wide);
    EXPECT_EQ(GetObjectA(fromWide, sizeof(got), &got), 60);
    EXPECT_STREQ(got.lfFaceName, "Caf\xc3\xa9 Sans") << "face names come back in UTF-8";
    EXPECT_EQ(got.lfHeight, 20);
    DeleteObject(fromWide);

    SetLastError(0);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GdiTextMetrics, HeightsFollowTheLogFont)
{
    struct Case {
        LONG height;
        LONG width;
        LONG weight;
        const char* face;
    };
    // The signs of the heights pick the checks below: -16 must give 16 px without internal
    // leading, 16 must give a cell of 16 px, and 0 leaves the height open and checks only how the
    // metrics agree with each other.
    const Case cases[] = {
        {-16, 0, FW_NORMAL, "Arial"}, {16, 0, FW_NORMAL, "Arial"},        {0, 0, FW_NORMAL, "Arial"},
        {-21, 0, FW_BOLD, "Arial"},   {-12, 20, FW_NORMAL, "Times New Roman"}, {-13, 0, FW_NORMAL, "Courier New"},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8, false);
        LOGFONTA lf = LogFontOf(c.face, c.height, c.weight);
        lf.lfWidth = c.width;
        canvas.Use(CreateFontIndirectA(&lf));
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(canvas.Dc(), &tm));
        std::string name = std::string(c.face) + " " + std::to_string(c.height);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << name;
        EXPECT_GT(tm.tmDescent, 0) << name;
        if (c.height < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << name << ": the character height";
        }
        if (c.height > 0) {
            EXPECT_EQ(tm.tmHeight, c.height) << name << ": the cell height";
        }
        if (c.width > 0) {
            // The average width may miss the requested one by a pixel, as glyph widths are
            // rounded.
            EXPECT_NEAR(tm.tmAveCharWidth, c.width, 1) << name;
        }
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth) << name;
        EXPECT_EQ(tm.tmWeight, c.weight) << name;
        SIZE extent = ExtentOf(canvas.Dc(), "Mg");
        EXPECT_EQ(extent.cy, tm.tmHeight) << name;
    }

    Canvas mono(8, 8, false);
    mono.Use(FontOf("Courier New", -13));
    TEXTMETRICA tm{};
    GetTextMetricsA(mono.Dc(), &tm);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit marks variable pitch";
    // The narrowest and the widest letters take the same room in a fixed-pitch font.
    EXPECT_EQ(ExtentOf(mono.Dc(), "iiii").cx, ExtentOf(mono.Dc(), "MMMM").cx);
}

TEST(GdiTextMetrics, ADcWithoutAFontMeasuresWithTheSystemFont)
{
    Canvas canvas(8, 8, false);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(canvas.Dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    ASSERT_TRUE(gui);
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(gui, sizeof(lf), &lf), 60);
    EXPECT_STREQ(lf.lfFaceName, "MS Shell Dlg");
    // Selected by hand and not through Use, because the canvas would delete the font and a stock
    // object belongs to the system. The old font goes back before the canvas is destroyed.
    HGDIOBJ old = SelectObject(canvas.Dc(), gui);
    ASSERT_TRUE(GetTextMetricsA(canvas.Dc(), &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
    SelectObject(canvas.Dc(), old);
}

TEST(GdiTextExtent, InkLiesInsideTheExtentBox)
{
    auto canvas = ArialCanvas();
    const char* text = "Hello, World";
    SIZE extent = ExtentOf(canvas->Dc(), text);
    ASSERT_TRUE(TextOutA(canvas->Dc(), 10, 10, text, static_cast<int>(std::strlen(text))));
    RECT ink = canvas->InkBox(kWhite);
    // With the default alignment the text cell starts at the point given to TextOutA and is as
    // large as the measured extent.
    RECT cell{10, 10, 10 + extent.cx, 10 + extent.cy};
    EXPECT_TRUE(Inside(ink, cell)) << Describe(ink) << " in " << Describe(cell);
    EXPECT_GT(ink.right - ink.left, extent.cx * 9 / 10) << "the text fills its extent";

    EXPECT_EQ(ExtentOf(canvas->Dc(), "Hello, ").cx + ExtentOf(canvas->Dc(), "World").cx, extent.cx)
        << "extents add up, as GDI's do without kerning";
    SIZE wide{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas->Dc(), u"Hello, World", 12, &wide));
    EXPECT_EQ(wide.cx, extent.cx);
    EXPECT_EQ(wide.cy, extent.cy);
    SIZE empty{};
    // An empty string has no width but still the height of a line.
    ASSERT_TRUE(GetTextExtentPoint32A(canvas->Dc(), "", 0, &empty));
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, extent.cy);
}

TEST(GdiTextExtent, ExPointCountsTheFittingBytes)
{
    auto canvas = ArialCanvas();
    const char* text = "Caf\xc3\xa9s"; // 5 characters, 6 bytes
    int dx[6] = {};
    int fit = -1;
    SIZE size{};
    // The width of the first three letters serves as the limit below, so exactly "Caf" fits and
    // the count is 3 bytes.
    int caf = ExtentOf(canvas->Dc(), "Caf").cx;
    ASSERT_TRUE(GetTextExtentExPointA(canvas->Dc(), text, 6, caf, &fit, dx, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(dx[2], caf);
    // The two bytes of the accented letter are entries 3 and 4. Each entry holds the width from
    // the start of the text to the end of the character its byte belongs to.
    EXPECT_EQ(dx[3], dx[4]) << "both bytes of a character share its extent";
    EXPECT_EQ(dx[5], size.cx);
    // The limit now ends just after the accented letter, so five bytes fit. The array and the size
    // are optional, and both are left out here.
    ASSERT_TRUE(GetTextExtentExPointA(canvas->Dc(), text, 6, dx[4], &fit, nullptr, nullptr));
    EXPECT_EQ(fit, 5) << "a fitting prefix ends on a character boundary";
    ASSERT_TRUE(GetTextExtentExPointA(canvas->Dc(), text, 6, 0, &fit, nullptr, nullptr));
    EXPECT_EQ(fit, 0);
}

// Counts every colour but pure black and white; with black text on white those are the blended
// edge pixels.
bool IsGrey(COLORREF c) { return c != kWhite && c != kBlack; }
bool IsWhite(COLORREF c) { return c == kWhite; }
bool IsRed(COLORREF c) { return c == RGB(255, 0, 0); }

TEST(GdiTextDraw, ColourSurfacesBlendAndMonochromeOnesDoNot)
{
    auto colour = ArialCanvas();
    TextOutA(colour->Dc(), 4, 4, "Anti-aliased", 12);
    EXPECT_GT(colour->CountPixels(&IsGrey), 0) << "coverage blends with the background";

    Canvas mono(200, 40, true);
    mono.Use(FontOf("Arial", -16));
    // The text is white here, so the pixels counted by IsWhite below are its ink.
    SetTextColor(mono.Dc(), kWhite);
    SetBkMode(mono.Dc(), TRANSPARENT);
    TextOutW(mono.Dc(), 4, 4, u"One bit deep", 12);
    EXPECT_EQ(mono.CountPixels(&IsGrey), 0);
    EXPECT_GT(mono.CountPixels(&IsWhite), 20);

    Canvas crisp(200, 40, false);
    crisp.Fill(kWhite);
    LOGFONTA lf = LogFontOf("Arial", -16);
    // This quality turns blending off on a colour surface too, so every pixel must come out pure
    // black or white.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    crisp.Use(CreateFontIndirectA(&lf));
    SetBkMode(crisp.Dc(), TRANSPARENT);
    TextOutA(crisp.Dc(), 4, 4, "Crisp", 5);
    EXPECT_EQ(crisp.CountPixels(&IsGrey), 0);
    // All pixels less the white ones leaves the ink, which shows that the missing greys are not
    // due to a blank canvas.
    EXPECT_GT(crisp.Width() * crisp.Height() - crisp.CountPixels(&IsWhite), 20);
}

TEST(GdiTextDraw, OpaqueModeFillsTheCellAndTransparentLeavesIt)
{
    for (int mode : {OPAQUE, TRANSPARENT}) {
        auto canvas = ArialCanvas();
        SetBkMode(canvas->Dc(), mode);
        SetBkColor(canvas->Dc(), RGB(255, 0, 0));
        SIZE extent = ExtentOf(canvas->Dc(), "Box");
        TextOutA(canvas->Dc(), 20, 5, "Box", 3);
        // Right and bottom are exclusive, so the pixel at right - 1, bottom - 1 is the last one of
        // the cell, and the one at right must keep the canvas colour in both modes.
        RECT cell{20, 5, 20 + extent.cx, 5 + extent.cy};
        EXPECT_EQ(GetPixel(canvas->Dc(), cell.left, cell.top), mode == OPAQUE ? RGB(255, 0, 0) : kWhite);
        EXPECT_EQ(GetPixel(canvas->Dc(), cell.right - 1, cell.bottom - 1), mode == OPAQUE ? RGB(255, 0, 0) : kWhite);
        EXPECT_EQ(GetPixel(canvas->Dc(), cell.right, cell.top), kWhite) << "nothing outside the cell";
        EXPECT_EQ(GetPixel(canvas->Dc(), cell.left - 1, cell.top), kWhite);
    }
}

TEST(GdiTextDraw, ClippingKeepsInkInside)
{
    const char* text = "Clipped text that is long";
    const int length = static_cast<int>(std::strlen(text));
    {
        auto canvas = ArialCanvas();
        IntersectClipRect(canvas->Dc(), 0, 0, 40, 40);
        TextOutA(canvas->Dc(), 2, 2, text, length);
        SelectClipRgn(canvas->Dc(), nullptr); // GetPixel sees only what the clip region shows
        RECT ink = canvas->InkBox(kWhite);
        // Ink beyond column 30 shows that the text really ran up to the clip edge; without this, a
        // canvas left blank would pass the next check.
        EXPECT_GT(ink.right, 30);
        EXPECT_LE(ink.right, 40) << "the DC's clip region";
    }
    {
        auto canvas = ArialCanvas();
        // The rectangle starts right of the text origin and is lower than a line, so it cuts the
        // text on every side.
        RECT limit{10, 8, 50, 14};
        ExtTextOutA(canvas->Dc(), 2, 2, ETO_CLIPPED, &limit, text, static_cast<UINT>(length), nullptr);
        RECT ink = canvas->InkBox(kWhite);
        EXPECT_TRUE(Inside(ink, limit)) << Describe(ink);
    }
    {
        auto canvas = ArialCanvas();
        SetBkColor(canvas->Dc(), RGB(255, 0, 0));
        RECT opaque{0, 0, 100, 30};
        // Without text only the rectangle is filled, giving 100 * 30 = 3000 red pixels.
        ExtTextOutA(canvas->Dc(), 2, 2, ETO_OPAQUE, &opaque, nullptr, 0, nullptr);
        EXPECT_EQ(canvas->CountPixels(&IsRed), 100 * 30) << "ETO_OPAQUE fills in TRANSPARENT mode too";
    }
}

TEST(GdiTextDraw, UnderlineAndStrikeOutSpanTheText)
{
    struct Case {
        BYTE underline;
        BYTE strikeOut;
    };
    const Case cases[] = {{1, 0}, {0, 1}};
    auto plain = ArialCanvas();
    TextOutA(plain->Dc(), 10, 5, "ruled", 5);
    // None of the letters in "ruled" has a descender, so the ink ends at the baseline. An
    // underline must reach below that, while a strike-out must not.
    const RECT plainInk = plain->InkBox(kWhite);
    const SIZE extent = ExtentOf(plain->Dc(), "ruled");
    for (const Case& c : cases) {
        auto canvas = ArialCanvas();
        LOGFONTA lf = LogFontOf("Arial", -16);
        lf.lfUnderline = c.underline;
        lf.lfStrikeOut = c.strikeOut;
        canvas->Use(CreateFontIndirectA(&lf));
        TextOutA(canvas->Dc(), 10, 5, "ruled", 5);
        RECT ink = canvas->InkBox(kWhite);
        // Glyphs usually leave a little space at both ends, so ink that spans the exact extent
        // comes from the line and not from the letters.
        EXPECT_EQ(ink.left, 10) << "the line starts at the pen";
        EXPECT_EQ(ink.right, 10 + extent.cx) << "and ends at the extent";
        EXPECT_EQ(ink.bottom > plainInk.bottom, c.underline != 0);
        EXPECT_LE(ink.bottom, 5 + extent.cy);
    }
}

TEST(GdiTextFonts, BoldAndItalicChangeTheGlyphs)
{
    auto regular = ArialCanvas();
    TextOutA(regular->Dc(), 4, 4, "Styled", 6);
    // This holds the number of white pixels, so a smaller count means more ink. That is why the
    // bold count must be below it.
    const int regularInk = regular->CountPixels(&IsWhite);
    auto bold = ArialCanvas();
    bold->Use(FontOf("Arial", -16, FW_BOLD));
    TextOutA(bold->Dc(), 4, 4, "Styled", 6);
    EXPECT_GT(ExtentOf(bold->Dc(), "Styled").cx, ExtentOf(regular->Dc(), "Styled").cx);
    EXPECT_LT(bold->CountPixels(&IsWhite), regularInk) << "bold strokes cover more";
    auto italic = ArialCanvas();
    LOGFONTA lf = LogFontOf("Arial", -16);
    lf.lfItalic = 1;
    italic->Use(CreateFontIndirectA(&lf));
    TextOutA(italic->Dc(), 4, 4, "Styled", 6);
    EXPECT_NE(italic->CountPixels(&IsWhite), regularInk);
    EXPECT_EQ(ExtentOf(italic->Dc(), "Styled").cy, ExtentOf(regular->Dc(), "Styled").cy);
}

TEST(GdiTextDraw, DxSpacingPlacesEveryCharacter)
{
    auto canvas = ArialCanvas();
    // The characters start at 0, 30 and 60 whatever their own width, so the ink spans at least 60
    // pixels and ends before 90.
    const INT dx[] = {30, 30, 30};
    ExtTextOutA(canvas->Dc(), 0, 0, 0, nullptr, "lll", 3, dx);
    RECT ink = canvas->InkBox(kWhite);
    EXPECT_GE(ink.right - ink.left, 60) << "three narrow glyphs spread over 90 pixels";
    EXPECT_LT(ink.right, 90);
}

TEST(GdiTextDraw, AlignmentMovesTheReferencePoint)
{
    struct Case {
        UINT align;
        LONG minLeft, maxRight; // relative to x
    };
    auto probe = ArialCanvas();
    SIZE extent = ExtentOf(probe->Dc(), "Align");
    TEXTMETRICA tm{};
    GetTextMetricsA(probe->Dc(), &tm);
    const LONG x = 100;
    // The text has to stay between the reference point and one extent to its right, to its left,
    // or half to each side. The extra pixel in the centred case allows for halving an odd extent.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, x, x + extent.cx},
        {TA_RIGHT | TA_TOP, x - extent.cx, x},
        {TA_CENTER | TA_TOP, x - extent.cx / 2 - 1, x + extent.cx / 2 + 1},
    };
    for (const Case& c : cases) {
        auto canvas = ArialCanvas();
        SetTextAlign(canvas->Dc(), c.align);
        TextOutA(canvas->Dc(), x, 2, "Align", 5);
        RECT ink = canvas->InkBox(kWhite);
        EXPECT_GE(ink.left, c.minLeft) << c.align;
        EXPECT_LE(ink.right, c.maxRight) << c.align;
    }
    auto baseline = ArialCanvas();
    SetTextAlign(baseline->Dc(), TA_BASELINE);
    TextOutA(baseline->Dc(), 10, 30, "H", 1);
    // The reference point is at y = 30 and the bottom of the ink box is exclusive, so the lowest
    // row of the H is 29.
    EXPECT_EQ(baseline->InkBox(kWhite).bottom, 30) << "H sits on the baseline";

    auto updating = ArialCanvas();
    SetTextAlign(updating->Dc(), TA_UPDATECP);
    MoveToEx(updating->Dc(), 5, 0, nullptr);
    // With TA_UPDATECP the coordinates passed here are ignored. The text starts at the current
    // position, 5, and moves it on by its extent.
    TextOutA(updating->Dc(), 0, 0, "Align", 5);
    POINT current{};
    GetCurrentPositionEx(updating->Dc(), &current);
    EXPECT_EQ(current.x, 5 + extent.cx);
}

// Stands in for a font: 10 units for each character and none for control characters, so a width of
// 75 holds seven characters.
LONG TenEach(char32_t c) { return c < 0x20 ? 0 : 10; }

std::vector<std::u32string> LinesOf(const std::vector<TextLine>& lines)
{
    std::vector<std::u32string> texts;
    for (const TextLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

// A line's width without the spaces and tabs that end it.
LONG VisibleWidth(const TextLine& line, LONG tabWidth = 0)
{
    // When the line is only spaces and tabs, or empty, find_last_not_of returns npos; adding 1
    // wraps it to 0 and the measured text is empty. CharacterOffsets begins with 0, so back() has
    // a value even then.
    const std::u32string_view text = line.text;
    return win::gdi::CharacterOffsets(text.substr(0, text.find_last_not_of(U" \t") + 1), tabWidth, &TenEach).back();
}

TEST(GdiTextLayout, BreaksPrefixesAndEllipses)
{
    struct Case {
        const char* name;
        std::u32string text;
        UINT format;
        LONG width;
        std::vector<std::u32string> lines;
    };
    // At 10 a character, "aaa bbb" is 70 wide and fits into 75, while the whole text at 110 does
    // not. In 60 an ellipsis of 30 leaves room for "abc". In 150 the path keeps "/file.txt" (90)
    // and the dots (30), which leaves 30 for "/ho". If the last part is itself too wide, it is cut
    // as well: ".../lon..." is exactly 100. Spaces that end a line do not count towards its width.
    const Case cases[] = {
        {"fits", U"aaa bbb ccc", DT_WORDBREAK, 200, {U"aaa bbb ccc"}},
        {"two lines", U"aaa bbb ccc", DT_WORDBREAK, 75, {U"aaa bbb", U"ccc"}},
        {"word a line", U"aaa bbb ccc", DT_WORDBREAK, 35, {U"aaa", U"bbb", U"ccc"}},
        {"long word keeps its line", U"abcdefghij k", DT_WORDBREAK, 50, {U"abcdefghij", U"k"}},
        {"edit control breaks words", U"abcdefgh", DT_WORDBREAK | DT_EDITCONTROL, 50, {U"abcde", U"fgh"}},
        {"line ends", U"a\r\nb\nc\rd", 0, 200, {U"a", U"b", U"c", U"d"}},
        {"single line", U"a\r\nb", DT_SINGLELINE, 200, {U"a\r\nb"}},
        {"prefix", U"&File", 0, 200, {U"File"}},
        {"escaped prefix", U"a&&b", 0, 200, {U"a&b"}},
        {"no prefix", U"&File", DT_NOPREFIX, 200, {U"&File"}},
        {"end ellipsis", U"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 60, {U"abc..."}},
        {"word ellipsis", U"abcdefghij", DT_SINGLELINE | DT_WORD_ELLIPSIS, 65, {U"abc..."}},
        {"fitting text keeps", U"abc", DT_SINGLELINE | DT_END_ELLIPSIS, 30, {U"abc"}},
        {"path ellipsis", U"/home/user/file.txt", DT_SINGLELINE | DT_PATH_ELLIPSIS, 150, {U"/ho.../file.txt"}},
        {"path without folder", U"abcdefghij", DT_SINGLELINE | DT_PATH_ELLIPSIS, 60, {U"abc..."}},
        {"path wider than its line", U"Save /home/user/file.txt now", DT_WORDBREAK | DT_PATH_ELLIPSIS, 150,
         {U"Save", U"/ho.../file.txt", U"now"}},
        {"last part wider than the line", U"/home/user/longname.txt", DT_SINGLELINE | DT_PATH_ELLIPSIS, 100,
         {U".../lon..."}},
        {"too short to shorten", U"ab", DT_SINGLELINE | DT_END_ELLIPSIS, 10, {U"ab"}},
        {"ending spaces ask for no ellipsis", U"aaa bbb ", DT_WORDBREAK | DT_END_ELLIPSIS, 70, {U"aaa bbb "}},
        {"empty", U"", 0, 100, {U""}},
    };
    for (const Case& c : cases) {
        TextLayoutOptions options;
        options.format = c.format;
        options.width = c.width;
        std::vector<TextLine> lines = LayoutText(c.text, options, &TenEach);
        EXPECT_EQ(LinesOf(lines), c.lines) << c.name;
        const bool ellipsis = (c.format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
        // With an ellipsis flag no line may be wider than asked, apart from lines of fewer than
        // three characters, which are kept as they are.
        for (const TextLine& line : lines)
            EXPECT_TRUE(!ellipsis || VisibleWidth(line) <= c.width || line.text.size() < 3) << c.name;
    }
    // What an ellipsis stands for, in the text given ('&' prefixes counted).
    TextLayoutOptions wrapped;
    wrapped.format = DT_WORDBREAK | DT_PATH_ELLIPSIS;
    wrapped.width = 150;
    std::vector<TextLine> elided = LayoutText(U"Open &the /home/user/file.txt", wrapped, &TenEach);
    ASSERT_EQ(LinesOf(elided), (std::vector<std::u32string>{U"Open the", U"/ho.../file.txt"}));
    // The range is half open and counts positions in the text passed in, with its '&'. The path
    // starts at 10, so "/ho" ends before 13, and "me/user" from 13 up to 20 is what the dots
    // replace.
    EXPECT_EQ(elided[1].elided, (std::vector<win::gdi::CharRange>{{13, 20}}));
    TextLayoutOptions plain;
    plain.width = 100;
    std::vector<TextLine> prefixed = LayoutText(U"Save &As", plain, &TenEach);
    ASSERT_EQ(prefixed.size(), 1u);
    // Unlike the elided range, this index refers to the line as shown: in "Save As" the marked
    // letter is at 5.
    EXPECT_EQ(prefixed[0].prefixed, std::vector<size_t>{5});
    EXPECT_EQ(prefixed[0].width, 70);
    // There is one more offset than there are characters. The tab after "a" jumps from 10 to the
    // next multiple of 40, and "b" then ends at 50.
    EXPECT_EQ(win::gdi::CharacterOffsets(U"a\tb", 40, &TenEach), (std::vector<LONG>{0, 10, 40, 50}));
}

TEST(GdiTextLayout, ArbitraryTextAndFlagsKeepTheirPromises)
{
    const char32_t alphabet[] = U"ab &/\\\t\r\nxyz";
    const UINT flags[] = {DT_WORDBREAK, DT_SINGLELINE, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_WORD_ELLIPSIS,
                          DT_NOPREFIX, DT_EDITCONTROL, DT_EXPANDTABS};
    // The fixed seed makes every run test the same 500 texts, so a failing round number can be
    // reproduced.
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper half of the state, because the low bits of such a generator repeat after
        // a few steps.
        return (seed >> 16) % range;
    };
    for (int round = 0; round < 500; ++round) {
        std::u32string text;
        // Gives 0 to 39 characters. The 1 taken off the alphabet's size leaves out its terminating
        // null.
        for (unsigned n = next(40); n > 0; --n)
            text.push_back(alphabet[next(std::size(alphabet) - 1)]);
        TextLayoutOptions options;
        for (UINT flag : flags)
            options.format |= next(2) ? flag : 0;
        // Widths run from -10 to 109, so zero, negative and narrower-than-one-character limits are
        // covered too.
        options.width = static_cast<LONG>(next(120)) - 10;
        options.tabWidth = (options.format & DT_EXPANDTABS) ? 40 : 0;
        const bool ellipsis = (options.format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
        size_t shown = 0;
        for (const TextLine& line : LayoutText(text, options, &TenEach)) {
            shown += line.text.size();
            EXPECT_EQ(line.width, win::gdi::CharacterOffsets(line.text, options.tabWidth, &TenEach).back());
            // The dots alone take 30, so for a smaller limit a line may still be that wide.
            EXPECT_TRUE(!ellipsis || VisibleWidth(line, options.tabWidth) <= std::max<LONG>(options.width, 30) ||
                        line.text.size() < 3)
                << round;
            // Each prefix mark must index a character that is still in the line after breaking and
            // shortening.
            for (size_t p : line.prefixed)
                EXPECT_LT(p, line.text.size()) << round;
        }
        EXPECT_LE(shown, text.size()) << "an ellipsis never lengthens the text" << round;
    }
}

TEST(GdiTextDrawText, CalcRectMeasuresWithoutDrawing)
{
    auto canvas = ArialCanvas();
    TEXTMETRICA tm{};
    GetTextMetricsA(canvas->Dc(), &tm);
    SIZE extent = ExtentOf(canvas->Dc(), "one two three");
    // A rectangle of one pixel away from the origin: DT_CALCRECT must keep left and top and
    // replace right and bottom.
    RECT single{5, 7, 6, 8};
    EXPECT_EQ(DrawTextA(canvas->Dc(), "one two three", -1, &single, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(single.left, 5);
    EXPECT_EQ(single.top, 7);
    EXPECT_EQ(single.right - single.left, extent.cx);
    EXPECT_EQ(single.bottom - single.top, tm.tmHeight);
    RECT wide{5, 7, 6, 8};
    DrawTextW(canvas->Dc(), u"one two three", -1, &wide, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(wide.right, single.right);

    struct Case {
        LONG width;
        int lines;
    };
    const LONG oneTwo = ExtentOf(canvas->Dc(), "one two").cx;
    // The limits come from measured text, so they hold for whatever font is found: the whole text
    // with 5 to spare stays on one line, room for "one two" gives two, and a single pixel puts
    // each word on its own line.
    const Case cases[] = {{extent.cx + 5, 1}, {oneTwo + 1, 2}, {1, 3}};
    for (const Case& c : cases) {
        RECT r{0, 0, c.width, 0};
        int height = DrawTextA(canvas->Dc(), "one two three", -1, &r, DT_CALCRECT | DT_WORDBREAK);
        EXPECT_EQ(height, c.lines * tm.tmHeight) << c.width;
        EXPECT_EQ(r.bottom, height);
    }
    EXPECT_EQ(canvas->InkBox(kWhite).right, 0) << "DT_CALCRECT draws nothing";
}

TEST(GdiTextDrawText, CentresInTheRectangle)
{
    auto canvas = ArialCanvas(200, 60);
    RECT r{0, 0, 200, 60};
    SIZE extent = ExtentOf(canvas->Dc(), "Mid");
    int height = DrawTextA(canvas->Dc(), "Mid", 3, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // For example, a text 18 high leaves 42 pixels, so its top is at 21 and the returned height is
    // 21 + 18 = 39.
    LONG top = (60 - extent.cy) / 2;
    EXPECT_EQ(height, top + extent.cy) << "offset of the text bottom from the top";
    RECT cell{(200 - extent.cx) / 2, top, (200 - extent.cx) / 2 + extent.cx, top + extent.cy};
    RECT ink = canvas->InkBox(kWhite);
    EXPECT_TRUE(Inside(ink, cell)) << Describe(ink) << " in " << Describe(cell);
    // The ink is not exactly centred, since the space beside the first and last glyph may differ.
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);

    auto right = ArialCanvas(200, 60);
    RECT rr{0, 0, 150, 60};
    DrawTextA(right->Dc(), "Right", -1, &rr, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    RECT rightInk = right->InkBox(kWhite);
    EXPECT_LE(rightInk.right, 150);
    // The ink has to come within ten pixels of the right edge, which left-aligned or centred text
    // of this length would not reach.
    EXPECT_GT(rightInk.right, 140);
    EXPECT_LE(rightInk.bottom, 60);
    EXPECT_GT(rightInk.top, 60 - extent.cy);
}

TEST(GdiTextDrawText, EllipsisFitsAndClippingCuts)
{
    const char* text = "A label far too long for its box";
    auto ellipsis = ArialCanvas();
    RECT box{10, 5, 90, 30};
    // DT_NOCLIP matters here: without it, text that was not shortened would be cut at 90 and pass
    // all the same.
    DrawTextA(ellipsis->Dc(), text, -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    RECT ink = ellipsis->InkBox(kWhite);
    EXPECT_GT(ink.right, 70);
    EXPECT_LE(ink.right, 90) << "shortened to fit, not clipped";

    auto clipped = ArialCanvas();
    DrawTextA(clipped->Dc(), text, -1, &box, DT_SINGLELINE);
    EXPECT_LE(clipped->InkBox(kWhite).right, 90);
    auto unclipped = ArialCanvas();
    DrawTextA(unclipped->Dc(), text, -1, &box, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(unclipped->InkBox(kWhite).right, 90);

    // Measures on a copy, because DT_CALCRECT writes its result into the rectangle.
    RECT measure = box;
    DrawTextA(ellipsis->Dc(), text, -1, &measure, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(measure.right, 90);
}

TEST(GdiTextDrawText, ModifyStringWritesWhatIsDrawnOverTheText)
{
    auto canvas = ArialCanvas();
    HDC dc = canvas->Dc();
    // The limit is the width of a shorter path, so the longer one cannot fit but its last part
    // can.
    const LONG width = ExtentOf(dc, "/home/user/file.txt").cx;
    const std::string path = "/home/user/videos/holiday/file.txt";
    struct Case {
        const char* name;
        std::string text;
        UINT format;
        bool counted;
        bool shortened;
    };
    const Case cases[] = {
        {"a path in a sentence", "Open " + path + " now?", DT_WORDBREAK | DT_PATH_ELLIPSIS, false, true},
        {"a counted text", "Open " + path + " now?", DT_WORDBREAK | DT_PATH_ELLIPSIS, true, true},
        {"a single line", path, DT_SINGLELINE | DT_PATH_ELLIPSIS, false, true},
        {"a text that fits", "Open now?", DT_WORDBREAK | DT_PATH_ELLIPSIS, false, false},
        {"no ellipsis asked for", path, DT_WORDBREAK, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A counted text is followed by what is not its own.
        std::string buffer = c.text + (c.counted ? "XXXX" : "");
        RECT r{0, 0, width, 0};
        // The call writes into the text, so it gets a writable buffer. A counted text passes its
        // own length, which leaves the X's after it out of the measuring.
        DrawTextA(dc, buffer.data(), c.counted ? static_cast<int>(c.text.size()) : -1, &r,
                  c.format | DT_CALCRECT | DT_MODIFYSTRING);
        // Reads up to the first null, so whatever the buffer holds behind the shortened text is
        // not compared.
        const std::string shown = buffer.c_str();
        EXPECT_EQ(shown != c.text, c.shortened) << shown;
        if (!c.shortened)
            continue;
        EXPECT_NE(shown.find("/file.txt"), std::string::npos) << shown;
        RECT drawn{0, 0, width, 0};
        // Measures the written text again without the path flag, so it must fit by itself and not
        // by being shortened a second time.
        DrawTextA(dc, shown.c_str(), -1, &drawn, (c.format & ~DT_PATH_ELLIPSIS) | DT_CALCRECT);
        EXPECT_LE(drawn.right, width) << shown;
        // The wide call starts from the original text, as the buffer above has been changed by
        // now.
        std::u16string wide = win::Utf8ToUtf16(c.text);
        RECT w{0, 0, width, 0};
        DrawTextW(dc, wide.data(), -1, &w, c.format | DT_CALCRECT | DT_MODIFYSTRING);
        EXPECT_EQ(win::Utf16ToUtf8(wide.c_str()), shown) << "the wide text the same";
    }
}

TEST(GdiTextDrawText, PrefixUnderlinesTheMarkedCharacter)
{
    struct Case {
        const char* text;
        UINT format;
        bool underline;
    };
    auto plain = ArialCanvas();
    RECT box{0, 0, 200, 40};
    DrawTextA(plain->Dc(), "File", -1, &box, DT_SINGLELINE);
    // "File" has no descenders, so ink below this box can only be the underline of the prefix.
    const RECT plainInk = plain->InkBox(kWhite);
    const Case cases[] = {
        {"&File", DT_SINGLELINE, true},
        {"&File", DT_SINGLELINE | DT_HIDEPREFIX, false},
        {"Fil&e", DT_SINGLELINE, true},
    };
    for (const Case& c : cases) {
        auto canvas = ArialCanvas();
        RECT r = box;
        DrawTextA(canvas->Dc(), c.text, -1, &r, c.format);
        RECT ink = canvas->InkBox(kWhite);
        EXPECT_EQ(ink.bottom > plainInk.bottom, c.underline) << c.text << " " << c.format;
        EXPECT_LE(ink.right, ExtentOf(canvas->Dc(), "File").cx) << c.text << ": the '&' takes no room";
    }
    auto literal = ArialCanvas();
    RECT r = box;
    DrawTextA(literal->Dc(), "&File", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(literal->InkBox(kWhite).right, plainInk.right) << "DT_NOPREFIX draws the '&'";
}

TEST(GdiTextThreads, ThreadsDrawAndMeasureTogether)
{
    auto measure = [] {
        auto canvas = ArialCanvas();
        // Measured before the font changes; the same font made anew at the end must give the same
        // width.
        LONG first = ExtentOf(canvas->Dc(), "Threads share one font cache").cx;
        for (int i = 0; i < 40; ++i) {
            // Alternates two faces over the heights -10 to -16, so the threads keep asking for the
            // same fonts in the same order while others draw with them.
            canvas->Use(FontOf(i % 2 ? "Verdana" : "Arial", -10 - i % 7));
            TextOutA(canvas->Dc(), 0, 0, "Threads share one font cache", 28);
        }
        canvas->Use(FontOf("Arial", -16));
        return ExtentOf(canvas->Dc(), "Threads share one font cache").cx == first;
    };
    bool same[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the results are read after every join, so no
    // lock is needed.
    for (bool& result : same)
        threads.emplace_back([&result, &measure] { result = measure(); });
    for (std::thread& t : threads)
        t.join();
    for (bool result : same)
        EXPECT_TRUE(result);
}

TEST(GdiTextErrors, BadHandlesAndArgumentsFailCleanly)
{
    SIZE size{};
    SetLastError(0);
    EXPECT_FALSE(TextOutA(nullptr, 0, 0, "x", 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "x", 1, &size));
    TEXTMETRICA tm{};
    EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));

    auto canvas = ArialCanvas();
    EXPECT_EQ(DrawTextA(canvas->Dc(), "x", 1, nullptr, 0), 0);
    EXPECT_FALSE(GetTextExtentPoint32A(canvas->Dc(), "x", 1, nullptr));
    EXPECT_FALSE(TextOutA(canvas->Dc(), 0, 0, nullptr, 3));
    EXPECT_TRUE(TextOutA(canvas->Dc(), -5000, -5000, "far away", 8)) << "off-surface text draws nothing";
    // Three kinds of bad UTF-8 in five bytes: a byte that never occurs in it, a lead byte followed
    // by '(' and a three-byte sequence missing its last byte.
    const char broken[] = "\xff\xc3(\xe2\x82";
    EXPECT_TRUE(GetTextExtentPoint32A(canvas->Dc(), broken, 5, &size));
    EXPECT_GT(size.cx, 0) << "bad UTF-8 measures as replacement characters";
    // A high surrogate with no low one after it is not a valid pair, and the call must still
    // succeed.
    const char16_t lone[] = {0xD800, u'a'};
    EXPECT_TRUE(TextOutW(canvas->Dc(), 0, 0, lone, 2));
}

} // namespace

namespace {

// A memory DC on a top-down 32-bit DIB section whose bits the test reads.
struct DibCanvas {
    DibCanvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height stores the top row first, so Bits can find a pixel at y * width + x.
        // Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        // The call sets bits to memory that belongs to the bitmap, so the pointer is valid only
        // until the destructor deletes it.
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~DibCanvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    COLORREF Bits(int x, int y) const
    {
        DWORD p = bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        // The DIB keeps red in bits 16 to 23 and blue in the lowest byte, while a COLORREF has
        // them the other way round. 0x0000A0 in the DIB becomes RGB(0, 0, 160).
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
};

} // namespace

// A DIB section copies only the rows a text call reaches; its bits must
// still come out as a device bitmap's pixels do, decorations included.
TEST(GdiTextDraw, DibSectionsTakeEveryPixelOfTheText)
{
    struct Case {
        const char* name;
        BYTE underline;
        BYTE strikeOut;
        int bkMode;
        void (*draw)(HDC);
    };
    // The cases reach different rows: an accent above and a descender below, lines under and
    // through the text, a filled rectangle, several lines, and a prefix underline without its
    // text. The first string is 6 bytes long, as its accented letter takes two.
    const Case cases[] = {
        {"text out", 0, 0, TRANSPARENT, [](HDC dc) { TextOutA(dc, 7, 3, "Quj\xC3\x89|", 6); }},
        {"underlined, opaque", 1, 0, OPAQUE, [](HDC dc) { TextOutA(dc, 7, 30, "ruled", 5); }},
        {"struck out", 0, 1, TRANSPARENT, [](HDC dc) { TextOutA(dc, 7, 50, "ruled", 5); }},
        {"opaque rectangle",
         0, 0, TRANSPARENT,
         [](HDC dc) {
             RECT r{2, 20, 90, 44};
             ExtTextOutA(dc, 5, 22, ETO_OPAQUE | ETO_CLIPPED, &r, "boxed", 5, nullptr);
         }},
        {"word-broken lines",
         0, 0, OPAQUE,
         [](HDC dc) {
             RECT r{4, 4, 70, 70};
             DrawTextA(dc, "&Many words broken on lines", -1, &r, DT_WORDBREAK);
         }},
        {"prefix only",
         0, 0, TRANSPARENT,
         [](HDC dc) {
             RECT r{4, 40, 120, 70};
             DrawTextA(dc, "Pre&fix", -1, &r, DT_SINGLELINE | DT_PREFIXONLY | DT_NOCLIP);
         }},
    };
    for (const Case& c : cases) {
        auto device = ArialCanvas(120, 72);
        DibCanvas dib(120, 72);
        RECT all{0, 0, dib.width, dib.height};
        FillRect(dib.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        LOGFONTA lf = LogFontOf("Arial", -16);
        lf.lfUnderline = c.underline;
        lf.lfStrikeOut = c.strikeOut;
        device->Use(CreateFontIndirectA(&lf));
        // The device canvas deletes its own font, so the DIB section gets a second one made from
        // the same description.
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ oldFont = SelectObject(dib.dc, font);
        for (HDC dc : {device->Dc(), dib.dc}) {
            SetTextColor(dc, RGB(0, 0, 160));
            SetBkColor(dc, RGB(255, 220, 0));
            SetBkMode(dc, c.bkMode);
            c.draw(dc);
        }
        int differing = 0;
        for (int y = 0; y < dib.height; ++y)
            for (int x = 0; x < dib.width; ++x)
                differing += GetPixel(device->Dc(), x, y) != dib.Bits(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << c.name;
        // Two blank surfaces would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_NE(device->InkBox(kWhite).right, 0) << c.name << " draws something";
        // The font leaves the DC before it is deleted, and the DC itself goes when dib is
        // destroyed at the end of the round.
        SelectObject(dib.dc, oldFont);
        DeleteObject(font);
    }
}
