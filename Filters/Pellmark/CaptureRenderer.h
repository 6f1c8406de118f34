#pragma once
// What the two capture renderers share: a filter of one input pin that
// answers IMediaSeeking and IMediaPosition through a position pass-through
// over that pin, made on first use.

#include "Filters/Common/PluginClasses.h"
#include "Filters/Common/PluginInterfaces.h"

// Threads: the graph's calls come on the application's thread; m_lock is
// the filter's state lock (the pin shares it) and also guards m_position,
// made on first query. The pins of the two renderers hold it on the
// streaming thread through each Receive and EndOfStream.
class CCaptureRenderer : public CBaseFilter {
public:
    CCaptureRenderer(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid);
    ~CCaptureRenderer() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? m_pin : nullptr; }

protected:
    // Off the ladder by design: the capture pins hold it through each Receive, under upstream receive locks.
    CCritSec m_lock{LockRank::Unranked, "capture renderer state"};
    CBaseInputPin* m_pin = nullptr;

private:
    IUnknown* m_position = nullptr;
};
