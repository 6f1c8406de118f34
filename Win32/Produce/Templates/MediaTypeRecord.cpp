/*
 * Owns one DirectShow media type and converts it to and from a flat byte record. Each constructor
 * ends with a CreateMediaType copy, which the destructor frees. StoreType and LoadType share one
 * table of offsets, so ToRecord and the record constructor stay mirror images of each other. The
 * frame accessors go through VideoInfo, which hands out the format block in place, so a setter
 * edits the held type directly.
 */
#include "Win32/Produce/Templates/MediaTypeRecord.h"

#include <cstring>

namespace {

constexpr FOURCC kVyuy = mmioFOURCC('V', 'Y', 'U', 'Y');

// The 72-byte 32-bit layout of AM_MEDIA_TYPE.
constexpr DWORD kMajorAt = 0;
constexpr DWORD kSubAt = 16;
constexpr DWORD kFixedAt = 32;
constexpr DWORD kTemporalAt = 36;
constexpr DWORD kSampleSizeAt = 40;
constexpr DWORD kFormatTypeAt = 44;
// The offsets assume 4-byte pointers: the format type ends at 44 + 16 = 60, pUnk takes 60 to 63,
// the format size sits at 64 and pbFormat fills 68 to 71.
constexpr DWORD kFormatSizeAt = 64;

AM_MEDIA_TYPE* DefaultMediaType()
{
    VIDEOINFOHEADER format{};
    // Counted in units of 100 ns: 10000000 / 333667 is about 29.97.
    format.AvgTimePerFrame = 333667;
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = 352;
    format.bmiHeader.biHeight = 240;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 16;
    format.bmiHeader.biCompression = kVyuy;
    format.bmiHeader.biSizeImage = 352 * 240 * 2;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = format.bmiHeader.biSizeImage;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof format;
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    // Both structures are locals, so only the copy, format block included, may leave this
    // function.
    return CreateMediaType(&type);
}

void StoreType(const AM_MEDIA_TYPE& type, BYTE* out)
{
    std::memset(out, 0, CMediaTypeRecord::kStoredTypeSize);
    std::memcpy(out + kMajorAt, &type.majortype, sizeof(GUID));
    std::memcpy(out + kSubAt, &type.subtype, sizeof(GUID));
    std::memcpy(out + kFixedAt, &type.bFixedSizeSamples, 4);
    std::memcpy(out + kTemporalAt, &type.bTemporalCompression, 4);
    std::memcpy(out + kSampleSizeAt, &type.lSampleSize, 4);
    std::memcpy(out + kFormatTypeAt, &type.formattype, sizeof(GUID));
    std::memcpy(out + kFormatSizeAt, &type.cbFormat, 4);
}

void LoadType(const BYTE* in, AM_MEDIA_TYPE* type)
{
    *type = AM_MEDIA_TYPE{};
    std::memcpy(&type->majortype, in + kMajorAt, sizeof(GUID));
    std::memcpy(&type->subtype, in + kSubAt, sizeof(GUID));
    std::memcpy(&type->bFixedSizeSamples, in + kFixedAt, 4);
    std::memcpy(&type->bTemporalCompression, in + kTemporalAt, 4);
    std::memcpy(&type->lSampleSize, in + kSampleSizeAt, 4);
    std::memcpy(&type->formattype, in + kFormatTypeAt, sizeof(GUID));
    std::memcpy(&type->cbFormat, in + kFormatSizeAt, 4);
}

} // namespace

CMediaTypeRecord::CMediaTypeRecord() : m_pMediaType(DefaultMediaType()) {}

CMediaTypeRecord::CMediaTypeRecord(const AM_MEDIA_TYPE& type) : m_pMediaType(CreateMediaType(&type)) {}

CMediaTypeRecord::CMediaTypeRecord(const CRecordBuffer& record)
{
    if (!IsValidRecord(record)) {
        m_pMediaType = DefaultMediaType();
        return;
    }
    BYTE stored[kStoredTypeSize];
    // Bytes 0 to 7 are the two leading counts, so the stored type begins at 8.
    record.Read(8, stored, kStoredTypeSize);
    AM_MEDIA_TYPE type;
    LoadType(stored, &type);
    BYTE* block = nullptr;
    DWORD capacity = 0;
    record.GetBlock(&block, &capacity);
    // This points into the record only until CreateMediaType has copied the block; a format size
    // of 0 gives a null pointer.
    type.pbFormat = type.cbFormat ? block + kHeaderSize : nullptr;
    m_pMediaType = CreateMediaType(&type);
}

CMediaTypeRecord::~CMediaTypeRecord()
{
    DeleteMediaType(m_pMediaType);
}

bool CMediaTypeRecord::IsValidRecord(const CRecordBuffer& record)
{
    DWORD typeSize = 0;
    DWORD typeFormatSize = 0;
    DWORD formatSize = 0;
    if (!record.ReadDword(4, &typeSize) || typeSize != kStoredTypeSize ||
        !record.ReadDword(8 + kFormatSizeAt, &typeFormatSize) || !record.ReadDword(80, &formatSize))
        return false;
    // Both copies of the format size must agree, and the header plus the format must fit: an
    // 88-byte format needs a capacity of at least 84 + 88 = 172.
    return typeFormatSize == formatSize && formatSize <= record.GetCapacity() - kHeaderSize;
}

AM_MEDIA_TYPE* CMediaTypeRecord::SetMediaType(const AM_MEDIA_TYPE& type)
{
    // Copying before freeing keeps this right when `type` is the media type already held.
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    DeleteMediaType(m_pMediaType);
    m_pMediaType = copy;
    return m_pMediaType;
}

AM_MEDIA_TYPE* CMediaTypeRecord::GetFormat(BYTE** format) const
{
    *format = m_pMediaType ? m_pMediaType->pbFormat : nullptr;
    return m_pMediaType;
}

bool CMediaTypeRecord::IsVideo() const
{
    return m_pMediaType && m_pMediaType->majortype == MEDIATYPE_Video;
}

DWORD CMediaTypeRecord::GetRecordSize() const
{
    return m_pMediaType->cbFormat + kHeaderSize;
}

CRecordBuffer* CMediaTypeRecord::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(GetRecordSize());
    BYTE stored[kStoredTypeSize];
    StoreType(*m_pMediaType, stored);
    record->Append(stored, kStoredTypeSize, FALSE);
    record->Append(m_pMediaType->pbFormat, m_pMediaType->cbFormat, FALSE);
    return record;
}

VIDEOINFOHEADER* CMediaTypeRecord::VideoInfo() const
{
    // The size test precedes the cast, so callers may read the whole header.
    if (!IsVideo() || m_pMediaType->formattype != FORMAT_VideoInfo || !m_pMediaType->pbFormat ||
        m_pMediaType->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(m_pMediaType->pbFormat);
}

int CMediaTypeRecord::SetFrameRate(double fps)
{
    VIDEOINFOHEADER* info = VideoInfo();
    if (!info)
        return 0;
    // The fraction is cut off: 25 gives 400000, and 29.97 gives 333667.
    info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000.0 / fps);
    return 1;
}

double CMediaTypeRecord::GetFrameRate() const
{
    const VIDEOINFOHEADER* info = VideoInfo();
    if (!info || info->AvgTimePerFrame == 0)
        return 0.0;
    // This equals 10000000 / AvgTimePerFrame: 400000 gives 2500 * 0.01 = 25.
    return (1000000000.0 / static_cast<double>(info->AvgTimePerFrame)) * 0.01;
}

int CMediaTypeRecord::SetFrameSize(INT width, INT height)
{
    VIDEOINFOHEADER* info = VideoInfo();
    if (!info)
        return 0;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    return 1;
}

void CMediaTypeRecord::GetFrameSize(INT* width, INT* height) const
{
    const VIDEOINFOHEADER* info = VideoInfo();
    *width = info ? info->bmiHeader.biWidth : 0;
    *height = info ? info->bmiHeader.biHeight : 0;
}
