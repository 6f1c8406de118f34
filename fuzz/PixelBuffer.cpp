// Pixel buffers stored in the graphics archive: any bytes, loaded through a
// memory archive into the class the first byte picks. A buffer that loads
// is read through every run direction, stored again, and what was stored
// loads to the same area and pixel bytes.

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "Win32/Imaging/GfxArchive.h"
#include "Win32/Imaging/PixelBuffer.h"
#include "Win32/Imaging/PixelFormats.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr WORD kClassBits[] = {24, 16, 8, 4, 1};

INT Loaded(const std::vector<BYTE>& bytes, BOOL direct, DWORD bufferSize, CPixelBuffer& buffer)
{
    CGfxMemoryFile file(bytes, direct);
    CGfxArchive archive(file, CGfxArchive::kLoad, bufferSize);
    return buffer.Serialize(archive);
}

std::vector<BYTE> Stored(CPixelBuffer& buffer)
{
    CGfxMemoryFile file;
    {
        CGfxArchive archive(file, CGfxArchive::kStore);
        FUZZ_CHECK(buffer.Serialize(archive) == 0, "a loaded buffer stores");
    }
    return file.GetBytes();
}

// Reads a few runs from the corners of the area; the caller's buffer is as
// long as any run may need.
void ReadCorners(const CPixelBuffer& buffer)
{
    const CGfxRect& area = buffer.GetArea();
    if (area.IsEmpty())
        return;
    std::vector<BYTE> out(4 * 64 + 8);
    for (const CGfxPoint& p : {CGfxPoint(area.left, area.top), CGfxPoint(area.right, area.bottom)}) {
        for (BOOL vertical : {FALSE, TRUE}) {
            LONG done = 0;
            FUZZ_CHECK(buffer.ReadRun(out.data(), p.x, p.y, 64, &done, 3, vertical) == 0, "a run inside reads");
            FUZZ_CHECK(done >= 1 && done <= 64, "and moves what fits");
        }
        (void)buffer.GetChannel(p.x, p.y, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the class (low bits) and the archive's buffer.
    const WORD bits = kClassBits[(data[0] & 0x0F) % std::size(kClassBits)];
    const BOOL direct = (data[0] & 0x80) != 0;
    const DWORD bufferSize = 1 + ((data[0] >> 4) & 0x07) * 9;
    const std::vector<BYTE> bytes(data + 1, data + size);

    std::unique_ptr<CPixelBuffer> buffer(NewPixelBufferOfBits(bits));
    if (Loaded(bytes, direct, bufferSize, *buffer) != 0) {
        FUZZ_CHECK(buffer->GetData() == nullptr, "a refused record leaves no pixels");
        return 0;
    }
    ReadCorners(*buffer);

    std::unique_ptr<CPixelBuffer> again(NewPixelBufferOfBits(bits));
    FUZZ_CHECK(Loaded(Stored(*buffer), FALSE, 0, *again) == 0, "a stored buffer loads");
    FUZZ_CHECK(again->GetArea() == buffer->GetArea(), "to the same area");
    FUZZ_CHECK((again->GetData() == nullptr) == (buffer->GetData() == nullptr), "with or without pixels alike");
    const size_t rowBytes = static_cast<size_t>(buffer->GetLayout().RowBytes());
    if (buffer->GetData() != nullptr && rowBytes != 0) {
        for (LONG row = 0; row < buffer->GetArea().Height(); ++row)
            FUZZ_CHECK(std::equal(buffer->GetData() + row * rowBytes, buffer->GetData() + (row + 1) * rowBytes,
                                  again->GetData() + row * rowBytes),
                       "and the same pixel bytes");
    }
    return 0;
}
