// A child process's output is kept for the test that started it, and a
// sanitizer's report in it fails that test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"

namespace {

using testing_support::ChildProcess;

struct Case {
    const char* printed;
    bool fails;
};

// The first lines as each sanitizer prints them, and output that only
// mentions a sanitizer or a runtime.
const Case kCases[] = {
    {"==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010", true},
    {"==4711==ERROR: LeakSanitizer: detected memory leaks", true},
    {"WARNING: ThreadSanitizer: data race (pid=4711)", true},
    {"Platform/Av/Open.cpp:42:7: runtime error: signed integer overflow", true},
    {"the clip was written\nthe run ended", false},
    {"built with AddressSanitizer; ThreadSanitizer is off", false},
};

TEST(ChildProcess, ASanitizerReportInTheChildsOutputFailsTheTest)
{
    for (const Case& c : kCases) {
        ::testing::TestPartResultArray failures;
        std::string output;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            ChildProcess child("/bin/sh", {"-c", "printf '%s\\n' \"$0\" >&2; echo done", c.printed}, {});
            ASSERT_TRUE(child.Started());
            EXPECT_EQ(child.Wait(), 0);
            output = child.Output();
        }
        EXPECT_NE(output.find(c.printed), std::string::npos) << output;
        EXPECT_NE(output.find("done"), std::string::npos) << output;
        EXPECT_EQ(failures.size(), c.fails ? 1 : 0) << c.printed;
        if (c.fails && failures.size() == 1)
            EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(c.printed), std::string::npos);
    }
}

} // namespace
