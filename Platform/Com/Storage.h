#pragma once
// OLE structured storage: compound files of storages (folders) and streams.
//
// Opening a file loads it whole into an in-memory tree (version 3 and 4
// files); nothing is changed in place. When the last object of a changed
// tree goes, or on Commit of its root storage, the whole tree is written
// (version 3) to a temporary file in the file's folder, flushed and renamed
// over the old file, so the file is always either the old one or the new
// one; a failed write leaves the old file and no temporary behind. A
// transacted tree (STGM_TRANSACTED) is written only by Commit of its root.
// A tree opened with STGM_READ refuses every change and never writes.
//
// Names are UTF-16, 1 to 31 characters, without '/', '\\', ':' or '!'
// (STG_E_INVALIDNAME otherwise), and compared without regard to ASCII
// case: two names that differ only by case name one element.
//
// Sharing: a tree holds an advisory lock on its file while it lives,
// shared for readers (STGM_READ with STGM_SHARE_DENY_WRITE or
// STGM_SHARE_DENY_NONE), exclusive for everything else; an open that
// conflicts with a lock held in this process or another gives
// STG_E_SHAREVIOLATION. Inside a tree each element is open at most once at
// a time: opening, replacing or destroying an element that is open gives
// STG_E_ACCESSDENIED.
//
// A damaged file (not a compound file, a truncated header, sector chains
// that loop or leave the file, a directory that loops or names elements
// that do not exist, sizes beyond the file, unterminated names) is refused
// with STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT.

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Stream.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Base/WinTypes.h"

DEFINE_GUID(IID_IStorage, 0x0000000B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumSTATSTG, 0x0000000D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

constexpr DWORD STGM_FAILIFTHERE = 0x0;
constexpr DWORD STGM_CONVERT = 0x20000;
constexpr DWORD STGM_PRIORITY = 0x40000;
constexpr DWORD STGM_NOSCRATCH = 0x100000;
constexpr DWORD STGM_NOSNAPSHOT = 0x200000;
constexpr DWORD STGM_DIRECT_SWMR = 0x400000;
constexpr DWORD STGM_DELETEONRELEASE = 0x4000000;
constexpr DWORD STGM_SIMPLE = 0x8000000;

constexpr DWORD STGTY_LOCKBYTES = 3;
constexpr DWORD STGTY_PROPERTY = 4;
constexpr DWORD STATFLAG_NOOPEN = 2;
constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;
constexpr DWORD STGC_OVERWRITE = 1;
constexpr DWORD STGC_ONLYIFCURRENT = 2;

// A list of element names, ended by a null pointer.
using SNB = OLECHAR**;

struct IEnumSTATSTG : IUnknown {
    // Each name comes in task memory, which the caller frees with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** clone) = 0;
};
using LPENUMSTATSTG = IEnumSTATSTG*;

struct IStorage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1,
                                                   DWORD reserved2, IStream** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void* reserved1, DWORD mode,
                                                 DWORD reserved2, IStream** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1,
                                                    DWORD reserved2, IStorage** storage) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode,
                                                  SNB exclude, DWORD reserved, IStorage** storage) = 0;
    // Copies every element (but those excluded by interface, IID_IStream or
    // IID_IStorage, or by name) into `target`: same-named streams are
    // replaced, same-named storages merged.
    virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD excludedCount, const IID* excludedInterfaces, SNB excludedNames,
                                             IStorage* target) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR* name, IStorage* target, const OLECHAR* newName,
                                                    DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                   IEnumSTATSTG** elements) = 0;
    // Removes a stream, or a storage with everything inside it.
    virtual HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* name, const FILETIME* created,
                                                      const FILETIME* accessed, const FILETIME* modified) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD bits, DWORD mask) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) = 0;
};
using LPSTORAGE = IStorage*;

// S_OK for a compound file, S_FALSE for another file that exists,
// STG_E_FILENOTFOUND or STG_E_PATHNOTFOUND for a missing one.
HRESULT StgIsStorageFile(const OLECHAR* name);
// Creates an empty compound file. Without STGM_CREATE an existing file
// gives STG_E_FILEALREADYEXISTS; with it the file is replaced (atomically,
// as every write is). A name is required (no temporary files).
HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD reserved, IStorage** storage);
// Opens a compound file. `priority` and `exclude` are not supported (null).
HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage);
