// Scene detection, time warp and scene-list files of the library window.
// A video's scenes are clip items in its own "Scenes" sub-level; with two
// or more of them they are kept in a scene-list file beside the video
// (every '.' of the video's file name becomes '_', then ".DSC"), which adding
// the video again reads back.

#include <memory>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibrarySaveFile.h"
#include "Win32/Library/LibrarySceneDialogs.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Item kinds compared with GetKind(). DetectScenes, CanRetime, RetimeSelected and
// WriteSceneListFile cast or branch on them, so an item class reporting one of these numbers must
// be the class that is cast to.
constexpr int kSceneKind = 0;
constexpr int kClipKind = 3;
constexpr UINT kSceneListFilterString = 60424;
constexpr UINT kSceneListExtensionString = 60425;
constexpr DWORD kSaveFlags = 0xC806;
// Which dialog a SetBusy call speaks for.
constexpr int kDetectorBusy = 0;
constexpr int kRetimerBusy = 1;
constexpr LPCSTR kLastMediaPath = "Last Media Path";

// The dialogs of the standard maker: they answer Cancel.
class CancelledDetector : public LibrarySceneDetector {
public:
    // Scenes handed over are dropped. As DoModal answers IDCANCEL, DetectScenes does not go on to
    // GetNextScene and the video keeps its present clips.
    void AddScene(int, double, double, const CString&, BYTE) override {}
    INT_PTR DoModal() override { return IDCANCEL; }
    bool GetNextScene(int&, double&, double&, CString&, BYTE&, CIplImage*&) override { return false; }
};

class CancelledRetimer : public LibraryRetimer {
public:
    void SetScene(Scene*) override {}
    INT_PTR DoModal() override { return IDCANCEL; }
};

LibrarySceneDialogs g_standardDialogs;
// Borrowed pointer; null selects g_standardDialogs, so GetLibrarySceneDialogs has an object to
// return before a program installs its own.
LibrarySceneDialogs* g_dialogs = nullptr;

// Deletes from the last position backwards. It gives up at the first item DeleteItem refuses;
// without that break the loop would ask for the same item forever.
void EmptyCategory(CLibraryCategory& category)
{
    while (!category.IsEmpty())
        if (!category.DeleteItem(category.GetCount() - 1))
            break;
}

// The clips of a video's sub-level (which also shows the way up and the
// video itself).
int ClipCount(CLibraryCategory& category)
{
    // GetCount() would be too high: a level showing the way up, the video and one clip holds three
    // items but counts 1 here, which is below the two that DetectScenes wants for a list file.
    int clips = 0;
    for (int i = 0; i < category.GetCount(); ++i)
        if (CLibraryItem* item = category.GetAt(i); item && item->GetKind() == kClipKind)
            ++clips;
    return clips;
}

bool IsVideoOrScenes(CLibraryCategory* category)
{
    return category && (category->GetName() == "Video" || category->GetName() == "Scenes");
}

} // namespace

std::unique_ptr<LibrarySceneDetector> LibrarySceneDialogs::MakeSceneDetector(const CString&, CWnd*)
{
    return std::make_unique<CancelledDetector>();
}

std::unique_ptr<LibraryRetimer> LibrarySceneDialogs::MakeRetimer(const CString&, CWnd*)
{
    return std::make_unique<CancelledRetimer>();
}

void LibrarySceneDialogs::SetBusy(int, bool) {}

LibrarySceneDialogs& GetLibrarySceneDialogs() { return g_dialogs ? *g_dialogs : g_standardDialogs; }

void SetLibrarySceneDialogs(LibrarySceneDialogs* dialogs) { g_dialogs = dialogs; }

// A missing view or category gives selection -1 and so FALSE. DetectScenes relies on this check
// for its view pointer, its selection and its cast to CLibrarySceneItem.
BOOL CLibraryWnd::CanDetectScenes()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    const int selection = category ? GetSingleSelection() : -1;
    if (selection < 0)
        return FALSE;
    CLibraryItem* item = category->GetAt(selection);
    return item->GetKind() == kSceneKind && item->HasSubCategory();
}

// In the two video categories an available clip can be retimed as it is, while an available video
// also needs a sub-level. What is not settled there gets the answer of CanDetectScenes.
BOOL CLibraryWnd::CanRetime()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    const int selection = category ? GetSingleSelection() : -1;
    if (selection >= 0 && IsVideoOrScenes(category)) {
        CLibraryItem* item = category->GetAt(selection);
        if (item->IsAvailable()) {
            if (item->GetKind() == kSceneKind)
                return item->HasSubCategory();
            if (item->GetKind() == kClipKind)
                return TRUE;
        }
    }
    return CanDetectScenes();
}

// Passes the present clips to the detector, runs it, and on OK rebuilds the sub-level from its
// answers. Two or more clips are then written to a list file; fewer remove both the clips and the
// list. Cancel leaves the items and the file as they were.
void CLibraryWnd::DetectScenes()
{
    if (!CanDetectScenes())
        return;
    // Stays in force until the function returns, so it covers the dialogs and the string loads
    // below.
    CResourceSwitch language(kResourceLanguage);
    CLibraryCategory* shown = m_pItemView->GetCategory();
    auto* video = static_cast<CLibrarySceneItem*>(shown->GetAt(GetSingleSelection()));
    CLibraryCategory* scenes = video->GetSubCategory();
    LibrarySceneDialogs& dialogs = GetLibrarySceneDialogs();
    std::unique_ptr<LibrarySceneDetector> detector = dialogs.MakeSceneDetector(video->GetPath(), this);
    dialogs.SetBusy(kDetectorBusy, true);
    for (int i = 0; scenes && i < scenes->GetCount(); ++i) {
        CLibraryItem* item = scenes->GetAt(i);
        if (item->GetKind() != kClipKind)
            continue;
        auto* clip = static_cast<CLibraryClipItem*>(item);
        // Clips store a start and a duration, the detector takes a start and an end: in point 12.0
        // with duration 3.5 is passed as 12.0 and 15.5. The rebuild below subtracts again.
        detector->AddScene(clip->GetNumber(), clip->GetInPoint(), clip->GetInPoint() + clip->GetDuration(),
                           clip->GetName(), clip->GetFlag());
    }
    if (scenes && detector->DoModal() == IDOK) {
        CWaitCursor wait;
        // The old clips go only after OK, and before the first new one is inserted, so the two
        // sets do not mix.
        EmptyCategory(*scenes);
        int index = 0;
        double start = 0.0;
        double end = 0.0;
        CString name;
        BYTE named = 0;
        CIplImage* picture = nullptr;
        while (detector->GetNextScene(index, start, end, name, named, picture)) {
            // A scene that throws is skipped and the rest are still taken. The index moves on
            // after a failure too, otherwise the loop would ask for the same scene again.
            try {
                auto* clip = new CLibraryClipItem(video, index, start, end - start, named, name, video->GetPath(),
                                                  picture);
                scenes->InsertItem(clip, -1, false);
            } catch (CException* error) {
                error->Delete();
            } catch (const std::exception&) {
            }
            // The loop owns the picture on success and on failure, so a clip must not keep this
            // pointer. Setting it to null prevents a second delete when the next call supplies no
            // picture.
            delete picture;
            picture = nullptr;
            ++index;
        }
        if (ClipCount(*scenes) >= 2) {
            CString listPath = video->GetSceneListPath();
            // A path the video already has is used again; otherwise one is derived from the video,
            // for example holiday.v1.avi gives holiday_v1_avi.DSC.
            if (listPath.IsEmpty())
                listPath = SceneListPathOf(video->GetPath());
            bool keep = true;
            if (!::IsPathWritable(listPath)) {
                const CString filter = CLibraryItem::LoadLanguageString(kSceneListFilterString);
                const CString extension = CLibraryItem::LoadLanguageString(kSceneListExtensionString);
                // Stays false when a dialog string is missing or the user cancels. The new clips
                // then remain in the sub-level, but no list is written and the video's list path
                // is not changed.
                keep = false;
                if (!filter.IsEmpty() && !extension.IsEmpty()) {
                    CString fileName = listPath;
                    StripToFileName(fileName);
                    KLFileDialog dialog(FALSE, extension, fileName, kSaveFlags, filter, nullptr);
                    // Needs a named variable: m_ofn keeps a bare pointer to the text, which has to
                    // live until the dialog has run.
                    const CString folder = GetMediaFolder();
                    dialog.m_ofn.lpstrInitialDir = folder;
                    if (RunFileDialog(dialog) == IDOK) {
                        listPath = dialog.GetPathName();
                        keep = true;
                    }
                }
            }
            if (keep) {
                // Must come before WriteSceneListFile, which takes its target from the video.
                video->SetSceneListPath(listPath);
                WriteSceneListFile(video);
                scenes->InitColumns(true);
            }
        } else {
            // A single clip is not kept either. Clearing the path after deleting the file makes a
            // later WriteSceneListFile return false instead of creating the list again.
            EmptyCategory(*scenes);
            if (!video->GetSceneListPath().IsEmpty()) {
                DeleteSceneList(video->GetSceneListPath());
                video->SetSceneListPath("");
            }
        }
        shown->SetModified(true);
    }
    // Reached after OK and after Cancel, to pair with the SetBusy(true) above.
    dialogs.SetBusy(kDetectorBusy, false);
    m_pItemView->UpdateLayout(true);
}

void CLibraryWnd::RetimeSelected()
{
    CLibraryCategory* category = m_pItemView ? m_pItemView->GetCategory() : nullptr;
    const int selection = category ? GetSingleSelection() : -1;
    if (selection < 0 || !IsVideoOrScenes(category))
        return;
    CLibraryItem* item = category->GetAt(selection);
    if (!item->IsAvailable())
        return;
    CResourceSwitch language(kResourceLanguage);
    // Owns the scene for both kinds of item: a clip makes its own, a video gets one built from its
    // path. The retimer receives a bare pointer, and another kind leaves this null and ends the
    // command.
    std::unique_ptr<Scene> scene;
    if (item->GetKind() == kClipKind)
        scene.reset(static_cast<CLibraryClipItem*>(item)->MakeScene());
    else if (item->GetKind() == kSceneKind)
        scene = std::make_unique<Scene>(static_cast<LPCSTR>(item->GetPath()));
    if (!scene)
        return;
    LibrarySceneDialogs& dialogs = GetLibrarySceneDialogs();
    dialogs.SetBusy(kRetimerBusy, true);
    std::unique_ptr<LibraryRetimer> retimer = dialogs.MakeRetimer(GetMediaFolder(), this);
    retimer->SetScene(scene.get());
    if (retimer->DoModal() == IDOK && !retimer->m_strOutputPath.IsEmpty()) {
        AddMediaFile(retimer->m_strOutputPath, 0, 0);
        // A copy, because StripToDirectory cuts the string in place. The result is stored as the
        // last media path.
        CString folder = retimer->m_strOutputPath;
        StripToDirectory(folder);
        WriteDirectoriesValue(kLastMediaPath, folder);
    }
    scene.reset();
    dialogs.SetBusy(kRetimerBusy, false);
}

// Writes the list to the path stored in the video and returns true only when Commit succeeds. A
// null item, another kind, an empty path or a missing sub-level returns false before a file is
// begun; a step that reports false leads to Abandon.
bool CLibraryWnd::WriteSceneListFile(CLibraryItem* item)
{
    if (!item || item->GetKind() != kSceneKind)
        return false;
    auto* video = static_cast<CLibrarySceneItem*>(item);
    const CString listPath = video->GetSceneListPath();
    CLibraryCategory* scenes = video->GetSubCategory();
    if (listPath.IsEmpty() || !scenes)
        return false;
    LibrarySaveFile file;
    if (!file.Begin(listPath))
        return false;
    bool written = false;
    try {
        CLibraryRecordFile record;
        if (record.BeginWrite(&file)) {
            // The video's path is stored twice, as it is and relative to the folder of the list
            // file. The order is the marker, both paths, the length, then the scenes; a reader has
            // to follow it.
            CString relative = video->GetPath();
            MakeRelativePath(GetLibraryFolder(&file), relative);
            written = record.WriteString("DSC") && record.WriteString(video->GetPath()) &&
                      record.WriteString(relative) && record.WriteRawDouble(video->GetLength());
            // Writing the file is no change of the library.
            const bool modified = scenes->IsModified();
            // Saved before record.End(), so the scenes lie inside the video's record.
            written = written && scenes->Save(&file);
            scenes->SetModified(modified);
            record.End();
        }
    } catch (CException* error) {
        error->Delete();
    } catch (const std::exception&) {
    }
    if (!written) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}
