/*
 * Keeps one media file as a library entry: binds the entry to the file, gets its thumbnail and
 * length, draws it, and reads and writes its record. Loading runs from Read through ReadRecord to
 * Init, which takes the thumbnail found on disk or has BuildThumbnail make one, then lets
 * ReadFileFacts fill in date, size and a length still unknown. Save writes the fields in the order
 * ReadRecord takes them, so the two must change together. The thumbnail path ties the entry to its
 * file on disk: SaveThumbnailFile sets it, the record carries it and OnRemove deletes what it
 * names.
 */
#include "Win32/Library/LibrarySceneItem.h"

#include <cmath>
#include <vector>

#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryItemPictures.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/SafeSave.h"

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win/Kernel/Files.h"

namespace {

constexpr LPCSTR kScenesName = "Scenes";

bool Exists(const CString& path)
{
    CMediaFile media(path);
    // Starts at 0, so a check that leaves it untouched counts as a missing file.
    INT exists = 0;
    media.CheckExists(&exists);
    return exists != 0;
}

bool IsWindowsOrRealMedia(CMediaFile& media)
{
    INT real = 0;
    INT windows = 0;
    media.IsRealMedia(&real);
    media.IsWindowsMedia(&windows);
    return real || windows;
}

// The first "Lib<n>.klt" of the folder that no file holds; empty when all
// are taken.
CString FirstFreeThumbnailName(const CString& folder)
{
    // Starts from 0 each time, so gaps are filled first: with Lib0.klt and Lib2.klt present the
    // result is Lib1.klt.
    for (int n = 0; n < CLibrarySceneItem::kThumbnailFileCount; ++n) {
        CString name;
        name.Format("%s/Lib%d.klt", static_cast<LPCSTR>(folder), n);
        if (!FileExistsStr(name))
            return name;
    }
    return CString();
}

// Replaces the file with the picture as one raw MIB block.
bool WriteThumbnailFile(const CString& path, IDXSurface* thumbnail)
{
    // The block is built in memory first, so a picture that cannot be encoded leaves the existing
    // file untouched.
    CMemFile block;
    if (!LibraryImageFactory::WriteImageBlock(&block, thumbnail))
        return false;
    std::vector<BYTE> bytes(static_cast<size_t>(block.GetLength()));
    // Writing left the position at the block's end; without the seek, Read would return 0 bytes
    // and the size test would fail.
    block.SeekToBegin();
    if (block.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        return false;
    return SaveFileSafely(path, bytes.data(), bytes.size()) != FALSE;
}

LibraryPicture ReadThumbnailFile(const CString& path)
{
    CFile file;
    // A file that cannot be opened gives a null picture, which makes Init build a new thumbnail.
    if (!file.Open(path, CFile::modeRead))
        return LibraryPicture();
    return LibraryImageFactory::ReadImageBlock(&file);
}

bool IsOlderThan(const CString& path, const CString& other)
{
    CFileStatus status{};
    CFileStatus otherStatus{};
    // When either time is unknown the answer is false, so an offline media file never causes its
    // thumbnail to be rewritten.
    if (!CFile::GetStatus(path, status) || !CFile::GetStatus(other, otherStatus))
        return false;
    return status.m_mtime < otherStatus.m_mtime;
}

} // namespace

CString ThumbnailFolderOf(const CString& libraryPath)
{
    // "D:/My.Media/pets.kll" gives "D:/My.Media/pets". For "D:/My.Media/pets" the last '.' lies
    // before the last '/', so the result is empty.
    const int dot = libraryPath.ReverseFind('.');
    return dot > 0 && dot > libraryPath.ReverseFind('/') ? libraryPath.Left(dot) : CString();
}

CLibrarySceneItem::CLibrarySceneItem() : m_scenes(CString(), true)
{
    m_scenes.SetName(kScenesName);
}

CLibrarySceneItem::CLibrarySceneItem(const CString& path, LibraryPicture thumbnail) : CLibrarySceneItem()
{
    Init(path, std::move(thumbnail));
}

CLibrarySceneItem::~CLibrarySceneItem() = default;

int CLibrarySceneItem::Init(const CString& givenPath, LibraryPicture thumbnail)
{
    m_scenes.SetName(kScenesName);
    m_scenes.SetOwner(this);
    int result = kBound;
    CString path = givenPath;
    if (!Exists(path)) {
        const int answer = RelinkMissingMedia(path);
        // OnRemove deletes the thumbnail file only if the item already knows its path. During
        // ReadRecord the path is not set yet, so ReadRecord does that clean-up itself.
        if (answer == kRelinkForget) {
            OnRemove();
            return kUnusable;
        }
        if (answer == kRelinkCancel)
            result = kMissingKept;
        // The given picture belongs to the file that was not found, so it is dropped and
        // BuildThumbnail works from whatever path now holds.
        thumbnail = nullptr;
    }
    if (path.IsEmpty()) {
        OnRemove();
        return kUnusable;
    }
    // A negative length means unknown. BuildThumbnail may set it, and ReadFileFacts measures the
    // media only if it is still negative.
    m_dLength = -1.0;
    CMediaFile media(path);
    INT type = CMediaFile::kTypeNone;
    if (media.DetectType(&type) != CMediaFile::kOk)
        return kUnusable;
    m_nMediaType = type;
    m_strMediaPath = path;
    // Emptied so that GetName derives the name again from the new path.
    m_strDisplayName.Empty();
    m_thumbnail = std::move(thumbnail);
    const bool foreign = IsWindowsOrRealMedia(media);
    m_bHasScenes = type == CMediaFile::kTypeVideo && !foreign;
    m_bStoryboardAllowed = !foreign;
    m_bAvailable = Exists(path);
    if (!m_thumbnail)
        BuildThumbnail();
    if (m_bAvailable)
        ReadFileFacts();
    return result;
}

void CLibrarySceneItem::BuildThumbnail()
{
    CWaitCursor wait;
    // Not used by name: the handle keeps the image factory in use until it goes out of scope.
    LibraryImageFactory::Handle factory;
    // Types with no frame to show get a stock picture and an overlay. The length stays -1 here and
    // is left to ReadFileFacts.
    if (m_nMediaType != CMediaFile::kTypeVideo && m_nMediaType != CMediaFile::kTypeStill) {
        m_thumbnail = LibraryImageFactory::MakeBitmapPicture(kOtherMediaPictureId, kThumbnailWidth, kThumbnailHeight);
        DrawUIOverlay(m_thumbnail.Get(), kOtherMediaOverlayName);
        return;
    }
    Scene scene(m_strMediaPath);
    const INT hadAudio = scene.HasAudio();
    scene.SetAudioEnabled(1);
    const MediaFrame* sized = scene.GetThumbnailSized(kThumbnailWidth, kThumbnailHeight);
    const MediaFrame* thumbnail = scene.GetThumbnail();
    // Without a frame the thumbnail stays null; DrawToSurface then falls back to the base class
    // and Save records an empty thumbnail path.
    if (sized && thumbnail && thumbnail->m_pImage) {
        m_thumbnail = MakeScaledPicture(*thumbnail->m_pImage, kThumbnailWidth, kThumbnailHeight);
        if (m_nMediaType == CMediaFile::kTypeStill)
            DrawUIOverlay(m_thumbnail.Get(), kStillOverlayName);
    }
    // A scene without material (a missing file) has no length to tell.
    if (scene.IsValid())
        m_dLength = scene.GetDuration().GetSeconds();
    scene.SetAudioEnabled(hadAudio);
}

void CLibrarySceneItem::ReadFileFacts()
{
    CMediaFile media(m_strMediaPath);
    CFileStatus status{};
    // If the status cannot be read, the date and size keep their earlier values.
    if (media.GetFileStatus(status) == CMediaFile::kOk) {
        m_tModified = status.m_mtime;
        FormatDateTime(m_strDate, m_tModified);
        m_strSize = FormatFileSize(status.m_size);
    }
    if (m_dLength < 0.0) {
        Scene scene(m_strMediaPath);
        m_dLength = scene.GetMediaLength().GetSeconds();
    }
}

int CLibrarySceneItem::ReadRecord(CFile* file, const CLibraryRecordFile* parent)
{
    m_strSceneListPath.Empty();
    CLibraryRecordFile record;
    if (!record.BeginRead(file, parent))
        return 0;
    const CString folder = GetLibraryFolder(file);
    CString path = record.ReadString(CString());
    if (path.IsEmpty())
        return 0;
    ResolveRelativePath(folder, path);

    CString thumbnailPath = record.ReadString(CString());
    LibraryPicture candidate;
    if (!thumbnailPath.IsEmpty()) {
        ResolveRelativePath(folder, thumbnailPath);
        LibraryImageFactory::Handle factory;
        candidate = ReadThumbnailFile(thumbnailPath);
    }
    // Save writes the sub-level only for a count above 0, so it may be read only then. Passing the
    // record as parent keeps the nested chunk inside this one.
    if (record.ReadInt(0) > 0)
        m_scenes.LoadWithin(file, &record);
    m_strSceneListPath = record.ReadString(CString());
    double savedLength = 0.0;
    // The length is untagged: whatever 8 bytes come next are taken as the double, so every field
    // before it must have been read exactly as Save wrote it.
    if (!record.ReadRawDouble(savedLength))
        return 0;
    // Moves the file behind this chunk before Init, which may put the relink question to the user.
    record.End();

    const int bound = Init(path, std::move(candidate));
    if (bound == kUnusable) {
        // The item is gone (its file forgotten or no media): its thumbnail
        // file, which nothing else names, goes with it.
        m_strThumbnailPath = thumbnailPath;
        OnRemove();
        DeleteClips();
        return -1;
    }
    // Set only after Init, so that the steps in Init that call OnRemove do not act on this path.
    m_strThumbnailPath = thumbnailPath;
    // The clips of a file that is only offline stay; they come back with it.
    if (bound == kBound && !m_scenes.IsEmpty() && m_dLength >= 0.0 &&
        std::trunc(savedLength * 10000.0) != std::trunc(m_dLength * 10000.0)) {
        CString message;
        message.Format(LoadLanguageString(kChangedVideoMessageId), static_cast<LPCSTR>(m_strMediaPath));
        AfxMessageBox(message, MB_OK);
        DeleteClips();
    }
    LinkClips();
    return 1;
}

CLibrarySceneItem* CLibrarySceneItem::Read(CFile* file, const CLibraryRecordFile* parent)
{
    auto* item = new CLibrarySceneItem;
    // Both 0 and -1 end here; deleting the item also frees clips loaded before the record was
    // refused.
    if (item->ReadRecord(file, parent) != 1) {
        delete item;
        return nullptr;
    }
    return item;
}

void CLibrarySceneItem::DeleteClips()
{
    // Deletes from the end, asking for the count again each time because every deletion shrinks
    // the list.
    while (!m_scenes.IsEmpty())
        m_scenes.DeleteItem(m_scenes.GetCount() - 1);
}

void CLibrarySceneItem::LinkClips()
{
    for (int i = 0; i < m_scenes.GetCount(); ++i) {
        // Entries of the sub-level that are not clips are passed over.
        if (auto* clip = dynamic_cast<CLibraryClipItem*>(m_scenes.GetAt(i)))
            clip->SetOwner(this);
    }
}

void CLibrarySceneItem::DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate)
{
    if (!m_thumbnail) {
        CLibraryItem::DrawToSurface(target, left, top, right, bottom, animate);
        return;
    }
    // Holds a reference to the target until the drawing is done.
    com::ComPtr<IDXSurface> held(target);
    LibraryImageFactory::Handle factory;
    LibraryImageFactory::DrawCell(target, left, top, m_thumbnail.Get(), false, true, 0, 0, 0, 0);
}

CString CLibrarySceneItem::GetName()
{
    if (m_strDisplayName.IsEmpty())
        m_strDisplayName = FileNameOf(m_strMediaPath);
    return m_strDisplayName;
}

int CLibrarySceneItem::GetDragKind()
{
    if (m_strMediaPath.IsEmpty())
        return -1;
    CMediaFile media(m_strMediaPath);
    INT type = CMediaFile::kTypeNone;
    // -1 means the item cannot be dragged: no path, or media whose type cannot be told.
    if (!media.m_bValid || media.DetectType(&type) != CMediaFile::kOk || type == CMediaFile::kTypeNone)
        return -1;
    if (type == CMediaFile::kTypeStoryboard)
        return DragKind::kStoryboardFile;
    INT real = 0;
    INT windows = 0;
    media.IsRealMedia(&real);
    media.IsWindowsMedia(&windows);
    // RealMedia is tested first, so it wins if both flags are set.
    if (real)
        return DragKind::kRealMediaFile;
    if (windows)
        return DragKind::kWindowsMediaFile;
    return DragKind::kMediaFile;
}

void CLibrarySceneItem::Activate(CSBView* view)
{
    if (!m_bAvailable)
        return;
    CMediaFile media(m_strMediaPath);
    INT type = CMediaFile::kTypeNone;
    media.DetectType(&type);
    if (type == CMediaFile::kTypeStoryboard)
        return;
    CWaitCursor wait;
    LibraryViewHost& host = GetLibraryViewHost();
    if (IsWindowsOrRealMedia(media) && host.GetEditingMode(view) == EditingMode::Motion)
        return;
    host.PreviewMediaFile(view, m_strMediaPath, type);
}

bool CLibrarySceneItem::Save(CFile* file)
{
    CLibraryRecordFile record;
    if (!record.BeginWrite(file))
        return false;
    const CString folder = GetLibraryFolder(file);
    // MakeRelativePath changes its argument, so it works on a copy and the member keeps the full
    // path.
    CString path = m_strMediaPath;
    MakeRelativePath(folder, path);
    record.WriteString(path);

    // Must come before the thumbnail path is written, because it can create the file and set that
    // path. The file reports its target's path even while a temporary file is being written, so
    // the thumbnail folder follows the target.
    SaveThumbnailFile(file->GetFilePath());
    CString thumbnailPath = m_strThumbnailPath;
    if (!thumbnailPath.IsEmpty())
        MakeRelativePath(folder, thumbnailPath);
    record.WriteString(thumbnailPath);

    const int count = m_scenes.GetCount();
    record.WriteInt(count);
    if (count > 0)
        m_scenes.Save(file);
    record.WriteString(m_strSceneListPath);
    record.WriteRawDouble(m_dLength);
    record.End();
    return true;
}

void CLibrarySceneItem::SaveThumbnailFile(const CString& libraryPath)
{
    if (!m_thumbnail) {
        m_strThumbnailPath.Empty();
        return;
    }
    LibraryImageFactory::Handle factory;
    if (!m_strThumbnailPath.IsEmpty() && FileExistsStr(m_strThumbnailPath)) {
        // An existing thumbnail file is kept wherever it lies, even when the library is saved
        // under another name; it is rewritten in place only when older than the media.
        if (IsOlderThan(m_strThumbnailPath, m_strMediaPath))
            WriteThumbnailFile(m_strThumbnailPath, m_thumbnail.Get());
        return;
    }
    // Saving to "D:/lib/pets.kll" puts the first thumbnail in "D:/lib/pets/Lib0.klt".
    const CString folder = ThumbnailFolderOf(libraryPath);
    if (folder.IsEmpty())
        return;
    ::CreateDirectoryA(folder, nullptr);
    const CString name = FirstFreeThumbnailName(folder);
    // The name is taken over only once the file is written; with all 1000 names in use no file is
    // made.
    if (!name.IsEmpty() && WriteThumbnailFile(name, m_thumbnail.Get()))
        m_strThumbnailPath = name;
}

CString CLibrarySceneItem::GetColumnTitle(int column)
{
    return GetDetailTitle(column, kSizeTitleId, kDateTitleId);
}

CString CLibrarySceneItem::GetColumnText(int column)
{
    return GetDetailText(column, GetName(), m_strSize, m_strDate);
}

void CLibrarySceneItem::OnRemove()
{
    if (!m_strThumbnailPath.IsEmpty()) {
        try {
            // Remove throws when the file is gone or locked. That must not stop the removal of the
            // item, so the exception is freed and dropped.
            CFile::Remove(m_strThumbnailPath);
        } catch (CException* error) {
            error->Delete();
        }
    }
    // Cleared even after a failed deletion, so a second call does nothing.
    m_strThumbnailPath.Empty();
}

void CLibrarySceneItem::SetPath(const CString& path)
{
    m_strMediaPath = path;
    m_strDisplayName = FileNameOf(path);
    // The clips are linked again so that they follow the new path. Type, size, date and length
    // stay as they were, since Init is not run.
    LinkClips();
}
