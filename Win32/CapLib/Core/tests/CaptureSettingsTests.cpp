// The capture settings record and the dropped-frame counter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

// Relative to HKEY_CURRENT_USER. Put creates the key on demand, and the same string goes to Load,
// which keeps it as the place a later Save writes to.
constexpr const char* kKey = "Software\\QOR\\KESTRELON\\Capture\\General";

// SetUp clears the whole Capture branch and there is no TearDown, so a test starts from an empty
// key but leaves its own values behind for the next SetUp to remove.
class CaptureSettings : public testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QOR\\KESTRELON\\Capture"); }
    // Writes raw bytes under a free choice of type and size, so that a test can store values that
    // are damaged or of the wrong kind.
    void Put(const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    void PutDword(const char* name, int value) { Put(name, REG_DWORD, &value, sizeof(value)); }

    testing_support::LoadedResourceModules m_modules{KESTRELON_PROGRAM_MODULES};
};

TEST_F(CaptureSettings, AFreshRegistryKeepsTheDefaultsAndReportsTheMissingValues)
{
    QORCaptureSettings settings;
    // Missing values make Load answer E_FAIL, yet the record stays usable: the defaults checked
    // below are in place, and the key is remembered all the same.
    EXPECT_EQ(settings.Load(kKey), E_FAIL);
    EXPECT_EQ(settings.m_nAddFiles, 1);
    EXPECT_EQ(settings.m_nLimitSeconds, 1);
    EXPECT_FALSE(settings.m_bTimeLimit);
    EXPECT_TRUE(settings.m_bPromptBefore);
    EXPECT_TRUE(settings.m_bAutoNaming);
    EXPECT_TRUE(settings.m_bCapturePreview);
    EXPECT_EQ(settings.m_nMasterStream, 0);
    EXPECT_STREQ(settings.m_strFileName, "Capture");
    EXPECT_TRUE(settings.m_strPath.IsEmpty());
    EXPECT_STREQ(settings.m_strImageType, ".BMP");
    EXPECT_STREQ(settings.m_strKey, kKey);

    EXPECT_EQ(settings.Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(settings.Load(""), E_INVALIDARG);
}

TEST_F(CaptureSettings, OnlyTheThreeMasterStreamsAreKept)
{
    struct Case {
        int stored, read;
    };
    // The values -1, 0 and 1 are in range. A stored 2 or -7 falls back to 0, while -1 and 1 come
    // through unchanged.
    for (const Case& c : {Case{2, 0}, Case{-1, -1}, Case{1, 1}, Case{-7, 0}}) {
        PutDword("MasterStream", c.stored);
        // A new record for each case, so that a refused value shows the default and not what the
        // case before it left.
        QORCaptureSettings settings;
        settings.Load(kKey);
        EXPECT_EQ(settings.m_nMasterStream, c.read) << c.stored;
    }
}

TEST_F(CaptureSettings, StringsAreTakenOnlyWhenTheyHoldText)
{
    // Stands in for the shell until the end of the test. The folder it answers for the kind
    // "CAPTURE" is what the path check below expects, not the stored text.
    capture_test::FolderShell shell;
    // The one byte is the terminating zero, so the value exists but holds no text.
    Put("FileName", REG_SZ, "", 1);
    Put("Path", REG_SZ, "<MyDocuments>\\Captures", sizeof("<MyDocuments>\\Captures"));
    // Stored without its terminating zero and longer than the buffer.
    char longType[300];
    std::memset(longType, 'J', sizeof(longType));
    Put("ImageCaptureType", REG_BINARY, longType, sizeof(longType));
    PutDword("CD Auto Start", 1);
    QORCaptureSettings settings;
    // S_OK comes back although values such as MasterStream were never stored, so success does not
    // mean that each value was found.
    EXPECT_EQ(settings.Load(kKey), S_OK);
    EXPECT_STREQ(settings.m_strFileName, "Capture") << "an empty name keeps the default";
    EXPECT_STREQ(settings.m_strPath, "/expanded/CAPTURE/");
    EXPECT_STREQ(settings.m_strImageType, ".BMP") << "a value too long for the buffer is not read";
    EXPECT_TRUE(settings.m_bCDAutoStart);
}

TEST_F(CaptureSettings, OnlyTextIsTakenForTheNamesAndAFullBufferStillEnds)
{
    capture_test::FolderShell shell;
    // Read as text these four bytes would be "AAAA", so a default that survives shows that the
    // value's type was looked at and not just its bytes.
    const DWORD number = 0x41414141;
    Put("FileName", REG_DWORD, &number, sizeof(number));
    Put("Path", REG_BINARY, &number, sizeof(number));
    {
        QORCaptureSettings settings;
        settings.Load(kKey);
        EXPECT_STREQ(settings.m_strFileName, "Capture") << "a number is no name";
        EXPECT_TRUE(settings.m_strPath.IsEmpty()) << "nor a folder";
    }
    const std::string full(260, 'f');
    // The size leaves out the string's zero: 260 bytes fill the buffer exactly, and the reader has
    // to supply the end itself.
    Put("FileName", REG_SZ, full.data(), 260);
    Put("Path", REG_SZ, full.data(), 260);
    QORCaptureSettings settings;
    settings.Load(kKey);
    EXPECT_EQ(std::string(settings.m_strFileName), full) << "260 bytes without their zero end in the buffer";
    EXPECT_STREQ(settings.m_strPath, "/expanded/CAPTURE/");
}

TEST_F(CaptureSettings, SavedValuesComeBack)
{
    QORCaptureSettings saved;
    EXPECT_EQ(saved.Save(), E_FAIL) << "no key yet";
    // The result is ignored on purpose. With nothing stored Load fails, but it still sets the key
    // that Save needs.
    saved.Load(kKey);
    // The values differ from the defaults the first test checks, so a field that was not written
    // or not read back would show up below.
    saved.m_nAddFiles = 3;
    saved.m_nLimitSeconds = 90;
    saved.m_bTimeLimit = TRUE;
    saved.m_bPromptBefore = FALSE;
    saved.m_bAutoNaming = FALSE;
    saved.m_bCapturePreview = FALSE;
    saved.m_nMasterStream = -1;
    saved.m_bCDControl = TRUE;
    saved.m_bCDAutoStart = TRUE;
    saved.m_strFileName = "Holiday";
    saved.m_strImageType = ".JPG";
    ASSERT_EQ(saved.Save(), S_OK);

    QORCaptureSettings loaded;
    EXPECT_EQ(loaded.Load(kKey), S_OK);
    EXPECT_EQ(loaded.m_nAddFiles, 3);
    EXPECT_EQ(loaded.m_nLimitSeconds, 90);
    EXPECT_TRUE(loaded.m_bTimeLimit);
    EXPECT_FALSE(loaded.m_bPromptBefore);
    EXPECT_FALSE(loaded.m_bAutoNaming);
    EXPECT_FALSE(loaded.m_bCapturePreview);
    EXPECT_EQ(loaded.m_nMasterStream, -1);
    EXPECT_TRUE(loaded.m_bCDControl);
    EXPECT_TRUE(loaded.m_bCDAutoStart);
    EXPECT_STREQ(loaded.m_strFileName, "Holiday");
    EXPECT_STREQ(loaded.m_strImageType, ".JPG");
}

TEST(DroppedFrames, WithoutTheInterfaceTheCountsAreUnavailable)
{
    // Built over a null interface, the counter can still be called; both counts answer E_POINTER.
    QORDroppedFrames counter(nullptr);
    long count = 0;
    EXPECT_EQ(counter.GetNumDropped(&count), E_POINTER);
    EXPECT_EQ(counter.GetNumNotDropped(&count), E_POINTER);
}

} // namespace
