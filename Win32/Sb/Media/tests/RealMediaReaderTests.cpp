/*
 * Checks which picture and which texts a RealMedia clip gives once it is open, using clips written
 * into temporary folders while the tests run. A reader gets the clip's path and a program folder,
 * and its frames come from one of three sources: the clip's own thumbnail, the bitmap
 * realvideo.bmp in that folder, or plain black. WriteClipWithoutThumbnail edits the bytes of a
 * good clip to reach the second and third source. NextFrame then fetches a frame, and
 * ExpectQuadrants compares four of its pixels with the fixture's colours.
 */
#include "Win32/Sb/Media/RealMediaReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "tests/support/TempDir.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"

namespace {

using media_fixtures::RealMediaClip;
using media_tests::FramePtr;
using media_tests::HeightOf;
using media_tests::PixelAt;
using media_tests::WidthOf;
using testing_support::TempDir;

// Sets the texts that the tests compare later. Size and length stay as the fixture library gives
// them, and the expected 176 x 144 and the length of about one second rest on that.
RealMediaClip ClipWithTexts()
{
    RealMediaClip clip;
    clip.title = "Harbour at Dawn";
    clip.author = "Kestrelon Tests";
    clip.copyright = "(c) 2024 Kestrelon";
    return clip;
}

// A failed write is reported with EXPECT, because a fatal ASSERT cannot be used in a function that
// returns a value. The path comes back either way.
std::string WriteClip(const TempDir& folder, const std::string& name, const RealMediaClip& clip = ClipWithTexts())
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(media_fixtures::WriteRealMedia(path, clip));
    return path;
}

// The clip ended right after the header of its data chunk, its headers
// promising no packet (whole, without packets): it still reads, with its
// video stream, but holds no picture to take a thumbnail from.
std::string WriteClipWithoutThumbnail(const TempDir& folder, const std::string& name)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(WriteClip(folder, name));
    // Gives the offset of the first match in the whole file, so a tag must not occur earlier, for
    // example inside the clip's texts.
    const auto chunk = [&bytes](const std::string& tag) {
        const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
        EXPECT_NE(at, bytes.end()) << tag;
        return static_cast<size_t>(at - bytes.begin());
    };
    const auto zero = [&bytes](size_t at) { std::fill(bytes.begin() + at, bytes.begin() + at + 4, 0); };
    // The packets the properties and the data chunk count, and the data
    // chunk's size, which becomes its header's alone.
    const size_t properties = chunk("PROP");
    const size_t data = chunk("DATA");
    // Counted from the chunk's tag, the size takes bytes 4 to 7, the packet count bytes 10 to 13,
    // and the header ends at 18.
    const size_t dataHeader = 18;
    zero(properties + 26);
    zero(data + 10);
    zero(data + 4);
    // The size is big-endian, so its lowest byte is the last of the four. The field must be zeroed
    // first: the bytes then read 0, 0, 0, 18.
    bytes[data + 7] = dataHeader;
    // The minimum keeps resize from lengthening a file that is already shorter than that.
    bytes.resize(std::min(bytes.size(), data + dataHeader));
    EXPECT_TRUE(media_fixtures::WriteBytes(folder.File(name), bytes));
    return folder.File(name);
}

// A program folder holding the decoration picture "realvideo.bmp": a 32 x 24
// picture of the test quadrants.
std::string ProgramFolderWithDecoration(const TempDir& folder)
{
    EXPECT_TRUE(media_fixtures::WriteStill(folder.File("realvideo.bmp"), media_fixtures::StillKind::Bmp24, 32, 24));
    return folder.Path() + "/";
}

// The flag starts at -1, so the check also fails if GetFrame leaves it untouched.
FramePtr NextFrame(CMediaSource& source)
{
    INT failed = -1;
    FramePtr frame(source.GetFrame(&failed, 1, 0, nullptr));
    EXPECT_EQ(failed, 0);
    return frame;
}

// Samples the middle of each quadrant, away from the borders where scaling or compression mixes
// colours. For 176 x 144 the points are x 44 and 132, y 36 and 108. A failed ASSERT leaves this
// helper only, and the calling test goes on.
void ExpectQuadrants(const CIplImage* image, int width, int height, int tolerance)
{
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(WidthOf(image), width);
    ASSERT_EQ(HeightOf(image), height);
    for (int y : {height / 4, 3 * height / 4}) {
        for (int x : {width / 4, 3 * width / 4}) {
            const COLORREF actual = PixelAt(image, x, y);
            const media_fixtures::Rgb expected = media_fixtures::PictureColorAt(x, y, width, height);
            EXPECT_NEAR(GetRValue(actual), expected.r, tolerance) << x << "," << y;
            EXPECT_NEAR(GetGValue(actual), expected.g, tolerance) << x << "," << y;
            EXPECT_NEAR(GetBValue(actual), expected.b, tolerance) << x << "," << y;
        }
    }
}

TEST(RealMediaReader, ClipOpensWithItsTextsWithoutTheDecorationPicture)
{
    TempDir clips;
    TempDir emptyProgramFolder;
    CRealMediaReader reader(WriteClip(clips, "clip.rm").c_str(), (emptyProgramFolder.Path() + "/").c_str());
    ASSERT_EQ(reader.IsOpen(), 1) << "no realvideo.bmp installed, and the clip opens";
    EXPECT_STREQ(reader.GetTitle(), "Harbour at Dawn");
    EXPECT_STREQ(reader.GetAuthor(), "Kestrelon Tests");
    EXPECT_STREQ(reader.GetRights(), "(c) 2024 Kestrelon");
    EXPECT_EQ(reader.HasProperties(), 1);
    EXPECT_NE(std::string(reader.GetProperties()).find("title: Harbour at Dawn\r\n"), std::string::npos);
    EXPECT_EQ(reader.HasVideo(), 1);
    EXPECT_EQ(reader.HasAudio(), 0);
    EXPECT_EQ(reader.HasEvents(), 0);
    EXPECT_EQ(reader.HasImageMaps(), 0);
    EXPECT_EQ(reader.m_nSourceWidth, 176);
    EXPECT_EQ(reader.m_nSourceHeight, 144);
    // The tolerance is wide, but still tells the clip's own second from the five seconds expected
    // of a clip without a thumbnail.
    EXPECT_NEAR(reader.m_tLength.GetSeconds(), 1.0, 0.25) << "the clip's own duration";
}

TEST(RealMediaReader, FramesShowTheThumbnail)
{
    TempDir clips;
    // The program folder is the clip's folder, which holds no realvideo.bmp here, so the colours
    // can come only from the clip.
    CRealMediaReader reader(WriteClip(clips, "clip.rm").c_str(), (clips.Path() + "/").c_str());
    ASSERT_EQ(reader.IsOpen(), 1);
    ASSERT_NE(reader.m_pThumbBits, nullptr);
    // The temporary frame lives until the call has ended, which keeps its image valid during the
    // comparison. The tolerance of 40 allows for lossy video.
    for (int i = 0; i < 3; ++i)
        ExpectQuadrants(NextFrame(reader)->m_pImage, 176, 144, 40);
}

TEST(RealMediaReader, MediaFileGivesBothLetterCasesTheRealMediaReader)
{
    TempDir clips;
    for (const char* name : {"upper.RM", "lower.rm"}) {
        CMediaFile file(WriteClip(clips, name).c_str());
        EXPECT_EQ(file.m_nType, CMediaFile::kTypeVideo);
        CMediaSource* reader = nullptr;
        ASSERT_EQ(file.CreateReader(&reader), 0) << name;
        // Takes ownership before the next ASSERT, which would otherwise leave the test without
        // deleting the reader.
        std::unique_ptr<CMediaSource> owned(reader);
        ASSERT_NE(dynamic_cast<CRealMediaReader*>(reader), nullptr) << name;
        EXPECT_STREQ(reader->GetTitle(), "Harbour at Dawn") << name;
    }
}

TEST(RealMediaReader, ClipWithoutThumbnailShowsTheDecorationPicture)
{
    TempDir clips;
    CRealMediaReader reader(WriteClipWithoutThumbnail(clips, "nothumb.rm").c_str(),
                            ProgramFolderWithDecoration(clips).c_str());
    ASSERT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.m_pThumbBits, nullptr);
    EXPECT_STREQ(reader.GetTitle(), "Harbour at Dawn");
    EXPECT_NEAR(reader.m_tLength.GetSeconds(), 5.0, 1e-9);
    // The output has the bitmap's own size, so no scaling blurs the colours and they can be
    // compared with a tolerance of 0.
    reader.SetOutputSize(CGfxSize(32, 24));
    for (int i = 0; i < 3; ++i)
        ExpectQuadrants(NextFrame(reader)->m_pImage, 32, 24, 0);
}

TEST(RealMediaReader, ClipWithoutThumbnailOrDecorationStillOpens)
{
    TempDir clips;
    TempDir emptyProgramFolder;
    CRealMediaReader reader(WriteClipWithoutThumbnail(clips, "nothumb.rm").c_str(),
                            (emptyProgramFolder.Path() + "/").c_str());
    ASSERT_EQ(reader.IsOpen(), 1);
    FramePtr frame = NextFrame(reader);
    ASSERT_NE(frame->m_pImage, nullptr);
    EXPECT_EQ(WidthOf(frame->m_pImage), 176);
    EXPECT_EQ(PixelAt(frame->m_pImage, 10, 10), RGB(0, 0, 0)) << "black frames of the clip's size";
}

TEST(RealMediaReader, FilesThatAreNotRealMediaDoNotOpen)
{
    media_fixtures::QuietMediaLogs();
    TempDir clips;
    // The decoration is in place, so a refusal below cannot be put down to its absence.
    const std::string programFolder = ProgramFolderWithDecoration(clips);
    std::vector<unsigned char> clip = media_fixtures::ReadBytes(WriteClip(clips, "clip.rm"));
    // Keeps the genuine start of a clip and cuts off the rest, unlike the other files, which are
    // foreign from their first byte or absent.
    clip.resize(30);
    ASSERT_TRUE(media_fixtures::WriteBytes(clips.File("cut.rm"), clip));
    ASSERT_TRUE(media_fixtures::WriteStill(clips.File("picture.rm"), media_fixtures::StillKind::Png24, 16, 16));
    for (const std::string& path : {clips.Write("words.rm", "no clip in here"), clips.File("picture.rm"),
                                    clips.File("cut.rm"), clips.File("gone.rm")}) {
        CRealMediaReader reader(path.c_str(), programFolder.c_str());
        EXPECT_EQ(reader.IsOpen(), 0) << path << ": a decoration picture does not make a clip";
        EXPECT_EQ(reader.GetTitle(), nullptr);
    }
    // Starts as a non-null dummy, so the null found afterwards must have been written by
    // CreateReader.
    CMediaSource* made = reinterpret_cast<CMediaSource*>(1);
    EXPECT_EQ(CMediaFile(clips.File("words.rm").c_str()).CreateReader(&made), 259);
    EXPECT_EQ(made, nullptr);
}

} // namespace
