#pragma once
// The scale transform (CLSID_DXTScale): one input surface scaled into one
// output surface, by two factors or fitted to a size. Quality 0.5 and above
// samples bilinearly, below takes the nearest pixel; DXTMF_BLEND_WITH_OUTPUT
// blends the result over the output instead of replacing it.

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/DXTransform/DXTransform.h"

namespace dxt {

class ScaleTransform final : public com::Object<com::Implements<IDXTransform, IID_IDXTransform>,
                                                com::Implements<IDXTScale, IID_IDXTScale>> {
public:
    ScaleTransform() = default;

    HRESULT STDMETHODCALLTYPE Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs,
                                    ULONG outputCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Execute(const GUID* requestId, const DXBNDS* clip, const DXVEC* placement) override;
    HRESULT STDMETHODCALLTYPE SetMiscFlags(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetMiscFlags(DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE SetQuality(float quality) override;
    HRESULT STDMETHODCALLTYPE GetQuality(float* quality) override;

    HRESULT STDMETHODCALLTYPE SetScales(const float scales[2]) override;
    HRESULT STDMETHODCALLTYPE GetScales(float scales[2]) override;
    HRESULT STDMETHODCALLTYPE ScaleFitToSize(DXBNDS* clip, SIZE size, BOOL keepAspect) override;

private:
    // The part of the input that is scaled, and the size it is scaled to.
    bool SourceAndSize(RECT* from, SIZE* size) const;

    com::ComPtr<IDXSurface> m_input;
    com::ComPtr<IDXSurface> m_output;
    float m_scales[2] = {1.0f, 1.0f};
    // Set by ScaleFitToSize: the input's part and the size it fills; a
    // later SetScales or Setup returns to the factors.
    bool m_fitted = false;
    RECT m_fitFrom{};
    SIZE m_fitSize{};
    DWORD m_flags = 0;
    float m_quality = 0.5f;
};

HRESULT CreateScaleTransform(REFIID riid, void** transform);

} // namespace dxt
