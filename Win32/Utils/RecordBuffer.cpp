/*
 * Builds a record in one zero-filled block and reads fields back by offset. Allocate must come
 * first; Append then moves the write position, while Read and ReadText leave it alone.
 */
#include "Win32/Utils/RecordBuffer.h"

#include <algorithm>
#include <cstring>

CRecordBuffer::~CRecordBuffer()
{
    delete[] m_pBegin;
}

void CRecordBuffer::Allocate(DWORD capacity)
{
    delete[] m_pBegin;
    // A capacity of 0 still gets one byte, so the pointer is not null, yet Append refuses because
    // no room is left.
    m_pBegin = new BYTE[capacity ? capacity : 1]();
    m_nCapacity = capacity;
    m_pPos = m_pBegin;
    if (capacity >= sizeof(DWORD)) {
        // A block of 20 bytes starts with 16, and the first field goes to offset 4.
        const DWORD following = capacity - sizeof(DWORD);
        std::memcpy(m_pBegin, &following, sizeof following);
        m_pPos += sizeof following;
    }
}

int CRecordBuffer::Append(const void* bytes, DWORD length, BOOL raw)
{
    const DWORD used = GetPosition();
    if (!m_pBegin || used >= m_nCapacity)
        return 0;
    // Summed in 64 bits: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap to 3 and seem to fit.
    const unsigned long long need = static_cast<unsigned long long>(length) + (raw ? 0 : sizeof(DWORD));
    if (need > m_nCapacity - used)
        return 0;
    if (!raw) {
        std::memcpy(m_pPos, &length, sizeof length);
        m_pPos += sizeof length;
    }
    // A field without bytes stays zero.
    if (length && bytes)
        std::memcpy(m_pPos, bytes, length);
    m_pPos += length;
    return 1;
}

int CRecordBuffer::AppendBuffer(const CRecordBuffer& other, BOOL raw)
{
    return Append(other.m_pBegin, other.m_nCapacity, raw);
}

HRESULT CRecordBuffer::WriteTo(IStream* stream) const
{
    return stream->Write(m_pBegin, m_nCapacity, nullptr);
}

bool CRecordBuffer::ReadFrom(IStream* stream)
{
    ULONG read = 0;
    return m_pBegin && SUCCEEDED(stream->Read(m_pBegin, m_nCapacity, &read)) && read == m_nCapacity;
}

bool CRecordBuffer::Read(DWORD offset, void* out, DWORD length) const
{
    // Comparing with the remainder avoids offset + length, which could wrap.
    if (!m_pBegin || offset > m_nCapacity || length > m_nCapacity - offset)
        return false;
    if (length)
        std::memcpy(out, m_pBegin + offset, length);
    return true;
}

bool CRecordBuffer::ReadText(DWORD offset, DWORD bytes, WCHAR* text, DWORD count) const
{
    if (count == 0)
        return false;
    const DWORD characters = std::min<DWORD>(bytes / sizeof(WCHAR), count);
    text[0] = 0;
    // An empty field gives empty text and true; a single stray byte gives false.
    if (characters == 0)
        return bytes == 0;
    if (!Read(offset, text, characters * sizeof(WCHAR)))
        return false;
    WCHAR* end = std::find(text, text + characters, WCHAR(0));
    // Without a terminator, an 8-byte field holding ABCD becomes ABC.
    if (end == text + characters)
        end = text + characters - 1;
    *end = 0;
    return true;
}
