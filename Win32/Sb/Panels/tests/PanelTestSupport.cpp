/*
 * Stands in for the user and the surrounding program, so that a test can work the storyboard view
 * and its panels by itself. A fixture builds the view over a fresh document, with its own shell,
 * library host, registry and program folder put in place first and taken away only after the view
 * is gone. Message boxes go to a process-wide log and take their results from a process-wide
 * queue, and both are emptied before each test. The input helpers either inject and pump at once,
 * or return steps for RunWithSteps, whose modal loop handles the input between ticks.
 */
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"

#include <cstdlib>
#include <deque>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Library/LibraryPictureItem.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Panels/EditingPanels.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace panel_test {

namespace {

class RecordingApp : public CWinApp {
public:
    RecordingApp() : CWinApp("Kestrelon Panel Test") {}
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        // A null prompt is logged as an empty string, so each box adds exactly one entry and tests
        // can count the boxes.
        ShownMessages().push_back(prompt ? prompt : "");
        if (MessageAnswers().empty())
            return IDOK;
        const int answer = MessageAnswers().front();
        MessageAnswers().pop_front();
        return answer;
    }
};

} // namespace

std::vector<std::string>& ShownMessages()
{
    static std::vector<std::string> shown;
    return shown;
}

void UseProgramModules()
{
    // The initialiser runs once per process and keeps an application object that is already there.
    // A new one is never deleted, so it stays valid for every later test.
    static auto* app = AfxGetApp() ? nullptr : new RecordingApp;
    static testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    (void)app;
}

void Pump() { user_test::PumpUntilIdle(); }

void PumpAsTheProgram()
{
    MSG msg;
    // The bound of 2000 messages ends the loop even when a window keeps posting new ones.
    for (int i = 0; i < 2000 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A message that PreTranslateMessage takes must not be dispatched as well, or the key
        // would act twice.
        if (AfxGetThread() && AfxGetThread()->PreTranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

void PressKey(UINT key)
{
    win::user::InjectKey(key, true);
    win::user::InjectKey(key, false);
}

HWND ActiveDialog() { return display_test::WindowOnTop(); }

std::function<void()> WaitStep(std::function<bool()> ready)
{
    // RepeatStep puts this same step up again for the next tick, so `ready` is asked afresh each
    // time and must stay cheap to call repeatedly.
    return [ready = std::move(ready)] {
        if (!ready())
            display_test::RepeatStep();
    };
}

std::deque<int>& MessageAnswers()
{
    static std::deque<int> answers;
    return answers;
}

double MeanDifference(const CIplImage* a, const CIplImage* b)
{
    // A missing picture and a mismatch both give 1e9, far above the 255 that two real pictures can
    // reach, so a test for likeness fails on them.
    const IplImage* x = a ? a->GetImage() : nullptr;
    const IplImage* y = b ? b->GetImage() : nullptr;
    if (!x || !y || x->width != y->width || x->height != y->height || x->nChannels != y->nChannels)
        return 1e9;
    double sum = 0;
    // Rows are found by each picture's own widthStep, as rows may be padded. The samples are read
    // as unsigned: as signed chars 200 would be -56, and its distance from 100 would come out as
    // 156 instead of 100.
    for (int row = 0; row < x->height; ++row)
        for (int i = 0; i < x->width * x->nChannels; ++i)
            sum += std::abs(static_cast<unsigned char>(x->imageData[row * x->widthStep + i]) -
                            static_cast<unsigned char>(y->imageData[row * y->widthStep + i]));
    return sum / (static_cast<double>(x->width) * x->height * x->nChannels);
}

std::unique_ptr<CIplImage> LibraryItemPicture(CLibraryItem* item)
{
    auto* pictured = dynamic_cast<CLibraryPictureItem*>(item);
    IDXSurface* picture = pictured ? pictured->GetPicture() : nullptr;
    const SIZE size = LibraryImageFactory::GetSize(picture);
    if (!picture || size.cx <= 0 || size.cy <= 0)
        return nullptr;
    com::ComPtr<IDXARGBReadWritePtr> pointer = LibraryImageFactory::LockPixels(picture);
    if (!pointer)
        return nullptr;
    std::vector<DWORD> pixels(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    // With no row padding asked for, the pixels come out packed, and pixel (x, y) sits at y * cx +
    // x.
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(pixels.data()), TRUE, RECT{0, 0, size.cx, size.cy}, 0};
    if (pointer->UnpackRect(&desc) != S_OK)
        return nullptr;
    auto image = std::make_unique<CIplImage>(size.cx, size.cy, 0u);
    IplImage* out = image->GetImage();
    if (!out)
        return nullptr;
    for (LONG y = 0; y < size.cy; ++y)
        for (LONG x = 0; x < size.cx; ++x) {
            // The low byte is blue and goes first, as the 24-bit image keeps blue, green, red; the
            // alpha byte is dropped. A pixel of 0xFF112233 becomes the bytes 33 22 11.
            const DWORD pixel = pixels[static_cast<size_t>(y * size.cx + x)];
            char* at = out->imageData + y * out->widthStep + 3 * x;
            at[0] = static_cast<char>(pixel & 0xFF);
            at[1] = static_cast<char>((pixel >> 8) & 0xFF);
            at[2] = static_cast<char>((pixel >> 16) & 0xFF);
        }
    return image;
}

bool WriteShotsClip(const std::string& path)
{
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
    clip.width = 160;
    clip.height = 120;
    clip.frames = 50;
    clip.shotLength = 10;
    return playback_test::WriteClip(path, clip);
}

void ReleaseSlider(CWnd* panel, KLSliderCtrl* slider, int value)
{
    ASSERT_NE(slider, nullptr);
    // The scroll messages below go to the panel and not to the slider, so the slider must already
    // stand at the value when the panel hears of it. The tracking message comes first, then the
    // one that ends the drag.
    slider->SetPos(value);
    const HWND inner = slider->GetSlider()->GetHwnd();
    panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
    panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
}

namespace {

void PressAndRelease(POINT at)
{
    // Nothing is pumped here: ClickOnScreen pumps afterwards, while ClickSteps leaves the input to
    // the modal loop.
    win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
    win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
}

POINT PointIn(HWND target, POINT offset)
{
    RECT r{};
    ::GetWindowRect(target, &r);
    // A negative x alone chooses the middle, whatever y is. For a window from (100, 50) to (300,
    // 90), {-1, -1} gives (200, 70) and {5, 6} gives (105, 56).
    return offset.x < 0 ? POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}
                        : POINT{r.left + offset.x, r.top + offset.y};
}

// The middle of the slider's thumb on the screen.
POINT ThumbCentre(SliderElement* slider)
{
    const CGfxRect thumb = slider->ClientToScreen(slider->GetThumb()->GetBounds());
    return POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
}

bool WithinTrack(SliderElement* slider, POINT at)
{
    RECT track{};
    ::GetWindowRect(slider->GetHwnd(), &track);
    // The pointer may run 8 pixels past either end, which leaves room to reach the outermost
    // values. Only x counts, as the drags here are horizontal.
    return at.x >= track.left - 8 && at.x <= track.right + 8;
}

} // namespace

void ClickOnScreen(POINT screen)
{
    // The pointer comes first, and the window it leaves may let the capture
    // go on that move (hover tracking): the button follows once it is
    // handled, as it does for a user.
    win::user::InjectMouseMove(screen);
    Pump();
    PressAndRelease(screen);
    Pump();
}

void ClickWindow(HWND target, POINT offset) { ClickOnScreen(PointIn(target, offset)); }

void ClickDlgItem(CWnd* dialog, int id) { ClickWindow(::GetDlgItem(dialog->GetSafeHwnd(), id)); }

std::vector<std::function<void()>> ClickSteps(std::function<HWND()> target)
{
    // `target` is asked in each step, because the window may not exist yet when the steps are
    // made. The move is a step of its own so that the modal loop can handle it before the button
    // goes down.
    return {[target] { win::user::InjectMouseMove(PointIn(target(), {-1, -1})); },
            [target] { PressAndRelease(PointIn(target(), {-1, -1})); }};
}

bool DragSliderTo(KLSliderCtrl* slider, INT value)
{
    SliderElement* element = slider->GetSlider();
    POINT at = ThumbCentre(element);
    win::user::InjectMouseMove(at);
    win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
    Pump();
    // One pixel at a time, pumped after each move, so that GetPos is current when the loop tests
    // it. If a pixel jumps over `value`, the drag runs on to the end of the track and the result
    // is false.
    const LONG step = value > slider->GetPos() ? 1 : -1;
    while (slider->GetPos() != value && WithinTrack(element, at)) {
        at.x += step;
        win::user::InjectMouseMove(at);
        Pump();
    }
    // The button is let go even when the value was not reached, so no drag is left open for the
    // next input.
    win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
    Pump();
    return slider->GetPos() == value;
}

std::vector<std::function<void()>> DragThumbSteps(std::function<SliderElement*()> find, std::function<bool()> reached,
                                                  bool left)
{
    // The pointer's place, shared by the steps.
    auto at = std::make_shared<POINT>();
    return {[find, at] {
                SliderElement* slider = find();
                ASSERT_NE(slider, nullptr);
                *at = ThumbCentre(slider);
                win::user::InjectMouseMove(*at);
                win::user::InjectMouseButton(win::user::MouseButton::Left, true, *at);
            },
            WaitStep([find, reached, left, at] {
                // Leaving the track also ends the step, without a failure, so the caller must
                // check for itself that the value was reached.
                if (reached() || !WithinTrack(find(), *at))
                    return true;
                at->x += left ? -1 : 1;
                win::user::InjectMouseMove(*at);
                return false;
            }),
            [at] { win::user::InjectMouseButton(win::user::MouseButton::Left, false, *at); }};
}

void RunWithSteps(std::vector<std::function<void()>> steps, const std::function<void()>& body,
                  std::chrono::milliseconds afterLast)
{
    display_test::ScriptLimits limits;
    limits.afterLast = afterLast;
    display_test::RunScript(steps, body, limits);
}

void PanelTest::SetUp()
{
    UseProgramModules();
    registry = std::make_unique<ScopedRegistry>();
    // The shell that was installed before is kept so that TearDown can put it back.
    previousShell = CSBViewShell::Install(&shell);
    SetLibraryViewHost(&libraryHost);
    shell.folder = files.Path().c_str();
    JoinEditingPanels();
    SetLibraryProgramFolder((programFolder.Path() + "/").c_str());
    ShownMessages().clear();
    MessageAnswers().clear();
    MakeView();
}

void PanelTest::TearDown()
{
    // The view closes while its shell, library host and registry are still in place; the registry
    // goes last, so settings stored on closing stay in the test's hives.
    DestroyView();
    CSBViewShell::Install(previousShell);
    SetLibraryViewHost(nullptr);
    SetLibraryProgramFolder("");
    registry.reset();
}

void PanelTest::MakeView()
{
    host = new CWnd;
    ASSERT_TRUE(host->CreateEx(0, AfxRegisterWndClass(0), "View Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               1024, 740, nullptr, nullptr));
    document = new CSBDoc;
    // MFC would otherwise delete the document along with its last view; DestroyView deletes it
    // instead.
    document->m_bAutoDelete = FALSE;
    view = new CSBView;
    CCreateContext context;
    context.m_pCurrentDoc = document;
    ASSERT_TRUE(view->Create(nullptr, "Storyboard View", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 740), host,
                             AFX_IDW_PANE_FIRST, &context));
    // No frame window does the first update here, so it is called by hand once the view has its
    // document.
    view->OnInitialUpdate();
    view->RecalcLayout();
    Pump();
}

void PanelTest::DestroyView()
{
    // The open panel is closed first, while the view and the document it works on still exist.
    if (view)
        view->Modes().SetMode(EditingMode::None);
    if (host) {
        host->DestroyWindow();
        delete host;
        host = nullptr;
    }
    // The view is a child of the host and, as an MFC view, deletes itself when its window is
    // destroyed, so the pointer is only cleared.
    view = nullptr;
    // Messages left over from the closing are handled before the document goes.
    Pump();
    delete document;
    document = nullptr;
}

Scene* PanelTest::ColourScene(COLORREF colour, double seconds)
{
    auto* scene = new Scene(colour);
    scene->SetDuration(CMediaTime::FromMilliseconds(seconds * 1000.0));
    return scene;
}

Scene* PanelTest::StillScene(const std::string& name, double seconds)
{
    const std::string path = files.File(name + ".bmp");
    EXPECT_TRUE(media_fixtures::WriteStill(path, media_fixtures::StillKind::Bmp24, 64, 48));
    auto* scene = new Scene(path.c_str());
    scene->SetDuration(CMediaTime::FromMilliseconds(seconds * 1000.0));
    return scene;
}

void PanelTest::Build(const std::vector<Scene*>& scenes, int row)
{
    Storyboard& board = *document->GetStoryboard();
    INT slot = 0;
    for (Scene* scene : scenes) {
        // Scenes take the even slots and transitions the odd ones between them: three scenes land
        // in 0, 2 and 4, with transitions in 1 and 3.
        if (slot > 0 && row >= 0)
            board.SetItem(new Transition(TransitionCatalog::Create(row)), slot - 1);
        board.SetItem(scene, slot);
        slot += 2;
    }
    view->GetStrip()->Invalidate();
    Pump();
}

KLToolDialog* PanelTest::EnterMode(int slot, EditingMode mode)
{
    // Leaving the current mode first makes the later SetMode a real entry, even when `mode` was
    // already open, and the slot changes while no panel is showing.
    view->Modes().SetMode(EditingMode::None);
    view->Strip().SetStripCurrentSlot(slot);
    Pump();
    view->Modes().SetMode(mode);
    Pump();
    return view->Modes().GetModePanelOf(mode);
}

} // namespace panel_test
