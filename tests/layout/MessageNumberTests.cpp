// One name per message: a message that crosses windows is declared once,
// in the header of its protocol, and a reader follows it from end to end by
// that name. The sources are read as text; a declaration is
// `constexpr UINT kName = 0xNNN;` (or `const UINT`) with a number in the
// program's message range (from 0x400).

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

// Numbers still declared in more than one window's own header, each by the
// windows that use it privately or for a protocol not yet named once: the
// figure may only go down (lower it here when a message joins a protocol
// header).
const std::map<unsigned, int> kStillDeclaredMoreThanOnce = {
    {0x401, 8},
    {0x402, 3},
};

struct Declaration {
    std::string file;
    std::string name;
};

// Every message number declared in the program's sources outside tests.
std::map<unsigned, std::vector<Declaration>> DeclaredMessages()
{
    static const std::regex kDeclaration(R"((?:constexpr|const) UINT (k[A-Za-z0-9_]+) = (0x[0-9A-Fa-f]{3,4})\b)");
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
                const unsigned number = static_cast<unsigned>(std::stoul((*it)[2].str(), nullptr, 16));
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

TEST(MessageNumbers, NoOtherNumberIsDeclaredMoreOftenThanListed)
{
    for (const auto& [number, declarations] : DeclaredMessages()) {
        if (declarations.size() < 2)
            continue;
        const auto listed = kStillDeclaredMoreThanOnce.find(number);
        const int allowed = listed == kStillDeclaredMoreThanOnce.end() ? 1 : listed->second;
        EXPECT_LE(static_cast<int>(declarations.size()), allowed)
            << "message 0x" << std::hex << number << " is declared under more names: give it one, in the header of "
            << "its protocol" << Listed(declarations);
        EXPECT_GE(static_cast<int>(declarations.size()), allowed)
            << "message 0x" << std::hex << number << " is declared fewer times now: lower its figure in the table";
    }
}

} // namespace
