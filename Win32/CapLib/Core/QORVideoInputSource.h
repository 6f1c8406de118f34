#pragma once
// The second capture source of a hybrid analog card (the ATI and Matrox
// families): a kernel-streaming capture filter in a graph of its own that
// carries the card's picture adjustments when the main capture filter has
// none, re-applied each time the manager (re)starts its graph.

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/DShow.h"

class QORVideoAdjust;

class QORVideoInputSource {
public:
    QORVideoInputSource() = default;
    virtual ~QORVideoInputSource();
    QORVideoInputSource(const QORVideoInputSource&) = delete;
    QORVideoInputSource& operator=(const QORVideoInputSource&) = delete;

    // Builds the source for device kind 1 (ATI: the capture device named
    // under HKCU\key\ATI) or any other kind (the Matrox video input filter);
    // the main capture filter is not used.
    HRESULT Open(const char* key, int deviceKind, IBaseFilter* mainCaptureFilter);
    HRESULT GetCaptureFilter(IBaseFilter** filter);
    HRESULT GetProcAmp(IAMVideoProcAmp** procAmp);
    // Writes the adjuster's current values back to the device.
    void ReapplyAdjustments();

private:
    com::ComPtr<IGraphBuilder> m_graph;
    com::ComPtr<ICaptureGraphBuilder> m_builder;
    com::ComPtr<IBaseFilter> m_captureFilter;
    com::ComPtr<IAMVideoProcAmp> m_procAmp;
    // The adjuster over the proc amp, made by Open; null without one.
    QORVideoAdjust* m_pAdjuster = nullptr;
};
