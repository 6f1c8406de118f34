/*
 * Keeps COM structured storage in ordinary files: the whole tree is read into memory, changed
 * there and written back by replacing the file. The Stg functions lock a file, build a Document
 * and hand out a Storage on its root, which creates or opens further Storage and StorageStream
 * objects; they share the Document through their Element base. Document::lock guards the tree, and
 * every node counts the objects open on it. A changed tree reaches the disk on Commit of the root
 * storage or, outside transacted mode, when the last object goes.
 */
#include "Platform/Com/Storage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Enumerator.h"
#include "Platform/Com/Object.h"
#include "Platform/Com/Private/CompoundFile.h"
#include "Platform/Win/Kernel/Time.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

namespace com {
namespace {

using detail::StorageNode;

constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kKnownFlags =
    kAccessMask | kShareMask | STGM_TRANSACTED | STGM_CREATE | STGM_NOSCRATCH | STGM_NOSNAPSHOT;
// A stream never grows past what a version 3 file can hold.
constexpr ULONGLONG kMaxStreamSize = 0x7FFFFFFF;

bool Writes(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }

// Access and sharing are numbers inside the mode, not single bits, so each field is tested as a
// value: access 3 is no mode, and a share field of 0x50 lies past STGM_SHARE_DENY_NONE, which is
// 0x40. A bit outside kKnownFlags is refused rather than ignored.
HRESULT CheckMode(DWORD mode)
{
    const DWORD share = mode & kShareMask;
    if ((mode & ~kKnownFlags) != 0 || (mode & kAccessMask) == kAccessMask || share > STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

FILETIME Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

HRESULT FromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    default:
        return STG_E_WRITEFAULT;
    }
}

// "a.stg" gives ".", "/a.stg" gives "/" and "/x/a.stg" gives "/x". The file system root needs its
// own case because the text before its slash is empty.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// STG_E_PATHNOTFOUND when the folder of a missing file is missing too.
HRESULT MissingFile(const std::string& path)
{
    struct stat folder {};
    return stat(FolderOf(path).c_str(), &folder) == 0 ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
}

// ENOENT alone does not tell whether the file or its folder is missing, so that case looks at the
// disk. The error comes in as an argument because the stat in MissingFile can change errno.
HRESULT OpenError(int error, const std::string& path)
{
    return error == ENOENT ? MissingFile(path) : FromErrno(error);
}

// Takes the tree's advisory lock on `fd`: shared for readers that let
// other readers in, exclusive otherwise.
HRESULT Lock(int fd, DWORD mode)
{
    const DWORD share = mode & kShareMask;
    // A reader whose share mode shuts out other readers (0x10 or 0x30) takes LOCK_EX, while one
    // with 0, 0x20 or 0x40 takes LOCK_SH. A writer locks exclusively whatever sharing it asked
    // for. LOCK_NB makes a conflict fail at once instead of waiting for the other holder.
    const bool shared = !Writes(mode) && (share == 0 || share == STGM_SHARE_DENY_WRITE || share == STGM_SHARE_DENY_NONE);
    if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return S_OK;
    return errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
}

// A write may accept only part of the bytes, so each turn continues from what is done. The caller
// reads errno after a false result, and since a write of zero bytes does not set it, ENOSPC is
// filled in for that case.
bool WriteAll(int fd, const std::vector<BYTE>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Together with the process id this keeps the temporary names of threads and documents in one
// process apart.
std::atomic<unsigned> g_nextTemporary{0};

// Writes `bytes` to a temporary file beside `path`, flushes it, locks it
// exclusively and renames it over `path`. On success `*lockedFd` is the new
// file's descriptor, holding the lock; on failure the temporary file is gone
// and `path` is untouched.
HRESULT ReplaceFileWith(const std::string& path, const std::vector<BYTE>& bytes, int* lockedFd)
{
    // The permissions of the old file are carried over to the new one, because the mode given at
    // creation is cut by the umask.
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary =
            path + ".~" + std::to_string(getpid()) + "-" + std::to_string(g_nextTemporary++) + ".tmp";
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // A file of that name can be left over from an earlier process with the same id; the
            // next turn takes the next number.
            if (errno == EEXIST)
                continue;
            return OpenError(errno, path);
        }
        // The order matters. The bytes are flushed before the rename, so the real name never leads
        // to half-written content, and the lock is taken before it, so nobody can find the new
        // file under that name unlocked. The chain stops at the first step that fails, and errno
        // is saved before close and unlink can overwrite it.
        int error = 0;
        if (!WriteAll(fd, bytes) || fsync(fd) != 0 || (existed && fchmod(fd, old.st_mode & 07777) != 0) ||
            flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(temporary.c_str(), path.c_str()) != 0)
            error = errno;
        if (error != 0) {
            close(fd);
            unlink(temporary.c_str());
            return FromErrno(error);
        }
        // Flushing the folder makes the rename itself last through a crash. The result is not
        // checked because the new file is already in place by then.
        const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
        *lockedFd = fd;
        return S_OK;
    }
    return STG_E_WRITEFAULT;
}

// One loaded file: its tree, the lock on the file and whether the tree
// changed since it was read or last written. Every object open on the tree
// holds the document; the last one to go writes a changed tree.
class Document {
public:
    // Takes over lockFd, which is -1 when no file exists yet. The tree starts as an empty root
    // storage and is not marked as changed, so a document dropped before a change writes nothing.
    Document(std::string path, std::u16string widePath, DWORD mode, int lockFd)
        : m_path(std::move(path)), m_widePath(std::move(widePath)), m_mode(mode), m_lockFd(lockFd)
    {
        root.storage = true;
        root.created = root.modified = Now();
    }
    // In transacted mode, changes that were not committed are dropped here. Save comes before
    // close so that the lock is still held while the file is replaced; it also swaps m_lockFd, and
    // the close then applies to the new descriptor. A caller that needs the result of the write
    // has to call Commit on the root first.
    ~Document()
    {
        if (m_changed && (m_mode & STGM_TRANSACTED) == 0)
            Save();
        if (m_lockFd >= 0)
            close(m_lockFd);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool Writable() const { return Writes(m_mode); }
    DWORD Mode() const { return m_mode; }
    const std::u16string& WidePath() const { return m_widePath; }
    // Only marks the tree; no file is touched. The caller holds the lock, or is still the only
    // user of the document. The time is set on this node alone and not on the storages around it.
    void Changed(StorageNode* node)
    {
        m_changed = true;
        node->modified = Now();
    }

    // Writes the tree over the file when it changed.
    HRESULT Save()
    {
        if (!m_changed || !Writable())
            return S_OK;
        std::vector<BYTE> bytes;
        HRESULT hr = detail::WriteCompoundFile(root, bytes);
        int fd = -1;
        if (SUCCEEDED(hr))
            hr = ReplaceFileWith(m_path, bytes, &fd);
        // The old file, its lock and m_changed are left as they were, so a later Commit or the
        // destructor can try again.
        if (FAILED(hr))
            return hr;
        // The old descriptor locks the file that was just replaced. The new one arrived already
        // locked, so the path has a locked file behind it throughout the swap.
        if (m_lockFd >= 0)
            close(m_lockFd);
        m_lockFd = fd;
        m_changed = false;
        return S_OK;
    }

    // Recursive because CopyTo holds it while calling methods of the target, which lock it again
    // when source and target belong to the same document.
    std::recursive_mutex lock;
    StorageNode root;

private:
    std::string m_path;
    std::u16string m_widePath;
    DWORD m_mode;
    int m_lockFd;
    bool m_changed = false;
};

using Guard = std::lock_guard<std::recursive_mutex>;

// The state every object open on an element shares: the document, the
// element (marked open while the object lives) and the mode it was opened in.
class Element {
public:
    // The count is raised without locking here: Open and Create already hold the lock, and the
    // root storage is made before anyone else can reach the document. The node must outlive this
    // object, which the open checks in Create and DestroyElement see to.
    Element(std::shared_ptr<Document> document, StorageNode* node, DWORD mode)
        : m_document(std::move(document)), m_node(node), m_mode(mode)
    {
        ++m_node->opened;
    }
    // The guard ends with this body, before m_document is released. If this was the last
    // reference, the mutex is therefore destroyed unlocked, and the document may write its file at
    // that point.
    ~Element()
    {
        Guard guard(m_document->lock);
        --m_node->opened;
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

protected:
    // Both levels must allow writing: a stream opened with STGM_READ stays read-only inside a
    // writable document.
    bool CanWrite() const { return m_document->Writable() && Writes(m_mode); }

    // Only the root has no parent, and it reports the path of the file as its name. Unless
    // STATFLAG_NONAME is given, the caller frees pwcsName with CoTaskMemFree. No access time is
    // kept, so the time of the last change stands in for it.
    HRESULT StatOf(STATSTG* stat, DWORD flags) const
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        Guard guard(m_document->lock);
        const std::u16string& name = m_node->parent ? m_node->name : m_document->WidePath();
        if ((flags & STATFLAG_NONAME) == 0) {
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
            if (!stat->pwcsName)
                return STG_E_INSUFFICIENTMEMORY;
            std::char_traits<char16_t>::copy(stat->pwcsName, name.c_str(), name.size() + 1);
        }
        stat->type = m_node->storage ? STGTY_STORAGE : STGTY_STREAM;
        stat->cbSize.QuadPart = m_node->data.size();
        stat->mtime = m_node->modified;
        stat->ctime = m_node->created;
        stat->atime = m_node->modified;
        stat->grfMode = m_mode;
        stat->clsid = m_node->clsid;
        return S_OK;
    }

    std::shared_ptr<Document> m_document;
    StorageNode* m_node;
    DWORD m_mode;
};

// A stream works straight on the bytes of its node, so there is no buffer of its own to flush. Its
// position belongs to the object and starts at 0 with each open.
class StorageStream final : public Object<Implements<IStream, IID_IStream, IID_ISequentialStream>>,
                            private Element {
public:
    StorageStream(std::shared_ptr<Document> document, StorageNode* node, DWORD mode)
        : Element(std::move(document), node, mode)
    {
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && size > 0)
            return STG_E_INVALIDPOINTER;
        Guard guard(m_document->lock);
        const std::vector<BYTE>& data = m_node->data;
        // The position can lie past the end after a Seek or a smaller SetSize; that reads 0 bytes
        // and still succeeds. With 10 bytes of data, position 8 and size 5, available is 2, so 2
        // bytes are copied and the position becomes 10.
        const size_t available = m_position < data.size() ? data.size() - static_cast<size_t>(m_position) : 0;
        const size_t n = std::min<size_t>(available, size);
        if (n > 0)
            std::memcpy(buffer, data.data() + m_position, n);
        m_position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!buffer && size > 0)
            return STG_E_INVALIDPOINTER;
        if (!CanWrite())
            return STG_E_ACCESSDENIED;
        Guard guard(m_document->lock);
        if (size == 0)
            return S_OK;
        // The sum cannot wrap, since Seek keeps the position within a signed 64-bit value and size
        // has 32 bits. A write that would cross the limit is refused whole, not shortened.
        const ULONGLONG end = m_position + size;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            // Writing past the end fills the gap with zeros: with 4 bytes of data, position 10 and
            // size 2, the stream becomes 12 bytes long and bytes 4 to 9 are zero. The position
            // moves only after the resize worked, so a failed write leaves the stream as it was.
            if (end > m_node->data.size())
                m_node->data.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(m_node->data.data() + m_position, buffer, size);
        m_position = end;
        m_document->Changed(m_node);
        if (written)
            *written = size;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        Guard guard(m_document->lock);
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<LONGLONG>(m_position);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<LONGLONG>(m_node->data.size());
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        // Testing against the base before adding avoids signed overflow. From base 10 a move of
        // -10 reaches 0, while -11 is refused and leaves the position alone. Going past the end is
        // allowed and does not grow the stream.
        if (move.QuadPart < -base || move.QuadPart > std::numeric_limits<LONGLONG>::max() - base)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    // Growth is filled with zeros and a cut drops the tail. The position stays put, even when it
    // now lies past the end.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        if (!CanWrite())
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        Guard guard(m_document->lock);
        try {
            m_node->data.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        m_document->Changed(m_node);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    // Succeeds without writing to disk; the bytes are already in the tree, and only the root
    // storage or the document saves that.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return StatOf(stat, flags); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override
    {
        if (clone)
            *clone = nullptr;
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }

private:
    ULONGLONG m_position = 0;
};

// A source for the element enumerator: the elements of a storage as they
// were when it was asked.
class ElementList {
public:
    using Item = STATSTG;

    explicit ElementList(std::shared_ptr<std::vector<std::pair<std::u16string, STATSTG>>> elements)
        : m_elements(std::move(elements))
    {
    }

    // Every call allocates a new name, because the receiver of a STATSTG frees it. The name in the
    // list stays untouched, so the same position can be fetched again.
    bool Fetch(size_t position, STATSTG* item) const
    {
        if (position >= m_elements->size())
            return false;
        const auto& [name, stat] = (*m_elements)[position];
        *item = stat;
        item->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (item->pwcsName)
            std::char_traits<char16_t>::copy(item->pwcsName, name.c_str(), name.size() + 1);
        return true;
    }
    bool Has(size_t position) const { return position < m_elements->size(); }

private:
    // Copies of the source share this one list, which is not changed after it is filled.
    std::shared_ptr<std::vector<std::pair<std::u16string, STATSTG>>> m_elements;
};

using ElementEnumerator = Enumerator<IEnumSTATSTG, IID_IEnumSTATSTG, ElementList>;

// The names form an array closed by a null pointer; a null array excludes nothing.
bool Excluded(const OLECHAR* const* names, std::u16string_view name)
{
    for (; names && *names; ++names)
        if (detail::SameElementName(*names, name))
            return true;
    return false;
}

bool ExcludesInterface(DWORD count, const IID* interfaces, REFIID iid)
{
    for (DWORD i = 0; interfaces && i < count; ++i)
        if (interfaces[i] == iid)
            return true;
    return false;
}

// Declared ahead because CopyElement calls it for nested storages and it calls CopyElement for
// each child.
HRESULT CopyElements(const StorageNode& source, IStorage* target, DWORD excludedCount, const IID* excludedInterfaces,
                     SNB excludedNames);

// A storage already in the target is opened and merged into, and is created only when none is
// found. A stream is made with STGM_CREATE and so replaces one of the same name.
HRESULT CopyElement(const StorageNode& element, IStorage* target)
{
    constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (element.storage) {
        ComPtr<IStorage> storage;
        HRESULT hr = target->OpenStorage(element.name.c_str(), nullptr, kWrite, nullptr, 0, storage.Receive());
        if (hr == STG_E_FILENOTFOUND)
            hr = target->CreateStorage(element.name.c_str(), kWrite | STGM_CREATE, 0, 0, storage.Receive());
        // The exclusions end here: they apply to the direct children of the storage that CopyTo
        // was called on, and everything deeper is copied.
        return FAILED(hr) ? hr : CopyElements(element, storage.Get(), 0, nullptr, nullptr);
    }
    ComPtr<IStream> stream;
    HRESULT hr = target->CreateStream(element.name.c_str(), kWrite | STGM_CREATE, 0, 0, stream.Receive());
    if (FAILED(hr))
        return hr;
    for (size_t done = 0; done < element.data.size();) {
        // Write takes a 32-bit size, so larger data goes in pieces of at most 1 GiB.
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(element.data.size() - done, 1u << 30));
        ULONG written = 0;
        hr = stream->Write(element.data.data() + done, chunk, &written);
        if (FAILED(hr))
            return hr;
        done += written;
    }
    return S_OK;
}

// Stops at the first failure and leaves the elements copied so far in the target. Excluding
// IID_IStream skips the streams, excluding IID_IStorage the nested storages.
HRESULT CopyElements(const StorageNode& source, IStorage* target, DWORD excludedCount, const IID* excludedInterfaces,
                     SNB excludedNames)
{
    const bool streams = !ExcludesInterface(excludedCount, excludedInterfaces, IID_IStream);
    const bool storages = !ExcludesInterface(excludedCount, excludedInterfaces, IID_IStorage);
    for (const auto& element : source.children) {
        if ((element->storage ? !storages : !streams) || Excluded(excludedNames, element->name))
            continue;
        if (HRESULT hr = CopyElement(*element, target); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The public create and open methods differ only in the kind of element and the interface asked
// for, so they pass both on to Create and Open in the private part.
class Storage final : public Object<Implements<IStorage, IID_IStorage>>, private Element {
public:
    Storage(std::shared_ptr<Document> document, StorageNode* node, DWORD mode)
        : Element(std::move(document), node, mode)
    {
    }

    HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override
    {
        return Create(name, mode, false, IID_IStream, reinterpret_cast<void**>(stream));
    }

    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** stream) override
    {
        return Open(name, mode, false, IID_IStream, reinterpret_cast<void**>(stream));
    }

    HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD,
                                            IStorage** storage) override
    {
        return Create(name, mode, true, IID_IStorage, reinterpret_cast<void**>(storage));
    }

    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, SNB, DWORD,
                                          IStorage** storage) override
    {
        return Open(name, mode, true, IID_IStorage, reinterpret_cast<void**>(storage));
    }

    HRESULT STDMETHODCALLTYPE CopyTo(DWORD excludedCount, const IID* excludedInterfaces, SNB excludedNames,
                                     IStorage* target) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        // Held for the whole copy, so the child lists cannot change while they are walked. A
        // target of another class fails the cast below and is filled through its IStorage methods
        // alone.
        Guard guard(m_document->lock);
        // Copying a storage into itself, or into a storage inside it or
        // around it, would change what is being copied.
        if (auto* own = dynamic_cast<Storage*>(target); own && own->m_document == m_document &&
                                                        (m_node->Contains(own->m_node) || own->m_node->Contains(m_node)))
            return STG_E_ACCESSDENIED;
        return CopyElements(*m_node, target, excludedCount, excludedInterfaces, excludedNames);
    }

    HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }

    // Only the root writes the file. On a nested storage this succeeds without writing, and its
    // changes go out with the next save of the whole tree.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override
    {
        Guard guard(m_document->lock);
        return m_node->parent ? S_OK : m_document->Save();
    }

    HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_UNIMPLEMENTEDFUNCTION; }

    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override
    {
        if (!elements)
            return STG_E_INVALIDPOINTER;
        *elements = nullptr;
        try {
            // The list is a snapshot, so elements created or destroyed later do not disturb an
            // enumeration under way. Names are kept beside the STATSTG, whose pwcsName stays null
            // until Fetch makes a copy for the receiver.
            auto list = std::make_shared<std::vector<std::pair<std::u16string, STATSTG>>>();
            Guard guard(m_document->lock);
            for (const auto& child : m_node->children) {
                STATSTG stat{};
                stat.type = child->storage ? STGTY_STORAGE : STGTY_STREAM;
                stat.cbSize.QuadPart = child->data.size();
                stat.mtime = child->modified;
                stat.ctime = child->created;
                stat.atime = child->modified;
                stat.clsid = child->clsid;
                list->emplace_back(child->name, stat);
            }
            return CreateObject<ElementEnumerator>(IID_IEnumSTATSTG, reinterpret_cast<void**>(elements),
                                                   ElementList(std::move(list)));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* name) override
    {
        if (!name)
            return STG_E_INVALIDPOINTER;
        if (!CanWrite())
            return STG_E_ACCESSDENIED;
        Guard guard(m_document->lock);
        StorageNode* element = m_node->Find(name);
        if (!element)
            return STG_E_FILENOTFOUND;
        // Removing the element frees its node and everything below it, and objects open there hold
        // plain pointers to those nodes. After Remove the pointer is dead, so the change is marked
        // on this storage instead.
        if (element->OpenWithin())
            return STG_E_ACCESSDENIED;
        Remove(element);
        m_document->Changed(m_node);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR*, const OLECHAR*) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*,
                                              const FILETIME*) override
    {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE SetClass(REFCLSID) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    HRESULT STDMETHODCALLTYPE SetStateBits(DWORD, DWORD) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return StatOf(stat, flags); }

private:
    void Remove(StorageNode* element)
    {
        auto& children = m_node->children;
        for (auto it = children.begin(); it != children.end(); ++it)
            if (it->get() == element) {
                // The erase invalidates the iterator, so the loop must end here.
                children.erase(it);
                return;
            }
    }

    // Called with the lock held, because constructing the object raises the open count of the
    // element.
    HRESULT MakeObject(StorageNode* element, DWORD mode, REFIID iid, void** object)
    {
        if (element->storage)
            return CreateObject<Storage>(iid, object, m_document, element, mode);
        return CreateObject<StorageStream>(iid, object, m_document, element, mode);
    }

    HRESULT Open(const OLECHAR* name, DWORD mode, bool storage, REFIID iid, void** object)
    {
        if (!object)
            return STG_E_INVALIDPOINTER;
        *object = nullptr;
        if (!name)
            return STG_E_INVALIDNAME;
        if (HRESULT hr = CheckMode(mode); FAILED(hr) || (mode & STGM_CREATE))
            return FAILED(hr) ? hr : STG_E_INVALIDFLAG;
        if (HRESULT hr = detail::CheckElementName(name); FAILED(hr))
            return hr;
        if (Writes(mode) && !CanWrite())
            return STG_E_ACCESSDENIED;
        Guard guard(m_document->lock);
        StorageNode* element = m_node->Find(name);
        // An element of the other kind counts as not found; CopyElement relies on this to replace
        // a stream by a storage of the same name.
        if (!element || element->storage != storage)
            return STG_E_FILENOTFOUND;
        // An element has at most one object at a time, even when both would only read. Objects
        // further inside do not matter here: a storage may be opened again while one of its
        // streams is still in use.
        if (element->opened > 0)
            return STG_E_ACCESSDENIED;
        return MakeObject(element, mode, iid, object);
    }

    // With STGM_CREATE an existing element is replaced whatever its kind, and its content is lost.
    // Without the flag the call fails and leaves it alone. A mode that only reads is refused.
    HRESULT Create(const OLECHAR* name, DWORD mode, bool storage, REFIID iid, void** object)
    {
        if (!object)
            return STG_E_INVALIDPOINTER;
        *object = nullptr;
        if (!name)
            return STG_E_INVALIDNAME;
        if (HRESULT hr = CheckMode(mode); FAILED(hr))
            return hr;
        if (HRESULT hr = detail::CheckElementName(name); FAILED(hr))
            return hr;
        if (!Writes(mode) || !CanWrite())
            return STG_E_ACCESSDENIED;
        Guard guard(m_document->lock);
        StorageNode* existing = m_node->Find(name);
        if (existing && (mode & STGM_CREATE) == 0)
            return STG_E_FILEALREADYEXISTS;
        // Replacing frees the old node and all below it, so nothing in there may still be open.
        if (existing && existing->OpenWithin())
            return STG_E_ACCESSDENIED;
        try {
            // The node is filled in before it enters the tree, so running out of memory up to then
            // leaves the tree unchanged.
            auto element = std::make_unique<StorageNode>();
            // A replaced element keeps the case of its name.
            element->name = existing ? existing->name : std::u16string(name);
            element->storage = storage;
            element->parent = m_node;
            element->created = element->modified = Now();
            // The pointer is taken now because element is empty once it has been moved into the
            // tree.
            StorageNode* made = element.get();
            if (existing) {
                // The new node takes over the slot of the old one, which keeps the order of the
                // children.
                for (auto& child : m_node->children)
                    if (child.get() == existing)
                        child = std::move(element);
            } else {
                m_node->children.push_back(std::move(element));
            }
            m_document->Changed(m_node);
            return MakeObject(made, mode, iid, object);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }
};

// Reads the whole of an open file.
HRESULT ReadWhole(int fd, std::vector<BYTE>& bytes)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return FromErrno(errno);
    if (S_ISDIR(info.st_mode))
        return STG_E_ACCESSDENIED;
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // Reading at an explicit offset does not depend on the file position of the descriptor. A
        // short read continues at done, and one cut off by a signal is repeated.
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return STG_E_READFAULT;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    // The size came from fstat; if the file ended earlier, the unread tail is cut off.
    bytes.resize(done);
    return S_OK;
}

HRESULT HandOut(std::shared_ptr<Document> document, DWORD mode, IStorage** storage)
{
    // Taken before document is moved away. The root is part of the heap object that the new
    // Storage keeps alive, so the pointer stays good.
    StorageNode* root = &document->root;
    return CreateObject<Storage>(IID_IStorage, reinterpret_cast<void**>(storage), std::move(document), root, mode);
}

} // namespace
} // namespace com

// S_OK means a storage file, S_FALSE a readable file of another kind. No lock is taken, so a file
// that is open elsewhere can be asked about too.
HRESULT StgIsStorageFile(const OLECHAR* name)
{
    if (!name)
        return STG_E_INVALIDNAME;
    const std::string path = com::WideToPath(name);
    const int fd = win::OpenOrdinaryFile(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return com::OpenError(errno, path);
    BYTE header[4096];
    ssize_t n = 0;
    do
        n = pread(fd, header, sizeof header, 0);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return errno == EISDIR ? STG_E_ACCESSDENIED : STG_E_READFAULT;
    // Only the bytes really read are passed on, since a file can be shorter than the buffer.
    return com::detail::HasCompoundHeader(header, static_cast<size_t>(n)) ? S_OK : S_FALSE;
}

HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD, IStorage** storage)
{
    using namespace com;
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!name || !*name)
        return STG_E_INVALIDNAME;
    if (HRESULT hr = CheckMode(mode); FAILED(hr) || !Writes(mode))
        return FAILED(hr) ? hr : STG_E_INVALIDFLAG;
    const std::string path = WideToPath(name);
    // The old file stays locked while the new one replaces it, so nobody
    // who holds it open sees it go.
    if (win::NamesOtherThanFile(path.c_str()))
        return STG_E_ACCESSDENIED; // a folder, or a pipe whose open would wait
    // A read-only descriptor is enough, as flock does not need write access and the new content
    // goes to another file.
    int oldFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (oldFd >= 0) {
        struct stat info {};
        // The cases are tried in order: an existing file without STGM_CREATE, then a folder or one
        // that cannot be examined, then the lock. The mode is known to write, so that lock is
        // exclusive.
        HRESULT hr = (mode & STGM_CREATE) == 0 ? STG_E_FILEALREADYEXISTS
                     : fstat(oldFd, &info) != 0 || S_ISDIR(info.st_mode) ? STG_E_ACCESSDENIED
                                                                       : Lock(oldFd, mode);
        if (FAILED(hr)) {
            close(oldFd);
            return hr;
        }
    } else if (errno != ENOENT) {
        return OpenError(errno, path);
    }
    try {
        auto document = std::make_shared<Document>(path, name, mode, oldFd);
        // Marking the fresh tree as changed makes Save write an empty storage right away, in
        // transacted mode too. A missing folder or full disk is thus reported here, and the
        // document comes out holding the lock on the new file.
        document->Changed(&document->root);
        HRESULT hr = document->Save();
        if (FAILED(hr))
            return hr;
        return HandOut(std::move(document), mode, storage);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD, IStorage** storage)
{
    using namespace com;
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!name || !*name)
        return STG_E_INVALIDNAME;
    // Priority storages and exclusion lists are not supported, and are refused rather than
    // ignored.
    if (priority || exclude)
        return STG_E_INVALIDPARAMETER;
    if (HRESULT hr = CheckMode(mode); FAILED(hr) || (mode & STGM_CREATE))
        return FAILED(hr) ? hr : STG_E_INVALIDFLAG;
    const std::string path = WideToPath(name);
    const int fd = win::OpenOrdinaryFile(path.c_str(), (Writes(mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return OpenError(errno, path);
    std::shared_ptr<Document> document;
    try {
        // From here the document owns the descriptor and its lock.
        document = std::make_shared<Document>(path, name, mode, fd);
    } catch (const std::bad_alloc&) {
        close(fd);
        return STG_E_INSUFFICIENTMEMORY;
    }
    // The lock comes before the read, so no other holder of the lock can be halfway through a
    // change. On this and later failures the document closes the descriptor, which frees the lock,
    // and writes nothing since it is unchanged.
    if (HRESULT hr = Lock(fd, mode); FAILED(hr))
        return hr;
    std::vector<BYTE> bytes;
    if (HRESULT hr = ReadWhole(fd, bytes); FAILED(hr))
        return hr;
    // Filling the root does not mark the document as changed, so opening and releasing a file
    // leaves it as it is on disk. From here on, reads and writes work on memory alone.
    if (HRESULT hr = detail::ReadCompoundFile(bytes.data(), bytes.size(), document->root); FAILED(hr))
        return hr;
    return HandOut(std::move(document), mode, storage);
}
