#pragma once
// What the audio mode's tests share: the program's resource modules, a
// message-box recorder, generated WAV clips and an owner window that hands
// wave-out completions to a player and keeps the level samples it is sent.

#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Mm/Mm.h"
#include "Platform/Outside/Testing/ToneWav.h"

class CWaveOutPlayer;

namespace audio_test {

// Loads the program's modules once, plays on the null device and records
// every message box (answered with OK).
void UsePlatform();
std::vector<std::string>& ShownMessages();
void Pump();

// Pumps until `done` or about ten seconds have passed; the result of done.
template <typename Done> bool PumpUntil(Done done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        Pump();
        ::Sleep(10);
    }
    return done();
}

// The owner a player reports to.
class OwnerWindow : public CWnd {
public:
    OwnerWindow();
    ~OwnerWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWaveOutPlayer* player = nullptr;
    // The first frame (left, right) of each 0x41C, and the count of those
    // with lParam 0.
    std::vector<std::pair<int16_t, int16_t>> levels;
    int emptyLevels = 0;
    int doneCount = 0;
    int strayDone = 0;
};

} // namespace audio_test
