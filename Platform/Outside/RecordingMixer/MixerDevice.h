#pragma once
// The recording mixer component's back ends: one mixer device (a sound
// card) with its recording lines and their controls as the component's
// records describe them, the values set and read, and the changes made to
// it reported to a listener, on whatever thread learns of them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Outside/RecordingMixer/RecordingMixer.h"

namespace outside::mixer {

constexpr UINT kLineChange = 0x3D0;    // MM_MIXM_LINE_CHANGE
constexpr UINT kControlChange = 0x3D1; // MM_MIXM_CONTROL_CHANGE

constexpr DWORD kVolume = 0x50030001;
constexpr DWORD kMute = 0x20010002;
constexpr DWORD kMux = 0x70010001;

// Display flags of a control record.
constexpr DWORD kShowVolume = 1;
constexpr DWORD kShowBalance = 2;
constexpr DWORD kFirstLineSelection = 4;
constexpr DWORD kLineSelection = 8;

// The balance's range, as the second value of a volume control.
constexpr LONG kBalanceLeft = -100;
constexpr LONG kBalanceRight = 100;

constexpr DWORD kFirstLineId = 0xB0000;
constexpr DWORD LineId(int line) { return kFirstLineId + static_cast<DWORD>(line); }
constexpr DWORD SelectionId(int line) { return 19 + 2 * static_cast<DWORD>(line); }
constexpr DWORD VolumeId(int line) { return 20 + 2 * static_cast<DWORD>(line); }
// The line a control id belongs to, -1 for none.
constexpr int LineOfControl(DWORD id) { return id >= 19 ? static_cast<int>((id - 19) / 2) : -1; }
// The line of a line id, -1 for none.
constexpr int LineOfId(DWORD id) { return id >= kFirstLineId ? static_cast<int>(id - kFirstLineId) : -1; }

// The two controls of a line, as the records carry them.
RecordingMixerControl VolumeRecord(int line, const char* name, DWORD value, DWORD range, DWORD steps, LONG balance,
                                   bool stereo);
RecordingMixerControl SelectionRecord(int line, const char* name, DWORD type, DWORD value);
RecordingMixerLine LineRecord(int line, const std::string& name);

// A value of `range` split over two channels by a balance: the full value
// on the side the balance leans to, less on the other.
void SplitBalance(LONG value, LONG balance, LONG* left, LONG* right);
// The other way: the louder channel and the balance that gives the two.
void JoinBalance(LONG left, LONG right, LONG* value, LONG* balance);

class MixerDevice {
public:
    using Listener = std::function<void(UINT message, DWORD id)>;

    virtual ~MixerDevice() = default;
    virtual std::vector<RecordingMixerLine> Lines() = 0;
    // The controls of a line; E_INVALIDARG for a line it does not have.
    virtual HRESULT Controls(DWORD lineId, std::vector<RecordingMixerControl>& controls) = 0;
    virtual HRESULT SetControl(DWORD controlId, DWORD value, DWORD secondValue) = 0;
    virtual HRESULT GetControl(DWORD controlId, DWORD* value, DWORD* secondValue) = 0;
    // The one listener of changes, or none.
    virtual void Listen(Listener listener) = 0;
};

// The simulated audio input's mixer.
std::unique_ptr<MixerDevice> OpenSimulatedMixer();
// The mixer of the ALSA card behind a capture PCM name; null when it does
// not open.
std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string& pcmName);

} // namespace outside::mixer
