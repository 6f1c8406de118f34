#pragma once
// What the process holds right now, read from the kernel's record of it, for
// benchmarks that report the peak a piece of work reaches: its live threads
// and its resident memory. Both are current values, not high-water marks,
// so that a benchmark sampling them through one case is not charged with
// an earlier case's peak. Either is 0 where the record cannot be read.

#include <cstddef>

namespace media_fixtures {

// The threads of the process that exist now.
int LiveThreads();
// The bytes of the process resident in memory now.
std::size_t ResidentBytes();

} // namespace media_fixtures
