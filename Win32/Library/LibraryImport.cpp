// CLibraryWnd: media into the library and out again: the import dialog,
// shell file lists (desktop drops and the clipboard), copying, deleting,
// putting items on the storyboard, storyboard scenes and ranges saved as
// files, the drag-and-drop protocol's drops, relinking a missing file and
// the custom tabs' effect templates.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/Shell/Shell.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/MessageDlg.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/Profile.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// All media, videos, stills, sounds, then scene and storyboard files and
// all files: only the kinds the library takes are listed by name.
constexpr UINT kImportFilterStrings[] = {61399, 61398, 61386, 61400, 67};
constexpr DWORD kImportFlags = 0x1208;
constexpr DWORD kSaveFlags = 0xC806;
constexpr DWORD kRelinkFlags = 0x1004;
// Characters for the whole choice, not for one name. A dialog that cannot fit the choice does not
// return IDOK, and the import then ends as if cancelled.
constexpr int kImportBufferSize = 4096;
constexpr UINT kMissingFileString = 2018;
// A file the library refuses, by the reason: its media cannot be read, its
// name is no kind of media the library takes, it is empty.
constexpr UINT kUnreadableFileString = 4096;
constexpr UINT kNotMediaFileString = 60470;
constexpr UINT kEmptyFileString = 60471;
constexpr UINT kDamagedHeaderString = 60472;
constexpr UINT kCutShortString = 60473;
// A path that is a folder, pipe, socket or device, refused by name.
constexpr UINT kNotAFileString = 3028;
constexpr UINT kRelinkTitleString = 2103;
constexpr UINT kDeleteOneString = 61449;
constexpr UINT kDeleteSeveralString = 61451;
// Yes to the delete questions destroys the user's files: No is the default
// button, so that Enter keeps them, under the warning icon.
constexpr UINT kDeleteQuestionStyle = MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
constexpr UINT kPreviewedString = 61450;
constexpr UINT kOnStoryboardString = 35072;
constexpr UINT kSceneFilterString = 68;
constexpr UINT kSceneExtensionString = 70;
constexpr UINT kStoryboardFilterString = 57;
constexpr UINT kStoryboardExtensionString = 69;
// The header and type entries of a scene file, in the untranslated module.
constexpr UINT kSceneFileStrings[] = {1120, 1104, 1106, 1121, 1107, 1122, 1113};
constexpr LPCSTR kDirectoriesSection = "Directories";
constexpr LPCSTR kLastMediaPath = "Last Media Path";
// The size of a DROPFILES structure: a 4 byte offset, an 8 byte point and two 4 byte flags. The
// names start right behind it.
constexpr int kDropHeaderSize = 20;

// Compares without regard to case. A null category matches no name, so callers can pass what they
// have without testing it.
bool IsNamed(CLibraryCategory* category, std::initializer_list<LPCSTR> names)
{
    if (!category)
        return false;
    const CString name = category->GetName();
    for (LPCSTR each : names)
        if (name.CompareNoCase(each) == 0)
            return true;
    return false;
}

// Callers rule out kNone first; it would fall into the default and read as an unreadable file.
UINT RefusalString(CLibraryWnd::AddRefusal why)
{
    switch (why) {
    case CLibraryWnd::AddRefusal::kNotMedia:
        return kNotMediaFileString;
    case CLibraryWnd::AddRefusal::kEmpty:
        return kEmptyFileString;
    case CLibraryWnd::AddRefusal::kDamagedHeader:
        return kDamagedHeaderString;
    case CLibraryWnd::AddRefusal::kCutShort:
        return kCutShortString;
    default:
        return kUnreadableFileString;
    }
}

bool IsSelected(CLibraryItem* item) { return (item->GetFlags() & CLibraryItem::kSelected) != 0; }

CString Formatted(UINT id, const CString& path)
{
    // The path goes in as an argument and never as the format, so a percent sign in a file name is
    // shown as it is.
    CString text;
    text.Format(CLibraryItem::LoadLanguageString(id), static_cast<LPCSTR>(path));
    return text;
}

bool Contains(const CStringList& paths, const CString& path)
{
    // GetNext moves the position on, which is why the loop has no step of its own.
    for (POSITION at = paths.GetHeadPosition(); at;)
        if (paths.GetNext(at).CompareNoCase(path) == 0)
            return true;
    return false;
}

void RemoveFile(const CString& path)
{
    // A file that cannot be removed is passed over without a message; the caller still takes the
    // item out of the library.
    try {
        CFile::Remove(path);
    } catch (CException* error) {
        error->Delete();
    }
}

// Filter pieces each end with one '|' and the whole with "||", whatever
// their own strings end with, so that no piece cuts the filter short.
void AppendFilter(CString& filter, const CString& piece)
{
    // "Video|*.avi||" becomes "Video|*.avi|". An empty piece adds nothing, since its lone '|'
    // would form the "||" that ends the filter.
    CString trimmed = piece;
    trimmed.TrimRight('|');
    if (!trimmed.IsEmpty())
        filter += trimmed + "|";
}

} // namespace

INT_PTR CLibraryWnd::RunFileDialog(CFileDialog& dialog) { return dialog.DoModal(); }
INT_PTR CLibraryWnd::RunMessageDialog(CMessageDlg& dialog) { return dialog.DoModal(); }

CString CLibraryWnd::GetMediaFolder() { return GetLibraryViewHost().GetMediaFolder(); }

void CLibraryWnd::SetLastMediaPath(const CString& path)
{
    // SaveSceneToFile reads this entry back as the folder its dialog starts in. Without an
    // application object nothing is stored.
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(kDirectoriesSection, kLastMediaPath, path);
}

// Import ----------------------------------------------------------------------

void CLibraryWnd::ImportMediaFiles()
{
    CString filter;
    for (UINT id : kImportFilterStrings)
        AppendFilter(filter, CLibraryItem::LoadLanguageString(id));
    filter += "|";
    const CString folder = GetMediaFolder();
    // The dialog is given bare pointers to this buffer and to the folder text, so both are
    // declared before it and outlive it. The zero fill makes it open with no file name.
    std::vector<char> names(kImportBufferSize, '\0');
    KLFileDialog dialog(TRUE, nullptr, nullptr, kImportFlags, filter, this);
    dialog.m_ofn.lpstrFile = names.data();
    dialog.m_ofn.nMaxFile = kImportBufferSize;
    dialog.m_ofn.lpstrInitialDir = folder;
    if (RunFileDialog(dialog) != IDOK)
        return;
    // The paths are gathered before any is handled, and the first is used again after the loop to
    // record the folder.
    std::vector<CString> chosen;
    for (POSITION at = dialog.GetStartPosition(); at;)
        chosen.push_back(dialog.GetNextPathName(at));
    for (const CString& path : chosen) {
        if (!FileExistsStr(path)) {
            AfxMessageBox(Formatted(kMissingFileString, path), MB_ICONEXCLAMATION);
            continue;
        }
        // A user in Video or Audio stays there; any other category is swapped for Video before the
        // file is looked at further.
        if (!IsNamed(m_pItemView ? m_pItemView->GetCategory() : nullptr, {"Video", "Audio"}))
            ShowCategory("Video");
        // A file already listed is passed over without a message, before it is tested again.
        if (IsInLibrary(path))
            continue;
        // A folder, pipe, socket or device is never opened (a pipe's open
        // waits for a writer): it is named as what it is.
        if (!IsOrdinaryFile(path)) {
            AfxMessageBox(Formatted(kNotAFileString, path), MB_ICONEXCLAMATION);
            continue;
        }
        // A file the library cannot take is named with the reason and left
        // out, as a dropped one is, rather than listed as an item nothing
        // can use; an MP3 file too, before its conversion starts. (A CD
        // track is no file to read: its rip says what fails.)
        const AddRefusal why = IsCdTrack(path) ? AddRefusal::kNone : CheckAddFile(path, true);
        if (why != AddRefusal::kNone) {
            // OK goes on with the next file. Cancel ends the import, and what was added before
            // stays.
            if (AfxMessageBox(Formatted(RefusalString(why), path), MB_OKCANCEL) == IDCANCEL)
                break;
            continue;
        }
        AddMediaFile(path, 0, 0);
    }
    // Recorded even when each file was refused or the loop was cancelled, since it follows where
    // the user last looked.
    if (!chosen.empty())
        WriteDirectoriesValue(kLastMediaPath, FolderOfPath(chosen.front()));
}

void CLibraryWnd::AddDroppedFiles(HDROP drop)
{
    // The index 0xFFFFFFFF asks for the number of files. The handle is only read and not finished
    // here, because PasteFromClipboard passes one that belongs to the clipboard.
    const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    // From the last to the first: a library at the end of the list is
    // loaded before the media listed ahead of it, which then go into it.
    for (UINT i = count; i-- > 0;) {
        // The name whole, however long.
        std::vector<char> name(::DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        // The measured length leaves out the terminator, hence the 1 added above. An entry with no
        // name is skipped.
        if (::DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size())) == 0 || name[0] == '\0')
            continue;
        const CString path = name.data();
        // Only an extension makes a library: a dot after the file name's
        // first character.
        const int dot = path.ReverseFind('.');
        // In "/a/b.kll" the dot is at 4 and the slash at 2, so 4 > 3 makes it a library. In
        // "/a/.kll" 3 > 3 fails and the file is treated as media. A name without a dot gives -1
        // and fails too, so Mid is not reached with it.
        if (dot > path.ReverseFind('/') + 1 && path.Mid(dot).CompareNoCase(".KLL") == 0) {
            LoadLibraryFile(path, true);
            continue;
        }
        // The order of the tests matters: CheckAddFile is reached only for a path that exists and
        // is an ordinary file.
        if (!FileExistsStr(path)) {
            AfxMessageBox(Formatted(kMissingFileString, path), MB_ICONEXCLAMATION);
        } else if (!IsOrdinaryFile(path)) {
            AfxMessageBox(Formatted(kNotAFileString, path), MB_ICONEXCLAMATION);
        } else if (const AddRefusal why = CheckAddFile(path, true); why == AddRefusal::kNone) {
            AddMediaFile(path, 0, 0);
        } else if (AfxMessageBox(Formatted(RefusalString(why), path), MB_OKCANCEL) == IDCANCEL) {
            // Leaves only the loop, so the Refresh below still shows what was added before the
            // user cancelled.
            break;
        }
    }
    Refresh();
}

// Clipboard -------------------------------------------------------------------

void CLibraryWnd::CopySelectedToClipboard()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    if (!category || category->GetSelectedCount() <= 0)
        return;
    std::vector<CString> paths;
    // The extra byte is the empty name that ends the list. Two paths of 8 characters make 20 + 1 +
    // 9 + 9 = 39 bytes.
    SIZE_T size = kDropHeaderSize + 1;
    for (int i = 0; i < category->GetCount(); ++i) {
        CLibraryItem* item = category->GetAt(i);
        // Only an available item with a path and no owner item is copied. When none qualifies, the
        // function returns before the clipboard is touched and its old content stays.
        if (!IsSelected(item) || !item->IsAvailable() || item->GetPath().IsEmpty() || item->GetOwnerItem())
            continue;
        paths.push_back(item->GetPath());
        size += static_cast<SIZE_T>(paths.back().GetLength()) + 1;
    }
    if (paths.empty())
        return;
    // The clipboard takes only movable memory, so the block is locked just while it is filled.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (!block)
        return;
    // The clipboard is opened before it is emptied; if another window has it open, the block is
    // still ours to free.
    if (!::OpenClipboard(GetSafeHwnd())) {
        ::GlobalFree(block);
        return;
    }
    ::EmptyClipboard();
    auto* bytes = static_cast<BYTE*>(::GlobalLock(block));
    // The names below fill all but the last byte, and this zero fill supplies that closing
    // terminator.
    std::memset(bytes, 0, size);
    DROPFILES header{};
    // The offset from the start of the block to the first name. With fWide off, the reader takes
    // the names as single-byte text, which is how they are copied below.
    header.pFiles = kDropHeaderSize;
    header.fNC = TRUE;
    header.fWide = FALSE;
    std::memcpy(bytes, &header, kDropHeaderSize);
    BYTE* at = bytes + kDropHeaderSize;
    for (const CString& path : paths) {
        // The terminator is copied too, since it is what separates one name from the next.
        std::memcpy(at, static_cast<LPCSTR>(path), static_cast<size_t>(path.GetLength()) + 1);
        at += path.GetLength() + 1;
    }
    ::GlobalUnlock(block);
    // On success the system owns the block and it must not be freed or written again; only a
    // refused block is still ours.
    if (!::SetClipboardData(CF_HDROP, block))
        ::GlobalFree(block);
    ::CloseClipboard();
}

void CLibraryWnd::PasteFromClipboard()
{
    if (!::OpenClipboard(GetSafeHwnd()))
        return;
    // The handle belongs to the clipboard, so the clipboard stays open until AddDroppedFiles has
    // read the names, message boxes included.
    HANDLE files = ::IsClipboardFormatAvailable(CF_HDROP) ? ::GetClipboardData(CF_HDROP) : nullptr;
    if (files)
        AddDroppedFiles(static_cast<HDROP>(files));
    ::CloseClipboard();
    // Without a file list the paste goes to the strip. It runs after the clipboard is closed, so
    // that the host is free to open it.
    if (!files)
        GetLibraryViewHost().PasteIntoStrip(m_pView);
}

// Delete ----------------------------------------------------------------------

void CLibraryWnd::DeleteSelectedItems(bool confirm)
{
    // A single selected item gets its own question and messages, while several share one question.
    // Only Video and Audio items are asked about, checked for use and able to lose their file; in
    // other categories the item just goes.
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    if (!category)
        return;
    LibraryViewHost& host = GetLibraryViewHost();
    const bool media = IsNamed(category, {"Video", "Audio"});
    CStringList used;
    CString previewed;
    if (media) {
        host.GetStoryboardMediaPaths(m_pView, used);
        previewed = host.GetPreviewedMediaPath(m_pView);
    }
    // An empty path means nothing is being previewed. Without that test, an item that has no path
    // itself would count as previewed and could not be deleted.
    const auto isPreviewed = [&](const CString& path) {
        return !previewed.IsEmpty() && path.CompareNoCase(previewed) == 0;
    };

    if (const int selection = GetSingleSelection(); selection >= 0) {
        CLibraryItem* item = category->GetAt(selection);
        const CString path = item->GetPath();
        if (media) {
            if (isPreviewed(path)) {
                AfxMessageBox(Formatted(kPreviewedString, path), MB_ICONEXCLAMATION);
                Refresh();
                return;
            }
            if (Contains(used, path)) {
                AfxMessageBox(Formatted(kOnStoryboardString, path), MB_ICONEXCLAMATION);
                Refresh();
                return;
            }
            // Stays false unless the user answers Yes. No, or a call without confirm, takes the
            // item out of the library and leaves the file on disk.
            bool withFile = false;
            if (confirm) {
                const int answer = AfxMessageBox(Formatted(kDeleteOneString, path), kDeleteQuestionStyle);
                if (answer == IDCANCEL)
                    return;
                withFile = answer == IDYES;
            }
            if (withFile && !path.IsEmpty())
                RemoveFile(path);
        }
        category->DeleteItem(selection);
        Refresh();
        return;
    }

    bool withFiles = false;
    if (media && confirm) {
        const int answer = AfxMessageBox(CLibraryItem::LoadLanguageString(kDeleteSeveralString), kDeleteQuestionStyle);
        if (answer == IDCANCEL)
            return;
        withFiles = answer == IDYES;
    }
    int kept = 0;
    // Runs downwards because DeleteItem moves later items up. With 1 and 2 selected, deleting 2
    // leaves 1 where it is; going upwards, deleting 1 would move 2 into its place and the loop
    // would pass it by.
    for (int i = category->GetCount() - 1; i >= 0; --i) {
        CLibraryItem* item = category->GetAt(i);
        if (!IsSelected(item))
            continue;
        if (media) {
            const CString path = item->GetPath();
            // The previewed file is reported at once, whereas files on the storyboard are only
            // counted and reported together after the loop.
            if (isPreviewed(path)) {
                AfxMessageBox(Formatted(kPreviewedString, path), MB_ICONEXCLAMATION);
                continue;
            }
            if (Contains(used, path)) {
                ++kept;
                continue;
            }
            if (withFiles && !path.IsEmpty())
                RemoveFile(path);
        }
        category->DeleteItem(i);
    }
    if (kept > 0)
        AfxMessageBox(CLibraryItem::LoadLanguageString(kOnStoryboardString), MB_ICONEXCLAMATION);
    Refresh();
}

// The storyboard --------------------------------------------------------------

void CLibraryWnd::AddSelectedToStoryboard()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    if (!category)
        return;
    // Items of other categories are applied by activating them, which is done for a single
    // selection only; with several selected nothing happens.
    if (!IsNamed(category, {"Video", "Audio", "Scenes"})) {
        if (const int selection = GetSingleSelection(); selection >= 0)
            category->GetAt(selection)->Activate(m_pView);
        return;
    }
    for (int i = 0; i < category->GetCount(); ++i) {
        CLibraryItem* item = category->GetAt(i);
        if (!IsSelected(item) || !item->IsAvailable())
            continue;
        switch (item->GetKind()) {
        case 3:
            // The drag data gives up its scene here and release() passes it on to the host, so
            // this function must not use or delete it afterwards. Drag data without a scene
            // inserts nothing.
            if (std::unique_ptr<Scene> scene = item->CreateDragData().TakeScene())
                GetLibraryViewHost().InsertScene(m_pView, scene.release(), true);
            break;
        case 0:
            // A Windows Media or RealMedia video cannot be a scene; among
            // several items it is named rather than passed over in silence.
            if (item->CanAddToStoryboard())
                AddFileToStoryboard(item);
            else if (m_pDocument)
                m_pDocument->ReportUnusableMedia(item->GetPath());
            break;
        case 1:
            AddFileToStoryboard(item);
            break;
        default:
            break;
        }
    }
}

void CLibraryWnd::AddFileToStoryboard(CLibraryItem* item)
{
    LibraryViewHost& host = GetLibraryViewHost();
    const CString path = item->GetPath();
    // The route is chosen by what the file proves to be now, not by the item's kind. A file that
    // cannot be opened or recognized ends the call without a message.
    CMediaFile media(path);
    INT type = CMediaFile::kTypeNone;
    if (!media.m_bValid || media.DetectType(&type) != CMediaFile::kOk)
        return;
    if (type == CMediaFile::kTypeAudio) {
        host.OpenAudioFile(m_pView, path);
    } else if (type == CMediaFile::kTypeStoryboard) {
        if (!m_pDocument)
            return;
        CWaitCursor wait;
        const int slot = host.GetStripCurrentSlot(m_pView) + 1;
        // A negative result counts as nothing inserted. With current slot 4 and a result of 3, the
        // file goes in at 6 and the current slot becomes 5 + 3 = 8.
        const int inserted = std::max(0, m_pDocument->InsertStoryboardFileOrTell(path, slot + 1));
        host.SetStripCurrentSlot(m_pView, slot < 0 ? inserted - 1 : slot + inserted);
    } else if (EditingModeNumber() == ModeNumber(EditingMode::Motion)) {
        item->Activate(m_pView);
    } else {
        CWaitCursor wait;
        host.AddMediaToStoryboard(m_pView, path, 1);
    }
}

// Scene and storyboard files --------------------------------------------------

bool CLibraryWnd::SaveSceneToFile(Scene* scene)
{
    // The scene is only borrowed: the caller keeps it and frees it, whether or not it is saved.
    if (!scene)
        return false;
    CString folder;
    if (CWinApp* app = AfxGetApp())
        folder = app->GetProfileString(kDirectoriesSection, kLastMediaPath, "");
    // The folder last used for media comes first, and the media folder stands in when none is
    // recorded.
    if (folder.IsEmpty())
        folder = GetMediaFolder();
    KLFileDialog dialog(FALSE, CLibraryItem::LoadLanguageString(kSceneExtensionString), nullptr, kSaveFlags,
                        CLibraryItem::LoadLanguageString(kSceneFilterString), this);
    dialog.m_ofn.lpstrInitialDir = folder;
    if (RunFileDialog(dialog) != IDOK)
        return false;
    const CString path = dialog.GetPathName();
    CString texts[std::size(kSceneFileStrings)];
    {
        // The switch lasts for this block only, so later texts come from the user's language
        // again. One missing string ends the save before a file is written.
        CResourceSwitch untranslated(kResourceUntranslated);
        for (size_t i = 0; i < std::size(kSceneFileStrings); ++i)
            if (!texts[i].LoadString(kSceneFileStrings[i]))
                return false;
    }
    CProfile profile;
    // The texts are used in the order of kSceneFileStrings: header, section, two pairs of entry
    // and value, and last the text handed to Scene::Save.
    profile.SetHeader(texts[0]);
    profile.SetSection(texts[1]);
    profile.SetValue(texts[1], texts[2], texts[3]);
    profile.SetValue(texts[1], texts[4], texts[5]);
    // The scene fills in the profile and is told the folder the file will stand in. The profile
    // itself reaches the disk only with Save below, where 0 means success.
    scene->Save(FolderOfPath(path), &profile, texts[6]);
    if (profile.Save(path) != 0)
        return false;
    // The new file is listed in the library at once, as an imported one would be.
    AddMediaFile(path, 0, 0);
    return true;
}

int CLibraryWnd::SaveStoryboardRange(int first, int last)
{
    // Both ends belong to the range, so first equal to last means one position. The result is 1
    // for a saved file and 0 for a refusal, a cancel or a failure.
    if (!m_pDocument || first < 0 || last < first)
        return 0;
    // Scenes are looked for at even positions, and one alone is saved as a scene file. A single
    // odd position goes on to the storyboard file below.
    if (first == last && (first & 1) == 0) {
        Scene* scene = dynamic_cast<Scene*>(m_pDocument->GetItem(first));
        return scene && SaveSceneToFile(scene) ? 1 : 0;
    }
    const CString filter = CLibraryItem::LoadLanguageString(kStoryboardFilterString);
    const CString extension = CLibraryItem::LoadLanguageString(kStoryboardExtensionString);
    // Checked before the dialog opens, so the user is not asked for a name that could not be used.
    if (filter.IsEmpty() || extension.IsEmpty())
        return 0;
    LibraryViewHost& host = GetLibraryViewHost();
    // Storyboard files start from the production folder, not from the last media path, and a
    // successful save moves that folder to the one chosen.
    const CString folder = host.GetProductionFolder();
    KLFileDialog dialog(FALSE, extension, nullptr, kSaveFlags, filter, this);
    dialog.m_ofn.lpstrInitialDir = folder;
    if (RunFileDialog(dialog) != IDOK)
        return 0;
    const CString path = dialog.GetPathName();
    // The document hands over a new profile, which is freed here on each way out; null means that
    // it could not be built.
    std::unique_ptr<CProfile> profile(m_pDocument->BuildStoryboardProfile(FolderOfPath(path), first, last));
    if (!profile || profile->Save(path) != 0)
        return 0;
    AddMediaFile(path, 0, 0);
    host.SetProductionFolder(FolderOfPath(path));
    return 1;
}

// Drag and drop ---------------------------------------------------------------

LRESULT CLibraryWnd::OnCanAcceptDrop(WPARAM kind, LPARAM)
{
    // Lists the same three kinds that OnDrop handles; a kind added to one has to be added to the
    // other.
    return kind == DragKind::kItem || kind == DragKind::kStripRange || kind == DragKind::kAudioFile ? 1 : 0;
}

LRESULT CLibraryWnd::OnDrop(WPARAM kind, LPARAM payload)
{
    if (!payload)
        return 0;
    if (kind == DragKind::kItem) {
        // TakeDropped moves the payload into a local owner, so it is freed here even when the user
        // cancels the save. A payload of a kind not handled below is left untouched.
        std::unique_ptr<Scene> scene = TakeDropped<DragKind::kItem>(payload);
        SaveSceneToFile(scene.get());
    } else if (kind == DragKind::kStripRange) {
        std::unique_ptr<StripRange> range = TakeDropped<DragKind::kStripRange>(payload);
        SaveStoryboardRange(range->first, range->last);
    } else if (kind == DragKind::kAudioFile) {
        std::unique_ptr<CString> path = TakeDropped<DragKind::kAudioFile>(payload);
        AddMediaFile(CString(*path), 0, 0);
    }
    return 0;
}

// Relink ----------------------------------------------------------------------

int CLibraryWnd::RelinkMissingMedia(CString& path)
{
    // The question is put only while m_bRelinkAsk is set and no answer holds for all files.
    // Otherwise the last answer in m_nRelinkAnswer is used again.
    if (!m_bRelinkForAll && m_bRelinkAsk) {
        CMessageDlg question(path, CLibraryItem::LoadLanguageString(kRelinkTitleString), TRUE, TRUE, this);
        m_nRelinkAnswer = static_cast<int>(RunMessageDialog(question));
        m_bRelinkForAll = question.m_nRemember;
        m_bRelinkAsk = false;
    }
    // path is both input and result: forgetting empties it, locating may replace it, and another
    // answer leaves it as it was.
    if (m_nRelinkAnswer == kRelinkForget) {
        path.Empty();
        m_bRelinked = true;
    } else if (m_nRelinkAnswer == kRelinkLocate) {
        CString name = path;
        StripToFileName(name);
        // With an answer for all, a file of the same name in the folder chosen earlier is taken
        // without a dialog. If it is not there, the dialog opens for this file.
        if (m_bRelinkForAll && !m_strRelinkFolder.IsEmpty() && FileExistsStr(JoinPath(m_strRelinkFolder, name))) {
            path = JoinPath(m_strRelinkFolder, name);
            m_bRelinked = true;
            return m_nRelinkAnswer;
        }
        // "clip.avi" gives the filter "*.avi|*.avi||". A name without an extension gives "*.*", so
        // that files of other kinds can be chosen.
        const int dot = name.ReverseFind('.');
        const CString extension = dot >= 0 ? name.Mid(dot) : CString(".*");
        const CString pattern = "*" + extension;
        KLFileDialog dialog(TRUE, extension, path, kRelinkFlags, pattern + "|" + pattern + "||", this);
        // After a cancel the path stays as it was, although the return value is still
        // kRelinkLocate, so the answer alone does not tell that a file was found.
        if (RunFileDialog(dialog) == IDOK) {
            path = dialog.GetPathName();
            if (m_bRelinkForAll)
                m_strRelinkFolder = FolderOfPath(path);
            // Every replaced path marks the library changed, so that the
            // next save writes it even when nothing else changed.
            m_bRelinked = true;
        }
    }
    return m_nRelinkAnswer;
}

// Custom effects --------------------------------------------------------------

void CLibraryWnd::AddCustomEffect(const CIplImage* picture, const CString& name, const WCHAR* key,
                                  const WCHAR* identityKey)
{
    // Indexed by the number of the editing mode; null marks a mode that takes no custom effects.
    // Mode 3, for example, leads to "CustomFX".
    static constexpr LPCSTR kByMode[] = {"CustomText", "CustomMotion", nullptr, "CustomFX", nullptr, "CustomColor"};
    const int mode = EditingModeNumber();
    if (mode < 0 || mode >= static_cast<int>(std::size(kByMode)) || !kByMode[mode])
        return;
    CLibraryCategory* category = GetCategory(kByMode[mode]);
    CLibraryTemplateItem* item = nullptr;
    // The item is built before the category is touched, so a failure leaves the library unchanged.
    // The MFC exception is a heap object and has to be deleted by its catcher.
    try {
        item = new CLibraryTemplateItem(picture, name, key, identityKey);
    } catch (const std::bad_alloc&) {
        return;
    } catch (CException* error) {
        error->Delete();
        return;
    }
    category->InsertItem(item, -1, false);
    SelectTab(2);
    Refresh();
    // Only the new item is selected afterwards, whatever was selected
    // before.
    category->ClearSelection();
    // Has to follow ClearSelection, which would otherwise take the mark off the new item as well.
    item->ModifyFlags(CLibraryItem::kSelected, 0);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}
