/*
 * Answers drive, volume and path questions for CD drives from a table that the installed provider
 * builds afresh on each query. GetCdDrives fetches and caps that table, FindCdDrive picks an entry
 * by letter, and the path and volume calls build on those two. Nothing is cached here, so two
 * calls in a row may see different drives. The only state is the provider pointer, which is atomic
 * and may be swapped while other threads query.
 */
#include "Platform/Win/Kernel/CdDrives.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Kernel/System.h"

namespace win {
namespace {

constexpr char kFirstLetter = 'D';
constexpr int kMaxCdDrives = 'Z' - kFirstLetter + 1;

std::atomic<CdDriveProvider> g_provider{nullptr};

// The letter of a path beginning "X:", upper case; 0 for none.
char DriveLetterOf(const char* path)
{
    if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':')
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Cuts the text to fit and ends it with a zero: "CDFS" into 3 bytes gives "CD". A null buffer or a
// size of 0 is left alone, which is what makes the callers' text outputs optional.
void CopyText(const std::string& text, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

CdDriveProvider SetCdDriveProvider(CdDriveProvider provider) { return g_provider.exchange(provider); }

std::vector<CdDriveEntry> GetCdDrives()
{
    // Loaded once, so the pointer tested is the one called even if the provider is replaced in
    // between.
    const CdDriveProvider provider = g_provider.load();
    if (!provider)
        return {};
    std::vector<CdDriveEntry> drives = provider();
    // Entries past Z: have no letter and are dropped, which also keeps the bits of
    // GetLogicalDrives within 26.
    if (drives.size() > static_cast<size_t>(kMaxCdDrives))
        drives.resize(kMaxCdDrives);
    return drives;
}

bool FindCdDrive(char letter, CdDriveEntry* out)
{
    // The letter becomes a position in the table: 'e' gives 'E' - 'D' = 1, the second drive. A to
    // C come out negative and are refused before the provider is asked.
    const int index = std::toupper(static_cast<unsigned char>(letter)) - kFirstLetter;
    if (index < 0 || index >= kMaxCdDrives)
        return false;
    std::vector<CdDriveEntry> drives = GetCdDrives();
    if (static_cast<size_t>(index) >= drives.size())
        return false;
    if (out)
        *out = std::move(drives[index]);
    return true;
}

// Returns true for any path on an existing CD drive, so callers must look at the track as well: 0
// is the root, -1 a name that matches no audio track. The outputs are written only on success.
bool ParseCdPath(const char* path, CdDriveEntry* drive, int* track)
{
    const char letter = DriveLetterOf(path);
    CdDriveEntry entry;
    if (!letter || !FindCdDrive(letter, &entry))
        return false;
    const char* rest = path + 2;
    while (IsSeparator(*rest))
        ++rest;
    int number = 0;
    if (*rest) {
        // "TrackNN.cda", any case, one or two digits.
        number = -1;
        // The digit test is needed because strtol would also accept blanks or a sign after
        // "Track".
        if (strncasecmp(rest, "Track", 5) == 0 && std::isdigit(static_cast<unsigned char>(rest[5]))) {
            char* end = nullptr;
            const long value = std::strtol(rest + 5, &end, 10);
            // For "Track05.cda" strtol gives 5 and stops at ".cda", which must be all that is
            // left. The number then counts only if the disc lists 5 among its audio tracks.
            if (end && strcasecmp(end, ".cda") == 0 && value > 0 && value < 100 && entry.discPresent) {
                for (int t : entry.audioTracks)
                    if (t == value)
                        number = static_cast<int>(value);
            }
        }
    }
    if (drive)
        *drive = std::move(entry);
    if (track)
        *track = number;
    return true;
}

} // namespace win

DWORD GetLogicalDrives()
{
    const size_t count = win::GetCdDrives().size();
    DWORD bits = 0;
    // Bit 0 stands for A:, so the first drive sets bit 3; two drives give 0x18.
    for (size_t i = 0; i < count; ++i)
        bits |= 1u << ('D' - 'A' + i);
    return bits;
}

UINT GetDriveTypeA(LPCSTR root)
{
    if (!root || !*root)
        return DRIVE_FIXED;
    if (root[0] == '/')
        return DRIVE_FIXED;
    const char letter = win::DriveLetterOf(root);
    // Only "X:" and "X:" with one separator pass as roots. The tests run left to right, so root[3]
    // is read only once root[2] is known not to be the terminator.
    if (!letter || (root[2] && !(win::IsSeparator(root[2]) && !root[3])))
        return DRIVE_NO_ROOT_DIR;
    return win::FindCdDrive(letter, nullptr) ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize)
{
    win::CdDriveEntry drive;
    const char letter = win::DriveLetterOf(root);
    if (!letter || !win::FindCdDrive(letter, &drive)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // A drive without a disc gets its own error, apart from a missing drive, and both checks come
    // before any output is written.
    if (!drive.discPresent) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    win::CopyText(drive.title.empty() ? std::string("Audio CD") : drive.title, volumeName, volumeNameSize);
    if (serialNumber) {
        // A stable number from the source's name, as a disc's would be.
        DWORD hash = 2166136261u;
        // Each byte is mixed in by xor and multiply, wrapping at 32 bits. The result depends on
        // the source name alone, so changing the disc in a drive keeps the number.
        for (char c : drive.source)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        *serialNumber = hash;
    }
    if (maxComponentLength)
        *maxComponentLength = 110;
    if (fileSystemFlags)
        *fileSystemFlags = 0x80000; // read-only volume
    win::CopyText("CDFS", fileSystemName, fileSystemNameSize);
    return TRUE;
}

// Takes the drive off first, then cuts at the last separator, then at the last dot of what
// remains. "D:\Music\a.b.mp3" gives "D:", "\Music\", "a.b" and ".mp3". A null path gives four
// empty strings.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    std::string text = path ? path : "";
    std::string driveText;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        driveText = text.substr(0, 2);
        text.erase(0, 2);
    }
    const size_t slash = text.find_last_of("\\/");
    const std::string dirText = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // Searched in the name only, so a dot in a folder does not start an extension: "/a.b/c" has
    // none. A name such as ".cfg" is all extension and leaves the name empty.
    const size_t dot = name.rfind('.');
    const std::string extText = dot == std::string::npos ? std::string() : name.substr(dot);
    if (dot != std::string::npos)
        name.erase(dot);
    // The sizes count the terminator, so 3 just holds "D:"; callers must pass buffers of the _MAX_
    // sizes, and longer parts are cut.
    win::CopyText(driveText, drive, _MAX_DRIVE);
    win::CopyText(dirText, dir, _MAX_DIR);
    win::CopyText(name, fname, _MAX_FNAME);
    win::CopyText(extText, ext, _MAX_EXT);
}
