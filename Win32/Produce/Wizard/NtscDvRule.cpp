/*
 * Picks the NTSC DV frame time, asking the codec's file version only when the bus library reports
 * no support.
 */
#include "Win32/Produce/Wizard/NtscDvRule.h"

#include "Platform/Outside/Dv1394/Dv1394.h"

bool IsNtscDvCodecVersionNew(DWORD versionMS, DWORD versionLS)
{
    constexpr ULONGLONG kFirstNew = (ULONGLONG{0x00060001} << 32) | 0x00050141;
    return ((ULONGLONG{versionMS} << 32) | versionLS) >= kFirstNew;
}

bool IsNtscDv2997()
{
    BYTE support = 0;
    if (GetPAPISupportInfo(&support) == 1 && support != 0)
        return true;
    DWORD ms = 0;
    DWORD ls = 0;
    return GetDvCodecFileVersion(&ms, &ls) && IsNtscDvCodecVersionNew(ms, ls);
}

INT NtscDvFrameTime() { return IsNtscDv2997() ? kNtscDvFrameTimeNew : kNtscDvFrameTimeOld; }
