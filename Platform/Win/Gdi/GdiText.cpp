/*
 * Measures, lays out and paints text for the GDI text calls. Most entry points check their
 * arguments, decode UTF-8 or UTF-16 into UTF-32 together with the number of code units per
 * character, and pass both to a routine shared by the narrow and wide forms. That routine opens
 * the device context and its font, turns characters into pen offsets, and for DrawText first
 * splits the text into lines, wrapped or shortened as the format asks. Painting comes last: the
 * rows a run can touch are worked out before the surface is locked, then background, glyphs and
 * decorations go on in that order. Positions in the decoded text are mapped back to code units
 * wherever a caller's array or buffer is read or written.
 */
#include "Platform/Win/Gdi/Private/TextEngine.h"

#include <algorithm>
#include <cstring>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Base/WinError.h"

namespace win::gdi {

namespace {

// Its length is also the fewest characters an ellipsis may replace, which ApplyEllipsis enforces
// and ElideInPlace relies on.
constexpr std::u32string_view kEllipsis = U"...";
// Tab stops, in average character widths, when DT_EXPANDTABS comes without DT_TABSTOP.
constexpr LONG kDefaultTabChars = 8;
// Caller-given spacing is held to this, far beyond any surface, so that
// positions never overflow.
constexpr LONGLONG kMaxPen = 1 << 24;

// A negative count means the text ends with a nul. The pointer must not be null here; DrawTextA
// passes an empty view itself in that case.
std::string_view NarrowText(LPCSTR text, int count)
{
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count));
}

// The UTF-16 twin of NarrowText, with the count in 16-bit units and the same need for a non-null
// pointer.
std::u16string_view WideText(LPCWSTR text, int count)
{
    return count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(count));
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// The width is the last of the character offsets. There is one even for an empty line, so back()
// always has an element. Trailing spaces count.
LONG MeasureLine(std::u32string_view line, LONG tabWidth, const AdvanceFunction& advance)
{
    return CharacterOffsets(line, tabWidth, advance).back();
}

// The paragraph without its '&' prefixes, and the characters they mark;
// `offset` is where the paragraph starts in the whole text.
TextLine StripPrefixes(std::u32string_view paragraph, size_t offset, bool keepPrefixes)
{
    // `source` gets one entry for each kept character and one more for the end, so that a range
    // ending at the last character can still be mapped back to the whole text.
    TextLine line;
    if (keepPrefixes) {
        line.text = paragraph;
        for (size_t i = 0; i <= paragraph.size(); ++i)
            line.source.push_back(offset + i);
        return line;
    }
    // "a&&b&c" at offset 0 becomes "a&bc": the doubled '&' leaves one unmarked, and 'c', at index
    // 3, is marked. `source` is {0, 1, 3, 4, 6}; a marked character maps to its '&', so eliding it
    // takes the prefix along.
    for (size_t i = 0; i < paragraph.size(); ++i) {
        line.source.push_back(offset + i);
        if (paragraph[i] != U'&') {
            line.text.push_back(paragraph[i]);
            continue;
        }
        // A lone '&' at the end marks nothing and is dropped. Its source entry goes too, or the
        // map would have one more entry than the text needs.
        if (i + 1 == paragraph.size()) {
            line.source.pop_back();
            break;
        }
        ++i;
        if (paragraph[i] != U'&')
            line.prefixed.push_back(line.text.size());
        line.text.push_back(paragraph[i]);
    }
    line.source.push_back(offset + paragraph.size());
    return line;
}

// Copies the characters [begin, end), with the marks counted from the new start. The source
// positions still refer to the whole text and include the one at `end`. The width is not carried
// over; LayoutText measures each line afterwards.
TextLine SliceLine(const TextLine& from, size_t begin, size_t end)
{
    TextLine line;
    line.text = from.text.substr(begin, end - begin);
    for (size_t p : from.prefixed)
        if (p >= begin && p < end)
            line.prefixed.push_back(p - begin);
    line.source.assign(from.source.begin() + static_cast<std::ptrdiff_t>(begin),
                       from.source.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    return line;
}

// Greedy breaking at spaces; a word wider than the line keeps a line of its
// own (or breaks between characters with DT_EDITCONTROL).
void BreakWords(const TextLine& paragraph, const TextLayoutOptions& options, const AdvanceFunction& advance,
                std::vector<TextLine>* lines)
{
    const std::u32string& text = paragraph.text;
    size_t start = 0;
    // The body runs at least once, so an empty paragraph still gives an empty line.
    do {
        // The last place this line can break: its text would end at breakEnd, before the spaces,
        // and the next line would start at breakNext, after them. Both stay npos until spaces
        // follow a word.
        size_t breakEnd = std::u32string::npos;
        size_t breakNext = std::u32string::npos;
        LONG x = 0;
        size_t i = start;
        bool broke = false;
        while (i < text.size()) {
            // A run of spaces is taken as a whole and never causes a break itself, even past the
            // width. Only the next visible character tests the width, so spaces at the end of a
            // line may hang over.
            if (IsSpace(text[i])) {
                size_t j = i;
                while (j < text.size() && IsSpace(text[j])) {
                    // The same tab rule as in CharacterOffsets, and it must stay so, or lines
                    // would break at widths other than those measured and drawn. x restarts at 0
                    // on each line, so tab stops count from the line's own start.
                    x = text[j] == U'\t' && options.tabWidth > 0 ? (x / options.tabWidth + 1) * options.tabWidth
                                                                 : x + advance(text[j]);
                    ++j;
                }
                // Spaces at the very start are no place to break: that would put out an empty
                // line.
                if (i > start) {
                    breakEnd = i;
                    breakNext = j;
                }
                i = j;
                continue;
            }
            x += advance(text[i]);
            // With a width of 50 and advances of 10, "abc def" reaches 60 at 'e'. The break noted
            // at the space gives "abc", and the next line starts at 'd', index 4.
            if (x > options.width) {
                if (breakEnd != std::u32string::npos) {
                    lines->push_back(SliceLine(paragraph, start, breakEnd));
                    start = breakNext;
                    broke = true;
                    break;
                }
                // Requiring i > start keeps at least one character on each line. Without it a
                // width narrower than one character would push empty lines forever.
                if ((options.format & DT_EDITCONTROL) && i > start) {
                    lines->push_back(SliceLine(paragraph, start, i));
                    start = i;
                    broke = true;
                    break;
                }
            }
            ++i;
        }
        // The text ran out before the width forced a break: the rest, trailing spaces included, is
        // the last line.
        if (!broke) {
            lines->push_back(SliceLine(paragraph, start, text.size()));
            start = text.size();
        }
    } while (start < text.size());
}

// The line with an ellipsis in place of each of `cuts` (ranges of its
// characters, in order).
TextLine Elided(const TextLine& line, std::initializer_list<CharRange> cuts)
{
    // `source` stays empty in the result, so an elided line can't be sliced or elided again; both
    // read it.
    TextLine out;
    auto prefixed = line.prefixed.begin();
    // Copies a kept range and moves its marks to their new places. The mark iterator is shared
    // between calls and only moves forward, which is why the cuts must come in order.
    auto keep = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            // Passes over the marks of characters that were cut out.
            while (prefixed != line.prefixed.end() && *prefixed < i)
                ++prefixed;
            if (prefixed != line.prefixed.end() && *prefixed == i)
                out.prefixed.push_back(out.text.size());
            out.text.push_back(line.text[i]);
        }
    };
    size_t at = 0;
    for (const CharRange& cut : cuts) {
        keep(at, cut.begin);
        out.text += kEllipsis;
        // Recorded as positions in the whole text, prefixes included, for DT_MODIFYSTRING. A cut
        // that runs to the end of the line reads the extra last entry of `source`.
        out.elided.push_back(CharRange{line.source[cut.begin], line.source[cut.end]});
        at = cut.end;
    }
    keep(at, line.text.size());
    return out;
}

// The largest n in [0, most] for which `fits` holds, which holds for every
// smaller n once it holds for one; npos when it holds for none.
size_t LargestFitting(size_t most, const std::function<bool(size_t)>& fits)
{
    if (!fits(0))
        return std::u32string::npos;
    // From here on `low` is known to fit and nothing above `high` does.
    size_t low = 0;
    size_t high = most;
    while (low < high) {
        // Rounded up so that each step makes progress: with low 3 and high 4, rounding down would
        // test 3 again and never end.
        const size_t mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// Shortens a line that is too wide. DT_PATH_ELLIPSIS first tries to cut in the folders; if there
// is no usable separator or nothing fits, and for the other two flags, the end of the line is cut.
// Each try builds the shortened line and measures it whole, so tabs are counted at their new
// positions.
TextLine ApplyEllipsis(const TextLine& line, const TextLayoutOptions& options, const AdvanceFunction& advance)
{
    const size_t length = line.text.size();
    const size_t least = kEllipsis.size();
    auto fits = [&](std::initializer_list<CharRange> cuts) {
        return MeasureLine(Elided(line, cuts).text, options.tabWidth, advance) <= options.width;
    };
    if (options.format & DT_PATH_ELLIPSIS) {
        const size_t separator = line.text.find_last_of(U"\\/");
        // At least three characters must stand before the separator, since the cut may not be
        // shorter than the ellipsis. In "C:\folder\name.txt" the last separator is at 9, so at
        // most 6 characters of the head stay; keeping 3 gives "C:\...\name.txt".
        if (separator != std::u32string::npos && separator >= least) {
            // "/ho.../name": the folders give way, the last part stays whole.
            const size_t head = LargestFitting(separator - least, [&](size_t n) { return fits({{n, separator}}); });
            if (head != std::u32string::npos)
                return Elided(line, {{head, separator}});
            // ".../na...": not even the last part fits; it gives way at its end.
            if (length - separator >= least) {
                // `kept` counts from the separator and stops three short of the end, so the second
                // cut also replaces at least three characters.
                const size_t kept = LargestFitting(length - separator - least, [&](size_t n) {
                    return fits({{0, separator}, {separator + n, length}});
                });
                if (kept != std::u32string::npos)
                    return Elided(line, {{0, separator}, {separator + kept, length}});
            }
        }
    }
    // Fewer than three characters would grow if replaced, so the line stays as it is, though too
    // wide.
    if (length < least)
        return line;
    // When not even the bare ellipsis fits, the whole line still becomes "...", wider than the
    // space given.
    const size_t head = LargestFitting(length - least, [&](size_t n) { return fits({{n, length}}); });
    return Elided(line, {{head == std::u32string::npos ? 0 : head, length}});
}

} // namespace


// Gives the left edge of each character and, last, the end of the line: one entry more than there
// are characters. A tab moves to the next stop strictly beyond x: with a tab width of 56, both 56
// and 60 go to 112. With a tab width of 0 a tab takes the font's own advance.
std::vector<LONG> CharacterOffsets(std::u32string_view line, LONG tabWidth, const AdvanceFunction& advance)
{
    std::vector<LONG> offsets;
    offsets.reserve(line.size() + 1);
    LONG x = 0;
    for (char32_t c : line) {
        offsets.push_back(x);
        if (c == U'\t' && tabWidth > 0)
            x = (x / tabWidth + 1) * tabWidth;
        else
            x += advance(c);
    }
    offsets.push_back(x);
    return offsets;
}

// Splits the text into paragraphs, strips the prefixes, wraps if asked, then measures each line
// and shortens those that are too wide. Empty text gives one empty line, so it still has a height.
std::vector<TextLine> LayoutText(std::u32string_view text, const TextLayoutOptions& options,
                                 const AdvanceFunction& advance)
{
    const UINT format = options.format;
    std::vector<std::u32string_view> paragraphs;
    // On a single line, carriage returns and line feeds stay in the text as ordinary characters.
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(text);
    } else {
        size_t start = 0;
        // i goes one past the last character, so the end of the text closes the last paragraph as
        // a line break would.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != U'\r' && text[i] != U'\n')
                continue;
            paragraphs.push_back(text.substr(start, i - start));
            // A CR LF pair counts as one break: "a\r\nb" gives "a" and "b", with no empty line
            // between them.
            if (i + 1 < text.size() && text[i] == U'\r' && text[i + 1] == U'\n')
                ++i;
            start = i + 1;
        }
        // A final line break starts no further line.
        if (paragraphs.size() > 1 && paragraphs.back().empty())
            paragraphs.pop_back();
    }

    std::vector<TextLine> lines;
    for (std::u32string_view paragraph : paragraphs) {
        // The paragraphs are views into `text`, so the distance between the pointers is the
        // paragraph's position in it.
        const auto offset = static_cast<size_t>(paragraph.data() - text.data());
        TextLine stripped = StripPrefixes(paragraph, offset, (format & DT_NOPREFIX) != 0);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            BreakWords(stripped, options, advance, &lines);
        else
            lines.push_back(std::move(stripped));
    }
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    for (TextLine& line : lines) {
        line.width = MeasureLine(line.text, options.tabWidth, advance);
        // Spaces that end a line show nothing: they never call for an ellipsis.
        if (ellipsis && line.width > options.width &&
            MeasureLine(std::u32string_view(line.text).substr(0, line.text.find_last_not_of(U" \t") + 1),
                        options.tabWidth, advance) > options.width) {
            // Shortening changes the text, so the width is measured again; alignment and
            // DT_CALCRECT use it.
            line = ApplyEllipsis(line, options, advance);
            line.width = MeasureLine(line.text, options.tabWidth, advance);
        }
    }
    return lines;
}

namespace {

// What one text call works with. The shared pointers keep the device context and the font alive
// until the call ends.
struct TextTarget {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<const RealizedFont> font;
    // Stays zeroed when the selected object is not a Font: no underline, no strikeout, and a
    // weight that FillMetrics replaces by FW_NORMAL.
    LOGFONTW logFont{};
    bool mono = false; // one-bit glyphs
};

// Fills the target from a handle. It sets the last error itself when the handle is not a device
// context, so callers just return their failure value.
bool OpenTarget(HDC handle, TextTarget* target)
{
    target->dc = LookupAs<DeviceContext>(handle);
    if (!target->dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const DeviceContext& dc = *target->dc;
    target->font = RealizedFontOf(dc);
    if (auto* font = dc.m_state.font.As<Font>())
        target->logFont = font->LogFontW();
    // One-bit glyphs are used when the surface asks for them or when the font does.
    target->mono = dc.IsMono() || target->logFont.lfQuality == NONANTIALIASED_QUALITY;
    return true;
}

// The function keeps a reference to the font, so it must not outlive the TextTarget that holds it.
AdvanceFunction AdvanceOf(const RealizedFont& font)
{
    return [&font](char32_t c) { return font.Advance(c); };
}

// The mapping may flip an axis, so the corners are sorted again after it; otherwise the rectangle
// could come out inverted and count as empty.
RECT SurfaceRect(const DeviceContext& dc, const RECT& logical)
{
    POINT a = dc.ToSurface(logical.left, logical.top);
    POINT b = dc.ToSurface(logical.right, logical.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The drawable area, on the surface, within `limit` when given.
detail::RectRegion DrawArea(const DeviceContext& dc, const Surface& surface, const RECT* limit)
{
    // Limiting the area to the surface is what keeps PaintGlyph, which writes straight into rows,
    // within the pixels.
    detail::RectRegion area = dc.DrawableRegion();
    area.Intersect(RECT{0, 0, surface.Width(), surface.Height()});
    if (limit)
        area.Intersect(*limit);
    return area;
}

// Fills the part of `rect` that lies in the area, one region rectangle at a time. Callers hold the
// SurfaceLock.
void FillArea(Surface& surface, const detail::RectRegion& area, const RECT& rect, DWORD pixel)
{
    for (const RECT& part : area.Rects()) {
        RECT r = detail::IntersectRects(part, rect);
        if (!detail::IsEmptyRect(r))
            surface.FillLocked(r, pixel);
    }
}

// Mixes the three low bytes separately and leaves the top byte 0. An alpha of 0 gives `under` in
// these bytes, 255 gives `over`.
DWORD Blend(DWORD under, DWORD over, BYTE alpha)
{
    DWORD out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        LONG u = static_cast<LONG>((under >> shift) & 0xFF);
        LONG o = static_cast<LONG>((over >> shift) & 0xFF);
        // Division truncates towards zero, so the rounding term takes the sign of the difference
        // and both directions round alike: at alpha 128, 100 towards 200 and 200 towards 100 both
        // give 150.
        LONG v = u + ((o - u) * alpha + (o >= u ? 127 : -127)) / 255;
        out |= static_cast<DWORD>(v) << shift;
    }
    return out;
}

// Paints one glyph whose top left corner is at (x, y) on the surface. The area must lie within the
// surface, and the rows touched must be locked.
void PaintGlyph(Surface& surface, const detail::RectRegion& area, const GlyphImage& glyph, LONG x, LONG y,
                DWORD pixel, bool mono)
{
    RECT box{x, y, x + glyph.width, y + glyph.height};
    for (const RECT& part : area.Rects()) {
        RECT r = detail::IntersectRects(part, box);
        if (detail::IsEmptyRect(r))
            continue;
        for (LONG py = r.top; py < r.bottom; ++py) {
            DWORD* row = surface.Row(py);
            // Coverage is one byte per pixel, row after row with no padding. The clipped rectangle
            // lies inside the glyph's box, so both indexes stay in range.
            const BYTE* cover = glyph.coverage.data() + static_cast<size_t>(py - y) * static_cast<size_t>(glyph.width);
            for (LONG px = r.left; px < r.right; ++px) {
                BYTE a = cover[px - x];
                // One-bit glyphs are never blended: a pixel is either set to the ink or left
                // alone, with the limit at half coverage.
                if (mono)
                    row[px] = a >= 128 ? pixel : row[px];
                else if (a == 255)
                    row[px] = pixel;
                else if (a != 0)
                    row[px] = Blend(row[px], pixel, a);
            }
        }
    }
}

// One line of text with its pen starting at (x, baseline) on the surface.
struct Run {
    // A view, like the `prefixed` pointer below: the string and the TextLine they refer to must
    // outlive the run and stay unchanged.
    std::u32string_view text;
    std::vector<LONG> offsets; // one per character, then the end
    // Null when no prefix underlines are to be drawn.
    const std::vector<size_t>* prefixed = nullptr;
    // False for DT_PREFIXONLY, which draws the decorations without the characters.
    bool glyphs = true;
};

void PaintRun(const TextTarget& target, Surface& surface, const detail::RectRegion& area, const Run& run, LONG x,
              LONG baseline, bool opaqueBox)
{
    const DeviceContext& dc = *target.dc;
    const FontMetrics& m = target.font->Metrics();
    // Caller-given spacing can make this zero or negative; then the background box, underline and
    // strikeout are left out, but the glyphs are still painted.
    const LONG width = run.offsets.back();
    if (opaqueBox && width > 0)
        FillArea(surface, area, RECT{x, baseline - m.ascent, x + width, baseline + m.descent},
                 DcPixel(dc, dc.m_state.bkColor));
    const DWORD ink = DcPixel(dc, dc.m_state.textColor);
    if (run.glyphs) {
        for (size_t i = 0; i < run.text.size(); ++i) {
            // The image's `left` is added to the pen position, and its `top` is counted upwards
            // from the baseline.
            auto glyph = target.font->Glyph(run.text[i], target.mono);
            if (glyph->width > 0 && glyph->height > 0)
                PaintGlyph(surface, area, *glyph, x + run.offsets[i] + glyph->left, baseline - glyph->top, ink,
                           target.mono);
        }
    }
    // The underline position counts downwards from the baseline, the strikeout position upwards.
    // Prefix marks use the underline's rows too.
    LONG underlineTop = baseline + m.underlinePosition;
    if (target.logFont.lfUnderline && width > 0)
        FillArea(surface, area, RECT{x, underlineTop, x + width, underlineTop + m.underlineThickness}, ink);
    if (target.logFont.lfStrikeOut && width > 0) {
        LONG top = baseline - m.strikeoutPosition;
        FillArea(surface, area, RECT{x, top, x + width, top + m.strikeoutThickness}, ink);
    }
    if (run.prefixed) {
        // offsets[p + 1] is the character's right edge; for the last character it is the end
        // entry.
        for (size_t p : *run.prefixed)
            if (p < run.text.size())
                FillArea(surface, area,
                         RECT{x + run.offsets[p], underlineTop, x + run.offsets[p + 1],
                              underlineTop + m.underlineThickness},
                         ink);
    }
}

// The rows (surface y, left and right 0) that PaintRun can touch for a run
// on this baseline: the cell, every glyph's box and the decorations. The
// surface lock copies only these rows of a DIB section in and out.
RECT RunRows(const TextTarget& target, const Run& run, LONG baseline)
{
    // This must cover whatever PaintRun draws, so a change to one needs the same change in the
    // other.
    const FontMetrics& m = target.font->Metrics();
    LONG top = baseline - m.ascent;
    LONG bottom = baseline + m.descent;
    // Taken in even when the font is not underlined, because prefix marks are drawn in these rows.
    const LONG underlineTop = baseline + m.underlinePosition;
    bottom = std::max(bottom, underlineTop + m.underlineThickness);
    top = std::min(top, underlineTop);
    if (target.logFont.lfStrikeOut) {
        top = std::min(top, baseline - m.strikeoutPosition);
        bottom = std::max(bottom, baseline - m.strikeoutPosition + m.strikeoutThickness);
    }
    if (run.glyphs) {
        for (char32_t c : run.text) {
            // Asked for with the same `mono` flag as in PaintRun, so that the box measured is that
            // of the image painted.
            auto glyph = target.font->Glyph(c, target.mono);
            if (glyph->width > 0 && glyph->height > 0) {
                top = std::min(top, baseline - glyph->top);
                bottom = std::max(bottom, baseline - glyph->top + glyph->height);
            }
        }
    }
    return RECT{0, top, 0, bottom};
}

// The rows of `area` within `band`, for SurfaceLock.
RECT LockedRows(const detail::RectRegion& area, const RECT& band)
{
    RECT bounds = area.Bounds();
    // When the two don't meet, the result is an empty band and not an inverted one: an area of
    // rows 0 to 100 and a band from 120 to 140 give 120 to 120.
    LONG top = std::max(bounds.top, band.top);
    LONG bottom = std::max(top, std::min(bounds.bottom, band.bottom));
    return RECT{0, top, 0, bottom};
}

// The left end of a line of `width` drawn at surface x with the alignment.
LONG AlignedLeft(UINT align, LONG x, LONG width)
{
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared whole and tested first; otherwise
    // centred text would be taken for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        return x - width / 2;
    if (align & TA_RIGHT)
        return x - width;
    return x;
}

LONG AlignedBaseline(UINT align, LONG y, const FontMetrics& m)
{
    // TA_BASELINE contains the bit of TA_BOTTOM, so the same order is needed here. With neither, y
    // is the top of the cell.
    if ((align & TA_BASELINE) == TA_BASELINE)
        return y;
    if (align & TA_BOTTOM)
        return y - m.descent;
    return y + m.ascent;
}

// ExtTextOut for decoded text; `units` holds each character's code units
// for the dx array.
BOOL TextOutDecoded(HDC handle, int x, int y, UINT options, const RECT* rect, const std::u32string& text,
                    const std::vector<int>& units, const INT* dx)
{
    TextTarget target;
    if (!OpenTarget(handle, &target))
        return FALSE;
    DeviceContext& dc = *target.dc;
    const RealizedFont& font = *target.font;

    Run run;
    run.text = text;
    if (dx) {
        // With ETO_PDY the array holds pairs, and only the first value of each, the horizontal
        // one, is used.
        const size_t step = (options & ETO_PDY) ? 2 : 1;
        size_t unit = 0;
        LONGLONG pen = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            run.offsets.push_back(static_cast<LONG>(pen));
            // The array has an entry per code unit, so a character of several units advances by
            // their sum: units {1, 2} with dx {10, 6, 4} give the offsets 0, 10, 20.
            for (int k = 0; k < units[i]; ++k, ++unit)
                pen = std::clamp<LONGLONG>(pen + dx[unit * step], -kMaxPen, kMaxPen);
        }
        run.offsets.push_back(static_cast<LONG>(pen));
    } else {
        // A tab width of 0: unlike DrawText, this call expands no tabs.
        run.offsets = CharacterOffsets(text, 0, AdvanceOf(font));
    }
    const LONG width = run.offsets.back();

    const UINT align = dc.m_state.textAlign;
    // With TA_UPDATECP the caller's x and y are ignored. The position is read here, before the
    // next step moves it.
    POINT reference = (align & TA_UPDATECP) ? dc.m_state.current : POINT{x, y};
    // A centred text leaves the current position where it was.
    if ((align & TA_UPDATECP) && (align & TA_CENTER) != TA_CENTER)
        dc.m_state.current.x += (align & TA_RIGHT) ? -width : width;
    POINT at = dc.ToSurface(reference);
    LONG left = AlignedLeft(align, at.x, width);
    LONG baseline = AlignedBaseline(align, at.y, font.Metrics());

    // Without a surface there is nothing to paint, but the call succeeds and the current position
    // has already moved.
    if (!dc.m_surface)
        return TRUE;
    const Surface& drawn = *dc.m_surface;
    RECT limit{};
    if (rect)
        limit = SurfaceRect(dc, *rect);
    const bool fills = rect && (options & ETO_OPAQUE);
    // The rectangle clips the glyphs only with ETO_CLIPPED; ETO_OPAQUE alone just fills it.
    detail::RectRegion area = DrawArea(dc, drawn, rect && (options & ETO_CLIPPED) ? &limit : nullptr);
    RECT rows = LockedRows(area, RunRows(target, run, baseline));
    // The fill can reach rows that the text doesn't, so the locked rows grow to hold both.
    if (fills) {
        detail::RectRegion fillArea = DrawArea(dc, drawn, &limit);
        RECT fillRows = LockedRows(fillArea, limit);
        if (fillRows.bottom > fillRows.top) {
            // An empty text band takes no part in the minimum: its top says nothing about rows to
            // be drawn.
            rows.top = rows.bottom > rows.top ? std::min(rows.top, fillRows.top) : fillRows.top;
            rows.bottom = std::max(rows.bottom, fillRows.bottom);
        }
    }
    SurfaceLock lock(dc, true, nullptr, &rows);
    // Failing to get at the pixels is not reported to the caller; the text is simply not drawn.
    if (!lock.Valid())
        return TRUE;
    Surface& surface = lock.Pixels();
    if (fills)
        FillArea(surface, DrawArea(dc, surface, nullptr), limit, DcPixel(dc, dc.m_state.bkColor));
    // Once the rectangle has been filled with the background colour, the run gets no box of its
    // own, which could reach beyond that rectangle.
    bool opaqueBox = dc.m_state.bkMode == OPAQUE && !fills;
    PaintRun(target, surface, area, run, left, baseline, opaqueBox);
    return TRUE;
}

// `elided`, when given, receives the characters that ellipses stand for.
int DrawTextDecoded(HDC handle, const std::u32string& text, LPRECT rect, UINT format,
                    std::vector<CharRange>* elided = nullptr)
{
    // Checked before the handle, so a null rectangle is reported as a bad parameter whatever the
    // handle is.
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TextTarget target;
    if (!OpenTarget(handle, &target))
        return 0;
    DeviceContext& dc = *target.dc;
    const RealizedFont& font = *target.font;
    const FontMetrics& m = font.Metrics();

    LONG tabChars = kDefaultTabChars;
    if (format & DT_TABSTOP) {
        // DT_TABSTOP puts the tab length in bits 8 to 15, which otherwise hold flags. They are
        // cleared after reading: a tab length of 4 sets 0x400 and would pass for DT_CALCRECT.
        tabChars = static_cast<LONG>((format >> 8) & 0xFF);
        format &= ~(0xFF00u);
    }
    TextLayoutOptions options;
    options.format = format;
    options.width = rect->right - rect->left;
    // A tab length of 0 is raised to one character. Without DT_EXPANDTABS the width is 0, which
    // turns tab stops off.
    options.tabWidth = (format & DT_EXPANDTABS) ? std::max<LONG>(1, tabChars) * m.aveCharWidth : 0;
    AdvanceFunction advance = AdvanceOf(font);
    std::vector<TextLine> lines = LayoutText(text, options, advance);
    // Collected before the DT_CALCRECT return, so measuring reports them too. Lines come in text
    // order, and so do the ranges, as ElideInPlace needs.
    if (elided)
        for (const TextLine& line : lines)
            elided->insert(elided->end(), line.elided.begin(), line.elided.end());

    const LONG lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    const LONG textHeight = lineHeight * static_cast<LONG>(lines.size());
    LONG widest = 0;
    for (const TextLine& line : lines)
        widest = std::max(widest, line.width);

    // Only measures: right and bottom are rewritten and nothing is drawn. The width passed in has
    // already governed wrapping and ellipses.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    LONG top = rect->top;
    // Vertical alignment applies to a single line only. With a rectangle 40 high and text 16 high,
    // DT_VCENTER moves the top down by 12; text taller than the rectangle starts above it.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - textHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - textHeight;
    }

    if (dc.m_surface) {
        RECT limit = SurfaceRect(dc, *rect);
        detail::RectRegion area = DrawArea(dc, *dc.m_surface, (format & DT_NOCLIP) ? nullptr : &limit);
        const bool opaque = dc.m_state.bkMode == OPAQUE;
        const bool underlines = !(format & DT_NOPREFIX) && !(format & DT_HIDEPREFIX);
        struct PlacedRun {
            Run run;
            POINT at;
        };
        // The runs are placed first and painted in a second pass, because the lock needs the rows
        // of all lines together. They refer into `lines`, which must not change until then.
        std::vector<PlacedRun> runs;
        runs.reserve(lines.size());
        RECT band{0, 0, 0, 0};
        LONG y = top;
        for (const TextLine& line : lines) {
            LONG x = rect->left;
            if (format & DT_CENTER)
                x = rect->left + (options.width - line.width) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - line.width;
            PlacedRun placed;
            placed.run.text = line.text;
            placed.run.offsets = CharacterOffsets(line.text, options.tabWidth, advance);
            placed.run.prefixed = underlines ? &line.prefixed : nullptr;
            placed.run.glyphs = !(format & DT_PREFIXONLY);
            // The line's top left corner is mapped to the surface; the ascent is added after that
            // to reach the baseline.
            placed.at = dc.ToSurface(x, y);
            RECT reach = RunRows(target, placed.run, placed.at.y + m.ascent);
            // The first run sets the band. Joining it with the initial zero rectangle would always
            // pull in row 0.
            band = runs.empty() ? reach
                                : RECT{0, std::min(band.top, reach.top), 0, std::max(band.bottom, reach.bottom)};
            runs.push_back(std::move(placed));
            y += lineHeight;
        }
        RECT rows = LockedRows(area, band);
        SurfaceLock lock(dc, true, nullptr, &rows);
        if (lock.Valid()) {
            for (const PlacedRun& placed : runs)
                PaintRun(target, lock.Pixels(), area, placed.run, placed.at.x, placed.at.y + m.ascent,
                         opaque && placed.run.glyphs);
        }
    }
    // The distance from the rectangle's top to the bottom of the last line, vertical offset
    // included: 12 + 16 = 28 in the case above. It is the same whether or not anything was
    // painted.
    return (top - rect->top) + textHeight;
}

// Reports widths per code unit, as callers index their own text. With units {1, 2, 1}, advances of
// 10 and a limit of 25, `dx` gets 10, 20, 20, 30 and `fit` gets 3, so a character is never split.
BOOL ExtentDecoded(HDC handle, const std::u32string& text, const std::vector<int>& units, int maxExtent, LPINT fit,
                   LPINT dx, LPSIZE size)
{
    TextTarget target;
    if (!OpenTarget(handle, &target))
        return FALSE;
    std::vector<LONG> offsets = CharacterOffsets(text, 0, AdvanceOf(*target.font));
    int fitted = 0;
    int unit = 0;
    bool fitting = true;
    for (size_t i = 0; i < text.size(); ++i) {
        // Once one character goes over the limit, no later one counts as fitting.
        fitting = fitting && offsets[i + 1] <= maxExtent;
        for (int k = 0; k < units[i]; ++k, ++unit) {
            if (dx)
                dx[unit] = offsets[i + 1];
            if (fitting)
                ++fitted;
        }
    }
    if (fit)
        *fit = fitted;
    // The size is that of the whole text, whatever the limit; the height is the font's even for
    // empty text.
    if (size) {
        size->cx = offsets.back();
        size->cy = target.font->Metrics().height;
    }
    return TRUE;
}

// Serves both TEXTMETRICA and TEXTMETRICW, whose fields share names but differ in the size of the
// character ones.
template <typename Metrics> void FillMetrics(const TextTarget& target, Metrics* out)
{
    const RealizedFont& font = *target.font;
    const FontMetrics& m = font.Metrics();
    // Fields not set below, such as tmOverhang, stay 0.
    std::memset(out, 0, sizeof(*out));
    out->tmHeight = m.height;
    out->tmAscent = m.ascent;
    out->tmDescent = m.descent;
    out->tmInternalLeading = m.internalLeading;
    out->tmExternalLeading = m.externalLeading;
    out->tmAveCharWidth = m.aveCharWidth;
    out->tmMaxCharWidth = m.maxCharWidth;
    // A weight of 0 means that the caller left the choice open, so a real weight is reported
    // instead.
    out->tmWeight = target.logFont.lfWeight > 0 ? target.logFont.lfWeight : FW_NORMAL;
    out->tmDigitizedAspectX = 96;
    out->tmDigitizedAspectY = 96;
    out->tmFirstChar = 0x1E;
    // The size of the field tells the narrow structure from the wide one; 0xFFFD would not fit in
    // one byte.
    out->tmLastChar = sizeof(out->tmLastChar) == 1 ? 0xFF : 0xFFFD;
    out->tmDefaultChar = 0x1F;
    out->tmBreakChar = 0x20;
    out->tmItalic = target.logFont.lfItalic ? 0xFF : 0;
    out->tmUnderlined = target.logFont.lfUnderline ? 0xFF : 0;
    out->tmStruckOut = target.logFont.lfStrikeOut ? 0xFF : 0;
    BYTE family = FF_SWISS;
    if (font.Family().find("Mono") != std::string::npos)
        family = FF_MODERN;
    else if (font.Family().find("Serif") != std::string::npos)
        family = FF_ROMAN;
    // TMPF_FIXED_PITCH set means variable pitch.
    out->tmPitchAndFamily =
        static_cast<BYTE>(family | TMPF_VECTOR | TMPF_TRUETYPE | (font.IsMonospace() ? 0 : TMPF_FIXED_PITCH));
    // DEFAULT_CHARSET is a request and not a character set of its own, so ANSI_CHARSET is reported
    // for it.
    out->tmCharSet = target.logFont.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : target.logFont.lfCharSet;
}

// DT_MODIFYSTRING: the caller's text takes the shortened form drawn, each
// elided run of characters (whose code units `units` counts) replaced by
// "...". An ellipsis never stands for fewer characters than it has, so the
// text only shrinks; it is ended anew when it did, or when it was ended.
template <typename Char>
void ElideInPlace(Char* text, size_t length, bool terminated, const std::vector<int>& units,
                  const std::vector<CharRange>& elided)
{
    // With nothing shortened, or when drawing failed early, the caller's buffer is not written to
    // at all.
    if (elided.empty())
        return;
    // Running sums turn a character index into a code unit index: units {1, 2, 1} give {0, 1, 3,
    // 4}. The extra entry serves ranges that end at the last character.
    std::vector<size_t> at(units.size() + 1, 0);
    for (size_t i = 0; i < units.size(); ++i)
        at[i + 1] = at[i] + static_cast<size_t>(units[i]);
    // Put together apart from the buffer, since it is read from the same text that it will
    // overwrite. What lies between the ranges is copied as given, with its '&' prefixes and line
    // breaks.
    std::basic_string<Char> shown;
    size_t from = 0;
    for (const CharRange& range : elided) {
        shown.append(text + at[from], text + at[range.begin]);
        for (char32_t c : kEllipsis)
            shown.push_back(static_cast<Char>(c));
        from = range.end;
    }
    shown.append(text + at[from], text + length);
    std::copy(shown.begin(), shown.end(), text);
    // When a counted text did not shrink, a nul would land just past the caller's count, so none
    // is written.
    if (terminated || shown.size() < length)
        text[shown.size()] = Char{};
}

// The overloads let DrawTextOf pick the decoder by its character type.
std::u32string Decoded(std::string_view text, std::vector<int>* units) { return win::DecodeUtf8(text, units); }
std::u32string Decoded(std::u16string_view text, std::vector<int>* units) { return win::DecodeUtf16(text, units); }

// DrawTextA and DrawTextW; `terminated` when the caller's text ends with a
// nul rather than a count.
template <typename Char>
int DrawTextOf(HDC dc, const Char* text, std::basic_string_view<Char> given, bool terminated, LPRECT rect,
               UINT format)
{
    std::vector<int> units;
    const std::u32string decoded = Decoded(given, &units);
    // Without DT_MODIFYSTRING, or with no text, there is nothing to write back and the ranges need
    // not be collected.
    if (!(format & DT_MODIFYSTRING) || !text)
        return DrawTextDecoded(dc, decoded, rect, format);
    std::vector<CharRange> elided;
    const int height = DrawTextDecoded(dc, decoded, rect, format, &elided);
    // The system's DT_MODIFYSTRING writes through the text it was given.
    ElideInPlace(const_cast<Char*>(text), given.size(), terminated, units, elided);
    return height;
}

} // namespace

} // namespace win::gdi

using namespace win::gdi;

// Narrow text is read as UTF-8; `count` and `dx` go by bytes. Null text is accepted with a count
// of 0, which still allows ETO_OPAQUE to fill the rectangle.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    if (!text && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> units;
    std::u32string decoded = text ? win::DecodeUtf8(std::string_view(text, count), &units) : std::u32string();
    return TextOutDecoded(dc, x, y, options, rect, decoded, units, dx);
}

// As ExtTextOutA, with `count` and `dx` going by UTF-16 units, so a surrogate pair uses two
// entries.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
    if (!text && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> units;
    std::u32string decoded = text ? win::DecodeUtf16(std::u16string_view(text, count), &units) : std::u32string();
    return TextOutDecoded(dc, x, y, options, rect, decoded, units, dx);
}

// A negative count is refused here, as the cast to UINT would turn it into a huge length.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
    if (count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    if (count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// A negative count stands for nul-terminated text, and null text is accepted only with a count of
// 0.
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format)
{
    if (!text && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DrawTextOf(dc, text, text ? NarrowText(text, count) : std::string_view(), count < 0, rect, format);
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format)
{
    if (!text && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DrawTextOf(dc, text, text ? WideText(text, count) : std::u16string_view(), count < 0, rect, format);
}

BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size)
{
    if (count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> units;
    std::u32string decoded =
        text ? win::DecodeUtf8(std::string_view(text, static_cast<size_t>(count)), &units) : U"";
    // The limit has a meaning only when the caller asks how much fits; without `fit` it is
    // ignored.
    return ExtentDecoded(dc, decoded, units, fit ? maxExtent : INT32_MAX, fit, dx, size);
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size)
{
    if (count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<int> units;
    std::u32string decoded =
        text ? win::DecodeUtf16(std::u16string_view(text, static_cast<size_t>(count)), &units) : U"";
    return ExtentDecoded(dc, decoded, units, fit ? maxExtent : INT32_MAX, fit, dx, size);
}

// Here the size is the only result, so it is required. The limit of 0 has no effect because `fit`
// is null.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetTextExtentExPointA(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32A(dc, text, count, size);
}

BOOL GetTextExtentPointW(HDC dc, LPCWSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32W(dc, text, count, size);
}

// The pointer is checked before the handle, so when both are bad the error is
// ERROR_INVALID_PARAMETER.
BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics)
{
    TextTarget target;
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OpenTarget(dc, &target))
        return FALSE;
    FillMetrics(target, metrics);
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics)
{
    TextTarget target;
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OpenTarget(dc, &target))
        return FALSE;
    FillMetrics(target, metrics);
    return TRUE;
}

// Returns the length with its nul. A null `face` asks for the room needed and is answered before
// `count` is looked at. Otherwise the name is cut to fit: a count of 4 copies at most 3 bytes and
// the nul, and returns at most 4.
int GetTextFaceA(HDC dc, int count, LPSTR face)
{
    TextTarget target;
    if (!OpenTarget(dc, &target))
        return 0;
    const std::string& name = target.font->Family();
    if (!face)
        return static_cast<int>(name.size()) + 1;
    if (count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = std::min(name.size(), static_cast<size_t>(count - 1));
    std::memcpy(face, name.data(), length);
    face[length] = '\0';
    return static_cast<int>(length) + 1;
}
