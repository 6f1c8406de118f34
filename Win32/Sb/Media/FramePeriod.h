#pragma once
// FramePeriod: the length of one output frame as an exact fraction of a
// second, and the share of sound each frame carries.
//
// A frame's sound is not its length rounded on its own. At 29.97 frames a
// second a frame holds 1601.6 samples of 48 kHz sound; a block of 1602
// every frame runs 0.4 of a sample a frame ahead of the pictures, a block
// of 1601 falls 0.6 behind, more than a second an hour either way. Frame n
// carries instead the samples from the rounded exact count before it to
// the rounded exact count after it: after any number of frames the sound
// is their exact length to the nearest sample, and the fraction one frame
// leaves is carried into the next (at 48 kHz and 29.97 frames a second
// 1602, 1601, 1602, 1601, 1602, then again; the DV pattern of 1600 and
// 1602 keeps the same count every five frames).
//
// NTSC's frame (1001/30000 s) has no whole count of microseconds; the
// writers that store it exactly say so with its fraction, the others give
// their frame time in microseconds.

#include "Platform/Win/Base/WinTypes.h"

struct FramePeriod {
    // One frame lasts units / perSecond seconds; no units: no period.
    LONGLONG units = 0;
    LONGLONG perSecond = 1000000;

    static FramePeriod Microseconds(DWORD microseconds) { return FramePeriod{microseconds, 1000000}; }
    // The period a frame time in whole microseconds stands for: within a
    // microsecond of an NTSC rate's frame (1001/24000, 1001/30000 or
    // 1001/60000 s) that exact fraction, else the microseconds themselves.
    // Settings and templates keep 29.97 frames a second as 33,367 or 33,366
    // microseconds; counted as such, a production's clock drifts from the
    // file's by 12 ms every 20 minutes.
    static FramePeriod OfMicroseconds(DWORD microseconds);
    // The same for a frame time in 100 ns units, as a media type's average
    // time per frame has it: within a unit of an NTSC rate's frame that
    // exact fraction (333,667 units is 1001/30000 s), else the units.
    static FramePeriod OfUnits(LONGLONG units);

    // The start of frame `index` in 100 ns units: index x period rounded
    // once to the nearest unit (halves upward), never a rounded period
    // added up.
    LONGLONG UnitsAt(LONGLONG index) const;
    // The middle of frame `index` in 100 ns units, from half periods
    // counted exactly and rounded once.
    LONGLONG MiddleAt(LONGLONG index) const;
    // The first frame whose middle lies past `units` (100 ns): a frame
    // belongs to the stretch of time that holds its middle, so this is the
    // first frame of whatever begins at `units`; 0 before the first
    // middle, and without a period.
    LONGLONG FirstFrameAfter(LONGLONG units) const;
    // Frames a second, as exact as a double holds it; 0 without a period.
    double Rate() const { return IsSet() ? static_cast<double>(perSecond) / static_cast<double>(units) : 0.0; }

    bool IsSet() const { return units > 0 && perSecond > 0; }
    // Sample frames at `rate` in the first `frames` frames, rounded to the
    // nearest (a half upward); 0 for no frames or no period.
    LONGLONG SamplesBefore(DWORD rate, LONGLONG frames) const;
    // The sample frames frame `index` (from 0) carries.
    DWORD SamplesOf(DWORD rate, LONGLONG index) const;
    // The most sample frames any one frame carries.
    DWORD MostSamples(DWORD rate) const;
};
