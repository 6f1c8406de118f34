#pragma once
// What the decoders' register of decoded pictures did, for tests and
// benchmarks of productions that hand untouched pictures to an encoder.

#include <cstdint>

namespace media_fixtures {

// How many pictures encoders took from their decoded form so far.
int64_t DecodedPicturesTaken();
// Whether an open file asks decoders for their pictures now.
bool DecodedPicturesAsked();

} // namespace media_fixtures
