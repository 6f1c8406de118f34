// The wave-out tap: the bytes each device played, in order.

#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Platform/Mm/WaveOutTap.h"
#include "Platform/Win/Kernel/Kernel.h"

namespace {

TEST(WaveOutTap, SeesEveryByteADevicePlayedInOrder)
{
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
    std::mutex lock;
    std::vector<char> heard;
    HWAVEOUT device = nullptr;
    mm::SetWaveOutTap([&](HWAVEOUT from, const char* bytes, DWORD size) {
        std::lock_guard<std::mutex> guard(lock);
        if (from == device)
            heard.insert(heard.end(), bytes, bytes + size);
    });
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
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(heard, expected);
    }
    mm::SetWaveOutTap({});
    for (WAVEHDR& header : headers)
        waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    waveOutClose(device);
    CloseHandle(done);
}

} // namespace
