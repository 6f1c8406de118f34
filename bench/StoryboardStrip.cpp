// The storyboard strip at 1024 pixels over a storyboard of 4,096 slots
// (2,048 colour scenes and their transitions): one 50-pixel scroll step
// while the film runs from end to end and back, and a full repaint of every
// cell, with the thumbnails made once beforehand. Times are per call; both
// should stay well inside a 60 Hz frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/BenchSupport.h"
#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kSlots = 4096;

bool LoadProgramModules()
{
    return bench_support::LoadProgramModules(KESTRELON_PROGRAM_MODULES, "Kestrelon Strip Benchmark");
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// A long storyboard shown in a strip of a host window.
struct LongStrip {
    LongStrip()
    {
        for (INT slot = 0; slot < kSlots; ++slot) {
            StoryboardItem* item = slot % 2 == 0 ? static_cast<StoryboardItem*>(new Scene(RGB(slot % 256, 90, 160)))
                                                 : new Transition(TransitionCatalog::Create(slot % 60));
            document.GetStoryboard()->SetItem(item, slot);
        }
        host.CreateEx(0, AfxRegisterWndClass(0), "Strip Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      kWidth, 200, nullptr, nullptr);
        strip.SetDocument(&document);
        strip.Create(nullptr, "Strip", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, strip.GetHeight()), &host, 1);
        Pump();
    }
    ~LongStrip()
    {
        strip.DestroyWindow();
        host.DestroyWindow();
    }
    CSBDoc document;
    CWnd host;
    CStoryboardStrip strip;
};

void BM_ScrollStep(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    LongStrip film;
    // The film runs until the end cell shows at the right edge.
    const INT end = StripGeometry::SlotX(film.strip.GetEndSlot()) + StripGeometry::kSceneWidth - kWidth;
    // Every thumbnail is made once, as a first pass over the film does.
    for (INT offset = 0; offset < end; offset += kWidth)
        film.strip.Scroll(kWidth);
    film.strip.Scroll(-film.strip.GetScrollOffset());
    INT direction = 50;
    for (auto _ : state) {
        film.strip.Scroll(direction);
        if (film.strip.GetScrollOffset() >= end || film.strip.GetScrollOffset() == 0)
            direction = -direction;
    }
    state.counters["cells"] = film.strip.GetCellCount();
    state.counters["first"] = film.strip.GetFirstSlot();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    LongStrip film;
    film.strip.Scroll(StripGeometry::SlotX(kSlots / 2));
    for (auto _ : state)
        for (INT i = 0; i < film.strip.GetCellCount(); ++i)
            film.strip.GetCell(i)->PaintNow();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
