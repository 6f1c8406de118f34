/*
 * Creates the viewers through a replaceable factory and gives each viewer its pixel kind and draw
 * order, taken from the render owner or, without an owner, fixed at 1 and 100. Callers reach the
 * factory through Get, and Set swaps it.
 */
#include "Win32/Sb/Media/RdxViewer.h"

#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/RdxStillViewer.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Media/RenderOwner.h"

namespace {

CViewerFactory g_standardFactory;
CViewerFactory* g_factory = &g_standardFactory;

} // namespace

INT RDXViewer::GetPixelKind() const
{
    return m_pOwner != nullptr ? CRenderOwner::Get().GetPixelKind(m_pOwner) : 1;
}

INT RDXViewer::NextDrawOrder() const
{
    return m_pOwner != nullptr ? CRenderOwner::Get().NextDrawOrder(m_pOwner) : 100;
}

RDXViewer* CViewerFactory::CreateStillViewer(CMediaSource* source, RDXControl* owner, DWORD destination)
{
    return new RDXStillViewer(source, owner, destination);
}

RDXViewer* CViewerFactory::CreateVideoViewer(LPCSTR path, INT inMs, INT outMs, RDXControl* owner,
                                             DWORD destination, INT audio, INT noAudio)
{
    // Clips made here fill the destination, and either audio argument alone can silence them.
    return new RDXVideoViewer(path, inMs, outMs, owner, destination, 1, noAudio != 0 || audio == 0 ? 1 : 0);
}

CViewerFactory& CViewerFactory::Get()
{
    return *g_factory;
}

CViewerFactory* CViewerFactory::Set(CViewerFactory* factory)
{
    CViewerFactory* previous = g_factory;
    // The factory is not owned; null brings back the standard one.
    g_factory = factory != nullptr ? factory : &g_standardFactory;
    return previous;
}
