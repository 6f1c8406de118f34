// The editing panels' repeated draws: one frame of the transitions panel's
// animation (a dissolve, catalogue row 1) into the animation rectangle the
// panel's template gives (75 x 59 inside the 3 pixel inset), on a memory
// device context as the panel's client DC; the text renderer alone drawing
// a three-line title over a 720 x 480 preview frame at its hold time; and
// the text panel's own refresh on the real storyboard view at the preview
// size 720 x 480: the panel stores its title in the previewed scene, whose
// render layer draws the frame with the title at once, and the preview is
// redrawn and painted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Panels/EditingPanels.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kAnimationWidth = 75;
constexpr int kAnimationHeight = 59;
constexpr int kPreviewWidth = 720;
constexpr int kPreviewHeight = 480;

void BM_TransitionsAnimationFrame(benchmark::State& state)
{
    std::unique_ptr<TransitionEffect> effect(TransitionCatalog::Create(1));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kAnimationWidth + 6, kAnimationHeight + 6);
    HGDIOBJ old = SelectObject(dc, bitmap);
    float progress = 0.0f;
    for (auto _ : state) {
        effect->DrawPreview(dc, 3, 3, 3 + kAnimationWidth, 3 + kAnimationHeight, progress, nullptr, nullptr);
        progress += 0.06f;
        if (progress > 1.0f)
            progress = 0.0f;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransitionsAnimationFrame)->Unit(benchmark::kMillisecond);

void BM_TextPanelRefresh(benchmark::State& state)
{
    CIplImage frame(kPreviewWidth, kPreviewHeight, 0x604020);
    TextEffect effect;
    effect.SetTextUtf8("A title\nover three\nlines");
    effect.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(1000), 1);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(2000), 2);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(3000), 3);
    for (auto _ : state) {
        // The panel stores a copy in the scene, whose renderer is made for
        // the preview frame and draws the hold state.
        TextEffect stored(effect);
        stored.AttachRenderer(&frame, 25.0, 0);
        CIplImage target(&frame);
        benchmark::DoNotOptimize(stored.ApplyRenderer(&target, 1500));
        stored.DetachRenderer();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextPanelRefresh)->Unit(benchmark::kMillisecond);

// The application's side of the view at the preview size 720 x 480,
// whatever the desktop's width would choose.
class PreviewSizeShell : public CSBViewShell {
public:
    INT GetPreviewSize() override { return kPreviewSize720x480; }
    void SetPreviewSize(INT) override {}
    CString GetStandardFolder(LPCSTR) override { return folder; }
    static constexpr INT kPreviewSize720x480 = 11;
    CString folder;
};

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void BM_TextPanelOwnRefresh(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    display::Start(display::Backend::Headless);
    if (!bench_support::LoadProgramModules(KESTRELON_PROGRAM_MODULES, "Kestrelon Editing Panels")) {
        state.SkipWithError("no program modules");
        return;
    }
    const std::string folder = bench_support::Scratch("_editing_panels");
    std::filesystem::create_directories(folder + "/registry");
    setenv("KESTRELON_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
    PreviewSizeShell shell;
    shell.folder = (folder + "/").c_str();
    CSBViewShell* previousShell = CSBViewShell::Install(&shell);
    JoinEditingPanels();
    SetLibraryProgramFolder(shell.folder);
    const std::string still = folder + "/still.bmp";
    media_fixtures::WriteStill(still, media_fixtures::StillKind::Bmp24, kPreviewWidth, kPreviewHeight);

    auto* host = new CWnd;
    host->CreateEx(0, AfxRegisterWndClass(0), "View Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1400, 1000,
                   nullptr, nullptr);
    auto* document = new CSBDoc;
    document->m_bAutoDelete = FALSE;
    auto* view = new CSBView;
    CCreateContext context;
    context.m_pCurrentDoc = document;
    view->Create(nullptr, "Storyboard View", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1400, 1000), host, AFX_IDW_PANE_FIRST,
                 &context);
    view->OnInitialUpdate();
    view->RecalcLayout();
    auto* scene = new Scene(still.c_str());
    scene->SetDuration(CMediaTime::FromMilliseconds(3000));
    document->GetStoryboard()->SetItem(scene, 0);
    view->Strip().SetStripCurrentSlot(0);
    Pump();
    view->Modes().SetMode(CTextPanel::kMode);
    Pump();
    auto* panel = dynamic_cast<CTextPanel*>(view->Modes().GetModePanelOf(CTextPanel::kMode));
    const CSize size = view->GetPreviewArea() ? view->GetPreviewArea()->GetVideoSize() : CSize();
    bool ready = panel != nullptr && size.cx == kPreviewWidth && size.cy == kPreviewHeight;
    if (ready) {
        // The title typed as the user types it, the typing timer's refresh,
        // and the preview at the hold.
        HWND edit = ::GetDlgItem(panel->GetSafeHwnd(), CTextPanel::IDC_TEXT);
        ::SetFocus(edit);
        for (char c : std::string("A title\rover three\rlines"))
            ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
        panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
        panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
        Pump();
        // The panel edits the scene the preview shows (the view's copy of
        // the storyboard's).
        TextEffect* stored = panel->GetScene() ? panel->GetScene()->GetTextEffect() : nullptr;
        const std::string title = stored ? stored->GetTextUtf8() : std::string();
        // The scene's layer drew the title: its copy has its renderer.
        ready = stored != nullptr && stored->HasRenderer() && std::count(title.begin(), title.end(), '\n') == 2;
    }
    if (!ready) {
        state.SkipWithError("the text panel did not open on a 720 x 480 preview with its title");
    } else {
        for (auto _ : state) {
            panel->SetModified(TRUE);
            panel->RedrawPreview();
            Pump();
        }
        state.SetItemsProcessed(state.iterations());
    }
    view->Modes().SetMode(EditingMode::None);
    host->DestroyWindow();
    delete host;
    Pump();
    delete document;
    CSBViewShell::Install(previousShell);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TextPanelOwnRefresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
