#include "Platform/Win/Kernel/VersionInfo.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Kernel/Resources.h"
#include "Platform/Win/Kernel/System.h"

namespace {

// The Windows name of the program's own file, which the program looks up in
// its folder to read its own record.
constexpr const char* kProgramFileName = "kestrelon.exe";

WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

std::string Folded(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The running program: its own path, or "Kestrelon.exe" in its folder or in
// the module folder (where its resources lie).
bool NamesTheProgram(const std::string& path)
{
    const std::string program = win::ProgramPath();
    if (!program.empty() && win::CanonicalPath(path) == win::CanonicalPath(program))
        return true;
    const std::string name = path.substr(FolderOf(path).size());
    if (Folded(name) != kProgramFileName)
        return false;
    const std::string folder = win::CanonicalPath(FolderOf(path).empty() ? "." : FolderOf(path));
    return folder == win::CanonicalPath(win::ModuleFolder()) || folder == win::CanonicalPath(FolderOf(program));
}

// The version resource of the module at `path`: the program's own, or the
// compiled resource module beside the file ("x.so" and "x.dll" read
// "x.kres"; a ".kres" path is read itself).
bool ReadVersionResource(const std::string& path, std::vector<BYTE>& data)
{
    if (NamesTheProgram(path)) {
        win::ResourceBytes bytes = win::FindResourceBytes(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), RT_VERSION);
        if (!bytes)
            return false;
        data.assign(bytes.data, bytes.data + bytes.size);
        return true;
    }
    std::string file = path;
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > FolderOf(file).size())
        file.erase(dot);
    file += ".kres";
    return win::ReadResourceFromFile(file, MAKEINTRESOURCEA(1), RT_VERSION, data);
}

// One node of a record, in the walk's order (parents before children).
struct Node {
    int parent = -1;
    std::string key; // ASCII-folded
    WORD type = 0;
    size_t value = 0;       // offset of the value in the record
    size_t valueBytes = 0;  // its size in bytes
    int textIndex = -1;     // which text node it is, for the narrow copies
};

// Reads the node at `at` and its children, bounded by `end`; false for any
// length that leaves its parent or the record.
bool WalkNode(const BYTE* record, size_t at, size_t end, int parent, std::vector<Node>& nodes, int& texts)
{
    if (at + 6 > end)
        return false;
    const size_t length = ReadU16(record + at), valueLength = ReadU16(record + at + 2);
    const WORD type = ReadU16(record + at + 4);
    if (length < 6 || at + length > end)
        return false;
    const size_t nodeEnd = at + length;
    std::u16string key;
    size_t p = at + 6;
    for (; p + 2 <= nodeEnd && ReadU16(record + p) != 0; p += 2)
        key.push_back(static_cast<char16_t>(ReadU16(record + p)));
    if (p + 2 > nodeEnd)
        return false;
    Node node;
    node.parent = parent;
    node.key = Folded(win::Utf16ToUtf8(key));
    node.type = type;
    node.value = Align4(p + 2);
    node.valueBytes = type == 1 ? valueLength * 2 : valueLength;
    if (node.value + node.valueBytes > nodeEnd)
        return false;
    if (type == 1)
        node.textIndex = texts++;
    const int self = static_cast<int>(nodes.size());
    nodes.push_back(node);
    for (size_t child = Align4(node.value + node.valueBytes); child < nodeEnd;) {
        if (!WalkNode(record, child, nodeEnd, self, nodes, texts))
            return false;
        child = Align4(child + ReadU16(record + child));
    }
    return true;
}

// The nodes of a whole record, or false when it is damaged.
bool Walk(const BYTE* record, size_t size, std::vector<Node>& nodes)
{
    int texts = 0;
    nodes.clear();
    if (size < 6 || ReadU16(record) > size)
        return false;
    return WalkNode(record, 0, ReadU16(record), -1, nodes, texts);
}

// A text node's value as UTF-8 (up to its terminator).
std::string TextOf(const BYTE* record, const Node& node)
{
    std::u16string text;
    for (size_t i = 0; i + 2 <= node.valueBytes; i += 2) {
        const char16_t c = static_cast<char16_t>(ReadU16(record + node.value + i));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return win::Utf16ToUtf8(text);
}

// The block GetFileVersionInfoA fills: the record as the module holds it,
// then (from its length rounded up to four) a UTF-8 copy of every text
// node's value with its terminator, in walk order, which VerQueryValueA
// hands out.
bool BuildBlock(const std::string& path, std::vector<BYTE>& block)
{
    std::vector<BYTE> record;
    if (!ReadVersionResource(path, record))
        return false;
    std::vector<Node> nodes;
    if (!Walk(record.data(), record.size(), nodes))
        return false;
    block.assign(record.begin(), record.begin() + ReadU16(record.data()));
    block.resize(Align4(block.size()), 0);
    for (const Node& node : nodes) {
        if (node.textIndex < 0)
            continue;
        const std::string text = TextOf(record.data(), node);
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    return true;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<BYTE> block;
    if (!BuildBlock(path, block)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data)
{
    if (!path || !*path || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> block;
    if (!BuildBlock(path, block)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    if (size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID data, LPCSTR subBlock, LPVOID* value, LPUINT length)
{
    if (value)
        *value = nullptr;
    if (length)
        *length = 0;
    if (!data || !subBlock || !value)
        return FALSE;
    const BYTE* block = static_cast<const BYTE*>(data);
    std::vector<Node> nodes;
    if (!Walk(block, ReadU16(block), nodes))
        return FALSE;
    int at = 0;
    std::string path = subBlock;
    for (size_t start = 0; start <= path.size();) {
        size_t stop = path.find('\\', start);
        if (stop == std::string::npos)
            stop = path.size();
        const std::string part = Folded(path.substr(start, stop - start));
        start = stop + 1;
        if (part.empty())
            continue;
        int found = -1;
        for (size_t i = 0; i < nodes.size() && found < 0; ++i)
            if (nodes[i].parent == at && nodes[i].key == part)
                found = static_cast<int>(i);
        if (found < 0)
            return FALSE;
        at = found;
    }
    const Node& node = nodes[static_cast<size_t>(at)];
    if (node.textIndex < 0) {
        if (node.valueBytes == 0)
            return FALSE;
        *value = const_cast<BYTE*>(block + node.value);
        if (length)
            *length = static_cast<UINT>(node.valueBytes);
        return TRUE;
    }
    const char* text = reinterpret_cast<const char*>(block + Align4(ReadU16(block)));
    for (int i = 0; i < node.textIndex; ++i)
        text += std::strlen(text) + 1;
    *value = const_cast<char*>(text);
    if (length)
        *length = *text ? static_cast<UINT>(std::strlen(text) + 1) : 0;
    return TRUE;
}
