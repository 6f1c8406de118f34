/*
 * Holds the settings of audio, AVI and MPEG capture templates and converts them to and from nested
 * byte records. ToRecord writes the fields, the media type and then the parts of its kind;
 * CreateFromRecord checks and reads them in that same order, so the two must change together.
 * Records are read through a bounds-checked view, and a record that fails a check yields null. The
 * MPEG setters keep the encoder's parameter words in step with the audio and video formats stored
 * beside them. Media types are deep copies owned by their settings object.
 */
#include "Win32/CapLib/Core/CapSettings.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

// One row per parameter word, in index order. Without bounded, any value is accepted and low and
// high have no effect.
struct WordRule {
    INT defaultValue;
    bool bounded;
    INT low;
    INT high;
};

// The parameter words this program sets, with their defaults and bounds;
// word 13 takes only 44100 and 48000 (checked where it is set).
constexpr WordRule kWordRules[CMpegEncoderParams::kWords] = {
    {12, false, 0, 0},           {3, false, 0, 0},     {0, true, 0, 2},  {4, true, 1, 5},
    {1843200, true, 400000, 15000000}, {3, true, 1, 15}, {4, false, 0, 0}, {8, false, 0, 0},
    {12, true, 1, 15},           {2, true, 0, 3},      {0, false, 0, 0}, {1, true, 0, 1},
    {3, true, 0, 9},             {44100, true, 44100, 48000},
};

// Indexed by the code in parameter word 3; SetFrameRateCode reads entries 1 to 4 and uses 30 for
// other codes.
constexpr double kFrameRates[] = {30.0, 23.97, 24.0, 25.0, 29.97, 30.0};

// A row's position is the index that SetColourFormat takes, so reordering rows changes what
// callers select.
struct ColourFormat {
    const GUID* subtype;
    DWORD compression;
    WORD bits;
};

// The first GUID field is the FOURCC with its first character in the lowest byte: 0x59 is Y, 0x56
// is V, 0x31 is 1 and 0x32 is 2.
const GUID kYV12 = {0x32315659, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kVYUY = {0x59555956, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// YV12 is a 12-bit format: its pictures are w x h x 3 / 2 bytes.
const ColourFormat kColourFormats[] = {
    {&MEDIASUBTYPE_YUY2, mmioFOURCC('Y', 'U', 'Y', '2'), 16},
    {&MEDIASUBTYPE_UYVY, mmioFOURCC('U', 'Y', 'V', 'Y'), 16},
    {&kVYUY, mmioFOURCC('V', 'Y', 'U', 'Y'), 16},
    {&kYV12, mmioFOURCC('Y', 'V', '1', '2'), 12},
    {&MEDIASUBTYPE_RGB24, 0, 24},
};

// A picture of 352 x 240 at 16 bits takes 168960 bytes, at 12 bits 126720. A negative height,
// which marks a top-down bitmap, counts by its absolute value. The product is formed in 64 bits,
// and rows are not padded.
DWORD ImageBytes(LONG width, LONG height, WORD bits)
{
    return static_cast<DWORD>(static_cast<long long>(width) * (height < 0 ? -height : height) * bits / 8);
}

// Returns the format block for changing in place, or null when the type is not a complete
// FORMAT_VideoInfo one.
VIDEOINFOHEADER* VideoInfo(AM_MEDIA_TYPE* type)
{
    if (!type || type->formattype != FORMAT_VideoInfo || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
}

// The 32-bit layout of AM_MEDIA_TYPE in a record.
constexpr DWORD kStoredTypeSize = CMediaTypeRecord::kStoredTypeSize;
// Where cbFormat lies in the 32-bit AM_MEDIA_TYPE: three GUIDs and four 4-byte members come before
// it. It is a fixed number because a 64-bit build lays the structure out differently.
constexpr DWORD kFormatSizeAt = 64;

// Bounds-checked reads of a record's bytes.
class RecordView {
public:
    // The view borrows the bytes, which must outlive it.
    RecordView(const BYTE* bytes, DWORD size) : m_bytes(bytes), m_size(size) {}
    bool Dword(DWORD offset, DWORD* value) const
    {
        // The offset is compared first because the subtraction is unsigned and would wrap. With 10
        // bytes, offset 8 leaves 2 and is refused.
        if (!m_bytes || offset > m_size || m_size - offset < 4)
            return false;
        std::memcpy(value, m_bytes + offset, 4);
        return true;
    }
    // An embedded record at `offset` (its first word counts the bytes that
    // follow it): its whole size, or 0 when it reaches past the bytes.
    DWORD Embedded(DWORD offset) const
    {
        DWORD following = 0;
        // Once Dword succeeds, four bytes are known to lie at the offset, so the subtraction
        // cannot wrap.
        if (!Dword(offset, &following) || following > m_size - offset - 4)
            return 0;
        return following + 4;
    }
    // Makes no check itself; callers first prove the range with Embedded.
    const BYTE* At(DWORD offset) const { return m_bytes + offset; }

private:
    const BYTE* m_bytes;
    DWORD m_size;
};

// A record buffer holding a copy of `size` bytes of a whole record.
std::unique_ptr<CRecordBuffer> CopyRecord(const BYTE* bytes, DWORD size)
{
    auto record = std::make_unique<CRecordBuffer>();
    record->Allocate(size);
    // The source's count word is left out, so size must be at least 4; sizes from a successful
    // Embedded call are.
    record->Append(bytes + 4, size - 4, TRUE);
    return record;
}

// A media type record's whole size at `offset` when it is sound: a 72-byte
// type whose format size agrees with the stored block, which fits.
DWORD MediaTypeRecordAt(const RecordView& view, DWORD offset)
{
    const DWORD size = view.Embedded(offset);
    DWORD typeSize = 0;
    DWORD typeFormat = 0;
    DWORD format = 0;
    // The format size is stored twice, 72 bytes into the record as part of the type and again at
    // 80 before the block. Both must equal what remains after the header. The record's size is
    // tested first, so the later subtraction cannot wrap.
    if (size < CMediaTypeRecord::kHeaderSize || !view.Dword(offset + 4, &typeSize) || typeSize != kStoredTypeSize ||
        !view.Dword(offset + 8 + kFormatSizeAt, &typeFormat) || !view.Dword(offset + 80, &format) ||
        typeFormat != format || format != size - CMediaTypeRecord::kHeaderSize)
        return 0;
    return size;
}

// A FORMAT_VideoInfo type must carry a whole header. Other video formats pass without a size
// check, so code that needs the header has to go through VideoInfo and handle null.
bool IsVideoType(const AM_MEDIA_TYPE* type)
{
    if (!type || type->majortype != MEDIATYPE_Video)
        return false;
    if (type->formattype == FORMAT_VideoInfo)
        return type->cbFormat >= sizeof(VIDEOINFOHEADER);
    return type->formattype != FORMAT_WaveFormatEx;
}

bool IsPcmType(const AM_MEDIA_TYPE* type)
{
    // Accepts 16 bytes, a WAVEFORMATEX without its final cbSize word, as PCM formats may be stored
    // that way.
    if (!type || type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx ||
        type->cbFormat < sizeof(WAVEFORMATEX) - 2 || !type->pbFormat)
        return false;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    return wave->wFormatTag == WAVE_FORMAT_PCM && wave->nChannels > 0 && wave->nSamplesPerSec > 0;
}

AM_MEDIA_TYPE* DefaultAudioType()
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 44100;
    // 44100 samples of 4 bytes, which is two channels of 16 bits.
    wave.nAvgBytesPerSec = 176400;
    wave.nBlockAlign = 4;
    wave.wBitsPerSample = 16;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = 14000;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = 18;
    type.pbFormat = reinterpret_cast<BYTE*>(&wave);
    // CreateMediaType copies the format block, so pointing pbFormat at the local variable is fine.
    return CreateMediaType(&type);
}

// FALSE has the value's size written before it, so a field takes 8 bytes: the word 4, then the
// value.
void AppendField(CRecordBuffer& record, DWORD value) { record.Append(&value, 4, FALSE); }

// Takes ownership of the embedded record and frees it. It is appended as it stands, because it
// already starts with its own count word.
void AppendWhole(CRecordBuffer& record, const CRecordBuffer* embedded)
{
    if (embedded)
        record.AppendBuffer(*embedded, TRUE);
    delete embedded;
}

} // namespace

CMpegEncoderParams::CMpegEncoderParams() : m_words{}
{
    for (int i = 0; i < kWords; ++i)
        m_words[i] = kWordRules[i].defaultValue;
}

// Stores a word only if it meets its rule; a refused value returns FALSE and leaves the old one.
// Word 5, for instance, takes 1 to 15, so 20 changes nothing. Setters that derive other data read
// the word back for this reason.
BOOL CMpegEncoderParams::SetWord(int index, INT value)
{
    if (index < 0 || index >= kWords)
        return FALSE;
    const WordRule& rule = kWordRules[index];
    if (rule.bounded && (value < rule.low || value > rule.high))
        return FALSE;
    // The bounds alone would let 45000 through.
    if (index == 13 && value != 44100 && value != 48000)
        return FALSE;
    m_words[index] = value;
    return TRUE;
}

CCapAudioSettings::CCapAudioSettings() : m_nKind(1), m_nReserved{0, 0}, m_pMediaType(DefaultAudioType()) {}

CCapAudioSettings::CCapAudioSettings(const CCapAudioSettings& other)
    : m_nKind(other.m_nKind), m_nReserved{0, 0}, m_pMediaType(CreateMediaType(other.m_pMediaType))
{
}

CCapAudioSettings::~CCapAudioSettings()
{
    DeleteMediaType(m_pMediaType);
}

void CCapAudioSettings::SetMediaType(const AM_MEDIA_TYPE& type)
{
    // Copies before deleting, so passing the object's own media type works.
    AM_MEDIA_TYPE* copy = CreateMediaType(&type);
    DeleteMediaType(m_pMediaType);
    m_pMediaType = copy;
}

// The pointer leads into the stored media type, so writing through it changes the settings. It is
// no longer valid after SetMediaType.
WAVEFORMATEX* CCapAudioSettings::GetWaveFormat() const
{
    if (!m_pMediaType || m_pMediaType->formattype != FORMAT_WaveFormatEx || m_pMediaType->cbFormat < 16)
        return nullptr;
    return reinterpret_cast<WAVEFORMATEX*>(m_pMediaType->pbFormat);
}

CRecordBuffer* CCapAudioSettings::ToRecord() const
{
    // The audio record is the media type record with the kind field put
    // before its type.
    std::unique_ptr<CRecordBuffer> type(CMediaTypeRecord(*m_pMediaType).ToRecord());
    BYTE* block = nullptr;
    DWORD capacity = 0;
    type->GetBlock(&block, &capacity);
    auto* record = new CRecordBuffer;
    record->Allocate(GetRecordSize());
    AppendField(*record, m_nKind);
    // Skips the type record's own count word, since the audio record has one of its own.
    record->Append(block + 4, capacity - 4, TRUE);
    return record;
}

// Rebuilds a media type record from the audio record and accepts it only if it holds a PCM format.
// Returns a new object the caller owns, or null.
CCapAudioSettings* CCapAudioSettings::CreateFromRecord(const BYTE* bytes, DWORD size)
{
    RecordView view(bytes, size);
    DWORD whole = view.Embedded(0);
    DWORD fieldSize = 0;
    // The test for 12 bytes must come before the subtractions below, which would wrap on a shorter
    // record.
    if (whole < 12 || !view.Dword(4, &fieldSize) || fieldSize != 4)
        return nullptr;
    // The media type record begins 8 bytes in, its first word counting
    // what follows it in this record.
    std::vector<BYTE> type(whole - 8);
    const DWORD following = whole - 12;
    // A 110-byte audio record gives a 102-byte type record whose count word is 98; the kind
    // field's 8 bytes are dropped.
    std::memcpy(type.data(), &following, 4);
    std::memcpy(type.data() + 4, bytes + 12, whole - 12);
    RecordView typeView(type.data(), static_cast<DWORD>(type.size()));
    if (!MediaTypeRecordAt(typeView, 0))
        return nullptr;
    std::unique_ptr<CRecordBuffer> typeRecord = CopyRecord(type.data(), static_cast<DWORD>(type.size()));
    CMediaTypeRecord media(*typeRecord);
    if (!IsPcmType(media.m_pMediaType))
        return nullptr;
    auto* settings = new CCapAudioSettings;
    view.Dword(8, &settings->m_nKind);
    settings->SetMediaType(*media.m_pMediaType);
    return settings;
}

CCapVideoSettings::CCapVideoSettings(const CCapVideoSettings& other)
    : m_nKind(other.m_nKind), m_nVersion(other.m_nVersion), m_nSubKind(other.m_nSubKind),
      m_nReserved{other.m_nReserved[0], other.m_nReserved[1]}, m_MediaType(*other.m_MediaType.m_pMediaType)
{
}

// Picks the class by m_nKind, with 1 as AVI and anything else as MPEG, so the kind must match the
// object's real class for the casts to hold. The caller owns the copy.
CCapVideoSettings* CCapVideoSettings::CreateCopy(const CCapVideoSettings& settings)
{
    if (settings.m_nKind == 1)
        return new CCapAviSettings(static_cast<const CCapAviSettings&>(settings));
    return new CCapMpegSettings(static_cast<const CCapMpegSettings&>(settings));
}

// Checks each part before reading the next, moving an offset along: fields, media type, then
// compressor for kind 1 or audio and encoder parameters for kind 2. Smart pointers hold the parts,
// so an early null return leaks nothing. The caller owns the result.
CCapVideoSettings* CCapVideoSettings::CreateFromRecord(const CRecordBuffer& record)
{
    BYTE* bytes = nullptr;
    DWORD size = 0;
    record.GetBlock(&bytes, &size);
    RecordView view(bytes, size);
    DWORD kind = 0;
    if (!view.Dword(4, &kind) || (kind != 1 && kind != 2))
        return nullptr;
    const int fieldCount = kind == 1 ? 6 : 5;
    DWORD fields[6] = {};
    for (int i = 0; i < fieldCount; ++i) {
        DWORD fieldSize = 0;
        // Field i has its size at 8 * i and its value 4 bytes later, which is why the kind was
        // read at 4.
        if (!view.Dword(8 * i, &fieldSize) || fieldSize != 4 || !view.Dword(8 * i + 4, &fields[i]))
            return nullptr;
    }
    // The media type begins at 48 for kind 1 and at 40 for kind 2.
    DWORD at = 8 * fieldCount;
    const DWORD typeSize = MediaTypeRecordAt(view, at);
    if (!typeSize)
        return nullptr;
    std::unique_ptr<CRecordBuffer> typeRecord = CopyRecord(view.At(at), typeSize);
    CMediaTypeRecord media(*typeRecord);
    if (!IsVideoType(media.m_pMediaType))
        return nullptr;
    at += typeSize;

    std::unique_ptr<CCapVideoSettings> settings;
    if (kind == 1) {
        const DWORD compressorSize = view.Embedded(at);
        if (compressorSize < CVideoCompressorSettings::kFixedSize)
            return nullptr;
        std::unique_ptr<CRecordBuffer> compressor = CopyRecord(view.At(at), compressorSize);
        if (!CVideoCompressorSettings::IsValidRecord(*compressor))
            return nullptr;
        auto avi = std::make_unique<CCapAviSettings>();
        avi->m_nSubKind = fields[2];
        avi->m_nOption = fields[3];
        CVideoCompressorSettings read(*compressor);
        avi->m_Compressor.m_guid = read.m_guid;
        avi->m_Compressor.m_bEnabled = read.m_bEnabled;
        avi->m_Compressor.SetName(read.m_szName);
        avi->m_Compressor.m_nKeyFrameRate = read.m_nKeyFrameRate;
        avi->m_Compressor.m_dQuality = read.m_dQuality;
        avi->m_Compressor.m_nPFramesPerKeyFrame = read.m_nPFramesPerKeyFrame;
        avi->m_Compressor.m_nWindowSize = read.m_nWindowSize;
        // Without a state block the size is passed as 0, so pointer and size agree.
        avi->m_Compressor.SetState(read.m_pState, read.m_pState ? read.m_nStateSize : 0);
        read.Clear();
        settings = std::move(avi);
    } else {
        const DWORD audioSize = view.Embedded(at);
        std::unique_ptr<CCapAudioSettings> audio(
            audioSize ? CCapAudioSettings::CreateFromRecord(view.At(at), audioSize) : nullptr);
        if (!audio)
            return nullptr;
        at += audioSize;
        DWORD paramsSize = 0;
        // The size word must be exact, and Embedded confirms that the whole block lies within the
        // record, so the copy below stays inside it.
        if (!view.Dword(at, &paramsSize) || paramsSize != CMpegEncoderParams::kBytes ||
            view.Embedded(at) != CMpegEncoderParams::kBytes + 4)
            return nullptr;
        auto mpeg = std::make_unique<CCapMpegSettings>();
        mpeg->m_nSubKind = fields[2];
        mpeg->m_pAudio = std::move(audio);
        std::memcpy(mpeg->m_pParams->GetBlock(), view.At(at + 4), CMpegEncoderParams::kBytes);
        settings = std::move(mpeg);
    }
    // Replaces the default type made by the constructor, for both kinds.
    settings->SetMediaType(*media.m_pMediaType);
    return settings.release();
}

CCapAviSettings::CCapAviSettings(const CCapAviSettings& other)
    : CCapVideoSettings(other), m_nOption(other.m_nOption), m_Compressor(other.m_Compressor)
{
}

DWORD CCapAviSettings::GetRecordSize() const
{
    // The 52 is the record's count word and six fields of 8 bytes.
    return m_Compressor.GetRecordSize() + m_MediaType.GetRecordSize() + 52;
}

CRecordBuffer* CCapAviSettings::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(GetRecordSize());
    // The order is the one CreateFromRecord reads by position; the last two fields are written as
    // zero.
    for (DWORD value : {m_nKind, m_nVersion, m_nSubKind, m_nOption, DWORD(0), DWORD(0)})
        AppendField(*record, value);
    AppendWhole(*record, m_MediaType.ToRecord());
    AppendWhole(*record, m_Compressor.ToRecord());
    return record;
}

CCapMpegSettings::CCapMpegSettings()
    : CCapVideoSettings(2, 2), m_pAudio(std::make_unique<CCapAudioSettings>()),
      m_pParams(std::make_unique<CMpegEncoderParams>())
{
    AM_MEDIA_TYPE* type = m_MediaType.m_pMediaType;
    type->subtype = MEDIASUBTYPE_YUY2;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    // Relies on the base class having built a FORMAT_VideoInfo type.
    VIDEOINFOHEADER* info = VideoInfo(type);
    info->bmiHeader = BITMAPINFOHEADER{};
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = 352;
    info->bmiHeader.biHeight = 240;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = mmioFOURCC('Y', 'U', 'Y', '2');
    // 352 x 240 pixels of 2 bytes each.
    info->bmiHeader.biSizeImage = 168960;
    type->lSampleSize = info->bmiHeader.biSizeImage;
}

CCapMpegSettings::CCapMpegSettings(const CCapMpegSettings& other)
    : CCapVideoSettings(other), m_pAudio(std::make_unique<CCapAudioSettings>(*other.m_pAudio)),
      m_pParams(std::make_unique<CMpegEncoderParams>(*other.m_pParams))
{
}

DWORD CCapMpegSettings::GetRecordSize() const
{
    // The 44 is the count word and five fields of 8 bytes; the 100 is for the parameter block.
    return m_pAudio->GetRecordSize() + m_MediaType.GetRecordSize() + 100 + 44;
}

CRecordBuffer* CCapMpegSettings::ToRecord() const
{
    auto* record = new CRecordBuffer;
    record->Allocate(GetRecordSize());
    for (DWORD value : {m_nKind, m_nVersion, m_nSubKind, DWORD(0), DWORD(0)})
        AppendField(*record, value);
    AppendWhole(*record, m_MediaType.ToRecord());
    AppendWhole(*record, m_pAudio->ToRecord());
    // FALSE puts the size word before the block that CreateFromRecord checks.
    record->Append(m_pParams->GetBlock(), CMpegEncoderParams::kBytes, FALSE);
    return record;
}

void CCapMpegSettings::SetStreamType(INT type)
{
    m_pParams->SetWord(2, type);
    // Word 0 follows the type: 15 for 2, 12 for 1 and 9 otherwise.
    m_pParams->SetWord(0, type == 2 ? 15 : type == 1 ? 12 : 9);
    m_pParams->SetWord(1, 3);
}

void CCapMpegSettings::SetFrameRateCode(INT code)
{
    m_pParams->SetWord(3, code);
    // Reads the word back so that a refused code keeps code and rate in agreement: after 4, asking
    // for 9 leaves 4 and sets 29.97 again. Code 5 is accepted and gives 30.
    const INT current = m_pParams->GetWord(3);
    SetFrameRate(current >= 1 && current <= 4 ? kFrameRates[current] : 30.0);
}

void CCapMpegSettings::SetAudioMode(INT mode)
{
    m_pParams->SetWord(11, mode);
    WAVEFORMATEX* wave = m_pAudio->GetWaveFormat();
    if (!wave)
        return;
    // Mode 0 means one channel and mode 1 two. The block size and byte rate must follow: 16-bit
    // mono at 44100 has blocks of 2 bytes and 88200 bytes per second.
    wave->nChannels = static_cast<WORD>(m_pParams->GetWord(11) + 1);
    wave->nBlockAlign = static_cast<WORD>((wave->wBitsPerSample + 7) / 8 * wave->nChannels);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
}

void CCapMpegSettings::SetAudioSampleRate(INT rate)
{
    m_pParams->SetWord(13, rate);
    WAVEFORMATEX* wave = m_pAudio->GetWaveFormat();
    if (!wave)
        return;
    // Uses the word as stored, so a refused rate such as 22050 keeps the old one. At 48000 with
    // 4-byte blocks the byte rate becomes 192000.
    wave->nSamplesPerSec = static_cast<DWORD>(m_pParams->GetWord(13));
    wave->nAvgBytesPerSec = wave->nBlockAlign * wave->nSamplesPerSec;
}

void CCapMpegSettings::SetDefaultsForFrameSize(INT width, INT height)
{
    // Word 5's bound refuses the 20 and 17 asked for small frames, so they
    // keep the word as it is.
    if (width < 320 && height < 240) {
        SetWord5(20);
        SetBitRate(1024000);
    } else if (width <= 352 && height <= 288) {
        SetWord5(17);
        SetBitRate(1843200);
    } else {
        SetWord5(6);
        SetBitRate(5120000);
    }
    // Runs last, so for stream type 2 word 4 ends at 1149952 whatever the frame size.
    if (GetStreamType() == 2)
        m_pParams->SetWord(4, 1149952);
}

void CCapMpegSettings::SetFrameSize(INT width, INT height)
{
    m_MediaType.SetFrameSize(width, height);
    AM_MEDIA_TYPE* type = m_MediaType.m_pMediaType;
    if (VIDEOINFOHEADER* info = VideoInfo(type)) {
        // Uses the present bit count, while SetColourFormat uses the present frame size, so the
        // two may be called in either order.
        info->bmiHeader.biSizeImage = ImageBytes(width, height, info->bmiHeader.biBitCount);
        type->lSampleSize = info->bmiHeader.biSizeImage;
    }
    // Changing the size resets the bit rate, so a rate of the caller's own has to be set
    // afterwards.
    SetDefaultsForFrameSize(width, height);
}

// An index outside the table is ignored. For index 3 at 352 x 240 the image size becomes 126720
// bytes, and the sample size follows it.
void CCapMpegSettings::SetColourFormat(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kColourFormats)))
        return;
    const ColourFormat& row = kColourFormats[index];
    AM_MEDIA_TYPE* type = m_MediaType.m_pMediaType;
    type->subtype = *row.subtype;
    VIDEOINFOHEADER* info = VideoInfo(type);
    if (!info)
        return;
    info->bmiHeader.biCompression = row.compression;
    info->bmiHeader.biBitCount = row.bits;
    info->bmiHeader.biSizeImage = ImageBytes(info->bmiHeader.biWidth, info->bmiHeader.biHeight, row.bits);
    type->lSampleSize = info->bmiHeader.biSizeImage;
}
