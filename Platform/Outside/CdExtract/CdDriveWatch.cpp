// CD drives coming and going. The machine's optical drives are watched
// through udev (block disks with ID_CDROM: a drive added or removed, a disc
// put in or taken out); the images of $KESTRELON_CD_DRIVES come and go when
// tests plug them. Either way the drive table is compared with the one last
// announced and every drive letter that changed is posted to the top-level
// windows as the system announces a volume: DBT_DEVICEREMOVECOMPLETE for
// what went, then DBT_DEVICEARRIVAL for what came, with a volume header
// naming the letter (DBTF_MEDIA when only the disc changed). Where udev is
// not running nothing is announced; the CD panel's periodic rescan still
// finds the drives.

#include <array>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Outside/CdExtract/CdExtract.h"
#include "Platform/Outside/CdExtract/CdSource.h"
#include "Platform/Win/User/DeviceBroadcast.h"

namespace outside {
namespace {

constexpr int kLetters = 26;

// The headers of every letter, drive and medium: posted messages point at
// them after the call that posted has returned.
using VolumeTable = std::array<std::array<DEV_BROADCAST_VOLUME, kLetters>, 2>;
constexpr VolumeTable kVolumes = [] {
    VolumeTable table{};
    for (int media = 0; media < 2; ++media)
        for (int letter = 0; letter < kLetters; ++letter)
            table[media][letter] = {sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << letter,
                                    static_cast<WORD>(media ? DBTF_MEDIA : 0)};
    return table;
}();

void PostVolume(UINT event, int letter, bool media)
{
    win::PostDeviceChange(event, reinterpret_cast<const DEV_BROADCAST_HDR*>(&kVolumes[media ? 1 : 0][letter]));
}

struct DriveState {
    std::string source;
    bool disc = false;
};

std::mutex g_announceLock;
std::vector<DriveState> g_announced;

std::vector<DriveState> CurrentDrives()
{
    std::vector<DriveState> drives;
    for (const win::CdDriveEntry& entry : ScanCdDrives())
        drives.push_back({entry.source, entry.discPresent});
    return drives;
}

bool IsOpticalDrive(const win::DeviceEvent& event)
{
    const char* cdrom = event.Property("ID_CDROM");
    return cdrom && std::strcmp(cdrom, "1") == 0;
}

} // namespace

void WatchCdDrives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        {
            std::lock_guard<std::mutex> guard(g_announceLock);
            g_announced = CurrentDrives();
        }
        static win::DeviceEventWatch watch({"block/disk"}, [](const win::DeviceEvent& event) {
            if (IsOpticalDrive(event))
                AnnounceCdDriveChanges();
        });
    });
}

void AnnounceCdDriveChanges()
{
    WatchCdDrives();
    // The lock keeps two announcements from reporting one change twice.
    std::lock_guard<std::mutex> guard(g_announceLock);
    const std::vector<DriveState> now = CurrentDrives();
    const size_t count = std::max(now.size(), g_announced.size());
    std::vector<std::pair<int, bool>> gone, came;
    for (size_t i = 0; i < count && i + 3 < static_cast<size_t>(kLetters); ++i) {
        const DriveState* before = i < g_announced.size() ? &g_announced[i] : nullptr;
        const DriveState* after = i < now.size() ? &now[i] : nullptr;
        const int letter = static_cast<int>(i) + 3; // D: first
        if (before && after && before->source == after->source) {
            // The same drive: only its disc can have changed.
            if (before->disc && !after->disc)
                gone.emplace_back(letter, true);
            else if (!before->disc && after->disc)
                came.emplace_back(letter, true);
            continue;
        }
        if (before)
            gone.emplace_back(letter, false);
        if (after)
            came.emplace_back(letter, false);
    }
    g_announced = now;
    for (const auto& [letter, media] : gone)
        PostVolume(DBT_DEVICEREMOVECOMPLETE, letter, media);
    for (const auto& [letter, media] : came)
        PostVolume(DBT_DEVICEARRIVAL, letter, media);
}

void PlugCdImage(const std::string& image, bool plugged)
{
    WatchCdDrives();
    std::string list;
    for (const std::string& entry : NamedImages())
        if (entry != image)
            list += (list.empty() ? "" : ":") + entry;
    if (plugged)
        list += (list.empty() ? "" : ":") + image;
    setenv(kCdDrivesVariable, list.c_str(), 1);
    AnnounceCdDriveChanges();
}

} // namespace outside
