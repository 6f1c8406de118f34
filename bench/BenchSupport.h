#pragma once
// What the benchmark programs share: scratch names, the plug-in modules of
// the build tree registered in a registry of the benchmark's own (for the
// benchmarks that read media through them), and the peak resident memory.

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Win32/Produce/AviWriter.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace bench_support {

// The program's resource modules from `folder`, loaded once for the run
// under an application object named `application`, as the program keeps
// them; false when they do not load.
inline bool LoadProgramModules(const char* folder, const char* application)
{
    static const bool loaded = [folder, application] {
        setenv("KESTRELON_MODULE_DIR", folder, 1);
        static CWinApp app(application);
        static CResourceSwitch switched;
        static CResourceModules modules;
        return modules.IsLoaded() != FALSE;
    }();
    return loaded;
}

// The whole seconds a variable of the environment asks for, or `fallback`
// when it is unset or not positive.
inline int SecondsFrom(const char* variable, int fallback)
{
    const char* value = std::getenv(variable);
    const int seconds = value != nullptr ? std::atoi(value) : fallback;
    return seconds > 0 ? seconds : fallback;
}

// The run's scratch folder under the temporary folder: made when the first
// scratch name is asked for, removed with everything in it when the program
// ends, so that no run leaves its clips, registries or targets behind.
inline const std::string& ScratchFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::error_code ignored;
            std::string pattern = (std::filesystem::temp_directory_path(ignored) / "kestrelon_bench_XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr)
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// A fresh name in the run's scratch folder for `what` (a suffix).
inline std::string Scratch(const char* what)
{
    static std::atomic<unsigned> made{0};
    return ScratchFolder() + "/" + std::to_string(made++) + what;
}

#ifdef KESTRELON_PROGRAM_MODULES
// Registers `modules` (names of KESTRELON_PROGRAM_MODULES/<name>.so) once;
// whether all of them registered.
inline bool RegisterPlugins(std::initializer_list<const char*> modules)
{
    static const bool done = [modules] {
        std::string registry = Scratch("_registry");
        std::filesystem::create_directories(registry);
        setenv("KESTRELON_REGISTRY_DIR", registry.c_str(), 1);
        for (const char* module : modules) {
            std::string path = std::string(KESTRELON_PROGRAM_MODULES) + "/" + module + ".so";
            HMODULE handle = LoadLibraryA(path.c_str());
            auto entry = handle ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, "DllRegisterServer")) : nullptr;
            if (!entry || FAILED(entry()))
                return false;
        }
        return true;
    }();
    return done;
}
#endif

// Starts the kernel's count of the peak resident size afresh.
inline void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident size in MiB, from the kernel's status file.
inline double PeakMebibytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// `writer` set up for a Motion-JPEG AVI of `width` x `height` at 25 fps
// into `target`, with the program's sound format.
inline void SetUpMotionJpeg(AviWriter& writer, const std::string& target, int width, int height)
{
    writer.SetOutputName(target.c_str());
    writer.SetFrameSize(width, height);
    writer.SetFrameTime(40000);
    writer.SetCompressOptions(AVICOMPRESSOPTIONS{mmioFOURCC('v', 'i', 'd', 's'), mmioFOURCC('M', 'J', 'P', 'G'), 1,
                                                 8500, 0, AVICOMPRESSF_VALID, nullptr, 0, nullptr, 0, 0});
    writer.SetBitDepth(24);
    writer.SetCompressorHandler(mmioFOURCC('M', 'J', 'P', 'G'));
    writer.SetAudioIndex(13);
    writer.SetInterleave(1, 0.0);
}

// One production through the writer the producer makes from `settings`:
// whether it succeeded, the frames written, wall and processor seconds
// (construction to destruction of the producer).
struct ProductionRun {
    bool ok = false;
    int frames = 0;
    double wall = 0.0;
    double cpu = 0.0;
};

// `display` shows the production as the program does (null: nothing shown).
inline ProductionRun RunProduction(Storyboard* storyboard, CProductionSettings* settings,
                                   CProductionDisplay* display = nullptr)
{
    ProductionRun run;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    {
        CProducer producer(storyboard, settings, display);
        CString name;
        run.ok = producer.Prepare(0, 0x7FFF) == 0 && producer.Produce(name) == 0;
        run.frames = producer.GetFramesWritten();
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return run;
}

} // namespace bench_support
