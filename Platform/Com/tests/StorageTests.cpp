/*
 * Checks compound files by writing them through IStorage and IStream, closing the tree and opening
 * the file again, so that the bytes compared have been through the disk. Small helpers create,
 * open, fill and list storages, and WriteNestedFile builds the sample tree that several tests
 * start from. Changes reach the file on Commit or when the last reference to the tree goes, which
 * is why writing often sits in a block of its own. The later tests damage raw bytes to see the
 * file refused, and have a Python reader check the format independently.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Com/Com.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

std::u16string Wide(const std::string& text) { return com::Utf8ToWide(text); }

// With STGM_CREATE an existing element or file of that name is replaced; kWrite lacks the flag, so
// creating with it over an existing name fails with STG_E_FILEALREADYEXISTS.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_DENY_WRITE;
// Elements inside a tree are opened with exclusive sharing even for reading. kRead, which lets
// other readers in, is for opening whole files.
constexpr DWORD kReadElement = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Gives bytes that depend on their position, so a lost or swapped sector shows up. The i / 251
// term breaks the repetition that i * 7 alone would have every 256 bytes: byte 0 is seed, byte 256
// is seed + 1792 + 1, which as a char is seed + 1. Different seeds keep equally long streams in
// different storages apart.
std::string Pattern(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// Uses EXPECT because ASSERT returns without a value, which does not compile in a function that
// returns one. After a failure the test goes on with whatever pointer it got.
com::ComPtr<IStorage> Create(const std::string& path)
{
    com::ComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), kCreate, 0, storage.Receive()), S_OK);
    return storage;
}

HRESULT Open(const std::string& path, DWORD mode, com::ComPtr<IStorage>& storage)
{
    return StgOpenStorage(Wide(path).c_str(), nullptr, mode, nullptr, 0, storage.Receive());
}

// A failed ASSERT leaves only this helper, not the calling test. The stream is released on return,
// so the caller can open the same name again at once; an element still open would be refused.
void WriteStream(IStorage* storage, const std::u16string& name, const std::string& bytes)
{
    com::ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name.c_str(), kCreate, 0, 0, stream.Receive()), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
}

com::ComPtr<IStorage> SubStorage(IStorage* storage, const std::u16string& name)
{
    com::ComPtr<IStorage> sub;
    // Opening has to be tried first, because kCreate would replace an existing storage and lose
    // its elements. That lets a test call this twice for the same name, as long as the first
    // pointer has been released.
    if (FAILED(storage->OpenStorage(name.c_str(), nullptr, kWrite, nullptr, 0, sub.Receive()))) {
        EXPECT_EQ(storage->CreateStorage(name.c_str(), kCreate, 0, 0, sub.Receive()), S_OK);
    }
    return sub;
}

// The whole of a stream, or "<missing>".
std::string ReadStream(IStorage* storage, const std::u16string& name)
{
    com::ComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name.c_str(), nullptr, kReadElement, 0, stream.Receive())))
        return "<missing>";
    std::string bytes;
    char buffer[8192];
    ULONG read = 0;
    // A read of 0 bytes marks the end. A failing read ends the loop as well and returns the bytes
    // so far, which the caller's comparison then reports as a difference. Big, with 70000 bytes,
    // needs at least nine rounds of 8192.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

// The names and kinds of a storage's elements, sorted: "name/" for a storage.
std::set<std::string> Elements(IStorage* storage)
{
    std::set<std::string> names;
    com::ComPtr<IEnumSTATSTG> elements;
    EXPECT_EQ(storage->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    STATSTG stat;
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK) {
        // The caller owns each pwcsName and frees it once it is converted. Collecting into a set
        // makes the result independent of the order in which the storage lists its elements.
        names.insert(com::WideToUtf8(stat.pwcsName) + (stat.type == STGTY_STORAGE ? "/" : ""));
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

// Empty has no sectors at all, Small fits the mini stream, and Middle and Big use whole sectors.
// Big takes 137 sectors of 512 bytes, more than the 128 entries that one sector of the allocation
// table can hold, so its chain needs a second table sector.
const std::vector<std::pair<std::string, size_t>> kStreamSizes = {
    {"Empty", 0}, {"Small", 100}, {"Middle", 5000}, {"Big", 70000}};

// A file of nested storages holding streams of every size on both sides of
// the 4096-byte line between the mini stream and whole sectors.
void WriteNestedFile(const std::string& path)
{
    auto root = Create(path);
    for (const auto& [name, size] : kStreamSizes)
        WriteStream(root.Get(), Wide(name), Pattern(size, 'r'));
    auto outer = SubStorage(root.Get(), u"Outer");
    auto inner = SubStorage(outer.Get(), u"Inner");
    for (const auto& [name, size] : kStreamSizes)
        WriteStream(inner.Get(), Wide(name), Pattern(size, 'i'));
    // The returned pointer is dropped at once, which leaves a storage with no elements in the
    // file.
    SubStorage(outer.Get(), u"Empty storage");
}

TEST(Storage, NestedStoragesAndStreamsReadBackAfterClosing)
{
    TempDir folder;
    const std::string path = folder.File("nested.tpl");
    WriteNestedFile(path);

    com::ComPtr<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    com::ComPtr<IStorage> outer;
    ASSERT_EQ(root->OpenStorage(u"Outer", nullptr, kReadElement, nullptr, 0, outer.Receive()), S_OK);
    com::ComPtr<IStorage> inner;
    ASSERT_EQ(outer->OpenStorage(u"Inner", nullptr, kReadElement, nullptr, 0, inner.Receive()), S_OK);
    // Both levels hold the same names and sizes, and only the seeds 'r' and 'i' differ, so a
    // stream taken from the wrong storage fails here.
    for (const auto& [name, size] : kStreamSizes) {
        EXPECT_EQ(ReadStream(root.Get(), Wide(name)), Pattern(size, 'r')) << name;
        EXPECT_EQ(ReadStream(inner.Get(), Wide(name)), Pattern(size, 'i')) << name;
    }
    EXPECT_EQ(Elements(outer.Get()), (std::set<std::string>{"Empty storage/", "Inner/"}));
    EXPECT_EQ(Elements(root.Get()), (std::set<std::string>{"Big", "Empty", "Middle", "Outer/", "Small"}));
}

TEST(Storage, SeekAppendAndCreateTruncate)
{
    TempDir folder;
    const std::string path = folder.File("seek.tpl");
    {
        auto root = Create(path);
        WriteStream(root.Get(), u"List", "abcdef");
    }
    {
        com::ComPtr<IStorage> root;
        ASSERT_EQ(Open(path, kWrite, root), S_OK);
        com::ComPtr<IStream> stream;
        ASSERT_EQ(root->OpenStream(u"List", nullptr, kWrite, 0, stream.Receive()), S_OK);
        ULARGE_INTEGER at{};
        ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &at), S_OK);
        EXPECT_EQ(at.QuadPart, 6u);
        ASSERT_EQ(stream->Write("gh", 2, nullptr), S_OK);
        LARGE_INTEGER back;
        back.QuadPart = -3;
        // Writing two bytes at the end moved the position from 6 to 8, and 3 back from there is 5.
        ASSERT_EQ(stream->Seek(back, STREAM_SEEK_CUR, &at), S_OK);
        EXPECT_EQ(at.QuadPart, 5u);
        back.QuadPart = -6;
        // From 5, going back 6 would land at -1, before the start of the stream, so the seek is
        // refused.
        EXPECT_EQ(stream->Seek(back, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
        STATSTG stat;
        // With STATFLAG_NONAME no name is allocated, so there is nothing to free afterwards.
        ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, 8u);
        EXPECT_EQ(stat.type, STGTY_STREAM);
        // The stream must be let go first: an element can be open only once in a tree, and
        // ReadStream would return "<missing>".
        stream.Reset();
        EXPECT_EQ(ReadStream(root.Get(), u"List"), "abcdefgh");
        WriteStream(root.Get(), u"Other", "x");
        com::ComPtr<IStream> replaced;
        ASSERT_EQ(root->CreateStream(u"Other", kCreate, 0, 0, replaced.Receive()), S_OK);
        EXPECT_EQ(root->CreateStream(u"List", kWrite, 0, 0, replaced.Receive()), STG_E_FILEALREADYEXISTS);
    }
    com::ComPtr<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), u"List"), "abcdefgh");
    EXPECT_EQ(ReadStream(root.Get(), u"Other"), "") << "STGM_CREATE truncates";
}

TEST(Storage, DestroyElementRemovesStreamsAndWholeStorages)
{
    TempDir folder;
    const std::string path = folder.File("destroy.tpl");
    WriteNestedFile(path);
    {
        com::ComPtr<IStorage> root;
        ASSERT_EQ(Open(path, kWrite, root), S_OK);
        EXPECT_EQ(root->DestroyElement(u"small"), S_OK) << "names are compared without case";
        EXPECT_EQ(root->DestroyElement(u"Outer"), S_OK);
        EXPECT_EQ(root->DestroyElement(u"Outer"), STG_E_FILENOTFOUND);
        // Holding the stream is what blocks the removal below. It is declared after root, so it is
        // released before the tree closes and saves the two removals that succeeded.
        com::ComPtr<IStream> open;
        ASSERT_EQ(root->OpenStream(u"Big", nullptr, kWrite, 0, open.Receive()), S_OK);
        EXPECT_EQ(root->DestroyElement(u"Big"), STG_E_ACCESSDENIED) << "an open element stays";
    }
    com::ComPtr<IStorage> root;
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(Elements(root.Get()), (std::set<std::string>{"Big", "Empty", "Middle"}));
}

TEST(Storage, EnumeratorSkipsResetsAndClones)
{
    TempDir folder;
    auto root = Create(folder.File("enum.tpl"));
    for (const char16_t* name : {u"A", u"B", u"C"})
        WriteStream(root.Get(), name, "1234");
    SubStorage(root.Get(), u"D");
    com::ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    STATSTG stats[4];
    ULONG fetched = 0;
    EXPECT_EQ(elements->Skip(1), S_OK);
    com::ComPtr<IEnumSTATSTG> clone;
    ASSERT_EQ(elements->Clone(clone.Receive()), S_OK);
    // The skip passed A, so B, C and D are left. Asking for four gives three and S_FALSE, which is
    // still a success code; the count in fetched tells how many entries are filled and have names
    // to free.
    EXPECT_EQ(elements->Next(4, stats, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(stats[0].cbSize.QuadPart, 4u);
    EXPECT_EQ(stats[2].type, STGTY_STORAGE);
    for (ULONG i = 0; i < fetched; ++i)
        CoTaskMemFree(stats[i].pwcsName);
    // The fetched count may be null only when a single element is asked for.
    ASSERT_EQ(clone->Next(1, stats, nullptr), S_OK);
    EXPECT_EQ(std::u16string(stats[0].pwcsName), u"B") << "a clone goes on from where its original was";
    CoTaskMemFree(stats[0].pwcsName);
    EXPECT_EQ(elements->Reset(), S_OK);
    // After the reset all four elements lie ahead, one fewer than the five to skip.
    EXPECT_EQ(elements->Skip(5), S_FALSE);

    STATSTG stat;
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, STGTY_STORAGE);
    EXPECT_EQ(com::WideToUtf8(stat.pwcsName), folder.File("enum.tpl"));
    EXPECT_EQ(stat.grfMode, kCreate);
    CoTaskMemFree(stat.pwcsName);
}

TEST(Storage, CopyToReplacesSameNamedStreamsAndMergesStorages)
{
    TempDir folder;
    auto source = Create(folder.File("source.tpl"));
    WriteStream(source.Get(), u"Shared", "new");
    WriteStream(source.Get(), u"Only in source", "s");
    WriteStream(SubStorage(source.Get(), u"Options").Get(), u"One", "1");
    auto target = Create(folder.File("target.tpl"));
    WriteStream(target.Get(), u"SHARED", "old and longer");
    WriteStream(target.Get(), u"Only in target", "t");
    WriteStream(SubStorage(target.Get(), u"Options").Get(), u"Two", "2");

    // Shared matches the target's SHARED without regard to case: the target keeps its own spelling
    // but takes the new contents, with nothing left of the longer old text. Options exists on both
    // sides, so its elements are joined, while a stream found only in the target stays.
    ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target.Get()), S_OK);
    EXPECT_EQ(Elements(target.Get()),
              (std::set<std::string>{"Only in source", "Only in target", "Options/", "SHARED"}));
    EXPECT_EQ(ReadStream(target.Get(), u"Shared"), "new");
    EXPECT_EQ(Elements(SubStorage(target.Get(), u"Options").Get()), (std::set<std::string>{"One", "Two"}));

    auto options = SubStorage(source.Get(), u"Options");
    EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, options.Get()), STG_E_ACCESSDENIED)
        << "a storage cannot be copied into itself";
    // The list names interfaces to leave out, so IID_IStorage here drops the nested storages and
    // copies streams only.
    const IID streamsOnly = IID_IStorage;
    auto third = Create(folder.File("third.tpl"));
    // The exclusion list is an array of writable strings ended by a null pointer, so the name
    // needs a buffer of its own instead of a literal. Together the two exclusions leave one of the
    // three elements.
    OLECHAR excludedName[] = u"Shared";
    OLECHAR* excluded[] = {excludedName, nullptr};
    ASSERT_EQ(source->CopyTo(1, &streamsOnly, excluded, third.Get()), S_OK);
    EXPECT_EQ(Elements(third.Get()), (std::set<std::string>{"Only in source"}));
}

struct NameCase {
    std::u16string name;
    HRESULT expected;
};

TEST(Storage, NamesAreCheckedAndComparedWithoutCase)
{
    const NameCase cases[] = {
        {std::u16string(31, u'n'), S_OK},       {std::u16string(32, u'n'), STG_E_INVALIDNAME},
        {u"", STG_E_INVALIDNAME},               {u"a/b", STG_E_INVALIDNAME},
        {u"a\\b", STG_E_INVALIDNAME},           {u"a:b", STG_E_INVALIDNAME},
        {u"a!b", STG_E_INVALIDNAME},            {u"\u00e9t\u00e9 \u2603", S_OK},
        {u"\x05SummaryInformation", S_OK},
    };
    TempDir folder;
    auto root = Create(folder.File("names.tpl"));
    for (const NameCase& c : cases) {
        com::ComPtr<IStream> stream;
        EXPECT_EQ(root->CreateStream(c.name.c_str(), kCreate, 0, 0, stream.Receive()), c.expected)
            << com::WideToUtf8(c.name.c_str());
        com::ComPtr<IStorage> storage;
        // Streams and storages share one set of names. A valid name has just been taken by the
        // stream, so the storage is refused as existing, and kWrite keeps it from replacing the
        // stream; an invalid name gets the same error from both calls.
        EXPECT_EQ(root->CreateStorage(c.name.c_str(), kWrite, 0, 0, storage.Receive()),
                  c.expected == S_OK ? STG_E_FILEALREADYEXISTS : c.expected);
    }
    WriteStream(root.Get(), u"Mixed Case", "m");
    EXPECT_EQ(ReadStream(root.Get(), u"mIXED cASE"), "m");
    com::ComPtr<IStream> again;
    EXPECT_EQ(root->CreateStream(u"MIXED CASE", kWrite, 0, 0, again.Receive()), STG_E_FILEALREADYEXISTS);
}

// Two ways of opening the same file, the second tried while the first is still open, and the
// result expected of the second.
struct ShareCase {
    const char* what;
    DWORD first;
    DWORD second;
    HRESULT expected;
};

TEST(Storage, SharingFollowsTheModesOfTheOpenTrees)
{
    // Each side's sharing must allow what the other does. Two kRead trees pass because each denies
    // only writers; kWrite fails next to either because it writes and shares nothing. In the last
    // case the first tree denies nothing and only reads, which the second accepts.
    const ShareCase cases[] = {
        {"two readers", kRead, kRead, S_OK},
        {"a reader then an exclusive reader", kRead, STGM_READ | STGM_SHARE_EXCLUSIVE, STG_E_SHAREVIOLATION},
        {"a reader then a writer", kRead, kWrite, STG_E_SHAREVIOLATION},
        {"a writer then a reader", kWrite, kRead, STG_E_SHAREVIOLATION},
        {"two writers", kWrite, kWrite, STG_E_SHAREVIOLATION},
        {"a reader letting writers in, then a reader", STGM_READ | STGM_SHARE_DENY_NONE, kRead, S_OK},
    };
    TempDir folder;
    const std::string path = folder.File("shared.tpl");
    WriteNestedFile(path);
    for (const ShareCase& c : cases) {
        com::ComPtr<IStorage> first;
        ASSERT_EQ(Open(path, c.first, first), S_OK) << c.what;
        com::ComPtr<IStorage> second;
        EXPECT_EQ(Open(path, c.second, second), c.expected) << c.what;
        // A refused open must leave the pointer null, and a successful one must set it.
        EXPECT_EQ(second.Get() == nullptr, FAILED(c.expected)) << c.what;
    }
    com::ComPtr<IStorage> reader;
    ASSERT_EQ(Open(path, kRead, reader), S_OK);
    com::ComPtr<IStorage> replacing;
    // With STGM_CREATE the call would replace the file and so meets the reader's lock. Without the
    // flag, the existence of the file is already reason enough to refuse, and the error differs.
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), kCreate, 0, replacing.Receive()), STG_E_SHAREVIOLATION);
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), kWrite, 0, replacing.Receive()), STG_E_FILEALREADYEXISTS);

    com::ComPtr<IStream> stream;
    ASSERT_EQ(reader->OpenStream(u"Big", nullptr, kReadElement, 0, stream.Receive()), S_OK);
    com::ComPtr<IStream> twice;
    // The rule of one opening at a time holds inside a single tree too, even for two readers, and
    // the name is matched without case.
    EXPECT_EQ(reader->OpenStream(u"BIG", nullptr, kReadElement, 0, twice.Receive()), STG_E_ACCESSDENIED);
    com::ComPtr<IStorage> outer;
    ASSERT_EQ(reader->OpenStorage(u"Outer", nullptr, kReadElement, nullptr, 0, outer.Receive()), S_OK);
    com::ComPtr<IStorage> outerTwice;
    EXPECT_EQ(reader->OpenStorage(u"Outer", nullptr, kReadElement, nullptr, 0, outerTwice.Receive()),
              STG_E_ACCESSDENIED);
}

TEST(Storage, AReadOnlyTreeRefusesChangesAndNeverRewrites)
{
    TempDir folder;
    const std::string path = folder.File("readonly.tpl");
    WriteNestedFile(path);
    const std::string before = ReadFile(path);
    const auto inode = std::filesystem::status(path).permissions();
    {
        com::ComPtr<IStorage> root;
        ASSERT_EQ(Open(path, kRead, root), S_OK);
        com::ComPtr<IStream> stream;
        EXPECT_EQ(root->CreateStream(u"New", kCreate, 0, 0, stream.Receive()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->OpenStream(u"Small", nullptr, kWrite, 0, stream.Receive()), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(u"Small"), STG_E_ACCESSDENIED);
        ASSERT_EQ(root->OpenStream(u"Small", nullptr, kReadElement, 0, stream.Receive()), S_OK);
        EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
        EXPECT_EQ(stream->SetSize(ULARGE_INTEGER{}), STG_E_ACCESSDENIED);
        // Commit has nothing to write and succeeds. The bytes are compared only after the block
        // has released the tree, so a rewrite on the last release would be noticed as well.
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        EXPECT_EQ(root->SetClass(CLSID{}), STG_E_UNIMPLEMENTEDFUNCTION);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(std::filesystem::status(path).permissions(), inode);
}

// The order of a directory iterator is unspecified. The callers expect exactly one name, so it
// does not matter to them; a caller expecting more would have to sort first.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(Storage, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir folder;
    const std::string path = folder.File("atomic.tpl");
    WriteNestedFile(path);
    const std::string before = ReadFile(path);
    {
        com::ComPtr<IStorage> root;
        ASSERT_EQ(Open(path, kWrite, root), S_OK);
        WriteStream(root.Get(), u"Huge", Pattern(300000, 'h'));
        // The file has to grow by 300000 bytes to hold the new stream but may grow by only 1000,
        // so the save runs out of room partway.
        testing_support::FileSizeLimit limit(before.size() + 1000);
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
        EXPECT_EQ(ReadFile(path), before);
        // This has to happen while limit is still in force. Left to the end of the block, root
        // would be released after limit, which was declared later and is destroyed first, and the
        // save would then succeed.
        root.Reset(); // the last release tries once more, and fails the same way
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"atomic.tpl"});

    com::ComPtr<IStorage> root;
    ASSERT_EQ(Open(path, kWrite, root), S_OK);
    WriteStream(root.Get(), u"Huge", Pattern(300000, 'h'));
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    com::ComPtr<IStorage> blocked;
    EXPECT_EQ(Open(path, kRead, blocked), STG_E_SHAREVIOLATION) << "the new file is locked as the old one was";
    root.Reset();
    ASSERT_EQ(Open(path, kRead, root), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), u"Huge"), Pattern(300000, 'h'));
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"atomic.tpl"});
}

TEST(Storage, StgIsStorageFileTellsCompoundFilesFromOthers)
{
    TempDir folder;
    WriteNestedFile(folder.File("compound.tpl"));
    // The text is longer than the 512-byte header, so the file must be told apart by its contents
    // and not by its length. The answer for it, S_FALSE, passes SUCCEEDED, so callers have to
    // compare with S_OK.
    folder.Write("text.tpl", std::string(600, 't'));
    EXPECT_EQ(StgIsStorageFile(Wide(folder.File("compound.tpl")).c_str()), S_OK);
    EXPECT_EQ(StgIsStorageFile(Wide(folder.File("text.tpl")).c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(Wide(folder.File("missing.tpl")).c_str()), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgIsStorageFile(Wide(folder.File("missing/x.tpl")).c_str()), STG_E_PATHNOTFOUND);
}

// Little-endian fields of a version 3 file written by the layer.
DWORD Field(const std::string& bytes, size_t at)
{
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
void SetField(std::string& bytes, size_t at, DWORD value) { std::memcpy(bytes.data() + at, &value, 4); }
// The header fills the first 512 bytes and sector 0 follows it, so sector 3 starts at 512 + 3 *
// 512 = 2048.
size_t SectorOffset(DWORD sector) { return 512 + size_t{sector} * 512; }

// The offset of the directory entry named `name` (ASCII), searching the
// first directory sector.
size_t EntryOffset(const std::string& bytes, const std::string& name)
{
    // Header offset 0x30 holds the number of the first directory sector.
    const size_t directory = SectorOffset(Field(bytes, 0x30));
    // A sector holds four entries of 128 bytes, so only the first four are searched. The file
    // damaged below needs three: the root, Big and Small.
    for (size_t entry = directory; entry + 128 <= directory + 512; entry += 128) {
        std::string entryName;
        // Names are stored as UTF-16, so for ASCII text the low byte of each pair is the
        // character. The loop stops at the terminator or after the 32 units of the name field.
        for (size_t i = 0; i < 32 && bytes[entry + 2 * i]; ++i)
            entryName += bytes[entry + 2 * i];
        if (entryName == name)
            return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return directory;
}

// One way to spoil a good file: the text names it in failure messages, and the function changes a
// copy of the bytes in place.
struct DamageCase {
    const char* what;
    void (*damage)(std::string& bytes);
};

TEST(Storage, DamagedFilesAreRefused)
{
    // The cases without a capture are plain functions, so each finds its offsets again from the
    // bytes it is given. Big is the target of the chain cases because its 20000 bytes take 40
    // whole sectors, while Small lies in the mini stream.
    const DamageCase cases[] = {
        {"not a compound file", [](std::string& b) { b = "just text, and long enough" + std::string(600, ' '); }},
        {"a truncated header", [](std::string& b) { b.resize(300); }},
        {"a truncated body", [](std::string& b) { b.resize(2048); }},
        {"an unknown sector size", [](std::string& b) { b[30] = 10; }},
        {"a sector chain that loops",
         [](std::string& b) {
             // Offset 0x74 of an entry is the stream's first sector, and header offset 0x4C names
             // the first sector of the allocation table. Entry number start in that table says
             // which sector follows; pointing it at itself makes a chain without an end. This
             // reaches the right entry only while start is below 128, the number of entries in one
             // table sector.
             const DWORD start = Field(b, EntryOffset(b, "Big") + 0x74);
             SetField(b, SectorOffset(Field(b, 0x4C)) + 4 * start, start);
         }},
        {"a sector chain past the end",
         [](std::string& b) {
             const DWORD start = Field(b, EntryOffset(b, "Big") + 0x74);
             SetField(b, SectorOffset(Field(b, 0x4C)) + 4 * start, 100000);
         }},
        {"a stream longer than the file", [](std::string& b) { SetField(b, EntryOffset(b, "Big") + 0x78, 50000000); }},
        {"a sibling that loops",
         [](std::string& b) {
             const size_t entry = EntryOffset(b, "Big");
             // Offset 0x44 is the left sibling, given as an entry number. The distance from the
             // start of the directory divided by 128 is the entry's own number, for example 128 /
             // 128 = 1 for the second entry, so Big becomes its own sibling.
             SetField(b, entry + 0x44, static_cast<DWORD>((entry - SectorOffset(Field(b, 0x30))) / 128));
         }},
        {"a sibling that does not exist", [](std::string& b) { SetField(b, EntryOffset(b, "Big") + 0x48, 3000); }},
        {"a name without a terminator",
         [](std::string& b) {
             // Fills all 32 units of the name with B and sets the length at 0x40 to 64 bytes, the
             // whole field, which leaves no zero at the end.
             const size_t entry = EntryOffset(b, "Big");
             for (size_t i = 0; i < 64; i += 2)
                 b[entry + i] = 'B', b[entry + i + 1] = 0;
             b[entry + 0x40] = 64;
         }},
    };
    TempDir folder;
    const std::string good = folder.File("good.tpl");
    {
        auto root = Create(good);
        WriteStream(root.Get(), u"Big", Pattern(20000, 'b'));
        WriteStream(root.Get(), u"Small", "small");
    }
    const std::string bytes = ReadFile(good);
    for (const DamageCase& c : cases) {
        // Every case starts from a fresh copy, so damage from one does not carry over into the
        // next.
        std::string damaged = bytes;
        c.damage(damaged);
        const std::string path = folder.Write("damaged.tpl", damaged);
        com::ComPtr<IStorage> root;
        const HRESULT hr = Open(path, kRead, root);
        // Either error will do, since the damage may be noticed in the header or later in the
        // tables; what matters is that opening fails and gives no storage.
        EXPECT_TRUE(hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT) << c.what << ": " << std::hex << hr;
        EXPECT_EQ(root.Get(), nullptr) << c.what;
    }
}

// Runs python3 with olefile over a file and returns what it prints.
std::string ListWithOlefile(const std::string& path, bool* available)
{
    // For a stream this prints path, length and byte sum modulo 65521, for a storage the path with
    // a slash. A missing module is reported as text with exit code 0, which the caller can tell
    // from a crash.
    const std::string script =
        "import sys\n"
        "try:\n"
        "    import olefile\n"
        "except ImportError:\n"
        "    print('no olefile'); sys.exit(0)\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "for entry in sorted(ole.listdir(streams=True, storages=True)):\n"
        "    path = '/'.join(entry)\n"
        "    if ole.get_type(entry) == olefile.STGTY_STREAM:\n"
        "        data = ole.openstream(entry).read()\n"
        "        print(path, len(data), sum(data) % 65521)\n"
        "    else:\n"
        "        print(path + '/')\n";
    // The script travels in an environment variable, so the shell passes it on as one argument
    // without interpreting the quotes inside it. The path stands between single quotes and must
    // not contain one. Errors are joined to the output so that they appear in the test's message.
    const std::string command = "/usr/bin/python3 -c \"$KESTRELON_OLE_SCRIPT\" '" + path + "' 2>&1";
    setenv("KESTRELON_OLE_SCRIPT", script.c_str(), 1);
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *available = false;
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // Both the exit status and the text are needed to decide, because a missing module also ends
    // with status 0.
    const int status = pclose(pipe);
    *available = status == 0 && output != "no olefile\n";
    return output;
}

TEST(Storage, AnIndependentReaderReadsWhatTheLayerWrites)
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed: the independent reader cannot run";
    TempDir folder;
    const std::string path = folder.File("olefile.tpl");
    WriteNestedFile(path);
    bool available = false;
    const std::string listed = ListWithOlefile(path, &available);
    if (!available)
        GTEST_SKIP() << "python3-olefile is not installed: " << listed;
    std::string expected;
    auto line = [&](const std::string& name, size_t size, char seed) {
        const std::string bytes = Pattern(size, seed);
        unsigned sum = 0;
        // The bytes are summed as unsigned char because Python counts them from 0 to 255, whereas
        // a plain char may be negative. The largest sum, 70000 * 255, fits easily in an unsigned.
        for (unsigned char c : bytes)
            sum += c;
        expected += name + " " + std::to_string(size) + " " + std::to_string(sum % 65521) + "\n";
    };
    for (const char* name : {"Big", "Empty", "Middle"})
        for (const auto& [stream, size] : kStreamSizes)
            if (stream == name)
                line(stream, size, 'r');
    // The script sorts paths part by part, so a storage comes directly before its contents and all
    // of Outer stands between Middle and Small. The expected text has to be built in that order.
    expected += "Outer/\nOuter/Empty storage/\nOuter/Inner/\n";
    for (const char* name : {"Big", "Empty", "Middle", "Small"})
        for (const auto& [stream, size] : kStreamSizes)
            if (stream == name)
                line("Outer/Inner/" + stream, size, 'i');
    line("Small", 100, 'r');
    EXPECT_EQ(listed, expected);
}

TEST(Storage, CoCreateGuidGivesDistinctRandomVersion4Guids)
{
    GUID a{};
    GUID b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(a == b);
    for (const GUID& guid : {a, b}) {
        // The top four bits of Data3 give the version, 4 for random GUIDs, and the top two bits of
        // Data4[0] must be 10, so that byte lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    }
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

} // namespace
