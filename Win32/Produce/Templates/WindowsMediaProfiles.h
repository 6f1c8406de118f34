#pragma once
// Where the template store takes the Windows Media system profiles from:
// the Windows Media layer's table, or a table of the tests' own put in its
// place.

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Base/WinTypes.h"

namespace wmf {
class Profile;
}

struct WindowsMediaProfiles {
    DWORD (*Count)();
    HRESULT (*Load)(DWORD index, wmf::Profile** profile);

    // The source in use; SetCurrent(null) puts the system's back.
    static const WindowsMediaProfiles& Current();
    static const WindowsMediaProfiles* SetCurrent(const WindowsMediaProfiles* profiles);
};
