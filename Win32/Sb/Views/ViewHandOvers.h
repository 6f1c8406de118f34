#pragma once
// The storyboard view's hand-over points around the previewed scene:
// splitting it at the preview's current frame (0x413), saving its clip as a
// new AVI file with progress in the preview area (0x60B), forgetting it when
// the document replaces the file it shows (a video, or an audio file on one
// of its tracks), and taking a file into the library and the storyboard
// (the capture dialog's hand-over when a capture is complete).
//
// The cutting room's changes reach the scene at the strip's current slot:
// a new value for its media element (a generated scene's colour), a trim
// that takes the in point and the settings of the room's edited scene, and
// a new thumbnail time. A current slot without a scene (none, or a
// transition) is left alone. The storyboard is marked modified, and a trim
// recomputes its times and re-clamps the transitions around the scene,
// whose length changed.
//
// The clip save never touches its source: a target that is the source file
// (however its path is spelt) is refused with a message, and the copy is
// written beside the target and replaces it only when it succeeded, so a
// failed copy leaves the old target and no file of its own.
//
// The hand-overs reach the preview area, the strip and the modes through
// the view's neighbours (ViewParts.h), the view itself through CEditingHost
// (EditingModes.h: the library, the repaint, the messages), and the
// document directly, asking their document source for it at each use. UI
// thread only.

#include "Win32/Sb/Views/EditingModes.h"

class CViewHandOvers {
public:
    // The progress caption of a clip save, and the message that refuses
    // the source as its target ("The file %s cannot be written...").
    static constexpr UINT kClipSaveCaption = 1010;
    static constexpr UINT kTargetIsSourceMessage = 61480;

    CViewHandOvers(CSBNeighbours& neighbours, CEditingHost& host, DocumentSource document)
        : m_neighbours(neighbours), m_host(host), m_document(std::move(document))
    {
    }

    // 0x413: answers 0 in every case.
    LRESULT SplitPreviewedScene();
    // 0x60B: the progress value, in hundredths of a percent.
    LRESULT OnProgress(WPARAM percent);
    void SaveClipAs();
    void ForgetPreviewedFile(LPCSTR path);

    // The cutting room's changes to the scene at the strip's current slot.
    // The media element takes `value` (its setter) and the thumbnail goes
    // back to the start.
    void ApplyToCurrentMaterial(const COLORREF* value);
    // Unless the scene is a still or a generated one, its in point becomes
    // `edited`'s (when that lies before the scene's out point); it takes `edited`'s effects and shows its thumbnail at
    // `thumbnailSeconds`.
    void TrimCurrentScene(const Scene& edited, double thumbnailSeconds);
    void SetCurrentThumbnailTime(double seconds);

private:
    // The scene at the strip's current slot and its slot; null when there
    // is none.
    Scene* CurrentScene(INT* slot);
    // Marks the storyboard modified and repaints the slot's cell.
    void SceneChanged(INT slot);

    // The document the hand-overs work on now (null when there is none).
    CSBDoc* Doc() const { return m_document(); }

    CSBNeighbours& m_neighbours;
    CEditingHost& m_host;
    DocumentSource m_document;
};
