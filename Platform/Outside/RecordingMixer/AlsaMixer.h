#pragma once
// The recording mixer component over ALSA's simple mixer: the calls it
// makes are behind AlsaMixerApi, so that the mapping from a card's
// elements to recording lines and controls can be tested without a sound
// card. Mapping:
//
// - every active element with a capture volume or a capture switch is a
//   line, named after the element (its index added when it is not 0), in
//   the card's order; an enumerated capture element named "Capture Source"
//   or "Input Source" is the card's source list, not a line;
// - a line with a capture volume has a VOLUME control: value range and
//   steps are the volume's range (max - min), the value is the louder
//   channel above the minimum, the balance (-100..100) how much the other
//   channel is below it; a line with only one channel shows no balance;
// - a line with a capture switch has a MUTE control ("Capture", 1 while it
//   records); a line without one whose name is an item of the source list
//   (regardless of case) has a MUX control ("Select", 1 while that item is
//   the source); setting it to 1 chooses the item.
//
// A watcher thread waits on the mixer's poll descriptors; after the mixer
// has handled its events it compares every control with what it held
// before and reports each that changed. All calls into the mixer happen
// under one lock.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Outside/RecordingMixer/MixerDevice.h"

struct pollfd;

namespace outside::mixer {

class AlsaMixerApi {
public:
    using Element = const void*;
    enum Channel { kLeft = 0, kRight = 1 };

    virtual ~AlsaMixerApi() = default;
    // Opens the mixer of a card ("hw:0", "default"); false when it cannot.
    virtual bool Open(const std::string& card) = 0;
    virtual std::vector<Element> Elements() = 0;
    virtual std::string Name(Element element) = 0;
    virtual int Index(Element element) = 0;
    virtual bool IsActive(Element element) = 0;
    virtual bool HasCaptureVolume(Element element) = 0;
    virtual bool HasCaptureSwitch(Element element) = 0;
    virtual bool IsCaptureMono(Element element) = 0;
    virtual bool IsCaptureEnumerated(Element element) = 0;
    virtual void CaptureVolumeRange(Element element, long* minimum, long* maximum) = 0;
    virtual long CaptureVolume(Element element, Channel channel) = 0;
    virtual void SetCaptureVolume(Element element, Channel channel, long value) = 0;
    virtual bool CaptureSwitch(Element element) = 0;
    virtual void SetCaptureSwitch(Element element, bool on) = 0;
    virtual std::vector<std::string> EnumItems(Element element) = 0;
    virtual int EnumItem(Element element) = 0;
    virtual void SetEnumItem(Element element, int item) = 0;
    // The descriptors to wait on for changes.
    virtual std::vector<pollfd> PollDescriptors() = 0;
    // Takes the mixer's pending events in.
    virtual void HandleEvents() = 0;
};

// libasound's simple mixer.
std::unique_ptr<AlsaMixerApi> MakeAlsaMixerApi();

// The card mixer of a capture PCM name: "hw:CARD=x,DEV=0" and the like
// give "hw:CARD=x", "hw:1,0" gives "hw:1", anything else "default".
std::string AlsaMixerCardOf(const std::string& pcmName);

// The device over an opened api; null when Open fails.
std::unique_ptr<MixerDevice> OpenAlsaMixer(std::unique_ptr<AlsaMixerApi> api, const std::string& card);

} // namespace outside::mixer
