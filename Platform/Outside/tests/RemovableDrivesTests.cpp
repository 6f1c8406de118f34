// The removable-drive library over a mount table and a sysfs of the test's
// own: which mounts are drives, in which order, and what the exports say.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Outside/RemovableDrives/RemovableDrives.h"
#include "Platform/Win/Win32.h"
#include "tests/support/TempDir.h"

namespace {

using Mounts = std::vector<std::string>;

// Points the module's two variables somewhere for one test.
class ScopedVariables {
public:
    // Both values are set with overwrite on. setenv copies its strings, so the temporaries a
    // caller passes may die as soon as the constructor returns.
    ScopedVariables(const std::string& mounts, const std::string& sysfs)
    {
        setenv(outside::kMountTableVariable, mounts.c_str(), 1);
        setenv(outside::kSysfsRootVariable, sysfs.c_str(), 1);
    }
    // Removes both variables instead of putting earlier values back, so whatever they held before
    // the test is gone afterwards.
    ~ScopedVariables()
    {
        unsetenv(outside::kMountTableVariable);
        unsetenv(outside::kSysfsRootVariable);
    }
};

// Builds a sysfs in which sdb and mmcblk0 are flagged removable and sdc is not. The other disks
// the tables name have no entry at all, so only their mount point can speak for them.
class RemovableDrives : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* disk : {"sdb", "sdc", "mmcblk0"})
            std::filesystem::create_directories(dir.File(std::string("sys/block/") + disk));
        dir.Write("sys/block/sdb/removable", "1\n");
        dir.Write("sys/block/sdc/removable", "0\n");
        dir.Write("sys/block/mmcblk0/removable", "1\n");
    }
    // Writes the table over the same file on each call and passes on the path that Write returns.
    Mounts Find(const std::string& table) { return outside::FindRemovableMounts(dir.Write("mounts", table), Sys()); }
    std::string Sys() const { return dir.File("sys"); }

    testing_support::TempDir dir;
};

TEST_F(RemovableDrives, EscapesInTheTableAreDecoded)
{
    struct Case {
        const char* field;
        std::string decoded;
    };
    // The doubled backslash puts a literal backslash in the field. Three octal digits make one
    // byte: \040 is 32, a space, and \351 is 3*64 + 5*8 + 1 = 233, or 0xE9. A 9 is not octal and
    // \04 is a digit short, so both stay as written.
    const Case cases[] = {
        {"/media/u/My\\040Stick", "/media/u/My Stick"},
        {"/media/u/tab\\011and\\012line", "/media/u/tab\tand\nline"},
        {"/media/u/back\\134slash", "/media/u/back\\slash"},
        {"/media/u/\\351t\\351", "/media/u/\xE9t\xE9"},
        {"/media/u/not\\9escape", "/media/u/not\\9escape"},
        {"/media/u/short\\04", "/media/u/short\\04"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(outside::DecodeMountField(each.field), each.decoded) << each.field;
}

TEST_F(RemovableDrives, DrivesAreDesktopMountsAndRemovableDisksInTableOrder)
{
    // sdc1 counts through its place under /media although its disk is fixed, sdb1 through its
    // removable flag although it sits in /mnt. The second sdb1 line adds nothing because that
    // device is already listed. mmcblk0p1 has to be traced to the disk mmcblk0, and With Blank
    // loses its trailing slash as well as its escape.
    const std::string table = "proc /proc proc rw 0 0\n"
                              "/dev/sda1 / ext4 rw 0 0\n"
                              "/dev/sdc1 /media/u/FIXED ext4 rw 0 0\n"
                              "/dev/sdb1 /mnt/stick vfat rw 0 0\n"
                              "/dev/sdd1 /run/media/u/CARD vfat rw 0 0\n"
                              "/dev/sdb1 /srv/again vfat rw 0 0\n"
                              "/dev/mmcblk0p1 /data/card vfat rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                              "/dev/sde1 /media/u/With\\040Blank/ vfat rw 0 0\n"
                              "broken-line\n";
    EXPECT_EQ(Find(table), (Mounts{"/media/u/FIXED", "/mnt/stick", "/run/media/u/CARD", "/data/card",
                                   "/media/u/With Blank"}));
}

TEST_F(RemovableDrives, AnEmptyOrUnreadableTableOrAMissingSysfsGivesWhatIsLeft)
{
    EXPECT_TRUE(Find("").empty());
    EXPECT_TRUE(outside::FindRemovableMounts(dir.File("no-such-table"), Sys()).empty());
    const std::string table = "/dev/sdb1 /mnt/stick vfat rw 0 0\n/dev/sdf1 /media/u/USB vfat rw 0 0\n";
    // With no sysfs to ask, sdb1 in /mnt can't be shown to be removable and drops out, while the
    // mount under /media needs no flag.
    EXPECT_EQ(outside::FindRemovableMounts(dir.Write("mounts", table), dir.File("no-sys")), (Mounts{"/media/u/USB"}));
}

TEST_F(RemovableDrives, AtMostFifteenDrivesAreKept)
{
    // Twenty mounts, D0 to D19, all qualify by their place. The cut falls at the end of the table,
    // so D14 is the last one kept.
    std::string table;
    for (int i = 0; i < 20; ++i)
        table += "/dev/sdx" + std::to_string(i) + " /media/u/D" + std::to_string(i) + " vfat rw 0 0\n";
    const Mounts found = Find(table);
    ASSERT_EQ(found.size(), 15u);
    EXPECT_EQ(found.front(), "/media/u/D0");
    EXPECT_EQ(found.back(), "/media/u/D14");
}

TEST_F(RemovableDrives, TheModuleAnswersThroughItsExportsUnderBothNames)
{
    // Must be set before the library is loaded and outlive the loop, since the exports take no
    // path and find the table through these variables.
    const ScopedVariables variables(
        dir.Write("mounts", "/dev/sdb1 /media/u/USB vfat rw 0 0\n/dev/sdb2 /media/u/USB2 vfat rw 0 0\n"), Sys());
    for (const char* name : {outside::kRemovableDrivesNt, outside::kRemovableDrives95}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr);
        auto isDrive = reinterpret_cast<outside::DriveQueryProc>(GetProcAddress(module, "IsIomegaDrive"));
        auto type = reinterpret_cast<outside::DriveQueryProc>(GetProcAddress(module, "GetGeneralDevType"));
        auto mount = reinterpret_cast<outside::DriveMountPointProc>(GetProcAddress(module, "GetDriveMountPoint"));
        ASSERT_TRUE(isDrive && type && mount);
        EXPECT_NE(GetProcAddress(module, "ReadCapacity"), nullptr);
        EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
        // Drives are numbered from 0 in table order. The table has two, so 2 is the first number
        // past the end, and a negative number must be turned down too.
        EXPECT_NE(isDrive(0), 0);
        EXPECT_NE(isDrive(1), 0);
        EXPECT_EQ(isDrive(2), 0);
        EXPECT_EQ(isDrive(-1), 0);
        for (int n = 0; n < 2; ++n) {
            EXPECT_NE(type(n), 100);
            EXPECT_NE(type(n), 1000);
        }
        // The result is the length without the terminator: /media/u/USB2 has 13 characters. A
        // 4-byte buffer can't hold that, so the x placed in it must survive. Number 5 has no drive
        // and gives 0.
        char buffer[64] = {};
        EXPECT_EQ(mount(1, buffer, sizeof buffer), 13);
        EXPECT_STREQ(buffer, "/media/u/USB2");
        char small[4] = {'x', 0, 0, 0};
        EXPECT_EQ(mount(1, small, sizeof small), 13) << "the length, with nothing written";
        EXPECT_EQ(small[0], 'x');
        EXPECT_EQ(mount(5, buffer, sizeof buffer), 0);
        FreeLibrary(module);
    }
}

} // namespace
