/*
 * Converts a template's production parameters between memory and their length-prefixed record. A
 * read-back record is checked by IsValidRecord before any field is taken from it, while fresh
 * parameters come in through SetFromParams. Both paths end in CopyParms, which keeps the private
 * byte copy, m_nParmsSize and the block's cbParms in step. ToRecord relies on that agreement,
 * because GetRecordSize sizes the buffer from the same values.
 */
#include "Win32/Produce/Templates/ProduceOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Offsets in the read-back block.
constexpr DWORD kListTypeAt = 12;
constexpr DWORD kParamsVersionAt = 20;
constexpr DWORD kParamsAt = 44;
constexpr DWORD kParmsSizeAt = 816;
constexpr DWORD kParmsCountAt = 820;
// Each field is preceded by its length word, so the parameter bytes follow their count: 820 + 4 =
// 824.
constexpr DWORD kParmsAt = 824;
// The written record without a parameter copy: 828 bytes of fields, the
// zero word of the missing copy and 32 bytes of room.
constexpr DWORD kEmptyRecordSize = 864;
constexpr DWORD kFieldsBeforeParms = 828;

} // namespace

CProduceOptions::CProduceOptions()
    : m_nListType(0), m_nVersion(1), m_nParamsVersion(2), m_pParams(new ProductionParams), m_nParmsSize(0),
      m_pParms(nullptr)
{
}

CProduceOptions::CProduceOptions(const CRecordBuffer& record) : CProduceOptions()
{
    if (!IsValidRecord(record))
        return;
    ProductionParams stored;
    record.Read(kParamsAt, &stored, sizeof stored);
    m_pParams->CopyFrom(stored);
    m_pParams->m_Compress.lpParms = 0;
    // Read after the validity check, so a refused record leaves the list type at 0 and the
    // parameters version at 2.
    record.ReadInt(kListTypeAt, &m_nListType);
    record.ReadInt(kParamsVersionAt, &m_nParamsVersion);
    record.ReadInt(kParmsSizeAt, &m_nParmsSize);
    const DWORD size = m_pParams->m_Compress.cbParms;
    if (size) {
        BYTE* block = nullptr;
        DWORD capacity = 0;
        record.GetBlock(&block, &capacity);
        CopyParms(block + kParmsAt, size);
    }
}

bool CProduceOptions::IsValidRecord(const CRecordBuffer& record)
{
    DWORD blockSize = 0;
    DWORD cbParms = 0;
    DWORD stored = 0;
    // The word just before the block is its length prefix; any size other than that of
    // ProductionParams means a different layout.
    if (!record.ReadDword(kParamsAt - 4, &blockSize) || blockSize != ProductionParams::kSize ||
        !record.ReadDword(kParamsAt + offsetof(ProductionParams, m_Compress) + offsetof(StoredCompressOptions, cbParms),
                          &cbParms) ||
        !record.ReadDword(kParmsCountAt, &stored))
        return false;
    // A record without parameters stores a count of 4 for its zero word while cbParms is 0, so the
    // two are compared only when cbParms is nonzero.
    return cbParms == 0 || (stored == cbParms && cbParms <= record.GetCapacity() - kParmsAt);
}

int CProduceOptions::ListTypeOfOutputType(int outputType)
{
    switch (outputType) {
    case CProductionSettings::kMpeg:
        return 2;
    case CProductionSettings::kWindowsMedia:
        return 3;
    case CProductionSettings::kRealVideo:
        return 4;
    default:
        return 1;
    }
}

// Nulling both pointers lets the destructor run after an explicit call without a second delete.
void CProduceOptions::Clear()
{
    delete[] m_pParms;
    m_pParms = nullptr;
    delete m_pParams;
    m_pParams = nullptr;
}

// Needs m_pParams to exist. With null `parms` or zero `size` the object ends up with no copy and
// cbParms 0, whatever the block said before.
void CProduceOptions::CopyParms(const void* parms, DWORD size)
{
    delete[] m_pParms;
    m_pParms = nullptr;
    m_nParmsSize = 0;
    m_pParams->m_Compress.cbParms = 0;
    if (!parms || !size)
        return;
    m_pParms = new BYTE[size];
    std::memcpy(m_pParms, parms, size);
    m_nParmsSize = static_cast<INT>(size);
    m_pParams->m_Compress.cbParms = size;
}

void CProduceOptions::SetFromParams(const ProductionParams& params, const void* parms)
{
    // The block is gone after Clear, so it is made again here.
    if (!m_pParams)
        m_pParams = new ProductionParams;
    m_pParams->CopyFrom(params);
    m_pParams->m_Compress.lpParms = 0;
    m_nListType = ListTypeOfOutputType(params.m_nOutputType);
    CopyParms(parms, params.m_Compress.cbParms);
}

DWORD CProduceOptions::GetRecordSize() const
{
    if (!m_pParams)
        return kEmptyRecordSize;
    // The block's only format is its own header: a larger stored count
    // means nothing and must not size the record.
    const DWORD cbFormat = std::min<DWORD>(m_pParams->m_Compress.cbFormat, sizeof(BITMAPINFOHEADER));
    const DWORD cbParms = m_pParms ? m_pParams->m_Compress.cbParms : 0;
    // With cbFormat 40 and 100 parameter bytes this gives 40 + 100 + 824 = 964, the same as the
    // cbFormat 0 branch. With cbFormat 1 and no copy it gives 825, which the floor below raises to
    // 832.
    const DWORD size = cbFormat ? cbFormat + cbParms + 824 : cbParms + kEmptyRecordSize;
    // A small cbFormat must not leave the record shorter than its fields.
    return std::max(size, kFieldsBeforeParms + (m_pParms ? cbParms : 4));
}

// The caller owns the returned record. The order of the appends fixes the offsets that reading
// depends on.
CRecordBuffer* CProduceOptions::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(GetRecordSize());
    const INT zero = 0;
    record->Append(&m_nVersion, 4, FALSE);
    record->Append(&m_nListType, 4, FALSE);
    record->Append(&m_nParamsVersion, 4, FALSE);
    record->Append(&zero, 4, FALSE);
    record->Append(&zero, 4, FALSE);
    ProductionParams stored;
    if (m_pParams)
        stored.CopyFrom(*m_pParams);
    stored.m_Compress.lpParms = 0;
    if (!m_pParms)
        stored.m_Compress.cbParms = 0;
    record->Append(&stored, ProductionParams::kSize, FALSE);
    record->Append(&m_nParmsSize, 4, FALSE);
    if (m_pParms)
        record->Append(m_pParms, stored.m_Compress.cbParms, FALSE);
    else
        record->Append(&zero, 4, FALSE);
    return record;
}
