/*
 * Finds the removable drives of a Linux desktop and answers for them through a built-in module
 * that looks like a Windows library. Registration only ties the two names to a factory;
 * constructing the module image reads the mount table, filters it against sysfs and stores the
 * mount points in one static list. The exports answer from that list alone, so a drive number is
 * an index into it, and a drive mounted later stays unseen until another image is constructed.
 */
#include "Platform/Outside/RemovableDrives/RemovableDrives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "Platform/Win/Kernel/ModuleImage.h"

namespace outside {

namespace {

std::string ReadWholeFile(const std::string& path)
{
    // Reads to the end of the stream instead of asking for a size first, since files under /proc
    // report a size of 0. A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string FromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole disk of a partition's name: "sdb1" -> "sdb", "mmcblk0p1" ->
// "mmcblk0", "nvme0n1p2" -> "nvme0n1"; a name without a partition number
// is returned unchanged.
std::string DiskOf(const std::string& name)
{
    // For "mmcblk0p1" `end` drops from 9 to 8, the 'p' before it follows the digit '0', and the
    // first 7 characters, "mmcblk0", remain. For "sdb1" the character before the number is 'b', so
    // only the digit goes.
    size_t end = name.size();
    while (end > 0 && IsDigit(name[end - 1]))
        --end;
    if (end == name.size() || end == 0)
        return name;
    // Disks whose own names end in a digit number their partitions "pN".
    if (name[end - 1] == 'p' && end >= 2 && IsDigit(name[end - 2]))
        return name.substr(0, end - 1);
    return name.substr(0, end);
}

bool ReadsOne(const std::string& path)
{
    // The attribute's text ends in a newline, so only its first character is compared. A missing
    // attribute reads as empty and counts as not removable.
    const std::string text = ReadWholeFile(path);
    return !text.empty() && text[0] == '1';
}

// The drive list of one loading of the module.
class RemovableDrivesImage final : public win::ModuleImage {
public:
    explicit RemovableDrivesImage(std::string name)
        : m_name(std::move(name))
    {
        s_mounts = FindRemovableMounts(FromEnvironment(kMountTableVariable, "/proc/self/mounts"),
                                       FromEnvironment(kSysfsRootVariable, "/sys"));
    }

    FARPROC GetProc(const char* name) override
    {
        struct Export {
            const char* symbol;
            FARPROC proc;
        };
        // The pointers lose their signatures here; a caller must cast each back to its real type,
        // DriveQueryProc or DriveMountPointProc, before calling it.
        static const Export kExports[] = {
            {"IsIomegaDrive", reinterpret_cast<FARPROC>(&IsIomegaDrive)},
            {"GetGeneralDevType", reinterpret_cast<FARPROC>(&GetGeneralDevType)},
            {"ReadCapacity", reinterpret_cast<FARPROC>(&ReadCapacity)},
            {"GetDriveMountPoint", reinterpret_cast<FARPROC>(&GetDriveMountPoint)},
        };
        for (const Export& e : kExports)
            if (name && std::strcmp(name, e.symbol) == 0)
                return e.proc;
        return nullptr;
    }
    std::string Path() const override { return win::ModuleFolder() + m_name; }

private:
    static bool Exists(int n) { return n >= 0 && n < static_cast<int>(s_mounts.size()); }
    static int IsIomegaDrive(int n) { return Exists(n) ? 1 : 0; }
    static int GetGeneralDevType(int n) { return Exists(n) ? 1 : 0; }
    static int ReadCapacity(int) { return 0; }
    static int GetDriveMountPoint(int n, char* buffer, int size)
    {
        if (!Exists(n))
            return 0;
        const std::string& mount = s_mounts[static_cast<size_t>(n)];
        // The strict comparison leaves room for the NUL: "/media/usb" has 10 bytes and needs a
        // size of 11. With less the buffer stays untouched, but the length is still returned, so a
        // caller can ask again with enough room.
        if (buffer && size > static_cast<int>(mount.size())) {
            std::memcpy(buffer, mount.data(), mount.size());
            buffer[mount.size()] = '\0';
        }
        return static_cast<int>(mount.size());
    }

    std::string m_name;
    // The exports are plain functions, so the list they answer from is the
    // last loading's; the shell loads the module once for the run.
    static inline std::vector<std::string> s_mounts;
};

} // namespace

std::string DecodeMountField(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A first digit of at most 3 keeps the value within a byte: "\377" is 3 * 64 + 7 * 8 + 7 =
        // 255, and "\040" is 4 * 8 = 32, a space.
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<MountEntry> ParseMountTable(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Split before decoding: an escaped space inside a mount point would otherwise end the
        // field early.
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        entries.push_back({DecodeMountField(device), DecodeMountField(mountPoint)});
    }
    return entries;
}

bool IsRemovableDevice(const std::string& device, const std::string& sysfsRoot)
{
    if (!StartsWith(device, "/dev/"))
        return false;
    // A device named by a link (/dev/disk/by-label/...) is the node it leads to.
    std::error_code ignored;
    // A link that cannot be resolved gives an empty path, hence an empty name, which is refused
    // below.
    const std::string node = std::filesystem::is_symlink(device, ignored)
                                 ? std::filesystem::canonical(device, ignored).string()
                                 : device;
    const std::string name = node.substr(node.rfind('/') + 1);
    // The name becomes part of a path, so ".." must not lead out of the block directory.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    const std::string block = sysfsRoot + "/block/";
    // sysfs lists whole disks directly under "block", so a partition such as "sdb1" is answered by
    // the entry of "sdb".
    return ReadsOne(block + name + "/removable") || ReadsOne(block + DiskOf(name) + "/removable");
}

std::vector<std::string> FindRemovableMounts(const std::string& mountTable, const std::string& sysfsRoot)
{
    std::vector<std::string> mounts;
    std::vector<std::string> devices;
    for (const MountEntry& entry : ParseMountTable(ReadWholeFile(mountTable))) {
        if (mounts.size() >= static_cast<size_t>(kMaxRemovableDrives))
            break;
        const bool desktopMount = StartsWith(entry.mountPoint, "/media/") || StartsWith(entry.mountPoint, "/run/media/");
        if (!desktopMount && !IsRemovableDevice(entry.device, sysfsRoot))
            continue;
        // A device mounted again (a bind mount, a second place) is the same drive.
        if (StartsWith(entry.device, "/dev/") &&
            std::find(devices.begin(), devices.end(), entry.device) != devices.end())
            continue;
        devices.push_back(entry.device);
        std::string mountPoint = entry.mountPoint;
        // Stops at one character so that the root "/" does not become empty.
        while (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        mounts.push_back(mountPoint);
    }
    return mounts;
}

void RegisterRemovableDrivesModule()
{
    // The lambda keeps only the pointer, which stays valid because the names are string literals.
    for (const char* name : {kRemovableDrivesNt, kRemovableDrives95})
        win::RegisterModuleFactory(name, [name] { return std::make_unique<RemovableDrivesImage>(name); });
}

} // namespace outside
