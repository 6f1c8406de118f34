#pragma once
// CProduceOptions: the complete parameters of one production template:
// the 768-byte production parameter block and a copy of the compressor
// parameters its cbParms counts (the block's lpParms slot means nothing in
// a record; the copy stands for it). The owner calls Clear and deletes it.
//
// Written form, every field length-prefixed: version 1 at 8, list type at
// 16, parameters version 2 at 24, two zero words at 32 and 40, the block at
// 48, the parameter size at 820, then [n][the parameter bytes] at 824 (n =
// cbParms, or 4 with one zero word when there are none). The capacity is
// 864 + cbParms for the usual cbFormat of 40, never less than the fields
// fill. A record is read back by its leading word, so in the read-back
// block every field lies four bytes earlier.

#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Utils/RecordBuffer.h"

class CProduceOptions {
public:
    CProduceOptions();
    // From a read-back record; a record that IsValidRecord refuses gives
    // the default options.
    explicit CProduceOptions(const CRecordBuffer& record);
    ~CProduceOptions() { Clear(); }
    CProduceOptions(const CProduceOptions&) = delete;
    CProduceOptions& operator=(const CProduceOptions&) = delete;

    // Whether a read-back record holds a block and the parameter bytes its
    // cbParms counts, all inside the record.
    static bool IsValidRecord(const CRecordBuffer& record);
    // The list type of an output type: 2 MPEG, 3 Windows Media, 4
    // RealVideo, 1 for the AVI family and anything else.
    static int ListTypeOfOutputType(int outputType);

    // Frees the parameter copy and the block.
    void Clear();
    // A copy of `params` with `parms` (cbParms bytes, null for none).
    void SetFromParams(const ProductionParams& params, const void* parms);
    void SetFromSettings(const CProductionSettings& settings)
    {
        SetFromParams(settings.GetParams(), settings.GetCompressorState());
    }
    DWORD GetRecordSize() const;
    CRecordBuffer* ToRecord() const;

    INT m_nListType;
    INT m_nVersion;
    INT m_nParamsVersion;
    ProductionParams* m_pParams;
    INT m_nParmsSize;
    BYTE* m_pParms;

private:
    void CopyParms(const void* parms, DWORD size);
};
