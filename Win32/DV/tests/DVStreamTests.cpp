// The DV stream threads through the player on the simulated bus: transmit
// onto the deck's tape with its end reports, capture into a file with its
// limits and failures, and the live feed.

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/tests/DVTestSupport.h"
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

constexpr UINT kTransmitEnded = 0x465;
constexpr UINT kStreamNotStarted = 0x466;
constexpr UINT kCaptureFailed = 0x467;
constexpr UINT kTransmitFailed = 0x468;
constexpr UINT kCaptureProgress = 0x469;
constexpr UINT kTransmitProgress = 0x46B;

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
        {"the stream stalls", [](CDVPlayer&) { SimulatedStreamFaults().stalled = TRUE; }, kTransmitFailed},
        {"the node is unplugged", [](CDVPlayer&) { SimulatedBusUnplug(SimulatedDeckId(), TRUE); }, kTransmitFailed},
        {"a buffer fails", [](CDVPlayer&) { SimulatedStreamFaults().failedBuffers = 1; }, kTransmitFailed},
    };
    for (const Case& c : cases) {
        Make(TRUE);
        SimulatedStreamRealTime(TRUE);
        player->SetTransmitFile(file.c_str());
        ASSERT_EQ(player->StartTransmit(), 1) << c.name;
        ASSERT_TRUE(host.WaitForMessage(kTransmitProgress)) << c.name;
        c.act(*player);
        ASSERT_TRUE(host.WaitFor([](const PostedMessage& m) {
            return m.message == kTransmitEnded || m.message == kTransmitFailed;
        })) << c.name;
        player->StopTransmit();
        host.Pump();
        EXPECT_EQ(EndReports(), 1) << c.name;
        EXPECT_EQ(host.Count(c.report), 1) << c.name;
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
    SimulatedStreamFaults().reserveFails = TRUE;
    player->SetTransmitFile(file.c_str());
    ASSERT_EQ(player->StartTransmit(), 1);
    ASSERT_TRUE(host.WaitForMessage(kTransmitFailed));
    player->StopTransmit();
    host.Pump();
    EXPECT_EQ(host.posted.size() - static_cast<size_t>(host.Count(WM_DV_TRANSPORT_STATE) +
                                                       host.Count(WM_DV_TIMECODE) + host.Count(WM_DV_TAPE_USABLE)),
              1u);

    SimulatedStreamFaults().reserveFails = FALSE;
    SimulatedStreamFaults().startFails = TRUE;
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
        {"a failed buffer", [] { SimulatedStreamFaults().failedBuffers = 1; }, 0, true},
        {"the disk fills",
         [&calls] {
             calls = 0;
             DVSetFreeBytesAnswer([&calls](LPCSTR) { return ++calls < 6 ? 50ull * 1048576 : 1000ull; });
         },
         112, true},
        {"the reservation fails", [] { SimulatedStreamFaults().reserveFails = TRUE; }, 0, false},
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
    SimulatedStreamFaults().lostFrames = 3;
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

TEST_F(DVStreams, ALiveFeedThatCannotStartIsReported)
{
    Make(FALSE);
    SimulatedStreamFaults().startFails = TRUE;
    ASSERT_EQ(player->StartLiveFeed(), 1);
    ASSERT_TRUE(host.WaitForMessage(kStreamNotStarted));
    player->StopLiveFeed();
    SimulatedStreamFaults().startFails = FALSE;
    SimulatedStreamFaults().failedBuffers = 1;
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

} // namespace
