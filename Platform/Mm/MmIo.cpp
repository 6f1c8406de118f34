/*
 * Implements the mmio calls on top of C stdio streams. A handle stands for a shared MmFile in
 * g_files, and the calls that take a handle look it up first and hold that reference until they
 * return. The stream's own position is what carries over from one call to the next, so order
 * matters: a reader descends into a chunk, reads and ascends, while a writer creates a chunk,
 * writes its data and ascends so that the size gets filled in.
 */
#include "Platform/Mm/MmIo.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Platform/Win/Kernel/HandleTable.h"
#include "Platform/Win/Kernel/OrdinaryFile.h"

namespace {

// Closed with the last reference: a call still using it on another thread
// when mmioClose takes its handle away keeps it open until the call ends.
struct MmFile {
    explicit MmFile(FILE* opened) : file(opened) {}
    ~MmFile() { std::fclose(file); }
    FILE* const file;
};

win::HandleTable<MmFile> g_files{win::HandleKind::Mmio};

std::shared_ptr<MmFile> Find(HMMIO handle) { return g_files.Find(handle); }

// Builds the value from little-endian bytes whatever the host's byte order: 24 00 00 00 gives 36.
// The last byte is cast before the shift because a promoted int shifted by 24 could reach the sign
// bit. On a short read `value` is left alone.
bool ReadDword(FILE* file, DWORD& value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return true;
}

bool WriteDword(FILE* file, DWORD value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool IsContainer(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

} // namespace

HMMIO mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags)
{
    auto fail = [info](MMRESULT error) -> HMMIO {
        if (info)
            info->wErrorRet = error;
        return nullptr;
    };
    if (!path || !*path)
        return fail(MMIOERR_FILENOTFOUND);
    // "r+b" needs an existing file and keeps its contents, which is why MMIO_WRITE without
    // MMIO_CREATE uses it: "wb" would truncate the file.
    const char* mode = "rb";
    if (flags & MMIO_CREATE)
        mode = (flags & MMIO_READWRITE) ? "w+b" : "wb";
    else if (flags & MMIO_READWRITE)
        mode = "r+b";
    else if (flags & MMIO_WRITE)
        mode = "r+b";
    // A pipe's open would wait for its other end, a device's for the device.
    if (win::NamesOtherThanFile(path))
        return fail((flags & MMIO_CREATE) ? MMIOERR_CANNOTOPEN : MMIOERR_FILENOTFOUND);
    FILE* file = std::fopen(path, mode);
    if (!file)
        return fail((flags & MMIO_CREATE) ? MMIOERR_CANNOTOPEN : MMIOERR_FILENOTFOUND);
    // From here the MmFile owns the stream, so no path below calls fclose itself.
    HMMIO handle = g_files.Add<HMMIO>(std::make_shared<MmFile>(file));
    if (!handle)
        return fail(MMIOERR_OUTOFMEMORY);
    if (info) {
        info->wErrorRet = 0;
        info->hmmio = handle;
    }
    return handle;
}

MMRESULT mmioClose(HMMIO handle, UINT)
{
    // The handle stops resolving at once, while this reference keeps the stream open long enough
    // for the flush below.
    const std::shared_ptr<MmFile> file = g_files.Remove(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    // What the file still buffers is written now, whoever closes it last.
    return std::fflush(file->file) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioRead(HMMIO handle, char* buffer, LONG count)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file || !buffer || count < 0)
        return -1;
    size_t read = std::fread(buffer, 1, static_cast<size_t>(count), file->file);
    // A short count at the end of the file is a normal result, down to 0; only a stream error
    // gives -1.
    if (read < static_cast<size_t>(count) && std::ferror(file->file))
        return -1;
    return static_cast<LONG>(read);
}

LONG mmioWrite(HMMIO handle, const char* buffer, LONG count)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file || !buffer || count < 0)
        return -1;
    size_t written = std::fwrite(buffer, 1, static_cast<size_t>(count), file->file);
    // A partial write counts as a failure, although some of the bytes may have gone out.
    return written == static_cast<size_t>(count) ? count : -1;
}

LONG mmioSeek(HMMIO handle, LONG offset, int origin)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file || std::fseek(file->file, offset, origin) != 0)
        return -1;
    return static_cast<LONG>(std::ftell(file->file));
}

MMRESULT mmioFlush(HMMIO handle, UINT)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    return std::fflush(file->file) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioDescend(HMMIO handle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    // *chunk is written only on a match, so a failed search leaves the caller's values as they
    // were.
    FOURCC wantedId = chunk->ckid;
    FOURCC wantedType = chunk->fccType;
    // The parent's data ends here, and -1 means no limit but the file's end. A RIFF at 0 with size
    // 36 ends at 8 + 36 = 44, so a header at 36 still fits and one at 38 does not.
    long end = parent ? static_cast<long>(parent->dwDataOffset + parent->cksize) : -1;
    while (true) {
        long at = std::ftell(file->file);
        if (at < 0 || (end >= 0 && at + 8 > end))
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        if (!ReadDword(file->file, found.ckid) || !ReadDword(file->file, found.cksize))
            return MMIOERR_CHUNKNOTFOUND;
        // Counted from just after the id and size, for containers too: a RIFF at 0 gets offset 8,
        // though the stream stands at 12 once its form type is read.
        found.dwDataOffset = static_cast<DWORD>(at + 8);
        if (IsContainer(found.ckid) && !ReadDword(file->file, found.fccType))
            return MMIOERR_CHUNKNOTFOUND;
        // With no find flag the first chunk met is taken.
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = found.ckid == wantedId;
        else if (flags & MMIO_FINDRIFF)
            match = found.ckid == FOURCC_RIFF && found.fccType == wantedType;
        else if (flags & MMIO_FINDLIST)
            match = found.ckid == FOURCC_LIST && found.fccType == wantedType;
        if (match) {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Skip the chunk and its pad byte.
        unsigned long long next = static_cast<unsigned long long>(found.dwDataOffset) + found.cksize + (found.cksize & 1);
        if (next > 0x7FFFFFFF || std::fseek(file->file, static_cast<long>(next), SEEK_SET) != 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO handle, LPMMCKINFO chunk, UINT)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    // The size of a created chunk is measured from the current position, so the stream must stand
    // at the end of its data, and inner chunks must be left before outer ones. With data at 44 and
    // the stream at 49 the size is 5; a pad byte follows, which the size leaves out, and the
    // stream ends at 50.
    if (chunk->dwFlags & MMIO_DIRTY) {
        long end = std::ftell(file->file);
        if (end < 0)
            return MMIOERR_CANNOTSEEK;
        DWORD size = static_cast<DWORD>(end) - chunk->dwDataOffset;
        if (size & 1) {
            if (std::fputc(0, file->file) == EOF)
                return MMIOERR_CANNOTWRITE;
        }
        if (size != chunk->cksize) {
            // The size field is the four bytes just before the data. It is rewritten only when the
            // size given at creation proved wrong.
            if (std::fseek(file->file, static_cast<long>(chunk->dwDataOffset) - 4, SEEK_SET) != 0 ||
                !WriteDword(file->file, size))
                return MMIOERR_CANNOTWRITE;
            chunk->cksize = size;
        }
        chunk->dwFlags &= ~MMIO_DIRTY;
        long after = static_cast<long>(chunk->dwDataOffset + size + (size & 1));
        return std::fseek(file->file, after, SEEK_SET) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
    }
    // Works from the header alone, so it does not matter how much of the data was read: data at 20
    // with size 16 leads to 36.
    long after = static_cast<long>(chunk->dwDataOffset + chunk->cksize + (chunk->cksize & 1));
    return std::fseek(file->file, after, SEEK_SET) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioCreateChunk(HMMIO handle, LPMMCKINFO chunk, UINT flags)
{
    const std::shared_ptr<MmFile> file = Find(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    if (flags & MMIO_CREATERIFF)
        chunk->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        chunk->ckid = FOURCC_LIST;
    long at = std::ftell(file->file);
    if (at < 0)
        return MMIOERR_CANNOTSEEK;
    bool container = IsContainer(chunk->ckid);
    // A container's size includes its four-byte form type, so it cannot be less than 4.
    if (container && chunk->cksize < 4)
        chunk->cksize = 4;
    if (!WriteDword(file->file, chunk->ckid) || !WriteDword(file->file, chunk->cksize) ||
        (container && !WriteDword(file->file, chunk->fccType)))
        return MMIOERR_CANNOTWRITE;
    chunk->dwDataOffset = static_cast<DWORD>(at + 8);
    // Marks the size as provisional, which makes mmioAscend measure it.
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

FOURCC mmioStringToFOURCCA(LPCSTR text, UINT)
{
    // Short text is padded with spaces, so "fmt" gives 'fmt '; anything past four characters is
    // ignored, and null gives four spaces.
    char code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; text && i < 4 && text[i]; ++i)
        code[i] = text[i];
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}
