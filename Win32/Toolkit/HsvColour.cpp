/*
 * Converts colours between RGB and hue, saturation and value, and serves a picker's spectrum field
 * in both directions. BuildSpectrum fills the pixels through HsvToRgb, while SpectrumPointAt turns
 * a point back into saturation and value. The functions share no state.
 */
#include "Win32/Toolkit/HsvColour.h"

#include <algorithm>
#include <cmath>

namespace {

// trunc(a + 0.5), as the picker rounds.
int Round(double a)
{
    // Rounds correctly only for values that are not negative, which is all the callers pass.
    return static_cast<int>(a + 0.5);
}

double Clamp(double v, double high)
{
    // std::clamp would let a NaN through to the cast that makes the sextant index, so it is caught
    // first.
    return std::isfinite(v) ? std::clamp(v, 0.0, high) : 0.0;
}

BYTE Channel(double c)
{
    return static_cast<BYTE>(std::min(255.0 * c, 255.0));
}

} // namespace

HsvColour RgbToHsv(COLORREF colour)
{
    const double r = GetRValue(colour) / 255.0, g = GetGValue(colour) / 255.0, b = GetBValue(colour) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double d = max - min;
    HsvColour hsv;
    hsv.value = Round(1000.0 * max);
    // Greys leave here with hue and saturation 0, before the divisions by d and, for black, by
    // max.
    if (max == min)
        return hsv;
    const double rn = (r - min) / d, gn = (g - min) / d, bn = (b - min) / d;
    double h = r == max ? gn - bn : g == max ? 2.0 + bn - rn : 4.0 + rn - gn;
    // Reds leaning to blue come out negative: RGB(255, 0, 128) gives -0.502, then 5.498, and hue
    // 329.
    if (h < 0.0)
        h += 6.0;
    hsv.hue = h > 6.0 ? 360 : static_cast<int>(60.0 * h);
    hsv.saturation = Round(1000.0 * d / max);
    return hsv;
}

COLORREF HsvToRgb(double hue, double saturation, double value)
{
    const double h = Clamp(hue, 360.0) / 60.0;
    const int i = static_cast<int>(h);
    const double f = h - i;
    const double s = Clamp(saturation, 1000.0) / 1000.0, v = Clamp(value, 1000.0) / 1000.0;
    if (s == 0.0)
        return RGB(Channel(v), Channel(v), Channel(v));
    // Hue 90 at full saturation and value gives i = 1, f = 0.5, p = 0 and q = 0.5, so RGB(127,
    // 255, 0).
    const double p = v - s * v, q = p + (1.0 - f) * s * v, t = p + f * s * v;
    struct Rgb {
        double r, g, b;
    };
    // The sextants, 6 being the closing red of hue 360.
    const Rgb sextants[7] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}, {v, t, p}};
    const Rgb& c = sextants[i];
    return RGB(Channel(c.r), Channel(c.g), Channel(c.b));
}

void BuildSpectrum(std::vector<COLORREF>& buffer, int width, int height, int hue)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Only grows, so a larger buffer keeps old entries past the field.
    if (buffer.size() < size)
        buffer.resize(size);
    std::vector<int> saturations(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        saturations[static_cast<size_t>(x)] = std::min(Round(x * 1000.0 / width), 1000);
    for (int y = 0; y < height; ++y) {
        const int v = std::min(Round(y * 1000.0 / height), 1000);
        COLORREF* row = buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            row[x] = HsvToRgb(hue, saturations[static_cast<size_t>(x)], v);
    }
}

HsvColour SpectrumPointAt(int x, int y, int width, int height)
{
    HsvColour point;
    if (width > 1)
        point.saturation = std::clamp(static_cast<int>(x * 1000.0 / (width - 1)), 0, 1000);
    // Counts y from the top, opposite to BuildSpectrum's rows: y = 25 of height 101 gives 750.
    // Points dragged outside are clamped.
    if (height > 1)
        point.value = std::clamp(static_cast<int>((1.0 - y / static_cast<double>(height - 1)) * 1000.0), 0, 1000);
    return point;
}
