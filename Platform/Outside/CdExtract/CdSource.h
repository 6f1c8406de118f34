#pragma once
// What the extraction calls and the "cdaudio" device share inside the CD
// room: opening a drive's source with libcdio and reading its audio frames.

#include <cdio/cdio.h>

#include <string>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"
#include "Platform/Win/Kernel/CdDrives.h"

namespace outside {

bool IsRegularFile(const std::string& path);
// The one file a CUE sheet's FILE line names, beside the sheet unless the
// line names a whole path; empty when the sheet names no file or several.
std::string CueSheetFile(const std::string& cue);
// A device node through the device driver, a file as a BIN/CUE image: the
// BIN file of the sheet's own name (disc.cue, disc.bin), else the one its
// FILE line names.
CdIo_t* OpenSource(const std::string& source);
// The BIN file of an image's source; empty for a device.
std::string BinFileOf(CdIo_t* cdio, const std::string& source);
// Reads `frames` raw frames at `lsn`; false when any of them is missing.
bool ReadAudioFrames(CdIo_t* cdio, const std::string& binFile, DWORD lsn, DWORD frames, BYTE* out);
// The images $KESTRELON_CD_DRIVES names, in its order (whether or not
// they exist).
std::vector<std::string> NamedImages();
// The drive table as the drives stand now: a source that libcdio cannot
// open is a device without a disc (an image that does not open is never
// listed).
std::vector<win::CdDriveEntry> ScanCdDrives();
// Registers the MCI "cdaudio" driver.
void RegisterCdAudioDriver();

} // namespace outside
