// The library's picture blocks: raw and run-length coded MIB blocks as the
// library reads them from its files and its "LibUI" store. A block that
// reads is written again, raw and coded, and reads back to the same pixels.

#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Library/MibCodec.h"
#include "fuzz/FuzzSupport.h"

namespace {

void RoundTrip(const mib::Image& image, bool coded)
{
    CMemFile file;
    mib::WriteBlock(&file, image, coded);
    file.SeekToBegin();
    mib::Image again;
    FUZZ_CHECK(mib::ReadBlock(&file, again), "a written block reads");
    FUZZ_CHECK(again.pixels == image.pixels, "the same pixels");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    mib::Image image;
    if (!mib::ReadBlock(&file, image))
        return 0;
    FUZZ_CHECK(mib::IsAcceptableSize(image.width, image.height), "a block that reads has an acceptable size");
    FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 4, "every pixel is there");
    FUZZ_CHECK(file.GetPosition() <= bytes.size(), "nothing read past the data");
    RoundTrip(image, false);
    RoundTrip(image, true);
    return 0;
}
