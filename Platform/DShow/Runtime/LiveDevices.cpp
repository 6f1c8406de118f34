/*
 * Turns the devices reported by a replaceable provider into monikers that can be bound, named and
 * given stored properties. One process-wide holder keeps the provider behind a mutex; listing
 * copies it out, calls it and numbers repeated names. A moniker carries a category and a snapshot
 * of one device, but binding to the object lists the category again and matches by id, so the
 * filter comes from the function the provider gives at that moment. The property bag is built from
 * the snapshot instead, whose friendly name also forms the registry key.
 */
#include "Platform/DShow/Runtime/LiveDevices.h"

#include <map>
#include <mutex>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/DShow/Runtime/FilterMoniker.h"
#include "Platform/Win/Base/GuidText.h"

namespace dshow {
namespace {

struct Provider {
    std::mutex lock;
    LiveDeviceProvider provider;
};

Provider& TheProvider()
{
    // Allocated once and not deleted, so the holder stays usable by code that runs during static
    // destruction.
    static Provider* provider = new Provider;
    return *provider;
}

DEFINE_GUID(CLSID_LiveDeviceMoniker, 0x4315D437, 0x5B8C, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

class LiveDeviceMoniker final
    : public com::Object<com::Implements<com::NamedMoniker, IID_IMoniker, IID_IPersistStream, IID_IPersist>> {
public:
    LiveDeviceMoniker(const CLSID& category, LiveDevice device) : m_category(category), m_device(std::move(device))
    {
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        CheckPointer(clsid, E_POINTER);
        *clsid = CLSID_LiveDeviceMoniker;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        // The snapshot may be stale, so only an id still listed with a create function is bound.
        // An unplugged device falls through to the error below.
        for (const LiveDevice& device : ListLiveDevices(m_category))
            if (device.id == m_device.id && device.create)
                return device.create(device.id, riid, object);
        return VFW_E_DEVICE_GONE;
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        if (riid != IID_IPropertyBag)
            return E_NOINTERFACE;
        return CreateDevicePropertyBag(LiveDeviceKey(m_category, m_device.friendlyName), m_device.friendlyName,
                                       riid, object);
    }

private:
    std::u16string DisplayName() const override
    {
        return com::Utf8ToWide("@device:pnp:" + win::GuidToString(m_category) + "\\" + m_device.id);
    }

    CLSID m_category;
    LiveDevice m_device;
};

} // namespace

void SetLiveDeviceProvider(LiveDeviceProvider provider)
{
    Provider& holder = TheProvider();
    std::lock_guard<std::mutex> guard(holder.lock);
    holder.provider = std::move(provider);
}

std::vector<LiveDevice> ListLiveDevices(REFCLSID category)
{
    LiveDeviceProvider provider;
    {
        // The lock covers only the copy. The provider runs outside it, so a slow one does not hold
        // up SetLiveDeviceProvider, and one that calls back into these functions does not deadlock
        // on the mutex.
        Provider& holder = TheProvider();
        std::lock_guard<std::mutex> guard(holder.lock);
        provider = holder.provider;
    }
    if (!provider)
        return {};
    std::vector<LiveDevice> devices = provider(category);
    std::map<std::u16string, int> seen;
    for (LiveDevice& device : devices) {
        // Counts by the name as the provider gave it, before any suffix: three devices called
        // "Cam" become "Cam", "Cam #2" and "Cam #3". The numbers follow the provider's order.
        int count = ++seen[device.friendlyName];
        if (count > 1)
            device.friendlyName += com::Utf8ToWide(" #" + std::to_string(count));
    }
    return devices;
}

HRESULT CreateLiveDeviceMoniker(REFCLSID category, const LiveDevice& device, IMoniker** moniker)
{
    return com::CreateObject<LiveDeviceMoniker>(IID_IMoniker, reinterpret_cast<void**>(moniker), category, device);
}

std::string LiveDeviceKey(REFCLSID category, const std::u16string& friendlyName)
{
    return "Software\\Microsoft\\ActiveMovie\\devenum\\" + win::GuidToString(category) + "\\" +
           com::WideToUtf8(friendlyName.c_str());
}

} // namespace dshow
