/*
 * Drives the preview engine through its handle-based calls and judges the result by the 16-bit
 * pixels it writes into memory. Objects such as backgrounds and players are created, given their
 * content and attached to a surface, and srfDraw then composes them; the tests read pixels after a
 * draw. Small helpers own the handles and release them when a test ends. The player tests write a
 * short clip whose frames carry their number in the picture, so a drawn surface tells which frame
 * was shown. Expected times follow from 40 ms a frame.
 */
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace {

// A surface drawing into a picture of its own, top row first.
struct MemorySurface {
    // The stride is in bytes, rounded up to a multiple of four: a width of 5 needs 10 bytes and
    // gets 12, so a row is six WORDs with one of padding.
    MemorySurface(INT width, INT height, INT kind) : width(width), height(height), stride((width * 2 + 3) & ~3)
    {
        // The filler differs from the colours the tests expect, so a pixel the draw never touched
        // cannot pass for a drawn one, not even for black.
        bits.assign(static_cast<size_t>(stride / 2) * height, 0xABCD);
        EXPECT_EQ(srfCreate(width, height, kind, &handle), 0);
        // The surface draws straight into this vector, so it must not be resized or moved while
        // the handle lives.
        EXPECT_EQ(srfSetDestMemory(handle, bits.data(), stride), 0);
    }
    ~MemorySurface() { srfDelete(handle); }
    WORD At(INT x, INT y) const { return bits[static_cast<size_t>(y) * (stride / 2) + x]; }
    INT width;
    INT height;
    INT stride;
    DWORD handle = 0;
    std::vector<WORD> bits;
};

// A background on `surface` showing a bitmap of one colour.
struct FlatBackground {
    // Tests declare the surface first, so C++ destroys the background before the surface it is
    // attached to. No destination rectangle is set: the bitmap lands at the top left in its own
    // size.
    FlatBackground(DWORD surface, INT width, INT height, WORD color, INT order)
    {
        EXPECT_EQ(hbmpCreate(width, height, 1, &bitmap), 0);
        void* pixels = nullptr;
        INT pitch = 0;
        EXPECT_EQ(hbmpGetLockedBuffer(bitmap, &pixels, &pitch), 0);
        // The pitch is in bytes while the pixels are WORDs, hence the halving. The buffer has to
        // be released afterwards, since a bitmap refuses a second lock until then.
        for (INT y = 0; y < height; ++y)
            for (INT x = 0; x < width; ++x)
                static_cast<WORD*>(pixels)[y * (pitch / 2) + x] = color;
        EXPECT_EQ(hbmpReleaseBuffer(bitmap), 0);
        EXPECT_EQ(bkgCreate(&background), 0);
        EXPECT_EQ(bkgSetData(background, bitmap), 0);
        EXPECT_EQ(objSetDestination(background, surface), 0);
        EXPECT_EQ(objSetDrawOrder(background, order), 0);
    }
    // The background goes first because it still refers to the bitmap.
    ~FlatBackground()
    {
        bkgDelete(background);
        hbmpDelete(bitmap);
    }
    DWORD bitmap = 0;
    DWORD background = 0;
};

TEST(PreviewEngine, ASurfaceWithoutObjectsFillsWithItsColour)
{
    struct Case {
        INT kind;
        DWORD color;
    };
    // The odd width makes rows end in padding, so a draw that ignored the stride would misplace
    // the later rows. The last case sets zero explicitly and shows that black is written, not
    // skipped.
    for (const Case& c : {Case{1, 0x7C00}, Case{2, 0xF800}, Case{1, 0}}) {
        MemorySurface surface(5, 3, c.kind);
        ASSERT_EQ(srfSetColor(surface.handle, c.color), 0);
        ASSERT_EQ(srfDraw(surface.handle), 0);
        for (INT y = 0; y < 3; ++y)
            for (INT x = 0; x < 5; ++x)
                EXPECT_EQ(surface.At(x, y), c.color) << c.kind;
    }
    MemorySurface fresh(2, 2, 1);
    ASSERT_EQ(srfDraw(fresh.handle), 0);
    EXPECT_EQ(fresh.At(1, 1), 0) << "black by default";
}

TEST(PreviewEngine, HigherDrawOrdersLandOnTopAndHiddenObjectsAreSkipped)
{
    MemorySurface surface(8, 4, 1);
    srfSetColor(surface.handle, 0x001F);
    FlatBackground wide(surface.handle, 8, 4, 0x7C00, 1002);
    // Attached after the wide one but with a lower order, so the first check proves that the order
    // number decides and not the order of creation.
    FlatBackground narrow(surface.handle, 3, 2, 0x03E0, 1001);
    ASSERT_EQ(srfDraw(surface.handle), 0);
    EXPECT_EQ(surface.At(0, 0), 0x7C00);

    // The change takes effect at the next draw without attaching the object again. The narrow
    // bitmap covers columns 0 to 2 and rows 0 to 1, so (2, 1) is its last pixel while (3, 1) and
    // (0, 2) lie just outside it.
    ASSERT_EQ(objSetDrawOrder(narrow.background, 1003), 0);
    ASSERT_EQ(srfDraw(surface.handle), 0);
    EXPECT_EQ(surface.At(0, 0), 0x03E0);
    EXPECT_EQ(surface.At(2, 1), 0x03E0);
    EXPECT_EQ(surface.At(3, 1), 0x7C00);
    EXPECT_EQ(surface.At(0, 2), 0x7C00);

    // With the wide background hidden, the surface colour returns at (7, 3), where nothing else
    // lies, and the narrow one stays.
    ASSERT_EQ(objSetVisibility(wide.background, 0), 0);
    ASSERT_EQ(srfDraw(surface.handle), 0);
    EXPECT_EQ(surface.At(7, 3), 0x001F);
    EXPECT_EQ(surface.At(0, 0), 0x03E0);
}

TEST(PreviewEngine, ABackgroundShowsWhatItsBitmapHoldsAtTheNextDraw)
{
    MemorySurface surface(4, 2, 2);
    FlatBackground shown(surface.handle, 4, 2, 0x1234, 1);
    void* pixels = nullptr;
    INT pitch = 0;
    ASSERT_EQ(hbmpGetLockedBuffer(shown.bitmap, &pixels, &pitch), 0);
    // A width of 4 gives a pitch of 8 bytes, so the index is 4 + 3 = 7, the last pixel of the
    // second row. bkgSetData is not called again: the background must pick up the change from the
    // bitmap itself.
    static_cast<WORD*>(pixels)[pitch / 2 + 3] = 0x4321;
    ASSERT_EQ(hbmpReleaseBuffer(shown.bitmap), 0);
    ASSERT_EQ(srfDraw(surface.handle), 0);
    EXPECT_EQ(surface.At(3, 1), 0x4321) << "the second row of the buffer is the second row of the picture";
    EXPECT_EQ(surface.At(3, 0), 0x1234);
}

TEST(PreviewEngine, LockedBitmapsHaveTheDibStride)
{
    for (INT width : {1, 2, 3, 4, 5, 720}) {
        DWORD bitmap = 0;
        ASSERT_EQ(hbmpCreate(width, 2, 1, &bitmap), 0);
        void* pixels = nullptr;
        INT pitch = 0;
        ASSERT_EQ(hbmpGetLockedBuffer(bitmap, &pixels, &pitch), 0);
        // Rows are whole 32-bit units: width 1 gives 4 bytes, width 5 gives 12 and width 720 gives
        // 1440.
        EXPECT_EQ(pitch, ((width * 16 + 31) / 32) * 4) << width;
        EXPECT_NE(hbmpGetLockedBuffer(bitmap, &pixels, &pitch), 0) << "locked once at a time";
        // One release is enough, as the refused second lock leaves nothing to undo.
        EXPECT_EQ(hbmpReleaseBuffer(bitmap), 0);
        EXPECT_EQ(hbmpDelete(bitmap), 0);
    }
}

TEST(PreviewEngine, MemorySurfacesAnswerTheirWholeSize)
{
    MemorySurface surface(320, 240, 1);
    // The position starts at -1 so that the zeros expected below must have been written by the
    // call.
    INT x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(objGetDestRect(surface.handle, &x, &y, &width, &height), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

TEST(PreviewEngine, BadHandlesAndArgumentsAreRefused)
{
    DWORD handle = 0;
    EXPECT_NE(srfCreate(0, 10, 1, &handle), 0);
    EXPECT_NE(srfCreate(10, 10, 3, &handle), 0);
    EXPECT_NE(srfCreate(10, 10, 1, nullptr), 0);
    EXPECT_NE(hbmpCreate(10, 0, 1, &handle), 0);
    EXPECT_NE(hbmpCreate(10, 10, 0, &handle), 0);
    EXPECT_NE(fgCreateEx(4, &handle), 0);

    // A handle that was valid once and has been deleted, to be refused just as the zero handle is.
    DWORD stale = 0;
    ASSERT_EQ(bkgCreate(&stale), 0);
    ASSERT_EQ(bkgDelete(stale), 0);
    INT value = 0;
    DWORD fx = 0;
    for (DWORD bad : {DWORD{0}, stale}) {
        EXPECT_NE(srfDraw(bad), 0);
        EXPECT_NE(srfSetColor(bad, 0), 0);
        EXPECT_NE(srfDelete(bad), 0);
        EXPECT_NE(objSetDrawOrder(bad, 1), 0);
        EXPECT_NE(objSetVisibility(bad, 1), 0);
        EXPECT_NE(objApplyEffect(bad, FX_MAP_RGB16BIT, nullptr, &fx), 0);
        EXPECT_NE(bkgSetData(bad, 0), 0);
        EXPECT_NE(bkgDelete(bad), 0);
        EXPECT_NE(hbmpDelete(bad), 0);
        EXPECT_NE(fgPlay(bad, 0, 0, 100), 0);
        EXPECT_NE(fgGetState(bad, &value), 0);
        EXPECT_NE(fgGetSyncTimes(bad, &value, &value), 0);
        EXPECT_NE(fgDelete(bad), 0);
    }
    DWORD surface = 0;
    ASSERT_EQ(srfCreate(4, 4, 1, &surface), 0);
    EXPECT_NE(objSetDestination(surface, stale), 0);
    // This would also fail if the surface just created had been given the deleted background's
    // number, because the call would then delete it.
    EXPECT_NE(srfDelete(stale), 0) << "a background handle is not a surface";
    // A surface does accept the 16-bit mapping effect, so the refusal of the morph below concerns
    // that effect and not effects on surfaces in general.
    EXPECT_EQ(objApplyEffect(surface, FX_MAP_RGB16BIT, nullptr, &fx), 0);
    EXPECT_EQ(objRemoveEffect(surface, fx), 0);
    SMORPH_PARAMS noTable = {0, nullptr};
    EXPECT_NE(objApplyEffect(surface, FX_SMORPH, &noTable, &fx), 0) << "a surface is not morphed";
    DWORD player = 0;
    ASSERT_EQ(fgCreateEx(1, &player), 0);
    EXPECT_NE(fgPlay(player, 0, 0, 100), 0) << "a player without a clip";
    // A file that cannot be opened leaves the player in a state in which it can still be deleted.
    EXPECT_NE(fgAssociateFile(player, "/nonexistent/clip.avi"), 0);
    EXPECT_EQ(fgDelete(player), 0);
    EXPECT_EQ(srfDelete(surface), 0);
}

// A player of a frame-numbered clip on a memory surface of the clip's size.
class PlayerTest : public ::testing::Test {
protected:
    static constexpr INT kWidth = 320;
    static constexpr INT kHeight = 240;

    void SetUp() override
    {
        media_fixtures::QuietMediaLogs();
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        // The first letter goes in the lowest byte, the order in which AVI stores its
        // four-character codes. Shifts bind tighter than the bitwise or, so no brackets are
        // needed.
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        // At 40 ms a frame this makes one second, so frame n begins at n * 40 ms and the whole
        // range is 0 to 1000.
        clip.frames = 25;
        clip.numbered = true;
        clip.audio = "pcm_s16le";
        m_path = m_dir.File("numbered.avi");
        ASSERT_TRUE(playback_test::WriteClip(m_path, clip));
    }

    void TearDown() override
    {
        // Zero means there is no player; a test that deletes its own must reset the field or it
        // would be deleted twice. TearDown runs before the members are destroyed, so the surface
        // still exists while the player goes.
        if (m_player != 0) {
            EXPECT_EQ(fgDelete(m_player), 0);
        }
    }

    // A failed assertion in here ends just this helper; the calling test carries on and reports
    // further failures of its own. Audio is switched off before the file is associated, ahead of
    // the step that gives the player its clip.
    void Open(bool audio)
    {
        ASSERT_EQ(fgCreateEx(1, &m_player), 0);
        if (!audio) {
            ASSERT_EQ(fgDisableAudio(m_player), 0);
        }
        ASSERT_EQ(fgAssociateFile(m_player, m_path.c_str()), 0);
        ASSERT_EQ(objSetDestination(m_player, m_surface.handle), 0);
        ASSERT_EQ(objSetDestRect(m_player, 0, 0, kWidth, kHeight), 0);
    }

    // The frame number the surface shows after a draw.
    int Shown()
    {
        // The draw is part of the reading: without it the surface would still hold the picture of
        // the previous draw.
        EXPECT_EQ(srfDraw(m_surface.handle), 0);
        return playback_test::ReadFrameNumber([&](double fx, double fy) {
            // The reader asks by fractions of the picture, so 0.5 across is column 160. It gets
            // the green bits of a 5-5-5 pixel scaled to eight bits, from 0 up to 31 << 3 = 248.
            const WORD pixel = m_surface.At(static_cast<INT>(fx * kWidth), static_cast<INT>(fy * kHeight));
            return ((pixel >> 5) & 0x1F) << 3;
        });
    }

    INT State()
    {
        INT state = 0;
        EXPECT_EQ(fgGetState(m_player, &state), 0);
        return state;
    }

    // The state once the player no longer runs (bounded: a player that
    // never stops answers 3).
    INT StateAfterRunning()
    {
        // Starting at 3, the running state, lets the loop begin. The 2000 polls of 5 ms give a
        // player at least ten seconds to end; the tests expect 1 for stopped, so a 3 returned here
        // fails them.
        INT state = 3;
        for (int poll = 0; poll < 2000 && state == 3; ++poll) {
            state = State();
            if (state == 3)
                Sleep(5);
        }
        return state;
    }

    testing_support::TempDir m_dir;
    std::string m_path;
    MemorySurface m_surface{kWidth, kHeight, 1};
    DWORD m_player = 0;
};

TEST_F(PlayerTest, PrimingShowsTheFirstFrameOfTheRangeAndSeeksShowTheirFrame)
{
    Open(false);
    INT width = 0, height = 0, bits = 0;
    DWORD video = 0;
    ASSERT_EQ(fgGetVideoObject(m_player, 0, &video), 0);
    // The third argument selects the answer: 2 for the width, 3 for the height and 4 for the bits
    // of a pixel.
    ASSERT_EQ(fgGetVidInfo(m_player, video, 2, &width), 0);
    ASSERT_EQ(fgGetVidInfo(m_player, video, 3, &height), 0);
    ASSERT_EQ(fgGetVidInfo(m_player, video, 4, &bits), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(bits, 16);

    // The run begins with the range's first frame (10), not with one of the
    // old position (0): where the pause catches it, however late (a busy
    // machine may let frames pass between the calls), the player holds a
    // frame of the range and shows the frame of its position.
    ASSERT_EQ(fgPlay(m_player, 0, 400, 800), 0);
    ASSERT_EQ(fgPause(m_player), 0);
    EXPECT_EQ(State(), 2);
    const int paused = Shown();
    // 400 ms / 40 is frame 10 and 800 ms / 40 is frame 20.
    EXPECT_GE(paused, 10);
    EXPECT_LE(paused, 20);
    INT frameMs = 0, soundMs = 0;
    ASSERT_EQ(fgGetSyncTimes(m_player, &frameMs, &soundMs), 0);
    EXPECT_NEAR(frameMs, paused * 40, 1) << "the frame shown is the frame of the time drawn";
    // The seeks go both ways, so a frame cannot be right merely by playing on. Frame 3 lies at 120
    // ms, before the range that was played: a seek is not held to that range.
    for (int frame : {15, 3, 19, 12}) {
        ASSERT_EQ(fgSeek(m_player, frame * 40), 0);
        EXPECT_EQ(Shown(), frame);
    }

    // The last seek above was to frame 12 and the surface still shows it, so the reference must be
    // the same frame; changing the list means changing this number.
    media_fixtures::ReferencePicture reference;
    ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(m_path, 12, reference));
    int worst = 0;
    for (INT y = 0; y < kHeight; y += 7)
        for (INT x = 0; x < kWidth; x += 5) {
            const WORD pixel = m_surface.At(x, y);
            const auto rgb = reference.At(x, y);
            // The reference has eight bits a channel and is cut to the surface's five. The largest
            // difference of all three channels is kept, and two steps out of 31 are tolerated for
            // rounding in the two conversions.
            worst = std::max({worst, std::abs(((pixel >> 10) & 0x1F) - (rgb.r >> 3)),
                              std::abs(((pixel >> 5) & 0x1F) - (rgb.g >> 3)), std::abs((pixel & 0x1F) - (rgb.b >> 3))});
        }
    EXPECT_LE(worst, 2) << "the frame at the time, as the reference decode shows it";
}

TEST_F(PlayerTest, ADrawReportsTheMediaTimeOfTheFrameItDrew)
{
    Open(false);
    INT frame = 0, sound = 0;
    // The time belongs to a draw, so before the first one the call must fail, not answer zero.
    EXPECT_NE(fgGetSyncTimes(m_player, &frame, &sound), 0) << "nothing drawn yet";
    ASSERT_EQ(fgPlay(m_player, 0, 400, 800), 0);
    ASSERT_EQ(fgPause(m_player), 0);
    for (int at : {15, 3}) {
        ASSERT_EQ(fgSeek(m_player, at * 40), 0);
        EXPECT_EQ(Shown(), at);
        // Asked after Shown, whose draw sets the time; the seek alone is not what this test relies
        // on.
        ASSERT_EQ(fgGetSyncTimes(m_player, &frame, &sound), 0);
        EXPECT_NEAR(frame, at * 40, 1);
        EXPECT_EQ(sound, -1) << "the player plays no sound";
    }
}

TEST_F(PlayerTest, ARunningPlayerStopsByItselfAtTheEndOfItsRange)
{
    Open(true);
    ASSERT_EQ(fgPlay(m_player, 0, 200, 400), 0);
    EXPECT_EQ(StateAfterRunning(), 1);
    const int last = Shown();
    // The range of 200 to 400 ms ends at frame 10. The last picture drawn may be up to two frames
    // earlier, but none beyond the end is accepted.
    EXPECT_GE(last, 8);
    EXPECT_LE(last, 10);
    // Stopping a player that has already stopped by itself must succeed and leave the state at 1.
    ASSERT_EQ(fgStop(m_player), 0);
    EXPECT_EQ(State(), 1);
}

TEST_F(PlayerTest, AFileCutShortWhilePlayingStopsThePlayerOnALastFrame)
{
    Open(false);
    ASSERT_EQ(fgPlay(m_player, 0, 0, 1000), 0);
    ASSERT_EQ(fgPause(m_player), 0);
    // The file is shortened while the player is paused with it open, so the missing data is met
    // only after the resume. The player must then end as it does at the end of a range, not wait
    // for frames that never come.
    std::filesystem::resize_file(m_path, std::filesystem::file_size(m_path) / 3);
    ASSERT_EQ(fgResume(m_player), 0);
    EXPECT_EQ(StateAfterRunning(), 1);
    const int last = Shown();
    EXPECT_GE(last, 0) << "a whole frame stays";
    EXPECT_LT(last, 25);
}

TEST_F(PlayerTest, DisabledAudioLeavesNoAudioRendererInTheGraph)
{
    for (bool audio : {false, true}) {
        Open(audio);
        com::ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(fgGetFiltergraphManager(m_player, graph.Receive()), 0);
        com::ComPtr<IBasicAudio> volume;
        // The graph answers for IBasicAudio or not according to whether sound is rendered, so the
        // query stands in for looking through its filters.
        const bool hasAudio = SUCCEEDED(graph->QueryInterface(IID_IBasicAudio, volume.ReceiveVoid()));
        EXPECT_EQ(hasAudio, audio);
        ASSERT_EQ(fgDelete(m_player), 0);
        // Lets the next round open a new player and keeps TearDown from deleting this one again.
        m_player = 0;
    }
}

TEST_F(PlayerTest, AMorphTableSamplesTheRowsAndColumnsItNames)
{
    Open(false);
    ASSERT_EQ(fgPlay(m_player, 0, 0, 1000), 0);
    ASSERT_EQ(fgPause(m_player), 0);
    ASSERT_EQ(fgSeek(m_player, 200), 0);
    ASSERT_EQ(srfDraw(m_surface.handle), 0);
    const MemorySurface& plain = m_surface;
    // A copy, because the draws below overwrite the surface's memory. It holds the whole frame at
    // 200 ms unscaled, so source row and column index it directly.
    const std::vector<WORD> direct = plain.bits;

    // Rows 0, 2.5, 100, beyond the source (clamped) and negative (clamped);
    // steps 1.0, 2.25 and one that walks out of the source.
    const SMORPH_ENTRY table[] = {
        {0, 0, 0x10000, 0}, {0, 0x28000, 0x24000, 0}, {0, 100 << 16, 0x24000, 0},
        {0, 5000 << 16, 0x10000, 0}, {0, -(3 << 16), 0x10000, 0}, {0, 7 << 16, 0x400000, 0},
    };
    SMORPH_PARAMS params = {0, const_cast<SMORPH_ENTRY*>(table)};
    DWORD fx = 0;
    ASSERT_EQ(objApplyEffect(m_player, FX_SMORPH, &params, &fx), 0);
    // Six rows high to match the table, which has one entry for each destination row.
    ASSERT_EQ(objSetDestRect(m_player, 10, 20, 100, 6), 0);
    ASSERT_EQ(srfDraw(m_surface.handle), 0);
    // Fractions are cut off, so 2.5 reads row 2; row 5000 becomes the last row and -3 becomes row
    // 0.
    const INT sourceRows[] = {0, 2, 100, kHeight - 1, 0, 7};
    for (int i = 0; i < 6; ++i)
        for (INT j = 0; j < 100; ++j) {
            // At a step of 2.25, column 3 reads source column 6, from 6.75. At the last entry's
            // step of 64, column 5 would reach 320 and is held at 319, as are all columns after
            // it.
            const INT column = std::min<INT>(static_cast<INT>((static_cast<long long>(j) * table[i].hStep) >> 16),
                                             kWidth - 1);
            ASSERT_EQ(m_surface.At(10 + j, 20 + i), direct[static_cast<size_t>(sourceRows[i]) * (kWidth) + column])
                << "row " << i << " column " << j;
        }
    EXPECT_EQ(m_surface.At(9, 20), 0) << "outside the destination: the surface's colour";
    // Row 26 is the first below the destination, 20 + 6. The earlier draw had covered it with the
    // frame, so the surface is filled anew at every draw.
    EXPECT_EQ(m_surface.At(10, 26), 0);
    ASSERT_EQ(objRemoveEffect(m_player, fx), 0);
}

TEST_F(PlayerTest, TheDvDecodeSizeChosenInTheGraphIsKept)
{
    const std::string dv = m_dir.File("dv.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(dv, 2, 5));
    com::ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReceiveVoid()),
              S_OK);
    const std::u16string wide(dv.begin(), dv.end());
    com::ComPtr<IBaseFilter> source, splitter, decoder;
    ASSERT_EQ(graph->AddSourceFilter(wide.c_str(), u"Source", source.Receive()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               splitter.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(splitter.Get(), u"Splitter"), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               decoder.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), u"DV Decoder"), S_OK);
    com::ComPtr<IIPDVDec> size;
    ASSERT_EQ(size.QueryFrom(decoder.Get(), IID_IIPDVDec), S_OK);
    // Set before the graph is handed over, with the decoder in the graph but not yet connected;
    // the player has to use this decoder as it finds it.
    ASSERT_EQ(size->put_IPDisplay(DVRESOLUTION_HALF), S_OK);
    com::ComPtr<IEnumPins> pins;
    com::ComPtr<IPin> out, in;
    ASSERT_EQ(source->EnumPins(pins.Receive()), S_OK);
    // The source's first pin is its output and the unconnected splitter's first pin its input.
    // Just this link is made by hand; the rest of the path from the splitter is left to the
    // player.
    ASSERT_EQ(pins->Next(1, out.Receive(), nullptr), S_OK);
    ASSERT_EQ(splitter->EnumPins(pins.Receive()), S_OK);
    ASSERT_EQ(pins->Next(1, in.Receive(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);

    ASSERT_EQ(fgCreateEx(2, &m_player), 0);
    ASSERT_EQ(fgDisableAudio(m_player), 0);
    // The splitter is passed along with the graph as the filter from which the player goes on
    // building.
    ASSERT_EQ(fgAssociateFilterGraph(m_player, graph.Get(), splitter.Get()), 0);
    INT width = 0, height = 0;
    ASSERT_EQ(fgGetVidInfo(m_player, 1, 2, &width), 0);
    ASSERT_EQ(fgGetVidInfo(m_player, 1, 3, &height), 0);
    // Half of the 720 by 480 of a full DV picture in each direction. A decoder set back to full
    // size, or a second one added by the player, would show up here as a larger picture.
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 240);
}

} // namespace
