/*
 * Carries each sample from the input pin to the derived renderer on the upstream thread: Receive
 * marks it as held, lets the renderer prepare it, waits in m_presentation and then calls Render.
 * The state changes and flushes steer that wait from other threads by cancelling, resuming or
 * releasing it. A stop or a flush leaves waits cancelled until Pause, Run or EndFlush resumes
 * them.
 */
#include "Platform/DShow/Filters/Renderers/RendererBase.h"

namespace dshow {

RendererInputPin::RendererInputPin(RendererBase* renderer, HRESULT* result, LPCWSTR name)
    : CRenderedInputPin(NAME("Renderer input"), renderer, &renderer->m_lock, result, name), m_renderer(renderer)
{
}

HRESULT RendererInputPin::CheckMediaType(const CMediaType* type) { return m_renderer->CheckMediaType(type); }

HRESULT STDMETHODCALLTYPE RendererInputPin::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    CheckPointer(object, E_POINTER);
    // The renderer is asked first, so its answer wins over the pin's own; any failure falls
    // through to the base class.
    if (SUCCEEDED(m_renderer->PinInterface(riid, object)))
        return S_OK;
    return CRenderedInputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT RendererInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CRenderedInputPin::SetMediaType(type);
    return SUCCEEDED(hr) ? m_renderer->SetMediaType(type) : hr;
}

HRESULT STDMETHODCALLTYPE RendererInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CRenderedInputPin::Receive(sample);
    // S_FALSE, the answer during a flush, must end here too, so a test for failure alone would not
    // do.
    if (hr != S_OK)
        return hr;
    // Set before the wait: while paused, WaitFor blocks until Run, and GetState could not report
    // the pause complete if this came after it.
    m_renderer->m_holding.Set();
    if (m_renderer->Scheduled()) {
        REFERENCE_TIME start = 0, stop = 0;
        bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        const com::ComPtr<IReferenceClock> clock = m_renderer->SyncClock();
        m_renderer->Prepare(sample);
        if (m_renderer->m_State == State_Paused)
            m_renderer->Preroll(sample);
        // A start of 400000 with a lead of 100000 waits for stream time 300000, 10 ms early. A
        // cancelled wait drops the sample unrendered.
        if (!m_renderer->m_presentation.WaitFor(*m_renderer, clock.Get(), timed, start - m_renderer->Lead(sample)))
            return IsFlushing() ? S_FALSE : VFW_E_WRONG_STATE;
    }
    return m_renderer->Render(sample);
}

HRESULT STDMETHODCALLTYPE RendererInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // The end counts as a held sample, so a pause completes even when the stream brings none.
    m_renderer->m_holding.Set();
    m_renderer->EndOfStream();
    return CRenderedInputPin::EndOfStream();
}

HRESULT STDMETHODCALLTYPE RendererInputPin::BeginFlush()
{
    // Flushing first, so a sample already on its way in cannot leave the
    // renderer holding an old frame once the flush has let go of it.
    HRESULT hr = CRenderedInputPin::BeginFlush();
    // The base class is flushing by now, so the Receive this wakes returns S_FALSE rather than
    // VFW_E_WRONG_STATE.
    m_renderer->m_presentation.Cancel();
    m_renderer->m_holding.Reset();
    m_renderer->OnFlush();
    return hr;
}

HRESULT STDMETHODCALLTYPE RendererInputPin::EndFlush()
{
    // Resumed before the base class takes samples again, or the first new one would find its wait
    // cancelled.
    m_renderer->m_presentation.Resume();
    return CRenderedInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE RendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_renderer->OnNewSegment(start);
    return CRenderedInputPin::NewSegment(start, stop, rate);
}

RendererBase::RendererBase(LPCTSTR name, REFCLSID clsid, LPCWSTR pinName) : CBaseFilter(name, nullptr, &m_lock, clsid)
{
    HRESULT hr = S_OK;
    m_pin = new RendererInputPin(this, &hr, pinName);
}

RendererBase::~RendererBase()
{
    if (m_position)
        m_position->Release();
    delete m_pin;
}

HRESULT STDMETHODCALLTYPE RendererBase::NonDelegatingQueryInterface(REFIID riid, void** object)
{
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        // The lock keeps two first queries from each making a position object.
        CAutoLock lock(&m_lock);
        if (!m_position) {
            HRESULT hr = CreatePosPassThru(GetOwner(), TRUE, m_pin, &m_position);
            if (FAILED(hr))
                return hr;
        }
        return m_position->QueryInterface(riid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

CBasePin* RendererBase::GetPin(int index) { return index == 0 ? m_pin : nullptr; }

HRESULT STDMETHODCALLTYPE RendererBase::Stop()
{
    m_presentation.Cancel();
    m_presentation.NotRunning();
    m_holding.Reset();
    OnStop();
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE RendererBase::Pause()
{
    CAutoLock lock(&m_lock);
    // A pause from running keeps the event, so it completes at once if a sample has already
    // arrived.
    if (m_State == State_Stopped)
        m_holding.Reset();
    m_presentation.NotRunning();
    m_presentation.Resume();
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE RendererBase::GetState(DWORD milliseconds, FILTER_STATE* state)
{
    CheckPointer(state, E_POINTER);
    *state = m_State;
    // An unconnected pin gets no samples, so there is nothing to wait for.
    if (*state != State_Paused || !m_pin->IsConnected())
        return S_OK;
    return m_holding.Wait(milliseconds) ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT STDMETHODCALLTYPE RendererBase::Run(REFERENCE_TIME start)
{
    CAutoLock lock(&m_lock);
    // The base class stores the start time before Running wakes the waiting sample, which reads it
    // at once.
    HRESULT hr = CBaseFilter::Run(start);
    m_presentation.Resume();
    m_presentation.Running();
    return hr;
}

} // namespace dshow
