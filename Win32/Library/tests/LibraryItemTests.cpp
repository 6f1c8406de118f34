/*
 * Tests the item base class and the picture item through two small subclasses. The picture tests
 * draw a picture whose pixels encode their own coordinates and read the target back to tell which
 * 80 x 60 frame was shown. The others are table-driven checks of flag changes and of when two
 * items count as the same.
 */
#include "Win32/Library/LibraryPictureItem.h"

#include <gtest/gtest.h>

#include <vector>

#include "Win32/Library/tests/PictureTesting.h"

namespace {

class PathItem : public CLibraryItem {
public:
    PathItem(int kind, const CString& path) : m_kind(kind), m_path(path) {}
    int GetKind() override { return m_kind; }
    CString GetPath() override { return m_path; }

private:
    int m_kind;
    CString m_path;
};

class PictureItem : public CLibraryPictureItem {
public:
    explicit PictureItem(LibraryPicture picture)
    {
        // The picture has to be in place before the frames are set up, since the frame count
        // follows from its size.
        SetPicture(std::move(picture));
        SetupFrames(false);
    }
    int GetKind() override { return 4; }
};

struct FramesCase {
    LONG width;
    LONG height;
    int frameCount;
    std::vector<int> animated; // frames shown by successive animated drawings
};

// The frame a drawing put at the target's origin, told by the numbered
// picture's pixel there.
int FrameShown(IDXSurface* target, LONG pictureWidth)
{
    const DWORD pixel = library_test::ReadPixels(target)[0];
    // Red holds x and green y, so coordinates must stay below 256. In the 240 wide picture with 3
    // columns, a pixel from (80, 60) gives 1 + 1 * 3 = 4. A picture narrower than a cell counts as
    // one column, which also avoids multiplying by zero.
    const int columns = pictureWidth / 80 > 0 ? pictureWidth / 80 : 1;
    const int x = static_cast<int>((pixel >> 16) & 0xFF);
    const int y = static_cast<int>((pixel >> 8) & 0xFF);
    return x / 80 + (y / 60) * columns;
}

class LibraryPictureItems : public testing::Test {
protected:
    LibraryImageFactory::Handle m_use;
};

TEST_F(LibraryPictureItems, FramesAndAnimationFollowThePictureGrid)
{
    // A 240 x 120 picture has 3 x 2 frames. With several frames, animated drawing starts at frame
    // 1 and wraps from the last one back to 1, leaving out frame 0.
    const FramesCase cases[] = {
        {80, 60, 1, {0, 0, 0}},
        {160, 60, 2, {1, 1, 1}},
        {240, 120, 6, {1, 2, 3, 4, 5, 1, 2}},
        {40, 30, 1, {0, 0}},
        {79, 200, 1, {0, 0}},
    };
    for (const FramesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        PictureItem item(library_test::NumberedPicture(c.width, c.height));
        EXPECT_EQ(item.GetFrameCount(), c.frameCount);
        LibraryPicture target = LibraryImageFactory::CreateSurface(80, 60);
        ASSERT_TRUE(target);
        std::vector<int> shown;
        for (size_t i = 0; i < c.animated.size(); ++i) {
            item.DrawToSurface(target.Get(), 0, 0, 80, 60, true);
            shown.push_back(FrameShown(target.Get(), c.width));
        }
        EXPECT_EQ(shown, c.animated);
        // A still drawing shows frame 0 and puts the current frame back to 1, wherever the
        // animation had got to.
        item.DrawToSurface(target.Get(), 0, 0, 80, 60, false);
        EXPECT_EQ(FrameShown(target.Get(), c.width), 0);
        EXPECT_EQ(item.GetCurrentFrame(), 1);
    }
}

TEST_F(LibraryPictureItems, ASmallPictureIsStretchedOverTheWholeCell)
{
    PictureItem item(library_test::NumberedPicture(40, 30));
    LibraryPicture target = LibraryImageFactory::CreateSurface(80, 60);
    item.DrawToSurface(target.Get(), 0, 0, 80, 60, false);
    const library_test::Pixels pixels = library_test::ReadPixels(target.Get());
    // The last pixel is the bottom right corner, which an unscaled 40 x 30 copy would not reach.
    // Red there comes from x near 39, and the limit of 30 leaves room for filtering.
    EXPECT_EQ(pixels.back() >> 24, 0xFFu);
    EXPECT_GT((pixels.back() >> 16) & 0xFF, 30u);
}

TEST(LibraryItem, ModifyFlagsAddsThenRemoves)
{
    struct Case {
        int start, add, remove, expected;
    };
    // Adding comes before removing, so a bit given in both ends up cleared: (1 | 1) & ~1 = 0.
    const Case cases[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {6, 1, 0, 7}, {7, 0, 1, 6}, {1, 1, 1, 0}};
    for (const Case& c : cases) {
        PathItem item(1, "a.wav");
        item.SetFlags(c.start);
        EXPECT_EQ(item.ModifyFlags(c.add, c.remove), c.expected);
        EXPECT_EQ(item.GetFlags(), c.expected);
    }
}

TEST(LibraryItem, IsSameAsNeedsTheSameKindAndPath)
{
    struct Case {
        int kindA;
        const char* pathA;
        int kindB;
        const char* pathB;
        bool same;
    };
    // Paths match regardless of case, but two empty paths do not match even when the kinds are
    // equal.
    const Case cases[] = {
        {1, "/m/a.wav", 1, "/m/a.wav", true},  {1, "/m/a.wav", 1, "/M/A.WAV", true},
        {1, "/m/a.wav", 0, "/m/a.wav", false}, {0, "/m/a.avi", 3, "/m/a.avi", false},
        {1, "", 1, "", false},                 {1, "/m/a.wav", 1, "/m/b.wav", false},
    };
    for (const Case& c : cases) {
        PathItem a(c.kindA, c.pathA);
        PathItem b(c.kindB, c.pathB);
        EXPECT_EQ(a.IsSameAs(&b), c.same) << c.kindA << c.pathA << " " << c.kindB << c.pathB;
    }
}

} // namespace
