// The runtime's own classes, creatable through CoCreateInstance without
// the registry.

#include "Platform/DShow/Runtime/BuiltinClasses.h"

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/BaseClasses/Allocator.h"
#include "Platform/DShow/Runtime/CaptureGraphBuilder.h"
#include "Platform/DShow/Runtime/DeviceEnumerator.h"
#include "Platform/DShow/Runtime/FilterGraph.h"
#include "Platform/DShow/Runtime/FilterMapper.h"
#include "Platform/DShow/Runtime/SystemClock.h"

namespace dshow {
namespace {

// Adapts CreateMemoryAllocator, which hands out an IMemAllocator and takes no interface id, to the
// riid-and-object form that the class table below expects.
HRESULT CreateMemoryAllocatorObject(REFIID riid, void** object)
{
    IMemAllocator* allocator = nullptr;
    HRESULT hr = CreateMemoryAllocator(&allocator);
    if (FAILED(hr))
        return hr;
    // On success the caller holds a reference of its own, so the Release below only gives up the
    // local one. On failure that Release drops the creation reference, so the allocator is not
    // leaked.
    hr = allocator->QueryInterface(riid, object);
    allocator->Release();
    return hr;
}

// Each row pairs a class id with a creator. Both filter graph ids share CreateFilterGraph, so
// asking for the no-thread class gives the same implementation.
const com::BuiltinClass kBuiltinClasses[] = {
    {&CLSID_FilterGraph, &com::GetBuiltinClassObject<&CreateFilterGraph>},
    {&CLSID_FilterGraphNoThread, &com::GetBuiltinClassObject<&CreateFilterGraph>},
    {&CLSID_SystemClock, &com::GetBuiltinClassObject<&CreateSystemClock>},
    {&CLSID_FilterMapper2, &com::GetBuiltinClassObject<&CreateFilterMapper>},
    {&CLSID_SystemDeviceEnum, &com::GetBuiltinClassObject<&CreateDeviceEnumerator>},
    {&CLSID_MemoryAllocator, &com::GetBuiltinClassObject<&CreateMemoryAllocatorObject>},
    {&CLSID_CaptureGraphBuilder, &com::GetBuiltinClassObject<&CreateCaptureGraphBuilder>},
};

} // namespace

void RegisterBuiltinClasses()
{
    com::RegisterBuiltinClasses(kBuiltinClasses);
}

} // namespace dshow
