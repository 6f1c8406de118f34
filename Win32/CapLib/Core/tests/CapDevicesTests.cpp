// The device lists: enumeration, the remembered selection with its
// default rule, renewing a stale moniker, and the hybrid card's second
// capture source.

#include <gtest/gtest.h>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORVideoInputSource.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"

namespace {

// Runs the device lists and the hybrid source against simulated devices and the current user's
// registry, so each expected index follows from names the test sets itself. A SimulatedDevices
// object must exist before Enumerate, Init or Open looks for devices, and its default set is a
// card at index 0 and a DV camcorder at index 1. Init lists a category and picks the selection
// from the DeviceName value; SaveSelection writes that value, and a second object reads it back to
// prove the round trip. The registry is the state the tests share, so the fixture clears it before
// each one.
constexpr const char* kVideoKey = "Software\\QOR\\KESTRELON\\Capture\\Video";
// Registration and removal must name the same identifier, or the entry would stay in the filter
// store.
DEFINE_GUID(CLSID_ListedOnly, 0x7C0E5A11, 0x2B3C, 0x4D5E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6);

// Copies the name out of the list's entry. A refused index gives an empty string, so a wrong index
// shows up as a failed comparison and not as a read through a null pointer.
std::u16string NameOf(QORCapDevices& devices, int index)
{
    QORCapDevice* device = nullptr;
    return SUCCEEDED(devices.GetDevice(index, &device)) ? std::u16string(device->m_szName) : u"";
}

// A device of the filter store, listed before the live devices.
class StoredDevice {
public:
    // Only the pointer is kept, and the destructor passes it on again, so the text must outlive
    // the object; a string literal does.
    explicit StoredDevice(const char16_t* name) : m_name(name)
    {
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                         m_mapper.ReceiveVoid());
        // Version 1 selects the plain pin array of the structure; the zeros left in the other
        // members mean no pins and a merit of 0.
        REGFILTER2 description{};
        description.dwVersion = 1;
        com::ComPtr<IMoniker> moniker;
        // The name is passed twice: as the friendly name that the lists show, and as the instance
        // name by which the destructor finds the entry.
        m_mapper->RegisterFilter(CLSID_ListedOnly, name, moniker.Receive(), &CLSID_VideoInputDeviceCategory, name,
                                 &description);
    }
    // Without the removal the entry would stay listed and shift the indexes that later tests
    // expect in this category.
    ~StoredDevice() { m_mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, m_name, CLSID_ListedOnly); }

private:
    const char16_t* m_name;
    com::ComPtr<IFilterMapper2> m_mapper;
};

class CapDevices : public testing::Test {
protected:
    // Removes the remembered device and the hybrid configuration together, since both lie below
    // this key. The result is ignored because the key may not exist yet. Nothing is removed after
    // a test, so the last one's values remain.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELON\\Capture"); }
    // Stores exactly the bytes given and adds no terminator; a caller that wants one counts it in
    // the size, as sizeof of a literal does.
    void PutName(const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "DeviceName", 0, REG_BINARY, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
};

TEST_F(CapDevices, TheListHoldsTheCategorysDevicesAndGuardsItsIndexes)
{
    capture_test::SimulatedDevices simulated;
    QORCapDevices devices;
    EXPECT_EQ(devices.Enumerate(CLSID_VideoInputDeviceCategory), S_FALSE) << "the enumerator's last answer";
    int count = 0;
    ASSERT_EQ(devices.GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(NameOf(devices, 1), u"Microsoft DV Camera and VCR");
    QORCapDevice* device = nullptr;
    EXPECT_EQ(devices.GetDevice(2, &device), E_INVALIDARG);
    EXPECT_EQ(devices.GetDevice(-1, &device), E_INVALIDARG);
    EXPECT_EQ(devices.GetCount(nullptr), E_INVALIDARG);
    // -1 is a legal selection that means no device, while 2 is already one past the last of two
    // entries.
    EXPECT_EQ(devices.SetSelected(-1), S_OK);
    EXPECT_EQ(devices.SetSelected(2), E_INVALIDARG);
    // -5 is neither an index nor the -1 for no device, so the checks can tell a written result
    // from an untouched one.
    int index = -5;
    EXPECT_EQ(devices.FindByName(u"MICROSOFT dv camera AND vcr", &index), S_OK);
    EXPECT_EQ(index, 1);
    index = -5;
    EXPECT_EQ(devices.FindByName(u"No Such Camera", &index), E_FAIL);
    EXPECT_EQ(index, -5) << "left untouched on failure";

    QORCapDevices empty;
    EXPECT_EQ(empty.Enumerate(CLSID_VideoCompressorCategory), S_FALSE);
    // The index still holds -5 here, so the -1 that follows must come from the empty list.
    EXPECT_EQ(empty.GetSelected(&index), S_OK);
    EXPECT_EQ(index, -1);
}

TEST_F(CapDevices, ALongNameStaysTerminatedInItsField)
{
    std::string longName(150, 'N');
    capture_test::SimulatedDevices simulated(("card=" + longName).c_str());
    QORCapDevices devices;
    devices.Enumerate(CLSID_VideoInputDeviceCategory);
    // 99 characters and the terminator fill a name field of 100; the other 51 of the 150 are
    // dropped.
    EXPECT_EQ(NameOf(devices, 0).size(), 99u);
}

TEST_F(CapDevices, TheRememberedDeviceIsFoundIgnoringCase)
{
    capture_test::SimulatedDevices simulated;
    // The size includes the terminator: 27 characters and a zero make 56 bytes.
    PutName(u"microsoft dv camera and vcr", sizeof(u"microsoft dv camera and vcr"));
    QORSavedCapDevices devices;
    EXPECT_EQ(devices.Init(CLSID_VideoInputDeviceCategory, kVideoKey), S_FALSE);
    int selected = -1;
    devices.GetSelected(&selected);
    EXPECT_EQ(selected, 1);

    // The registry still names the camcorder, so a save that wrote nothing would make the second
    // list answer 1 again.
    devices.SetSelected(0);
    ASSERT_EQ(devices.SaveSelection(), S_OK);
    QORSavedCapDevices again;
    again.Init(CLSID_VideoInputDeviceCategory, kVideoKey);
    again.GetSelected(&selected);
    EXPECT_EQ(selected, 0);
}

TEST_F(CapDevices, WithoutARememberedDeviceTheDefaultRuleChooses)
{
    struct Case {
        const char* names;
        // Tells whether the registry holds a DeviceName value. It has nothing to do with the
        // StoredDevice below, which is listed in all three cases.
        bool stored;
        int selected;
    };
    // Stored first: "Microsoft DV Second"; then the card, then the camcorder.
    const Case cases[] = {
        {"card=SIGMACOM Capture for Samsung", false, 2},
        {"card=Kestrelon Card", false, 0},
        {"card=SIGMACOM Capture for Samsung", true, 0}, // one zero byte: no device, entry 0
    };
    // Lives outside the loop so that it takes index 0 in each case and moves the card to 1 and the
    // camcorder to 2. With no saved value the SIGMACOM card leads to 2, the other card to 0.
    StoredDevice stored(u"Microsoft DV Second");
    for (const Case& c : cases) {
        // Keeps one case's saved value from deciding the next, since a missing value and a zero
        // byte lead to different choices.
        RegDeleteTreeA(HKEY_CURRENT_USER, kVideoKey);
        if (c.stored) {
            const BYTE none = 0;
            PutName(&none, 1);
        }
        capture_test::SimulatedDevices simulated(c.names);
        QORSavedCapDevices devices;
        devices.Init(CLSID_VideoInputDeviceCategory, kVideoKey);
        int selected = -1;
        devices.GetSelected(&selected);
        EXPECT_EQ(selected, c.selected) << c.names << (c.stored ? " (stored)" : "");
    }
}

TEST_F(CapDevices, ADamagedRememberedNameIsReadOnlyWithinItsBytes)
{
    // The camcorder is named "A": a stored "AB" cut after its third byte
    // names it, and nothing else stored finds a device.
    capture_test::SimulatedDevices simulated("card=Zeta Card;dv=A");
    // Fills the 200 bytes of a whole name field and leaves no room for a zero, so a reader that
    // relied on finding a terminator would run past the data.
    const std::u16string hundred(100, u'x');
    const DWORD number = 0x00420041; // "AB" as a number
    struct Case {
        const void* data;
        DWORD size;
        DWORD type;
        int selected;
        const char* what;
    };
    // In the first case the bytes are 41 00 42: one whole character, "A", and half of the next.
    // Dropping the half finds the camcorder at index 1; completing it to "AB" would find nothing
    // and give 0.
    const Case cases[] = {
        {u"AB", 3, REG_BINARY, 1, "an odd number of bytes"},
        {u"AB", 0, REG_BINARY, 0, "no bytes"},
        {hundred.data(), 200, REG_BINARY, 0, "200 bytes without a terminator"},
        {&number, 4, REG_DWORD, 0, "a number"},
    };
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kVideoKey);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // Written directly because PutName always stores REG_BINARY, and here the type is part of
        // the case.
        RegSetValueExA(key, "DeviceName", 0, c.type, static_cast<const BYTE*>(c.data), c.size);
        RegCloseKey(key);
        QORSavedCapDevices devices;
        devices.Init(CLSID_VideoInputDeviceCategory, kVideoKey);
        int selected = -1;
        devices.GetSelected(&selected);
        EXPECT_EQ(selected, c.selected) << c.what;
    }
}

TEST_F(CapDevices, HybridNamesTooLongToReadAreSkipped)
{
    constexpr const char* kHybrid = "Software\\QOR\\KESTRELON\\Capture\\Config\\Hybrid";
    capture_test::SimulatedDevices simulated("hybrid=ATI Bt829 Capture");
    HKEY ati = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kHybrid) + "\\ATI").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &ati, nullptr),
              ERROR_SUCCESS);
    // Each of the two values is unreadable for one reason only: the first has a name of 150
    // characters with good data, the second a short name with 81 characters, or 162 bytes, of
    // data.
    const std::string longName(150, 'n');
    const std::u16string longData(80, u'd');
    RegSetValueExA(ati, longName.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(u"ATI Bt829 Capture"),
                   sizeof(u"ATI Bt829 Capture"));
    RegSetValueExA(ati, "1", 0, REG_BINARY, reinterpret_cast<const BYTE*>(longData.c_str()),
                   static_cast<DWORD>((longData.size() + 1) * 2));
    RegCloseKey(ati);
    {
        QORVideoInputSource source;
        EXPECT_EQ(source.Open(kHybrid, 1, nullptr), E_FAIL) << "neither value can be read";
    }
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kHybrid) + "\\ATI").c_str(), 0, KEY_ALL_ACCESS, &ati),
              ERROR_SUCCESS);
    // The two unreadable values are still there, so success shows that the search goes on past
    // them and does not end at the first.
    RegSetValueExA(ati, "2", 0, REG_BINARY, reinterpret_cast<const BYTE*>(u"ATI Bt829 Capture"),
                   sizeof(u"ATI Bt829 Capture"));
    RegCloseKey(ati);
    QORVideoInputSource source;
    EXPECT_EQ(source.Open(kHybrid, 1, nullptr), S_OK) << "the readable value still names the device";
}

TEST_F(CapDevices, TheLongestNameIsSavedInTwoHundredBytesAndFoundAgain)
{
    // The camcorder's name is cut to the 99 characters of the name field:
    // the saved value is the whole field, exactly 200 bytes, terminated.
    const std::string longName(150, 'N');
    capture_test::SimulatedDevices simulated(("dv=" + longName).c_str());
    QORSavedCapDevices devices;
    devices.Init(CLSID_VideoInputDeviceCategory, kVideoKey);
    ASSERT_EQ(devices.SetSelected(1), S_OK);
    ASSERT_EQ(devices.SaveSelection(), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // 240 bytes of room, more than the 200 expected, so a value somewhat too long would be
    // reported by its size and not as a failed query.
    char16_t data[120] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "DeviceName", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(size, 200u);
    // Index 99 is the last character within the 200 bytes. Together with the size check this
    // proves the zero was stored and is not just left from the cleared buffer.
    EXPECT_EQ(data[99], u'\0');
    EXPECT_EQ(std::u16string(data), std::u16string(99, u'N'));
    QORSavedCapDevices again;
    again.Init(CLSID_VideoInputDeviceCategory, kVideoKey);
    int selected = -1;
    again.GetSelected(&selected);
    EXPECT_EQ(selected, 1);
}

TEST_F(CapDevices, NothingSelectedIsSavedAsOneZeroByte)
{
    // Without a card there is no tuner to select.
    capture_test::SimulatedDevices simulated("card=");
    QORSavedCapDevices devices;
    devices.Init(AM_KSCATEGORY_TVTUNER, kVideoKey);
    ASSERT_EQ(devices.SaveSelection(), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Filled with nines so that the zero checked below can only come from the registry.
    BYTE data[4] = {9, 9, 9, 9};
    DWORD size = sizeof(data);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "DeviceName", nullptr, &type, data, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 0);
    QORSavedCapDevices unkeyed;
    EXPECT_EQ(unkeyed.Init(CLSID_VideoInputDeviceCategory, ""), E_INVALIDARG);
}

TEST_F(CapDevices, RebindRenewsAStaleMonikerByItsExactName)
{
    capture_test::SimulatedDevices simulated("card=Old Name");
    QORCapDevices devices;
    devices.Enumerate(CLSID_VideoInputDeviceCategory);
    QORCapDevice* device = nullptr;
    ASSERT_EQ(devices.GetDevice(0, &device), S_OK);
    // Changes the simulated names after the list was made, so the list keeps a moniker for a
    // device that no longer exists.
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "card=New Name", 1);
    com::ComPtr<IBaseFilter> filter;
    EXPECT_EQ(device->m_pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()),
              static_cast<HRESULT>(0x800703FA));
    EXPECT_EQ(devices.Rebind(0), E_FAIL) << "the old name is gone";
    std::u16string renamed = u"New Name";
    // The pointer leads to the list's own entry, and Rebind searches by the name found there, so
    // this write changes what the next call looks for.
    std::copy(renamed.begin(), renamed.end() + 1, device->m_szName);
    EXPECT_EQ(devices.Rebind(0), S_OK);
    EXPECT_EQ(device->m_pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
    std::u16string lower = u"new name";
    std::copy(lower.begin(), lower.end() + 1, device->m_szName);
    // FindByName ignores case; Rebind does not, so a name in other letters does not renew the
    // moniker.
    EXPECT_EQ(devices.Rebind(0), E_FAIL) << "matching is case-sensitive";
    EXPECT_EQ(devices.Rebind(5), E_FAIL);
}

TEST_F(CapDevices, TheHybridSourceFindsTheNamedCaptureDevice)
{
    constexpr const char* kHybrid = "Software\\QOR\\KESTRELON\\Capture\\Config\\Hybrid";
    capture_test::SimulatedDevices simulated("hybrid=ATI Bt829 Capture");
    {
        QORVideoInputSource source;
        // The registry has no hybrid key at this point. Open succeeds because it writes the
        // default value itself, which the test reads back below.
        EXPECT_EQ(source.Open(kHybrid, 1, nullptr), S_OK);
        com::ComPtr<IBaseFilter> filter;
        EXPECT_EQ(source.GetCaptureFilter(filter.Receive()), S_OK);
        com::ComPtr<IAMVideoProcAmp> procAmp;
        EXPECT_EQ(source.GetProcAmp(procAmp.Receive()), S_OK);
        source.ReapplyAdjustments(); // no adjuster yet: nothing to do
    }
    HKEY ati = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kHybrid) + "\\ATI").c_str(), 0, KEY_ALL_ACCESS, &ati),
              ERROR_SUCCESS);
    char16_t name[40] = {};
    DWORD size = sizeof(name);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(ati, "0", nullptr, &type, reinterpret_cast<BYTE*>(name), &size), ERROR_SUCCESS);
    // 17 characters and the terminator, two bytes each.
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(std::u16string(name), u"ATI Bt829 Capture");
    // Values present: none is added, and they are searched in order.
    RegSetValueExA(ati, "0", 0, REG_BINARY, reinterpret_cast<const BYTE*>(u"Other Card"), sizeof(u"Other Card"));
    RegCloseKey(ati);
    {
        QORVideoInputSource source;
        EXPECT_EQ(source.Open(kHybrid, 1, nullptr), E_FAIL);
    }
    // Clears the branch so that Enable alone decides: with no key at all Open would write its
    // default and succeed, as it did at the start.
    RegDeleteTreeA(HKEY_CURRENT_USER, kHybrid);
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kHybrid, "Enable", 0));
    QORVideoInputSource disabled;
    EXPECT_EQ(disabled.Open(kHybrid, 1, nullptr), E_FAIL);
}

} // namespace
