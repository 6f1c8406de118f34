/*
 * Builds the display texts for the item pages by loading language strings, formatting values and
 * then localizing the decimal separator.
 */
#include "Win32/Sb/Shell/ItemPageText.h"

#include "Win32/Toolkit/SkinnedPropertyPage.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace item_page {

CString LoadText(UINT id)
{
    // The language module is selected until the function returns.
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

void LocalizeNumberText(CString& text) { LocalizeDecimalPointStr(text); }

CString TimeText(const CMediaTime& time)
{
    CString text(time.FormatShown().c_str());
    LocalizeDecimalPointStr(text);
    return text;
}

CString MillisecondsText(LONGLONG milliseconds)
{
    // Negative times are shown as zero.
    return TimeText(CMediaTime::FromMilliseconds(static_cast<double>(milliseconds < 0 ? 0 : milliseconds)));
}

CString AudioFormatText(WORD channels, DWORD samplesPerSecond, WORD bits)
{
    // Channel counts other than 2 get the mono text.
    return FormatText(channels == 2 ? kStereoAudio : kMonoAudio, static_cast<int>(samplesPerSecond),
                      static_cast<int>(bits));
}

BOOL ShowFileStatus(KLPropertyPage& page, LPCSTR path, LONGLONG* size)
{
    CFileStatus status{};
    if (path == nullptr || *path == '\0' || !CFile::GetStatus(path, status))
        return FALSE;
    // A megabyte is 1024 * 1024 bytes here, so 1572864 bytes are formatted as 1.5.
    page.SetDlgItemText(IDC_FILE_SIZE, FormatText(kMegabytes, static_cast<double>(status.m_size) / 1048576.0));
    CString date;
    FormatDateTime(date, status.m_mtime);
    page.SetDlgItemText(IDC_DATE, date);
    // Written only on success; on FALSE the caller's variable is untouched.
    if (size != nullptr)
        *size = status.m_size;
    return TRUE;
}

} // namespace item_page
