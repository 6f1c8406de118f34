// One name per message: a message that crosses windows is declared once,
// in the header of its protocol, and a reader follows it from end to end by
// that name; no other number of the program's range is declared twice
// either, so that a window never takes another's private message for its
// own. The sources are read as text; a declaration is
// `constexpr UINT kName = 0xNNN;` or `= WM_USER + n;` (or `const UINT`, or a
// WM_ name) with a number in the program's message range (from 0x400).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The headers that declare the messages crossing windows.
const char* const kProtocolHeaders[] = {
    "Win32/CapLib/Core/DVPanelMessages.h",
    "Win32/Sb/Document/DocumentMessages.h",
    "Win32/Sb/Preview/PlaybackMessages.h",
    "Win32/Toolkit/DragMessages.h",
    "Win32/Toolkit/EditingMessages.h",
    "Win32/Utils/GraphEventMessage.h",
};


struct Declaration {
    std::string file;
    std::string name;
};

// Every message number declared in the program's sources outside tests.
std::map<unsigned, std::vector<Declaration>> DeclaredMessages()
{
    static const std::regex kDeclaration(
        R"((?:constexpr|const) UINT ((?:k|WM_)[A-Za-z0-9_]+) = (?:(0x[0-9A-Fa-f]{3,4})|WM_USER \+ ([0-9]+))\b)");
    std::map<unsigned, std::vector<Declaration>> declared;
    const fs::path root = KESTRELON_SOURCE_DIR;
    for (const char* folder : {"Win32", "Filters"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
                continue;
            const std::string relative = fs::relative(path, root).generic_string();
            if (relative.find("/tests/") != std::string::npos)
                continue;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator it(source.begin(), source.end(), kDeclaration), end; it != end; ++it) {
                const unsigned number = (*it)[2].matched
                                            ? static_cast<unsigned>(std::stoul((*it)[2].str(), nullptr, 16))
                                            : 0x400 + static_cast<unsigned>(std::stoul((*it)[3].str()));
                if (number >= 0x400 && number < 0x8000)
                    declared[number].push_back({relative, (*it)[1].str()});
            }
        }
    }
    return declared;
}

std::string Listed(const std::vector<Declaration>& declarations)
{
    std::string list;
    for (const Declaration& each : declarations)
        list += "\n  " + each.name + " in " + each.file;
    return list;
}

TEST(MessageNumbers, AProtocolsMessageIsDeclaredOnceInItsHeader)
{
    const auto declared = DeclaredMessages();
    const std::set<std::string> headers(std::begin(kProtocolHeaders), std::end(kProtocolHeaders));
    int protocolMessages = 0;
    for (const auto& [number, declarations] : declared) {
        const bool inProtocol = std::any_of(declarations.begin(), declarations.end(),
                                            [&](const Declaration& d) { return headers.count(d.file) > 0; });
        if (!inProtocol)
            continue;
        ++protocolMessages;
        EXPECT_EQ(declarations.size(), 1u) << "message 0x" << std::hex << number
                                           << " belongs to a protocol header and is declared again:"
                                           << Listed(declarations);
    }
    EXPECT_GE(protocolMessages, 9) << "the protocol headers were not found";
}

TEST(MessageNumbers, NoNumberIsDeclaredTwice)
{
    int numbers = 0;
    for (const auto& [number, declarations] : DeclaredMessages()) {
        ++numbers;
        EXPECT_EQ(declarations.size(), 1u) << "message 0x" << std::hex << number
                                           << " is declared under more names: give it one, in the header of its "
                                           << "protocol (or a number of its own where it is private)"
                                           << Listed(declarations);
    }
    EXPECT_GE(numbers, 40) << "the declarations were not found";
}

} // namespace
