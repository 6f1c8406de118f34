// The storyboard preview at 720 x 480 in 5-5-5: a scene layer over a
// playing DV clip drawn and composed onto the player's surface in memory,
// the same with a colour and a text effect, a cross-fade between two such
// layers, and the window surface drawn into its window. Items are preview
// frames, so the reported items per second are frames per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Render/ColorRenderLayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Utils/MediaTime.h"

namespace {

constexpr INT kWidth = 720;
constexpr INT kHeight = 480;
constexpr DWORD kFrameMs = 33;

// A playing storyboard player whose surface draws into memory.
class MemoryPlayer : public CRenderOwner {
public:
    MemoryPlayer() : m_bits(static_cast<size_t>(kWidth) * kHeight), m_previous(CRenderOwner::Set(this))
    {
        srfCreate(kWidth, kHeight, 1, &m_surface);
        srfSetDestMemory(m_surface, m_bits.data(), kWidth * 2);
    }
    ~MemoryPlayer() override
    {
        srfDelete(m_surface);
        CRenderOwner::Set(m_previous);
    }
    INT GetWidth(RDXControl*) override { return kWidth; }
    INT GetHeight(RDXControl*) override { return kHeight; }
    INT GetPixelKind(RDXControl*) override { return 1; }
    INT NextDrawOrder(RDXControl*) override { return ++m_order; }
    BOOL IsPlaying(RDXControl*) override { return TRUE; }
    BOOL IsEditorRate(RDXControl*) override { return TRUE; }
    RDXControl* Control() { return reinterpret_cast<RDXControl*>(this); }
    DWORD Surface() const { return m_surface; }

private:
    std::vector<WORD> m_bits;
    DWORD m_surface = 0;
    INT m_order = 1000;
    CRenderOwner* m_previous;
};

const std::string& Clip(int which)
{
    static const std::string paths[2] = {"/tmp/kestrelon-bench-preview-a.avi", "/tmp/kestrelon-bench-preview-b.avi"};
    static bool written = [] {
        media_fixtures::QuietMediaLogs();
        return media_fixtures::WriteDvBenchmarkClip(paths[0], 300) && media_fixtures::WriteDvBenchmarkClip(paths[1], 300);
    }();
    (void)written;
    return paths[which];
}

void Decorate(Scene& scene)
{
    ColorEffect colour;
    colour.m_nRedShift = 40;
    colour.m_nSaturation = 20;
    colour.SetKeyTime(CMediaTime::FromMilliseconds(600000), 3);
    scene.SetColorEffect(colour);
    TextEffect text;
    text.SetTextUtf8("Kestrelon preview");
    text.SetKeyTime(CMediaTime::FromMilliseconds(600000), 3);
    scene.SetTextEffect(text);
}

// Plays `layer` from the start, one preview frame per iteration.
void PlayLayer(benchmark::State& state, MemoryPlayer& player, CRenderLayer& layer)
{
    layer.Attach(player.Surface(), player.NextDrawOrder(nullptr));
    layer.SeekFirst();
    layer.Resume();
    DWORD time = layer.GetFirstTime();
    for (auto _ : state) {
        layer.Draw(time, 0);
        srfDraw(player.Surface());
        time += kFrameMs;
        if (time + kFrameMs >= layer.GetLastTime())
            time = layer.GetFirstTime();
    }
    layer.Stop();
    state.SetItemsProcessed(state.iterations());
}

// state.range(0): 1 with a colour and a text effect.
void BM_SceneLayerOverDv(benchmark::State& state)
{
    MemoryPlayer player;
    Scene scene(Clip(0).c_str());
    if (state.range(0) != 0)
        Decorate(scene);
    CSceneRenderLayer* layer = scene.GetRenderLayer(player.Control(), 0);
    if (layer == nullptr) {
        state.SkipWithError("no layer for the clip");
        return;
    }
    PlayLayer(state, player, *layer);
    layer->Release();
}
BENCHMARK(BM_SceneLayerOverDv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CrossFadeOverDv(benchmark::State& state)
{
    MemoryPlayer player;
    Scene a(Clip(0).c_str());
    Scene b(Clip(1).c_str());
    std::unique_ptr<TransitionEffect> fade(TransitionCatalog::Create(1));
    fade->SetOverlapDuration(4.0f);
    auto* layer = new CTransitionRenderLayer(&a, fade.get(), &b, player.Control());
    if (!layer->IsValid()) {
        layer->Release();
        state.SkipWithError("no transition layer");
        return;
    }
    PlayLayer(state, player, *layer);
    layer->Release();
}
BENCHMARK(BM_CrossFadeOverDv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The window surface with one full-size layer drawn into its window on the
// headless desktop.
void BM_WindowSurfaceDraw(benchmark::State& state)
{
    display::Start(display::Backend::Headless);
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  nullptr, nullptr);
    {
        RDXControl control(window, RECT{0, 0, kWidth, kHeight});
        control.ResetDrawOrder();
        auto* pad = new CColorRenderLayer(RGB(20, 80, 160), &control);
        pad->Attach(control.GetSurface(), control.NextDrawOrder());
        for (auto _ : state)
            srfDraw(control.GetSurface());
        state.SetItemsProcessed(state.iterations());
        pad->Release();
    }
    DestroyWindow(window);
    display::Stop();
}
BENCHMARK(BM_WindowSurfaceDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
