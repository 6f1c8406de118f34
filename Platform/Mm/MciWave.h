#pragma once
// The MCI "waveaudio" device: plays a RIFF WAVE file of integer PCM (8 or
// 16 bits, 1 or 2 channels) or 32-bit float through waveOut, in
// milliseconds (length, position: what has been played; play from and to
// with MM_MCINOTIFY at the end, superseded or aborted when replaced or
// stopped; seek; stop), and records a new element (an empty element name)
// from the recording source, 16-bit mono PCM at 11,025 Hz, saved as a WAV
// written beside the target and renamed over it.
//
// The recording source: by default silence at the format's rate; tests
// install a source that supplies the samples (a tone, a ramp). Recording
// takes the time between MCI_RECORD and the next stop, save or close.

#include <functional>
#include <memory>

#include "Platform/Mm/Mci.h"

namespace mm {

// Fills `frames` samples of 16-bit mono PCM at `rate`, from sample `first`
// of the recording on.
using WaveRecordSource = std::function<void(int16_t* samples, DWORD frames, DWORD first, DWORD rate)>;
// Installs the recording source (null: silence again).
void SetWaveRecordSource(WaveRecordSource source);
// Registers the "waveaudio" driver again (the MCI table starts with it).
void RegisterWaveAudioDriver();
// A new device of the driver.
std::unique_ptr<MciDevice> MakeWaveAudioDevice();

} // namespace mm
