#pragma once
// The threads the process has created since it started, by every library
// (the codecs' and the scalers' pools included), for benchmarks that report
// how many threads a piece of work starts. A program that calls
// ThreadsCreated links this file's pthread_create, which the dynamic linker
// finds before the C library's: it counts each thread and starts it as the
// C library would.

namespace media_fixtures {

int ThreadsCreated();

} // namespace media_fixtures
