// CD drives as drive letters and the extraction calls over images the tests
// write: two audio images as D: and E:, a data-first image, a truncated one.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Outside/CdExtract/CdExtract.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/Kernel/CdDrives.h"
#include "Platform/Win/User/DeviceBroadcast.h"
#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace {

using cd_fixtures::CdTrackLayout;

// Reads an address of the table of contents, most significant byte first: 0, 0, 0, 154 gives 154.
// The casts come before the shifts so that a high first byte isn't shifted into the sign bit of an
// int.
DWORD BigEndian(const BYTE* p)
{
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3];
}

// Fixture with four images on disk, none of them a drive yet: a test picks the ones it needs
// through ScopedCdDrives, which letters them from D: on in the order given.
class CdExtract : public testing::Test {
protected:
    void SetUp() override
    {
        audio = cd_fixtures::WriteCdImage(dir.Path(), "audio", cd_fixtures::StandardAudioTracks());
        second = cd_fixtures::WriteCdImage(dir.Path(), "second", {{30}, {40}});
        dataFirst = cd_fixtures::WriteCdImage(dir.Path(), "data", {{40, true}, {30}});
        // The sheet promises 60 frames, but the BIN file is cut short by 5 frames and 100 bytes:
        // 141120 - 11860 = 129260 bytes, which is 54 whole frames and part of another.
        truncated = cd_fixtures::WriteCdImage(dir.Path(), "short", {{60}}, 2352 * 5 + 100);
    }

    // Opens drive `index` of the list as the ripper does.
    outside::HCDROM Open(int index)
    {
        outside::CDLIST list{};
        // GetCDList answers the number of drives, so an index past the last gives 0, the same
        // value as a refused handle.
        if (outside::GetCDList(&list) <= static_cast<DWORD>(index))
            return 0;
        outside::GETCDHAND request{};
        request.size = sizeof(request);
        request.ver = 1;
        request.ha = list.cd[index].ha;
        request.tgt = list.cd[index].tgt;
        request.lun = list.cd[index].lun;
        return outside::GetCDHandle(&request);
    }

    testing_support::TempDir dir;
    std::string audio, second, dataFirst, truncated;
};

TEST_F(CdExtract, TwoImagesAreDrivesDAndE)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    // Bit 0 stands for A:, so D: is bit 3 and E: bit 4.
    EXPECT_EQ(GetLogicalDrives(), (1u << 3) | (1u << 4));
    struct Case {
        const char* root;
        UINT type;
    };
    // Letters match in either case, a letter without a drive has no root, C: among them, and the
    // root "/" counts as a fixed disk.
    for (const Case& c : {Case{"D:\\", DRIVE_CDROM}, Case{"e:\\", DRIVE_CDROM}, Case{"F:\\", DRIVE_NO_ROOT_DIR},
                          Case{"Z:\\", DRIVE_NO_ROOT_DIR}, Case{"C:\\", DRIVE_NO_ROOT_DIR}, Case{"/", DRIVE_FIXED}})
        EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;
    char fileSystem[16] = {};
    char volume[32] = {};
    ASSERT_TRUE(GetVolumeInformationA("D:\\", volume, sizeof(volume), nullptr, nullptr, nullptr, fileSystem,
                                      sizeof(fileSystem)));
    EXPECT_STREQ(fileSystem, "CDFS");
    EXPECT_STREQ(volume, "Audio CD");
    EXPECT_TRUE(GetVolumeInformationA("E:\\", nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof(fileSystem)));
    EXPECT_FALSE(GetVolumeInformationA("F:\\", nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof(fileSystem)));

    // A disc with a title in its CD-TEXT is named after it.
    drives.Set({cd_fixtures::WriteCdImage(dir.Path(), "titled", {{30}}, 0, "Summer Songs")});
    ASSERT_TRUE(GetVolumeInformationA("D:\\", volume, sizeof(volume), nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(volume, "Summer Songs");
}

TEST_F(CdExtract, MissingOrForeignImagesGiveNoDrive)
{
    const std::string notImage = dir.Write("not.cue", "this is no cue sheet\n");
    // With the two unusable entries first, audio still gets D:, so letters go to the images that
    // load and the others leave no gap.
    cd_fixtures::ScopedCdDrives drives({dir.File("gone.cue"), notImage, audio});
    EXPECT_EQ(GetLogicalDrives(), 1u << 3);
    EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(CdExtract, NoDiscIsNotReady)
{
    cd_fixtures::ScopedEmptyCdDrive drive;
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_CDROM);
    // Cleared so that the code read below is one set by the failing call.
    SetLastError(0);
    EXPECT_FALSE(GetVolumeInformationA("D:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    // A file on an empty drive fails as not ready too, not as not found: the drive is there, its
    // disc is not.
    EXPECT_EQ(GetFileAttributesA("D:\\Track01.cda"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

TEST_F(CdExtract, TrackEntriesAreListedAndFound)
{
    cd_fixtures::ScopedCdDrives drives({audio, dataFirst});
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA("D:\\*", &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{found.cFileName};
    while (FindNextFileA(find, &found))
        names.push_back(found.cFileName);
    FindClose(find);
    EXPECT_EQ(names, (std::vector<std::string>{"Track01.cda", "Track02.cda", "Track03.cda"}));

    find = FindFirstFileA("E:\\*.cda", &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "Track02.cda"); // the data track has no entry
    EXPECT_FALSE(FindNextFileA(find, &found));
    FindClose(find);

    EXPECT_EQ(GetFileAttributesA("D:\\Track03.cda"), FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(GetFileAttributesA("d:\\track02.CDA"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("D:\\Track04.cda"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("E:\\Track01.cda"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(GetFileAttributesA("D:\\") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("F:\\Track01.cda"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CdExtract, SplitPathSplitsDriveAndName)
{
    char drive[_MAX_DRIVE], folder[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath("D:\\Track01.cda", drive, folder, name, ext);
    EXPECT_STREQ(drive, "D:");
    EXPECT_STREQ(folder, "\\");
    EXPECT_STREQ(name, "Track01");
    EXPECT_STREQ(ext, ".cda");
    // Forward slashes separate folders as well. The null says the extension isn't wanted, and the
    // name still ends before it.
    _splitpath("/home/user/song.mp3", drive, folder, name, nullptr);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(folder, "/home/user/");
    EXPECT_STREQ(name, "song");
}

TEST_F(CdExtract, ListAndTableOfContents)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    outside::CDLIST list{};
    ASSERT_EQ(outside::GetCDList(&list), 2u);
    EXPECT_EQ(list.max, 8);
    EXPECT_EQ(list.cd[1].ha, 1);

    struct Case {
        int drive;
        std::vector<DWORD> starts; // every track's and the lead-out's
    };
    // Starts are running sums of the track lengths: 27, 52 and 75 frames give 27, 79 and 154; 30
    // and 40 give 30 and 70.
    for (const Case& c : {Case{0, {0, 27, 79, 154}}, Case{1, {0, 30, 70}}}) {
        const outside::HCDROM handle = Open(c.drive);
        ASSERT_NE(handle, 0u);
        outside::ModifyCDParms(handle, 36, 0);
        outside::CDTOC toc{};
        ASSERT_EQ(outside::ReadTOC(handle, &toc), 1u);
        EXPECT_EQ(toc.firstTrack, 1);
        EXPECT_EQ(toc.lastTrack, c.starts.size() - 1);
        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_EQ(BigEndian(toc.tracks[i].addr), c.starts[i]) << "drive " << c.drive << " entry " << i;
        // 0xAA is the track number a CD's table of contents gives the lead-out, here the entry
        // after the last track.
        EXPECT_EQ(toc.tracks[c.starts.size() - 1].trackNumber, 0xAA);
        EXPECT_TRUE(outside::CloseCDHandle(handle));
    }
    EXPECT_FALSE(outside::CloseCDHandle(12345));
}

// Compares the bytes read with CdImageByte, a pattern of the absolute frame and the offset in it.
// Frames 20 to 45 cross a track start on both discs, at 27 and at 30, so a read isn't bound to one
// track.
TEST_F(CdExtract, AudioReadsGiveTheImagesSamples)
{
    cd_fixtures::ScopedCdDrives drives({audio, second});
    for (int drive : {0, 1}) {
        const outside::HCDROM handle = Open(drive);
        ASSERT_NE(handle, 0u);
        const DWORD frames = 26;
        // TRACKBUF is laid over a larger block, as the samples follow its fields: 24 bytes for
        // those fields, then 26 * 2352 = 61152 bytes of samples.
        std::vector<BYTE> memory(24 + frames * 2352);
        auto* buffer = reinterpret_cast<outside::TRACKBUF*>(memory.data());
        buffer->startFrame = 20;
        buffer->numFrames = frames;
        buffer->maxLen = frames * 2352;
        ASSERT_EQ(outside::ReadCDAudioLBA(handle, buffer), 1u);
        ASSERT_EQ(buffer->len, frames * 2352);
        const BYTE* data = buffer->buf + buffer->startOffset;
        // Every 97th byte is compared, 25 in a frame. As 97 is one more than a multiple of 4, all
        // four bytes of a stereo sample get their turn.
        for (DWORD f = 0; f < frames; ++f)
            for (int i = 0; i < 2352; i += 97)
                ASSERT_EQ(data[f * 2352 + i], cd_fixtures::CdImageByte(20 + f, i)) << f << " " << i;
        // More frames than the buffer holds are refused.
        buffer->numFrames = frames + 1;
        // 27 frames against a `maxLen` of 26: the call answers 0, and `len` goes back to 0 from
        // the 61152 of the last read.
        EXPECT_EQ(outside::ReadCDAudioLBA(handle, buffer), 0u);
        EXPECT_EQ(buffer->len, 0u);
        outside::CloseCDHandle(handle);
    }
}

TEST_F(CdExtract, ReadsNearTheEndOfATruncatedImageFail)
{
    cd_fixtures::ScopedCdDrives drives({truncated});
    const outside::HCDROM handle = Open(0);
    ASSERT_NE(handle, 0u);
    std::vector<BYTE> memory(24 + 10 * 2352);
    auto* buffer = reinterpret_cast<outside::TRACKBUF*>(memory.data());
    buffer->maxLen = 10 * 2352;
    buffer->numFrames = 10;
    // Frames 40 to 49 lie within the 54 whole frames of the cut file.
    buffer->startFrame = 40;
    EXPECT_EQ(outside::ReadCDAudioLBA(handle, buffer), 1u);
    // Frames 50 to 59 start inside the file but run past its end: the read fails as a whole
    // instead of giving the four frames that are there.
    buffer->startFrame = 50;
    EXPECT_EQ(outside::ReadCDAudioLBA(handle, buffer), 0u);
    EXPECT_EQ(buffer->len, 0u);
    outside::CloseCDHandle(handle);
}

// A CUE sheet names its BIN file on its FILE line, which need not be the
// sheet's own name: every drive reads the standard image's BIN file.
TEST_F(CdExtract, ASheetReadsTheBinFileItsFileLineNames)
{
    // The standard sheet is taken apart: its FILE line is dropped and the rest kept, so the cases
    // differ only in the lines ahead of the tracks.
    std::string sheet = testing_support::ReadFile(audio);
    const std::string fileLine = "FILE \"audio.bin\" BINARY\n";
    const size_t at = sheet.find(fileLine);
    // Without this check a sheet written in another form would let npos + size wrap round and
    // yield a wrong tail.
    ASSERT_NE(at, std::string::npos);
    const std::string tracks = sheet.substr(at + fileLine.size());
    std::filesystem::create_directories(dir.File("sheets"));
    struct Case {
        const char* sheet;
        std::string file; // the FILE line
        bool drive;
    } const cases[] = {
        {"Summer Album.cue", "FILE \"audio.bin\" BINARY\n", true},
        {"unquoted.cue", "FILE audio.bin BINARY\n", true},
        {"sheets/up.cue", "FILE \"../audio.bin\" BINARY\n", true},
        {"whole.cue", "FILE \"" + dir.File("audio.bin") + "\" BINARY\n", true},
        {"windows.cue", "REM made elsewhere\r\nFILE \"audio.bin\" BINARY\r\n", true},
        {"gone.cue", "FILE \"gone.bin\" BINARY\n", false},
    };
    for (const Case& c : cases) {
        // Built anew in each round, so the sheet under test is the only candidate: it gets D: or,
        // when its BIN file is missing, there is no drive at all.
        cd_fixtures::ScopedCdDrives drives({dir.Write(c.sheet, c.file + tracks)});
        ASSERT_EQ(GetLogicalDrives(), c.drive ? 1u << 3 : 0u) << c.sheet;
        if (!c.drive)
            continue;
        const outside::HCDROM handle = Open(0);
        ASSERT_NE(handle, 0u) << c.sheet;
        outside::CDTOC toc{};
        ASSERT_EQ(outside::ReadTOC(handle, &toc), 1u) << c.sheet;
        EXPECT_EQ(toc.lastTrack, 3) << c.sheet;
        EXPECT_EQ(BigEndian(toc.tracks[3].addr), 154u) << c.sheet;
        std::vector<BYTE> memory(24 + 2352);
        auto* buffer = reinterpret_cast<outside::TRACKBUF*>(memory.data());
        // The lead-out starts at 154, so 153 is the last frame of the disc, and reading it reaches
        // the end of the BIN file.
        buffer->startFrame = 153;
        buffer->numFrames = 1;
        buffer->maxLen = 2352;
        ASSERT_EQ(outside::ReadCDAudioLBA(handle, buffer), 1u) << c.sheet;
        for (int i = 0; i < 2352; ++i)
            ASSERT_EQ(buffer->buf[buffer->startOffset + i], cd_fixtures::CdImageByte(153, i)) << c.sheet << " " << i;
        outside::CloseCDHandle(handle);
    }
}

TEST_F(CdExtract, UnknownDrivesAndHandlesAreRefused)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    outside::GETCDHAND request{};
    request.ha = 1;
    EXPECT_EQ(outside::GetCDHandle(&request), 0u);
    EXPECT_EQ(outside::GetCDHandle(nullptr), 0u);
    outside::CDTOC toc{};
    EXPECT_EQ(outside::ReadTOC(999, &toc), 0u);
}

// The volumes a top-level window is told of: "+E" arrived, "-E" went, with
// "*" after the letter when only the disc changed.
std::vector<std::string> g_volumes;

LRESULT CALLBACK RecordVolumes(HWND window, UINT message, WPARAM event, LPARAM data)
{
    // The header's type says what follows it; only for a volume may the pointer be read as
    // DEV_BROADCAST_VOLUME. The null check covers messages without data.
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (message == WM_DEVICECHANGE && header && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
        const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
        EXPECT_EQ(volume->dbcv_size, sizeof(DEV_BROADCAST_VOLUME));
        // Bit 0 is A:, so a mask of 0x10 on arrival is noted as "+E". Several letters in one mask
        // are noted in alphabetical order.
        for (int letter = 0; letter < 26; ++letter)
            if (volume->dbcv_unitmask & (1u << letter))
                g_volumes.push_back(std::string(event == DBT_DEVICEARRIVAL ? "+" : "-") +
                                    static_cast<char>('A' + letter) + (volume->dbcv_flags & DBTF_MEDIA ? "*" : ""));
    }
    return DefWindowProcA(window, message, event, data);
}

// Runs the messages waiting on this thread, so that posted ones reach RecordVolumes, then hands
// over the list and leaves it empty: a later call reports only what came since.
std::vector<std::string> VolumesTold()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    return std::exchange(g_volumes, {});
}

// A top-level window that records the volumes it is told of, told of none
// yet: the drives as they stand now are announced before it listens.
HWND VolumeRecorder()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordVolumes;
    wc.lpszClassName = "CdVolumeRecorder";
    // The result isn't needed: when an earlier test has registered the class in this process, the
    // call fails and the existing class serves.
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "CdVolumeRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    outside::AnnounceCdDriveChanges();
    VolumesTold();
    return window;
}

TEST_F(CdExtract, ImagesPluggedAndPulledAreAnnouncedAsVolumes)
{
    cd_fixtures::ScopedCdDrives drives({audio});
    HWND window = VolumeRecorder();
    ASSERT_NE(window, nullptr);

    cd_fixtures::PlugCdImageDrive(second, true);
    EXPECT_EQ(VolumesTold(), std::vector<std::string>{"+E"});
    EXPECT_EQ(GetLogicalDrives(), (1u << 3) | (1u << 4));
    cd_fixtures::PlugCdImageDrive(second, false);
    EXPECT_EQ(VolumesTold(), std::vector<std::string>{"-E"});
    EXPECT_EQ(GetLogicalDrives(), 1u << 3);
    // Pulling out D: letters the drive after it D:: both letters went, and
    // D: came back with the other drive.
    cd_fixtures::PlugCdImageDrive(second, true);
    // VolumesTold isn't called between the two, so the list below starts with the "+E" of the
    // plug.
    cd_fixtures::PlugCdImageDrive(audio, false);
    EXPECT_EQ(VolumesTold(), (std::vector<std::string>{"+E", "-D", "-E", "+D"}));
    win::CdDriveEntry drive;
    ASSERT_TRUE(win::FindCdDrive('D', &drive));
    EXPECT_EQ(drive.source, second);
    // Nothing changed, nothing told.
    outside::AnnounceCdDriveChanges();
    EXPECT_TRUE(VolumesTold().empty());
    DestroyWindow(window);
}

// A drive whose source is the image file of its tray: a disc while the
// file is there.
std::string g_tray;
// A plain function, as it is handed over by address and can't carry the test's path along;
// `g_tray` does that and is set before the scan is installed.
std::vector<std::string> TrayDrive() { return {g_tray}; }

TEST_F(CdExtract, ADiscPutInAndTakenOutIsAnnouncedAsTheMediumOfItsDrive)
{
    cd_fixtures::ScopedCdDrives drives({});
    g_tray = dir.File("tray.cue");
    outside::SetCdDeviceScan(&TrayDrive);
    // The tray file doesn't exist yet: the recorder takes in D: as a drive without a disc, so what
    // follows is news of the medium alone, marked "*".
    HWND window = VolumeRecorder();

    // What a media change event of the drive has announced.
    cd_fixtures::WriteCdImage(dir.Path(), "tray", cd_fixtures::StandardAudioTracks());
    outside::AnnounceCdDriveChanges();
    EXPECT_EQ(VolumesTold(), std::vector<std::string>{"+D*"});
    std::filesystem::remove(g_tray);
    outside::AnnounceCdDriveChanges();
    EXPECT_EQ(VolumesTold(), std::vector<std::string>{"-D*"});
    DestroyWindow(window);
}

} // namespace
