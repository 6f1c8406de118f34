/*
 * Turns a category and an instance name into a moniker, and a moniker into either a live filter or
 * a property bag describing it. Both bindings look at the instance's registry key first and turn
 * to the built-in system filter record only when that key does not open. The bag class also serves
 * devices, whose values lie under HKEY_CURRENT_USER and whose friendly name is supplied by the
 * caller. Inside the bag, m_root tells the two uses apart.
 */
#include "Platform/DShow/Runtime/FilterMoniker.h"

#include "Platform/DShow/Api/Guids.h"
#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/DShow/Runtime/FilterStore.h"
#include "Platform/DShow/Runtime/RegistryKey.h"
#include "Platform/Win/Base/GuidText.h"

namespace dshow {
namespace {

DEFINE_GUID(CLSID_CDeviceMoniker, 0x4315D437, 0x5B8C, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

// The system filter an instance of the legacy category names by its class
// identifier, when the registry holds no such instance.
bool SystemInstance(REFCLSID category, const std::string& instance, RegisteredFilter& filter)
{
    // The order of the tests matters: the parse fills clsid before the lookup reads it. An
    // instance name that is not a class identifier never matches a system filter.
    CLSID clsid{};
    return category == CLSID_LegacyAmFilterCategory && win::GuidFromString(instance.c_str(), &clsid) &&
           FindSystemFilterRecord(clsid, filter);
}

// A property bag over the values of one registry key; a system filter's
// bag offers its FriendlyName, CLSID and Merit, a live device's bag its
// FriendlyName.
class RegistryPropertyBag final : public com::Object<com::Implements<IPropertyBag, IID_IPropertyBag>> {
public:
    explicit RegistryPropertyBag(std::string key, const RegisteredFilter* system = nullptr) : m_key(std::move(key))
    {
        // The record is copied because BindToStorage passes the address of a local, which is gone
        // once the bag has been returned.
        if (system)
            m_system = *system;
        m_isSystem = system != nullptr;
    }
    // A device bag. Setting m_isSystem makes the name in m_system available to Read, even when the
    // key does not exist.
    RegistryPropertyBag(HKEY root, std::string key, std::u16string friendlyName)
        : m_root(root), m_key(std::move(key)), m_isSystem(true)
    {
        m_system.name = std::move(friendlyName);
    }

    // Values come either from the key or from m_system, never from a mix within one call. Text is
    // tried before numbers. E_FAIL means there is no source at all, E_INVALIDARG that the source
    // lacks this value.
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        CheckPointer(name, E_POINTER);
        CheckPointer(value, E_POINTER);
        RegistryKey key;
        bool open = key.Open(m_root, m_key) == ERROR_SUCCESS;
        // For a device the live name wins over a FriendlyName stored under its key; treating the
        // key as closed sends the lookup to SystemText.
        if (m_root != HKEY_CLASSES_ROOT && com::WideToUtf8(name) == "FriendlyName")
            open = false;
        if (!open && !m_isSystem)
            return E_FAIL;
        std::string valueName = com::WideToUtf8(name);
        std::string text;
        DWORD number = 0;
        bool isText = open ? key.Text(valueName.c_str(), text) : SystemText(valueName, text);
        if (isText) {
            // VT_EMPTY accepts whatever type the value has; any other type must match. The test
            // comes before any change, so on a mismatch the caller's variant is untouched.
            if (value->vt != VT_EMPTY && value->vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            std::u16string wide = com::Utf8ToWide(text);
            // The copy is made before the old content is cleared, so running out of memory also
            // leaves the caller's variant as it was.
            BSTR copy = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
            if (!copy)
                return E_OUTOFMEMORY;
            VariantClear(value);
            value->vt = VT_BSTR;
            value->bstrVal = copy;
            return S_OK;
        }
        if (open ? key.Number(valueName.c_str(), number) : SystemNumber(valueName, number)) {
            if (value->vt != VT_EMPTY && value->vt != VT_I4 && value->vt != VT_UI4)
                return DISP_E_TYPEMISMATCH;
            // The type is noted first because VariantClear resets vt to VT_EMPTY. A caller asking
            // for VT_UI4 keeps it; an empty variant becomes VT_I4.
            VARTYPE type = value->vt == VT_UI4 ? VT_UI4 : VT_I4;
            VariantClear(value);
            value->vt = type;
            // Both integer types share these 32 bits, so a stored 0xFFFFFFFF reads as -1 through
            // VT_I4.
            value->ulVal = number;
            return S_OK;
        }
        return E_INVALIDARG;
    }

    // Creates the key if needed. Once a system filter has a key, Read takes its values from there
    // and no longer consults the record.
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override
    {
        CheckPointer(name, E_POINTER);
        CheckPointer(value, E_POINTER);
        RegistryKey key;
        LONG error = key.Create(m_root, m_key);
        if (error != ERROR_SUCCESS)
            return FromRegistry(error);
        std::string valueName = com::WideToUtf8(name);
        switch (value->vt) {
        case VT_BSTR:
            return FromRegistry(key.SetText(valueName.c_str(), com::WideToUtf8(value->bstrVal)));
        case VT_I4:
        // Signed and unsigned numbers are stored as the same 32 bits.
        case VT_UI4:
            return FromRegistry(key.SetNumber(valueName.c_str(), value->ulVal));
        default:
            return DISP_E_TYPEMISMATCH;
        }
    }

private:
    // False sends Read on to SystemNumber. The class identifier is offered only under
    // HKEY_CLASSES_ROOT, since a device bag fills in nothing but the name.
    bool SystemText(const std::string& name, std::string& text) const
    {
        if (name == "FriendlyName")
            text = com::WideToUtf8(m_system.name.c_str());
        else if (name == "CLSID" && m_root == HKEY_CLASSES_ROOT)
            text = win::GuidToString(m_system.clsid);
        else
            return false;
        return true;
    }
    bool SystemNumber(const std::string& name, DWORD& number) const
    {
        if (name != "Merit" || m_root != HKEY_CLASSES_ROOT)
            return false;
        number = m_system.merit;
        return true;
    }

    HKEY m_root = HKEY_CLASSES_ROOT;
    std::string m_key;
    RegisteredFilter m_system;
    // True whenever m_system can stand in for the key, so for device bags as well as system
    // filters.
    bool m_isSystem = false;
};

// Names one registered filter or device: "@device:sw:{category}\instance".
class FilterMoniker final
    : public com::Object<com::Implements<com::NamedMoniker, IID_IMoniker, IID_IPersistStream, IID_IPersist>> {
public:
    FilterMoniker(const CLSID& category, std::string instance) : m_category(category), m_instance(std::move(instance))
    {
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        CheckPointer(clsid, E_POINTER);
        *clsid = CLSID_CDeviceMoniker;
        return S_OK;
    }

    // Creates the filter by the class identifier the instance names.
    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        RegistryKey key;
        CLSID clsid{};
        RegisteredFilter system;
        if (key.Open(HKEY_CLASSES_ROOT, KeyPath()) == ERROR_SUCCESS) {
            // An existing key without a readable CLSID ends the binding; the system record is not
            // tried.
            if (!key.Guid("CLSID", clsid))
                return MK_E_NOOBJECT;
        } else if (SystemInstance(m_category, m_instance, system)) {
            clsid = system.clsid;
        } else {
            return MK_E_NOOBJECT;
        }
        // Only in-process servers are considered, and a creation error goes back to the caller
        // unchanged.
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, object);
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        if (riid != IID_IPropertyBag)
            return E_NOINTERFACE;
        RegistryKey key;
        RegisteredFilter system;
        // The record is looked up, and so filled, only after the key failed to open.
        if (key.Open(HKEY_CLASSES_ROOT, KeyPath()) != ERROR_SUCCESS && SystemInstance(m_category, m_instance, system))
            return com::CreateObject<RegistryPropertyBag>(riid, object, KeyPath(), &system);
        // Reached also when there is neither key nor record: the bag is still created, and its
        // Read returns E_FAIL until a key exists.
        return com::CreateObject<RegistryPropertyBag>(riid, object, KeyPath());
    }

private:
    std::string KeyPath() const { return InstancesKey(m_category) + "\\" + m_instance; }
    std::u16string DisplayName() const override
    {
        return com::Utf8ToWide("@device:sw:" + win::GuidToString(m_category) + "\\" + m_instance);
    }

    CLSID m_category;
    std::string m_instance;
};

} // namespace

HRESULT CreateFilterMoniker(REFCLSID category, const std::string& instance, IMoniker** moniker)
{
    return com::CreateObject<FilterMoniker>(IID_IMoniker, reinterpret_cast<void**>(moniker), category, instance);
}

// The HKEY_CURRENT_USER root is what makes the bag behave as a device's.
HRESULT CreateDevicePropertyBag(const std::string& key, const std::u16string& friendlyName, REFIID riid,
                                void** object)
{
    return com::CreateObject<RegistryPropertyBag>(riid, object, HKEY_CURRENT_USER, key, friendlyName);
}

HRESULT EnumerateFilterMonikers(REFCLSID category, const std::vector<std::string>& instances,
                                IEnumMoniker** monikers)
{
    CheckPointer(monikers, E_POINTER);
    *monikers = nullptr;
    // All or nothing: if one moniker fails, the smart pointers release those already made and
    // *monikers stays null. The enumerator keeps the order of instances, which preserves the
    // mapper's sorting by merit. An empty list still yields an enumerator.
    std::vector<com::ComPtr<IMoniker>> named(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
        if (HRESULT hr = CreateFilterMoniker(category, instances[i], named[i].Receive()); FAILED(hr))
            return hr;
    return com::CreateObject<com::MonikerEnumerator>(IID_IEnumMoniker, reinterpret_cast<void**>(monikers),
                                                     com::Snapshot<IMoniker>(std::move(named)));
}

} // namespace dshow
