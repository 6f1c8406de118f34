#pragma once
// The stream control of one output pin (IAMStreamControl): whether a
// sample of a stream time passes, and the start and stop events the graph
// gets with their cookies. A gate starts open, to samples of any time,
// those before the stream's start too; a start at MAXLONGLONG_TIME blocks
// it; a start or stop at a stream time opens or closes it from that time on.

#include <limits>
#include <mutex>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/BaseClasses/BaseClasses.h"

namespace dshow {

// Threads: StartAt, StopAt and GetInfo come on the application's thread,
// Passes on the pin's streaming thread; m_lock guards the times, cookies and
// pending flags, and PassesAndNotify sends its event after letting go of it.
class StreamGate {
public:
    // A null start starts now.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie);
    // A null stop stops at `now`.
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie, REFERENCE_TIME now);
    HRESULT GetInfo(AM_STREAM_INFO* info) const;

    // Whether a sample of stream time `t` passes; the event to send (0:
    // none) and its cookie.
    bool Passes(REFERENCE_TIME t, LONG* event, DWORD* cookie);
    // Whether it would pass, without the events.
    bool WouldPass(REFERENCE_TIME t) const;
    // Passes and sends the event, its first parameter the pin.
    bool PassesAndNotify(REFERENCE_TIME t, CBaseFilter* filter, IPin* pin);

private:
    // A start now: every sample passes.
    static constexpr REFERENCE_TIME kNow = std::numeric_limits<REFERENCE_TIME>::min();

    mutable std::mutex m_lock;
    REFERENCE_TIME m_startAt = kNow; // MAXLONGLONG_TIME: blocked
    REFERENCE_TIME m_stopAt = MAXLONGLONG_TIME;
    DWORD m_startCookie = 0;
    DWORD m_stopCookie = 0;
    bool m_startPending = false;
    bool m_stopPending = false;
    bool m_sendExtra = false;
};

} // namespace dshow
