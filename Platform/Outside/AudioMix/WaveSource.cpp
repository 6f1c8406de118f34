/*
 * Turns a wave file into stereo floats in one go: Load reads the whole file, walks its chunks, has
 * ParseFormat vet the format and converts frame by frame through Sample. The frame arithmetic and
 * Sample do no checks of their own; they rely on ParseFormat for the sample width, channel count
 * and block size. Load empties the members first and fills them last, so a refusal on the way
 * leaves no half-read sound.
 */
#include "Platform/Outside/AudioMix/WaveSource.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/Win/Kernel/OrdinaryFile.h"

namespace outside {
namespace {

constexpr WORD kTagPcm = 1;
constexpr WORD kTagFloat = 3;
constexpr WORD kTagExtensible = 0xFFFE;

// Little-endian: the bytes 44 AC 00 00 give 44100. The top byte is widened to DWORD first, as a
// shift into the sign bit of an int would be wrong.
DWORD ReadU32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

struct Format {
    WORD tag = 0;
    WORD channels = 0;
    DWORD rate = 0;
    WORD blockAlign = 0;
    WORD bits = 0;
};

BOOL ParseFormat(const BYTE* body, DWORD size, Format* format)
{
    // At least 16 bytes are needed for the reads below, and the 40-byte form for the one at offset
    // 24.
    if (size != 16 && size != 18 && size != 40)
        return FALSE;
    format->tag = ReadU16(body);
    format->channels = ReadU16(body + 2);
    format->rate = ReadU32(body + 4);
    format->blockAlign = ReadU16(body + 12);
    format->bits = ReadU16(body + 14);
    // The extensible form names its coding in the first word of its
    // sub-format identifier.
    if (format->tag == kTagExtensible) {
        if (size != 40)
            return FALSE;
        format->tag = ReadU16(body + 24);
    }
    const bool integer = format->tag == kTagPcm &&
                         (format->bits == 8 || format->bits == 16 || format->bits == 24 || format->bits == 32);
    const bool real = format->tag == kTagFloat && format->bits == 32;
    // The block size must agree with the rest, 6 bytes for two 24-bit channels. This also keeps it
    // from being zero when Load divides by it.
    return (integer || real) && format->channels >= 1 && format->channels <= 6 && format->rate >= 1000 &&
           format->rate <= 384000 && format->blockAlign == format->channels * format->bits / 8;
}

// One sample in 16-bit units.
float Sample(const Format& format, const BYTE* p)
{
    if (format.tag == kTagFloat) {
        float value;
        std::memcpy(&value, p, 4);
        return value * 32768.0f;
    }
    switch (format.bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128, so 255 becomes 32512.
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    case 16:
        return static_cast<float>(static_cast<int16_t>(ReadU16(p)));
    case 24:
        // The three bytes go to the top of the word so that the shift back down carries the sign:
        // FF FF FF becomes -1, then -1/256.
        return static_cast<float>(static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<DWORD>(p[2]) << 24)) >> 8) /
               256.0f;
    default:
        return static_cast<float>(static_cast<int32_t>(ReadU32(p))) / 65536.0f;
    }
}

} // namespace

BOOL WaveSource::Load(const std::string& path)
{
    m_rate = 0;
    m_samples.clear();
    if (!win::IsOrdinaryFile(path.c_str())) // a pipe's open would wait for its writer
        return FALSE;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FALSE;
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return FALSE;

    Format format;
    BOOL haveFormat = FALSE;
    size_t dataAt = 0;
    size_t dataSize = 0;
    BOOL haveData = FALSE;
    // Stops at the first data chunk, so a format chunk must come before it.
    for (size_t at = 12; at + 8 <= bytes.size() && !haveData;) {
        const DWORD size = ReadU32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            if (body + size > bytes.size() || !ParseFormat(&bytes[body], size, &format))
                return FALSE;
            haveFormat = TRUE;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            dataAt = body;
            dataSize = std::min<size_t>(size, bytes.size() - body);
            haveData = TRUE;
        }
        // Chunks are padded to an even length: a 5-byte body takes up 6.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return FALSE;

    const size_t frames = dataSize / format.blockAlign;
    const size_t width = format.bits / 8;
    std::vector<float> samples(frames * 2);
    for (size_t frame = 0; frame < frames; ++frame) {
        const BYTE* p = &bytes[dataAt + frame * format.blockAlign];
        float left = Sample(format, p);
        // A mono file sounds equally on both sides.
        float right = format.channels == 1 ? left : Sample(format, p + width);
        // Channels beyond the front pair go half into each side.
        for (WORD channel = 2; channel < format.channels; ++channel) {
            const float extra = Sample(format, p + channel * width) * 0.5f;
            left += extra;
            right += extra;
        }
        samples[frame * 2] = left;
        samples[frame * 2 + 1] = right;
    }
    m_rate = format.rate;
    m_samples = std::move(samples);
    return TRUE;
}

} // namespace outside
