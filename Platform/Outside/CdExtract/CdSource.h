#pragma once
// What the extraction calls and the "cdaudio" device share inside the CD
// room: opening a drive's source with libcdio and reading its audio frames.

#include <cdio/cdio.h>

#include <string>

#include "Platform/Win/Base/WinTypes.h"

namespace outside {

bool IsRegularFile(const std::string& path);
// A device node through the device driver, a file as a BIN/CUE image.
CdIo_t* OpenSource(const std::string& source);
// The BIN file of an image's source; empty for a device.
std::string BinFileOf(CdIo_t* cdio, const std::string& source);
// Reads `frames` raw frames at `lsn`; false when any of them is missing.
bool ReadAudioFrames(CdIo_t* cdio, const std::string& binFile, DWORD lsn, DWORD frames, BYTE* out);
// Registers the MCI "cdaudio" driver.
void RegisterCdAudioDriver();

} // namespace outside
