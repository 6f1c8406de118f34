// The clip copy over files made at test time: the range of a DV file with
// its sound, byte for byte; the pre-roll of temporally compressed video;
// a source without sound; the progress sent to the active view; and the
// ways a copy fails.

#include <filesystem>
#include <fstream>
#include <memory>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Media/ClipSaveHelper.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Document/DocumentMessages.h"

using namespace graph_test;

namespace {

// Writes small clips, copies a range of each with ClipSaveHelper and reads the result back to
// compare it. A copy takes two calls: BuildGraph, which answers 1 or 0, and then Run, which does
// the copying and lets go of the graph. What the copied file cannot show is caught on the side:
// RecordingLog keeps the pre-roll position, and RecordingFrame with its ProgressView keeps the
// progress messages. Times count in units of 100 nanoseconds, which makes kSecond ten million.
constexpr LONGLONG kSecond = 10000000;

// Keeps the debug log's lines, at the players' trace level.
class RecordingLog : public CShellServices {
public:
    INT GetDebugLevel() override { return 4; }
    void WriteDebugLog(LPCSTR text) override { lines += text; }
    std::string lines;
};

// A view that keeps the progress values it is sent.
class ProgressView : public CView {
public:
    explicit ProgressView(std::vector<int>& progress) : m_progress(progress) {}
    // CView leaves OnDraw pure virtual, so the class needs one even with nothing to draw.
    void OnDraw(CDC*) override {}

protected:
    // Looks at each message before the normal dispatch, so the progress message needs no message
    // map entry; it is still passed on like the rest.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == DocumentMessage::kClipProgress)
            m_progress.push_back(static_cast<int>(wParam));
        return CView::WindowProc(message, wParam, lParam);
    }

private:
    // Belongs to the test and has to outlive the view, which writes to it for as long as its
    // window gets messages.
    std::vector<int>& m_progress;
};

// A frame holding a recording view, made the thread's main window when
// asked and its view the active one when asked. The frame and the view
// delete themselves when their windows go.
class RecordingFrame {
public:
    RecordingFrame(std::vector<int>& progress, bool mainWindow, bool activeView)
    {
        // MFC windows need a thread object. One is made only if the process has none, so m_app
        // stays empty otherwise.
        if (!AfxGetThread())
            m_app = std::make_unique<CWinApp>("Kestrelon Clip Save Test");
        m_frame = new CFrameWnd;
        m_frame->Create(nullptr, "Kestrelon", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 150));
        auto* view = new ProgressView(progress);
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), m_frame, AFX_IDW_PANE_FIRST,
                     nullptr);
        // FALSE makes the view active without notifying it of the activation.
        if (activeView)
            m_frame->SetActiveView(view, FALSE);
        // Kept even when the main window is not changed, so the destructor can restore it without
        // asking.
        m_previous = AfxGetThread()->m_pMainWnd;
        if (mainWindow)
            AfxGetThread()->m_pMainWnd = m_frame;
    }
    ~RecordingFrame()
    {
        // The old main window goes back first: MFC posts a quit message when the thread's main
        // window is destroyed, and that would end later message loops.
        AfxGetThread()->m_pMainWnd = m_previous;
        m_frame->DestroyWindow();
        // The application goes last, as destroying the frame still uses the thread object.
        m_app.reset();
    }
    RecordingFrame(const RecordingFrame&) = delete;
    RecordingFrame& operator=(const RecordingFrame&) = delete;

private:
    std::unique_ptr<CWinApp> m_app;
    CFrameWnd* m_frame = nullptr;
    CWnd* m_previous = nullptr;
};

class ClipSaveTest : public GraphFolder {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CallModule("Tessaly", "DllRegisterServer"), S_OK); }

    // Motion-JPEG compresses each picture on its own, so these clips need no pre-roll. They have
    // no sound and play at 25 frames a second: 75 frames last three seconds.
    static playback_test::Clip Mjpeg(int frames)
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.frames = frames;
        return clip;
    }
};

TEST_F(ClipSaveTest, ARangeOfDvCopiesItsFramesUnchangedWithTheSound)
{
    const std::string source = Path("source.avi"), target = Path("copy.avi");
    // 120 frames at 29.97 a second last about four seconds, which leaves a second of material on
    // either side of the range.
    ASSERT_TRUE(playback_test::WriteDvAvi(source, 2, 120));
    ClipSaveHelper copy;
    ASSERT_EQ(copy.BuildGraph(source.c_str(), 1 * kSecond, 3 * kSecond, target.c_str()), 1);
    EXPECT_FALSE(copy.m_bPreroll) << "DV frames stand alone";
    ASSERT_EQ(copy.Run(), S_OK);
    EXPECT_FALSE(copy.m_pGraph) << "the graph is released after the copy";

    media_fixtures::ReadBackFile original, copied;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(source, original));
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, copied));
    EXPECT_EQ(copied.videoCodec, "dvvideo");
    EXPECT_TRUE(copied.audio) << "the sound is copied too";
    ASSERT_NEAR(static_cast<double>(copied.videoPackets.size()), 60.0, 1.0) << "two seconds at 29.97";
    // Finds where the copy begins by looking for its first packet in the source. The size check
    // above ensures there is a first packet; if nothing matches, first ends at the packet count,
    // far from the 30 expected.
    size_t first = 0;
    while (first < original.videoPackets.size() && original.videoPackets[first] != copied.videoPackets[0])
        ++first;
    EXPECT_NEAR(static_cast<double>(first), 30.0, 1.0) << "the copy starts at one second";
    for (size_t i = 0; i < copied.videoPackets.size() && first + i < original.videoPackets.size(); ++i)
        ASSERT_EQ(copied.videoPackets[i], original.videoPackets[first + i]) << "frame " << i;
}

TEST_F(ClipSaveTest, OnlyTemporallyCompressedVideoPrerollsFromThreeSecondsBefore)
{
    playback_test::Clip mpeg;
    mpeg.container = "mpeg";
    mpeg.video = "mpeg1video";
    mpeg.frames = 300;
    const std::string mpegPath = Path("temporal.mpg"), mjpegPath = Path("intra.avi");
    ASSERT_TRUE(playback_test::WriteClip(mpegPath, mpeg));
    ASSERT_TRUE(playback_test::WriteClip(mjpegPath, Mjpeg(300)));
    // The pre-roll starts three seconds early but not before the file: a start at 2 s gives 0, and
    // one at 10 s gives 7 s, or 70000000 units. A null from means that no pre-roll may be logged.
    struct Case {
        const std::string* source;
        LONGLONG start;
        bool preroll;
        const char* from;
    } const cases[] = {
        {&mpegPath, 2 * kSecond, true, "pre-roll from 0\r\n"},
        {&mpegPath, 10 * kSecond, true, "pre-roll from 70000000\r\n"},
        {&mjpegPath, 10 * kSecond, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.source + " from " + std::to_string(c.start));
        RecordingLog log;
        // The log is local to this round, so the earlier services must be back before it dies. No
        // assertion stands between the two Set calls, since its early return would skip the
        // restoring.
        CShellServices* previous = CShellServices::Set(&log);
        ClipSaveHelper copy;
        // Building the graph already settles the pre-roll and logs it, so this test does not run
        // the copy.
        copy.BuildGraph(c.source->c_str(), c.start, c.start + kSecond, Path("copy.avi").c_str());
        CShellServices::Set(previous);
        EXPECT_EQ(copy.m_bPreroll, c.preroll ? TRUE : FALSE);
        if (c.from) {
            EXPECT_NE(log.lines.find(c.from), std::string::npos) << log.lines;
        } else {
            EXPECT_EQ(log.lines.find("pre-roll"), std::string::npos) << log.lines;
        }
    }
    // Exactly three seconds is the edge where the subtraction itself gives 0; the 2 s below would
    // give minus one second and is held at 0.
    EXPECT_EQ(ClipSaveHelper::PrerollPosition(3 * kSecond), 0);
    EXPECT_EQ(ClipSaveHelper::PrerollPosition(2 * kSecond), 0);
    EXPECT_EQ(ClipSaveHelper::PrerollPosition(10 * kSecond), 7 * kSecond);
}

TEST_F(ClipSaveTest, ASourceWithoutSoundCopiesOnlyItsVideo)
{
    const std::string source = Path("silent.avi"), target = Path("copy.avi");
    ASSERT_TRUE(playback_test::WriteClip(source, Mjpeg(75)));
    ClipSaveHelper copy;
    ASSERT_EQ(copy.BuildGraph(source.c_str(), kSecond, 2 * kSecond, target.c_str()), 1);
    ASSERT_EQ(copy.Run(), S_OK);
    media_fixtures::ReadBackFile copied;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, copied));
    EXPECT_EQ(copied.videoCodec, "mjpeg");
    EXPECT_FALSE(copied.audio);
    // One second at 25 frames; the tolerance allows for a frame more or less at the edges of the
    // range.
    EXPECT_NEAR(static_cast<double>(copied.videoPackets.size()), 25.0, 1.0);
}

TEST_F(ClipSaveTest, TheCopyReportsItsProgressToTheActiveViewOnly)
{
    const std::string source = Path("source.avi");
    ASSERT_TRUE(playback_test::WriteClip(source, Mjpeg(75)));
    // Progress needs both a main window and an active view in it. The last two rows take away one
    // each.
    struct Case {
        const char* what;
        bool mainWindow;
        bool activeView;
    } const cases[] = {
        {"a main window with an active view", true, true},
        {"a main window without an active view", true, false},
        {"no main window", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> progress;
        // Declared after the vector and before the copy, so the copy goes first, then the windows,
        // and the vector they write to last.
        RecordingFrame frame(progress, c.mainWindow, c.activeView);
        ClipSaveHelper copy;
        ASSERT_EQ(copy.BuildGraph(source.c_str(), kSecond, 3 * kSecond, Path("copy.avi").c_str()), 1);
        ASSERT_EQ(copy.Run(), S_OK) << "the copy runs with or without anyone to tell";
        if (!c.mainWindow || !c.activeView) {
            EXPECT_TRUE(progress.empty());
            continue;
        }
        ASSERT_FALSE(progress.empty());
        // The range starts one second into a three-second file, so a share of the file would begin
        // near 33.
        EXPECT_EQ(progress.front(), 0) << "the share is of the range, not of the file";
        for (size_t i = 0; i < progress.size(); ++i) {
            EXPECT_GE(progress[i], 0) << i;
            EXPECT_LE(progress[i], 100) << i;
            if (i > 0) {
                EXPECT_GE(progress[i], progress[i - 1]) << "the progress never goes back, at " << i;
            }
        }
    }
}

TEST_F(ClipSaveTest, CopiesThatCannotBeMadeWriteNothing)
{
    const std::string source = Path("source.avi");
    ASSERT_TRUE(playback_test::WriteClip(source, Mjpeg(50)));
    // The source lasts two seconds, so a start at 10 s lies well past its end.
    struct Case {
        const char* what;
        std::string source;
        LONGLONG start, stop;
        std::string target;
    } const cases[] = {
        {"an empty range", source, 0, 0, Path("a.avi")},
        {"a range past the end", source, 10 * kSecond, 12 * kSecond, Path("b.avi")},
        {"an unwritable target", source, 0, kSecond, Path("no/such/folder/c.avi")},
        {"a missing source", Path("missing.avi"), 0, kSecond, Path("d.avi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipSaveHelper copy;
        EXPECT_EQ(copy.BuildGraph(c.source.c_str(), c.start, c.stop, c.target.c_str()), 0);
        // Run after a failed BuildGraph has no graph to run: it reports the failure and creates no
        // file.
        EXPECT_EQ(copy.Run(), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(c.target));
    }
}

TEST_F(ClipSaveTest, EscapeOrAGraphErrorEndsTheCopyAsFailed)
{
    const std::string source = Path("source.avi");
    ASSERT_TRUE(playback_test::WriteClip(source, Mjpeg(50)));
    // STATIC is a system class, so nothing has to be registered. The window belongs to this
    // thread, which puts a key posted to it in the queue that Run reads.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "graph error");
        ClipSaveHelper copy;
        ASSERT_EQ(copy.BuildGraph(source.c_str(), 0, kSecond, Path("copy.avi").c_str()), 1);
        if (escape) {
            // Posted before Run starts, the key waits in the queue and is met during the copy. The
            // error event in the other branch waits in the graph in the same way.
            PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            com::ComPtr<IMediaEventSink> sink;
            ASSERT_EQ(sink.QueryFrom(copy.m_pGraph.Get(), IID_IMediaEventSink), S_OK);
            // An error without a DirectShow text shows no box.
            sink->Notify(EC_ERRORABORT, static_cast<LONG_PTR>(0x12345678), 0);
        }
        EXPECT_EQ(copy.Run(), E_FAIL);
        EXPECT_FALSE(copy.m_pGraph) << "stopped and released";
        EXPECT_EQ(copy.TearDown(), E_FAIL) << "nothing is left to tear down";
    }
    DestroyWindow(window);
}

} // namespace
