// The ground-floor headers stay light: nearly every object of the tree
// includes them, so a standard header one of them takes for a helper few
// files use is compiled some thousand times. Each header is preprocessed
// as the build does and its lines held to the budget beside it (its
// figure when the budget was set, and a margin).

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Weight {
    const char* header;
    int budget;
};

// Lines of `g++ -std=c++20 -E`, line markers included.
const Weight kWeights[] = {
    {"Platform/Win/Base/WinTypes.h", 800},  // 718
    {"Platform/Win/Kernel/Sync.h", 1250},   // 1,103
    {"Platform/Win/User/User.h", 3500},     // 3,130
    {"Platform/Win/Win32.h", 42500},        // 38,448
    {"Platform/Mfc/Mfc.h", 48000},          // 43,694
};

// The preprocessed lines of `header`, or -1 when the compiler failed.
int PreprocessedLines(const std::string& header)
{
    const std::string command = std::string("'") + KESTRELON_CXX + "' -std=c++20 -E -I'" + KESTRELON_SOURCE_DIR +
                                "' -x c++ '" + KESTRELON_SOURCE_DIR + "/" + header + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    int lines = 0;
    char buffer[65536];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        for (size_t i = 0; i < read; ++i)
            lines += buffer[i] == '\n';
    return pclose(pipe) == 0 ? lines : -1;
}

TEST(HeaderWeights, GroundFloorHeadersStayWithinTheirBudgets)
{
    for (const Weight& weight : kWeights) {
        const int lines = PreprocessedLines(weight.header);
        ASSERT_GT(lines, 0) << weight.header << " does not preprocess";
        EXPECT_LE(lines, weight.budget) << weight.header;
        RecordProperty(weight.header, lines);
    }
}

} // namespace
