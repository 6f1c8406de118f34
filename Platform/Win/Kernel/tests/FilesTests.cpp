/*
 * Pins down the file layer's behaviour against real files in temporary folders: opening and
 * sharing, seeking, locking, moving and copying, attributes, paths and searches. Most tests run a
 * table of cases or a short sequence of calls, and compare both the result and the last error,
 * which must be read before another call can change it. Small helpers own handles, restore the
 * current folder and collect search results. The order of statements matters in many tests, since
 * handles, locks and file pointers carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/Win/Kernel/Errors.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/ShortPath.h"
#include "Platform/Win/Kernel/Time.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// Handles that share everything don't get in each other's way, so a test using this can look at
// some other rule alone.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes the handle when the test leaves its scope.
class Handle {
public:
    // Takes over the handle. INVALID_HANDLE_VALUE is accepted too, so a failed open can be wrapped
    // first and asked about through valid() afterwards.
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    // Two copies would both close the same handle.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes before the scope ends and then marks the object empty, so the destructor doesn't
    // close a second time. It doesn't check the handle itself: call it once, on a valid one.
    void close()
    {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

// Changes the current directory for the life of the object.
class ScopedCurrentDirectory {
public:
    // The old folder has to be read before the change, because the destructor goes back to it.
    explicit ScopedCurrentDirectory(const std::string& path)
    {
        char old[4096];
        GetCurrentDirectoryA(sizeof old, old);
        m_old = old;
        SetCurrentDirectoryA(path.c_str());
    }
    ~ScopedCurrentDirectory() { SetCurrentDirectoryA(m_old.c_str()); }

private:
    std::string m_old;
};

// With no slash, rfind gives npos, and adding 1 wraps to 0, so the whole text comes back. "/a/b"
// gives "b", and a path ending in a slash gives "".
std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The caller owns the returned handle. Left to its defaults this creates a missing file, so tests
// that need an existing one pass OPEN_EXISTING.
HANDLE OpenedFile(const std::string& path, DWORD access, DWORD share, DWORD creation = OPEN_ALWAYS, DWORD flags = 0)
{
    return CreateFileA(path.c_str(), access, share, nullptr, creation, flags, nullptr);
}

// Reads from the start whatever the current position is, at most 64 bytes, and leaves the file
// pointer behind the bytes it read. A caller that cares about the position must seek again.
std::string ReadAll(HANDLE file)
{
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text(64, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    text.resize(read);
    return text;
}

// Writes at the current file pointer. The assertions need a void function, and a failed one leaves
// only this helper, not the test that called it.
void WriteText(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
}

// Every name a search for `pattern` reports, in order; empty when the
// search failed, with its error in `error`.
std::vector<std::string> FoundNames(const std::string& pattern, DWORD* error = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    // Taken straight after the search call, before another call can replace it.
    if (error)
        *error = GetLastError();
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already delivered the first match, so a name is stored before the search
    // moves on.
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// A folder with files of mixed case and extensions and one sub-folder.
void FillSearchFolder(const TempDir& dir)
{
    dir.Write("Alpha.TXT", "a");
    dir.Write("beta.txt", "bb");
    dir.Write("gamma.doc", "ccc");
    dir.Write("noext", "");
    CreateDirectoryA(dir.File("Sub").c_str(), nullptr);
}

// Two handles can be open together only if each one's share mode allows the access of the other.
// For example, a writer sharing reading and then a reader sharing reading and writing fit
// together, but the same reader sharing only reading is refused, because the first handle is
// already writing.
TEST(Files, ShareModesBetweenHandles)
{
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    };
    constexpr DWORD R = FILE_SHARE_READ, W = FILE_SHARE_WRITE, D = FILE_SHARE_DELETE;
    const Case cases[] = {
        {GENERIC_READ, R, GENERIC_READ, R, true},
        {GENERIC_READ, R, GENERIC_WRITE, R | W, false},      // the first does not share writing
        {GENERIC_READ, R | W, GENERIC_WRITE, R | W, true},
        {GENERIC_WRITE, R | W, GENERIC_READ, R, false},      // the second does not share the first's writing
        {GENERIC_WRITE, R, GENERIC_READ, R | W, true},
        {GENERIC_WRITE, R, GENERIC_WRITE, R | W, false},
        {kReadWrite, 0, GENERIC_READ, R | W | D, false},
        {kReadWrite, R | W, kReadWrite, R | W, true},
        {0, 0, kReadWrite, 0, true},                         // attribute-only handles take no part
        {kReadWrite, 0, 0, 0, true},
        {GENERIC_READ, R, DELETE, R | W | D, false},
        {GENERIC_READ, R | D, DELETE, R | W | D, true},
        {DELETE, R | W | D, GENERIC_READ, R | W, false},
    };
    TempDir dir;
    std::string path = dir.Write("shared", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        Handle first(OpenedFile(path, c.firstAccess, c.firstShare, OPEN_EXISTING));
        ASSERT_TRUE(first.valid());
        // Both handles close at the end of the round, the second first, so the next case starts
        // with the file free.
        Handle second(OpenedFile(path, c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.valid(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
    }
}

TEST(Files, ClosingAHandleReleasesItsShareMode)
{
    TempDir dir;
    std::string path = dir.Write("exclusive", "x");
    Handle first(OpenedFile(path, kReadWrite, 0, OPEN_EXISTING));
    ASSERT_TRUE(first.valid());
    // The temporary Handle closes at the end of the statement, so this attempt leaves nothing open
    // even if it were to succeed.
    EXPECT_FALSE(Handle(OpenedFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING)).valid());
    first.close();
    // Sharing nothing works here only because no other handle with read or write access is left on
    // the file.
    EXPECT_TRUE(Handle(OpenedFile(path, GENERIC_READ, 0, OPEN_EXISTING)).valid());
}

TEST(Files, CreationDispositions)
{
    struct Case {
        DWORD creation;
        bool exists;
        bool opens;
        DWORD error;
        DWORD sizeAfter;
    };
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still report
    // ERROR_ALREADY_EXISTS. That is how a caller learns whether the file was there. The five bytes
    // survive an open but not CREATE_ALWAYS or TRUNCATE_EXISTING.
    const Case cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
        {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.creation << (c.exists ? " on a file" : " on nothing"));
        TempDir dir;
        std::string path = c.exists ? dir.Write("file", "12345") : dir.File("file");
        // No case expects this value, so the ERROR_SUCCESS rows prove that a successful open
        // clears the last error instead of leaving it alone.
        SetLastError(12345);
        Handle file(OpenedFile(path, kReadWrite, 0, c.creation));
        EXPECT_EQ(GetLastError(), c.error);
        ASSERT_EQ(file.valid(), c.opens);
        if (file.valid()) {
            // Checked only when the open worked; in the rows that fail, sizeAfter has no effect.
            EXPECT_EQ(GetFileSize(file.get(), nullptr), c.sizeAfter);
        }
        EXPECT_EQ(win::PathExists(path.c_str()), c.exists || c.opens);
    }
}

TEST(Files, CreateFileErrors)
{
    TempDir dir;
    std::string existing = dir.Write("file", "x");
    struct Case {
        std::string path;
        DWORD access;
        DWORD creation;
        DWORD error;
    };
    // A missing folder, or a file used as one, is a path error, while opening a folder as a file
    // is refused access. Dispositions run from 1 to 5, so 0 and 6 are invalid, and truncating
    // needs write access, which the GENERIC_READ row lacks.
    const Case cases[] = {
        {dir.File("missing/file"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {dir.File("missing/file"), kReadWrite, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {existing + "/below", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {dir.Path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {dir.Path(), kReadWrite, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {existing, GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {existing, GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
        {existing, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " disposition " + std::to_string(c.creation));
        EXPECT_EQ(OpenedFile(c.path, c.access, 0, c.creation), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Kept out of the table because a std::string can't hold a null path. Null is an invalid
    // parameter, while the empty path above is a path that isn't found.
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Files, APipeOpensWithoutWaitingAndShowsAsADevice)
{
    TempDir dir;
    testing_support::Fifo pipe(dir.File("pipe"));
    const std::string file = dir.Write("file", "x");
    // Nobody writes to the pipe: the open does not wait for a writer, and a
    // read finds its end at once.
    const auto started = std::chrono::steady_clock::now();
    // A plain POSIX open of a FIFO for reading blocks until some process opens it for writing, so
    // a blocking open would hang here.
    Handle reading(CreateFileA(pipe.Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reading.valid());
    EXPECT_FALSE(pipe.Released()) << "the open waited for a writer";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(GetFileType(reading.get()), FILE_TYPE_PIPE);
    char byte = 0;
    // Starts at 1 so the check shows that the call itself stores 0 at the end of the pipe.
    DWORD read = 1;
    EXPECT_TRUE(ReadFile(reading.get(), &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 0u);

    struct Case {
        std::string path;
        DWORD attribute;
    } const cases[] = {{pipe.Path(), FILE_ATTRIBUTE_DEVICE}, {"/dev/null", FILE_ATTRIBUTE_DEVICE},
                       {dir.Path(), FILE_ATTRIBUTE_DIRECTORY}, {file, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DWORD attributes = GetFileAttributesA(c.path.c_str());
        // Must come before the mask below: INVALID_FILE_ATTRIBUTES has all bits set and would look
        // like both a device and a folder.
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        // Only the two type bits are compared, so other attributes of these paths don't matter. An
        // ordinary file has neither.
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY), c.attribute);
    }
}

TEST(Files, ReadsStopAtEndOfFile)
{
    TempDir dir;
    Handle file(OpenedFile(dir.File("text"), kReadWrite, 0, CREATE_NEW));
    ASSERT_TRUE(file.valid());
    WriteText(file.get(), "hello world");

    // The text has 11 bytes, so from offset 6 five remain, fewer than the 32 asked for. A short
    // count is success, not an error.
    EXPECT_EQ(SetFilePointer(file.get(), 6, nullptr, FILE_BEGIN), 6u);
    char buffer[32] = {};
    // A value no read here can give, so the count must come from the call.
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, read), "world");
    ASSERT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u) << "reading at the end succeeds with no bytes";

    // Bytes 4 to 6 of "hello world" are "o w". The read leaves the shared file pointer behind
    // them, at 4 + 3 = 7, although the offset came from the structure.
    OVERLAPPED at{};
    at.Offset = 4;
    ASSERT_TRUE(ReadFile(file.get(), buffer, 3, &read, &at));
    EXPECT_EQ(std::string(buffer, read), "o w");
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT), 7u) << "an offset read moves the pointer";
}

TEST(Files, HandlesEnforceTheirAccess)
{
    TempDir dir;
    std::string path = dir.Write("file", "data");
    char buffer[8];
    DWORD count = 0;

    // Both handles share everything, so the opens succeed and the refusals below come from the
    // access each handle was opened with.
    Handle writeOnly(OpenedFile(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(ReadFile(writeOnly.get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    Handle readOnly(OpenedFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(WriteFile(readOnly.get(), "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(readOnly.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Neither the refused write nor the refused truncation touched the contents.
    EXPECT_EQ(testing_support::ReadFile(path), "data");
}

TEST(Files, InvalidHandlesAreRejected)
{
    TempDir dir;
    HANDLE closed = OpenedFile(dir.File("file"), kReadWrite, 0);
    ASSERT_TRUE(CloseHandle(closed));
    WIN32_FIND_DATAA data{};
    Handle search(FindFirstFileA(dir.File("*").c_str(), &data));
    ASSERT_TRUE(search.valid());

    char buffer[4];
    DWORD count = 0;
    // A closed handle, the invalid value, null and a live handle of another kind must all be
    // turned away alike: being open isn't enough, it has to be a file.
    for (HANDLE handle : {closed, INVALID_HANDLE_VALUE, HANDLE(nullptr), search.get()}) {
        // Cleared each round so the error seen below belongs to this handle and not to the one
        // before.
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(handle, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileType(handle), FILE_TYPE_UNKNOWN);
    }
}

TEST(Files, SeeksPastFourGigabytesWithTheHighPart)
{
    TempDir dir;
    Handle file(OpenedFile(dir.File("sparse"), kReadWrite, 0, CREATE_NEW));
    ASSERT_TRUE(file.valid());
    // The high part counts units of 4 GiB, so together with the low part the target is
    // 0x140000000.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file.get(), 0x40000000, &high, FILE_BEGIN), 0x40000000u);
    EXPECT_EQ(high, 1);
    // One byte at that position makes the size 0x140000001. The range before it is never written.
    WriteText(file.get(), "z");

    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(file.get(), &sizeHigh), 0x40000001u);
    EXPECT_EQ(sizeHigh, 1u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
    EXPECT_EQ(size.QuadPart, 0x140000001ll);

    // High -1 and low -2 together are the 64-bit distance -2. From the end at 0x140000001 that
    // leads to 0x13FFFFFFF, which comes back as high 1 and low 0x3FFFFFFF.
    high = -1;
    EXPECT_EQ(SetFilePointer(file.get(), -2, &high, FILE_END), 0x3FFFFFFFu);
    EXPECT_EQ(high, 1);
    LARGE_INTEGER move{};
    LARGE_INTEGER position{};
    // One step forward lands on 0x140000000, where the z was written.
    move.QuadPart = 1;
    ASSERT_TRUE(SetFilePointerEx(file.get(), move, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, 0x140000000ll);
    char byte = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file.get(), &byte, 1, &read, nullptr));
    EXPECT_EQ(byte, 'z');
}

TEST(Files, SeekErrors)
{
    TempDir dir;
    Handle file(OpenedFile(dir.File("file"), kReadWrite, 0, CREATE_NEW));
    WriteText(file.get(), "0123456789");

    // The file has ten bytes, so 11 back from its end would be position -1. The pointer stays at
    // 10, where the write left it.
    EXPECT_EQ(SetFilePointer(file.get(), -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, FILE_CURRENT), 10u) << "a failed seek leaves the pointer";

    // The move methods are 0, 1 and 2, so 3 names none.
    EXPECT_EQ(SetFilePointer(file.get(), 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A position whose low part is all ones is told apart by the last error.
    LONG high = 0;
    // With a high part given, the low part is read as unsigned: -1 with high 0 is the valid
    // position 0xFFFFFFFF. It equals the failure value, so only ERROR_SUCCESS shows that the seek
    // worked.
    EXPECT_EQ(SetFilePointer(file.get(), -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(high, 0);

    // The next position is 0x100000000, which doesn't fit the 32-bit result when there is no high
    // part to carry the rest.
    EXPECT_EQ(SetFilePointer(file.get(), 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "past 4 GiB needs the high part";
    high = 0;
    EXPECT_EQ(SetFilePointer(file.get(), 0, &high, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "and the refused seek did not move";
}

TEST(Files, SetEndOfFileTruncatesAndExtends)
{
    TempDir dir;
    Handle file(OpenedFile(dir.File("file"), kReadWrite, 0, CREATE_NEW));
    WriteText(file.get(), "0123456789");
    // SetEndOfFile cuts or extends at the file pointer, and ReadAll moves that pointer, so each
    // call needs its own seek first.
    SetFilePointer(file.get(), 4, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file.get()));
    EXPECT_EQ(ReadAll(file.get()), "0123");
    SetFilePointer(file.get(), 6, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(file.get()));
    // The length is given because a literal would otherwise end at its first zero byte. The two
    // bytes added by extending read as zero.
    EXPECT_EQ(ReadAll(file.get()), std::string("0123\0\0", 6));
    EXPECT_TRUE(FlushFileBuffers(file.get()));
    EXPECT_EQ(GetFileType(file.get()), FILE_TYPE_DISK);
}

TEST(Files, FileTimesRoundTrip)
{
    TempDir dir;
    Handle file(OpenedFile(dir.File("file"), kReadWrite, 0, CREATE_NEW));
    // FILETIME counts steps of 100 ns. This fraction is a whole number of them, so nothing is lost
    // to rounding and exact equality can be expected.
    FILETIME written = win::FileTimeFromUnix(1000000000, 123456700);
    FILETIME accessed = win::FileTimeFromUnix(1100000000);
    // A null time is left as it is; here that is the creation time.
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, &accessed, &written));
    FILETIME access{}, write{};
    ASSERT_TRUE(GetFileTime(file.get(), nullptr, &access, &write));
    EXPECT_EQ(CompareFileTime(&write, &written), 0);
    EXPECT_EQ(CompareFileTime(&access, &accessed), 0);

    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, nullptr)) << "null times change nothing";
    WIN32_FILE_ATTRIBUTE_DATA info{};
    // Reads the time by path while the handle above is still open and shares nothing, and so also
    // sees that the call with null times kept the earlier value.
    ASSERT_TRUE(GetFileAttributesExA(dir.File("file").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &written), 0);
}

TEST(Files, LocksExcludeOtherHandles)
{
    TempDir dir;
    std::string path = dir.Write("file", "0123456789");
    Handle owner(OpenedFile(path, kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    Handle other(OpenedFile(path, kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    // The arguments are offset low and high, then length low and high: 2 and 4 lock bytes 2 to 5.
    ASSERT_TRUE(LockFile(owner.get(), 2, 0, 4, 0));

    // Asks for bytes 5 to 14, which meet the lock at byte 5. That the range runs past the ten-byte
    // file isn't what refuses it.
    EXPECT_FALSE(LockFile(other.get(), 5, 0, 10, 0));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(LockFile(owner.get(), 0, 0, 3, 0)) << "locks never overlap, even for their owner";
    char buffer[4];
    DWORD count = 0;
    // A read from position 0 covers bytes 0 to 3 and so runs into the lock at 2. The owner's same
    // read passes below, since its own lock doesn't stop it.
    EXPECT_FALSE(ReadFile(other.get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_TRUE(ReadFile(owner.get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_TRUE(LockFile(other.get(), 6, 0, 4, 0)) << "adjacent ranges do not overlap";

    EXPECT_FALSE(UnlockFile(owner.get(), 2, 0, 3, 0)) << "unlocking needs the exact range";
    EXPECT_FALSE(UnlockFile(other.get(), 2, 0, 4, 0)) << "only the owner unlocks";
    EXPECT_TRUE(UnlockFile(owner.get(), 2, 0, 4, 0));
    // With the lock on bytes 2 to 5 gone, the read that was refused before goes through.
    EXPECT_TRUE(ReadFile(other.get(), buffer, sizeof buffer, &count, nullptr));

    ASSERT_TRUE(LockFile(owner.get(), 0, 0, 1, 0));
    // The lock on byte 0 is still held at this point, so the next call can succeed only if closing
    // drops it.
    owner.close();
    EXPECT_TRUE(LockFile(other.get(), 0, 0, 1, 0)) << "closing a handle releases its locks";
}

TEST(Files, DeleteOnCloseRemovesTheFile)
{
    TempDir dir;
    std::string path = dir.File("scratch");
    // The file lives as long as this handle. Opening it with this flag counts as delete access for
    // sharing, so later opens must share deletion even though kReadWrite doesn't ask for it.
    Handle file(OpenedFile(path, kReadWrite, FILE_SHARE_READ, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE));
    ASSERT_TRUE(file.valid());
    WriteText(file.get(), "temporary");
    EXPECT_FALSE(Handle(OpenedFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)).valid())
        << "others must share deletion";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    file.close();
    EXPECT_FALSE(win::PathExists(path.c_str()));
}

TEST(Files, DeleteAndMoveOfAnOpenFileNeedShareDelete)
{
    TempDir dir;
    std::string path = dir.Write("open", "x");
    std::string moved = dir.File("moved");
    {
        // Shares reading and writing but not deletion. Moving counts as deleting the old name, so
        // both calls are refused, and the block then closes the handle before the next part.
        Handle file(OpenedFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileA(path.c_str(), moved.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(win::PathExists(path.c_str()));
    }
    {
        Handle file(OpenedFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
        // The handle follows the file, not its name: it stays usable through the move and then the
        // deletion.
        ASSERT_TRUE(MoveFileA(path.c_str(), moved.c_str()));
        EXPECT_TRUE(DeleteFileA(moved.c_str()));
        EXPECT_EQ(ReadAll(file.get()), "x") << "the open handle still reads the file";
    }
    // The name is gone already. The cases after it tell a missing file from a missing folder, and
    // both from a path that is a folder.
    EXPECT_FALSE(DeleteFileA(moved.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(dir.File("missing/file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(dir.Path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Files, MoveFileRefusesAnExistingTarget)
{
    TempDir dir;
    std::string from = dir.Write("from", "new");
    std::string to = dir.Write("to", "old");
    EXPECT_FALSE(MoveFileA(from.c_str(), to.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Flags of 0 make this the same as MoveFileA; replacing has to be asked for.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(testing_support::ReadFile(to), "old");

    ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(testing_support::ReadFile(to), "new");
    EXPECT_FALSE(win::PathExists(from.c_str()));

    // The move above used up the source, so this fails for want of it. The next call has a source
    // again but no folder to put it in.
    EXPECT_FALSE(MoveFileA(from.c_str(), dir.File("other").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileA(to.c_str(), dir.File("missing/other").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Files, CopyFileFailIfExistsKeepsTheTarget)
{
    TempDir dir;
    std::string from = dir.Write("from", "new");
    std::string to = dir.Write("to", "old");
    // TRUE asks to fail on an existing target. The error is ERROR_FILE_EXISTS here, where a
    // refused move gives ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(testing_support::ReadFile(to), "old");
}

TEST(Files, CopyFileReplacesAndKeepsModeAndTime)
{
    TempDir dir;
    std::string from = dir.Write("from", "new contents");
    std::string to = dir.Write("to", "old");
    ASSERT_EQ(chmod(from.c_str(), 0640), 0);
    Handle source(OpenedFile(from, kReadWrite, FILE_SHARE_READ, OPEN_EXISTING));
    FILETIME written = win::FileTimeFromUnix(1234567890);
    ASSERT_TRUE(SetFileTime(source.get(), nullptr, nullptr, &written));
    // Closed before the copy, so its write access can't conflict with the copy's own opening of
    // the source.
    source.close();

    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(testing_support::ReadFile(to), "new contents");
    struct stat st {};
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(FoundNames(dir.File("*.*")), (std::vector<std::string>{".", "..", "from", "to"}))
        << "no temporary file is left behind";
}

TEST(Files, CopyFileErrors)
{
    TempDir dir;
    std::string from = dir.Write("from", "x");
    struct Case {
        std::string from, to;
        DWORD error;
    };
    // Each row fails at a different point: the source, its folder, the target's folder, a folder
    // given as source, and a file copied onto itself, which counts as a sharing conflict.
    const Case cases[] = {
        {dir.File("missing"), dir.File("to"), ERROR_FILE_NOT_FOUND},
        {dir.File("nofolder/missing"), dir.File("to"), ERROR_PATH_NOT_FOUND},
        {from, dir.File("nofolder/to"), ERROR_PATH_NOT_FOUND},
        {dir.Path(), dir.File("to"), ERROR_ACCESS_DENIED},
        {from, from, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_FALSE(CopyFileA(c.from.c_str(), c.to.c_str(), FALSE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A handle that shares nothing also keeps the copy from reading its source.
    Handle exclusive(OpenedFile(from, GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_FALSE(CopyFileA(from.c_str(), dir.File("to").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // None of the failed copies above left a target or any other file behind.
    EXPECT_EQ(FoundNames(dir.File("*")), (std::vector<std::string>{".", "..", "from"}));
}

TEST(Files, DirectoriesCreateAndRemove)
{
    TempDir dir;
    std::string folder = dir.File("folder");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(dir.File("missing/folder").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A folder with something in it can't be removed, and a file isn't a folder to remove. Each
    // has its own error, and the file must be deleted before the removal can succeed.
    dir.Write("folder/file", "x");
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryA((folder + "/file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    ASSERT_TRUE(DeleteFileA((folder + "/file").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Files, Attributes)
{
    TempDir dir;
    dir.Write("plain", "x");
    dir.Write(".hidden", "x");
    dir.Write("locked", "x");
    ASSERT_TRUE(SetFileAttributesA(dir.File("locked").c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string path;
        DWORD attributes;
        DWORD error;
    };
    // The values are compared whole, so a plain file must show NORMAL and nothing else. A leading
    // dot makes a name hidden, but not the name "." itself. An error of 0 means the last error
    // isn't checked.
    const Case cases[] = {
        {dir.File("plain"), FILE_ATTRIBUTE_NORMAL, 0},
        {dir.File(".hidden"), FILE_ATTRIBUTE_HIDDEN, 0},
        {dir.File("locked"), FILE_ATTRIBUTE_READONLY, 0},
        {dir.Path(), FILE_ATTRIBUTE_DIRECTORY, 0},
        {dir.File("."), FILE_ATTRIBUTE_DIRECTORY, 0},
        {dir.File("missing"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {dir.File("missing/file"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(Files, ReadOnlyFilesRefuseWritingAndDeleting)
{
    TempDir dir;
    std::string path = dir.Write("locked", "keep");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Handle(OpenedFile(path, GENERIC_WRITE, 0, OPEN_EXISTING)).valid());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // On POSIX the right to delete belongs to the folder, so a read-only file could still be
    // unlinked. The refusal has to come from the file layer's own check of the attribute.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Handle(OpenedFile(path, GENERIC_READ, 0, OPEN_EXISTING)).valid());

    // Going back to NORMAL clears the read-only state, which the deletion below depends on.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST(Files, TempPath)
{
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text that getenv returned.
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/scratch", 1);
    char buffer[MAX_PATH];
    // The result counts the slash that is added but not the terminator: "/var/scratch/" is 13
    // characters. A buffer of 13 therefore falls one short, and the answer becomes 14.
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 13u);
    EXPECT_STREQ(buffer, "/var/scratch/");
    EXPECT_EQ(GetTempPathA(13, buffer), 14u) << "too small: the size needed with the terminator";
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
    // Puts the variable back for later tests. If it wasn't set before, the unsetenv above has
    // already restored that state.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(Files, TempFileNames)
{
    TempDir dir;
    char first[MAX_PATH];
    char second[MAX_PATH];
    // A number of 0 asks for a free name and creates the file, so the second call finds the first
    // name taken and must choose another.
    UINT a = GetTempFileNameA(dir.Path().c_str(), "prefix", 0, first);
    UINT b = GetTempFileNameA(dir.Path().c_str(), "prefix", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(std::string(first), std::string(second));
    std::string name = first;
    ASSERT_EQ(name.substr(0, dir.Path().size() + 1), dir.Path() + "/");
    // Only the first three letters of the prefix are used, followed by up to four hexadecimal
    // digits.
    EXPECT_TRUE(std::regex_match(LastName(name), std::regex("pre[0-9A-F]{1,4}\\.tmp"))) << name;
    EXPECT_TRUE(win::PathExists(first));
    EXPECT_TRUE(win::PathExists(second));

    char formed[MAX_PATH];
    // The folder already ends in a slash, and no second one is added. The number comes back as the
    // result and as the digits 1A2B in the name.
    EXPECT_EQ(GetTempFileNameA((dir.Path() + "/").c_str(), "ab", 0x1A2B, formed), 0x1A2Bu);
    EXPECT_EQ(std::string(formed), dir.File("ab1A2B.tmp"));
    EXPECT_FALSE(win::PathExists(formed)) << "a given number only forms the name";

    EXPECT_EQ(GetTempFileNameA(dir.File("missing").c_str(), "x", 0, formed), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Files, CurrentDirectoryAndFullPathNames)
{
    TempDir dir;
    // Declared after dir and so destroyed before it: the process leaves the folder before
    // TempDir's destructor runs.
    ScopedCurrentDirectory inside(dir.Path());
    char current[MAX_PATH];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof current, current), dir.Path().size());
    EXPECT_EQ(std::string(current), dir.Path());
    // When the buffer is too small the result includes the terminator, so it is one more than the
    // length returned on success.
    EXPECT_EQ(GetCurrentDirectoryA(3, current), dir.Path().size() + 1);
    EXPECT_FALSE(SetCurrentDirectoryA(dir.File("missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    struct Case {
        std::string name, full, filePart;
    };
    // Names are resolved as text: "media" doesn't exist, yet "./media/../clip.avi" works. A
    // closing slash is kept and leaves no file part, doubled slashes collapse, and ".." at the
    // root stays at the root.
    const Case cases[] = {
        {"clip.avi", dir.File("clip.avi"), "clip.avi"},
        {"./media/../clip.avi", dir.File("clip.avi"), "clip.avi"},
        {"media/", dir.File("media/"), ""},
        {".", dir.Path(), LastName(dir.Path())},
        {"/a//b/./c/../d", "/a/b/d", "d"},
        {"/../..", "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[MAX_PATH];
        LPSTR filePart = nullptr;
        ASSERT_EQ(GetFullPathNameA(c.name.c_str(), sizeof buffer, buffer, &filePart), c.full.size());
        EXPECT_EQ(std::string(buffer), c.full);
        // A path with no file part may give a null pointer or an empty text; both count as empty
        // here.
        EXPECT_EQ(filePart ? std::string(filePart) : std::string(), c.filePart);
    }
    char tiny[4];
    EXPECT_EQ(GetFullPathNameA("clip.avi", sizeof tiny, tiny, nullptr), dir.File("clip.avi").size() + 1);
}

TEST(Files, DiskFreeSpace)
{
    TempDir dir;
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir.Path().c_str(), &available, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    // Free space can include blocks reserved for privileged users, so what is available to the
    // caller may be less.
    EXPECT_LE(available.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);

    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA(dir.Path().c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                  &totalClusters));
    // Widened before multiplying, so the product is formed in 64 bits.
    ULONGLONG cluster = ULONGLONG(sectorsPerCluster) * bytesPerSector;
    ASSERT_GT(cluster, 0u);
    // The cluster counts are DWORDs, so on a large volume the expected value stops at the largest
    // one. The tolerance below is 64 MiB in clusters: with clusters of 4096 bytes, 16384 of them.
    ULONGLONG expectedClusters = std::min<ULONGLONG>(available.QuadPart / cluster, 0xFFFFFFFFu);
    // Other processes write while the test runs; allow them a little.
    EXPECT_NEAR(double(freeClusters), double(expectedClusters), double((64ull << 20) / cluster));
    EXPECT_LE(freeClusters, totalClusters);

    // Unlike the file calls, this one names a folder, so a missing last part is already a path
    // error.
    EXPECT_FALSE(GetDiskFreeSpaceExA(dir.File("missing").c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Files, ErrorFromErrno)
{
    // Several errno values share one code, such as EACCES, EPERM, EROFS and EISDIR. ECHILD stands
    // for values with no entry of their own and gets ERROR_GEN_FAILURE when the caller names no
    // fallback.
    const std::pair<int, DWORD> cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},   {ENOTDIR, ERROR_PATH_NOT_FOUND},     {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},     {EROFS, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_FILE_EXISTS},      {ENOSPC, ERROR_DISK_FULL},           {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {EBADF, ERROR_INVALID_HANDLE},       {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EIO, ERROR_GEN_FAILURE},           {ECHILD, ERROR_GEN_FAILURE},
        {EDQUOT, ERROR_DISK_FULL},        {EFBIG, ERROR_FILE_TOO_LARGE},
    };
    for (const auto& [error, code] : cases)
        EXPECT_EQ(win::ErrorFromErrno(error), code) << std::strerror(error);
}

TEST(Files, ErrorFromErrnoGivesTheCallersCodeForAnErrnoWithoutARow)
{
    // The second argument replaces the general failure code only where no entry matches; EACCES
    // keeps its own meaning below.
    EXPECT_EQ(win::ErrorFromErrno(ECHILD, ERROR_CANTWRITE), ERROR_CANTWRITE);
    EXPECT_EQ(win::ErrorFromErrno(EACCES, ERROR_CANTWRITE), ERROR_ACCESS_DENIED) << "a row wins";
}

TEST(FindFile, WildcardPatterns)
{
    TempDir dir;
    FillSearchFolder(dir);
    using Names = std::vector<std::string>;
    // The order is part of the result: the dot entries come first, then the names without regard
    // to case, so "Sub" ends the list although S comes before a in byte order.
    const Names everything = {".", "..", "Alpha.TXT", "beta.txt", "gamma.doc", "noext", "Sub"};
    const std::pair<std::string, Names> cases[] = {
        {"*.txt", {"Alpha.TXT", "beta.txt"}},
        {"*.TXT", {"Alpha.TXT", "beta.txt"}},
        {"*.*", everything},
        {"*", everything},
        {"?eta.txt", {"beta.txt"}},
        {"?????.???", {"Alpha.TXT", "gamma.doc"}},
        {"B*", {"beta.txt"}},
        {"*a*.*o*", {"gamma.doc"}},
        {"noext.*", {"noext"}},
        {"noext", {"noext"}},
        {"sub", {}},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(FoundNames(dir.File(pattern)), expected);
    }
    ScopedCurrentDirectory inside(dir.Path());
    EXPECT_EQ(FoundNames("*.doc"), Names{"gamma.doc"}) << "a bare pattern searches the current folder";
}

TEST(FindFile, FailedSearches)
{
    TempDir dir;
    FillSearchFolder(dir);
    // A search in an existing folder that matches nothing is a missing file. If the folder is
    // missing or is really a file, it is a missing path. A closing slash leaves no name to look
    // for and counts as a missing file.
    const std::pair<std::string, DWORD> cases[] = {
        {dir.File("*.xyz"), ERROR_FILE_NOT_FOUND},
        {dir.File("missing"), ERROR_FILE_NOT_FOUND},
        {dir.File("missing/*.*"), ERROR_PATH_NOT_FOUND},
        {dir.File("missing/file"), ERROR_PATH_NOT_FOUND},
        {dir.File("noext/*"), ERROR_PATH_NOT_FOUND},
        {dir.Path() + "/", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& [pattern, error] : cases) {
        SCOPED_TRACE(pattern);
        WIN32_FIND_DATAA data{};
        EXPECT_EQ(FindFirstFileA(pattern.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), error);
    }
}

TEST(FindFile, EndOfSearchAndClose)
{
    TempDir dir;
    dir.Write("only", "x");
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(dir.File("on*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "only");
    // The only match came from FindFirstFileA, so the first step is already the end. Asking again
    // gives the same answer, and the handle stays open until FindClose.
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // Once closed, the handle is refused by both calls as invalid, which is a different error from
    // a finished search.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    Handle file(OpenedFile(dir.File("only"), GENERIC_READ, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(FindClose(file.get())) << "a file handle is no search";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FindFile, FillsEveryField)
{
    TempDir dir;
    CreateDirectoryA(dir.File("folder").c_str(), nullptr);
    dir.Write(".dotfile", "");
    dir.Write("locked", "");
    SetFileAttributesA(dir.File("locked").c_str(), FILE_ATTRIBUTE_READONLY);
    {
        Handle big(OpenedFile(dir.File("big.bin"), kReadWrite, 0, CREATE_NEW));
        // High 1 and low 5 set a size of 4 GiB and 5 bytes without writing any data, so both
        // halves of the size field are put to use.
        LONG high = 1;
        SetFilePointer(big.get(), 5, &high, FILE_BEGIN);
        ASSERT_TRUE(SetEndOfFile(big.get()));
        FILETIME written = win::FileTimeFromUnix(1500000000, 250000000);
        ASSERT_TRUE(SetFileTime(big.get(), nullptr, nullptr, &written));
    }

    std::vector<WIN32_FIND_DATAA> found;
    WIN32_FIND_DATAA data;
    // Fills the record with a known pattern, so a field the search leaves untouched shows up in
    // the checks below.
    std::memset(&data, 0xCC, sizeof data);
    HANDLE find = FindFirstFileA(dir.File("*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do
        found.push_back(data);
    while (FindNextFileA(find, &data));
    FindClose(find);
    // The two dot entries, ".dotfile", "big.bin", "folder" and "locked". The fixed indexes below
    // rely on this sorted order.
    ASSERT_EQ(found.size(), 6u);

    const WIN32_FIND_DATAA& dot = found[0];
    EXPECT_STREQ(dot.cFileName, ".");
    EXPECT_EQ(dot.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_STREQ(found[2].cFileName, ".dotfile");
    EXPECT_EQ(found[2].dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_STREQ(found[4].cFileName, "folder");
    EXPECT_EQ(found[4].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_STREQ(found[5].cFileName, "locked");
    EXPECT_EQ(found[5].dwFileAttributes, FILE_ATTRIBUTE_READONLY);

    const WIN32_FIND_DATAA& big = found[3];
    EXPECT_STREQ(big.cFileName, "big.bin");
    EXPECT_EQ(big.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(big.nFileSizeHigh, 1u);
    EXPECT_EQ(big.nFileSizeLow, 5u);
    FILETIME written = win::FileTimeFromUnix(1500000000, 250000000);
    EXPECT_EQ(CompareFileTime(&big.ftLastWriteTime, &written), 0);
    // The test can't know these two times in advance, so it only checks that the pattern was
    // overwritten.
    EXPECT_NE(big.ftLastAccessTime.dwHighDateTime, 0xCCCCCCCCu);
    EXPECT_NE(big.ftCreationTime.dwHighDateTime, 0xCCCCCCCCu);
    EXPECT_EQ(big.dwReserved0, 0u);
    EXPECT_EQ(big.dwReserved1, 0u);
    EXPECT_STREQ(big.cAlternateFileName, "");
}

} // namespace

// The path itself serves as the short form: this name is too long for the 8.3 scheme and contains
// spaces, yet comes back unchanged. The length excludes the terminator on success and includes it
// when the buffer is too small, and a missing file gives 0.
TEST(Files, AShortPathNameIsThePathOfAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.Write("a long file name.wav", "x");
    char buffer[MAX_PATH];
    EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, sizeof buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
    EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, 4), path.size() + 1) << "the size needed";
    EXPECT_EQ(GetShortPathNameA(dir.File("missing.wav").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
