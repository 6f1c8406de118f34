// What the capture panel takes from the program's modules and the system:
// the slider tracks of its picture adjustments in the bitmap module, and
// the modules it looks functions up in by name ("KERNEL32.DLL" for the
// power request, "Wnpapi32.dll" for the 1394 bus library).

#include <gtest/gtest.h>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Preview/KeepAwake.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace {

TEST(CaptureArt, TheBitmapModuleHoldsTheFourAdjustmentTracks)
{
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    for (int id : {1117, 1118, 1119, 1120}) {
        HBITMAP bitmap = LoadBitmapA(GetBitmapResourceModule(), MAKEINTRESOURCEA(id));
        ASSERT_NE(bitmap, nullptr) << id;
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 89) << id;
        EXPECT_EQ(info.bmHeight, 19) << id;
        DeleteObject(bitmap);
    }
}

TEST(CaptureModules, ThePowerRequestAndTheBusQueryAreFoundByName)
{
    HMODULE kernel = LoadLibraryExA("KERNEL32.DLL", nullptr, 0);
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(GetProcAddress(kernel, "SetThreadExecutionState"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "Sleep"), nullptr) << "the one export";
    FreeLibrary(kernel);
    EXPECT_EQ(SafeSetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED), 1);
    EXPECT_EQ(SafeSetThreadExecutionState(ES_CONTINUOUS), 1);

    const Dv1394StackSetting kept = GetDv1394StackSetting();
    for (BOOL present : {TRUE, FALSE}) {
        Dv1394StackSetting setting = kept;
        setting.busLibraryPresent = present;
        SetDv1394StackSetting(setting);
        HMODULE papi = LoadLibraryA("Wnpapi32.dll");
        EXPECT_EQ(papi != nullptr, present != FALSE);
        if (papi) {
            using Query = int (*)(BYTE*);
            auto query = reinterpret_cast<Query>(GetProcAddress(papi, "GetPAPISupportInfo"));
            ASSERT_NE(query, nullptr);
            BYTE adapters = 0;
            EXPECT_EQ(query(&adapters), 1);
            EXPECT_EQ(adapters, kept.support);
            FreeLibrary(papi);
        }
    }
    SetDv1394StackSetting(kept);
}

} // namespace
