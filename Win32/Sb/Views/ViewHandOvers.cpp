#include "Win32/Sb/Views/ViewHandOvers.h"

#include <algorithm>
#include <memory>

#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Media/ClipSaveTarget.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kDirectoriesKey[] = "SOFTWARE\\QOR\\Kestrelon\\Directories";
constexpr char kLastMediaPath[] = "Last Media Path";
constexpr INT kAudioTracks = 6;
constexpr int kLanguageModule = 0;

Scene* AsScene(StoryboardItem* item)
{
    return item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
}

// The next scene slot at or after `slot`.
INT SceneSlotFrom(INT slot) { return Storyboard::IsSceneIndex(slot) ? slot : slot + 1; }

void WriteLastMediaPath(const CString& folder)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kDirectoriesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExA(key, kLastMediaPath, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(folder)),
                     static_cast<DWORD>(folder.GetLength() + 1));
    ::RegCloseKey(key);
}

// The folder part of a path, up to and including its last separator.
// Empties every audio track of `scene` that holds a clip of `path`;
// TRUE when one did.
BOOL EmptyTracksOf(Scene& scene, LPCSTR path)
{
    SceneAudio* audio = scene.GetAudio();
    BOOL emptied = FALSE;
    for (INT track = 0; track < kAudioTracks; ++track) {
        AudioClipList* clips = audio->GetTrack(track);
        if (!clips)
            continue;
        for (INT position = 0; position < clips->GetCount(); ++position) {
            AudioClip* clip = clips->GetAt(position);
            if (clip && clip->GetSourcePath().CompareNoCase(path) == 0) {
                audio->SetTrack(track, nullptr);
                emptied = TRUE;
                break;
            }
        }
    }
    return emptied;
}

} // namespace

// --- splitting the previewed scene --------------------------------------------

LRESULT CViewHandOvers::SplitPreviewedScene()
{
    Scene* previewed = AsScene(m_neighbours.Preview().GetPreviewedItem());
    CSBDoc* document = Doc();
    if (!previewed || !previewed->GetMaterial() || !document)
        return 0;
    Material* element = previewed->GetMaterial()->Clone();
    if (!element)
        return 0;
    auto second = std::make_unique<Scene>(element);
    const INT cut = m_neighbours.Preview().GetPreviewFrame();
    if (cut <= 0 || cut <= previewed->GetInFrame() || cut >= previewed->GetOutFrame())
        return 0;

    // The previewed scene ends at the cut and the new one starts there.
    previewed->SetOutFrame(cut);
    second->SetInFrame(cut);
    second->SetThumbnailTime(second->GetInPoint().GetSeconds());
    if (ColorEffect* colour = previewed->GetColorEffect()) {
        colour->SetEndTime(previewed->GetOutPoint());
        ColorEffect copy(*colour);
        copy.SetStartTime(second->GetInPoint());
        copy.SetEndTime(second->GetOutPoint());
        second->SetColorEffect(copy);
    }

    INT slot = m_neighbours.Preview().GetPreviewedSlot();
    std::unique_ptr<Scene> first = m_neighbours.Preview().DetachPreviewScene(TRUE, FALSE);
    if (!first)
        return 0;
    if (slot >= 0) {
        document->SetItemAt(first.release(), slot);
    } else {
        slot = m_neighbours.Strip().GetStripCurrentSlot();
        if (slot < 0)
            slot = document->GetLastIndex() + 1;
        slot = SceneSlotFrom(slot);
        document->InsertOrSetItem(first.release(), slot);
    }
    document->InsertOrSetItem(second.release(), slot + 2);

    m_neighbours.Strip().SelectStripSlot(slot);
    m_neighbours.Strip().InvalidateStrip();
    m_neighbours.Modes().PreviewSelectionInModePanel();
    document->ClampNeighbourTransitions(slot);
    document->ClampNeighbourTransitions(slot + 2);
    return 0;
}

// --- saving the previewed clip ----------------------------------------------------

LRESULT CViewHandOvers::OnProgress(WPARAM percent)
{
    m_neighbours.Preview().SetPreviewProgress(static_cast<INT>(percent) * 100);
    return 0;
}

void CViewHandOvers::SaveClipAs()
{
    Scene* scene = AsScene(m_neighbours.Preview().GetPreviewedItem());
    if (!scene)
        return;
    CSBViewShell& shell = CSBViewShell::Get();
    const CString source = scene->GetMediaPath();
    const CString initial = shell.GetStandardFolder("MEDIA") + ProposedClipName(source);
    CString target;
    if (!shell.ChooseClipTarget(m_host.GetOwnerWindow(), initial, target))
        return;
    WriteLastMediaPath(FolderOfPath(target));
    if (target.IsEmpty())
        return;
    m_host.RepaintNow();
    CWaitCursor wait;
    const LONGLONG start = scene->GetInPoint().GetReferenceTime();
    const LONGLONG stop = scene->GetOutPoint().GetReferenceTime();

    CString caption;
    {
        CResourceSwitch language(kLanguageModule);
        caption.LoadString(kClipSaveCaption);
    }
    m_neighbours.Preview().BeginPreviewProgress(caption);
    const ClipSaveOutcome outcome = SaveClipToTarget(source, start, stop, target);
    m_neighbours.Preview().EndPreviewProgress();
    if (Scene* still = AsScene(m_neighbours.Preview().GetPreviewedItem()))
        m_neighbours.Preview().SetPreviewProgressCaption(still->GetMediaPath());

    switch (outcome) {
    case ClipSaveOutcome::Saved:
        m_host.CallLibrary(target, 0, 0);
        m_host.RefreshMediaFile(target);
        break;
    case ClipSaveOutcome::TargetIsSource:
        m_host.ShowMessage(kTargetIsSourceMessage, target);
        break;
    case ClipSaveOutcome::Failed:
        break;
    }
}

// --- forgetting a file ----------------------------------------------------------

void CViewHandOvers::ForgetPreviewedFile(LPCSTR path)
{
    Scene* scene = AsScene(m_neighbours.Preview().GetPreviewedItem());
    if (!scene || !path)
        return;
    INT type = CMediaFile::kTypeNone;
    CMediaFile(path).DetectType(&type);
    const BOOL matches = type == CMediaFile::kTypeAudio ? EmptyTracksOf(*scene, path)
                                                        : CString(scene->GetMediaPath()).CompareNoCase(path) == 0;
    if (!matches)
        return;
    // The preview area gives the scene up, stops and clears; the scene goes
    // once the mode panel that may show it has closed.
    std::unique_ptr<Scene> given = m_neighbours.Preview().DetachPreviewScene(TRUE, FALSE);
    m_neighbours.Modes().CloseModePanel();
}

// --- the cutting room's changes to the current scene ------------------------------

Scene* CViewHandOvers::CurrentScene(INT* slot)
{
    *slot = m_neighbours.Strip().GetStripCurrentSlot();
    CSBDoc* document = Doc();
    return document && *slot >= 0 ? AsScene(document->GetItem(*slot)) : nullptr;
}

void CViewHandOvers::SceneChanged(INT slot)
{
    // The document holds the changed scene: closing it must ask to save.
    Doc()->GetStoryboard()->SetModified(TRUE);
    m_neighbours.Strip().RepaintCell(slot);
}

void CViewHandOvers::ApplyToCurrentMaterial(const COLORREF* value)
{
    INT slot = -1;
    Scene* scene = CurrentScene(&slot);
    if (!scene || !scene->GetMaterial() || !value)
        return;
    scene->GetMaterial()->SetColor(value);
    scene->SetThumbnailTime(0);
    SceneChanged(slot);
}

void CViewHandOvers::TrimCurrentScene(const Scene& edited, double thumbnailSeconds)
{
    INT slot = -1;
    Scene* scene = CurrentScene(&slot);
    if (!scene)
        return;
    // The storyboard's own scene as the edited one already holds its in
    // point and effects (copying its effects onto itself would drop them).
    if (scene != &edited) {
        // Stills and generated scenes have no in point of their own. An in
        // point at or past the scene's end would leave it empty: refused.
        const INT kind = scene->GetMediaKind();
        if (kind != Scene::kMediaStill && kind != Scene::kMediaColor && edited.GetInPoint() < scene->GetOutPoint())
            scene->SetInPoint(edited.GetInPoint());
        scene->CopyEffectsFrom(edited);
    }
    scene->SetThumbnailTime(thumbnailSeconds);
    // The scene's length changed: the transitions around it are held within
    // it again and the storyboard's times follow.
    Doc()->ClampNeighbourTransitions(slot);
    Doc()->GetStoryboard()->RecomputeTimes();
    SceneChanged(slot);
}

void CViewHandOvers::SetCurrentThumbnailTime(double seconds)
{
    INT slot = -1;
    Scene* scene = CurrentScene(&slot);
    if (!scene)
        return;
    scene->SetThumbnailTime(seconds);
    SceneChanged(slot);
}
