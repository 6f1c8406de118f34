#pragma once
// The preview neighbour of the tests, which the shell's, the view's and the
// editing modes' tests all stand on: it answers from its answers (a
// fixture may share them with its other stand-ins), keeps a copy of the
// scene it is given to preview (and gives that copy up when the scene is
// taken away), and writes what it is asked to do into the log as
// "Preview:<operation> <values>". Its questions without an answer, and the
// repaints, answer "none" and write nothing.

#include <memory>
#include <string>
#include <vector>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Views/tests/NeighbourStandIns.h"

struct PreviewAnswers {
    // The previewed scene (a copy of what was previewed), its storyboard
    // slot, its player's frame, whether the mode column's buttons are
    // enabled, and the progress line's value (-1 without a caption).
    std::unique_ptr<Scene> previewed;
    INT previewedSlot = -1;
    INT frame = -1;
    BOOL modeButtons = FALSE;
    INT progress = -1;
};

class RecordingPreview : public PreviewStandIn {
public:
    // What the preview answers to the selection notice, so that a test sees
    // it handed on.
    static constexpr LRESULT kSelectionAnswer = 7;

    RecordingPreview(std::vector<std::string>& log, PreviewAnswers& answers) : m_log(log), m_answers(answers) {}

    StoryboardItem* GetPreviewedItem() override { return m_answers.previewed.get(); }
    INT GetPreviewedSlot() override { return m_answers.previewedSlot; }
    INT GetPreviewFrame() override { return m_answers.frame; }
    BOOL IsModeButtonEnabled(UINT) override { return m_answers.modeButtons; }
    BOOL HasProgressCaption() override { return m_answers.progress >= 0; }
    INT GetProgress() override { return m_answers.progress; }

    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override
    {
        m_log.push_back("Preview:item " + std::to_string(fromStoryboard));
        auto* scene = item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
        m_answers.previewed.reset(scene ? new Scene(*scene) : nullptr);
    }
    std::unique_ptr<Scene> DetachPreviewScene(BOOL stop, BOOL forget) override
    {
        Record("DetachScene", stop, forget);
        return std::move(m_answers.previewed);
    }
    LRESULT TellOfStripSelection(WPARAM fromStrip, LPARAM defaultTransition) override
    {
        Record("selection", static_cast<long long>(fromStrip), defaultTransition);
        return kSelectionAnswer;
    }
    void PreviewMediaFile(LPCSTR path, INT /*itemKind*/) override { RecordText("PreviewMediaFile", path ? path : ""); }
    void EnableModeSelectorRows(BOOL enable, INT rows) override { Record("EnableModeSelectorRows", enable, rows); }
    void EnablePreviewTransport(DWORD buttons) override { Record("EnableTransport", buttons, 0); }
    void StopAndClearPreview() override { Record("StopAndClear", 0, 0); }
    void ClearPreviewPoints() override { Record("ClearPoints", 0, 0); }
    void RebuildPlayers() override { Record("RebuildPlayers", 0, 0); }
    void SetPreviewSize(INT sizeIndex) override { Record("SetPreviewSize", sizeIndex, 0); }
    void ResumeAudioPanel() override { Record("ResumeAudioPanel", 0, 0); }
    void PauseAudioPanel() override { Record("PauseAudioPanel", 0, 0); }
    void TellTransportOfArrivedDevice(WPARAM event) override
    {
        Record("TellTransportOfArrivedDevice", static_cast<long long>(event), 0);
    }
    void SetPreviewEditMode(INT flag) override { Record("SetEditMode", flag, 0); }
    void SetEditorPlaybackRate(INT on) override { Record("SetEditorPlaybackRate", on, 0); }
    void SelectPanelButton(UINT id, INT state) override { Record("SelectPanelButton", id, state); }
    void DisablePreviewButtons() override { Record("DisableButtons", 0, 0); }
    void SelectControlPanel(INT kind) override { Record("SelectControlPanel", kind, 0); }
    void UseOwnPlayer() override { Record("UseOwnPlayer", 0, 0); }
    void StartPlayback(INT flag) override { Record("StartPlayback", flag, 0); }
    // Recorded as the player operation (29) that releases the sound device.
    void ReleasePlayerAudio() override { Record("PlayerOperation", 29, 0); }
    void ClearPreviewMarkers() override { Record("ClearMarkers", 0, 0); }
    void PrepareForCapture() override { Record("PrepareForCapture", 0, 0); }
    void SetPreviewTitle(UINT stringId) override { Record("SetTitle", stringId, 0); }
    void InvalidatePreview() override { Record("InvalidateVideoBottom", 0, 0); }
    void SetPreviewProgress(INT value) override { Record("SetProgress", value, 0); }
    void BeginPreviewProgress(LPCSTR caption) override { RecordText("BeginProgress", caption); }
    void EndPreviewProgress() override { RecordText("EndProgress", nullptr); }
    void SetPreviewProgressCaption(LPCSTR caption) override { RecordText("ProgressCaption", caption); }

private:
    void Record(const char* name, long long a, long long b)
    {
        m_log.push_back("Preview:" + std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void RecordText(const char* name, LPCSTR text)
    {
        m_log.push_back("Preview:" + std::string(name) + " " + (text ? text : "(null)"));
    }

    std::vector<std::string>& m_log;
    PreviewAnswers& m_answers;
};
