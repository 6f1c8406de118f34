/*
 * Supplies the default answers of monikers: SimpleMoniker declines most operations and nulls the
 * output pointers it is given, while NamedMoniker rests equality, hash and display name on the one
 * text from DisplayName(). Monikers with the same text therefore compare equal and hash alike.
 * Names go out through CopyToTaskMemory.
 */
#include "Platform/Com/Moniker.h"

#include <algorithm>

namespace com {

// The caller must pass a non-null out and frees the copy with CoTaskMemFree. An empty text still
// yields a block holding the terminator.
HRESULT CopyToTaskMemory(const std::u16string& text, LPOLESTR* out)
{
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = 0;
    return S_OK;
}

HRESULT SimpleMoniker::Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced)
{
    if (!reduced)
        return E_POINTER;
    *reduced = this;
    // The pointer handed out carries its own reference, which the caller releases.
    AddRef();
    return MK_S_REDUCED_TO_SELF;
}

HRESULT SimpleMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** composite)
{
    if (composite)
        *composite = nullptr;
    return E_NOTIMPL;
}

HRESULT SimpleMoniker::Enum(BOOL, IEnumMoniker** monikers)
{
    if (!monikers)
        return E_POINTER;
    *monikers = nullptr;
    return S_OK;
}

HRESULT SimpleMoniker::Inverse(IMoniker** inverse)
{
    if (inverse)
        *inverse = nullptr;
    return MK_E_NOINVERSE;
}

HRESULT SimpleMoniker::CommonPrefixWith(IMoniker*, IMoniker** prefix)
{
    if (prefix)
        *prefix = nullptr;
    return MK_E_NOPREFIX;
}

HRESULT SimpleMoniker::RelativePathTo(IMoniker*, IMoniker** relative)
{
    if (relative)
        *relative = nullptr;
    return E_NOTIMPL;
}

HRESULT SimpleMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** result)
{
    if (eaten)
        *eaten = 0;
    if (result)
        *result = nullptr;
    return MK_E_SYNTAX;
}

HRESULT NamedMoniker::IsEqual(IMoniker* other)
{
    if (!other)
        return E_INVALIDARG;
    LPOLESTR theirs = nullptr;
    // A moniker whose name cannot be had counts as different, not as an error.
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &theirs)) || !theirs)
        return S_FALSE;
    const bool same = std::u16string(theirs) == DisplayName();
    CoTaskMemFree(theirs);
    return same ? S_OK : S_FALSE;
}

HRESULT NamedMoniker::Hash(DWORD* hash)
{
    if (!hash)
        return E_POINTER;
    // Unsigned arithmetic wraps on long names; "ab" gives 97 * 31 + 98 = 3105.
    DWORD h = 0;
    for (char16_t c : DisplayName())
        h = h * 31 + c;
    *hash = h;
    return S_OK;
}

HRESULT NamedMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name)
{
    if (!name)
        return E_POINTER;
    return CopyToTaskMemory(DisplayName(), name);
}

HRESULT NamedMoniker::IsSystemMoniker(DWORD* kind)
{
    if (!kind)
        return E_POINTER;
    *kind = MKSYS_NONE;
    return S_FALSE;
}

} // namespace com
