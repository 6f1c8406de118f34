/*
 * Keeps the handles of three resource DLLs in one process-wide table and moves MFC's current
 * resource handle between them through scoped objects. CResourceModules fills the table, Switch
 * and the getters read it, and the CResourceSwitch whose end brings the count to zero empties it.
 * Switching by kind before the table is filled makes a null handle current, so loading comes
 * first. The font readers hold a language switch just for the string load and parse the text after
 * the former module is back.
 */
#include "Win32/Utils/ResourceSwitch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Mfc/AfxResources.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Kernel/Modules.h"

namespace {

// Process-wide; loaded and freed on the UI thread (at start-up and at exit),
// and read by any thread in between (a worker's strings come straight from
// these modules, never through a switch). The count is the UI thread's.
HINSTANCE g_modules[3] = {nullptr, nullptr, nullptr};
DWORD g_useCount = 0;

constexpr int kMaxDescription = 256;

bool IsKind(int kind) { return kind >= kResourceLanguage && kind <= kResourceBitmaps; }

void FreeModules()
{
    for (int kind : {kResourceBitmaps, kResourceLanguage, kResourceUntranslated}) {
        if (g_modules[kind])
            FreeLibrary(g_modules[kind]);
        g_modules[kind] = nullptr;
    }
}

// The description string, or 0 when it is missing or empty.
int LoadDescription(UINT nID, char (&text)[kMaxDescription])
{
    // The end of this switch also lowers the count, so another switch must be alive here or the
    // three modules would be freed after a single string.
    CResourceSwitch language(kResourceLanguage);
    return LoadStringA(AfxGetResourceHandle(), nID, text, kMaxDescription);
}

// Base 0 lets the prefix choose the radix: "0x10" gives 16, "010" gives 8, and text without digits
// gives 0.
LONG NumberUpTo(const char* text, size_t length)
{
    std::string number(text, length);
    return static_cast<LONG>(std::strtol(number.c_str(), nullptr, 0));
}

} // namespace

// The null m_hPrevious is what makes the destructor skip the restore.
CResourceSwitch::CResourceSwitch() : m_hPrevious(nullptr), m_hModule(nullptr) { ++g_useCount; }

CResourceSwitch::CResourceSwitch(int kind) : m_hPrevious(AfxGetResourceHandle()), m_hModule(nullptr)
{
    ++g_useCount;
    Switch(kind);
}

// The module stays the caller's: FreeModules releases only handles held in the table.
CResourceSwitch::CResourceSwitch(HINSTANCE hModule) : m_hPrevious(AfxGetResourceHandle()), m_hModule(hModule)
{
    ++g_useCount;
    AfxSetResourceHandle(hModule);
}

CResourceSwitch::~CResourceSwitch()
{
    // The first test keeps the unsigned count from wrapping below zero. The last switch returns
    // before the restore because m_hPrevious may be a module just freed.
    if (g_useCount > 0 && --g_useCount == 0) {
        FreeModules();
        return;
    }
    if (m_hPrevious)
        AfxSetResourceHandle(m_hPrevious);
}

void CResourceSwitch::Switch(int kind)
{
    if (!IsKind(kind))
        return;
    m_hModule = g_modules[kind];
    AfxSetResourceHandle(m_hModule);
}

void CResourceSwitch::Reapply() { AfxSetResourceHandle(m_hModule); }

HINSTANCE CResourceSwitch::GetModule(int kind) { return IsKind(kind) ? g_modules[kind] : nullptr; }

CResourceModules::CResourceModules()
{
    // Loading again replaces the handles; the old references are given back
    // so each module stays loaded once.
    struct {
        int kind;
        const char* name;
    } const order[] = {{kResourceLanguage, "reslang.dll"},
                       {kResourceBitmaps, "ResBmp.DLL"},
                       {kResourceUntranslated, "ResNoTrans.dll"}};
    for (const auto& module : order) {
        // Taking the new reference before giving back the old one keeps a DLL that is already
        // loaded from being unmapped in between.
        HINSTANCE loaded = LoadLibraryA(module.name);
        if (g_modules[module.kind])
            FreeLibrary(g_modules[module.kind]);
        g_modules[module.kind] = loaded;
    }
    m_bLoaded = g_modules[0] && g_modules[1] && g_modules[2];
}

HINSTANCE GetCurrentResourceHandle() { return AfxGetResourceHandle(); }

HINSTANCE SwapResourceHandle(HINSTANCE hModule)
{
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(hModule);
    return previous;
}

HINSTANCE GetLanguageResourceModule() { return g_modules[kResourceLanguage]; }
HINSTANCE GetUntranslatedResourceModule() { return g_modules[kResourceUntranslated]; }
HINSTANCE GetBitmapResourceModule() { return g_modules[kResourceBitmaps]; }

int LoadFontDescription(UINT nID, LOGFONTA& font)
{
    char text[kMaxDescription];
    int length = LoadDescription(nID, text);
    if (length <= 0)
        return 0;
    const char* comma = std::strchr(text, ',');
    size_t faceLength = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
    // lstrcpynA counts the terminator: "Arial" passes 6, and a face of 31 or more characters
    // passes 32, which keeps its first 31.
    lstrcpynA(font.lfFaceName, text, static_cast<int>(faceLength < LF_FACESIZE - 1 ? faceLength + 1 : LF_FACESIZE));
    if (!comma)
        return length;
    const char* height = comma + 1;
    size_t heightLength = std::strcspn(height, ",\n");
    // A height counts only when a comma or newline ends it: "Arial,12" changes just the face,
    // while "Arial,12,0" also sets lfHeight to -12.
    if (height[heightLength] == '\0' || heightLength == 0)
        return length;
    font.lfHeight = -NumberUpTo(height, heightLength);
    const char* charset = height + heightLength + 1;
    if (*charset)
        font.lfCharSet = static_cast<BYTE>(NumberUpTo(charset, std::strcspn(charset, ",\n")));
    return length;
}

int LoadFontDescriptionW(UINT nID, LOGFONTW& font)
{
    char text[kMaxDescription];
    int length = LoadDescription(nID, text);
    // Set before the length test, so a missing string still leaves these defaults in the record.
    font.lfCharSet = 0;
    font.lfHeight = -21;
    if (length <= 0)
        return 0;
    std::string face = text;
    if (const char* comma = std::strchr(text, ',')) {
        face.assign(text, std::min<size_t>(static_cast<size_t>(comma - text), LF_FACESIZE - 1));
        LONG height = static_cast<LONG>(std::strtol(comma + 1, nullptr, 0));
        font.lfHeight = height != 0 ? height : -21;
        const char* second = std::strchr(comma + 1, ',');
        // An empty height, as in "Arial,,2", puts the second comma right after the first, and the
        // character set stays 0.
        if (second && second > comma + 1)
            font.lfCharSet = static_cast<BYTE>(std::strtol(second + 1, nullptr, 0));
    }
    WCHAR wide[kMaxDescription] = {};
    // _getmbcp returns 0 for a single-byte code page, which MultiByteToWideChar takes as CP_ACP.
    int count = MultiByteToWideChar(static_cast<UINT>(_getmbcp()), 0, face.c_str(), -1, wide, kMaxDescription);
    if (count <= 0)
        wide[0] = 0;
    // Cuts a longer name to 31 characters, since the copy below takes exactly LF_FACESIZE of them
    // and needs a terminator among them.
    wide[LF_FACESIZE - 1] = 0;
    std::memcpy(font.lfFaceName, wide, sizeof font.lfFaceName);
    return length;
}
