#pragma once
// The kinds of what a drag carries, by name, each with the type of its
// object. The drag loop sends the kind as a drop's WPARAM and the carried
// object as its LPARAM (DragMessages.h), so the numbers are kept as they
// are; the drag sources (the library's items, the strip, the preview's
// video, the audio tracks) and the drop targets (the strip's cells, the
// preview area, the mode panels) all name them from here. A drop target
// that takes the object owns it from then on (TakeDropped<kind>).

#include <memory>
#include <type_traits>
#include <vector>

#include "Platform/Mfc/Forward.h"
#include "Platform/Win/Base/WinTypes.h"

class Scene;

namespace DragKind {
// A storyboard item: the preview's video, a storyboard scene.
inline constexpr int kItem = 1;
// A media file's path.
inline constexpr int kMediaFile = 2;
// A range of strip slots.
inline constexpr int kStripRange = 3;
// An audio file's path: a library sound, an audio track's clip.
inline constexpr int kAudioFile = 4;
// The library's effect entries, each for the panel of its mode: a
// transition, a spectrum style, a text, motion or colour preset (the
// object is the entry's number, not a pointer).
inline constexpr int kTransition = 5;
inline constexpr int kSpectrumStyle = 6;
inline constexpr int kTextPreset = 8;
inline constexpr int kMotionPreset = 9;
inline constexpr int kColorPreset = 10;
// A library template, which several modes' panels take.
inline constexpr int kTemplate = 11;
// A storyboard file's path.
inline constexpr int kStoryboardFile = 12;
// Several library items dragged at once, in the library's order: each
// with the kind and the object of its own drag (DragList).
inline constexpr int kItemList = 13;
// A media file's path the preview takes as it takes kMediaFile.
inline constexpr int kPreviewedFile = 14;
// A RealMedia or a Windows Media file's path, which cannot be a scene.
inline constexpr int kRealMediaFile = 15;
inline constexpr int kWindowsMediaFile = 16;
// A library clip: a new scene.
inline constexpr int kClip = 17;
} // namespace DragKind

// The object of a kStripRange drag: the selected slots and where in them
// the press was.
struct StripRange {
    INT first = 0;
    INT last = 0;
    INT pressedOffset = 0;
};

// One item of a kItemList drag: the kind its own drag has and what that
// carries, a file's path (the path kinds) or a new scene (kClip).
struct DragListEntry {
    int kind = 0;
    std::unique_ptr<CString> path;
    std::unique_ptr<Scene> scene;
};
using DragList = std::vector<DragListEntry>;

// Whether a kind's object is a file's path (a CString).
constexpr bool CarriesPath(int kind)
{
    return kind == DragKind::kMediaFile || kind == DragKind::kAudioFile || kind == DragKind::kStoryboardFile ||
           kind == DragKind::kPreviewedFile || kind == DragKind::kRealMediaFile || kind == DragKind::kWindowsMediaFile;
}

// The type of the object each kind carries: a scene for a storyboard item
// and a library clip, a path, the strip's range, the library items dragged
// together; void for the kinds whose object is a number (the effect
// entries) or a key the source keeps (a template), which nobody frees.
template <int Kind>
using DragObject = std::conditional_t<
    Kind == DragKind::kItem || Kind == DragKind::kClip, Scene,
    std::conditional_t<CarriesPath(Kind), CString,
                       std::conditional_t<Kind == DragKind::kStripRange, StripRange,
                                          std::conditional_t<Kind == DragKind::kItemList, DragList, void>>>>;

// The object a drop of `Kind` carries, taken over by its target (null for
// none).
template <int Kind> std::unique_ptr<DragObject<Kind>> TakeDropped(LPARAM object)
{
    static_assert(!std::is_void_v<DragObject<Kind>>, "this kind carries no object to take");
    return std::unique_ptr<DragObject<Kind>>(reinterpret_cast<DragObject<Kind>*>(object));
}

// An object given up to travel with a drop of `Kind`.
template <int Kind> LPARAM GiveToDrop(std::unique_ptr<DragObject<Kind>> object)
{
    return reinterpret_cast<LPARAM>(object.release());
}
