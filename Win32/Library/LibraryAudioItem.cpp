/*
 * Shows a media file as a library entry with three detail columns and keeps only its path in the
 * record. SetFile is the one place that probes the file; the public constructor and Read both end
 * in it, and the accessors, columns and picture then answer from the fields it filled. Save and
 * Read mirror each other: one stores the path relative to the library file's folder, the other
 * resolves it before probing.
 */
#include "Win32/Library/LibraryAudioItem.h"

#include <memory>

#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Utils/FileUtils.h"

#include "Platform/Mfc/WinApp.h"

CLibraryAudioItem::CLibraryAudioItem(const CString& path)
{
    SetFile(path);
}

CLibraryAudioItem* CLibraryAudioItem::Read(CFile* file, const CLibraryRecordFile* parent)
{
    CLibraryRecordFile record;
    if (!record.BeginRead(file, parent))
        return nullptr;
    CString path = record.ReadString(CString());
    record.End();
    if (path.IsEmpty())
        return nullptr;
    ResolveRelativePath(GetLibraryFolder(file), path);
    auto* item = new CLibraryAudioItem;
    item->SetFile(path);
    return item;
}

// Can be called again for another file: the details are reset first, so nothing of the former file
// remains when the new one is missing.
void CLibraryAudioItem::SetFile(const CString& path)
{
    m_strPath = path;
    m_strFileName = FileNameOf(path);
    m_bStereo = false;
    m_nSampleRate = 0;
    m_strSize.Empty();
    m_strDate.Empty();
    m_tDate = CTime(0);

    CMediaFile media(path);
    INT exists = 0;
    media.CheckExists(&exists);
    m_bAvailable = exists != 0;
    if (m_bAvailable) {
        CMediaSource* made = nullptr;
        std::unique_ptr<CMediaSource> reader;
        if (media.CreateReader(&made) == CMediaFile::kOk)
            reader.reset(made);
        WAVEFORMATEX format{};
        // A file that exists but yields no reader counts as unavailable; one whose reader reports
        // no audio format stays available, with rate 0 and the mono picture.
        if (!reader)
            m_bAvailable = false;
        else if (reader->GetAudioFormat(&format)) {
            m_bStereo = format.nChannels > 1;
            m_nSampleRate = format.nSamplesPerSec;
        }
    }

    UINT pictureId = kDefaultPictureId;
    if (m_bAvailable) {
        pictureId = m_bStereo ? kStereoPictureId : kMonoPictureId;
        CFileStatus status{};
        if (media.GetFileStatus(status) == CMediaFile::kOk) {
            m_tDate = status.m_mtime;
            FormatDateTime(m_strDate, m_tDate);
            m_strSize = FormatFileSize(status.m_size);
        }
    }
    m_picture = LibraryImageFactory::LoadResourceImage(pictureId);
    SetupFrames(false);
}

LibraryDragData CLibraryAudioItem::CreateDragData() { return LibraryDragData(m_strPath); }

void CLibraryAudioItem::Activate(CSBView* view)
{
    if (!m_bAvailable)
        return;
    CWaitCursor wait;
    CMediaFile media(m_strPath);
    INT real = 0;
    INT windows = 0;
    media.IsRealMedia(&real);
    media.IsWindowsMedia(&windows);
    LibraryViewHost& host = GetLibraryViewHost();
    if ((real || windows) && host.GetEditingMode(view) == EditingMode::Motion)
        return;
    INT type = CMediaFile::kTypeNone;
    media.DetectType(&type);
    host.PreviewMediaFile(view, m_strPath, type);
}

bool CLibraryAudioItem::Save(CFile* file)
{
    CLibraryRecordFile record;
    if (!record.BeginWrite(file))
        return false;
    // Works on a copy, because MakeRelativePath rewrites its argument and m_strPath must stay
    // usable for drag and preview.
    CString path = m_strPath;
    MakeRelativePath(GetLibraryFolder(file), path);
    record.WriteString(path);
    record.End();
    return true;
}

CString CLibraryAudioItem::GetColumnTitle(int column)
{
    return GetDetailTitle(column, kSizeTitleId, kDateTitleId);
}

CString CLibraryAudioItem::GetColumnText(int column)
{
    return GetDetailText(column, GetName(), m_strSize, m_strDate);
}

// Changes only the path and name, without probing: availability, size, date and picture stay as
// SetFile left them.
void CLibraryAudioItem::SetPath(const CString& path)
{
    m_strPath = path;
    m_strFileName = FileNameOf(path);
}
