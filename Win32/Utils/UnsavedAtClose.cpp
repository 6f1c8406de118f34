/*
 * Queues texts in one static list that TakeUnsavedAtClose moves out whole, leaving it empty.
 */
#include "Win32/Utils/UnsavedAtClose.h"

#include <utility>

namespace {
std::vector<CString>& Notes()
{
    static std::vector<CString> notes;
    return notes;
}
} // namespace

void NoteUnsavedAtClose(const CString& text) { Notes().push_back(text); }

std::vector<CString> TakeUnsavedAtClose() { return std::exchange(Notes(), {}); }
