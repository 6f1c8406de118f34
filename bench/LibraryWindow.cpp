// The library window: composing its skin at 1024 x 768, a full paint of
// the item view at 800 x 600 in each of its four modes with 1,000 items,
// and the 100 ms hover repaint of one thumbnail. Times are per call; a full
// paint should stay under 16 ms and a hover repaint under 2 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kItems = 1000;

bool LoadProgramModules()
{
    static const bool loaded = [] {
        setenv("KESTRELON_MODULE_DIR", KESTRELON_PROGRAM_MODULES, 1);
        SetLibraryProgramFolder(KESTRELON_PROGRAM_MODULES);
        static CWinApp app("Kestrelon Library Benchmark");
        static CResourceSwitch application;
        static CResourceModules modules;
        return modules.IsLoaded() != FALSE;
    }();
    return loaded;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// An item with a name whose picture is the library's default one.
class NamedItem : public CLibraryItem {
public:
    explicit NamedItem(int number) { m_name.Format("Clip %04d with a longer name", number); }
    CString GetName() override { return m_name; }
    CString GetPath() override { return "/media/" + m_name + ".avi"; }
    int GetKind() override { return 9; }

private:
    CString m_name;
};

// A library window of the given client size in a host window, showing
// "Video" with 1,000 items.
struct ShownLibrary {
    ShownLibrary(int width, int height)
    {
        host.CreateEx(0, AfxRegisterWndClass(0), "Library Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                      1024, 768, nullptr, nullptr);
        library.Create(&host, CRect(0, 0, width, height), 1);
        CLibraryCategory* video = library.GetCategory("Video");
        for (int i = 0; i < kItems; ++i)
            video->InsertItem(new NamedItem(i), -1, false);
        library.ShowCategory("Video");
        Pump();
    }
    ~ShownLibrary()
    {
        library.DestroyWindow();
        host.DestroyWindow();
    }
    CWnd host;
    CLibraryWnd library;
};

void BM_BuildSkin(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    ShownLibrary shown(1024, 768);
    for (auto _ : state)
        shown.library.BuildSkin();
}
BENCHMARK(BM_BuildSkin)->Unit(benchmark::kMillisecond);

// The item view is 800 x 600 inside a window 40 wider and 95 higher.
void BM_FullPaint(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    ShownLibrary shown(840, 600 + 40 + 15 + 48);
    CLibraryItemView* view = shown.library.GetItemView();
    view->SetViewMode(LibraryViewModeOf(static_cast<int>(state.range(0))));
    view->UpdateLayout(true);
    Pump();
    for (auto _ : state) {
        view->Invalidate(FALSE);
        view->UpdateWindow();
    }
    state.SetLabel(state.range(0) == 0   ? "icons"
                   : state.range(0) == 1 ? "icons with names"
                   : state.range(0) == 2 ? "report"
                                         : "list");
}
BENCHMARK(BM_FullPaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_HoverRepaint(benchmark::State& state)
{
    if (!LoadProgramModules()) {
        state.SkipWithError("the program's resource modules did not load");
        return;
    }
    ShownLibrary shown(840, 600 + 40 + 15 + 48);
    CLibraryItemView* view = shown.library.GetItemView();
    view->SetViewMode(LibraryViewMode::IconsWithNames);
    view->UpdateLayout(true);
    Pump();
    view->SetHoverIndex(3);
    for (auto _ : state) {
        view->OnHoverTick();
        view->UpdateWindow();
    }
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
