// The record readers of the template stores: a production template entry,
// a production options record in its read-back form, a stored media type,
// capture compressor settings, a capture template entry, and the capture
// template settings records (audio with its first word; AVI and MPEG video
// in their read-back form, their kind word set to the reader's). The first
// byte picks the reader; the rest is the record, in a block of its own
// size. Whatever a reader accepts writes a record that it accepts again.

#include <cstring>
#include <memory>
#include <string>

#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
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
    const uint8_t kind = data[0] % 8;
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
    case 4: {
        CCapTemplateEntry entry(*record);
        struct Field {
            const WCHAR* text;
            size_t width;
        };
        for (const Field& field : {Field{entry.m_szDisplayName, 64}, Field{entry.m_szDescription, 520},
                                   Field{entry.m_szDeviceName, 100}, Field{entry.m_szEntryName, 40}})
            FUZZ_CHECK(std::char_traits<char16_t>::length(field.text) < field.width, "an entry field runs past its width");
        std::unique_ptr<CRecordBuffer> written(entry.ToRecord());
        const CCapTemplateEntry back(*written);
        FUZZ_CHECK(std::memcmp(&back, &entry, sizeof entry) == 0, "an entry reads back otherwise");
        break;
    }
    case 5: {
        std::unique_ptr<CCapAudioSettings> audio(CCapAudioSettings::CreateFromRecord(data + 1, static_cast<DWORD>(size - 1)));
        if (!audio)
            break;
        std::unique_ptr<CRecordBuffer> written(audio->ToRecord());
        BYTE* block = nullptr;
        DWORD capacity = 0;
        written->GetBlock(&block, &capacity);
        std::unique_ptr<CCapAudioSettings> back(CCapAudioSettings::CreateFromRecord(block, capacity));
        FUZZ_CHECK(back != nullptr, "written audio settings are refused");
        break;
    }
    case 6:
    case 7: {
        BYTE* block = nullptr;
        DWORD capacity = 0;
        record->GetBlock(&block, &capacity);
        if (capacity >= 8) {
            const DWORD videoKind = kind == 6 ? 1 : 2;
            std::memcpy(block + 4, &videoKind, 4);
        }
        std::unique_ptr<CCapVideoSettings> video(CCapVideoSettings::CreateFromRecord(*record));
        if (!video)
            break;
        std::unique_ptr<CRecordBuffer> written(video->ToRecord());
        std::unique_ptr<CCapVideoSettings> back(CCapVideoSettings::CreateFromRecord(*ReadBack(*written)));
        FUZZ_CHECK(back != nullptr && back->m_nKind == video->m_nKind, "written video settings are refused");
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
