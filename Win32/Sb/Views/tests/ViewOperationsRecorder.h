#pragma once
// A storyboard view that hands each of its own editing operations and file
// hand-overs to one recording function while it records, by the
// operation's name, with its file (null when it takes none) and its value
// (0 when it takes none; the command buttons' flags as 1 for a selection
// change and 2 for busy). While it does not record, each runs as the
// view's own.

#include "Win32/Sb/Views/SBView.h"

class ViewOperationsRecorder : public CSBView {
public:
    void EditCut() override
    {
        if (!Recorded("EditCut", nullptr, 0))
            CSBView::EditCut();
    }
    void EditCopy() override
    {
        if (!Recorded("EditCopy", nullptr, 0))
            CSBView::EditCopy();
    }
    void EditPaste() override
    {
        if (!Recorded("EditPaste", nullptr, 0))
            CSBView::EditPaste();
    }
    void EditDelete() override
    {
        if (!Recorded("EditDelete", nullptr, 0))
            CSBView::EditDelete();
    }
    void OpenLibrary(LPCSTR path) override
    {
        if (!Recorded("OpenLibrary", path, 0))
            CSBView::OpenLibrary(path);
    }
    void SaveClipAs() override
    {
        if (!Recorded("SaveClipAs", nullptr, 0))
            CSBView::SaveClipAs();
    }
    void ForgetPreviewedFile(LPCSTR path) override
    {
        if (!Recorded("ForgetPreviewedFile", path, 0))
            CSBView::ForgetPreviewedFile(path);
    }
    void RecheckMedia() override
    {
        if (!Recorded("RecheckMedia", nullptr, 0))
            CSBView::RecheckMedia();
    }
    void UpdateCommandButtons(BOOL selectionChanged, BOOL busy) override
    {
        if (!Recorded("UpdateCommandButtons", nullptr, (selectionChanged ? 1 : 0) | (busy ? 2 : 0)))
            CSBView::UpdateCommandButtons(selectionChanged, busy);
    }
    void SetLibraryOutputPath(LPCSTR path) override
    {
        if (!Recorded("SetLibraryOutputPath", path, 0))
            CSBView::SetLibraryOutputPath(path);
    }
    LRESULT SplitPreviewedScene() override
    {
        return Recorded("SplitPreviewedScene", nullptr, 0) ? 0 : CSBView::SplitPreviewedScene();
    }
    LRESULT ShowClipProgress(WPARAM percent) override
    {
        return Recorded("ShowClipProgress", nullptr, static_cast<INT>(percent)) ? 0
                                                                                : CSBView::ShowClipProgress(percent);
    }

protected:
    virtual bool IsRecording() const = 0;
    virtual void RecordViewOperation(const char* name, LPCSTR text, INT value) = 0;

private:
    // Records the operation when recording; whether it did.
    bool Recorded(const char* name, LPCSTR text, INT value)
    {
        if (!IsRecording())
            return false;
        RecordViewOperation(name, text, value);
        return true;
    }
};
