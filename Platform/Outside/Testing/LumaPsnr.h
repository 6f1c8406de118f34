#pragma once
// How close a production's untouched frames come to their sources: the
// luma PSNR of stretches of a produced file against the frames of the
// clips they show, both decoded by libavcodec. A full-range picture (Motion
// JPEG's) is compared at the limited range of its source.

#include <string>
#include <vector>

namespace media_fixtures {

// `frames` frames of `source` from its frame `sourceFirst` on, shown
// unchanged from the production's frame `producedFirst` on (frames counted
// from 0 in presentation order).
struct ShownStretch {
    std::string source;
    int sourceFirst = 0;
    int producedFirst = 0;
    int frames = 0;
};

// The luma PSNR in dB of the stretches of `produced` (in order, none
// overlapping the next) against their sources, over all their pixels
// together; 100 dB for identical pictures. False when a file cannot be
// decoded, ends before a stretch does or has another picture size.
bool UntouchedLumaPsnr(const std::string& produced, const std::vector<ShownStretch>& stretches, double& psnr);

} // namespace media_fixtures
