// The DV stream threads through the player on the simulated bus: transmit
// onto the deck's tape with its end reports, capture into a file with its
// limits and failures, and the live feed.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/tests/DVTestSupport.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "tests/support/TempDir.h"

using namespace dv1394;

namespace {

// The video blocks of a DV frame: the 80-byte blocks of type 4.
std::vector<BYTE> VideoBlocks(const std::vector<BYTE>& frame)
{
    std::vector<BYTE> video;
    for (size_t at = 0; at + 80 <= frame.size(); at += 80)
        if ((frame[at] >> 5) == 4)
            video.insert(video.end(), frame.begin() + static_cast<std::ptrdiff_t>(at),
                         frame.begin() + static_cast<std::ptrdiff_t>(at + 80));
    return video;
}

constexpr UINT kTransmitEnded = DVControlPanel::kTransmitEnded;
constexpr UINT kStreamNotStarted = DVControlPanel::kStreamFailed;
constexpr UINT kCaptureFailed = DVControlPanel::kCaptureFailed;
constexpr UINT kTransmitFailed = DVControlPanel::kTransmitFailed;
constexpr UINT kCaptureProgress = DVControlPanel::kCaptureProgress;
constexpr UINT kTransmitProgress = DVControlPanel::kTransmitProgress;

class DVStreams : public DVFixture {
protected:
    void TearDown() override
    {
        if (player) {
            player->SetClosing(1);
            player.reset();
        }
        EXPECT_EQ(DvStreamOpenHandles(), 0);
        EXPECT_EQ(SimulatedStreamReservations(), 0);
        DVFixture::TearDown();
    }

    void Make(BOOL onDeck)
    {
        player = std::make_unique<CDVPlayer>(&host, nullptr);
        ASSERT_EQ(player->Initialize(), 1);
        player->SetClosing(1);
        if (onDeck) {
            player->SetSelectedDevice(1);
            ASSERT_EQ(player->SwitchDevice(), 1);
        }
        player->SetClosing(0);
        player->SetCaptureFolder(m_dir.Path().c_str(), "take");
    }

    int Mode() const
    {
        int mode = -1;
        player->GetMode(&mode);
        return mode;
    }

    int EndReports() const { return host.Count(kTransmitEnded) + host.Count(kTransmitFailed); }
    // Waits for the transmit to end by itself, stops it and checks that it
    // ended once, with `report`; false when it never ended.
    bool EndsOnceWith(UINT report, const std::string& label)
    {
        if (!host.WaitFor([](const PostedMessage& m) {
                return m.message == kTransmitEnded || m.message == kTransmitFailed;
            })) {
            ADD_FAILURE() << label << ": the transmit never ended";
            return false;
        }
        player->StopTransmit();
        host.Pump();
        EXPECT_EQ(EndReports(), 1) << label;
        EXPECT_EQ(host.Count(report), 1) << label;
        return true;
    }

    testing_support::TempDir m_dir;
    RecordingHost host;
    std::unique_ptr<CDVPlayer> player;
};

TEST_F(DVStreams, ATransmitRecordsTheFileOntoTheDecksTape)
{
    const std::string file = m_dir.File("movie.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 20));
    Make(TRUE);
    SimulatedStreamRealTime(TRUE);
    DVSetSleepScale(100);  // the end sequence waits for the queued frames to go out
    const uint64_t deck = SimulatedDeckId();
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::Transmit);
    EXPECT_EQ(player->StartTransmit(), 0);
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1), 1);
    EXPECT_EQ(player->GetPreviousFunc(), DVRowRecord);
    ASSERT_TRUE(host.WaitForMessage(kTransmitEnded));
    EXPECT_EQ(EndReports(), 1);
    EXPECT_GT(host.Count(kTransmitProgress), 0);
    const DeckTransmitStats stats = DeckStats(deck);
    EXPECT_EQ(stats.framesReceived, 20);
    EXPECT_EQ(stats.repeats, 0);
    EXPECT_EQ(stats.badFrames, 0);
    EXPECT_GT(stats.framesRecorded, 0);
    // The last frame recorded is the file's last, its picture as the file
    // has it (the file's sound goes into the frame's audio blocks).
    const BYTE none[4] = {0, 0, 0, 0};
    const long last = static_cast<long>(DeckPosition(deck)) - 1;
    const std::vector<BYTE> picture = VideoBlocks(DvTestFrame(19, none, FALSE, FALSE));
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(VideoBlocks(DeckTapeFrame(deck, last)), picture);
    player->OnCameraStop();
    EXPECT_EQ(Mode(), CDVPlayer::NullState);
    host.Pump();
    EXPECT_EQ(EndReports(), 1);
}

TEST_F(DVStreams, FilesOfNoneOrOneFrameEndNormally)
{
    for (int frames : {0, 1}) {
        const std::string file = m_dir.File("short" + std::to_string(frames) + ".avi");
        ASSERT_TRUE(WriteDvTestFile(file, frames));
        Make(TRUE);
        player->SetTransmitFile(file.c_str());
        ASSERT_EQ(player->StartTransmit(), 1);
        ASSERT_TRUE(host.WaitForMessage(kTransmitEnded)) << frames;
        player->StopTransmit();
        host.Pump();
        EXPECT_EQ(EndReports(), 1) << frames;
        EXPECT_EQ(DeckStats(SimulatedDeckId()).framesReceived, frames);
        player->SetClosing(1);
        player.reset();
        host.posted.clear();
        SimulatedBusDefault();
        SimulatedStreamRealTime(FALSE);
    }
}

TEST_F(DVStreams, TheTransmitEndsOnceForEveryWayOut)
{
    const std::string file = m_dir.File("long.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 40));
    struct Case {
        const char* name;
        std::function<void(CDVPlayer&)> act;
        UINT report;
    };
    const Case cases[] = {
        {"the player stops", [](CDVPlayer& p) { p.StopTransmit(); }, kTransmitFailed},
        {"the transport stops", [](CDVPlayer& p) { p.DoCommand(CDVPlayer::CTRLPANEL_STOP, 0); }, kTransmitEnded},
        {"the last frame", [](CDVPlayer& p) { p.DoCommand(CDVPlayer::CTRLPANEL_LASTFRAME, 0); }, kTransmitEnded},
        {"the stream stalls", [](CDVPlayer&) { SimulatedStreamFaults()->stalled = TRUE; }, kTransmitFailed},
        {"the node is unplugged", [](CDVPlayer&) { SimulatedBusUnplug(SimulatedDeckId(), TRUE); }, kTransmitFailed},
        {"a buffer fails", [](CDVPlayer&) { SimulatedStreamFaults()->failedBuffers = 1; }, kTransmitFailed},
    };
    for (const Case& c : cases) {
        Make(TRUE);
        SimulatedStreamRealTime(TRUE);
        player->SetTransmitFile(file.c_str());
        ASSERT_EQ(player->StartTransmit(), 1) << c.name;
        ASSERT_TRUE(host.WaitForMessage(kTransmitProgress)) << c.name;
        c.act(*player);
        ASSERT_TRUE(EndsOnceWith(c.report, c.name));
        player->SetClosing(1);
        player.reset();
        host.posted.clear();
        SimulatedBusDefault();
        SimulatedStreamRealTime(FALSE);
    }
}

TEST_F(DVStreams, TransmitStartFailuresAreReported)
{
    const std::string file = m_dir.File("clip.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 3));
    Make(TRUE);
    SimulatedStreamFaults()->reserveFails = TRUE;
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitFailed));
    player->StopTransmit();
    host.Pump();
    EXPECT_EQ(host.posted.size() - static_cast<size_t>(host.Count(WM_DV_TRANSPORT_STATE) +
                                                       host.Count(WM_DV_TIMECODE) + host.Count(WM_DV_TAPE_USABLE)),
              1u);

    SimulatedStreamFaults()->reserveFails = FALSE;
    SimulatedStreamFaults()->startFails = TRUE;
    host.posted.clear();
    ASSERT_EQ(player->StartTransmit(), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitFailed));
    EXPECT_EQ(host.Count(kStreamNotStarted), 1);
    player->StopTransmit();

    player->SetTransmitFile("");
    EXPECT_EQ(player->StartTransmit(), 0);
    player->SetTransmitFile(m_dir.File("missing.avi").c_str());
    EXPECT_EQ(player->StartTransmit(), 0);
    EXPECT_EQ(boxes, (std::vector<UINT>{7322, 7322}));
}

TEST_F(DVStreams, PauseSendsTheSameFrameAgain)
{
    const std::string file = m_dir.File("pause.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 200));
    Make(TRUE);
    SimulatedStreamRealTime(TRUE);
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitProgress));
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PAUSE, 0), 1);
    EXPECT_TRUE(host.WaitUntil([] { return DeckStats(SimulatedDeckId()).repeats > 2; }));
    const long received = DeckStats(SimulatedDeckId()).framesReceived;
    EXPECT_LT(received, 200);
    player->StopTransmit();
}

TEST_F(DVStreams, AStreamStartedOnHoldSendsItsFirstFrameUntilPlay)
{
    const std::string file = m_dir.File("held.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 20));
    Make(TRUE);
    SimulatedStreamRealTime(TRUE);
    DVSetSleepScale(100); // the end sequence waits for the queued frames to go out
    const uint64_t deck = SimulatedDeckId();
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(1), 1);
    // Held: more frames go out than the file holds before the deck records,
    // and all it records of them is the first frame.
    ASSERT_TRUE(host.WaitUntil([deck] { return DeckStats(deck).framesReceived >= 25; }));
    const long before = static_cast<long>(DeckPosition(deck));
    ASSERT_EQ(DeckTransportCommand(deck, 0xC2, 0x75), 9u);
    ASSERT_TRUE(host.WaitUntil([deck] { return DeckStats(deck).framesRecorded >= 5; }));
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitEnded));
    const BYTE none[4] = {0, 0, 0, 0};
    const std::vector<BYTE> first = VideoBlocks(DvTestFrame(0, none, FALSE, FALSE));
    const long after = static_cast<long>(DeckPosition(deck));
    ASSERT_GE(after - before, 5 + 19);
    long n = before;
    while (n < after && VideoBlocks(DeckTapeFrame(deck, n)) == first)
        ++n;
    EXPECT_GE(n - before, 5) << "the first frame, held";
    for (int frame = 1; frame < 20; ++frame, ++n)
        EXPECT_EQ(VideoBlocks(DeckTapeFrame(deck, n)), VideoBlocks(DvTestFrame(frame, none, FALSE, FALSE)))
            << "frame " << frame;
    EXPECT_EQ(n, after) << "the file's frames, each once, up to its last";
}

TEST_F(DVStreams, ACaptureWritesUntilItsFrameLimit)
{
    Make(TRUE);
    DVSetFreeBytesAnswer([](LPCSTR) { return 10ull * 1048576; });
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::Capture);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureFailed && m.wParam == 112; }));
    const std::string file = static_cast<LPCSTR>(player->GetCaptureFileName());
    player->SetClosing(1);
    player->StopCapture();
    EXPECT_EQ(Mode(), CDVPlayer::NullState);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(DvFileFrames(file), 79);
    EXPECT_EQ(CanTransmitFile(file.c_str()), TRUE);
}

TEST_F(DVStreams, ACaptureThatEndedByItselfStillStops)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        WPARAM code;
        bool keepsAFile;
    };
    int calls = 0;
    const Case cases[] = {
        {"no space at the start", [] { DVSetFreeBytesAnswer([](LPCSTR) { return 512ull * 1024; }); }, 112, false},
        {"a failed buffer", [] { SimulatedStreamFaults()->failedBuffers = 1; }, 0, true},
        {"the disk fills",
         [&calls] {
             calls = 0;
             DVSetFreeBytesAnswer([&calls](LPCSTR) { return ++calls < 6 ? 50ull * 1048576 : 1000ull; });
         },
         112, true},
        {"the reservation fails", [] { SimulatedStreamFaults()->reserveFails = TRUE; }, 0, false},
    };
    for (const Case& c : cases) {
        Make(TRUE);
        player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
        c.arrange();
        ASSERT_EQ(player->StartCapture(), 1) << c.name;
        ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureFailed; })) << c.name;
        EXPECT_EQ(host.Count(kCaptureFailed), 1) << c.name;
        const auto failed = std::find_if(host.posted.begin(), host.posted.end(),
                                         [](const PostedMessage& m) { return m.message == kCaptureFailed; });
        EXPECT_EQ(failed->wParam, c.code) << c.name;
        const std::string file = static_cast<LPCSTR>(player->GetCaptureFileName());
        player->SetClosing(1);
        player->StopCapture();  // returns: the done event was kept
        EXPECT_EQ(DvFileFrames(file) >= 0, c.keepsAFile) << c.name;
        if (c.code == 112 && c.keepsAFile) {
            EXPECT_GT(DvFileFrames(file), 0) << c.name;
        }
        player.reset();
        host.posted.clear();
        DVSetFreeBytesAnswer({});
        SimulatedBusDefault();
        SimulatedStreamRealTime(FALSE);
    }
}

TEST_F(DVStreams, LostFramesAreFilledWithThePreviousFrame)
{
    Make(TRUE);
    DVSetFreeBytesAnswer([](LPCSTR) { return 2ull * 1048576; });  // 15 frames
    SimulatedStreamFaults()->lostFrames = 3;
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureFailed && m.wParam == 112; }));
    const std::string file = static_cast<LPCSTR>(player->GetCaptureFileName());
    player->SetClosing(1);
    player->StopCapture();
    EXPECT_EQ(DvFileFrames(file), 15);
}

TEST_F(DVStreams, AStartOfARunningKindStopsItFirst)
{
    Make(FALSE);  // the camcorder shows its camera picture
    ASSERT_EQ(player->StartLiveFeed(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::LiveFeed);
    ASSERT_EQ(player->StartLiveFeed(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::LiveFeed);
    EXPECT_EQ(SimulatedStreamReservations(), 1);
    ASSERT_EQ(player->StartCapture(), 1);
    ASSERT_EQ(player->StartCapture(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::Capture);
    player->SetClosing(1);
    player->StopCapture();
}

TEST_F(DVStreams, TheLiveFeedDecodesTheCameraPictureAndFollowsThePreview)
{
    Make(FALSE);
    int vcr = 0, camera = 0, undetermined = 0, medium = 0, is525 = 0;
    player->GetDeviceModes(&vcr, &camera, &undetermined, &medium, &is525);
    EXPECT_EQ(camera, 1);
    ASSERT_EQ(player->StartLiveFeed(), 1);
    CDvTrheadData* data = player->GetActiveStreamData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetPreviewWidth(), 360);
    EXPECT_EQ(data->GetPreviewHeight(), 240);
    ASSERT_TRUE(host.WaitUntil([data] { return data->m_nFramesShown > 3; }));
    host.previewRect = RECT{0, 0, 800, 600};
    player->RefreshLiveFeedRect();
    EXPECT_EQ(data->GetPreviewWidth(), 720);
    EXPECT_EQ(data->GetPreviewLeft(), 40);
    player->StopLiveFeed();
    EXPECT_EQ(Mode(), CDVPlayer::NullState);
    ASSERT_FALSE(host.modes.empty());
    EXPECT_EQ(host.modes.back(), CDVPlayer::NullState);
}

TEST_F(DVStreams, TheLiveFeedOfA625DeckShowsItsTape)
{
    // The bus's PAL deck, paused: each of its frames is larger than one
    // receive buffer.
    player = std::make_unique<CDVPlayer>(&host, nullptr);
    ASSERT_EQ(player->Initialize(), 1);
    player->SetClosing(1);
    player->SetSelectedDevice(2);
    ASSERT_EQ(player->SwitchDevice(), 1);
    ASSERT_EQ(player->GetCurrentDevice().dwUniqueIdLo, static_cast<DWORD>(SimulatedPalDeckId()));
    player->SetClosing(0);
    int vcr = 0, camera = 0, undetermined = 0, medium = 0, is525 = 1;
    player->GetDeviceModes(&vcr, &camera, &undetermined, &medium, &is525);
    EXPECT_EQ(is525, 0);
    // The player pauses a deck once its status thread heard it.
    ASSERT_TRUE(host.WaitUntil([this] { return player->IsDeckAnswering() != 0; }));
    ASSERT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_PAUSE, 0), 1);
    ASSERT_EQ(player->StartLiveFeed(), 1);
    CDvTrheadData* data = player->GetActiveStreamData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Is625());
    EXPECT_TRUE(host.WaitUntil([data] { return data->m_nFramesShown > 3; }))
        << data->m_nFramesComplete << " frames whole";
    EXPECT_EQ(data->m_nDecodeHeight, 288);
    player->StopLiveFeed();
}

TEST_F(DVStreams, ALiveFeedThatCannotStartIsReported)
{
    Make(FALSE);
    SimulatedStreamFaults()->startFails = TRUE;
    ASSERT_EQ(player->StartLiveFeed(), 1);
    ASSERT_TRUE(host.WaitForMessage(kStreamNotStarted));
    player->StopLiveFeed();
    SimulatedStreamFaults()->startFails = FALSE;
    SimulatedStreamFaults()->failedBuffers = 1;
    host.posted.clear();
    ASSERT_EQ(player->StartLiveFeed(), 1);
    ASSERT_TRUE(host.WaitForMessage(kStreamNotStarted));
    player->StopLiveFeed();
}

} // namespace

namespace {

TEST(DVStreamThreads, EveryThreadSetsItsDoneEventWithoutAHostWindow)
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CDvTransmitData transmit(nullptr, nullptr);
    CDvCaptureData capture(nullptr, nullptr);
    CDvLiveFeedData feed(nullptr, nullptr);
    struct Case {
        CDvTrheadData* data;
        AFX_THREADPROC proc;
    };
    for (const Case& c : {Case{&transmit, DVTransmitThreadProc}, Case{&capture, DVCaptureThreadProc},
                          Case{&feed, DVLiveFeedThreadProc}}) {
        ResetEvent(done);
        c.data->SetDoneEvent(done);
        EXPECT_EQ(c.proc(c.data), 0u);
        EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
        EXPECT_EQ(c.data->m_bFailed, 1);
    }
    EXPECT_EQ(DVTransmitThreadProc(nullptr), 0u);
    CloseHandle(done);
}

TEST(DVStreamThreads, FrameSkipFollowsTheRates)
{
    CDvLiveFeedData data(nullptr, nullptr);
    struct Case {
        DWORD wanted, source;
        int skip;
    };
    for (const Case& c : {Case{30, 30, 1}, Case{30, 25, 0}, Case{0, 30, 255}, Case{10, 30, 2}, Case{15, 30, 1}}) {
        data.SetWantedFrameRate(c.wanted);
        data.SetSourceFrameRate(c.source);
        EXPECT_EQ(data.GetFrameSkip(), c.skip) << c.wanted << "/" << c.source;
    }
    data.SetSignalMode(3);
    EXPECT_TRUE(data.Is625());
    EXPECT_EQ(data.GetSourceFrameRate(), 25u);
    DVDeviceInfo open{};
    open.bOpen = 1;
    open.dwSignalMode = 2;
    data.SetDevice(open);
    EXPECT_TRUE(data.Is525());  // the open device's mode counts
}

TEST_F(DVStreams, ACaptureIntoAFolderThatDoesNotExistFailsAndStops)
{
    Make(TRUE);
    player->SetCaptureFolder(m_dir.File("missing/deeper").c_str(), "take");
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    if (player->StartCapture() == 0) {
        EXPECT_EQ(boxes, (std::vector<UINT>{7321}));  // no name could be made there
        return;
    }
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureFailed; }));
    player->SetClosing(1);
    player->StopCapture();
    EXPECT_EQ(boxes, (std::vector<UINT>{8209}));
}

TEST_F(DVStreams, AnUnpluggedDeckLeavesEveryStopReturning)
{
    Make(TRUE);
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureProgress && m.wParam > 2; }));
    SimulatedBusUnplug(SimulatedDeckId(), TRUE);
    player->SetClosing(1);
    player->StopCapture();
    EXPECT_EQ(Mode(), CDVPlayer::NullState);
    EXPECT_GT(DvFileFrames(static_cast<LPCSTR>(player->GetCaptureFileName())), 2);
}


// The frame number of the test pattern in a picture of 0x00RRGGBB pixels
// (top-down rows of `stride` pixels), at (left, top), `width` x `height`.
long PictureFrameNumber(const DWORD* pixels, LONG stride, int left, int top, int width, int height)
{
    std::vector<BYTE> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(bgra.data() + static_cast<size_t>(y) * width * 4, pixels + (top + y) * stride + left,
                    static_cast<size_t>(width) * 4);
    return DvTestFrameNumber(bgra.data(), width, height, width * 4);
}

// A receiving thread run on the device the player opened, outside the
// player, until `until` holds; then stopped as the player stops it.
class DVReceivingThreads : public DVStreams {
protected:
    // `signalMode`: the device copy's, as the player reads it before a
    // stream starts (0: the copy's own).
    void Run(AFX_THREADPROC proc, CDvTrheadData& data, const std::function<bool()>& until, DWORD signalMode = 0)
    {
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        data.SetDoneEvent(done);
        data.SetDevice(player->GetCurrentDevice());
        if (signalMode != 0) {
            const DWORD wanted = data.GetWantedFrameRate(), source = data.GetSourceFrameRate();
            data.SetSignalMode(signalMode);
            data.SetWantedFrameRate(wanted);
            data.SetSourceFrameRate(source);
        }
        std::thread thread([&] { proc(&data); });
        EXPECT_TRUE(host.WaitUntil(until, 20000));
        data.m_bStopRequest = 1;
        EXPECT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0);
        thread.join();
        CloseHandle(done);
    }
    // The preview's video window, shown (a hidden window keeps no drawing)
    // and painted before the thread draws into it.
    bool MakeVideo()
    {
        if (!video.CreatePanel(host.GetHostWnd(), CRect(0, 0, 400, 300), 705))
            return false;
        host.GetHostWnd()->ShowWindow(SW_SHOW);
        video.ShowWindow(SW_SHOW);
        video.UpdateWindow();
        MSG msg{};
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        return true;
    }

    c_VideoPlayer video;
};

TEST_F(DVReceivingThreads, PreviewSizesAndFramePacing)
{
    Make(TRUE);
    ASSERT_TRUE(MakeVideo());
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    // The capture's small preview: a width of 200 counts as 180 and is
    // decoded at half of it.
    CDvCaptureData capture(host.GetHostWnd(), &video);
    capture.SetPreviewRect(0, 0, 200, 130);
    capture.m_nPreviewOption = 1;
    capture.SetFileName(m_dir.File("sizes.avi").c_str());
    Run(DVCaptureThreadProc, capture, [&] { return capture.m_nFramesShown >= 2; });
    EXPECT_EQ(capture.m_nDecodeWidth, 90);
    EXPECT_EQ(capture.m_nDecodeHeight, 60);
    // The live feed decodes 180 x 120 at 360 x 240; with wanted and source
    // rates both 30 it shows frames 1, 3, 5, with 30 of 25 every frame.
    const struct {
        DWORD wanted, source;
        std::vector<long> shown;
    } cases[] = {{30, 30, {1, 3, 5, 7}}, {30, 25, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        CDvLiveFeedData feed(host.GetHostWnd(), &video);
        feed.SetPreviewRect(0, 0, 180, 120);
        feed.SetWantedFrameRate(c.wanted);
        feed.SetSourceFrameRate(c.source);
        Run(DVLiveFeedThreadProc, feed, [&] { return feed.m_nFramesShown >= 4; });
        EXPECT_EQ(feed.m_nDecodeWidth, 360);
        EXPECT_EQ(feed.m_nDecodeHeight, 240);
        std::vector<long> shown(feed.m_nShownFrames, feed.m_nShownFrames + 4);
        EXPECT_EQ(shown, c.shown) << c.wanted << "/" << c.source;
    }
}

TEST_F(DVReceivingThreads, TheLiveFeedDrawsTheCamerasPictureIntoTheVideoPlayer)
{
    Make(FALSE);
    ASSERT_TRUE(MakeVideo());
    CDvLiveFeedData feed(host.GetHostWnd(), &video);
    feed.SetPreviewRect(0, 0, 360, 240);
    Run(DVLiveFeedThreadProc, feed, [&] { return feed.m_nFramesShown >= 3; }, 2);
    ASSERT_GE(feed.m_nFramesShown, 3) << feed.m_nFramesComplete << " complete, failed " << feed.m_bFailed;
    const std::string shot = testing_support::OutputFolder() + "/dv-live-feed.png";
    ASSERT_TRUE(display::SaveWindowPng(video.GetSafeHwnd(), shot));
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
    ASSERT_GE(width, 360);
    ASSERT_GE(height, 240);
    // The frame shown last is a camera picture of the pattern; it is what
    // libavcodec makes of that frame, shrunk to the decode size.
    const long number = PictureFrameNumber(pixels.data(), width, 0, 0, 360, 240);
    ASSERT_GE(number, 0);
    ASSERT_LT(number, 0xFFFF) << "a picture, not a blank window";
    const BYTE none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<BYTE> frame = DvTestFrame(static_cast<uint32_t>(number), none, FALSE, TRUE);
    const std::string raw = m_dir.File("camera.dv");
    FILE* out = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(frame.data(), 1, frame.size(), out);
    std::fclose(out);
    media_fixtures::ReferencePicture reference;
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(raw, 0, reference));
    double difference = 0;
    int samples = 0;
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 360; x += 3) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const media_fixtures::Rgb p = reference.At(2 * x + dx, 2 * y + dy);
                    r += p.r, g += p.g, b += p.b;
                }
            const DWORD got = pixels[static_cast<size_t>(y * width + x)];
            difference += std::abs(static_cast<int>((got >> 16) & 0xFF) - r / 4) +
                          std::abs(static_cast<int>((got >> 8) & 0xFF) - g / 4) +
                          std::abs(static_cast<int>(got & 0xFF) - b / 4);
            ++samples;
        }
    EXPECT_LT(difference / (3.0 * samples), 12.0);
}

TEST_F(DVStreams, ACaptureOfTheTapeReadsBackAsItsFramesWithSound)
{
    Make(TRUE);
    // The tape moves only by the frames the deck sends.
    DeckUseManualClock(TRUE);
    DeckSetPosition(SimulatedDeckId(), 100);
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    // Three seconds of 525/60.
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureProgress && m.wParam >= 90; }));
    player->SetClosing(1);
    player->StopCapture();
    const std::string file = static_cast<LPCSTR>(player->GetCaptureFileName());
    media_fixtures::ReadBackFile read;
    ASSERT_TRUE(media_fixtures::ReadBackMediaFile(file, read));
    EXPECT_EQ(read.videoCodec, "dvvideo");
    EXPECT_GE(read.videoPackets.size(), 90u);
    EXPECT_EQ(static_cast<long>(read.videoPackets.size()), DvFileFrames(file));
    EXPECT_TRUE(read.audio) << "the frames' sound";
    EXPECT_GT(read.audioSamples, 0);
    // The frames decode to the tape's frames, one after the other.
    long previous = -1;
    int frames = 0, inOrder = 0;
    ASSERT_TRUE(media_fixtures::ForEachReferenceFrame(file, [&](int, const media_fixtures::ReferencePicture& p) {
        std::vector<DWORD> pixels(static_cast<size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const media_fixtures::Rgb c = p.At(x, y);
                pixels[static_cast<size_t>(y * p.width + x)] = static_cast<DWORD>(c.r) << 16 | c.g << 8 | c.b;
            }
        const long number = PictureFrameNumber(pixels.data(), p.width, 0, 0, p.width, p.height);
        inOrder += previous >= 0 && number == previous + 1;
        previous = number;
        return ++frames < 30;
    }));
    EXPECT_GE(previous, 100);
    EXPECT_EQ(inOrder, frames - 1);
    DeckUseManualClock(FALSE);
}


// The frames of a type-2 file as the stream library sends them, with the
// file's sound put into each.
std::vector<std::vector<BYTE>> FramesAsSent(const std::string& file)
{
    std::vector<std::vector<BYTE>> frames;
    const DWORD transmitter = OpenTransmitter();
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), file.c_str(), 255);
    const DWORD selected = SelectTransmitterInputMethod(transmitter, 18, block);
    DWORD format = 0, count = 0;
    std::memcpy(&format, block + 256, 4);
    std::memcpy(&count, block + 272, 4);
    if (selected == kDvOk && ConfigAudioEncoder(transmitter, format, 48000, 8, 0) == kDvOk)
        for (DWORD n = 1; n <= count; ++n) {
            std::vector<BYTE> frame(format == 3 ? kDvFrameSize625 : kDvFrameSize525);
            DWORD number = n;
            if (ReadDVStreamData(transmitter, frame.data(), &number, 0) != kDvOk ||
                PCMtoDV(transmitter, frame.data(), 0) != kDvOk)
                break;
            frames.push_back(std::move(frame));
        }
    CloseTransmitter(transmitter);
    return frames;
}

// The largest difference between the sound of a raw DV stream and the
// 440 Hz stereo tone at 48 kHz from its first sample; -1 when the stream
// has no sound or not `samples` of it.
int WorstToneDifference(const std::string& raw, size_t samples)
{
    media_fixtures::ReadBackFile back;
    if (!media_fixtures::ReadBackMediaFile(raw, back) || !back.audio || back.audioRate != 48000 ||
        back.audio16.size() != 2 * samples)
        return -1;
    const std::vector<uint8_t> tone = media_fixtures::Tone(static_cast<int>(samples), 2, 48000);
    int worst = 0;
    for (size_t i = 0; i < back.audio16.size(); ++i) {
        int16_t want = 0;
        std::memcpy(&want, tone.data() + 2 * i, 2);
        worst = std::max(worst, std::abs(back.audio16[i] - want));
    }
    return worst;
}

TEST_F(DVStreams, FilesOfEachSystemAndTypeLandOnTheTapeFrameForFrame)
{
    const BYTE none[4] = {0, 0, 0, 0};
    for (const BOOL pal : {FALSE, TRUE})
        for (const int type : {1, 2}) {
            const std::string name = std::string(pal ? "pal" : "ntsc") + "-type" + std::to_string(type);
            const std::string file = m_dir.File(name + ".avi");
            // Each file carries the 440 Hz tone: a type-2 file beside its
            // pictures, a type-1 file inside its frames.
            std::vector<std::vector<BYTE>> frames;
            for (uint32_t n = 0; n < 20; ++n)
                frames.push_back(DvTestFrame(n, none, pal, FALSE));
            if (type == 1) {
                const std::string sound = m_dir.File(name + "-sound.avi");
                ASSERT_TRUE(media_fixtures::WriteDvType2File(sound, frames, 2, 48000)) << name;
                frames = FramesAsSent(sound);
                ASSERT_EQ(frames.size(), 20u) << name;
                ASSERT_TRUE(media_fixtures::WriteDvType1File(file, frames, pal != FALSE)) << name;
            } else {
                ASSERT_TRUE(media_fixtures::WriteDvType2File(file, frames, 2, 48000)) << name;
            }
            SimulatedBusDefault();
            DeckConfigOf(SimulatedDeckId())->system625 = pal;
            Make(TRUE);
            SimulatedStreamRealTime(TRUE);
            DVSetSleepScale(100);  // the end sequence waits for the queued frames to go out
            const uint64_t deck = SimulatedDeckId();
            player->SetTransmitFile(file.c_str());
            ASSERT_EQ(player->StartTransmit(), 1) << name;
            EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1), 1) << name;
            ASSERT_TRUE(host.WaitForMessage(kTransmitEnded)) << name;
            // Twenty frames, fifteen primed: the first progress names frame 17.
            ASSERT_TRUE(host.WaitForMessage(kTransmitProgress)) << name;
            for (const PostedMessage& m : host.posted)
                if (m.message == kTransmitProgress) {
                    EXPECT_EQ(m.wParam, 17u) << name;
                    EXPECT_EQ(m.lParam, 20) << name;
                    break;
                }
            const DeckTransmitStats stats = DeckStats(deck);
            EXPECT_EQ(stats.framesRecorded, 20) << name;
            EXPECT_EQ(stats.repeats, 0) << name;
            const long last = static_cast<long>(DeckPosition(deck)) - 1;
            std::vector<BYTE> tape;
            for (int n = 0; n < 20; ++n) {
                const std::vector<BYTE> recorded = DeckTapeFrame(deck, last - 19 + n);
                EXPECT_EQ(VideoBlocks(recorded), VideoBlocks(DvTestFrame(n, none, pal, FALSE)))
                    << name << " frame " << n;
                tape.insert(tape.end(), recorded.begin(), recorded.end());
            }
            // The tape's frames carry the file's sound, sample for sample:
            // 1600 and 1602 samples a frame on 525/60, 1920 on 625/50.
            const std::string raw = m_dir.File(name + "-tape.dv");
            ASSERT_TRUE(media_fixtures::WriteBytes(raw, tape)) << name;
            EXPECT_EQ(WorstToneDifference(raw, pal ? 20 * 1920 : 4 * 8008), 0) << name << ": the tape's sound";
            player->SetClosing(1);
            player.reset();
            host.posted.clear();
            DVSetSleepScale(2);
        }
    SimulatedBusDefault();
}

TEST_F(DVStreams, FilesOfFifteenAndFiveFramesPrimeOneLess)
{
    for (const int frames : {15, 5}) {
        const std::string file = m_dir.File("prime" + std::to_string(frames) + ".avi");
        ASSERT_TRUE(WriteDvTestFile(file, frames));
        Make(TRUE);
        player->SetTransmitFile(file.c_str());
        ASSERT_EQ(player->StartTransmit(), 1);
        // After n primed frames the first finished buffer sends frame n + 1.
        ASSERT_TRUE(host.WaitForMessage(kTransmitProgress)) << frames;
        for (const PostedMessage& m : host.posted)
            if (m.message == kTransmitProgress) {
                EXPECT_EQ(static_cast<int>(m.wParam), frames - 1 + 2) << frames;
                break;
            }
        ASSERT_TRUE(host.WaitForMessage(kTransmitEnded)) << frames;
        player->SetClosing(1);
        player.reset();
        host.posted.clear();
    }
}


TEST_F(DVStreams, TransmitModeCommandsStopDuringACaptureAndAClosingPlayer)
{
    const std::string file = m_dir.File("commands.avi");
    ASSERT_TRUE(WriteDvTestFile(file, 40));
    Make(TRUE);
    SimulatedStreamRealTime(TRUE);
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    auto* data = dynamic_cast<CDvTransmitData*>(player->GetActiveStreamData());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(host.WaitForMessage(kTransmitProgress));
    // In Transmit mode the commands become the thread's transport requests.
    const struct {
        int command, argument, request;
    } requests[] = {{CDVPlayer::CTRLPANEL_PLAY, 2, 3}, {CDVPlayer::CTRLPANEL_PLAYBACKWARDS, 0, 4},
                    {CDVPlayer::CTRLPANEL_PAUSE, 0, 2}, {CDVPlayer::CTRLPANEL_PLAY, 1, 0}};
    for (const auto& r : requests) {
        EXPECT_EQ(player->DoCommand(r.command, r.argument), 1) << r.command;
        EXPECT_EQ(data->m_nTransportRequest, r.request) << r.command;
    }
    for (int command : {CDVPlayer::CTRLPANEL_FIRSTFRAME, CDVPlayer::CTRLPANEL_PREVFRAME,
                        CDVPlayer::CTRLPANEL_NEXTFRAME})
        EXPECT_EQ(player->DoCommand(command, 0), 1) << command;
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_SNAPSHOT, 0), 0);
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 2), 0);
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_STOP, 0), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitEnded));
    player->StopTransmit();
    SimulatedStreamRealTime(FALSE);

    // Stop during a capture: the capture stops, the live feed comes back
    // and the deck stops.
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureProgress && m.wParam > 2; }));
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_STOP, 0), 1);
    EXPECT_EQ(Mode(), CDVPlayer::LiveFeed);
    BYTE opcode = 0, operand = 0;
    DeckState(SimulatedDeckId(), &opcode, &operand);
    EXPECT_EQ(opcode, 0xC4);
    EXPECT_EQ(operand, 0x60);
    EXPECT_GT(DvFileFrames(static_cast<LPCSTR>(player->GetCaptureFileName())), 2);
    // A closing player starts no live feed.
    player->StopLiveFeed();
    player->SetClosing(1);
    EXPECT_EQ(player->StartLiveFeed(), 1);
    EXPECT_EQ(Mode(), CDVPlayer::NullState);
    EXPECT_EQ(player->GetActiveStreamData(), nullptr);
}

// The deck's clock runs by hand while a test lives: the tape moves only by
// the frames the deck takes or sends.
struct ManualDeckClock {
    ManualDeckClock() { DeckUseManualClock(TRUE); }
    ~ManualDeckClock() { DeckUseManualClock(FALSE); }
};

// The tape of a deck read as the test pattern's numbers: each frame
// recorded from position `from` on is named by its pattern's number among
// the first `count`, -1 for a frame that is none of them. The positions
// already read are kept, so that a wait can read the tape as it grows.
class TapeLog {
public:
    TapeLog(uint64_t deck, long from, int count, BOOL pal) : m_deck(deck), m_next(from)
    {
        const BYTE none[4] = {0, 0, 0, 0};
        for (int n = 0; n < count; ++n)
            m_patterns[Key(DvTestFrame(static_cast<uint32_t>(n), none, pal, FALSE))] = n;
    }
    // The numbers of every frame recorded so far.
    const std::vector<long>& Read()
    {
        for (const long end = static_cast<long>(DeckPosition(m_deck)); m_next < end; ++m_next) {
            const auto found = m_patterns.find(Key(DeckTapeFrame(m_deck, m_next)));
            m_numbers.push_back(found == m_patterns.end() ? -1 : found->second);
        }
        return m_numbers;
    }

private:
    static std::string Key(const std::vector<BYTE>& frame)
    {
        const std::vector<BYTE> video = VideoBlocks(frame);
        return std::string(video.begin(), video.end());
    }

    uint64_t m_deck;
    long m_next;
    std::map<std::string, long> m_patterns;
    std::vector<long> m_numbers;
};

// Runs of the same frame counted once.
std::vector<long> Runs(const std::vector<long>& numbers)
{
    std::vector<long> runs;
    for (long n : numbers)
        if (runs.empty() || runs.back() != n)
            runs.push_back(n);
    return runs;
}

TEST_F(DVStreams, FrameStepsDuringATransmitSendTheFramesTheyName)
{
    constexpr int kFrames = 200;
    const std::string file = m_dir.File("steps.avi");
    ASSERT_TRUE(WriteDvTestFile(file, kFrames));
    ManualDeckClock clock;
    Make(TRUE);
    SimulatedStreamRealTime(TRUE);
    DVSetSleepScale(100);  // the end sequence lets the queued frames go out
    const uint64_t deck = SimulatedDeckId();
    TapeLog log(deck, static_cast<long>(DeckPosition(deck)), kFrames, FALSE);
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    ASSERT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitProgress));
    // Each step is given once the tape shows what the one before it sends
    // (the frames queued in the ring of buffers before it come first): a
    // pause or a frame step, one frame held over the last kHeld positions,
    // another than the one held before; the first frame, the file's first
    // and the play on from it to frame 10.
    constexpr size_t kHeld = 20;
    long lastHeld = -1;
    auto holds = [&](int command) {
        EXPECT_EQ(player->DoCommand(command, 0), 1) << command;
        EXPECT_TRUE(host.WaitUntil([&] {
            const std::vector<long>& tape = log.Read();
            if (tape.size() < kHeld)
                return false;
            const long frame = tape.back();
            if (frame < 0 || frame == lastHeld ||
                !std::all_of(tape.end() - kHeld, tape.end(), [frame](long n) { return n == frame; }))
                return false;
            lastHeld = frame;
            return true;
        })) << command;
    };
    holds(CDVPlayer::CTRLPANEL_PAUSE);
    holds(CDVPlayer::CTRLPANEL_PREVFRAME);
    holds(CDVPlayer::CTRLPANEL_NEXTFRAME);
    const size_t replayFrom = log.Read().size();
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_FIRSTFRAME, 0), 1);
    EXPECT_TRUE(host.WaitUntil([&] {
        const std::vector<long>& tape = log.Read();
        const auto first = std::find(tape.begin() + static_cast<std::ptrdiff_t>(replayFrom), tape.end(), 0);
        return std::find(first, tape.end(), 10) != tape.end();
    }));
    EXPECT_EQ(player->DoCommand(CDVPlayer::CTRLPANEL_LASTFRAME, 0), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitEnded));
    EXPECT_EQ(EndReports(), 1);
    const std::vector<long> tape = log.Read();
    const std::vector<long> runs = Runs(tape);
    // Play from the first frame recorded to the paused one P (sent again
    // and again); previous frame: P - 1, paused; next frame from there: two
    // on, P + 1, paused; first frame: the file's first, playing on to some
    // frame K; last frame: the file's last, and the end.
    ASSERT_GE(runs.size(), 8u);
    size_t turn = 1;
    while (turn < runs.size() && runs[turn] == runs[turn - 1] + 1)
        ++turn;
    ASSERT_LT(turn + 3, runs.size());
    const long paused = runs[turn - 1];
    const long highest = runs[runs.size() - 2];
    std::vector<long> expected;
    for (long n = runs.front(); n <= paused; ++n)
        expected.push_back(n);
    expected.push_back(paused - 1);
    expected.push_back(paused + 1);
    for (long n = 0; n <= highest; ++n)
        expected.push_back(n);
    expected.push_back(kFrames - 1);
    EXPECT_EQ(runs, expected);
    EXPECT_GE(paused, 2);
    EXPECT_GE(highest, 10);
    // The paused frames went out marked as sent again, the others not.
    const auto count = [&](long n) { return std::count(tape.begin(), tape.end(), n); };
    EXPECT_GT(count(paused - 1), 15);
    EXPECT_EQ(count(kFrames - 1), 1);
    player->StopTransmit();
}

TEST_F(DVStreams, ALostFrameIsFilledWithTheFrameBeforeItAndCounted)
{
    ManualDeckClock clock;
    Make(TRUE);
    DeckSetPosition(SimulatedDeckId(), 100);
    // 5 MB free: a limit of 39 frames. A few buffers in, the deck loses a
    // packet of one frame.
    int asked = 0;
    DVSetFreeBytesAnswer([&asked](LPCSTR) {
        if (++asked == 4)
            SimulatedStreamFaults()->lostFrames = 1;
        return 5ull * 1048576;
    });
    player->DoCommand(CDVPlayer::CTRLPANEL_PLAY, 1);
    ASSERT_EQ(player->StartCapture(), 1);
    ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) { return m.message == kCaptureFailed && m.wParam == 112; }));
    const std::string file = static_cast<LPCSTR>(player->GetCaptureFileName());
    player->SetClosing(1);
    player->StopCapture();
    DVSetFreeBytesAnswer({});
    // The fill counts towards the limit.
    EXPECT_EQ(DvFileFrames(file), 39);
    std::vector<long> numbers;
    ASSERT_TRUE(media_fixtures::ForEachReferenceFrame(file, [&](int, const media_fixtures::ReferencePicture& p) {
        std::vector<DWORD> pixels(static_cast<size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const media_fixtures::Rgb c = p.At(x, y);
                pixels[static_cast<size_t>(y * p.width + x)] = static_cast<DWORD>(c.r) << 16 | c.g << 8 | c.b;
            }
        numbers.push_back(PictureFrameNumber(pixels.data(), p.width, 0, 0, p.width, p.height));
        return true;
    }));
    ASSERT_EQ(numbers.size(), 39u);
    // The tape's frames one after the other, but for the lost one: in its
    // place the frame before it again.
    int repeated = 0, skipped = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] == numbers[i - 1]) {
            ++repeated;
            ASSERT_LT(i + 1, numbers.size()) << "the fill is followed by the frame after the lost one";
            EXPECT_EQ(numbers[i + 1], numbers[i] + 2) << "at " << i;
        } else if (numbers[i] == numbers[i - 1] + 2 && numbers[i - 1] == (i >= 2 ? numbers[i - 2] : -1)) {
            ++skipped;
        } else {
            EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "at " << i;
        }
    }
    EXPECT_EQ(repeated, 1);
    EXPECT_EQ(skipped, 1);
    EXPECT_GE(numbers.front(), 100);
}

// Files a transmit cannot send whole: the frames before the fault go out
// and the run ends with one report; files the stream library cannot send
// at all are refused before a thread starts, with no transmitter left open.
TEST_F(DVStreams, BadFilesEndTheTransmitCleanlyOrAreRefused)
{
    const BYTE none[4] = {0, 0, 0, 0};
    std::vector<std::vector<BYTE>> frames;
    for (uint32_t n = 0; n < 6; ++n)
        frames.push_back(DvTestFrame(n, none, FALSE, FALSE));
    const std::string mjpeg = m_dir.File("mjpeg.avi");
    ASSERT_TRUE(media_fixtures::WriteMjpegAvi(mjpeg, 5));
    const std::string fourChannels = m_dir.File("four.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(fourChannels, frames, 4, 48000));
    const std::string junk = m_dir.File("junk.avi");
    ASSERT_TRUE(media_fixtures::WriteBytes(junk, std::vector<unsigned char>(5000, 0x41)));
    for (const std::string& refused : {mjpeg, fourChannels, junk, m_dir.File("missing.avi"), std::string()}) {
        EXPECT_FALSE(CanTransmitFile(refused.c_str())) << refused;
        EXPECT_EQ(DvStreamOpenHandles(), 0) << refused;
    }
    EXPECT_FALSE(CanTransmitFile(nullptr));

    // Cut short in the middle of its sixth frame: five go out, then the end.
    const std::string cut = m_dir.File("cut.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(cut, frames, 2, 48000));
    ASSERT_TRUE(media_fixtures::CutDvFileInItsLastFrame(cut));
    EXPECT_TRUE(CanTransmitFile(cut.c_str()));
    const long whole = DvFileFrames(cut);
    EXPECT_EQ(whole, 5);

    // A frame of 625/50 among those of 525/60, after the fifteen primed:
    // the seventeen before it go out.
    std::vector<std::vector<BYTE>> mixed;
    for (uint32_t n = 0; n < 20; ++n)
        mixed.push_back(DvTestFrame(n, none, n == 17, FALSE));
    const std::string other = m_dir.File("mixed.avi");
    ASSERT_TRUE(media_fixtures::WriteDvType2File(other, mixed, 2, 48000));
    EXPECT_TRUE(CanTransmitFile(other.c_str()));

    const struct {
        const std::string& file;
        UINT report;
        long sent;
    } cases[] = {{cut, kTransmitEnded, whole}, {other, kTransmitFailed, 17}};
    for (const auto& c : cases) {
        Make(TRUE);
        DVSetSleepScale(100);  // the end sequence lets the queued frames go out
        player->SetTransmitFile(c.file.c_str());
        ASSERT_EQ(player->StartTransmit(), 1) << c.file;
        ASSERT_TRUE(EndsOnceWith(c.report, c.file));
        EXPECT_EQ(DeckStats(SimulatedDeckId()).framesReceived, c.sent) << c.file;
        EXPECT_EQ(DeckStats(SimulatedDeckId()).badFrames, 0) << c.file;
        EXPECT_EQ(Mode(), CDVPlayer::NullState) << c.file;
        player->SetClosing(1);
        player.reset();
        host.posted.clear();
        SimulatedBusDefault();
        SimulatedStreamRealTime(FALSE);
        EXPECT_EQ(DvStreamOpenHandles(), 0) << c.file;
    }
    EXPECT_TRUE(boxes.empty());
}

} // namespace
