#include "Win32/Sb/Media/FramePeriod.h"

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
