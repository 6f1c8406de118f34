// The recording mixer component: the devices are the audio capture devices
// the device enumerator lists; the chosen one's back end (the simulated
// sound card or an ALSA card) gives the lines and controls, and its changes
// are posted to the window given to Init.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/CreatorFactory.h"
#include "Platform/Com/Object.h"
#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/Runtime/LiveDevices.h"
#include "Platform/Outside/RecordingMixer/MixerDevice.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"
#include "Platform/Win/User/User.h"

namespace outside {
namespace {

using mixer::MixerDevice;

// The records in task memory, which the caller frees.
template <typename Record> HRESULT HandOut(const std::vector<Record>& records, DWORD* count, Record** array)
{
    if (!count || !array)
        return E_POINTER;
    *count = 0;
    *array = nullptr;
    // No records is a success with count 0 and a null array, so a caller has nothing to free.
    if (records.empty())
        return S_OK;
    auto* memory = static_cast<Record*>(CoTaskMemAlloc(records.size() * sizeof(Record)));
    if (!memory)
        return E_OUTOFMEMORY;
    // A byte copy is enough because the records are plain structs without pointers.
    std::memcpy(memory, records.data(), records.size() * sizeof(Record));
    *count = static_cast<DWORD>(records.size());
    *array = memory;
    return S_OK;
}

// The id's prefix chooses the back end: "alsa:hw:1,0" loses its five-character prefix and opens
// the mixer for "hw:1,0". Any other kind gives null, which SelectDevice reports as E_FAIL.
std::unique_ptr<MixerDevice> OpenDevice(const std::string& id)
{
    if (id.rfind("sim:audio:", 0) == 0)
        return mixer::OpenSimulatedMixer();
    if (id.rfind("alsa:", 0) == 0)
        return mixer::OpenAlsaMixer(id.substr(5));
    return nullptr;
}

// Holds one open device and the line chosen on it. Change notices may arrive on another thread,
// and m_windowLock guards just the window they read; the device and line have no lock, so calls
// that change them must not overlap with others.
class RecordingMixer final : public com::Object<com::Implements<IRecordingMixer, IID_IRecordingMixer>> {
public:
    ~RecordingMixer() override { Close(); }

    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Init(HWND window) override
    {
        // The listener may be reading the window on another thread at this moment. A null window
        // stops the posting.
        std::lock_guard<std::mutex> guard(m_windowLock);
        m_window = window;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDevices(DWORD* count, RecordingMixerLine** devices) override
    {
        std::vector<RecordingMixerLine> records;
        for (const dshow::LiveDevice& device : dshow::ListLiveDevices(CLSID_AudioInputDeviceCategory)) {
            RecordingMixerLine record = mixer::LineRecord(0, com::WideToUtf8(device.friendlyName.c_str()));
            // Replaces the line id that LineRecord set with the device's position, which is the
            // index SelectDevice takes. SelectDevice lists the devices anew, so an index holds
            // only while that list stays the same.
            record.lineId = static_cast<DWORD>(records.size());
            records.push_back(record);
        }
        return HandOut(records, count, devices);
    }

    HRESULT STDMETHODCALLTYPE SelectDevice(DWORD index) override
    {
        const std::vector<dshow::LiveDevice> devices = dshow::ListLiveDevices(CLSID_AudioInputDeviceCategory);
        // Checked before Close, so a bad index leaves the current device and line in place.
        if (index >= devices.size())
            return E_INVALIDARG;
        Close();
        m_device = OpenDevice(devices[index].id);
        // Set even when opening failed, so that Device does not try the first device again on
        // every call. With no devices at all the flag stays false, and each call looks again.
        m_bOpened = true;
        if (!m_device)
            return E_FAIL;
        // The listener captures this object, so Close must take it off before the object goes.
        // Posting does not wait for the window to handle the message, so the device's thread is
        // not held up.
        m_device->Listen([this](UINT message, DWORD id) {
            std::lock_guard<std::mutex> guard(m_windowLock);
            if (m_window)
                PostMessageA(m_window, message, 0, static_cast<LPARAM>(id));
        });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetLines(DWORD, DWORD* count, RecordingMixerLine** lines) override
    {
        MixerDevice* device = Device();
        std::vector<RecordingMixerLine> records;
        // Without a device the list is empty and the call succeeds, whereas SelectLine and
        // GetControls return E_FAIL.
        if (device)
            records = device->Lines();
        return HandOut(records, count, lines);
    }

    HRESULT STDMETHODCALLTYPE SelectLine(DWORD lineId) override
    {
        MixerDevice* device = Device();
        if (!device)
            return E_FAIL;
        std::vector<RecordingMixerControl> controls;
        // The controls are fetched only to learn whether the device has the line; on failure the
        // earlier choice stays.
        HRESULT hr = device->Controls(lineId, controls);
        if (SUCCEEDED(hr))
            m_line = lineId;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetControls(DWORD* count, RecordingMixerControl** controls) override
    {
        MixerDevice* device = Device();
        std::vector<RecordingMixerControl> records;
        if (!device)
            return E_FAIL;
        // Before a line is chosen the result is an empty list, not an error. The controls are read
        // anew each time, so their values are current.
        if (m_line) {
            HRESULT hr = device->Controls(*m_line, records);
            if (FAILED(hr))
                return hr;
        }
        return HandOut(records, count, controls);
    }

    HRESULT STDMETHODCALLTYPE SetControl(DWORD controlId, DWORD value, DWORD secondValue) override
    {
        MixerDevice* device = Device();
        // The chosen line plays no part, because the control id carries its own: id 21 is the
        // selection of line (21 - 19) / 2 = 1.
        return device ? device->SetControl(controlId, value, secondValue) : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE GetControl(DWORD controlId, DWORD* value, DWORD* secondValue) override
    {
        MixerDevice* device = Device();
        return device ? device->GetControl(controlId, value, secondValue) : E_FAIL;
    }

private:
    // The chosen device; the first one until a device is chosen.
    MixerDevice* Device()
    {
        if (!m_bOpened)
            SelectDevice(0);
        return m_device.get();
    }
    void Close()
    {
        // Detached before the device is destroyed. The simulated mixer's Listen takes the lock its
        // notices run under, so it returns only after a running notice is done.
        if (m_device)
            m_device->Listen(nullptr);
        m_device.reset();
        // Line ids belong to the device just closed and must not carry over to the next one.
        m_line.reset();
    }

    std::mutex m_windowLock;
    HWND m_window = nullptr;
    std::unique_ptr<MixerDevice> m_device;
    bool m_bOpened = false;
    std::optional<DWORD> m_line;
};

HRESULT CreateRecordingMixer(REFIID riid, void** object) { return com::CreateObject<RecordingMixer>(riid, object); }

} // namespace

void RegisterRecordingMixerClass()
{
    // Creating the component by its class id works only after this has run.
    com::RegisterBuiltinClass(CLSID_RecordingMixer, &com::GetBuiltinClassObject<&CreateRecordingMixer>);
}

} // namespace outside
