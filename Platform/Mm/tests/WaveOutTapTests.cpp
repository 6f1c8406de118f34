// The wave-out tap: the bytes each device played, in order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/Mm/WaveOutTap.h"
#include "Platform/Win/Kernel/Kernel.h"

namespace {

// What one device played, as the tap saw it, while this lives.
struct Heard {
    Heard()
    {
        mm::SetWaveOutTap([this](HWAVEOUT from, const char* played, DWORD size) {
            std::lock_guard<std::mutex> guard(lock);
            if (from == device)
                bytes.insert(bytes.end(), played, played + size);
        });
    }
    ~Heard() { mm::SetWaveOutTap({}); }
    std::vector<char> Bytes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return bytes;
    }

    std::mutex lock;
    std::vector<char> bytes;
    HWAVEOUT device = nullptr;
};

TEST(WaveOutTap, SeesEveryByteADevicePlayedInOrder)
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
    Heard heard;
    HWAVEOUT& device = heard.device;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    std::vector<char> first(1600);
    std::vector<char> second(800);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>(i * 7);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<char>(i * 3 + 1);
    WAVEHDR headers[2]{};
    headers[0].lpData = first.data();
    headers[0].dwBufferLength = 1600;
    headers[1].lpData = second.data();
    headers[1].dwBufferLength = 800;
    for (WAVEHDR& header : headers) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // The device's thread marks the header done while this one looks.
    const auto played = [&] { return std::atomic_ref<DWORD>(headers[1].dwFlags).load() & WHDR_DONE; };
    for (int i = 0; i < 100 && !played(); ++i)
        WaitForSingleObject(done, 100);
    ASSERT_TRUE(played());
    std::vector<char> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(heard.Bytes(), expected);
    for (WAVEHDR& header : headers)
        waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    waveOutClose(device);
    CloseHandle(done);
}

// A restart that came late skips what it missed: the device plays only the
// rest of its sound, and counts the skipped part as played. While it plays,
// the null device's position moves on with the sound, not a chunk at a
// time.
TEST(WaveOutTap, ALateRestartSkipsWhatItMissedAndThePositionMovesWithTheSound)
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
    if (mm::WaveOutHasSoundCard())
        GTEST_SKIP() << "a sound card answers";
    Heard heard;
    HWAVEOUT& device = heard.device;
    // 8000 mono 16-bit frames a second: 300 ms of sound, 100 ms skipped.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> sound(4800);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(i * 13 + i / 256);
    WAVEHDR header{};
    header.lpData = sound.data();
    header.dwBufferLength = static_cast<DWORD>(sound.size());
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(mm::WaveOutRestartIn(device, -100000), MMSYSERR_NOERROR);
    // Positions read in a tight loop until the sound ends: the null device
    // plays 10 ms chunks, so positions between two chunk ends show that
    // it counts the part of a chunk already played.
    const DWORD chunk = 160;
    bool betweenChunks = false;
    DWORD last = 0;
    const auto played = [&] { return std::atomic_ref<DWORD>(header.dwFlags).load() & WHDR_DONE; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !played() && std::chrono::steady_clock::now() < deadline; ++i) {
        MMTIME position{};
        position.wType = TIME_BYTES;
        ASSERT_EQ(waveOutGetPosition(device, &position, sizeof position), MMSYSERR_NOERROR);
        EXPECT_GE(position.u.cb, last);
        EXPECT_EQ(position.u.cb % 2, 0u) << "whole frames";
        last = position.u.cb;
        betweenChunks = betweenChunks || (position.u.cb > 1600 && position.u.cb % chunk != 0);
        if (i % 1000 == 999)
            Sleep(1);
    }
    ASSERT_TRUE(played());
    EXPECT_TRUE(betweenChunks);
    MMTIME position{};
    position.wType = TIME_BYTES;
    waveOutGetPosition(device, &position, sizeof position);
    EXPECT_EQ(position.u.cb, sound.size()) << "the skipped part counts as played";
    EXPECT_EQ(heard.Bytes(), std::vector<char>(sound.begin() + 1600, sound.end()));
    waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    waveOutClose(device);
}

} // namespace
