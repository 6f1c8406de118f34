#pragma once
// AudioLevelMeter: the audio panel's two-row level meter. The player sends
// one sample frame every 1,536 bytes of each block it fills; the meter keeps
// the peak of each side and draws on the second sample and then on every
// sixth: 32 segments a side, a segment lit when the peak / 819 passes it,
// cyan up to segment 24 and red beyond. Drawing resets the peaks.

#include "Platform/Win/Base/WinTypes.h"
#include "Platform/Win/Gdi/Gdi.h"
#include "Platform/Win/User/User.h"

class AudioLevelMeter {
public:
    static constexpr int kSegments = 32;
    static constexpr int kPeakPerSegment = 819;
    static constexpr int kLastCyan = 24;
    static constexpr COLORREF kCyan = RGB(0, 255, 255);
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kUnlit = RGB(82, 85, 93);

    // Takes one frame; TRUE when the meter is to be drawn now.
    BOOL AddSample(int16_t left, int16_t right);
    // Lit segments of a side for a peak.
    static int Level(int peak);
    // Draws both rows into `dc` (the meter control's client) and resets
    // the peaks.
    void Draw(HDC dc);

    int GetPeakLeft() const { return m_nPeakLeft; }
    int GetPeakRight() const { return m_nPeakRight; }

private:
    int m_nPeakLeft = 0;
    int m_nPeakRight = 0;
    int m_nCalls = 5;
};

// The volume slider (0..128) and the clip volume (0..1024).
INT VolumeFromSlider(INT position);
INT SliderFromVolume(INT volume);

// Rows and records: without the scene's own sound shown, row r is record
// r + 1. The own-sound row and the overlay row are fixed.
INT RecordOfRow(INT row, BOOL ownSoundShown);
BOOL IsFixedRow(INT row, BOOL ownSoundShown, BOOL overlaySound);

// The deferred player rebuild after the preview rebuilt its players: the
// first five messages are posted again (time for the preview to settle),
// the sixth rebuilds. One count for the program.
BOOL DeferredRebuildIsDue();
