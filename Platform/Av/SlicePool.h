#pragma once
// One pool of worker threads for the whole process, on which codecs split a
// picture's independent pieces (the DV codec's segments). Each codec that
// libavcodec threads by itself starts a pool of its own, as many threads as
// the machine has cores, when it is opened, and ends it when it is closed:
// a production that opens a reader per scene would start and end hundreds
// of threads, and the pools of the readers open at once would fight for
// the same cores. This pool is started once, on first use, with one
// thread fewer than the cores the process may run on (the calling thread
// works too; no thread at all where SplitsPictures says no), and serves
// every codec at once: each call's pieces are shared among the caller and
// at most two idle workers it wakes, and the call returns when all of them
// are done.

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace av {

// Runs func(context, arg + i * size) for i in 0..count-1, the pieces in any
// order and at once, storing each result in ret[i] when ret is not null;
// the form of AVCodecContext::execute. Answers 0.
int ExecuteOnSlicePool(AVCodecContext* context, int (*func)(AVCodecContext*, void*), void* arg, int* ret, int count,
                       int size);

// The workers the pool has, or will have once started.
int SlicePoolWorkers();

// Whether codecs split a picture over threads at all: only on more than
// two cores. On two, the threads a production runs at once (a reader, the
// producer and the writer, two readers in a transition) already keep both
// cores busy, and each split only adds hand-overs between threads (futex
// wakes and reschedules) to the processor time, without shortening the
// production.
bool SplitsPictures();

} // namespace av
