/*
 * Copies the simulated camcorder's record, field by field, into types that tests can use without
 * the capture headers, and passes their reset on to it.
 */
#include "Platform/DShow/Filters/testing/CamcorderTesting.h"

#include "Platform/DShow/Filters/Capture/Capture.h"

namespace camcorder_testing {

Received SimulatedDvReceived()
{
    const dshow::capture::DvReceived got = dshow::capture::SimulatedDvReceived();
    Received received{got.frames, got.bytes, got.first, got.last, {}};
    for (const dshow::capture::DvPropertySent& sent : got.properties)
        received.properties.push_back(PropertySent{sent.set, sent.id, sent.instance, sent.data});
    return received;
}

void ResetSimulatedDvReceived() { dshow::capture::ResetSimulatedDvReceived(); }

} // namespace camcorder_testing
