/*
 * Scales the stream threads' waits and answers free-space queries from a replaceable function or
 * the disk, one mutex guarding that function.
 */
#include "Win32/DV/DVStreamSupport.h"

#include <algorithm>
#include <mutex>

#include "Win32/DV/DVAvc.h"
#include "Win32/Utils/FileUtils.h"

namespace {

std::mutex g_answerLock;
std::function<ULONGLONG(LPCSTR)> g_freeBytesAnswer;

} // namespace

void DVStreamSleep(DWORD milliseconds) { DVSleep(milliseconds); }

// A wait scaled down to 0 would only poll the event.
DWORD DVStreamBufferWait(DWORD milliseconds) { return std::max<DWORD>(DVScaledMilliseconds(milliseconds), 1); }

ULONGLONG DVStreamFreeBytes(LPCSTR folder)
{
    {
        // Stays held while the answer runs, so the answer must not call DVSetFreeBytesAnswer.
        std::lock_guard<std::mutex> guard(g_answerLock);
        if (g_freeBytesAnswer)
            return g_freeBytesAnswer(folder);
    }
    ULONGLONG bytes = 0;
    // A failed query counts as 0 bytes, which capture treats as a full disk.
    if (!GetDiskFreeBytes(folder, &bytes))
        return 0;
    return bytes;
}

void DVSetFreeBytesAnswer(std::function<ULONGLONG(LPCSTR)> answer)
{
    std::lock_guard<std::mutex> guard(g_answerLock);
    // An empty function brings the disk query back.
    g_freeBytesAnswer = std::move(answer);
}
