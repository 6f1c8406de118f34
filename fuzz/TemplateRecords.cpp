// The record readers of the template stores: a production template entry,
// a production options record in its read-back form, a stored media type and
// capture compressor settings. The first byte picks the reader; the rest is
// the record, in a block of its own size. Whatever a reader accepts writes
// a record that it accepts again.

#include <cstring>
#include <memory>

#include "Win32/Produce/Templates/MediaTypeRecord.h"
#include "Win32/Produce/Templates/ProduceOptions.h"
#include "Win32/Produce/Templates/ProduceProfileEntry.h"
#include "Win32/Produce/Templates/VideoCompressorSettings.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::unique_ptr<CRecordBuffer> Block(const uint8_t* data, size_t size)
{
    auto record = std::make_unique<CRecordBuffer>();
    record->Allocate(static_cast<DWORD>(size));
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record->GetBlock(&block, &capacity);
    if (size)
        std::memcpy(block, data, size);
    return record;
}

// The read-back form of a written record: the bytes after its leading word.
std::unique_ptr<CRecordBuffer> ReadBack(const CRecordBuffer& written)
{
    BYTE* block = nullptr;
    DWORD capacity = 0;
    written.GetBlock(&block, &capacity);
    return Block(block + 4, capacity - 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t kind = data[0] % 4;
    std::unique_ptr<CRecordBuffer> record = Block(data + 1, size - 1);
    switch (kind) {
    case 0: {
        CProduceProfileEntry entry(*record);
        std::unique_ptr<CRecordBuffer> written(entry.ToRecord());
        CProduceProfileEntry back(*written);
        FUZZ_CHECK(back.IsSameEntry(entry), "an entry reads back with another name");
        break;
    }
    case 1: {
        if (!CProduceOptions::IsValidRecord(*record)) {
            CProduceOptions refused(*record);
            FUZZ_CHECK(refused.m_pParms == nullptr, "a refused options record kept parameters");
            break;
        }
        CProduceOptions options(*record);
        std::unique_ptr<CRecordBuffer> written(options.ToRecord());
        FUZZ_CHECK(CProduceOptions::IsValidRecord(*ReadBack(*written)), "written options are refused");
        break;
    }
    case 2: {
        CMediaTypeRecord type(*record);
        std::unique_ptr<CRecordBuffer> written(type.ToRecord());
        FUZZ_CHECK(CMediaTypeRecord::IsValidRecord(*written), "a written media type is refused");
        break;
    }
    default: {
        CVideoCompressorSettings settings(*record);
        std::unique_ptr<CRecordBuffer> written(settings.ToRecord());
        FUZZ_CHECK(CVideoCompressorSettings::IsValidRecord(*written), "written compressor settings are refused");
        break;
    }
    }
    return 0;
}
