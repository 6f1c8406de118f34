// The Time Warp filter: retimes uncompressed video by a time-warp factor
// at a frame rate set through ITimeWarp. Output frame n, stamped n / rate
// seconds, stands for the input time n / (factor x rate) (counted from the
// first input frame); a factor above 1 makes slow motion (the clip lasts
// longer), one below 1 fast motion. The warp mode says how a frame is made
// from the input frames about its time:
//   0 to 2  the input frame that covers the time, so slow motion repeats
//           frames and fast motion drops them;
//   3 to 5  the two nearest input frames blended, each weighted by how near
//           it is (the frame covering the time and the next);
//   6 to 10 the frames around the time blended: those within one and a half
//           input frames of it, the nearer the heavier (the softest motion).
// Until a warp is set, frames pass at their own rate.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "Platform/DShow/Filters/Writing/DibTransform.h"
#include "Platform/DShow/Filters/Writing/Writing.h"

namespace dshow {
namespace {

constexpr int kLastMode = 10;
// The first modes that blend two frames and the frames around the time.
constexpr int kFirstBlendMode = 3;
constexpr int kFirstSmoothMode = 6;

// Threads: Receive and EndOfStream run on the upstream streaming thread
// under the transform's receive lock (m_csReceive), StartStreaming on the
// application's thread as the filter pauses from stopped, under the filter
// lock (m_csFilter) and then the receive lock; EndFlush comes under the filter
// lock and takes the receive lock after it. m_csFilter guards the warp
// (m_mode, m_speed, m_rate), which SetWarp changes only while stopped;
// m_csReceive guards the frames and the output count (m_held, m_previous,
// m_next, m_heldStart, m_heldStop, m_first, m_haveFirst, m_count).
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
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        m_next.assign(data, data + sample->GetActualDataLength());
        HRESULT hr = EmitBefore(start - m_first, &m_next, start);
        if (FAILED(hr))
            return hr;
        m_previous.swap(m_held);
        m_held.swap(m_next);
        m_heldStart = start;
        m_heldStop = stop;
        return S_OK;
    }

    HRESULT EndOfStream() override
    {
        {
            CAutoLock guard(&m_csReceive);
            if (!m_held.empty())
                EmitBefore(m_heldStop - m_first, nullptr, 0);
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
        m_previous.clear();
        m_next.clear();
        m_haveFirst = false;
        m_count = 0;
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

    // Sends every output frame whose input time lies before `until`
    // (relative to the first input frame), made from the held frame and,
    // as the mode says, the one before it and `next` (the frame that
    // begins at `nextStart`; null at the end of the stream). The input's
    // stamps are rounded to the unit, so an input time within half a unit
    // of `until` has reached it.
    HRESULT EmitBefore(REFERENCE_TIME until, const std::vector<BYTE>* next, REFERENCE_TIME nextStart)
    {
        if (m_held.empty())
            return S_OK;
        for (;;) {
            const double exact = m_rate > 0 ? static_cast<double>(m_count) * UNITS / ExactRate()
                                            : static_cast<double>(OutputStart(m_count));
            const double source = exact / m_speed;
            if (source >= static_cast<double>(until) - 0.5)
                return S_OK;
            IMediaSample* out = nullptr;
            REFERENCE_TIME start = OutputStart(m_count), stop = OutputStart(m_count + 1);
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, &start, &stop, 0);
            if (FAILED(hr))
                return hr;
            BYTE* target = nullptr;
            out->GetPointer(&target);
            const LONG size = std::min<LONG>(static_cast<LONG>(m_held.size()), out->GetSize());
            // Where the time lies between the held frame's start (0) and the
            // next frame's (1).
            const double span = static_cast<double>(nextStart - m_heldStart);
            const double along =
                next != nullptr && span > 0 ? std::clamp((source + m_first - m_heldStart) / span, 0.0, 1.0) : 0.0;
            MakeFrame(target, static_cast<size_t>(size), along, next);
            out->SetActualDataLength(size);
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            ++m_count;
            hr = m_pOutput->Deliver(out);
            out->Release();
            if (hr != S_OK)
                return hr;
        }
    }

    // One output frame of `size` bytes at `along` (0 the held frame's
    // start, 1 the next frame's): the held frame alone, or a blend as the
    // mode says. The pictures' bytes are 8-bit samples in every format the
    // filter takes (RGB and packed YUV), so a blend weighs byte by byte.
    void MakeFrame(BYTE* target, size_t size, double along, const std::vector<BYTE>* next) const
    {
        // Weights of the frame before the held one, the held one and the
        // next, in 1/256.
        double before = 0.0, held = 1.0, after = 0.0;
        if (m_mode >= kFirstSmoothMode) {
            // Frames within one and a half frames of the time, each by its
            // nearness.
            before = std::max(0.0, 0.5 - along);
            held = 1.5 - along;
            after = 0.5 + along;
        } else if (m_mode >= kFirstBlendMode) {
            held = 1.0 - along;
            after = along;
        }
        const bool hasBefore = before > 0.0 && m_previous.size() >= size;
        const bool hasAfter = after > 0.0 && next != nullptr && next->size() >= size;
        if (!hasBefore)
            before = 0.0;
        if (!hasAfter)
            after = 0.0;
        const double total = before + held + after;
        const int weightBefore = static_cast<int>(std::lround(before / total * 256.0));
        const int weightAfter = static_cast<int>(std::lround(after / total * 256.0));
        const int weightHeld = 256 - weightBefore - weightAfter;
        if (weightHeld == 256) {
            std::copy(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(size), target);
            return;
        }
        for (size_t i = 0; i < size; ++i) {
            int sum = m_held[i] * weightHeld + 128;
            if (weightBefore != 0)
                sum += m_previous[i] * weightBefore;
            if (weightAfter != 0)
                sum += (*next)[i] * weightAfter;
            target[i] = static_cast<BYTE>(sum >> 8);
        }
    }

    int m_mode = 0;
    float m_speed = 1.0f;
    float m_rate = 0.0f; // 0: the input's rate
    std::vector<BYTE> m_held;
    // The input frame before the held one, and the one just come.
    std::vector<BYTE> m_previous;
    std::vector<BYTE> m_next;
    REFERENCE_TIME m_heldStart = 0;
    REFERENCE_TIME m_heldStop = 0;
    REFERENCE_TIME m_first = 0;
    bool m_haveFirst = false;
    // Output frames sent.
    int64_t m_count = 0;
};

} // namespace

HRESULT CreateTimeWarp(REFIID riid, void** object) { return CreateSystemObject<TimeWarp>(riid, object); }

} // namespace dshow
