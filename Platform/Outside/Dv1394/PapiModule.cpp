// The bus library as a module: LoadLibraryA("Wnpapi32.dll") opens it and
// GetProcAddress finds its support query, for callers that reach the stack
// by name (the capture dialog asks it before it shows the 1394 panel).

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Win/Kernel/ModuleImage.h"

namespace {

constexpr char kPapiModule[] = "Wnpapi32.dll";

class PapiImage final : public win::ModuleImage {
public:
    FARPROC GetProc(const char* name) override
    {
        if (name && std::strcmp(name, "GetPAPISupportInfo") == 0)
            return reinterpret_cast<FARPROC>(&GetPAPISupportInfo);
        return nullptr;
    }
    std::string Path() const override { return win::ModuleFolder() + kPapiModule; }
};

} // namespace

void RegisterPapiModule()
{
    win::RegisterModuleFactory(kPapiModule, []() -> std::unique_ptr<win::ModuleImage> {
        // A machine without the bus library has no module to load.
        if (!GetDv1394StackSetting().busLibraryPresent)
            return nullptr;
        return std::make_unique<PapiImage>();
    });
}
