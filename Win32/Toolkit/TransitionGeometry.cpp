/*
 * Lays out two bars across a client rectangle and keeps their overlap in pixels in step with a
 * value. SetRanges fixes widths and scale and ends in ApplyValue, as SetValueSteps does; that path
 * turns the value into pixels. A drag runs the other way: ClampedStep limits the mouse distance,
 * MoveBars shifts both bars by the result, and ReadValue turns the overlap back into a value. The
 * bars shift by equal amounts in opposite directions.
 */
#include "Win32/Toolkit/TransitionGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

int Width(const RECT& r)
{
    return r.right - r.left;
}

void Offset(RECT& r, int dx)
{
    r.left += dx;
    r.right += dx;
}

// trunc(a + 0.5) for a pixel count that is never negative.
int RoundPixels(double a)
{
    // The cap keeps the cast inside int, and a NaN fails the comparison and gives 0.
    return a > 0.0 ? static_cast<int>(std::min(a + 0.5, 1e9)) : 0;
}

// Half away from zero.
int RoundStep(double s)
{
    return static_cast<int>(s > 0.0 ? s + 0.5 : s - 0.5);
}

// A working width counted for the pixel scale.
double ScaleWidth(int width)
{
    return width > 0 ? width : 1.0;
}

} // namespace

double KLTransitionGeometry::PixelsPerStep(const RECT& client) const
{
    // Both terms are at least 1, so the divisor is never 0. A client 400 wide with working widths
    // 300 and 100 gives 1 pixel per step.
    return Width(client) / (ScaleWidth(WorkingWidth1()) + ScaleWidth(WorkingWidth2()));
}

void KLTransitionGeometry::SetRanges(const RECT& client, int a, int b, int c, int d)
{
    m_bFirstLong = m_bSecondLong = FALSE;
    m_nRange1Start = a;
    m_nRange1End = b;
    m_nRange2Start = c;
    m_nRange2End = d;
    // Widths of ranges given inverted or past the int's reach stay in it.
    const auto given = [](int from, int to) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(to) - from, -0x7FFFFFFF, 0x7FFFFFFF));
    };
    m_nWidth1 = given(a, b);
    m_nWidth2 = given(c, d);
    m_fFactor = 1.0f;
    // In long long, because three times a large width would overflow int. The tests are strict:
    // 300 against 100 stays as given, 301 against 100 is compressed.
    const long long w1 = m_nWidth1, w2 = m_nWidth2;
    m_bFirstLong = kRatioLimit * w2 < w1;
    m_bSecondLong = kRatioLimit * w1 < w2;
    if (m_bFirstLong || m_bSecondLong) {
        const int shortWidth = m_bFirstLong ? m_nWidth2 : m_nWidth1;
        m_nRange1Start = m_nRange2Start = 0;
        m_nRange1End = m_bFirstLong ? 300 : 100;
        m_nRange2End = m_bFirstLong ? 100 : 300;
        // A short range of 50 gives the factor 2, so 25 given steps become 50 of the 100 working
        // ones.
        if (shortWidth > 0)
            m_fFactor = 100.0f / static_cast<float>(shortWidth);
    }

    const int line = client.bottom - (client.bottom - client.top) / 2;
    m_rcFirst = {client.left, client.top, client.right, line};
    m_rcSecond = {client.left, line, client.right, client.bottom};
    const double p = PixelsPerStep(client);
    m_rcFirst.right = m_rcFirst.left + std::max(0, static_cast<int>(WorkingWidth1() * p));
    m_rcSecond.left = m_rcSecond.right - std::max(0, static_cast<int>(WorkingWidth2() * p));
    m_rcFirst.bottom += 5;
    m_rcSecond.top -= 6;
    ApplyValue(client);
}

bool KLTransitionGeometry::SetValueSteps(const RECT& client, double steps)
{
    // The fraction is cut before comparing, so 100.9 passes for a width of 100. A refused value
    // leaves the old one and the bars untouched.
    if (!std::isfinite(steps) || steps < 0.0 || std::trunc(steps) > std::min(m_nWidth1, m_nWidth2))
        return false;
    m_dValue = steps;
    ApplyValue(client);
    return true;
}

void KLTransitionGeometry::ApplyValue(const RECT& client)
{
    const int target = RoundPixels(PixelsPerStep(client) * m_dValue * m_fFactor);
    const int overlap = std::max(0, static_cast<int>(m_rcFirst.right - m_rcSecond.left));
    // Positive moves the bars apart, negative together. With no overlap and a target of 50 the
    // shift is -25: each bar moves 25 pixels inward. Halving an odd difference drops a pixel.
    const int shift = (overlap - target) / 2;
    if (shift != 0 && FirstMayMove(client, shift) && SecondMayMove(client, shift)) {
        Offset(m_rcFirst, -shift);
        Offset(m_rcSecond, shift);
        // Going from an overlap of 51 to 0 shifts by 25 and leaves one pixel, which CloseGapAtZero
        // removes.
        if (m_dValue == 0.0) {
            CloseGapAtZero();
            return;
        }
    }
    // Also when the bars stay: the overlap always shows where they overlap.
    RecomputeOverlap();
}

bool KLTransitionGeometry::FirstMayMove(const RECT& client, int s) const
{
    const int mid = client.left + Width(client) / 2;
    return m_rcFirst.left - s >= client.left && m_rcFirst.right - s <= mid + Width(m_rcFirst) / 2 &&
           m_rcFirst.right - s <= m_rcSecond.right;
}

bool KLTransitionGeometry::SecondMayMove(const RECT& client, int s) const
{
    const int mid = client.left + Width(client) / 2;
    return m_rcSecond.left + s >= mid - Width(m_rcSecond) / 2 && m_rcSecond.right + s <= client.right &&
           m_rcSecond.left + s >= m_rcFirst.left;
}

int KLTransitionGeometry::ClampedStep(const RECT& client, int dx, int bar) const
{
    const double mid = client.left + Width(client) / 2;
    const RECT& r1 = m_rcFirst;
    const RECT& r2 = m_rcSecond;
    if (bar == 1) {
        if (dx >= 1)
            return r1.left - dx < client.left ? r1.left - client.left : dx;
        // Limit a stops the bar at its centred place or the other's right edge, limit b where a
        // shorter bar's left edge meets the longer one's. Both differences are negative when
        // reached, so max takes the nearer. With a client of 0 to 400, bars 0 to 100 and 100 to
        // 400 and dx -120, only b applies: -100, halved to -50 because both bars move, and both
        // then start at 50.
        const double lim = std::min(static_cast<double>(r2.right), mid + Width(r1) / 2.0);
        const bool hasA = r1.right - dx > lim;
        const bool hasB = Width(r1) < Width(r2) && r1.left - dx > r2.left;
        const double a = r1.right - lim;
        const double b = r1.left - r2.left;
        if (!hasA && !hasB)
            return RoundStep(dx / 2.0);
        return RoundStep((hasA && hasB ? std::max(a, b) : hasA ? a : b) / 2.0);
    }
    if (bar == 2) {
        if (dx < 0)
            return r2.right - dx > client.right ? r2.right - client.right : dx;
        const double lim = std::max(static_cast<double>(r1.left), mid - Width(r2) / 2.0);
        const bool hasA = r2.left - dx < lim;
        const bool hasB = Width(r2) < Width(r1) && r2.right - dx < r1.right;
        if (!hasA && !hasB)
            return RoundStep(dx / 2.0);
        // Differences are positive for bar 2, so min takes the nearer limit and kNoLimit stands in
        // for one not reached.
        const double a = hasA ? r2.left - lim : kNoLimit;
        const double b = hasB ? r2.right - r1.right : kNoLimit;
        return RoundStep(std::min(a, b) / 2.0);
    }
    return 0;
}

void KLTransitionGeometry::MoveBars(int step, int bar)
{
    if (step == 0 || (bar != 1 && bar != 2))
        return;
    // A positive d opens the bars whichever one is dragged, since steps of bar 2 have the opposite
    // sign.
    const int d = bar == 1 ? step : -step;
    Offset(m_rcFirst, -d);
    Offset(m_rcSecond, d);
    RecomputeOverlap();
}

void KLTransitionGeometry::ReadValue(const RECT& client)
{
    const double p = PixelsPerStep(client);
    if (p == 0.0)
        return;
    const int m1 = WorkingWidth1(), m2 = WorkingWidth2();
    const int m = std::min(m1, m2);
    int g = static_cast<int>((m_rcFirst.right - m_rcSecond.left) / p);
    // A shorter bar that has just come wholly inside the longer one counts in full, as truncation
    // would lose a step: a client 401 wide with 100 and 200 steps draws 133 pixels, which read
    // back as 99.
    if ((m1 < m2 && m_rcFirst.left == m_rcSecond.left) || (m1 > m2 && m_rcFirst.right == m_rcSecond.right))
        g = m;
    g = std::max(g, 0);
    m_dValue = std::max(0, std::min(m, g)) / static_cast<double>(m_fFactor);
}

void KLTransitionGeometry::CloseGapAtZero()
{
    m_rcFirst.right = m_rcSecond.left;
    m_rcOverlap = {};
}

void KLTransitionGeometry::RecomputeOverlap()
{
    if (m_rcSecond.left < m_rcFirst.right)
        m_rcOverlap = {m_rcSecond.left, m_rcFirst.top, m_rcFirst.right, m_rcFirst.bottom};
    else
        m_rcOverlap = {};
}
