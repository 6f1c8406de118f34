#include "Platform/Outside/CpuInfo/CpuInfo.h"

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Win/Kernel/ModuleImage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace outside {

namespace {

// The two registers of cpuid leaf 1 that say the family and the features;
// false on a processor without cpuid.
bool Leaf1(unsigned& eax, unsigned& edx)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned ebx = 0, ecx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0;
#else
    eax = edx = 0;
    return false;
#endif
}

class CpuInfoImage final : public win::ModuleImage {
public:
    FARPROC GetProc(const char* name) override
    {
        struct Export {
            const char* symbol;
            CpuInfoProc proc;
        };
        static const Export kExports[] = {{"ordinal_2", &CpuFamily}, {"ordinal_4", &CpuFeatures}};
        for (const Export& e : kExports)
            if (std::strcmp(name, e.symbol) == 0)
                return reinterpret_cast<FARPROC>(e.proc);
        return nullptr;
    }
    std::string Path() const override { return win::ModuleFolder() + kCpuInfoModule; }
};

} // namespace

DWORD CpuFamily()
{
    unsigned eax = 0, edx = 0;
    if (!Leaf1(eax, edx))
        return 0;
    // The extended family adds to a base family of 15.
    const unsigned base = (eax >> 8) & 0xF;
    return base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
}

DWORD CpuFeatures()
{
    unsigned eax = 0, edx = 0;
    return Leaf1(eax, edx) ? edx : 0;
}

void RegisterCpuInfoModule()
{
    win::RegisterModuleFactory(kCpuInfoModule, [] { return std::make_unique<CpuInfoImage>(); });
}

} // namespace outside
