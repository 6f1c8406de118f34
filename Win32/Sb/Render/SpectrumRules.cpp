/*
 * Holds the pixel arithmetic of the spectrum styles, one function per style, which
 * DrawSpectrumStyle picks from kRules by style number. A rule gets everything through the
 * SpectrumCanvas: it reads source or frame, writes frame, and scales its strength by level. The
 * geometric rules work backwards, computing for a destination pixel which source pixel to fetch,
 * so they leave no holes. Rules that fetch from elsewhere in source rely on it being a separate
 * copy, while others work directly on the frame. The noise and tile rules also draw from the
 * canvas's random generator, so the number and order of their draws shape the picture.
 */
#include "Win32/Sb/Render/SpectrumRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Win32/Sb/Render/SpectrumEffectRenderer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

const BYTE* SourceAt(const SpectrumCanvas& c, int x, int y)
{
    // Source and frame each have their own stride, since rows may be padded. Nothing is checked
    // here: callers must keep x and y inside the picture.
    return c.source + static_cast<std::ptrdiff_t>(y) * c.sourceStride + 3 * x;
}

BYTE* FrameAt(const SpectrumCanvas& c, int x, int y)
{
    return c.frame + static_cast<std::ptrdiff_t>(y) * c.frameStride + 3 * x;
}

void CopyPixel(BYTE* to, const BYTE* from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void PaintPixel(const SpectrumCanvas& c, BYTE* to)
{
    CopyPixel(to, c.color);
}

void FillFrame(const SpectrumCanvas& c)
{
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x)
            PaintPixel(c, FrameAt(c, x, y));
    }
}

// (1 - a) x from + a x colour, per channel, truncated.
void MixTowardColor(const SpectrumCanvas& c, BYTE* to, const BYTE* from, double a)
{
    for (int i = 0; i < 3; ++i)
        to[i] = static_cast<BYTE>(static_cast<int>((1.0 - a) * from[i] + a * c.color[i]));
}

int ClampInt(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// Centred coordinates with the shorter axis scaled so that the frame's
// half sizes become equal: scale[0] for x, scale[1] for y.
void HalfSizeScales(const SpectrumCanvas& c, double scale[2])
{
    const double halfW = c.width / 2;
    const double halfH = c.height / 2;
    scale[0] = 1.0;
    scale[1] = 1.0;
    if (halfW <= 0.0 || halfH <= 0.0)
        return;
    // At 640x480 the half sizes are 320 and 240, so y is stretched by 1.33 and a circle in these
    // coordinates is an ellipse on the frame that touches all four sides.
    if (halfW >= halfH)
        scale[1] = halfW / halfH;
    else
        scale[0] = halfH / halfW;
}

// A pixel in coordinates centred on the frame, the shorter axis scaled so
// that the half sizes match, with its distance from the centre.
struct CentredPixel {
    int x;
    int y;
    double dx;
    double dy;
    double r;
};

// Visits every pixel of the frame, row by row, in centred coordinates;
// `scale` receives the two axis scales.
template <typename Visit>
void ForEachCentred(const SpectrumCanvas& c, double scale[2], Visit visit)
{
    // Filled before the first visit because the visitors hold `scale` by reference and divide by
    // it to get back to pixel positions.
    HalfSizeScales(c, scale);
    const int cx = c.width / 2;
    const int cy = c.height / 2;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const double dx = (x - cx) * scale[0];
            const double dy = (y - cy) * scale[1];
            visit(CentredPixel{x, y, dx, dy, std::sqrt(dx * dx + dy * dy)});
        }
    }
}

void Twirl(const SpectrumCanvas& c)
{
    const int cx = c.width / 2;
    const int cy = c.height / 2;
    const double radius = std::max(cx, cy);
    if (radius <= 0.0)
        return;
    double scale[2];
    ForEachCentred(c, scale, [&](const CentredPixel& p) {
        if (p.r >= radius)
            return;
        const double fall = 1.0 - p.r / radius;
        const double a = c.level * kDegree * fall * fall;
        const double sa = std::sin(a);
        const double ca = std::cos(a);
        const int sx = ClampInt(static_cast<int>(cx + (p.dx * ca - p.dy * sa) / scale[0]), 0, c.width - 1);
        const int sy = ClampInt(static_cast<int>(cy + (p.dx * sa + p.dy * ca) / scale[1]), 0, c.height - 1);
        CopyPixel(FrameAt(c, p.x, p.y), SourceAt(c, sx, sy));
    });
}

// Magnifies the centre for positive levels and shrinks it for negative ones. The table maps a
// distance from the centre, in eighths of a pixel, to the distance to fetch from. At level 100 a
// pixel halfway out fetches from a third of the radius, since asin(0.5) is a third of a right
// angle; at level -100 it fetches from about 0.71 of it.
void Bulge(const SpectrumCanvas& c)
{
    double v = c.level * 0.01;
    // A level of zero would make phi zero, and both table formulas divide by phi or its sine.
    if (v == 0.0)
        v = 0.01;
    const int w = c.width / 2;
    if (w <= 0)
        return;
    const double phi = std::sqrt(std::fabs(v)) * kPi / 2.0;
    const double sinPhi = std::sin(phi);
    std::vector<double> table(static_cast<size_t>(8 * w + 1));
    for (size_t k = 0; k < table.size(); ++k) {
        if (v > 0.0)
            table[k] = std::asin(std::min(1.0, k / (8.0 * w / sinPhi))) * w / phi;
        else
            table[k] = (w / sinPhi) * std::sin(phi * k / (8.0 * w));
    }
    const int cx = c.width / 2;
    const int cy = c.height / 2;
    double scale[2];
    ForEachCentred(c, scale, [&](const CentredPixel& p) {
        // The exact centre is left alone because the factor below divides by the distance.
        if (p.r >= w || p.r <= 0.0)
            return;
        const size_t k = std::min(static_cast<size_t>(8.0 * p.r + 0.5), table.size() - 1);
        const double f = table[k] / p.r;
        const int sx = static_cast<int>(cx + p.dx * f / scale[0]);
        const int sy = static_cast<int>(cy + p.dy * f / scale[1]);
        if (sx < 0 || sx >= c.width || sy < 0 || sy >= c.height)
            return;
        CopyPixel(FrameAt(c, p.x, p.y), SourceAt(c, sx, sy));
    });
}

// Moves each channel toward the colour for positive levels and toward black for negative ones. At
// level 50, f is 127, so a channel of 100 with a colour value of 255 becomes 126 + 50 = 176. The
// weights add up to 255 over 256, so the sum cannot overflow a byte.
void Brighten(const SpectrumCanvas& c)
{
    const double d = c.level * 0.01;
    const int f = std::min(std::abs(static_cast<int>(d * 255.0)), 255);
    static constexpr BYTE kBlack[3] = {0, 0, 0};
    const BYTE* target = d >= 0.0 ? c.color : kBlack;
    for (int y = 0; y < c.height; ++y) {
        BYTE* p = FrameAt(c, 0, y);
        for (int x = 0; x < c.width; ++x, p += 3) {
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<BYTE>(f * target[i] / 256 + p[i] * (255 - f) / 256);
        }
    }
}

// Cuts the picture into n by n tiles and draws each one shifted by a random offset, with a
// one-pixel border in the colour. Later tiles cover earlier ones, and the initial fill shows
// through the gaps.
void Tiles(const SpectrumCanvas& c)
{
    const int n = static_cast<int>(c.level);
    if (n <= 0)
        return;
    FillFrame(c);
    // Rounded up so that n tiles always cover the frame: 480 rows in 7 tiles gives 69 rows each,
    // with 66 left for the last.
    const int tileRows = (c.height - 1) / n + 1;
    const int tileColumns = (c.width - 1) / n + 1;
    SpectrumRandom& random = *c.random;
    int mask = random.Next() % 40;
    // A zero mask would cancel every offset, so the draw is repeated until it lies in 1..39.
    while (mask == 0)
        mask = random.Next() % 40;
    for (int top = 0; top < c.height; top += tileRows) {
        for (int left = 0; left < c.width; left += tileColumns) {
            const int h = std::min(tileRows, c.height - top);
            const int w = std::min(tileColumns, c.width - left);
            // A tile this thin would be nothing but border. Skipping it also skips its random
            // draws.
            if (w <= 2 || h <= 2)
                continue;
            const int dy = (mask & random.Next()) - (mask & random.Next());
            int dx = (mask & random.Next()) - (mask & random.Next());
            // Equal offsets are drawn again once, and the second result stands even if it matches
            // too.
            if (dx == dy)
                dx = (mask & random.Next()) - (mask & random.Next());
            // Tiles pushed past the top or left are moved back to the edge whole, while those
            // running over the right or bottom are cut off by the loops.
            const int toTop = std::max(top + dy, 0);
            const int toLeft = std::max(left + dx, 0);
            for (int y = 0; y < h && toTop + y < c.height; ++y) {
                for (int x = 0; x < w && toLeft + x < c.width; ++x) {
                    BYTE* to = FrameAt(c, toLeft + x, toTop + y);
                    if (y == 0 || y == h - 1 || x == 0 || x == w - 1)
                        PaintPixel(c, to);
                    else
                        CopyPixel(to, SourceAt(c, left + x, top + y));
                }
            }
        }
    }
}

int Grey(const BYTE* p)
{
    // Pixels are blue first, so p[2] is red. The weights add up to 255, which keeps the result
    // within 0..254.
    return (76 * p[2] + 151 * p[1] + 28 * p[0]) >> 8;
}

// Blends the picture with a relief made from the brightness step between each pixel and its left
// neighbour. Flat areas give 128, and a step from 100 to 120 gives 148. The first column has no
// neighbour and takes the flat value.
void Emboss(const SpectrumCanvas& c)
{
    const int b = static_cast<int>(c.level * 0.01 * 255.0);
    const int e = 255 - std::min(b, 255);
    for (int y = 0; y < c.height; ++y) {
        int previous = 0;
        for (int x = 0; x < c.width; ++x) {
            const BYTE* s = SourceAt(c, x, y);
            const int grey = Grey(s);
            const int relief = x == 0 ? 128 : ClampInt(grey - previous, -128, 127) + 128;
            previous = grey;
            BYTE* p = FrameAt(c, x, y);
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<BYTE>(e * s[i] / 256 + (255 - e) * relief / 256);
        }
    }
}

// Draws rings that spread from the centre as the level grows. Up to 100 the outer edge moves to
// the corner; above that a calm area opens in the middle, so at 150 its radius is half the corner
// distance. The displacement and shading both follow the same wave.
void Ripple(const SpectrumCanvas& c)
{
    const int w = static_cast<int>(c.level + 0.5);
    const double cx = c.width / 2;
    const double cy = c.height / 2;
    const double corner = std::sqrt(cx * cx + cy * cy);
    const double outer = w * 0.01 * corner;
    const double inner = w > 100 ? corner * (w - 100) / 100.0 : 0.0;
    double scale[2];
    ForEachCentred(c, scale, [&](const CentredPixel& p) {
        if (p.r >= outer || p.r <= inner)
            return;
        const double s = 1.0 - p.r / outer;
        // At w 100 the sine runs through 3780 degrees, or 10.5 periods, between the outer edge and
        // the centre.
        const double wave = std::sin(w * 0.01 * 3780.0 * kDegree * s);
        const double a = 20.0 * kDegree * wave * s * s;
        // The offset uses the distance r on both axes, so pixels are displaced along one diagonal
        // instead of being rotated about the centre.
        const int sx = ClampInt(static_cast<int>(cx + (p.dx * std::cos(a) - p.r * std::sin(a)) / scale[0]), 0, c.width - 1);
        const int sy = ClampInt(static_cast<int>(cy + (p.dy * std::cos(a) + p.r * std::sin(a)) / scale[1]), 0, c.height - 1);
        BYTE* pixel = FrameAt(c, p.x, p.y);
        CopyPixel(pixel, SourceAt(c, sx, sy));
        const double theta = std::atan2(p.dy, p.dx);
        // Shading vanishes along the 45 degree diagonal and is strongest across it, where it
        // reaches 76 of 256. Wave crests are lightened and troughs darkened.
        const int shade = static_cast<int>(std::cos(kPi / 2.0 * std::fabs(std::cos(theta - kPi / 4.0)))
                                           * std::sin(kPi / 2.0 * std::fabs(wave)) * 0.3 * 256.0);
        if (shade == 0)
            return;
        for (int i = 0; i < 3; ++i)
            pixel[i] = static_cast<BYTE>(wave > 0.0 ? pixel[i] + (255 - pixel[i]) * shade / 256
                                                    : pixel[i] - pixel[i] * shade / 256);
    });
}

// The weight of the colour wash at a pixel.
using WashWeight = double (*)(const SpectrumCanvas& c, int x, int y);

// The weight function is a template argument so that every instance has the plain Rule signature
// kRules needs. Mixing in place is possible because each channel depends only on its own old
// value.
template <WashWeight Weight>
void ColorWash(const SpectrumCanvas& c)
{
    for (int y = 0; y < c.height; ++y) {
        BYTE* p = FrameAt(c, 0, y);
        for (int x = 0; x < c.width; ++x, p += 3)
            MixTowardColor(c, p, p, c.level * 0.01 * Weight(c, x, y));
    }
}

double Uniform(const SpectrumCanvas&, int, int)
{
    return 1.0;
}
double FromFirstColumn(const SpectrumCanvas& c, int x, int)
{
    return 1.0 - static_cast<double>(x) / c.width;
}
double FromLastColumn(const SpectrumCanvas& c, int x, int)
{
    return static_cast<double>(x) / c.width;
}
double FromLastRow(const SpectrumCanvas& c, int, int y)
{
    return static_cast<double>(y) / c.height;
}
double FromFirstRow(const SpectrumCanvas& c, int, int y)
{
    return 1.0 - static_cast<double>(y) / c.height;
}

void OilPaintRows(const SpectrumCanvas& c, const std::vector<BYTE>& bands, int radius, int firstRow, int endRow);

// Each pixel takes the first pixel of its neighbourhood (in reading
// order) at which the commonest brightness band reached its count. The
// bands are worked out once per picture, not once per neighbourhood.
void OilPaint(const SpectrumCanvas& c)
{
    // Limits the window to between 3x3 and 17x17 pixels.
    const int radius = ClampInt(static_cast<int>(c.level + 0.5), 1, 8);
    // A frame too small to hold a full window around any painted pixel stays as it is. In larger
    // frames the margin does too.
    if (c.width <= 2 * radius + 1 || c.height <= 2 * radius + 1)
        return;
    std::vector<BYTE> bands(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (int y = 0; y < c.height; ++y) {
        const BYTE* s = SourceAt(c, 0, y);
        BYTE* band = &bands[static_cast<size_t>(y) * static_cast<size_t>(c.width)];
        // The shift by 10 leaves bands 0..63, which is what the 64 counters in OilPaintRows can
        // index.
        for (int x = 0; x < c.width; ++x, s += 3)
            band[x] = static_cast<BYTE>((76 * s[0] + 151 * s[1] + 28 * s[2]) >> 10);
    }
    // Each row reads only the bands and the source, and writes only its own
    // pixels: the rows are shared out among the cores.
    const int first = radius + 1;
    const int end = c.height - radius;
    const int rows = end - first;
    // hardware_concurrency may return 0, hence the lower bound of 1. The upper bound gives each
    // worker at least 16 rows: 100 rows use at most 6.
    const int workers = ClampInt(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(1, rows / 16));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers - 1));
    // Slice w ends exactly where slice w + 1 begins, so no row is missed or painted twice. The
    // canvas and bands are passed by reference, which holds because all threads are joined before
    // they go out of scope.
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(OilPaintRows, std::cref(c), std::cref(bands), radius, first + rows * w / workers,
                             first + rows * (w + 1) / workers);
    // The calling thread paints the first slice itself, so one worker means no extra thread.
    OilPaintRows(c, bands, radius, first, first + rows / workers);
    for (std::thread& thread : threads)
        thread.join();
}

void OilPaintRows(const SpectrumCanvas& c, const std::vector<BYTE>& bands, int radius, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y) {
        for (int x = radius + 1; x < c.width - radius; ++x) {
            int counts[64] = {};
            int best = 0;
            int chosenX = x, chosenY = y;
            for (int wy = y - radius; wy <= y + radius; ++wy) {
                const BYTE* band = &bands[static_cast<size_t>(wy) * static_cast<size_t>(c.width)];
                for (int wx = x - radius; wx <= x + radius; ++wx) {
                    // The strict comparison settles ties by reading order. In a 3x3 window with
                    // bands 3 3 9, 9 9 1, 1 3 2, band 9 reaches three at the centre pixel, and
                    // band 3 reaching three later changes nothing.
                    if (++counts[band[wx]] > best) {
                        best = counts[band[wx]];
                        chosenX = wx;
                        chosenY = wy;
                    }
                }
            }
            CopyPixel(FrameAt(c, x, y), SourceAt(c, chosenX, chosenY));
        }
    }
}

// Covers everything outside a circle with the colour, fading over the outer fifth of its radius.
// At 640x480 and level 100, m is 320 and u is 256, so pixels nearer than 256 stay clear. At level
// 0, m is 640 and the fade starts at 512, beyond the corners, so nothing changes. At level 200 the
// circle is gone and the colour fills the frame.
void CircularVignette(const SpectrumCanvas& c)
{
    const double cover = 200.0 - c.level;
    const int iw = static_cast<int>(cover * c.width * 0.01);
    const int ih = static_cast<int>(cover * c.height * 0.01);
    const int left = (c.width - iw) / 2;
    const int first = (c.height - ih) / 2;
    const double m = c.width < c.height ? c.height / 2 - first - 1 : c.width / 2 - left;
    const int u = static_cast<int>(0.8 * m);
    if (m - u < 0 || m < 0)
        return;
    double scale[2];
    ForEachCentred(c, scale, [&](const CentredPixel& p) {
        BYTE* pixel = FrameAt(c, p.x, p.y);
        const bool inside = p.x >= left && p.x < left + iw && p.y >= first + 1 && p.y <= first + ih;
        if (!inside || p.r >= m)
            PaintPixel(c, pixel);
        else if (p.r >= u)
            MixTowardColor(c, pixel, SourceAt(c, p.x, p.y), (p.r - u) / (m - u));
    });
}

// The fraction of the band at index i of an inner span [o + 1, o + span].
double BandFraction(int i, int o, int span, int band)
{
    if (band <= 0)
        return 0.0;
    // With o 0 and band 20 the fraction is 1 at index 1, 0.5 at index 11 and 0.05 at index 20. The
    // far side mirrors this. Where the bands overlap in a narrow span, the near side wins.
    if (i <= o + band)
        return static_cast<double>(o + 1 + band - i) / band;
    if (i > o + span - band)
        return static_cast<double>(i - (o + span - band)) / band;
    return 0.0;
}

// Leaves a centred rectangle of the picture and paints the rest. At 640x480 and level 50 the
// rectangle is 320x240, covering columns 161 to 480, with a soft band of 10 pixels inside its
// edge.
void RectangularFrame(const SpectrumCanvas& c)
{
    const double cover = 100.0 - c.level;
    const int iw = static_cast<int>(cover * c.width * 0.01);
    const int ih = static_cast<int>(cover * c.height * 0.01);
    const int o = (c.width - iw) / 2;
    const int e = (c.height - ih) / 2;
    const int band = static_cast<int>(cover * 20.0 * 0.01);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            BYTE* p = FrameAt(c, x, y);
            if (x < o + 1 || x > o + iw || y < e + 1 || y > e + ih) {
                PaintPixel(c, p);
                continue;
            }
            const double h = BandFraction(x, o, iw, band);
            const double v = BandFraction(y, e, ih, band);
            // The two fractions are averaged, so the band along a side reaches at most half colour
            // and only the corners come close to full colour.
            if (h != 0.0 || v != 0.0)
                MixTowardColor(c, p, SourceAt(c, x, y), (h + v) / 2.0);
        }
    }
}

// Each block takes the colour of its top left pixel: with block 8, pixel (13, 6) reads (8, 0).
// This works in place because that corner is copied onto itself and so still holds its old value
// when the rest of the block reads it.
void Mosaic(const SpectrumCanvas& c)
{
    const int block = ClampInt(static_cast<int>(c.level + 0.5), 1, 16);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x)
            CopyPixel(FrameAt(c, x, y), SourceAt(c, block * (x / block), block * (y / block)));
    }
}

void SnowPixel(BYTE* p, double b, int target)
{
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<BYTE>(static_cast<int>(b * target + (1.0 - b) * p[i]));
}

int SnowTarget(SpectrumRandom& random)
{
    // Four of the ten remainders give white, the rest black.
    return random.Next() % 10 >= 6 ? 255 : 0;
}

void SnowPerPixel(const SpectrumCanvas& c)
{
    const double b = c.level * 0.01;
    for (int y = 0; y < c.height; ++y) {
        BYTE* p = FrameAt(c, 0, y);
        for (int x = 0; x < c.width; ++x, p += 3)
            SnowPixel(p, b, SnowTarget(*c.random));
    }
}

// One draw per row gives whole streaks, where SnowPerPixel draws once per pixel and gives grain.
void SnowPerRow(const SpectrumCanvas& c)
{
    const double b = c.level * 0.01;
    for (int y = 0; y < c.height; ++y) {
        const int target = SnowTarget(*c.random);
        BYTE* p = FrameAt(c, 0, y);
        for (int x = 0; x < c.width; ++x, p += 3)
            SnowPixel(p, b, target);
    }
}

struct TurnAngles {
    double s;
    double k;
};

// Level is an angle in degrees. The clamps keep a turn past 90 degrees at zero width instead of
// letting it mirror.
TurnAngles TurnOf(const SpectrumCanvas& c)
{
    const double a = c.level * kDegree;
    return {std::clamp(std::sin(a), 0.0, 1.0), std::clamp(std::cos(a), 0.0, 1.0)};
}

// Source column `i` drawn at column `to`, scaled vertically by `scale` and
// centred.
void DrawColumnScaled(const SpectrumCanvas& c, int i, int to, double scale)
{
    if (to < 0 || to >= c.width || scale <= 0.0)
        return;
    const int height = std::min(static_cast<int>(c.height * scale), c.height);
    const int top = (c.height - height) / 2;
    // Destination rows are walked and the source row found by dividing by the scale, so no row is
    // left unpainted. The minimum guards against rounding past the last row.
    for (int j = 0; j < height; ++j)
        CopyPixel(FrameAt(c, to, top + j), SourceAt(c, i, std::min(static_cast<int>(j / scale), c.height - 1)));
}

// Source row `i` drawn at row `to`, scaled horizontally and centred.
void DrawRowScaled(const SpectrumCanvas& c, int i, int to, double scale)
{
    if (to < 0 || to >= c.height || scale <= 0.0)
        return;
    const int width = std::min(static_cast<int>(c.width * scale), c.width);
    const int left = (c.width - width) / 2;
    for (int j = 0; j < width; ++j)
        CopyPixel(FrameAt(c, left + j, to), SourceAt(c, std::min(static_cast<int>(j / scale), c.width - 1), i));
}

// Swings the picture about its first column, which keeps its place and height while the others
// move toward it and shrink. At width 640 and level 60, column 320 lands at 160 with a scale of
// 0.82. Several columns can land on the same place, and the highest one wins because it is drawn
// last.
void TurnColumnsRight(const SpectrumCanvas& c)
{
    const TurnAngles t = TurnOf(c);
    const double w2 = 2.0 * c.width;
    FillFrame(c);
    for (int i = 0; i < c.width; ++i)
        DrawColumnScaled(c, i, static_cast<int>(t.k * i), w2 / (w2 + t.s * i));
}

void TurnColumnsLeft(const SpectrumCanvas& c)
{
    const TurnAngles t = TurnOf(c);
    const double w2 = 2.0 * c.width;
    FillFrame(c);
    for (int i = 0; i < c.width; ++i) {
        // Distance is counted from the right edge, which acts as the hinge, so at level 0 every
        // column stays where it is.
        const int d = c.width - i;
        DrawColumnScaled(c, i, static_cast<int>((1.0 - t.k) * d + i), w2 / static_cast<int>(w2 + t.s * d));
    }
}

void TurnRowsFar(const SpectrumCanvas& c)
{
    const TurnAngles t = TurnOf(c);
    const double w2 = 2.0 * c.width;
    FillFrame(c);
    for (int i = 0; i < c.height; ++i) {
        const int d = c.height - i;
        // Rows that would land just below the frame are held on its last row, so a full turn still
        // leaves a line there.
        DrawRowScaled(c, i, std::min(static_cast<int>((1.0 - t.k) * d + i), c.height - 1),
                      w2 / static_cast<int>(w2 + t.s * d));
    }
}

void TurnRowsNear(const SpectrumCanvas& c)
{
    const TurnAngles t = TurnOf(c);
    const double w2 = 2.0 * c.width;
    FillFrame(c);
    for (int i = 0; i < c.height; ++i)
        DrawRowScaled(c, i, static_cast<int>(t.k * i), w2 / static_cast<int>(w2 + static_cast<int>(t.s * i)));
}

void SoftFocus(const SpectrumCanvas& c)
{
    // The weights add up to 48, the divisor used below.
    static constexpr int kWeights[5][5] = {
        {0, 1, 2, 1, 0}, {1, 2, 4, 2, 1}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}, {0, 1, 2, 1, 0},
    };
    const int strength = ClampInt(static_cast<int>(c.level * 0.01 * 255.0), 0, 255);
    // Smoothed in place, so later windows see the smoothed values of
    // earlier centres.
    for (int y = 2; y <= c.height - 4; ++y) {
        for (int x = 2; x <= c.width - 4; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int ky = 0; ky < 5; ++ky) {
                    const BYTE* row = FrameAt(c, x - 2, y - 2 + ky) + ch;
                    for (int kx = 0; kx < 5; ++kx)
                        sum += kWeights[ky][kx] * row[3 * kx];
                }
                FrameAt(c, x, y)[ch] = static_cast<BYTE>(sum / 48);
            }
        }
    }
    // The second pass blends the smoothed frame with the untouched source, so source must still
    // hold the original picture here.
    for (int y = 0; y < c.height; ++y) {
        BYTE* p = FrameAt(c, 0, y);
        const BYTE* s = SourceAt(c, 0, y);
        for (int x = 0; x < 3 * c.width; ++x)
            p[x] = static_cast<BYTE>(strength * p[x] / 256 + s[x] * (255 - strength) / 256);
    }
}

void Wave(const SpectrumCanvas& c)
{
    int offsets[36];
    // The table holds half a sine period, 0 to 175 degrees. At level 40 the peak, at entry 18, is
    // 20 rows.
    for (int i = 0; i < 36; ++i)
        offsets[i] = static_cast<int>(std::sin(5.0 * i * kDegree) * c.level * 0.5);
    // Progress sets the phase of the first column, which makes the wave travel over time.
    int phase = static_cast<int>(c.progress * 36.0);
    bool reversed = false;
    for (int x = 0; x < c.width; ++x) {
        // Progress can be negative, and % keeps the sign, so the remainder is brought back into
        // 0..35. Each wrap to 0 flips the direction, joining two half periods into a full wave of
        // 72 columns.
        phase = ((phase + 1) % 36 + 36) % 36;
        if (phase == 0)
            reversed = !reversed;
        const int k = offsets[phase];
        // The frame is both read and written. For an offset of zero or more, going down while
        // reading below, or up while reading above, reaches each row before it is overwritten.
        if (!reversed) {
            for (int y = 0; y < c.height; ++y) {
                const int from = y + k;
                if (from >= 0 && from < c.height)
                    CopyPixel(FrameAt(c, x, y), FrameAt(c, x, from));
                else
                    PaintPixel(c, FrameAt(c, x, y));
            }
        } else {
            for (int y = c.height - 1; y >= 0; --y) {
                const int from = y - k;
                if (from >= 0 && from < c.height)
                    CopyPixel(FrameAt(c, x, y), FrameAt(c, x, from));
                else
                    PaintPixel(c, FrameAt(c, x, y));
            }
        }
    }
}

void Negative(const SpectrumCanvas& c)
{
    // At full strength a channel of 100 becomes 154. Negative levels act like positive ones.
    const int d = std::min(std::abs(static_cast<int>(c.level * 0.01 * 255.0)), 255);
    for (int y = 0; y < c.height; ++y) {
        BYTE* p = FrameAt(c, 0, y);
        for (int x = 0; x < 3 * c.width; ++x)
            p[x] = static_cast<BYTE>(p[x] * (255 - d) / 256 + d * (255 - p[x]) / 256);
    }
}

// The source index of destination index i of a fold over n, or -1 for the
// colour.
struct FoldLimits {
    int a, b, c, g, v;
    bool late;
};

FoldLimits FoldOf(double d, int n, double round)
{
    auto cut = [round](double value) { return static_cast<int>(value + round); };
    // With d 0.5 over 640 columns this gives a 160, b 320, c 480, g 960 and v 320. FoldSource then
    // leaves 0..159 to the colour, keeps 160..320 in place, fills 321..480 with columns 638 down
    // to 479, and colours the rest. `late` begins at two thirds because a and b meet there and no
    // unfolded part remains.
    return {cut(d * n / 2.0), cut(n * (1.0 - d)), cut(n * (1.0 - d / 2.0)), cut(n * (2.0 - d)), cut(d * n),
            d >= 2.0 / 3.0};
}

int FoldSource(const FoldLimits& f, int i, int n)
{
    int s = -1;
    if (!f.late) {
        if (i >= f.a && i <= f.b)
            s = i;
        else if (i > f.b && i <= f.c)
            s = std::max(f.g - i - 1, 0);
    } else {
        if (i >= f.b && i <= f.c)
            s = std::max(f.g - i - 1, 0);
        else if (i > f.c && i <= f.v)
            s = std::max(f.v - i - 1, 0);
    }
    return s < 0 ? -1 : std::min(s, n - 1);
}

void FoldColumns(const SpectrumCanvas& c)
{
    const FoldLimits f = FoldOf(c.level * 0.01, c.width, 0.0);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const int s = FoldSource(f, x, c.width);
            if (s < 0)
                PaintPixel(c, FrameAt(c, x, y));
            else
                CopyPixel(FrameAt(c, x, y), SourceAt(c, s, y));
        }
    }
}

void FoldRows(const SpectrumCanvas& c)
{
    const FoldLimits f = FoldOf(c.level * 0.01, c.height, 0.5);
    for (int y = 0; y < c.height; ++y) {
        const int s = FoldSource(f, y, c.height);
        if (s < 0) {
            for (int x = 0; x < c.width; ++x)
                PaintPixel(c, FrameAt(c, x, y));
        } else {
            // memcpy requires that the rows do not overlap, so source has to be a separate copy.
            std::memcpy(FrameAt(c, 0, y), SourceAt(c, 0, s), static_cast<size_t>(3 * c.width));
        }
    }
}

using Rule = void (*)(const SpectrumCanvas& c);

// Style key k draws with kRules[k].
constexpr Rule kRules[] = {
    Twirl,
    Bulge,
    Brighten,
    Tiles,
    Emboss,
    Ripple,
    ColorWash<Uniform>,
    OilPaint,
    CircularVignette,
    RectangularFrame,
    Mosaic,
    SnowPerPixel,
    SnowPerRow,
    TurnColumnsRight,
    TurnColumnsLeft,
    TurnRowsFar,
    TurnRowsNear,
    ColorWash<FromFirstColumn>,
    ColorWash<FromLastColumn>,
    ColorWash<FromLastRow>,
    ColorWash<FromFirstRow>,
    SoftFocus,
    Wave,
    Negative,
    FoldColumns,
    FoldRows,
};
// The position in the table is the style number, so inserting or reordering entries changes what
// existing styles draw.
static_assert(std::size(kRules) == 26, "one rule per style key 0..25");

} // namespace

void DrawSpectrumStyle(INT style, const SpectrumCanvas& canvas)
{
    // Unknown styles draw nothing. Empty frames are refused here because several rules clamp to
    // width - 1 or height - 1 without checking.
    if (style < 0 || style >= static_cast<INT>(std::size(kRules)) || canvas.width <= 0 || canvas.height <= 0)
        return;
    kRules[style](canvas);
}
