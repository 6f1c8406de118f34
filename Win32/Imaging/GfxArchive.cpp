/*
 * Moves bytes between callers and a file through a movable window of memory. The window is either
 * the archive's own buffer or, for a file with a direct buffer, a block of the file's own memory
 * that is handed out and later committed. Small transfers are copied through the window, while
 * whole multiples of the buffer size go straight to the file. When storing, Flush or Close must
 * run before the file's contents are complete, and a disk file then needs its own Commit to reach
 * its final path. The typed helpers at the end build on Read and Write.
 */
#include "Win32/Imaging/GfxArchive.h"

#include <algorithm>
#include <new>

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Kernel/Files.h"
#include "Platform/Win/Kernel/System.h"

namespace {

// The largest DWORD, so that position and length always fit their DWORD members.
constexpr ULONGLONG kMaxFileSize = 0xFFFFFFFFull;

// Needs cur at or before max. Two null pointers give 0, so an archive without a block simply has
// no room.
DWORD Room(const BYTE* cur, const BYTE* max)
{
    return static_cast<DWORD>(max - cur);
}

} // namespace

BOOL CGfxArchiveFile::GetBuffer(BufferCommand, DWORD, BYTE**, BYTE**)
{
    return FALSE;
}

CGfxMemoryFile::CGfxMemoryFile(BOOL directBuffer) : m_bDirectBuffer(directBuffer) {}

CGfxMemoryFile::CGfxMemoryFile(std::vector<BYTE> bytes, BOOL directBuffer)
    : m_data(std::move(bytes)), m_bDirectBuffer(directBuffer)
{
    if (m_data.size() > kMaxFileSize)
        m_data.resize(kMaxFileSize);
    m_nLength = static_cast<DWORD>(m_data.size());
}

// Grows m_data, whose size is the reserved space; m_nLength alone says how much of it is file
// content. Growth at least doubles to keep repeated small writes cheap: with 4096 bytes reserved,
// a request for 5000 gives 8192. Resizing may move the storage, so block pointers handed out
// earlier must not be used after a later Reserve.
BOOL CGfxMemoryFile::Reserve(ULONGLONG size)
{
    if (size > kMaxFileSize)
        return FALSE;
    if (size <= m_data.size())
        return TRUE;
    try {
        m_data.resize(static_cast<size_t>(std::max<ULONGLONG>(size, std::min<ULONGLONG>(m_data.size() * 2ull, kMaxFileSize))));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

DWORD CGfxMemoryFile::Read(void* buffer, DWORD count)
{
    if (buffer == nullptr || m_nPosition >= m_nLength)
        return 0;
    const DWORD n = std::min(count, m_nLength - m_nPosition);
    std::memcpy(buffer, m_data.data() + m_nPosition, n);
    m_nPosition += n;
    return n;
}

DWORD CGfxMemoryFile::Write(const void* buffer, DWORD count)
{
    if (buffer == nullptr || count == 0)
        return 0;
    // Summed in 64 bits so that a write running past 4 GB is refused by Reserve instead of
    // wrapping to a small offset.
    const ULONGLONG end = static_cast<ULONGLONG>(m_nPosition) + count;
    if (!Reserve(end))
        return 0;
    // Bytes between the old end and a position sought past it may still hold
    // an uncommitted direct-buffer block; the gap must read as zeros.
    if (m_nPosition > m_nLength)
        std::memset(m_data.data() + m_nLength, 0, m_nPosition - m_nLength);
    std::memcpy(m_data.data() + m_nPosition, buffer, count);
    m_nPosition = static_cast<DWORD>(end);
    m_nLength = std::max(m_nLength, m_nPosition);
    return count;
}

BOOL CGfxMemoryFile::Seek(LONGLONG offset)
{
    // Positions past the end are allowed and do not change the length; only a later write or
    // commit does.
    const LONGLONG target = static_cast<LONGLONG>(m_nPosition) + offset;
    if (target < 0 || static_cast<ULONGLONG>(target) > kMaxFileSize)
        return FALSE;
    m_nPosition = static_cast<DWORD>(target);
    return TRUE;
}

LONGLONG CGfxMemoryFile::GetRemaining() const
{
    return m_nPosition < m_nLength ? static_cast<LONGLONG>(m_nLength - m_nPosition) : 0;
}

BOOL CGfxMemoryFile::GetBuffer(BufferCommand command, DWORD count, BYTE** start, BYTE** end)
{
    if (!m_bDirectBuffer)
        return FALSE;
    switch (command) {
    case BufferCommand::NextForReading: {
        if (start == nullptr || end == nullptr)
            return FALSE;
        // At or past the end this yields an empty block and still succeeds, so the caller
        // recognises the end by start equalling end.
        const DWORD n = m_nPosition < m_nLength ? std::min(count, m_nLength - m_nPosition) : 0;
        *start = m_data.data() + std::min<size_t>(m_nPosition, m_data.size());
        *end = *start + n;
        m_nPosition += n;
        return TRUE;
    }
    case BufferCommand::NextForWriting: {
        if (start == nullptr || end == nullptr)
            return FALSE;
        // Position and length stay put here. After a 4096-byte block is handed out at 0 and 10
        // bytes are committed, both become 10 and the next block starts at 10.
        if (!Reserve(static_cast<ULONGLONG>(m_nPosition) + count))
            return FALSE;
        // The same gap rule as in Write: bytes of an earlier block that were filled but never
        // committed must not show up as content.
        if (m_nPosition > m_nLength)
            std::memset(m_data.data() + m_nLength, 0, m_nPosition - m_nLength);
        *start = m_data.data() + m_nPosition;
        *end = *start + count;
        return TRUE;
    }
    case BufferCommand::Commit: {
        // Only bytes of a block handed out for writing can be committed.
        const ULONGLONG target = static_cast<ULONGLONG>(m_nPosition) + count;
        if (target > m_data.size())
            return FALSE;
        m_nPosition = static_cast<DWORD>(target);
        m_nLength = std::max(m_nLength, m_nPosition);
        return TRUE;
    }
    }
    return FALSE;
}

std::vector<BYTE> CGfxMemoryFile::GetBytes() const
{
    // Stops at m_nLength because m_data usually extends further with reserved bytes.
    return std::vector<BYTE>(m_data.begin(), m_data.begin() + m_nLength);
}

CGfxDiskFile::~CGfxDiskFile()
{
    // Only a file opened for reading sets m_hFile; the handle of a file being written belongs to
    // m_save.
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
}

std::unique_ptr<CGfxDiskFile> CGfxDiskFile::OpenForReading(const char* path)
{
    if (path == nullptr)
        return nullptr;
    std::unique_ptr<CGfxDiskFile> file(new (std::nothrow) CGfxDiskFile);
    if (!file)
        return nullptr;
    // Sharing only for reading means that others cannot open the file for writing while it is held
    // here.
    file->m_hFile = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file->m_hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    return file;
}

std::unique_ptr<CGfxDiskFile> CGfxDiskFile::CreateForWriting(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::unique_ptr<CGfxDiskFile> file(new (std::nothrow) CGfxDiskFile);
    if (!file || !file->m_save.Begin(path))
        return nullptr;
    return file;
}

DWORD CGfxDiskFile::Read(void* buffer, DWORD count)
{
    DWORD read = 0;
    if (Handle() == INVALID_HANDLE_VALUE || buffer == nullptr || !ReadFile(Handle(), buffer, count, &read, nullptr))
        return 0;
    return read;
}

DWORD CGfxDiskFile::Write(const void* buffer, DWORD count)
{
    DWORD written = 0;
    if (Handle() == INVALID_HANDLE_VALUE || buffer == nullptr || !WriteFile(Handle(), buffer, count, &written, nullptr))
        written = 0;
    // Remembers a short write for good, so that Commit refuses to put an incomplete file in place
    // even if later writes succeed.
    if (written != count)
        m_bWriteFailed = TRUE;
    return written;
}

BOOL CGfxDiskFile::Seek(LONGLONG offset)
{
    if (Handle() == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(Handle(), distance, nullptr, FILE_CURRENT);
}

LONGLONG CGfxDiskFile::GetRemaining() const
{
    LARGE_INTEGER size;
    LARGE_INTEGER position;
    LARGE_INTEGER none;
    none.QuadPart = 0;
    // A move by zero from the current position is how the position is queried; it leaves the file
    // where it was.
    if (Handle() == INVALID_HANDLE_VALUE || !GetFileSizeEx(Handle(), &size) ||
        !SetFilePointerEx(Handle(), none, &position, FILE_CURRENT))
        return -1;
    return size.QuadPart > position.QuadPart ? size.QuadPart - position.QuadPart : 0;
}

BOOL CGfxDiskFile::Commit()
{
    // Nothing is pending in m_save, so there is only a possible read handle to close. Resetting it
    // keeps the destructor from closing it twice.
    if (!m_save.IsOpen()) {
        if (m_hFile != INVALID_HANDLE_VALUE)
            CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
        return TRUE;
    }
    // Abandoning instead of committing leaves whatever stood under the final path untouched.
    if (m_bWriteFailed) {
        m_save.Abandon();
        return FALSE;
    }
    return m_save.Commit();
}

CGfxArchive::CGfxArchive(CGfxArchiveFile& file, UINT mode, DWORD bufferSize)
    : m_nMode(mode),
      m_bDirectBuffer(file.HasDirectBuffer()),
      m_nBufSize(bufferSize != 0 ? bufferSize : kDefaultBufferSize),
      m_pFile(&file)
{
    if (!m_bDirectBuffer) {
        m_ownBuffer.reset(new (std::nothrow) BYTE[m_nBufSize]);
        if (!m_ownBuffer) {
            m_bFailed = TRUE;
            // Without a file pointer every later read, write and flush returns early, so the
            // missing buffer is never touched.
            m_pFile = nullptr;
            return;
        }
        m_lpBufStart = m_ownBuffer.get();
        m_lpBufCur = m_lpBufStart;
        // A loading archive starts with an empty window, which sends the first Read to the file; a
        // storing one starts with the whole buffer free.
        m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    } else if (IsStoring()) {
        // Storing needs a block up front because Write copies into the window first. Loading can
        // wait, as its null pointers count as an empty window.
        NextWriteBlock();
    }
}

CGfxArchive::~CGfxArchive()
{
    // The result is lost here, so a caller who must know whether the last bytes were stored has to
    // call Close itself.
    Close();
}

// Asks a direct-buffer file for the block at its current position and makes it the window. A
// refusal marks the archive failed and empties the window, so nothing can be copied through stale
// pointers.
BOOL CGfxArchive::NextWriteBlock()
{
    BYTE* start = nullptr;
    BYTE* end = nullptr;
    if (!m_pFile->GetBuffer(CGfxArchiveFile::BufferCommand::NextForWriting, m_nBufSize, &start, &end) ||
        start == nullptr || end < start) {
        m_bFailed = TRUE;
        m_lpBufStart = m_lpBufCur = m_lpBufMax = nullptr;
        return FALSE;
    }
    m_lpBufStart = m_lpBufCur = start;
    m_lpBufMax = end;
    return TRUE;
}

BOOL CGfxArchive::FillBuffer()
{
    if (m_bDirectBuffer) {
        BYTE* start = nullptr;
        BYTE* end = nullptr;
        if (!m_pFile->GetBuffer(CGfxArchiveFile::BufferCommand::NextForReading, m_nBufSize, &start, &end) ||
            end < start) {
            // Leaves an empty window, so the take that follows in Read delivers 0 bytes.
            m_lpBufCur = m_lpBufMax = m_lpBufStart;
            return FALSE;
        }
        m_lpBufStart = m_lpBufCur = start;
        m_lpBufMax = end;
        return TRUE;
    }
    DWORD filled = 0;
    // Keeps asking because a file may return less than requested before its end; only 0 bytes ends
    // the loop.
    while (filled < m_nBufSize) {
        const DWORD got = m_pFile->Read(m_lpBufStart + filled, m_nBufSize - filled);
        if (got == 0)
            break;
        filled += got;
    }
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + filled;
    return TRUE;
}

LONGLONG CGfxArchive::GetLoadableBytes() const
{
    if (m_pFile == nullptr || !IsLoading())
        return 0;
    const LONGLONG inFile = m_pFile->GetRemaining();
    // The file position already lies past the buffered bytes, so those not yet taken are added
    // back.
    return inFile < 0 ? -1 : inFile + Room(m_lpBufCur, m_lpBufMax);
}

DWORD CGfxArchive::Read(void* buffer, DWORD count)
{
    if (m_pFile == nullptr || !IsLoading() || buffer == nullptr || count == 0)
        return 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    // Copies what the window can give, up to the wanted count, and advances both the window and
    // the output pointer.
    auto take = [&](DWORD wanted) {
        const DWORD n = std::min(wanted, Room(m_lpBufCur, m_lpBufMax));
        if (n != 0) {
            std::memcpy(out, m_lpBufCur, n);
            m_lpBufCur += n;
            out += n;
        }
        return n;
    };

    DWORD delivered = take(count);
    DWORD remaining = count - delivered;
    if (remaining == 0)
        return delivered;

    // Whole buffers skip the window. With a 4096-byte buffer holding 1000 bytes, a read of 10000
    // takes those 1000, reads 8192 directly and takes the last 808 from a refilled buffer.
    DWORD bypass = remaining - remaining % m_nBufSize;
    while (bypass > 0) {
        const DWORD got = m_pFile->Read(out, bypass);
        if (got == 0)
            break;
        out += got;
        delivered += got;
        remaining -= got;
        bypass -= got;
    }
    if (remaining > 0) {
        // The window is empty by now, so refilling it drops no unread bytes. At the end of the
        // file the refill is empty and the count comes out short.
        FillBuffer();
        delivered += take(remaining);
    }
    return delivered;
}

DWORD CGfxArchive::Write(const void* buffer, DWORD count)
{
    if (m_pFile == nullptr || IsLoading() || m_bFailed || buffer == nullptr)
        return 0;
    const BYTE* in = static_cast<const BYTE*>(buffer);

    // Tops up the window first to keep the bytes in order. With 96 of 4096 bytes used, a write of
    // 10000 puts 4000 here, flushes, sends 4096 directly and buffers the last 1904.
    const DWORD first = std::min(count, Room(m_lpBufCur, m_lpBufMax));
    if (first != 0) {
        std::memcpy(m_lpBufCur, in, first);
        m_lpBufCur += first;
    }
    DWORD remaining = count - first;
    if (remaining == 0)
        return count;
    in += first;

    // Must come before the direct write, or the buffered bytes would land after newer ones.
    if (!Flush())
        return 0;
    const DWORD bypass = remaining - remaining % m_nBufSize;
    if (bypass > 0) {
        const DWORD written = m_pFile->Write(in, bypass);
        if (written != bypass) {
            m_bFailed = TRUE;
            return first + written;
        }
        in += bypass;
        remaining -= bypass;
        // The block handed out before the bypass lies behind the new position.
        if (m_bDirectBuffer && !NextWriteBlock())
            return count - remaining;
    }
    // Less than one buffer is left, though a direct-buffer file may hand out
    // smaller blocks than asked for.
    while (remaining > 0) {
        const DWORD n = std::min(remaining, Room(m_lpBufCur, m_lpBufMax));
        if (n != 0) {
            std::memcpy(m_lpBufCur, in, n);
            m_lpBufCur += n;
            in += n;
            remaining -= n;
        } else if (!Flush() || Room(m_lpBufCur, m_lpBufMax) == 0) {
            m_bFailed = TRUE;
            return count - remaining;
        }
    }
    return count;
}

BOOL CGfxArchive::Flush()
{
    if (m_pFile == nullptr)
        return !m_bFailed;
    if (IsLoading()) {
        BOOL ok = TRUE;
        // The file is ahead by the bytes not yet taken: with 4096 buffered and 100 used, it moves
        // back 3996, so the next user of the file continues where the reader stopped.
        if (m_lpBufMax != m_lpBufCur)
            ok = m_pFile->Seek(-static_cast<LONGLONG>(Room(m_lpBufCur, m_lpBufMax)));
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
        return ok;
    }
    if (m_bFailed)
        return FALSE;
    if (m_lpBufCur == m_lpBufStart)
        return TRUE;
    const DWORD n = Room(m_lpBufStart, m_lpBufCur);
    if (m_bDirectBuffer) {
        BYTE* unused = nullptr;
        // The data already lies in the file's memory, so only its length is reported. The commit
        // moves the position, hence the new block afterwards.
        if (!m_pFile->GetBuffer(CGfxArchiveFile::BufferCommand::Commit, n, &unused, &unused)) {
            m_bFailed = TRUE;
            return FALSE;
        }
        return NextWriteBlock();
    }
    const DWORD written = m_pFile->Write(m_lpBufStart, n);
    // Emptied even when the write fell short; the sticky failure flag then keeps further data from
    // following the gap.
    m_lpBufCur = m_lpBufStart;
    if (written != n) {
        m_bFailed = TRUE;
        return FALSE;
    }
    return TRUE;
}

BOOL CGfxArchive::Close()
{
    if (m_pFile == nullptr)
        return !m_bFailed;
    // Has to run before the pointers are cleared, as it needs both the file and the window.
    BOOL ok = Flush();
    if (IsStoring() && m_bFailed)
        ok = FALSE;
    m_pFile = nullptr;
    m_lpBufStart = m_lpBufCur = m_lpBufMax = nullptr;
    m_ownBuffer.reset();
    return ok;
}

BOOL CGfxArchive::WriteU8(BYTE value)
{
    return Write(&value, 1) == 1;
}

// Encodes into a local array and sends it with one Write, so byte order does not depend on the
// processor: 0x1234 is stored as 34 12. The wider writers below work the same way.
BOOL CGfxArchive::WriteU16(WORD value)
{
    BYTE bytes[2];
    PutLE16(bytes, value);
    return Write(bytes, sizeof bytes) == sizeof bytes;
}

BOOL CGfxArchive::WriteU32(DWORD value)
{
    BYTE bytes[4];
    PutLE32(bytes, value);
    return Write(bytes, sizeof bytes) == sizeof bytes;
}

BOOL CGfxArchive::WriteU64(ULONGLONG value)
{
    BYTE bytes[8];
    PutLE64(bytes, value);
    return Write(bytes, sizeof bytes) == sizeof bytes;
}

// Stores the bit pattern unchanged, so 1.0f, which is 0x3F800000, becomes 00 00 80 3F.
BOOL CGfxArchive::WriteFloat(float value)
{
    BYTE bytes[4];
    PutLEFloat(bytes, value);
    return Write(bytes, sizeof bytes) == sizeof bytes;
}

BOOL CGfxArchive::WriteDouble(double value)
{
    BYTE bytes[8];
    PutLEDouble(bytes, value);
    return Write(bytes, sizeof bytes) == sizeof bytes;
}

BOOL CGfxArchive::ReadU8(BYTE& value)
{
    BYTE byte;
    if (Read(&byte, 1) != 1)
        return FALSE;
    value = byte;
    return TRUE;
}

BOOL CGfxArchive::ReadU16(WORD& value)
{
    BYTE bytes[2];
    if (Read(bytes, sizeof bytes) != sizeof bytes)
        return FALSE;
    value = GetLE16(bytes);
    return TRUE;
}

// A short read still uses up the bytes it got: with 3 left, this returns FALSE and the archive
// stands at the end.
BOOL CGfxArchive::ReadU32(DWORD& value)
{
    BYTE bytes[4];
    if (Read(bytes, sizeof bytes) != sizeof bytes)
        return FALSE;
    value = GetLE32(bytes);
    return TRUE;
}

BOOL CGfxArchive::ReadU64(ULONGLONG& value)
{
    BYTE bytes[8];
    if (Read(bytes, sizeof bytes) != sizeof bytes)
        return FALSE;
    value = GetLE64(bytes);
    return TRUE;
}

BOOL CGfxArchive::ReadI8(INT8& value)
{
    BYTE bits;
    if (!ReadU8(bits))
        return FALSE;
    value = static_cast<INT8>(bits);
    return TRUE;
}

// Reads the unsigned field of the same width and reinterprets it as two's complement, so 0xFFFE
// becomes -2.
BOOL CGfxArchive::ReadI16(SHORT& value)
{
    WORD bits;
    if (!ReadU16(bits))
        return FALSE;
    value = static_cast<SHORT>(bits);
    return TRUE;
}

BOOL CGfxArchive::ReadI32(LONG& value)
{
    DWORD bits;
    if (!ReadU32(bits))
        return FALSE;
    value = static_cast<LONG>(bits);
    return TRUE;
}

BOOL CGfxArchive::ReadI64(LONGLONG& value)
{
    ULONGLONG bits;
    if (!ReadU64(bits))
        return FALSE;
    value = static_cast<LONGLONG>(bits);
    return TRUE;
}

BOOL CGfxArchive::ReadFloat(float& value)
{
    BYTE bytes[4];
    if (Read(bytes, sizeof bytes) != sizeof bytes)
        return FALSE;
    value = GetLEFloat(bytes);
    return TRUE;
}

BOOL CGfxArchive::ReadDouble(double& value)
{
    BYTE bytes[8];
    if (Read(bytes, sizeof bytes) != sizeof bytes)
        return FALSE;
    value = GetLEDouble(bytes);
    return TRUE;
}
