#include "Win32/Sb/Shell/Installation.h"

#include <cstdlib>
#include <set>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Shell/Settings.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kHelpKey[] = "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads\\HelpURLs";
constexpr char kVersionKey[] = "SOFTWARE\\QOR\\Kestrelon\\VersionID";
// The folder token: a maker folder and a product folder, so that neither
// root ever gets a "Kestrelon" entry of its own (the program's folder, the
// installation's data root, already holds the program by that name).
constexpr char kToken[] = "QOR\\Kestrelon";
constexpr char kTokenFolder[] = "QOR/Kestrelon";

struct NamedValue {
    const char* name;
    const char* value;
};

// The folder templates of the kinds and the installed defaults, resolved
// against the user's documents folder or the installation's data folder.
constexpr NamedValue kDirectories[] = {
    {"Default Library Directory", "<ROOT>\\<QORKL>\\Library"},
    {"Default Produce Directory", "<ROOT>\\<QORKL>\\Productions"},
    {"Default Storyboards Directory", "<ROOT>\\<QORKL>\\Storyboards"},
    {"Default Capture Directory", "<ROOT>\\<QORKL>\\Capture"},
    {"Default Templates Directory", "<ROOT>\\<QORKL>\\Templates"},
    {"Default Media Directory", "<ROOT>\\<QORKL>\\Media"},
    {"Default Library", "<ROOT>\\<QORKL>\\Library\\Default.kll"},
    {"Default Storyboards", "<ROOT>\\<QORKL>\\Storyboards"},
    {"Default CapTemplate", "<ROOT>\\<QORKL>\\CapTemplates"},
    {"Default ProdTemplate", "<ROOT>\\<QORKL>\\ProdTemplates"},
    {"QORKL", kToken},
};

void SetString(HKEY key, const char* name, const std::string& value)
{
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD value)
{
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Creates `path` below `root` and hands the key to `fill`.
template <class Fill>
void WithKey(HKEY root, const char* path, Fill fill)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    fill(key);
    ::RegCloseKey(key);
}

// Where the program loads its modules from: KESTRELON_MODULE_DIR, else the
// program's folder.
std::string PlugInFolder()
{
    if (const char* folder = std::getenv("KESTRELON_MODULE_DIR"); folder && *folder)
        return folder;
    char program[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string path(program);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The module files the registry names as class servers.
std::set<std::string> KnownServers()
{
    std::set<std::string> servers;
    HKEY classes = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS)
        return servers;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof name;
        if (::RegEnumKeyExA(classes, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        char server[MAX_PATH + 1] = {};
        LONG size = sizeof server - 1;
        if (::RegQueryValueA(classes, (std::string(name) + "\\InprocServer32").c_str(), server, &size) ==
            ERROR_SUCCESS)
            servers.insert(server);
    }
    ::RegCloseKey(classes);
    return servers;
}

} // namespace

BOOL IsInstalled()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDirectoriesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    ::RegCloseKey(key);
    return TRUE;
}

int RegisterPlugIns(const char* folder)
{
    std::string base(folder ? folder : "");
    if (base.empty())
        return 0;
    if (base.back() != '/')
        base += '/';
    const std::set<std::string> known = KnownServers();
    int registered = 0;
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA((base + "*.so").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        // The platform's own libraries are no plug-ins.
        if (name.rfind("lib", 0) == 0 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::string path = base + name;
        if (known.count(path))
            continue;
        HMODULE module = ::LoadLibraryA(path.c_str());
        if (!module)
            continue;
        using EntryPoint = HRESULT (*)();
        if (auto entry = reinterpret_cast<EntryPoint>(::GetProcAddress(module, "DllRegisterServer")))
            registered += SUCCEEDED(entry()) ? 1 : 0;
        ::FreeLibrary(module);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return registered;
}

void RunInstallation()
{
    const std::string documents(GetSpecialFolder(CSIDL_PERSONAL));
    const std::string data(GetSpecialFolder(CSIDL_COMMON_APPDATA));
    WithKey(HKEY_LOCAL_MACHINE, kDirectoriesKey, [](HKEY key) {
        for (const NamedValue& each : kDirectories)
            SetString(key, each.name, each.value);
    });
    CString applicationKey;
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        applicationKey.LoadString(1301);
    }
    if (!applicationKey.IsEmpty()) {
        WithKey(HKEY_LOCAL_MACHINE, applicationKey, [&](HKEY key) {
            SetString(key, "Productions Directory", documents + kTokenFolder + "/Productions/");
            SetString(key, "Media Directory", documents + kTokenFolder + "/Media/");
        });
    }
    WithKey(HKEY_LOCAL_MACHINE, kHelpKey, [&](HKEY key) {
        SetNumber(key, "enableDownloads", 0);
        SetString(key, "WinHelpURL", "file://" + data + "Help/index.html");
        SetString(key, "techhelpURL", "file://" + data + "Help/support.html");
    });
    WithKey(HKEY_LOCAL_MACHINE, kVersionKey,
            [](HKEY key) { SetString(key, "PartNumber", "KL-1000"); });
    HKEY settings = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &settings) == ERROR_SUCCESS)
        ::RegCloseKey(settings);
    else
        WithKey(HKEY_CURRENT_USER, kSettingsKey, [](HKEY key) { SetNumber(key, "FirstRun", 1); });
    RegisterPlugIns(PlugInFolder().c_str());
}
