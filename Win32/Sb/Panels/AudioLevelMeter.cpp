/*
 * Collects sample peaks and draws them as two rows of segments, and holds the audio panel's small
 * conversions between slider and volume, row and record. AddSample raises the peaks until Draw
 * shows and clears them, so one picture covers the frames since the last.
 */
#include "Win32/Sb/Panels/AudioLevelMeter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kRebuildReposts = 5;
int g_rebuildCount = 0;

void Segment(HDC dc, int left, int top, int bottom, COLORREF colour)
{
    const RECT rect{left, top, left + 2, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

BOOL AudioLevelMeter::AddSample(int16_t left, int16_t right)
{
    // Widened to int first: -32768 has no positive counterpart in 16 bits.
    m_nPeakLeft = std::max(m_nPeakLeft, std::abs(static_cast<int>(left)));
    m_nPeakRight = std::max(m_nPeakRight, std::abs(static_cast<int>(right)));
    return m_nCalls++ % 6 == 0;
}

// Whole segments only: a peak of 818 lights none, 819 one, and 32767 / 819 = 40 is held at 32.
int AudioLevelMeter::Level(int peak) { return std::clamp(peak / kPeakPerSegment, 0, kSegments); }

void AudioLevelMeter::Draw(HDC dc)
{
    const int levels[2] = {Level(m_nPeakLeft), Level(m_nPeakRight)};
    const int tops[2] = {3, 19};
    const int bottoms[2] = {12, 28};
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kSegments; ++i)
            Segment(dc, 3 + 3 * i, tops[side], bottoms[side],
                    i < levels[side] ? (i <= kLastCyan ? kCyan : kRed) : kUnlit);
    m_nPeakLeft = m_nPeakRight = 0;
}

INT VolumeFromSlider(INT position)
{
    if (position >= 128)
        return 1024;
    return position < 0 ? 0 : position * 8;
}

INT SliderFromVolume(INT volume) { return std::clamp(volume, 0, 1024) * 128 / 1024; }

INT RecordOfRow(INT row, BOOL ownSoundShown) { return row < 0 ? -1 : row + (ownSoundShown ? 0 : 1); }

BOOL IsFixedRow(INT row, BOOL ownSoundShown, BOOL overlaySound)
{
    if (row == 0)
        return ownSoundShown || overlaySound;
    return row == 1 && ownSoundShown && overlaySound;
}

BOOL DeferredRebuildIsDue()
{
    if (g_rebuildCount < kRebuildReposts) {
        ++g_rebuildCount;
        return FALSE;
    }
    g_rebuildCount = 0;
    return TRUE;
}
