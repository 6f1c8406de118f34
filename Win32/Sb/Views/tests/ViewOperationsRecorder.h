#pragma once
// View parts that hand each of the view's own editing operations and file
// hand-overs to one recording function, by the operation's name, with its
// file (null when it takes none) and its value (0 when it takes none; the
// command buttons' flags as 1 for a selection change and 2 for busy).

#include "Win32/Sb/Views/tests/ViewPartsStandIn.h"

class ViewOperationsRecorder : public ViewPartsStandIn {
public:
    void EditCut() override { RecordViewOperation("EditCut", nullptr, 0); }
    void EditCopy() override { RecordViewOperation("EditCopy", nullptr, 0); }
    void EditPaste() override { RecordViewOperation("EditPaste", nullptr, 0); }
    void EditDelete() override { RecordViewOperation("EditDelete", nullptr, 0); }
    void OpenLibrary(LPCSTR path) override { RecordViewOperation("OpenLibrary", path, 0); }
    void PreviewMediaFile(LPCSTR path) override { RecordViewOperation("PreviewMediaFile", path, 0); }
    void EditPreviewedScene() override { RecordViewOperation("EditPreviewedScene", nullptr, 0); }
    void SaveClipAs() override { RecordViewOperation("OnSaveClipAs", nullptr, 0); }
    void ForgetPreviewedFile(LPCSTR path) override { RecordViewOperation("ForgetPreviewedFile", path, 0); }
    void RecheckMedia() override { RecordViewOperation("RecheckMedia", nullptr, 0); }
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) override
    {
        RecordViewOperation("UpdateCommandButtons", nullptr, (selectionChanged ? 1 : 0) | (busy ? 2 : 0));
    }
    BOOL KeepPreviewedScene(INT ask) override
    {
        RecordViewOperation("KeepPreviewedScene", nullptr, ask);
        return TRUE;
    }
    void AudioCommand(UINT id) override { RecordViewOperation("AudioCommand", nullptr, static_cast<INT>(id)); }
    void SetMode(EditingMode mode) override { RecordViewOperation("SetMode", nullptr, ModeNumber(mode)); }
    void ShowAudioPanelClip(LPCSTR path) override { RecordViewOperation("ShowAudioPanelClip", path, 0); }
    void SetLibraryOutputPath(LPCSTR path) override { RecordViewOperation("SetLibraryOutputPath", path, 0); }
    LRESULT SplitPreviewedScene() override
    {
        RecordViewOperation("SplitPreviewedScene", nullptr, 0);
        return 0;
    }
    LRESULT ShowClipProgress(WPARAM percent) override
    {
        RecordViewOperation("ShowClipProgress", nullptr, static_cast<INT>(percent));
        return 0;
    }

protected:
    virtual void RecordViewOperation(const char* name, LPCSTR text, INT value) = 0;
};
