/*
 * Decides by stream time whether a sample passes, between a start time and a stop time that
 * StartAt and StopAt set under one lock. Each pending flag marks an event still owed: Passes hands
 * the event out with its cookie at the first sample that reaches the time, then clears the flag.
 * PassesAndNotify takes that path and tells the filter, while WouldPass asks the same question and
 * leaves the flags as they are.
 */
#include "Platform/DShow/Filters/StreamGate.h"

namespace dshow {

HRESULT StreamGate::StartAt(const REFERENCE_TIME* start, DWORD cookie)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_startAt = start ? *start : kNow;
    m_startCookie = cookie;
    // A start at MAXLONGLONG_TIME blocks the gate, so it owes no started event.
    m_startPending = !start || *start != MAXLONGLONG_TIME;
    // A start now, or one after the stop time, ends the earlier stop.
    if (m_startPending && (!start || m_stopAt <= m_startAt)) {
        // With a stop at 50 and a new start at 80, keeping the stop would refuse every sample from
        // 80 on.
        m_stopAt = MAXLONGLONG_TIME;
        m_stopPending = false;
    }
    return S_OK;
}

HRESULT StreamGate::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie, REFERENCE_TIME now)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopAt = stop ? *stop : now;
    m_stopCookie = cookie;
    m_sendExtra = sendExtra != FALSE;
    m_stopPending = m_stopAt != MAXLONGLONG_TIME;
    return S_OK;
}

HRESULT StreamGate::GetInfo(AM_STREAM_INFO* info) const
{
    CheckPointer(info, E_POINTER);
    std::lock_guard<std::mutex> guard(m_lock);
    *info = AM_STREAM_INFO{};
    info->tStart = m_startAt == kNow ? 0 : m_startAt;
    info->tStop = m_stopAt;
    info->dwStartCookie = m_startCookie;
    info->dwStopCookie = m_stopCookie;
    if (m_startAt != kNow)
        info->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    if (m_stopAt != MAXLONGLONG_TIME)
        info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (m_sendExtra)
        info->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    // Discarding means blocked, or past a stop whose event has already gone out.
    if (m_startAt == MAXLONGLONG_TIME || (!m_stopPending && m_stopAt != MAXLONGLONG_TIME))
        info->dwFlags |= AM_STREAM_INFO_DISCARDING;
    return S_OK;
}

bool StreamGate::WouldPass(REFERENCE_TIME t) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_startAt == MAXLONGLONG_TIME || t < m_startAt)
        return false;
    return t < m_stopAt || (m_stopPending && m_sendExtra);
}

bool StreamGate::Passes(REFERENCE_TIME t, LONG* event, DWORD* cookie)
{
    *event = 0;
    *cookie = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_startAt == MAXLONGLONG_TIME || t < m_startAt)
        return false;
    if (t >= m_stopAt) {
        // Read before the flag is cleared: with a stop at 100 and sendExtra, the sample at 100
        // passes and the one at 140 does not.
        const bool passes = m_stopPending && m_sendExtra;
        if (m_stopPending) {
            *event = EC_STREAM_CONTROL_STOPPED;
            *cookie = m_stopCookie;
            m_stopPending = false;
        }
        return passes;
    }
    if (m_startPending) {
        *event = EC_STREAM_CONTROL_STARTED;
        *cookie = m_startCookie;
        m_startPending = false;
    }
    return true;
}

bool StreamGate::PassesAndNotify(REFERENCE_TIME t, CBaseFilter* filter, IPin* pin)
{
    LONG event = 0;
    DWORD cookie = 0;
    const bool passes = Passes(t, &event, &cookie);
    if (event)
        filter->NotifyEvent(event, reinterpret_cast<LONG_PTR>(pin), cookie);
    return passes;
}

} // namespace dshow
