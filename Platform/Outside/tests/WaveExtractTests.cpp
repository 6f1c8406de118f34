/*
 * Runs AMExtractWaveFile on sound and video files generated into a temporary folder and checks the
 * WAV file that comes out, or that none does. The tests write a source, convert it through Extract
 * or ExtractWindow, and then read the target's header back or look at what the folder holds. Two
 * tests steer the conversion through a named event shared by the whole process, so an event that
 * is set has to be closed before another conversion is expected to succeed. Failures are judged by
 * the files left behind as well as by the return value.
 */
#include "Platform/Outside/WaveExtract/WaveExtract.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Kernel/Sync.h"
#include "tests/support/TempDir.h"

namespace {

using media_fixtures::SoundClip;
using media_fixtures::SoundKind;
using media_fixtures::WavFileInfo;
using testing_support::TempDir;

// Window positions are passed in units of 100 ns, so 0.5 s becomes 5000000.
constexpr LONGLONG kUnitsPerSecond = 10000000;

// Uses EXPECT because ASSERT works only in functions returning void. The path comes back even when
// writing failed, and the clip's name in the message tells which case it was.
std::string WriteClip(const TempDir& folder, const std::string& name, const SoundClip& clip)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(media_fixtures::WriteSound(path, clip)) << name;
    return path;
}

// The default window of 0 to 0 takes the whole sound, as a stop of 0 stands for the end of the
// source.
BOOL Extract(const std::string& source, const std::string& target, LONGLONG start = 0, LONGLONG stop = 0)
{
    CString from(source.c_str());
    CString to(target.c_str());
    return AMExtractWaveFile(from, to, start, stop);
}

// The window given in seconds.
BOOL ExtractWindow(const std::string& source, const std::string& target, double start, double stop)
{
    // Rounds instead of truncating, since a product held in binary can fall just below the whole
    // unit it stands for.
    return Extract(source, target, std::llround(start * kUnitsPerSecond), std::llround(stop * kUnitsPerSecond));
}

// Turns the data size into sample frames: 132300 bytes in blocks of 4 are 33075 frames. A block
// size of zero gives -1 instead of a division by zero, and that is far enough from the expected
// lengths to fail the checks.
long SampleFrames(const WavFileInfo& info)
{
    return info.blockAlign > 0 ? static_cast<long>(info.dataBytes / static_cast<unsigned>(info.blockAlign)) : -1;
}

// Counts whatever the folder holds, whatever its name, so a forgotten temporary file shows up in
// the number.
int FilesIn(const TempDir& folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++count;
    return count;
}

// The process-wide stop event, made as the media library makes it.
class StopEventHolder {
public:
    // The TRUE after the null makes this a manual-reset event: once set it stays set, however
    // often the conversion looks at it.
    explicit StopEventHolder(BOOL set) : m_event(CreateEventA(nullptr, TRUE, set, AUDIO_CONVERSION_STOP_EVENT)) {}
    ~StopEventHolder() { CloseHandle(m_event); }
    void Set() { SetEvent(m_event); }
    // A copy would close the same handle a second time.
    StopEventHolder(const StopEventHolder&) = delete;
    StopEventHolder& operator=(const StopEventHolder&) = delete;

private:
    HANDLE m_event;
};

// Uncompressed WAV must match to the frame and keeps its 8 or 16 bits, while compressed sound
// comes out in 16 bits. For song.mp3, 2.0 s at 22050 Hz should give 44100 frames, so 42948 to
// 45252 pass.
TEST(WaveExtract, EverySoundBecomesPcmOfItsRateAndChannelsAndLength)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // Compressed sound may come out up to one codec frame longer or shorter.
    struct Case {
        const char* name;
        SoundClip clip;
        int bits;
        // Counted in sample frames, whatever the number of channels.
        long tolerance;
    } const cases[] = {
        {"tone16.wav", {SoundKind::Wav16, 22050, 2, 1.5}, 16, 0},
        {"tone8.wav", {SoundKind::Wav8, 11025, 1, 1.0}, 8, 0},
        {"song.mp3", {SoundKind::Mp3, 22050, 2, 2.0}, 16, 1152},
        {"mono.mp3", {SoundKind::Mp3, 44100, 1, 1.0}, 16, 1152},
        {"song.mp2", {SoundKind::Mp2, 22050, 1, 1.0}, 16, 1152},
        {"film.ac3", {SoundKind::Ac3, 48000, 2, 1.0}, 16, 1536},
        {"song.wma", {SoundKind::Wma, 22050, 2, 1.0}, 16, 2048},
    };
    for (const Case& c : cases) {
        const std::string source = WriteClip(folder, c.name, c.clip);
        // Adds to the full source name, so tone16.wav becomes tone16.wav.wav: the target never
        // overwrites its source, and song.mp3, song.mp2 and song.wma get targets of their own.
        const std::string target = folder.File(std::string(c.name) + ".wav");
        ASSERT_TRUE(Extract(source, target)) << c.name;
        WavFileInfo info;
        ASSERT_TRUE(media_fixtures::ReadWavFileInfo(target, info)) << c.name;
        // Tag 1 is WAVE_FORMAT_PCM.
        EXPECT_EQ(info.formatTag, 1) << c.name;
        EXPECT_EQ(info.channels, c.clip.channels) << c.name;
        EXPECT_EQ(info.sampleRate, static_cast<unsigned>(c.clip.sampleRate)) << c.name;
        EXPECT_EQ(info.bits, c.bits) << c.name;
        EXPECT_EQ(info.blockAlign, c.clip.channels * c.bits / 8) << c.name;
        EXPECT_EQ(info.bytesPerSecond, info.sampleRate * static_cast<unsigned>(info.blockAlign)) << c.name;
        EXPECT_TRUE(info.sizesAgree) << c.name;
        const long expected = std::lround(c.clip.seconds * c.clip.sampleRate);
        EXPECT_LE(std::labs(SampleFrames(info) - expected), c.tolerance) << c.name << ": " << SampleFrames(info);
    }
}

// The source holds pictures and sound, and only the sound is expected, as mono 16-bit PCM. The
// 88200 frames checked at the end are 2 s at 44100 Hz, so 86664 to 89736 pass.
TEST(WaveExtract, TheSoundOfAVideoFileIsTaken)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    media_fixtures::RealMediaClip clip;
    clip.audio = true;
    clip.frames = 20;
    const std::string source = folder.File("film.rm");
    ASSERT_TRUE(media_fixtures::WriteRealMedia(source, clip));
    const std::string target = folder.File("film.wav");
    ASSERT_TRUE(Extract(source, target));
    WavFileInfo info;
    ASSERT_TRUE(media_fixtures::ReadWavFileInfo(target, info));
    EXPECT_EQ(info.formatTag, 1);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.bits, 16);
    EXPECT_TRUE(info.sizesAgree);
    // Two seconds of AC-3 silence, give or take a codec frame.
    EXPECT_LE(std::labs(SampleFrames(info) - 88200), 1536) << SampleFrames(info);
}

TEST(WaveExtract, TheWindowCutsStartAndStop)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    struct Case {
        const char* name;
        SoundClip clip;
        double start;
        double stop;
        long tolerance;
    } const cases[] = {
        {"window.wav", {SoundKind::Wav16, 22050, 1, 3.0}, 0.5, 2.0, 0},
        {"tail.wav", {SoundKind::Wav16, 22050, 1, 3.0}, 2.5, 0.0, 0},
        {"window.mp3", {SoundKind::Mp3, 22050, 1, 3.0}, 1.0, 2.5, 1152},
    };
    for (const Case& c : cases) {
        const std::string source = WriteClip(folder, c.name, c.clip);
        const std::string target = folder.File(std::string(c.name) + ".wav");
        ASSERT_TRUE(ExtractWindow(source, target, c.start, c.stop)) << c.name;
        WavFileInfo info;
        ASSERT_TRUE(media_fixtures::ReadWavFileInfo(target, info)) << c.name;
        // A stop of zero runs to the end of the clip, so tail.wav counts 3.0 - 2.5 = 0.5 s, which
        // is 11025 frames.
        const double end = c.stop > 0.0 ? c.stop : c.clip.seconds;
        const long expected = std::lround((end - c.start) * c.clip.sampleRate);
        EXPECT_LE(std::labs(SampleFrames(info) - expected), c.tolerance) << c.name << ": " << SampleFrames(info);
    }
}

TEST(WaveExtract, FailuresLeaveTheTargetAsItWas)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    const std::string tone = WriteClip(folder, "tone.wav", {SoundKind::Wav16, 11025, 1, 1.0});
    const std::string picture = folder.File("picture.png");
    ASSERT_TRUE(media_fixtures::WriteStill(picture, media_fixtures::StillKind::Png24, 16, 16));
    const std::string junk = folder.Write("junk.mp3", "not a sound file at all");
    struct Case {
        const char* what;
        std::string source;
        double start;
        double stop;
    } const cases[] = {
        {"a missing source", folder.File("gone.mp3"), 0.0, 0.0},
        {"a file without sound", picture, 0.0, 0.0},
        {"a file that does not decode", junk, 0.0, 0.0},
        {"a window past the end", tone, 5.0, 6.0},
        {"a stop before the start", tone, 0.8, 0.2},
    };
    // A target that already has known content shows whether a failure truncates, replaces or
    // deletes it.
    const std::string target = folder.Write("kept.wav", "old content");
    for (const Case& c : cases) {
        EXPECT_FALSE(ExtractWindow(c.source, target, c.start, c.stop)) << c.what;
        EXPECT_EQ(testing_support::ReadFile(target), "old content") << c.what;
    }
    // The four are tone.wav, picture.png, junk.mp3 and kept.wav; gone.mp3 is never written, so a
    // fifth entry would be a leftover of a failed conversion.
    EXPECT_EQ(FilesIn(folder), 4);
}

TEST(WaveExtract, TheStopEventEndsTheConversionWithoutAFile)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    const std::string source = WriteClip(folder, "long.mp3", {SoundKind::Mp3, 22050, 2, 4.0});
    const std::string target = folder.File("long.wav");
    {
        // The event is set before the conversion starts. The braces close it before the idle one
        // is made under the same name, because creating an event whose name still exists gives
        // back the existing one, set as it is.
        StopEventHolder stop(TRUE);
        EXPECT_FALSE(Extract(source, target));
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(FilesIn(folder), 1);
    // A stop event that is not set lets conversions run.
    StopEventHolder idle(FALSE);
    // The same source and target now succeed, which pins the earlier failure on the event.
    EXPECT_TRUE(Extract(source, target));
    EXPECT_TRUE(std::filesystem::exists(target));
}

// Size of the largest unfinished WAV file (".tmp") in the folder; -1 when
// there is none.
std::intmax_t PartialWavSize(const TempDir& folder)
{
    std::intmax_t largest = -1;
    // The file may vanish while the folder is read. Its size then comes back as the largest
    // unsigned value, which the cast turns into -1, and max passes over it.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(), error)) {
        if (entry.path().extension() == ".tmp")
            largest = std::max<std::intmax_t>(largest, static_cast<std::intmax_t>(entry.file_size(error)));
    }
    return largest;
}

// A long MP3 file: the conversion has written a good deal of sound, with
// most still to come, when the event is set; it stops there and leaves no
// file, finished or not.
TEST(WaveExtract, TheStopEventEndsAConversionUnderWayWithoutAFile)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    // 600 s at 22050 Hz in 16-bit stereo make 52920000 bytes. The wait below ends once 100000 are
    // there, about 1.1 s of sound, which leaves ample time to set the event.
    const std::string source = WriteClip(folder, "whole.mp3", {SoundKind::Mp3, 22050, 2, 600.0});
    const std::string target = folder.File("whole.wav");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };

    // Declared before the future so that it outlives it: a future from std::async waits for its
    // thread when destroyed, and the event must last until then.
    StopEventHolder stop(FALSE);
    auto converted = std::async(std::launch::async, [&] { return Extract(source, target); });
    // Waits until the unfinished file holds a good deal of sound, a small
    // part of the fifty megabytes the whole would take.
    while (PartialWavSize(folder) <= 100000 && !late() &&
           converted.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    }
    EXPECT_FALSE(late()) << "the conversion never got under way";
    stop.Set();
    // Waits for the thread to end, so the folder checks below see its cleanup done. A conversion
    // that finished before the event was set would return TRUE and fail here.
    EXPECT_FALSE(converted.get());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(PartialWavSize(folder), -1);
    EXPECT_EQ(FilesIn(folder), 1);
}

} // namespace
