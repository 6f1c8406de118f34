/*
 * Holds a video compressor's settings and turns them into a flat record and back. ToRecord appends
 * the fields in a fixed order, and the record constructor reads them at the offsets that follow
 * from that order, once IsValidRecord has checked the variable part. The object owns its state
 * block: SetState and the copy constructor make their own copy, and Clear frees it.
 */
#include "Win32/Produce/Templates/VideoCompressorSettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Each offset is that of a value, past its four-byte length, so the next one is this plus the
// value's size plus 4: the GUID at 8 takes 16 bytes, giving 8 + 16 + 4 = 28.
constexpr DWORD kGuidAt = 8;
constexpr DWORD kEnabledAt = 28;
constexpr DWORD kKeyFrameRateAt = 36;
constexpr DWORD kQualityAt = 44;
constexpr DWORD kPFramesAt = 56;
constexpr DWORD kWindowSizeAt = 64;
constexpr DWORD kNameBytesAt = 72;
constexpr DWORD kNameAt = 76;
// A stored name holds at most 100 UTF-16 units with its terminator.
constexpr DWORD kMaxNameBytes = 2 * CVideoCompressorSettings::kNameLength;

} // namespace

CVideoCompressorSettings::CVideoCompressorSettings()
    : m_guid(GUID_NULL), m_bEnabled(0), m_szName{}, m_nKeyFrameRate(0), m_dQuality(0.0), m_nPFramesPerKeyFrame(0),
      m_nWindowSize(0), m_nStateSize(0), m_pState(nullptr)
{
}

// Delegating first leaves m_pState null, so the Clear inside SetState has no stray pointer to
// delete.
CVideoCompressorSettings::CVideoCompressorSettings(const CVideoCompressorSettings& other)
    : CVideoCompressorSettings()
{
    m_guid = other.m_guid;
    m_bEnabled = other.m_bEnabled;
    m_nKeyFrameRate = other.m_nKeyFrameRate;
    m_dQuality = other.m_dQuality;
    m_nPFramesPerKeyFrame = other.m_nPFramesPerKeyFrame;
    m_nWindowSize = other.m_nWindowSize;
    SetName(other.m_szName);
    SetState(other.m_pState, other.m_pState ? other.m_nStateSize : 0);
}

CVideoCompressorSettings::CVideoCompressorSettings(const CRecordBuffer& record) : CVideoCompressorSettings()
{
    if (!IsValidRecord(record))
        return;
    DWORD nameBytes = 0;
    record.Read(kGuidAt, &m_guid, sizeof m_guid);
    record.ReadInt(kEnabledAt, &m_bEnabled);
    record.ReadInt(kKeyFrameRateAt, &m_nKeyFrameRate);
    record.Read(kQualityAt, &m_dQuality, sizeof m_dQuality);
    record.ReadInt(kPFramesAt, &m_nPFramesPerKeyFrame);
    record.Read(kWindowSizeAt, &m_nWindowSize, sizeof m_nWindowSize);
    record.ReadDword(kNameBytesAt, &nameBytes);
    record.ReadText(kNameAt, nameBytes, m_szName, kNameLength);
    INT stateSize = 0;
    // The name's length moves everything after it: with two characters and the terminator L is 6,
    // so the state size is at 86 and the block at 94.
    record.ReadInt(kNameAt + nameBytes + 4, &stateSize);
    if (stateSize > 0) {
        BYTE* block = nullptr;
        DWORD capacity = 0;
        record.GetBlock(&block, &capacity);
        SetState(block + kNameAt + nameBytes + 12, stateSize);
    }
}

bool CVideoCompressorSettings::IsValidRecord(const CRecordBuffer& record)
{
    DWORD nameBytes = 0;
    INT stateSize = 0;
    if (!record.ReadDword(kNameBytesAt, &nameBytes) || nameBytes > kMaxNameBytes ||
        !record.ReadInt(kNameAt + nameBytes + 4, &stateSize) || stateSize < 0)
        return false;
    if (stateSize == 0)
        return true;
    DWORD stored = 0;
    // The block's own count must repeat the state size, and the sum is made in 64 bits so that a
    // huge count cannot wrap round and pass.
    return record.ReadDword(kNameAt + nameBytes + 8, &stored) && stored == static_cast<DWORD>(stateSize) &&
           static_cast<unsigned long long>(kNameAt) + nameBytes + 12 + stored <= record.GetCapacity();
}

// The size stays as it was; SetState relies on that, and GetStateSize resets it later.
void CVideoCompressorSettings::Clear()
{
    delete[] m_pState;
    m_pState = nullptr;
}

void CVideoCompressorSettings::SetName(const WCHAR* name)
{
    std::fill(std::begin(m_szName), std::end(m_szName), WCHAR(0));
    if (!name)
        return;
    for (int i = 0; i < kNameLength - 1 && name[i]; ++i)
        m_szName[i] = name[i];
}

int CVideoCompressorSettings::GetStateSize()
{
    if (!m_pState)
        m_nStateSize = 0;
    return m_nStateSize;
}

void CVideoCompressorSettings::GetState(BYTE** state, int* size)
{
    *state = m_pState;
    *size = GetStateSize();
}

void CVideoCompressorSettings::SetState(const BYTE* state, int size)
{
    // The size is stored before the old block goes. The source must not lie in this object's own
    // block, which Clear frees before the copy.
    SetStateSize(size);
    Clear();
    if (m_nStateSize && state) {
        m_pState = new BYTE[m_nStateSize];
        std::memcpy(m_pState, state, m_nStateSize);
    }
}

void CVideoCompressorSettings::SetEnabled(int enabled)
{
    m_bEnabled = enabled;
    // Disabling drops the state block; enabling leaves it alone.
    if (!enabled)
        SetState(nullptr, 0);
}

// The caller owns the returned record.
CRecordBuffer* CVideoCompressorSettings::ToRecord() const
{
    // A size without a block is written as no block.
    const INT stateSize = m_pState ? m_nStateSize : 0;
    DWORD nameLength = 0;
    while (nameLength < kNameLength - 1 && m_szName[nameLength])
        ++nameLength;
    auto* record = new CRecordBuffer;
    // The fixed 288 bytes are 88 for lengths and plain values plus 200 for the longest name, so a
    // full name still fits.
    record->Allocate(kFixedSize + static_cast<DWORD>(stateSize));
    record->Append(&m_guid, sizeof m_guid, FALSE);
    record->Append(&m_bEnabled, 4, FALSE);
    record->Append(&m_nKeyFrameRate, 4, FALSE);
    record->Append(&m_dQuality, 8, FALSE);
    record->Append(&m_nPFramesPerKeyFrame, 4, FALSE);
    record->Append(&m_nWindowSize, 8, FALSE);
    record->Append(m_szName, (nameLength + 1) * sizeof(WCHAR), FALSE);
    record->Append(&stateSize, 4, FALSE);
    if (stateSize)
        record->Append(m_pState, static_cast<DWORD>(stateSize), FALSE);
    return record;
}
