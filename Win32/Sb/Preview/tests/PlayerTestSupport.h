#pragma once
// Helpers of the player tests: clips made at test time, the frame the
// video renderer holds (its number read from the bars of a numbered clip,
// or compared with the reference decode), and waiting for the graph.

#include <functional>
#include <string>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Preview/AMPlayControl.h"

namespace preview_test {

constexpr LONGLONG kUnits = 10000000;
constexpr LONGLONG kFrame25 = kUnits / 25;

// A 320 x 240 MJPEG AVI at 25 frames per second, its frames numbered in
// bars, with a PCM tone when asked.
playback_test::Clip NumberedClip(int frames, bool sound);

// The picture the graph's video renderer holds, top row first, 32 bits a
// pixel; empty when it holds none.
struct HeldPicture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bgra;
    int Luma(int x, int y) const;
};
HeldPicture HeldFrame(IGraphBuilder* graph);
// The number the bars of the held frame tell; -1 when unreadable.
int ShownFrame(IGraphBuilder* graph);
// The mean difference per channel between the held picture and frame
// `frame` of the file as the reference decoder gives it; 255 when either
// cannot be had or their sizes differ.
double DifferenceFromReference(const HeldPicture& held, const std::string& path, int frame);
// Waits for the graph to settle in its state (5 s at most).
void Settle(IGraphBuilder* graph);
// Pumps the thread's messages and hands the graph's events to `player`
// until `done` (or 20 s went by); whether `done` came true.
bool PlayUntil(CAMPlayControl& player, const std::function<bool()>& done);

} // namespace preview_test
