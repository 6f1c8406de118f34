/*
 * Lists the V4L2 nodes and ALSA capture devices present at the moment of the call as LiveDevice
 * entries for a device category. An entry holds an identifier, a wide display name and the
 * function that creates its filter. The identifier is a kind prefix, a colon and the node's path
 * or ALSA name; the create function cuts the prefix off again and opens what remains. The lists
 * are not cached here, so asking again shows devices that have come or gone.
 */
#include "Platform/DShow/Filters/Capture/RealDevices.h"

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/Filters/Capture/Alsa.h"
#include "Platform/DShow/Filters/Capture/V4l2.h"

namespace dshow::capture {
namespace {

HRESULT CreateV4l2(const std::string& id, REFIID riid, void** object)
{
    return CreateV4l2Capture(id.substr(id.find(':') + 1), riid, object);
}

HRESULT CreateCrossbar(const std::string& id, REFIID riid, void** object)
{
    return CreateV4l2Crossbar(id.substr(id.find(':') + 1), riid, object);
}

HRESULT CreateTuner(const std::string& id, REFIID riid, void** object)
{
    return CreateV4l2Tuner(id.substr(id.find(':') + 1), riid, object);
}

std::vector<LiveDevice> V4l2Devices()
{
    std::vector<LiveDevice> devices;
    for (const V4l2Node& node : ListV4l2Nodes(TheV4l2Io()))
        devices.push_back(LiveDevice{"v4l2:" + node.path, com::Utf8ToWide(node.card), &CreateV4l2});
    return devices;
}

// The crossbars and tuners in front of the V4L2 devices that have them.
std::vector<LiveDevice> V4l2Companions(REFCLSID category)
{
    // Whatever is not the crossbar category is taken as the tuner's, so the caller must pass one
    // of the two, as RealDevices does.
    const bool crossbars = category == AM_KSCATEGORY_CROSSBAR;
    std::vector<LiveDevice> devices;
    for (const V4l2Node& node : ListV4l2Nodes(TheV4l2Io())) {
        if (crossbars && HasCrossbar(node.inputs))
            devices.push_back(LiveDevice{"v4l2-crossbar:" + node.path, com::Utf8ToWide(node.card + " Crossbar"),
                                         &CreateCrossbar});
        else if (!crossbars && HasTuner(node.inputs))
            devices.push_back(LiveDevice{"v4l2-tuner:" + node.path, com::Utf8ToWide(node.card + " TV Tuner"),
                                         &CreateTuner});
    }
    return devices;
}

HRESULT CreateAlsa(const std::string& id, REFIID riid, void** object)
{
    // The cut is at the first colon, so colons within the ALSA name survive: "alsa:hw:1,0" gives
    // "hw:1,0".
    return CreateAlsaCapture(id.substr(id.find(':') + 1), riid, object);
}

std::vector<LiveDevice> AlsaDevices()
{
    std::vector<LiveDevice> devices;
    for (const AlsaDevice& device : ListAlsaCaptureDevices())
        devices.push_back(LiveDevice{"alsa:" + device.name, com::Utf8ToWide(device.description), &CreateAlsa});
    return devices;
}

} // namespace

std::vector<LiveDevice> RealDevices(REFCLSID category)
{
    if (category == CLSID_VideoInputDeviceCategory)
        return V4l2Devices();
    if (category == CLSID_AudioInputDeviceCategory)
        return AlsaDevices();
    if (category == AM_KSCATEGORY_CROSSBAR || category == AM_KSCATEGORY_TVTUNER)
        return V4l2Companions(category);
    // An unknown category has no real devices; it is not an error.
    return {};
}

// A machine with a sound card but no camera still counts: its devices are
// listed, the simulated ones are not.
bool AnyRealDevice() { return !V4l2Devices().empty() || !AlsaDevices().empty(); }

} // namespace dshow::capture
