/*
 * Exercises CPropertyImage through its public calls: creation by type or descriptor, runs of
 * pixels, conversion, copying and change notification. Most tests build a fresh image with
 * ImageOf, fill it with Paint or FillPlaneRun, then read it back with RowOf or ReadPlaneRun and
 * compare bytes. Rectangles include their right and bottom edges, so (0, 0, 9, 4) is 10 pixels by
 * 5. In the plane list, entry 0 is alpha, entry 1 is the mask and colour starts at entry 2.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageDescriptor.h"
#include "Win32/Imaging/PaletteTable.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelPlaneSet.h"
#include "Win32/Imaging/PropertyImage.h"

namespace {

// Uses EXPECT because ASSERT needs a function that returns void. After a failed creation the
// caller still gets an image, without usable planes, and the failure is already recorded.
std::unique_ptr<CPropertyImage> ImageOf(INT type, const CGfxRect& bounds, INT allocate = 1)
{
    auto image = std::make_unique<CPropertyImage>();
    EXPECT_EQ(image->CreateByType(type, bounds, 0, allocate), gfx::kOk);
    return image;
}

// The fixed rectangle gives 8 by 4 pixels; only the fields the creation rules depend on are
// parameters.
CImageDescriptor DescriptorOf(INT type, WORD planes, WORD bits, INT alpha, INT mask)
{
    return CImageDescriptor(CGfxString(), type, CGfxRect(0, 0, 7, 3), planes, bits, 255, 0, alpha, mask, 0,
                            CGfxRect(0, 0, 0, 0));
}

// Every pixel of a 24-bit image written from its coordinates.
void Paint(CImageBase& image, LONG width, LONG height)
{
    // Row bytes are blue, green, red. The sums are cut to a byte, so coordinates have to stay
    // small for the values to remain distinct.
    std::vector<BYTE> row(static_cast<size_t>(width) * 3);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            row[3 * x] = static_cast<BYTE>(x);
            row[3 * x + 1] = static_cast<BYTE>(y);
            row[3 * x + 2] = static_cast<BYTE>(x + y);
        }
        LONG done = 0;
        // A failing ASSERT here leaves Paint alone; the calling test goes on with a partly painted
        // image.
        ASSERT_EQ(image.WriteRun(row.data(), 0, y, width, &done, 3, FALSE), gfx::kOk);
    }
}

// The row starts as zeros, so a failed read gives back black pixels along with the recorded
// failure.
std::vector<BYTE> RowOf(CImageBase& image, LONG y, LONG width)
{
    std::vector<BYTE> row(static_cast<size_t>(width) * 3);
    LONG done = 0;
    EXPECT_EQ(image.ReadRun(row.data(), 0, y, width, &done, 3, FALSE), gfx::kOk);
    return row;
}

class CountingListener : public CPropertyListener {
public:
    // Counts calls whatever the property, so a test can check how many changes were reported but
    // not which ones.
    void OnPropertyChanged(void*, INT, const CTaggedValue&) override { ++m_nCalls; }
    int m_nCalls = 0;
};

} // namespace

TEST(PropertyImage, CreateByTypeMakesAlphaMaskAndColourEntries)
{
    auto image = ImageOf(7, CGfxRect(0, 0, 9, 4));
    // Two entries for alpha and mask plus three colour planes. The first two exist as slots but
    // hold no plane until one is swapped in.
    EXPECT_EQ(image->GetPlaneCount(), 5);
    EXPECT_FALSE(image->HasPlane(0));
    EXPECT_FALSE(image->HasPlane(1));
    for (INT i = 2; i < 5; ++i)
        EXPECT_TRUE(image->HasPlane(i));
    CImageDescriptor d;
    ASSERT_EQ(image->GetDescriptor(d), gfx::kOk);
    EXPECT_EQ(d.m_nPlaneCount, 5);
    EXPECT_EQ(d.m_nBitsPerSample, 8);
    EXPECT_EQ(image->GetTypeCode(), 1);
    EXPECT_TRUE(image->IsComplete());
}

TEST(PropertyImage, CreationRules)
{
    // One bit a sample does not go with an alpha plane, and the refused creation must leave no
    // entries behind.
    CPropertyImage oneBit;
    EXPECT_EQ(oneBit.CreateFromDescriptor(DescriptorOf(1, 3, 1, 1, 0), 0, 1), gfx::kErrAllocation);
    EXPECT_EQ(oneBit.GetPlaneCount(), 0);

    CPropertyImage twice;
    const CImageDescriptor d = DescriptorOf(5, 3, 8, 0, 1);
    EXPECT_EQ(twice.CreateFromDescriptor(d, 0, 1), gfx::kOk);
    EXPECT_TRUE(twice.HasPlane(1));
    // An image can be created once; a second call is refused even with the same descriptor.
    EXPECT_EQ(twice.CreateFromDescriptor(d, 0, 1), gfx::kErrLocked);

    CPropertyImage none;
    // With zero colour planes and neither alpha nor mask there is nothing to create.
    EXPECT_EQ(none.CreateFromDescriptor(DescriptorOf(5, 0, 8, 0, 0), 0, 1), gfx::kErrUndefined);
    for (INT type : {0, 9})
        EXPECT_EQ(CPropertyImage().CreateByType(type, CGfxRect(0, 0, 1, 1), 0, 1), gfx::kErrUndefined) << type;
    CPropertyImage thirtyTwo;
    EXPECT_EQ(thirtyTwo.CreateByType(8, CGfxRect(0, 0, 1, 1), 0, 1), gfx::kOk);
    // Type 7 has 5 entries, three of them colour. Here the count is 2, as for the alpha and mask
    // slots alone.
    EXPECT_EQ(thirtyTwo.GetPlaneCount(), 2);
}

TEST(PropertyImage, PlanePresenceNeedsThePlane)
{
    auto image = ImageOf(5, CGfxRect(0, 0, 3, 3));
    // Property 7 tells whether there is an alpha plane. Claiming one while entry 0 is empty is
    // refused, while saying there is none agrees with the image and passes.
    EXPECT_EQ(image->SetProperty(7, CTaggedValue(LONG{1}), nullptr), gfx::kErrOutOfRange);
    EXPECT_EQ(image->SetProperty(7, CTaggedValue(LONG{0}), nullptr), gfx::kOk);
    CPixelPlaneSet* alpha = image->CreateAlphaPlane();
    ASSERT_NE(alpha, nullptr);
    // Starts non-null so that the check below proves the swap overwrote it with the empty entry's
    // null.
    CPixelPlaneSet* previous = alpha;
    EXPECT_EQ(image->SwapAlphaPlane(alpha, &previous), gfx::kOk);
    EXPECT_EQ(previous, nullptr);
    EXPECT_TRUE(image->HasPlane(0));
    // The swap itself turned the property to 1; nothing in the test set it.
    EXPECT_EQ(image->GetProperty(7)->GetLong(), 1);
    EXPECT_EQ(image->SetProperty(5, CTaggedValue(LONG{1}), nullptr), gfx::kOk);
}

TEST(PropertyImage, RunsBeforePlanesAndOnEmptyEntries)
{
    CPropertyImage empty;
    BYTE buffer[8] = {};
    // Starts at -1 so that the 0 below shows the count is reset even when the call fails.
    LONG done = -1;
    EXPECT_EQ(empty.ReadPlaneRun(buffer, 0, 0, 1, &done, 2, 1, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(empty.WritePlaneRun(buffer, 0, 0, 1, &done, 2, 1, FALSE), gfx::kErrOutOfRange);
    EXPECT_EQ(empty.FillPlaneRun(0, 0, 0, 1, 0, FALSE), gfx::kErrOutOfRange);

    auto image = ImageOf(3, CGfxRect(0, 0, 3, 3));
    // The entry exists but is empty, which is a different error from an index outside the list.
    // Reading needs a plane, whereas writing and filling an empty entry succeed and do nothing,
    // with a count of 0.
    EXPECT_EQ(image->ReadPlaneRun(buffer, 0, 0, 1, &done, 0, 1, FALSE), gfx::kErrNoImage);
    EXPECT_EQ(image->WritePlaneRun(buffer, 0, 0, 1, &done, 1, 1, FALSE), gfx::kOk);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(image->FillPlaneRun(0, 0, 0, 1, 1, FALSE), gfx::kOk);
    // Type 3 has one colour plane, so its entries are 0 to 2 and index 3 is the first one outside.
    EXPECT_EQ(image->ReadPlaneRun(buffer, 0, 0, 1, &done, 3, 1, FALSE), gfx::kErrOutOfRange);
}

TEST(PropertyImage, ReadRunAsConvertsInPlace)
{
    auto grey = ImageOf(4, CGfxRect(0, 0, 7, 0));
    // Pixels 0 to 3 get 15 and pixels 4 to 7 get 1. Reading three from x = 3 crosses the border,
    // and a 4-bit level is scaled by 17: 15 becomes 255 and 1 becomes 17.
    grey->FillPlaneRun(15, 0, 0, 4, 2, FALSE);
    grey->FillPlaneRun(1, 4, 0, 4, 2, FALSE);
    BYTE out[32] = {};
    LONG done = 0;
    ASSERT_EQ(grey->ReadRunAs(5, out, 3, 0, 3, &done, nullptr, FALSE), gfx::kOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 17);
    EXPECT_EQ(out[2], 17);

    CPaletteTable palette;
    // With a palette the sample is an index: both pixels hold 1, so each becomes entry 1 written
    // blue first, 30, 20, 10. out[5] is the second pixel's red.
    palette.SetEntry(1, CRGBIColor(10, 20, 30, 0));
    ASSERT_EQ(grey->ReadRunAs(7, out, 4, 0, 2, &done, &palette, FALSE), gfx::kOk);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[5], 10);

    auto indexed = ImageOf(3, CGfxRect(0, 0, 3, 0));
    // Indices have no colour of their own, so the conversion to type 7 needs a palette. The
    // targets below are refused even though one is given.
    EXPECT_EQ(indexed->ReadRunAs(7, out, 0, 0, 2, &done, nullptr, FALSE), gfx::kErrNeedsPalette);
    EXPECT_EQ(indexed->ReadRunAs(6, out, 0, 0, 2, &done, &palette, FALSE), gfx::kErrNotSupported);
    EXPECT_EQ(indexed->ReadRunAs(5, out, 0, 0, 2, &done, &palette, FALSE), gfx::kErrNotSupported);
    for (INT target : {0, 8, 9})
        EXPECT_EQ(indexed->ReadRunAs(target, out, 0, 0, 2, &done, &palette, FALSE), gfx::kErrNotSupported);

    auto bits = ImageOf(1, CGfxRect(0, 0, 15, 0));
    bits->FillPlaneRun(0, 0, 0, 16, 2, FALSE);
    // Pixel 9 lies in the second byte of the packed row, so the read has to start inside a byte.
    // It gives white for pixel 9 and black for pixel 10, without a palette.
    bits->FillPlaneRun(1, 9, 0, 1, 2, FALSE);
    ASSERT_EQ(bits->ReadRunAs(7, out, 9, 0, 2, &done, nullptr, FALSE), gfx::kOk);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 0);
}

TEST(PropertyImage, RowBytesByType)
{
    CPropertyImage image;
    struct Case {
        INT count;
        INT type;
        BOOL alpha;
        INT bytes;
    };
    // Packed types round up to whole bytes: 3 pixels of 1 bit take 1 byte, 9 take 2, and 3 of 4
    // bits take 2. Alpha adds a byte a pixel, so type 7 goes from 9 to 12. Type 6 gives 0.
    const Case cases[] = {{3, 1, FALSE, 1}, {3, 2, FALSE, 2}, {3, 7, TRUE, 12}, {3, 6, FALSE, 0},
                          {3, 5, TRUE, 6},  {3, 3, FALSE, 3}, {9, 1, FALSE, 2}, {3, 7, FALSE, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(image.RowBytes(c.count, c.type, c.alpha), c.bytes) << c.type;
    auto sized = ImageOf(7, CGfxRect(0, 0, 9, 4));
    // The width is 10: three bytes a pixel make 30, and with both flags set two bytes a pixel make
    // 20.
    EXPECT_EQ(sized->ImageRowBytes(FALSE, FALSE), 30);
    EXPECT_EQ(sized->ImageRowBytes(TRUE, TRUE), 20);
}

TEST(PropertyImage, ExtractCopiesARectangle)
{
    auto image = ImageOf(7, CGfxRect(0, 0, 19, 9));
    Paint(*image, 20, 10);
    std::unique_ptr<CImageBase> part(image->Extract(CGfxRect(5, 5, 9, 6)));
    ASSERT_NE(part, nullptr);
    CImageDescriptor d;
    ASSERT_EQ(part->GetDescriptor(d), gfx::kOk);
    // Columns 5 to 9 and rows 5 to 6 make 5 by 2 pixels, and the part's bounds start again at the
    // origin. Its pixel (0, 0) therefore holds the source's (5, 5).
    EXPECT_EQ(d.m_rcBounds, CGfxRect(0, 0, 4, 1));
    for (LONG y = 0; y < 2; ++y) {
        const std::vector<BYTE> row = RowOf(*part, y, 5);
        for (LONG x = 0; x < 5; ++x) {
            EXPECT_EQ(row[3 * x], x + 5);
            EXPECT_EQ(row[3 * x + 1], y + 5);
        }
    }
}

TEST(PropertyImage, ClonesKeepEmptyEntriesEmpty)
{
    auto image = ImageOf(7, CGfxRect(0, 0, 3, 3));
    Paint(*image, 4, 4);
    std::unique_ptr<CGfxObject> object(image->Clone());
    auto* clone = dynamic_cast<CPropertyImage*>(object.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPlaneCount(), 5);
    EXPECT_FALSE(clone->HasPlane(0));
    EXPECT_FALSE(clone->HasPlane(1));
    EXPECT_EQ(RowOf(*clone, 2, 4), RowOf(*image, 2, 4));
    // An image that was not created has nothing to clone and gives null.
    EXPECT_EQ(CPropertyImage().Clone(), nullptr);
}

TEST(PropertyImage, AssignAndTheCopyConstructorCopyEveryPlane)
{
    auto image = ImageOf(7, CGfxRect(0, 0, 5, 3));
    Paint(*image, 6, 4);
    CPixelPlaneSet* mask = image->CreateMaskPlane();
    CPixelPlaneSet* previous = nullptr;
    ASSERT_EQ(image->SwapMaskPlane(mask, &previous), gfx::kOk);
    // Marks mask pixels 1 to 3 of row 2. Pixel 0 keeps the 255 of a new mask plane, so the checks
    // below tell copied samples from a plane merely created anew.
    image->FillPlaneRun(9, 1, 2, 3, 1, FALSE);

    CPropertyImage assigned;
    ASSERT_EQ(assigned.Assign(*image), gfx::kOk);
    const CPropertyImage copied(*image);
    for (CPropertyImage* other : {&assigned, const_cast<CPropertyImage*>(&copied)}) {
        EXPECT_TRUE(other->IsSameFormat(*image));
        for (LONG y = 0; y < 4; ++y)
            EXPECT_EQ(RowOf(*other, y, 6), RowOf(*image, y, 6));
        BYTE maskRow[6] = {};
        LONG done = 0;
        ASSERT_EQ(other->ReadPlaneRun(maskRow, 0, 2, 6, &done, 1, 1, FALSE), gfx::kOk);
        EXPECT_EQ(maskRow[0], 255);
        EXPECT_EQ(maskRow[1], 9);
        EXPECT_EQ(maskRow[3], 9);
    }
    // Assigning again works: the properties are reset first.
    auto smaller = ImageOf(5, CGfxRect(0, 0, 1, 1));
    EXPECT_EQ(assigned.Assign(*smaller), gfx::kOk);
    EXPECT_EQ(assigned.GetPlaneCount(), 3);
}

TEST(PropertyImage, ListenersHearOnceAnOutermostUpdate)
{
    CPropertyImage image;
    auto listener = std::make_shared<CountingListener>();
    image.AddListener(listener);
    // Changes made inside the update are held back until EndUpdate, which is why the count is
    // still 0 after the creation.
    image.BeginUpdate();
    ASSERT_EQ(image.CreateByType(7, CGfxRect(0, 0, 3, 3), 0, 1), gfx::kOk);
    EXPECT_EQ(listener->m_nCalls, 0);
    EXPECT_TRUE(image.EndUpdate());
    // Pixel type, bounds, plane count, bits per sample and the clip changed.
    EXPECT_EQ(listener->m_nCalls, 5);
    EXPECT_EQ(image.SetProperty(5, CTaggedValue(LONG{3}), nullptr), gfx::kOk);
    // Outside an update a change is reported at once.
    EXPECT_EQ(listener->m_nCalls, 6);
    EXPECT_EQ(image.RemoveListener(listener), gfx::kOk);
    EXPECT_EQ(image.RemoveListener(listener), gfx::kErrOutOfRange);
}

TEST(PropertyImage, FillRunWritesEachChannelToItsPlane)
{
    auto image = ImageOf(7, CGfxRect(0, 0, 3, 3), 0);
    EXPECT_EQ(image->FillRun(CRGBColor(30, 20, 10), 0, 1, 3, FALSE), gfx::kOk);
    // The last argument turns the run vertical: column 3, rows 0 to 3. Row 1 thus ends in this
    // colour, after the three pixels of the first fill, and both come back blue first.
    EXPECT_EQ(image->FillRun(CRGBColor(1, 2, 3), 3, 0, 4, TRUE), gfx::kOk);
    const std::vector<BYTE> row = RowOf(*image, 1, 4);
    EXPECT_EQ(row, (std::vector<BYTE>{10, 20, 30, 10, 20, 30, 10, 20, 30, 3, 2, 1}));
}
