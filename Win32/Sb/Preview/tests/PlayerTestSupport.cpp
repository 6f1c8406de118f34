/*
 * Makes numbered clips and reads back what a graph's video renderer holds, so a test can tell the
 * frame on screen without relying on the player's own position. HeldFrame copies the picture;
 * ShownFrame and DifferenceFromReference build on it, one reading the number bars, the other
 * comparing with a reference decode. Seeks complete in the background, so Settle comes before a
 * read, while PlayUntil keeps a playing graph served.
 */
#include "Win32/Sb/Preview/tests/PlayerTestSupport.h"

#include <cmath>
#include <cstring>

#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"

using com::ComPtr;

namespace preview_test {

namespace {

// How long a graph may take to play what a test gives it; an instrumented
// build plays a few times slower.
#if defined(KESTRELON_ADDRESS_SANITIZER) || defined(KESTRELON_THREAD_SANITIZER)
constexpr DWORD kPlayBoundMs = 60000;
#else
constexpr DWORD kPlayBoundMs = 20000;
#endif

} // namespace

playback_test::Clip NumberedClip(int frames, bool sound)
{
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.numbered = true;
    clip.frames = frames;
    if (sound)
        clip.audio = "pcm_s16le";
    return clip;
}

int HeldPicture::Luma(int x, int y) const
{
    // The plain mean of the three colour bytes, enough to tell dark bars from light. The
    // coordinates must lie inside the picture.
    const BYTE* p = &bgra[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return (p[0] + p[1] + p[2]) / 3;
}

HeldPicture HeldFrame(IGraphBuilder* graph)
{
    HeldPicture held;
    ComPtr<IBasicVideo> video;
    LONG bytes = 0;
    // The call without a buffer only asks for the size of header and pixels together; the second
    // call fills the buffer.
    if (!graph || FAILED(video.QueryFrom(graph, IID_IBasicVideo)) || FAILED(video->GetCurrentImage(&bytes, nullptr)))
        return held;
    std::vector<BYTE> packed(static_cast<size_t>(bytes));
    if (FAILED(video->GetCurrentImage(&bytes, reinterpret_cast<LONG*>(packed.data()))))
        return held;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, packed.data(), sizeof header);
    held.width = header.biWidth;
    held.height = std::abs(header.biHeight);
    held.bgra.resize(static_cast<size_t>(held.width) * static_cast<size_t>(held.height) * 4);
    const size_t row = static_cast<size_t>(held.width) * 4;
    for (int y = 0; y < held.height; ++y) {
        // A positive height means rows stored bottom up: of 240 rows, row 0 comes from source row
        // 239.
        const int source = header.biHeight > 0 ? held.height - 1 - y : y;
        std::memcpy(&held.bgra[row * static_cast<size_t>(y)], packed.data() + sizeof header + row * static_cast<size_t>(source),
                    row);
    }
    return held;
}

int ShownFrame(IGraphBuilder* graph)
{
    const HeldPicture held = HeldFrame(graph);
    if (held.width == 0)
        return -1;
    return playback_test::ReadFrameNumber([&](double fx, double fy) {
        return held.Luma(static_cast<int>(fx * held.width), static_cast<int>(fy * held.height));
    });
}

double DifferenceFromReference(const HeldPicture& held, const std::string& path, int frame)
{
    media_fixtures::ReferencePicture reference;
    if (held.width == 0 || !media_fixtures::DecodeReferenceFrame(path, frame, reference) ||
        reference.width != held.width || reference.height != held.height)
        return 255;
    double sum = 0;
    for (int y = 0; y < held.height; ++y)
        for (int x = 0; x < held.width; ++x) {
            const media_fixtures::Rgb want = reference.At(x, y);
            const BYTE* got = &held.bgra[(static_cast<size_t>(y) * static_cast<size_t>(held.width) + static_cast<size_t>(x)) * 4];
            // The held bytes are in the order blue, green, red.
            sum += std::abs(got[2] - want.r) + std::abs(got[1] - want.g) + std::abs(got[0] - want.b);
        }
    return sum / (3.0 * held.width * held.height);
}

void Settle(IGraphBuilder* graph)
{
    ComPtr<IMediaControl> control;
    OAFilterState state = State_Stopped;
    if (graph && SUCCEEDED(control.QueryFrom(graph, IID_IMediaControl)))
        control->GetState(5000, &state);
}

bool PlayUntil(CAMPlayControl& player, const std::function<bool()>& done)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps to 0.
        if (GetTickCount() - start > kPlayBoundMs)
            return false;
        // What `done` waits for often arrives through the messages or the graph's events, so both
        // are served between two checks.
        Pump();
        player.ProcessEvents();
        Sleep(5);
    }
    return true;
}

} // namespace preview_test
