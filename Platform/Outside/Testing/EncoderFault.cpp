/*
 * Hooks a check into EncodedFile that notes each picture number and answers EIO for the chosen
 * one. The atomics carry both numbers between the test's thread and the writer's.
 */
#include "Platform/Outside/Testing/EncoderFault.h"

#include <atomic>
#include <cerrno>

#include "Platform/Outside/Encoding/EncodedFile.h"

namespace media_fixtures {

namespace {

std::atomic<int64_t> g_failing{-1};
std::atomic<int64_t> g_last{-1};

int CheckPicture(int64_t n)
{
    g_last = n;
    return n == g_failing ? AVERROR(EIO) : 0;
}

} // namespace

EncoderFault::EncoderFault(int64_t failing)
{
    // Both numbers are set before the hook goes in.
    g_failing = failing;
    g_last = -1;
    av_encoding::EncodedFile::SetPictureCheckForTesting(CheckPicture);
}

EncoderFault::~EncoderFault()
{
    av_encoding::EncodedFile::SetPictureCheckForTesting(nullptr);
}

int64_t EncoderFault::LastPicture()
{
    return g_last;
}

} // namespace media_fixtures
