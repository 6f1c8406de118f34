/*
 * Turns 8- or 16-bit PCM into filtered, mixed and rate-converted PCM by overlap-add on a
 * power-of-two FFT. Feeding gathers frames, from one interleaved stream or from several inputs
 * mixed at ramping gains, until a block is full or a flush is asked for. The block is then
 * filtered, added to the tail of the block before, resampled if the rates differ and written as
 * PCM for reading. A processed block replaces the PCM of the last one, so output must be read
 * before the next block completes. The filter setters edit separate curves, and Combine multiplies
 * these into the single response that blocks are filtered with. The float buffers count their
 * samples from position 1.
 */
#include "Win32/Sb/Audio/AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.28318530717959;
constexpr double kPi = kTwoPi / 2;
// The full scale of 16-bit output: a little under 32767, so that the
// filters' ripple on a full-scale input does not clip at once.
constexpr float kScale16 = 32000.0f;
constexpr INT kLimit16 = 32000;
// Must stay a power of two, as SetNoise runs RealTransform over the whole table.
constexpr INT kNoiseTableLength = 1024;
// The largest block Init accepts, 65536 frames, which makes a transform of 131072 points.
constexpr INT kMaxBlock = 1 << 16;
// The last knot of the equaliser's spline; SetBandFrequencies takes only bands below it.
constexpr float kEqualiserTopHz = 24000.0f;

// In-place radix-2 FFT of `points` complex values held 1-based as (re, im)
// in data[1 .. 2 points]; sign 1 forward, -1 inverse (without the 1/n).
void ComplexTransform(float* data, INT points, INT sign)
{
    const INT n = points * 2;
    // Puts the points in bit-reversed order, j counting with its carry running downwards from the
    // top bit. With 8 points, the pair at position 3 swaps with the pair at 9. The test j > i
    // makes each swap happen once; without it the second visit would undo the first.
    for (INT i = 1, j = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        INT m = points;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // Each pass joins neighbouring transforms of span / 2 points into transforms of span points,
    // which works out only when the number of points is a power of two.
    for (INT span = 2; n > span; span <<= 1) {
        const INT step = span << 1;
        const double theta = sign * (kTwoPi / span);
        const double half = std::sin(0.5 * theta);
        // This is cos(theta) - 1, written through the half angle because the plain subtraction
        // would lose digits when theta is small. The rotation factor is then advanced by
        // recurrence, without a sine and cosine for every step.
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (INT m = 1; m < span; m += 2) {
            for (INT i = m; i <= n; i += step) {
                const INT j = i + span;
                const float tr = static_cast<float>(wr * data[j] - wi * data[j + 1]);
                const float ti = static_cast<float>(wr * data[j + 1] + wi * data[j]);
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            // The old real part is kept because the imaginary part's update needs it after wr has
            // changed.
            const double previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
}

// The FFT of `n` real values in data[1 .. n], giving the packed spectrum
// (sign 1), or back from it (sign -1, without the 2/n).
void RealTransform(float* data, INT n, INT sign)
{
    double theta = kPi / (n >> 1);
    const float c1 = 0.5f;
    float c2;
    if (sign == 1) {
        c2 = -0.5f;
        // The n real values are taken as n / 2 complex points, odd positions as real parts and
        // even ones as imaginary. The loop below separates the two interleaved spectra this gives.
        // The inverse undoes the separation first, so its complex transform comes at the end.
        ComplexTransform(data, n >> 1, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    const double half = std::sin(0.5 * theta);
    const double wpr = -2.0 * half * half;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    const INT total = n + 3;
    // Works on bins in pairs mirrored about the middle. With n = 16, i = 2 takes positions 3, 4
    // and 15, 16, and i = 4 takes 7, 8 and 11, 12. The middle bin at 9, 10 would come out
    // unchanged and is left out.
    for (INT i = 2; i <= (n >> 2); ++i) {
        const INT i1 = i + i - 1;
        const INT i2 = i1 + 1;
        const INT i3 = total - i2;
        const INT i4 = i3 + 1;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        const double previous = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + previous * wpi + wi;
    }
    if (sign == 1) {
        // The bins at zero frequency and at half the rate are purely real, so they share the first
        // pair: position 1 holds zero frequency and position 2 half the rate. FilterBlock and
        // BinFrequency rely on this packing.
        const float first = data[1];
        data[1] = first + data[2];
        data[2] = first - data[2];
    } else {
        const float first = data[1];
        data[1] = c1 * (first + data[2]);
        data[2] = c1 * (first - data[2]);
        ComplexTransform(data, n >> 1, -1);
    }
}

// Second derivatives of the cubic spline through (x[i], y[i]), i < n, with
// the given end slopes.
void SplineCurvature(const float* x, const float* y, INT n, float slopeStart, float slopeEnd, float* curvature)
{
    // Solves the tridiagonal system in one forward sweep and one back substitution; c holds the
    // sweep's factors first and the answer afterwards. It needs at least two points with strictly
    // rising x, or it divides by zero. SetBandFrequencies guarantees both.
    std::vector<double> u(static_cast<std::size_t>(n), 0.0);
    std::vector<double> c(static_cast<std::size_t>(n), 0.0);
    c[0] = -0.5;
    u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slopeStart);
    for (INT i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * c[i - 1] + 2.0;
        c[i] = (sig - 1.0) / p;
        const double slopes = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * slopes / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    const double qn = 0.5;
    const double un = (3.0 / (x[n - 1] - x[n - 2])) * (slopeEnd - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    c[n - 1] = (un - qn * u[n - 2]) / (qn * c[n - 2] + 1.0);
    for (INT k = n - 2; k >= 0; --k)
        c[k] = c[k] * c[k + 1] + u[k];
    for (INT i = 0; i < n; ++i)
        curvature[i] = static_cast<float>(c[i]);
}

INT ClampChannels(INT channels) { return std::clamp(channels, 1, CAudioProcessor::kMaxChannels); }

} // namespace

// All gains start at 1 with no ramp under way. A pending start of -1 means that no later ramp is
// waiting, since 0 is a valid frame to start on.
CAudioProcessor::CAudioProcessor()
{
    for (INT e = 0; e < kGainEntries; ++e) {
        m_Gain[e] = 1.0f;
        m_TargetGain[e] = 1.0f;
        m_GainStep[e] = 0.0f;
        m_RampEnd[e] = 0;
        m_PendingStart[e] = -1;
        m_PendingTarget[e] = 1.0f;
        m_PendingLength[e] = 0;
    }
}

CAudioProcessor::~CAudioProcessor() = default;

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// engine is not ready afterwards, so feeding and reading return 0 until another Init succeeds.
void CAudioProcessor::FreeAll()
{
    for (INT c = 0; c < kMaxChannels; ++c) {
        std::vector<float>().swap(m_ChannelInput[c]);
        std::vector<float>().swap(m_ChannelOutput[c]);
    }
    std::vector<float>().swap(m_Scratch);
    std::vector<float>().swap(m_Response);
    std::vector<float>().swap(m_PassBand);
    std::vector<float>().swap(m_BandCurve);
    std::vector<float>().swap(m_ImpulseSpectrum);
    std::vector<BYTE>().swap(m_OutputPcm);
    m_bReady = false;
}

// Returns the number of output frames that a block of the requested size gives, or 0 on failure. A
// second Init drops the old buffers before it checks its arguments, so a failed one leaves the
// engine not ready rather than on its former settings.
INT CAudioProcessor::Init(INT block, INT inRate, INT inBits, INT outRate, INT outBits, INT inChannels,
                          INT outChannels)
{
    if (m_bReady)
        FreeAll();
    // An output rate of zero or less is accepted and means the input's rate.
    if (block <= 0 || block > kMaxBlock || !IsSoundRate(inRate) || (outRate > 0 && !IsSoundRate(outRate)) ||
        (inBits != 8 && inBits != 16) || (outBits != 8 && outBits != 16) || inChannels <= 0 || outChannels <= 0)
        return 0;
    m_nInRate = inRate;
    m_nOutRate = outRate > 0 ? outRate : inRate;
    m_nInBits = inBits;
    m_nOutBits = outBits;
    m_nInChannels = ClampChannels(inChannels);
    m_nOutChannels = ClampChannels(outChannels);
    m_fMasterGain = 1.0f;
    // The product needs 64 bits: 48000 x 65536 is already more than a 32-bit INT holds.
    const INT result = m_nOutRate == m_nInRate
                           ? block
                           : static_cast<INT>(static_cast<std::int64_t>(m_nOutRate) * block / m_nInRate);
    m_nBlockFrames = 1;
    m_nTransformOrder = 1;
    // Rounds the block up to a power of two for the FFT. A block of 1000 becomes 1024 after ten
    // doublings, giving order 11 and a transform of 2048 points, twice the block, so that half of
    // each transform is free for the filter's spread.
    while (m_nBlockFrames < block) {
        m_nBlockFrames <<= 1;
        ++m_nTransformOrder;
    }
    m_nTransformSize = m_nBlockFrames * 2;
    const INT n = m_nTransformSize;
    const double ratio = static_cast<double>(m_nOutRate) / m_nInRate + 1.0;
    // The 1 added in the ratio keeps room for the block at the input rate even when the output
    // rate is lower, because Resample works from this buffer and writes its result back into it.
    const auto outputSize = static_cast<std::size_t>((n + 1) * ratio) + 2;
    try {
        for (INT c = 0; c < kMaxChannels; ++c) {
            m_ChannelInput[c].assign(static_cast<std::size_t>(n) + 1, 0.0f);
            m_ChannelOutput[c].assign(outputSize, 0.0f);
        }
        m_Scratch.assign(static_cast<std::size_t>(2 * n * ratio) + 3, 0.0f);
        // Room for N complex points (positions 1 .. 2N) when an impulse
        // response is part of the filter.
        const auto spectrumSize = static_cast<std::size_t>(n) * 2 + 3;
        m_Response.assign(spectrumSize, 1.0f);
        m_PassBand.assign(spectrumSize, 1.0f);
        m_BandCurve.assign(spectrumSize, 1.0f);
        m_ImpulseSpectrum.assign(spectrumSize, 1.0f);
        m_OutputPcm.assign(outputSize * static_cast<std::size_t>(ProcessFrameBytes()), 0);
    } catch (const std::bad_alloc&) {
        // Some of the buffers may have been allocated before the failure; they are all released so
        // that no half-built state remains.
        FreeAll();
        return 0;
    }
    m_bFilterOn = false;
    m_bImpulseOn = false;
    m_nAccumulated = 0;
    m_nReadPosition = 0;
    m_nTotalIn = 0;
    m_nTotalOut = 0;
    m_nOutputFrames = 0;
    m_nLastAccepted = 0;
    std::fill(std::begin(m_LastSample), std::end(m_LastSample), 0.0f);
    std::fill(std::begin(m_bClipped), std::end(m_bClipped), false);
    // The gains themselves outlive an Init. With its end at 0, an unfinished ramp lands on its
    // target after the first mixed frame; later ramps still waiting are dropped.
    for (INT e = 0; e < kGainEntries; ++e) {
        m_RampEnd[e] = 0;
        m_PendingStart[e] = -1;
    }
    m_nHighPassStart = 0;
    m_nHighPassEnd = 0;
    // Starting at n, the low-pass counts as having lowered nothing yet, so the first SetLowPass
    // has no old ramp to raise again.
    m_nLowPassStart = n;
    m_nLowPassEnd = n;
    // Has to come before the two calls below, which do nothing on an engine that is not ready.
    m_bReady = true;
    ResetFilters();
    // Going to a lower rate, content above half the output rate would fold back as aliases in
    // Resample, which only interpolates. From 48000 to 24000 the cutoff is 12000 Hz.
    if (m_nOutRate < m_nInRate)
        SetLowPass(static_cast<INT>(m_nOutRate / 2));
    return result;
}

INT CAudioProcessor::Init(INT block, INT inRate, INT inBits, INT outRate, INT outBits, INT channels)
{
    return Init(block, inRate, inBits, outRate, outBits, channels, channels);
}

void CAudioProcessor::Reset()
{
    if (!m_bReady)
        return;
    ClearStream();
    std::fill(m_Response.begin(), m_Response.end(), 1.0f);
    std::fill(m_PassBand.begin(), m_PassBand.end(), 1.0f);
    std::fill(m_BandCurve.begin(), m_BandCurve.end(), 1.0f);
    std::fill(m_ImpulseSpectrum.begin(), m_ImpulseSpectrum.end(), 1.0f);
    m_bFilterOn = false;
}

// Begins a new stream with the same filters and gains, unlike Reset, which also turns the filter
// off. The clock is read before ClearStream sets the frame counters back to zero.
void CAudioProcessor::Restart()
{
    if (!m_bReady)
        return;
    // Gain ramps count on from where they are on the new stream's clock.
    const std::int64_t clock = InputClock();
    // A ramp ending at frame 5000, restarted at frame 3000, now ends at frame 2000. One already
    // over gets 0.
    for (auto& end : m_RampEnd)
        end = std::max<std::int64_t>(0, end - clock);
    // Overdue starts are held at 0, not below, because a negative value would mean that nothing is
    // waiting. A waiting ramp at 0 starts on the first mixed frame.
    for (auto& start : m_PendingStart)
        if (start >= 0)
            start = std::max<std::int64_t>(0, start - clock);
    ClearStream();
}

// Forgets the sound in progress and leaves filters and gains alone. With the input total at 0 the
// next block counts as a stream's first, so ProcessBlock skips its lead-in again.
void CAudioProcessor::ClearStream()
{
    for (INT c = 0; c < kMaxChannels; ++c) {
        std::fill(m_ChannelInput[c].begin(), m_ChannelInput[c].end(), 0.0f);
        std::fill(m_ChannelOutput[c].begin(), m_ChannelOutput[c].end(), 0.0f);
    }
    std::fill(m_Scratch.begin(), m_Scratch.end(), 0.0f);
    std::fill(std::begin(m_LastSample), std::end(m_LastSample), 0.0f);
    m_nAccumulated = 0;
    m_nReadPosition = 0;
    m_nOutputFrames = 0;
    m_nTotalIn = 0;
    m_nTotalOut = 0;
}

INT CAudioProcessor::Feed(INT frames, const BYTE* data, BOOL flush) { return FeedInterleaved(frames, data, flush); }

// Converts one channel of `frames` interleaved frames into `to` (the block
// position of the next frame): stored when `entry` is negative, else added
// at that gain entry's ramping gain.
void CAudioProcessor::ConvertInput(INT channel, const BYTE* data, INT frames, float* to, INT entry)
{
    const INT stride = m_nInChannels;
    const bool mixing = entry >= 0;
    // Ramp ends and pending starts are frame numbers on this clock, so a ramp carries on across
    // feeds of whatever size.
    const std::int64_t clock = InputClock();
    float g = mixing ? m_Gain[entry] : 1.0f;
    float step = mixing ? m_GainStep[entry] : 0.0f;
    for (INT k = 0; k < frames; ++k) {
        if (mixing && m_PendingStart[entry] >= 0 && clock + k >= m_PendingStart[entry]) {
            // A ramp set to start later starts on this frame, from the gain
            // the entry has now.
            const std::int64_t length = m_PendingLength[entry];
            m_TargetGain[entry] = m_PendingTarget[entry];
            m_RampEnd[entry] = clock + k + length;
            step = length > 0 ? (m_TargetGain[entry] - g) / static_cast<float>(length) : 0.0f;
            // A ramp without length takes effect on this very frame, not on the next.
            if (length <= 0)
                g = m_TargetGain[entry];
            m_PendingStart[entry] = -1;
        }
        float x;
        if (m_nInBits == 16) {
            const BYTE* p = data + (static_cast<std::size_t>(k) * stride + channel) * 2;
            // Samples are little-endian, and both widths are scaled to -1 up to just under 1:
            // -32768 gives -1 and 16384 gives 0.5.
            x = static_cast<float>(static_cast<SHORT>(p[0] | p[1] << 8)) / 32768.0f;
        } else {
            x = static_cast<float>(static_cast<INT>(data[static_cast<std::size_t>(k) * stride + channel]) - 128)
                / 128.0f;
        }
        if (!mixing) {
            to[k] = x;
            continue;
        }
        // The gain is used first and advanced afterwards. A ramp from 0 to 1 over 4 frames
        // starting at frame 10 has a step of 0.25 and ends at 14: frames 10 to 13 are heard at 0,
        // 0.25, 0.5 and 0.75, and frame 14 at 1.
        to[k] += g * x;
        // The ramp ends on its target exactly rather than a step past it.
        if (clock + k + 1 >= m_RampEnd[entry]) {
            g = m_TargetGain[entry];
            step = 0.0f;
        } else {
            g += step;
        }
    }
    if (mixing) {
        // The local copies are stored back so that the next feed continues the ramp where this one
        // stopped.
        m_Gain[entry] = g;
        m_GainStep[entry] = step;
    }
}

// Takes at most what still fits in the current block and returns that number, so a caller has to
// loop over longer input. The ramping gain entries play no part here. Null data counts as silence:
// the frames advance the block over zeros.
INT CAudioProcessor::FeedInterleaved(INT frames, const BYTE* data, BOOL flush)
{
    if (!m_bReady)
        return 0;
    const INT quarter = m_nTransformSize / 4;
    // The buffer still holds the last block, possibly filtered, so a new block starts from zeros.
    // Input goes in the middle half, and the empty quarters on either side take what the filter
    // spreads before and after the block.
    if (m_nAccumulated == 0)
        for (INT c = 0; c < m_nInChannels; ++c)
            std::fill(m_ChannelInput[c].begin(), m_ChannelInput[c].end(), 0.0f);
    frames = std::max(0, std::min(frames, m_nBlockFrames - m_nAccumulated));
    if (data != nullptr)
        for (INT c = 0; c < m_nInChannels; ++c)
            ConvertInput(c, data, frames, m_ChannelInput[c].data() + quarter + m_nAccumulated + 1, -1);
    return ProcessBlock(frames, flush);
}

// Mixes several interleaved inputs into one block, channel c of input i at gain entry c + i x
// channels: with stereo inputs, input 1 uses entries 2 and 3. The return value means the same as
// for FeedInterleaved.
INT CAudioProcessor::FeedInputs(INT frames, const BYTE* const* inputs, INT count, BOOL flush)
{
    if (!m_bReady)
        return 0;
    const INT quarter = m_nTransformSize / 4;
    if (m_nAccumulated == 0)
        for (INT c = 0; c < m_nInChannels; ++c)
            std::fill(m_ChannelInput[c].begin(), m_ChannelInput[c].end(), 0.0f);
    frames = std::max(0, std::min(frames, m_nBlockFrames - m_nAccumulated));
    // Keeps the highest gain entry used below kGainEntries.
    count = std::clamp(count, 0, kGainEntries / m_nInChannels);
    for (INT i = 0; inputs != nullptr && i < count; ++i) {
        // A null input is silent and its gain entries stand still while the clock runs on. If its
        // ramp's end passes meanwhile, the gain jumps to the target after the first frame mixed
        // again.
        if (inputs[i] == nullptr)
            continue;
        for (INT c = 0; c < m_nInChannels; ++c) {
            const INT e = c + i * m_nInChannels;
            ConvertInput(c, inputs[i], frames, m_ChannelInput[c].data() + quarter + m_nAccumulated + 1, e);
        }
    }
    return ProcessBlock(frames, flush);
}

// Counts the new frames in and returns at once while the block is not full, unless a flush is
// asked for. A flush processes the frames gathered so far as a short block.
INT CAudioProcessor::ProcessBlock(INT frames, BOOL flush)
{
    frames = std::max(0, std::min(frames, m_nBlockFrames - m_nAccumulated));
    m_nAccumulated += frames;
    if (m_nAccumulated < m_nBlockFrames && !flush)
        return frames;
    m_nLastAccepted = frames;
    const INT m = m_nAccumulated;
    const INT half = m_nTransformSize / 2;
    for (INT c = 0; c < m_nInChannels; ++c) {
        float* in = m_ChannelInput[c].data();
        float* out = m_ChannelOutput[c].data();
        if (m_bFilterOn)
            FilterBlock(in);
        // The output buffer already holds the second half of the last block's transform; adding
        // this block's first half completes the overlap.
        for (INT i = 1; i <= half; ++i)
            out[i] += in[i];
    }
    const INT n = m_nOutRate == m_nInRate ? m : Resample(m);
    // Input sits a quarter of the transform into its buffer, which delays the output by half a
    // block. The first block skips that lead-in: with 1024 frames at equal rates the input starts
    // after 512 empty positions, and reading starts at frame 512.
    m_nReadPosition = m_nTotalIn == 0 ? n / 2 : 0;
    m_nTotalOut += n;
    m_nTotalIn += m;
    WriteOutput(n);
    for (INT c = 0; c < m_nInChannels; ++c) {
        float* in = m_ChannelInput[c].data();
        float* out = m_ChannelOutput[c].data();
        // Saves the second half for the next block's overlap. This must wait until WriteOutput has
        // run, as it overwrites the samples being written out.
        std::copy(in + half + 1, in + m_nTransformSize + 1, out + 1);
    }
    m_nOutputFrames = n;
    m_nAccumulated = 0;
    return m_nLastAccepted;
}

// Filters one transform in place, in the frequency domain. Without an impulse response the curves
// are plain real gains, so the packed real spectrum is enough. With one, the response is complex
// and has its own mirrored half, so the block goes through a full complex transform in m_Scratch.
void CAudioProcessor::FilterBlock(float* buffer)
{
    const INT n = m_nTransformSize;
    if (!m_bImpulseOn) {
        RealTransform(buffer, n, 1);
        // Position 1 is zero frequency alone, without a pair of its own in the curves, so it takes
        // the gain of the first bin above it. Position 2 is the bin at half the rate.
        buffer[1] *= m_Response[3];
        for (INT i = 2; i <= n; ++i)
            buffer[i] *= m_Response[i];
        RealTransform(buffer, n, -1);
        // Makes up for the factor that RealTransform leaves out of its inverse; without it each
        // block would come out n / 2 times too loud.
        const float scale = 2.0f / static_cast<float>(n);
        for (INT i = 1; i <= n; ++i)
            buffer[i] *= scale;
        return;
    }
    float* complex = m_Scratch.data();
    for (INT k = 0; k < n; ++k) {
        complex[2 * k + 1] = buffer[k + 1];
        complex[2 * k + 2] = 0.0f;
    }
    ComplexTransform(complex, n, 1);
    for (INT k = 0; k < n; ++k) {
        const float a = complex[2 * k + 1];
        const float b = complex[2 * k + 2];
        const float c = m_Response[2 * k + 1];
        const float d = m_Response[2 * k + 2];
        complex[2 * k + 1] = a * c - b * d;
        complex[2 * k + 2] = b * c + a * d;
    }
    ComplexTransform(complex, n, -1);
    const float scale = 1.0f / static_cast<float>(n);
    for (INT k = 0; k < n; ++k)
        buffer[k + 1] = complex[2 * k + 1] * scale;
}

// Linear interpolation at input position (total out + j) x in rate / out
// rate - total in, kept as a whole part and an exact remainder so that the
// phase is the same after an hour as after a second.
INT CAudioProcessor::Resample(INT frames)
{
    INT produced = 0;
    for (INT c = 0; c < m_nInChannels; ++c) {
        float* buffer = m_ChannelOutput[c].data();
        // Position 0 stands for the last sample of the block before, so interpolation runs across
        // the block boundary without a break.
        if (m_nTotalOut != 0)
            buffer[0] = m_LastSample[c];
        float* scratch = m_Scratch.data();
        const INT capacity = static_cast<INT>(m_Scratch.size()) - 1;
        INT j = 0;
        for (; j < capacity; ++j) {
            const std::int64_t numerator = (m_nTotalOut + j) * m_nInRate;
            const std::int64_t whole = numerator / m_nOutRate - m_nTotalIn;
            // Stops at the first output frame whose position lies beyond this block; the next
            // block begins with that frame. From 44100 to 22050, frame j lies at position 2j, so
            // 1024 input frames give 512.
            if (whole >= frames)
                break;
            const double fraction = static_cast<double>(numerator % m_nOutRate) / m_nOutRate;
            const float* at = buffer + whole;
            scratch[j] = static_cast<float>(at[0] * (1.0 - fraction) + at[1] * fraction);
        }
        // Taken before the copy below, which writes the resampled frames over the same buffer.
        m_LastSample[c] = buffer[frames];
        std::copy(scratch, scratch + j, buffer + 1);
        produced = j;
    }
    return produced;
}

// Walks the table from 1 to its length and round again. The cursor is kept between calls, so the
// next channel or block continues the noise instead of repeating it from the start.
void CAudioProcessor::AddNoise(float* samples, INT count, float amplitude)
{
    for (INT k = 0; k < count; ++k) {
        samples[k] += amplitude * m_NoiseTable[static_cast<std::size_t>(m_nNoiseCursor)];
        if (++m_nNoiseCursor > kNoiseTableLength)
            m_nNoiseCursor = 1;
    }
}

// Applies the master gain and writes interleaved PCM over the input channels; the change to the
// output channel count waits for ReadOutput. Samples beyond the limits are held there, not wrapped
// round, and mark their channel as clipped for this block.
void CAudioProcessor::WriteOutput(INT frames)
{
    const INT channels = m_nInChannels;
    const std::size_t needed = static_cast<std::size_t>(frames) * ProcessFrameBytes();
    if (m_OutputPcm.size() < needed)
        m_OutputPcm.resize(needed);
    for (INT c = 0; c < channels; ++c) {
        float* x = m_ChannelOutput[c].data() + 1;
        bool clipped = false;
        if (m_nOutBits == 16) {
            const float gain = m_fMasterGain * kScale16;
            for (INT k = 0; k < frames; ++k) {
                // A sample of 1.0 at master gain 1 gives 32000 and passes; 1.01 gives 32320, is
                // held at 32000 and counts as clipped.
                INT v = static_cast<INT>(std::lrint(gain * x[k]));
                if (v > kLimit16) {
                    v = kLimit16;
                    clipped = true;
                } else if (v < -kLimit16) {
                    v = -kLimit16;
                    clipped = true;
                }
                BYTE* p = m_OutputPcm.data() + (static_cast<std::size_t>(k) * channels + c) * 2;
                p[0] = static_cast<BYTE>(v & 0xFF);
                p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
            }
        } else {
            float gain = m_fMasterGain;
            std::vector<float> shaped;
            if (m_bNoiseOn && m_nNoiseLength > 0) {
                shaped.assign(x, x + frames);
                // The master gain goes in before the noise, which thus keeps its amplitude
                // whatever the master level. The work is done on a copy, leaving the channel
                // buffer without noise.
                for (float& s : shaped)
                    s *= m_fMasterGain;
                AddNoise(shaped.data(), frames, 0.015f);
                x = shaped.data();
                gain = 1.0f;
            }
            // Unsigned 8-bit samples are centred at 128, as the wave buffers
            // and every 8-bit file are.
            for (INT k = 0; k < frames; ++k) {
                INT v = static_cast<INT>(std::lrint(gain * 128.0f * x[k]));
                if (v > 127) {
                    v = 127;
                    clipped = true;
                } else if (v < -128) {
                    v = -128;
                    clipped = true;
                }
                m_OutputPcm[static_cast<std::size_t>(k) * channels + c] = static_cast<BYTE>(v + 128);
            }
        }
        m_bClipped[c] = clipped;
        // The latch gathers clipping over blocks until AnyClipped is asked, while m_bClipped
        // describes the latest block alone.
        m_bClipLatch = m_bClipLatch || clipped;
    }
}

INT CAudioProcessor::Read(INT maxFrames, BYTE* destination) { return ReadOutput(maxFrames, destination); }

// Copies up to maxFrames from the latest block and moves the read position on; 0 means that
// nothing is left. Where the channel counts differ, every output channel gets the mean of all
// input channels: stereo 1000 and 3000 becomes 2000, and mono is simply repeated.
INT CAudioProcessor::ReadOutput(INT maxFrames, BYTE* destination)
{
    if (!m_bReady || destination == nullptr)
        return 0;
    const INT count = std::max(0, std::min(maxFrames, m_nOutputFrames - m_nReadPosition));
    if (count == 0)
        return 0;
    const INT from = m_nReadPosition;
    if (m_nInChannels == m_nOutChannels) {
        std::memcpy(destination, m_OutputPcm.data() + static_cast<std::size_t>(from) * ProcessFrameBytes(),
                    static_cast<std::size_t>(count) * ProcessFrameBytes());
    } else {
        const INT in = m_nInChannels;
        const INT out = m_nOutChannels;
        for (INT k = 0; k < count; ++k) {
            const std::size_t frame = static_cast<std::size_t>(from + k) * in;
            if (m_nOutBits == 16) {
                INT sum = 0;
                for (INT c = 0; c < in; ++c) {
                    const BYTE* p = m_OutputPcm.data() + (frame + c) * 2;
                    sum += static_cast<SHORT>(p[0] | p[1] << 8);
                }
                const INT mean = sum / in;
                for (INT c = 0; c < out; ++c) {
                    BYTE* q = destination + (static_cast<std::size_t>(k) * out + c) * 2;
                    q[0] = static_cast<BYTE>(mean & 0xFF);
                    q[1] = static_cast<BYTE>((mean >> 8) & 0xFF);
                }
            } else {
                INT sum = 0;
                for (INT c = 0; c < in; ++c)
                    sum += m_OutputPcm[frame + c];
                for (INT c = 0; c < out; ++c)
                    destination[static_cast<std::size_t>(k) * out + c] = static_cast<BYTE>(sum / in);
            }
        }
    }
    m_nReadPosition += count;
    return count;
}

// Asking clears the latch, so each answer covers the time since the last question.
BOOL CAudioProcessor::AnyClipped()
{
    const bool clipped = m_bClipLatch;
    m_bClipLatch = false;
    return clipped ? TRUE : FALSE;
}

BOOL CAudioProcessor::ChannelClipped(INT channel)
{
    return channel >= 0 && channel < kMaxChannels && m_bClipped[channel] ? TRUE : FALSE;
}

// Reads everything the engine holds, in pieces of up to four blocks.
INT CAudioProcessor::DrainOutput(BYTE*& output)
{
    // The caller's pointer is moved past what was written, so that successive drains follow on
    // from each other. No size is passed: the buffer must have room for everything the engine
    // holds.
    INT total = 0;
    for (;;) {
        const INT read = ReadOutput(4 * m_nBlockFrames, output);
        if (read == 0)
            return total;
        output += static_cast<std::size_t>(read) * OutFrameBytes();
        total += read;
    }
}

// Alternates draining and feeding, since a block left unread would be overwritten by the next.
// Each turn feeds at most one block, whose output the following turn reads. Without flushAtEnd a
// last partial block stays in the engine for the next call.
INT CAudioProcessor::ProcessAll(INT frames, const BYTE* input, BYTE* output, BOOL flushAtEnd)
{
    if (!m_bReady || output == nullptr)
        return 0;
    INT total = 0;
    INT fed = 0;
    for (;;) {
        const INT read = DrainOutput(output);
        total += read;
        if (fed >= frames && flushAtEnd) {
            FeedInterleaved(0, input, TRUE);
            total += DrainOutput(output);
            break;
        }
        const INT accepted = fed < frames ? FeedInterleaved(frames - fed, input, FALSE) : 0;
        if (input != nullptr)
            input += static_cast<std::size_t>(accepted) * InFrameBytes();
        fed += accepted;
        // Nothing read and nothing taken means that no later turn could do more.
        if (read == 0 && accepted == 0)
            break;
    }
    return total;
}

// Like ProcessAll, but for mixed inputs and never flushing, so frames short of a full block wait
// for the next call.
INT CAudioProcessor::ProcessAllInputs(INT frames, INT count, const BYTE* const* inputs, BYTE* output)
{
    if (!m_bReady || output == nullptr)
        return 0;
    count = std::clamp(count, 0, kGainEntries);
    // The pointers are advanced as input is used up, so a copy is worked on and the caller's array
    // stays as it was.
    std::vector<const BYTE*> pointers(static_cast<std::size_t>(count), nullptr);
    if (inputs != nullptr)
        std::copy(inputs, inputs + count, pointers.begin());
    INT total = 0;
    INT fed = 0;
    for (;;) {
        const INT read = DrainOutput(output);
        total += read;
        const INT accepted = fed < frames ? FeedInputs(frames - fed, pointers.data(), count, FALSE) : 0;
        for (const BYTE*& pointer : pointers)
            if (pointer != nullptr)
                pointer += static_cast<std::size_t>(accepted) * InFrameBytes();
        fed += accepted;
        if (read == 0 && accepted == 0)
            break;
    }
    return total;
}

INT CAudioProcessor::ProcessStream(INT frames, const BYTE* input, BYTE* output)
{
    if (!m_bReady || output == nullptr)
        return 0;
    INT total = 0;
    while (frames > 0) {
        const INT piece = std::min(frames, m_nBlockFrames);
        // A last piece shorter than a block is flushed: 2500 frames with blocks of 1024 go in as
        // 1024, 1024 and 452, the last of them processed at once.
        const INT accepted = FeedInterleaved(piece, input, frames < m_nBlockFrames ? TRUE : FALSE);
        if (accepted <= 0)
            break;
        if (input != nullptr)
            input += static_cast<std::size_t>(accepted) * InFrameBytes();
        frames -= accepted;
        total += DrainOutput(output);
    }
    return total;
}

// Ramps an entry from its present gain to the target and cancels a ramp waiting to start. Lengths
// are in frames at the input rate: half a second at 48000 from 1 to 0 takes 24000 steps of
// -1/24000. A ramp shorter than one frame sets the gain directly.
void CAudioProcessor::SetGain(INT entry, float target, float rampSeconds)
{
    if (entry < 0 || entry >= kGainEntries)
        return;
    m_PendingStart[entry] = -1;
    m_TargetGain[entry] = target;
    m_RampEnd[entry] = InputClock() + static_cast<std::int64_t>(rampSeconds * static_cast<float>(m_nInRate));
    if (rampSeconds > 0.0f && m_RampEnd[entry] > InputClock()) {
        m_GainStep[entry] = (target - m_Gain[entry]) / (rampSeconds * static_cast<float>(m_nInRate));
    } else {
        m_Gain[entry] = target;
        m_GainStep[entry] = 0.0f;
    }
}

// Holds one waiting ramp for each entry, a later call replacing an earlier one. A ramp already
// running goes on until then, and ConvertInput works out the new step from the gain reached at
// that moment.
void CAudioProcessor::SetGainLater(INT entry, float target, float rampSeconds, std::int64_t delayFrames)
{
    if (entry < 0 || entry >= kGainEntries)
        return;
    if (delayFrames <= 0) {
        SetGain(entry, target, rampSeconds);
        return;
    }
    m_PendingStart[entry] = InputClock() + delayFrames;
    m_PendingTarget[entry] = target;
    m_PendingLength[entry] =
        std::max<std::int64_t>(0,
                               static_cast<std::int64_t>(std::llround(static_cast<double>(rampSeconds) * m_nInRate)));
}

// A null array puts every entry back to 1 at once and returns 0. Otherwise the array must hold a
// value for each channel of each input, in the order FeedInputs uses.
INT CAudioProcessor::SetGains(INT count, const float* gains, float rampSeconds)
{
    if (gains == nullptr) {
        for (INT e = 0; e < kGainEntries; ++e) {
            m_Gain[e] = 1.0f;
            m_TargetGain[e] = 1.0f;
            m_GainStep[e] = 0.0f;
            m_RampEnd[e] = 0;
            m_PendingStart[e] = -1;
        }
        return 0;
    }
    count = std::clamp(count, 0, kMaxInputs);
    for (INT i = 0; i < count; ++i)
        for (INT c = 0; c < m_nInChannels; ++c) {
            const INT e = c + i * m_nInChannels;
            SetGain(e, gains[e], rampSeconds);
        }
    return count;
}

void CAudioProcessor::SetMasterLevel(INT percent) { SetMasterLevel(static_cast<float>(percent)); }

void CAudioProcessor::SetMasterLevel(float percent) { m_fMasterGain = percent * 0.01f; }

void CAudioProcessor::SetMasterGainDb(float decibels)
{
    // Ten decibels multiply the samples by 10 here, and 3 decibels by about 2. GetMasterGainDb
    // uses the same scale and rounds to the nearest 0.01.
    m_fMasterGain = static_cast<float>(std::pow(10.0, decibels * 0.1));
}

void CAudioProcessor::GetMasterGainDb(float* decibels)
{
    if (decibels == nullptr)
        return;
    const double value = 10.0 * std::log10(static_cast<double>(m_fMasterGain));
    *decibels = static_cast<float>(0.01 * std::floor((value + 0.005) / 0.01));
}

// Maps a position in the packed spectrum to its frequency. At 48000 with 2048 points, positions 3
// and 4 are the two parts of the bin at 23.4375 Hz, and position 2 is half the rate, 24000 Hz.
float CAudioProcessor::BinFrequency(INT position) const
{
    if (position == 2)
        return static_cast<float>(m_nInRate) / 2.0f;
    return static_cast<float>((position - 1) / 2) * static_cast<float>(m_nInRate)
           / static_cast<float>(m_nTransformSize);
}

// Rebuilds the response between two positions from the curves, so a setter needs to pass only the
// range it changed. With an impulse response on, the response covers the whole complex spectrum;
// otherwise it holds gains for the packed real one.
void CAudioProcessor::Combine(INT from, INT to)
{
    const INT n = m_nTransformSize;
    if (!m_bImpulseOn) {
        from = std::max(from, 1);
        to = std::min(to, n);
        for (INT i = from; i <= to; ++i)
            m_Response[i] = m_PassBand[i] * m_BandCurve[i];
        return;
    }
    // Forced odd so that real and imaginary parts stay together, and at least 3 because zero
    // frequency is set separately below.
    INT i = std::max(from | 1, 3);
    for (; i < to && i < n; i += 2) {
        m_Response[i] = m_PassBand[i] * m_ImpulseSpectrum[i] * m_BandCurve[i];
        m_Response[i + 1] = m_PassBand[i + 1] * m_ImpulseSpectrum[i + 1] * m_BandCurve[i + 1];
        // The mirrored negative frequency: with n = 16, the bin at 3, 4 pairs with the one at 31,
        // 32. Both take the same curve gains but each its own value of the impulse spectrum.
        const INT j = 2 * n + 2 - i;
        m_Response[j] = m_PassBand[i] * m_ImpulseSpectrum[j] * m_BandCurve[i];
        m_Response[j + 1] = m_PassBand[i + 1] * m_ImpulseSpectrum[j + 1] * m_BandCurve[i + 1];
    }
    m_Response[n + 1] = 0.0f;
    m_Response[n + 2] = 0.0f;
    const float first = m_PassBand[3] * m_BandCurve[3];
    m_Response[1] = m_ImpulseSpectrum[1] * first;
    m_Response[2] = m_ImpulseSpectrum[2] * first;
}

// The pass band's ramp over positions start .. end - 1, in pairs: a raised
// cosine rising from 0 (high-pass) or falling to 0 (low-pass).
void CAudioProcessor::RaisedCosine(INT start, INT end, bool rising)
{
    // Held to at least 1 to avoid dividing by zero. Rising from 5 to 12 the span is 6, and
    // positions 5, 7, 9 and 11 get 0, 0.25, 0.75 and 1.
    const float span = static_cast<float>(std::max(end - start - 1, 1));
    for (INT i = start; i < end; i += 2) {
        const INT g = rising ? i - start : end - i;
        const float v = static_cast<float>(0.5 - 0.5 * std::cos(kPi * g / span));
        m_PassBand[i] = v;
        m_PassBand[i + 1] = v;
    }
}

void CAudioProcessor::SetHighPass(INT hertz) { SetHighPass(static_cast<float>(hertz)); }

// The ramp runs from five sixths to seven sixths of the cutoff. A frequency f lies at position 1 +
// 2 f n / rate: 600 Hz at 48000 with 2048 points gives a start of 43 and an end of 60.
void CAudioProcessor::SetHighPass(float hertz)
{
    if (!m_bReady)
        return;
    const INT n = m_nTransformSize;
    const float rate = static_cast<float>(m_nInRate);
    INT start = 1 + static_cast<INT>(2.0f * (hertz - hertz * 0.16666667f) * static_cast<float>(n) / rate);
    INT end = 1 + static_cast<INT>(2.0f * 1.1666666f * hertz * static_cast<float>(n) / rate);
    start = std::clamp(start, 1, n);
    // Leaves the ramp at least one bin wide, even for a cutoff near zero.
    end = std::clamp(std::max(end, start + 2), 1, n);
    start = std::min(start, end - 2);
    m_bFilterOn = true;
    for (INT i = 2; i < start; ++i)
        m_PassBand[i] = 0.0f;
    RaisedCosine(start, end, true);
    // When the cutoff moves down, positions that the old ramp held below 1 are opened again.
    for (INT i = end; i < m_nHighPassEnd && i <= n; ++i)
        m_PassBand[i] = 1.0f;
    Combine(2, std::max(end, m_nHighPassEnd));
    m_nHighPassStart = start;
    m_nHighPassEnd = end;
    m_fHighPassHz = hertz;
}

void CAudioProcessor::SetLowPass(INT hertz) { SetLowPass(static_cast<float>(hertz)); }

// Here the ramp falls from eleven twelfths to thirteen twelfths of the cutoff. For 12000 Hz at
// 48000 with 2048 points it runs from position 939 to 1112.
void CAudioProcessor::SetLowPass(float hertz)
{
    if (!m_bReady)
        return;
    const INT n = m_nTransformSize;
    const float rate = static_cast<float>(m_nInRate);
    const INT start = std::clamp(
        1 + static_cast<INT>(2.0f * (hertz - hertz * 0.083333336f) * static_cast<float>(n) / rate), 0, n);
    const INT end = std::clamp(3 + static_cast<INT>(2.0f * 1.0833334f * hertz * static_cast<float>(n) / rate), 0, n);
    m_bFilterOn = true;
    // When the cutoff moves up, the positions between the old start and the new one are opened
    // again.
    for (INT i = std::max(m_nLowPassStart, 1); i < start; ++i)
        m_PassBand[i] = 1.0f;
    RaisedCosine(start, end, false);
    for (INT i = std::max(end, 1); i <= n; ++i)
        m_PassBand[i] = 0.0f;
    if (start < n)
        m_PassBand[2] = 0.0f;
    Combine(std::min(start, m_nLowPassStart), n);
    m_nLowPassStart = start;
    m_nLowPassEnd = end;
    m_fLowPassHz = hertz;
}

void CAudioProcessor::GetCutoffs(float* highPass, float* lowPass)
{
    if (highPass != nullptr)
        *highPass = m_fHighPassHz;
    if (lowPass != nullptr)
        *lowPass = m_fLowPassHz;
}

void CAudioProcessor::SetBandLevel(INT lowHz, INT highHz, INT percent)
{
    SetBandLevel(static_cast<float>(lowHz), static_cast<float>(highHz), static_cast<float>(percent));
}

// Sets the level of the bins strictly between the two frequencies, replacing what the band curve
// held there; 100 percent is a gain of 1. Moving an equaliser band afterwards writes the spline
// over these levels.
void CAudioProcessor::SetBandLevel(float lowHz, float highHz, float percent)
{
    if (!m_bReady)
        return;
    m_bFilterOn = true;
    INT first = 0;
    INT last = 0;
    for (INT i = 1; i <= m_nBlockFrames + 1; i += 2) {
        const float f = BinFrequency(i);
        if (f > lowHz && f < highHz) {
            m_BandCurve[i] = percent * 0.01f;
            m_BandCurve[i + 1] = percent * 0.01f;
            first = first == 0 ? i : first;
            last = i + 1;
        }
    }
    // First stays 0 when the band is too narrow to contain a bin, and then there is nothing to
    // combine.
    if (first != 0)
        Combine(first, last);
}

void CAudioProcessor::ResetFilters()
{
    if (!m_bReady)
        return;
    for (INT i = 1; i <= m_nBlockFrames + 1; ++i)
        m_Response[i] = 1.0f;
    m_bFilterOn = false;
    m_fHighPassHz = 0.0f;
    m_fLowPassHz = static_cast<float>(m_nOutRate) * 0.5f;
}

// Takes strictly rising frequencies above 0 and below the top, and adds a knot at either end. All
// band gains go back to 1, but the sound does not change until SetBandGain rebuilds the curve.
BOOL CAudioProcessor::SetBandFrequencies(INT count, const float* hertz)
{
    if (count < 0 || count > kMaxBands || (count > 0 && hertz == nullptr))
        return FALSE;
    // Written as a negated comparison so that a NaN is refused as well.
    for (INT i = 1; i < count; ++i)
        if (!(hertz[i] > hertz[i - 1]))
            return FALSE;
    if (count > 0 && (hertz[0] <= 0.0f || hertz[count - 1] >= kEqualiserTopHz))
        return FALSE;
    m_nBandPoints = count + 2;
    m_BandHz[0] = 0.0f;
    for (INT i = 0; i < count; ++i)
        m_BandHz[i + 1] = hertz[i];
    m_BandHz[count + 1] = kEqualiserTopHz;
    for (INT i = 0; i < m_nBandPoints; ++i) {
        m_BandGain[i] = 1.0f;
        m_BandCurvature[i] = 0.0f;
    }
    m_BandGain[count + 1] = 0.0f;
    // Equal ends can never pass for a valid bracket, so the next SplineAt searches the new knots
    // afresh.
    m_nSplineLow = 0;
    m_nSplineHigh = 0;
    return TRUE;
}

// Returns FALSE when no bands are set, with a count of 0. The array must have room for the count
// given here, which leaves out the two added end knots.
BOOL CAudioProcessor::GetBandFrequencies(INT* count, float* hertz)
{
    if (count != nullptr)
        *count = m_nBandPoints > 2 ? m_nBandPoints - 2 : 0;
    if (m_nBandPoints <= 2)
        return FALSE;
    for (INT i = 0; hertz != nullptr && i < m_nBandPoints - 2; ++i)
        hertz[i] = m_BandHz[i + 1];
    return TRUE;
}

// The spline at `x`; the bracket found by bisection is kept for the next
// call, as the curve is evaluated at rising frequencies.
float CAudioProcessor::SplineAt(float x)
{
    const INT n = m_nBandPoints;
    INT low = m_nSplineLow;
    INT high = m_nSplineHigh;
    if (!(high == low + 1 && high < n && m_BandHz[low] <= x && x <= m_BandHz[high])) {
        low = 0;
        high = n - 1;
        while (high - low > 1) {
            const INT middle = (high + low) / 2;
            if (m_BandHz[middle] > x)
                high = middle;
            else
                low = middle;
        }
        m_nSplineLow = low;
        m_nSplineHigh = high;
    }
    // Within the bracket, a and b are the linear weights of the two knots and the cubic terms bend
    // the line by their curvatures. At a knot these terms vanish, so the curve passes through each
    // band's gain exactly.
    const float h = m_BandHz[high] - m_BandHz[low];
    if (h <= 0.0f)
        return m_BandGain[low];
    const float a = (m_BandHz[high] - x) / h;
    const float b = (x - m_BandHz[low]) / h;
    return a * m_BandGain[low] + b * m_BandGain[high]
           + ((a * a * a - a) * m_BandCurvature[low] + (b * b * b - b) * m_BandCurvature[high]) * (h * h) / 6.0f;
}

void CAudioProcessor::RebuildBandCurve()
{
    // End slopes of 0 make the curve level off at both ends.
    SplineCurvature(m_BandHz, m_BandGain, m_nBandPoints, 0.0f, 0.0f, m_BandCurvature);
    m_BandCurve[2] = std::max(0.0f, SplineAt(BinFrequency(2)));
    for (INT i = 3; i <= m_nBlockFrames + 1; i += 2) {
        // The spline can dip below zero between a low band and a high one, and a negative gain
        // would turn the phase over, so it is held at 0.
        const float v = std::max(0.0f, SplineAt(BinFrequency(i)));
        m_BandCurve[i] = v;
        m_BandCurve[i + 1] = v;
    }
    m_bFilterOn = true;
    Combine(3, m_nTransformSize);
}

BOOL CAudioProcessor::SetBandGain(INT band, float decibels)
{
    const INT bands = m_nBandPoints - 2;
    if (!m_bReady || band < 0 || band >= bands)
        return FALSE;
    const float gain = static_cast<float>(std::pow(10.0, decibels * 0.1));
    m_BandGain[band + 1] = gain;
    // The outer bands also set the end knots, so the curve does not slope away to an old gain
    // beyond them.
    if (band == 0)
        m_BandGain[0] = gain;
    if (band == bands - 1)
        m_BandGain[bands + 1] = gain;
    RebuildBandCurve();
    return TRUE;
}

BOOL CAudioProcessor::GetBandGain(INT band, float* decibels)
{
    if (band < 0 || band >= m_nBandPoints - 2 || decibels == nullptr)
        return FALSE;
    const double value = 10.0 * std::log10(static_cast<double>(m_BandGain[band + 1]));
    *decibels = static_cast<float>(0.1 * std::floor((value + 0.05) / 0.1));
    return TRUE;
}

// Convolves the sound with the given samples in place of plain gains; null switches this off. The
// second parameter is unused. Samples are read from index 1 to count, so the array must hold count
// + 1 values.
BOOL CAudioProcessor::SetImpulseResponse(INT count, INT, const SHORT* samples)
{
    if (!m_bReady)
        return FALSE;
    const INT n = m_nTransformSize;
    if (samples == nullptr) {
        m_bImpulseOn = false;
        // The response still holds complex values over the whole spectrum and must be turned back
        // into plain gains for FilterBlock's real path.
        Combine(1, n);
        return TRUE;
    }
    if (count < 0 || count > n)
        return FALSE;
    m_bFilterOn = true;
    m_bImpulseOn = true;
    std::fill(m_ImpulseSpectrum.begin(), m_ImpulseSpectrum.end(), 0.0f);
    // Each sample becomes the real part of one complex point; the fill above has already zeroed
    // the imaginary parts.
    for (INT k = 0; k < count; ++k)
        m_ImpulseSpectrum[static_cast<std::size_t>(2 * k + 1)] = static_cast<float>(samples[k + 1]) / 32768.0f;
    ComplexTransform(m_ImpulseSpectrum.data(), n, 1);
    Combine(1, n);
    return TRUE;
}

void CAudioProcessor::SetNoise(BOOL on)
{
    m_bNoiseOn = on != FALSE;
    // The table is built once, on first use, and kept when noise is switched off and on again.
    // WriteOutput adds it to 8-bit output only.
    if (!m_bNoiseOn || m_nNoiseLength > 0)
        return;
    m_NoiseTable.assign(static_cast<std::size_t>(kNoiseTableLength) + 4, 0.0f);
    const auto random = [this] { return static_cast<float>(m_NoiseRandom() % 32768) / 32767.0f - 0.5f; };
    // Fills bins 415 to 510 of the 1024-point spectrum, leaving the rest at zero, so the noise
    // lies near the top of the band: with output at 44100 it begins at about 17900 Hz. The bins
    // from 479 up are twice as strong.
    for (INT i = 832; i <= 958; i += 2)
        m_NoiseTable[static_cast<std::size_t>(i)] = random() * 0.05f;
    for (INT i = 960; i <= 1022; i += 2)
        m_NoiseTable[static_cast<std::size_t>(i)] = random() * 0.1f;
    RealTransform(m_NoiseTable.data(), kNoiseTableLength, -1);
    m_nNoiseLength = kNoiseTableLength;
}
