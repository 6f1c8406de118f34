#include "Win32/Library/LibraryItemPictures.h"

#include <memory>
#include <vector>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryRecordFile.h"

#include "Platform/Mfc/File.h"

LibraryPicture MakeScaledPicture(const CIplImage& image, LONG width, LONG height)
{
    // An image of the size already is not copied: CreateResized gives null.
    std::unique_ptr<CIplImage> scaled(image.CreateResized(width, height));
    const CIplImage& source = scaled ? *scaled : image;
    LibraryPicture picture = LibraryImageFactory::CreateSurface(width, height);
    com::ComPtr<IDXDCLock> lock = LibraryImageFactory::GetSurfaceDC(picture.Get());
    if (!lock)
        return LibraryPicture();
    source.Draw(lock->GetDC(), RECT{0, 0, width, height});
    return picture;
}

void DrawUIOverlay(IDXSurface* target, LPCSTR name)
{
    LibraryPicture overlay = LibraryImageFactory::LoadUIImage(name);
    LibraryImageFactory::DrawCell(target, 0, 0, overlay.Get(), true, true, 0, 0, 0, 0);
}

void WriteRecordPicture(CLibraryRecordFile& record, IDXSurface* picture)
{
    if (!picture) {
        record.WriteInt(0);
        return;
    }
    record.WriteInt(1);
    LibraryImageFactory::WriteImageBlock(record.GetFile(), picture);
}

LibraryPicture ReadRecordPicture(CLibraryRecordFile& record)
{
    if (record.ReadInt(0) == 0)
        return LibraryPicture();
    // The block is taken from the bytes left in the record, so it can never
    // read past the record's end whatever its header claims.
    std::vector<BYTE> bytes(static_cast<size_t>(record.GetRemaining()));
    if (bytes.empty() || !record.ReadRaw(bytes.data(), static_cast<UINT>(bytes.size())))
        return LibraryPicture();
    CMemFile block(bytes.data(), static_cast<UINT>(bytes.size()));
    return LibraryImageFactory::ReadImageBlock(&block);
}
