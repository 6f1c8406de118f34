#pragma once
// Watching a thread of the test's own process from another one, so that a
// test can prove a thread blocked (asleep in the kernel, using no
// processor) instead of sleeping and hoping it has.

namespace testing_support {

// The calling thread's kernel id.
int CurrentKernelThreadId();
// The kernel's scheduling state of thread `tid` of this process: 'S' asleep,
// 'R' running, ...; '?' when it cannot be read.
char KernelThreadState(int tid);
// The processor time thread `tid` has used, in milliseconds; negative when
// it cannot be read.
double KernelThreadCpuMilliseconds(int tid);

} // namespace testing_support
