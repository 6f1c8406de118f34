#pragma once
// The geometry of the transition overlap control, apart from its window:
// two scene bars on a client rectangle (the first on the upper half,
// left-aligned; the second on the lower half, right-aligned), their
// horizontal overlap R3, and the overlap as a value in steps. A range more
// than three times as long as the other is drawn compressed: the working
// ranges become 300 and 100 steps and the factor (100 / the short range's
// given width) converts working steps to given ones.
//
// Bad input: a range of width 0 (or less) counts as 1 for the pixel scale;
// pixel widths are never negative; a factor is only taken from a positive
// width. Rectangles are Win32 rectangles (right and bottom exclusive).

#include "Platform/Win/Win32.h"

class KLTransitionGeometry {
public:
    static constexpr int kRatioLimit = 3;
    static constexpr int kNoLimit = 10000;

    // Stores the ranges, compresses them and lays the bars out on `client`
    // with the current value.
    void SetRanges(const RECT& client, int a, int b, int c, int d);
    // Takes `steps` (v x scale) when trunc(steps) is at most the smaller
    // given width and is finite and not negative, and applies it; false
    // when it was ignored.
    bool SetValueSteps(const RECT& client, double steps);
    // Moves the bars so that they overlap by the value's pixels, when both
    // may move; R3 follows the bars in every case.
    void ApplyValue(const RECT& client);

    // Pixels per working step: W / (width 1 + width 2), each at least 1.
    double PixelsPerStep(const RECT& client) const;
    // The signed step a drag of `dx` (drag start - x) of bar 1 or 2 takes,
    // at half speed when the bars close up, within the limits.
    int ClampedStep(const RECT& client, int dx, int bar) const;
    // One drag step: the bars move by `step` of bar `bar`, R3 follows.
    void MoveBars(int step, int bar);
    // The value read back from the bars' overlap.
    void ReadValue(const RECT& client);
    // At the end of a drag with value 0: the bars abut and R3 is empty.
    void CloseGapAtZero();
    // R3 from the bars: (R2.left, R1.top, R1.right, R1.bottom) when they
    // overlap, else empty.
    void RecomputeOverlap();

    // Whether bar 1 may move left by `s` and bar 2 right by `s`.
    bool FirstMayMove(const RECT& client, int s) const;
    bool SecondMayMove(const RECT& client, int s) const;

    RECT m_rcFirst{};
    RECT m_rcSecond{};
    RECT m_rcOverlap{};
    double m_dValue = 0.0;
    int m_nRange1Start = 0;
    int m_nRange1End = 100;
    int m_nRange2Start = 0;
    int m_nRange2End = 100;
    BOOL m_bSecondLong = FALSE;
    BOOL m_bFirstLong = FALSE;
    int m_nWidth1 = 100;
    int m_nWidth2 = 100;
    float m_fFactor = 1.0f;

    int WorkingWidth1() const { return m_nRange1End - m_nRange1Start; }
    int WorkingWidth2() const { return m_nRange2End - m_nRange2Start; }
};
