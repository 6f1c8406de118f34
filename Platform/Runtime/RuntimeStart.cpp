// What the runtime offers without being asked for by name, registered once
// when the runtime library is loaded, from one table per kind.

#include "Platform/DShow/Filters/SystemFilters.h"
#include "Platform/DShow/Runtime/BuiltinClasses.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Platform/Outside/CaptureBoard/CaptureBoard.h"
#include "Platform/Outside/CdExtract/CdExtract.h"
#include "Platform/Outside/CpuInfo/CpuInfo.h"
#include "Platform/Outside/DXTransform/DXTransform.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/MpegCapture/MpegCapture.h"
#include "Platform/Outside/RecordingMixer/RecordingMixerClass.h"
#include "Platform/Outside/RemovableDrives/RemovableDrives.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/User/Kernel32Module.h"

namespace {

// The constructor attribute makes the loader run this when the library is loaded, ahead of main if
// the program is linked to it. No code calls it by name, which is why it can sit in an unnamed
// namespace. The functions called here must not count on anything main sets up, nor on static
// objects of other source files being constructed already, since their order is not fixed.
[[gnu::constructor]] void StartRuntime()
{
    win::RegisterProgramResourceModules();
    dshow::RegisterBuiltinClasses();
    dshow::RegisterSystemFilters();
    dxt::RegisterDXTransformClasses();
    outside::RegisterCpuInfoModule();
    outside::RegisterRemovableDrivesModule();
    outside::RegisterAudioMixClasses();
    outside::RegisterCdDrives();
    outside::RegisterMpegCaptureClasses();
    win::user::RegisterKernel32Module();
    RegisterPapiModule();
    outside::RegisterCaptureBoardClass();
    outside::RegisterRecordingMixerClass();
}

} // namespace
