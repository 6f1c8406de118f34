/*
 * Checks the test plug-in as COM sees it: its registry entries, its class factories, how long its
 * module stays loaded and how its filters aggregate. The Plugin fixture registers it before each
 * test and unregisters it afterwards, and the tests read the outcome through the registry, the
 * filter mapper and COM creation calls. Two further tests need no plug-in registration and cover
 * the device enumerator and the error texts.
 */
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Platform/DShow/tests/GraphTestSupport.h"
#include "Platform/Win/Base/GuidText.h"
#include "Platform/Win/Registry/Registry.h"

namespace {

using namespace dshow_test;

// The bare file name, for looking up the loaded module; loading uses the path in
// KESTRELON_DSHOW_TEST_PLUGIN.
const char* const kPluginName = "kestrelon_dshow_test_plugin.so";

// Returns an empty string when the key or the value is absent; a null name reads the key's default
// value.
std::string ReadClassValue(const std::string& key, const char* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return {};
    char text[1024] = {};
    // One byte less than the buffer, so the zero-filled array always keeps a terminator.
    DWORD size = sizeof text - 1, type = 0;
    RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(handle);
    return text;
}

com::ComPtr<IFilterMapper2> Mapper()
{
    com::ComPtr<IFilterMapper2> mapper;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               mapper.ReceiveVoid()),
              S_OK);
    return mapper;
}

// The friendly names of the filters above `merit` whose input takes
// video of subtype A.
std::vector<std::u16string> FiltersTakingTestA(DWORD merit)
{
    com::ComPtr<IEnumMoniker> monikers;
    GUID types[] = {MEDIATYPE_Video, MEDIASUBTYPE_TestA};
    // The count of 1 stands for one pair of major type and subtype, so it covers both GUIDs in the
    // array. The two TRUE and FALSE arguments around the merit ask for an input pin and allow
    // inexact matches.
    EXPECT_EQ(Mapper()->EnumMatchingFilters(monikers.Receive(), 0, FALSE, merit, TRUE, 1, types, nullptr, nullptr,
                                            FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    std::vector<std::u16string> names;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        com::ComPtr<IPropertyBag> bag;
        EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()), S_OK);
        VARIANT name;
        VariantInit(&name);
        // Asks the bag for a string. VariantClear frees it after the name has been copied into the
        // vector.
        name.vt = VT_BSTR;
        EXPECT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
        names.emplace_back(name.bstrVal);
        VariantClear(&name);
        moniker->Release();
    }
    return names;
}

class Plugin : public WithPlugin {};

TEST_F(Plugin, RegistrationWritesTheServerKeysAndTheFilterRecords)
{
    std::string key = "CLSID\\" + win::GuidToString(CLSID_TestConverter);
    EXPECT_EQ(ReadClassValue(key, nullptr), "Test Converter");
    char resolved[PATH_MAX];
    // The registered path is the resolved one, so the expected path has to be resolved as well
    // before comparing.
    ASSERT_NE(realpath(KESTRELON_DSHOW_TEST_PLUGIN, resolved), nullptr);
    EXPECT_EQ(ReadClassValue(key + "\\InprocServer32", nullptr), resolved);
    EXPECT_EQ(ReadClassValue(key + "\\InprocServer32", "ThreadingModel"), "Both");

    EXPECT_EQ(FiltersTakingTestA(MERIT_NORMAL), std::vector<std::u16string>{u"Test Converter"});
    // The lower merit threshold lets in the Hidden Converter, which the normal one left out.
    auto all = FiltersTakingTestA(MERIT_DO_NOT_USE);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], u"Test Converter") << "best merit first";
    EXPECT_EQ(all[1], u"Hidden Converter");
}

TEST_F(Plugin, UnregisteringRemovesServerAndFilters)
{
    // TearDown unregisters a second time and ignores the result, so doing it here does not upset
    // the fixture.
    ASSERT_EQ(CallPluginEntry("DllUnregisterServer"), S_OK);
    EXPECT_EQ(com::InprocServerPath(CLSID_TestConverter), "");
    EXPECT_TRUE(FiltersTakingTestA(0).empty());
}

TEST_F(Plugin, ModuleStaysLoadedWhileItsFiltersLive)
{
    com::ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.ReceiveVoid()),
              S_OK);
    // The living filter must keep its module loaded through this call; once the filter is
    // released, the same call unloads it. GetModuleHandleA adds no reference, so looking does not
    // change the outcome.
    CoFreeUnusedLibraries();
    EXPECT_NE(GetModuleHandleA(kPluginName), nullptr);
    filter.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kPluginName), nullptr);
}

TEST_F(Plugin, ClassObjectsAreOfferedForTheTemplatesOnly)
{
    HMODULE module = LoadLibraryA(KESTRELON_DSHOW_TEST_PLUGIN);
    ASSERT_NE(module, nullptr);
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    void* object = nullptr;
    // A class the plug-in does not offer and an interface its factory lacks fail with different
    // codes, and the object pointer stays null after both.
    EXPECT_EQ(getClassObject(CLSID_FilterGraph, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject(CLSID_TestConverter, IID_IBaseFilter, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_TestConverter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->Release();
    FreeLibrary(module);
}

// An outer object aggregating a plug-in filter.
DEFINE_GUID(IID_IOuterOnly, 0x7A1F0C33, 0x5D2E, 0x4B7A, 0x9E, 0x10, 0x3C, 0x44, 0x51, 0x62, 0x73, 0x84);

// Answers for IUnknown and its own interface itself and passes other requests to the inner object.
// Release never deletes, because the object lives on the test's stack.
struct Outer final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IOuterOnly) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    std::atomic<LONG> refs{1};
    IUnknown* inner = nullptr;
};

TEST_F(Plugin, AggregatedFilterAnswersThroughItsOuterObject)
{
    Outer outer;
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestConverter, &outer, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              E_NOINTERFACE)
        << "an aggregated object hands out its IUnknown only";
    ASSERT_EQ(CoCreateInstance(CLSID_TestConverter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    // The request passes from the outer object to the inner one, whose filter interface counts its
    // references on the outer object; that takes refs from 1 to 2.
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(outer.refs, 2);
    IUnknown* back = nullptr;
    // Asked through the filter, the query goes back to the outer object, so a client sees a single
    // identity.
    ASSERT_EQ(filter->QueryInterface(IID_IOuterOnly, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, static_cast<IUnknown*>(&outer));
    back->Release();
    filter->Release();
    EXPECT_EQ(outer.refs, 1);
    // This is the inner object's own IUnknown, which does not forward to the outer count, so
    // releasing it ends the filter.
    outer.inner->Release();
}

TEST(DeviceEnumerator, ListsTheInstancesOfACategory)
{
    WithoutLiveDevices storeOnly;
    com::ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               devices.ReceiveVoid()),
              S_OK);
    com::ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, so callers cannot rely on a success code
    // alone.
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0), S_FALSE);
    EXPECT_FALSE(monikers);

    REGFILTER2 description{};
    description.dwVersion = 1;
    // The merit does not hide the entry: the device enumerator lists it below all the same.
    description.dwMerit = MERIT_DO_NOT_USE;
    ASSERT_EQ(Mapper()->RegisterFilter(CLSID_TestConverter, u"Test Pattern", nullptr, &CLSID_VideoInputDeviceCategory,
                                       u"Pattern", &description),
              S_OK);
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0), S_OK);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
    com::ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()), S_OK);
    VARIANT name;
    VariantInit(&name);
    ASSERT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
    EXPECT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(name.bstrVal), u"Test Pattern");
    VariantClear(&name);
    EXPECT_EQ(bag->Read(u"NoSuchValue", &name, nullptr), E_INVALIDARG);
    moniker->Release();
    // Removes the record so that the category does not keep the entry after the test.
    Mapper()->UnregisterFilter(&CLSID_VideoInputDeviceCategory, u"Pattern", CLSID_TestConverter);
}

TEST(ErrorText, KnownCodesHaveTheirTextCutToTheBuffer)
{
    char text[MAX_ERROR_TEXT_LEN];
    DWORD length = AMGetErrorText(VFW_E_NOT_CONNECTED, text, sizeof text);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(std::string(text).size(), length);
    char small[8];
    // Eight bytes hold seven characters and the terminator, and the returned length leaves the
    // terminator out.
    EXPECT_EQ(AMGetErrorText(VFW_E_NOT_CONNECTED, small, sizeof small), 7u);
    EXPECT_EQ(AMGetErrorText(static_cast<HRESULT>(0x80041234u), text, sizeof text), 0u);
}

} // namespace
