/*
 * Keeps one shared pointer to the profile table in use, starting with the system's.
 */
#include "Win32/Produce/Templates/WindowsMediaProfiles.h"

#include "Platform/Outside/WindowsMedia/WindowsMedia.h"

namespace {

constexpr WindowsMediaProfiles kSystemProfiles{wmf::GetSystemProfileCount, wmf::LoadSystemProfile};
const WindowsMediaProfiles* g_current = &kSystemProfiles;

} // namespace

const WindowsMediaProfiles& WindowsMediaProfiles::Current()
{
    return *g_current;
}

const WindowsMediaProfiles* WindowsMediaProfiles::SetCurrent(const WindowsMediaProfiles* profiles)
{
    // Only the pointer is kept, so the table must outlive its use; passing the result back
    // restores it.
    const WindowsMediaProfiles* previous = g_current;
    g_current = profiles ? profiles : &kSystemProfiles;
    return previous;
}
