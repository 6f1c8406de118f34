// The built-in CPU information library: found by name, its two exports by
// ordinal, answering what the processor says.

#include <gtest/gtest.h>

#include "Platform/Outside/CpuInfo/CpuInfo.h"
#include "Platform/Win/Kernel/Kernel.h"

namespace {

using outside::CpuInfoProc;

TEST(CpuInfo, TheLibraryAnswersFamilyAndFeaturesByOrdinal)
{
    HMODULE library = LoadLibraryA("CPUINF32.DLL");
    ASSERT_NE(library, nullptr);
    // MAKEINTRESOURCEA passes a number in place of a name, so these look up ordinals 2 and 4.
    auto family = reinterpret_cast<CpuInfoProc>(GetProcAddress(library, MAKEINTRESOURCEA(2)));
    auto features = reinterpret_cast<CpuInfoProc>(GetProcAddress(library, MAKEINTRESOURCEA(4)));
    ASSERT_NE(family, nullptr);
    ASSERT_NE(features, nullptr);
    // The exports leave a gap at 3, and an ordinal without an export gives null.
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(family(), outside::CpuFamily());
    EXPECT_EQ(features(), outside::CpuFeatures());
#if defined(__x86_64__)
    EXPECT_GE(family(), 6u) << "every x86-64 processor is of family 6 or later";
    EXPECT_NE(features() & outside::kCpuFeatureMmx, 0u) << "every x86-64 processor has MMX";
#elif !defined(__i386__)
    // Processors other than x86 are answered with zeros, so a caller finds no feature bit set.
    EXPECT_EQ(family(), 0u);
    EXPECT_EQ(features(), 0u);
#endif
    FreeLibrary(library);
}

} // namespace
