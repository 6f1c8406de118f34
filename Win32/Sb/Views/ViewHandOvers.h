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
// The hand-overs reach the editing screen through CHandOverScreen (the view
// implements it over its preview area, strip, library and modes; tests
// record it), and the document directly, asking their document source for
// it at each use. UI thread only.

#include "Win32/Sb/Views/EditingModes.h"

class CHandOverScreen : public CModeScreen {
public:
    // The preview area's current frame of its scene.
    virtual INT GetPreviewFrame() = 0;
    // The preview area's progress line: begun with its caption, ended and
    // reset, its caption alone changed, its value (hundredths of a percent).
    virtual void BeginPreviewProgress(LPCSTR caption) = 0;
    virtual void EndPreviewProgress() = 0;
    virtual void SetPreviewProgressCaption(LPCSTR caption) = 0;
    virtual void SetPreviewProgress(INT value) = 0;
    // The library adds the file (its add-file flags).
    virtual void CallLibrary(LPCSTR path, INT flag1, INT flag2) = 0;
    // The document refreshes the scenes that use the file.
    virtual void RefreshMediaFile(LPCSTR path) = 0;
    // The strip inserts a scene of the file at its insertion slot.
    virtual void AddMediaToStoryboard(LPCSTR path, BOOL select) = 0;
    // The view and the main frame are repainted now.
    virtual void RepaintNow() = 0;
    // The message of language string `stringId`, formatted with `argument`.
    virtual void ShowMessage(UINT stringId, LPCSTR argument) = 0;
    // The strip's cell of `slot` is repainted now (nothing when the slot
    // has no cell in view).
    virtual void RepaintCell(INT slot) = 0;
    // The editing modes: after a split, the strip's selected scene is
    // previewed (when nothing is) and handed to the open mode panel; the
    // open mode panel closed.
    virtual void PreviewSelectionInModePanel() = 0;
    virtual void CloseModePanel() = 0;
};

class CViewHandOvers {
public:
    // The progress caption of a clip save, and the message that refuses
    // the source as its target ("The file %s cannot be written...").
    static constexpr UINT kClipSaveCaption = 1010;
    static constexpr UINT kTargetIsSourceMessage = 61480;

    CViewHandOvers(CHandOverScreen& screen, DocumentSource document) : m_screen(screen), m_document(std::move(document))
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

    CHandOverScreen& m_screen;
    DocumentSource m_document;
};
