/*
 * Lists the devices of a category as monikers, merging two sources: instances registered in the
 * filter store and devices found live. CreateClassEnumerator reads both on every call and keeps
 * nothing between calls, so a new enumerator is needed to see a changed set of devices.
 */
#include "Platform/DShow/Runtime/DeviceEnumerator.h"

#include <string>
#include <vector>

#include "Platform/DShow/Api/GraphInterfaces.h"
#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/DShow/Runtime/FilterMoniker.h"
#include "Platform/DShow/Runtime/FilterStore.h"
#include "Platform/DShow/Runtime/LiveDevices.h"

namespace dshow {
namespace {

class DeviceEnumerator final : public com::Object<com::Implements<ICreateDevEnum, IID_ICreateDevEnum>> {
public:
    HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD) override
    {
        CheckPointer(monikers, E_POINTER);
        *monikers = nullptr;
        std::vector<std::string> names = InstanceNames(category);
        std::vector<LiveDevice> live = ListLiveDevices(category);
        // An empty category is not an error: the caller gets S_FALSE and a null enumerator, so
        // testing with SUCCEEDED alone is not enough before using it.
        if (names.empty() && live.empty())
            return S_FALSE;
        if (live.empty())
            return EnumerateFilterMonikers(category, names, monikers);
        std::vector<com::ComPtr<IMoniker>> all;
        // Stored instances come before live ones. The first moniker that fails ends the call;
        // those already made are released with the vector, and the result stays null.
        for (const std::string& name : names)
            if (HRESULT hr = CreateFilterMoniker(category, name, all.emplace_back().Receive()); FAILED(hr))
                return hr;
        for (const LiveDevice& device : live)
            if (HRESULT hr = CreateLiveDeviceMoniker(category, device, all.emplace_back().Receive()); FAILED(hr))
                return hr;
        return com::CreateObject<com::MonikerEnumerator>(IID_IEnumMoniker, reinterpret_cast<void**>(monikers),
                                                         com::Snapshot<IMoniker>(std::move(all)));
    }
};

} // namespace

HRESULT CreateDeviceEnumerator(REFIID riid, void** object)
{
    return com::CreateObject<DeviceEnumerator>(riid, object);
}

} // namespace dshow
