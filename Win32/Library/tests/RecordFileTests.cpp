/*
 * Checks the chunked record format in both directions: the writer's output is compared byte for
 * byte with chunks built by hand, and sound or damaged chunks are given to the reader. A chunk is
 * a magic word and a length that counts its own eight header bytes, then its contents. An integer
 * field is the tag 1 and the value; a string is the tag 2, a count and the characters. Nested
 * chunks share one file and its position, so they must be closed from the inside out.
 */
#include "Win32/Library/LibraryRecordFile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Leaves the file at its end, so a test that reads on afterwards has to seek to the start first.
Bytes Contents(CMemFile& file)
{
    const ULONGLONG length = file.GetLength();
    Bytes bytes(static_cast<size_t>(length));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

void AppendDword(Bytes& bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A chunk header claiming `length`, followed by the given words.
Bytes Chunk(DWORD length, std::initializer_list<DWORD> words)
{
    Bytes bytes;
    AppendDword(bytes, CLibraryRecordFile::kMagic);
    AppendDword(bytes, length);
    for (DWORD word : words)
        AppendDword(bytes, word);
    return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A memory file over a copy of the bytes, positioned at the start.
struct FileOver {
    explicit FileOver(Bytes bytes) : data(std::move(bytes)), file(data.data(), static_cast<UINT>(data.size())) {}
    // Declared before file, so it is built first: file works directly on this buffer, which must
    // not be resized while file is in use.
    Bytes data;
    CMemFile file;
};

TEST(LibraryRecordFile, AnEmptyLibraryIsSixteenBytes)
{
    CMemFile file;
    {
        // End is not called: the length of 16, 8 for the header and 8 for the integer, is filled
        // in when the writer leaves this scope.
        CLibraryRecordFile library;
        ASSERT_TRUE(library.BeginWrite(&file));
        ASSERT_TRUE(library.WriteInt(0));
    }
    EXPECT_EQ(Contents(file), Chunk(16, {1, 0}));
}

TEST(LibraryRecordFile, AnEmptyCategoryRecordIsTwentyFourBytesAndAnEmptyStringEight)
{
    CMemFile file;
    CLibraryRecordFile entry;
    ASSERT_TRUE(entry.BeginWrite(&file));
    entry.WriteInt(4);
    entry.WriteString("");
    // Both objects write to the same file, so the entry's offset also grows by what the nested
    // record writes: 8 for its header and 8 for each of two integers.
    const int beforeRecord = entry.GetOffset();
    CLibraryRecordFile record;
    ASSERT_TRUE(record.BeginWrite(&file));
    record.WriteInt(0);
    record.WriteInt(0);
    record.End();
    EXPECT_EQ(entry.GetOffset() - beforeRecord, 24);
    entry.End();
    // The entry's 48 bytes are its header, an integer, an empty string of tag and count, and the
    // whole nested record of 24.
    EXPECT_EQ(Contents(file), Joined({Chunk(8 + 8 + 8 + 24, {1, 4, 2, 0}), Chunk(24, {1, 0, 1, 0})}));

    file.SeekToBegin();
    CLibraryRecordFile reader;
    ASSERT_TRUE(reader.BeginRead(&file));
    EXPECT_EQ(reader.ReadInt(-1), 4);
    EXPECT_EQ(reader.ReadString("default"), CString(""));
}

TEST(LibraryRecordFile, NestedChunkLengthsArePatchedByEnd)
{
    CMemFile file;
    {
        CLibraryRecordFile outer;
        ASSERT_TRUE(outer.BeginWrite(&file));
        {
            CLibraryRecordFile inner;
            ASSERT_TRUE(inner.BeginWrite(&file));
            inner.WriteString("ab");
        }
        outer.WriteInt(9);
    }
    // The characters are stored without a terminator: 8 for the header, 8 for tag and count, and 2
    // for "ab" make 18.
    Bytes inner = Chunk(18, {2, 2});
    inner.push_back('a');
    inner.push_back('b');
    // The outer length of 34 takes in the inner chunk of 18 and the integer written after it.
    EXPECT_EQ(Contents(file), Joined({Chunk(8 + 18 + 8, {}), inner, Bytes{1, 0, 0, 0, 9, 0, 0, 0}}));
}

TEST(LibraryRecordFile, AStringWhereAnIntegerIsExpectedLeavesThePosition)
{
    CMemFile file;
    {
        CLibraryRecordFile writer;
        writer.BeginWrite(&file);
        writer.WriteString("clip.avi");
        writer.WriteInt(5);
    }
    file.SeekToBegin();
    CLibraryRecordFile reader;
    ASSERT_TRUE(reader.BeginRead(&file));
    EXPECT_EQ(reader.ReadInt(-7), -7);
    // The offset is still just past the eight header bytes, so the field that was not an integer
    // can be read as the string it is. The same holds the other way round for the 5 below.
    EXPECT_EQ(reader.GetOffset(), 8);
    EXPECT_EQ(reader.ReadString(""), CString("clip.avi"));
    EXPECT_EQ(reader.ReadString("none"), CString("none"));
    EXPECT_EQ(reader.ReadInt(-7), 5);
}

TEST(LibraryRecordFile, AShortRecordReadsDefaultsForItsMissingFields)
{
    FileOver over(Chunk(16, {1, 3}));
    CLibraryRecordFile reader;
    ASSERT_TRUE(reader.BeginRead(&over.file));
    EXPECT_EQ(reader.ReadInt(0), 3);
    // The one integer fills the chunk, 8 + 8 = 16, so nothing is left for this read or the ones
    // after it.
    EXPECT_EQ(reader.ReadInt(-1), -1);
    EXPECT_EQ(reader.ReadString("x"), CString("x"));
    BYTE raw[8];
    EXPECT_FALSE(reader.ReadRaw(raw, 1));
}

// String counts that pass the chunk's end, small and near 2^32: the default,
// and End goes on behind the chunk.
TEST(LibraryRecordFile, AStringCountPastTheChunkEndGivesTheDefaultAndEndResynchronises)
{
    // The chunk holds four characters, so 5 is the smallest count that is too large. The two
    // largest are there for the arithmetic: 0xFFFFFFF8 plus 8 is 0 in 32 bits and would pass a
    // check made on the sum.
    for (DWORD count : {DWORD{5}, DWORD{1000}, DWORD{0xFFFFFFF8u}, DWORD{0xFFFFFFFFu}}) {
        SCOPED_TRACE(count);
        FileOver over(Joined({Chunk(20, {2, count, 0x41414141}), Chunk(16, {1, 77})}));
        {
            CLibraryRecordFile reader;
            ASSERT_TRUE(reader.BeginRead(&over.file));
            EXPECT_EQ(reader.ReadString("default"), CString("default"));
        }
        // Leaving the scope above has closed the reader and moved the file to byte 20, where this
        // chunk begins, although the string was never consumed.
        CLibraryRecordFile next;
        ASSERT_TRUE(next.BeginRead(&over.file));
        EXPECT_EQ(next.ReadInt(0), 77);
    }
}

// A category record holding an entry of kind 7 between two audio entries:
// the unknown entry is skipped whole and the next one read.
TEST(LibraryRecordFile, AnEntryOfAnUnknownKindIsSkippedAndTheNextRead)
{
    CMemFile file;
    {
        CLibraryRecordFile record;
        record.BeginWrite(&file);
        record.WriteInt(3);
        for (int kind : {1, 7, 1}) {
            CLibraryRecordFile entry;
            entry.BeginWrite(&file);
            entry.WriteInt(kind);
            // Declared after entry, so it is destroyed first: the item's length is settled before
            // the entry around it is closed.
            CLibraryRecordFile item;
            item.BeginWrite(&file);
            item.WriteString(kind == 7 ? "unknown" : "a.wav");
            item.WriteInt(kind);
        }
    }
    file.SeekToBegin();
    CLibraryRecordFile record;
    ASSERT_TRUE(record.BeginRead(&file));
    const int count = record.ReadInt(0);
    std::vector<CString> read;
    for (int i = 0; i < count; ++i) {
        CLibraryRecordFile entry;
        // Naming the record as the parent keeps an entry from claiming more bytes than the record
        // has left.
        if (!entry.BeginRead(&file, &record))
            break;
        // On continue the entry is destroyed, which moves the file behind the whole entry, its
        // unread item included. Without that the next BeginRead would meet the item's header and
        // take it for an entry.
        if (entry.ReadInt(-1) != 1)
            continue;
        CLibraryRecordFile item;
        ASSERT_TRUE(item.BeginRead(&file, &entry));
        read.push_back(item.ReadString(""));
    }
    EXPECT_EQ(read, (std::vector<CString>{"a.wav", "a.wav"}));
    // Nothing is left over, so the skipped entry was passed by exactly its own length.
    EXPECT_EQ(record.GetRemaining(), 0u);
}

// Chunks the reader refuses, and where the file stands afterwards: the
// chunk's start plus what BeginRead consumed.
TEST(LibraryRecordFile, ABadChunkIsRefusedWhereItsHeaderEnds)
{
    struct Case {
        const char* name;
        Bytes bytes;
        ULONGLONG position;
    };
    // The magic is read and judged before the length, so a wrong one costs 4 bytes and a bad
    // length 8.
    Bytes wrongMagic = Chunk(16, {1, 0});
    wrongMagic[0] = 0;
    const Case cases[] = {
        {"wrong magic", wrongMagic, 4},
        {"shorter than its header", Chunk(7, {}), 8},
        {"no length", Bytes{0xEF, 0xBE, 0xAD, 0xDE}, 4},
        {"empty file", Bytes{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOver over(c.bytes);
        CLibraryRecordFile reader;
        EXPECT_FALSE(reader.BeginRead(&over.file));
        // End after a refused BeginRead must leave the file alone. Going by the claimed length of
        // 7 would put it back inside the header.
        reader.End();
        EXPECT_EQ(over.file.GetPosition(), c.position);
        EXPECT_EQ(reader.ReadInt(-1), -1);
    }
}

TEST(LibraryRecordFile, ANestedChunkLongerThanItsParentIsRefused)
{
    // The parent has 24 - 8 = 16 bytes left after its header, which the child really fills; just
    // its claimed length is too large. Ending the parent still lands on 24.
    FileOver over(Joined({Chunk(24, {}), Chunk(0x7FFFFFF0u, {1, 5})}));
    CLibraryRecordFile parent;
    ASSERT_TRUE(parent.BeginRead(&over.file));
    CLibraryRecordFile child;
    EXPECT_FALSE(child.BeginRead(&over.file, &parent));
    parent.End();
    EXPECT_EQ(over.file.GetPosition(), 24u);
}

// Counts of entries as a category record may claim them: what the chunk
// can hold at 8 bytes an entry at the most, never negative.
TEST(LibraryRecordFile, AnEntryCountIsBoundedByItsChunk)
{
    // The chunk is 40 bytes: 8 of header, 8 for the count and 24 behind it, room for 24 / 8 = 3
    // entries. A claim of 0x7FFFFFFF is cut to 3, while claims with the top bit set are negative
    // as an int and give 0.
    const struct {
        DWORD claimed;
        int read;
    } cases[] = {{0x80000000u, 0}, {0x7FFFFFFFu, 3}, {2, 2}, {0, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        FileOver over(Chunk(16 + 24, {1, c.claimed, 0, 0, 0, 0, 0, 0}));
        CLibraryRecordFile record;
        ASSERT_TRUE(record.BeginRead(&over.file));
        EXPECT_EQ(record.ReadEntryCount(), c.read) << c.claimed;
    }
}

TEST(LibraryRecordFile, RawDataStaysInsideItsChunk)
{
    CMemFile file;
    {
        CLibraryRecordFile writer;
        writer.BeginWrite(&file);
        const double seconds = 12.5;
        writer.WriteRaw(&seconds, sizeof(seconds));
    }
    file.SeekToBegin();
    CLibraryRecordFile reader;
    ASSERT_TRUE(reader.BeginRead(&file));
    double seconds = 0;
    ASSERT_TRUE(reader.ReadRaw(&seconds, sizeof(seconds)));
    EXPECT_EQ(seconds, 12.5);
    EXPECT_FALSE(reader.ReadRaw(&seconds, 1));
    // The largest size is tried because adding it to the offset in 32 bits would wrap round to a
    // smaller number and seem to fit.
    EXPECT_FALSE(reader.ReadRaw(&seconds, 0xFFFFFFFFu));
}

} // namespace
