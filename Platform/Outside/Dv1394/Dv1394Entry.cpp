// The entry points of the bus and AV/C libraries: each goes to the back end
// in use. The choice is made once, at first use: KESTRELON_1394 = "real" or
// "simulated"; without it the simulated bus in tests (KESTRELON_TEST) and
// the real one when the machine has a 1394 adapter. Setting the stack
// setting (Dv1394.h) selects the simulated bus for the process.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Platform/Outside/Dv1394/Backends.h"
#include "Platform/Outside/Dv1394/Fcpavc.h"
#include "Platform/Outside/Dv1394/Papi.h"

namespace {

// -1 not chosen yet, 0 simulated, 1 real.
std::atomic<int> g_backEnd{-1};

int Choose()
{
#if KESTRELON_HAVE_REAL_1394
    const char* choice = std::getenv("KESTRELON_1394");
    if (choice != nullptr && std::strcmp(choice, "real") == 0)
        return 1;
    if (choice != nullptr && std::strcmp(choice, "simulated") == 0)
        return 0;
    if (std::getenv("KESTRELON_TEST") != nullptr)
        return 0;
    BYTE adapters = 0;
    return RealGetPAPISupportInfo(&adapters) == 1 && adapters > 0 ? 1 : 0;
#else
    return 0;
#endif
}

bool UseReal()
{
    int backEnd = g_backEnd.load();
    if (backEnd < 0) {
        int expected = -1;
        g_backEnd.compare_exchange_strong(expected, Choose());
        backEnd = g_backEnd.load();
    }
    return backEnd == 1;
}

} // namespace

namespace dv1394 {

void SelectSimulatedBus() { g_backEnd.store(0); }

BOOL SelectRealBus()
{
#if KESTRELON_HAVE_REAL_1394
    g_backEnd.store(1);
    return TRUE;
#else
    return FALSE;
#endif
}

BOOL RealBusInUse() { return UseReal() ? TRUE : FALSE; }

int ProbeRealBus(BYTE* adapters)
{
#if KESTRELON_HAVE_REAL_1394
    return RealGetPAPISupportInfo(adapters);
#else
    if (adapters != nullptr)
        *adapters = 0;
    return -1;
#endif
}

} // namespace dv1394

#if KESTRELON_HAVE_REAL_1394
#define DV1394_DEFINE(result, name, parameters, arguments) \
    result name parameters { return UseReal() ? Real##name arguments : Sim##name arguments; }
#else
#define DV1394_DEFINE(result, name, parameters, arguments) \
    result name parameters                                  \
    {                                                       \
        (void)UseReal();                                    \
        return Sim##name arguments;                         \
    }
#endif
DV1394_ENTRIES(DV1394_DEFINE)
#undef DV1394_DEFINE
