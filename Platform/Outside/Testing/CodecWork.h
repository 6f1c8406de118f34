#pragma once
// The production benchmark's bounds: what libavcodec and libavformat alone
// spend on the codec work of its jobs, each timed from the first read.

#include <cstdint>
#include <string>
#include <vector>

namespace media_fixtures {

// The least a production of the DV `clips` to a DVD-style MPEG-2 must do:
// decoding every picture of `clips` to bottom-up RGB24, and encoding the
// first `encodeFrames` of them at 29.97 frames per second to MPEG-2 at
// `bitRate` (GOP 12, two B pictures) and as long a 48 kHz stereo tone to
// MP2 at `audioBitRate`, packets dropped, on one thread.
bool TranscodeToMpeg2Directly(const std::vector<std::string>& clips, int encodeFrames, std::int64_t bitRate,
                              std::int64_t audioBitRate, int& decoded, double& seconds);

// The same decoding (to YUV) on one thread while a second does the same
// encoding: the two stages of the job as a pipeline, its real bound on a
// machine of several cores. `processorSeconds` is the processor time the
// process spent meanwhile (every thread's, the codecs' own among them).
bool EncodeClipsAsPipeline(const std::vector<std::string>& clips, int encodeFrames, std::int64_t bitRate,
                           std::int64_t audioBitRate, int& decoded, double& seconds, double& processorSeconds);

// The least a DV production of the DV `clips` joined by dissolves of
// `overlapFrames` must do: copy the DV packets and sound of the frames no
// dissolve touches into the type-2 DV AVI `target` as they are, and decode,
// mix and encode the frames of each dissolve. `copied` and `encoded` count
// the pictures of each kind.
bool CopyAndEncodeDvDirectly(const std::vector<std::string>& clips, int overlapFrames, const std::string& target,
                             int& copied, int& encoded, double& seconds);

} // namespace media_fixtures
