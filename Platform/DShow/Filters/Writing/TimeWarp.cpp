// The Time Warp filter: retimes uncompressed video by a time-warp factor
// at a frame rate set through ITimeWarp. Output frame n, stamped n / rate
// seconds, shows the input frame that covers the input time
// n / (factor x rate) (counted from the first input frame), so a factor
// above 1 repeats frames (slow motion, the clip lasts longer) and one below
// 1 drops them. Until a warp is set, frames pass at their own rate.

#include <cmath>
#include <initializer_list>
#include <vector>

#include "Platform/DShow/Filters/Writing/DibTransform.h"
#include "Platform/DShow/Filters/Writing/Writing.h"

namespace dshow {
namespace {

constexpr int kLastMode = 10;

// Threads: Receive and EndOfStream run on the upstream streaming thread
// under the transform's receive lock (m_csReceive), StartStreaming on the
// application's thread as the filter pauses from stopped, under the filter
// lock (m_csFilter) and then the receive lock; EndFlush comes under the filter
// lock and takes the receive lock after it. m_csFilter guards the warp
// (m_mode, m_speed, m_rate), which SetWarp changes only while stopped;
// m_csReceive guards the held frame and the output count (m_held,
// m_heldStart, m_heldStop, m_first, m_haveFirst, m_next).
class TimeWarp final : public DibTransform, public ITimeWarp {
public:
    TimeWarp() : DibTransform(NAME("Time Warp"), CLSID_TimeWarp) {}

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_ITimeWarp)
            return GetInterface(static_cast<ITimeWarp*>(this), object);
        return DibTransform::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE GetWarp(int* mode, float* speed, float* frameRate) override
    {
        CheckPointer(mode, E_POINTER);
        CheckPointer(speed, E_POINTER);
        CheckPointer(frameRate, E_POINTER);
        CAutoLock guard(&m_csFilter);
        *mode = m_mode;
        *speed = m_speed;
        *frameRate = m_rate;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetWarp(int mode, float speed, float frameRate) override
    {
        if (!(speed > 0) || !(frameRate > 0) || mode < 0 || mode > kLastMode || !std::isfinite(speed) ||
            !std::isfinite(frameRate))
            return E_INVALIDARG;
        CAutoLock guard(&m_csFilter);
        if (!IsStopped())
            return VFW_E_WRONG_STATE;
        m_mode = mode;
        m_speed = speed;
        m_rate = frameRate;
        return S_OK;
    }

    HRESULT StartStreaming() override
    {
        Forget();
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override
    {
        CAutoLock guard(&m_csReceive);
        REFERENCE_TIME start = 0, stop = 0;
        const REFERENCE_TIME inputFrame = InputFrameTime();
        if (FAILED(sample->GetTime(&start, &stop))) {
            start = m_held.empty() ? 0 : m_heldStart + inputFrame;
            stop = start + inputFrame;
        } else if (stop <= start) {
            stop = start + inputFrame;
        }
        if (!m_haveFirst) {
            m_first = start;
            m_haveFirst = true;
        }
        HRESULT hr = EmitBefore(start - m_first);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        m_held.assign(data, data + sample->GetActualDataLength());
        m_heldStart = start;
        m_heldStop = stop;
        return S_OK;
    }

    HRESULT EndOfStream() override
    {
        {
            CAutoLock guard(&m_csReceive);
            if (!m_held.empty())
                EmitBefore(m_heldStop - m_first);
            Forget();
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT EndFlush() override
    {
        {
            CAutoLock guard(&m_csReceive);
            Forget();
        }
        return CTransformFilter::EndFlush();
    }

protected:
    REFERENCE_TIME OutputFrameTime() override
    {
        return m_rate > 0 ? static_cast<REFERENCE_TIME>(std::llround(UNITS / ExactRate())) : InputFrameTime();
    }

private:
    void Forget()
    {
        m_held.clear();
        m_haveFirst = false;
        m_next = 0;
    }

    // The output rate as exactly as it is meant: a float holds 29.97 as
    // 29.9699993, which is the NTSC rate 30000/1001 (and likewise 23.976
    // and 59.94); other rates as they are.
    double ExactRate() const
    {
        const double rate = m_rate;
        for (const double ntsc : {24000.0 / 1001.0, 30000.0 / 1001.0, 60000.0 / 1001.0})
            if (std::abs(rate - ntsc) < 0.005)
                return ntsc;
        return rate;
    }

    // Output frame n's start: n periods, rounded once.
    REFERENCE_TIME OutputStart(int64_t n)
    {
        return m_rate > 0 ? std::llround(static_cast<double>(n) * UNITS / ExactRate()) : n * InputFrameTime();
    }

    // Sends the held frame as every output frame whose input time lies
    // before `until` (relative to the first input frame). The input's
    // stamps are rounded to the unit, so an input time within half a unit
    // of `until` has reached it.
    HRESULT EmitBefore(REFERENCE_TIME until)
    {
        if (m_held.empty())
            return S_OK;
        for (;;) {
            const double exact = m_rate > 0 ? static_cast<double>(m_next) * UNITS / ExactRate()
                                            : static_cast<double>(OutputStart(m_next));
            const double source = exact / m_speed;
            if (source >= static_cast<double>(until) - 0.5)
                return S_OK;
            IMediaSample* out = nullptr;
            REFERENCE_TIME start = OutputStart(m_next), stop = OutputStart(m_next + 1);
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, &start, &stop, 0);
            if (FAILED(hr))
                return hr;
            BYTE* target = nullptr;
            out->GetPointer(&target);
            const LONG size = std::min<LONG>(static_cast<LONG>(m_held.size()), out->GetSize());
            std::copy(m_held.begin(), m_held.begin() + size, target);
            out->SetActualDataLength(size);
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            ++m_next;
            hr = m_pOutput->Deliver(out);
            out->Release();
            if (hr != S_OK)
                return hr;
        }
    }

    int m_mode = 0;
    float m_speed = 1.0f;
    float m_rate = 0.0f; // 0: the input's rate
    std::vector<BYTE> m_held;
    REFERENCE_TIME m_heldStart = 0;
    REFERENCE_TIME m_heldStop = 0;
    REFERENCE_TIME m_first = 0;
    bool m_haveFirst = false;
    int64_t m_next = 0;
};

} // namespace

HRESULT CreateTimeWarp(REFIID riid, void** object) { return CreateSystemObject<TimeWarp>(riid, object); }

} // namespace dshow
