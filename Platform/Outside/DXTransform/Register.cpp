// The classes of the layer, creatable through CoCreateInstance without the
// registry.

#include "Platform/Com/CreatorFactory.h"
#include "Platform/Outside/DXTransform/DXTransform.h"
#include "Platform/Outside/DXTransform/ScaleTransform.h"
#include "Platform/Outside/DXTransform/Surface.h"
#include "Platform/Outside/DXTransform/SurfaceFactory.h"

namespace dxt {
namespace {

HRESULT CreateFactoryObject(REFIID riid, void** object) { return com::CreateObject<SurfaceFactory>(riid, object); }
// An uninitialised surface, for IDXSurfaceInit.
HRESULT CreateSurfaceClassObject(REFIID riid, void** object) { return com::CreateObject<Surface>(riid, object); }

const com::BuiltinClass kClasses[] = {
    {&CLSID_DXTransformFactory, &com::GetBuiltinClassObject<&CreateFactoryObject>},
    {&CLSID_DXTScale, &com::GetBuiltinClassObject<&CreateScaleTransform>},
    {&CLSID_DXSurface, &com::GetBuiltinClassObject<&CreateSurfaceClassObject>},
};

} // namespace

void RegisterDXTransformClasses()
{
    com::RegisterBuiltinClasses(kClasses);
}

} // namespace dxt
