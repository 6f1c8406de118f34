/*
 * Gives the tests a narrow way to the simulated capture devices: it copies the card's state out,
 * sets its routing, plugs devices in and out, and passes picture readings on to the capture code.
 * The card is one shared object, so the functions that touch its fields directly hold its lock.
 */
#include "Platform/DShow/Filters/testing/SimulatedCapture.h"

#include <mutex>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/TestPicture.h"

namespace capture_testing {

CardState SimulatedCardState()
{
    dshow::capture::CardHardware& card = dshow::capture::SimulatedCard();
    std::lock_guard<std::mutex> guard(card.lock);
    const dshow::capture::PictureSettings& picture = card.picture;
    // CardState's fields are all longs filled by position, so a changed order here would still
    // compile.
    return CardState{picture.input,    picture.channel,    card.standard, picture.brightness,
                     picture.contrast, picture.saturation, picture.hue};
}

void SetSimulatedCardInput(long input, long channel)
{
    dshow::capture::CardHardware& card = dshow::capture::SimulatedCard();
    std::lock_guard<std::mutex> guard(card.lock);
    card.picture.input = input;
    card.picture.channel = channel;
}

void ResetSimulatedDevices()
{
    dshow::capture::ResetSimulatedCard();
    // Plugs in just the devices that are out, so the others get no second arrival.
    for (const char* kind : {"card", "audio", "dv"})
        if (!dshow::capture::IsSimulatedDevicePlugged(kind))
            dshow::capture::SetSimulatedDevicePlugged(kind, true);
}

void PlugSimulatedDevice(const std::string& kind, bool plugged)
{
    dshow::capture::SetSimulatedDevicePlugged(kind, plugged);
}

int64_t ReadFrameNumber(const GUID& subtype, int width, int height, const BYTE* bits)
{
    return dshow::capture::ReadFrameNumber(subtype, width, height, bits);
}

int MeanLuma(const GUID& subtype, int width, int height, const BYTE* bits)
{
    return dshow::capture::MeanLuma(subtype, width, height, bits);
}

} // namespace capture_testing
