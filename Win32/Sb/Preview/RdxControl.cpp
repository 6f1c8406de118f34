#include "Win32/Sb/Preview/RdxControl.h"

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Win/User/User.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// "No drawing surface can be shown in the preview window."
constexpr UINT kNoSurfaceMessage = 4378;

// The answers of RDXControl to its layers and render objects.
class ControlOwner final : public CRenderOwner {
public:
    INT GetWidth(RDXControl* owner) override { return owner ? owner->GetWidth() : CRenderOwner::GetWidth(owner); }
    INT GetHeight(RDXControl* owner) override
    {
        return owner ? owner->GetHeight() : CRenderOwner::GetHeight(owner);
    }
    INT GetPixelKind(RDXControl* owner) override
    {
        return owner ? owner->GetPixelKind() : CRenderOwner::GetPixelKind(owner);
    }
    INT NextDrawOrder(RDXControl* owner) override
    {
        return owner ? owner->NextDrawOrder() : CRenderOwner::NextDrawOrder(owner);
    }
    BOOL IsPlaying(RDXControl* owner) override { return owner ? owner->IsPlaying() : CRenderOwner::IsPlaying(owner); }
    BOOL IsEditorRate(RDXControl* owner) override
    {
        return owner ? owner->IsEditorRate() : CRenderOwner::IsEditorRate(owner);
    }
    BOOL GetClipAudio(RDXControl* owner) override
    {
        return owner ? owner->GetClipAudio() : CRenderOwner::GetClipAudio(owner);
    }
    void Redraw(RDXControl* owner) override
    {
        if (owner)
            owner->Redraw();
    }
};

ControlOwner g_owner;

} // namespace

RDXControl::RDXControl(HWND window, const RECT& rect)
{
    CRenderOwner::Set(&g_owner);
    CreateSurface(window, rect);
}

RDXControl::~RDXControl()
{
    if (m_hSurface != 0)
        srfDelete(m_hSurface);
}

void RDXControl::CreateSurface(HWND window, const RECT& rect)
{
    m_nWidth = rect.right - rect.left;
    m_nHeight = rect.bottom - rect.top;
    if (srfCreate(m_nWidth, m_nHeight, 1, &m_hSurface) != 0) {
        m_hSurface = 0;
        return;
    }
    // 5-5-5 first, then 5-6-5, then 5-5-5 mapped by the engine.
    if (srfSetDestWindow(m_hSurface, window) != 0) {
        srfDelete(m_hSurface);
        m_nPixelKind = 2;
        m_hSurface = 0;
        if (srfCreate(m_nWidth, m_nHeight, 2, &m_hSurface) != 0 || srfSetDestWindow(m_hSurface, window) != 0) {
            srfDelete(m_hSurface);
            m_nPixelKind = 1;
            m_hSurface = 0;
            if (srfCreate(m_nWidth, m_nHeight, 1, &m_hSurface) != 0 ||
                objApplyEffect(m_hSurface, FX_MAP_RGB16BIT, nullptr, &m_hEffect) != 0 ||
                srfSetDestWindow(m_hSurface, window) != 0) {
                srfDelete(m_hSurface);
                m_hSurface = 0;
                ShowResourceMessage(kNoSurfaceMessage);
                return;
            }
        }
    }
    if (objSetDestRect(m_hSurface, rect.left, rect.top, m_nWidth, m_nHeight) == 0)
        srfSetColor(m_hSurface, 0);
}

void RDXControl::Redraw()
{
    ShowCursor(FALSE);
    if (m_hSurface != 0)
        srfDraw(m_hSurface);
    ShowCursor(TRUE);
}
