/*
 * Builds disc images with predictable contents and swaps the CD drives a test sees. The image
 * writer lays the tracks end to end on one running sector number, which drives both the sector
 * bytes and the addresses in the CUE. The scoped classes replace process-wide settings in their
 * constructors and undo that in their destructors, so they must outlive the code that looks at the
 * drives.
 */
#include "Platform/Outside/Testing/CdImages.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Platform/Outside/CdExtract/CdExtract.h"

namespace cd_fixtures {

// The offset >> 8 term keeps a sector from repeating every 256 bytes, since 7 * 256 is 0 modulo
// 256. Sector 1, offset 300 gives 31 + 2100 + 1 = 2132, whose low byte is 84.
unsigned char CdImageByte(long lsn, int offset)
{
    return static_cast<unsigned char>((lsn * 31 + offset * 7 + (offset >> 8)) & 0xFF);
}

std::vector<CdTrackLayout> StandardAudioTracks() { return {{27, false}, {52, false}, {75, false}}; }

std::string WriteCdImage(const std::string& folder, const std::string& name, const std::vector<CdTrackLayout>& tracks,
                         long missingBytes, const std::string& title)
{
    const std::string cuePath = folder + "/" + name + ".cue";
    std::ofstream bin(folder + "/" + name + ".bin", std::ios::binary);
    std::ofstream cue(cuePath);
    if (!title.empty())
        cue << "TITLE \"" << title << "\"\n";
    cue << "FILE \"" << name << ".bin\" BINARY\n";
    long lsn = 0;
    long total = 0;
    for (const CdTrackLayout& track : tracks)
        total += track.frames;
    const long keepBytes = total * 2352 - missingBytes;
    for (size_t t = 0; t < tracks.size(); ++t) {
        // INDEX takes minutes, seconds and frames at 75 frames a second. With the standard tracks
        // the third starts at sector 27 + 52 = 79, written 00:01:04.
        char line[80];
        std::snprintf(line, sizeof(line), "  TRACK %02d %s\n    INDEX 01 %02ld:%02ld:%02ld\n",
                      static_cast<int>(t + 1), tracks[t].data ? "MODE1/2352" : "AUDIO", lsn / (60 * 75),
                      (lsn / 75) % 60, lsn % 75);
        cue << line;
        for (int f = 0; f < tracks[t].frames; ++f, ++lsn) {
            char sector[2352];
            for (int i = 0; i < 2352; ++i)
                sector[i] = static_cast<char>(CdImageByte(lsn, i));
            const long start = lsn * 2352;
            // Sectors past the cut are skipped, not the loop left, so lsn still counts them and
            // later INDEX lines keep their full-length addresses.
            if (start >= keepBytes)
                continue;
            bin.write(sector, start + 2352 <= keepBytes ? 2352 : keepBytes - start);
        }
    }
    return cuePath;
}

namespace {

std::vector<std::string> NoDevices() { return {}; }

// A device that reports no disc.
std::vector<win::CdDriveEntry> EmptyDrive()
{
    win::CdDriveEntry entry;
    entry.source = "/dev/sr9";
    return {entry};
}

} // namespace

ScopedEmptyCdDrive::ScopedEmptyCdDrive() : m_previous(win::SetCdDriveProvider(&EmptyDrive)) {}

ScopedEmptyCdDrive::~ScopedEmptyCdDrive() { win::SetCdDriveProvider(m_previous); }

ScopedCdDrives::ScopedCdDrives(const std::vector<std::string>& images)
{
    outside::SetCdDeviceScan(&NoDevices);
    Set(images);
}

ScopedCdDrives::~ScopedCdDrives()
{
    // The variable is removed, not set back to an earlier value.
    unsetenv(outside::kCdDrivesVariable);
    outside::SetCdDeviceScan(nullptr);
}

void ScopedCdDrives::Set(const std::vector<std::string>& images)
{
    std::string list;
    for (const std::string& image : images)
        list += (list.empty() ? "" : ":") + image;
    setenv(outside::kCdDrivesVariable, list.c_str(), 1);
}

void PlugCdImageDrive(const std::string& image, bool plugged) { outside::PlugCdImage(image, plugged); }

} // namespace cd_fixtures
