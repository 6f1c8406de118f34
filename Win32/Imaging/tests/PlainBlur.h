#pragma once
// A plain separable Gaussian blur of an interleaved blue-green-red buffer,
// the oracle the imaging library's blur is held to in tests and benchmarks:
// the same unnormalised kernel, cut off and renormalised at the ends of each
// line, rows first, then columns, without images or runs.

#include <algorithm>
#include <cmath>
#include <vector>

inline void PlainBlurLine(const unsigned char* in, unsigned char* out, long count, long stride,
                          const std::vector<double>& w, const std::vector<double>& c)
{
    const long r = static_cast<long>(w.size()) - 1;
    for (long i = 0; i < count; ++i) {
        const long lo = -std::min(i, r);
        const long hi = std::min(r, count - 1 - i);
        const long double divisor = static_cast<long double>(c[static_cast<size_t>(hi)] +
                                                             c[static_cast<size_t>(-lo)] + 1.0);
        for (int s = 0; s < 3; ++s) {
            double sum = 0.0;
            for (long k = lo; k <= hi; ++k)
                sum += in[(i + k) * stride + s] * w[static_cast<size_t>(k < 0 ? -k : k)];
            out[i * stride + s] =
                static_cast<unsigned char>(std::clamp<long double>(static_cast<long double>(sum) / divisor, 0, 255));
        }
    }
}

// Blurs `pixels` (w x h, 3 bytes a pixel, rows top-down, unpadded) in place.
inline void PlainGaussianBlur(unsigned char* pixels, long w, long h, double sigma)
{
    const long r = static_cast<long>(std::ceil(std::sqrt(-2.0 * sigma * sigma * std::log(0.001))));
    std::vector<double> weight(static_cast<size_t>(r) + 1, 1.0);
    std::vector<double> cumulative(static_cast<size_t>(r) + 1, 0.0);
    for (long i = 1; i <= r; ++i) {
        weight[static_cast<size_t>(i)] = std::exp(-static_cast<double>(i) * i / (2.0 * sigma * sigma));
        cumulative[static_cast<size_t>(i)] = cumulative[static_cast<size_t>(i) - 1] + weight[static_cast<size_t>(i)];
    }
    std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)) * 3);
    std::vector<unsigned char> blurred(line.size());
    for (long y = 0; y < h; ++y) {
        PlainBlurLine(pixels + y * w * 3, blurred.data(), w, 3, weight, cumulative);
        std::copy_n(blurred.begin(), w * 3, pixels + y * w * 3);
    }
    for (long x = 0; x < w; ++x) {
        for (long y = 0; y < h; ++y)
            std::copy_n(pixels + (y * w + x) * 3, 3, line.begin() + y * 3);
        PlainBlurLine(line.data(), blurred.data(), h, 3, weight, cumulative);
        for (long y = 0; y < h; ++y)
            std::copy_n(blurred.begin() + y * 3, 3, pixels + (y * w + x) * 3);
    }
}
