/*
 * Walks the subkeys of one registry key under HKEY_CURRENT_USER and merges a bit mask from each
 * into two yes/no answers. The key path and value name are looked up first, with built-in text as
 * the fallback. Both answers are cleared before any registry call, so every early exit leaves them
 * valid.
 */
#include "Win32/Sb/Preview/StreamableTypes.h"

#include <string>

#include "Platform/Win/Win32.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/WebPublishStreams.h"

namespace {

constexpr UINT kValueNameString = 1594;
constexpr UINT kServersKeyString = 1595;

std::string UntranslatedString(UINT id, LPCSTR fallback)
{
    char text[260] = {};
    const HINSTANCE module = GetUntranslatedResourceModule();
    // LoadStringA returns the number of characters copied, so a missing or empty string gives 0
    // and the fallback is used.
    if (module != nullptr && LoadStringA(module, id, text, sizeof(text)) > 0)
        return text;
    return fallback;
}

} // namespace

void ReadStreamableTypes(BOOL* windowsMedia, BOOL* realMedia)
{
    *windowsMedia = FALSE;
    *realMedia = FALSE;
    const std::string keyPath = UntranslatedString(kServersKeyString, "SOFTWARE\\QOR\\Kestrelon\\WebPublish\\Servers");
    const std::string valueName = UntranslatedString(kValueNameString, "StreamableType");
    HKEY servers = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &servers) != ERROR_SUCCESS)
        return;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExA overwrites the length with that of the name found, so it must be reset to
        // the full buffer size for every call.
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(servers, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY server = nullptr;
        if (RegOpenKeyExA(servers, name, 0, KEY_READ, &server) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, value = 0, size = sizeof(value);
        if (RegQueryValueExA(server, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(value)) {
            if (value & StreamableType::kWindowsMedia)
                *windowsMedia = TRUE;
            if (value & StreamableType::kRealMedia)
                *realMedia = TRUE;
        }
        RegCloseKey(server);
    }
    RegCloseKey(servers);
}
