#pragma once
// The two back ends of the bus and AV/C libraries: the simulated bus (Sim…)
// and, when the build found libraw1394, libavc1394 and libiec61883, the
// real one (Real…). The entry points of Papi.h and Fcpavc.h pick one of
// them, chosen once (Dv1394Entry.cpp).

#include "Platform/Win/Base/WinTypes.h"

// X(result, name, parameters, arguments)
#define DV1394_ENTRIES(X)                                                                                          \
    X(int, GetPAPISupportInfo, (BYTE * adapters), (adapters))                                                      \
    X(DWORD, SendPAPICommand, (BYTE * request), (request))                                                         \
    X(DWORD, BusConfig, (BYTE * block), (block))                                                                   \
    X(DWORD, AVC_OpenFCP, (BYTE adapter, DWORD node, DWORD * error), (adapter, node, error))                       \
    X(void, AVC_CloseFCP, (DWORD fcp), (fcp))                                                                      \
    X(DWORD, AVC_Play, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o), (f, e, r, t, c, s, o)) \
    X(DWORD, AVC_Wind, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o), (f, e, r, t, c, s, o)) \
    X(DWORD, AVC_Record, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),                      \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_TransportState_Status, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),       \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_Timecode, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),                    \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_InputSignalMode, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),             \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_OpenMIC, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),                     \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_LoadMedium, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * o),                  \
      (f, e, r, t, c, s, o))                                                                                       \
    X(DWORD, AVC_MediumInfo_Status, (DWORD f, HANDLE e, DWORD * r, DWORD c, DWORD s, BYTE * o),                    \
      (f, e, r, c, s, o))                                                                                          \
    X(DWORD, AVC_VendorDependent,                                                                                  \
      (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, DWORD s, BYTE * d, DWORD n, DWORD a),                       \
      (f, e, r, t, c, s, d, n, a))                                                                                 \
    X(DWORD, AVC_ConnectAV, (DWORD f, HANDLE e, DWORD * r, DWORD t, DWORD c, BYTE * d), (f, e, r, t, c, d))

#define DV1394_DECLARE(result, name, parameters, arguments) \
    result Sim##name parameters;                            \
    result Real##name parameters;
DV1394_ENTRIES(DV1394_DECLARE)
#undef DV1394_DECLARE

namespace dv1394 {
// Makes the simulated bus the one in use for the rest of the process.
void SelectSimulatedBus();
// Makes the real bus the one in use (for the tests of the real back end on
// a machine without an adapter); FALSE, changing nothing, when this build
// has no real bus.
BOOL SelectRealBus();
// TRUE while the real bus is in use.
BOOL RealBusInUse();
// The real bus's support query whatever the choice: -1 when this build has
// no real bus, else as GetPAPISupportInfo.
int ProbeRealBus(BYTE* adapters);
} // namespace dv1394
