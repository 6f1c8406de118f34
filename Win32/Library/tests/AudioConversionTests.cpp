// The library's audio conversions: CD tracks ripped from images the tests
// write (lettered D: and E:), MP3 files converted through FFmpeg, one job
// at a time under the semaphore, the tool bar's count, the window closing
// with jobs waiting, and the worker's texts loaded beside the UI thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Platform/Mfc/AfxResources.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Kernel/CdDrives.h"
#include "Win32/Library/AudioConversion.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

using library_test::LibraryWindowTest;
using library_test::RecordingLibraryWnd;

// Held for every access to g_messages, because the message procedure may be called from a
// conversion worker while the test's own thread reads or clears the list.
std::mutex g_messageLock;
// Message ids in the order they were reported, repeats kept, so a test can check how often a
// message came as well as which. The list outlives a test, so both fixtures clear it before their
// tests run.
std::vector<UINT> g_messages;

// Has the signature SetAudioConversionMessageProc takes and stands in for showing the message. The
// text is dropped; tests compare ids alone.
void RecordMessage(UINT id, const CString&)
{
    std::lock_guard<std::mutex> guard(g_messageLock);
    g_messages.push_back(id);
}

// Returns a copy made while the lock is held, so a caller can compare it at leisure without
// holding the lock itself.
std::vector<UINT> Messages()
{
    std::lock_guard<std::mutex> guard(g_messageLock);
    return g_messages;
}

// The bytes of a file.
std::string ReadAll(const std::string& path) { return testing_support::ReadFile(path); }

// Reads a little-endian DWORD, as RIFF headers store them: bytes C0 DD 01 00 give 0x0001DDC0 =
// 122304, the data size of 52 frames. The BYTE casts stop a signed char such as C0 from widening
// to FFFFFFC0 and spoiling the upper bytes. The caller must make sure that four bytes exist from
// `at` on, since operator[] does not check.
DWORD Little32(const std::string& bytes, size_t at)
{
    return DWORD(BYTE(bytes[at])) | DWORD(BYTE(bytes[at + 1])) << 8 | DWORD(BYTE(bytes[at + 2])) << 16 |
           DWORD(BYTE(bytes[at + 3])) << 24;
}

// The audio bytes of frames [first, first + count) of the test images.
std::string ImageBytes(long first, long count)
{
    // Each byte depends on the frame's number counted from the start of the image, not of the
    // track, so a rip that starts one frame off gives different expected data. A track's first
    // frame is therefore the sum of the lengths before it.
    std::string bytes;
    for (long lsn = first; lsn < first + count; ++lsn)
        for (int i = 0; i < 2352; ++i)
            bytes.push_back(static_cast<char>(cd_fixtures::CdImageByte(lsn, i)));
    return bytes;
}

// A file named `prefix`, three digits and ".wav".
bool IsNumberedName(const std::string& path, const std::string& prefix)
{
    // The 7 is three digits plus the four characters of ".wav". Checking the size first keeps the
    // indexing below inside the string. "CDTrack 2_" is 10 characters, so a matching name has 17.
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() == prefix.size() + 7 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[prefix.size()])) &&
           std::isdigit(static_cast<unsigned char>(name[prefix.size() + 1])) &&
           std::isdigit(static_cast<unsigned char>(name[prefix.size() + 2])) &&
           name.compare(prefix.size() + 3, 4, ".wav") == 0;
}

// The files in `folder` whose names end with `ending`.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& ending)
{
    // The iterator does not descend into subfolders, gives its entries in no particular order and
    // throws if the folder is missing. Callers that may find several files must not rely on their
    // order.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(ending))
            found.push_back(entry.path().string());
    return found;
}

// A file still being ripped ends in ".tmp" and so does not count here; a WAV file shows up once it
// has its final name.
std::vector<std::string> WaveFiles(const std::string& folder) { return FilesEndingWith(folder, ".wav"); }

// Waits (pumping the UI thread's messages) until every worker has ended.
bool WaitForWorkers()
{
    // 6000 turns of 10 ms give the workers at least a minute. After that the result is false, so a
    // stuck worker fails the test instead of hanging it.
    for (int i = 0; i < 6000; ++i) {
        user_test::PumpUntilIdle();
        // A worker can post its result after the pump above and end before this count is read. The
        // second pump delivers such a late message, so that callers see its effects on the
        // library.
        if (GetAudioConversionWorkers() == 0) {
            user_test::PumpUntilIdle();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Rips on the test's own thread, without a library window or a worker, from images written afresh
// for each test. The drives themselves are set up by the tests, since they differ in which images
// they insert.
class CdRipping : public testing::Test {
protected:
    void SetUp() override
    {
        // The previous procedure is kept for TearDown, so that later tests do not report into this
        // list.
        m_previous = SetAudioConversionMessageProc(&RecordMessage);
        std::lock_guard<std::mutex> guard(g_messageLock);
        g_messages.clear();
        audio = cd_fixtures::WriteCdImage(dir.Path(), "audio", cd_fixtures::StandardAudioTracks());
        // Eleven tracks of 10 frames and a last one of 30, so track 12 starts at frame 11 * 10 =
        // 110.
        std::vector<cd_fixtures::CdTrackLayout> twelve(12, cd_fixtures::CdTrackLayout{10});
        twelve[11].frames = 30;
        second = cd_fixtures::WriteCdImage(dir.Path(), "twelve", twelve);
        // The rips write into this subfolder, apart from the disc images, so a test can list it
        // and find nothing but rip output.
        std::filesystem::create_directories(dir.File("wav"));
    }
    void TearDown() override { SetAudioConversionMessageProc(m_previous); }

    // Rips `path` as a job does; the job's output path, or empty.
    std::string Rip(const char* path, const std::string& folder)
    {
        // Fills in the fields a CD job needs here and calls the job function directly. The folder
        // must end with a slash, as the callers' do, and an empty result means that the job
        // reported failure.
        AudioConversionJob job;
        job.kind = AudioConversionJob::kCdTrack;
        job.sourcePath = path;
        job.folder = folder.c_str();
        return RipCdTrackJob(&job) ? std::string(job.outputPath) : std::string();
    }

    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
    testing_support::TempDir dir;
    std::string audio, second;
    AudioConversionMessageProc m_previous = nullptr;
};

TEST_F(CdRipping, TrackTwoBecomesANumberedWaveFile)
{
    // Drives are lettered from D: in the order of the list, so `audio` is D: and `second` is E:.
    // The object has to live for as long as the test rips.
    cd_fixtures::ScopedCdDrives drives({audio, second});
    const std::string out = Rip("D:\\Track02.cda", dir.File("wav/"));
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(IsNumberedName(out, "CDTrack 2_")) << out;
    const std::string bytes = ReadAll(out);
    // A 44-byte header and 52 frames of 2352 bytes: 44 + 122304 = 122348 bytes.
    ASSERT_EQ(bytes.size(), 44u + 52 * 2352);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field, so it is the data size
    // plus 44 - 8 = 36.
    EXPECT_EQ(Little32(bytes, 4), 36u + 52 * 2352);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Little32(bytes, 24), 44100u);
    // Bytes per second: 44100 samples of 2 channels with 2 bytes each, 44100 * 4 = 176400.
    EXPECT_EQ(Little32(bytes, 28), 176400u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Little32(bytes, 40), 52u * 2352);
    // Track 1 has 27 frames, numbered 0 to 26, so track 2 starts at frame 27.
    EXPECT_TRUE(bytes.substr(44) == ImageBytes(27, 52));
    EXPECT_TRUE(Messages().empty());
    // Every name ends with the empty string, so this lists the whole folder. The folder is given
    // without a slash here because the iterator joins the names with one, which makes its paths
    // equal to `out`.
    EXPECT_EQ(FilesEndingWith(dir.File("wav"), ""), std::vector<std::string>{out})
        << "no temporary file stays beside it";
    // The next rip of the same track takes another name.
    const std::string again = Rip("D:\\Track02.cda", dir.File("wav/"));
    EXPECT_TRUE(IsNumberedName(again, "CDTrack 2_")) << again;
    EXPECT_NE(again, out);
}

TEST_F(CdRipping, StringsLoadOnAWorkerWithoutMovingTheCurrentModule)
{
    // The UI thread has the bitmap module current while a worker loads the
    // track prefix from the language module, again and again.
    const HINSTANCE bitmaps = CResourceSwitch::GetModule(kResourceBitmaps);
    ASSERT_NE(bitmaps, nullptr);
    // Loaded before the bitmap module becomes current, as the reference for the worker's 2000
    // loads. An empty prefix would make those comparisons meaningless, hence the ASSERT.
    const CString prefix = CLibraryItem::LoadLanguageString(35087);
    ASSERT_FALSE(prefix.IsEmpty());
    CResourceSwitch current(kResourceBitmaps);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // The worker loads while the loop below samples this thread's resource handle without a pause.
    // If loading a string switched the module for the whole process, even briefly, some samples
    // would see another handle and `moved` would rise.
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            if (CLibraryItem::LoadLanguageString(35087) != prefix)
                ++wrong;
        done = true;
    });
    int moved = 0;
    while (!done)
        if (AfxGetResourceHandle() != bitmaps)
            ++moved;
    // The join comes before the checks, so the worker has finished with `wrong` and `prefix`,
    // which it uses by reference.
    worker.join();
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(AfxGetResourceHandle(), bitmaps);
}

TEST_F(CdRipping, BlocksAreTwentySixFramesAndTheRest)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    struct Case {
        int track;
        std::vector<DWORD> blocks;
    };
    // Tracks of 27, 52 and 75 frames: 27 = 26 + 1, 52 = 26 + 26 with no empty block after it, and
    // 75 = 26 + 26 + 23.
    for (const Case& c : {Case{1, {26, 1}}, Case{2, {26, 26}}, Case{3, {26, 26, 23}}}) {
        const std::string out = dir.File("wav/track" + std::to_string(c.track) + ".wav");
        CdTrackRipper ripper(out.c_str());
        // The drive is given by its index, 0 for D:, and the track by its number on the disc,
        // counted from 1.
        EXPECT_EQ(ripper.Rip(out.c_str(), 0, c.track), 1);
        EXPECT_EQ(ripper.GetBlockSizes(), c.blocks) << "track " << c.track;
    }
}

TEST_F(CdRipping, TrackTwelveOfTheSecondDrive)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    EXPECT_EQ(GetCdDriveIndex("D:\\"), 0);
    EXPECT_EQ(GetCdDriveIndex("E:\\"), 1);
    const std::string out = Rip("E:\\Track12.cda", dir.File("wav/"));
    ASSERT_FALSE(out.empty());
    // The track number fills two places, padded with a space: "CDTrack12_" here but "CDTrack 2_"
    // for track 2.
    EXPECT_TRUE(IsNumberedName(out, "CDTrack12_")) << out;
    EXPECT_TRUE(ReadAll(out).substr(44) == ImageBytes(110, 30));
}

// 23 drives, D: to Z:, as a machine with that many would have.
std::vector<win::CdDriveEntry> ManyDrives() { return std::vector<win::CdDriveEntry>(23); }

TEST_F(CdRipping, DriveZIsNeverACdDrive)
{
    // The provider is global, so it is put back at the end. The checks between are EXPECTs, which
    // do not leave the test early; an ASSERT that failed would skip the restoring line.
    const win::CdDriveProvider before = win::SetCdDriveProvider(&ManyDrives);
    EXPECT_EQ(GetDriveTypeA("Z:\\"), DRIVE_CDROM);
    // Indexes count from D:, so Y: is 21. Z: would be 22, but it is refused although the system
    // reports it as a CD drive.
    EXPECT_EQ(GetCdDriveIndex("Y:\\"), 21);
    EXPECT_EQ(GetCdDriveIndex("Z:\\"), -1);
    win::SetCdDriveProvider(before);
}

TEST_F(CdRipping, ATruncatedImageKeepsWhatWasRead)
{
    // The BIN ends 5 frames and a bit before track 1 does (track 2 is gone).
    const std::string truncated = cd_fixtures::WriteCdImage(dir.Path(), "short", {{60}, {20}}, 2352 * 25 + 100);
    cd_fixtures::ScopedCdDrives drives({truncated});
    const std::string out = Rip("D:\\Track01.cda", dir.File("wav/"));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Messages(), std::vector<UINT>{35090});
    const std::string bytes = ReadAll(out);
    // The two whole blocks are kept, 52 frames. The two readable frames of the failing block are
    // not, and the header gives the size actually written.
    ASSERT_EQ(bytes.size(), 44u + 52 * 2352);
    EXPECT_EQ(Little32(bytes, 40), 52u * 2352);
    EXPECT_TRUE(bytes.substr(44) == ImageBytes(0, 52));

    // The failing block is tried three times before the rip gives up.
    const std::string again = dir.File("wav/again.wav");
    CdTrackRipper ripper(again.c_str());
    ripper.Rip(again.c_str(), 0, 1);
    // Blocks that fail are not listed, while GetReadsTried counts every attempt: two that succeed
    // and kTries for the third block.
    EXPECT_EQ(ripper.GetBlockSizes(), (std::vector<DWORD>{26, 26}));
    EXPECT_EQ(ripper.GetReadsTried(), 2 + CdTrackRipper::kTries);
}

TEST_F(CdRipping, AnImageRemovedDuringARipEndsItWithAWholeHeader)
{
    const std::string image = cd_fixtures::WriteCdImage(dir.Path(), "gone", {{60}});
    cd_fixtures::ScopedCdDrives drives({image});
    const std::string out = dir.File("wav/gone.wav");
    CdTrackRipper ripper(out.c_str());
    // Rip's steps are called one by one here, so that the image can be removed between reading the
    // track's range and reading its audio.
    ASSERT_TRUE(ripper.Open(0));
    DWORD first = 0, end = 0;
    ASSERT_TRUE(ripper.GetTrackRange(1, &first, &end));
    // The disc goes between the table of contents and the first read.
    std::filesystem::remove(dir.File("gone.bin"));
    // The range's end is exclusive, so end - first is the number of frames. A failed first read
    // still counts as success here: the file stays, with a header that describes no audio.
    EXPECT_TRUE(ripper.ReadToFile(first, end - first));
    EXPECT_EQ(Messages(), std::vector<UINT>{35090});
    const std::string bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Little32(bytes, 4), 36u);
    EXPECT_EQ(Little32(bytes, 40), 0u);
}

TEST_F(CdRipping, BadPathsAndBoundsAreRefused)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    // A folder where every numbered name of track 1 is taken.
    const std::string full = dir.File("full/");
    std::filesystem::create_directories(full);
    // Takes "CDTrack 1_000.wav" to "CDTrack 1_999.wav", every name three digits can give, so the
    // job has no free name left.
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "CDTrack 1_%03d.wav", i);
        std::ofstream(full + name) << "taken";
    }
    // `message` is the one id expected for the case, or 0 when the job must fail without reporting
    // anything.
    struct Case {
        const char* path;
        std::string folder;
        UINT message;
    };
    const Case cases[] = {
        {"D:\\Track45.cda", dir.File("wav/"), 35090}, // past the disc's last track
        {"D:\\Track00.cda", dir.File("wav/"), 0},     // no track 0: no message
        {"F:\\Track01.cda", dir.File("wav/"), 35088}, // not a CD drive
        {"Z:\\Track01.cda", dir.File("wav/"), 35088},
        {"/music/Track01.cda", dir.File("wav/"), 35088},
        {"D:\\Track01.cda", dir.File("missing/folder/"), 35091}, // cannot be written
        {"D:\\Track01.cda", full, 35091},                      // all 1,000 names taken
    };
    for (const Case& c : cases) {
        {
            // The guard has its own block, so the lock is released before Rip runs. RecordMessage
            // takes the same lock, which is not recursive, on this very thread.
            std::lock_guard<std::mutex> guard(g_messageLock);
            g_messages.clear();
        }
        EXPECT_EQ(Rip(c.path, c.folder), "") << c.path;
        EXPECT_EQ(Messages(), c.message ? std::vector<UINT>{c.message} : std::vector<UINT>{}) << c.path;
    }
    // A drive index past the list's count opens nothing.
    {
        std::lock_guard<std::mutex> guard(g_messageLock);
        g_messages.clear();
    }
    const std::string out = dir.File("wav/x.wav");
    CdTrackRipper ripper(out.c_str());
    // One drive is present, so index 0 is the only valid one. Both failed opens report 35089, and
    // the list keeps the repeat.
    EXPECT_EQ(ripper.Rip(out.c_str(), 1, 1), 0);
    EXPECT_EQ(ripper.Rip(out.c_str(), 8, 1), 0);
    EXPECT_EQ(Messages(), (std::vector<UINT>{35089, 35089}));
    // Without an open drive GetTrackRange returns false, here even with null result pointers.
    EXPECT_FALSE(ripper.GetTrackRange(1, nullptr, nullptr));
    // The drive is opened before the output is created, so a refused rip leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CdTrackBuffer, OnlyAudioInsideTheBufferIsCopied)
{
    // One full block, 26 * 2352 = 61152 bytes.
    constexpr DWORD kCapacity = 26 * 2352;
    // `copied` is the expected return value and `from` the expected start in the buffer. An offset
    // outside the buffer gives 0 bytes and a start at the capacity, so start plus count stays
    // within the buffer in all the cases.
    struct Case {
        DWORD length;
        int offset;
        DWORD copied;
        DWORD from;
    };
    const Case cases[] = {
        {kCapacity, 0, kCapacity, 0},              // a whole block
        {2352, 2352, 2352, 2352},                  // one frame after the first
        {kCapacity, 100, kCapacity - 100, 100},    // a length that runs past the end
        {0xFFFFFFFF, 0, kCapacity, 0},
        {2352, -4, 0, kCapacity},                  // an offset before the data
        {2352, kCapacity, 0, kCapacity},           // at the end
        {2352, 0x7FFFFFFF, 0, kCapacity},          // far past it
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts as a value that no case expects, so a call that leaves it unset fails the check
        // below.
        DWORD from = 12345;
        EXPECT_EQ(AudioBytesInBuffer(c.length, c.offset, kCapacity, &from), c.copied) << c.length << " " << c.offset;
        EXPECT_EQ(from, c.from) << c.length << " " << c.offset;
    }
}

TEST_F(CdRipping, BigEndianAddresses)
{
    const BYTE bytes[] = {0x01, 0x02, 0x03, 0x04};
    // The first byte is the highest, the reverse of Little32's order.
    EXPECT_EQ(ReadBigEndian32(bytes), 0x01020304u);
}

// An MP3 file's reader as FFmpeg measures it: the clip that converts it
// needs only its format and length (the extractor decodes the file).
class ProbedSoundSource : public CMediaSource {
public:
    // Describes 16-bit PCM with the probed channels and rate. Stereo at 22050 Hz gives a block of
    // 2 * 2 = 4 bytes and 22050 * 4 = 88200 bytes per second, so the block size has to be set
    // before the byte rate.
    explicit ProbedSoundSource(const media_fixtures::ProbedSound& sound)
    {
        m_tLength.SetSeconds(sound.seconds);
        m_format.wFormatTag = 1;
        m_format.nChannels = static_cast<WORD>(sound.channels);
        m_format.nSamplesPerSec = static_cast<DWORD>(sound.sampleRate);
        m_format.wBitsPerSample = 16;
        m_format.nBlockAlign = static_cast<WORD>(sound.channels * 2);
        m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
    }
    INT HasVideo() override { return 0; }
    INT HasAudio() override { return 1; }
    INT GetAudioFormat(WAVEFORMATEX* format) override
    {
        *format = m_format;
        return 1;
    }
    // Points into this object, so the pointer is good only while the reader lives; GetAudioFormat
    // fills the caller's own structure instead.
    WAVEFORMATEX* GetNativeAudioFormat() override { return &m_format; }

private:
    WAVEFORMATEX m_format{};
};

// Replaces the fixture's reader factory for MP3 files only. The extension is compared as written,
// so ".MP3" goes to the base class like other paths.
class Mp3Readers : public library_test::LibraryReaders {
public:
    CMediaSource* CreateDShowReader(LPCSTR path) override
    {
        // A file FFmpeg cannot probe gives a null reader, which is how the unreadable MP3 below
        // fails. The new reader is handed over as a raw pointer.
        media_fixtures::ProbedSound sound;
        if (std::filesystem::path(path).extension() == ".mp3")
            return media_fixtures::ProbeSound(path, sound) ? new ProbedSoundSource(sound) : nullptr;
        return LibraryReaders::CreateDShowReader(path);
    }
};

// A library window whose conversions are real.
class ConvertingLibraryWnd : public RecordingLibraryWnd {
public:
    // Calls CLibraryWnd's own version, past RecordingLibraryWnd, so the jobs really start.
    void StartAudioConversion(const CString& path, int fromCD) override
    {
        CLibraryWnd::StartAudioConversion(path, fromCD);
    }
};

class AudioConversion : public LibraryWindowTest {
protected:
    // Members are initialised in the order they are declared, so m_mp3 is constructed before
    // SetReaderFactory receives its address. Moving m_previousReaders above it would register an
    // object that does not exist yet.
    AudioConversion()
        : m_previous(SetAudioConversionMessageProc(&RecordMessage)), m_previousReaders(CMediaFile::SetReaderFactory(&m_mp3))
    {
        // The folder setting ends with a slash, which the expected item paths in the tests count
        // on.
        m_host.m_strMediaFolder = (m_folder.File("media") + "/").c_str();
        std::filesystem::create_directories(m_folder.File("media"));
        std::lock_guard<std::mutex> guard(g_messageLock);
        g_messages.clear();
    }
    ~AudioConversion() override
    {
        // The workers have to end first, since one still running could use the reader factory or
        // the message procedure. m_mp3 is destroyed right after this body, so the factory must be
        // put back here.
        EXPECT_TRUE(WaitForWorkers());
        CMediaFile::SetReaderFactory(m_previousReaders);
        SetAudioConversionMessageProc(m_previous);
    }

    ConvertingLibraryWnd& MakeConverting()
    {
        Host();
        auto library = std::make_unique<ConvertingLibraryWnd>();
        // The reference is taken before the pointer moves into m_library. It stays good
        // afterwards, because the move hands over ownership and leaves the window object where it
        // is.
        ConvertingLibraryWnd& made = *library;
        m_library = std::move(library);
        EXPECT_TRUE(made.Create(&m_parent, CRect(0, 0, 320, 480), 100));
        user_test::PumpUntilIdle();
        return made;
    }

    std::string Mp3(const std::string& name)
    {
        const std::string path = Path(name);
        media_fixtures::SoundClip clip;
        clip.kind = media_fixtures::SoundKind::Mp3;
        // A rate other than the CD's 44100, so a test can tell that the conversion keeps the
        // source's rate.
        clip.sampleRate = 22050;
        clip.seconds = 2.0;
        EXPECT_TRUE(media_fixtures::WriteSound(path, clip));
        return path;
    }

    std::vector<std::string> AudioItems()
    {
        std::vector<std::string> paths;
        // Reads the window object's own list, so it also works after DestroyWindow, as long as
        // m_library holds the object.
        CLibraryCategory* audio = m_library->GetCategory("Audio");
        for (int i = 0; i < audio->GetCount(); ++i)
            paths.emplace_back(audio->GetAt(i)->GetPath());
        return paths;
    }

    AudioConversionMessageProc m_previous;
    Mp3Readers m_mp3;
    CMediaReaderFactory* m_previousReaders;
};

TEST_F(AudioConversion, TwoConversionsRunOneAfterTheOther)
{
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string first = Mp3("first.mp3");
    const std::string second = Mp3("second.mp3");
    // The test holds the semaphore until both jobs wait, so the count is
    // seen at 2 before either runs.
    const HANDLE semaphore = ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "AudioConversion");
    ASSERT_NE(semaphore, nullptr);
    ASSERT_EQ(::WaitForSingleObject(semaphore, INFINITE), WAIT_OBJECT_0);
    m_host.m_status.clear();
    m_host.m_messages.clear();
    m_host.m_messageThreads.clear();
    library.AddMediaFile(first.c_str());
    library.AddMediaFile(second.c_str());
    // This loop sleeps without pumping, so whatever the workers post to this thread waits until
    // WaitForWorkers. It gives up after about 15 seconds, and the ASSERT then reports the count.
    for (int i = 0; i < 3000 && GetAudioConversionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(GetAudioConversionCount(), 2);
    ::ReleaseSemaphore(semaphore, 1, nullptr);
    ::CloseHandle(semaphore);
    ASSERT_TRUE(WaitForWorkers());

    const CString format = CLibraryItem::LoadLanguageString(60462);
    CString one, two;
    one.Format(format, 1);
    two.Format(format, 2);
    // The count goes 1, 2, 1, 0: up as each job joins, down as each ends. At 0 the text is emptied
    // instead of showing a zero.
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{std::string(one), std::string(two), std::string(one), ""}));
    // Shown by the UI thread, never by the workers.
    EXPECT_EQ(m_host.m_messageThreads, std::vector<DWORD>(m_host.m_messages.size(), ::GetCurrentThreadId()));
    EXPECT_TRUE(m_host.m_status.empty()) << "the first pane is the library's own";

    // Both WAV files are in the default folder, named after their sources,
    // and in the "Audio" tab.
    const std::string media = m_folder.File("media/");
    std::vector<std::string> items = AudioItems();
    // Sorted because the test does not depend on which of the two waiting jobs got the semaphore
    // first.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{media + "first_mp3.wav", media + "second_mp3.wav"}));
    media_fixtures::ProbedSound sound;
    ASSERT_TRUE(media_fixtures::ProbeSound(media + "first_mp3.wav", sound));
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(GetAudioConversionCount(), 0);
}

TEST_F(AudioConversion, ACdTrackBecomesAnAudioItem)
{
    const std::string image = cd_fixtures::WriteCdImage(m_folder.Path(), "disc", cd_fixtures::StandardAudioTracks());
    cd_fixtures::ScopedCdDrives drives({image});
    ConvertingLibraryWnd& library = MakeConverting();
    library.AddMediaFile("D:\\Track03.cda");
    ASSERT_TRUE(WaitForWorkers());
    const std::vector<std::string> items = AudioItems();
    ASSERT_EQ(items.size(), 1u);
    // The track has no folder to write to on the disc, so its WAV file goes to the media folder,
    // under the numbered name a direct rip gives.
    EXPECT_EQ(std::filesystem::path(items[0]).parent_path(), std::filesystem::path(m_folder.File("media")));
    EXPECT_TRUE(IsNumberedName(items[0], "CDTrack 3_")) << items[0];
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AudioConversion, AnUnreadableMp3GivesNoItemAndIsNamed)
{
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string bad = m_folder.Write("bad.mp3", "this is not an MP3 file at all");
    library.AddMediaFile(bad.c_str());
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(AudioItems().empty());
    EXPECT_EQ(GetAudioConversionCount(), 0);
    // One report for the one bad file, and the check below shows that the failed job leaves no WAV
    // file.
    EXPECT_EQ(Messages(), std::vector<UINT>{35141});
    EXPECT_TRUE(WaveFiles(m_folder.File("media")).empty());
}

TEST_F(AudioConversion, ClosingWhileTwoWaitEndsBothWithoutConverting)
{
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string first = Mp3("first.mp3");
    const std::string second = Mp3("second.mp3");
    // Another thread holds the semaphore while both jobs wait, and lets it
    // go once the window's closing has ended them.
    std::atomic<bool> held{false};
    // Three flags order the two threads: `held` lets the test add files, `closing` lets the holder
    // start its wait, and `endedBeforeRelease` carries the result back.
    std::atomic<bool> closing{false};
    std::atomic<bool> endedBeforeRelease{false};
    std::thread holder([&] {
        const HANDLE semaphore = ::OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "AudioConversion");
        ::WaitForSingleObject(semaphore, INFINITE);
        held = true;
        while (!closing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wait is limited to about 30 seconds. If the jobs did not end on the window's
        // closing, the semaphore would still be released and the test would fail instead of
        // blocking.
        for (int i = 0; i < 6000 && GetAudioConversionWorkers() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Sampled before the release. Afterwards a job could end simply because it got the
        // semaphore, which would prove nothing about the closing.
        endedBeforeRelease = GetAudioConversionWorkers() == 0;
        ::ReleaseSemaphore(semaphore, 1, nullptr);
        ::CloseHandle(semaphore);
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    library.AddMediaFile(first.c_str());
    library.AddMediaFile(second.c_str());
    for (int i = 0; i < 3000 && GetAudioConversionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(GetAudioConversionCount(), 2);
    // Set before the window closes, so the holder is already watching the workers while
    // DestroyWindow runs.
    closing = true;
    library.DestroyWindow();
    holder.join();
    EXPECT_TRUE(endedBeforeRelease);
    EXPECT_EQ(GetAudioConversionWorkers(), 0);
    EXPECT_EQ(GetAudioConversionCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("media/first_mp3.wav")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("media/second_mp3.wav")));
    EXPECT_TRUE(AudioItems().empty());
}

TEST_F(AudioConversion, ClosingStopsTheRunningRipEarlyAndEndsTheWaitingJobs)
{
    // A five-minute track takes the running rip long enough for the window
    // to close while it reads; two short ones wait behind it.
    constexpr long kLongFrames = 5 * 60 * 75;
    const std::string image =
        cd_fixtures::WriteCdImage(m_folder.Path(), "long", {{kLongFrames}, {27}, {27}});
    cd_fixtures::ScopedCdDrives drives({image});
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string media = m_folder.File("media");
    library.AddMediaFile("D:\\Track01.cda");
    // Running: its file, under a temporary name beside the WAV file's, has
    // audio in it, and nothing has the WAV file's name yet.
    std::vector<std::string> writing;
    for (int i = 0; i < 10000; ++i) {
        writing = FilesEndingWith(media, ".tmp");
        std::error_code error;
        // On failure file_size returns the largest possible value, which passes the > 44 test, so
        // the error code must be checked too. More than 44 bytes means that audio follows the
        // header.
        if (!writing.empty() && std::filesystem::file_size(writing[0], error) > 44 && !error)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(writing.size(), 1u);
    EXPECT_TRUE(WaveFiles(media).empty());
    // The temporary name is the WAV file's path with ".~" and more added, so cutting at the last
    // ".~" gives the name the finished file must have.
    const std::vector<std::string> files{writing[0].substr(0, writing[0].rfind(".~"))};
    library.AddMediaFile("D:\\Track02.cda");
    library.AddMediaFile("D:\\Track03.cda");
    for (int i = 0; i < 3000 && GetAudioConversionCount() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(GetAudioConversionCount(), 3);
    library.DestroyWindow();
    ASSERT_TRUE(WaitForWorkers());

    // The running rip stopped part-way with a correct header, under its
    // own name; the waiting ones made nothing, and nothing came back to
    // the library.
    EXPECT_EQ(WaveFiles(media), files);
    EXPECT_TRUE(FilesEndingWith(media, ".tmp").empty());
    const std::string bytes = ReadAll(files[0]);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_LT(bytes.size(), 44u + kLongFrames * 2352) << "the stop event ended the rip early";
    // The header matches the shortened audio, so the partial file is still a valid WAV file.
    EXPECT_EQ(Little32(bytes, 40), bytes.size() - 44);
    EXPECT_TRUE(AudioItems().empty());
    EXPECT_EQ(GetAudioConversionCount(), 0);
    // A rip ended by the window's closing is not reported as a read error.
    EXPECT_TRUE(Messages().empty());
}

// Writes (or with an empty text removes) the user's value of the
// converted-audio folder.
void SetWavConvertFolder(const std::string& folder)
{
    HKEY key = nullptr;
    // Opens the key or creates it if it is missing. A failing ASSERT leaves this helper only, and
    // the calling test goes on.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\QOR\\Kestrelon\\Directories", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Deleting gives the "no value" case, which differs from storing an empty string. A value that
    // is already missing is no problem, since the result is not used.
    if (folder.empty())
        ::RegDeleteValueA(key, "Default WavConvert Directory");
    else
        ::RegSetValueExA(key, "Default WavConvert Directory", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(folder.c_str()), static_cast<DWORD>(folder.size() + 1));
    ::RegCloseKey(key);
}

TEST_F(AudioConversion, TheWavConvertFolderOrElseTheMediaFolder)
{
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string media = m_folder.File("media/");
    const std::string chosen = m_folder.File("converted");
    std::filesystem::create_directories(chosen);
    const std::string plainFile = m_folder.Write("plain", "not a folder");
    // `value` is what the registry holds and `folder` what the library must answer, with one slash
    // at the end whether or not the value has it.
    struct Case {
        std::string value;
        std::string folder;
    };
    const Case cases[] = {
        {"", media},                          // no value
        {chosen, chosen + "/"},               // the user's folder
        {chosen + "/", chosen + "/"},
        {m_folder.File("missing"), media},    // a folder that is not there
        {plainFile, media},                   // a file, which takes no files
    };
    for (const Case& c : cases) {
        SetWavConvertFolder(c.value);
        // The same window answers each time, so the setting is read anew on every call and not
        // kept from the window's creation.
        EXPECT_EQ(std::string(library.GetDefaultWavConvertFolder()), c.folder) << c.value;
    }
    // A rip lands in the user's folder.
    const std::string image = cd_fixtures::WriteCdImage(m_folder.Path(), "disc", cd_fixtures::StandardAudioTracks());
    cd_fixtures::ScopedCdDrives drives({image});
    SetWavConvertFolder(chosen);
    library.AddMediaFile("D:\\Track01.cda");
    ASSERT_TRUE(WaitForWorkers());
    // Removed before the checks below, so that a failing ASSERT does not leave the value for later
    // tests.
    SetWavConvertFolder("");
    ASSERT_EQ(AudioItems().size(), 1u);
    EXPECT_EQ(std::filesystem::path(AudioItems()[0]).parent_path(), std::filesystem::path(chosen));
}

TEST_F(AudioConversion, ClosingWhileOneRunsPostsNothing)
{
    ConvertingLibraryWnd& library = MakeConverting();
    const std::string first = Mp3("first.mp3");
    library.AddMediaFile(first.c_str());
    // Nothing waits for the job to get going, so the window may close at any stage of it. The test
    // therefore checks only that no item arrives and the count returns to 0, not whether a WAV
    // file was made.
    library.DestroyWindow();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_TRUE(AudioItems().empty());
    EXPECT_EQ(GetAudioConversionCount(), 0);
}

} // namespace
