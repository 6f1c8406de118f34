#pragma once
// BIN/CUE images of audio CDs written by tests: raw 2352-byte sectors
// whose bytes follow from their address, so a test knows every byte it
// reads back. Test code only.

#include <string>
#include <vector>

#include "Platform/Win/Kernel/CdDrives.h"

namespace cd_fixtures {

struct CdTrackLayout {
    int frames = 75;
    bool data = false; // a MODE1/2352 track instead of audio
};

// Writes `folder`/`name`.bin and `name`.cue; the BIN is cut `missingBytes`
// short of what the CUE says; a `title` goes into the CUE's CD-TEXT.
// Returns the CUE's path.
std::string WriteCdImage(const std::string& folder, const std::string& name, const std::vector<CdTrackLayout>& tracks,
                         long missingBytes = 0, const std::string& title = "");

// The byte at `offset` (0 to 2351) of the sector at `lsn` of every image.
unsigned char CdImageByte(long lsn, int offset);

// The three-track audio image of the tests: 27, 52 and 75 frames.
std::vector<CdTrackLayout> StandardAudioTracks();

// The CD drives for one test: no device, the images given (D: first).
class ScopedCdDrives {
public:
    explicit ScopedCdDrives(const std::vector<std::string>& images);
    ~ScopedCdDrives();
    ScopedCdDrives(const ScopedCdDrives&) = delete;
    ScopedCdDrives& operator=(const ScopedCdDrives&) = delete;
    // Names other images from now on.
    void Set(const std::vector<std::string>& images);
};

// Plugs the image in as the last drive or pulls it out, announcing the
// change as a drive's coming and going is announced (WM_DEVICECHANGE
// posted to every top-level window). Used under a ScopedCdDrives.
void PlugCdImageDrive(const std::string& image, bool plugged);

// One CD drive, D:, that holds no disc, in place of every other drive for
// as long as it lives.
class ScopedEmptyCdDrive {
public:
    ScopedEmptyCdDrive();
    ~ScopedEmptyCdDrive();
    ScopedEmptyCdDrive(const ScopedEmptyCdDrive&) = delete;
    ScopedEmptyCdDrive& operator=(const ScopedEmptyCdDrive&) = delete;

private:
    std::vector<win::CdDriveEntry> (*m_previous)() = nullptr;
};

} // namespace cd_fixtures
