#pragma once
// What the editing-mode and hand-over tests stand on: recording panels made
// through the mode panel table (they also offer the transitions panel's
// operations), and a recording editing screen around them: the view's
// neighbours, whose preview keeps a copy of what it is given, and the view
// as their host.

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/ViewHandOvers.h"
#include "Win32/Sb/Views/tests/RecordingPreview.h"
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

// The editing screen around the modes and the hand-overs: the view's
// neighbours (the recording preview, a strip that records, modes that
// reach `modes` when a test gave them) and the view as their host,
// answering from its fields and writing what it is asked into the log.
class RecordingScreen : public PreviewAnswers, public CSBNeighbours, public CEditingHost {
public:
    explicit RecordingScreen(Log& log) : m_log(log), m_preview(log, *this), m_strip(*this), m_modes(*this) {}

    CSBStripParts& Strip() override { return m_strip; }
    CSBPreviewParts& Preview() override { return m_preview; }
    CSBModeParts& Modes() override { return m_modes; }
    CSBDragParts& Drag() override { return m_drag; }

    CWnd* GetOwnerWindow() override { return nullptr; }
    void UpdateCommandButtons(BOOL a, BOOL b) override
    {
        m_log.push_back("Buttons " + std::to_string(a) + " " + std::to_string(b));
    }
    INT AskKeepScene() override
    {
        m_log.push_back("AskKeepScene");
        return keepAnswer;
    }
    BOOL IsControlHeld() override { return control; }
    BOOL UsesLargeFonts() override { return largeFonts; }
    void SetLibraryModeTabs(EditingMode mode) override { Record("Library:SetModeTabs", ModeNumber(mode)); }
    void StopLibraryAudio() override { Record("Library:StopAudio", 0); }
    BOOL SaveSceneToLibrary(Scene*) override
    {
        m_log.push_back("Library:save scene");
        return librarySaves;
    }
    void CallLibrary(LPCSTR path, INT a, INT b) override
    {
        m_log.push_back("Library:add " + std::string(path) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void RefreshMediaFile(LPCSTR path) override { m_log.push_back("Document:refresh " + std::string(path)); }
    void RepaintNow() override { m_log.push_back("View:repaint"); }
    void ShowMessage(UINT id, LPCSTR argument) override
    {
        m_log.push_back("Message " + std::to_string(id) + " " + (argument ? argument : ""));
    }

    // The strip's selection and current slot.
    INT first = -1;
    INT last = -1;
    INT current = -1;
    INT keepAnswer = CEditingModes::kKeepCancel;
    BOOL librarySaves = TRUE;
    BOOL control = FALSE;
    BOOL largeFonts = FALSE;
    CEditingModes* modes = nullptr;

private:
    // The strip, answering from the screen's fields.
    class RecordingStrip : public StripStandIn {
    public:
        explicit RecordingStrip(RecordingScreen& screen) : m_screen(screen) {}
        BOOL GetStripSelection(INT* a, INT* b) override
        {
            *a = m_screen.first;
            *b = m_screen.last;
            return m_screen.first >= 0;
        }
        INT GetStripCurrentSlot() override { return m_screen.current; }
        void SelectSlotAndScroll(INT slot) override { m_screen.Record("Strip:SelectSlotAndScroll", slot); }
        void SelectStripSlot(INT slot) override { m_screen.Record("Strip:Select", slot); }
        void InvalidateStrip() override { m_screen.Record("Strip:Invalidate", 0); }
        void RepaintCell(INT slot) override { m_screen.m_log.push_back("Strip:repaint cell " + std::to_string(slot)); }

    private:
        RecordingScreen& m_screen;
    };
    // The modes the hand-overs reach, when a test gave them.
    class ForwardingModes : public ModesStandIn {
    public:
        explicit ForwardingModes(RecordingScreen& screen) : m_screen(screen) {}
        void PreviewSelectionInModePanel() override
        {
            if (m_screen.modes)
                m_screen.modes->PreviewSelectionInPanel();
        }
        LRESULT CloseModePanel() override { return m_screen.modes ? m_screen.modes->OnCloseModePanel() : 0; }

    private:
        RecordingScreen& m_screen;
    };

    // Each operation is logged as its name and its value.
    void Record(const char* name, INT a) { m_log.push_back(std::string(name) + " " + std::to_string(a)); }

    Log& m_log;
    RecordingPreview m_preview;
    RecordingStrip m_strip;
    ForwardingModes m_modes;
    DragStandIn m_drag;
};

} // namespace view_test
