/*
 * Checks resource handling from both ends: a compiled fixture module is loaded and its bytes
 * compared through the Windows calls, damaged module files are offered to the loader, and small
 * sources are run through the resource compiler. Fixture tests redirect the module folder,
 * register and load the module, run, free it and then put the folder back. Templates are walked by
 * a reader with a single position, so expectations must stand in the order of the fields. The
 * folder setting and the loaded modules belong to the whole process, so a test that leaves either
 * changed can upset later ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win/Kernel/Kernel.h"
#include "Platform/Win/Kernel/ResourceFormat.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/Kernel/tests/ResourceModuleBytes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Points the module folder somewhere for one test and puts it back after.
class ModuleFolderOverride {
public:
    explicit ModuleFolderOverride(const std::string& folder)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* old = std::getenv("KESTRELON_MODULE_DIR"))
            m_previous = old, m_hadPrevious = true;
        setenv("KESTRELON_MODULE_DIR", folder.c_str(), 1);
    }
    ~ModuleFolderOverride()
    {
        // A variable that was set to an empty text is set to empty again, while one that was
        // absent is removed; the text alone could not tell the two apart.
        if (m_hadPrevious)
            setenv("KESTRELON_MODULE_DIR", m_previous.c_str(), 1);
        else
            unsetenv("KESTRELON_MODULE_DIR");
    }

private:
    std::string m_previous;
    bool m_hadPrevious = false;
};

// The fixture module compiled from tests/fixtures/resources/fixture.krc.
class ResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // By now m_folder has been constructed, so the load already looks in the fixture folder.
        // Registering ties the DLL name the program asks for to the .kres file that is read.
        win::RegisterResourceModule("ResFixture.dll", "ResFixture.kres");
        m_module = LoadLibraryA("ResFixture.dll");
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks for null.
        ASSERT_NE(m_module, nullptr) << "the build compiles " KESTRELON_RESOURCE_FIXTURES "/ResFixture.kres";
    }
    void TearDown() override
    {
        if (m_module)
            FreeLibrary(m_module);
    }

    // Gives a copy of the resource's bytes. A missing resource and one of zero length both come
    // back as an empty vector, so callers check the size or the content.
    std::vector<BYTE> Bytes(LPCSTR name, LPCSTR type) const
    {
        win::ResourceBytes found = win::FindResourceBytes(m_module, name, type);
        return found ? std::vector<BYTE>(found.data, found.data + found.size) : std::vector<BYTE>();
    }

    // Being a member, the override outlives TearDown: the module is freed first, and only then
    // does the destructor restore the folder.
    ModuleFolderOverride m_folder{KESTRELON_RESOURCE_FIXTURES};
    HMODULE m_module = nullptr;
};

// Reads the little-endian fields of a template in order.
class TemplateReader {
public:
    // The reader only borrows the bytes, so the module or vector behind them must outlive it.
    TemplateReader(const BYTE* data, DWORD size) : m_data(data), m_size(size) {}
    WORD Word()
    {
        // Reading past the end fails the test without ending it. The position then stays put and
        // the result is 0, which also ends the loop in Text, so a short template cannot make it
        // run on.
        EXPECT_LE(m_pos + 2, m_size) << "read past the template";
        if (m_pos + 2 > m_size)
            return 0;
        // The low byte comes first: the bytes C0 00 give 0x00C0.
        WORD v = static_cast<WORD>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    DWORD Dword()
    {
        // The low word is read in its own statement because the operands of | have no fixed order.
        // The style 0x80C800C0, for example, is stored as the word 0x00C0 followed by 0x80C8.
        DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    BYTE Byte()
    {
        EXPECT_LT(m_pos, m_size);
        return m_pos < m_size ? m_data[m_pos++] : 0;
    }
    // A zero-terminated UTF-16 text of ASCII characters.
    std::string Text()
    {
        std::string text;
        for (WORD c = Word(); c != 0; c = Word())
            text += static_cast<char>(c);
        return text;
    }
    // A name-or-ordinal field: "#<n>" for an ordinal, "" when absent.
    std::string Field()
    {
        // The first word decides the form. Zero means absent or empty text, and 0xFFFF announces
        // an ordinal in the next word, so FFFF 0080 gives "#128".
        WORD first = Word();
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        // The word already taken is the text's first character, so Text reads only the rest and
        // the terminator.
        return static_cast<char>(first) + Text();
    }
    // Rounds up to a multiple of four, counted from the start of the template: 66 becomes 68, and
    // 68 stays as it is.
    void AlignDword() { m_pos = (m_pos + 3) & ~size_t(3); }
    size_t Position() const { return m_pos; }

private:
    const BYTE* m_data;
    DWORD m_size;
    size_t m_pos = 0;
};

TEST_F(ResourcesTest, ModuleLoadsFromTheModuleFolderUnderItsWindowsName)
{
    EXPECT_TRUE(win::IsResourceModule(m_module));
    // The folder and the letter case of the requested name are ignored, and the same handle comes
    // back. The FreeLibrary after it gives back only this second reference; the fixture's own
    // keeps the module loaded for the remaining checks.
    EXPECT_EQ(LoadLibraryA("C:\\Program Files\\Kestrelon\\RESFIXTURE.DLL"), m_module) << "shared and counted";
    FreeLibrary(m_module);
    char path[MAX_PATH];
    // The reported path is that of the .kres file actually read, not the DLL name asked for.
    DWORD length = GetModuleFileNameA(m_module, path, sizeof path);
    EXPECT_EQ(std::string(path, length), KESTRELON_RESOURCE_FIXTURES "/ResFixture.kres");
    EXPECT_EQ(GetProcAddress(m_module, "Anything"), nullptr);
    std::vector<HMODULE> loaded = win::LoadedResourceModules();
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), m_module), loaded.end());
}

TEST_F(ResourcesTest, StringsLoadAsUtf8)
{
    // String resources are stored in blocks of 16 ids, so 1 and 17 come from different blocks,
    // while 100 and 101 share one. The literal for 100 is split before its last letter because
    // "\x9fe" would be read as one longer hex escape.
    struct Case {
        UINT id;
        const char* text;
    } const cases[] = {
        {1, "One"}, {17, "Seventeen"}, {100, "Gr\xc3\xbc\xc3\x9f" "e"}, {101, "Tab\tand\nnewline"},
    };
    for (const Case& c : cases) {
        // The buffer starts with other text so that a call that writes nothing is noticed. The
        // result counts bytes, not characters: id 100 has five characters but gives 7.
        char buffer[64] = "junk";
        EXPECT_EQ(LoadStringA(m_module, c.id, buffer, sizeof buffer), static_cast<int>(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
        std::string whole;
        EXPECT_TRUE(win::LoadStringText(m_module, c.id, whole));
        EXPECT_EQ(whole, c.text);
    }
}

TEST_F(ResourcesTest, MissingOrEmptyStringsGiveZeroAndAnEmptyBuffer)
{
    // 2 shares a block with 1; 102 is empty; 5000 has no block at all.
    for (UINT id : {2u, 102u, 5000u, 65535u}) {
        // The old text must be replaced even though nothing is found, since callers may use the
        // buffer without looking at the result.
        char buffer[16] = "junk";
        EXPECT_EQ(LoadStringA(m_module, id, buffer, sizeof buffer), 0) << id;
        EXPECT_STREQ(buffer, "") << id;
    }
}

TEST_F(ResourcesTest, LongStringsAreCutWithoutSplittingACharacter)
{
    // Four bytes leave room for three and the terminator, so "Seventeen" is cut to "Sev" and the
    // result is the length copied, not the full length.
    char buffer[4];
    EXPECT_EQ(LoadStringA(m_module, 17, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Sev");
    // "Grüße": 'ü' takes bytes 2 and 3, so a 4-byte buffer holds only "Gr".
    EXPECT_EQ(LoadStringA(m_module, 100, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "Gr");
    // With no room even for a terminator, or no buffer at all, the result is 0.
    EXPECT_EQ(LoadStringA(m_module, 1, buffer, 0), 0);
    EXPECT_EQ(LoadStringA(m_module, 1, nullptr, 10), 0);
}

TEST_F(ResourcesTest, LookupsInModulesWithoutResourcesFailCleanly)
{
    // The null handle and the program's own handle are valid modules that hold no resources, while
    // the made-up value is no module, hence the different error.
    struct Case {
        HMODULE module;
        DWORD error;
    } const cases[] = {
        {nullptr, ERROR_RESOURCE_DATA_NOT_FOUND},
        {GetModuleHandleA(nullptr), ERROR_RESOURCE_DATA_NOT_FOUND},
        {reinterpret_cast<HMODULE>(0x12345678), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        char buffer[8] = "junk";
        EXPECT_EQ(LoadStringA(c.module, 1, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
        // Cleared after LoadStringA, so that the code checked below can come only from
        // FindResourceA.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, MAKEINTRESOURCE(241), RT_BITMAP), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(ResourcesTest, FindResourceByOrdinalNumberTextAndNameWithoutRegardToCase)
{
    // MAKEINTRESOURCE carries the number inside the pointer itself, while "#241" spells it as
    // text. Both must reach the same entry and so give the same handle, as must a call that names
    // a language.
    HRSRC byOrdinal = FindResourceA(m_module, MAKEINTRESOURCE(241), RT_BITMAP);
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(FindResourceA(m_module, "#241", RT_BITMAP), byOrdinal);
    EXPECT_EQ(FindResourceExA(m_module, RT_BITMAP, "#241", 0x0409), byOrdinal);
    HRSRC byName = FindResourceA(m_module, "skinframe", RT_BITMAP);
    ASSERT_NE(byName, nullptr);
    // A type can be spelled as a number too: RT_BITMAP is ordinal 2.
    EXPECT_EQ(FindResourceA(m_module, "SKINFRAME", "#2"), byName);

    // A packed DIB: the BMP file without its 14-byte file header.
    std::string file = ReadFile(std::string(KESTRELON_RESOURCE_FIXTURE_SOURCES) + "/tiny.bmp");
    // The sizes below follow from this one: 70 bytes less the 14 of the file header leave 56.
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(SizeofResource(m_module, byOrdinal), 56u);
    HGLOBAL loaded = LoadResource(m_module, byOrdinal);
    ASSERT_NE(loaded, nullptr);
    const BYTE* bits = static_cast<const BYTE*>(LockResource(loaded));
    EXPECT_EQ(std::memcmp(bits, file.data() + 14, 56), 0);
    // FreeResource reports success with FALSE, and there is nothing to release here.
    EXPECT_FALSE(FreeResource(loaded));
    win::ResourceBytes raw = win::FindBitmapBits(m_module, "SkinFrame");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw.size, 56u);
}

TEST_F(ResourcesTest, CustomTypesHoldTheirFileUnchanged)
{
    std::string file = ReadFile(std::string(KESTRELON_RESOURCE_FIXTURE_SOURCES) + "/frame.bin");
    for (LPCSTR type : {"FRAME_STYLE", "frame_style"}) {
        HRSRC found = FindResourceA(m_module, MAKEINTRESOURCE(1), type);
        ASSERT_NE(found, nullptr) << type;
        ASSERT_EQ(SizeofResource(m_module, found), file.size());
        EXPECT_EQ(std::memcmp(LockResource(LoadResource(m_module, found)), file.data(), file.size()), 0);
    }
    // The same source file is stored under a predefined type as well, so both kinds of type must
    // keep it byte for byte.
    std::vector<BYTE> rcdata = Bytes(MAKEINTRESOURCE(7), RT_RCDATA);
    EXPECT_EQ(std::string(rcdata.begin(), rcdata.end()), file);
}

TEST_F(ResourcesTest, MissingTypesAndNamesReportWhichIsMissing)
{
    // In each row either the type or the name can be found wanting, and the error must say which.
    // Null, the empty text and "#0" count as names that are not found, since ordinal 0 is not a
    // valid one.
    struct Case {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    } const cases[] = {
        {MAKEINTRESOURCE(999), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(241), RT_HTML, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"NoSuchName", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(1), "NO_SUCH_TYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(241), nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#0", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clearing the code first keeps the error of the previous row from satisfying this one.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(m_module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(ResourcesTest, ForeignResourceHandlesAreRefused)
{
    HRSRC found = FindResourceA(m_module, MAKEINTRESOURCE(241), RT_BITMAP);
    ASSERT_NE(found, nullptr);
    // A real address outside the module stands in for a wrong handle.
    int local = 0;
    auto bogus = reinterpret_cast<HRSRC>(&local);
    EXPECT_EQ(SizeofResource(m_module, bogus), 0u);
    EXPECT_EQ(LoadResource(m_module, bogus), nullptr);
    // The handle is genuine but paired with another module, so a lookup must check that the two
    // belong together.
    EXPECT_EQ(SizeofResource(GetModuleHandleA(nullptr), found), 0u);
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
}

TEST_F(ResourcesTest, DialogTemplateHasTheWindowsLayout)
{
    win::ResourceBytes found = win::FindDialogTemplate(m_module, MAKEINTRESOURCE(200));
    ASSERT_TRUE(found);
    // A plain template starts with style, extended style, control count, position and size,
    // followed by menu, class, title and, because DS_SETFONT (0x40) is set, point size and font
    // name.
    TemplateReader r(found.data, found.size);
    // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, and DS_SETFONT for the FONT line.
    EXPECT_EQ(r.Dword(), 0x80C800C0u);
    EXPECT_EQ(r.Dword(), 0u);
    EXPECT_EQ(r.Word(), 4) << "controls";
    for (int expected : {0, 0, 200, 100})
        EXPECT_EQ(static_cast<SHORT>(r.Word()), expected);
    EXPECT_EQ(r.Field(), "") << "menu";
    EXPECT_EQ(r.Field(), "") << "class";
    EXPECT_EQ(r.Text(), "Sample");
    EXPECT_EQ(r.Word(), 8);
    EXPECT_EQ(r.Text(), "MS Sans Serif");

    // The first three classes are the ordinals Windows gives to buttons (0x80), edits (0x81) and
    // statics (0x82), while the trackbar has to be named in full. An id of -1 is stored as 0xFFFF
    // because a plain template has only 16 bits for it.
    struct Control {
        DWORD style;
        SHORT x, y, cx, cy;
        WORD id;
        const char* windowClass;
        const char* text;
    } const controls[] = {
        {0x50010001, 140, 80, 50, 14, 1, "#128", "OK"},
        {0x50020000, 7, 7, 40, 8, 0xFFFF, "#130", "Name:"},
        {0x50810080, 50, 7, 100, 12, 1001, "#129", ""},
        {0x50010008, 7, 30, 100, 15, 1002, "msctls_trackbar32", ""},
    };
    for (const Control& c : controls) {
        // Each control starts on a multiple of four. The header with its title and font ends at
        // byte 66, so two bytes of padding put the first control at 68; it takes 30 bytes, and the
        // second starts at 100.
        r.AlignDword();
        EXPECT_EQ(r.Position() % 4, 0u);
        EXPECT_EQ(r.Dword(), c.style) << c.windowClass;
        EXPECT_EQ(r.Dword(), 0u);
        for (SHORT v : {c.x, c.y, c.cx, c.cy})
            EXPECT_EQ(static_cast<SHORT>(r.Word()), v);
        EXPECT_EQ(r.Word(), c.id);
        EXPECT_EQ(r.Field(), c.windowClass);
        EXPECT_EQ(r.Field(), c.text);
        EXPECT_EQ(r.Word(), 0) << "creation data";
    }
    // Nothing may follow the last control, not even padding.
    EXPECT_EQ(r.Position(), found.size);
}

TEST_F(ResourcesTest, ExtendedDialogTemplateHasTheWindowsLayout)
{
    win::ResourceBytes found = win::FindDialogTemplate(m_module, MAKEINTRESOURCE(201));
    ASSERT_TRUE(found);
    TemplateReader r(found.data, found.size);
    // The words 1 and 0xFFFF mark the extended form. A plain template would have its style in
    // these four bytes, so the pair is what tells a reader which layout follows.
    EXPECT_EQ(r.Word(), 1);
    EXPECT_EQ(r.Word(), 0xFFFF);
    EXPECT_EQ(r.Dword(), 0u) << "help id";
    EXPECT_EQ(r.Dword(), 0u) << "extended style";
    EXPECT_EQ(r.Dword(), 0x40000040u) << "WS_CHILD | DS_SETFONT";
    EXPECT_EQ(r.Word(), 2);
    for (int expected : {10, 20, 100, 50})
        EXPECT_EQ(static_cast<SHORT>(r.Word()), expected);
    EXPECT_EQ(r.Field(), "");
    EXPECT_EQ(r.Field(), "");
    EXPECT_EQ(r.Text(), "");
    // The extended font record adds weight, italic and character set between the point size and
    // the name.
    EXPECT_EQ(r.Word(), 9);
    EXPECT_EQ(r.Word(), 700);
    EXPECT_EQ(r.Byte(), 1);
    EXPECT_EQ(r.Byte(), 2);
    EXPECT_EQ(r.Text(), "Arial");

    // The header ends at byte 50, so the first control starts at 52. Its fields differ from the
    // plain form: help id first, style after extended style, and an id of 32 bits.
    r.AlignDword();
    EXPECT_EQ(r.Dword(), 77u) << "help id";
    EXPECT_EQ(r.Dword(), 0x200u) << "WS_EX_CLIENTEDGE";
    EXPECT_EQ(r.Dword(), 0x50000000u) << "NOT WS_TABSTOP removed the push button's tab stop";
    for (int expected : {10, 10, 40, 14})
        EXPECT_EQ(static_cast<SHORT>(r.Word()), expected);
    EXPECT_EQ(r.Dword(), 1u);
    EXPECT_EQ(r.Field(), "#128");
    EXPECT_EQ(r.Field(), "Go");
    EXPECT_EQ(r.Word(), 0);

    r.AlignDword();
    // Help id and extended style are stepped over unchecked to reach the style.
    r.Dword();
    r.Dword();
    EXPECT_EQ(r.Dword(), 0x50000003u) << "SS_ICON";
    for (int expected : {60, 10, 0, 0})
        EXPECT_EQ(static_cast<SHORT>(r.Word()), expected);
    EXPECT_EQ(r.Dword(), 0xFFFFFFFFu) << "-1 fills the 32-bit id";
    EXPECT_EQ(r.Field(), "#130");
    EXPECT_EQ(r.Field(), "#121") << "an icon named by number";
    EXPECT_EQ(r.Word(), 0);
}

TEST_F(ResourcesTest, MenuTemplateHasTheWindowsLayout)
{
    win::ResourceBytes found = win::FindMenuTemplate(m_module, MAKEINTRESOURCE(128));
    ASSERT_TRUE(found);
    // After two zero header words, each item is flags, id and text. A popup has no id, and its
    // children follow its text directly.
    TemplateReader r(found.data, found.size);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 0x0010) << "MF_POPUP";
    EXPECT_EQ(r.Text(), "&File");
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 57600);
    EXPECT_EQ(r.Text(), "&New\tCtrl+N");
    EXPECT_EQ(r.Word(), 0) << "separator";
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Text(), "");
    // MF_END (0x80) closes the list it stands in: here the File popup, and on Help below the menu
    // bar itself. File does not carry it because Help follows on the same level.
    EXPECT_EQ(r.Word(), 0x0081) << "MF_GRAYED | MF_END";
    EXPECT_EQ(r.Word(), 57665);
    EXPECT_EQ(r.Text(), "E&xit");
    EXPECT_EQ(r.Word(), 0x4080) << "MF_HELP | MF_END";
    EXPECT_EQ(r.Word(), 57670);
    EXPECT_EQ(r.Text(), "&Help");
    EXPECT_EQ(r.Position(), found.size);
}

TEST_F(ResourcesTest, AcceleratorTableHasTheWindowsLayout)
{
    win::ResourceBytes found = win::FindAcceleratorTable(m_module, MAKEINTRESOURCE(128));
    ASSERT_TRUE(found);
    // Four entries of four words each: flags, key, id and a padding word, which must be zero.
    ASSERT_EQ(found.size, 32u);
    TemplateReader r(found.data, found.size);
    // The key is a virtual key code when FVIRTKEY is set and a character otherwise. "^C" becomes
    // 3, that is 'C' (0x43) less 0x40. The last flags are FALT (0x10) plus the end mark 0x80.
    struct Entry {
        WORD flags, key, id;
    } const entries[] = {
        {0x09, 'N', 57600},   // FVIRTKEY | FCONTROL
        {0x01, 0x2E, 57632},  // VK_DELETE
        {0x00, 3, 57634},     // "^C"
        {0x90, 'a', 57635},   // FALT and the last entry's 0x80
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(r.Word(), e.flags);
        EXPECT_EQ(r.Word(), e.key);
        EXPECT_EQ(r.Word(), e.id);
        EXPECT_EQ(r.Word(), 0);
    }
}

TEST_F(ResourcesTest, IconAndCursorGroupsNameTheirImages)
{
    std::vector<BYTE> group = Bytes(MAKEINTRESOURCE(121), RT_GROUP_ICON);
    // A group is a 6-byte header and 14 bytes for each image it names.
    ASSERT_EQ(group.size(), 6u + 14u);
    TemplateReader icons(group.data(), static_cast<DWORD>(group.size()));
    EXPECT_EQ(icons.Word(), 0);
    EXPECT_EQ(icons.Word(), 1);
    EXPECT_EQ(icons.Word(), 1);
    EXPECT_EQ(icons.Byte(), 1);
    EXPECT_EQ(icons.Byte(), 1);
    // Steps over the colour count and the reserved byte.
    icons.Word();
    EXPECT_EQ(icons.Word(), 1) << "planes";
    EXPECT_EQ(icons.Word(), 32) << "bits";
    // For one 32-bit pixel the image takes 40 bytes of header, 4 of colour and 4 of mask, 48 in
    // all. The group's size field must match the RT_ICON resource its last word names.
    EXPECT_EQ(icons.Dword(), 48u);
    WORD image = icons.Word();
    EXPECT_EQ(Bytes(MAKEINTRESOURCE(image), RT_ICON).size(), 48u);

    std::vector<BYTE> cursors = Bytes(MAKEINTRESOURCE(245), RT_GROUP_CURSOR);
    ASSERT_EQ(cursors.size(), 6u + 14u);
    TemplateReader c(cursors.data(), static_cast<DWORD>(cursors.size()));
    EXPECT_EQ(c.Word(), 0);
    EXPECT_EQ(c.Word(), 2);
    EXPECT_EQ(c.Word(), 1);
    // Cursor entries hold width and height as words where icon entries use bytes. The height
    // covers colour and mask together, so one pixel row gives 2.
    EXPECT_EQ(c.Word(), 1) << "width";
    EXPECT_EQ(c.Word(), 2) << "height of colour and mask";
    EXPECT_EQ(c.Word(), 1);
    EXPECT_EQ(c.Word(), 32);
    // The 48 bytes of the image plus 4 for the hot spot, which an RT_CURSOR resource carries in
    // front as two words; the checks below read their low bytes.
    EXPECT_EQ(c.Dword(), 52u);
    std::vector<BYTE> cursor = Bytes(MAKEINTRESOURCE(c.Word()), RT_CURSOR);
    ASSERT_EQ(cursor.size(), 52u);
    EXPECT_EQ(cursor[0], 3) << "hot spot x";
    EXPECT_EQ(cursor[2], 4) << "hot spot y";
}

TEST(ResourcesModules, MissingModuleFileMakesLoadLibraryFail)
{
    TempDir empty;
    ModuleFolderOverride folder(empty.Path());
    for (const char* name : {"reslang.dll", "ResNoTrans.dll", "ResBmp.DLL"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
    }
    // This looks at the whole process, so it holds only if every earlier test has freed the
    // modules it loaded.
    EXPECT_TRUE(win::LoadedResourceModules().empty());
}

// A valid module file of one RT_STRING block, to damage field by field.
std::string ValidModuleFile()
{
    return ReadFile(std::string(KESTRELON_RESOURCE_FIXTURES) + "/ResFixture.kres");
}

void PutDword(std::string& file, size_t at, DWORD value)
{
    // Overwrites four bytes in place, low byte first, and never lengthens the file, so `at` + 4
    // must lie within it.
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ResourcesModules, DamagedModuleFilesAreRefused)
{
    namespace rf = win::resfile;
    const std::string valid = ValidModuleFile();
    // Makes sure that the header and the first entry exist, since the cases below patch fields in
    // both.
    ASSERT_GT(valid.size(), rf::kHeaderSize + rf::kEntrySize);
    struct Case {
        const char* what;
        std::string file;
    };
    // Each call patches a fresh copy, so a case carries just the one damage it names.
    auto with = [&](size_t at, DWORD value) {
        std::string file = valid;
        PutDword(file, at, value);
        return file;
    };
    const size_t entry = rf::kHeaderSize;
    // Header fields are version at 4, entry count at 8 and start of the name pool at 12; within an
    // entry, name is at 4, data offset at 12 and size at 16. The size 0xFFFFFFF0 needs a bounds
    // check that does not wrap: in 32 bits, offset 0x100 plus that size is only 0xF0.
    const Case cases[] = {
        {"empty file", ""},
        {"truncated header", valid.substr(0, 10)},
        {"wrong magic", "XRES" + valid.substr(4)},
        {"unknown version", with(4, 2)},
        {"more entries than the file holds", with(8, 0x10000000)},
        {"name pool beyond the end", with(12, static_cast<DWORD>(valid.size()))},
        {"data beyond the end", with(entry + 12, static_cast<DWORD>(valid.size()))},
        {"data size beyond the end", with(entry + 16, 0xFFFFFFF0)},
        {"ordinal zero", with(entry + 4, 0)},
        {"ordinal above 16 bits", with(entry + 4, 0x10000)},
        {"name outside the pool", with(entry + 4, rf::kNamed | 0x7FFF)},
        {"truncated data", valid.substr(0, valid.size() - 8)},
        {"data at an odd offset", resource_test::ModuleFile({{2, 1, resource_test::InfoHeader(1, 1, 24) + "rgb_"}}, 1)},
        {"data two bytes off its boundary", resource_test::ModuleFile({{10, 1, "abcd"}}, 2)},
    };
    TempDir folder;
    ModuleFolderOverride override(folder.Path());
    win::RegisterResourceModule("ResDamaged.dll", "ResDamaged.kres");
    for (const Case& c : cases) {
        folder.Write("ResDamaged.kres", c.file);
        SetLastError(0);
        HMODULE module = LoadLibraryA("ResDamaged.dll");
        EXPECT_EQ(module, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << c.what;
        // Modules are shared by name, so one that loaded against expectation must go, or the next
        // case would get it back instead of its own file.
        if (module)
            FreeLibrary(module);
    }
    // The good file under the same name and folder shows that the refusals came from the damage
    // and not from the setup.
    folder.Write("ResDamaged.kres", valid);
    HMODULE module = LoadLibraryA("ResDamaged.dll");
    EXPECT_NE(module, nullptr) << "the undamaged file loads";
    FreeLibrary(module);
}

struct CompileResult {
    int status = -1;
    std::string errors;
    bool wroteModule = false;
};

// Runs the resource compiler; what it printed is kept, and a sanitizer's
// report in it fails the test.
CompileResult Compile(const TempDir& folder, const std::string& source)
{
    folder.Write("source.krc", source);
    std::string module = folder.File("out.kres");
    // One folder serves many runs, so a module left by an earlier run would otherwise count as
    // written by this one.
    std::remove(module.c_str());
    testing_support::ChildProcess compiler(KESTRELON_RESCOMP, {"-o", module, folder.File("source.krc")}, {});
    EXPECT_TRUE(compiler.Started());
    CompileResult result;
    result.status = compiler.Wait();
    result.errors = compiler.Output();
    result.wroteModule = win::PathExists(module.c_str());
    return result;
}

TEST(ResourcesCompiler, SourceMistakesAreReportedWithTheirLineAndWriteNoModule)
{
    // A repeated definition is reported at the second place, and a missing END at the line where
    // the input stops. Two sources name source.krc, the file Compile has just written, as a
    // resource file that exists; as a bitmap it is refused for its content.
    struct Case {
        const char* source;
        int line;
        const char* message;
    } const cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", 4, "string 1 is defined twice"},
        {"STRINGTABLE BEGIN\n 1 \"open\nEND\n", 2, "string is not closed"},
        {"STRINGTABLE BEGIN 1 \"\\xff\" END\n", 1, "not valid UTF-8"},
        {"\n\n5 DIALOG 0, 0, 10, 10 BEGIN BUTTONX \"a\", 1, 0, 0, 1, 1 END\n", 3, "a control statement is expected"},
        {"5 DIALOG 0, 0, 10, 10\nSTYLE WS_NOSUCH\nBEGIN END\n", 2, "unknown symbol WS_NOSUCH"},
        {"5 DIALOG 0, 0, 10, 70000 BEGIN END\n", 1, "height 70000 is out of range"},
        {"1 BITMAP \"missing.bmp\"\n", 1, "cannot read"},
        {"1 BITMAP \"source.krc\"\n", 1, "not a BMP file"},
        {"1 MENU BEGIN END\n", 1, "at least one item"},
        {"1 MENU BEGIN\nPOPUP \"x\" BEGIN MENUITEM \"y\", 1\n", 3, "END or '}' missing"},
        {"1 ACCELERATORS BEGIN \"ab\", 1 END\n", 1, "one character"},
        {"#define A 1\n#define A 2\n", 2, "already defined"},
        {"1 RCDATA \"source.krc\"\n1 RCDATA \"source.krc\"\n", 2, "defined twice"},
        {"@\n", 1, "unexpected character"},
    };
    TempDir folder;
    for (const Case& c : cases) {
        CompileResult result = Compile(folder, c.source);
        EXPECT_EQ(result.status, 1) << c.source;
        EXPECT_NE(result.errors.find(":" + std::to_string(c.line) + ": error: "), std::string::npos)
            << c.source << "\n" << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.source << "\n" << result.errors;
        EXPECT_FALSE(result.wroteModule) << c.source;
    }
}

TEST(ResourcesCompiler, SameSourcesGiveTheSameModule)
{
    TempDir folder;
    // Ids and names stand out of order here, and the whole files are compared, so varying order or
    // stray padding bytes would show up.
    const char* source = "STRINGTABLE { 3 \"c\" 1 \"a\" }\nB RCDATA \"source.krc\"\nA RCDATA \"source.krc\"\n";
    ASSERT_EQ(Compile(folder, source).status, 0);
    std::string first = ReadFile(folder.File("out.kres"));
    // Compile deletes out.kres before it runs, so the second comparison reads a newly written
    // file.
    ASSERT_EQ(Compile(folder, source).status, 0);
    EXPECT_EQ(ReadFile(folder.File("out.kres")), first);
}

} // namespace
