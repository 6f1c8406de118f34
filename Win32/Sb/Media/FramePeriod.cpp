#include "Win32/Sb/Media/FramePeriod.h"

#include <cstdlib>
#include <initializer_list>

FramePeriod FramePeriod::OfMicroseconds(DWORD microseconds)
{
    for (const LONGLONG perSecond : {24000LL, 30000LL, 60000LL}) {
        const LONGLONG sixfold = 1001LL * 1000000LL * 6 / perSecond; // six times the exact microseconds
        if (std::llabs(static_cast<LONGLONG>(microseconds) * 6 - sixfold) < 6)
            return FramePeriod{1001, perSecond};
    }
    return Microseconds(microseconds);
}

FramePeriod FramePeriod::OfUnits(LONGLONG units)
{
    for (const LONGLONG perSecond : {24000LL, 30000LL, 60000LL}) {
        // Three times the exact units, a whole number for every NTSC rate.
        const LONGLONG threefold = 1001LL * 10000000LL * 3 / perSecond;
        if (std::llabs(units * 3 - threefold) <= 3)
            return FramePeriod{1001, perSecond};
    }
    return FramePeriod{units, 10000000};
}

LONGLONG FramePeriod::UnitsAt(LONGLONG index) const
{
    if (!IsSet())
        return 0;
    const __int128 twice = static_cast<__int128>(index) * units * 10000000 * 2;
    const __int128 denominator = static_cast<__int128>(perSecond) * 2;
    // Halves upward for negative indexes too: floor((2x + d) / 2d).
    const __int128 numerator = twice + perSecond;
    __int128 quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --quotient;
    return static_cast<LONGLONG>(quotient);
}

LONGLONG FramePeriod::MiddleAt(LONGLONG index) const
{
    return FramePeriod{units, perSecond * 2}.UnitsAt(2 * index + 1);
}

LONGLONG FramePeriod::FirstFrameAfter(LONGLONG time) const
{
    if (!IsSet() || time < MiddleAt(0))
        return 0;
    // An estimate from the rate, then the middles themselves decide.
    auto n = static_cast<LONGLONG>(static_cast<double>(time) / 1e7 * Rate() - 0.5);
    n = n > 0 ? n : 0;
    while (n > 0 && MiddleAt(n - 1) > time)
        --n;
    while (MiddleAt(n) <= time)
        ++n;
    return n;
}

LONGLONG FramePeriod::SamplesBefore(DWORD rate, LONGLONG frames) const
{
    if (!IsSet() || frames <= 0)
        return 0;
    // frames x rate x units overflows 64 bits within days of frames at
    // microsecond units; the product is formed in 128.
    const __int128 twice = static_cast<__int128>(frames) * rate * units * 2 + perSecond;
    return static_cast<LONGLONG>(twice / (static_cast<__int128>(perSecond) * 2));
}

DWORD FramePeriod::SamplesOf(DWORD rate, LONGLONG index) const
{
    if (index < 0)
        return 0;
    return static_cast<DWORD>(SamplesBefore(rate, index + 1) - SamplesBefore(rate, index));
}

DWORD FramePeriod::MostSamples(DWORD rate) const
{
    if (!IsSet())
        return 0;
    const __int128 product = static_cast<__int128>(rate) * units;
    // The exact share rounded up: a frame carries its floor or its ceiling.
    return static_cast<DWORD>((product + perSecond - 1) / perSecond);
}
