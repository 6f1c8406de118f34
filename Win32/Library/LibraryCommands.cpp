// CLibraryWnd: the library commands of the main frame, the view's edit
// forwards and the window's own buttons, and their menu states: arranging,
// removing and restoring items, a sub-level, properties, new, open and
// save library, the audio preview and renaming.

#include <cstdio>
#include <string>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Mm/Mm.h"
#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/User/Clipboard.h"
#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Media/CQKLAudioPlayer.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

constexpr UINT kLibraryFilterString = 75;
constexpr UINT kLibraryExtensionString = 4112;
constexpr UINT kWrongExtensionString = 3055;
constexpr UINT kRenameFailedString = 61462;
constexpr DWORD kOpenLibraryFlags = 0x1006;
constexpr DWORD kRenameFlags = 0xC80C;
constexpr UINT kRenameTitleString = 61490;
constexpr int kTemplateKind = 4;
constexpr int kSceneKind = 0;
constexpr int kAudioKind = 1;
constexpr int kClipKind = 3;
constexpr int kCaptureMode = ModeNumber(EditingMode::Capture);
constexpr int kAudioMode = ModeNumber(EditingMode::Audio);

// The arrangements of the library menu and their sort orders.
struct Arrangement {
    UINT id;
    int order;
};
// OnLibraryCommand looks ids up here before its switch. UpdateCommand repeats the same ids and
// orders in its check marks, so a change here has to be made there too.
constexpr Arrangement kArrangements[] = {{32776, -1}, {32777, -2}, {32778, 0}, {32779, -3}};

// The editing modes that have custom templates.
bool HasTemplates(int mode) { return mode == 0 || mode == 1 || mode == 3 || mode == 5; }

// The comparison ignores case, so "VIDEO" counts as well. UpdateCommand uses it to decide where
// two of the arrangements and deletion are offered.
bool IsMediaCategory(const CString& name) { return name.CompareNoCase("Video") == 0 || name.CompareNoCase("Audio") == 0; }

// The extension of a path's file-name part, with its dot; empty when the
// name has none.
CString FileExtensionOf(const CString& path)
{
    // Comparing the two positions keeps a folder's dot from counting: in "a.b/clip" the dot is at
    // 1 and the slash at 3, so the result is empty, while "dir/clip.avi" has them at 8 and 3 and
    // gives ".avi". With neither character both are -1 and the result is empty too.
    const int dot = path.ReverseFind('.');
    return dot > path.ReverseFind('/') ? path.Mid(dot) : CString();
}

} // namespace

// Returns the index of the selected item when exactly one is selected, and -1 for no view, no
// category, no selection or several. A result of 0 or more therefore proves that m_pItemView and
// its category exist, which the callers rely on when they use both without a test.
int CLibraryWnd::GetSingleSelection()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    if (!category)
        return -1;
    int found = -1;
    for (int i = 0; i < category->GetCount(); ++i) {
        if ((category->GetAt(i)->GetFlags() & CLibraryItem::kSelected) == 0)
            continue;
        // A second selected item makes the choice ambiguous, so the scan ends here instead of
        // settling for the first.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

// Runs one command by id. The arrangements are handled first through their table, and the other
// ids go through the switch, where an unknown id does nothing apart from being recorded and moving
// the focus.
void CLibraryWnd::OnLibraryCommand(UINT id)
{
    m_nLastCommand = id;
    if (GetSafeHwnd())
        SetFocus();
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    for (const Arrangement& each : kArrangements) {
        if (each.id == id) {
            Arrange(each.order);
            return;
        }
    }
    switch (id) {
    case 32772:
        if (category) {
            // Runs from the last index down, so that a removal cannot shift an item still to be
            // visited: with 1 and 3 selected, 3 goes first and 1 keeps its place.
            for (int i = category->GetCount() - 1; i >= 0; --i)
                if (category->GetAt(i)->GetFlags() & CLibraryItem::kSelected)
                    category->RemoveItem(i);
            Refresh();
        }
        break;
    case 32773:
        if (category) {
            category->RestoreRemoved();
            Refresh();
        }
        break;
    case 32785:
        if (const int selection = GetSingleSelection(); selection >= 0) {
            if (CLibraryCategory* sub = category->GetAt(selection)->GetSubCategory())
                m_pItemView->SetCategory(sub);
        }
        break;
    case 32786:
        DetectScenes();
        break;
    case 32789:
        RetimeSelected();
        break;
    case 40001:
        OpenTemplateBrowser();
        break;
    case 40008:
        ShowItemProperties();
        break;
    case 40014:
        // Cutting is a copy followed by a deletion. The copy must come first because it works from
        // the selection that the deletion takes away.
        CopySelectedToClipboard();
        DeleteSelectedItems(false);
        break;
    case 40015:
        CopySelectedToClipboard();
        break;
    case 40016:
        PasteFromClipboard();
        break;
    case 40017:
        NewLibraryCommand();
        break;
    case 40018:
        OpenLibraryCommand();
        break;
    case 40019:
        SaveLibraryAs();
        break;
    case 40054:
        ToggleAudioPreview();
        break;
    case 40065:
        SaveLibraryFile(m_strLibraryPath);
        break;
    case 52839:
        // `category` needs no test of its own here, since a selection of 0 or more was found in
        // that same category.
        if (const int selection = GetSingleSelection(); selection >= 0)
            category->GetAt(selection)->Activate(m_pView);
        break;
    case 52840:
        AddSelectedToStoryboard();
        break;
    case 52841:
        DeleteSelectedItems(true);
        break;
    case 52842:
        ImportMediaFiles();
        break;
    case 53421:
        RenameSelected();
        break;
    default:
        break;
    }
}

// Choosing the order already in force returns early, so it neither marks the category as modified
// nor sorts and redraws it again.
void CLibraryWnd::Arrange(int order)
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    if (!category || category->GetSortOrder() == order)
        return;
    category->SetModified(true);
    category->Sort(order);
    Refresh();
}

// Needs a document and exactly one selected item. A clip is edited through a scene made from it,
// and other kinds through their file path.
void CLibraryWnd::ShowItemProperties()
{
    const int selection = GetSingleSelection();
    if (selection < 0 || !m_pDocument)
        return;
    CLibraryItem* item = m_pItemView->GetCategory()->GetAt(selection);
    if (item->GetKind() == kClipKind) {
        // The scene belongs to `clip` and is freed when this block ends. GetScene only lends it,
        // so EditItemProperties must not be left holding the pointer afterwards.
        const LibraryDragData clip = item->CreateDragData();
        if (Scene* scene = clip.GetScene())
            m_pDocument->EditItemProperties(scene);
        return;
    }
    m_pDocument->EditMediaProperties(item->GetPath());
}

void CLibraryWnd::NewLibraryCommand()
{
    // The current library is written under its own path before NewLibrary starts another, so
    // pending changes are not lost with the switch.
    SaveLibraryFile(m_strLibraryPath);
    NewLibrary(true);
    GetLibraryViewHost().UpdateFrameTitle();
}

// Nothing is saved or loaded until the user has confirmed a file and its extension has passed, so
// a cancelled or refused choice leaves the current library as it was.
void CLibraryWnd::OpenLibraryCommand()
{
    const CString initial = JoinPath(GetLibraryViewHost().GetLibraryFolder(), CLibraryItem::FileNameOf(m_strLibraryPath));
    KLFileDialog dialog(TRUE, "*.kll", initial, kOpenLibraryFlags, CLibraryItem::LoadLanguageString(kLibraryFilterString),
                        this);
    if (RunFileDialog(dialog) != IDOK)
        return;
    const CString chosen = dialog.GetPathName();
    // Both sides of the test are the last four characters, so "films.kll" is compared by its
    // ".kll", without regard to case. An expected extension of another length would not fit this
    // test.
    const CString extension = CLibraryItem::LoadLanguageString(kLibraryExtensionString).Right(4);
    const CString message = CLibraryItem::LoadLanguageString(kWrongExtensionString);
    // When the message text is empty there is nothing to show, and the extension check is skipped
    // rather than refusing the file silently.
    if (chosen.Right(4).CompareNoCase(extension) != 0 && !message.IsEmpty()) {
        CString text;
        // The message is itself the format string, so every translation needs two string
        // placeholders, the extension found first and the full path second.
        text.Format(message, static_cast<LPCSTR>(chosen.Right(4)), static_cast<LPCSTR>(chosen));
        AfxMessageBox(text, 0);
        return;
    }
    CWaitCursor wait;
    // The current library is saved before the load replaces it. If the chosen file does not exist,
    // the load is skipped and the current library stays open.
    SaveLibraryFile(m_strLibraryPath);
    if (FileExistsStr(chosen))
        LoadLibraryFile(chosen, true);
    GetLibraryViewHost().UpdateFrameTitle();
}

// Audio preview ---------------------------------------------------------------

bool CLibraryWnd::IsAudioPreviewPlaying() { return m_pAudioPlayer && m_pAudioPlayer->IsPlaying(); }

void CLibraryWnd::StopAudioPreview()
{
    if (m_pAudioPlayer)
        m_pAudioPlayer->Stop();
}

// Handles the events waiting in the graph, then tests for the end of the sound. At the end the
// player is stopped and released, but its pointer is kept, so the next preview uses the same
// object. The null test covers a message that arrives when there is no player.
LRESULT CLibraryWnd::OnAudioGraphEvent(WPARAM, LPARAM)
{
    if (!m_pAudioPlayer)
        return 0;
    m_pAudioPlayer->HandleGraphEvents();
    if (m_pAudioPlayer->IsAtEnd()) {
        m_pAudioPlayer->Stop();
        m_pAudioPlayer->Release();
    }
    return 0;
}

CQKLAudioPlayer* CLibraryWnd::CreateAudioPlayer() { return new CQKLAudioPlayer; }

// Finds out whether sound can be played by opening the default output device for a moment and
// closing it again. It occupies the real device while it runs, so UpdateCommand calls it last,
// after the cheaper tests have passed.
bool CLibraryWnd::CanOpenWaveOut()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    // The fields must agree with each other: 11025 samples per second, one channel and 8 bits make
    // 1 byte per block and 11025 bytes per second.
    format.nSamplesPerSec = 11025;
    format.nAvgBytesPerSec = 11025;
    format.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    format.cbSize = 32;
    HWAVEOUT device = nullptr;
    if (::waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, WAVE_ALLOWSYNC) != MMSYSERR_NOERROR)
        return false;
    ::waveOutClose(device);
    return true;
}

// Starts the selected item's sound, or stops the one that is playing. The player is made on first
// use and kept. While it plays, the command only stops it, even if another item has been selected
// since, and a second call is needed to hear that one.
void CLibraryWnd::ToggleAudioPreview()
{
    const int selection = GetSingleSelection();
    if (selection < 0)
        return;
    if (!m_pAudioPlayer) {
        m_pAudioPlayer = CreateAudioPlayer();
        if (!m_pAudioPlayer)
            return;
    }
    if (m_pAudioPlayer->IsPlaying()) {
        m_pAudioPlayer->Stop();
        m_pAudioPlayer->Release();
        return;
    }
    const CString path = m_pItemView->GetCategory()->GetAt(selection)->GetPath();
    // RenderFile takes a wide string, so the path is converted first. `wide` has to stay alive for
    // the length of the call because only its pointer is passed.
    const std::u16string wide = win::PathToUtf16(static_cast<LPCSTR>(path));
    if (FAILED(m_pAudioPlayer->RenderFile(wide.c_str()))) {
        // A file that no longer renders leaves no half-built graph behind.
        m_pAudioPlayer->Release();
        return;
    }
    // The window is registered before Run so that events of even a very short sound are reported,
    // including the end that OnAudioGraphEvent waits for.
    m_pAudioPlayer->SetNotifyWindow(GetSafeHwnd(), kGraphEventMessage, 0);
    m_pAudioPlayer->Run();
}

// Rename ----------------------------------------------------------------------

void CLibraryWnd::RenameSelected()
{
    const int selection = GetSingleSelection();
    if (selection < 0)
        return;
    CLibraryItem* item = m_pItemView->GetCategory()->GetAt(selection);
    // The kind decides which function may take the item. RenameTemplateItem casts without a check
    // and depends on this switch for the right type.
    switch (item->GetKind()) {
    case kTemplateKind:
        RenameTemplateItem(item);
        break;
    case kSceneKind:
    case kAudioKind:
        RenameMediaItem(item);
        break;
    default:
        break;
    }
}

// Renames the library entry and, in the four custom categories, the stored template as well.
// Cancelling or keeping the name changes nothing, while a change of case alone counts as a new
// name.
void CLibraryWnd::RenameTemplateItem(CLibraryItem* item)
{
    auto* entry = static_cast<CLibraryTemplateItem*>(item);
    CString name = entry->GetName();
    if (GetLibraryViewHost().RunNameEffectDialog(this, EditingModeNumber(), name) != IDOK || name == entry->GetName())
        return;
    entry->SetName(name);
    const CString category = m_pItemView->GetCategory()->GetName();
    // Category names double as store names. In a category outside this list only the entry's own
    // name changes. The template is found by its key, so the new name need not match anything
    // stored.
    static constexpr LPCSTR kStores[] = {"CustomText", "CustomColor", "CustomMotion", "CustomFX"};
    for (LPCSTR store : kStores)
        if (category.CompareNoCase(store) == 0)
            RenameTemplate(store, entry->GetTemplateKey(), name);
    m_pItemView->GetCategory()->SetModified(true);
    Refresh();
}

// Renames the file on disk first and only then the references to it: the open project, the item
// and, for a video, its scene list. A failure on disk therefore returns with all of them still on
// the old path.
void CLibraryWnd::RenameMediaItem(CLibraryItem* item)
{
    const CString oldPath = item->GetPath();
    if (!FileExistsStr(oldPath))
        return;
    const CString extension = FileExtensionOf(oldPath);
    // The dialog is limited to files of the same type: for "clip.avi" the pattern is "*.avi" and
    // the filter "*.avi|*.avi||". A file without an extension gets "*.*".
    const CString pattern = "*" + (extension.IsEmpty() ? CString(".*") : extension);
    KLFileDialog dialog(FALSE, pattern, oldPath, kRenameFlags, pattern + "|" + pattern + "||", this);
    const CString title = CLibraryItem::LoadLanguageString(kRenameTitleString);
    // The structure holds only a pointer to the text, so `title` must outlive the dialog's run and
    // cannot be a temporary.
    dialog.m_ofn.lpstrTitle = title;
    if (RunFileDialog(dialog) != IDOK)
        return;
    CWaitCursor wait;
    // The chosen name loses its own extension (only one in its file-name
    // part counts, never a dot of a folder) and takes the old one.
    CString newPath = dialog.GetPathName();
    const CString chosenExtension = FileExtensionOf(newPath);
    // For "dir/clip.avi" and a chosen "dir/new.mpg", the 4 characters of ".mpg" come off the 11,
    // leaving "dir/new", and the result is "dir/new.avi".
    newPath = newPath.Left(newPath.GetLength() - chosenExtension.GetLength()) + extension;
    // Choosing only an extension, such as "dir/.mpg", becomes "dir/.avi", whose file name equals
    // the extension. That is refused as having no name, and an unchanged path needs no work.
    if (newPath.IsEmpty() || CLibraryItem::FileNameOf(newPath) == extension || newPath == oldPath)
        return;
    // Another file of the new name is never overwritten; the platform's
    // rename would replace it silently.
    const bool caseOnly = newPath.CompareNoCase(oldPath) == 0;
    if ((!caseOnly && FileExistsStr(newPath)) || std::rename(oldPath, newPath) != 0) {
        CString text;
        text.Format(CLibraryItem::LoadLanguageString(kRenameFailedString), static_cast<LPCSTR>(oldPath));
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return;
    }
    // The file already has its new name here, so the view's references are moved even if the
    // item's own update below throws.
    GetLibraryViewHost().RenameMediaPath(m_pView, oldPath, newPath);
    try {
        item->SetPath(newPath);
    } catch (CException* error) {
        // MFC exceptions are caught by pointer and must be freed with Delete. The file is already
        // renamed, so the remaining steps go on.
        error->Delete();
    }
    // The scene list follows the video only once the video has its new
    // name, so that a failed rename keeps the scenes found.
    if (item->GetKind() == kSceneKind) {
        auto* scene = static_cast<CLibrarySceneItem*>(item);
        // Both list paths are derived from the video's path. Only a list that exists is carried
        // over: the old file is deleted, a leftover under the new name is cleared, and the list is
        // written again from the item.
        const CString oldList = SceneListPathOf(oldPath);
        if (FileExistsStr(oldList)) {
            ::DeleteFileA(oldList);
            const CString newList = SceneListPathOf(newPath);
            if (FileExistsStr(newList))
                ::DeleteFileA(newList);
            scene->SetSceneListPath(newList);
            WriteSceneListFile(item);
        }
    }
    m_pItemView->GetCategory()->SetModified(true);
    Refresh();
}

// Brings library items in line with a file that was renamed elsewhere; it does not touch the disk.
// The same file may be listed in several categories, so the search goes on after a match. Paths
// are compared with case, and empty or equal paths end the call at once.
void CLibraryWnd::FollowRenamedFile(const CString& oldPath, const CString& newPath)
{
    if (oldPath.IsEmpty() || newPath.IsEmpty() || oldPath == newPath)
        return;
    bool changed = false;
    for (CLibraryCategory* category : m_categories) {
        for (int i = 0; category && i < category->GetCount(); ++i) {
            CLibraryItem* item = category->GetAt(i);
            if (!item || item->GetPath() != oldPath)
                continue;
            try {
                item->SetPath(newPath);
            } catch (CException* error) {
                error->Delete();
                // An item that rejects the new path keeps its category from being marked as
                // modified on its account, and the search continues with the next one.
                continue;
            }
            category->SetModified(true);
            changed = true;
        }
    }
    // One redraw after the loops is enough for however many items changed.
    if (changed)
        Refresh();
}

// Menu states -----------------------------------------------------------------

bool CLibraryWnd::CanCopySelection()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    // A category that has an owner offers no copying at all, whatever is selected in it.
    if (!category || category->GetOwner() || category->GetSelectedCount() <= 0)
        return false;
    for (int i = 0; i < category->GetCount(); ++i) {
        CLibraryItem* item = category->GetAt(i);
        if ((item->GetFlags() & CLibraryItem::kSelected) && item->IsAvailable() && !item->GetPath().IsEmpty() &&
            !item->GetOwnerItem())
            return true;
    }
    return false;
}

void CLibraryWnd::OnUpdateLibraryCommand(CCmdUI* pCmdUI) { UpdateCommand(pCmdUI, pCmdUI->m_nID); }

// Sets the state of one menu entry or button. The facts shared by several cases are gathered
// first, with defaults that hold without a category: no item, a count of 0 and an empty name.
void CLibraryWnd::UpdateCommand(CCmdUI* ui, UINT id)
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    const int selection = GetSingleSelection();
    CLibraryItem* item = selection >= 0 ? category->GetAt(selection) : nullptr;
    const int selected = category ? category->GetSelectedCount() : 0;
    const int order = category ? category->GetSortOrder() : -1;
    const CString name = category ? category->GetName() : CString();
    const bool mediaOrNone = !category || IsMediaCategory(name);
    const int mode = EditingModeNumber();
    switch (id) {
    case 32772:
        ui->Enable(selected > 0);
        break;
    case 32773:
        ui->Enable(category && category->GetRemovedCount() > 0);
        break;
    case 32776:
        // Positive orders share this check mark with -1, so a category with order 2 shows this
        // arrangement as the current one.
        ui->SetCheck(category && (order == -1 || order > 0));
        ui->Enable(TRUE);
        break;
    case 32777:
        ui->SetCheck(category && order == -2);
        ui->Enable(mediaOrNone);
        break;
    case 32778:
        ui->SetCheck(category && order == 0);
        ui->Enable(TRUE);
        break;
    case 32779:
        ui->SetCheck(category && order == -3);
        ui->Enable(mediaOrNone);
        break;
    case 32785: {
        CLibraryCategory* sub = item ? item->GetSubCategory() : nullptr;
        // A sub-level is offered only if it has content and is not the category already on view.
        ui->Enable(sub && sub != category && !sub->IsEmpty());
        break;
    }
    case 32786:
        if (category)
            ui->Enable(CanDetectScenes());
        break;
    case 32789:
        if (category)
            ui->Enable(CanRetime());
        break;
    case 40001:
        ui->Enable(HasTemplates(mode) && HasOtherTemplateFiles(CLibraryItem::FileNameOf(m_strLibraryPath), mode));
        break;
    case 40008:
        ui->Enable(item && !item->GetPath().IsEmpty());
        break;
    case 40014:
    case 40015:
        ui->Enable(CanCopySelection());
        break;
    case 40016: {
        bool available = false;
        // The clipboard must also open, so pasting is disabled while another program holds it,
        // even if files are on it.
        if (::OpenClipboard(GetSafeHwnd())) {
            available = ::IsClipboardFormatAvailable(CF_HDROP) != FALSE;
            ::CloseClipboard();
        }
        ui->Enable(available);
        break;
    }
    case 40017:
    case 40018:
        ui->Enable(TRUE);
        break;
    case 40019:
    // The state is left untouched for both save commands. Without this case they would fall to the
    // default and be disabled.
    case 40065:
        break;
    case 40054:
        // While a preview plays, the device is not tried, since the sound itself may occupy it,
        // and the command stays enabled so that it can stop the sound.
        ui->Enable(item && mode != kCaptureMode && item->GetKind() == kAudioKind && item->IsAvailable() &&
                   (IsAudioPreviewPlaying() || CanOpenWaveOut()));
        break;
    case 52839:
        ui->Enable(item && (item->GetKind() == kSceneKind || item->GetKind() == kClipKind));
        break;
    case 52840:
        // A multiple selection is accepted without asking its items; only a single item is asked
        // whether it can be added.
        ui->Enable(category && (selected > 1 || (item && item->CanAddToStoryboard())));
        break;
    case 52841:
        // The prefix test covers names such as "CustomText" and "CustomFX" by their first six
        // letters. It respects case, unlike the test for the media categories.
        ui->Enable(category && (IsMediaCategory(name) || name.Left(6) == "Custom") && selected > 0);
        break;
    case 53421: {
        bool enabled = false;
        if (item && item->GetKind() == kTemplateKind) {
            enabled = true;
        } else if (item && item->GetKind() == kSceneKind) {
            // The video shown in the preview cannot be renamed, nor can one that is missing or
            // belongs to another item. An empty previewed path blocks nothing.
            const CString previewed = GetLibraryViewHost().GetPreviewedMediaPath(m_pView);
            enabled = item->IsAvailable() && !item->GetOwnerItem() &&
                      (previewed.IsEmpty() || previewed.CompareNoCase(item->GetPath()) != 0);
        } else if (item && item->GetKind() == kAudioKind) {
            enabled = mode != kAudioMode;
        }
        ui->Enable(enabled);
        break;
    }
    default:
        ui->Enable(FALSE);
        break;
    }
}
