/*
 * Hands out task memory from the C heap, makes random GUIDs, turns GUIDs into text and back, and
 * converts strings and paths between UTF-8 and UTF-16. Text returned through an LPOLESTR pointer
 * is allocated with CoTaskMemAlloc, so the caller owns it and frees it with CoTaskMemFree. The two
 * parsers share one narrowing step and differ only in the error they give for bad text.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/random.h>

#include "Platform/Com/ComApi.h"
#include "Platform/Win/Base/GuidText.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Crt.h"

// Zero bytes become one, because malloc(0) may return null and callers read null as out of memory.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

// A size of zero must not reach realloc, which may then free the block. On failure the result is
// null and the old block still belongs to the caller.
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) { return std::realloc(block, bytes ? bytes : 1); }

void CoTaskMemFree(LPVOID block) { std::free(block); }

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE bytes[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // keeps what it has and asks for the rest. The caller's GUID is written only once all 16 bytes
    // are there.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno != EINTR)
            return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
    // The version (4, random) and the variant (10xx) of RFC 4122.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    // Keeps the low six bits and forces the top two to 10: 0xFF becomes 0xBF and 0x00 becomes
    // 0x80.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

// Returns the number of characters written including the terminator, or 0 with the buffer
// untouched when it is null or too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    std::string text = win::GuidToString(guid);
    if (!buffer || size < static_cast<int>(text.size()) + 1)
        return 0;
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    // 39 characters are the 38 of a braced GUID (32 digits, 4 hyphens, 2 braces) and the
    // terminator.
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

// Narrows GUID text; anything outside ASCII cannot be part of one.
static bool NarrowGuidText(LPCOLESTR text, std::string& out)
{
    if (!text)
        return false;
    for (; *text; ++text) {
        // The length is tested before the append, so 41 characters pass and a 42nd is refused.
        // That leaves room for the 38 of a braced GUID and stops early on long text.
        if (*text > 0x7F || out.size() > 40)
            return false;
        out += static_cast<char>(*text);
    }
    return true;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    std::string narrow;
    if (!NarrowGuidText(text, narrow) || !win::GuidFromString(narrow, clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (!iid)
        return E_INVALIDARG;
    std::string narrow;
    if (!NarrowGuidText(text, narrow) || !win::GuidFromString(narrow, iid))
        return E_INVALIDARG;
    return S_OK;
}

namespace com {

// Converts in two calls, the first only to measure. The explicit length means that no terminator
// is counted; empty text returns early because a length of zero is an error to
// MultiByteToWideChar.
std::u16string Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string WideToUtf8(const OLECHAR* text)
{
    if (!text || !*text)
        return {};
    // With -1 the count includes the terminator: "ab" measures 3, is converted into 3 bytes and
    // then cut to 2. A count of 1 or less is therefore empty text or a failure, and both give an
    // empty string.
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

std::u16string PathToWide(const std::string& path) { return win::PathToUtf16(path); }

std::string WideToPath(const OLECHAR* path) { return path ? win::PathFromUtf16(path) : std::string(); }

} // namespace com
