#pragma once
// Helpers of the DV stream threads, and the seams tests use to run them
// without waiting and on a disk of a chosen free space.

#include <functional>

#include "Platform/Mfc/Mfc.h"

class CDIB;
class CDIBPAL;

// WriteDVStreamData (16): finishes the receiver's file; FALSE for a null
// handle or a failure.
BOOL FlushAVIFile(DWORD receiver);
// Draws the whole bitmap stretched into the rectangle of the window.
void DrawPreviewDIB(CWnd* window, CDIB* dib, CDIBPAL* palette, int left, int top, int width, int height);
// Removes at most one pending message of the calling thread and, unless it
// is a dialog message of the window, dispatches it.
void PumpThreadMessage(CWnd* window);

// The pauses of the threads' end sequences (scaled as DVSleep is).
void DVStreamSleep(DWORD milliseconds);
// The end sequences' wait for a buffer still queued, scaled as DVSleep is
// (at least 1 ms).
DWORD DVStreamBufferWait(DWORD milliseconds);
// The free bytes of a folder: GetDiskFreeBytes unless a test answers.
ULONGLONG DVStreamFreeBytes(LPCSTR folder);
void DVSetFreeBytesAnswer(std::function<ULONGLONG(LPCSTR)> answer);
