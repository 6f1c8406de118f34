#pragma once
// One tagged-record chunk of a library file (.kll) over an open CFile.
//
// A chunk is the u32 magic 0xDEADBEEF, the u32 chunk length (its 8 header
// bytes included) and then typed fields, raw data and nested chunks in the
// order written. An integer field is the type word 1 and a signed 32-bit
// value; a string field is the type word 2, a byte count n and n bytes of
// text. Every number is little-endian.
//
// Reading is tolerant: a missing field, or a field of the other type, gives
// the caller's default and leaves the file where it was, so the next read
// still finds the field; End skips whatever the reader did not take. A
// reader never goes past the end of its chunk: fields, raw data and nested
// chunks that would pass it give their default (or fail) instead, and every
// end test is made in 64 bits so untrusted counts cannot wrap.
//
// After a failed BeginRead the record is closed: End does nothing and the
// file stays where BeginRead stopped (the chunk's start plus the bytes it
// consumed); the caller skips that entry.
//
// The file is borrowed, never owned. Every error the file raises inside an
// operation is caught there and becomes false, the default or 0. One object
// per open chunk, used by one caller at a time on the UI thread.

#include "Platform/Mfc/File.h"
#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"

class CLibraryRecordFile {
public:
    static constexpr DWORD kMagic = 0xDEADBEEF;
    static constexpr DWORD kHeaderSize = 8;
    static constexpr DWORD kIntField = 1;
    static constexpr DWORD kStringField = 2;

    CLibraryRecordFile() = default;
    virtual ~CLibraryRecordFile();
    CLibraryRecordFile(const CLibraryRecordFile&) = delete;
    CLibraryRecordFile& operator=(const CLibraryRecordFile&) = delete;

    // Starts a chunk at the file's position with a placeholder header that
    // End fills in.
    virtual bool BeginWrite(CFile* file);
    // Opens the chunk at the file's position. With a parent, a chunk that
    // would end past the parent's end is refused, as is one shorter than
    // its header.
    virtual bool BeginRead(CFile* file, const CLibraryRecordFile* parent = nullptr);
    virtual bool WriteInt(int value);
    virtual int ReadInt(int defaultValue);
    virtual bool WriteString(const CString& text);
    virtual CString ReadString(const CString& defaultValue);
    // Writing: patches the header with the length and moves behind the
    // chunk. Reading: moves to the chunk's end. Then closes the record.
    virtual void End();
    // The file position minus the chunk's start; 0 when the file fails.
    virtual int GetOffset();

    // A count of entries (an integer field, default 0), never negative and
    // never more than the rest of the chunk could hold at `entrySize` bytes
    // an entry (a nested chunk is at least its header), so a record claiming
    // billions of entries ends its loop at the chunk's end.
    int ReadEntryCount(DWORD entrySize = kHeaderSize);

    // Raw data, untagged. ReadRaw takes nothing and fails when the bytes
    // would pass the chunk's end.
    bool WriteRaw(const void* data, UINT count);
    bool ReadRaw(void* data, UINT count);
    // A double as 8 raw bytes, little-endian IEEE 754.
    bool WriteRawDouble(double value);
    bool ReadRawDouble(double& value);
    // Bytes left between the position and the chunk's end or the file's
    // end, whichever comes first (reading only);
    // a count of entries can never exceed this divided by an entry's size.
    ULONGLONG GetRemaining();

    bool IsOpen() const { return m_pFile != nullptr; }
    bool IsReading() const { return m_bReading; }
    CFile* GetFile() const { return m_pFile; }
    DWORD GetStart() const { return m_dwStart; }
    DWORD GetLength() const { return m_dwLength; }
    // Absolute position of the chunk's end (start + length), in 64 bits.
    ULONGLONG GetEnd() const { return static_cast<ULONGLONG>(m_dwStart) + m_dwLength; }

private:
    // True when `count` more bytes from the position stay inside the chunk.
    bool Fits(ULONGLONG count);
    // Takes the type word of the next field when it is `type`; otherwise
    // (another type, no room for a field, a failing file) leaves it unread.
    bool TakeFieldType(DWORD type);

    CFile* m_pFile = nullptr;
    DWORD m_dwStart = 0;
    DWORD m_dwLength = 0;
    bool m_bReading = false;
};

// The folder of the library file open in `file` (its path up to and
// including the last separator); relative paths in the file's records are
// made against it. Empty for a file without a path.
CString GetLibraryFolder(CFile* file);
