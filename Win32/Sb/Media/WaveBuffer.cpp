/*
 * Makes, fades, mixes and merges blocks of PCM sound, each held in one allocation with the format
 * first and the samples behind it. Every block comes from Init, which allocates it, fills it and
 * only then marks it valid; FreeBlock alone releases it. The mixing methods work in place on this
 * buffer and first compare the stored headers with the caller's format, which also turns away a
 * buffer that has no block. Samples are computed in wider integers and stored back as 8 or 16
 * bits.
 */
#include "Win32/Sb/Media/WaveBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Platform/Win/Kernel/Crt.h"
#include "Win32/Utils/MediaTime.h"

namespace {

// The 16 bytes of a PCM format (everything but cbSize).
constexpr size_t kPcmFormatBytes = 16;

WAVEFORMATEX PcmFormat(WORD channels, DWORD samplesPerSec, WORD bitsPerSample)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSec;
    // For 16-bit stereo at 44100 Hz this gives 2 * (16 / 8) = 4 bytes per frame, and 176400 bytes
    // per second below.
    format.nBlockAlign = static_cast<WORD>(channels * (bitsPerSample / 8));
    format.nAvgBytesPerSec = samplesPerSec * format.nBlockAlign;
    format.wBitsPerSample = bitsPerSample;
    return format;
}

// MulDiv of the byte rate over the duration, raised to whole sample frames.
DWORD BytesFor(DWORD frameBytes, DWORD samplesPerSec, DWORD microseconds)
{
    // MulDiv keeps a 64-bit product and rounds to the nearest integer, so rate times duration does
    // not overflow on the way. At 176400 bytes per second, 66666 us is 11759.88 and comes out as
    // 11760.
    const LONG bytes = MulDiv(static_cast<LONG>(samplesPerSec * frameBytes), static_cast<LONG>(microseconds), 1000000);
    // MulDiv reports a result that does not fit as -1, which ends up here as zero bytes rather
    // than a huge unsigned count.
    DWORD count = bytes > 0 ? static_cast<DWORD>(bytes) : 0;
    // A block must not end inside a frame. At 11025 Hz with 4-byte frames, 100000 us gives 4410
    // bytes; 4410 % 4 is 2, so 2 more are added to make 4412.
    if (frameBytes != 0 && count % frameBytes != 0)
        count += frameBytes - count % frameBytes;
    return count;
}

// Leaves cbSize out of the comparison, so formats that differ only there count as equal. A null on
// either side is a mismatch, which lets callers skip separate checks for a missing block or
// format.
bool HeaderEquals(const BYTE* block, const WAVEFORMATEX* format)
{
    return block != nullptr && format != nullptr && std::memcmp(block, format, kPcmFormatBytes) == 0;
}

INT16 Sample16(const BYTE* at)
{
    // The low byte comes first. The step through WORD to INT16 turns the top bit into the sign:
    // bytes 0x00, 0x80 give -32768.
    return static_cast<INT16>(static_cast<WORD>(at[0] | at[1] << 8));
}

// Keeps only the low 16 bits of the value, so a caller whose result can leave the sample range
// must clip it first, as Add does.
void Store16(BYTE* at, LONG value)
{
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

} // namespace

CWaveBuffer::CWaveBuffer(WORD channels, DWORD samplesPerSec, WORD bitsPerSample, DWORD duration, BOOL microseconds)
{
    InitForDuration(channels, samplesPerSec, bitsPerSample, microseconds ? duration : duration * 1000);
}

CWaveBuffer::CWaveBuffer(const WAVEFORMATEX* format, const BYTE* samples, DWORD length)
{
    Init(format, samples, length);
}

CWaveBuffer::CWaveBuffer(const CMediaTime& span, const WAVEFORMATEX* format)
{
    // Without a format the members keep their initial values: no block, zero lengths, not valid.
    if (format == nullptr)
        return;
    const double units = span.GetTotalMicroseconds();
    // Clamped before the cast, because converting a double beyond the DWORD range is undefined. An
    // empty or negative span gives a block with no samples.
    const DWORD microseconds = units > 0.0 ? static_cast<DWORD>(std::min(units, 4294967295.0)) : 0;
    const DWORD frameBytes = DWORD{format->wBitsPerSample} / 8 * format->nChannels;
    DWORD bytes = BytesFor(frameBytes, format->nSamplesPerSec, microseconds);
    // Kept as it always was: odd counts gain a byte, so an 8-bit mono block
    // is one sample longer than its span.
    if (bytes % 2 != 0)
        ++bytes;
    Init(format, nullptr, bytes);
}

CWaveBuffer::~CWaveBuffer()
{
    FreeBlock();
}

void CWaveBuffer::FreeBlock()
{
    // m_pData points into the same allocation, so one delete releases both. Clearing the pointers
    // makes a repeated call harmless.
    delete[] m_pBlock;
    m_pBlock = nullptr;
    m_pData = nullptr;
}

void CWaveBuffer::Init(const WAVEFORMATEX* format, const BYTE* samples, DWORD length)
{
    // The old block goes first, so neither `format` nor `samples` may point into this buffer's own
    // block.
    FreeBlock();
    m_bValid = 0;
    m_nLength = 0;
    // Capacity and block size are set before the checks below and keep the requested sizes after a
    // failure; m_bValid and m_nLength tell whether there is sound.
    m_nCapacity = length;
    m_nBlockSize = length + kHeaderSize;
    if (format == nullptr || length > UINT32_MAX - kHeaderSize)
        return;
    m_pBlock = new (std::nothrow) BYTE[m_nBlockSize];
    if (m_pBlock == nullptr)
        return;
    // The header is 18 bytes but only 16 are copied, so clearing it first is what makes cbSize 0.
    std::memset(m_pBlock, 0, kHeaderSize);
    std::memcpy(m_pBlock, format, kPcmFormatBytes);
    m_pData = m_pBlock + kHeaderSize;
    if (samples != nullptr)
        std::memcpy(m_pData, samples, length);
    else
        std::memset(m_pData, format->wBitsPerSample == 16 ? 0x00 : 0x80, length);
    m_nLength = length;
    m_bValid = 1;
}

void CWaveBuffer::InitForDuration(WORD channels, DWORD samplesPerSec, WORD bitsPerSample, DWORD microseconds)
{
    const WAVEFORMATEX format = PcmFormat(channels, samplesPerSec, bitsPerSample);
    const DWORD frameBytes = DWORD{bitsPerSample} / 8 * channels;
    Init(&format, nullptr, BytesFor(frameBytes, samplesPerSec, microseconds));
}

INT CWaveBuffer::ScaleLevel(INT position, INT fadeIn, INT total)
{
    // A total of 0 would divide by zero below. The result is 1 here too, so it does not tell
    // whether anything was scaled.
    if (m_pData == nullptr || total == 0)
        return 1;
    // Position should lie between 0 and total, since the results are not clipped. With (512, 1,
    // 1024) the factor is 512 and an 8-bit 200 becomes 72 * 512 / 1024 + 128 = 164.
    const LONGLONG factor = fadeIn ? position : total - position;
    // The full level leaves every sample as it is.
    if (factor == total)
        return 1;
    const WORD bits = GetFormat()->wBitsPerSample;
    if (bits == 8) {
        for (DWORD i = 0; i < m_nCapacity; ++i)
            m_pData[i] = static_cast<BYTE>((LONGLONG{m_pData[i]} - 128) * factor / total + 128);
    } else if (bits == 16) {
        for (DWORD i = 0; i + 1 < m_nCapacity; i += 2)
            Store16(m_pData + i, static_cast<LONG>(Sample16(m_pData + i) * factor / total));
    }
    return 1;
}

void CWaveBuffer::Mix(const CWaveBuffer* other, INT weightThis, INT weightOther, const WAVEFORMATEX* format, INT* ok)
{
    if (ok != nullptr)
        *ok = 0;
    if (other == nullptr || !HeaderEquals(m_pBlock, format) || !HeaderEquals(other->m_pBlock, format))
        return;
    const DWORD count = std::min(m_nLength, other->m_nLength);
    const LONGLONG sum = LONGLONG{weightThis} + weightOther;
    // Weights 1 and 3 on samples 1000 and 2000 give (1000 + 6000) / 4 = 1750.
    const LONGLONG divisor = sum != 0 ? sum : 1024;
    if (format->wBitsPerSample == 8) {
        // The 128 offset need not be removed: when the divisor is the sum of the weights, two
        // silent samples still average to 128.
        for (DWORD i = 0; i < count; ++i)
            m_pData[i] = static_cast<BYTE>((m_pData[i] * LONGLONG{weightThis} + other->m_pData[i] * LONGLONG{weightOther}) / divisor);
    } else if (format->wBitsPerSample == 16) {
        for (DWORD i = 0; i + 1 < count; i += 2)
            Store16(m_pData + i, static_cast<LONG>((Sample16(m_pData + i) * LONGLONG{weightThis}
                                                    + Sample16(other->m_pData + i) * LONGLONG{weightOther})
                                                   / divisor));
    }
    if (ok != nullptr)
        *ok = 1;
}

void CWaveBuffer::Add(const CWaveBuffer* other, const WAVEFORMATEX* format, INT* ok)
{
    if (ok != nullptr)
        *ok = 0;
    if (other == nullptr || other->m_pData == nullptr || m_pData == nullptr || !HeaderEquals(m_pBlock, format) ||
        !HeaderEquals(other->m_pBlock, format))
        return;
    const DWORD count = std::min(m_nLength, other->m_nLength);
    if (format->wBitsPerSample == 8) {
        // Both samples carry the 128 offset, so one is taken off: 200 + 100 - 128 = 172, while 250
        // + 250 - 128 = 372 is clipped to 255.
        for (DWORD i = 0; i < count; ++i)
            m_pData[i] = static_cast<BYTE>(std::clamp<LONG>(LONG{m_pData[i]} + LONG{other->m_pData[i]} - 128, 0, 255));
    } else if (format->wBitsPerSample == 16) {
        for (DWORD i = 0; i + 1 < count; i += 2)
            Store16(m_pData + i,
                    std::clamp<LONG>(LONG{Sample16(m_pData + i)} + LONG{Sample16(other->m_pData + i)}, -32768, 32767));
    }
    if (ok != nullptr)
        *ok = 1;
}

void CWaveBuffer::MixAverage(CWaveBuffer* const* others, INT count, const WAVEFORMATEX* format, INT* ok)
{
    if (ok != nullptr)
        *ok = 0;
    // Six sources at most: this buffer and five others.
    count = std::min<INT>(count, 5);
    // Only the first other buffer's header is compared; the caller must see to it that the rest
    // have the same format. A zero nBlockAlign is refused because it divides below.
    if (others == nullptr || count <= 0 || !HeaderEquals(m_pBlock, format) || others[0] == nullptr
        || !HeaderEquals(others[0]->m_pBlock, format) || format->nBlockAlign == 0)
        return;
    const DWORD frames = m_nLength / format->nBlockAlign;
    DWORD length = m_nLength;
    // All buffers are checked before a sample is written, so a mismatch leaves this one unchanged.
    for (INT i = 0; i < count; ++i) {
        if (others[i] == nullptr || others[i]->m_pData == nullptr || others[i]->m_nLength / format->nBlockAlign != frames)
            return;
        // Equal frame counts can hide different tails: with 4-byte frames, 401 and 403 bytes are
        // both 100 frames, and only 401 may be read.
        length = std::min(length, others[i]->m_nLength);
    }
    // This buffer is a source as well, so three others divide by 4.
    const LONGLONG sources = LONGLONG{count} + 1;
    if (format->wBitsPerSample == 8) {
        for (DWORD b = 0; b < length; ++b) {
            LONGLONG sum = m_pData[b];
            for (INT i = 0; i < count; ++i)
                sum += others[i]->m_pData[b];
            m_pData[b] = static_cast<BYTE>(sum / sources);
        }
    } else if (format->wBitsPerSample == 16) {
        for (DWORD b = 0; b + 1 < length; b += 2) {
            LONGLONG sum = Sample16(m_pData + b);
            for (INT i = 0; i < count; ++i)
                sum += Sample16(others[i]->m_pData + b);
            Store16(m_pData + b, static_cast<LONG>(sum / sources));
        }
    }
    if (ok != nullptr)
        *ok = 1;
}

void MergeWaveFormats(const WAVEFORMATEX* a, const WAVEFORMATEX* b, WAVEFORMATEX* out)
{
    if (a == nullptr || b == nullptr || out == nullptr)
        return;
    // Copies first: the record is packed, so its members cannot be bound
    // to references (std::max takes them by reference).
    // The blocks carry 8- or 16-bit PCM, in one or two channels, whatever
    // the sources hold: a wider, float or many-channel source is read into
    // this format where it is read, and every writer takes it.
    const WORD widest = std::max(WORD{a->wBitsPerSample}, WORD{b->wBitsPerSample});
    const WORD bits = widest <= 8 ? 8 : 16;
    const WORD channels = std::min<WORD>(std::max(WORD{a->nChannels}, WORD{b->nChannels}), 2);
    const DWORD rate = std::max(DWORD{a->nSamplesPerSec}, DWORD{b->nSamplesPerSec});
    // The inputs are in locals by now, so `out` may overwrite `b`.
    out->wFormatTag = WAVE_FORMAT_PCM;
    out->wBitsPerSample = bits;
    out->nChannels = channels;
    // A rate between two steps goes up, 12000 to 22050, but anything above 22050 becomes 44100, so
    // 48000 comes down.
    out->nSamplesPerSec = rate <= 11025 ? 11025 : rate <= 22050 ? 22050 : 44100;
    out->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    out->nAvgBytesPerSec = DWORD{out->nBlockAlign} * out->nSamplesPerSec;
}
