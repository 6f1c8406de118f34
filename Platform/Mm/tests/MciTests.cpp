// The MCI command table on its own, with a driver of the test's: device
// types by name and id, the system information, commands to open and
// closed devices, and the notifications a device posts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Mm/Mm.h"

namespace {

// One log shared by the devices of a test, so commands sent to several devices stand in it in the
// order they arrived. SetUp empties it, which lets a test compare the whole list.
std::vector<std::string> g_seen;

// A device that records its commands and, on MCI_PLAY with MCI_NOTIFY,
// answers as a superseding play and an aborting stop would.
class TestDevice : public mm::MciDevice {
public:
    // The attempt is logged before the element is judged, so a refused open leaves its entry too.
    // A null element is logged as "-" and accepted; the element "bad" is the way for a test to
    // make an open fail.
    MCIERROR Open(LPCSTR element, DWORD) override
    {
        g_seen.push_back(std::string("open ") + (element ? element : "-"));
        return element && std::strcmp(element, "bad") == 0 ? MCIERR_FILE_NOT_FOUND : 0;
    }
    // The parameter block is read for a notifying play alone, so other commands may pass 0. A play
    // without MCI_NOTIFY is logged and leaves a waiting callback as it was.
    MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR parameters) override
    {
        g_seen.push_back("command " + std::to_string(message));
        auto* generic = reinterpret_cast<MCI_GENERIC_PARMS*>(parameters);
        if (message == MCI_PLAY && (flags & MCI_NOTIFY)) {
            // The earlier callback has to be answered before the new one overwrites it, or its
            // play would end without a notice.
            if (m_callback)
                mm::PostMciNotify(m_callback, MCI_NOTIFY_SUPERSEDED, GetId());
            m_callback = generic->dwCallback;
        } else if (message == MCI_STOP && m_callback) {
            mm::PostMciNotify(m_callback, MCI_NOTIFY_ABORTED, GetId());
            // Cleared after the abort, so a second stop finds nobody waiting and posts nothing.
            m_callback = 0;
        }
        return 0;
    }

private:
    // Where the next notice goes, taken from the last notifying play; 0 means that no play is
    // waiting for one.
    DWORD_PTR m_callback = 0;
};

class Mci : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        mm::RegisterMciDriver("testdevice", 777, [] { return std::make_unique<TestDevice>(); });
    }
    void TearDown() override { mm::RegisterMciDriver("testdevice", 777, nullptr); }

    // Opens a device of the test's type by its number. The expectation is not fatal because an
    // ASSERT cannot be used in a function that returns a value; callers check the id themselves.
    MCIDEVICEID Open(LPCSTR element)
    {
        MCI_OPEN_PARMS open{};
        // With MCI_OPEN_TYPE_ID this pointer field carries the number 777 itself and not the
        // address of a name.
        open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(777));
        open.lpstrElementName = element;
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                                 reinterpret_cast<DWORD_PTR>(&open)),
                  0u);
        return open.wDeviceID;
    }
};

TEST_F(Mci, SystemInformationListsTheRegisteredTypes)
{
    DWORD count = 0;
    MCI_SYSINFO_PARMS info{};
    // The quantity comes back as a DWORD written through the string pointer, so the size given is
    // that of the number.
    info.lpstrReturn = reinterpret_cast<LPSTR>(&count);
    info.dwRetSize = sizeof(count);
    ASSERT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_QUANTITY, reinterpret_cast<DWORD_PTR>(&info)),
              0u);
    ASSERT_GE(count, 1u);
    bool found = false;
    // Device numbers run from 1 to count, which is why count + 1 is the first one out of range
    // below.
    for (DWORD i = 1; i <= count; ++i) {
        char name[64] = {};
        info.lpstrReturn = name;
        info.dwRetSize = sizeof(name);
        info.dwNumber = i;
        ASSERT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_NAME, reinterpret_cast<DWORD_PTR>(&info)),
                  0u);
        found = found || std::string(name) == "testdevice";
    }
    EXPECT_TRUE(found);
    char name[64];
    info.lpstrReturn = name;
    info.dwNumber = count + 1;
    EXPECT_EQ(mciSendCommand(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_NAME, reinterpret_cast<DWORD_PTR>(&info)),
              MCIERR_OUTOFRANGE);
}

TEST_F(Mci, OpenByIdOrNameCommandAndClose)
{
    // Counts are compared with this starting value, so the test does not depend on there being no
    // other open device.
    const int before = mm::OpenMciDeviceCount();
    const MCIDEVICEID id = Open("D:");
    ASSERT_NE(id, 0u);
    MCI_OPEN_PARMS byName{};
    // The spelling differs from the registered "testdevice", so this open also shows that case is
    // ignored. It passes no MCI_OPEN_ELEMENT, and the device therefore logs "open -".
    byName.lpstrDeviceType = "TestDevice";
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&byName)), 0u);
    EXPECT_NE(byName.wDeviceID, id);
    EXPECT_EQ(mm::OpenMciDeviceCount(), before + 2);

    MCI_GENERIC_PARMS generic{};
    EXPECT_EQ(mciSendCommand(id, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    EXPECT_EQ(mciSendCommand(byName.wDeviceID, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&generic)), 0u);
    // 2056 is MCI_STOP (0x808) and 2052 is MCI_CLOSE (0x804). A close thus reaches the device as a
    // command before the device goes, while an open arrives through Open and logs no command.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"open D:", "open -", "command 2056", "command 2052", "command 2052"}));
    // A closed device is gone.
    EXPECT_EQ(mciSendCommand(id, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic)), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mm::OpenMciDeviceCount(), before);
}

TEST_F(Mci, UnknownTypesAndFailedOpensGiveNoDevice)
{
    MCI_OPEN_PARMS open{};
    // One past the registered 777: a numeric type that has no driver.
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(778));
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID, reinterpret_cast<DWORD_PTR>(&open)),
              MCIERR_INVALID_DEVICE_NAME);
    open.lpstrDeviceType = "nosuchdevice";
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)),
              MCIERR_INVALID_DEVICE_NAME);
    open.lpstrDeviceType = "testdevice";
    // The type is known here, so the refusal comes from TestDevice::Open. Its error has to reach
    // the caller as it is, and the refused device must not stay in the count.
    open.lpstrElementName = "bad";
    const int before = mm::OpenMciDeviceCount();
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)),
              MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(mm::OpenMciDeviceCount(), before);
    EXPECT_EQ(mciSendCommand(0, MCI_OPEN, 0, 0), MCIERR_MISSING_PARAMETER);
    EXPECT_EQ(mciSendCommand(12345, MCI_PLAY, 0, 0), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(Mci, NotificationsSupersededAndAborted)
{
    // The window is there as an address for the notices. They are posted, so they wait in this
    // thread's queue until the loop below takes them out.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const MCIDEVICEID id = Open("D:");
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    MCI_GENERIC_PARMS generic{};
    // This stop aborts the second play; the first was already answered as superseded when the
    // second began. Two plays and one stop therefore give two notices, in that order.
    mciSendCommand(id, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic));
    std::vector<WPARAM> notes;
    MSG msg;
    while (PeekMessageA(&msg, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
        EXPECT_EQ(static_cast<MCIDEVICEID>(msg.lParam), id);
        notes.push_back(msg.wParam);
    }
    EXPECT_EQ(notes, (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED}));
    mciSendCommand(id, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&generic));
    DestroyWindow(window);
}

} // namespace
