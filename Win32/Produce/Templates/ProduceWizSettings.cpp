/*
 * Holds the choices made in the produce wizard and turns them into production parameters and into
 * the texts its pages show. The setters keep a member and the shared parameter block in step,
 * while the text getters mostly read the block again. Lists of frame rates and sizes come from the
 * registry, and the other lists from string resources loaded by Init. The frame size setters look
 * sizes up in the list ReadFrameSizes has filled, so that call comes before choosing by index.
 * Rates are formatted through resource strings, and the total is added up from the texts already
 * formatted.
 */
#include "Win32/Produce/Templates/ProduceWizSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/DShow/DShow.h"
#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/GoMotion/GoMotion.h"
#include "Platform/Outside/WindowsMedia/WindowsMedia.h"
#include "Platform/Win/Win32.h"
#include "Win32/Produce/CodecProbe.h"
#include "Win32/Produce/RealVideoWriter.h"
#include "Win32/Produce/Templates/ProdTemplate.h"
#include "Win32/Produce/Templates/WindowsMediaProfiles.h"
#include "Win32/Sb/Media/FramePeriod.h"
#include "Win32/Sb/Media/FrameReader.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// The first of a run of consecutive strings: Init adds the index to it, as it does for the audio
// formats.
constexpr UINT kBitRateStrings = 4830;
constexpr UINT kAudioFormatStrings = 50100;
constexpr UINT kAudioChoiceStrings[] = {50000, 50001, 50099};
// Ordered from deep to shallow: index 0 goes with 24 bits, 1 with 16 and 2 with 8, which is 3 less
// the bytes per pixel. SetBitDepthFromBits and GetBitDepthText rely on this order.
constexpr UINT kBitDepthStrings[] = {50010, 50011, 50012};
// Index 1 is the selection-only range, as SetProduceRange tests it.
constexpr UINT kRangeStrings[] = {50013, 50014};
constexpr UINT kOutputTypeStrings = 35010;
constexpr UINT kMpegChannelModeStrings = 50096;
constexpr UINT kMissingWizardKey = 20012;
constexpr UINT kVariable = 20013;
constexpr UINT kNoCompressor = 4098;
constexpr UINT kUncompressedItem = 52007;
constexpr UINT kFramesPerSecond = 50016;
constexpr UINT kKilobytesPerSecond = 50017;
constexpr UINT kNoSound = 50018;
constexpr UINT kKilohertz = 2071;
constexpr UINT kMonoBits = 2072;
constexpr UINT kStereoBits = 2073;
// MPEG format 0 is the MPEG-2 class; 1 (MPEG-1 class) and 2 (Video CD)
// are MPEG-1.
constexpr UINT kMpeg1 = 2068;
constexpr UINT kMpeg2 = 2075;
constexpr UINT kNone = 2069;
// The Windows Media output names its compression by its output type, and
// the RealVideo output likewise.
constexpr UINT kWindowsMediaCompression = 35065;
constexpr UINT kRealVideoCompression = 35015;
// The audio choice texts: stereo first, mono last.
constexpr size_t kStereoChoice = 0;
constexpr size_t kMonoChoice = 2;
constexpr UINT kWizardKeyString = 1650;
constexpr UINT kAdvancedKeyString = 1651;
constexpr DWORD kMaxValueBytes = 128;

// The frame rates of the MPEG rate codes 1 to 5.
constexpr double kMpegFrameRates[] = {24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0};

// The whole rate, or the NTSC rate N x 1000/1001, within 1/10000 of `fps`;
// else `fps` itself. The Windows Media and RealMedia encoders write such a
// rate exactly, so a frame time cut to microseconds does not show them.
double StandardRateNear(double fps)
{
    // The whole rate is tried first. A whole rate and its NTSC neighbour differ by about 1/1000,
    // ten times the tolerance, so both cannot match. 14.999925 becomes 15, 29.9706 misses 30 but
    // becomes 30000/1001, and 12.5 matches neither and is returned as it is.
    const double whole = std::round(fps);
    if (std::abs(fps - whole) <= whole * 1e-4)
        return whole;
    const double ntsc = std::round(fps * 1.001);
    if (std::abs(fps - ntsc * 1000.0 / 1001.0) <= ntsc * 1e-4)
        return ntsc * 1000.0 / 1001.0;
    return fps;
}

// The MPEG audio bit rates in kilobits per second, by the settings' index.
constexpr int kMpegAudioBitRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
// The MPEG variant of a Video CD, whose rates are fixed.
constexpr int kVideoCdVariant = 2;

// The bytes a second of the picture and the sound that the Windows Media
// system profile of the settings encodes; 0 for what it lacks.
struct WindowsMediaRates {
    DWORD video = 0;
    DWORD audio = 0;
};

// Loads the profile numbered by m_nWriterParam1 and reads the format of its streams. A negative
// number or a failed load leaves both rates 0, which GetDataRateText shows as variable and
// GetAudioBitRateText takes as a reason to keep the caller's figure.
WindowsMediaRates WindowsMediaRatesOf(const ProductionParams& params)
{
    WindowsMediaRates rates;
    wmf::Profile* profile = nullptr;
    if (params.m_nWriterParam1 < 0 ||
        FAILED(WindowsMediaProfiles::Current().Load(static_cast<DWORD>(params.m_nWriterParam1), &profile)) ||
        profile == nullptr)
        return rates;
    // Starts at 0 so that a failed count simply runs no loop.
    DWORD streams = 0;
    profile->GetStreamCount(&streams);
    for (DWORD i = 0; i < streams; ++i) {
        wmf::StreamConfig* stream = nullptr;
        if (FAILED(profile->GetStream(i, &stream)) || stream == nullptr)
            continue;
        DWORD size = 0;
        // The first call only asks for the size, the second fills a buffer of that size. The size
        // test makes sure the fixed part of the structure fits before its members are read.
        if (SUCCEEDED(stream->GetMediaType(nullptr, &size)) && size >= sizeof(wmf::WM_MEDIA_TYPE)) {
            std::vector<BYTE> buffer(size);
            auto* type = reinterpret_cast<wmf::WM_MEDIA_TYPE*>(buffer.data());
            if (SUCCEEDED(stream->GetMediaType(type, &size)) && type->pbFormat != nullptr) {
                // The format block is read only if it is at least as long as the structure
                // expected for its major type.
                if (type->majortype == MEDIATYPE_Video && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                    VIDEOINFOHEADER info;
                    // The block is copied out because its address inside the byte buffer need not
                    // be aligned for the structure.
                    std::memcpy(&info, type->pbFormat, sizeof info);
                    // The header counts bits a second, while the rates here are bytes a second. If
                    // a profile has several video streams, the last one read sets the rate.
                    rates.video = info.dwBitRate / 8;
                } else if (type->majortype == MEDIATYPE_Audio && type->cbFormat >= sizeof(WAVEFORMATEX)) {
                    WAVEFORMATEX wave;
                    std::memcpy(&wave, type->pbFormat, sizeof wave);
                    rates.audio = wave.nAvgBytesPerSec;
                }
            }
        }
        // Reached for every stream obtained, whatever its format turned out to be, so no reference
        // is left behind.
        stream->Release();
    }
    profile->Release();
    return rates;
}

struct TypeSuffix {
    int outputType;
    const char* suffix;
};

// Output types 0 and 1 share one subkey. A type without a row here reads its values from the base
// key itself.
constexpr TypeSuffix kWizardSuffixes[] = {
    {0, "\\AVI"}, {1, "\\AVI"}, {2, "\\MPEG"}, {3, "\\DV"}, {6, "\\Quick Time"},
};

CString LoadText(int module, UINT id)
{
    // The switch object has to live until the string is loaded, hence the named local. A string
    // that is not found leaves the text empty, which GetWizardKey tests for.
    CResourceSwitch use(module);
    CString text;
    text.LoadString(id);
    return text;
}

CString Text(UINT id)
{
    return LoadText(kResourceLanguage, id);
}

// The conversion of a format that takes one number: 'd' for an integer,
// 'f' for any floating one, 0 when the format takes anything else.
char TakesOneNumber(const CString& format)
{
    char kind = 0;
    LPCSTR text = format;
    for (LPCSTR at = std::strchr(text, '%'); at; at = std::strchr(at, '%')) {
        // Steps past the percent sign. A doubled one is a literal percent and takes no argument,
        // so "%d%%" still counts as one integer.
        ++at;
        if (*at == '%') {
            ++at;
            continue;
        }
        // A second conversion would make Format read an argument that is not passed.
        if (kind)
            return 0;
        // Skips flags, width and precision, so "%.2f" is seen as 'f'. A '*' is not skipped,
        // because it would take an argument of its own.
        at += std::strspn(at, "-+ #0123456789.");
        if (std::strchr("eEfgG", *at))
            kind = 'f';
        else if (*at == 'd' || *at == 'i')
            kind = 'd';
        else
            return 0;
    }
    return kind;
}

// String `id` formatted with `value`, its decimal point made the user's.
CString FormatNumber(UINT id, double value)
{
    const CString format = Text(id);
    CString text;
    // The wording is a resource, so the format decides the argument's type: Format cannot convert
    // a double passed to "%d". A format that does not take exactly one number is shown as plain
    // text, without the value.
    switch (TakesOneNumber(format)) {
    case 'f':
        text.Format(format, value);
        break;
    case 'd':
        // The fraction is cut, not rounded: 44.1 shown through "%d" reads 44.
        text.Format(format, static_cast<int>(value));
        break;
    default:
        text = format;
        break;
    }
    LocalizeDecimalPointStr(text);
    return text;
}

// Takes the text by value because the decimal point is changed in place. atof stops at the first
// character that is not part of the number, so a unit after it does no harm, and a text without a
// leading number gives 0.
double NumberOf(CString text)
{
    DelocalizeDecimalPoint(text);
    return std::atof(text);
}

bool SameAtTwoDecimals(double a, double b)
{
    // Comparing whole hundredths avoids a test for equal doubles: 29.97 and 29.9706 both become
    // 2997.
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

POINT SizeOf(const CString& text)
{
    // "320 x 240" splits at the 'x' into 320 and 240, as atoi ignores the blanks around them.
    // Without an 'x' the width is 0, so the callers' tests for a positive size reject the result.
    const int x = text.Find('x');
    if (x < 0)
        return POINT{0, std::atoi(text)};
    return POINT{std::atoi(text.Left(x)), std::atoi(text.Mid(x + 1))};
}

} // namespace

// The settings are kept by pointer and not copied. They must outlive this object, since the
// setters write straight into them.
CProduceWizSettings::CProduceWizSettings(CProductionSettings* settings)
    : m_pSettings(settings), m_fccPreferred(CProdTemplate::InstalledOrFallback(mmioFOURCC('I', 'V', '5', '0'))),
      m_fccUncompressed(mmioFOURCC('D', 'I', 'B', ' '))
{
    Init();
}

bool CProduceWizSettings::IsHalfWidthFrameSize(INT width, INT height)
{
    // These two sizes have half the usual width for their height. SetFrameSizeText uses the answer
    // to switch half-width output on or off.
    return (width == 320 && height == 480) || (width == 384 && height == 576);
}

// Fills the lists and takes the first values from the parameter block. The texts are appended, so
// a second call would double the lists.
void CProduceWizSettings::Init()
{
    for (int i = 0; i < kBitRateCount; ++i) {
        CString text = Text(kBitRateStrings + i);
        // The stored text itself gets the plain decimal point, since atof needs it and the list is
        // shown from the same string.
        DelocalizeDecimalPoint(text);
        m_aBitRateTexts.push_back(text);
        m_aBitRates.push_back(std::atof(text));
    }
    for (int i = 0; i < kAudioFormatCount; ++i)
        m_aAudioFormatTexts.push_back(Text(kAudioFormatStrings + i));
    // Eight placeholder rates, in use until ReadFrameRates replaces them with the registry's.
    m_aFrameRateTexts.assign(8, CString());
    m_aFrameRateFlags.assign(8, 1);
    m_aFrameRates.assign(8, 3.33);
    for (UINT id : kAudioChoiceStrings)
        m_aAudioChoiceTexts.push_back(Text(id));
    for (UINT id : kBitDepthStrings)
        m_aBitDepthTexts.push_back(Text(id));
    for (UINT id : kRangeStrings)
        m_aRangeTexts.push_back(Text(id));
    const ProductionParams& params = Params();
    m_nKeyFrameEvery = static_cast<INT>(params.m_Compress.dwKeyFrameEvery);
    // Holds the flag's own bit and not 1, so it should be tested for nonzero.
    m_bKeyFrames = params.m_Compress.dwFlags & AVICOMPRESSF_KEYFRAMES;
    // A frame time of 0 would divide by zero; rate 0 then stands for not set.
    m_dFrameRate = params.m_nFrameMicroseconds ? 1000000.0 / params.m_nFrameMicroseconds : 0.0;
}

CString CProduceWizSettings::GetWizardKey() const
{
    // The advanced key is the same for every output type. Both keys come from resources, with a
    // built-in path in case the string is missing.
    if (m_bAdvanced == 1) {
        const CString advanced = LoadText(kResourceUntranslated, kAdvancedKeyString);
        return advanced.IsEmpty() ? CString("Software\\QOR\\Kestrelon\\Produce Wizard\\Advanced") : advanced;
    }
    CString key = LoadText(kResourceUntranslated, kWizardKeyString);
    if (key.IsEmpty())
        key = "SOFTWARE\\QOR\\Kestrelon\\Produce Wizard";
    for (const TypeSuffix& row : kWizardSuffixes)
        if (row.outputType == m_nOutputType)
            key += row.suffix;
    return key;
}

// Reads the values named `prefix` plus 1, 2, 3 and so on. `counted` includes values that are
// present but empty, while `texts` holds only the others, so it may be shorter, never longer.
bool CProduceWizSettings::ReadWizardValues(const char* prefix, std::vector<CString>* texts, int* counted)
{
    texts->clear();
    *counted = 0;
    HKEY key = nullptr;
    // Without the key the user is told and false is returned, with `texts` empty and `counted` 0.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, GetWizardKey(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        CResourceSwitch language(kResourceLanguage);
        AfxMessageBox(kMissingWizardKey);
        return false;
    }
    for (int number = 1;; ++number) {
        CString name;
        name.Format("%s%d", prefix, number);
        // One byte more than the size passed to the query, and zeroed, so the value ends in a
        // terminator even if the registry data has none.
        char value[kMaxValueBytes + 1] = {};
        DWORD size = kMaxValueBytes;
        // The first number that cannot be read ends the list, so a gap hides all later values:
        // with only 1 and 3 present, just 1 is read. A value longer than the buffer fails too and
        // ends the list the same way.
        if (::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
            break;
        ++*counted;
        // For "15", "" and "30" the count is 3 but only two texts are kept.
        if (value[0])
            texts->push_back(value);
    }
    ::RegCloseKey(key);
    return true;
}

// Returns 0, or -1 if the wizard key is missing. The pointers handed out refer to this object's
// vectors and are good only until the next read.
int CProduceWizSettings::ReadFrameRates(const INT** flags, const CString** texts, int* count, int* selected)
{
    std::vector<CString> read;
    int counted = 0;
    if (!ReadWizardValues("FrameRate", &read, &counted)) {
        *flags = nullptr;
        *texts = nullptr;
        *count = 0;
        *selected = 0;
        return -1;
    }
    m_nFrameRateCount = counted;
    m_aFrameRateTexts.assign(counted, CString());
    // Flags start at 0 and are set only for rates actually read. With three values of which one is
    // empty, the two texts fill the first slots and the last slot stays unusable.
    m_aFrameRateFlags.assign(counted, 0);
    m_aFrameRates.assign(counted, 0.0);
    for (size_t i = 0; i < read.size(); ++i) {
        m_aFrameRateTexts[i] = read[i];
        m_aFrameRates[i] = NumberOf(read[i]);
        m_aFrameRateFlags[i] = 1;
    }
    *flags = m_aFrameRateFlags.data();
    *texts = m_aFrameRateTexts.data();
    *count = counted;
    // Compared as the pages show rates: 1,000,000 / 33366 is "29.97".
    *selected = -1;
    // `selected` stays -1 if the current rate is not among those listed.
    for (size_t i = 0; i < read.size(); ++i)
        if (SameAtTwoDecimals(m_aFrameRates[i], m_dFrameRate)) {
            *selected = static_cast<int>(i);
            break;
        }
    return 0;
}

// Works as ReadFrameRates does, without a selection. The sizes kept here are also what
// SetFrameSizeIndex and FindFrameSize search.
int CProduceWizSettings::ReadFrameSizes(const INT** flags, const POINT** sizes, int* count)
{
    std::vector<CString> read;
    int counted = 0;
    if (!ReadWizardValues("FrameSize", &read, &counted)) {
        *flags = nullptr;
        *sizes = nullptr;
        *count = 0;
        return -1;
    }
    m_nFrameSizeCount = counted;
    m_aFrameSizes.assign(counted, POINT{0, 0});
    m_aFrameSizeFlags.assign(counted, 0);
    for (size_t i = 0; i < read.size(); ++i) {
        m_aFrameSizes[i] = SizeOf(read[i]);
        // A size that is not a picture is listed unusable.
        m_aFrameSizeFlags[i] = m_aFrameSizes[i].x > 0 && m_aFrameSizes[i].y > 0 ? 1 : 0;
    }
    *flags = m_aFrameSizeFlags.data();
    *sizes = m_aFrameSizes.data();
    *count = counted;
    return 0;
}

void CProduceWizSettings::GetBitRateChoices(const CString** texts, int* count, int* selected, int* limit) const
{
    *texts = m_aBitRateTexts.data();
    *count = m_nBitRateCount;
    *limit = m_bLimitDataRate;
    *selected = -1;
    // The listed rate is cut to whole kilobits for the comparison because m_nBitRateKbps is whole;
    // a listed 28.8 matches 28.
    for (int i = 0; i < m_nBitRateCount; ++i)
        if (static_cast<int>(m_aBitRates[i]) == m_nBitRateKbps) {
            *selected = i;
            break;
        }
}

void CProduceWizSettings::GetBitDepthChoices(const CString** texts, int* count, int* index) const
{
    *texts = m_aBitDepthTexts.data();
    *count = m_nBitDepthCount;
    *index = m_nBitDepthChoice;
}

int CProduceWizSettings::FindComboItem(DWORD_PTR data, CComboBox* combo)
{
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == data)
            return i;
    // No match gives the first item, so the caller cannot tell a miss from a hit at position 0.
    return 0;
}

void CProduceWizSettings::SetProduceRange(int range)
{
    m_nProduceRange = Clamp(range, m_nRangeCount);
    m_pSettings->m_bSelectionOnly = m_nProduceRange == 1 ? 1 : 0;
}

void CProduceWizSettings::GetPageChoices(int* range, int* advanced, int* third) const
{
    *range = m_nProduceRange;
    *advanced = m_bAdvanced;
    *third = 0;
}

void CProduceWizSettings::SetOutputType(int type)
{
    // Negative types fall back to 0. Member and block are set together because the text getters
    // branch on the member while GetOutputTypeText reloads it from the block.
    m_nOutputType = type < 0 ? 0 : type;
    Params().m_nOutputType = m_nOutputType;
}

void CProduceWizSettings::SetAudioFormat(int index)
{
    m_nAudioFormat = Clamp(index, m_nAudioFormatCount);
    Params().m_nPcmFormatIndex = m_nAudioFormat;
}

void CProduceWizSettings::SetFrameRate(double fps)
{
    // Written as a negated test so that a NaN is replaced as well as zero and negative rates.
    if (!(fps > 0.0))
        fps = 15.0;
    m_dFrameRate = fps;
    // The frame time is cut to whole microseconds: 15 frames a second gives 66666 and 29.97 gives
    // 33366. GetFrameRateText undoes that loss when it shows the rate.
    Params().m_nFrameMicroseconds = static_cast<INT>(1000000.0 / fps);
}

void CProduceWizSettings::SetFrameSizeIndex(int index)
{
    // Before ReadFrameSizes has found anything there is no element to index.
    if (m_nFrameSizeCount <= 0)
        return;
    const POINT size = m_aFrameSizes[Clamp(index, m_nFrameSizeCount)];
    m_strFrameSizeText.Format("%d x %d", static_cast<int>(size.x), static_cast<int>(size.y));
    // Goes through the text so that an index and a typed size end in the same code, which sets all
    // the dependent fields.
    SetFrameSizeText(m_strFrameSizeText);
}

// Finds the listed size equal to the one in `text`. No 'x' or no match gives 0, the first listed
// size.
int CProduceWizSettings::FindFrameSize(const CString& text) const
{
    if (text.Find('x') < 0)
        return 0;
    const POINT size = SizeOf(text);
    for (int i = 0; i < m_nFrameSizeCount; ++i)
        if (m_aFrameSizes[i].x == size.x && m_aFrameSizes[i].y == size.y)
            return i;
    return 0;
}

void CProduceWizSettings::SetFrameSizeText(const CString& text)
{
    // With a list present the size is always one from the list, so an unlisted text selects the
    // first entry. Only without a list is the text's own size taken.
    const POINT size = m_nFrameSizeCount > 0 ? m_aFrameSizes[FindFrameSize(text)] : SizeOf(text);
    // A size that is not a picture leaves the earlier one in force everywhere.
    if (size.x <= 0 || size.y <= 0)
        return;
    // Member, bitmap header and parameter block must agree on the size, so they are set in one
    // statement each.
    m_nFrameWidth = m_bmih.biWidth = Params().m_nWidth = size.x;
    m_nFrameHeight = m_bmih.biHeight = Params().m_nHeight = size.y;
    SetHalfWidthOutput(IsHalfWidthFrameSize(size.x, size.y) ? 1 : 0);
    // SetFrameSizeIndex passes this very member as `text`, so it may be rewritten only here, after
    // the size has been read from it.
    m_strFrameSizeText.Format("%d x %d", static_cast<int>(size.x), static_cast<int>(size.y));
}

void CProduceWizSettings::SetDataRate(int value)
{
    m_nDataRate = value < 0 ? 0 : value;
    // The MPEG writer takes the value as it is; the others take it as a quality in hundredths of a
    // percent, so 75 is stored as 7500.
    if (m_nOutputType == CProductionSettings::kMpeg)
        Params().m_nWriterParam2 = m_nDataRate;
    else
        Params().m_Compress.dwQuality = static_cast<DWORD>(m_nDataRate) * 100;
}

void CProduceWizSettings::ApplyDataRate(int bitRateIndex, int limit, int value, int&, int&)
{
    StoredCompressOptions& compress = Params().m_Compress;
    m_nDataRate = value;
    m_bLimitDataRate = limit;
    // The old rate and quality are saved before the block is overwritten.
    m_nPrevBytesPerSecond = static_cast<INT>(compress.dwBytesPerSecond);
    m_nPrevQuality = static_cast<INT>(compress.dwQuality);
    if (limit)
        compress.dwFlags |= AVICOMPRESSF_DATARATE;
    else
        compress.dwFlags &= ~AVICOMPRESSF_DATARATE;
    // Without a limit the byte rate stays 0, which GetDataRateText shows as variable.
    compress.dwBytesPerSecond = 0;
    compress.dwQuality = static_cast<DWORD>(value) * 100;
    if (limit) {
        // A negative index means that no listed rate was chosen, so the current rate is kept.
        const double kbps = bitRateIndex < 0 ? m_nBitRateKbps : m_aBitRates[Clamp(bitRateIndex, m_nBitRateCount)];
        // A kilobit is 1000 bits, or 125 bytes: 300 kilobits a second becomes 37500 bytes a
        // second.
        compress.dwBytesPerSecond = static_cast<DWORD>(kbps * 125.0);
    }
}

void CProduceWizSettings::SetBitRateFromBytes(DWORD bytesPerSecond)
{
    // The reverse of the factor 125 in ApplyDataRate: 37500 bytes give 300 kilobits. Rates below
    // 125 bytes a second are cut to 0 and so switch the limit off.
    m_nBitRateKbps = static_cast<INT>(bytesPerSecond * 0.008);
    m_bLimitDataRate = m_nBitRateKbps != 0 ? 1 : 0;
}

// Sets interval and flag together. The interval is stored even when key frames are disabled, so it
// is still there when they are enabled again.
void CProduceWizSettings::SetKeyFrames(int every, int enabled)
{
    StoredCompressOptions& compress = Params().m_Compress;
    m_nPrevKeyFrameEvery = static_cast<INT>(compress.dwKeyFrameEvery);
    m_nKeyFrameEvery = every;
    compress.dwKeyFrameEvery = static_cast<DWORD>(every);
    m_bKeyFrames = enabled;
    if (enabled)
        compress.dwFlags |= AVICOMPRESSF_KEYFRAMES;
    else
        compress.dwFlags &= ~AVICOMPRESSF_KEYFRAMES;
}

void CProduceWizSettings::GetKeyFrames(int* every, int* enabled)
{
    // Reads the block afresh, so a change made there by other code reaches the members too.
    m_nKeyFrameEvery = static_cast<INT>(Params().m_Compress.dwKeyFrameEvery);
    m_bKeyFrames = Params().m_Compress.dwFlags & AVICOMPRESSF_KEYFRAMES;
    *every = m_nKeyFrameEvery;
    *enabled = m_bKeyFrames;
}

void CProduceWizSettings::SetBitDepthIndex(int index, int bytesPerPixel)
{
    m_nBitDepthChoice = Clamp(index, m_nBitDepthCount);
    SetBytesPerPixel(bytesPerPixel);
}

void CProduceWizSettings::SetBytesPerPixel(int bytes)
{
    m_nBytesPerPixel = bytes;
    Params().m_wBitsPerPixel = static_cast<WORD>(bytes * 8);
    m_bmih.biBitCount = static_cast<WORD>(bytes * 8);
    // Only 8-bit pictures use a palette, here of 256 colours.
    m_bmih.biClrUsed = bytes == 1 ? 256 : 0;
    // The stored format is updated only if there is one and it is a plain bitmap header; a longer
    // block holds data of its own that this header does not describe.
    if (Params().m_Compress.lpFormat && Params().m_Compress.cbFormat == sizeof(BITMAPINFOHEADER))
        *m_pSettings->GetFormat() = m_bmih;
}

void CProduceWizSettings::SetBitDepthFromBits(WORD bits)
{
    // 24 bits give choice 0, 16 give 1 and 8 give 2. Depths outside 8 to 24, such as 32, fall back
    // to choice 0.
    m_nBitDepthChoice = bits >= 8 && bits <= 24 ? 3 - bits / 8 : 0;
}

void CProduceWizSettings::SetCompressor(DWORD type)
{
    m_fccCompressor = type;
    Params().m_Compress.fccType = type;
}

// True if the codec takes at least one of 8, 16 or 24 bits a pixel. The trial picture is always
// 320 x 240, so the answer does not depend on the frame size chosen.
bool CProduceWizSettings::CanCompress(DWORD handler)
{
    m_bmih.biSize = sizeof(BITMAPINFOHEADER);
    CCodecProbe probe(handler);
    BITMAPINFOHEADER input{};
    input.biSize = sizeof input;
    input.biWidth = 320;
    input.biHeight = 240;
    input.biPlanes = 1;
    for (int bytes = 1; bytes <= 3; ++bytes)
        if (probe.SupportsDepth(bytes, &input))
            return true;
    return false;
}

void CProduceWizSettings::FillCompressorCombo(CComboBox* combo)
{
    // Four-character codes are compared as numbers, so upper and lower case need separate entries.
    static constexpr DWORD kQuickTime[] = {mmioFOURCC('c', 'v', 'i', 'd'), mmioFOURCC('C', 'V', 'I', 'D'),
                                           mmioFOURCC('i', 'v', '3', '2'), mmioFOURCC('I', 'V', '3', '2')};
    static constexpr DWORD kNotForAvi[] = {
        mmioFOURCC('D', 'V', 'S', 'D'), mmioFOURCC('d', 'v', 's', 'd'), mmioFOURCC('i', 'v', '3', '2'),
        mmioFOURCC('I', 'V', '3', '2'), mmioFOURCC('M', 'R', 'L', 'E'), mmioFOURCC('m', 'r', 'l', 'e'),
        mmioFOURCC('M', 'P', '4', '3')};
    // Redrawing is held back while the items are added, and the box is repainted once at the end.
    combo->SetRedraw(FALSE);
    for (INT i = 0; i < m_pSettings->GetCodecCount(); ++i) {
        CString name;
        INT handler = 0;
        if (m_pSettings->GetCodec(i, &name, &handler) < 0)
            continue;
        const DWORD fcc = static_cast<DWORD>(handler);
        const bool quickTime = std::find(std::begin(kQuickTime), std::end(kQuickTime), fcc) != std::end(kQuickTime);
        const bool excluded = std::find(std::begin(kNotForAvi), std::end(kNotForAvi), fcc) != std::end(kNotForAvi);
        // Output type 6 accepts only the codes in the first table; the other types accept
        // everything but the second. The codec itself is probed last, only for codes that passed.
        if ((m_nOutputType == 6 ? !quickTime : excluded) || !CanCompress(fcc))
            continue;
        const int item = combo->AddString(name);
        // The code goes with the item because it is what the selection is later matched by and
        // stored as.
        if (item >= 0)
            combo->SetItemData(item, fcc);
    }
    combo->SetRedraw(TRUE);
    combo->Invalidate();
}

void CProduceWizSettings::FillUncompressedCombo(CComboBox* combo)
{
    combo->ResetContent();
    m_nUncompressedItem = combo->AddString(Text(kUncompressedItem));
    if (m_nUncompressedItem >= 0)
        combo->SetItemData(m_nUncompressedItem, m_fccUncompressed);
}

// Rebuilds the bitmap header from the current size and depth, fills the box for the output type
// and selects an item. Returns 0 if the box ends up empty, after telling the user, and 1
// otherwise.
int CProduceWizSettings::PrepareCompressorCombo(CComboBox* combo)
{
    m_bmih = BITMAPINFOHEADER{};
    m_bmih.biSize = sizeof m_bmih;
    m_bmih.biWidth = m_nFrameWidth;
    m_bmih.biHeight = m_nFrameHeight;
    m_bmih.biPlanes = 1;
    m_bmih.biBitCount = static_cast<WORD>(m_nBytesPerPixel * 8);
    m_bmih.biClrUsed = m_nBytesPerPixel == 1 ? 256 : 0;
    // Output type 0 and MPEG offer a single uncompressed item; the other types list the installed
    // codecs.
    if (m_nOutputType == 0 || m_nOutputType == CProductionSettings::kMpeg) {
        FillUncompressedCombo(combo);
        m_bCompressedList = 0;
    } else {
        FillCompressorCombo(combo);
        m_bCompressedList = 1;
    }
    if (combo->GetCount() <= 0) {
        const CString text = Text(kNoCompressor);
        if (!text.IsEmpty())
            AfxMessageBox(text);
        return 0;
    }
    // A reference into the parameter block, so assigning to it below changes the setting itself.
    DWORD& handler = Params().m_Compress.fccHandler;
    auto select = [&](DWORD fcc) {
        for (int i = 0; i < combo->GetCount(); ++i)
            if (combo->GetItemData(i) == fcc) {
                combo->SetCurSel(i);
                return true;
            }
        return false;
    };
    if (!m_bCompressedList)
        handler = m_fccUncompressed;
    // The block's compressor, else the preferred one, else the first: the
    // selection and the block always agree.
    if (!select(handler)) {
        if (!select(m_fccPreferred))
            combo->SetCurSel(0);
        // Read back from the item really selected, since the preferred compressor may not be
        // listed either.
        handler = static_cast<DWORD>(combo->GetItemData(combo->GetCurSel()));
    }
    return 1;
}

CString CProduceWizSettings::GetOutputTypeText()
{
    // The block is the source here: a type changed there is taken into the member first.
    m_nOutputType = Params().m_nOutputType;
    return Text(kOutputTypeStrings + m_nOutputType);
}

CString CProduceWizSettings::GetCompressionText() const
{
    switch (m_nOutputType) {
    case 0:
        return Text(kNone);
    case CProductionSettings::kMpeg:
        return Text(m_pSettings->GetMpegFormat() != 0 ? kMpeg1 : kMpeg2);
    case CProductionSettings::kWindowsMedia:
        return Text(kWindowsMediaCompression);
    case CProductionSettings::kRealVideo:
        return Text(kRealVideoCompression);
    default:
        // The remaining types name the codec stored in the block, with the description the codec
        // gives.
        return CCodecProbe(Params().m_Compress.fccHandler).GetDescription();
    }
}

CString CProduceWizSettings::GetFrameSizeText() const
{
    INT width = Params().m_nWidth;
    INT height = Params().m_nHeight;
    if (m_nOutputType == CProductionSettings::kMpeg)
        m_pSettings->GetMpegFrameSize(&width, &height);
    CString text;
    text.Format("%d x %d", width, height);
    return text;
}

CString CProduceWizSettings::GetFrameRateText() const
{
    const INT frameTime = Params().m_nFrameMicroseconds;
    // No valid frame time gives an empty text and avoids a division by zero.
    if (frameTime <= 0)
        return CString();
    const bool profiled =
        m_nOutputType == CProductionSettings::kWindowsMedia || m_nOutputType == CProductionSettings::kRealVideo;
    // The writers' exact period: 30000/1001 for 29.97 frames a second,
    // whether the frame time says 33366 or 33367 microseconds.
    double fps = FramePeriod::OfMicroseconds(static_cast<DWORD>(frameTime)).Rate();
    const int code = m_pSettings->GetMpegFrameRateCode();
    // A code outside 1 to 5 has no table entry; the rate from the frame time is then kept.
    const bool rateCoded = code >= 1 && code <= static_cast<int>(std::size(kMpegFrameRates));
    if (m_nOutputType == CProductionSettings::kMpeg && rateCoded) {
        // An MPEG stream runs at the exact rate of its rate code, whatever
        // the frame time says.
        fps = kMpegFrameRates[code - 1];
    } else if (profiled && Params().m_nRealFrameMicroseconds > 0) {
        // The profile's own frame time, which the writer takes.
        fps = 1000000.0 / Params().m_nRealFrameMicroseconds;
    }
    // A frame time cut to microseconds stands for the rate it was cut from
    // (66,667 microseconds for 15 frames a second), which the Windows Media
    // and RealMedia encoders write exactly.
    fps = StandardRateNear(fps);
    // Cut to the three decimals shown; the rate being exact, 29.97 frames a
    // second reads 29.970.
    return FormatNumber(kFramesPerSecond, std::floor(fps * 1000.0 + 1e-6) * 0.001);
}

CString CProduceWizSettings::GetAudioText()
{
    if (m_nOutputType == CProductionSettings::kMpeg) {
        // Four channel modes have consecutive strings, so the stored option is limited to 0 to 3
        // before it is added to the first.
        m_nAudioChoice = std::clamp(Params().m_nAudioOptions[0], 0, 3);
        return Text(kMpegChannelModeStrings + m_nAudioChoice);
    }
    m_nAudioChoice = 0;
    return m_aAudioChoiceTexts[0];
}

CString CProduceWizSettings::GetAudioText(const WAVEFORMATEX& format)
{
    if (m_nOutputType == CProductionSettings::kMpeg)
        return GetAudioText();
    // Sound without a byte rate, or with a channel count other than 1 or 2, is shown as no sound.
    if (format.nAvgBytesPerSec == 0 || format.nChannels == 0 || format.nChannels > 2) {
        m_nAudioChoice = 0;
        return Text(kNoSound);
    }
    const size_t choice = format.nChannels == 1 ? kMonoChoice : kStereoChoice;
    m_nAudioChoice = static_cast<INT>(choice);
    return choice < m_aAudioChoiceTexts.size() ? m_aAudioChoiceTexts[choice] : CString();
}

// Gives the picture's rate in kilobytes of 1000 bytes a second, or the text for a variable rate
// where no figure is known. GetTotalDataRateText depends on exactly these two forms.
CString CProduceWizSettings::GetDataRateText() const
{
    const ProductionParams& params = Params();
    CString text;
    if (m_nOutputType == CProductionSettings::kMpeg) {
        // Kilobytes of 1000 bytes, as the sound's figure and the file count
        // them; a Video CD's picture has its fixed rate whatever the
        // settings say.
        const double bits = m_pSettings->GetMpegFormat() == kVideoCdVariant ? GOMOTION_VCD_VIDEO_BIT_RATE
                                                                            : m_pSettings->GetMpegBitRate();
        // Bits a second divided by 8 and by 1000: 4,000,000 bits are shown as 500.
        text = FormatNumber(kKilobytesPerSecond, bits / 8000.0);
    } else if (m_nOutputType == CProductionSettings::kWindowsMedia) {
        const WindowsMediaRates rates = WindowsMediaRatesOf(params);
        text = rates.video ? FormatNumber(kKilobytesPerSecond, rates.video * 0.001) : Text(kVariable);
    } else if (m_nOutputType == CProductionSettings::kRealVideo) {
        // The encoder aims at its audience's rate, but its pictures take
        // what they need (several times that for 320 x 240 at 30 frames a
        // second): the rate is not known before the movie is made.
        text = Text(kVariable);
    } else if (m_nOutputType == 0) {
        // The size of one uncompressed frame: 24 bits at 320 x 240 make 230,400 bytes. With a
        // frame time of 66666 microseconds that is about 3456 kilobytes a second.
        const double frameBytes = params.m_wBitsPerPixel * static_cast<double>(params.m_nHeight) * params.m_nWidth / 8.0;
        const double perSecond = params.m_nFrameMicroseconds ? frameBytes * 1000000.0 / params.m_nFrameMicroseconds : 0.0;
        text = FormatNumber(kKilobytesPerSecond, perSecond * 0.001);
    } else {
        CCodecProbe probe(m_fccCompressorItem);
        // A figure is shown only if the codec has a quality setting and a byte rate has been
        // stored, as ApplyDataRate does when the rate is limited.
        if (probe.m_bQuality && params.m_Compress.dwBytesPerSecond)
            text = FormatNumber(kKilobytesPerSecond, params.m_Compress.dwBytesPerSecond * 0.001);
        else
            text = Text(kVariable);
    }
    // A format with a field width pads small numbers with blanks on the left.
    text.TrimLeft();
    return text;
}

CString CProduceWizSettings::GetAudioFormatText(const WAVEFORMATEX& format) const
{
    if (format.nAvgBytesPerSec == 0 || format.nChannels > 2 || format.nChannels == 0)
        return Text(kNoSound);
    return FormatNumber(format.nChannels == 1 ? kMonoBits : kStereoBits, format.wBitsPerSample);
}

CString CProduceWizSettings::GetAudioRateText(const WAVEFORMATEX& format) const
{
    if (format.nSamplesPerSec == 0)
        return Text(kNoSound);
    return FormatNumber(kKilohertz, format.nSamplesPerSec * 0.001);
}

CString CProduceWizSettings::GetAudioBitRateText(DWORD averageBytesPerSecond) const
{
    // Tested before the general MPEG case, because a Video CD's sound rate does not depend on the
    // rate index.
    if (m_nOutputType == CProductionSettings::kMpeg && m_pSettings->GetMpegFormat() == kVideoCdVariant)
        return FormatNumber(kKilobytesPerSecond, GOMOTION_VCD_AUDIO_BIT_RATE / 8000.0);
    if (m_nOutputType == CProductionSettings::kWindowsMedia) {
        // The profile's encoded sound, not the mix it is made from.
        const WindowsMediaRates rates = WindowsMediaRatesOf(Params());
        // An unknown encoded rate leaves the caller's figure standing.
        if (rates.audio)
            averageBytesPerSecond = rates.audio;
    }
    if (m_nOutputType == CProductionSettings::kRealVideo) {
        // The engine's coded sound for the profile's audiences.
        const RealVideoRates rates = RealVideoRatesOf(Params());
        if (rates.audio)
            averageBytesPerSecond = rates.audio;
    }
    if (m_nOutputType == CProductionSettings::kMpeg) {
        // Keeps a stored index outside the table from reading past its ends.
        const int index = std::clamp(m_pSettings->GetMpegAudioRateIndex(), 0,
                                     static_cast<int>(std::size(kMpegAudioBitRates)) - 1);
        const int channels = m_pSettings->GetMpegStereo() ? 2 : 1;
        // The table is per channel, and 0.125 turns kilobits into kilobytes: index 7 is 128, which
        // in stereo gives 128 x 2 x 0.125 = 32.
        return FormatNumber(kKilobytesPerSecond, kMpegAudioBitRates[index] * channels * 0.125);
    }
    // DV's sound is PCM at its fixed rate, like every other PCM sound.
    if (averageBytesPerSecond == 0)
        return Text(kNoSound);
    return FormatNumber(kKilobytesPerSecond, averageBytesPerSecond * 0.001);
}

CString CProduceWizSettings::GetTotalDataRateText(DWORD averageBytesPerSecond) const
{
    // A picture rate not known makes the whole rate not known.
    if (m_nOutputType == CProductionSettings::kDv || GetDataRateText() == Text(kVariable))
        return Text(kVariable);
    // Adds the figures as they are displayed, so the total agrees with the two parts on the page.
    // The text for no sound counts as 0, since it does not start with a number.
    const double total = NumberOf(GetAudioBitRateText(averageBytesPerSecond)) + NumberOf(GetDataRateText());
    return FormatNumber(kKilobytesPerSecond, total);
}

CString CProduceWizSettings::GetBitDepthText() const
{
    // The same mapping as SetBitDepthFromBits, but taken from the block: 24 bits give 0 and 8 give
    // 2. 32 bits would give -1, hence the Clamp.
    return m_aBitDepthTexts[Clamp(3 - Params().m_wBitsPerPixel / 8, m_nBitDepthCount)];
}

CString CProduceWizSettings::GetRangeText() const
{
    return m_aRangeTexts[Clamp(m_nProduceRange, m_nRangeCount)];
}
