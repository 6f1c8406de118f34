#pragma once
// CRecordBuffer: the block every template record is built in and read
// from. A block starts with a u32 holding its capacity - 4 (the number of
// bytes after that word), then the fields back to back: a length-prefixed
// field is [u32 byte count][bytes], a raw field the bytes alone, a nested
// record its whole block. The block is zero-filled when allocated.
//
// Records are written whole with one stream write. A record of fixed size
// is read whole; a record of variable size is read by its leading word n
// and then n bytes, so in such a read-back block every field lies four
// bytes earlier than in the written layout.
//
// Nothing is ever written or read outside the block: Append refuses a
// field that does not fit (0, nothing written), and the readers below
// answer false for bytes past the capacity, so a record whose stored
// counts reach past its bytes is refused by whoever reads it. Integers are
// little-endian, as the host's.

#include <bit>

#include "Platform/Com/Stream.h"
#include "Platform/Win/Base/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "template records are written in the host's byte order");

class CRecordBuffer {
public:
    CRecordBuffer() = default;
    virtual ~CRecordBuffer();

    CRecordBuffer(const CRecordBuffer&) = delete;
    CRecordBuffer& operator=(const CRecordBuffer&) = delete;

    // Replaces any block by a zero-filled one of `capacity` bytes whose
    // first word is capacity - 4, with the write position after that word.
    void Allocate(DWORD capacity);
    // Appends [length][bytes], or the bytes alone when `raw`. 0 (nothing
    // written) when the field does not fit in the rest of the block.
    int Append(const void* bytes, DWORD length, BOOL raw);
    // Append of `other`'s whole block.
    int AppendBuffer(const CRecordBuffer& other, BOOL raw);
    // Back to offset 0, before the leading word.
    void Rewind() { m_pPos = m_pBegin; }
    void GetBlock(BYTE** block, DWORD* capacity) const
    {
        *block = m_pBegin;
        *capacity = m_nCapacity;
    }

    // The whole block written at the stream's position with one write.
    HRESULT WriteTo(IStream* stream) const;
    // Fills the whole block from the stream's position; false on a failed
    // or short read.
    bool ReadFrom(IStream* stream);

    DWORD GetCapacity() const { return m_nCapacity; }
    // The write position as an offset from the start of the block.
    DWORD GetPosition() const { return static_cast<DWORD>(m_pPos - m_pBegin); }
    // Copies `length` bytes at `offset`; false (and nothing copied) when
    // they are not all inside the block.
    bool Read(DWORD offset, void* out, DWORD length) const;
    bool ReadDword(DWORD offset, DWORD* value) const { return Read(offset, value, sizeof *value); }
    bool ReadInt(DWORD offset, INT* value) const { return Read(offset, value, sizeof *value); }
    // Copies a UTF-16 field of `bytes` bytes into `text` of `count`
    // characters, terminated within the field (a field that fills its width
    // loses its last character to the terminator).
    bool ReadText(DWORD offset, DWORD bytes, WCHAR* text, DWORD count) const;

private:
    BYTE* m_pBegin = nullptr;
    BYTE* m_pPos = nullptr;
    DWORD m_nCapacity = 0;
};
