#pragma once
// CD drives as drive letters. Linux paths have no drive letters; the one
// place the program still sees them is the CD drive: its root ("D:\") and
// the entries of an audio disc's tracks ("D:\Track01.cda"). The kernel
// asks a provider for the drive table each time: the CD extraction room
// installs one (libcdio's devices, then the images the environment names);
// without a provider there is no CD drive. Drives are lettered from D: in
// the provider's order, at most 23 of them (D: to Z:).
//
// The calls that know the letters: GetLogicalDrives (their bits),
// GetDriveTypeA (DRIVE_CDROM for their roots), GetVolumeInformationA
// ("CDFS" with a disc, ERROR_NOT_READY without), the file status and
// search calls for "X:\TrackNN.cda" and "X:\*", and _splitpath.

#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

namespace win {

// One CD drive as the provider sees it.
struct CdDriveEntry {
    std::string source;       // device node or image file
    bool discPresent = false; // a readable disc (an image always has one)
    std::string title;        // the disc's title; empty for none
    std::vector<int> audioTracks; // the track numbers of its audio tracks
};

using CdDriveProvider = std::vector<CdDriveEntry> (*)();

// Installs the provider (null: no CD drives) and returns the one before.
CdDriveProvider SetCdDriveProvider(CdDriveProvider provider);

// The drive table now, lettered from D:.
std::vector<CdDriveEntry> GetCdDrives();
// The drive of a letter ('d' or 'D'); false when it is not a CD drive.
bool FindCdDrive(char letter, CdDriveEntry* out);

// A path "X:\", "X:" or "X:\TrackNN.cda" of a CD drive: the drive and the
// track named (0 for the root). False for any other path; `track` -1 for a
// CD drive's path that names no track of the disc.
bool ParseCdPath(const char* path, CdDriveEntry* drive, int* track);

} // namespace win

DWORD GetLogicalDrives();
UINT GetDriveTypeA(LPCSTR root);
inline UINT GetDriveType(LPCSTR root) { return GetDriveTypeA(root); }
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
inline BOOL GetVolumeInformation(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                                 LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                                 DWORD fileSystemNameSize)
{
    return GetVolumeInformationA(root, volumeName, volumeNameSize, serialNumber, maxComponentLength,
                                 fileSystemFlags, fileSystemName, fileSystemNameSize);
}

// Splits a path into drive ("D:"), folder (with its trailing separator),
// name and extension (with its dot); any part may be null. Both '\' and
// '/' separate; a drive is a letter and a colon at the start.
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
