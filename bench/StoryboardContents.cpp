// The storyboard contents list over a storyboard of 4,096 slots (2,048
// generated scenes of names of their own and their transitions): filling
// the list from nothing (every name measured on the list's font) and
// refilling it as every storyboard change does (names measured before are
// not measured again); and reading a storyboard file of 4,094 items for
// the properties sheet's contents page. Times are per call; a refill
// should not be felt while editing (well under 50 ms).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Shell/ItemPropertiesSheet.h"
#include "Win32/Sb/Shell/StoryboardListDlg.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

bool LoadProgramModules()
{
    return bench_support::LoadProgramModules(KESTRELON_PROGRAM_MODULES, "Kestrelon Contents Benchmark");
}

// Even slots take scenes and odd slots transitions, so slot 4 holds scene-0002.avi and slot 61 the
// transition of row 61 % 60 = 1. As slot is odd there, only odd rows are ever asked for.
void Fill(Storyboard& storyboard, int slots)
{
    for (INT slot = 0; slot < slots; ++slot) {
        if (slot % 2 == 0) {
            auto* scene = new Scene(RGB(slot % 256, 90, 160));
            char name[64];
            // Half the slot number makes each path different, so no name can reuse the measurement
            // of another within one fill.
            std::snprintf(name, sizeof name, "/media/holiday/scene-%04d.avi", slot / 2);
            scene->GetMaterial()->SetPath(name);
            storyboard.SetItem(scene, slot);
        } else {
            storyboard.SetItem(new Transition(TransitionCatalog::Create(slot % 60)), slot);
        }
    }
}

// The dialog is given the addresses of the owner window and the storyboard, so both are set up
// before it and must outlive it.
struct ContentsList {
    ContentsList()
    {
        Fill(storyboard, Storyboard::kMaxSlots);
        owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr);
        dialog = std::make_unique<CStoryboardListDlg>(&owner, &storyboard);
    }
    ~ContentsList()
    {
        // The dialog goes first, while its owner window still exists.
        dialog.reset();
        owner.DestroyWindow();
    }
    Storyboard storyboard;
    CWnd owner;
    std::unique_ptr<CStoryboardListDlg> dialog;
};

void BM_ContentsListFirstFill(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new list for each iteration starts with no names measured; reusing one would time a
        // refill instead. Building it is kept off the clock.
        auto list = std::make_unique<ContentsList>();
        state.ResumeTiming();
        list->dialog->GetListing().Fill(&list->storyboard, 0);
        state.PauseTiming();
        // Reset by hand while the clock is stopped, as the pointer's own destructor would run at
        // the end of the body, with timing resumed.
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContentsListFirstFill)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ContentsListRefill(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    ContentsList list;
    int slot = 0;
    for (auto _ : state) {
        list.dialog->FillList(slot);
        // Steps through the scene slots only: 0, 2 and so on to 4094, then (4094 + 2) % 4096 = 0
        // again.
        slot = (slot + 2) % Storyboard::kMaxSlots;
    }
}
BENCHMARK(BM_ContentsListRefill)->Unit(benchmark::kMillisecond);

void BM_ReadContentsFile(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    // A writable array, because mkdtemp replaces the X's in place and the folder's name is read
    // from it afterwards.
    char folder[] = "/tmp/kestrelon-contents-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/long.sbd";
    {
        // This scope ends the document and its profile before the timing starts.
        CSBDoc document;
        Fill(*document.GetStoryboard(), 4094);
        std::unique_ptr<CProfile> profile(document.BuildStoryboardProfile(folder, -1, -1));
        if (profile == nullptr || profile->Save(path.c_str()) != CProfile::kOk) {
            state.SkipWithError("the storyboard file was not written");
            return;
        }
    }
    for (auto _ : state) {
        Storyboard storyboard;
        benchmark::DoNotOptimize(ReadStoryboardFile(path.c_str(), storyboard));
        // Slots 0 to 4093 were written, so a lower last index means that items were lost.
        if (storyboard.GetLastIndex() != 4093)
            state.SkipWithError("the file did not read whole");
    }
    // The file is removed first, since rmdir takes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_ReadContentsFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
