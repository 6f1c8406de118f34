/*
 * Checks the RealMedia reading functions against clips made on the spot in a temporary folder. A
 * test describes a clip, WriteClip puts it on disk, and the file is read back through an edit
 * handle, the thumbnail call or the file check, then compared with the description. Helpers report
 * a failure without stopping the test, so a test that goes on to use a handle asserts it first.
 * For damaged clips the bytes are read back and patched at offsets counted from a chunk's name, so
 * that one promise of the headers at a time can be broken.
 */
#include "Platform/Outside/RealMedia/RealMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using media_fixtures::RealMediaClip;
using testing_support::TempDir;

// Lets a unique_ptr own the handle, so it is closed on every way out of a test, a failed ASSERT
// included. The unique_ptr does not call this for null, so a failed open closes nothing.
struct EditCloser {
    void operator()(RMEDITFILE* file) const { RMEditClose(file); }
};
using EditPtr = std::unique_ptr<RMEDITFILE, EditCloser>;

// Only the texts are set. Picture size and streams keep the defaults of RealMediaClip, and the
// truncation test counts on that when it expects 176 by 144.
RealMediaClip ClipWithTexts()
{
    RealMediaClip clip;
    clip.title = "Harbour at Dawn";
    clip.author = "Kestrelon Tests";
    clip.copyright = "(c) 2024 Kestrelon";
    clip.comment = "made by the test";
    return clip;
}

// The path comes back even if writing failed, since EXPECT only records the failure. The tests
// declare the folder before the handle, so the handle is closed first when the test ends.
std::string WriteClip(const TempDir& folder, const RealMediaClip& clip, const std::string& name = "clip.rm")
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(media_fixtures::WriteRealMedia(path, clip));
    return path;
}

// Starts from null so that an open that fails without touching the pointer gives an empty EditPtr,
// which the callers' ASSERT_TRUE then catches.
EditPtr Open(const std::string& path)
{
    RMEDITFILE* file = nullptr;
    EXPECT_EQ(RMEditOpen(path.c_str(), &file), RMEDIT_OK) << path;
    return EditPtr(file);
}

std::string TextOf(RMEDITFILE* file, INT kind)
{
    // The filler shows whether the call wrote at all: a call that reported success but left the
    // buffer alone would return "unchanged" and fail even where an empty text is expected.
    char text[260] = "unchanged";
    EXPECT_EQ(RMEditGetText(file, kind, text, sizeof text), RMEDIT_OK);
    return text;
}

TEST(RealMedia, ClipOpensWithItsTexts)
{
    TempDir folder;
    const RealMediaClip clip = ClipWithTexts();
    EditPtr file = Open(WriteClip(folder, clip));
    ASSERT_TRUE(file);
    EXPECT_EQ(TextOf(file.get(), RMEDIT_TEXT_TITLE), clip.title);
    EXPECT_EQ(TextOf(file.get(), RMEDIT_TEXT_AUTHOR), clip.author);
    EXPECT_EQ(TextOf(file.get(), RMEDIT_TEXT_COPYRIGHT), clip.copyright);
    EXPECT_EQ(TextOf(file.get(), RMEDIT_TEXT_COMMENT), clip.comment);
}

TEST(RealMedia, MissingTextsAreEmptyAndLongTextsAreCut)
{
    TempDir folder;
    RealMediaClip clip;
    // Longer than both buffers used on it here or in TextOf. With the 8-byte buffer below, seven
    // letters and the terminating zero must fit, so the text is cut to "ttttttt" and the call
    // still succeeds.
    clip.title = std::string(300, 't');
    EditPtr file = Open(WriteClip(folder, clip));
    ASSERT_TRUE(file);
    EXPECT_EQ(TextOf(file.get(), RMEDIT_TEXT_AUTHOR), "");
    char shortBuffer[8];
    ASSERT_EQ(RMEditGetText(file.get(), RMEDIT_TEXT_TITLE, shortBuffer, sizeof shortBuffer), RMEDIT_OK);
    EXPECT_EQ(std::string(shortBuffer), "ttttttt");
    char text[8];
    // A kind the function does not know must be refused, unlike a known text that the clip lacks,
    // which succeeds and is empty.
    EXPECT_EQ(RMEditGetText(file.get(), 4, text, sizeof text), RMEDIT_ERR_BAD_ARG);
}

TEST(RealMedia, StreamInfoGivesStreamsSizeAndDuration)
{
    TempDir folder;
    struct Case {
        bool video;
        bool audio;
    } const cases[] = {{true, false}, {false, true}, {true, true}};
    // Each round writes the same file name again. The handle belongs to the loop body, so it is
    // closed before the next round overwrites the file.
    for (const Case& c : cases) {
        RealMediaClip clip;
        clip.video = c.video;
        clip.audio = c.audio;
        EditPtr file = Open(WriteClip(folder, clip, "streams.rm"));
        ASSERT_TRUE(file);
        RMSTREAMINFO info{};
        ASSERT_EQ(RMEditGetStreamInfo(file.get(), &info), RMEDIT_OK);
        EXPECT_EQ(info.bHasVideo, c.video ? TRUE : FALSE);
        EXPECT_EQ(info.bHasAudio, c.audio ? TRUE : FALSE);
        // A clip without video must report a size of 0 by 0, although the clip description still
        // holds a width and height.
        EXPECT_EQ(info.nVideoWidth, c.video ? clip.width : 0);
        EXPECT_EQ(info.nVideoHeight, c.video ? clip.height : 0);
        EXPECT_EQ(info.bHasEvents, FALSE);
        EXPECT_EQ(info.bHasImageMaps, FALSE);
        // The nominal length is 1000 ms. The bounds accept 200 ms less and 300 ms more, so the
        // duration need not match the frame count exactly.
        EXPECT_GE(info.nDurationMs, 800u) << "ten frames at ten per second";
        EXPECT_LE(info.nDurationMs, 1300u);
    }
}

TEST(RealMedia, PropertiesListTheClipTexts)
{
    TempDir folder;
    EditPtr file = Open(WriteClip(folder, ClipWithTexts()));
    ASSERT_TRUE(file);
    std::vector<std::string> names;
    char name[64];
    char value[256];
    // Properties are read by index from 0 until the first call that fails, so the indexes must
    // have no gap or the later ones would be missed.
    for (INT i = 0; RMEditGetProperty(file.get(), i, name, sizeof name, value, sizeof value) == RMEDIT_OK; ++i)
        names.push_back(std::string(name) + "=" + value);
    // Searches the whole list, so the test does not fix the position of the title among the
    // properties.
    EXPECT_NE(std::find(names.begin(), names.end(), "title=Harbour at Dawn"), names.end());
    EXPECT_EQ(RMEditGetProperty(file.get(), 1000, name, sizeof name, value, sizeof value), RMEDIT_ERR_NO_ITEM);
}

TEST(RealMedia, ThumbnailIsTheFirstPicture)
{
    TempDir folder;
    const RealMediaClip clip = ClipWithTexts();
    const std::string path = WriteClip(folder, clip);
    // The thumbnail call must take both a "file:" URL and a bare path, with the same result.
    for (const std::string& url : {"file:" + path, path}) {
        BYTE* bits = nullptr;
        INT width = 0;
        INT height = 0;
        INT duration = 0;
        ASSERT_TRUE(GetRealThumb(url.c_str(), &bits, &width, &height, &duration)) << url;
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(width, clip.width);
        EXPECT_EQ(height, clip.height);
        EXPECT_GE(duration, 800);
        // Takes one point in the middle of each quarter of the picture, so that a flipped or
        // mirrored image can be told from the right one wherever the quarters differ in colour.
        for (int y : {clip.height / 4, 3 * clip.height / 4}) {
            for (int x : {clip.width / 4, 3 * clip.width / 4}) {
                // Pixels are three bytes each, in the order blue, green, red, with the top row
                // first and rows following one another directly. At 176 wide, the point 44,36
                // starts at byte (36 * 176 + 44) * 3 = 19140.
                const BYTE* pixel = bits + (static_cast<size_t>(y) * width + x) * 3;
                const media_fixtures::Rgb expected = media_fixtures::PictureColorAt(x, y, clip.width, clip.height);
                EXPECT_NEAR(pixel[2], expected.r, 40) << x << "," << y;
                EXPECT_NEAR(pixel[1], expected.g, 40) << x << "," << y;
                EXPECT_NEAR(pixel[0], expected.b, 40) << x << "," << y;
            }
        }
        // After a successful call the picture belongs to the caller and has to go back through
        // CleanupRealThumb, once for each URL tried.
        CleanupRealThumb(bits);
    }
}

TEST(RealMedia, AudioOnlyClipHasNoThumbnail)
{
    TempDir folder;
    RealMediaClip clip;
    clip.video = false;
    clip.audio = true;
    const std::string path = WriteClip(folder, clip);
    // A made-up non-null pointer, never read through: only a call that clears it on failure can
    // pass the null check at the end.
    BYTE* bits = reinterpret_cast<BYTE*>(1);
    INT width = 0;
    INT height = 0;
    INT duration = 0;
    EXPECT_FALSE(GetRealThumb(("file:" + path).c_str(), &bits, &width, &height, &duration));
    EXPECT_EQ(bits, nullptr);
}

TEST(RealMedia, FilesThatAreNotRealMediaDoNotOpen)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    const std::string real = WriteClip(folder, ClipWithTexts());
    std::vector<unsigned char> head = media_fixtures::ReadBytes(real);
    // Keeps the first 24 bytes of a real clip, so the file begins as RealMedia does but has no
    // usable contents.
    head.resize(24);
    ASSERT_TRUE(media_fixtures::WriteBytes(folder.File("cut.rm"), head));
    // A bitmap under an .rm name: the contents must decide, not the extension.
    ASSERT_TRUE(media_fixtures::WriteStill(folder.File("picture.rm"), media_fixtures::StillKind::Bmp24, 16, 16));
    const std::string paths[] = {
        folder.File("missing.rm"),
        folder.Write("empty.rm", ""),
        folder.Write("words.rm", "just some words, no clip here"),
        folder.File("picture.rm"),
        folder.File("cut.rm"),
    };
    for (const std::string& path : paths) {
        // Starts non-null so that the check below proves the failed open reset it to null.
        RMEDITFILE* file = reinterpret_cast<RMEDITFILE*>(1);
        EXPECT_EQ(RMEditOpen(path.c_str(), &file), RMEDIT_ERR_OPEN) << path;
        EXPECT_EQ(file, nullptr);
        BYTE* bits = nullptr;
        INT width = 0;
        INT height = 0;
        INT duration = 0;
        EXPECT_FALSE(GetRealThumb(path.c_str(), &bits, &width, &height, &duration)) << path;
    }
    EXPECT_EQ(RMEditOpen(nullptr, nullptr), RMEDIT_ERR_BAD_ARG);
}

TEST(RealMedia, TruncatedClipGivesNoThumbnailOrAWholeOne)
{
    media_fixtures::QuietMediaLogs();
    TempDir folder;
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(WriteClip(folder, ClipWithTexts()));
    // Cuts at a quarter, at half and seven bytes before the end. How much can still be decoded is
    // left open, so both outcomes are accepted below.
    for (size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 7}) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(keep));
        const std::string path = folder.File("cut.rm");
        ASSERT_TRUE(media_fixtures::WriteBytes(path, cut));
        BYTE* bits = nullptr;
        INT width = 0;
        INT height = 0;
        INT duration = 0;
        // If a picture does come back it must have the clip's full size, and it must be released.
        // No thumbnail at all is equally right.
        if (GetRealThumb(path.c_str(), &bits, &width, &height, &duration)) {
            EXPECT_EQ(width, 176);
            EXPECT_EQ(height, 144);
            CleanupRealThumb(bits);
        }
        RMEDITFILE* file = nullptr;
        // Likewise the open may fail, but a handle that is given out must be able to describe its
        // streams.
        if (RMEditOpen(path.c_str(), &file) == RMEDIT_OK) {
            RMSTREAMINFO info{};
            EXPECT_EQ(RMEditGetStreamInfo(file, &info), RMEDIT_OK);
            RMEditClose(file);
        }
    }
}

// The place of a chunk's name in a clip's bytes.
size_t ChunkAt(const std::vector<unsigned char>& bytes, const std::string& name)
{
    // The first match counts, so the name must not occur earlier in the file, for example within a
    // text. If it is missing, the result is the size of the bytes, and callers must not write
    // there.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(at, bytes.end()) << name;
    return static_cast<size_t>(at - bytes.begin());
}

// Overwrites four bytes in place, highest first, so nothing after them moves. The value 18 becomes
// 00 00 00 12 in hexadecimal.
void PutBigEndian32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

uint32_t BigEndian16At(const std::vector<unsigned char>& bytes, size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

// The places of the properties' packet count and index, and of the data
// chunk's size and packet count.
constexpr size_t kPropertiesPackets = 26;
// These offsets count from the first letter of the chunk's name, the position ChunkAt returns.
constexpr size_t kPropertiesIndex = 38;
constexpr size_t kDataSize = 4;
constexpr size_t kDataPackets = 10;
// The length of the whole data chunk header, name included, and so also the distance from the name
// to the first packet.
constexpr size_t kDataHeader = 18;

// The clip as a writer to a stream leaves it: no packet counted, the data
// chunk's size its header's alone.
std::vector<unsigned char> AsStream(std::vector<unsigned char> bytes)
{
    // The bytes came in by value, so the caller's whole clip stays as it was and can serve the
    // other cases.
    const size_t properties = ChunkAt(bytes, "PROP");
    const size_t data = ChunkAt(bytes, "DATA");
    PutBigEndian32(bytes, properties + kPropertiesPackets, 0);
    PutBigEndian32(bytes, data + kDataPackets, 0);
    PutBigEndian32(bytes, data + kDataSize, kDataHeader);
    return bytes;
}

// The end of the packet that holds the middle of the data: a cut there
// leaves every packet before it whole.
size_t PacketEndNearTheMiddle(const std::vector<unsigned char>& bytes)
{
    // Walks from packet to packet. The two bytes at offset 2 of a packet hold its length, header
    // included, so adding it lands on the next packet. With the middle at 1000, a packet at 900 of
    // length 150 gives 1050. The clip must be whole and its lengths nonzero, or the walk would not
    // advance.
    size_t at = ChunkAt(bytes, "DATA") + kDataHeader;
    while (at < bytes.size() / 2)
        at += BigEndian16At(bytes, at + 2);
    return at;
}

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Changes only where the properties say the index lies; the index itself is not moved.
std::vector<unsigned char> IndexAt(std::vector<unsigned char> bytes, uint32_t index)
{
    PutBigEndian32(bytes, ChunkAt(bytes, "PROP") + kPropertiesIndex, index);
    return bytes;
}

TEST(RealMedia, CheckFileTellsAClipCutShortByWhatItsHeadersPromise)
{
    TempDir folder;
    RealMediaClip clip = ClipWithTexts();
    // With sound as well as pictures, the data holds packets of two streams.
    clip.audio = true;
    const std::vector<unsigned char> whole = media_fixtures::ReadBytes(WriteClip(folder, clip));
    const size_t between = PacketEndNearTheMiddle(whole);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        INT expected;
    };
    std::vector<unsigned char> damaged = whole;
    // Wipes out the start of the file while the later chunks stay intact. This must be reported as
    // a bad header, not as a clip cut short.
    std::fill(damaged.begin(), damaged.begin() + 16, 0xFF);
    std::vector<unsigned char> oversized = AsStream(whole);
    // Built on the streamed form, whose packet counts are zero, so the chunk size is the only
    // promise left to break. Twice the file's length can never fit.
    PutBigEndian32(oversized, ChunkAt(oversized, "DATA") + kDataSize, static_cast<uint32_t>(whole.size()) * 2);
    // A cut between packets leaves only whole packets, so just the headers' promises can reveal
    // it. The streamed form promises nothing, so there the five leftover bytes of an unfinished
    // packet must reveal the cut. Keeping 12 bytes from the data chunk's name stops within its
    // 18-byte header.
    const Case cases[] = {
        {"whole, as FFmpeg writes a file", whole, RMEDIT_OK},
        {"whole, as FFmpeg writes a stream", AsStream(whole), RMEDIT_OK},
        {"its index inside the file", IndexAt(whole, static_cast<uint32_t>(whole.size() - 8)), RMEDIT_OK},
        {"cut between two packets", Cut(whole, between), RMEDIT_ERR_CUT_SHORT},
        {"cut inside a packet", Cut(whole, between + 5), RMEDIT_ERR_CUT_SHORT},
        {"cut inside a streamed packet", Cut(AsStream(whole), between + 5), RMEDIT_ERR_CUT_SHORT},
        {"cut in its data chunk's header", Cut(whole, ChunkAt(whole, "DATA") + 12), RMEDIT_ERR_CUT_SHORT},
        {"its index placed past its end", IndexAt(whole, static_cast<uint32_t>(whole.size() + 100)),
         RMEDIT_ERR_CUT_SHORT},
        {"its data chunk's size past its packets", oversized, RMEDIT_ERR_CUT_SHORT},
        {"its first bytes overwritten", damaged, RMEDIT_ERR_HEADER},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File("check.rm");
        ASSERT_TRUE(media_fixtures::WriteBytes(path, c.bytes));
        EXPECT_EQ(RMEditCheckFile(path.c_str()), c.expected) << c.name;
    }
    // A file that is not there has its own result, distinct from one that is there but damaged.
    EXPECT_EQ(RMEditCheckFile(folder.File("missing.rm").c_str()), RMEDIT_ERR_OPEN);
}

} // namespace
