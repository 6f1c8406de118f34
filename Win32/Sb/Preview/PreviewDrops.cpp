/*
 * Carries scenes and files between the preview and the rest of the program. Dragging out passes
 * the host only a kind and the video panel; the scene itself leaves when OnTakeBack gives up its
 * pointer. Incoming drops are sorted by kind: scenes, files and strip ranges change what is
 * previewed, while effects, presets and sounds go to the open mode panel. Desktop files arrive
 * separately through OnDropFiles and end in PreviewFile.
 */
#include "Win32/Sb/Preview/PreviewArea.h"

// The preview area as a drag source (the scene it shows) and as a drop
// target (library items, strip cells and files from the desktop).

#include "Platform/Win/Shell/Shell.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/QKLModeCtrlPanel.h"
#include "Win32/Toolkit/ToolDialog.h"

namespace {

constexpr int kDropNameBuffer = 500;

} // namespace

void CPreviewArea::BeginDragScene()
{
    if (m_pScene && PassThroughKind() != kPassThroughRealMedia)
        Host().BeginDrag(DragKind::kItem, m_pVideoPlayer.get());
}

LRESULT CPreviewArea::OnBeginDrag(WPARAM, LPARAM)
{
    BeginDragScene();
    return 0;
}

LRESULT CPreviewArea::OnCanAccept(WPARAM, LPARAM) { return 0; }

LRESULT CPreviewArea::OnTakeBack(WPARAM wParam, LPARAM)
{
    if (wParam != 1)
        return 0;
    // Ownership passes to the sender through the result, null when no scene is held. The release
    // must come before StopAndClear, so that m_pScene no longer owns the scene while the preview
    // is cleared.
    Scene* scene = m_pScene.release();
    StopAndClear();
    Host().CloseModePanel();
    return reinterpret_cast<LRESULT>(scene);
}

LRESULT CPreviewArea::OnDrop(WPARAM wParam, LPARAM lParam)
{
    const INT kind = static_cast<INT>(wParam);
    if (lParam == 0)
        return 0;
    switch (kind) {
    case DragKind::kItem:
        SetPreviewScene(reinterpret_cast<Scene*>(lParam), 0);
        return 0;
    case DragKind::kClip: {
        // The dropped clip is owned here and deleted when this case ends, unlike the kItem pointer
        // above, which is only borrowed.
        std::unique_ptr<Scene> scene = TakeDropped<DragKind::kClip>(lParam);
        SetPreviewScene(scene.get(), 0);
        return 0;
    }
    case DragKind::kMediaFile:
    case DragKind::kPreviewedFile:
    case DragKind::kRealMediaFile:
    case DragKind::kWindowsMediaFile: {
        // Each carries the file's path.
        std::unique_ptr<CString> path = TakeDropped<DragKind::kMediaFile>(lParam);
        PreviewFile(*path, 0, 0);
        return 0;
    }
    case DragKind::kStripRange: {
        std::unique_ptr<StripRange> range = TakeDropped<DragKind::kStripRange>(lParam);
        // With a document set, 3 to 3 shows that one item if slot 3 is a scene slot; 3 to 5 plays
        // as a run.
        if (range->first == range->last && Storyboard::IsSceneIndex(range->first) && m_pDoc)
            SetPreviewScene(m_pDoc->GetItem(range->first), 0);
        else
            PlayStripRange(range->first, range->last);
        return 0;
    }
    case DragKind::kAudioFile:
        // The mode is switched first so that OpenModePanel below can find the audio panel. If
        // another mode is already open, its panel gets the sound instead.
        if (m_pScene && Mode() == EditingMode::None)
            Host().SetMode(EditingMode::Audio);
        [[fallthrough]];
    case DragKind::kTransition:
    case DragKind::kSpectrumStyle:
    case DragKind::kTextPreset:
    case DragKind::kMotionPreset:
    case DragKind::kColorPreset:
    case DragKind::kTemplate:
        if (KLToolDialog* panel = OpenModePanel(); panel && panel->GetSafeHwnd())
            panel->SendMessage(DragMessage::kDrop, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void CPreviewArea::OnLButtonDown(UINT flags, CPoint point)
{
    CRect video = GetVideoRect();
    if (m_pVideoPlayer->GetSafeHwnd())
        m_pVideoPlayer->MapWindowPoints(this, &video);
    // PtInRect leaves out the bottom edge, so a picture from 10 to 250 now takes clicks at y 11 to
    // 250.
    video.OffsetRect(0, 1);
    if (m_pScene && video.PtInRect(point))
        BeginDragScene();
    CWnd::OnLButtonDown(flags, point);
}

void CPreviewArea::OnDropFiles(HDROP drop)
{
    char name[kDropNameBuffer] = {};
    if (DragQueryFileA(drop, 0, name, sizeof(name)) > 0) {
        // A sound dropped on a previewed scene joins its tracks, as a song
        // from the library does; it would otherwise take the scene's place
        // with nothing to show.
        INT type = CMediaFile::kTypeNone;
        if (m_pScene)
            CMediaFile(name).DetectType(&type);
        PreviewFile(name, 0, type == CMediaFile::kTypeAudio ? CMediaFile::kTypeAudio : 0);
    }
    // Frees the drop handle, so it comes after the name is read and runs even when the query
    // fails.
    DragFinish(drop);
}
