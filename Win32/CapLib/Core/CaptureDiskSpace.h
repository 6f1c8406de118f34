#pragma once
// The free-space rules of capture, which the capture-mode dialog and the
// still and sequence dialogs apply alike: the free bytes of a capture
// folder's drive (replaceable, for tests), the low-disk level the user set
// in the general options, and the check that stops a capture on a full
// disk and warns on a low one.

#include <functional>

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

// Free space (megabytes) below which a capture stops.
constexpr ULONGLONG kCaptureStopMegabytes = 50;

// The free bytes of a folder's drive: GetDiskFreeBytes unless a source is
// set (null puts it back).
using CaptureFreeSpaceSource = std::function<BOOL(LPCSTR path, ULONGLONG* bytes)>;
void SetCaptureFreeSpaceSource(CaptureFreeSpaceSource source);
BOOL CaptureFreeBytes(LPCSTR path, ULONGLONG* bytes);

// The free-space rule of the capture dialogs: E_FAIL below 50 MB of the
// path's drive, 0 otherwise or when the free space cannot be read; below
// `lowDiskLevel` megabytes `warning` gets message 2106 with the level and
// the drive.
HRESULT CheckCaptureDiskSpace(const CString& path, int lowDiskLevel, CString* warning);
// "Low Disk Level" of the general options key (untranslated string 1605),
// in megabytes; 5 when it cannot be read.
int ReadLowDiskLevel();
// Whether the disk of the capture folder `path` is full: less than a
// megabyte free (false when the free space cannot be read).
bool IsCaptureDiskFull(const CString& path);
// The message of a capture that stopped because the disk of the capture
// folder `path` filled, the clip taken so far kept (message 33021).
void ShowCaptureDiskFull(const CString& path);
