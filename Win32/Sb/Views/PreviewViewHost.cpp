/*
 * Answers the preview area's questions by passing each one to the storyboard view or its
 * neighbours when it is asked, so no mode, rectangle or panel pointer is cached here. Answers that
 * depend on a panel look it up by mode and fall back to null or -1 when there is none. Keeping a
 * previewed scene takes two steps: the view's modes deal with it first, then the base host's own
 * handling runs.
 */
#include "Win32/Sb/Views/PreviewViewHost.h"

#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Views/AudioPanelLink.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/ToolDialog.h"

namespace {

class PreviewViewHost final : public CPreviewHost {
public:
    // The host holds a plain reference, so the view must outlive it.
    explicit PreviewViewHost(CSBView& view) : m_view(view) {}

    EditingMode GetMode() override { return m_view.Modes().GetMode(); }
    KLToolDialog* GetModePanel(EditingMode mode) override { return m_view.Modes().GetModePanelOf(mode); }
    CPlayControl* GetAudioPlayer() override
    {
        CAudioPanelLink* audio = AudioPanelLinkOf(m_view.Modes().GetModePanelOf(EditingMode::Audio));
        return audio ? audio->GetPlayControl() : nullptr;
    }
    INT GetEditedTransitionSlot() override
    {
        CTransitionsPanelLink* panel = TransitionsPanel();
        // Slots count from 0, so -1 cannot be taken for one.
        return panel ? panel->GetSlotIndex() : -1;
    }
    TransitionEffect* GetEditedTransition() override
    {
        CTransitionsPanelLink* panel = TransitionsPanel();
        // The null fallback makes an open panel that edits nothing answer like no panel at all.
        // The effect stays the panel's own.
        return panel ? panel->GetEditedTransition(nullptr) : nullptr;
    }
    CRect GetPreviewRect() override { return m_view.GetLayout().Preview(); }
    CRect GetPreviewControlsRect() override { return m_view.GetLayout().PreviewControls(); }
    CRect GetVideoRect() override { return m_view.GetLayout().Video(); }
    CRect GetModeBarRect() override { return m_view.GetLayout().ModeBar(); }
    BOOL GetToolTips() override { return m_view.GetToolTips(); }
    BOOL GetStripSelection(INT* first, INT* last) override { return m_view.Strip().GetStripSelection(first, last); }
    BOOL IsSelectionEmpty() override { return !m_view.Strip().HasSelection(); }
    void ClearStripSelection() override { m_view.Strip().ClearStripSelection(); }
    // The view hears of it first; the scene is then taken away as it must.
    void KeepPreviewedScene(CPreviewArea* preview, INT stop) override
    {
        // The answer is dropped, so the base call follows whatever the modes return.
        m_view.Modes().KeepPreviewedScene(0);
        CPreviewHost::KeepPreviewedScene(preview, stop);
    }
    // The same, but a user who cancels the keep-scene question keeps the
    // scene in the preview, and the preview leaves it there.
    void QueryKeepPreviewedScene(CPreviewArea* preview, BOOL* cancelled, INT stop) override
    {
        *cancelled = m_view.Modes().KeepPreviewedScene(0) ? FALSE : TRUE;
        // The caller must pass a valid pointer: it is written above and read here without a null
        // test.
        if (!*cancelled)
            CPreviewHost::KeepPreviewedScene(preview, stop);
    }
    // The main frame rebuilds its title on its registered "Update!" message.
    void UpdateFrameTitle() override
    {
        // Registered once, on the first call; the same text gives the same number in every window
        // that registers it.
        static const UINT update = ::RegisterWindowMessageA("Update!");
        if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
            main->SendMessage(update, 0, 0);
    }
    void WriteDebugLog(LPCSTR text) override
    {
        CShellServices& services = CShellServices::Get();
        // Level 4 and up writes; level 3 writes nothing.
        if (services.GetDebugLevel() > 3)
            services.WriteDebugLog(text);
    }
    void SetMode(EditingMode mode) override { m_view.Modes().SetMode(mode); }
    void CloseModePanel() override { m_view.Modes().CloseModePanel(); }
    void UpdateCommandButtons() override { m_view.UpdateCommandButtons(FALSE, FALSE); }
    void SetToolbarFileName(LPCSTR path) override { m_view.SetToolbarFileName(path); }
    void ClearToolbarFileName() override { m_view.ClearToolbarFileName(); }
    void SetToolbarStatus(LPCSTR text) override { m_view.SetToolbarStatus(text); }
    void ClearToolbarPanes() override { m_view.ClearToolbarPanes(); }
    BOOL BeginDrag(INT kind, CWnd* source) override { return m_view.Drag().BeginDrag(kind, source); }
    // Only the cutting room's panel hears the preview's position reports.
    void NotifyCuttingRoomPanel(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The report is sent, not posted, so the panel has handled it before the preview goes on.
        if (KLToolDialog* panel = m_view.Modes().GetModePanelOf(EditingMode::CuttingRoom))
            if (panel->GetSafeHwnd())
                panel->SendMessage(message, wParam, lParam);
    }
    BOOL IsMainWindowIconic() override
    {
        CWnd* main = AfxGetMainWnd();
        // Without a main window the answer is FALSE, as for a window that is not minimised.
        return main && main->GetSafeHwnd() && main->IsIconic();
    }

private:
    CTransitionsPanelLink* TransitionsPanel()
    {
        // The cast of a null panel is null, so a closed panel and one without this interface look
        // the same to the callers.
        return dynamic_cast<CTransitionsPanelLink*>(m_view.Modes().GetModePanelOf(EditingMode::Transitions));
    }

    CSBView& m_view;
};

} // namespace

std::unique_ptr<CPreviewHost> MakePreviewViewHost(CSBView& view) { return std::make_unique<PreviewViewHost>(view); }
