// "KERNEL32.DLL" as a module: callers that look SetThreadExecutionState up
// by name (as programs written for older systems do, where it may be
// missing) load this module and find it there. It is the one export.

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/User/Kernel32Module.h"
#include "Platform/Win/User/MessageBox.h"

namespace {

constexpr char kKernelModule[] = "KERNEL32.DLL";

class Kernel32Image final : public win::ModuleImage {
public:
    FARPROC GetProc(const char* name) override
    {
        if (name && std::strcmp(name, "SetThreadExecutionState") == 0)
            return reinterpret_cast<FARPROC>(&SetThreadExecutionState);
        return nullptr;
    }
    std::string Path() const override { return win::ModuleFolder() + kKernelModule; }
};

} // namespace

namespace win::user {

void RegisterKernel32Module()
{
    win::RegisterModuleFactory(kKernelModule, [] { return std::make_unique<Kernel32Image>(); });
}

} // namespace win::user
