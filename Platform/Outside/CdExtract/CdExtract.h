#pragma once
// The CD audio extraction library the ripper calls, over libcdio: the CD
// drives in the kernel's drive-table order, their handles, the table of
// contents and raw audio reads. A drive is a libcdio device or a BIN/CUE
// image that $KESTRELON_CD_DRIVES names (".cue" files separated by ':'),
// whose BIN file is the one its FILE line names; images that are missing or
// that libcdio cannot open give no drive. The
// same room provides the kernel's CD drive letters (RegisterCdDrives), so
// D: is the list's first record.
//
// Addresses are logical sector numbers (LSN), in the table of contents and
// in the reads alike: a plain image's first track begins at 0. A frame is
// one raw sector of 2352 bytes of 16-bit stereo samples at 44,100 Hz.
// Every call may be made from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"

namespace outside {

inline constexpr const char* kCdDrivesVariable = "KESTRELON_CD_DRIVES";
inline constexpr int kCdFrameBytes = 2352;
inline constexpr int kMaxCdListDrives = 8;

#pragma pack(push, 1)

// One drive of the list: three bytes that identify it (its position in
// the drive table, then 0 and 0) and its description (the source's name).
struct CDREC {
    BYTE ha;
    BYTE tgt;
    BYTE lun;
    char info[118];
};

struct CDLIST {
    BYTE max;
    BYTE num;
    CDREC cd[kMaxCdListDrives];
};

// What GetCDHandle opens: the drive's three bytes from its record.
struct GETCDHAND {
    BYTE size;
    BYTE ver;
    BYTE ha;
    BYTE tgt;
    BYTE lun;
    BYTE readType;
    BOOL jitterCorr;
    BYTE numJitter;
    BYTE numOverlap;
};

// One track of the table: its control bits (4 data, 0 audio), number and
// start address, big-endian.
struct TOCTRACK {
    BYTE rsvd;
    BYTE adr;
    BYTE trackNumber;
    BYTE rsvd2;
    BYTE addr[4];
};

// The table of contents: its length (big-endian), first and last track,
// then entry n - 1 for track n and the lead-out (track 0xAA) after the last.
struct CDTOC {
    BYTE tocLen[2];
    BYTE firstTrack;
    BYTE lastTrack;
    TOCTRACK tracks[100];
};

// A read: the caller sets start frame, frame count, the buffer's capacity
// in bytes and zero length and offset; the call sets the length read, the
// status (0 good) and where in `buf` the audio begins.
struct TRACKBUF {
    DWORD startFrame;
    DWORD numFrames;
    DWORD maxLen;
    DWORD len;
    DWORD status;
    int startOffset;
    BYTE buf[1];
};

#pragma pack(pop)

static_assert(sizeof(CDLIST) == 970);
static_assert(sizeof(GETCDHAND) == 12);
static_assert(sizeof(CDTOC) == 804);
static_assert(offsetof(TRACKBUF, buf) == 24);

using HCDROM = DWORD;

// The drives, at most 8; the number listed.
DWORD GetCDList(CDLIST* list);
// Opens the drive of the record the three bytes name; 0 when none opens.
HCDROM GetCDHandle(GETCDHAND* request);
// Accepted; the reads of a real drive go through paranoia with
// `paranoiaMode` when it is not 0 (36 asks for the standard mode).
void ModifyCDParms(HCDROM handle, int setting, DWORD value);
// 1 with the table filled; 0 without a disc or handle.
DWORD ReadTOC(HCDROM handle, CDTOC* toc);
// 1 when every frame asked for was read (the audio is `len` bytes from
// buf + startOffset); 0 otherwise, with `len` 0.
DWORD ReadCDAudioLBA(HCDROM handle, TRACKBUF* buffer);
BOOL CloseCDHandle(HCDROM handle);

// The sources of the drives, in drive order: the devices, then the images.
std::vector<std::string> ListCdSources();
// Replaces the device scan (null: libcdio's devices); tests use none.
using CdDeviceScan = std::vector<std::string> (*)();
CdDeviceScan SetCdDeviceScan(CdDeviceScan scan);

// Drives coming and going, announced to the top-level windows as the
// system announces volumes: WM_DEVICECHANGE with DBT_DEVICEREMOVECOMPLETE
// or DBT_DEVICEARRIVAL and a DEV_BROADCAST_VOLUME naming the drive letter
// (DBTF_MEDIA when only the disc changed). WatchCdDrives starts watching
// the machine's optical drives through udev (once; the first use of the
// drive table starts it too). AnnounceCdDriveChanges posts what changed
// since the last announcement. PlugCdImage puts an image into the drives
// $KESTRELON_CD_DRIVES names (last) or takes it out, and announces the
// change: a test's drive plugged in or pulled out.
void WatchCdDrives();
void AnnounceCdDriveChanges();
void PlugCdImage(const std::string& image, bool plugged);

// Installs the kernel's CD drive provider; the runtime does so when it is
// loaded.
void RegisterCdDrives();

} // namespace outside
