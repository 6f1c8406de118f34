// The MCI "waveaudio" device: opening WAV files (and refusing others), the
// length and position in milliseconds, a play to its end notified as
// successful, stop and seek, recording from wave input and saving
// the recording, and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Mm/MciWave.h"
#include "Platform/Mm/Mm.h"
#include "Platform/Mm/WaveOutTap.h"
#include "tests/support/TempDir.h"

namespace {

// Appends the low byte first whatever the host's byte order: 0x12345678 goes out as 78 56 34 12.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The 16-bit form of the same order: 0x1234 goes out as 34 12.
void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// A WAV of `frames` frames of 16-bit mono samples (or of coding `tag`).
std::string WavBytes(uint32_t rate, uint32_t frames, uint16_t tag = 1)
{
    // A 440 Hz sine with a peak of 8000. The cast through int16_t keeps the two's complement bits
    // of negative samples. Each frame is two bytes, so the data has an even size and needs no
    // padding.
    std::string data;
    for (uint32_t i = 0; i < frames; ++i)
        PutU16(data, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36. With 11025 frames it is 36 + 22050 = 22086.
    PutU32(out, static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    PutU32(out, 16);
    // The tag changes the label alone; the samples that follow are 16-bit PCM whatever it says.
    PutU16(out, tag);
    PutU16(out, 1);
    PutU32(out, rate);
    PutU32(out, rate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the caller opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, which the recording test uses to see that a
// failed save left nothing.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Passes the error on without judging it, since some tests expect one. The id is stored in either
// case; the block starts zeroed, so it is 0 unless the open filled it in.
MCIERROR OpenWave(LPCSTR element, MCIDEVICEID* id)
{
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = element;
    const MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    *id = open.wDeviceID;
    return error;
}

// Asks for one item and waits for the answer. A refused request is recorded as a failure of the
// test, which then goes on with the value in the block.
DWORD Status(MCIDEVICEID id, DWORD item)
{
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    return static_cast<DWORD>(status.dwReturn);
}

class MciWave : public testing::Test {
protected:
    // Recording reads the null input or a simulated one: no sound card is
    // asked.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); }
    // The input source is set for the whole process, so it is taken out here, even after a test
    // that a failed ASSERT ended early.
    void TearDown() override { mm::SetWaveInSource(nullptr); }
    testing_support::TempDir dir;
};

TEST_F(MciWave, AWavHasItsLengthAndASeekMovesThePosition)
{
    const std::string path = dir.File("tone.wav");
    // 11025 frames at 11025 Hz are exactly one second, hence the length of 1000 ms below.
    WriteFile(path, WavBytes(11025, 11025));
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave(path.c_str(), &id), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1000u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 0u);
    MCI_SEEK_PARMS seek{};
    seek.dwTo = 400;
    EXPECT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 400u);
    seek.dwTo = 5000;
    mciSendCommand(id, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1000u) << "never past the end";
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
}

TEST_F(MciWave, OtherFilesAreRefused)
{
    const std::string text = dir.File("text.wav");
    WriteFile(text, "not a wave file at all");
    const std::string adpcm = dir.File("adpcm.wav");
    // Well formed apart from its coding tag of 2, so the refusal has to come from the tag and not
    // from a broken header.
    WriteFile(adpcm, WavBytes(11025, 100, 2));
    MCIDEVICEID id = 0;
    EXPECT_NE(OpenWave(text.c_str(), &id), 0u);
    EXPECT_NE(OpenWave(adpcm.c_str(), &id), 0u);
    EXPECT_EQ(OpenWave(dir.File("missing.wav").c_str(), &id), MCIERR_FILE_NOT_FOUND);
}

TEST_F(MciWave, WideSamplesAndMoreChannelsPlayAsSixteenBitStereo)
{
    // 24-bit, six channels at 8,000 Hz, a second of one value per channel:
    // a quarter of full scale on the left, an eighth on the right, a
    // sixteenth on each of the other four, which go half to each side.
    const int channelValues[6] = {0x200000, 0x100000, 0x080000, 0x080000, 0x080000, 0x080000};
    // Samples are 24-bit, so the three low bytes go out, lowest first: 0x200000 becomes 00 00 20.
    // 8000 frames of 6 channels and 3 bytes make 144000 bytes.
    std::string data;
    for (int frame = 0; frame < 8000; ++frame)
        for (int value : channelValues)
            for (int i = 0; i < 3; ++i)
                data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    std::string bytes = "RIFF";
    PutU32(bytes, static_cast<uint32_t>(36 + data.size()));
    bytes += "WAVEfmt ";
    PutU32(bytes, 16);
    PutU16(bytes, 1);
    PutU16(bytes, 6);
    PutU32(bytes, 8000);
    PutU32(bytes, 8000 * 18);
    // The block is one frame over the channels: 6 times 3 bytes is 18, the same factor as in the
    // byte rate before it.
    PutU16(bytes, 18);
    PutU16(bytes, 24);
    bytes += "data";
    PutU32(bytes, static_cast<uint32_t>(data.size()));
    const std::string path = dir.File("wide.wav");
    WriteFile(path, bytes + data);
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave(path.c_str(), &id), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1000u);
    std::mutex lock;
    std::string heard;
    // The tap runs on the device's thread while the test reads on its own, hence the lock around
    // the buffer. It holds references to locals of this test, so it is removed below before they
    // go out of scope.
    mm::SetWaveOutTap([&](HWAVEOUT, const char* played, DWORD size) {
        std::lock_guard<std::mutex> guard(lock);
        heard.append(played, size);
    });
    MCI_PLAY_PARMS play{};
    play.dwFrom = 0;
    // 100 ms at 8000 Hz are 800 frames, and at 4 bytes for a frame of 16-bit stereo 3200 bytes are
    // expected.
    play.dwTo = 100;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    // Waits up to about five seconds, in steps of 10 ms. The inner block gives the lock back
    // before the sleep; holding it through the sleep would block the device's thread in the tap.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (heard.size() >= 800 * 4)
                break;
        }
        ::Sleep(10);
    }
    mm::SetWaveOutTap({});
    mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(heard.size(), 800u * 4) << "100 ms of 16-bit stereo";
    for (size_t frame = 0; frame < 800; ++frame) {
        int16_t left = 0;
        int16_t right = 0;
        // Copied out with memcpy, as the bytes of a string need not be aligned for an int16_t.
        std::memcpy(&left, heard.data() + frame * 4, 2);
        std::memcpy(&right, heard.data() + frame * 4 + 2, 2);
        // In 16 bits the values are 8192, 4096 and four times 2048. Half of the four goes to each
        // side, which adds 4096: 8192 + 4096 = 12288 on the left and 4096 + 4096 = 8192 on the
        // right.
        ASSERT_EQ(left, 12288) << frame;
        ASSERT_EQ(right, 8192) << frame;
    }
}

TEST_F(MciWave, APlayToItsEndIsNotifiedAndAStopAborts)
{
    const std::string path = dir.File("tone.wav");
    WriteFile(path, WavBytes(11025, 11025));
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave(path.c_str(), &id), 0u);
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    // Plays 200 ms from the middle of the file. The loop below polls for about ten seconds at most
    // and leaves at the first notice.
    play.dwFrom = 100;
    play.dwTo = 300;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    std::vector<WPARAM> notes;
    for (int i = 0; i < 1000 && notes.empty(); ++i) {
        MSG msg{};
        while (PeekMessageA(&msg, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE))
            notes.push_back(msg.wParam);
        ::Sleep(10);
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], MCI_NOTIFY_SUCCESSFUL);
    // The position rests at the end of the requested range, 300, and not at the end of the file,
    // 1000.
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 300u);
    // A play stopped at once is aborted and stays where it was.
    play.dwFrom = 0;
    // A whole second is asked for, so the stop that follows at once comes while the play is under
    // way.
    play.dwTo = 1000;
    ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    EXPECT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
    const DWORD stopped = Status(id, MCI_STATUS_POSITION);
    EXPECT_LE(stopped, 1000u);
    MSG msg{};
    notes.clear();
    // The queue is drained once, without polling, so the abort notice has to be posted by the time
    // the stop command has returned.
    while (PeekMessageA(&msg, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE))
        notes.push_back(msg.wParam);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], MCI_NOTIFY_ABORTED);
    // Asked for a second time: an equal answer shows that the position no longer moves after the
    // stop.
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), stopped);
    mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
    DestroyWindow(window);
}

TEST_F(MciWave, ARecordingOfTheInputIsSavedAsAWav)
{
    // A sine of 440 Hz as the input. Its phase comes from the index of the sample since the start,
    // first + i, so the wave runs on without a jump from one block to the next.
    mm::SetWaveInSource([](int16_t* samples, DWORD frames, unsigned long long first, DWORD rate) {
        for (DWORD i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(10000 * std::sin((first + i) * 2 * M_PI * 440 / rate));
    });
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave("", &id), 0u);
    ASSERT_EQ(mciSendCommand(id, MCI_RECORD, 0, 0), 0u);
    ::Sleep(300);
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
    const DWORD length = Status(id, MCI_STATUS_LENGTH);
    // Checked from below, with 10 ms of slack on the 300 ms slept; a sleep may last longer, so the
    // test sets no upper limit.
    EXPECT_GE(length, 290u);
    const std::string path = dir.File("take.wav");
    MCI_SAVE_PARMS save{};
    save.lpfilename = path.c_str();
    ASSERT_EQ(mciSendCommand(id, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)), 0u);
    const std::string bytes = ReadFile(path);
    // 44 bytes are the header: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 for the data header.
    // The data tag therefore stands at 36, and more than 44 bytes means that samples follow.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // 440 Hz: about 880 sign changes a second.
    const size_t frames = (bytes.size() - 44) / 2;
    int crossings = 0;
    int16_t previous = 0;
    for (size_t i = 0; i < frames; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + 44 + 2 * i, 2);
        // Counts changes between negative and not negative, so a zero goes with the positive side.
        // The first sample has no real predecessor and is left out.
        if (i > 0 && (previous < 0) != (sample < 0))
            ++crossings;
        previous = sample;
    }
    // Each cycle crosses zero twice. With 3307 frames, about 0.3 s at 11025 Hz, 264 crossings are
    // 132 cycles, or 440 Hz. A crossing lost at an edge shifts such a result by about 1.7 Hz,
    // within the tolerance of 5.
    const double hertz = crossings / 2.0 / (static_cast<double>(frames) / 11025.0);
    EXPECT_NEAR(hertz, 440.0, 5.0);
    // A folder that cannot be written: the error, and no file left.
    const std::string bad = dir.File("missing/take.wav");
    // The folder in this path was not created, so the save has nowhere to write. The name with
    // ".part" is looked at as well, so partial output under that name would also fail the test.
    save.lpfilename = bad.c_str();
    EXPECT_EQ(mciSendCommand(id, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)),
              MCIERR_CANNOT_SAVE_FILE);
    EXPECT_TRUE(ReadFile(bad).empty());
    EXPECT_TRUE(ReadFile(bad + ".part").empty());
    mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
}

TEST_F(MciWave, ARecordingOfTheNullInputIsSilence)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenWave("", &id), 0u);
    ASSERT_EQ(mciSendCommand(id, MCI_RECORD, 0, 0), 0u);
    // Stopped right after the start, so there may be no samples at all; the stop and the save must
    // succeed even then.
    ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u) << "stopped after 0 ms";
    const std::string path = dir.File("empty.wav");
    MCI_SAVE_PARMS save{};
    save.lpfilename = path.c_str();
    ASSERT_EQ(mciSendCommand(id, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)), 0u);
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 44u);
    // Silence in signed 16-bit samples is zero bytes. The search starts behind the header and also
    // finds nothing when the file ends there, so an empty recording passes too.
    EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);
    mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0);
}

TEST_F(MciWave, ErrorsHaveTexts)
{
    char text[256] = {};
    // The message is searched for one word, not compared whole, so its wording can change without
    // breaking the test.
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    EXPECT_NE(std::string(text).find("file"), std::string::npos);
    // A code without a text is reported by a false result, not by a made-up message.
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
    EXPECT_STREQ(text, "");
}

} // namespace
