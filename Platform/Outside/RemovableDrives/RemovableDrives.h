#pragma once
// The removable-drive library, built into the runtime under the two names
// the shell loads ("RDYWARNT.DLL" and "RDYWAR95.DLL"). A Linux desktop has
// no drive letters: its removable drives are the mounts whose block
// device's disk says `removable` 1 in sysfs, or whose mount point lies
// under "/media/" or "/run/media/" (where udisks mounts them). They are
// numbered 0 to 14 in mount-table order, one per device (a device mounted
// twice counts once, at its first mount).
//
// The drive list is read once, when the module is loaded, from the mount
// table ($KESTRELON_MOUNT_TABLE, else /proc/self/mounts; octal escapes
// such as "\040" decoded) and sysfs ($KESTRELON_SYSFS_ROOT, else /sys);
// an unreadable table gives no drive. The exports, all plain C functions:
//   int IsIomegaDrive(int n)       nonzero when drive n exists
//   int GetGeneralDevType(int n)   1 for a drive, 0 for none: never the
//                                  100 (Zip) or 1000 (Jaz) of the old
//                                  drives, so every drive is another kind
//   int ReadCapacity(int n)        0; present for the callers that look it up
//   int GetDriveMountPoint(int n, char* buffer, int size)
//                                  the mount point's bytes (no trailing
//                                  '/'), NUL-terminated when it fits; the
//                                  length, or 0 without drive n
// Tests replace the module by registering another factory for a name.

#include <string>
#include <vector>

namespace outside {

inline constexpr const char* kRemovableDrivesNt = "RDYWARNT.DLL";
inline constexpr const char* kRemovableDrives95 = "RDYWAR95.DLL";
inline constexpr const char* kMountTableVariable = "KESTRELON_MOUNT_TABLE";
inline constexpr const char* kSysfsRootVariable = "KESTRELON_SYSFS_ROOT";
inline constexpr int kMaxRemovableDrives = 15;

using DriveQueryProc = int (*)(int);
using DriveMountPointProc = int (*)(int, char*, int);

// One line of a mount table with its escapes decoded.
struct MountEntry {
    std::string device;
    std::string mountPoint;
};

// The fields of a mount table's text; malformed lines are skipped.
std::vector<MountEntry> ParseMountTable(const std::string& text);
// "\040" and the like become their bytes; any other backslash stays.
std::string DecodeMountField(const std::string& field);
// Whether the disk of `device` ("/dev/sdb1") is removable under
// `sysfsRoot`: the device's own entry, else its whole disk's.
bool IsRemovableDevice(const std::string& device, const std::string& sysfsRoot);
// The mount points of the removable drives, at most 15, in table order.
std::vector<std::string> FindRemovableMounts(const std::string& mountTable, const std::string& sysfsRoot);

// Makes LoadLibrary of both names open the built-in module; the runtime
// does so when it is loaded.
void RegisterRemovableDrivesModule();

} // namespace outside
