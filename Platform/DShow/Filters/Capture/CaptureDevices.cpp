// The family's devices as the device enumerator lists them, chosen by
// KESTRELON_CAPTURE_DEVICES and named by KESTRELON_SIMULATED_CAPTURE_NAMES
// (see Capture.h), both read afresh on every listing.

#include <cstdlib>
#include <map>
#include <string>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/DShow/Filters/Capture/DevicePages.h"
#include "Platform/DShow/Filters/Capture/RealDevices.h"
#include "Platform/DShow/Filters/SystemFilterTables.h"
#include "Platform/DShow/Filters/Writing/Writing.h"
#include "Platform/DShow/Runtime/LiveDevices.h"

namespace dshow {
namespace capture {
namespace {

std::string Setting(const char* name)
{
    // Constructing a std::string from a null pointer is undefined, so an unset variable becomes ""
    // here, and callers can't tell unset from set but empty.
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool HasOption(const std::string& option)
{
    // Commas around both the list and the option make this a whole-item match: "fail" is not found
    // in ",fail-once,". A space beside a comma would prevent the match.
    std::string options = "," + Setting("KESTRELON_SIMULATED_CAPTURE_OPTIONS") + ",";
    return options.find("," + option + ",") != std::string::npos;
}

// The simulated devices' names by kind, with the renames applied.
std::map<std::string, std::string> SimulatedNames()
{
    std::map<std::string, std::string> names = {
        {"card", "Kestrelon Simulated Capture Card"},
        {"audio", "Kestrelon Simulated Audio Input"},
        {"dv", "Microsoft DV Camera and VCR"},
    };
    std::string renames = Setting("KESTRELON_SIMULATED_CAPTURE_NAMES");
    size_t start = 0;
    // The bound is <= so that start may equal the size, where substr still gives an empty item. An
    // empty setting makes one harmless pass, and the last item sets start to size + 1, which ends
    // the loop.
    while (start <= renames.size()) {
        size_t end = renames.find(';', start);
        if (end == std::string::npos)
            end = renames.size();
        std::string item = renames.substr(start, end - start);
        size_t equals = item.find('=');
        // Only the first '=' splits, so a name may contain '=' but not ';'. An item without '=' is
        // skipped, and a later item for the same kind replaces an earlier one.
        if (equals != std::string::npos)
            names[item.substr(0, equals)] = item.substr(equals + 1);
        start = end + 1;
    }
    // Done after the renames so that "hybrid" follows a renamed card. An explicit "hybrid=" counts
    // as present and stays empty, which drops the card from AM_KSCATEGORY_CAPTURE only.
    if (!names.count("hybrid"))
        names["hybrid"] = names["card"];
    return names;
}

// Writes the current options into the shared card hardware before making the filter. Every flag is
// assigned each time, so an option since removed is switched off by the next creation. The inner
// block releases the non-recursive lock before the filter is made.
HRESULT CreateCard(const std::string& id, REFIID riid, void** object)
{
    if (HasOption("card-fails"))
        return E_FAIL;
    {
        CardHardware& card = SimulatedCard();
        std::lock_guard<std::mutex> guard(card.lock);
        const bool once = HasOption("fail-once");
        const bool capturing = HasOption("fail-capture");
        // The || terms group before the ?:, so any of the three options gives frame 60. "fail"
        // alone leaves run 0 (every run), "fail-once" gives run 1, and "fail-capture" gives run 2
        // and wins if both are set.
        card.failingFrame = HasOption("fail") || once || capturing ? 60 : -1;
        card.failingRun = capturing ? 2 : once ? 1 : 0;
        // 0x5 is bits 0 and 2, brightness and hue.
        card.procAmpProperties = HasOption("brightness-hue") ? 0x5 : 0xF;
        card.oversize = HasOption("oversize");
        card.twoRates = HasOption("tworates");
    }
    // The name after "sim:card:" tells a Video for Windows driver.
    const bool vfw = id.find(":MSVIDEO:") != std::string::npos;
    // A name beginning "MSVIDEO:" gives an id such as "sim:card:MSVIDEO:X", which passes 7 (all
    // three dialogs), or 0 with "vfwnodialogs". 0 still means a Video for Windows card; only -1
    // means WDM.
    return CreateSimulatedCardCapture(riid, object, HasOption("preview"),
                                      vfw ? (HasOption("vfwnodialogs") ? 0 : 1 | 2 | 4) : -1);
}
HRESULT CreateCrossbar(const std::string&, REFIID riid, void** object)
{
    return CreateSimulatedCrossbar(riid, object, HasOption("audiocrossbar"));
}
HRESULT CreateAudioCrossbar(const std::string&, REFIID riid, void** object)
{
    return CreateSimulatedAudioCrossbar(riid, object);
}
HRESULT CreateTuner(const std::string&, REFIID riid, void** object) { return CreateSimulatedTuner(riid, object); }
HRESULT CreateTVAudio(const std::string&, REFIID riid, void** object) { return CreateSimulatedTVAudio(riid, object); }
HRESULT CreateAudio(const std::string&, REFIID riid, void** object)
{
    // Tested at creation, not at listing, so the device stays in the list and refuses only when
    // chosen.
    return HasOption("audio-fails") ? E_FAIL : CreateSimulatedAudioCapture(riid, object);
}
// The camcorder named "DVcam Capture" answers that driver's property set.
HRESULT CreateDv(const std::string& path, REFIID riid, void** object)
{
    const std::string tiName = ":DVcam Capture";
    // The size test comes first because the unsigned subtraction would wrap on a shorter path. For
    // "sim:dv:DVcam Capture" (20 characters) the 14-character suffix is compared from index 6, the
    // colon before the name.
    const bool ti = path.size() >= tiName.size() && path.compare(path.size() - tiName.size(), tiName.size(), tiName) == 0;
    return CreateSimulatedDvCamcorder(riid, object, HasOption("pal"), ti);
}

void AddSimulated(std::vector<LiveDevice>& devices, const std::string& kind, const std::string& name,
                  HRESULT (*create)(const std::string&, REFIID, void**))
{
    // The card's other filters come and go with the card.
    const bool card = kind == "hybrid" || kind == "crossbar" || kind == "audiocrossbar" || kind == "tuner" ||
                      kind == "tvaudio";
    // An empty name or an unplugged device adds nothing, so callers need not test for either. The
    // path built here carries the kind and name that CreateCard and CreateDv look for.
    if (!name.empty() && IsSimulatedDevicePlugged(card ? "card" : kind))
        devices.push_back(LiveDevice{"sim:" + kind + ":" + name, com::Utf8ToWide(name), create});
}

std::vector<LiveDevice> SimulatedDevices(REFCLSID category)
{
    std::map<std::string, std::string> names = SimulatedNames();
    // The reference stays valid through the later names[...] lookups, since inserting into a
    // std::map does not move its elements.
    const std::string& card = names["card"];
    std::vector<LiveDevice> devices;
    if (category == CLSID_VideoInputDeviceCategory) {
        AddSimulated(devices, "card", card, &CreateCard);
        AddSimulated(devices, "dv", names["dv"], &CreateDv);
    } else if (category == AM_KSCATEGORY_CAPTURE) {
        AddSimulated(devices, "hybrid", names["hybrid"], &CreateCard);
    } else if (category == CLSID_AudioInputDeviceCategory) {
        AddSimulated(devices, "audio", names["audio"], &CreateAudio);
    } else if (!card.empty() && category == AM_KSCATEGORY_CROSSBAR) {
        AddSimulated(devices, "crossbar", card + " Crossbar", &CreateCrossbar);
        if (HasOption("audiocrossbar"))
            AddSimulated(devices, "audiocrossbar", card + " Audio Crossbar", &CreateAudioCrossbar);
    } else if (!card.empty() && category == AM_KSCATEGORY_TVTUNER) {
        AddSimulated(devices, "tuner", card + " TV Tuner", &CreateTuner);
    } else if (!card.empty() && category == AM_KSCATEGORY_TVAUDIO) {
        AddSimulated(devices, "tvaudio", card + " TV Audio", &CreateTVAudio);
    }
    return devices;
}

std::vector<LiveDevice> ListDevices(REFCLSID category)
{
    // The compressors are the machine's whatever capture devices are listed.
    if (category == CLSID_VideoCompressorCategory)
        return CompressorDevices();
    std::string which = Setting("KESTRELON_CAPTURE_DEVICES");
    // Returns before WatchDevices and RealDevices, so a simulated-only setup never touches the
    // machine's own devices.
    if (which == "simulated")
        return SimulatedDevices(category);
    WatchDevices();
    std::vector<LiveDevice> devices = RealDevices(category);
    if (which == "real")
        return devices;
    if (which == "all") {
        std::vector<LiveDevice> simulated = SimulatedDevices(category);
        devices.insert(devices.end(), simulated.begin(), simulated.end());
        return devices;
    }
    // Reached when the setting is unset or not a known word. AnyRealDevice takes no category, so
    // the choice is for the whole machine: once it has a real device, a category without one lists
    // empty rather than falling back to simulated devices.
    return AnyRealDevice() ? devices : SimulatedDevices(category);
}

} // namespace

void InstallCaptureDevices()
{
    RegisterDevicePages();
    // Only the function is handed over; the environment is read when ListDevices is called, so a
    // changed setting applies to the next listing.
    SetLiveDeviceProvider(&ListDevices);
}

} // namespace capture

namespace {

// Fits the card to the table's two-argument creator. It bypasses CreateCard, so the options are
// not read: the card is WDM without a preview pin, and the shared hardware keeps the flags it
// already had.
HRESULT CreateCardByClass(REFIID riid, void** object) { return capture::CreateSimulatedCardCapture(riid, object, false); }

} // namespace

// The simulated devices are creatable by class identifier as well.
const SystemFilter kCaptureFilters[] = {
    {&capture::CLSID_SimulatedCardCapture, u"Simulated Capture Card", MERIT_DO_NOT_USE, nullptr, &CreateCardByClass},
    {&capture::CLSID_SimulatedCrossbar, u"Simulated Crossbar", MERIT_DO_NOT_USE, nullptr,
     &capture::CreateSimulatedCrossbar},
    {&capture::CLSID_SimulatedTVTuner, u"Simulated TV Tuner", MERIT_DO_NOT_USE, nullptr,
     &capture::CreateSimulatedTuner},
    {&capture::CLSID_SimulatedTVAudio, u"Simulated TV Audio", MERIT_DO_NOT_USE, nullptr,
     &capture::CreateSimulatedTVAudio},
    {&capture::CLSID_SimulatedAudioCapture, u"Simulated Audio Input", MERIT_DO_NOT_USE, nullptr,
     &capture::CreateSimulatedAudioCapture},
    {&capture::CLSID_SimulatedAudioCrossbar, u"Simulated Audio Crossbar", MERIT_DO_NOT_USE, nullptr,
     &capture::CreateSimulatedAudioCrossbar},
};
// Taken from the array itself, so an added row is counted without a change here.
const size_t kCaptureFilterCount = std::size(kCaptureFilters);

void InstallCaptureDeviceProvider() { capture::InstallCaptureDevices(); }

} // namespace dshow
