// The mixing player: emitters per clip, the master's range and position,
// seeking, the level samples of each filled block, and its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "Platform/Mm/WaveOutTap.h"

#include "Platform/Win/Kernel/Heap.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Panels/AudioClipEmitter.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "Win32/Sb/Panels/tests/AudioTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using audio_test::OwnerWindow;
using outside_testing::Tone;
using outside_testing::WavLayout;
using outside_testing::WriteWav;

// The bytes one device played, as the wave-out tap saw them.
class DeviceTap {
public:
    explicit DeviceTap(HWAVEOUT device)
    {
        // The tap reports the output of any device, so the handle is compared and other devices'
        // bytes are dropped. Recording starts here: what was played before the tap was made is not
        // in it.
        mm::SetWaveOutTap([this, device](HWAVEOUT from, const char* bytes, DWORD size) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (from == device)
                m_heard.insert(m_heard.end(), bytes, bytes + size);
        });
    }
    // The callback holds a pointer to this object and has to be taken out before the object goes.
    ~DeviceTap() { mm::SetWaveOutTap({}); }
    std::vector<char> Heard()
    {
        // The lock lets the callback append on another thread. The caller gets a copy, which it
        // can index while more bytes arrive.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_heard;
    }

private:
    std::mutex m_lock;
    std::vector<char> m_heard;
};

class WaveOutPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        audio_test::UsePlatform();
        // The list of shown messages outlives a test, so it is emptied here; otherwise a test
        // could find a message that an earlier one caused.
        audio_test::ShownMessages().clear();
    }

    // A clip of a mono 16-bit tone of `seconds` at 11,025 Hz.
    std::unique_ptr<AudioClip> ToneClip(const std::string& name, double hertz, double seconds, double level = 8000)
    {
        const std::string path = m_dir.File(name);
        // The sample count is seconds times 11,025, so a clip of 2.0 s has 22,050 samples.
        EXPECT_TRUE(WriteWav(path, WavLayout{}, Tone(hertz, 11025, static_cast<size_t>(seconds * 11025), level)));
        return std::make_unique<AudioClip>(CString(path.c_str()));
    }
    std::unique_ptr<AudioClip> BadClip(const std::string& name)
    {
        // The file exists but holds plain text. Making the clip does not fail; the refusal comes
        // when the player loads it.
        return std::make_unique<AudioClip>(CString(m_dir.Write(name, "not a sound").c_str()));
    }

    testing_support::TempDir m_dir;
};

TEST_F(WaveOutPlayerTest, ThirtyThreeClipsLoadNothingAndThirtyTwoLoad)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    owner.player = &player;
    ASSERT_TRUE(player.IsUsable());
    // A block is 2,205 frames of 4 bytes, 16 bits for each of two channels: 0.2 s at 11,025 Hz.
    EXPECT_EQ(player.GetBlockSize(), 8820);
    std::unique_ptr<AudioClip> clip = ToneClip("a.wav", 440, 1.0);
    // The limit counts entries, not different clips, so one clip repeated 33 times is enough to
    // pass it.
    std::vector<const AudioClip*> clips(33, clip.get());
    // One entry too many refuses the whole list; the player does not load the first 32 and drop
    // the rest.
    EXPECT_EQ(player.Load(clips, 0), 0);
    EXPECT_EQ(player.GetEmitterCount(), 0);
    clips.pop_back();
    // The second argument is the index of the current track; 31 is the last valid one here.
    EXPECT_EQ(player.Load(clips, 31), 1);
    EXPECT_EQ(player.GetEmitterCount(), 32);
    EXPECT_EQ(player.GetStart(), 0);
    // The range is in milliseconds and comes from the clip at index 0, the master.
    EXPECT_EQ(player.GetEnd(), 1000);
    EXPECT_EQ(player.GetCurrentEmitter(), player.GetEmitter(31));
    EXPECT_EQ(player.Load({}, 0), 0);
}

TEST_F(WaveOutPlayerTest, TrackCallsReachTheEmitterOfTheirOwnClipWhenAClipIsDropped)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 1.0);
    std::unique_ptr<AudioClip> bad = BadClip("bad.wav");
    std::unique_ptr<AudioClip> music = ToneClip("music.wav", 700, 1.0);
    ASSERT_EQ(player.Load({own.get(), bad.get(), music.get()}, 2), 1);
    // Tracks keep the index of their clip in the list. The refused clip leaves a gap at 1, and
    // "music" stays at 2 instead of moving up.
    EXPECT_EQ(player.GetEmitterCount(), 2);
    EXPECT_EQ(player.GetEmitter(1), nullptr) << "the refused clip has no emitter";
    ASSERT_NE(player.GetEmitter(2), nullptr);
    EXPECT_EQ(player.GetCurrentEmitter(), player.GetEmitter(2));
    ASSERT_FALSE(audio_test::ShownMessages().empty()) << "the refused file is told";
    EXPECT_NE(audio_test::ShownMessages()[0].find("cannot be"), std::string::npos);

    player.SetVolume(512, 2);
    // This call is for the gap. If the emitters were numbered without gaps it would change
    // "music", so the test checks that track 2 still has 512 and track 0 the full 1024.
    player.SetVolume(100, 1);
    EXPECT_EQ(player.GetEmitter(2)->GetVolume(), 512);
    EXPECT_EQ(player.GetEmitter(0)->GetVolume(), 1024);
    // The result tells whether the track has an emitter: 0 for the gap, 1 for track 2. The
    // master's start must not move in either case.
    EXPECT_EQ(player.SetEmitterStart(250, 1), 0);
    EXPECT_EQ(player.SetEmitterStart(250, 2), 1);
    EXPECT_EQ(player.GetEmitter(2)->GetStart(), 250);
    EXPECT_EQ(player.GetEmitter(0)->GetStart(), 0);

    // The selected track's clip was dropped: the current track is none, so
    // a loop switched for it does not reach the master.
    ASSERT_EQ(player.Load({own.get(), bad.get(), music.get()}, 1), 1);
    EXPECT_EQ(player.GetCurrentEmitter(), nullptr);
    EXPECT_EQ(player.ToggleCurrentLoop(), 0);
    // A loop count of 1 is a single pass. It shows that the toggle, having no current track, did
    // not fall back to the master.
    EXPECT_EQ(player.GetEmitter(0)->GetLoopCount(), 1u);
    EXPECT_EQ(player.IsCurrentPlaying(), 0);
    // -1 lies outside the range, so a position that Seek did not write would be noticed.
    INT position = -1;
    EXPECT_EQ(player.Seek(4, 500, 0, 0, &position, 66), 0) << "seeking needs the master only";
    EXPECT_EQ(position, 500);
    player.SelectEmitter(2);
    EXPECT_EQ(player.GetCurrentEmitter(), player.GetEmitter(2));
    // Selecting the gap clears the selection; the emitter chosen before does not stay current.
    player.SelectEmitter(1);
    EXPECT_EQ(player.GetCurrentEmitter(), nullptr);

    // Without the master clip the player cannot play.
    EXPECT_EQ(player.Load({bad.get(), music.get()}, 1), 0);
    EXPECT_FALSE(player.IsUsable());
}

TEST_F(WaveOutPlayerTest, VolumeAndAudibleEditsReachTheirTracksInTheMixThatIsPlayed)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    owner.player = &player;
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 1.0, 6000);
    std::unique_ptr<AudioClip> bad = BadClip("bad.wav");
    std::unique_ptr<AudioClip> music = ToneClip("music.wav", 700, 1.0, 8000);
    ASSERT_EQ(player.Load({own.get(), bad.get(), music.get()}, 2), 1);
    // Track 2 at half volume, the scene's own sound muted; the calls for
    // the dropped clip reach nothing.
    player.SetVolume(512, 2);
    player.SetAudible(0, 0);
    player.SetAudible(1, 1);
    player.SetVolume(0, 1);
    // The tap is in place before Play, so the first block of the mix is recorded from its first
    // byte.
    DeviceTap tap(player.GetDevice());
    ASSERT_EQ(player.Play(player.GetEnd()), 1);
    // One whole block is awaited before Stop, because the loop below reads all of its 2,205
    // frames.
    ASSERT_TRUE(audio_test::PumpUntil([&] { return tap.Heard().size() >= 8820u; }));
    player.Stop();
    const std::vector<double> tone = Tone(700, 11025, 2205, 8000);
    const std::vector<char> heard = tap.Heard();
    for (size_t frame = 0; frame < 2205; ++frame) {
        int16_t left = 0;
        std::memcpy(&left, &heard[frame * 4], 2);
        // A volume of 512 out of 1024 halves each sample, and the tolerance of 1 covers rounding:
        // 4001 gives 2000.5, so both 2000 and 2001 pass. Any trace of the muted 300 Hz tone would
        // go beyond it.
        ASSERT_NEAR(left, tone[frame] * 0.5, 1.0) << frame;
    }
}

TEST_F(WaveOutPlayerTest, SeekingStaysInsideTheMastersRange)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 2.0);
    // The in and out points cut the 2 s clip to its middle second, so both ends of the range
    // differ from the ends of the file.
    own->SetInPoint(500);
    own->SetOutPoint(1500);
    ASSERT_EQ(player.Load({own.get()}, 0), 1);
    ASSERT_EQ(player.GetStart(), 500);
    ASSERT_EQ(player.GetEnd(), 1500);
    struct Case {
        INT type;
        INT ms;
        INT expected;
    };
    // The cases form a chain, each starting from the position the last one left. Type 4 goes to a
    // given time, 0 one step back, 3 one step forward, 1 to the start and 2 to the end. The step
    // is the 66 passed below: 1000 - 66 = 934, but 560 - 66 = 494 is raised to 500 and 1480 + 66 =
    // 1546 is cut to 1500.
    const Case cases[] = {
        {4, 1000, 1000}, {0, 0, 934},   {4, 560, 560},   {0, 0, 500},  {0, 0, 500},  {3, 0, 566},
        {4, 1480, 1480}, {3, 0, 1500},  {3, 0, 1500},    {1, 0, 500},  {2, 0, 1500}, {4, 99999, 1500},
        {4, -5, 500},
    };
    for (const Case& c : cases) {
        INT position = -1;
        EXPECT_EQ(player.Seek(c.type, c.ms, 0, 0, &position, 66), 0);
        EXPECT_EQ(position, c.expected) << "type " << c.type << " to " << c.ms;
    }
    // Seek returns 0 when it has moved and 1 for a type it does not know.
    EXPECT_EQ(player.Seek(9, 0, 0, 0, nullptr, 66), 1);
}

TEST_F(WaveOutPlayerTest, WithoutItsHeapThePlayerIsNotUsable)
{
    OwnerWindow owner;
    // The failure has to be set before the player is made, because the constructor creates the
    // heap. The object is still built; IsUsable and the failing Load report the state.
    win::FailHeapCreate(1);
    CWaveOutPlayer player(&owner);
    EXPECT_FALSE(player.IsUsable());
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 1.0);
    EXPECT_EQ(player.Load({own.get()}, 0), 0);
}

TEST_F(WaveOutPlayerTest, PlayingSendsTheMixSixLevelSamplesABlockAndStopsAtTheEnd)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    owner.player = &player;
    // 0.6 s are 6,615 frames, exactly three blocks of 2,205, so no block is part tone and part
    // silence.
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 0.6, 10000);
    ASSERT_EQ(player.Load({own.get()}, 0), 1);
    DeviceTap tap(player.GetDevice());
    ASSERT_EQ(player.Play(player.GetEnd()), 1);
    // The three buffers queued silent at open come back at once and are
    // filled with the mix: 0.6 s is three blocks.
    ASSERT_TRUE(audio_test::PumpUntil([&] { return owner.levels.size() >= 6u * 3; }));
    EXPECT_EQ(owner.strayDone, 0);
    // Every block sends one sample every 1,536 bytes: offsets 0 .. 7,680.
    const std::vector<double> tone = Tone(300, 11025, 6615, 10000);
    for (size_t i = 0; i < 6 * 3; ++i) {
        // 1,536 bytes are 384 frames. For i = 8 that is block 1, sample 2: 2205 + 2 * 384 = frame
        // 2973.
        const size_t frame = (i / 6) * 2205 + (i % 6) * 384;
        EXPECT_EQ(owner.levels[i].first, static_cast<int16_t>(tone[frame])) << i;
    }
    ASSERT_TRUE(audio_test::PumpUntil([&] { return player.GetPosition() == 600; })) << player.GetPosition();
    // Every emitter stopped: once the last of the mix has played the device
    // pauses (no buffer comes back through a whole block's time) and the
    // position stands.
    const auto quietForABlock = [&] {
        // 30 waits of 10 ms are at least 300 ms, longer than the 200 ms a block plays. A device
        // still running would return a buffer in that time and raise the count.
        const int before = owner.doneCount;
        for (int i = 0; i < 30; ++i) {
            audio_test::Pump();
            ::Sleep(10);
        }
        return owner.doneCount == before;
    };
    ASSERT_TRUE(audio_test::PumpUntil(quietForABlock));
    EXPECT_EQ(player.GetPosition(), 600);
    EXPECT_GT(owner.emptyLevels, 0) << "a silent master clears the meter";
    // The device played the mix from its first byte: the tone on both
    // sides, then silence.
    const std::vector<char> heard = tap.Heard();
    ASSERT_GE(heard.size(), 3u * 8820);
    for (size_t frame = 0; frame < 6615; ++frame) {
        int16_t left = 0;
        int16_t right = 0;
        std::memcpy(&left, &heard[frame * 4], 2);
        std::memcpy(&right, &heard[frame * 4 + 2], 2);
        // The comparison is exact: a single track at full volume passes through the mix unscaled.
        // The mono tone must appear on both sides.
        ASSERT_EQ(left, static_cast<int16_t>(tone[frame])) << frame;
        ASSERT_EQ(right, left) << frame;
    }
    // Past the three blocks, 26,460 bytes, the number of zero bytes must equal the number of bytes
    // left, so all of them are silence.
    EXPECT_EQ(std::count(heard.begin() + 3 * 8820, heard.end(), 0), static_cast<std::ptrdiff_t>(heard.size()) - 3 * 8820);
}

TEST_F(WaveOutPlayerTest, AfterAReloadPlayHearsTheNewMixNotWhatTheDeviceHeldBefore)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    owner.player = &player;
    // The two tones differ in pitch and level, so a remainder of the old mix could not pass for
    // the new one.
    std::unique_ptr<AudioClip> before = ToneClip("before.wav", 300, 2.0, 10000);
    std::unique_ptr<AudioClip> after = ToneClip("after.wav", 700, 2.0, 6000);
    ASSERT_EQ(player.Load({before.get()}, 0), 1);
    ASSERT_EQ(player.Play(player.GetEnd()), 1);
    // Four blocks of levels are one more than the three buffers, so at least one buffer has been
    // filled a second time. The 2 s clip has ten blocks, so the old mix is still running when Stop
    // comes.
    ASSERT_TRUE(audio_test::PumpUntil([&] { return owner.levels.size() >= 6u * 4; }));
    player.Stop();
    // The device still holds the old mix; the tracks change.
    ASSERT_EQ(player.Load({after.get()}, 0), 1);
    // The tap is set after the reload. The first block it hears must be the new mix from frame 0,
    // with no old block ahead of it.
    DeviceTap tap(player.GetDevice());
    ASSERT_EQ(player.Play(player.GetEnd()), 1);
    ASSERT_TRUE(audio_test::PumpUntil([&] { return tap.Heard().size() >= 8820u; }));
    player.Stop();
    const std::vector<double> tone = Tone(700, 11025, 2205, 6000);
    const std::vector<char> heard = tap.Heard();
    for (size_t frame = 0; frame < 2205; ++frame) {
        int16_t left = 0;
        std::memcpy(&left, &heard[frame * 4], 2);
        ASSERT_EQ(left, static_cast<int16_t>(tone[frame])) << frame;
    }
}

TEST_F(WaveOutPlayerTest, BuffersReturnedAfterCloseAreNotThePlayersAnyMore)
{
    OwnerWindow owner;
    auto player = std::make_unique<CWaveOutPlayer>(&owner);
    owner.player = player.get();
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 1.0);
    ASSERT_EQ(player->Load({own.get()}, 0), 1);
    // The handle is kept here because GetHeap returns null after Close, and the test still has to
    // ask about the old heap.
    HANDLE heap = player->GetHeap();
    EXPECT_EQ(win::HeapBlockCount(heap), 6);
    player->Close();
    EXPECT_EQ(player->GetHeap(), nullptr);
    // -1 and not 0: the heap itself is gone, not merely emptied.
    EXPECT_EQ(win::HeapBlockCount(heap), -1);
    // The completions posted while closing are delivered now, to an owner that still points to the
    // closed player.
    audio_test::Pump();
    EXPECT_EQ(owner.doneCount, owner.strayDone) << "every late completion is ignored";
    WAVEHDR stranger{};
    EXPECT_EQ(player->OnBufferDone(&stranger), 0);
}

TEST_F(WaveOutPlayerTest, ACompletionOfAnotherDeviceIsNotThePlayers)
{
    OwnerWindow owner;
    CWaveOutPlayer player(&owner);
    std::unique_ptr<AudioClip> own = ToneClip("own.wav", 300, 1.0);
    ASSERT_EQ(player.Load({own.get()}, 0), 1);
    ASSERT_EQ(player.GetBuffers().size(), 3u);
    // A late report of a closed device whose buffer had the address one of
    // this player's has now: the buffer stays queued on this player's
    // device, untouched.
    WAVEHDR* queued = player.GetBuffers()[0];
    const DWORD flags = queued->dwFlags;
    // The handle is made up and does not match the player's device. The player must compare the
    // device as well and return 0 before it touches the header.
    EXPECT_EQ(player.OnBufferDone(queued, reinterpret_cast<HWAVEOUT>(0x01100FF0)), 0);
    EXPECT_EQ(queued->dwFlags, flags);
    // WHDR_INQUEUE is still set: the buffer belongs to the device until the device returns it, and
    // must not be filled or queued again before that.
    EXPECT_NE(queued->dwFlags & WHDR_INQUEUE, 0u);
}

} // namespace
