// The video renderer on the headless desktop: its window placed in an
// owner window through the graph's IVideoWindow, the decoded frames drawn
// there, as a snapshot of the owner shows.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Av/Av.h"
#include "Platform/Av/AviWriter.h"
#include "Platform/Av/tests/AviReadBack.h"
#include "Platform/Display/Display.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"
#include "Platform/DShow/Filters/tests/WritingTestSupport.h"
#include "Platform/Win/Kernel/Time.h"
#include "Platform/Win/User/User.h"
#include "tests/support/TempDir.h"

namespace {

using namespace writing_test;

// Pure green passes neither Reddish nor Bluish, since its red and blue are both 0, so a spot of
// bare owner window is never taken for part of the picture.
constexpr COLORREF kOwnerColour = RGB(0, 200, 0);
constexpr LONG kStyle = 0x46000000; // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN

struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // Rows lie one after another without padding, three bytes a pixel. In a 300 wide snapshot,
    // (84, 30) starts at byte (30 * 300 + 84) * 3 = 27252. The point is not checked against the
    // size, so callers must stay inside the snapshot.
    COLORREF At(int x, int y) const
    {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return RGB(p[0], p[1], p[2]);
    }
};

// The window's snapshot, decoded by FFmpeg's PNG decoder.
std::optional<Snapshot> TakeSnapshot(HWND window, const std::string& path)
{
    if (!display::SaveWindowPng(window, path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    av::CodecPtr decoder;
    av::FramePtr frame(av_frame_alloc());
    // At reads three bytes a pixel in red, green, blue order, so a picture decoded to another
    // pixel format counts as a failure, just like a decoder error.
    if (av::OpenDecoder(AV_CODEC_ID_PNG, decoder) < 0 || av::DecodePicture(decoder.get(), bytes, frame.get()) < 0 ||
        frame->format != AV_PIX_FMT_RGB24)
        return std::nullopt;
    Snapshot snapshot{frame->width, frame->height, {}};
    // Copied row by row because FFmpeg may pad each row: linesize can be larger than width * 3.
    // Dropping the padding gives the tight layout At computes with.
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        snapshot.rgb.insert(snapshot.rgb.end(), row, row + frame->width * 3);
    }
    return snapshot;
}

// Thresholds leave room for small colour shifts on the way to the screen. CLR_INVALID has both red
// and blue at 255, so it is neither reddish nor bluish and a failed snapshot fails either check.
bool Reddish(COLORREF c) { return GetRValue(c) > 200 && GetBValue(c) < 60; }
bool Bluish(COLORREF c) { return GetBValue(c) > 200 && GetRValue(c) < 60; }

// Handles what is queued for this thread's windows and returns once the queue is empty; it does
// not wait. Work another thread posts later needs a further call, which is why some tests call it
// in a loop.
void PumpUntilIdle()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// Each test gets a fresh graph with a three-frame source connected straight to the renderer, whose
// window sits inside a green owner window. Tests drive the graph through its COM interfaces, then
// pump messages and read pixels from a snapshot of the owner. Pixel positions are written as the
// window's offset (20, 10) plus a point inside the window, so they depend on PlaceVideoWindow.
class VideoRenderer : public testing::Test {
protected:
    void SetUp() override
    {
        // The display has to run before the first window is created, and TearDown stops it only
        // after the last one is destroyed.
        ASSERT_TRUE(display::Start(display::Backend::Headless));
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = CreateSolidBrush(kOwnerColour);
        wc.lpszClassName = "VideoOwner";
        // The result is not checked: if the class is still registered from an earlier test, this
        // call fails and the window below is made from the existing class.
        RegisterClassA(&wc);
        // The owner is borderless at the screen's origin, so a point in it is the same point on
        // the screen, which the mouse test relies on. WS_CLIPCHILDREN keeps its green background
        // from being painted over the video window.
        m_owner = CreateWindowExA(0, "VideoOwner", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_owner);
        PumpUntilIdle();
        m_source = MakeSource(RgbFrames(64, 48, UNITS / 25, 3));
        m_renderer = MakeFilter(CLSID_VideoRenderer);
        ASSERT_EQ(m_graph->AddFilter(m_source.Get(), u"Source"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_renderer.Get(), u"Video Renderer"), S_OK);
        ASSERT_EQ(ConnectFilters(m_graph.Get(), m_source.Get(), m_renderer.Get()), S_OK);
        PlaceVideoWindow();
    }

    // The graph's video window as a child of the owner at (20, 10),
    // 128 x 96, as the players place it.
    void PlaceVideoWindow()
    {
        // The graph hands out this interface only when it holds a video renderer, so the filters
        // must have been added first.
        ASSERT_EQ(m_window.QueryFrom(m_graph.Get(), IID_IVideoWindow), S_OK);
        // The owner comes before the position so that (20, 10) is measured from the owner's client
        // area and not from the screen.
        ASSERT_EQ(m_window->put_Owner(reinterpret_cast<OAHWND>(m_owner)), S_OK);
        ASSERT_EQ(m_window->put_WindowStyle(kStyle), S_OK);
        ASSERT_EQ(m_window->SetWindowPosition(20, 10, 128, 96), S_OK);
        ASSERT_EQ(m_window->put_Visible(OATRUE), S_OK);
        PumpUntilIdle();
    }

    void TearDown() override
    {
        // The video window is taken out of the owner first, because destroying a window destroys
        // its children too. The pointer is null when SetUp stopped early.
        if (m_window)
            m_window->put_Owner(0);
        // The fixture's references to the filters and the graph are dropped while the owner window
        // and the display still exist.
        m_window = nullptr;
        m_source = nullptr;
        m_renderer = nullptr;
        m_graph = nullptr;
        DestroyWindow(m_owner);
        PumpUntilIdle();
        display::Stop();
    }

    // The colour in the middle of the video window, on a snapshot.
    COLORREF VideoCentre()
    {
        PumpUntilIdle();
        auto snapshot = TakeSnapshot(m_owner, m_dir.File("centre.png"));
        // The middle of the 128 x 96 window is at (84, 58) in the owner. Without a snapshot the
        // answer is CLR_INVALID, which matches neither colour test.
        return snapshot ? snapshot->At(20 + 64, 10 + 48) : CLR_INVALID;
    }

    // The owner's snapshot shows the frame in the video window's place:
    // red above, blue below, the owner's colour around it.
    void ExpectFrameShown()
    {
        PumpUntilIdle();
        auto snapshot = TakeSnapshot(m_owner, m_dir.File("owner.png"));
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->width, 300);
        // The 64 x 48 frame is stretched to 128 x 96, so red meets blue at y = 10 + 48 = 58. The
        // samples at y = 30 and y = 86 lie well away from that edge on either side.
        EXPECT_TRUE(Reddish(snapshot->At(20 + 64, 10 + 20))) << std::hex << snapshot->At(84, 30);
        EXPECT_TRUE(Bluish(snapshot->At(20 + 64, 10 + 76))) << std::hex << snapshot->At(84, 86);
        // The point (5, 5) is above and left of the video window, and (160, 58) is right of its
        // edge at x = 148. Both must be untouched green, so a picture spilling out of its window
        // fails here.
        EXPECT_EQ(snapshot->At(5, 5), kOwnerColour);
        EXPECT_EQ(snapshot->At(20 + 140, 10 + 48), kOwnerColour);
    }

    testing_support::TempDir m_dir;
    HWND m_owner = nullptr;
    // Created with the fixture object, so before SetUp runs. The seek test replaces it with a
    // graph of its own.
    com::ComPtr<IGraphBuilder> m_graph = MakeGraph();
    com::ComPtr<IBaseFilter> m_source;
    com::ComPtr<IBaseFilter> m_renderer;
    com::ComPtr<IVideoWindow> m_window;
};

TEST_F(VideoRenderer, PlayedFramesAreDrawnInTheOwnersWindow)
{
    LONG left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(m_window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{20, 10, 128, 96}));
    LONG visible = OAFALSE;
    ASSERT_EQ(m_window->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, OATRUE);
    com::ComPtr<IBasicVideo> video;
    ASSERT_EQ(video.QueryFrom(m_graph.Get(), IID_IBasicVideo), S_OK);
    LONG videoWidth = 0, videoHeight = 0;
    // The video size is that of the source's frames and does not follow the 128 x 96 window.
    ASSERT_EQ(video->GetVideoSize(&videoWidth, &videoHeight), S_OK);
    EXPECT_EQ(videoWidth, 64);
    EXPECT_EQ(videoHeight, 48);
    // RunToEnd has stopped the graph when it returns, so the check after it also needs the last
    // frame to stay visible in a stopped graph.
    ASSERT_EQ(RunToEnd(m_graph.Get()), EC_COMPLETE);
    ExpectFrameShown();
}

TEST_F(VideoRenderer, PausingShowsAndHoldsTheFirstFrame)
{
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
    // Pause may answer S_FALSE while the change of state is still under way, hence SUCCEEDED; the
    // GetState call then waits up to 10 s for it to finish.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(10000, &state), S_OK) << "the pause completes once a frame is held";
    EXPECT_EQ(state, State_Paused);
    com::ComPtr<IBasicVideo> video;
    ASSERT_EQ(video.QueryFrom(m_graph.Get(), IID_IBasicVideo), S_OK);
    LONG bytes = 0;
    // With a null buffer the call only reports the size needed.
    EXPECT_EQ(video->GetCurrentImage(&bytes, nullptr), S_OK);
    // The image is given with four bytes a pixel though the source has three: 40 + 64 * 48 * 4 =
    // 12328 bytes.
    EXPECT_EQ(bytes, static_cast<LONG>(sizeof(BITMAPINFOHEADER)) + 64 * 48 * 4);
    ExpectFrameShown();
    control->Stop();
}

TEST_F(VideoRenderer, DestinationRectanglePlacesThePictureInTheWindow)
{
    com::ComPtr<IBasicVideo> video;
    ASSERT_EQ(video.QueryFrom(m_graph.Get(), IID_IBasicVideo), S_OK);
    // S_OK means yes and S_FALSE means no. Both are success codes, so the exact value has to be
    // compared.
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_OK);
    // A destination of zero width is refused.
    EXPECT_EQ(video->SetDestinationPosition(0, 0, 0, 10), E_INVALIDARG);
    ASSERT_EQ(video->SetDestinationPosition(64, 48, 64, 48), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_FALSE);
    ASSERT_EQ(RunToEnd(m_graph.Get()), EC_COMPLETE);
    PumpUntilIdle();
    auto snapshot = TakeSnapshot(m_owner, m_dir.File("placed.png"));
    ASSERT_TRUE(snapshot);
    // The picture fills the lower right quarter of the video window.
    EXPECT_TRUE(Reddish(snapshot->At(20 + 96, 10 + 56)));
    // On the owner the picture now covers y from 58 to 106, with its colours meeting at y = 82.
    // The red sample is at y = 66 and this blue one at y = 98.
    EXPECT_TRUE(Bluish(snapshot->At(20 + 96, 10 + 88)));
    // The point (50, 30) is inside the video window but outside the destination rectangle. With
    // the default destination it would be red.
    EXPECT_FALSE(Reddish(snapshot->At(20 + 30, 10 + 20))) << "the border, not the picture";
}

// A file of 10 uncompressed frames, red for the first 0.2 s and blue after.
std::string WriteTwoColourFile(const std::string& path)
{
    av::AviWriter writer;
    av::AviStreamFormat format;
    format.handler = av::kAviHandlerDib;
    format.compressed = false;
    format.rate = 25;
    format.width = 64;
    format.height = 48;
    // A row takes 64 * 3 = 192 bytes, already a multiple of four, so frames need no row padding
    // and have 9216 bytes.
    format.format = avi_test::BitmapHeader(64, 48, 24, 0, 64 * 48 * 3);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(writer.Create(path), 0);
    EXPECT_EQ(writer.AddStream(format), 0);
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> frame(64 * 48 * 3, 0);
        for (size_t at = 0; at < frame.size(); at += 3)
            frame[at + (i < 5 ? 2 : 0)] = 255; // red, then blue (BGR)
        EXPECT_EQ(writer.Write(0, -1, 1, frame.data(), frame.size(), av::kAviKeyFrame), 0);
    }
    // The file must be finished before a graph opens it.
    EXPECT_EQ(writer.Finish(), 0);
    return path;
}

TEST_F(VideoRenderer, SeekWhilePausedShowsTheFrameAtTheNewPosition)
{
    // A graph of its own, built by RenderFile.
    m_window = nullptr;
    // The new graph takes the place of the fixture's, so PlaceVideoWindow, VideoCentre and
    // TearDown work on it unchanged.
    m_graph = MakeGraph();
    const std::string path = WriteTwoColourFile(m_dir.File("two.avi"));
    ASSERT_EQ(m_graph->RenderFile(win::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    PlaceVideoWindow();
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_graph.Get(), IID_IMediaControl), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(10000, &state), S_OK);
    // Seeing red first shows that the blue found later comes from the seek.
    EXPECT_TRUE(Reddish(VideoCentre()));

    com::ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(seeking.QueryFrom(m_graph.Get(), IID_IMediaSeeking), S_OK);
    // UNITS is one second, so this is 3000000, or 0.3 s. At 25 frames a second that falls in frame
    // 7, which covers 0.28 to 0.32 s and is blue.
    LONGLONG position = 3 * UNITS / 10;
    ASSERT_TRUE(SUCCEEDED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning)));
    // The seek makes the renderer wait for a new frame. Without this wait the snapshot could still
    // show the old red one.
    ASSERT_EQ(control->GetState(10000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_TRUE(Bluish(VideoCentre())) << "the frame at 0.3 s";
    control->Stop();
}

TEST_F(VideoRenderer, FullScreenCoversTheScreenAndComesBack)
{
    // The graph is not running here: full screen mode is a matter of the window alone. Leaving it
    // must restore the placement and the owner that PlaceVideoWindow set.
    ASSERT_EQ(m_window->put_FullScreenMode(OATRUE), S_OK);
    LONG fullScreen = OAFALSE;
    ASSERT_EQ(m_window->get_FullScreenMode(&fullScreen), S_OK);
    EXPECT_EQ(fullScreen, OATRUE);
    LONG left = -1, top = -1, width = 0, height = 0;
    ASSERT_EQ(m_window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}),
              (std::vector<LONG>{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
    ASSERT_EQ(m_window->put_FullScreenMode(OAFALSE), S_OK);
    ASSERT_EQ(m_window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{20, 10, 128, 96}));
    OAHWND owner = 0;
    ASSERT_EQ(m_window->get_Owner(&owner), S_OK);
    EXPECT_EQ(reinterpret_cast<HWND>(owner), m_owner);
}

TEST_F(VideoRenderer, AFullScreenWindowThatLosesTheFocusGivesTheScreenBackWithAnEvent)
{
    ASSERT_EQ(m_window->put_FullScreenMode(OATRUE), S_OK);
    // A second top-level window of this thread, clear of the owner's 300 x 200 area, to take the
    // foreground from the full screen window.
    HWND other = CreateWindowExA(0, "VideoOwner", "", WS_POPUP | WS_VISIBLE, 500, 500, 20, 20, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(other);
    SetForegroundWindow(other);
    com::ComPtr<IMediaEvent> events;
    ASSERT_EQ(events.QueryFrom(m_graph.Get(), IID_IMediaEvent), S_OK);
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    bool lost = false;
    // Waits at most about 100 * 50 ms = 5 s. Messages are pumped on each turn so that this
    // thread's windows can handle the change of focus; other events are freed and passed over.
    for (int poll = 0; poll < 100 && !lost; ++poll) {
        PumpUntilIdle();
        if (events->GetEvent(&code, &first, &second, 50) == S_OK) {
            lost = code == EC_FULLSCREEN_LOST;
            events->FreeEventParams(code, first, second);
        }
    }
    EXPECT_TRUE(lost) << "EC_FULLSCREEN_LOST was sent";
    // Starts at the opposite of the expected value, so a call that left it unwritten would fail
    // the check.
    LONG fullScreen = OATRUE;
    ASSERT_EQ(m_window->get_FullScreenMode(&fullScreen), S_OK);
    EXPECT_EQ(fullScreen, OAFALSE);
    LONG left = -1, top = -1, width = 0, height = 0;
    ASSERT_EQ(m_window->GetWindowPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{20, 10, 128, 96}));
    DestroyWindow(other);
}

TEST_F(VideoRenderer, TheFramesOfARunAreCounted)
{
    ASSERT_EQ(RunToEnd(m_graph.Get()), EC_COMPLETE);
    com::ComPtr<IQualProp> quality;
    ASSERT_EQ(quality.QueryFrom(m_renderer.Get(), IID_IQualProp), S_OK);
    // Starting values differ from the expected ones, so a getter that writes nothing is noticed.
    int drawn = 0, dropped = -1, offset = -1;
    ASSERT_EQ(quality->get_FramesDrawn(&drawn), S_OK);
    ASSERT_EQ(quality->get_FramesDroppedInRenderer(&dropped), S_OK);
    ASSERT_EQ(quality->get_AvgSyncOffset(&offset), S_OK);
    // The source makes three samples, and RunToEnd takes the clock away, so none is dropped for
    // being late.
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(offset, 0) << "without a clock no frame is late";
}

// Global because a window procedure has no access to the test object; the test sets it to 0 before
// clicking.
UINT g_drained = 0;

LRESULT CALLBACK DrainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN)
        ++g_drained;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(VideoRenderer, MouseInputGoesToTheMessageDrain)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DrainProc;
    wc.lpszClassName = "VideoDrain";
    RegisterClassA(&wc);
    HWND drain = CreateWindowExA(0, "VideoDrain", "", WS_POPUP, 600, 600, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(drain);
    ASSERT_EQ(m_window->put_MessageDrain(reinterpret_cast<OAHWND>(drain)), S_OK);
    g_drained = 0;
    // The screen point (60, 50) lies in the video window, which covers x from 20 to 148 and y from
    // 10 to 106.
    display::Click(display::Button::Left, POINT{20 + 40, 10 + 40});
    // The click reaches the video window's thread, which posts it on.
    for (int poll = 0; poll < 500 && g_drained == 0; ++poll) {
        // The drain window belongs to this thread, so DrainProc runs only when messages are pumped
        // here. The loop gives up after about 5 s.
        PumpUntilIdle();
        Sleep(10);
    }
    EXPECT_EQ(g_drained, 1u);
    // The renderer is told to forget the drain before that window is destroyed.
    m_window->put_MessageDrain(0);
    DestroyWindow(drain);
}

// A plain TEST without the fixture: the graph is empty, so the query that succeeds in
// PlaceVideoWindow has to fail.
TEST(VideoRendererGraph, GraphWithoutVideoRendererHasNoVideoWindow)
{
    com::ComPtr<IGraphBuilder> graph = MakeGraph();
    com::ComPtr<IVideoWindow> window;
    EXPECT_EQ(window.QueryFrom(graph.Get(), IID_IVideoWindow), E_NOINTERFACE);
}

} // namespace
