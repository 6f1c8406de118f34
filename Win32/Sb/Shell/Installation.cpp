#include "Win32/Sb/Shell/Installation.h"

#include <initializer_list>
#include <set>
#include <string>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/Kernel/ModuleImage.h"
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
    {"Default CapTemplate", "<ROOT>\\<QORKL>\\CapTemplates\\CapTemplate.tpl"},
    {"Default ProdTemplate", "<ROOT>\\<QORKL>\\ProdTemplates\\ProdTemplate.tpl"},
    {"QORKL", kToken},
};

// The produce wizard's frame rates and sizes per output type, below the
// wizard key (string 1650) or, for the advanced choices, the key of string
// 1651: values "FrameRate1", ... and "FrameSize1", ... as text.
struct WizardChoices {
    const char* subKey;
    std::initializer_list<const char*> rates;
    std::initializer_list<const char*> sizes;
};

// The AVI rows hold every choice: the advanced key offers them all.
const WizardChoices kWizardChoices[] = {
    {"\\AVI",
     {"30", "29.97", "25", "24", "15", "14.98", "12.5", "12"},
     {"160 x 120", "176 x 144", "320 x 240", "352 x 240", "352 x 288", "640 x 480", "720 x 480", "720 x 576"}},
    {"\\MPEG", {"30", "29.97", "25", "24"}, {"352 x 240", "352 x 288", "720 x 480", "720 x 576"}},
    {"\\DV", {"29.97", "25"}, {"720 x 480", "720 x 576"}},
    {"\\Quick Time",
     {"30", "29.97", "25", "24", "15", "14.98", "12.5", "12"},
     {"160 x 120", "176 x 144", "320 x 240", "352 x 240", "352 x 288", "640 x 480"}},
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

// Where the program's plug-in libraries lie: KESTRELON_MODULE_DIR, else
// beside the program or in lib/kestrelon of its installation.
std::string PlugInFolder() { return win::LibraryFolder(); }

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

void WriteChoices(HKEY key, std::initializer_list<const char*> rates, std::initializer_list<const char*> sizes)
{
    int number = 0;
    for (const char* rate : rates)
        SetString(key, ("FrameRate" + std::to_string(++number)).c_str(), rate);
    number = 0;
    for (const char* size : sizes)
        SetString(key, ("FrameSize" + std::to_string(++number)).c_str(), size);
}

void WriteWizardChoices()
{
    CString wizardKey = "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard";
    CString advancedKey = "Software\\QOR\\Kestrelon\\Produce Wizard\\Advanced";
    {
        CResourceSwitch untranslated(kResourceUntranslated);
        CString text;
        if (text.LoadString(1650) && !text.IsEmpty())
            wizardKey = text;
        if (text.LoadString(1651) && !text.IsEmpty())
            advancedKey = text;
    }
    for (const WizardChoices& choices : kWizardChoices)
        WithKey(HKEY_LOCAL_MACHINE, wizardKey + choices.subKey,
                [&](HKEY key) { WriteChoices(key, choices.rates, choices.sizes); });
    WithKey(HKEY_LOCAL_MACHINE, advancedKey,
            [](HKEY key) { WriteChoices(key, kWizardChoices[0].rates, kWizardChoices[0].sizes); });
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
    // Every module's classes are saved to the registry at once, at the end.
    win::RegistryBatch batch(HKEY_CLASSES_ROOT);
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
    WriteWizardChoices();
    HKEY settings = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &settings) == ERROR_SUCCESS)
        ::RegCloseKey(settings);
    else
        WithKey(HKEY_CURRENT_USER, kSettingsKey, [](HKEY key) { SetNumber(key, "FirstRun", 1); });
    RegisterPlugIns(PlugInFolder().c_str());
}
