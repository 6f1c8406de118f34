#pragma once
// "KERNEL32.DLL" as a loadable module, for callers that look the power
// request up by name.

namespace win::user {

// Makes LoadLibraryExA("KERNEL32.DLL") give a module whose one export is
// "SetThreadExecutionState"; the runtime registers it at load.
void RegisterKernel32Module();

} // namespace win::user
