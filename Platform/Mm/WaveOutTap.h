#pragma once
// A tap on wave output for tests: it sees every chunk of bytes a device
// plays, in order, as it is played (on the device's own thread, under the
// device's lock, so the tap must not call the waveOut functions). Tests
// check with it the sound that reached the device.

#include <functional>

#include "Platform/Mm/WaveOut.h"

namespace mm {

using WaveOutTap = std::function<void(HWAVEOUT device, const char* bytes, DWORD size)>;
// An empty function removes the tap.
void SetWaveOutTap(WaveOutTap tap);

// A tap on the blocks handed to waveOutWrite, as they are handed over (on
// the writer's thread, before the device takes them); benchmarks time a
// player's first block with it.
using WaveOutWriteTap = std::function<void(HWAVEOUT device, const WAVEHDR* header)>;
void SetWaveOutWriteTap(WaveOutWriteTap tap);

} // namespace mm
