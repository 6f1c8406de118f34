// Configuration ROM images as the DV device enumeration walks them: any
// bytes, short or long, are cut or padded to the 1036-byte image the bus
// library hands over; the unit walk and the description never read past it.

#include <cstring>
#include <vector>

#include "Win32/DV/DVAvc.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the image, so that the sanitizers see any read beyond it.
    std::vector<BYTE> rom(kDVRomSize, 0);
    std::memcpy(rom.data(), data, size < rom.size() ? size : rom.size());
    const int avc = DVIsAvcUnit(rom.data());
    FUZZ_CHECK(avc == 0 || avc == 1, "the unit test answers 0 or 1");
    const CString description = DVGetDeviceDescription(rom.data());
    const DWORD vendor = static_cast<DWORD>(rom[12]) << 16 | rom[13] << 8 | rom[14];
    const bool known = vendor == 0x080046 || vendor == 0x080146 || vendor == 0x008045 || vendor == 0x008088 ||
                       vendor == 0x000085;
    FUZZ_CHECK(description.IsEmpty() == (!known && avc == 0), "a description exactly for DV devices");
    return 0;
}
