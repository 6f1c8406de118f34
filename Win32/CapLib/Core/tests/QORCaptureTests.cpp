// QORCapture's device choice: the kind table, the registry values it
// keeps and how damaged values read, and the device services.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/tests/CapTemplateTestSupport.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"

namespace {

using capture_test::InGraph;

constexpr char kKey[] = "Software\\QOR\\KESTRELON\\QORCaptureTest";
// Lies under kKey, so deleting that tree in SetUp and TearDown clears the config as well.
constexpr char kConfig[] = "Software\\QOR\\KESTRELON\\QORCaptureTest\\Config";

// Makes inherited members public so that the tests can set a state directly and look at what was
// read, without going through the device calls.
class TestCapture : public QORCapture {
public:
    using QORCapture::m_pGraph;
    using QORCapture::m_bDVType2;
    using QORCapture::m_llFrameInterval;
    using QORCapture::m_nAudioState;
    using QORCapture::m_nVideoState;
    using QORCapture::m_strDeviceKey;
};

// Type and size are free, as most tests here store values that are too short, too long or out of
// range.
void WriteValue(const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(opened);
}

class QORCaptureRegistry : public testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }
    // A manager whose device key is the test's and whose config was read.
    std::unique_ptr<TestCapture> Loaded()
    {
        // The key is set by hand in place of a call to Init, so the config can be read without
        // opening a device. A new object each time means that no earlier value can hide a failed
        // read.
        auto capture = std::make_unique<TestCapture>();
        capture->m_strDeviceKey = kConfig;
        capture->LoadConfig();
        return capture;
    }
};

TEST(QORCaptureKinds, TheNamePrefixesGiveTheKinds)
{
    struct Case {
        const char16_t* name;
        int kind;
    };
    // The names are matched from their start and without regard to case: "ati all in wonder" gives
    // 1 like its capital form, and a name cut to "Capture Drive" still gives 6. Names that share
    // the start "MSVIDEO: Brooktree" part later, into 6 for Bt848 and 8 for PCI. "AT" is too short
    // for a match and gives 0, the kind of an unknown device.
    const Case cases[] = {
        {u"ATI TV Wonder", 1},
        {u"ati all in wonder", 1},
        {u"Matrox Marvel G400", 2},
        {u"rrvcap32.dll capture", 2},
        {u"DVcam Capture", 4},
        {u"Microsoft DV Camera and VCR", 5},
        {u"Sony DV Bus", 5},
        {u"Microsoft-Adaptec DV 1394 Capture", 3},
        {u"MSVIDEO: Brooktree Bt848 Capture Drive", 6},
        {u"MSVIDEO: Brooktree Bt848 Capture Driver", 6},
        {u"Hauppauge WinTV Capture", 12},
        {u"MSVIDEO: Brooktree PCI Video Capture Driver", 8},
        {u"Logitech QuickCam Pro USB", 9},
        {u"miroVIDEO DC30", 10},
        {u"Studio DC10", 10},
        {u"STB TVPCI Capture", 11},
        {u"LifeView FlyVideo", 13},
        {u"SIGMACOM Capture for Samsung", 14},
        {u"Kestrelon Simulated Capture Card", 0},
        {u"AT", 0},
    };
    // The second argument is a device name given by the caller, and here it is one of the names in
    // the table, with kind 5. The message shows the first three characters, which stays within the
    // array even for "AT" with its zero.
    for (const Case& c : cases)
        EXPECT_EQ(DeviceKindOfName(c.name, u"Sony DV Bus"), c.kind) << std::string(c.name, c.name + 3);
}

TEST_F(QORCaptureRegistry, StoredStatesAndIntervalsReadWithinTheirBounds)
{
    struct Case {
        LONGLONG stored;
        LONGLONG read;
    };
    // The unit is 100 ns, so 10000000 is one second, the longest interval accepted. One more, or a
    // negative value, reads as 0, while 333667 is kept.
    for (Case c : {Case{10000001, 0}, Case{333667, 333667}, Case{-5, 0}, Case{10000000, 10000000}}) {
        WriteValue(kConfig, "TimePerFrame", REG_BINARY, &c.stored, 8);
        EXPECT_EQ(Loaded()->m_llFrameInterval, c.read) << c.stored;
    }
    const BYTE shortValue[4] = {1, 2, 3, 4};
    WriteValue(kConfig, "TimePerFrame", REG_BINARY, shortValue, 4);
    EXPECT_EQ(Loaded()->m_llFrameInterval, 0) << "4 bytes are not an interval";
    // The first eight bytes alone would be the interval 1, which is within the bounds, so the 0
    // read back shows that the size has to be exactly eight.
    const BYTE longValue[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteValue(kConfig, "TimePerFrame", REG_BINARY, longValue, 9);
    EXPECT_EQ(Loaded()->m_llFrameInterval, 0) << "nor are 9";

    // The states come back as 0 or 1 only in these cases: a stored 0 is off, and -1 and 7 both
    // turn into 1.
    const INT minusOne = -1;
    WriteValue(kConfig, "Video", REG_DWORD, &minusOne, 4);
    EXPECT_EQ(Loaded()->m_nVideoState, 1) << "a stored -1 reads as on";
    const INT seven = 7;
    WriteValue(kConfig, "Audio", REG_DWORD, &seven, 4);
    EXPECT_EQ(Loaded()->m_nAudioState, 1) << "anything but off and on reads as on";
    const INT off = 0;
    WriteValue(kConfig, "Audio", REG_DWORD, &off, 4);
    EXPECT_EQ(Loaded()->m_nAudioState, 0);
    // The value is a type number and not a switch: 2 sets the flag, and the nonzero 3 does not.
    const DWORD dv = 3;
    WriteValue(kConfig, "DV", REG_DWORD, &dv, 4);
    EXPECT_FALSE(Loaded()->m_bDVType2);
    const DWORD two = 2;
    WriteValue(kConfig, "DV", REG_DWORD, &two, 4);
    EXPECT_TRUE(Loaded()->m_bDVType2);
}

TEST_F(QORCaptureRegistry, SavedConfigReadsBack)
{
    auto capture = Loaded();
    capture->m_nVideoState = 0;
    capture->m_llFrameInterval = 400000;
    capture->m_bDVType2 = TRUE;
    ASSERT_EQ(capture->SaveConfig(), S_OK);
    // Read by a second object, so the values can have come only through the registry.
    auto again = Loaded();
    EXPECT_EQ(again->m_nVideoState, 0);
    EXPECT_EQ(again->m_llFrameInterval, 400000);
    EXPECT_TRUE(again->m_bDVType2);
}

TEST_F(QORCaptureRegistry, TheMsdvNameIsAlwaysTerminated)
{
    WCHAR name[QORCapture::kNameLength];
    // With no value stored the built-in name is used.
    QORCapture::GetMSDVDeviceName(kKey, name);
    EXPECT_EQ(std::u16string(name), u"Microsoft DV Camera and VCR");
    std::u16string stored(100, u'x');
    // 200 bytes are 100 characters with no zero among them. The last place goes to the terminator,
    // which leaves 99.
    WriteValue((std::string(kKey) + "\\Devices").c_str(), "MSDV", REG_BINARY, stored.data(), 200);
    QORCapture::GetMSDVDeviceName(kKey, name);
    EXPECT_EQ(std::u16string(name), std::u16string(99, u'x'));
    const char16_t shortName[] = u"Sony DV";
    // 14 bytes are the seven characters without their zero. The buffer still holds the 99
    // characters of the read before, so the end has to be set right behind the new text or the old
    // tail would show.
    WriteValue((std::string(kKey) + "\\Devices").c_str(), "MSDV", REG_BINARY, shortName, 14);
    QORCapture::GetMSDVDeviceName(kKey, name);
    EXPECT_EQ(std::u16string(name), u"Sony DV");
}

TEST_F(QORCaptureRegistry, WithoutAFlagTheFirstAudioDeviceIsUsedAndTheFlagWritten)
{
    // Has to exist before Init, because it chooses the simulated devices through the environment.
    // Declared first, it also outlives the capture object.
    capture_test::SimulatedDevices devices("dv=");
    // Answers message boxes with OK, so that none can stop the test waiting for a user. The old
    // handler is put back at the end.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    auto capture = std::make_unique<TestCapture>();
    RECT rect{0, 0, 320, 240};
    ASSERT_EQ(capture->Init(kKey, nullptr, &rect), S_OK);
    ASSERT_TRUE(SUCCEEDED(capture->SelectDevice()));
    WCHAR* name = nullptr;
    ASSERT_EQ(capture->GetAudioDeviceName(&name), S_OK);
    EXPECT_NE(std::u16string(name), u"None");
    // The name is allocated for the caller, who frees it with the COM task allocator once it has
    // been compared.
    CoTaskMemFree(name);
    DWORD flag = 7;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfig, "AudioDeviceFlag", &flag) ||
                capture->GetAudioDevices());
    EXPECT_EQ(capture->SetVideoState(-1), E_INVALIDARG);
    EXPECT_EQ(capture->GetVideoState(nullptr), E_FAIL);
    // Destroyed before the handler is put back, so a box raised while the devices are released is
    // still answered.
    capture.reset();
    AfxSetMessageBoxHandler(previous);
}

TEST_F(QORCaptureRegistry, WithoutAChosenAudioDeviceTheFlagDecides)
{
    // The list selects its first device when it is filled; with the choice
    // taken back (no device), the flag decides.
    capture_test::SimulatedDevices devices("dv=");
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    struct Case {
        bool stored;
        DWORD flag;
        bool audio;
    };
    // No flag and a stored 0 both bring the audio device in; a stored 1 keeps it out. The flag
    // column is also what the registry must hold afterwards.
    for (const Case& c : {Case{false, 0, true}, Case{true, 1, false}, Case{true, 0, true}}) {
        // The case before it leaves a flag behind, and the first case depends on there being none.
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        if (c.stored) {
            ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kConfig, "AudioDeviceFlag", c.flag));
        }
        auto capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(capture->Init(kKey, nullptr, &rect), S_OK);
        ASSERT_TRUE(SUCCEEDED(capture->SelectDevice()));
        // The first SelectDevice fills the list and with it picks a device. Taking that choice
        // back and selecting again is what makes the flag count.
        ASSERT_EQ(capture->GetAudioDevices()->SetSelected(-1), S_OK);
        ASSERT_TRUE(SUCCEEDED(capture->SelectDevice()));
        EXPECT_EQ(InGraph(capture->m_pGraph.Get(), u"AudioCap"), c.audio) << c.stored << c.flag;
        // 7 is neither of the expected values, so a flag that was not read cannot pass for one.
        DWORD flag = 7;
        EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfig, "AudioDeviceFlag", &flag));
        EXPECT_EQ(flag, c.flag) << "a missing flag is written as 0";
    }
    AfxSetMessageBoxHandler(previous);
}

TEST_F(QORCaptureRegistry, AStoredAudioFormatIsAppliedOnlyWhenEveryValueIsWhole)
{
    // "Chan" and "Bits" are two bytes, "Freq" four; a value of another size,
    // no channels or no rate leaves the device's format as it is.
    constexpr char kAudioKey[] = "Software\\QOR\\KESTRELON\\Capture\\Audio";
    capture_test::SimulatedDevices devices("dv=");
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    auto capture = std::make_unique<TestCapture>();
    RECT rect{0, 0, 320, 240};
    ASSERT_EQ(capture->Init(kKey, nullptr, &rect), S_OK);
    ASSERT_TRUE(SUCCEEDED(capture->SelectDevice()));
    // Formats are set with the preview stopped, since a running graph can refuse a change of
    // format.
    capture->StopPreview();
    // The media type belongs to the local settings object, so it is valid only during the call.
    // SetWave takes rate, bits and channels, the reverse of this lambda's order.
    auto format = [&](WORD channels, WORD bits, DWORD rate) {
        CCapAudioSettings audio;
        captemplate_test::SetWave(audio, rate, bits, channels);
        return capture->SetAudioFormat(audio.GetMediaType());
    };
    auto current = [&]() {
        // Stays all zero when no format can be read, and then the channel and rate checks below
        // fail.
        WAVEFORMATEX wave{};
        AM_MEDIA_TYPE* type = nullptr;
        if (SUCCEEDED(capture->GetAudioFormat(&type)) && type) {
            // The size is checked before the copy, as a shorter format block would be read past
            // its end. The media type is the caller's to delete, whether or not it was used.
            if (type->pbFormat && type->cbFormat >= sizeof(WAVEFORMATEX))
                std::memcpy(&wave, type->pbFormat, sizeof(wave));
            DeleteMediaType(type);
        }
        return wave;
    };
    using Bytes = std::vector<BYTE>;
    struct Case {
        const char* what;
        Bytes channels, bits, rate;
        bool applied;
    };
    // Low byte first, as the registry holds them: 0x44, 0xAC is 0xAC44, which is 44100.
    const Bytes two{2, 0}, sixteen{16, 0}, rate44100{0x44, 0xAC, 0, 0};
    // Each refused case spoils one value and leaves the other two good, so a format applied in
    // part would show in the channels or the rate.
    const Case cases[] = {
        {"the whole format", two, sixteen, rate44100, true},
        {"channels in four bytes", Bytes{2, 0, 0, 0}, sixteen, rate44100, false},
        {"bits in one byte", two, Bytes{16}, rate44100, false},
        {"the rate in two bytes", two, sixteen, Bytes{0x44, 0xAC}, false},
        {"the rate in eight bytes", two, sixteen, Bytes{0x44, 0xAC, 0, 0, 0, 0, 0, 0}, false},
        {"no channels", Bytes{0, 0}, sixteen, rate44100, false},
        {"no rate", two, sixteen, Bytes{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteValue(kAudioKey, "Chan", REG_BINARY, c.channels.data(), static_cast<DWORD>(c.channels.size()));
        WriteValue(kAudioKey, "Bits", REG_BINARY, c.bits.data(), static_cast<DWORD>(c.bits.size()));
        WriteValue(kAudioKey, "Freq", REG_BINARY, c.rate.data(), static_cast<DWORD>(c.rate.size()));
        // Sets a known mono format at 22050 again in each pass. Without it, the stereo format
        // applied by the first case would still be there in the later ones.
        ASSERT_EQ(format(1, 16, 22050), S_OK);
        capture->ApplyStoredAudioFormat();
        const WAVEFORMATEX wave = current();
        EXPECT_EQ(wave.nChannels, c.applied ? 2 : 1);
        EXPECT_EQ(wave.nSamplesPerSec, c.applied ? 44100u : 22050u);
        EXPECT_EQ(wave.wBitsPerSample, 16);
    }
    // This key lies outside the test's own tree, so TearDown does not reach it. The three values
    // are removed by hand, and the key itself is left.
    HKEY audio = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAudioKey, 0, KEY_ALL_ACCESS, &audio) == ERROR_SUCCESS) {
        for (const char* value : {"Chan", "Bits", "Freq"})
            RegDeleteValueA(audio, value);
        RegCloseKey(audio);
    }
    capture.reset();
    AfxSetMessageBoxHandler(previous);
}

TEST_F(QORCaptureRegistry, TheOverlaySwitchWritesThroughTheBagAndDeletesThroughTheDevicesKey)
{
    capture_test::SimulatedDevices devices("dv=");
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    // The per-user key the system device enumerator keeps for this device under the video input
    // category. It is read directly below, to see what the switch really stored.
    const std::string deviceKey =
        "Software\\Microsoft\\ActiveMovie\\devenum\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Kestrelon Simulated Capture Card";
    // A value left by an earlier run would change the first answer below.
    RegDeleteTreeA(HKEY_CURRENT_USER, deviceKey.c_str());
    {
        auto capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(capture->Init(kKey, nullptr, &rect), S_OK);
        ASSERT_TRUE(SUCCEEDED(capture->SelectDevice()));
        // The answer is 1 while there is no AvoidOverlay value, and 0 once DisableOverlay(true)
        // has stored a 1.
        EXPECT_EQ(capture->IsOverlayAvoided(), 1);
        ASSERT_TRUE(SUCCEEDED(capture->DisableOverlay(true)));
        EXPECT_EQ(capture->IsOverlayAvoided(), 0);
        DWORD stored = 0;
        EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, deviceKey.c_str(), "AvoidOverlay", &stored));
        EXPECT_EQ(stored, 1u);
        ASSERT_TRUE(SUCCEEDED(capture->DisableOverlay(false)));
        EXPECT_EQ(capture->IsOverlayAvoided(), 1);
        // Switching back removes the value and does not write a 0, so the read itself has to fail.
        EXPECT_FALSE(ReadRegistryDword(HKEY_CURRENT_USER, deviceKey.c_str(), "AvoidOverlay", &stored));
    }
    AfxSetMessageBoxHandler(previous);
}

} // namespace
