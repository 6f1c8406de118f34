#pragma once
// A RIFF WAVE file decoded into memory as interleaved stereo floats in
// 16-bit units (a 16-bit sample keeps its value exactly), at the file's own
// rate. Load checks the whole header before it takes memory; a file it
// refuses leaves the source empty.

#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace outside {

class WaveSource {
public:
    // FALSE for a file that is missing, not RIFF WAVE, without "fmt " or
    // "data", or of a coding other than integer PCM (8, 16, 24, 32 bits) or
    // 32-bit float with 1 to 6 channels. A data chunk longer than the file
    // is read to the file's end; a trailing partial frame is dropped.
    BOOL Load(const std::string& path);

    DWORD Rate() const { return m_rate; }
    size_t Frames() const { return m_samples.size() / 2; }
    double Seconds() const { return m_rate ? static_cast<double>(Frames()) / m_rate : 0.0; }
    float Left(size_t frame) const { return m_samples[frame * 2]; }
    float Right(size_t frame) const { return m_samples[frame * 2 + 1]; }

private:
    DWORD m_rate = 0;
    std::vector<float> m_samples;
};

} // namespace outside
