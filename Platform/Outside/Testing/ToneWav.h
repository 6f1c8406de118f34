#pragma once
// RIFF WAVE files for tests of sound players and mixers, written byte by
// byte so that every coding the readers accept (and some they refuse) can
// be made: any format tag, sample width, channel count, rate and "fmt "
// chunk size (16, 18 or the 40-byte extensible form). Samples are given in
// 16-bit units, one value per frame, copied to every channel.

#include <cstdint>
#include <string>
#include <vector>

namespace outside_testing {

struct WavLayout {
    uint16_t tag = 1; // 1 PCM, 3 float; with a 40-byte "fmt " the sub-format
    uint16_t bits = 16;
    uint16_t channels = 1;
    uint32_t rate = 11025;
    uint32_t fmtSize = 16;
    // The data chunk's size field is raised by this many bytes (a chunk
    // longer than the file).
    uint32_t extraDeclared = 0;
    bool withData = true;
};

std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<double>& frames);
// Writes the bytes to `path`; FALSE when it cannot be written.
bool WriteWav(const std::string& path, const WavLayout& layout, const std::vector<double>& frames);

// A sine of `hertz` at `rate`, `count` frames, peak `level` (16-bit units).
std::vector<double> Tone(double hertz, uint32_t rate, size_t count, double level);
// The frames 0, 1, 2 ... scaled by `step`.
std::vector<double> Ramp(size_t count, double step);

} // namespace outside_testing
