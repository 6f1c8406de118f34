// Wave input: a simulated input recorded into the queued buffers at the
// format's rate and converted to it, the buffers coming back in order;
// stop and reset returning what the buffers hold; the null input's silence
// when no capture device answers; and the calls it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Mm/Mm.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a function callback was told: the returned buffers, in order.
struct Returned {
    // Held by the callback while it records and by WaitFor while it looks, as the buffers may come
    // back on another thread than the test's.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<WAVEHDR*> headers;
    int opens = 0;
    int closes = 0;

    // The instance value is the address Open passed to waveInOpen, so a Returned must outlive its
    // device: closing calls back too. The param is a header only for WIM_DATA.
    static void Callback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Returned*>(instance);
        std::lock_guard<std::mutex> guard(self->lock);
        if (message == WIM_DATA)
            self->headers.push_back(reinterpret_cast<WAVEHDR*>(param));
        else if (message == WIM_OPEN)
            ++self->opens;
        else if (message == WIM_CLOSE)
            ++self->closes;
        self->changed.notify_all();
    }
    // Waits (ten seconds at most) for `count` buffers.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        // Every message wakes the wait, so the count is looked at again each time. Gives false if
        // the time runs out first, and returns at once if enough buffers are already back.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return headers.size() >= count; });
    }
};

// Buffers of `bytes` each with their headers.
struct Buffers {
    // The 0x55 fill differs from both silence (0) and the 0xC0 sample used below, so bytes never
    // written show up. The headers start zeroed and point into data, whose vectors must not be
    // resized afterwards.
    Buffers(int count, DWORD bytes) : data(count, std::vector<char>(bytes, 0x55)), headers(count)
    {
        for (int i = 0; i < count; ++i) {
            headers[i].lpData = data[i].data();
            headers[i].dwBufferLength = bytes;
        }
    }
    std::vector<std::vector<char>> data;
    std::vector<WAVEHDR> headers;
};

class WaveIn : public testing::Test {
protected:
    // No sound card is asked: the null input or a simulated one.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); }
    // The source outlives a single test, so it is cleared here; otherwise the null input test
    // could record a simulated one.
    void TearDown() override { mm::SetWaveInSource(nullptr); }

    HWAVEIN Open(const WAVEFORMATEX& format, Returned& returned)
    {
        HWAVEIN device = nullptr;
        // EXPECT, since a gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Returned::Callback),
                             reinterpret_cast<DWORD_PTR>(&returned), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return device;
    }
    // Prepares before adding, as an unprepared header is refused. A failed ASSERT leaves only this
    // function, not the test that called it.
    void Queue(HWAVEIN device, Buffers& buffers)
    {
        for (WAVEHDR& header : buffers.headers) {
            ASSERT_EQ(waveInPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(device, &header, sizeof header), MMSYSERR_NOERROR);
        }
    }
};

TEST_F(WaveIn, ASimulatedInputFillsTheBuffersInOrderAtTheFormatsRate)
{
    // A ramp: sample n is n.
    mm::SetWaveInSource([](int16_t* samples, DWORD frames, unsigned long long first, DWORD) {
        // Counting from first carries the ramp on from one call to the next. The wrap keeps it
        // within int16_t; the 2400 frames checked here stay below it.
        for (DWORD i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>((first + i) % 30000);
    });
    EXPECT_FALSE(mm::WaveInHasCaptureDevice());
    // 8000 frames of 4 bytes are 32000 bytes a second, so 3200 bytes hold 800 frames, or 100 ms.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
    Returned returned;
    HWAVEIN device = Open(format, returned);
    EXPECT_EQ(returned.opens, 1);
    // Three buffers of 100 ms.
    Buffers buffers(3, 3200);
    Queue(device, buffers);
    // Taken before the start, so the measured time cannot come out short. Three buffers need 300
    // ms, and the check allows 10 ms less.
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(returned.WaitFor(3));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290)) << "recorded at the format's rate";
    // Runs on across the buffers, so the second must begin at 800 and the third at 1600: a frame
    // lost or repeated between buffers fails.
    int16_t expected = 0;
    for (size_t i = 0; i < 3; ++i) {
        const WAVEHDR* header = returned.headers[i];
        ASSERT_EQ(header, &buffers.headers[i]) << "in the order they were queued";
        EXPECT_EQ(header->dwBytesRecorded, 3200u);
        // The mask leaves out other flags, such as the prepared one.
        EXPECT_EQ(header->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        for (DWORD frame = 0; frame < 800; ++frame, ++expected) {
            int16_t left = 0;
            int16_t right = 0;
            std::memcpy(&left, header->lpData + frame * 4, 2);
            std::memcpy(&right, header->lpData + frame * 4 + 2, 2);
            ASSERT_EQ(left, expected) << "buffer " << i << " frame " << frame;
            ASSERT_EQ(right, expected);
        }
    }
    EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    for (WAVEHDR& header : buffers.headers)
        EXPECT_EQ(waveInUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(returned.closes, 1);
}

TEST_F(WaveIn, StopReturnsThePartFilledBufferAndResetReturnsTheRest)
{
    mm::SetWaveInSource([](int16_t* samples, DWORD frames, unsigned long long, DWORD) {
        for (DWORD i = 0; i < frames; ++i)
            samples[i] = 0x4000;
    });
    // 8-bit mono: a sample of 0x4000 is 0xC0.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
    Returned returned;
    HWAVEIN device = Open(format, returned);
    // One second each, so the 150 ms of recording end inside the first buffer and never reach the
    // second.
    Buffers buffers(2, 11025);
    Queue(device, buffers);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    ::Sleep(150);
    ASSERT_EQ(waveInStop(device), MMSYSERR_NOERROR);
    // Read without waiting: the buffer has to be back by the time waveInStop returns.
    ASSERT_EQ(returned.headers.size(), 1u) << "the buffer being filled";
    const WAVEHDR* part = returned.headers[0];
    // 140 ms of the 150 slept, or 1543 bytes after the integer division.
    EXPECT_GE(part->dwBytesRecorded, 11025u * 140 / 1000);
    EXPECT_LT(part->dwBytesRecorded, 11025u);
    for (DWORD i = 0; i < part->dwBytesRecorded; ++i)
        ASSERT_EQ(static_cast<unsigned char>(part->lpData[i]), 0xC0) << i;
    EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING) << "the empty buffer stays queued";
    EXPECT_EQ(waveInUnprepareHeader(device, &buffers.headers[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInReset(device), MMSYSERR_NOERROR);
    ASSERT_EQ(returned.headers.size(), 2u);
    EXPECT_EQ(returned.headers[1]->dwBytesRecorded, 0u);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveIn, TheNullInputRecordsSilenceAndBadCallsAreRefused)
{
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    // The sizes agree with each other (44100 * 6 = 264600), which leaves the 24-bit samples as the
    // reason to refuse.
    const WAVEFORMATEX wide{WAVE_FORMAT_PCM, 2, 44100, 264600, 6, 24, 0};
    HWAVEIN device = nullptr;
    EXPECT_EQ(waveInOpen(&device, WAVE_MAPPER, &wide, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};
    // A query opens nothing, so it needs no place for a handle.
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInOpen(&device, 5, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);

    // Recorded buffers reach a window as MM_WIM_DATA with the device.
    HWND window = CreateWindowExA(0, "STATIC", "input", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // 551 whole 16-bit frames, about 50 ms.
    Buffers buffers(1, 1102);
    // Must come before Queue, which prepares the header.
    EXPECT_EQ(waveInAddBuffer(device, &buffers.headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    Queue(device, buffers);
    EXPECT_EQ(waveInAddBuffer(device, &buffers.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
    std::vector<UINT> messages;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && (messages.empty() || messages.back() != MM_WIM_DATA)) {
        MSG msg;
        // The range also takes in MM_WIM_CLOSE, so a stray close would show in the list compared
        // below.
        while (PeekMessageA(&msg, window, MM_WIM_OPEN, MM_WIM_DATA, PM_REMOVE)) {
            messages.push_back(msg.message);
            EXPECT_EQ(reinterpret_cast<HWAVEIN>(msg.wParam), device);
            if (msg.message == MM_WIM_DATA) {
                EXPECT_EQ(reinterpret_cast<WAVEHDR*>(msg.lParam), &buffers.headers[0]);
            }
        }
        ::Sleep(5);
    }
    ASSERT_EQ(messages, (std::vector<UINT>{MM_WIM_OPEN, MM_WIM_DATA}));
    EXPECT_EQ(buffers.headers[0].dwBytesRecorded, 1102u);
    EXPECT_EQ(std::count(buffers.data[0].begin(), buffers.data[0].end(), 0), 1102) << "silence";
    // No reset is needed first, since the only buffer has already come back.
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(device), MMSYSERR_INVALHANDLE) << "a closed device";
    DestroyWindow(window);
}

} // namespace
