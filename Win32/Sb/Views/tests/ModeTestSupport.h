#pragma once
// What the editing-mode and hand-over tests stand on: recording panels made
// through the mode panel table (they also offer the transitions panel's
// operations), and a recording editing screen whose preview keeps a copy
// of what it is given.

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/ViewHandOvers.h"
#include "Win32/Sb/Views/tests/ViewTestSupport.h"
#include "Win32/Toolkit/ToolDialog.h"

namespace view_test {

// The panels' button ids on the mode selector, by mode.
inline constexpr UINT kButtons[kEditingModeCount] = {53324, 53325, 53323, 53322, 53326, 53321, 53328, 53320, 53327, 53331};

inline Log* g_log = nullptr;
// Modes whose panel cannot be made.
inline std::set<INT> g_failing;
// The large-fonts flag the last panel was made with.
inline BOOL g_largeFonts = FALSE;

// A panel without a window, which also offers the transitions panel's
// operations and keeps its own clone of the effect it is given.
class RecordingPanel : public KLToolDialog, public CTransitionsPanelLink {
public:
    RecordingPanel(INT mode, BOOL variant) : KLToolDialog(0, nullptr, kButtons[mode], ModeOfNumber(mode))
    {
        g_log->push_back("Panel:make " + std::to_string(mode) + " " + std::to_string(variant));
    }
    ~RecordingPanel() override { g_log->push_back("Panel:delete " + std::to_string(ModeNumber(GetMode()))); }

    TransitionEffect* GetEditedTransition(TransitionEffect* fallback) override
    {
        return m_edited ? m_edited.get() : fallback;
    }
    void SetTransition(const TransitionEffect* effect, INT slot) override
    {
        m_edited.reset(effect ? TransitionCatalog::Clone(effect) : nullptr);
        m_slot = slot;
        g_log->push_back("Panel:transition " + std::to_string(slot) + " " +
                         (effect ? std::to_string(TransitionCatalog::FindRow(effect)) : "none"));
    }
    std::unique_ptr<TransitionEffect> ReleaseEditedTransition() override
    {
        g_log->push_back("Panel:release " + std::to_string(m_slot));
        return std::move(m_edited);
    }
    INT GetSlotIndex() override { return m_slot; }
    void EnableHandOver(BOOL enable) override { g_log->push_back("Panel:3235 " + std::to_string(enable)); }
    void AttachScene(Scene* scene) override { g_log->push_back(scene ? "Panel:scene" : "Panel:no scene"); }
    void StoreInScene(Scene* scene) override { g_log->push_back(scene ? "Panel:store" : "Panel:store nothing"); }

private:
    std::unique_ptr<TransitionEffect> m_edited;
    INT m_slot = -1;
};

template <INT Mode>
KLToolDialog* MakeRecordingPanel(CWnd*, CPreviewArea*, BOOL largeFonts, BOOL variant)
{
    g_largeFonts = largeFonts;
    return g_failing.count(Mode) ? nullptr : new RecordingPanel(Mode, variant);
}

template <size_t... Modes>
void InstallRecordingPanels(std::index_sequence<Modes...>)
{
    (InstallModePanelMaker(ModeOfNumber(static_cast<INT>(Modes)), &MakeRecordingPanel<static_cast<INT>(Modes)>), ...);
}

inline void InstallRecordingPanels() { InstallRecordingPanels(std::make_index_sequence<kEditingModeCount>{}); }
inline void RemoveModePanels()
{
    for (INT mode = 0; mode < kEditingModeCount; ++mode)
        InstallModePanelMaker(ModeOfNumber(mode), nullptr);
}

// The editing screen, answering from its fields and writing what it is
// asked into the log. Its preview keeps a copy of what it is given.
class RecordingScreen : public CHandOverScreen {
public:
    explicit RecordingScreen(Log& log) : m_log(log) {}

    StoryboardItem* GetPreviewedItem() override { return previewed.get(); }
    INT GetPreviewedSlot() override { return previewedSlot; }
    void PreviewItem(StoryboardItem* item, INT fromStoryboard) override
    {
        m_log.push_back("Preview:item " + std::to_string(fromStoryboard));
        auto* scene = item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
        previewed.reset(scene ? new Scene(*scene) : nullptr);
    }
    Scene* DetachPreviewScene(BOOL stop, BOOL forget) override
    {
        m_log.push_back("Preview:detach " + std::to_string(stop) + " " + std::to_string(forget));
        return previewed.release();
    }
    LRESULT TellPreviewOfSelection(WPARAM fromStrip, LPARAM defaultTransition) override
    {
        m_log.push_back("Preview:selection " + std::to_string(fromStrip) + " " + std::to_string(defaultTransition));
        return 7;
    }
    void SetPreviewEditMode(INT flag) override { Record("Preview:SetEditMode", flag, 0); }
    void SetEditorPlaybackRate(INT on) override { Record("Preview:SetEditorPlaybackRate", on, 0); }
    void SelectPanelButton(UINT id, INT state) override
    {
        Record("Preview:SelectPanelButton", static_cast<INT>(id), state);
    }
    void DisablePreviewButtons() override { Record("Preview:DisableButtons", 0, 0); }
    void SelectControlPanel(INT kind) override { Record("Preview:SelectControlPanel", kind, 0); }
    void StopAndClearPreview() override { Record("Preview:StopAndClear", 0, 0); }
    void UseOwnPlayer() override { Record("Preview:UseOwnPlayer", 0, 0); }
    void StartPlayback(INT flag) override { Record("Preview:StartPlayback", flag, 0); }
    void EnableTransport(DWORD buttons) override { Record("Preview:EnableTransport", static_cast<INT>(buttons), 0); }
    // Recorded as the player operation (29) that releases the sound device.
    void ReleasePlayerAudio() override { Record("Preview:PlayerOperation", 29, 0); }
    void ClearPreviewMarkers() override { Record("Preview:ClearMarkers", 0, 0); }
    void PrepareForCapture() override { Record("Preview:PrepareForCapture", 0, 0); }
    void SetPreviewTitle(UINT stringId) override { Record("Preview:SetTitle", static_cast<INT>(stringId), 0); }
    void InvalidatePreview() override { Record("Preview:InvalidateVideoBottom", 0, 0); }
    void SetPreviewProgress(INT value) override { Record("Preview:SetProgress", value, 0); }
    BOOL GetStripSelection(INT* a, INT* b) override
    {
        *a = first;
        *b = last;
        return first >= 0;
    }
    INT GetStripCurrentSlot() override { return current; }
    void SelectSlotAndScroll(INT slot) override { Record("Strip:SelectSlotAndScroll", slot); }
    void SelectStripSlot(INT slot) override { Record("Strip:Select", slot); }
    void InvalidateStrip() override { Record("Strip:Invalidate", 0); }
    void SetLibraryModeTabs(EditingMode mode) override { Record("Library:SetModeTabs", ModeNumber(mode)); }
    void StopLibraryAudio() override { Record("Library:StopAudio", 0); }
    CWnd* GetOwnerWindow() override { return nullptr; }
    CPreviewArea* GetPreviewArea() override { return nullptr; }
    void RedrawPreviewControls() override {}
    void UpdateCommandButtons(BOOL a, BOOL b) override
    {
        m_log.push_back("Buttons " + std::to_string(a) + " " + std::to_string(b));
    }
    INT AskKeepScene() override
    {
        m_log.push_back("AskKeepScene");
        return keepAnswer;
    }
    BOOL SaveSceneToLibrary(Scene*) override
    {
        m_log.push_back("Library:save scene");
        return librarySaves;
    }
    BOOL IsControlHeld() override { return control; }
    BOOL UsesLargeFonts() override { return largeFonts; }
    INT GetPreviewFrame() override { return frame; }
    void BeginPreviewProgress(LPCSTR caption) override { RecordText("Preview:BeginProgress", caption); }
    void EndPreviewProgress() override { RecordText("Preview:EndProgress", nullptr); }
    void SetPreviewProgressCaption(LPCSTR caption) override { RecordText("Preview:ProgressCaption", caption); }
    void CallLibrary(LPCSTR path, INT a, INT b) override
    {
        m_log.push_back("Library:add " + std::string(path) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void RefreshMediaFile(LPCSTR path) override { m_log.push_back("Document:refresh " + std::string(path)); }
    void AddMediaToStoryboard(LPCSTR path, BOOL select) override
    {
        m_log.push_back("Strip:add " + std::string(path) + " " + std::to_string(select));
    }
    void RepaintNow() override { m_log.push_back("View:repaint"); }
    void RepaintCell(INT slot) override { m_log.push_back("Strip:repaint cell " + std::to_string(slot)); }
    void ShowMessage(UINT id, LPCSTR argument) override
    {
        m_log.push_back("Message " + std::to_string(id) + " " + (argument ? argument : ""));
    }
    // The modes the hand-overs reach, when a test gave them.
    void PreviewSelectionInModePanel() override
    {
        if (modes)
            modes->PreviewSelectionInPanel();
    }
    void CloseModePanel() override
    {
        if (modes)
            modes->OnCloseModePanel();
    }

    std::unique_ptr<Scene> previewed;
    INT previewedSlot = -1;
    INT first = -1;
    INT last = -1;
    INT current = -1;
    INT keepAnswer = CEditingModes::kKeepCancel;
    BOOL librarySaves = TRUE;
    BOOL control = FALSE;
    INT frame = 0;
    BOOL largeFonts = FALSE;
    CEditingModes* modes = nullptr;

private:
    // Each operation is logged as its name and its values.
    void Record(const char* name, INT a) { m_log.push_back(std::string(name) + " " + std::to_string(a)); }
    void Record(const char* name, INT a, INT b)
    {
        m_log.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void RecordText(const char* name, LPCSTR text) { m_log.push_back(std::string(name) + " " + (text ? text : "(null)")); }

    Log& m_log;
};

} // namespace view_test
