// The winmm kinds of handle through their own calls
// (tests/support/HandleKindChecks.h).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Mm/Mm.h"
#include "tests/support/HandleKindChecks.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::As;
using testing_support::HandleAnswer;
using testing_support::HandleKindCase;
using testing_support::ValueOf;
using win::HandleKind;

// The volume each output device is given, read back as the sign that the handle works. It differs
// from the full volume a new device starts with, so the answer shows that the right device was
// reached.
constexpr DWORD kVolume = 0x12345678;

// A new file of five bytes, open for reading and writing.
HMMIO OpenFiveByteFile()
{
    // The folder is static, so it stays while the handles opened here are in use. The counter
    // gives each call a file of its own, since a case may be opened more than once.
    static testing_support::TempDir dir;
    static int made = 0;
    std::string path = dir.File("file" + std::to_string(++made));
    HMMIO file = mmioOpenA(path.data(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    mmioWrite(file, "12345", 5);
    return file;
}

// One channel of 16 bits at 8000 Hz gives blocks of 2 bytes and 16000 bytes a second. No callback
// is asked for, so opening and closing report to nobody.
HWAVEOUT OpenDevice()
{
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HWAVEOUT device = nullptr;
    waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    waveOutSetVolume(device, kVolume);
    return device;
}

// The same format as the output device, for the input side.
HWAVEIN OpenInput()
{
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HWAVEIN device = nullptr;
    waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    return device;
}

// Each case gives a name and kind, then how to open a handle, use it and close it, then the answer
// of the use on a live handle and the one on a refused handle. The list is built once and shared
// by both tests; for the file the live answer is 5, the offset of its end.
const std::vector<HandleKindCase>& MmKinds()
{
    static const std::vector<HandleKindCase> cases = {
        // mmioSeek reports no error code: a bad handle gives -1.
        {"multimedia file", HandleKind::Mmio, [] { return ValueOf(OpenFiveByteFile()); },
         [](UINT_PTR h) { return HandleAnswer{mmioSeek(As<HMMIO>(h), 0, SEEK_END), 0}; },
         [](UINT_PTR h) { return mmioClose(As<HMMIO>(h), 0) == MMSYSERR_NOERROR; }, 5, {-1, 0}},
        {"wave output device", HandleKind::WaveOut, [] { return ValueOf(OpenDevice()); },
         [](UINT_PTR h) {
             // A DWORD widened to long long is not negative, so -1 for a refused handle cannot be
             // mistaken for a volume.
             DWORD volume = 0;
             const MMRESULT result = waveOutGetVolume(As<HWAVEOUT>(h), &volume);
             return HandleAnswer{result == MMSYSERR_NOERROR ? static_cast<long long>(volume) : -1, result};
         },
         [](UINT_PTR h) { return waveOutClose(As<HWAVEOUT>(h)) == MMSYSERR_NOERROR; }, kVolume,
         {-1, MMSYSERR_INVALHANDLE}},
        {"wave input device", HandleKind::WaveIn, [] { return ValueOf(OpenInput()); },
         [](UINT_PTR h) {
             // Stopping an input gives no value to compare, so 1 stands for success and -1 for a
             // refusal, next to the result code itself.
             const MMRESULT result = waveInStop(As<HWAVEIN>(h));
             return HandleAnswer{result == MMSYSERR_NOERROR ? 1 : -1, result};
         },
         [](UINT_PTR h) { return waveInClose(As<HWAVEIN>(h)) == MMSYSERR_NOERROR; }, 1,
         {-1, MMSYSERR_INVALHANDLE}},
    };
    return cases;
}

class MmHandleKinds : public testing::Test {
protected:
    // The devices play on the null device: no sound card is asked.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "kestrelon-none", 1); }
};

TEST_F(MmHandleKinds, ClosedMadeUpAndOtherKindsHandlesAreRefused)
{
    testing_support::ExpectEveryKindRefuses(MmKinds());
}

TEST_F(MmHandleKinds, ACloseWhileAnotherThreadUsesTheHandleKeepsTheObjectUntilTheUseEnds)
{
    testing_support::ExpectEveryKindOutlivesACloseInUse(MmKinds());
}

} // namespace
