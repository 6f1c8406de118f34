/*
 * Builds a WAV image in memory and can write it to disk. The samples are coded into a buffer of
 * their own first, so their size is known when the header chunks are laid down before them.
 * Multi-byte fields are appended low byte first, and the RIFF size is patched in at the end. Tone
 * and Ramp produce the frame values that MakeWav rescales to the layout's sample width.
 */
#include "Platform/Outside/Testing/ToneWav.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace outside_testing {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

void PutSample(std::vector<uint8_t>& out, const WavLayout& layout, double value)
{
    // Full scale 32768 becomes 1.0, so 16384 gives 0.5. Four bytes are written whatever
    // layout.bits says, so a float layout needs bits = 32 for the block size to agree.
    if (layout.tag == 3) {
        const float f = static_cast<float>(value / 32768.0);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(out, bits);
        return;
    }
    const auto v = static_cast<int32_t>(std::lround(value));
    switch (layout.bits) {
    case 8:
        // Eight-bit WAV samples are unsigned around 128: -32768 gives 0, 0 gives 128 and 32767
        // gives 255.
        out.push_back(static_cast<uint8_t>(v / 256 + 128));
        break;
    case 16:
        Put16(out, static_cast<uint32_t>(v) & 0xFFFF);
        break;
    case 24:
        // The 16-bit value fills the upper two of three bytes: 1 becomes 256 and is stored as 00
        // 01 00.
        Put16(out, static_cast<uint32_t>(v * 256) & 0xFFFF);
        out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v * 256) >> 16) & 0xFF));
        break;
    default:
        Put32(out, static_cast<uint32_t>(v * 65536));
        break;
    }
}

} // namespace

std::vector<uint8_t> MakeWav(const WavLayout& layout, const std::vector<double>& frames)
{
    std::vector<uint8_t> data;
    for (double value : frames)
        for (uint16_t channel = 0; channel < layout.channels; ++channel)
            PutSample(data, layout, value);
    const uint32_t align = layout.channels * layout.bits / 8;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, layout.fmtSize);
    Put16(out, layout.fmtSize == 40 ? 0xFFFE : layout.tag);
    Put16(out, layout.channels);
    Put32(out, layout.rate);
    Put32(out, layout.rate * align);
    Put16(out, align);
    Put16(out, layout.bits);
    // Size of the extension that follows: 22 is the valid bits (2), the speaker mask (4) and the
    // sub-format (16).
    if (layout.fmtSize >= 18)
        Put16(out, layout.fmtSize == 40 ? 22 : 0);
    if (layout.fmtSize == 40) {
        Put16(out, layout.bits);
        Put32(out, layout.channels == 1 ? 4 : 3);
        // The sub-format: the coding's tag followed by the fixed tail.
        static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                          0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        Put16(out, layout.tag);
        out.insert(out.end(), kTail, kTail + 14);
    }
    if (layout.withData) {
        PutTag(out, "data");
        Put32(out, static_cast<uint32_t>(data.size()) + layout.extraDeclared);
        out.insert(out.end(), data.begin(), data.end());
        // RIFF chunks are padded to an even length. The pad byte is left out of the chunk's own
        // size but counts in the RIFF size below.
        if (data.size() & 1)
            out.push_back(0);
    }
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    std::memcpy(&out[4], &riff, 4);
    return out;
}

bool WriteWav(const std::string& path, const WavLayout& layout, const std::vector<double>& frames)
{
    const std::vector<uint8_t> bytes = MakeWav(layout, frames);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<double> Tone(double hertz, uint32_t rate, size_t count, double level)
{
    std::vector<double> frames(count);
    for (size_t i = 0; i < count; ++i)
        frames[i] = std::round(level * std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate));
    return frames;
}

std::vector<double> Ramp(size_t count, double step)
{
    std::vector<double> frames(count);
    for (size_t i = 0; i < count; ++i)
        frames[i] = static_cast<double>(i) * step;
    return frames;
}

} // namespace outside_testing
