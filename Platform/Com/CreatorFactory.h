#pragma once
// The class factory of a built-in class: a creation function behind
// IClassFactory, for com::RegisterBuiltinClass, and the tables of such
// classes that the rooms register. Such a factory lives as
// long as the process, so its reference count is not kept.

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Unknown.h"

namespace com {

class CreatorFactory final : public IClassFactory {
public:
    using Creator = HRESULT (*)(REFIID riid, void** object);

    explicit CreatorFactory(Creator create) : m_create(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Creator m_create;
};

// A getter for com::RegisterBuiltinClass over one creation function.
template <CreatorFactory::Creator create> HRESULT GetBuiltinClassObject(REFCLSID, REFIID riid, LPVOID* object)
{
    static CreatorFactory factory(create);
    return factory.QueryInterface(riid, object);
}

// One row of a room's table of built-in classes.
struct BuiltinClass {
    const CLSID* clsid;
    LPFNGETCLASSOBJECT getClassObject;
};

template <size_t N> void RegisterBuiltinClasses(const BuiltinClass (&classes)[N])
{
    for (const BuiltinClass& entry : classes)
        RegisterBuiltinClass(*entry.clsid, entry.getClassObject);
}

} // namespace com
