// The simulated sound card's mixer: its three recording lines, each chosen
// through a selection (one line records, or none) and with a volume of 31
// steps over 0 to 65535 and a balance, kept by the capture family so that
// the simulated audio input records what the mixer says. Every open device
// hears of every change, made through any of them or by the test call.

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>
#include <type_traits>

#include "Platform/DShow/Filters/Capture/Capture.h"
#include "Platform/Outside/RecordingMixer/MixerDevice.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"

namespace outside::mixer {
namespace {

using dshow::capture::SimulatedSoundCard;
using dshow::capture::SoundCardMixer;

constexpr DWORD kRange = 65535;
constexpr DWORD kSteps = 31;
constexpr int kLines = static_cast<int>(std::extent_v<decltype(SoundCardMixer::lines)>);

class SimulatedMixer;

// The open devices, told of every change.
std::mutex& OpenLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::set<SimulatedMixer*>& OpenDevices()
{
    static std::set<SimulatedMixer*>* open = new std::set<SimulatedMixer*>;
    return *open;
}

// Sets a control of the card; false for one it does not have.
bool ChangeCard(DWORD controlId, DWORD value, DWORD secondValue)
{
    const int line = LineOfControl(controlId);
    if (line < 0 || line >= kLines)
        return false;
    SoundCardMixer& card = SimulatedSoundCard();
    std::lock_guard<std::mutex> guard(card.lock);
    if (controlId == SelectionId(line)) {
        if (value)
            card.selected = line;
        else if (card.selected == line)
            card.selected = -1;
        return true;
    }
    card.lines[line].volume = std::min<long>(value, kRange);
    card.lines[line].balance = std::clamp<long>(static_cast<LONG>(secondValue), kBalanceLeft, kBalanceRight);
    return true;
}

class SimulatedMixer final : public MixerDevice {
public:
    SimulatedMixer()
    {
        std::lock_guard<std::mutex> guard(OpenLock());
        OpenDevices().insert(this);
    }
    ~SimulatedMixer() override
    {
        std::lock_guard<std::mutex> guard(OpenLock());
        OpenDevices().erase(this);
    }

    std::vector<RecordingMixerLine> Lines() override
    {
        std::vector<RecordingMixerLine> lines;
        SoundCardMixer& card = SimulatedSoundCard();
        std::lock_guard<std::mutex> guard(card.lock);
        for (int line = 0; line < kLines; ++line)
            lines.push_back(LineRecord(line, card.lines[line].name));
        return lines;
    }

    HRESULT Controls(DWORD lineId, std::vector<RecordingMixerControl>& controls) override
    {
        const int line = LineOfId(lineId);
        if (line < 0 || line >= kLines)
            return E_INVALIDARG;
        SoundCardMixer& card = SimulatedSoundCard();
        std::lock_guard<std::mutex> guard(card.lock);
        controls = {SelectionRecord(line, "Select", kMux, card.selected == line ? 1 : 0),
                    VolumeRecord(line, "Volume", static_cast<DWORD>(card.lines[line].volume), kRange, kSteps,
                                 card.lines[line].balance, true)};
        return S_OK;
    }

    HRESULT SetControl(DWORD controlId, DWORD value, DWORD secondValue) override
    {
        return ChangeSimulatedMixerControl(controlId, value, secondValue);
    }

    HRESULT GetControl(DWORD controlId, DWORD* value, DWORD* secondValue) override
    {
        if (!value || !secondValue)
            return E_POINTER;
        const int line = LineOfControl(controlId);
        if (line < 0 || line >= kLines)
            return E_INVALIDARG;
        SoundCardMixer& card = SimulatedSoundCard();
        std::lock_guard<std::mutex> guard(card.lock);
        const bool selection = controlId == SelectionId(line);
        *value = selection ? (card.selected == line ? 1 : 0) : static_cast<DWORD>(card.lines[line].volume);
        *secondValue = selection ? 0 : static_cast<DWORD>(card.lines[line].balance);
        return S_OK;
    }

    void Listen(Listener listener) override
    {
        std::lock_guard<std::mutex> guard(OpenLock());
        m_listener = std::move(listener);
    }

    // Called with the open devices' lock held.
    void Changed(DWORD controlId)
    {
        if (m_listener)
            m_listener(kControlChange, controlId);
    }

private:
    Listener m_listener;
};

} // namespace

std::unique_ptr<MixerDevice> OpenSimulatedMixer() { return std::make_unique<SimulatedMixer>(); }

} // namespace outside::mixer

namespace outside {

HRESULT ChangeSimulatedMixerControl(DWORD controlId, DWORD value, DWORD secondValue)
{
    using namespace mixer;
    if (!ChangeCard(controlId, value, secondValue))
        return E_INVALIDARG;
    const int line = LineOfControl(controlId);
    std::lock_guard<std::mutex> guard(OpenLock());
    for (SimulatedMixer* device : OpenDevices()) {
        device->Changed(controlId);
        // Choosing a line takes the choice from the one that had it.
        if (controlId == SelectionId(line))
            for (int other = 0; other < kLines; ++other)
                if (other != line)
                    device->Changed(SelectionId(other));
    }
    return S_OK;
}

} // namespace outside
