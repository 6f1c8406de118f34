// CLibraryWnd: the library between its file and memory, and media files
// put into it.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySaveFile.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/MediaSource.h"
#include "Win32/Sb/Media/RealMediaReader.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/UnsavedAtClose.h"

namespace {

constexpr LPCSTR kDirectoriesSection = "Directories";
constexpr LPCSTR kLastLibrary = "Last Library";
constexpr LPCSTR kLastLibraryPath = "Last Library Path";
constexpr LPCSTR kDirectoriesKey = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr LPCSTR kVideo = "Video";
constexpr LPCSTR kAudio = "Audio";
// The message for a path that is a folder, pipe or device.
constexpr UINT kNotAFileString = 3028;
// The message for a library that cannot be written.
constexpr UINT kNotSavedString = 3061;
// The library's own save after a change failed: its disk is full, or its
// folder cannot be written (%s the library); and the question at a close
// while it still cannot be saved.
constexpr UINT kDiskFullString = 35142;
constexpr UINT kCannotWriteString = 35143;
constexpr UINT kSaveElsewhereString = 35144;
// The message for a library file that is a link leading to no file.
constexpr UINT kLinkToNothingString = 60467;
// The messages for a library file that cannot be read (none of it, or only
// part of it): the file's path, then the new library's.
constexpr UINT kUnreadLibraryString = 60468;
constexpr UINT kPartlyReadLibraryString = 60469;

CString ProfileString(LPCSTR section, LPCSTR entry)
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString(section, entry, "") : CString();
}

void WriteProfileText(LPCSTR section, LPCSTR entry, LPCSTR value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(section, entry, value);
}

// Where a path's last separator is, -1 for a bare name.
int LastSeparatorOf(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

// Picture kinds the media table names but no decoder of the program reads:
// a file of one of them that does not load is refused for its kind, not
// called damaged (a picture of another kind under such a name still loads,
// its format being found from its first bytes).
constexpr LPCSTR kUndecodedPictureKinds[] = {"EPS", "MAC", "MSP", "PCT", "WMF", "FPX"};

bool IsUndecodedPictureKind(const CString& extension)
{
    return std::any_of(std::begin(kUndecodedPictureKinds), std::end(kUndecodedPictureKinds),
                       [&](LPCSTR kind) { return extension.CompareNoCase(kind) == 0; });
}

CString ExtensionOf(const CString& path)
{
    const int dot = path.ReverseFind('.');
    return dot > LastSeparatorOf(path) ? path.Mid(dot + 1) : CString();
}

int DetectMediaType(const CString& path)
{
    CMediaFile media(path);
    INT type = CMediaFile::kTypeNone;
    if (media.DetectType(&type) != CMediaFile::kOk)
        return CMediaFile::kTypeNone;
    return type;
}

// Runs `make` and ignores what a damaged file or a failing item throws:
// that item is skipped and the caller goes on.
template <class Make>
void Guarded(Make make)
{
    try {
        make();
    } catch (CException* error) {
        error->Delete();
    } catch (const std::exception&) {
    }
}

// The tool categories ("ToolsTransition", ...), whose items come from the
// effect catalogues.
bool IsToolCategory(CLibraryCategory* category)
{
    const CString prefix = "Tools";
    return category->GetName().Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

// Holds the soon-after save off while the library is read or written.
class FileWork {
public:
    explicit FileWork(int& depth) : m_depth(depth) { ++m_depth; }
    ~FileWork() { --m_depth; }
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

private:
    int& m_depth;
};

} // namespace

CString CLibraryWnd::SceneListPathOf(const CString& path)
{
    // Only the file's own name loses its dots: a folder whose name holds a
    // dot keeps it, so the list lies beside its video in a folder that
    // exists.
    const int slash = LastSeparatorOf(path);
    CString name = path.Mid(slash + 1);
    name.Replace('.', '_');
    return path.Left(slash + 1) + name + ".DSC";
}

void CLibraryWnd::WriteDirectoriesValue(LPCSTR name, const CString& value)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(value)),
                     static_cast<DWORD>(value.GetLength() + 1));
    ::RegCloseKey(key);
}

void CLibraryWnd::RememberLibrary(const CString& path)
{
    CString folder = path;
    StripToDirectory(folder);
    WriteDirectoriesValue(kLastLibraryPath, folder);
    WriteDirectoriesValue(kLastLibrary, path);
    // The next start opens the library the profile names: the one the
    // user chose last, even when it is not written again before the end.
    WriteProfileText(kDirectoriesSection, kLastLibrary, path);
}

void CLibraryWnd::SetToolbarStatus(UINT id)
{
    GetLibraryViewHost().SetToolbarStatus(m_pView, CLibraryItem::LoadLanguageString(id));
}

void CLibraryWnd::ClearToolbarStatus() { GetLibraryViewHost().SetToolbarStatus(m_pView, " "); }

int CLibraryWnd::EditingModeNumber() { return ModeNumber(GetLibraryViewHost().GetEditingMode(m_pView)); }

void CLibraryWnd::Refresh()
{
    if (m_pItemView)
        m_pItemView->UpdateLayout(true);
}

// New library ---------------------------------------------------------------

CString CLibraryWnd::FreshLibraryPath()
{
    CString folder = GetLibraryViewHost().GetLibraryFolder();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    // The first free name from Lib10001.kll on; the search never settles on
    // a name that is taken, so a save cannot overwrite another library.
    CString candidate;
    for (int i = 1;; ++i) {
        CString number;
        number.Format("%d", 10000 + i);
        candidate = folder + "Lib" + number + ".kll";
        if (!FileExistsStr(candidate))
            return candidate;
    }
}

void CLibraryWnd::NewLibrary(bool fillTools)
{
    if (m_pItemView)
        m_pItemView->SetCategory(nullptr);
    m_strLibraryPath = FreshLibraryPath();
    ShowPathTip();
    DeleteCategories();
    if (fillTools)
        FillToolCategories();
    SetModeTabs(EditingModeNumber());
}

// Loading ---------------------------------------------------------------------

bool CLibraryWnd::LoadLibraryFile(const CString& requested, bool remember)
{
    FileWork busy(m_nFileWork);
    CWaitCursor wait;
    SetToolbarStatus(kLoadingString);
    m_bRelinkForAll = 0;
    m_bRelinked = false;
    m_bRelinkAsk = true;
    m_strRelinkFolder.Empty();

    CString path = requested;
    if (path.IsEmpty())
        path = ProfileString(kDirectoriesSection, kLastLibrary);
    if (path.IsEmpty()) {
        m_strLibraryPath.Empty();
        NewLibrary(false);
        FillToolCategories();
        SetModeTabs(EditingModeNumber());
        ClearToolbarStatus();
        return true;
    }
    if (path.CompareNoCase(m_strLibraryPath) == 0) {
        ClearToolbarStatus();
        return true;
    }
    // A folder, pipe or device is never read (a pipe's open waits for a
    // writer) nor made the library's file; the library stays as it is.
    if (FileExistsStr(path) && !IsOrdinaryFile(path)) {
        CString text;
        text.Format(CLibraryItem::LoadLanguageString(kNotAFileString), static_cast<LPCSTR>(path));
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        ClearToolbarStatus();
        return false;
    }
    NewLibrary(false);
    m_strLibraryPath = path;
    ShowPathTip();
    if (remember) {
        m_dropdown.AddRecent(path);
        RememberLibrary(path);
    }

    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        // A file that is there but cannot be opened (its permissions, its
        // disk) is kept: the save would put an empty library in its place.
        // A link that leads to no file is no such file.
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(static_cast<LPCSTR>(path)), error)) {
            KeepDamagedLibrary(path, false);
            ClearToolbarStatus();
            return false;
        }
        NewLibrary(true);
        m_strLibraryPath = path;
        ShowPathTip();
        ClearToolbarStatus();
        return false;
    }
    LibraryRead read = LibraryRead::kNotChunked;
    bool thrown = true;
    Guarded([&] {
        ReadChunkedLibrary(file, read);
        thrown = false;
    });
    if (thrown && read == LibraryRead::kWhole)
        read = LibraryRead::kDamaged;
    bool hasItems = false;
    bool hasOwnItems = false;
    for (CLibraryCategory* category : m_categories) {
        hasItems = hasItems || category->GetCount() > 0;
        hasOwnItems = hasOwnItems || (category->GetCount() > 0 && !IsToolCategory(category));
    }
    file.Close();
    if (read == LibraryRead::kDamaged) {
        // Only the user's own items count as read: the tools come back
        // from the catalogues in any case.
        KeepDamagedLibrary(path, hasOwnItems);
        ClearToolbarStatus();
        return false;
    }
    if (read == LibraryRead::kWhole) {
        if (!hasItems) {
            NewLibrary(true);
            ClearToolbarStatus();
            return false;
        }
        SetModeTabs(EditingModeNumber());
        ClearToolbarStatus();
        Refresh();
        return true;
    }

    CProfile profile;
    const bool older = profile.Load(path) == CProfile::kOk &&
                       (profile.HasSection("Videos") || profile.HasSection(kAudio));
    if (!older) {
        // Neither a library nor an older one (a damaged library, or another
        // file): the file is left as it is and a new library under a fresh
        // name takes its place, so that the next save cannot overwrite it.
        KeepDamagedLibrary(path, false);
        ClearToolbarStatus();
        return false;
    }
    ImportOldLibrary(path);
    return false;
}

void CLibraryWnd::ReadChunkedLibrary(CFile& file, LibraryRead& read)
{
    CLibraryRecordFile library;
    if (!library.BeginRead(&file))
        return;
    // A library whose chunk claims more than the file holds was cut short.
    read = library.GetEnd() > file.GetLength() ? LibraryRead::kDamaged : LibraryRead::kWhole;
    const int count = library.ReadEntryCount();
    for (int i = 0; i < count; ++i) {
        CLibraryRecordFile entry;
        if (!entry.BeginRead(&file, &library)) {
            read = LibraryRead::kDamaged;
            continue;
        }
        const int order = entry.ReadInt(-1);
        const CString name = entry.ReadString("");
        if (!name.IsEmpty() && !GetCategory(name)->LoadWithin(&file, &entry))
            read = LibraryRead::kDamaged;
        GetCategory(name)->Sort(order);
        entry.End();
    }
    // The categories end where the library does; bytes left over mean that
    // the count was damaged and categories were not read.
    if (library.GetRemaining() > 0)
        read = LibraryRead::kDamaged;
    library.End();
}

void CLibraryWnd::KeepDamagedLibrary(const CString& path, bool keepRead)
{
    if (keepRead) {
        if (m_pItemView)
            m_pItemView->SetCategory(nullptr);
        // The tools come from the catalogues, whole, whatever the damage
        // left of them; the new library takes the templates of the old.
        std::erase_if(m_categories, [](CLibraryCategory* category) {
            if (!IsToolCategory(category))
                return false;
            delete category;
            return true;
        });
        FillToolCategories();
        m_strLibraryPath = FreshLibraryPath();
        ShowPathTip();
        CopyLibraryTemplates(CLibraryItem::FileNameOf(path), CLibraryItem::FileNameOf(m_strLibraryPath));
        SetCategoriesModified(true);
        SetModeTabs(EditingModeNumber());
        Refresh();
    } else {
        NewLibrary(true);
    }
    m_dropdown.RemoveRecent(path);
    // The next start opens the new library the message names, not the
    // damaged file again.
    if (ProfileString(kDirectoriesSection, kLastLibrary).CompareNoCase(path) == 0)
        RememberLibrary(m_strLibraryPath);
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(keepRead ? kPartlyReadLibraryString : kUnreadLibraryString),
                static_cast<LPCSTR>(path), static_cast<LPCSTR>(m_strLibraryPath));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

void CLibraryWnd::ImportOldLibrary(const CString& path)
{
    CProfile profile;
    profile.Load(path);
    CString folder = path;
    StripToDirectory(folder);
    auto entry = [&](LPCSTR section, LPCSTR name, int index) {
        CString key;
        key.Format("%s_%d", name, index);
        LPSTR text = profile.GetString(section, key);
        CString value = text ? text : "";
        delete[] text;
        if (!value.IsEmpty())
            ResolveRelativePath(folder, value);
        return value;
    };
    const int videos = profile.HasEntry("Videos", "Count") ? profile.GetInt("Videos", "Count") : 0;
    for (int i = 0; i < videos; ++i) {
        const CString media = entry("Videos", "FileName", i);
        const CString thumbnail = entry("Videos", "ThumbPath", i);
        if (media.IsEmpty() || !FileExistsStr(media))
            continue;
        if (!thumbnail.IsEmpty())
            ::DeleteFileA(thumbnail);
        Guarded([&] { GetCategory(kVideo)->InsertItem(new CLibrarySceneItem(media, LibraryPicture()), -1, false); });
    }
    FillToolCategories();
    const int sounds = profile.HasEntry(kAudio, "Count") ? profile.GetInt(kAudio, "Count") : 0;
    for (int i = 0; i < sounds; ++i) {
        const CString media = entry(kAudio, "FileName", i);
        if (media.IsEmpty() || !FileExistsStr(media))
            continue;
        Guarded([&] { GetCategory(kAudio)->InsertItem(new CLibraryAudioItem(media), -1, false); });
    }
    SetModeTabs(EditingModeNumber());
    Refresh();
    ClearToolbarStatus();
}

// Saving ----------------------------------------------------------------------

bool CLibraryWnd::SaveLibraryFile(const CString& path) { return WriteLibraryFile(path, false); }

bool CLibraryWnd::HasUnsavedChanges()
{
    if (m_bRelinked)
        return true;
    for (CLibraryCategory* category : m_categories)
        if (category->IsModified())
            return true;
    return false;
}

void CLibraryWnd::SaveChanges()
{
    if (m_nSaveChecksToWait > 0) {
        --m_nSaveChecksToWait;
        return;
    }
    if (m_nFileWork > 0 || m_bClosing || m_strLibraryPath.IsEmpty() || !HasUnsavedChanges())
        return;
    if (WriteLibraryFile(m_strLibraryPath, true))
        return;
    m_nSaveChecksToWait = kSaveRetryChecks;
    // Said once, when the saves begin to fail: the changes stay in the
    // window, and the tries go on.
    if (m_bToldNotSaved)
        return;
    m_bToldNotSaved = true;
    const bool full = m_nSaveError == ERROR_DISK_FULL || m_nSaveError == ERROR_HANDLE_DISK_FULL;
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(full ? kDiskFullString : kCannotWriteString),
                static_cast<LPCSTR>(m_strLibraryPath));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}

bool CLibraryWnd::SaveBeforeClose()
{
    for (;;) {
        if (m_strLibraryPath.IsEmpty() || !HasUnsavedChanges() || WriteLibraryFile(m_strLibraryPath, true))
            return true;
        CString text;
        text.Format(CLibraryItem::LoadLanguageString(kSaveElsewhereString), static_cast<LPCSTR>(m_strLibraryPath));
        const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
        if (answer == IDCANCEL)
            return false;
        if (answer != IDYES || SaveLibraryAs())
            return true;
    }
}

void CLibraryWnd::SetCategoriesModified(bool modified)
{
    for (CLibraryCategory* category : m_categories) {
        category->SetModified(modified);
        for (int i = 0; !modified && i < category->GetCount(); ++i)
            if (CLibraryCategory* sub = category->GetAt(i)->GetSubCategory())
                sub->SetModified(false);
    }
}

bool CLibraryWnd::WriteLibraryFile(const CString& path, bool quiet)
{
    FileWork busy(m_nFileWork);
    if (path.CompareNoCase(m_strLibraryPath) == 0 && !HasUnsavedChanges())
        return true;
    LibrarySaveFile file;
    if (!file.Begin(path)) {
        m_nSaveError = file.GetError();
        if (quiet)
            return false;
        // A link is kept and written through only while its file is there:
        // the user is told, and the link keeps its place in the list.
        if (file.GetError() == ERROR_CANT_RESOLVE_FILENAME) {
            CString text;
            text.Format(CLibraryItem::LoadLanguageString(kLinkToNothingString), static_cast<LPCSTR>(path));
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            return false;
        }
        // A window that closes asks for no other name: the loss is told.
        if (m_bClosing) {
            TellNotSaved(path);
            return false;
        }
        m_dropdown.RemoveRecent(path);
        return SaveLibraryAs();
    }
    bool written = false;
    Guarded([&] { written = WriteLibrary(&file); });
    const bool committed = written && file.Commit();
    if (!committed) {
        if (!written)
            file.Abandon();
        m_nSaveError = file.GetError();
        // The categories written before the failure count as changed
        // again: the file does not have them.
        SetCategoriesModified(true);
        if (quiet)
            return false;
        if (!written)
            m_dropdown.RemoveRecent(path);
        TellNotSaved(path);
        return false;
    }
    SetCategoriesModified(false);
    m_bRelinked = false;
    m_bToldNotSaved = false;
    const bool renamed = path != m_strLibraryPath;
    m_strLibraryPath = path;
    if (renamed) {
        ShowPathTip();
        if (GetSafeHwnd())
            Invalidate(TRUE);
    }
    WriteProfileText(kDirectoriesSection, kLastLibrary, path);
    m_dropdown.AddRecent(path);
    return true;
}

void CLibraryWnd::TellNotSaved(const CString& path)
{
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(kNotSavedString), static_cast<LPCSTR>(path));
    if (m_bClosing)
        NoteUnsavedAtClose(text);
    else
        AfxMessageBox(text, MB_ICONEXCLAMATION);
}

bool CLibraryWnd::WriteLibrary(CFile* file)
{
    CLibraryRecordFile library;
    if (!library.BeginWrite(file))
        return false;
    library.WriteInt(static_cast<int>(m_categories.size()));
    for (CLibraryCategory* category : m_categories) {
        CLibraryRecordFile entry;
        if (!entry.BeginWrite(file))
            return false;
        entry.WriteInt(category->GetSortOrder());
        entry.WriteString(category->GetName());
        category->Save(file);
        entry.End();
    }
    library.End();
    return true;
}

// Adding media ----------------------------------------------------------------

bool CLibraryWnd::IsCdTrack(const CString& path) { return ExtensionOf(path).CompareNoCase("CDA") == 0; }

int CLibraryWnd::AddMediaFile(const CString& path, int, int detectScenes)
{
    CWaitCursor wait;
    const CString extension = ExtensionOf(path);
    if (extension.CompareNoCase("MP3") == 0) {
        StartAudioConversion(path, 0);
        return 1;
    }
    if (IsCdTrack(path)) {
        StartAudioConversion(path, 1);
        return 1;
    }
    const int type = DetectMediaType(path);
    if (IsInLibrary(path) && (type == CMediaFile::kTypeStill || type == CMediaFile::kTypeVideo))
        RemoveMediaFile(path);
    GetCategory(kVideo)->ClearSelection();

    switch (type) {
    case CMediaFile::kTypeAudio: {
        CMediaFile media(path);
        CMediaSource* reader = nullptr;
        if (media.CreateReader(&reader) == CMediaFile::kOk && reader) {
            Guarded([&] { GetCategory(kAudio)->InsertItem(new CLibraryAudioItem(path), -1, false); });
            delete reader;
        }
        Refresh();
        return 1;
    }
    case CMediaFile::kTypeVideo: {
        if (!FileExistsStr(path))
            return 0;
        const CString list = SceneListPathOf(path);
        bool inProgress = false;
        for (const CString& each : m_sceneListsInProgress)
            inProgress = inProgress || each.CompareNoCase(list) == 0;
        // A scene-list file that is being added already (one that could not
        // be deleted) is not followed again: the video comes in alone.
        if (!inProgress && FileExistsStr(list)) {
            int added = 0;
            Guarded([&] { added = AddMediaFile(list, 0, 0); });
            if (added) {
                Refresh();
                return 1;
            }
        }
        AddVideoAlone(path, type, detectScenes);
        return 1;
    }
    case CMediaFile::kTypeStoryboard:
    case CMediaFile::kTypeStill:
    case CMediaFile::kTypeScene:
        if (!FileExistsStr(path))
            return 0;
        AddVideoAlone(path, type, detectScenes);
        return 1;
    case CMediaFile::kTypeDescriptor: {
        m_sceneListsInProgress.push_back(path);
        int result = 0;
        Guarded([&] { result = AddThroughSceneList(path); });
        m_sceneListsInProgress.pop_back();
        return result;
    }
    default:
        Refresh();
        return 1;
    }
}

void CLibraryWnd::OpenSoundFile(const CString& path)
{
    for (int tab = 0; tab < 3; ++tab)
        if (m_tabCategories[tab].CompareNoCase(kAudio) == 0)
            SelectTab(tab);
    if (!IsInLibrary(path))
        AddMediaFile(path, 0, 0);
    CLibraryCategory* sounds = GetCategory(kAudio);
    sounds->ClearSelection();
    for (int i = 0; i < sounds->GetCount(); ++i) {
        if (sounds->GetAt(i)->GetPath().CompareNoCase(path) != 0)
            continue;
        sounds->GetAt(i)->ModifyFlags(CLibraryItem::kSelected, 0);
        if (m_pItemView && m_pItemView->GetCategory() == sounds)
            m_pItemView->EnsureVisible(i, 0);
    }
    Refresh();
}

void CLibraryWnd::AddVideoAlone(const CString& path, int type, int detectScenes)
{
    const bool videoTab = m_tabCategories[0] == kVideo;
    if (videoTab)
        SelectTab(0);
    CLibraryCategory* video = GetCategory(kVideo);
    CLibraryItem* added = nullptr;
    Guarded([&] {
        auto* item = new CLibrarySceneItem(path, LibraryPicture());
        video->InsertItem(item, -1, false);
        added = item;
    });
    if (added) {
        int position = video->GetCount() - 1;
        for (int i = 0; i < video->GetCount(); ++i)
            if (video->GetAt(i) == added)
                position = i;
        added->ModifyFlags(1, 0);
        if (videoTab && m_pItemView)
            m_pItemView->EnsureVisible(position, 0);
        if (type == CMediaFile::kTypeVideo && detectScenes)
            OnLibraryCommand(kDetectScenesCommand);
    }
    Refresh();
}

int CLibraryWnd::AddThroughSceneList(const CString& listPath)
{
    CFile file;
    if (!file.Open(listPath, CFile::modeRead | CFile::shareDenyWrite)) {
        Refresh();
        return 1;
    }
    CLibraryRecordFile record;
    if (!record.BeginRead(&file))
        return 0;
    record.ReadString("DSC");
    const CString absolute = record.ReadString("");
    CString relative = record.ReadString("");
    double stored = 0.0;
    record.ReadRawDouble(stored);
    CString folder = listPath;
    StripToDirectory(folder);
    if (!relative.IsEmpty())
        ResolveRelativePath(folder, relative);

    CString media;
    if (!relative.IsEmpty() && FileExistsStr(relative))
        media = relative;
    else if (FileExistsStr(absolute))
        media = absolute;
    if (!media.IsEmpty()) {
        double length = 0.0;
        {
            Scene scene(media);
            length = scene.GetMediaLength().GetSeconds();
        }
        if (std::trunc(stored * 10000.0) != std::trunc(length * 10000.0)) {
            CString text;
            text.Format(CLibraryItem::LoadLanguageString(kStaleSceneListString), static_cast<LPCSTR>(media));
            AfxMessageBox(text, MB_OK);
            Guarded([&] {
                record.End();
                file.Close();
            });
            DeleteSceneList(listPath);
            AddMediaFile(media, 0, 0);
            Refresh();
            return 1;
        }
    } else {
        m_bRelinkForAll = 0;
        m_bRelinkAsk = true;
        m_bRelinked = false;
        media = absolute;
        if (RelinkMissingMedia(media) > 0)
            media.Empty();
    }
    if (!media.IsEmpty()) {
        auto* item = new CLibrarySceneItem(media, LibraryPicture());
        item->SetSceneListPath(listPath);
        Guarded([&] { item->GetScenes().LoadWithin(&file, &record); });
        item->LinkClips();
        RemoveMediaFile(media);
        GetCategory(kVideo)->InsertItem(item, -1, false);
    }
    Refresh();
    return 1;
}

bool CLibraryWnd::DeleteSceneList(const CString& path) { return ::DeleteFileA(path) != FALSE; }

bool CLibraryWnd::CanAddFile(const CString& path, bool acceptAudio)
{
    return CheckAddFile(path, acceptAudio) == AddRefusal::kNone;
}

CLibraryWnd::AddRefusal CLibraryWnd::CheckAddFile(const CString& path, bool acceptAudio)
{
    CMediaFile media(path);
    if (!media.m_bValid)
        return AddRefusal::kNotMedia;
    INT type = CMediaFile::kTypeNone;
    // An extension the type table does not know is no media; a known one
    // whose file gives no type (an MPEG audio or video file that cannot be
    // probed) cannot be read.
    if (media.DetectType(&type) != CMediaFile::kOk)
        return AddRefusal::kNotMedia;
    if (type == CMediaFile::kTypeNone)
        return AddRefusal::kUnreadable;
    if (type == CMediaFile::kTypeAudio && !acceptAudio)
        return AddRefusal::kNotMedia;
    if (type == CMediaFile::kTypeDescriptor)
        return AddRefusal::kNone;
    if (type == CMediaFile::kTypeVideo || type == CMediaFile::kTypeStill || type == CMediaFile::kTypeAudio) {
        CFileStatus status;
        if (media.GetFileStatus(status) == CMediaFile::kOk && status.m_size == 0)
            return AddRefusal::kEmpty;
        INT real = 0;
        media.IsRealMedia(&real);
        if (real) {
            switch (CheckRealMediaFile(path)) {
            case RealMediaDamage::kHeader:
                return AddRefusal::kDamagedHeader;
            case RealMediaDamage::kCutShort:
                return AddRefusal::kCutShort;
            case RealMediaDamage::kNone:
                break;
            }
        }
        CMediaSource* reader = nullptr;
        if (media.CreateReader(&reader) != CMediaFile::kOk || !reader)
            return type == CMediaFile::kTypeStill && IsUndecodedPictureKind(ExtensionOf(path)) ? AddRefusal::kNotMedia
                                                                                                : AddRefusal::kUnreadable;
        const bool usable = type != CMediaFile::kTypeVideo || real || reader->GetVideoHeader() != nullptr;
        delete reader;
        if (!usable)
            return AddRefusal::kUnreadable;
    }
    switch (type) {
    case CMediaFile::kTypeStoryboard:
    case CMediaFile::kTypeVideo:
    case CMediaFile::kTypeStill:
    case CMediaFile::kTypeAudio:
    case CMediaFile::kTypeScene:
        // A TIFF picture compressed with LZW is one the program cannot read.
        return media.CheckTiffCompression() != 0 ? AddRefusal::kNone : AddRefusal::kUnreadable;
    default:
        return AddRefusal::kNotMedia;
    }
}

bool CLibraryWnd::IsInLibrary(const CString& path)
{
    for (LPCSTR name : {kVideo, kAudio}) {
        CLibraryCategory* category = GetCategory(name);
        for (int i = 0; i < category->GetCount(); ++i)
            if (category->GetAt(i)->GetPath().CompareNoCase(path) == 0)
                return true;
    }
    return false;
}

bool CLibraryWnd::RemoveMediaFile(const CString& path)
{
    bool removed = false;
    for (LPCSTR name : {kVideo, kAudio}) {
        CLibraryCategory* category = GetCategory(name);
        for (int i = 0; i < category->GetCount(); ++i) {
            if (category->GetAt(i)->GetPath().CompareNoCase(path) == 0) {
                removed = category->DeleteItem(i) || removed;
                break;
            }
        }
    }
    return removed;
}
