// Received isochronous buffers as the DV stream library puts frames back
// together from them: any bytes as a receive buffer, split until used up;
// no frame is written past its buffer and the results are the library's.

#include <cstring>
#include <vector>

#include "Platform/Outside/Dv1394/Dvavi.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const DWORD format = (data[0] & 1) != 0 ? 3 : 2;
    const size_t frameSize = format == 3 ? 144000 : 120000;
    // The buffer holds exactly the input (after the first byte).
    std::vector<BYTE> buffer(data + 1, data + size);
    buffer.resize(buffer.size() + 4, 0);  // the closing length word
    std::vector<BYTE> frame(frameSize);
    const DWORD receiver = OpenReceiver();
    ConfigSplitter(receiver, 10, format);
    DWORD counter = 0, work = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int call = 0; call < 100000; ++call) {
            const DWORD result = SplitDV(receiver, &counter, &work, buffer.data(),
                                         static_cast<DWORD>(buffer.size()), frame.data());
            FUZZ_CHECK(result == kSplitFrameMore || result == kSplitFrameDone || result == kSplitLostMore ||
                           result == kSplitLostDone || result == kSplitUsedUp,
                       "a known result");
            if (result == kSplitFrameDone || result == kSplitLostDone || result == kSplitUsedUp)
                break;
        }
    }
    CloseReceiver(receiver);
    return 0;
}
