#pragma once
// The CPU information library "cpuinf32.dll", built into the runtime: a
// module found by that name whose exports are reached by ordinal, as the
// about box imports them. Ordinal 2 answers the processor family, ordinal 4
// the feature flags (bit 23: MMX); both take nothing and return a DWORD.
// On x86 they come from the processor's identification (cpuid); elsewhere
// the family is 0 and no flag is set. Tests replace the module by
// registering another factory for the same name.

#include "Platform/Win/Base/WinTypes.h"

namespace outside {

inline constexpr const char* kCpuInfoModule = "cpuinf32.dll";
inline constexpr WORD kCpuFamilyOrdinal = 2;
inline constexpr WORD kCpuFeaturesOrdinal = 4;
inline constexpr DWORD kCpuFeatureMmx = 1u << 23;

using CpuInfoProc = DWORD (*)();

// What this machine answers through the two ordinals.
DWORD CpuFamily();
DWORD CpuFeatures();

// Makes LoadLibrary("cpuinf32.dll") open the built-in module; the runtime
// does so when it is loaded.
void RegisterCpuInfoModule();

} // namespace outside
