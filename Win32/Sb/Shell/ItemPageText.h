#pragma once
// The texts the item properties pages write: language strings, formats
// with the user's decimal separator, media times, and the file block (size
// and modification time) that several pages share. UI thread only.

#include <utility>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Utils/MediaTime.h"

class KLPropertyPage;

namespace item_page {

// Controls the pages share.
constexpr UINT IDC_PATH = 1001;
constexpr UINT IDC_DURATION = 1002;
constexpr UINT IDC_FILE_SIZE = 1005;
constexpr UINT IDC_DATA_RATE = 1048;
constexpr UINT IDC_TYPE = 1387;
constexpr UINT IDC_DATE = 1388;
constexpr UINT IDC_AUDIO_FORMAT = 3023;
constexpr UINT IDC_IN_POINT = 3024;
constexpr UINT IDC_OUT_POINT = 2223;
constexpr UINT IDC_LENGTH = 3008;
constexpr UINT IDC_START = 1385;
constexpr UINT IDC_END = 1386;

// Strings the pages share.
constexpr UINT kBytesPerSecond = 4102;
constexpr UINT kNoAudio = 4103;
constexpr UINT kMonoAudio = 4104;
constexpr UINT kStereoAudio = 4106;
constexpr UINT kNotApplicable = 4109;
constexpr UINT kMegabytes = 4110;

CString LoadText(UINT id);
// Every '.' after a digit becomes the user's decimal separator.
void LocalizeNumberText(CString& text);

// String `id` of the language module formatted with `args`, with the
// user's decimal separator.
template <typename... Args>
CString FormatText(UINT id, Args... args)
{
    CString text;
    text.Format(LoadText(id), args...);
    LocalizeNumberText(text);
    return text;
}

// The time as the pages show it, with the user's decimal separator.
CString TimeText(const CMediaTime& time);
CString MillisecondsText(LONGLONG milliseconds);

// The audio line: 4106 for two channels, else 4104, with the rate and the
// bits.
CString AudioFormatText(WORD channels, DWORD samplesPerSecond, WORD bits);

// When the file at `path` has a status: 1005 its size in megabytes and
// 1388 its modification time, and TRUE with the size in `size`. Nothing
// changes otherwise.
BOOL ShowFileStatus(KLPropertyPage& page, LPCSTR path, LONGLONG* size = nullptr);

} // namespace item_page
