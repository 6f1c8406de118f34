/*
 * Keeps lists of DirectShow devices, each with a name and a moniker from which its filter can be
 * created. Enumerate walks a device category and passes each moniker to AddDevice, which asks the
 * virtual AcceptDevice before storing it. One derived list remembers the chosen device by name in
 * the registry, and the other keeps only compressors that connect to a capture pin in a trial. The
 * lists own their device objects, and COM must be initialised on the calling thread.
 */
#include "Win32/CapLib/Core/QORCapDevices.h"

#include <cstring>
#include <new>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/Utils/DShowUtils.h"

namespace {

constexpr const char* kSource = "CapLib/Core/QORCapDevices";
// The fixed length of a name field, terminator included; a saved selection is therefore 200 bytes.
constexpr size_t kNameChars = 100;
// A macro and not a function, so that __LINE__ gives the line of the failing call.
#define CAP_DEVICES_ERROR(text, hr) LogDShowError(kSource, __LINE__, (text), (hr))

// Copies at most 99 characters and ends the field, so that a longer name
// stays terminated within it.
void CopyName(WCHAR (&field)[kNameChars], const WCHAR* name)
{
    std::memset(field, 0, sizeof(field));
    for (size_t i = 0; name && i + 1 < kNameChars && name[i]; ++i)
        field[i] = name[i];
}

// Folds only the ASCII letters A to Z, independent of the locale; accented letters still compare
// by case.
WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// Compares at most 100 characters, so each argument must end earlier or be at least that long.
bool SameName(const WCHAR* a, const WCHAR* b, bool ignoreCase)
{
    for (size_t i = 0; i < kNameChars; ++i) {
        WCHAR x = ignoreCase ? Lower(a[i]) : a[i];
        WCHAR y = ignoreCase ? Lower(b[i]) : b[i];
        if (x != y)
            return false;
        if (!x)
            return true;
    }
    return true;
}

// Ignores ASCII case. A name shorter than the prefix fails at its terminator, before anything
// behind it is read.
bool StartsWith(const WCHAR* name, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= kNameChars || Lower(name[i]) != Lower(static_cast<WCHAR>(prefix[i])))
            return false;
    return true;
}

// The device's "FriendlyName", or a failure logged with `readText`.
HRESULT ReadFriendlyName(IMoniker* moniker, BSTR* name, bool log)
{
    com::ComPtr<IPropertyBag> bag;
    HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid());
    if (FAILED(hr)) {
        if (log)
            CAP_DEVICES_ERROR("Unable to BindToStorage", hr);
        return hr;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    hr = bag->Read(u"FriendlyName", &value, nullptr);
    // A read that succeeds with another type is a failure too, reported as E_FAIL because hr
    // itself holds a success code.
    if (FAILED(hr) || value.vt != VT_BSTR) {
        if (log)
            CAP_DEVICES_ERROR("Unable to read FriendlyName", FAILED(hr) ? hr : E_FAIL);
        VariantClear(&value);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *name = value.bstrVal;
    // The string now belongs to the caller, who must release it with SysFreeString; clearing the
    // VARIANT here would free it too early.
    return S_OK;
}

HRESULT CreateDeviceEnumerator(ICreateDevEnum** enumerator)
{
    return CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                            reinterpret_cast<void**>(enumerator));
}

} // namespace

// Takes its own reference, so the caller still has to release the one it holds.
QORCapDevice::QORCapDevice(const WCHAR* name, IMoniker* moniker) : m_pMoniker(moniker)
{
    CopyName(m_szName, name);
    if (m_pMoniker)
        m_pMoniker->AddRef();
}

QORCapDevice::~QORCapDevice()
{
    if (m_pMoniker)
        m_pMoniker->Release();
}

QORCapDevices::~QORCapDevices() { Clear(); }

// The base list takes every device. An override must return exactly S_OK to accept one, as
// AddDevice turns down other success codes as well.
HRESULT QORCapDevices::AcceptDevice(IMoniker*) { return S_OK; }

// Appends to the list without clearing it, and remembers the category for Rebind.
HRESULT QORCapDevices::Enumerate(REFGUID category)
{
    m_category = category;
    com::ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CreateDeviceEnumerator(devices.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(category, monikers.Receive(), 0);
    // An empty category gives S_FALSE and no enumerator. That passes as success, so callers must
    // test with FAILED and not compare with S_OK.
    if (FAILED(hr) || !monikers)
        return hr;
    IMoniker* moniker = nullptr;
    ULONG fetched = 0;
    while ((hr = monikers->Next(1, &moniker, &fetched)) == S_OK && fetched == 1) {
        // The result is ignored on purpose of the loop: a device that is refused or has no
        // readable name is left out and the next one still gets its turn. The list holds its own
        // reference, so this one is released.
        AddDevice(moniker);
        moniker->Release();
    }
    return hr;
}

HRESULT QORCapDevices::AddDevice(IMoniker* moniker)
{
    if (!moniker)
        return E_POINTER;
    HRESULT hr = AcceptDevice(moniker);
    if (hr != S_OK)
        return hr;
    BSTR name = nullptr;
    hr = ReadFriendlyName(moniker, &name, true);
    if (FAILED(hr))
        return hr;
    QORCapDevice* device = nullptr;
    try {
        device = new QORCapDevice(name, moniker);
        m_devices.push_back(device);
        hr = S_OK;
    } catch (const std::bad_alloc&) {
        // If push_back throws, the device exists but is in no list, so it is deleted here; if new
        // throws, the pointer is still null and the delete does nothing.
        delete device;
        hr = E_OUTOFMEMORY;
    }
    SysFreeString(name);
    return hr;
}

HRESULT QORCapDevices::GetCount(int* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<int>(m_devices.size());
    return S_OK;
}

// The device stays owned by the list: the pointer must not be deleted and is invalid after Clear.
HRESULT QORCapDevices::GetDevice(int index, QORCapDevice** device)
{
    if (!device || index < 0 || index >= static_cast<int>(m_devices.size()))
        return E_INVALIDARG;
    *device = m_devices[static_cast<size_t>(index)];
    return S_OK;
}

HRESULT QORCapDevices::GetSelected(int* index)
{
    if (!index)
        return E_INVALIDARG;
    *index = m_nSelected;
    return S_OK;
}

// Accepts -1 for no selection. With three devices the valid range is -1 to 2.
HRESULT QORCapDevices::SetSelected(int index)
{
    if (index < -1 || index >= static_cast<int>(m_devices.size()))
        return E_INVALIDARG;
    m_nSelected = index;
    return S_OK;
}

// Skips devices without a moniker, ignores case, and returns the first of several equal names. If
// nothing matches, the index is left untouched.
HRESULT QORCapDevices::FindByName(const WCHAR* name, int* index)
{
    if (!name || !index)
        return E_INVALIDARG;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->m_pMoniker && SameName(m_devices[i]->m_szName, name, true)) {
            *index = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

// Enumerates the stored category again to give a listed device a fresh moniker, found by its exact
// name. The device object and its index stay the same, so pointers to it remain valid. S_OK comes
// back only once the moniker has been replaced; an empty category yields S_FALSE.
HRESULT QORCapDevices::Rebind(int index)
{
    QORCapDevice* device = nullptr;
    if (FAILED(GetDevice(index, &device)))
        return E_FAIL;
    com::ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CreateDeviceEnumerator(devices.Receive());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(m_category, monikers.Receive(), 0);
    if (hr != S_OK || !monikers)
        return hr;
    IMoniker* moniker = nullptr;
    ULONG fetched = 0;
    while (monikers->Next(1, &moniker, &fetched) == S_OK && fetched == 1) {
        // Takes over the reference from Next, so that each way out of this pass releases it,
        // including the continue below.
        com::ComPtr<IMoniker> held = com::ComPtr<IMoniker>::Adopt(moniker);
        BSTR name = nullptr;
        if (FAILED(ReadFriendlyName(moniker, &name, false)))
            continue;
        WCHAR field[kNameChars];
        // Cuts the name just as the stored one was cut; otherwise a name longer than 99 characters
        // would never match.
        CopyName(field, name);
        SysFreeString(name);
        if (SameName(field, device->m_szName, false)) {
            if (device->m_pMoniker)
                device->m_pMoniker->Release();
            // Detach hands the reference to the device, so held no longer releases it.
            device->m_pMoniker = held.Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

void QORCapDevices::Clear()
{
    while (!m_devices.empty()) {
        delete m_devices.back();
        m_devices.pop_back();
    }
}

// QORSavedCapDevices

HRESULT QORSavedCapDevices::Init(REFGUID category, const char* key)
{
    // A null key gives a plain list without a remembered selection, while an empty key is refused.
    if (key) {
        m_strKey = key;
        if (m_strKey.IsEmpty())
            return E_INVALIDARG;
    }
    // Must come before LoadSelection, which looks up the saved name among the listed devices.
    HRESULT enumerated = Enumerate(category);
    if (FAILED(enumerated))
        return enumerated;
    if (!key)
        return enumerated;
    if (SUCCEEDED(LoadSelection()) && m_nSelected != -1)
        return enumerated;
    if (m_devices.empty())
        return enumerated;
    // Without a usable saved choice the first device is the default. If some device name starts
    // with the first prefix below, the last device matching the second prefix is preferred,
    // whatever their order in the list.
    m_nSelected = 0;
    bool sigmacom = false;
    for (QORCapDevice* device : m_devices)
        sigmacom = sigmacom || StartsWith(device->m_szName, "SIGMACOM Capture for Samsung");
    if (sigmacom)
        for (size_t i = 0; i < m_devices.size(); ++i)
            if (StartsWith(m_devices[i]->m_szName, "Microsoft DV"))
                m_nSelected = static_cast<int>(i);
    return enumerated;
}

HRESULT QORSavedCapDevices::LoadSelection()
{
    if (m_strKey.IsEmpty())
        return E_FAIL;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_strKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return E_FAIL;
    // One character longer than the size passed to the query, so a full 200-byte value still ends
    // in a zero. A longer value makes the query fail.
    WCHAR name[kNameChars + 1] = {};
    DWORD size = kNameChars * sizeof(WCHAR);
    DWORD type = 0;
    LONG query = RegQueryValueExA(key, "DeviceName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    HRESULT result = S_OK;
    // Fewer than two bytes hold no character, as with the single byte SaveSelection writes for no
    // selection. The first device is then taken, or -1 if the list is empty.
    if (query != ERROR_SUCCESS || size < 2) {
        m_nSelected = m_devices.empty() ? -1 : 0;
    } else {
        // Only the whole characters that came back are the name: an odd
        // last byte, or anything past a value without its terminator, is
        // not read.
        std::memset(name + size / sizeof(WCHAR), 0, sizeof(name) - size / sizeof(WCHAR) * sizeof(WCHAR));
        // A value of 7 bytes, for example, leaves three characters to search for. If that device
        // is gone, index 0 is set but the failure is still returned, which lets Init apply its own
        // default.
        result = FindByName(name, &m_nSelected);
        if (FAILED(result) && !m_devices.empty())
            m_nSelected = 0;
    }
    RegCloseKey(key);
    return query != ERROR_SUCCESS ? E_FAIL : result;
}

// Stores the name and not the index, since a device's position may differ at the next enumeration.
HRESULT QORSavedCapDevices::SaveSelection()
{
    if (m_strKey.IsEmpty())
        return E_FAIL;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_strKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return E_FAIL;
    LONG written = 0;
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_devices.size())) {
        const QORCapDevice* device = m_devices[static_cast<size_t>(m_nSelected)];
        // Binary data keeps the wide characters as they are; the ANSI function would treat a
        // string type as ANSI text.
        written = RegSetValueExA(key, "DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(device->m_szName),
                                 sizeof(device->m_szName));
    } else {
        const BYTE none = 0;
        written = RegSetValueExA(key, "DeviceName", 0, REG_BINARY, &none, 1);
    }
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// QORCompressorDevices

HRESULT QORCompressorDevices::Init(ICaptureGraphBuilder* builder, IBaseFilter* captureFilter)
{
    // The graph and the capture pin are held in members only while Enumerate runs, because
    // AcceptDevice has no parameters for them. Both are released and cleared before returning, so
    // a later call to AcceptDevice gets E_UNEXPECTED.
    if (!builder || !captureFilter)
        return E_POINTER;
    HRESULT hr = builder->GetFiltergraph(&m_pGraph);
    if (FAILED(hr)) {
        CAP_DEVICES_ERROR("Unable to get IGraphBuilder.", hr);
        return hr;
    }
    hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, captureFilter, IID_IPin,
                                reinterpret_cast<void**>(&m_pCapturePin));
    if (SUCCEEDED(hr)) {
        hr = Enumerate(CLSID_VideoCompressorCategory);
        m_pCapturePin->Release();
        m_pCapturePin = nullptr;
    }
    m_pGraph->Release();
    m_pGraph = nullptr;
    return hr;
}

// Tries the compressor out: it is added to the graph, must offer IAMVfwCompressDialogs and must
// connect to the capture pin. The result of the last step decides whether AddDevice keeps it.
HRESULT QORCompressorDevices::AcceptDevice(IMoniker* moniker)
{
    if (!m_pGraph || !m_pCapturePin)
        return E_UNEXPECTED;
    com::ComPtr<IBaseFilter> codec;
    HRESULT hr = DShowUtils::AddFilterFromMoniker(m_pGraph, moniker, u"Codec", codec.Receive());
    if (FAILED(hr)) {
        CAP_DEVICES_ERROR("Unable to instantiate compressor", hr);
        return hr;
    }
    com::ComPtr<IAMVfwCompressDialogs> dialogs;
    hr = dialogs.QueryFrom(codec.Get(), IID_IAMVfwCompressDialogs);
    if (SUCCEEDED(hr)) {
        hr = DShowUtils::ConnectPinToFilter(m_pGraph, m_pCapturePin, codec.Get(), FALSE);
        if (SUCCEEDED(hr)) {
            com::ComPtr<IPin> peer;
            // The peer has to be fetched while the connection stands. DirectShow's Disconnect
            // frees only the pin it is given, so both ends are disconnected, leaving the capture
            // pin free for the next candidate.
            if (SUCCEEDED(m_pCapturePin->ConnectedTo(peer.Receive())) && peer)
                m_pGraph->Disconnect(peer.Get());
            m_pGraph->Disconnect(m_pCapturePin);
        }
    }
    // Runs whether the trial succeeded or not, so that candidates do not pile up in the graph; hr
    // still holds the outcome of the trial.
    m_pGraph->RemoveFilter(codec.Get());
    return hr;
}
