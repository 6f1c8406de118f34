// Opening a library: the open one is saved first, and the first run sets up
// the default library without replacing one that is already there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32/Sb/Views/LibraryOpening.h"
#include "tests/support/TempDir.h"

namespace {

using Log = std::vector<std::string>;

// Checks which loads and saves OpenLibraryFile asks for, and in what order, by giving it a library
// that records the calls instead of touching library files. Loading also changes the open name, so
// later steps see the library just loaded. Each case compares the whole log, the answer and the
// first-run flag.
class RecordingLibrary : public CLibraryFiles {
public:
    CString GetLibraryFileName() override { return open.c_str(); }
    BOOL LoadLibraryFile(LPCSTR path, BOOL flag) override
    {
        log.push_back("load " + std::string(path) + " " + std::to_string(flag));
        open = path;
        // Differs from TRUE, so a case can tell the load's own result, passed on in later runs,
        // from the plain TRUE of a first run.
        return 5;
    }
    BOOL SaveLibraryFile(LPCSTR path) override
    {
        log.push_back("save " + std::string(path));
        return TRUE;
    }
    std::string open;
    Log log;
};

TEST(LibraryOpening, TheFirstRunKeepsAnExistingDefaultLibrary)
{
    testing_support::TempDir dir;
    const std::string existing = dir.Write("Default.kll", "[Library]\n");
    // Only names a path, while the line before writes a real file.
    const std::string missing = dir.File("New.kll");
    struct Case {
        const char* name;
        std::string open;
        BOOL firstRun;
        std::string defaultLibrary;
        const char* path;
        BOOL answer;
        Log log;
    } const cases[] = {
        {"later runs load the file", "", FALSE, existing, "/l/mine.kll", 5, {"load /l/mine.kll 1"}},
        {"the open library is saved first", "/l/old.kll", FALSE, existing, "/l/mine.kll", 5,
         {"save /l/old.kll", "load /l/mine.kll 1"}},
        {"first run without a default library", "", TRUE, missing, nullptr, TRUE, {"load  0", "save " + missing}},
        {"first run with one already there", "", TRUE, existing, "/l/mine.kll", TRUE,
         {"load " + existing + " 0", "load /l/mine.kll 0"}},
    };
    for (const Case& c : cases) {
        RecordingLibrary library;
        library.open = c.open;
        // A copy that the call can change: the flag must come back FALSE, whatever it was before.
        BOOL firstRun = c.firstRun;
        EXPECT_EQ(OpenLibraryFile(library, c.path, firstRun, c.defaultLibrary.c_str()), c.answer) << c.name;
        EXPECT_EQ(library.log, c.log) << c.name;
        EXPECT_FALSE(firstRun) << c.name;
    }
}

} // namespace
