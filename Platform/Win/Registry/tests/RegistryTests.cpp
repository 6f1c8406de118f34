/*
 * Exercises the registry API against hive files in a temporary folder that FreshRegistry selects
 * through an environment variable. Restart drops what is held in memory, so what is read after it
 * has to come from the files. Small helpers wrap creating, opening, setting and querying and leave
 * the closing of handles to the caller. Crashes and competing writers are played by forked
 * children, and a commit hook either ends the process just before the rename or counts the saves.
 * Batches, damaged files, a full disk and the choice of folder are covered as well.
 */
#include "Platform/Win/Registry/Registry.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Win/Kernel/HomeFolder.h"
#include "Platform/Win/Kernel/RuntimeFolder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// Points the registry at a folder of its own for the life of the object.
class FreshRegistry {
public:
    // The former setting is remembered before it is replaced, and the reset comes last so that the
    // next registry call starts from the new folder.
    FreshRegistry()
    {
        if (const char* old = std::getenv("KESTRELON_REGISTRY_DIR"))
            m_previous = old;
        setenv("KESTRELON_REGISTRY_DIR", m_dir.Path().c_str(), 1);
        win::RegistryReset();
    }
    // Clears the hook first so that one set by a test cannot run in the next. m_dir is destroyed
    // after this body, when the registry has already let go of the folder.
    ~FreshRegistry()
    {
        win::SetRegistryCommitHook(nullptr);
        setenv("KESTRELON_REGISTRY_DIR", m_previous.c_str(), 1);
        win::RegistryReset();
    }

    std::string File(const std::string& name) const { return m_dir.File(name); }
    // Returns bare file names without the folder. A match of rfind at position 0 means that the
    // name begins with the prefix.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

private:
    TempDir m_dir;
    std::string m_previous;
};

// What a process that starts again would see: nothing held in memory.
void Restart() { win::RegistryReset(); }

// A failure is recorded but does not stop the test, so the returned handle may be null. The caller
// closes it.
HKEY CreatedKey(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

HKEY OpenedKey(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    return key;
}

// Passes exactly the bytes of data and adds no terminator, so callers write the zero themselves,
// as in "x\0"s, or leave it out to store an unterminated string.
LONG SetValue(HKEY key, const std::string& name, DWORD type, const std::string& data)
{
    return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

struct StoredValue {
    LONG result = ERROR_SUCCESS;
    DWORD type = 0;
    std::string data;
};

// Asks twice: with no buffer to learn the size, then with a buffer of that size. When the first
// call fails, result tells why and data stays empty.
StoredValue ValueOf(HKEY key, const std::string& name)
{
    StoredValue value;
    DWORD size = 0;
    value.result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (value.result != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    value.result = RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                                    reinterpret_cast<BYTE*>(value.data.data()), &size);
    value.data.resize(size);
    return value;
}

std::string DefaultTextOf(HKEY key, const char* subKey)
{
    char text[256] = {};
    LONG size = sizeof text;
    EXPECT_EQ(RegQueryValueA(key, subKey, text, &size), ERROR_SUCCESS) << subKey;
    return text;
}

struct TypedValue {
    const char* name;
    DWORD type;
    std::string data;
};

const std::vector<TypedValue>& EveryKindOfValue()
{
    // The s suffix keeps zeros inside the literals: "a\0b\0"s has four bytes, where a plain
    // literal would end after the a. The entries include strings without a terminator, a malformed
    // list and unknown type numbers, which the file can hold only in its hex form.
    static const std::vector<TypedValue> values = {
        {"Text", REG_SZ, "hello\0"s},
        {"Expand", REG_EXPAND_SZ, "%HOME%\\clips\0"s},
        {"Unterminated", REG_SZ, "abc"},
        {"EmbeddedZero", REG_SZ, "a\0b\0"s},
        {"EmptyText", REG_SZ, "\0"s},
        {"NoBytesText", REG_SZ, ""},
        {"Dword", REG_DWORD, "\x2a\0\0\x80"s},
        {"BigEndian", REG_DWORD_BIG_ENDIAN, "\0\0\0\x2a"s},
        {"Qword", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\xff"s},
        {"Binary", REG_BINARY, "\0\xff\x10"s},
        {"EmptyBinary", REG_BINARY, ""},
        {"List", REG_MULTI_SZ, "one\0two\0\0"s},
        {"ListWithEmptyItem", REG_MULTI_SZ, "a\0\0b\0\0"s},
        {"EmptyList", REG_MULTI_SZ, "\0"s},
        {"MalformedList", REG_MULTI_SZ, "x"},
        {"None", REG_NONE, ""},
        {"OddType", 0x12345678, "\x01\x02"},
        {"LargestType", 0xFFFFFFFF, "z"},
    };
    return values;
}

// Texts that need escaping in the hive file.
const std::vector<std::string>& StrangeTexts()
{
    static const std::vector<std::string> texts = {
        "say \"hi\"",
        "back\\slash\\",
        "line\nbreak\r\n",
        "tab\there",
        "\x01\x1f\x7f controls",
        "\xff\xfe\xc3 not UTF-8",
        "\xed\xa0\x80 encoded surrogate",
        "caf\xc3\xa9",
        "%HOME% [x]] @=;",
        " spaced ",
    };
    return texts;
}

// The key is opened again in lower case, which checks the folded lookup on a tree read from the
// file. Type and bytes must both come back exactly, including the absence of a terminator.
TEST(RegistryValues, EveryTypeRoundTripsThroughARestart)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Software\\Kestrelon\\Types");
    for (const TypedValue& value : EveryKindOfValue())
        ASSERT_EQ(SetValue(key, value.name, value.type, value.data), ERROR_SUCCESS) << value.name;
    RegCloseKey(key);

    Restart();
    key = OpenedKey(HKEY_CURRENT_USER, "software\\kestrelon\\types");
    for (const TypedValue& value : EveryKindOfValue()) {
        StoredValue stored = ValueOf(key, value.name);
        EXPECT_EQ(stored.result, ERROR_SUCCESS) << value.name;
        EXPECT_EQ(stored.type, value.type) << value.name;
        EXPECT_EQ(stored.data, value.data) << value.name;
    }
    RegCloseKey(key);

    std::string file = ReadFile(registry.File("user.reg"));
    EXPECT_EQ(file.rfind("Kestrelon Registry 1\n", 0), 0u);
    EXPECT_NE(file.find("\"Text\"=sz:\"hello\"\n"), std::string::npos) << file;
    // The stored bytes 2a 00 00 80 are little-endian, so the file shows them as the number
    // 8000002a.
    EXPECT_NE(file.find("\"Dword\"=dword:8000002a\n"), std::string::npos) << file;
}

TEST(RegistryValues, StrangeStringsRoundTripAsNamesAndData)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Strange");
    for (const std::string& text : StrangeTexts()) {
        ASSERT_EQ(SetValue(key, text, REG_SZ, text + '\0'), ERROR_SUCCESS);
        // A backslash separates keys in an API path, so texts that hold one serve as value names
        // and data but not as key names.
        if (text.find('\\') == std::string::npos)
            RegCloseKey(CreatedKey(key, text));
    }
    RegCloseKey(key);

    Restart();
    key = OpenedKey(HKEY_CURRENT_USER, "Strange");
    for (const std::string& text : StrangeTexts()) {
        EXPECT_EQ(ValueOf(key, text).data, text + '\0') << text;
        if (text.find('\\') == std::string::npos) {
            HKEY sub = nullptr;
            EXPECT_EQ(RegOpenKeyExA(key, text.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS) << text;
            RegCloseKey(sub);
        }
    }
    RegCloseKey(key);

    // Every line of the file is still one record: nothing broke a line.
    std::string file = ReadFile(registry.File("user.reg"));
    // Starts after the format line. A line break written unescaped would put the rest of its text
    // on a line of its own: "line\nbreak" would leave one starting with b, which the check below
    // refuses.
    size_t start = file.find('\n') + 1;
    for (size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = file.substr(start, end - start);
        EXPECT_TRUE(line.empty() || line[0] == '[' || line[0] == '"' || line[0] == '@') << line;
    }
}

TEST(RegistryNames, CompareIgnoringCaseAndKeepTheirCase)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Software\\MixedCase");
    ASSERT_EQ(SetValue(key, "ValueName", REG_SZ, "first\0"s), ERROR_SUCCESS);
    // Differs from the name above in case alone, so it must replace the first value. The
    // enumeration further down finds one value, with the first spelling and the second data.
    ASSERT_EQ(SetValue(key, "VALUENAME", REG_SZ, "second\0"s), ERROR_SUCCESS);
    RegCloseKey(key);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    Restart();
    key = OpenedKey(HKEY_CURRENT_USER, "software");
    char name[64];
    DWORD nameSize = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "MixedCase");
    RegCloseKey(key);

    key = OpenedKey(HKEY_CURRENT_USER, "SOFTWARE\\MIXEDCASE");
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "ValueName");
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(ValueOf(key, "valuename").data, "second\0"s);
    RegCloseKey(key);
}

// Covers the sizes reported by a query. The six letters and their zero make 7, both when no buffer
// is given and when one of 3 bytes is too small, so a caller can allocate and ask again.
TEST(RegistryQuery, SizeQueriesAndTooSmallBuffers)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Sizes");
    ASSERT_EQ(SetValue(key, "Text", REG_SZ, "abcdef\0"s), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 7u);

    char buffer[16] = {};
    size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    size = 7;
    ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "abcdef");

    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, because the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);

    // A string set without its terminator reports its own size and still
    // reads as text when the buffer has room.
    ASSERT_EQ(SetValue(key, "Bare", REG_SZ, "xyz"), ERROR_SUCCESS);
    // Filled with # so that a zero after xyz can only come from the query. The size still reports
    // 3, which shows that the added terminator is not counted.
    std::memset(buffer, '#', sizeof buffer);
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(buffer, "xyz");

    // Numbers must have their exact width: three bytes for a dword and four for a qword are
    // refused. For value names the limit lies between 16383 characters, which pass, and 16384,
    // which do not.
    EXPECT_EQ(SetValue(key, "ShortDword", REG_DWORD, "abc"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetValue(key, "LongQword", REG_QWORD, "abcd"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetValue(key, std::string(16384, 'v'), REG_SZ, "x\0"s), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetValue(key, std::string(16383, 'v'), REG_SZ, "x\0"s), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Keys come back sorted by folded name, whatever the order of creation. Values keep the order in
// which they were first set, and setting Z replaces z without moving it, which leaves z, a and m.
TEST(RegistryEnum, KeysInNameOrderValuesInOrderOfFirstSet)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Enum");
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"})
        RegCloseKey(CreatedKey(key, name));
    for (const char* name : {"z", "a", "m", "Z"})
        ASSERT_EQ(SetValue(key, name, REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);

    std::vector<std::string> keys;
    char name[64];
    DWORD nameSize = sizeof name;
    // The size is both input and output: it goes in as the buffer's room and comes back as the
    // name's length, so it has to be reset before each call.
    for (DWORD i = 0; RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, nameSize = sizeof name) {
        EXPECT_EQ(nameSize, std::strlen(name));
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 4, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    nameSize = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyA(key, 3, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "gamma");

    std::vector<std::string> values;
    nameSize = sizeof name;
    for (DWORD i = 0; RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, nameSize = sizeof name)
        values.push_back(name);
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));

    // The longest key name is ALPHA2 with 6 characters, counted without a terminator, and the
    // largest data is the 4 bytes of a dword.
    DWORD subKeys = 0, longestKey = 0, valueCount = 0, longestName = 0, largestData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &valueCount,
                               &longestName, &largestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(longestKey, 6u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(longestName, 1u);
    EXPECT_EQ(largestData, 4u);
    RegCloseKey(key);
}

// Making A\B\C, here with a trailing backslash, also makes A and A\B. None of them has a value, so
// after the restart they exist only if empty keys are written to the file as well.
TEST(RegistryCreate, MakesIntermediateKeysAndEmptyKeysSurvive)
{
    FreshRegistry registry;
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\B\\C\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);

    Restart();
    for (const char* path : {"A", "A\\B", "A\\B\\C"})
        RegCloseKey(OpenedKey(HKEY_CURRENT_USER, path));
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\b\\c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // key still held the handle closed above, so a null here shows that a failed open clears the
    // output.
    EXPECT_EQ(key, nullptr);
}

// A leading backslash and an empty name between two backslashes are bad paths. A key name of 255
// characters is accepted and one of 256 refused. Closing a predefined root succeeds, unlike
// closing a null or unknown handle.
TEST(RegistryHandles, BadPathsAndHandlesGiveErrors)
{
    FreshRegistry registry;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\\\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(CreatedKey(HKEY_CURRENT_USER, std::string(255, 'k')));

    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x12345))), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    key = CreatedKey(HKEY_CURRENT_USER, "Handles");
    HKEY again = nullptr;
    // Opening with no sub key gives a second handle to the same key. Data set through one is seen
    // through the other, and closing the first leaves the second usable.
    ASSERT_EQ(RegOpenKeyExA(key, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, key);
    ASSERT_EQ(SetValue(key, "Shared", REG_SZ, "yes\0"s), ERROR_SUCCESS);
    EXPECT_EQ(ValueOf(again, "Shared").data, "yes\0"s);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ValueOf(key, "Shared").result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(ValueOf(again, "Shared").data, "yes\0"s);
    RegCloseKey(again);
}

TEST(RegistryDelete, KeyWithSubKeysIsRefusedAndTreesGoWhole)
{
    FreshRegistry registry;
    RegCloseKey(CreatedKey(HKEY_CURRENT_USER, "Parent\\Child\\Grandchild"));
    // A key with sub keys cannot be deleted by itself; the grandchild has to go first, or
    // RegDeleteTreeA removes the whole branch.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "parent\\child\\grandchild"), ERROR_SUCCESS);

    HKEY child = OpenedKey(HKEY_CURRENT_USER, "Parent\\Child");
    ASSERT_EQ(SetValue(child, "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(child, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Parent"), ERROR_SUCCESS);
    // An open handle outlives its key and answers ERROR_KEY_DELETED from then on, even once a key
    // of the same path exists again. It must still be closed, and that succeeds.
    EXPECT_EQ(ValueOf(child, "v").result, ERROR_KEY_DELETED);
    // A key made again under the same path is a different key.
    HKEY remade = CreatedKey(HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_EQ(ValueOf(child, "v").result, ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent\\Child"), ERROR_SUCCESS);
    RegCloseKey(remade);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(SetValue(child, "v", REG_SZ, "x\0"s), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);

    Restart();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Parent", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Writes through one root and reads through the other, in both directions, the second time after a
// restart. Only machine.reg may appear, since nothing was changed in the user's hive.
TEST(RegistryClassesRoot, IsTheMachineSoftwareClassesKey)
{
    FreshRegistry registry;
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".avi", REG_SZ, "AVIFile", 0), ERROR_SUCCESS);
    EXPECT_EQ(DefaultTextOf(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.avi"), "AVIFile");

    ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}", REG_SZ, "Filter", 0), ERROR_SUCCESS);
    Restart();
    EXPECT_EQ(DefaultTextOf(HKEY_CLASSES_ROOT, "clsid\\{1}"), "Filter");
    EXPECT_TRUE(std::filesystem::exists(registry.File("machine.reg")));
    EXPECT_FALSE(std::filesystem::exists(registry.File("user.reg")));
}

TEST(RegistryDefaultValue, IsTextOfTheSubKey)
{
    FreshRegistry registry;
    // The short form stores text only, so another type is refused.
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Doc", REG_DWORD, "x", 0), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Doc\\Shell", REG_SZ, "open", 0), ERROR_SUCCESS);
    LONG size = 0;
    ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Doc\\Shell", nullptr, &size), ERROR_SUCCESS);
    // Counts the four letters of open and their zero. The same number comes back when the buffer
    // of 2 is too small.
    EXPECT_EQ(size, 5);
    char text[8];
    size = 2;
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Doc\\Shell", text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5);
    // Doc was made on the way to Doc\Shell and has no default value, which reads as empty text and
    // not as an error. A key that does not exist is reported as missing.
    EXPECT_EQ(DefaultTextOf(HKEY_CURRENT_USER, "Doc"), "");
    size = sizeof text;
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Nowhere", text, &size), ERROR_FILE_NOT_FOUND);
}

// Ends the process with the new text written and synced but not yet renamed. The code 7 differs
// from the child's own 1, so the parent can tell that the hook was reached.
void ExitBeforeRename(const char*, const char*) { _exit(7); }

TEST(RegistryPersistence, CrashBetweenWriteAndRenameKeepsTheOldHive)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Crash");
    ASSERT_EQ(SetValue(key, "Value", REG_SZ, "old\0"s), ERROR_SUCCESS);
    size_t reportsBefore = win::RegistryDamageReports().size();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so it applies to the child and leaves the parent's saves alone.
        win::SetRegistryCommitHook(ExitBeforeRename);
        SetValue(key, "Value", REG_SZ, "new\0"s);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7);
    // The child's unfinished file is still there, as _exit skips the clean-up. The next save by
    // the parent removes it, which is checked below.
    EXPECT_EQ(registry.FilesStartingWith("user.reg.tmp-").size(), 1u);

    Restart();
    EXPECT_EQ(ValueOf(key, "Value").data, "old\0"s);
    EXPECT_EQ(win::RegistryDamageReports().size(), reportsBefore);

    ASSERT_EQ(SetValue(key, "Value", REG_SZ, "newer\0"s), ERROR_SUCCESS);
    EXPECT_TRUE(registry.FilesStartingWith("user.reg.tmp-").empty());
    RegCloseKey(key);
}

TEST(RegistryPersistence, DamagedHiveIsSetAsideReportedAndReplaced)
{
    // One sample for each way to fail: a wrong first line, an unknown value type, an empty key
    // name between two backslashes, a value before its section, and an empty file.
    const std::vector<std::string> damaged = {
        "\x7f" "ELF not a registry\0\xff"s,
        "Kestrelon Registry 1\n[Good]\n\"x\"=bogus:1\n",
        "Kestrelon Registry 1\n[Bad\\\\Path]\n",
        "Kestrelon Registry 1\n\"outside\"=dword:1\n",
        "",
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        FreshRegistry registry;
        std::string hive = registry.File("user.reg");
        {
            std::FILE* out = std::fopen(hive.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        size_t reportsBefore = win::RegistryDamageReports().size();

        HKEY key = nullptr;
        // The read alone sets the damaged file aside. In the second sample the section Good is
        // parsed before the bad line, yet it must not be found: a partly read tree is not used.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

        std::vector<std::string> reports = win::RegistryDamageReports();
        ASSERT_EQ(reports.size(), reportsBefore + 1);
        EXPECT_NE(reports.back().find(hive), std::string::npos) << reports.back();
        std::vector<std::string> aside = registry.FilesStartingWith("user.reg.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(registry.File(aside[0])), bytes);

        // Shows that the replacement hive works: a new key survives a restart, and no second
        // report is added.
        RegCloseKey(CreatedKey(HKEY_CURRENT_USER, "Fresh"));
        Restart();
        RegCloseKey(OpenedKey(HKEY_CURRENT_USER, "Fresh"));
        EXPECT_EQ(win::RegistryDamageReports().size(), reportsBefore + 1);
    }
}

// A key name holding an escaped backslash was written back bare, which the
// next process refused: the whole hive was set aside.
TEST(RegistryPersistence, AKeyNameWithAnEscapedBackslashSurvivesAnUnrelatedSave)
{
    FreshRegistry registry;
    const std::string hive = registry.File("user.reg");
    {
        std::FILE* out = std::fopen(hive.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string text = "Kestrelon Registry 1\n[a%5c]\n[Settings]\n\"Keep\"=dword:0000002a\n";
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    const size_t reportsBefore = win::RegistryDamageReports().size();
    HKEY other = CreatedKey(HKEY_CURRENT_USER, "Other");
    ASSERT_EQ(SetValue(other, "x", REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);
    RegCloseKey(other);
    Restart();

    HKEY settings = OpenedKey(HKEY_CURRENT_USER, "Settings");
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(settings, "Keep", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    RegCloseKey(settings);
    char name[16];
    EXPECT_EQ(RegEnumKeyA(HKEY_CURRENT_USER, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "a\\");
    EXPECT_EQ(win::RegistryDamageReports().size(), reportsBefore);
    EXPECT_TRUE(registry.FilesStartingWith("user.reg.damaged-").empty());
}

// Sets `count` values named after `who` in HKCU\Race; true when all took.
bool SetManyValues(const std::string& who, int count)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        DWORD number = static_cast<DWORD>(i);
        // Goes on after a failure and remembers it in ok. Outside a batch every call is a locked
        // load, change and save of its own, which gives other writers a chance to come in between.
        ok &= SetValue(key, who + std::to_string(i), REG_DWORD, std::string(reinterpret_cast<char*>(&number), 4)) ==
              ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

TEST(RegistryThreads, ThreadsWritingTogetherLoseNothing)
{
    FreshRegistry registry;
    constexpr int kCount = 25;
    std::vector<std::thread> threads;
    // Atomic because several threads may clear it at the same time.
    std::atomic<bool> ok{true};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            if (!SetManyValues("thread" + std::to_string(t) + "-", kCount))
                ok = false;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(ok);
    Restart();
    HKEY key = OpenedKey(HKEY_CURRENT_USER, "Race");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Four threads set 25 values each under names of their own, so fewer than 100 would mean that
    // one save overwrote another.
    EXPECT_EQ(values, 4u * kCount);
    RegCloseKey(key);
}

TEST(RegistryPersistence, TwoProcessesWritingTogetherLoseNothing)
{
    FreshRegistry registry;
    constexpr int kCount = 100;
    int go[2];
    // The child waits on this pipe until the parent writes a byte, so both begin at about the same
    // time.
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char start;
        // Without closing its own copy of the writing end the child would wait forever if the
        // parent ended before sending the byte.
        close(go[1]);
        bool ok = read(go[0], &start, 1) == 1 && SetManyValues("child", kCount);
        _exit(ok ? 0 : 1);
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "!", 1), 1);
    close(go[1]);
    EXPECT_TRUE(SetManyValues("parent", kCount));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    HKEY key = OpenedKey(HKEY_CURRENT_USER, "Race");
    // Looks first through the parent's running registry, which has to notice the child's saves,
    // and then counts again from the file after a restart: 100 from each process make 200.
    for (const char* who : {"child", "parent"})
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(ValueOf(key, who + std::to_string(i)).result, ERROR_SUCCESS) << who << i;
    RegCloseKey(key);

    Restart();
    key = OpenedKey(HKEY_CURRENT_USER, "Race");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kCount);
    RegCloseKey(key);
}

std::atomic<int> g_commits{0};

void CountCommit(const char*, const char*) { ++g_commits; }

// The values HKLM\Batch holds, by a read that a new process would make.
DWORD ValuesAfterRestart(const char* path)
{
    Restart();
    HKEY key = nullptr;
    // A key that cannot be opened counts as 0 values.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

// A batch's changes are read at once and saved once, when its last (outer)
// object ends; a change of the other hive meanwhile is saved at once.
TEST(RegistryBatch, ChangesAreReadAtOnceAndSavedOnceAtTheEnd)
{
    FreshRegistry registry;
    win::SetRegistryCommitHook(CountCommit);
    g_commits = 0;
    {
        // HKEY_CLASSES_ROOT lies in the same hive as HKEY_LOCAL_MACHINE, so this batch covers the
        // key below and the inner batch nests in it. The end of the inner one must therefore not
        // save.
        win::RegistryBatch outer(HKEY_CLASSES_ROOT);
        HKEY key = CreatedKey(HKEY_LOCAL_MACHINE, "Batch");
        {
            win::RegistryBatch inner(HKEY_LOCAL_MACHINE);
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ(SetValue(key, "v" + std::to_string(i), REG_SZ, "x\0"s), ERROR_SUCCESS);
        }
        EXPECT_EQ(ValueOf(key, "v49").data, "x\0"s);
        EXPECT_EQ(g_commits, 0);
        EXPECT_FALSE(std::filesystem::exists(registry.File("machine.reg")));
        HKEY user = CreatedKey(HKEY_CURRENT_USER, "Elsewhere");
        // The user's hive is not part of the batch, so creating a key there commits at once and
        // gives the first count. The end of the outer batch gives the second.
        EXPECT_EQ(g_commits, 1);
        RegCloseKey(user);
        RegCloseKey(key);
    }
    EXPECT_EQ(g_commits, 2);
    EXPECT_EQ(ValuesAfterRestart("Batch"), 50u);
}

// A batch that nothing changes saves nothing; one whose change failed
// keeps its other changes.
TEST(RegistryBatch, WithoutChangesNothingIsSaved)
{
    FreshRegistry registry;
    win::SetRegistryCommitHook(CountCommit);
    g_commits = 0;
    {
        win::RegistryBatch batch(HKEY_LOCAL_MACHINE);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        // Committing with nothing changed succeeds without a save, so the count below stays 0.
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(g_commits, 0);
}

// A process that ends inside a batch leaves the hive as it was before the
// batch, and no lock behind.
TEST(RegistryBatch, ACrashInsideABatchLeavesTheHiveAsItWas)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_LOCAL_MACHINE, "Batch");
    ASSERT_EQ(SetValue(key, "kept", REG_SZ, "old\0"s), ERROR_SUCCESS);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win::RegistryBatch batch(HKEY_LOCAL_MACHINE);
        SetValue(key, "kept", REG_SZ, "new\0"s);
        SetValue(key, "lost", REG_SZ, "new\0"s);
        // Skips the batch's destructor, so its two changes are not saved. The lock goes too,
        // because it belongs to a descriptor that closes with the process.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    Restart();
    EXPECT_EQ(ValueOf(key, "kept").data, "old\0"s);
    EXPECT_EQ(ValueOf(key, "lost").result, ERROR_FILE_NOT_FOUND);
    // Succeeds only if the child's lock is gone. The file then holds kept and after, which makes
    // the 2 values counted below.
    ASSERT_EQ(SetValue(key, "after", REG_SZ, "yes\0"s), ERROR_SUCCESS);
    EXPECT_EQ(ValuesAfterRestart("Batch"), 2u);
    RegCloseKey(key);
}

// Another process's change made while a batch holds the hive waits for
// the batch's save and is kept beside the batch's changes.
TEST(RegistryBatch, AnotherProcessWaitsForTheBatchAndLosesNothing)
{
    FreshRegistry registry;
    RegCloseKey(CreatedKey(HKEY_LOCAL_MACHINE, "Batch"));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Forked before the batch begins: a lock taken with flock is shared by inherited descriptors,
    // so a later fork would give the child a hold on it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]);
        char start = 0;
        HKEY own = nullptr;
        const bool ok = read(go[0], &start, 1) == 1 &&
                        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Batch", 0, KEY_ALL_ACCESS, &own) == ERROR_SUCCESS &&
                        SetValue(own, "child", REG_SZ, "c\0"s) == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);
    }
    close(go[0]);
    HKEY key = OpenedKey(HKEY_LOCAL_MACHINE, "Batch");
    // Held in an optional so that the batch can be ended by reset in the middle of the test.
    std::optional<win::RegistryBatch> batch(std::in_place, HKEY_LOCAL_MACHINE);
    // The first change is what takes the hive's lock, so it has to come before the byte that lets
    // the child start.
    ASSERT_EQ(SetValue(key, "parent0", REG_SZ, "p\0"s), ERROR_SUCCESS);
    ASSERT_EQ(write(go[1], "!", 1), 1);
    close(go[1]);
    // The child waits for the hive's lock, which the batch holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    // A result of 0 means that the child is still running, so its change has not gone through.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    ASSERT_EQ(SetValue(key, "parent1", REG_SZ, "p\0"s), ERROR_SUCCESS);
    batch.reset();
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RegCloseKey(key);
    // parent0, parent1 and child. The child loads the hive after the batch has saved it, so its
    // own save keeps both of the parent's values.
    EXPECT_EQ(ValuesAfterRestart("Batch"), 3u);
}

// A change the hive's folder cannot take (a full disk, here a file-size
// limit that holds even for the super-user) is kept to be told once; the
// check of the folder tells it too, without being kept.
TEST(RegistryPersistence, AChangeTheFolderCannotTakeIsToldOnce)
{
    FreshRegistry registry;
    HKEY key = CreatedKey(HKEY_CURRENT_USER, "Software\\Told");
    // With 200 characters in the tree a complete hive is well over the limit of 64 bytes set
    // below, so even a one-letter change cannot be written.
    ASSERT_EQ(SetValue(key, "Before", REG_SZ, std::string(200, 'x')), ERROR_SUCCESS);
    EXPECT_EQ(win::CheckRegistryWritable(), ERROR_SUCCESS);
    EXPECT_EQ(win::TakeRegistryWriteFailure(), ERROR_SUCCESS);
    {
        testing_support::FileSizeLimit full(64);
        ASSERT_TRUE(full.Active());
        EXPECT_NE(win::CheckRegistryWritable(), ERROR_SUCCESS);
        EXPECT_EQ(win::TakeRegistryWriteFailure(), ERROR_SUCCESS) << "the check is not a lost change";
        EXPECT_NE(SetValue(key, "Lost", REG_SZ, "y"), ERROR_SUCCESS);
        EXPECT_NE(SetValue(key, "AlsoLost", REG_SZ, "z"), ERROR_SUCCESS);
    }
    // Two changes were lost, but the first call clears the record and the second finds nothing.
    EXPECT_NE(win::TakeRegistryWriteFailure(), ERROR_SUCCESS);
    EXPECT_EQ(win::TakeRegistryWriteFailure(), ERROR_SUCCESS) << "told once";
    // The failed change must be gone from memory as well; the tree is read again from the file,
    // which does not have it.
    EXPECT_EQ(ValueOf(key, "Lost").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::CheckRegistryWritable(), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Without KESTRELON_REGISTRY_DIR, XDG_CONFIG_HOME and HOME, and without an
// entry of the account in the password database, the settings lie in the
// account's own runtime folder, never in the /tmp that every account shares.
TEST(RegistryFolderChoice, AnAccountWithoutAnyHomeKeepsItsSettingsInItsOwnFolder)
{
    // The optional keeps a variable that was not set apart from one set to empty text, so each can
    // be put back as it was.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"KESTRELON_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    // The empty answer stands for an account without an entry, which leaves the runtime folder as
    // the place to fall back on.
    win::SetAccountHomeLookupForTesting([] { return std::string(); });
    win::RegistryReset();
    const std::string folder = win::RegistryFolder();
    // The lookup, the variables and the registry are restored before the comparison, so its
    // outcome does not affect later tests.
    win::SetAccountHomeLookupForTesting(nullptr);
    for (const auto& [name, value] : saved)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    win::RegistryReset();
    EXPECT_EQ(folder, win::RuntimeFolder() + "/.config/Kestrelon/");
}

} // namespace
