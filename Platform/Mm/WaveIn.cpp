#include "Platform/Mm/WaveIn.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Mm/WaveClient.h"
#include "Platform/Win/Kernel/HandleTable.h"
#include "Platform/Win/Base/SanitizerDefaults.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the device thread looks for new sound.
constexpr int kPassMilliseconds = 10;

std::mutex g_sourceLock;
mm::WaveInSource g_source;

mm::WaveInSource CurrentSource()
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    return g_source;
}

bool CaptureAnswers()
{
    static const bool answers = [] {
        // SDL keeps its audio subsystem and the devices it found for the
        // whole run.
        win::LibraryStateScope libraryState;
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && SDL_GetNumAudioDevices(1) > 0;
    }();
    return answers;
}

// An open input. The device thread works through a plain pointer: the
// close joins it before the device can go.
struct InputDevice {
    HWAVEIN handle = nullptr;
    WAVEFORMATEX format{};
    DWORD callbackKind = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    // The simulated input this device records, if one was installed when it
    // opened; else the capture device, or silence on the clock.
    mm::WaveInSource source;
    SDL_AudioDeviceID sdl = 0;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    bool started = false;
    bool closing = false;
    unsigned generation = 0;
    // Frames recorded (or dropped for want of a buffer) since open or reset;
    // on the clock, the frames due are those of `base` plus the time since
    // `since`.
    unsigned long long frames = 0;
    unsigned long long base = 0;
    Clock::time_point since;
    std::thread thread;
};

// Never destroyed: an input still open when the process ends keeps its
// thread running.
win::HandleTable<InputDevice>& Inputs()
{
    static auto* inputs = new win::HandleTable<InputDevice>(win::HandleKind::WaveIn);
    return *inputs;
}

std::shared_ptr<InputDevice> Find(HWAVEIN handle) { return Inputs().Find(handle); }

void Notify(InputDevice& device, UINT message, DWORD_PTR param)
{
    mm::NotifyWaveClient(device.callbackKind, device.callback, device.instance, device.handle, message, param);
}

// Stored atomically: a client may poll WHDR_DONE from a thread of its own
// instead of waiting for the notification.
void MarkDone(WAVEHDR* header)
{
    std::atomic_ref<DWORD> flags(header->dwFlags);
    flags.store((flags.load(std::memory_order_relaxed) & ~WHDR_INQUEUE) | WHDR_DONE, std::memory_order_release);
}


// `count` frames of the simulated input (or silence) from frame `first`,
// written in the device's format at `out`.
void Produce(InputDevice& device, char* out, DWORD count, unsigned long long first)
{
    const WAVEFORMATEX& format = device.format;
    std::vector<int16_t> mono(count, 0);
    if (device.source)
        device.source(mono.data(), count, first, format.nSamplesPerSec);
    for (DWORD frame = 0; frame < count; ++frame)
        for (WORD channel = 0; channel < format.nChannels; ++channel) {
            const int16_t sample = mono[frame];
            if (format.wBitsPerSample == 8) {
                *out++ = static_cast<char>((sample >> 8) + 128);
            } else if (format.wBitsPerSample == 16) {
                std::memcpy(out, &sample, 2);
                out += 2;
            } else {
                const float value = sample / 32768.0f;
                std::memcpy(out, &value, 4);
                out += 4;
            }
        }
}

// Frames a buffer still has room for.
DWORD RoomOf(const InputDevice& device, const WAVEHDR* header)
{
    return (header->dwBufferLength - header->dwBytesRecorded) / device.format.nBlockAlign;
}

// Moves the front buffer to `done` when it cannot take another frame.
void RetireFullFront(InputDevice& device, std::vector<WAVEHDR*>& done)
{
    if (!device.queue.empty() && RoomOf(device, device.queue.front()) == 0) {
        MarkDone(device.queue.front());
        done.push_back(device.queue.front());
        device.queue.pop_front();
    }
}

// Takes what the capture device has recorded into the queued buffers; what
// finds no buffer is dropped, as a sound card does.
void TakeCaptured(InputDevice& device, std::vector<WAVEHDR*>& done)
{
    std::vector<char> scratch;
    for (Uint32 waiting = SDL_GetQueuedAudioSize(device.sdl); waiting >= device.format.nBlockAlign;
         waiting = SDL_GetQueuedAudioSize(device.sdl)) {
        if (device.queue.empty()) {
            scratch.resize(waiting);
            SDL_DequeueAudio(device.sdl, scratch.data(), waiting);
            device.frames += waiting / device.format.nBlockAlign;
            return;
        }
        WAVEHDR* header = device.queue.front();
        const Uint32 bytes = std::min<Uint32>(waiting, RoomOf(device, header) * device.format.nBlockAlign);
        const Uint32 got = SDL_DequeueAudio(device.sdl, header->lpData + header->dwBytesRecorded, bytes);
        header->dwBytesRecorded += got;
        device.frames += got / device.format.nBlockAlign;
        RetireFullFront(device, done);
        if (got == 0)
            return;
    }
}

// Records on the clock every frame due by `now` into the queued buffers.
void RecordUntil(InputDevice& device, Clock::time_point now, std::vector<WAVEHDR*>& done)
{
    const double seconds = std::chrono::duration<double>(now - device.since).count();
    const auto due = device.base + static_cast<unsigned long long>(std::max(0.0, seconds) * device.format.nSamplesPerSec);
    while (device.frames < due) {
        if (device.queue.empty()) {
            device.frames = due;
            return;
        }
        WAVEHDR* header = device.queue.front();
        const DWORD count = static_cast<DWORD>(std::min<unsigned long long>(RoomOf(device, header), due - device.frames));
        Produce(device, header->lpData + header->dwBytesRecorded, count, device.frames);
        header->dwBytesRecorded += count * device.format.nBlockAlign;
        device.frames += count;
        RetireFullFront(device, done);
    }
}

// Brings the buffers up to what has been recorded by now.
void Catch(InputDevice& device, std::vector<WAVEHDR*>& done)
{
    if (!device.started)
        return;
    if (device.sdl)
        TakeCaptured(device, done);
    else
        RecordUntil(device, Clock::now(), done);
}

void ReportDone(InputDevice& device, const std::vector<WAVEHDR*>& done)
{
    for (WAVEHDR* header : done)
        Notify(device, WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
}

void RecordLoop(InputDevice* device)
{
    std::unique_lock<std::mutex> lock(device->lock);
    while (!device->closing) {
        if (!device->started) {
            device->wake.wait(lock);
            continue;
        }
        const unsigned generation = device->generation;
        device->wake.wait_for(lock, std::chrono::milliseconds(kPassMilliseconds),
                              [&] { return device->closing || device->generation != generation; });
        if (device->closing || device->generation != generation)
            continue;
        std::vector<WAVEHDR*> done;
        Catch(*device, done);
        if (done.empty())
            continue;
        lock.unlock();
        ReportDone(*device, done);
        lock.lock();
    }
}

// Stops the recording (the lock held): what is due is taken first.
void Halt(InputDevice& device, std::vector<WAVEHDR*>& done)
{
    Catch(device, done);
    if (device.started && device.sdl)
        SDL_PauseAudioDevice(device.sdl, 1);
    device.started = false;
    ++device.generation;
}

} // namespace

UINT waveInGetNumDevs() { return 1; }

MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags)
{
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (!mm::WaveDeviceTakes(*format))
        return WAVERR_BADFORMAT;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (!mm::IsWaveCallbackKind(kind))
        return MMSYSERR_INVALFLAG;

    auto device = std::make_shared<InputDevice>();
    std::memcpy(&device->format, format, sizeof(WAVEFORMATEX));
    device->format.cbSize = 0;
    device->callbackKind = kind;
    device->callback = callback;
    device->instance = instance;
    device->source = CurrentSource();
    if (!device->source && CaptureAnswers()) {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(format->nSamplesPerSec);
        wanted.format = format->wBitsPerSample == 8 ? AUDIO_U8 : format->wBitsPerSample == 16 ? AUDIO_S16LSB
                                                                                             : AUDIO_F32LSB;
        wanted.channels = static_cast<Uint8>(format->nChannels);
        wanted.samples = 1024;
        SDL_AudioSpec obtained{};
        // Paused until waveInStart; SDL converts to the asked format.
        device->sdl = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
    }
    device->handle = Inputs().Add<HWAVEIN>(device);
    if (!device->handle) {
        if (device->sdl)
            SDL_CloseAudioDevice(device->sdl);
        return MMSYSERR_NOMEM;
    }
    device->thread = std::thread(RecordLoop, device.get());
    *handle = device->handle;
    Notify(*device, WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN handle)
{
    const std::shared_ptr<InputDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        device->closing = true;
        ++device->generation;
    }
    Inputs().Remove(handle);
    device->wake.notify_all();
    if (device->thread.joinable())
        device->thread.join();
    if (device->sdl)
        SDL_CloseAudioDevice(device->sdl);
    device->sdl = 0;
    Notify(*device, WIM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    return mm::PrepareWaveHeader(Find(handle), header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    return mm::UnprepareWaveHeader(Find(handle), header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size)
{
    const std::shared_ptr<InputDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!mm::IsWaveHeader(header, size))
        return MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // A buffer that cannot hold one frame would never come back.
        if (header->dwBufferLength < device->format.nBlockAlign)
            return MMSYSERR_INVALPARAM;
        header->dwBytesRecorded = 0;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->lpNext = nullptr;
        device->queue.push_back(header);
    }
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle)
{
    const std::shared_ptr<InputDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        if (!device->started) {
            device->started = true;
            device->base = device->frames;
            device->since = Clock::now();
            if (device->sdl)
                SDL_PauseAudioDevice(device->sdl, 0);
        }
    }
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN handle)
{
    const std::shared_ptr<InputDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::vector<WAVEHDR*> done;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        Halt(*device, done);
        // The buffer being filled comes back with what it holds.
        if (!device->queue.empty() && device->queue.front()->dwBytesRecorded > 0) {
            MarkDone(device->queue.front());
            done.push_back(device->queue.front());
            device->queue.pop_front();
        }
    }
    device->wake.notify_all();
    ReportDone(*device, done);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN handle)
{
    const std::shared_ptr<InputDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::vector<WAVEHDR*> done;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        Halt(*device, done);
        for (WAVEHDR* header : device->queue) {
            MarkDone(header);
            done.push_back(header);
        }
        device->queue.clear();
        device->frames = 0;
        if (device->sdl)
            SDL_ClearQueuedAudio(device->sdl);
    }
    device->wake.notify_all();
    ReportDone(*device, done);
    return MMSYSERR_NOERROR;
}

namespace mm {

bool WaveInHasCaptureDevice() { return !CurrentSource() && CaptureAnswers(); }

void SetWaveInSource(WaveInSource source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}

} // namespace mm
