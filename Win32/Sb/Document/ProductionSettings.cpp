/*
 * Holds the settings for producing a movie in one flat record that is copied as bytes, and derives
 * sound formats and a list of usable video compressors from them. What the record cannot carry by
 * value, the compressor's state block and paths too long for their fields, is kept beside it in
 * CProductionSettings. Some bytes of the record mean different things for different output types,
 * so the type has to be set before the values that belong to it. Compressors are reached through a
 * replaceable table of functions. BuildCodecList fills the list that GetCodec then reads by index.
 */
#include "Win32/Sb/Document/ProductionSettings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Platform/Win/Kernel/Crt.h"

namespace {

constexpr FOURCC kStreamVideo = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC kUncompressed = mmioFOURCC('D', 'I', 'B', ' ');
// The format slot's value while the format is the record's own header.
constexpr DWORD kOwnFormat = offsetof(ProductionParams, m_Format);

// The probe frame offered to each compressor.
constexpr LONG kProbeWidth = 320;
constexpr LONG kProbeHeight = 240;
// Tried in this order; the first depth a compressor accepts ends the search.
constexpr WORD kProbeDepths[] = {8, 16, 24};
// Descriptions longer than this are cut.
constexpr int kDescriptionBytes = 128;

struct PcmRow {
    WORD channels;
    DWORD rate;
    WORD bits;
};

// PCM audio format indices 2..13.
constexpr PcmRow kPcmFormats[] = {
    {1, 11025, 8},  {2, 11025, 8},  {1, 11025, 16}, {2, 11025, 16}, {1, 22050, 8},  {2, 22050, 8},
    {1, 22050, 16}, {2, 22050, 16}, {1, 44100, 8},  {2, 44100, 8},  {1, 44100, 16}, {2, 44100, 16},
};
// Indices below this have no row in the table; GetAudioFormat handles 1 itself and refuses lower
// ones.
constexpr INT kFirstPcmIndex = 2;

// DV audio indices 0..3: the rate (0: no sound).
constexpr DWORD kDvRates[] = {32000, 0, 44100, 48000};

// The sound format Windows Media output starts with.
constexpr WAVEFORMATEX kWindowsMediaDefault{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

const CodecRegistry kSystemRegistry{ICInfo, ICOpen, ICGetInfo, ICSendMessage, ICClose};
// Not null at any time: SetCurrent replaces null with the system table, so Current can dereference
// it without a check.
const CodecRegistry* g_registry = &kSystemRegistry;

// Derives the two dependent fields, so channels, bits and rate must be set first. Stereo, 16 bits
// at 44100 gives blocks of 4 bytes and 176400 bytes per second.
void CompleteFormat(WAVEFORMATEX* format)
{
    format->nBlockAlign = static_cast<WORD>(format->nChannels * format->wBitsPerSample / 8);
    format->nAvgBytesPerSec = DWORD{format->nBlockAlign} * format->nSamplesPerSec;
}

// What the produce wizard's compressor probe says of a handler: its
// ICINFO with a description, or FALSE when it has none.
BOOL ProbeCompressor(const CodecRegistry& icm, DWORD handler, ICINFO* info)
{
    ICINFO found{};
    if (!icm.Info(ICTYPE_VIDEO, handler, &found))
        return FALSE;
    HIC hic = icm.Open(ICTYPE_VIDEO, handler, ICMODE_QUERY);
    if (hic == nullptr)
        return FALSE;
    // Info has just filled the whole structure, so the size is set again before it is passed on.
    found.dwSize = sizeof found;
    icm.GetInfo(hic, &found, sizeof found);
    icm.Close(hic);
    // The caller's structure is written only after this last test, so a refusal leaves it
    // unchanged.
    if (found.szDescription[0] == 0)
        return FALSE;
    *info = found;
    return TRUE;
}

// Whether the compressor takes a 320 x 240 picture at 8, 16 or 24 bits
// and names an output format.
BOOL PassesInputTest(const CodecRegistry& icm, HIC hic, const BITMAPINFOHEADER& settingsFormat)
{
    BITMAPINFOHEADER in = settingsFormat;
    in.biWidth = kProbeWidth;
    in.biHeight = kProbeHeight;
    in.biPlanes = 1;
    in.biCompression = BI_RGB;
    bool accepted = false;
    for (WORD depth : kProbeDepths) {
        in.biBitCount = depth;
        in.biClrUsed = depth == 8 ? 256 : 0;
        // Rows are padded to whole 32-bit words. At 8 bits a row is 320 bytes and the picture
        // 76800; at 24 bits it is 960 bytes and 230400.
        in.biSizeImage = static_cast<DWORD>(((kProbeWidth * depth + 31) / 32) * 4 * kProbeHeight);
        if (icm.SendMessage(hic, ICM_COMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(&in), 0) == ICERR_OK) {
            accepted = true;
            break;
        }
    }
    // The loop leaves the accepted depth in the header, so the output format is asked for that
    // same input. With no output buffer the message returns the format's size, and an error is
    // negative, so at least 1 means there is a format.
    return accepted
        && icm.SendMessage(hic, ICM_COMPRESS_GET_FORMAT, reinterpret_cast<DWORD_PTR>(&in), 0) >= 1;
}

} // namespace

const CodecRegistry& CodecRegistry::Current()
{
    return *g_registry;
}

// Keeps the pointer, not a copy, so the table must live as long as it is current. The previous
// table is returned so that a caller can put it back.
const CodecRegistry* CodecRegistry::SetCurrent(const CodecRegistry* registry)
{
    const CodecRegistry* previous = g_registry;
    g_registry = registry != nullptr ? registry : &kSystemRegistry;
    return previous;
}

ProductionParams::ProductionParams()
{
    // Clears padding too, which suits a record that is copied as raw bytes. It also means the
    // record must stay plain data: a member with its own constructor would be wiped here.
    std::memset(this, 0, sizeof *this);
    m_nOutputType = CProductionSettings::kAvi;
    m_nWidth = 320;
    m_nHeight = 240;
    // Fifteen frames per second.
    m_nFrameMicroseconds = 66667;
    m_wBitsPerPixel = 24;
    m_Compress.fccType = kStreamVideo;
    m_Compress.fccHandler = kUncompressed;
    m_Compress.dwKeyFrameEvery = 7;
    m_Compress.dwQuality = 10000;
    m_Compress.dwBytesPerSecond = 153000;
    m_Compress.dwFlags = AVICOMPRESSF_DATARATE | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    // An offset within the record, not an address, so the value stays right when the bytes are
    // copied elsewhere.
    m_Compress.lpFormat = kOwnFormat;
    m_Compress.cbFormat = sizeof(BITMAPINFOHEADER);
    m_nWriterParam1 = 1;
    m_nWriterParam2 = 4;
    m_nParamA = 2;
    m_nMpegWidth = 352;
    m_nMpegHeight = 240;
    m_Format.biSize = sizeof(BITMAPINFOHEADER);
    m_Format.biWidth = 320;
    m_Format.biHeight = 240;
    m_Format.biPlanes = 1;
    m_Format.biBitCount = 24;
    m_Format.biCompression = BI_RGB;
    // 320 x 240 at 3 bytes a pixel; must agree with the width, height and depth above.
    m_Format.biSizeImage = 230400;
}

void ProductionParams::CopyFrom(const ProductionParams& other)
{
    if (&other != this)
        std::memcpy(this, &other, sizeof *this);
    // Reset even when the source is this same record, so the slot refers to the own header
    // whatever the source held there.
    m_Compress.lpFormat = kOwnFormat;
}

// Copied as bytes because the format has no member of its own: it lies over fields that other
// output types use.
void ProductionParams::GetWindowsMediaFormat(WAVEFORMATEX* format) const
{
    std::memcpy(format, reinterpret_cast<const BYTE*>(this) + kWindowsMediaAudio, sizeof(WAVEFORMATEX));
}

void ProductionParams::SetWindowsMediaFormat(const WAVEFORMATEX& format)
{
    std::memcpy(reinterpret_cast<BYTE*>(this) + kWindowsMediaAudio, &format, sizeof format);
}

CProductionSettings::CProductionSettings() = default;

CProductionSettings::~CProductionSettings()
{
    FreeCompressorState();
    DeleteCodecs();
}

// Pointer, size and slot are cleared together, so calling this again, as SetParams and the
// destructor may, does no harm.
void CProductionSettings::FreeCompressorState()
{
    delete[] m_pCompressorState;
    m_pCompressorState = nullptr;
    m_Params.m_Compress.lpParms = 0;
    m_Params.m_Compress.cbParms = 0;
}

// The list owns its entries, so each is deleted before its slot is removed. An empty list also
// makes the next BuildCodecList search again.
void CProductionSettings::DeleteCodecs()
{
    while (!m_Codecs.IsEmpty()) {
        delete *m_Codecs.GetAt(0);
        m_Codecs.RemoveAt(0);
    }
    m_nCodecCount = 0;
}

// The reading side of KeepPath: an empty field means that the path, if there is one, is in the
// long string.
CString CProductionSettings::PathOf(const char* field, const CString& longPath)
{
    return field[0] != '\0' ? CString(field) : longPath;
}

void CProductionSettings::KeepPath(char* field, CString& longPath, const CString& path)
{
    const auto length = static_cast<std::size_t>(path.GetLength());
    // The length leaves out the terminator, so a path of exactly kPathLength characters no longer
    // fits and goes to the long string. One of the two places is cleared each time, so an old path
    // cannot show through.
    if (length < ProductionParams::kPathLength) {
        std::memcpy(field, static_cast<LPCSTR>(path), length + 1);
        longPath.Empty();
    } else {
        field[0] = '\0';
        longPath = path;
    }
}

void CProductionSettings::SetParams(const ProductionParams& params, const void* compressorState)
{
    // The old block is freed before the new state is read, so the caller must not pass this
    // object's own block.
    FreeCompressorState();
    m_Params.CopyFrom(params);
    // The size is taken from the copied record before being cleared. It is put back only once a
    // block exists, so with no state or a failed allocation the record says 0.
    const DWORD size = m_Params.m_Compress.cbParms;
    m_Params.m_Compress.lpParms = 0;
    m_Params.m_Compress.cbParms = 0;
    if (compressorState == nullptr || size == 0)
        return;
    m_pCompressorState = new (std::nothrow) BYTE[size];
    if (m_pCompressorState == nullptr)
        return;
    std::memcpy(m_pCompressorState, compressorState, size);
    // The slot stays 0: the block's pointer is kept beside the record.
    m_Params.m_Compress.cbParms = size;
}

void CProductionSettings::SetOutputType(INT type)
{
    // Choosing the current type again must not clear the values already set for it.
    if (type == m_Params.m_nOutputType)
        return;
    m_Params.m_nOutputType = type;
    // MPEG's bit rate and encoder values and Windows Media's sound format
    // share these bytes.
    std::memset(reinterpret_cast<BYTE*>(&m_Params) + ProductionParams::kWindowsMediaAudio, 0,
                offsetof(ProductionParams, m_nAudioOptions) - ProductionParams::kWindowsMediaAudio);
    if (type == kWindowsMedia)
        m_Params.SetWindowsMediaFormat(kWindowsMediaDefault);
}

void CProductionSettings::SetMpegFormat(INT format)
{
    // A refused value changes nothing: the picture group always matches
    // the format that is stored.
    if (format < 0 || format > 2)
        return;
    m_Params.m_nMpegFormat = format;
    // Format 2 gets groups of 15 pictures, formats 0 and 1 groups of 12.
    m_Params.m_nMpegGop = format == 2 ? 15 : 12;
    m_Params.m_nMpegAnchor = 3;
}

// Like the setters after it up to SetMpegSampleRate, this ignores a value outside its range and
// reports nothing; a caller that needs to know must read the setting back.
void CProductionSettings::SetMpegFrameRateCode(INT code)
{
    if (code >= 1 && code <= 5)
        m_Params.m_nMpegRateCode = code;
}

void CProductionSettings::SetMpegBitRate(INT rate)
{
    if (rate >= 400000 && rate <= 15000000)
        m_Params.m_nMpegBitRate = rate;
}

void CProductionSettings::SetMpegPresetValue(INT value)
{
    if (value >= 1 && value <= 15)
        m_Params.m_nMpegEncoder[3] = value;
}

void CProductionSettings::SetMpegMode(INT mode)
{
    if (mode >= 0 && mode <= 5)
        m_Params.m_nAudioOptions[0] = mode;
}

void CProductionSettings::SetMpegStereo(INT stereo)
{
    if (stereo == 0 || stereo == 1)
        m_Params.m_nAudioOptions[2] = stereo;
}

void CProductionSettings::SetMpegAudioRateIndex(INT index)
{
    if (index >= 0 && index <= 9)
        m_Params.m_nAudioOptions[3] = index;
}

void CProductionSettings::SetMpegSampleRate(INT rate)
{
    if (rate == 44100 || rate == 48000)
        m_Params.m_nAudioOptions[4] = rate;
}

void CProductionSettings::GetMpegFrameSize(INT* width, INT* height) const
{
    if (width != nullptr)
        *width = m_Params.m_nMpegWidth;
    if (height != nullptr)
        *height = m_Params.m_nMpegHeight;
}

// Writes the general picture size as well, so the two pairs agree afterwards. The values are not
// checked.
void CProductionSettings::SetMpegFrameSize(INT width, INT height)
{
    m_Params.m_nMpegWidth = width;
    m_Params.m_nMpegHeight = height;
    m_Params.m_nWidth = width;
    m_Params.m_nHeight = height;
}

// The array is the one the MPEG setters use for slots 0, 2, 3 and 4, so a zero `keep` clears their
// values too. An index outside the array stores nothing but is still returned, and the clearing
// has happened by then.
INT CProductionSettings::SelectAudioOption(INT index, INT value, INT keep)
{
    if (!keep)
        std::fill(std::begin(m_Params.m_nAudioOptions), std::end(m_Params.m_nAudioOptions), 0);
    if (index >= 0 && index < static_cast<INT>(std::size(m_Params.m_nAudioOptions)))
        m_Params.m_nAudioOptions[index] = value;
    return index;
}

void CProductionSettings::GetAudioFormat(WAVEFORMATEX* format, INT* ok) const
{
    *format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
    *ok = 0;
    switch (m_Params.m_nOutputType) {
    case kMpeg:
        format->wBitsPerSample = 16;
        // The stereo setting is 0 or 1, giving one or two channels.
        format->nChannels = static_cast<WORD>(GetMpegStereo() + 1);
        format->nSamplesPerSec = static_cast<DWORD>(GetMpegSampleRate());
        format->nBlockAlign = static_cast<WORD>(format->nChannels * 2);
        format->nAvgBytesPerSec = DWORD{format->nBlockAlign} * format->nSamplesPerSec;
        *ok = 1;
        return;
    case kDv: {
        format->nChannels = 2;
        format->wBitsPerSample = 16;
        format->nBlockAlign = 4;
        const INT index = m_Params.m_nDvAudioIndex;
        // Index 1 is known but has rate 0, so it succeeds with no sound, while an unknown index
        // also gives rate 0 but leaves `ok` at 0. Callers must look at both.
        const bool known = index >= 0 && index < static_cast<INT>(std::size(kDvRates));
        format->nSamplesPerSec = known ? kDvRates[index] : 0;
        format->nAvgBytesPerSec = 4 * format->nSamplesPerSec;
        *ok = known ? 1 : 0;
        return;
    }
    default:
        break;
    }
    const INT index = m_Params.m_nPcmFormatIndex;
    // Succeeds with zero channels and a zero rate, so a caller must be ready for an empty format
    // even when `ok` is 1.
    if (index == 1) {
        *format = WAVEFORMATEX{WAVE_FORMAT_PCM, 0, 0, 0, 0, 8, 0};
        *ok = 1;
        return;
    }
    // Index 2 is row 0 and index 13 is row 11, stereo 16 bits at 44100. Outside that range the
    // caller keeps the mono 11025 Hz format set at the top, with `ok` 0.
    const INT row = index - kFirstPcmIndex;
    if (row < 0 || row >= static_cast<INT>(std::size(kPcmFormats)))
        return;
    format->nChannels = kPcmFormats[row].channels;
    format->nSamplesPerSec = kPcmFormats[row].rate;
    format->wBitsPerSample = kPcmFormats[row].bits;
    CompleteFormat(format);
    *ok = 1;
}

// Describes the sound in the written stream, where GetAudioFormat describes it by the chosen
// settings. For other output types both arguments stay untouched. The format tag and extra size
// are not written, so the caller must have set them.
void CProductionSettings::GetStreamAudioFormat(INT* bytesPerSecond, WAVEFORMATEX* format) const
{
    if (m_Params.m_nOutputType == kMpeg) {
        // The encoder writes the sound its variant allows, whatever rate the
        // mix comes at: a DVD stream (MPEG-2 class) at 48 kHz, a Video CD
        // stream in stereo at 44.1 kHz.
        const INT variant = GetMpegFormat();
        format->wBitsPerSample = 16;
        format->nChannels = static_cast<WORD>(variant == 2 ? 2 : std::min(GetMpegStereo() + 1, 2));
        format->nSamplesPerSec = variant == 0 ? 48000 : variant == 2 ? 44100 : static_cast<DWORD>(GetMpegSampleRate());
    } else if (m_Params.m_nOutputType == kWindowsMedia) {
        WAVEFORMATEX stored{};
        m_Params.GetWindowsMediaFormat(&stored);
        format->nChannels = std::min<WORD>(stored.nChannels, 2);
        format->nSamplesPerSec = stored.nSamplesPerSec;
        format->wBitsPerSample = stored.wBitsPerSample;
    } else if (m_Params.m_nOutputType == kRealVideo) {
        // The RealMedia encoder writes 44.1 kHz sound, in stereo for the
        // stereo-music content (3) only.
        format->wBitsPerSample = 16;
        format->nChannels = m_Params.m_nParamA == 3 ? 2 : 1;
        format->nSamplesPerSec = 44100;
    } else {
        return;
    }
    // Block size and byte rate are worked out again even for Windows Media, because the channel
    // count may just have been cut to 2.
    CompleteFormat(format);
    if (bytesPerSecond != nullptr)
        *bytesPerSecond = static_cast<INT>(format->nAvgBytesPerSec);
}

// Returns the list from an earlier call if there is one. A search that found nothing leaves it
// empty, so the next call searches again.
INT CProductionSettings::BuildCodecList()
{
    if (!m_Codecs.IsEmpty())
        return m_Codecs.GetCount();
    const CodecRegistry& icm = CodecRegistry::Current();

    std::vector<std::unique_ptr<ICINFO>> installed;
    // A small number in place of a handler code asks for the installed compressor at that
    // position; the first failure marks the end.
    for (DWORD i = 0;; ++i) {
        auto info = std::make_unique<ICINFO>();
        info->dwSize = sizeof(ICINFO);
        if (!icm.Info(ICTYPE_VIDEO, i, info.get()))
            break;
        // A handler can be listed more than once; the first entry is kept so that it is offered
        // once.
        const bool seen = std::any_of(installed.begin(), installed.end(),
                                      [&](const auto& known) { return known->fccHandler == info->fccHandler; });
        if (!seen)
            installed.push_back(std::move(info));
    }

    INT count = 0;
    for (const auto& entry : installed) {
        // Opened for compression just to see that it can be, then closed; the tests below need a
        // query handle only.
        HIC hic = icm.Open(entry->fccType, entry->fccHandler, ICMODE_COMPRESS);
        if (hic == nullptr)
            continue;
        icm.Close(hic);
        hic = icm.Open(entry->fccType, entry->fccHandler, ICMODE_QUERY);
        if (hic == nullptr)
            continue;
        ICINFO described{};
        if (PassesInputTest(icm, hic, m_Params.m_Format) && ProbeCompressor(icm, entry->fccHandler, &described)) {
            auto* kept = new (std::nothrow) ICINFO(described);
            // The list owns the entry from here on. If it could not be added, it is freed at once
            // and not counted.
            if (kept != nullptr && m_Codecs.AddTail(kept) != nullptr)
                ++count;
            else
                delete kept;
        }
        icm.Close(hic);
    }
    m_nCodecCount = count;
    return m_Codecs.GetCount();
}

// Does not build the list, so BuildCodecList must have run; until then each index gives -1. Either
// output pointer may be null.
INT CProductionSettings::GetCodec(INT index, CString* name, INT* handler)
{
    if (index < 0 || index >= m_nCodecCount || index >= m_Codecs.GetCount())
        return -1;
    ICINFO* const* entry = m_Codecs.PeekAt(index);
    if (entry == nullptr)
        return -1;
    if (name != nullptr) {
        char text[kDescriptionBytes + 1] = {};
        // The limit is one less than the buffer. A description that does not fit may be left
        // without a terminator, which is why the last byte is set afterwards.
        WideCharToMultiByte(CP_ACP, 0, (*entry)->szDescription, -1, text, kDescriptionBytes, nullptr, nullptr);
        text[kDescriptionBytes] = '\0';
        *name = text;
    }
    if (handler != nullptr)
        *handler = static_cast<INT>((*entry)->fccHandler);
    return index;
}
