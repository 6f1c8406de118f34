#pragma once
// Wave input: one device, the wave mapper, recording through SDL2 audio
// capture converted to the asked PCM format, or, when no capture device
// answers, through a null input that fills the queued buffers with silence
// at the format's rate on the system clock (so buffers come back as they
// would from a sound card). Tests install a simulated input that supplies
// the samples instead. Filled buffers are reported by window message,
// thread message, event or function, as opened; a function callback may add
// its buffer again from within the call.

#include <functional>

#include "Platform/Mm/WaveOut.h"

DECLARE_HANDLE(HWAVEIN);
using LPHWAVEIN = HWAVEIN*;

// Messages: to a window or thread as MM_WIM_*, to a function as WIM_*.
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;
constexpr UINT WIM_OPEN = MM_WIM_OPEN;
constexpr UINT WIM_CLOSE = MM_WIM_CLOSE;
constexpr UINT WIM_DATA = MM_WIM_DATA;

using LPWAVEINCALLBACK = void (*)(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);

// One device: the capture device or the null input stand in for it.
UINT waveInGetNumDevs();
// Opens the device for PCM (8 or 16 bits, 1 or 2 channels) or IEEE float
// (32 bits) at 1,000 to 192,000 Hz; WAVERR_BADFORMAT for anything else.
// With WAVE_FORMAT_QUERY only the format is checked.
MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN device);
MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size);
// Queues an empty buffer; it comes back full (dwBytesRecorded).
MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
// Stops recording; the buffer being filled comes back with what it holds,
// the empty ones stay queued.
MMRESULT waveInStop(HWAVEIN device);
// Stops recording and returns every queued buffer with what it holds.
MMRESULT waveInReset(HWAVEIN device);

namespace mm {

// Whether opened inputs record from a capture device (false: the null
// input, or a simulated one).
bool WaveInHasCaptureDevice();

// A simulated input: fills `frames` 16-bit mono samples at `rate`, the first
// being sample `first` since the device started recording. Opened devices
// record it instead of any capture device, converted to their format (the
// sample on every channel). An empty function removes it.
using WaveInSource = std::function<void(int16_t* samples, DWORD frames, unsigned long long first, DWORD rate)>;
void SetWaveInSource(WaveInSource source);

} // namespace mm
