#pragma once
// What wave output and wave input share: the formats the devices take, and
// how a device reports to the client it was opened for (window or thread
// message, event or function). Private to the wave devices.

#include <memory>
#include <mutex>

#include "Platform/Mm/WaveOut.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/User/User.h"

namespace mm {

// PCM of 8 or 16 bits or IEEE float of 32 bits, 1 or 2 channels, 1,000 to
// 192,000 Hz, with the block alignment those give.
inline bool WaveDeviceTakes(const WAVEFORMATEX& format)
{
    const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
    const bool real = format.wFormatTag == 3 && format.wBitsPerSample == 32;
    return (pcm || real) && (format.nChannels == 1 || format.nChannels == 2) && format.nSamplesPerSec >= 1000 &&
           format.nSamplesPerSec <= 192000 && format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

// The callback kinds of waveOutOpen and waveInOpen.
inline bool IsWaveCallbackKind(DWORD kind)
{
    return kind == CALLBACK_NULL || kind == CALLBACK_WINDOW || kind == CALLBACK_THREAD || kind == CALLBACK_FUNCTION ||
           kind == CALLBACK_EVENT;
}

// Reports `message` with `param` to the client of `device`, opened with the
// callback kind `kind`, `callback` and `instance`.
template <typename Handle>
void NotifyWaveClient(DWORD kind, DWORD_PTR callback, DWORD_PTR instance, Handle device, UINT message,
                      DWORD_PTR param)
{
    switch (kind) {
    case CALLBACK_WINDOW:
        PostMessageA(reinterpret_cast<HWND>(callback), message, reinterpret_cast<WPARAM>(device),
                     static_cast<LPARAM>(param));
        break;
    case CALLBACK_THREAD:
        PostThreadMessageA(static_cast<DWORD>(callback), message, reinterpret_cast<WPARAM>(device),
                           static_cast<LPARAM>(param));
        break;
    case CALLBACK_FUNCTION:
        if (callback)
            reinterpret_cast<void (*)(Handle, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(callback)(
                device, message, instance, param, 0);
        break;
    case CALLBACK_EVENT:
        SetEvent(reinterpret_cast<HANDLE>(callback));
        break;
    default:
        break;
    }
}

// A header's flags are read and written under its device's lock (the
// device's `lock`): the device thread marks a queued header done while the
// program looks. Prepare and unprepare for a device found by its handle.
inline bool IsWaveHeader(const WAVEHDR* header, UINT size) { return header && size >= sizeof(WAVEHDR); }

template <typename Device> MMRESULT PrepareWaveHeader(const std::shared_ptr<Device>& device, WAVEHDR* header, UINT size)
{
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!IsWaveHeader(header, size) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(device->lock);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

template <typename Device>
MMRESULT UnprepareWaveHeader(const std::shared_ptr<Device>& device, WAVEHDR* header, UINT size)
{
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!IsWaveHeader(header, size))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(device->lock);
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

} // namespace mm
