#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrelon-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(const std::string& name) const { return m_path + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& contents) const
{
    std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& OutputFolder()
{
    static const std::string folder = [] {
        const char* chosen = std::getenv("KESTRELON_TESTS_OUTPUT");
        if (chosen && *chosen)
            return std::string(chosen);
        // Made once and left for the process's end, when it goes with
        // everything in it.
        static TempDir own;
        return own.File("output");
    }();
    // A test may have emptied the temporary folders it made; this one is
    // made again where it went.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace testing_support
