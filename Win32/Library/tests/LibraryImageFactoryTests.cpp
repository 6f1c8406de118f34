/*
 * Checks how pictures are made and drawn: from coded blocks, from the streams of a store, from
 * bitmap resources, and by copying or scaling one surface onto another. The factory works only
 * while a Handle is alive, so the LibraryPictures fixture holds one through each of its tests. The
 * tests of LibraryPictureFactory do without the fixture, because they watch what happens when the
 * last Handle goes. Results are compared as 32-bit pixels with alpha in the top byte.
 */
#include "Win32/Library/LibraryImageFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Com/Storage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/MibCodec.h"
#include "Win32/Library/tests/PictureTesting.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/TempDir.h"

namespace {

using library_test::Bytes;
using library_test::MakePicture;
using library_test::MibHeader;
using library_test::Pixels;
using library_test::ReadPixels;

// Widens each char by itself, which is right for ASCII only, so the folder and stream names given
// here must be ASCII.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Writes a "LibUI" store into `folder` with the given streams.
void WriteStore(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& streams)
{
    // Opened for exclusive use; the store is released when the function returns, and only then can
    // the factory open it.
    com::ComPtr<IStorage> store;
    ASSERT_EQ(StgCreateDocfile(Wide(folder + "/LibUI").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                               0, store.Receive()),
              S_OK);
    for (const auto& [name, bytes] : streams) {
        com::ComPtr<IStream> stream;
        ASSERT_EQ(store->CreateStream(Wide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                      stream.Receive()),
                  S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    }
}

Bytes CodedBlock(const mib::Image& image)
{
    CMemFile file;
    mib::WriteBlock(&file, image, true);
    // The position stands at the end after writing, so the length gives the size of the buffer and
    // the file is rewound before it is read.
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

class LibraryPictures : public testing::Test {
protected:
    // Counts as a user of the factory for as long as the test runs.
    LibraryImageFactory::Handle m_use;
};

TEST_F(LibraryPictures, ACodedBlockBecomesASurfaceOfItsPixels)
{
    Bytes block = MibHeader(2, 1, 1);
    // The coded data is 12 bytes long: four groups of three.
    library_test::AppendDword(block, 12);
    // One group per channel, in the order red, green, blue, alpha, each setting its value for both
    // pixels: 10, 20, 30 and 255 make 0xFF0A141E twice.
    block.insert(block.end(), {0x18, 2, 10, 0x18, 2, 20, 0x18, 2, 30, 0x18, 2, 255});
    CMemFile file(block.data(), static_cast<UINT>(block.size()));
    LibraryPicture picture = LibraryImageFactory::ReadImageBlock(&file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(ReadPixels(picture.Get()), (Pixels{0xFF0A141E, 0xFF0A141E}));

    CMemFile written;
    ASSERT_TRUE(LibraryImageFactory::WriteImageBlock(&written, picture.Get()));
    // A 9-byte header and two pixels of four bytes: the picture is written as plain pixels, though
    // it was read from a coded block.
    EXPECT_EQ(written.GetLength(), 9u + 8u);
    written.SeekToBegin();
    LibraryPicture again = LibraryImageFactory::ReadImageBlock(&written);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadPixels(again.Get()), ReadPixels(picture.Get()));
}

TEST_F(LibraryPictures, TheStoreIsReadOnceAndItsPicturesCachedByName)
{
    testing_support::TempDir folder;
    mib::Image image{3, 2, Bytes(3 * 2 * 4, 0x40)};
    WriteStore(folder.Path(), {{"CacheProbe.MIB", CodedBlock(image)}, {"Broken.MIB", MibHeader(0, 0, 0)}});
    // The folder is set first and the images forgotten afterwards, so that nothing loaded from
    // another folder answers the calls below.
    SetLibraryProgramFolder(folder.Path().c_str());
    LibraryImageFactory::ForgetUIImages();

    LibraryPicture first = LibraryImageFactory::LoadUIImage("CacheProbe.MIB");
    ASSERT_TRUE(first);
    EXPECT_EQ(LibraryImageFactory::GetSize(first.Get()).cx, 3);
    // The same surface, not just an equal one, shows that the second call was answered from the
    // cache.
    EXPECT_EQ(LibraryImageFactory::LoadUIImage("CacheProbe.MIB").Get(), first.Get());
    EXPECT_FALSE(LibraryImageFactory::LoadUIImage("Broken.MIB"));
    EXPECT_FALSE(LibraryImageFactory::LoadUIImage("Missing.MIB"));
    // The folder setting and the cache are shared by the whole process, so they are reset before
    // the temporary folder goes.
    SetLibraryProgramFolder("");
    LibraryImageFactory::ForgetUIImages();
}

TEST(LibraryPictureFactory, AResourcePictureIsMadeAgainAfterTheLastUserWent)
{
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    constexpr UINT kBitmap = 835;
    // Declared outside the block so that it outlives the first user. While it is held its address
    // cannot be used again, which gives the comparison of the two pointers below its meaning.
    LibraryPicture first;
    {
        LibraryImageFactory::Handle use;
        first = LibraryImageFactory::LoadResourceImage(kBitmap);
        ASSERT_TRUE(first);
        EXPECT_EQ(LibraryImageFactory::LoadResourceImage(kBitmap).Get(), first.Get());
    }
    // The last Handle took the factory with it, and the cached pictures too, as the new surface
    // below shows.
    EXPECT_FALSE(LibraryImageFactory::HasFactory());
    LibraryImageFactory::Handle use;
    LibraryPicture second = LibraryImageFactory::LoadResourceImage(kBitmap);
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    // Drawn through GDI, every pixel is opaque.
    for (DWORD pixel : ReadPixels(second.Get()))
        ASSERT_EQ(pixel >> 24, 0xFFu);
}

TEST(LibraryPictureFactory, WithoutAUserThereIsNothingToDrawWith)
{
    // The count is shared by the process, so the test depends on no other Handle being alive.
    ASSERT_EQ(LibraryImageFactory::GetUseCount(), 0);
    EXPECT_FALSE(LibraryImageFactory::CreateSurface(4, 4));
    // A complete block of one plain pixel, so the read can fail only for want of a factory.
    Bytes block = MibHeader(1, 1, 0);
    block.insert(block.end(), {1, 2, 3, 255});
    CMemFile file(block.data(), static_cast<UINT>(block.size()));
    EXPECT_FALSE(LibraryImageFactory::ReadImageBlock(&file));
}

// A format the factory does not make falls back on a DIB section offered
// as raw pixels, which works as any picture does.
TEST_F(LibraryPictures, ARefusedSurfaceFallsBackOnADibSection)
{
    // IID_IUnknown stands where a pixel format belongs, which makes the factory refuse.
    LibraryPicture picture = LibraryImageFactory::CreateSurface(3, 2, &IID_IUnknown);
    ASSERT_TRUE(picture);
    EXPECT_EQ(LibraryImageFactory::GetSize(picture.Get()).cx, 3);
    com::ComPtr<IDXARGBReadWritePtr> pointer = LibraryImageFactory::LockPixels(picture.Get());
    ASSERT_TRUE(pointer);
    // Colours are premultiplied, as the TRUE in the descriptor says, so no channel exceeds its
    // alpha, as in 0x80404040.
    Pixels pixels{0xFF102030, 0x80404040, 0, 0xFFFFFFFF, 0xFF000000, 0x01010101};
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(pixels.data()), TRUE, RECT{0, 0, 3, 2}, 0};
    ASSERT_EQ(pointer->PackRect(&desc), S_OK);
    // Releasing the pointer ends the lock before ReadPixels asks for the pixels.
    pointer = nullptr;
    EXPECT_EQ(ReadPixels(picture.Get()), pixels);
}

// A cell below the top of the source stops at the source's last row.
TEST_F(LibraryPictures, ACellIsClippedToItsSource)
{
    LibraryPicture source = library_test::NumberedPicture(4, 4);
    LibraryPicture target = MakePicture(4, 4, Pixels(16, 0));
    LibraryImageFactory::DrawCell(target.Get(), 0, 0, source.Get(), false, true, 2, 0, 1, 2);
    // Columns 1 and 2 of the source's rows 2 and 3 land in the top left corner; the rest of the
    // target stays 0.
    Pixels expected(16, 0);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x)
            expected[static_cast<size_t>(y * 4 + x)] = library_test::Numbered(1 + x, 2 + y);
    EXPECT_EQ(ReadPixels(target.Get()), expected);
}

TEST_F(LibraryPictures, ScalingTakesTheNearestPixelAtLowQualityAndBlendsAtHigh)
{
    LibraryPicture source = MakePicture(2, 1, {0xFF000000, 0xFFFFFFFF});
    LibraryPicture low = MakePicture(8, 1, Pixels(8, 0));
    // Each source pixel covers four of the eight target pixels, with a hard edge in the middle.
    LibraryImageFactory::DrawScaled(low.Get(), 0, 0, 8, 1, source.Get(), false, false, true);
    EXPECT_EQ(ReadPixels(low.Get()), (Pixels{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF,
                                              0xFFFFFFFF, 0xFFFFFFFF}));

    LibraryPicture high = MakePicture(8, 1, Pixels(8, 0));
    LibraryImageFactory::DrawScaled(high.Get(), 0, 0, 8, 1, source.Get(), true, false, true);
    const Pixels smooth = ReadPixels(high.Get());
    // Both source pixels are grey, so one channel is enough; values between 0x10 and 0xF0 can only
    // come from blending.
    int between = 0;
    for (DWORD pixel : smooth)
        between += (pixel & 0xFF) > 0x10 && (pixel & 0xFF) < 0xF0;
    EXPECT_GE(between, 2);
    // Brightness may stay level from left to right but never drops.
    for (size_t i = 1; i < smooth.size(); ++i)
        EXPECT_GE(smooth[i] & 0xFF, smooth[i - 1] & 0xFF);
}

TEST_F(LibraryPictures, AScaledTranslucentPictureBlendsOverItsTarget)
{
    // Premultiplied red at alpha 0x80. Over opaque blue it leaves 255 - 128 = 127 of the blue, so
    // about 0x80 red and 0x7F blue are expected.
    LibraryPicture source = MakePicture(1, 1, {0x80800000});
    LibraryPicture target = MakePicture(3, 2, Pixels(6, 0xFF0000FF));
    LibraryImageFactory::DrawScaled(target.Get(), 1, 0, 2, 2, source.Get(), true, true, false);
    const Pixels result = ReadPixels(target.Get());
    EXPECT_EQ(result[0], 0xFF0000FFu);
    // The 2 by 2 square starts at column 1 of a target three wide, which gives indexes 1 and 2 in
    // the first row and 4 and 5 in the second.
    for (size_t i : {1u, 2u, 4u, 5u}) {
        const DWORD pixel = result[i];
        EXPECT_EQ(pixel >> 24, 0xFFu);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x80, 2);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0x7F, 2);
    }
}

} // namespace
