// One name per message: a message that crosses windows is declared once,
// in the header of its protocol, and a reader follows it from end to end by
// that name; no other number of the program's range is declared twice
// either, so that a window never takes another's private message for its
// own. The sources are read as text, in every form a number can be
// declared in, each with a number of the program's message range (0x400 to
// 0x7FFF) written in hex (`0x40A`) or as `WM_USER + n`:
//   a constant:    `constexpr UINT kName = 0x40A;` (also `const`, `static`,
//                  `inline`, and DWORD for UINT; the name starts with k or
//                  WM_)
//   an enumerator: `kName = WM_USER + 10,` inside an enum's braces, and
//                  each enumerator without a value that follows one
//                  (`kNext,` is WM_USER + 11)
//   a macro:       `#define NAME 0x40A`, `#define NAME (WM_USER + 10)`
// A DWORD mask whose bits fall in the range counts as well: that is rare,
// and its number must then be unique too.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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
    "Win32/Toolkit/PanelMessages.h",
    "Win32/Utils/GraphEventMessage.h",
};

// A number of the message range as written: the hex digits, or the n of
// `WM_USER + n`; 0 when it lies outside the range.
unsigned MessageNumber(const std::ssub_match& hex, const std::ssub_match& offset)
{
    const unsigned number = hex.matched ? static_cast<unsigned>(std::stoul(hex.str(), nullptr, 16))
                                        : 0x400 + static_cast<unsigned>(std::stoul(offset.str(), nullptr, 0));
    return number >= 0x400 && number < 0x8000 ? number : 0;
}

// The number after `number` while it stays in the range, else 0.
unsigned MessageNumberAfter(unsigned number)
{
    return number + 1 < 0x8000 ? number + 1 : 0;
}

using Found = std::vector<std::pair<unsigned, std::string>>;

// The message numbers `source` declares, with their names, in every form.
Found MessagesDeclaredIn(const std::string& source)
{
    // The value: three or four hex digits, or WM_USER + n, in parentheses
    // or not.
    static const std::string kValue =
        R"(\(?\s*(?:(0x[0-9A-Fa-f]{3,4})|WM_USER\s*\+\s*(0x[0-9A-Fa-f]+|[0-9]+))\s*\)?(?![0-9A-Za-z_]))";
    static const std::regex kConstant(R"((?:constexpr|const)\s+(?:UINT|DWORD)\s+((?:k|WM_)[A-Za-z0-9_]*)\s*=\s*)" +
                                      kValue);
    static const std::regex kMacro(R"(#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+)" + kValue);
    static const std::regex kEnum(R"(\benum\b[^{};]*\{([^}]*)\})");
    static const std::regex kComment(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    static const std::regex kEnumerator(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:=\s*([\s\S]*?))?\s*$)");
    static const std::regex kWholeValue("^" + kValue + R"(\s*$)");
    Found found;
    for (const std::regex* form : {&kConstant, &kMacro})
        for (std::sregex_iterator it(source.begin(), source.end(), *form), end; it != end; ++it)
            if (const unsigned number = MessageNumber((*it)[2], (*it)[3]))
                found.emplace_back(number, (*it)[1].str());
    for (std::sregex_iterator body(source.begin(), source.end(), kEnum), end; body != end; ++body) {
        const std::string enumerators = std::regex_replace((*body)[1].str(), kComment, " ");
        // The number of the enumerator before, while it is one of the
        // range: an enumerator without a value takes the next.
        unsigned previous = 0;
        std::stringstream items(enumerators);
        for (std::string item; std::getline(items, item, ',');) {
            std::smatch enumerator;
            if (!std::regex_match(item, enumerator, kEnumerator))
                continue;
            unsigned number = 0;
            std::smatch value;
            const std::string written = enumerator[2].str();
            if (!enumerator[2].matched)
                number = previous ? MessageNumberAfter(previous) : 0;
            else if (std::regex_match(written, value, kWholeValue))
                number = MessageNumber(value[1], value[2]);
            if (number)
                found.emplace_back(number, enumerator[1].str());
            previous = number;
        }
    }
    return found;
}

struct Declaration {
    std::string file;
    std::string name;
};

// Every message number declared in the program's sources outside tests.
std::map<unsigned, std::vector<Declaration>> DeclaredMessages()
{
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
            for (const auto& [number, name] : MessagesDeclaredIn(text.str()))
                declared[number].push_back({relative, name});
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

TEST(MessageNumbers, EveryFormOfADeclarationIsRead)
{
    struct Case {
        const char* source;
        Found found;
    } const cases[] = {
        {"inline constexpr UINT kSelectionChanged = 0x407;", {{0x407, "kSelectionChanged"}}},
        {"    static constexpr UINT kEcho = WM_USER + 3;   // 0x403", {{0x403, "kEcho"}}},
        {"const UINT WM_DV_TIMECODE = 0x60F;", {{0x60F, "WM_DV_TIMECODE"}}},
        {"constexpr DWORD kPosted = WM_USER + 16;", {{0x410, "kPosted"}}},
        {"constexpr DWORD kPosted = WM_USER + 0x10;", {{0x410, "kPosted"}}},
        {"static const DWORD kDone=0x611;", {{0x611, "kDone"}}},
        {"enum { kFirst = 0x465, kSecond = WM_USER + 102, kPlain = 7 };", {{0x465, "kFirst"}, {0x466, "kSecond"}}},
        {"enum class Note : UINT {\n    Started = WM_USER + 26,\n    Ended,\n};", {{0x41A, "Started"}, {0x41B, "Ended"}}},
        {"enum {\n    kA = 0x470, // the first, of three\n    kB, /* then, */ kC,\n    kD = 5,\n    kE,\n};",
         {{0x470, "kA"}, {0x471, "kB"}, {0x472, "kC"}}},
        {"enum { kZero, kOne, kTwo };", {}},
        {"#define WM_KESTRELON_DONE 0x46A", {{0x46A, "WM_KESTRELON_DONE"}}},
        {"#define WM_KESTRELON_DONE (WM_USER + 106)", {{0x46A, "WM_KESTRELON_DONE"}}},
        // Outside the range, not a number of it, or not a declaration.
        {"constexpr UINT kControl = 0x3EE;", {}},
        {"constexpr UINT kCommand = 3229;", {}},
        {"constexpr UINT kApp = 0x8001;", {}},
        {"constexpr int kWidth = 0x400;", {}},
        {"SendMessage(view, 0x407, 1, 0);", {}},
        {"constexpr UINT kBig = 0x40AB0;", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessagesDeclaredIn(c.source), c.found) << c.source;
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
