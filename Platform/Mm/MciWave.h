#pragma once
// The MCI "waveaudio" device: plays a RIFF WAVE file of integer PCM (8 or
// 16 bits, 1 or 2 channels) or 32-bit float through waveOut, in
// milliseconds (length, position: what has been played; play from and to
// with MM_MCINOTIFY at the end, superseded or aborted when replaced or
// stopped; seek; stop), and records a new element (an empty element name)
// from wave input, 16-bit mono PCM at 11,025 Hz, saved as a WAV written
// beside the target and renamed over it. Recording takes what the input
// delivers between MCI_RECORD and the next stop, play, seek, save or close.

#include <memory>

#include "Platform/Mm/Mci.h"

namespace mm {

// Registers the "waveaudio" driver again (the MCI table starts with it).
void RegisterWaveAudioDriver();
// A new device of the driver.
std::unique_ptr<MciDevice> MakeWaveAudioDevice();

} // namespace mm
