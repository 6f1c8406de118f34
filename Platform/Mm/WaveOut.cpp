#include "Platform/Mm/WaveOut.h"
#include "Platform/Mm/WaveOutTap.h"
#include "Platform/Mm/WaveClient.h"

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

#include "Platform/Win/Kernel/HandleTable.h"
#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/User/User.h"
#include "Platform/Win/Base/SanitizerDefaults.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each pass of the device thread plays at most this much of a buffer.
constexpr int kChunkMilliseconds = 10;
// Through SDL, how much may wait in SDL's queue ahead of the speaker.
constexpr int kLeadMilliseconds = 60;

// An open device. The device thread works through a plain pointer: the
// close joins it before the device can go.
struct WaveDevice {
    HWAVEOUT handle = nullptr; // what the reports name
    WAVEFORMATEX format{};
    DWORD callbackKind = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    DWORD offset = 0;           // into the front buffer
    unsigned long long played = 0; // bytes since open or reset
    // On the null device, the chunk now sounding and when it began: the
    // position counts the part of it that has played by now.
    DWORD sounding = 0;
    Clock::time_point soundingSince;
    // A restart that waits for its time holds the device until then; one
    // that came late skips this many bytes of what is queued and to come.
    Clock::time_point holdUntil{};
    unsigned long long skip = 0;
    unsigned long long queuedToSdl = 0;
    unsigned generation = 0;    // changes on reset, pause and close
    bool paused = false;
    bool closing = false;       // set once, by the close that takes the handle away
    DWORD volume = 0xFFFFFFFF;
    SDL_AudioDeviceID sdl = 0;
    std::thread thread;
};

// The open devices. A call holds its device while it works, so a close on
// another thread (the program's streaming threads close what they play)
// never frees a device under it. Never destroyed: a device still open when
// the process ends keeps its thread running.
win::HandleTable<WaveDevice>& Devices()
{
    static auto* devices = new win::HandleTable<WaveDevice>(win::HandleKind::WaveOut);
    return *devices;
}

std::shared_ptr<WaveDevice> Find(HWAVEOUT handle) { return Devices().Find(handle); }

bool SoundCardAnswers()
{
    static const bool answers = [] {
        // SDL keeps its audio subsystem for the whole run.
        win::LibraryStateScope libraryState;
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }();
    return answers;
}

void Notify(WaveDevice& device, UINT message, DWORD_PTR param)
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

// The chunk scaled by the device volume (PCM 8/16 bits, float), for SDL.
void ApplyVolume(const WaveDevice& device, std::vector<char>& bytes)
{
    if (device.volume == 0xFFFFFFFF)
        return;
    double left = (device.volume & 0xFFFF) / 65535.0;
    double right = (device.volume >> 16) / 65535.0;
    int channels = device.format.nChannels;
    int width = device.format.wBitsPerSample / 8;
    size_t samples = bytes.size() / width;
    for (size_t i = 0; i < samples; ++i) {
        double gain = channels == 2 && (i % 2) ? right : left;
        char* at = bytes.data() + i * width;
        if (width == 1) {
            int value = static_cast<unsigned char>(*at) - 128;
            *at = static_cast<char>(static_cast<int>(value * gain) + 128);
        } else if (width == 2) {
            int16_t value;
            std::memcpy(&value, at, 2);
            value = static_cast<int16_t>(value * gain);
            std::memcpy(at, &value, 2);
        } else {
            float value;
            std::memcpy(&value, at, 4);
            value = static_cast<float>(value * gain);
            std::memcpy(at, &value, 4);
        }
    }
}

DWORD BytesFor(const WAVEFORMATEX& format, int milliseconds)
{
    DWORD bytes = static_cast<DWORD>(static_cast<unsigned long long>(format.nSamplesPerSec) * milliseconds / 1000) *
                  format.nBlockAlign;
    return std::max<DWORD>(bytes, format.nBlockAlign);
}

std::mutex g_tapLock;
mm::WaveOutTap g_tap;

std::mutex g_writeTapLock;
mm::WaveOutWriteTap g_writeTap;

void Tap(WaveDevice* device, const char* bytes, DWORD size)
{
    std::lock_guard<std::mutex> guard(g_tapLock);
    if (g_tap)
        g_tap(device->handle, bytes, size);
}

// Counts `bytes` more of the front buffer `header` as played, and returns
// the buffer as done once all of it is (notifying outside the lock).
void MoveOn(WaveDevice* device, WAVEHDR* header, DWORD bytes, std::unique_lock<std::mutex>& lock)
{
    device->offset += bytes;
    device->played += bytes;
    if (device->offset < header->dwBufferLength)
        return;
    device->queue.pop_front();
    device->offset = 0;
    MarkDone(header);
    lock.unlock();
    Notify(*device, WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    lock.lock();
}

// Plays the queued buffers in order, a chunk at a time: through SDL's
// queue, kept a little ahead of the speaker, or on the null device at the
// format's rate on the steady clock.
void PlayLoop(WaveDevice* device)
{
    const DWORD chunkBytes = BytesFor(device->format, kChunkMilliseconds);
    const DWORD leadBytes = BytesFor(device->format, kLeadMilliseconds);
    const double bytesPerSecond = static_cast<double>(device->format.nSamplesPerSec) * device->format.nBlockAlign;
    Clock::time_point due = Clock::now();
    std::unique_lock<std::mutex> lock(device->lock);
    while (!device->closing) {
        if (device->paused || device->queue.empty()) {
            device->wake.wait(lock);
            due = Clock::now();
            continue;
        }
        unsigned generation = device->generation;
        if (device->holdUntil != Clock::time_point{}) {
            const Clock::time_point until = device->holdUntil;
            device->wake.wait_until(lock, until, [&] {
                return device->closing || device->generation != generation || device->holdUntil != until;
            });
            if (device->closing || device->generation != generation || device->holdUntil != until)
                continue;
            device->holdUntil = {};
            due = until;
            if (device->sdl)
                SDL_PauseAudioDevice(device->sdl, 0);
        }
        WAVEHDR* header = device->queue.front();
        DWORD chunk = std::min(chunkBytes, header->dwBufferLength - device->offset);
        if (device->skip > 0) {
            const auto skipped =
                static_cast<DWORD>(std::min<unsigned long long>(device->skip, header->dwBufferLength - device->offset));
            device->skip -= skipped;
            MoveOn(device, header, skipped, lock);
            due = Clock::now();
            continue;
        }
        if (device->sdl) {
            std::vector<char> bytes(header->lpData + device->offset, header->lpData + device->offset + chunk);
            ApplyVolume(*device, bytes);
            SDL_QueueAudio(device->sdl, bytes.data(), static_cast<Uint32>(bytes.size()));
            device->queuedToSdl += chunk;
            while (!device->closing && device->generation == generation &&
                   SDL_GetQueuedAudioSize(device->sdl) > leadBytes)
                device->wake.wait_for(lock, std::chrono::milliseconds(kChunkMilliseconds / 2));
        } else {
            Clock::time_point now = Clock::now();
            if (due < now - std::chrono::milliseconds(100))
                due = now; // after a stall, keep time from now on
            const auto length =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(chunk / bytesPerSecond));
            due += length;
            device->sounding = chunk;
            device->soundingSince = due - length;
            device->wake.wait_until(lock, due,
                                    [&] { return device->closing || device->generation != generation; });
            device->sounding = 0;
        }
        if (device->closing || device->generation != generation)
            continue;
        Tap(device, header->lpData + device->offset, chunk);
        MoveOn(device, header, chunk, lock);
    }
}


} // namespace

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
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
    DWORD kind = flags & CALLBACK_TYPEMASK;
    if (!mm::IsWaveCallbackKind(kind))
        return MMSYSERR_INVALFLAG;

    auto device = std::make_shared<WaveDevice>();
    std::memcpy(&device->format, format, sizeof(WAVEFORMATEX));
    device->format.cbSize = 0;
    device->callbackKind = kind;
    device->callback = callback;
    device->instance = instance;
    if (SoundCardAnswers()) {
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(format->nSamplesPerSec);
        wanted.format = format->wBitsPerSample == 8 ? AUDIO_U8 : format->wBitsPerSample == 16 ? AUDIO_S16LSB
                                                                                             : AUDIO_F32LSB;
        wanted.channels = static_cast<Uint8>(format->nChannels);
        wanted.samples = 1024;
        SDL_AudioSpec obtained{};
        device->sdl = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device->sdl)
            SDL_PauseAudioDevice(device->sdl, 0);
    }
    device->handle = Devices().Add<HWAVEOUT>(device);
    if (!device->handle) {
        if (device->sdl)
            SDL_CloseAudioDevice(device->sdl);
        return MMSYSERR_NOMEM;
    }
    device->thread = std::thread(PlayLoop, device.get());
    *handle = device->handle;
    Notify(*device, WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

// The handle goes at once; the device itself when the last call that found
// it before the close ends.
MMRESULT waveOutClose(HWAVEOUT handle)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        if (device->closing)
            return MMSYSERR_INVALHANDLE; // another thread's close came first
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        device->closing = true;
        ++device->generation;
        device->sounding = 0;
        device->holdUntil = {};
        device->skip = 0;
    }
    Devices().Remove(handle);
    device->wake.notify_all();
    if (device->thread.joinable())
        device->thread.join();
    SDL_AudioDeviceID sdl = 0;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        std::swap(sdl, device->sdl);
    }
    if (sdl)
        SDL_CloseAudioDevice(sdl);
    Notify(*device, WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return mm::PrepareWaveHeader(Find(handle), header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    return mm::UnprepareWaveHeader(Find(handle), header, size);
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!mm::IsWaveHeader(header, size))
        return MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> guard(g_writeTapLock);
        if (g_writeTap)
            g_writeTap(handle, header);
    }
    // Decided under the lock: once queued, the header is the device
    // thread's, which may finish and report it as soon as the lock goes.
    bool doneAtOnce = false;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        // Found as another thread closed it: nothing would play the buffer.
        if (device->closing)
            return MMSYSERR_INVALHANDLE;
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // A buffer of a partial sample frame plays its whole frames only.
        header->dwBufferLength -= header->dwBufferLength % device->format.nBlockAlign;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->lpNext = nullptr;
        doneAtOnce = header->dwBufferLength == 0;
        if (doneAtOnce)
            MarkDone(header);
        else
            device->queue.push_back(header);
    }
    if (doneAtOnce)
        Notify(*device, WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT handle)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    if (!device->paused) {
        device->paused = true;
        ++device->generation;
        device->sounding = 0;
        device->holdUntil = {};
        device->skip = 0;
        if (device->sdl)
            SDL_PauseAudioDevice(device->sdl, 1);
    }
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

namespace {

// Plays on from the pause, at once or held until `until`, skipping `skip`
// bytes first.
MMRESULT Restart(HWAVEOUT handle, Clock::time_point until, unsigned long long skip)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    device->holdUntil = until;
    device->skip = skip;
    const bool held = until != Clock::time_point{};
    if (device->paused || held) {
        device->paused = false;
        if (device->sdl)
            SDL_PauseAudioDevice(device->sdl, held ? 1 : 0);
    }
    device->wake.notify_all();
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutRestart(HWAVEOUT handle) { return Restart(handle, {}, 0); }

MMRESULT waveOutReset(HWAVEOUT handle)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::deque<WAVEHDR*> returned;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        returned.swap(device->queue);
        device->offset = 0;
        device->played = 0;
        device->queuedToSdl = 0;
        ++device->generation;
        device->sounding = 0;
        device->holdUntil = {};
        device->skip = 0;
        if (device->sdl)
            SDL_ClearQueuedAudio(device->sdl);
        for (WAVEHDR* header : returned)
            MarkDone(header);
    }
    device->wake.notify_all();
    for (WAVEHDR* header : returned)
        Notify(*device, WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT handle, LPMMTIME time, UINT size)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    unsigned long long bytes;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        bytes = device->played;
        if (device->sounding > 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - device->soundingSince).count();
            const auto blocks = static_cast<unsigned long long>(
                std::max(0.0, seconds * device->format.nSamplesPerSec));
            bytes += std::min<unsigned long long>(blocks * device->format.nBlockAlign, device->sounding);
        }
        if (device->sdl) {
            unsigned long long waiting = SDL_GetQueuedAudioSize(device->sdl);
            bytes = device->queuedToSdl > waiting ? device->queuedToSdl - waiting : 0;
        }
    }
    unsigned long long samples = bytes / device->format.nBlockAlign;
    switch (time->wType) {
    case TIME_SAMPLES:
        time->u.sample = static_cast<DWORD>(samples);
        break;
    case TIME_MS:
        time->u.ms = static_cast<DWORD>(samples * 1000 / device->format.nSamplesPerSec);
        break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = static_cast<DWORD>(bytes);
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    device->volume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume)
{
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(device->lock);
    *volume = device->volume;
    return MMSYSERR_NOERROR;
}

namespace mm {
bool WaveOutHasSoundCard() { return SoundCardAnswers(); }

MMRESULT WaveOutRestartIn(HWAVEOUT handle, LONGLONG microseconds)
{
    if (microseconds > 0)
        return Restart(handle, Clock::now() + std::chrono::microseconds(microseconds), 0);
    if (microseconds == 0)
        return Restart(handle, {}, 0);
    const std::shared_ptr<WaveDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    const auto late = static_cast<unsigned long long>(-microseconds);
    const unsigned long long blocks = device->format.nSamplesPerSec * late / 1000000;
    return Restart(handle, {}, blocks * device->format.nBlockAlign);
}
} // namespace mm

namespace mm {

void SetWaveOutTap(WaveOutTap tap)
{
    std::lock_guard<std::mutex> guard(g_tapLock);
    g_tap = std::move(tap);
}

void SetWaveOutWriteTap(WaveOutWriteTap tap)
{
    std::lock_guard<std::mutex> guard(g_writeTapLock);
    g_writeTap = std::move(tap);
}

} // namespace mm
