#pragma once
// The simulated DV camcorder's input as the tests of the layers above see
// it: the frames sent to it (their number and bytes, the first and the
// last) and the property sets it was given.

#include <cstdint>
#include <vector>

#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

namespace camcorder_testing {

struct PropertySent {
    GUID set;
    DWORD id;
    std::vector<BYTE> instance;
    std::vector<BYTE> data;
};

struct Received {
    long frames = 0;
    int64_t bytes = 0;
    std::vector<BYTE> first;
    std::vector<BYTE> last;
    std::vector<PropertySent> properties;
};

Received SimulatedDvReceived();
void ResetSimulatedDvReceived();

} // namespace camcorder_testing
