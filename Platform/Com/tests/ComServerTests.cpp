/*
 * Tests class registration, in-process creation, aggregation and module unloading against a real
 * server module. The regsvr program runs as a child process and writes the registration, which the
 * COM calls in this process then read from the registry. Tests on the fixture start with the
 * server registered and end with it unregistered. Whether the module is loaded is observed through
 * GetModuleHandleA after CoFreeUnusedLibraries.
 */
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Com/Com.h"
#include "Platform/Com/tests/fixtures/ComServer.h"
#include "Platform/Win/Base/GuidText.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Registry/Registry.h"
#include "Platform/Win/User/User.h"
#include "tests/support/ChildProcess.h"

namespace {

// The bare file name, by which GetModuleHandleA is asked whether the server is loaded in this
// process.
const char* const kServerName = "kestrelon_com_test_server.so";

// regsvr's exit status; what it printed is kept, and a sanitizer's report
// in it fails the test.
int RunRegsvr(std::vector<std::string> arguments)
{
    // The switch goes in front of the caller's arguments, so even an empty list runs regsvr with
    // one argument.
    arguments.insert(arguments.begin(), "-s");
    testing_support::ChildProcess regsvr(KESTRELON_REGSVR, arguments, {});
    EXPECT_TRUE(regsvr.Started());
    return regsvr.Wait();
}

// Registers the test server for the duration of a test.
class RegisteredServer : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that is not registered.
    void SetUp() override { ASSERT_EQ(RunRegsvr({KESTRELON_COM_TEST_SERVER}), 0); }
    void TearDown() override
    {
        // The test's own pointers are gone by now, so a module that a test left loaded can be
        // dropped before its registration is removed.
        CoFreeUnusedLibraries();
        RunRegsvr({"-u", KESTRELON_COM_TEST_SERVER});
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the pointer may be empty, so callers check it before use.
com::ComPtr<ITestCounter> CreateCounter()
{
    com::ComPtr<ITestCounter> counter;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               counter.ReceiveVoid()),
              S_OK);
    return counter;
}

TEST(Regsvr, RegistersAndUnregistersTheModulesClasses)
{
    ASSERT_EQ(RunRegsvr({KESTRELON_COM_TEST_SERVER}), 0);
    char resolved[PATH_MAX];
    // The registry is expected to hold the resolved absolute path, so the path from the build is
    // resolved the same way before comparing.
    ASSERT_NE(realpath(KESTRELON_COM_TEST_SERVER, resolved), nullptr);
    EXPECT_EQ(com::InprocServerPath(CLSID_TestCounter), resolved);

    ASSERT_EQ(RunRegsvr({"-u", KESTRELON_COM_TEST_SERVER}), 0);
    EXPECT_EQ(com::InprocServerPath(CLSID_TestCounter), "");
}

TEST(Regsvr, ReportsModulesItCannotUse)
{
    // Status 2 stands for a module that cannot be loaded, status 1 for a wrong command line: no
    // module named, or an unknown switch.
    EXPECT_EQ(RunRegsvr({"/no/such/module.so"}), 2);
    EXPECT_EQ(RunRegsvr({}), 1);
    EXPECT_EQ(RunRegsvr({"-x", KESTRELON_COM_TEST_SERVER}), 1);
}

TEST_F(RegisteredServer, CreatesObjectByClassIdentifierAndUnloadsTheModuleAfterwards)
{
    {
        com::ComPtr<ITestCounter> counter = CreateCounter();
        ASSERT_TRUE(counter);
        counter->Increment();
        counter->Increment();
        EXPECT_EQ(counter->Count(), 2);
        EXPECT_NE(GetModuleHandleA(kServerName), nullptr);

        CoFreeUnusedLibraries();
        EXPECT_NE(GetModuleHandleA(kServerName), nullptr) << "a live object keeps its module loaded";
    }
    // The inner scope has released the counter, the last thing that kept the module in use, so
    // this call may unload it.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kServerName), nullptr);
}

TEST_F(RegisteredServer, LockedClassObjectKeepsTheModuleLoaded)
{
    com::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.ReceiveVoid()),
              S_OK);
    // The lock must outlast the factory pointer: after Reset nothing else holds the module. It is
    // undone below through a newly fetched factory, so it cannot be tied to the first pointer.
    factory->LockServer(TRUE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_NE(GetModuleHandleA(kServerName), nullptr);

    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.ReceiveVoid()),
              S_OK);
    factory->LockServer(FALSE);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(kServerName), nullptr);
}

// An outer object that aggregates the counter and adds an interface of its
// own, recording the references it receives.
DEFINE_GUID(IID_IOuterOnly, 0x3D1B55E0, 0x0C11, 0x4E8F, 0xB6, 0x2E, 0x71, 0x48, 0x0A, 0x93, 0x5C, 0x20);

// Lives on the test's stack, so Release only counts and never deletes. The count starts at 1 for
// the test itself, which makes every further reference visible.
class Outer final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        // IUnknown has to be answered here and not forwarded, since the inner object would return
        // its own identity instead of the outer one's.
        if (riid == IID_IUnknown || riid == IID_IOuterOnly) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner ? m_inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_refs); }

    std::atomic<LONG> m_refs{1};
    // The inner object's own unknown, holding one reference that the test must release. It is null
    // before creation and after that release, when QueryInterface gives E_NOINTERFACE for foreign
    // interfaces.
    IUnknown* m_inner = nullptr;
};

TEST_F(RegisteredServer, AggregatedObjectAnswersThroughTheOuterUnknown)
{
    Outer outer;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.m_inner)),
              S_OK);
    EXPECT_EQ(outer.m_refs, 1) << "the inner unknown's reference is its own";

    ITestCounter* counter = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestCounter, reinterpret_cast<void**>(&counter)), S_OK);
    EXPECT_EQ(outer.m_refs, 2) << "an inner interface counts on the outer object";

    IUnknown* back = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IOuterOnly, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, static_cast<IUnknown*>(&outer));
    IUnknown* identity = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "identity is the outer object's";
    // The three queries raised the outer count from 1 to 4, one each for counter, back and
    // identity; these releases bring it back to 1.
    back->Release();
    identity->Release();
    counter->Release();
    EXPECT_EQ(outer.m_refs, 1);

    // This reference is counted by the inner object alone, so it is released separately, while the
    // outer object still exists. Clearing the pointer keeps QueryInterface from reaching a
    // released object.
    outer.m_inner->Release();
    outer.m_inner = nullptr;
}

// An aggregating caller needs the inner object's own unknown to control its life, so a request for
// another interface is refused.
TEST_F(RegisteredServer, AggregationMustAskForIUnknown)
{
    Outer outer;
    // Starts as a non-null value that is never dereferenced, so that the null check below proves
    // the failed call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_ITestCounter, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
}

// A CLSID whose InprocServer32 names `path`.
void RegisterServerPath(REFCLSID clsid, const std::string& path)
{
    std::string key = "CLSID\\" + win::GuidToString(clsid) + "\\InprocServer32";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, path.c_str(), static_cast<DWORD>(path.size())),
              ERROR_SUCCESS);
}

DEFINE_GUID(CLSID_Unregistered, 0x3D1B55E1, 0x0C11, 0x4E8F, 0xB6, 0x2E, 0x71, 0x48, 0x0A, 0x93, 0x5C, 0x20);
DEFINE_GUID(CLSID_MissingModule, 0x3D1B55E2, 0x0C11, 0x4E8F, 0xB6, 0x2E, 0x71, 0x48, 0x0A, 0x93, 0x5C, 0x20);
DEFINE_GUID(CLSID_NotAServer, 0x3D1B55E3, 0x0C11, 0x4E8F, 0xB6, 0x2E, 0x71, 0x48, 0x0A, 0x93, 0x5C, 0x20);

TEST_F(RegisteredServer, CreationFailuresNameTheirCause)
{
    RegisterServerPath(CLSID_MissingModule, "/no/such/server.so");
    // dladdr gives the path of the library that holds abort: a module that exists and loads, but
    // has no DllGetClassObject.
    Dl_info libc{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&std::abort), &libc));
    RegisterServerPath(CLSID_NotAServer, libc.dli_fname);

    // The rows follow the stages of creation: registry lookup, module load, entry point lookup,
    // then the request for the class. The last row uses a registered class but allows only an
    // out-of-process server, so it fails as if unregistered.
    struct Case {
        const char* what;
        const CLSID* clsid;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {"class not in the registry", &CLSID_Unregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"module cannot be loaded", &CLSID_MissingModule, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"module without DllGetClassObject", &CLSID_NotAServer, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"module does not offer the class", &CLSID_TestMissing, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
        {"no in-process context", &CLSID_TestCounter, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);

    // TearDown unregisters only the server module, so the keys this test wrote are removed here,
    // each with its InprocServer32 subkey.
    for (const CLSID* clsid : {&CLSID_MissingModule, &CLSID_NotAServer})
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + win::GuidToString(*clsid)).c_str());
}

// Hands out one static factory that is never deleted, hence the fixed reference counts. Its
// CreateInstance fails with E_ABORT, a code by which the test recognises it.
HRESULT BuiltinGetter(REFCLSID, REFIID riid, LPVOID* object)
{
    static struct BuiltinFactory final : IClassFactory {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
        {
            *object = this;
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** object) override
        {
            *object = nullptr;
            return E_ABORT; // marks that this factory answered
        }
        HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    } factory;
    return factory.QueryInterface(riid, object);
}

TEST_F(RegisteredServer, BuiltinClassesComeBeforeTheRegistry)
{
    // The same class is also registered through the fixture, so E_ABORT shows that the built-in
    // entry wins. Once it is removed, the registry's server creates the object again.
    com::RegisterBuiltinClass(CLSID_TestCounter, &BuiltinGetter);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), E_ABORT);
    com::UnregisterBuiltinClass(CLSID_TestCounter);
    EXPECT_TRUE(CreateCounter());
}

TEST(ComInitialisation, CountsPerThreadAndRefusesAModelChange)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    // Two calls balance the two that succeeded; S_FALSE counts as a success, while the refused
    // model change added nothing. The S_OK that follows, instead of S_FALSE, shows that the count
    // had returned to zero.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "balanced calls leave the thread uninitialised";
    CoUninitialize();
}

} // namespace
