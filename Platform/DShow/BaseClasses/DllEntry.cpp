// The entry points of a plug-in module built on the base classes. Only a
// module that defines g_Templates links this file in (kestrelon_plugin links
// it into every plug-in module).

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <string>

#include "Platform/DShow/BaseClasses/FactoryTemplate.h"
#include "Platform/Win/Base/GuidText.h"
#include "Platform/Win/Registry/Registry.h"

namespace {

// One class factory per request, over one template.
class CClassFactory final : public IClassFactory, public CBaseObject {
public:
    // The factory keeps a pointer into g_Templates, which lives as long as the module. As a
    // CBaseObject it is counted, so DllCanUnloadNow answers S_FALSE while a client still holds a
    // factory.
    explicit CClassFactory(const CFactoryTemplate* pattern)
        : CBaseObject(NAME("Class Factory")), m_pTemplate(pattern)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result comes from this local copy, since m_cRef no longer exists once the object is
        // deleted.
        LONG left = InterlockedDecrement(&m_cRef);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // Builds the object through the template's function, then lets the object answer for `riid`.
    // The new object has a count of zero until this method takes a reference, which decides how
    // each failure path below disposes of it.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        CheckPointer(object, E_POINTER);
        *object = nullptr;
        // An aggregated object must hand its outer object its own IUnknown.
        if (outer && riid != IID_IUnknown)
            return E_NOINTERFACE;
        HRESULT hr = S_OK;
        CUnknown* created = nullptr;
        try {
            created = m_pTemplate->CreateInstance(outer, &hr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // A creator that returns null without setting an error is reported as out of memory, so a
        // null object never comes back with a success code.
        if (!created)
            return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
        // The constructor reported failure through `hr`. No reference has been taken yet, so the
        // object is deleted directly and not released.
        if (FAILED(hr)) {
            delete created;
            return hr;
        }
        // The reference held around the query keeps an outer object from
        // being released by an inner object made while answering it.
        created->NonDelegatingAddRef();
        hr = created->NonDelegatingQueryInterface(riid, object);
        // Drops the temporary reference. After a successful query the count goes 1, 2, 1 and the
        // caller owns what is left; after a failed one it goes 1, 0 and the object deletes itself
        // here, leaving nothing to clean up.
        created->NonDelegatingRelease();
        return hr;
    }

    // The lock count is static, so a lock taken through one factory holds for the whole module and
    // outlives that factory. Each TRUE needs a matching FALSE before DllCanUnloadNow can answer
    // S_OK.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&s_cLocked);
        else
            InterlockedDecrement(&s_cLocked);
        return S_OK;
    }

    static bool IsLocked() { return s_cLocked > 0; }

private:
    // Private, so that a factory can only be destroyed through Release and never lives on the
    // stack.
    ~CClassFactory() override = default;

    static LONG volatile s_cLocked;
    LONG volatile m_cRef = 0;
    const CFactoryTemplate* m_pTemplate;
};

LONG volatile CClassFactory::s_cLocked = 0;

// The templates' initialisation routines run when the module is loaded
// and unloaded, as Windows runs them from the module's entry point.
struct InitRoutines {
    InitRoutines() { Run(TRUE); }
    ~InitRoutines() { Run(FALSE); }
    static void Run(BOOL loading)
    {
        // Rows run in table order for loading and unloading alike; a row without a routine is
        // skipped.
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(loading, g_Templates[i].m_ClsID);
    }
} g_initRoutines;

// Finds the file this code was loaded from by looking up the address of the function itself, which
// gives the plug-in and not the program that loaded it. The path is resolved to an absolute one
// where possible, else used as the loader reports it. An empty string means the lookup failed.
std::string ModulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// Writes one string value under HKEY_CLASSES_ROOT, creating the key if needed. A null `valueName`
// writes the key's default value.
LONG SetText(const std::string& key, const char* valueName, const std::string& text)
{
    HKEY handle = nullptr;
    LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // REG_SZ data is sized with its terminator: "Both" is written as 5 bytes.
    error = RegSetValueExA(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
    RegCloseKey(handle);
    return error;
}

HRESULT RegisterServer(const CFactoryTemplate& pattern, const std::string& path)
{
    std::string key = "CLSID\\" + win::GuidToString(*pattern.m_ClsID);
    LONG error = SetText(key, nullptr, com::WideToUtf8(pattern.m_Name));
    if (error == ERROR_SUCCESS)
        error = SetText(key + "\\InprocServer32", nullptr, path);
    if (error == ERROR_SUCCESS)
        error = SetText(key + "\\InprocServer32", "ThreadingModel", "Both");
    // Each write ran only if those before it succeeded, so `error` is the first failure. For
    // example, ERROR_ACCESS_DENIED (5) becomes 0x80070005.
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT UnregisterServer(const CFactoryTemplate& pattern)
{
    std::string key = "CLSID\\" + win::GuidToString(*pattern.m_ClsID);
    LONG error = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

} // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    CheckPointer(object, E_POINTER);
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].IsClassID(clsid)) {
            // The interface was checked above and IClassFactory derives from IUnknown, so one
            // pointer serves both requests. The count starts at zero; the AddRef below is the
            // caller's reference.
            auto* factory = new CClassFactory(&g_Templates[i]);
            factory->AddRef();
            *object = static_cast<IClassFactory*>(factory);
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow()
{
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

HRESULT AMovieDllRegisterServer2(BOOL registering)
{
    std::string path = ModulePath();
    if (path.empty())
        return E_FAIL;
    // The classes and filters of the module go to the registry together:
    // one save of the hive, not one for every key and value.
    win::RegistryBatch batch(HKEY_CLASSES_ROOT);
    HRESULT result = S_OK;
    // Registering stops at the first error, and filters are registered only once every class key
    // is written.
    if (registering) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i)
            result = RegisterServer(g_Templates[i], path);
        for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i)
            if (const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter)
                result = AMovieSetupRegisterFilter2(setup, nullptr, TRUE);
    } else {
        // Unregistering carries on past errors so that one bad entry does not keep the others
        // registered; the first error is the one returned.
        for (int i = 0; i < g_cTemplates; ++i) {
            if (const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter) {
                HRESULT hr = AMovieSetupRegisterFilter2(setup, nullptr, FALSE);
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = UnregisterServer(g_Templates[i]);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    // The batch is committed even after an earlier error. A failed save is reported only if
    // nothing failed before it, so the first cause is kept.
    if (const LONG saved = batch.Commit(); saved != ERROR_SUCCESS && SUCCEEDED(result))
        result = HRESULT_FROM_WIN32(saved);
    return result;
}
