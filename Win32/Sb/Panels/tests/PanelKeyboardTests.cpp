// Enter and Escape on a docked panel, and the preview transport's marks
// that set the key times of a title.

#include <algorithm>

#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

using PanelKeys = PanelTest;

// Drives docked panels with key presses, commands and player messages, then checks the panel's own
// values, the focus and what reached the storyboard. Edits live in the panel until they are
// applied, so tests of applying read the document again. Closing a panel finishes only when the
// queue is pumped, so a test takes what it needs from the panel beforehand. The scene helper gives
// a still a known blue shift, a state that Revert can visibly return to, and hands the same scene
// back so it can sit inside the Build call.
Scene* WithBlueShift(Scene* scene, int shift)
{
    ColorEffect effect;
    effect.m_nBlueShift = shift;
    effect.SetKeyTime(CMediaTime::FromMilliseconds(3000), 3);
    scene->SetColorEffect(effect);
    return scene;
}

TEST_F(PanelKeys, EnterOnRevertRevertsAndEscapeRevertsThenCloses)
{
    Build({WithBlueShift(StillScene("a", 3), 20)});
    auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, CColorPanel::kMode));
    ASSERT_NE(panel, nullptr);
    // Preset 8 gives a shift of 16, different from the stored 20, so the revert below can be told
    // from no change.
    panel->ApplyPreset(8);
    ASSERT_EQ(panel->GetScene()->GetColorEffect()->m_nBlueShift, 16);
    // Enter with the focus on Revert reverts and keeps the focus there.
    HWND revert = ::GetDlgItem(panel->GetSafeHwnd(), 1338);
    ::SetFocus(revert);
    panel->SendMessage(WM_COMMAND, IDOK, 0);
    Pump();
    EXPECT_EQ(panel->GetScene()->GetColorEffect()->m_nBlueShift, 20);
    EXPECT_EQ(::GetFocus(), revert);
    EXPECT_EQ(view->Modes().GetModePanelOf(CColorPanel::kMode), panel);

    // Escape: the change goes back, then the mode closes.
    panel->ApplyPreset(9);
    // Taken while the panel still exists: after Escape the scene is read through this pointer and
    // not through the panel.
    Scene* edited = panel->GetScene();
    ASSERT_EQ(edited->GetColorEffect()->m_nBlueShift, 32);
    panel->SendMessage(WM_COMMAND, IDCANCEL, 0);
    // Read before Pump, so the revert has to happen within the command itself; the panel is looked
    // up as gone only after the queue has run.
    EXPECT_EQ(edited->GetColorEffect()->m_nBlueShift, 20) << "reverted before the close";
    Pump();
    EXPECT_EQ(view->Modes().GetModePanelOf(CColorPanel::kMode), nullptr);
}

TEST_F(PanelKeys, EnterDoesWhatTheFocusedControlDoes)
{
    // On the transitions panel a row is chosen, then Enter is pressed
    // with the focus on each control: Apply, Revert, Remove and Close act
    // as themselves; in the overlap edit Enter applies.
    enum class Outcome { Applied, Reverted, Removed, Closed };
    const struct {
        int focus;
        Outcome outcome;
    } cases[] = {
        {ToolCommand::kApply, Outcome::Applied},
        {ToolCommand::kRestoreTransport, Outcome::Reverted},
        {ToolCommand::kApplyAndHandOver, Outcome::Removed},
        {ToolCommand::kClose, Outcome::Closed},
        {CTransitionsPanel::IDC_OVERLAP, Outcome::Applied},
    };
    Build({StillScene("a", 3), StillScene("b", 3)});
    for (const auto& c : cases) {
        // Clears slot 1 for each round; otherwise row 5, stored by an Applied round, would still
        // be there when a later round checks that it was not applied.
        document->ApplyTransition(nullptr, 1, FALSE);
        auto* panel = dynamic_cast<CTransitionsPanel*>(EnterMode(1, CTransitionsPanel::kMode));
        ASSERT_NE(panel, nullptr);
        panel->SelectRow(5);
        HWND focus = ::GetDlgItem(panel->GetSafeHwnd(), c.focus);
        ::SetFocus(focus);
        // A key press goes to whatever has the focus, unlike a command sent to the panel, so the
        // focused control decides the outcome.
        PressKey(VK_RETURN);
        PumpAsTheProgram();
        const TransitionEffect* stored = document->GetTransitionEffect(1);
        switch (c.outcome) {
        case Outcome::Applied:
            ASSERT_NE(stored, nullptr) << c.focus;
            EXPECT_EQ(TransitionCatalog::FindRow(stored), 5) << c.focus;
            // Apply puts the focus on its button.
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(panel->GetSafeHwnd(), ToolCommand::kApply)) << c.focus;
            break;
        case Outcome::Reverted:
            EXPECT_EQ(panel->GetRow(), 1);
            EXPECT_EQ(::GetFocus(), focus);
            break;
        case Outcome::Removed:
            EXPECT_EQ(panel->GetRow(), 0);
            break;
        case Outcome::Closed:
            // The panel is looked up by mode here, as the old pointer may no longer be used once
            // it has closed.
            EXPECT_EQ(view->Modes().GetModePanelOf(CTransitionsPanel::kMode), nullptr);
            break;
        }
        if (c.outcome != Outcome::Applied) {
            // Either no transition or another row will do, as long as the chosen row 5 was not
            // stored. The null test comes first to keep FindRow from being given nothing.
            EXPECT_EQ(stored == nullptr || TransitionCatalog::FindRow(stored) != 5, true) << c.focus;
        }
    }
}

TEST_F(PanelKeys, EnterElsewhereApplies)
{
    Build({StillScene("a", 3)});
    auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, CColorPanel::kMode));
    ASSERT_NE(panel, nullptr);
    panel->ApplyPreset(3);
    ::SetFocus(::GetDlgItem(panel->GetSafeHwnd(), 1000));
    panel->SendMessage(WM_COMMAND, IDOK, 0);
    Pump();
    // Fetched from the document and not from the panel, so the preset's monochrome flag is seen
    // where it was stored.
    auto* stored = dynamic_cast<Scene*>(document->GetItem(0));
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->GetColorEffect(), nullptr) << "the edit went into the storyboard";
    EXPECT_EQ(stored->GetColorEffect()->m_bMonochrome, 1);
}

TEST_F(PanelKeys, MarksSetAKeyAndPushTheOthersIntoOrder)
{
    Build({StillScene("a", 3)});
    auto* panel = dynamic_cast<CTextPanel*>(EnterMode(0, CTextPanel::kMode));
    ASSERT_NE(panel, nullptr);
    // Ids 53400 to 53403 set keys 0 to 3; the numbers just outside on either side are answered
    // with 0, as not handled.
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53399, 0), 0);
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53404, 0), 0);
    // Out of order on purpose: the seeks go to 1400, 400, 1900 and 900 ms, so a mark can land on
    // either side of keys already set.
    for (int k : {2, 0, 3, 1}) {
        view->GetPreviewArea()->SeekTo(400 + 500 * k);
        Pump();
        LONG before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = static_cast<LONG>(panel->GetEffect().GetKeyTime(i).GetMilliseconds());
        // The expected time comes from the offset the panel reports, held to 0 to 3000 ms, and not
        // from the time asked of SeekTo.
        const LONG at = std::clamp<LONG>(panel->PlayerOffset(), 0, 3000);
        ASSERT_EQ(panel->SendMessage(PanelMessage::kPlayer, static_cast<WPARAM>(53400 + k), 0), 1);
        for (int i = 0; i < 4; ++i) {
            LONG expected = before[i];
            // The marked key takes the time; earlier keys that lie after it come down to it and
            // later keys that lie before it come up. With key 2 marked at 1400, a key 1 at 2000
            // would become 1400, while a key 3 at 3000 would stay.
            if (i == k || (i < k && before[i] > at) || (i > k && before[i] < at))
                expected = at;
            EXPECT_EQ(panel->GetEffect().GetKeyTime(i).GetMilliseconds(), expected) << k << " " << i;
        }
        for (int i = 1; i < 4; ++i)
            EXPECT_LE(panel->GetEffect().GetKeyTime(i - 1), panel->GetEffect().GetKeyTime(i));
    }
}

TEST_F(PanelKeys, MessagesWithoutAScene)
{
    // Made directly, with no scene attached and outside the mode table, so the test deletes it
    // itself.
    auto* panel = new CTextPanel(view, view->GetPreviewArea(), FALSE);
    ASSERT_TRUE(panel->GetSafeHwnd());
    for (UINT message : {EditingMessage::kEffectChanged, EditingMessage::kRebuildPlayers})
        panel->SendMessage(message, 0, 0);
    // 53401 is a valid mark, answered with 1 when there is a scene; without one it is 0.
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53401, 0), 0);
    panel->SendMessage(WM_COMMAND, 3235, 0);
    panel->SendMessage(WM_COMMAND, 1338, 0);
    panel->ApplyPreset(3);
    EXPECT_EQ(panel->GetScene(), nullptr);
    delete panel;
}

} // namespace
} // namespace panel_test
