/*
 * Loads bitmaps out of module resources and parses DIB headers, checking both the pixels of whole
 * bitmaps and the refusal of truncated ones. Both fixtures set KESTRELON_MODULE_DIR, register a
 * DLL name for a .kres file and then go through LoadLibraryA, so a bitmap takes the same route as
 * in a program. One uses a compiled module, the other writes a new module around the bytes of each
 * case. The last test calls the parser directly, on bytes that end at an unreadable page.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "GdiTestSupport.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Gdi/Private/GdiInternal.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/Kernel/tests/ResourceModuleBytes.h"
#include "tests/support/GuardedBytes.h"
#include "tests/support/TempDir.h"

namespace {

// The fixture module compiled from tests/fixtures/resources/fixture.krc,
// found through the module folder for the test's duration.
class GdiResources : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("KESTRELON_MODULE_DIR", KESTRELON_RESOURCE_FIXTURES, 1);
        win::RegisterResourceModule("ResFixture.dll", "ResFixture.kres");
        m_module = LoadLibraryA("ResFixture.dll");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp has failed, and m_module is then null.
        if (m_module)
            FreeLibrary(m_module);
        unsetenv("KESTRELON_MODULE_DIR");
    }
    HMODULE m_module = nullptr;
};

TEST_F(GdiResources, LoadBitmapMakesADeviceBitmapTheRightWayUp)
{
    HBITMAP bitmap = LoadBitmapA(m_module, "SkinFrame");
    ASSERT_TRUE(bitmap);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // The canvas takes over the bitmap and deletes it, so only byNumber needs a DeleteObject in
    // this test.
    gdi_test::Canvas canvas(bitmap);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{"r.", "bg"}));
    HBITMAP byNumber = LoadBitmap(m_module, MAKEINTRESOURCE(241));
    EXPECT_TRUE(byNumber);
    DeleteObject(byNumber);
    SetLastError(0);
    EXPECT_EQ(LoadBitmapA(m_module, "NoSuchBitmap"), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

// Bitmaps of a module written byte by byte, loaded under "ResBitmaps.dll"
// from a folder of the test's own.
class GdiRawBitmaps : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("KESTRELON_MODULE_DIR", m_folder.Path().c_str(), 1);
        win::RegisterResourceModule("ResBitmaps.dll", "ResBitmaps.kres");
    }
    void TearDown() override { unsetenv("KESTRELON_MODULE_DIR"); }

    // Stores the bytes as resource type 2 (RT_BITMAP), number 1, which is what MAKEINTRESOURCEA(1)
    // asks for. Each call overwrites the same file under the same DLL name, so the caller frees
    // the module before loading the next.
    HMODULE Load(const std::string& bitmap)
    {
        m_folder.Write("ResBitmaps.kres", resource_test::ModuleFile({{2, 1, bitmap}}));
        return LoadLibraryA("ResBitmaps.dll");
    }

    testing_support::TempDir m_folder;
};

TEST_F(GdiRawBitmaps, AWholeEightBitBitmapLoads)
{
    std::string bitmap = resource_test::InfoHeader(2, 1, 8, BI_RGB, 2);
    // Table entries are blue, green, red, reserved: entry 0 is red and entry 1 green. The explicit
    // lengths keep the zero bytes, at which a plain literal would end.
    bitmap += std::string("\x00\x00\xff\x00\x00\xff\x00\x00", 8);
    // Indices 0 and 1, then two bytes of padding, because DIB rows are a multiple of 4 bytes long.
    bitmap += std::string("\x00\x01\x00\x00", 4);
    HMODULE module = Load(bitmap);
    ASSERT_NE(module, nullptr);
    HBITMAP loaded = LoadBitmapA(module, MAKEINTRESOURCEA(1));
    ASSERT_TRUE(loaded);
    gdi_test::Canvas canvas(loaded);
    EXPECT_GRID(canvas.dc(), (std::vector<std::string>{"rg"}));
    FreeLibrary(module);
}

// Each ends where its module ends: a table or masks read before their size
// is checked are read past the module's data.
TEST_F(GdiRawBitmaps, BitmapsCutBeforeTheirTableOrMasksAreRefused)
{
    // A full 4-bit table takes 16 * 4 = 64 bytes, so 32 is half of it; three masks take 12 bytes,
    // and a whole info header 40.
    const struct Case {
        const char* what;
        std::string bitmap;
    } cases[] = {
        {"8-bit header without its colour table", resource_test::InfoHeader(4, 4, 8)},
        {"4-bit header with half its colour table", resource_test::InfoHeader(4, 4, 4) + std::string(32, '\x7f')},
        {"bit-field header without its masks", resource_test::InfoHeader(4, 4, 32, BI_BITFIELDS)},
        {"16-bit bit-field header with one mask", resource_test::InfoHeader(4, 4, 16, BI_BITFIELDS) + std::string("\xff\xff\0\0", 4)},
        {"header cut short", resource_test::InfoHeader(4, 4, 24).substr(0, 20)},
        {"core header without its colour table", std::string("\x0c\0\0\0\x04\0\x04\0\x01\0\x08\0", 12)},
    };
    for (const Case& c : cases) {
        HMODULE module = Load(c.bitmap);
        ASSERT_NE(module, nullptr) << c.what;
        SetLastError(0);
        EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(1)), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
        FreeLibrary(module);
    }
}

// A header placed to end at an unreadable page: it cannot be read past
// without a fault. Every header is a multiple of 4 long, so it is aligned.
const BITMAPINFO* PlaceHeader(test_support::GuardedBytes& guarded, const std::string& bytes)
{
    return reinterpret_cast<const BITMAPINFO*>(guarded.Place(bytes));
}

TEST(GdiDibFormat, TheParserReadsNothingPastTheBytesItIsGiven)
{
    test_support::GuardedBytes guarded(4096);
    ASSERT_TRUE(guarded.Ready());
    const std::string cut[] = {
        resource_test::InfoHeader(4, 4, 8),
        resource_test::InfoHeader(4, 4, 1) + std::string(4, '\0'),
        resource_test::InfoHeader(4, 4, 32, BI_BITFIELDS),
        resource_test::InfoHeader(4, 4, 32, BI_BITFIELDS) + std::string(8, '\xff'),
    };
    win::gdi::DibFormat format;
    for (const std::string& bytes : cut)
        EXPECT_FALSE(
            win::gdi::ParseDibFormat(PlaceHeader(guarded, bytes), DIB_RGB_COLORS, nullptr, &format, bytes.size()));
    // A 1-bit image has two colours of 4 bytes each, so these 8 bytes are just enough, where the 4
    // in the list above were refused.
    const std::string whole = resource_test::InfoHeader(4, 4, 1) + std::string(8, '\x40');
    ASSERT_TRUE(win::gdi::ParseDibFormat(PlaceHeader(guarded, whole), DIB_RGB_COLORS, nullptr, &format, whole.size()));
    EXPECT_EQ(format.colors.size(), 2u);
}

} // namespace
