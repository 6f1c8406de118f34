/*
 * Answers the Windows resource calls from compiled resource files held in memory. A lookup goes
 * through FindEntry, which turns the module handle into an image with ImageOf, the type and name
 * into ResKey values, and then searches the image's directory. Resource data found through a
 * module handle points straight into that image, so it lasts only as long as the image does.
 * String lookups and the typed finders use the same path, and each step that fails sets the
 * thread's last error.
 */
#include "Platform/Win/Kernel/Resources.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/ModuleImage.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Kernel/ResourceFormat.h"
#include "Platform/Win/Kernel/System.h"

namespace win {

namespace {

namespace rf = resfile;

// Builds the value byte by byte, so the address need not be aligned: the bytes 01 02 00 00 give
// 0x201. The casts come before the shifts so that a top byte of 0x80 or more is not shifted into
// the sign bit of an int.
DWORD ReadU32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

WORD ReadU16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched. File names and caller names both go through here and so compare alike.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A resource type or name: an ordinal or an upper-case text.
struct ResKey {
    bool named = false;
    DWORD ordinal = 0;
    std::string name;

    // An ordinal never equals a name, even one spelled with the same digits.
    bool operator==(const ResKey& other) const
    {
        return named == other.named && (named ? name == other.name : ordinal == other.ordinal);
    }
};

// The key a caller's name or type argument stands for; false for a null or
// empty argument.
bool KeyOf(LPCSTR value, ResKey& key)
{
    // An ordinal is a small number in place of a pointer, so this test must come before `value` is
    // read. Null lands here too, as ordinal 0, and is refused.
    if (IS_INTRESOURCE(value)) {
        // `named` is not reset on the ordinal paths, so callers pass a freshly made key.
        key.ordinal = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(value));
        return key.ordinal != 0;
    }
    // "#123" is the ordinal 123 written as text. "#0", "#70000" and "#12x" fail the range or end
    // test below and are kept as ordinary names.
    if (value[0] == '#' && value[1] >= '0' && value[1] <= '9') {
        char* end = nullptr;
        unsigned long number = std::strtoul(value + 1, &end, 10);
        if (*end == '\0' && number >= 1 && number <= rf::kMaxOrdinal) {
            key.ordinal = static_cast<DWORD>(number);
            return true;
        }
    }
    if (!*value)
        return false;
    key.named = true;
    key.name = Upper(value);
    return true;
}

// One directory entry. Its address is the HRSRC given to callers, so entries must not move once
// parsing is done.
struct ResEntry {
    ResKey type;
    ResKey name;
    DWORD offset = 0;
    DWORD size = 0;
};

// A compiled module file, read whole and checked before use.
class ResourceModuleImage : public ModuleImage {
public:
    static std::unique_ptr<ResourceModuleImage> Open(const std::string& path)
    {
        // The constructor is private, so std::make_unique cannot reach it. An image that fails to
        // read or parse is destroyed here and never seen by a caller.
        auto image = std::unique_ptr<ResourceModuleImage>(new ResourceModuleImage(path));
        if (!image->Read() || !image->Parse())
            return nullptr;
        return image;
    }

    FARPROC GetProc(const char*) override { return nullptr; }
    std::string Path() const override { return m_path; }

    // Null with `error` set when the module lacks the type or the name.
    const ResEntry* Find(const ResKey& type, const ResKey& name, DWORD& error) const
    {
        bool typeSeen = false;
        // The first match in file order wins. An entry's language is not kept, so it plays no part
        // in the search.
        for (const ResEntry& entry : m_entries) {
            if (!(entry.type == type))
                continue;
            typeSeen = true;
            if (entry.name == name)
                return &entry;
        }
        error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }

    // Turns a caller's handle back into an entry by checking that its address lies in this image's
    // directory. The handle is not read through, so one that belongs to another module gives null.
    const ResEntry* Owned(HRSRC resource) const
    {
        auto* entry = reinterpret_cast<const ResEntry*>(resource);
        // The built-in < is unspecified for pointers into different arrays; std::less orders them
        // all.
        std::less<const ResEntry*> before;
        if (m_entries.empty() || before(entry, m_entries.data()) || !before(entry, m_entries.data() + m_entries.size()))
            return nullptr;
        return entry;
    }

    const BYTE* Data(const ResEntry& entry) const { return m_file.data() + entry.offset; }
    // The entry whose data holds `address`, or null.
    const ResEntry* EntryHolding(const BYTE* address) const
    {
        for (const ResEntry& entry : m_entries) {
            const BYTE* start = Data(entry);
            // The end is exclusive, so an entry of size 0 holds no address.
            if (address >= start && address < start + entry.size)
                return &entry;
        }
        return nullptr;
    }

private:
    explicit ResourceModuleImage(std::string path) : m_path(std::move(path)) {}

    bool Read()
    {
        std::FILE* file = std::fopen(m_path.c_str(), "rb");
        if (!file)
            return false;
        BYTE chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            if (m_file.size() + got > rf::kMaxFileSize)
                break;
            m_file.insert(m_file.end(), chunk, chunk + got);
        }
        // fread returns 0 both at the end of the file and on an error; the stream's flags tell the
        // two apart.
        bool complete = std::feof(file) && !std::ferror(file);
        std::fclose(file);
        return complete;
    }

    // Decodes one directory field: 5 is the ordinal 5, while 0x80000010 is the name that starts 16
    // bytes into the pool. Ordinal 0, and values above 0xFFFF without the name bit, are refused.
    bool ParseKey(DWORD field, DWORD poolOffset, DWORD poolSize, ResKey& key) const
    {
        if (!(field & rf::kNamed)) {
            key.ordinal = field;
            return field >= 1 && field <= rf::kMaxOrdinal;
        }
        DWORD at = field & ~rf::kNamed;
        if (at >= poolSize)
            return false;
        const char* text = reinterpret_cast<const char*>(m_file.data() + poolOffset + at);
        // The terminator has to lie inside the pool, or reading `text` as a C string below would
        // run past it.
        const void* end = std::memchr(text, 0, poolSize - at);
        if (!end || end == text)
            return false;
        key.named = true;
        key.name = Upper(text);
        return true;
    }

    bool Parse()
    {
        const size_t size = m_file.size();
        if (size < rf::kHeaderSize || std::memcmp(m_file.data(), rf::kMagic, 4) != 0)
            return false;
        const BYTE* p = m_file.data();
        DWORD version = ReadU32(p + 4), count = ReadU32(p + 8), poolOffset = ReadU32(p + 12),
              poolSize = ReadU32(p + 16);
        if (version != rf::kVersion)
            return false;
        // The product is taken in 64 bits: 178956971 entries of 24 bytes make 4294967304, which
        // would wrap to 8 in 32 bits and pass the test.
        if (static_cast<ULONGLONG>(count) * rf::kEntrySize + rf::kHeaderSize > size)
            return false;
        // Compares with the space left instead of adding offset and size, since the sum of two
        // DWORDs can wrap. The first test keeps the subtraction from going below zero; the
        // entries' data is checked the same way.
        if (poolOffset > size || poolSize > size - poolOffset)
            return false;
        // The directory is known to fit in the file by now, so a damaged count cannot ask for an
        // outsized block.
        m_entries.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* e = p + rf::kHeaderSize + static_cast<size_t>(i) * rf::kEntrySize;
            ResEntry entry;
            if (!ParseKey(ReadU32(e), poolOffset, poolSize, entry.type) ||
                !ParseKey(ReadU32(e + 4), poolOffset, poolSize, entry.name))
                return false;
            entry.offset = ReadU32(e + 12);
            entry.size = ReadU32(e + 16);
            if (entry.offset > size || entry.size > size - entry.offset)
                return false;
            // Callers read the data as the structures of its type; the file
            // is held in a block aligned at least as well.
            if (entry.offset % rf::kDataAlignment != 0)
                return false;
            m_entries.push_back(std::move(entry));
        }
        return true;
    }

    // Open fills these members and nothing changes them later, which keeps the entry and data
    // pointers handed out valid.
    std::string m_path;
    std::vector<BYTE> m_file;
    std::vector<ResEntry> m_entries;
};

// The lock guards `names`. A name stays listed whether or not its module is loaded.
struct RegisteredModules {
    std::mutex lock;
    std::vector<std::string> names; // Windows names, in registration order
};

RegisteredModules& Registered()
{
    static RegisteredModules* registered = new RegisteredModules; // never destroyed: exit handlers may still load modules
    return *registered;
}

// The resources a shared library carries: the compiled module file beside
// it with the library's name and the extension ".kres" ("Switcher.so" has
// "Switcher.kres"); null when there is none or it is damaged.
std::unique_ptr<ModuleImage> OpenCompanion(const ModuleImage& library)
{
    std::string path = library.Path();
    const size_t slash = path.rfind('/');
    // A dot in a folder name is not an extension: "/opt/app.d/tool" gives null, not
    // "/opt/app.kres".
    const size_t dot = path.rfind('.');
    if (path.empty() || dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    path.replace(dot, std::string::npos, rf::kExtension);
    return ResourceModuleImage::Open(path);
}

// The program's own resources: kProgramResourceFile in the module folder.
// Each file opened stays open for the life of the process (the program is
// never freed, so data handed out stays valid); the folder is looked at on
// every call, so a process that moves it finds the file there.
ResourceModuleImage* ProgramResources()
{
    struct Opened {
        std::mutex lock;
        std::map<std::string, std::unique_ptr<ResourceModuleImage>> byPath;
    };
    static Opened* opened = new Opened; // never destroyed, as the program's module is never freed
    const std::string path = ModuleFolder() + kProgramResourceFile;
    // Held while the file is opened, so two threads asking for the same path share one image.
    std::lock_guard<std::mutex> guard(opened->lock);
    auto it = opened->byPath.find(path);
    if (it != opened->byPath.end())
        return it->second.get();
    // A failure is not stored, so a file that appears later is found by a later call.
    std::unique_ptr<ResourceModuleImage> image = ResourceModuleImage::Open(path);
    if (!image)
        return nullptr;
    return opened->byPath.emplace(path, std::move(image)).first->second.get();
}

// The image behind a handle (or the resources its library carries), or
// null with the last error set.
ResourceModuleImage* ImageOf(HMODULE module)
{
    if (!module || module == GetModuleHandleA(nullptr)) {
        ResourceModuleImage* program = ProgramResources();
        if (!program)
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return program;
    }
    ModuleImage* image = ModuleImageOf(module);
    if (!image) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A compiled module is its own image. For other kinds the companion file supplies the
    // resources, so callers can use a shared library's handle in the same way.
    auto* resources = dynamic_cast<ResourceModuleImage*>(image);
    if (!resources)
        resources = dynamic_cast<ResourceModuleImage*>(image->Companion(OpenCompanion));
    if (!resources)
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return resources;
}

// Checks the module, then the type, then the name, so the last error tells of the first that
// failed. `owner` may be null; it is written only on success, and gives callers the image needed
// to reach the entry's data.
const ResEntry* FindEntry(HMODULE module, LPCSTR name, LPCSTR type, ResourceModuleImage** owner)
{
    ResourceModuleImage* image = ImageOf(module);
    if (!image)
        return nullptr;
    ResKey typeKey, nameKey;
    if (!type || !KeyOf(type, typeKey)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!name || !KeyOf(name, nameKey)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    DWORD error = 0;
    const ResEntry* entry = image->Find(typeKey, nameKey, error);
    if (!entry) {
        SetLastError(error);
        return nullptr;
    }
    if (owner)
        *owner = image;
    return entry;
}

// The UTF-16 string `id` of a module's string table, or false.
bool FindString(HMODULE module, UINT id, std::u16string& text)
{
    ResourceModuleImage* image = nullptr;
    // Strings are stored in blocks of 16 whose ordinals start at 1: id 37 is in block (37 >> 4) +
    // 1 = 3, at slot 37 & 15 = 5.
    const ResEntry* block = FindEntry(module, MAKEINTRESOURCEA((id >> 4) + 1), RT_STRING, &image);
    if (!block)
        return false;
    const BYTE* p = image->Data(*block);
    DWORD left = block->size;
    // A slot is a WORD length followed by that many UTF-16 units, without a terminator, so the
    // earlier slots must be stepped over; a length of 3 moves on by 8 bytes. Each step takes at
    // least 2 bytes from `left`, so the walk ends even in a damaged block.
    for (UINT slot = 0;; ++slot) {
        if (left < 2)
            break;
        WORD length = ReadU16(p);
        // `left` is at least 2 here, so the subtraction cannot wrap.
        if (static_cast<DWORD>(length) * 2 > left - 2)
            break;
        if (slot == (id & 15)) {
            text.resize(length);
            for (WORD i = 0; i < length; ++i)
                text[i] = static_cast<char16_t>(ReadU16(p + 2 + 2 * i));
            return true;
        }
        p += 2 + 2 * static_cast<size_t>(length);
        left -= 2 + 2 * static_cast<DWORD>(length);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

// Pairs the name the program asks for with the file's stem; "reslang" becomes "reslang.kres" on
// registration.
struct ProgramModule {
    const char* windowsName;
    const char* fileStem;
};

constexpr ProgramModule kProgramModules[] = {
    {"reslang.dll", "reslang"},
    {"ResNoTrans.dll", "ResNoTrans"},
    {"ResBmp.DLL", "ResBmp"},
};

} // namespace

void RegisterProgramResourceModules()
{
    for (const ProgramModule& module : kProgramModules)
        RegisterResourceModule(module.windowsName, std::string(module.fileStem) + rf::kExtension);
}

void RegisterResourceModule(const std::string& windowsName, const std::string& fileName)
{
    {
        RegisteredModules& registered = Registered();
        std::lock_guard<std::mutex> guard(registered.lock);
        bool known = false;
        // Registering the same spelling again lists the name once, but the factory is still passed
        // on below.
        for (const std::string& name : registered.names)
            known = known || name == windowsName;
        if (!known)
            registered.names.push_back(windowsName);
    }
    // The file name is captured by value because the factory outlives this call. The module folder
    // is asked for when the factory runs, not at registration.
    RegisterModuleFactory(windowsName, [fileName]() -> std::unique_ptr<ModuleImage> {
        return ResourceModuleImage::Open(ModuleFolder() + fileName);
    });
}

HMODULE LoadResourceModuleFile(const std::string& path)
{
    // Known to the module table by its path, which LoadLibraryA then opens
    // as this compiled module rather than as a shared library.
    RegisterModuleFactory(path, [path]() -> std::unique_ptr<ModuleImage> { return ResourceModuleImage::Open(path); });
    // The path is not added to the registered names here, so LoadedResourceModules does not list
    // the module on its account.
    return LoadLibraryA(path.c_str());
}

// Null asks about the program's own resources, and a shared library counts when its companion
// opens. The last error is put back because a "no" is an answer, not a failure.
bool IsResourceModule(HMODULE module)
{
    DWORD saved = GetLastError();
    bool result = ImageOf(module) != nullptr;
    SetLastError(saved);
    return result;
}

std::vector<HMODULE> LoadedResourceModules()
{
    std::vector<std::string> names;
    {
        // The names are copied so that the lock is not held during the module calls below.
        RegisteredModules& registered = Registered();
        std::lock_guard<std::mutex> guard(registered.lock);
        names = registered.names;
    }
    DWORD saved = GetLastError();
    std::vector<HMODULE> modules;
    for (const std::string& name : names) {
        HMODULE module = GetModuleHandleA(name.c_str());
        if (module && IsResourceModule(module))
            modules.push_back(module);
    }
    SetLastError(saved);
    return modules;
}

ResourceBytes FindResourceBytes(HMODULE module, LPCSTR name, LPCSTR type)
{
    ResourceModuleImage* image = nullptr;
    const ResEntry* entry = FindEntry(module, name, type, &image);
    if (!entry)
        return {};
    return ResourceBytes{image->Data(*entry), entry->size};
}

ResourceBytes FindDialogTemplate(HMODULE module, LPCSTR name) { return FindResourceBytes(module, name, RT_DIALOG); }
ResourceBytes FindMenuTemplate(HMODULE module, LPCSTR name) { return FindResourceBytes(module, name, RT_MENU); }
ResourceBytes FindAcceleratorTable(HMODULE module, LPCSTR name)
{
    return FindResourceBytes(module, name, RT_ACCELERATOR);
}
ResourceBytes FindBitmapBits(HMODULE module, LPCSTR name) { return FindResourceBytes(module, name, RT_BITMAP); }

ResourceBytes ResourceHolding(HMODULE module, const void* address)
{
    DWORD saved = GetLastError();
    // The caller's module is searched first, then the registered ones that are loaded.
    std::vector<HMODULE> modules{module};
    for (HMODULE loaded : LoadedResourceModules())
        modules.push_back(loaded);
    const auto* p = static_cast<const BYTE*>(address);
    for (HMODULE candidate : modules) {
        // A null module is skipped here, although ImageOf would take it for the program.
        ResourceModuleImage* image = candidate ? ImageOf(candidate) : nullptr;
        const ResEntry* entry = image ? image->EntryHolding(p) : nullptr;
        if (entry) {
            SetLastError(saved);
            // The size runs from `address` to the end of the entry: 10 bytes into an entry of 40
            // gives 30.
            return ResourceBytes{p, static_cast<DWORD>(image->Data(*entry) + entry->size - p)};
        }
    }
    SetLastError(saved);
    return {};
}

// Works on a file that need not be a loaded module. The image is gone on return, so the bytes are
// copied out; `data` is left alone on failure.
bool ReadResourceFromFile(const std::string& path, LPCSTR name, LPCSTR type, std::vector<BYTE>& data)
{
    ResKey typeKey, nameKey;
    if (!type || !KeyOf(type, typeKey) || !name || !KeyOf(name, nameKey))
        return false;
    std::unique_ptr<ResourceModuleImage> image = ResourceModuleImage::Open(path);
    DWORD error = 0;
    const ResEntry* entry = image ? image->Find(typeKey, nameKey, error) : nullptr;
    if (!entry)
        return false;
    data.assign(image->Data(*entry), image->Data(*entry) + entry->size);
    return true;
}

// An empty slot counts as a missing string, and `text` is cleared in both cases.
bool LoadStringText(HMODULE module, UINT id, std::string& text)
{
    std::u16string wide;
    if (!FindString(module, id, wide) || wide.empty()) {
        text.clear();
        return false;
    }
    text = Utf16ToUtf8(wide);
    return true;
}

} // namespace win

using namespace win;

// The handle is the address of the entry, so it is good only with the module it was found in.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    return reinterpret_cast<HRSRC>(const_cast<ResEntry*>(FindEntry(module, name, type, nullptr)));
}

// Takes the type before the name, the reverse of FindResourceA; the language is ignored.
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD) { return FindResourceA(module, name, type); }

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    ResourceModuleImage* image = ImageOf(module);
    const ResEntry* entry = image ? image->Owned(resource) : nullptr;
    if (!entry) {
        // Without an image, ImageOf has already set the last error, which must not be overwritten.
        if (image)
            SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    ResourceModuleImage* image = ImageOf(module);
    const ResEntry* entry = image ? image->Owned(resource) : nullptr;
    if (!entry) {
        if (image)
            SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Points into the module's own copy of the file; the caller does not own it.
    return const_cast<BYTE*>(image->Data(*entry));
}

// LoadResource already gives the data's address, so there is nothing to lock.
LPVOID LockResource(HGLOBAL data) { return data; }

// Nothing was allocated by LoadResource, and FALSE is this call's answer for success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    std::string text;
    if (!LoadStringText(module, id, text))
        return 0;
    size_t count = text.size();
    // One byte is kept for the terminator, so a buffer of 8 takes at most 7 bytes of text, and a
    // text of exactly 8 must be cut too.
    if (count >= static_cast<size_t>(size))
        count = Utf8CutLength(text, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}
