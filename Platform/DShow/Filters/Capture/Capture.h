#pragma once
// The capture filter family: the capture devices of the machine (V4L2
// video, ALSA audio) and the simulated ones (an analog card with its
// crossbar, TV tuner and TV audio, an audio input and a DV camcorder),
// listed to the system device enumerator through its live-device seam.
//
// Which devices are listed is read each time a category is listed, from
// KESTRELON_CAPTURE_DEVICES: "real" (V4L2 and ALSA only), "simulated" (the
// simulated ones only; tests set this), "all"; unset, the real devices
// when the machine has any, else the simulated ones.
// KESTRELON_SIMULATED_CAPTURE_NAMES renames the simulated devices:
// "card=Name;audio=Name;dv=Name" (an empty name removes the device);
// KESTRELON_SIMULATED_CAPTURE_OPTIONS configures them, comma-separated:
// "preview" gives the card a "Preview" pin, "pal" makes the card and
// camcorder start in PAL, "audiocrossbar" puts a second, audio crossbar in
// front of the card's crossbar, "fail" makes the card fail two seconds
// into a run, "fail-once" only two seconds into its first run (the first
// preview: a device that works again when chosen again), "fail-capture"
// only two seconds into its second run (the capture after the first
// preview, which runs on, as the previews after it do),
// "brightness-hue" leaves the card only those two picture
// controls, "oversize" lets the card take pictures up to 800 x 600,
// "tworates" gives it two capabilities only (YUY2 up to 5000000 between
// frames, UYVY from 400000), "card-fails" and "audio-fails" make the
// listed device refuse to be made. A card whose name begins with "MSVIDEO:" is driven as a Video
// for Windows driver with its source, format and display dialogs;
// "vfwnodialogs" makes such a driver offer none of them.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/Capture/TestPicture.h"
#include "Platform/DShow/Filters/SystemFilters.h"

namespace dshow::capture {

// The simulated devices' class identifiers.
DEFINE_GUID(CLSID_SimulatedCardCapture, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x01);
DEFINE_GUID(CLSID_SimulatedCrossbar, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x02);
DEFINE_GUID(CLSID_SimulatedTVTuner, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x03);
DEFINE_GUID(CLSID_SimulatedTVAudio, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x04);
DEFINE_GUID(CLSID_SimulatedAudioCapture, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x05);
DEFINE_GUID(CLSID_SimulatedDvCamcorder, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x06);
DEFINE_GUID(CLSID_SimulatedAudioCrossbar, 0x6A1D2C10, 0x3B54, 0x4E8F, 0x9A, 0x61, 0x2F, 0x7C, 0x41, 0x0D, 0x5E, 0x07);

// The simulated card's hardware: what its crossbar routes, its tuner
// tunes, its video standard and picture adjustments, shared by the four
// filters of the card (as one board's registers are). Threads: the
// filters' interfaces on the application's thread and the capture stream's
// thread as it takes a frame; `lock` guards every field.
struct CardHardware {
    std::mutex lock;
    PictureSettings picture;
    long standard = 0x1; // AnalogVideo_NTSC_M
    long country = 1;
    long inputType = 0; // TunerInputCable
    long audioInput = 0x1001; // PhysConn_Audio_Line
    long audioSource = 0x1001; // what the audio crossbar routes
    long tvAudioMode = 0x2;   // stereo
    // The frame at which the card fails as a dead device would (the
    // "fail" option: two seconds into a run); -1 never.
    int64_t failingFrame = -1;
    // The run the failure comes in, counted from 1 on the card's capture
    // stream since the process began (the card made again keeps counting,
    // as a device that came back works): 1 with "fail-once" (the first
    // preview), 2 with "fail-capture" (the capture after it); 0 every run.
    int failingRun = 0;
    int runs = 0;
    // The picture controls the card has, a bit per VideoProcAmp property
    // (brightness 0, contrast 1, hue 2, saturation 3).
    int procAmpProperties = 0xF;
    // Pictures up to 800 x 600 rather than 720 x 576 ("oversize").
    bool oversize = false;
    // Two capabilities of different frame-interval ranges ("tworates").
    bool twoRates = false;
};
CardHardware& SimulatedCard();
// Back to the state of a new machine.
void ResetSimulatedCard();

// The simulated audio input's sound card mixer: three recording lines,
// each with a volume (0 to 65535) and a balance (-100 full left to 100
// full right), one of them (or none) selected. The input records the
// selected line, at its volume and balance: "Line In" a 440 Hz tone,
// "Microphone" 660 Hz, "CD Audio" 880 Hz. The recording mixer component
// sets and reads it; tests change it as another program would. Threads: the
// mixer component on the application's thread, the input's capture thread
// as it records; `lock` guards the lines and the selection.
struct SimulatedMixerLine {
    std::string name;
    long volume = 65535;
    long balance = 0;
    double toneHz = 440.0;
};
struct SoundCardMixer {
    std::mutex lock;
    SimulatedMixerLine lines[3];
    int selected = 0; // -1: none
    SoundCardMixer();
};
SoundCardMixer& SimulatedSoundCard();
void ResetSimulatedSoundCard();

// `vfwDialogs`: -1 for a WDM card, else a card driven as a Video for
// Windows driver with these of its dialogs (1 source, 2 format, 4 display).
HRESULT CreateSimulatedCardCapture(REFIID riid, void** object, bool previewPin, int vfwDialogs = -1);
HRESULT CreateSimulatedCrossbar(REFIID riid, void** object);
// With `audioCrossbar`, the crossbar's Audio Line input is fed by the
// card's second, audio crossbar.
HRESULT CreateSimulatedCrossbar(REFIID riid, void** object, bool audioCrossbar);
HRESULT CreateSimulatedAudioCrossbar(REFIID riid, void** object);
HRESULT CreateSimulatedTuner(REFIID riid, void** object);
HRESULT CreateSimulatedTVAudio(REFIID riid, void** object);
HRESULT CreateSimulatedAudioCapture(REFIID riid, void** object);
// The DV camcorder, laid over a deck of the simulated 1394 bus: interleaved
// DV of what the deck shows, NTSC or PAL by the deck (or the option); its
// input pin takes DV, counts it and hands it to the deck (the frames and
// bytes, the first and the last frame kept) and tells the graph
// EC_COMPLETE at the end of what it is sent. With `tiDriver`
// it answers the "DVcam Capture" driver's transport property set, else the
// system DV driver's external-device interfaces; the settings it is given
// through the property set are kept as they come.
HRESULT CreateSimulatedDvCamcorder(REFIID riid, void** object, bool pal, bool tiDriver = false);
// The deck the camcorder shows (0: the bus's camcorder, the default).
void SetSimulatedDvDeck(uint64_t uniqueId);
uint64_t SimulatedDvDeck();
// Unplugs the camcorder's deck (TRUE) or plugs it back: the driver's event
// is signalled, then WM_DEVICECHANGE is sent to every top-level window
// (DBT_DEVICEREMOVECOMPLETE or DBT_DEVICEARRIVAL with a device-node header,
// then DBT_DEVNODES_CHANGED).
void SimulatedDvUnplug(BOOL unplugged);
struct DvPropertySent {
    GUID set;
    DWORD id;
    std::vector<BYTE> instance;
    std::vector<BYTE> data;
};
struct DvReceived {
    long frames = 0;
    int64_t bytes = 0;
    std::vector<BYTE> first;
    std::vector<BYTE> last;
    std::vector<DvPropertySent> properties;
};
DvReceived SimulatedDvReceived();
void ResetSimulatedDvReceived();

// Lists the family's devices to the device enumerator.
void InstallCaptureDevices();

// Devices coming and going. A simulated device ("card", "audio" or "dv")
// unplugged leaves the device lists and its running filters fail as a
// pulled-out device's do; plugged in again it is listed again. Each change
// is posted to every top-level window as WM_DEVICECHANGE (DBT_DEVICEARRIVAL
// or DBT_DEVICEREMOVECOMPLETE with a device-node header), as the machine's
// own video and sound devices are while the real devices are listed.
void SetSimulatedDevicePlugged(const std::string& kind, bool plugged);
// What an unplugged device's filter answers (ERROR_DEVICE_NOT_CONNECTED).
constexpr HRESULT kDeviceNotConnected = static_cast<HRESULT>(0x8007048F);
bool IsSimulatedDevicePlugged(const std::string& kind);
void BroadcastDeviceChange(UINT event);
// Starts watching the machine's video and sound devices (once).
void WatchDevices();

} // namespace dshow::capture
