// The removable-drive table filled from stand-in libraries: records,
// kinds, which paths lie on a drive, roots and names.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Win32/Sb/Shell/RemovableDriveTable.h"

namespace {

// A stand-in library: the drive numbers it reports, their device types
// and mount points (empty: none).
struct StandIn {
    // The three lists run in parallel: entry i of each describes the same drive. `mounts` may be
    // left empty as a whole, but otherwise needs an entry for every drive.
    std::vector<int> drives;
    std::vector<int> types;
    std::vector<std::string> mounts;
};
StandIn g_standIn;

// Returns the position in the lists, not the drive number, or -1 when the number is not reported.
// With drives {3, 9, 11}, number 9 gives 1.
int FindDrive(int n)
{
    for (size_t i = 0; i < g_standIn.drives.size(); ++i)
        if (g_standIn.drives[i] == n)
            return static_cast<int>(i);
    return -1;
}
int IsDrive(int n) { return FindDrive(n) >= 0 ? 1 : 0; }
int DeviceType(int n) { return FindDrive(n) >= 0 ? g_standIn.types[static_cast<size_t>(FindDrive(n))] : 0; }
int MountPoint(int n, char* buffer, int size)
{
    const int at = FindDrive(n);
    if (at < 0 || g_standIn.mounts.empty())
        return 0;
    const std::string& mount = g_standIn.mounts[static_cast<size_t>(at)];
    // The strict comparison leaves room for the terminating zero that is copied along. The length
    // is returned whether or not anything was copied, so a caller can learn it with a null buffer.
    if (buffer && size > static_cast<int>(mount.size()))
        std::memcpy(buffer, mount.c_str(), mount.size() + 1);
    return static_cast<int>(mount.size());
}

CRemovableDriveTable Filled(StandIn standIn, bool withMounts = true)
{
    // The library's entries are plain function pointers that carry no state, so the global has to
    // be set before Fill calls them.
    g_standIn = std::move(standIn);
    RemovableDriveLibrary library;
    library.isIomegaDrive = &IsDrive;
    library.getGeneralDevType = &DeviceType;
    if (withMounts)
        library.getMountPoint = &MountPoint;
    CRemovableDriveTable table;
    table.Fill(library);
    return table;
}

std::array<int, 6> Record(const CRemovableDriveTable& table, int index)
{
    const BYTE* r = table.GetRecord(index);
    return {r[0], r[1], r[2], r[3], r[4], r[5]};
}

TEST(RemovableDriveTable, DrivesBecomeRecordsWithTheirKinds)
{
    // Drive numbers count from A, so 3, 9 and 11 become D, J and L. The device types 100, 1000 and
    // 7 become the kinds Z, J and G.
    const CRemovableDriveTable table = Filled({{3, 9, 11}, {100, 1000, 7}, {}}, false);
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(Record(table, 0), (std::array<int, 6>{3, 'D', ':', 0, 'Z', 0}));
    EXPECT_EQ(Record(table, 1), (std::array<int, 6>{9, 'J', ':', 0, 'J', 0}));
    EXPECT_EQ(Record(table, 2), (std::array<int, 6>{11, 'L', ':', 0, 'G', 0}));
    EXPECT_EQ(Record(table, 3), (std::array<int, 6>{3, ' ', ' ', 0, 'U', 0})) << "the rest stay blank";
    char kind = 0;
    EXPECT_TRUE(table.GetKind('j', &kind));
    EXPECT_EQ(kind, 'J');
    EXPECT_FALSE(table.GetKind('E', &kind));
    EXPECT_EQ(table.RootOf(0), "D:\\");
    EXPECT_EQ(table.NameOf(1), "J:");
}

TEST(RemovableDriveTable, WithoutTheLibrarysFirstExportNothingIsFilled)
{
    CRemovableDriveTable table = Filled({{0}, {100}, {}});
    ASSERT_EQ(table.GetCount(), 1);
    // A library with no functions at all. The earlier drive must survive, so a failed fill does
    // not clear the table.
    table.Fill(RemovableDriveLibrary{});
    EXPECT_EQ(table.GetCount(), 1) << "the table is left as it was";
}

TEST(RemovableDriveTable, APathLiesOnTheDriveThatHoldsItByWholeFolderNames)
{
    // The fourth mount contains the first two, which makes the whole-name rule visible.
    // "/media/u/USB3/clips" begins with the text of A's mount but is not in that folder, so it
    // falls to D at "/media/u"; "/media/user" is in none of them. A drive with a mount point is
    // still found by its letter, as "b:\Productions\" shows.
    const CRemovableDriveTable table =
        Filled({{0, 1, 2, 3}, {100, 1000, 7, 7}, {"/media/u/USB", "/media/u/USB2", "/run/media/u/My Card", "/media/u"}});
    struct Case {
        const char* path;
        char letter;
    };
    const Case cases[] = {
        {"/media/u/USB", 'A'},
        {"/media/u/USB/clips/", 'A'},
        {"/media/u/USB2/clips", 'B'},
        {"/media/u/USB3/clips", 'D'},
        {"/media/u", 'D'},
        {"/media/user", 0},
        {"/run/media/u/My Card/a.avi", 'C'},
        {"/home/u/Videos", 0},
        {"b:\\Productions\\", 'B'},
        {"C:\\", 'C'},
        {"E:\\Productions", 0},
        {"", 0},
        {" ", 0},
        {"   :", 0},
        {nullptr, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path ? each.path : "(null)");
        EXPECT_EQ(table.LetterOfPath(each.path), each.letter);
        EXPECT_EQ(table.IsRemovablePath(each.path), each.letter != 0);
    }
    // The root of a mounted drive is its mount point with a slash added, and its name is the last
    // folder of that path.
    EXPECT_EQ(table.RootOf(2), "/run/media/u/My Card/");
    EXPECT_EQ(table.NameOf(2), "My Card");
    EXPECT_EQ(table.RootOf(7), "") << "past the count";
}

TEST(RemovableDriveTable, BlankRecordsNeverMatch)
{
    const CRemovableDriveTable empty = Filled({{}, {}, {}});
    EXPECT_EQ(empty.GetCount(), 0);
    // Unused records hold spaces for letter and colon and 'U' for the kind. These paths and kinds
    // look like those fillers, so a lookup that ran past the count could match them.
    for (const char* path : {" ", "  \\", " :\\x", "U:\\", "/"})
        EXPECT_FALSE(empty.IsRemovablePath(path)) << path;
    EXPECT_FALSE(empty.GetKind(' ', nullptr));
    EXPECT_FALSE(empty.GetKind('U', nullptr));
}

} // namespace
