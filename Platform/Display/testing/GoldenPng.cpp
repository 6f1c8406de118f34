/*
 * Checks window snapshots saved as PNG files and reports the outcome as a gtest assertion result.
 * One check compares a snapshot with a stored picture pixel by pixel, or overwrites that picture
 * when the environment asks for it. The other needs no stored picture: it takes the window's size
 * and a count of distinct colours as evidence of drawing.
 */
#include "Platform/Display/testing/GoldenPng.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "Platform/Display/PngFile.h"
#include "Platform/Win/User/User.h"

namespace display_test {

namespace {

int Channel(DWORD pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Looks at the low three bytes only, so pixels that differ just in bits 24 to 31 count as equal.
// With a tolerance of 2, channels 100 and 102 match, 100 and 103 do not.
bool Differs(DWORD a, DWORD b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > kGoldenChannelTolerance)
            return true;
    return false;
}

} // namespace

::testing::AssertionResult MatchesGoldenPng(const std::string& shot, const std::string& folder,
                                            const std::string& name)
{
    const std::string golden = folder + "/" + name + ".png";
    // Only the first character counts: "1" updates, while "0" or an empty value compares.
    if (const char* update = std::getenv("KESTRELON_UPDATE_GOLDEN"); update && *update == '1') {
        std::error_code error;
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error.message();
        return ::testing::AssertionSuccess();
    }
    std::vector<DWORD> expected;
    std::vector<DWORD> actual;
    LONG expectedWidth = 0;
    LONG expectedHeight = 0;
    LONG width = 0;
    LONG height = 0;
    if (!display::ReadPng(golden, &expected, &expectedWidth, &expectedHeight))
        return ::testing::AssertionFailure() << golden << " is missing: run with KESTRELON_UPDATE_GOLDEN=1 to make it";
    if (!display::ReadPng(shot, &actual, &width, &height))
        return ::testing::AssertionFailure() << "the snapshot " << shot << " cannot be read";
    // Must come before the loop, which uses one index for both pixel arrays.
    if (width != expectedWidth || height != expectedHeight)
        return ::testing::AssertionFailure() << name << ": the snapshot is " << width << " x " << height
                                             << ", the golden picture " << expectedWidth << " x " << expectedHeight;
    size_t differing = 0;
    size_t first = 0;
    // The && keeps the counter still on matching pixels, so `first` is set at the first mismatch
    // only, while the count runs on.
    for (size_t i = 0; i < actual.size(); ++i)
        if (Differs(actual[i], expected[i]) && differing++ == 0)
            first = i;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / ("kestrelon-golden-" + name + ".png");
    std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
    // Turns the index into column and row: at width 100, index 250 gives (50, 2).
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, the first at ("
                                         << first % static_cast<size_t>(width) << ", "
                                         << first / static_cast<size_t>(width) << "); the snapshot is "
                                         << kept.string();
}

::testing::AssertionResult IsDrawnSnapshotOf(HWND window, const std::string& shot, size_t colours)
{
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
    if (!display::ReadPng(shot, &pixels, &width, &height))
        return ::testing::AssertionFailure() << shot << " does not read";
    RECT r{};
    ::GetWindowRect(window, &r);
    // The window rectangle includes the frame, so a shot of the client area alone fails on a
    // framed window.
    if (width != r.right - r.left || height != r.bottom - r.top)
        return ::testing::AssertionFailure() << shot << " is " << width << " x " << height << ", the window "
                                             << r.right - r.left << " x " << r.bottom - r.top;
    // Whole pixel values are counted, top byte included; exactly `colours` distinct values still
    // fail.
    const std::set<DWORD> seen(pixels.begin(), pixels.end());
    if (seen.size() <= colours)
        return ::testing::AssertionFailure() << shot << " has only " << seen.size() << " colours";
    return ::testing::AssertionSuccess();
}

} // namespace display_test
