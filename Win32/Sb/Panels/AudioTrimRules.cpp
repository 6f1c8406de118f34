#include "Win32/Sb/Panels/AudioTrimRules.h"

#include <algorithm>

BOOL TrimSeekTarget(INT type, INT position, INT ms, INT lower, INT length, INT fileLength, INT step, INT* target)
{
    const INT end = std::max(lower, std::min(length, fileLength));
    INT to = position;
    switch (type) {
    case 0:
        to = std::max(lower, position - step);
        break;
    case 1:
        to = lower;
        break;
    case 2:
        to = end;
        break;
    case 3:
        to = std::min(end, position + step);
        break;
    case 4:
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
    switch (code) {
    case 0:
        *in = position;
        *out = std::max(*out, *in);
        return TRUE;
    case 1:
        *out = position;
        *in = std::min(*in, *out);
        return TRUE;
    case 2:
        *in = 0;
        return FALSE;
    case 3:
        *out = length;
        return FALSE;
    case 4:
        *in = 0;
        *out = length;
        return FALSE;
    default:
        return FALSE;
    }
}
