#pragma once
// CTemplateFile: the base of the template stores (production, capture and
// effect templates), each an OLE compound file of storages and streams.
// It holds the store's own file, the installed default copy of it and the
// registry key under HKEY_CURRENT_USER where the store keeps its selection.
// Every operation of a store opens the file, works and releases every
// storage and stream before it returns; the file is opened exclusively for
// reading and writing in direct mode, so nothing needs a commit step.
//
// MakeTemplateEntryName turns a GUID into the 31 hexadecimal digits that
// name a template's entry (the longest name a compound-file element may
// have): the digits of the GUID's text form without the dashes and without
// the first digit of the last group.

#include "Platform/Com/Com.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Platform/Win/Registry/Registry.h"

class CTemplateFile {
public:
    static constexpr int kPathLength = 260;

    CTemplateFile();
    virtual ~CTemplateFile() = default;

    CTemplateFile(const CTemplateFile&) = delete;
    CTemplateFile& operator=(const CTemplateFile&) = delete;

    // Opens m_szFile. With `create` a file that is missing is created; an
    // existing file that is not a compound file is never overwritten. E_FAIL
    // whenever no storage results, else the last result.
    HRESULT OpenDocfile(IStorage** root, bool create);
    // Opens the child storage `name` of `parent`; with `create`, creates it
    // when it cannot be opened. E_FAIL whenever no storage results.
    static HRESULT OpenSubStorage(IStorage* parent, IStorage** sub, bool create, const OLECHAR* name);

    WCHAR m_szFile[kPathLength];
    WCHAR m_szDefaultFile[kPathLength];
    char m_szRegKey[kPathLength];

protected:
    // OpenDocfile on another path (the default file's, for the stores).
    static HRESULT OpenDocfileAt(const WCHAR* path, IStorage** root, bool create);
};

// Whether `path` names a file that is there but does not read as a
// compound file: not one at all, or one whose header, sectors or directory
// are damaged. A missing file, or one held by another program, is not.
bool IsDamagedTemplateFile(const WCHAR* path);

// Writes at most `maximum` characters of the entry name of `guid` into
// `name` and terminates it (the buffer holds maximum + 1 characters);
// returns the number written, 0 with an empty buffer when the GUID has no
// text form.
int MakeTemplateEntryName(REFGUID guid, WCHAR* name, int maximum);

// The stores' registry values: the value `name` of `root`\`subKey` into
// `buffer` (at most *size bytes; *size becomes the bytes read). True only
// when the value was read: a missing key or value, or one longer than the
// buffer, leaves the buffer as it was.
bool ReadRegValue(HKEY root, const char* subKey, const char* name, void* buffer, DWORD* size);
// Writes the value as REG_BINARY, creating the key; true on success.
bool WriteRegValue(HKEY root, const char* subKey, const char* name, const void* data, DWORD size);
