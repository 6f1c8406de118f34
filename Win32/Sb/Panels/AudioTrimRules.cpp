/*
 * Plain integer arithmetic without any state: callers pass the current values in and take the
 * results through pointers.
 */
#include "Win32/Sb/Panels/AudioTrimRules.h"

#include <algorithm>

#include "Win32/Toolkit/PanelMessages.h"

BOOL TrimSeekTarget(INT type, INT position, INT ms, INT lower, INT length, INT fileLength, INT step, INT* target)
{
    // The end never falls below the lower bound, as std::clamp requires: lower 500 with a length
    // of 200 gives 500.
    const INT end = std::max(lower, std::min(length, fileLength));
    INT to = position;
    switch (type) {
    case TrimSeek::kBack:
        // With step 66, position 40 and lower bound 0, this gives 0 and not -26.
        to = std::max(lower, position - step);
        break;
    case TrimSeek::kToStart:
        to = lower;
        break;
    case TrimSeek::kToEnd:
        to = end;
        break;
    case TrimSeek::kForward:
        to = std::min(end, position + step);
        break;
    case TrimSeek::kTo:
        to = std::clamp(ms, lower, end);
        break;
    default:
        return FALSE;
    }
    if (target)
        *target = to;
    return TRUE;
}

BOOL TrimMarks(INT code, INT position, INT length, INT* in, INT* out)
{
    switch (static_cast<WPARAM>(code)) {
    // With marks 1000 and 3000, marking in at 4000 moves out to 4000 too.
    case PanelMessage::kMarkIn:
        *in = position;
        *out = std::max(*out, *in);
        return TRUE;
    case PanelMessage::kMarkOut:
        *out = position;
        *in = std::min(*in, *out);
        return TRUE;
    case PanelMessage::kClearIn:
        *in = 0;
        return FALSE;
    case PanelMessage::kClearOut:
        *out = length;
        return FALSE;
    case PanelMessage::kClearBoth:
        *in = 0;
        *out = length;
        return FALSE;
    default:
        return FALSE;
    }
}
