/*
 * Answers questions about the player through one replaceable object; g_installed is never null,
 * because it starts at the standard object and Set(nullptr) goes back to it.
 */
#include "Win32/Sb/Media/RenderOwner.h"

#include "Win32/Sb/Document/ShellServices.h"

namespace {

CRenderOwner g_standard;
CRenderOwner* g_installed = &g_standard;

} // namespace

INT CRenderOwner::GetWidth(RDXControl*) { return 0; }
INT CRenderOwner::GetHeight(RDXControl*) { return 0; }
INT CRenderOwner::GetPixelKind(RDXControl*) { return 1; }
INT CRenderOwner::NextDrawOrder(RDXControl*) { return 100; }
BOOL CRenderOwner::IsPlaying(RDXControl*) { return FALSE; }
BOOL CRenderOwner::IsEditorRate(RDXControl*) { return FALSE; }
BOOL CRenderOwner::GetClipAudio(RDXControl*) { return TRUE; }
void CRenderOwner::Redraw(RDXControl*) {}
INT CRenderOwner::GetEditingMode(RDXControl*) { return -1; }

BOOL CRenderOwner::GetPreviewOption(LPCSTR name)
{
    // The default of 1 turns on a switch that the settings do not hold.
    return CShellServices::Get().GetProfileInt("Preview Options", name, 1) != 0;
}

CRenderOwner& CRenderOwner::Get() { return *g_installed; }

CRenderOwner* CRenderOwner::Set(CRenderOwner* owner)
{
    // May be the static standard object, so the caller can pass it back to Set but must not delete
    // it.
    CRenderOwner* previous = g_installed;
    g_installed = owner != nullptr ? owner : &g_standard;
    return previous;
}
