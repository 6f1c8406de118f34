/*
 * Implements the Win32 registry calls on top of two hives held as key trees in memory. Each handle
 * is resolved by Lookup into a hive number and a path of names from that hive's root. Reads then
 * go through FindForRead, which refreshes the hive and walks the path; changes go through Mutate,
 * whose callback finds the key again with FindForWrite in the tree it is given. One Registry
 * object holds the folder, hives, handles and damage reports, and its lock must be held from the
 * lookup until the last use of a key pointer, because a refresh or change can replace the tree.
 */
#include "Platform/Win/Registry/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>

#include "Platform/Win/Kernel/HandleTable.h"
#include "Platform/Win/Kernel/System.h"
#include "Platform/Win/Registry/Private/RegistryHive.h"
#include "Platform/Win/Registry/Private/RegistryHiveFile.h"
#include "Platform/Win/Kernel/HomeFolder.h"

// Open key handles name a key by its hive and path, not by a node in memory:
// the tree is replaced whenever another process changes the hive file, and
// a handle keeps working across RegistryReset() (it then names the key in
// the hives of the new folder). A key this process deletes marks every
// handle at or below it deleted; a key deleted by another process is seen
// as deleted while it is missing, and as the new key if one is made again
// under the same path. Volatile keys are stored like any other key, and key
// classes, security and last-write times per key are not kept: queries
// report an empty class and the hive file's time.

using win::detail::HiveFile;
using win::detail::RegistryKey;
using win::detail::RegistryValue;
using Path = std::vector<std::string>;

namespace {

// Both limits count bytes without a terminator: a key name of 255 bytes passes SplitSubKey and one
// of 256 is refused.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// The handle range is half-open, so one is taken off its end to give the inclusive bound
// IsPredefined compares with.
constexpr UINT_PTR kPredefinedFirst = win::RangeOf(win::HandleKind::PredefinedKey).first;
constexpr UINT_PTR kPredefinedLast = win::RangeOf(win::HandleKind::PredefinedKey).end - 1;

// The values index Registry::hives, so their order must match the initialisers there.
// CheckRegistryWritable also relies on the user hive being number 0, and RegistryBatch uses -1 for
// no hive.
enum HiveId { kUserHive, kMachineHive, kHiveCount };

// What an open handle names; `deleted` is read and written under the
// registry's lock.
struct OpenKey {
    int hive;
    // Names from the hive's root down, whichever key the handle was opened through: ".txt" opened
    // below HKEY_CLASSES_ROOT is stored as SOFTWARE, Classes, .txt in the machine hive.
    Path path;
    // Set by MarkDeleted and not cleared again, so a handle stays dead even when this process
    // later makes a key under the same path.
    bool deleted = false;
};

// The key a handle names.
struct KeyRef {
    int hive = kUserHive;
    Path path;
    // The roots and HKEY_CLASSES_ROOT always exist: they are made when a
    // change needs them and read as empty while missing.
    bool predefined = false;
    bool deleted = false;
};

struct Registry {
    std::mutex lock;
    std::string folder;
    HiveFile hives[kHiveCount] = {HiveFile("user.reg"), HiveFile("machine.reg")};
    // Looked up with the lock held; RegCloseKey takes only the table's own
    // lock, so a close never waits for a call in progress.
    win::HandleTable<OpenKey> handles{win::HandleKind::RegistryKey};
    std::vector<std::string> damageReports;
};

Registry& State()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so no lock is needed to reach the lock.
    static Registry* registry = new Registry; // lives until exit, used by atexit code too
    return *registry;
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string FolderFromEnvironment()
{
    // A variable that is set but empty counts as unset. This folder is used as given, while the
    // other two choices get a subfolder: XDG_CONFIG_HOME=/cfg gives "/cfg/Kestrelon/".
    if (const char* dir = std::getenv("KESTRELON_REGISTRY_DIR"); dir && *dir)
        return WithSlash(dir);
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return WithSlash(config) + "Kestrelon/";
    // An account without a home keeps its settings in its private runtime
    // folder, never in one that others share.
    return WithSlash(win::HomeOrPrivateFolder()) + ".config/Kestrelon/";
}

const std::string& Folder(Registry& r)
{
    // The folder is worked out on first use and then kept, so later changes to the environment
    // have no effect until RegistryReset() clears it. The caller holds the lock and must not keep
    // the reference after releasing it.
    if (r.folder.empty())
        r.folder = FolderFromEnvironment();
    return r.folder;
}

// The callback receives the hive's root and must start from it: pointers found by an earlier read
// may belong to a tree that has since been replaced. It sets its flag when it alters something,
// and an error it returns is meant for the API caller.
LONG Mutate(Registry& r, int hive, const HiveFile::Change& change)
{
    return r.hives[hive].Apply(Folder(r), r.damageReports, change);
}

bool IsPredefined(HKEY key)
{
    auto value = reinterpret_cast<UINT_PTR>(key);
    return value >= kPredefinedFirst && value <= kPredefinedLast;
}

// Success says only that the handle is known. A deleted key still resolves here, and FindForRead
// or FindForWrite turns its flag into ERROR_KEY_DELETED. The path is copied into `ref`, so a
// RegCloseKey on another thread cannot pull it away during the call. `forWrite` matters for
// HKEY_USERS alone.
LONG Lookup(Registry& r, HKEY key, bool forWrite, KeyRef& ref)
{
    if (key == HKEY_CURRENT_USER)
        ref = KeyRef{kUserHive, {}, true, false};
    else if (key == HKEY_LOCAL_MACHINE)
        ref = KeyRef{kMachineHive, {}, true, false};
    else if (key == HKEY_CLASSES_ROOT)
        ref = KeyRef{kMachineHive, {"SOFTWARE", "Classes"}, true, false};
    else if (key == HKEY_USERS)
        return forWrite ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND; // nothing uses the other users' hives
    else if (const std::shared_ptr<OpenKey> open = r.handles.Find(key))
        ref = KeyRef{open->hive, open->path, false, open->deleted};
    else
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// Null when every registry key handle is open.
HKEY NewHandle(Registry& r, int hive, Path path)
{
    return r.handles.Add<HKEY>(std::make_shared<OpenKey>(OpenKey{hive, std::move(path)}));
}

// Compares whole names, so "Soft" is not a prefix of "Software". A path is a prefix of itself, and
// an empty prefix matches every path.
bool StartsWith(const Path& path, const Path& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!win::detail::EqualsIgnoringCase(path[i], prefix[i]))
            return false;
    return true;
}

// Handles store full paths, so deleting SOFTWARE\Classes through HKEY_LOCAL_MACHINE also reaches
// keys opened through HKEY_CLASSES_ROOT. With `includingItself` unset only longer paths are
// marked: for path A, a handle to A\B is marked and one to A is not.
void MarkDeleted(Registry& r, int hive, const Path& path, bool includingItself)
{
    r.handles.ForEach([&](UINT_PTR, const std::shared_ptr<OpenKey>& open) {
        if (open->hive == hive && StartsWith(open->path, path) && (includingItself || open->path.size() > path.size()))
            open->deleted = true;
    });
}

// Splits a sub key path. Like Windows, a leading backslash is refused and
// one trailing backslash is ignored.
LONG SplitSubKey(LPCSTR subKey, Path& names)
{
    // No sub key leaves `names` empty, which callers take as the key itself.
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::string_view text(subKey);
    if (text.front() == '\\')
        return ERROR_BAD_PATHNAME;
    // Only one backslash goes: "A\B\" gives A and B, but with two at the end an empty last name is
    // left and the path is refused, as it is for a double backslash in the middle. The test above
    // has already refused a lone backslash, so the text cannot become empty here.
    if (text.back() == '\\')
        text.remove_suffix(1);
    for (;;) {
        // For the last name `end` is npos and substr takes all that remains. After an error
        // `names` may hold the parts already split, so callers must not use it then.
        size_t end = text.find('\\');
        std::string_view name = text.substr(0, end);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            return ERROR_SUCCESS;
        text.remove_prefix(end + 1);
    }
}

// Returns null at the first missing name, and `from` itself when `count` is 0. The const_cast lets
// readers and changers share the walk; only callers that passed a key they may modify can write
// through the result.
RegistryKey* Walk(const RegistryKey& from, const Path& names, size_t count)
{
    auto* key = const_cast<RegistryKey*>(&from);
    for (size_t i = 0; i < count && key; ++i)
        key = key->FindSubKey(names[i]);
    return key;
}

// Represents a predefined key missing from its hive. Its address is also a marker that
// RegOpenKeyExA and RegCreateKeyExA compare against, so there must be just one such object.
const RegistryKey& EmptyKey()
{
    static const RegistryKey empty;
    return empty;
}

// The key a reference names, in its hive freshly read; null with `error`
// set when it is gone.
const RegistryKey* FindForRead(Registry& r, const KeyRef& ref, LONG& error)
{
    HiveFile& hive = r.hives[ref.hive];
    // Refreshing first lets the walk see what other processes have written. The pointer returned
    // lies in this tree and is good only while the lock is held and the hive is not refreshed or
    // changed again.
    hive.Refresh(Folder(r), r.damageReports);
    if (ref.deleted) {
        error = ERROR_KEY_DELETED;
        return nullptr;
    }
    if (const RegistryKey* key = Walk(hive.Root(), ref.path, ref.path.size()))
        return key;
    // Only HKEY_CLASSES_ROOT gets this far, while SOFTWARE\Classes is missing: the two hive roots
    // have an empty path, for which Walk always succeeds.
    if (ref.predefined)
        return &EmptyKey();
    error = ERROR_KEY_DELETED;
    return nullptr;
}

// The key a reference names inside a hive being changed; a missing
// predefined key is made when `create` is set.
RegistryKey* FindForWrite(RegistryKey& root, const KeyRef& ref, bool create, bool& changed, LONG& error)
{
    if (ref.deleted) {
        error = ERROR_KEY_DELETED;
        return nullptr;
    }
    if (RegistryKey* key = Walk(root, ref.path, ref.path.size()))
        return key;
    if (!ref.predefined) {
        error = ERROR_KEY_DELETED;
        return nullptr;
    }
    // Deletions pass `create` unset, so trying to remove something from a missing predefined key
    // does not make that key.
    if (!create) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    RegistryKey* key = &root;
    for (const std::string& name : ref.path) {
        bool created = false;
        key = &key->CreateSubKey(name, &created);
        // Or-ed rather than assigned, so an existing last part does not hide that an earlier one
        // was just made.
        changed |= created;
    }
    return key;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data out the way RegQueryValueEx does. A string stored
// without its terminator gets one after the data when the buffer has room,
// not counted in the size, so callers using the buffer as text stay safe.
LONG CopyData(const RegistryValue& value, LPBYTE data, LPDWORD dataSize)
{
    auto size = static_cast<DWORD>(value.m_data.size());
    if (!dataSize)
        return ERROR_SUCCESS;
    // A null buffer is a question for the size and succeeds; a short buffer fails below with the
    // same size reported and its contents untouched.
    if (!data) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.m_data.data(), size);
    // `*dataSize` still holds the buffer's capacity here, so this must run before the size is
    // stored. The bytes "abc" in a buffer of 8 get a zero at index 3 and size 3 is reported; in a
    // buffer of 3 there is no room and no zero is added.
    if (IsStringType(value.m_type) && *dataSize > size && (size == 0 || data[size - 1] != 0))
        data[size] = 0;
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Gives a text name to a caller's buffer of `*size` characters.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size)
{
    // The buffer must also hold the terminator: "Run" needs a size of 4, and 3 is returned as its
    // length. When it is too small `*size` is left as it was, unlike in CopyData.
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Takes the lock itself, so it must not be called with the lock held: std::mutex is not recursive.
// A handle whose key was deleted still counts as known, while HKEY_USERS does not.
bool IsKnownKey(HKEY key)
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    return Lookup(r, key, false, ref) == ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    Path names;
    LONG error = Lookup(r, key, false, ref);
    if (error == ERROR_SUCCESS)
        error = SplitSubKey(subKey, names);
    // FindForRead sets `error` whenever it returns null, so the return below carries the right
    // code whichever of the three steps failed.
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    Path path = ref.path;
    for (const std::string& name : names) {
        found = found->FindSubKey(name);
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        // The stored spelling is kept instead of the caller's, so the handle's path has the case
        // the key was made with.
        path.push_back(found->Name());
    }
    // Reached with an empty sub key on a predefined key that is missing: it reads as empty but
    // there is no key to open.
    if (found == &EmptyKey())
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(r, ref.hive, std::move(path));
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // Neither path holds the lock here, since both callees take it. With an empty sub key no
    // second handle is made, so closing the result closes the caller's own handle too.
    if (subKey && *subKey)
        return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
    // The old call hands back the same handle for an empty sub key.
    if (!IsKnownKey(key))
        return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition)
{
    // A null sub key is refused, while an empty string is accepted and names `key` itself.
    if (!result || !subKey)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    Path names;
    LONG error = Lookup(r, key, true, ref);
    if (error == ERROR_SUCCESS)
        error = SplitSubKey(subKey, names);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;

    // Opening a key that exists needs no write.
    Path path = ref.path;
    // Stops at the first missing name, leaving `path` with only the part that exists.
    for (size_t i = 0; i < names.size() && found; ++i) {
        found = found->FindSubKey(names[i]);
        if (found)
            path.push_back(found->Name());
    }
    // A missing predefined key is not taken as existing, so it goes on to be created below.
    if (found && found != &EmptyKey()) {
        *result = NewHandle(r, ref.hive, std::move(path));
        if (!*result)
            return ERROR_NOT_ENOUGH_MEMORY;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }

    // Overwritten for each name, so it ends up describing the last one. For "A\B" with A present
    // it goes false, then true, and the new key is reported. It ends false if another process made
    // the key after the read above.
    bool createdLast = false;
    error = Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        RegistryKey* at = FindForWrite(root, ref, true, changed, failure);
        if (!at)
            return failure;
        // Starts over, because the walk above may have added names already: with A present, "A\B"
        // would otherwise end as A\A\B.
        path = ref.path;
        for (const std::string& name : names) {
            at = &at->CreateSubKey(name, &createdLast);
            changed |= createdLast;
            path.push_back(at->Name());
        }
        // A lambda's return type is deduced only when all its returns agree, so the constant is
        // cast to the type of `failure`.
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (error != ERROR_SUCCESS)
        return error;
    *result = NewHandle(r, ref.hive, std::move(path));
    // Running out of handles does not undo the creation; the key stays in the hive.
    if (!*result)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (disposition)
        *disposition = createdLast ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (subKey && *subKey)
        return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                               nullptr);
    if (!IsKnownKey(key))
        return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    // Does not wait for the registry's lock. A call already using this handle works from its own
    // copy of the hive and path.
    return State().handles.Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY key)
{
    // Every change is on disk when its call returns, or when the batch
    // holding it ends.
    return IsKnownKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    LONG error = Lookup(r, key, false, ref);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    // A null name and an empty one both mean the key's default value.
    const RegistryValue* value = found->FindValue(valueName ? valueName : "");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // Written before the data is copied, so the caller learns the type even when the result is
    // ERROR_MORE_DATA.
    if (type)
        *type = value->m_type;
    return CopyData(*value, data, dataSize);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    std::string_view name = valueName ? valueName : "";
    if ((!data && dataSize) || name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    // Numbers must have their exact width. Other types are stored byte for byte, so a string sent
    // without a terminator is kept without one and CopyData deals with it on reading.
    if ((type == REG_DWORD && dataSize != 4) || (type == REG_QWORD && dataSize != 8))
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    if (LONG error = Lookup(r, key, true, ref); error != ERROR_SUCCESS)
        return error;
    return Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        RegistryKey* at = FindForWrite(root, ref, true, changed, failure);
        if (!at)
            return failure;
        // The bytes are moved out, so this callback can do its work only once. The result is or-ed
        // in because FindForWrite may already have made a predefined key.
        changed |= at->SetValue(name, type, std::move(bytes));
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    Path names;
    LONG error = Lookup(r, key, false, ref);
    if (error == ERROR_SUCCESS)
        error = SplitSubKey(subKey, names);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    // With no names this stays on the same key. Any sub key of a missing predefined key ends as
    // not found.
    found = Walk(*found, names, names.size());
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    // A key without a default value reads as an empty string, as on Windows.
    std::string text(1, '\0');
    if (const RegistryValue* value = found->FindValue("")) {
        if (value->m_type != REG_SZ && value->m_type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        text = value->m_data;
        // Here the added terminator counts in the size, unlike in RegQueryValueExA: "abc" stored
        // without one is reported as 4 bytes.
        if (text.empty() || text.back() != '\0')
            text += '\0';
    }
    auto size = static_cast<LONG>(text.size());
    if (!dataSize)
        return ERROR_SUCCESS;
    // Both cases report the size needed, but only a real buffer that is too small is an error. For
    // a size of 4, a null buffer gives success and a buffer of 3 gives ERROR_MORE_DATA.
    if (!data || *dataSize < size) {
        bool tooSmall = data != nullptr;
        *dataSize = size;
        return tooSmall ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    std::memcpy(data, text.data(), text.size());
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    // Windows takes the length from the text, not from the size argument.
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    // The terminator is stored with the text, so "abc" is saved as 4 bytes.
    std::string text = std::string(data) + '\0';
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    Path names;
    LONG error = Lookup(r, key, true, ref);
    if (error == ERROR_SUCCESS)
        error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS)
        return error;
    return Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        RegistryKey* at = FindForWrite(root, ref, true, changed, failure);
        if (!at)
            return failure;
        // Missing keys along the path are made, so setting the text of "A\B" creates both when
        // needed. With no names the value goes on the key itself.
        for (const std::string& name : names) {
            bool created = false;
            at = &at->CreateSubKey(name, &created);
            changed |= created;
        }
        changed |= at->SetValue("", REG_SZ, std::move(text));
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    if (LONG error = Lookup(r, key, true, ref); error != ERROR_SUCCESS)
        return error;
    return Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        RegistryKey* at = FindForWrite(root, ref, false, changed, failure);
        if (!at)
            return failure;
        // Plain assignment is enough: with `create` unset FindForWrite makes nothing, so no
        // earlier change can be lost.
        changed = at->RemoveValue(valueName ? valueName : "");
        return changed ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    });
}

namespace {

// Deletes the key `names` below `key`, or `key` itself when `names` is
// empty; with `wholeTree` unset a key that has sub keys is refused.
LONG DeleteKey(HKEY key, LPCSTR subKey, bool wholeTree)
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    Path names;
    LONG error = Lookup(r, key, true, ref);
    if (error == ERROR_SUCCESS)
        error = SplitSubKey(subKey, names);
    if (error != ERROR_SUCCESS)
        return error;
    Path full = ref.path;
    full.insert(full.end(), names.begin(), names.end());
    // The first test also covers a handle got by opening a hive root with an empty sub key: it is
    // an ordinary handle, not a predefined one, but its path is empty. It also guarantees the last
    // name used below exists.
    if (full.empty() || (ref.predefined && names.empty()))
        return ERROR_ACCESS_DENIED;
    error = Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        // Checked separately so that a handle whose key is gone gives ERROR_KEY_DELETED, while a
        // missing sub key below a live key gives ERROR_FILE_NOT_FOUND.
        if (!FindForWrite(root, ref, false, changed, failure))
            return failure;
        // Stops one name short, because a key is removed through its parent.
        RegistryKey* parent = Walk(root, full, full.size() - 1);
        RegistryKey* target = parent ? parent->FindSubKey(full.back()) : nullptr;
        if (!target)
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        if (!wholeTree && !target->SubKeys().empty())
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        parent->RemoveSubKey(full.back());
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    // Handles are marked only once the change has succeeded, and still under the same lock, so no
    // other call in this process can look the key up in between.
    if (error == ERROR_SUCCESS)
        MarkDeleted(r, ref.hive, full, true);
    return error;
}

} // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    // An empty string passes and deletes the key the handle names.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(key, subKey, false);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    // Must come before the lock is taken, since DeleteKey takes it as well.
    if (subKey && *subKey)
        return DeleteKey(key, subKey, true);
    // Without a sub key the key stays and loses everything it holds.
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    if (LONG error = Lookup(r, key, true, ref); error != ERROR_SUCCESS)
        return error;
    LONG error = Mutate(r, ref.hive, [&](RegistryKey& root, bool& changed) {
        LONG failure = ERROR_SUCCESS;
        RegistryKey* at = FindForWrite(root, ref, false, changed, failure);
        if (!at)
            return failure;
        // Has to be worked out before Clear, after which both lists would be empty.
        changed = !at->SubKeys().empty() || !at->Values().empty();
        at->Clear();
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    // The emptied key still exists, so handles to it keep working and only those below it are
    // marked.
    if (error == ERROR_SUCCESS)
        MarkDeleted(r, ref.hive, ref.path, false);
    return error;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                   PFILETIME lastWriteTime)
{
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    LONG error = Lookup(r, key, false, ref);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    const auto& subKeys = found->SubKeys();
    // The index is a position in the tree as it is at this call. Deleting while counting up skips
    // keys: with A, B and C, once index 0 is deleted B moves to 0 and index 1 gives C.
    if (index >= subKeys.size())
        return ERROR_NO_MORE_ITEMS;
    // The map is ordered by folded names, so the spelling to report is taken from the key. If the
    // name does not fit, none of the other outputs are written.
    if (LONG copied = CopyName(std::next(subKeys.begin(), index)->second->Name(), name, nameSize);
        copied != ERROR_SUCCESS)
        return copied;
    if (keyClass && classSize && *classSize)
        keyClass[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = r.hives[ref.hive].LastWriteTime();
    return ERROR_SUCCESS;
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize)
{
    // The size is passed by value, so the length written back is lost and the caller relies on the
    // terminator.
    return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    LONG error = Lookup(r, key, false, ref);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    const auto& values = found->Values();
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = values[index];
    // A name that does not fit ends the call before type and data are touched. If only the data is
    // too large, name and type have already been delivered with ERROR_MORE_DATA.
    if (LONG copied = CopyName(value.m_name, name, nameSize); copied != ERROR_SUCCESS)
        return copied;
    if (type)
        *type = value.m_type;
    return CopyData(value, data, dataSize);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                      LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptor, PFILETIME lastWriteTime)
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    KeyRef ref;
    LONG error = Lookup(r, key, false, ref);
    const RegistryKey* found = error == ERROR_SUCCESS ? FindForRead(r, ref, error) : nullptr;
    if (!found)
        return error;
    // The maxima stay 0 for a key holding nothing. Name lengths leave out the terminator: a
    // longest sub key of 8 letters is reported as 8, and RegEnumKeyExA then needs a buffer of 9.
    size_t longestKey = 0, longestName = 0, largestData = 0;
    for (const auto& [folded, sub] : found->SubKeys())
        longestKey = std::max(longestKey, sub->Name().size());
    for (const RegistryValue& value : found->Values()) {
        longestName = std::max(longestName, value.m_name.size());
        largestData = std::max(largestData, value.m_data.size());
    }
    if (keyClass && classSize && *classSize)
        keyClass[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (subKeys)
        *subKeys = static_cast<DWORD>(found->SubKeys().size());
    if (maxSubKeyLength)
        *maxSubKeyLength = static_cast<DWORD>(longestKey);
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(found->Values().size());
    if (maxValueNameLength)
        *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength)
        *maxValueLength = static_cast<DWORD>(largestData);
    if (securityDescriptor)
        *securityDescriptor = 0;
    if (lastWriteTime)
        *lastWriteTime = r.hives[ref.hive].LastWriteTime();
    return ERROR_SUCCESS;
}

namespace win {

std::string RegistryFolder()
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    return Folder(r);
}

void RegistryReset()
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    // Folder and hives are dropped under one lock, so no call can pair the old tree with the new
    // folder. Open handles and damage reports are kept.
    r.folder.clear();
    for (HiveFile& hive : r.hives)
        hive.Forget();
}

RegistryBatch::RegistryBatch(HKEY root)
{
    // Any other key, an ordinary open handle included, leaves `m_hive` at -1 and the object does
    // nothing.
    if (root == HKEY_CURRENT_USER)
        m_hive = kUserHive;
    else if (root == HKEY_LOCAL_MACHINE || root == HKEY_CLASSES_ROOT)
        m_hive = kMachineHive;
    else
        return;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    r.hives[m_hive].BeginBatch();
}

// The result of the save is lost here; a caller that needs it must call Commit() first.
RegistryBatch::~RegistryBatch() { Commit(); }

LONG RegistryBatch::Commit()
{
    if (m_hive < 0)
        return ERROR_SUCCESS;
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    const LONG result = r.hives[m_hive].EndBatch(Folder(r));
    // Cleared even when the save failed, so a second Commit() or the destructor cannot end the
    // batch twice for one BeginBatch.
    m_hive = -1;
    return result;
}

std::vector<std::string> RegistryDamageReports()
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.damageReports;
}

LONG TakeRegistryWriteFailure()
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    LONG first = ERROR_SUCCESS;
    for (HiveFile& hive : r.hives)
        if (const LONG failure = hive.TakeWriteFailure(); first == ERROR_SUCCESS)
            first = failure;
    return first;
}

LONG CheckRegistryWritable()
{
    Registry& r = State();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.hives[0].Rewrite(Folder(r), r.damageReports);
}

} // namespace win
