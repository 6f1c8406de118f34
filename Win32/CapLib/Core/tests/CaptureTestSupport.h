#pragma once
// What the capture tests share: the simulated devices by name, the
// language module for the default texts, and a shell whose standard
// folders the tests choose.

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"
#include "Win32/Sb/Document/ShellServices.h"

namespace capture_test {

// The simulated devices, renamed for the test ("card=...;dv=...").
class SimulatedDevices {
public:
    explicit SimulatedDevices(const char* names = "", const char* options = "")
    {
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", names, 1);
        setenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS", options, 1);
    }
    ~SimulatedDevices()
    {
        unsetenv("KESTRELON_SIMULATED_CAPTURE_NAMES");
        unsetenv("KESTRELON_SIMULATED_CAPTURE_OPTIONS");
    }
};

// The moniker of the category's device with that name, or null.
inline com::ComPtr<IMoniker> DeviceMoniker(REFCLSID category, const std::u16string& name)
{
    com::ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())))
        return nullptr;
    com::ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(category, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        com::ComPtr<IMoniker> held = com::ComPtr<IMoniker>::Adopt(moniker);
        com::ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
            continue;
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        bool same = SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && name == value.bstrVal;
        VariantClear(&value);
        if (same)
            return held;
    }
    return nullptr;
}

// The first device of the category, whatever its name, or null.
inline com::ComPtr<IMoniker> FirstDevice(REFCLSID category)
{
    com::ComPtr<ICreateDevEnum> devices;
    com::ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())) ||
        devices->CreateClassEnumerator(category, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    if (monikers->Next(1, &moniker, nullptr) != S_OK)
        return nullptr;
    return com::ComPtr<IMoniker>::Adopt(moniker);
}

// Whether the graph holds a filter of that name.
inline bool InGraph(IGraphBuilder* graph, const char16_t* name)
{
    com::ComPtr<IBaseFilter> filter;
    return graph->FindFilterByName(name, filter.Receive()) == S_OK;
}

// The number of filters in the graph.
inline int FilterCount(IGraphBuilder* graph)
{
    com::ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Receive())))
        return -1;
    int count = 0;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        filter->Release();
        ++count;
    }
    return count;
}

// A shell whose standard folders are "<kind folder>/" under a fixed root.
class FolderShell : public CShellServices {
public:
    FolderShell() : m_previous(CShellServices::Set(this)) {}
    ~FolderShell() override { CShellServices::Set(m_previous); }
    CString GetStandardDirectory(LPCSTR kind) override { return CString("/expanded/") + kind + "/"; }

private:
    CShellServices* m_previous;
};

} // namespace capture_test
