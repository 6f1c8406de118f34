// The application's start-up, headless and without the splash: from
// InitInstance to the first idle message loop, on a warm registry (the
// installation and first run done before) and on a fresh one (installation,
// plug-in registration and the first-run folders and copies each time), and
// its shutdown: from WM_CLOSE on the main window to the end of ExitInstance.
// Each run is a new user of its own under a temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Shell/KestrelonApp.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A new user: registry, home, documents, temporary and runtime folders. The
// machine's removable drives are left out (an empty mount table of the
// user's own) and the reminder about them is off: nobody is there to answer
// its box, which would hold the start for ever.
fs::path NewUser()
{
    char pattern[] = "/tmp/kestrelon-bench-XXXXXX";
    fs::path root = mkdtemp(pattern);
    for (const char* folder : {"registry", "home/Documents", "tmp", "run", "sys/block"})
        fs::create_directories(root / folder);
    std::ofstream(root / "mounts");
    setenv("KESTRELON_MOUNT_TABLE", (root / "mounts").c_str(), 1);
    setenv("KESTRELON_SYSFS_ROOT", (root / "sys").c_str(), 1);
    setenv("KESTRELON_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("KESTRELON_MODULE_DIR", KESTRELON_PROGRAM_MODULES, 1);
    setenv("KESTRELON_DATA_DIR", KESTRELON_PROGRAM_MODULES, 1);
    win::RegistryReset();
    HKEY general = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELO\\General Options", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &general, nullptr) == ERROR_SUCCESS) {
        const DWORD off = 0;
        RegSetValueExA(general, "Buz Nag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
        RegCloseKey(general);
    }
    return root;
}

void PumpUntilIdle()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct Run {
    double start = 0;
    double exit = 0;
    bool ok = false;
};

Run StartAndClose()
{
    Run run;
    static char commandLine[] = "";
    CKestrelonApp app;
    AfxWinInit(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
    const auto begin = Clock::now();
    run.ok = app.InitInstance();
    PumpUntilIdle();
    const auto idle = Clock::now();
    if (app.m_pMainWnd)
        app.m_pMainWnd->SendMessage(WM_CLOSE);
    PumpUntilIdle();
    app.ExitInstance();
    const auto end = Clock::now();
    run.start = std::chrono::duration<double>(idle - begin).count();
    run.exit = std::chrono::duration<double>(end - idle).count();
    return run;
}

void Measure(benchmark::State& state, bool warm, bool exit)
{
    if (!display::Start(display::Backend::Headless)) {
        state.SkipWithError("the headless desktop did not start");
        return;
    }
    fs::path root = NewUser();
    if (warm)
        StartAndClose();
    for (auto _ : state) {
        if (!warm) {
            fs::remove_all(root);
            root = NewUser();
        }
        const Run run = StartAndClose();
        if (!run.ok) {
            state.SkipWithError("the start-up failed");
            break;
        }
        state.SetIterationTime(exit ? run.exit : run.start);
    }
    fs::remove_all(root);
    display::Stop();
}

void BM_StartToFirstIdleWarm(benchmark::State& state) { Measure(state, true, false); }
void BM_StartToFirstIdleFresh(benchmark::State& state) { Measure(state, false, false); }
void BM_CloseToExitWarm(benchmark::State& state) { Measure(state, true, true); }
BENCHMARK(BM_StartToFirstIdleWarm)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstIdleFresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseToExitWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
