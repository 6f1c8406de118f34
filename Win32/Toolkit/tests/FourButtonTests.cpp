/*
 * Runs button strips in real windows and reads back which window gets what when a button is
 * clicked. A strip is created under a recording owner window, the message queue is pumped, and the
 * click's traffic is then compared with an exact list. Clicks go to the strip's current owner,
 * which can be dropped or exchanged after creation, so several tests change it midway and clear
 * the recorders first. The later tests cover the tool strip, whose owner comes from its selection
 * call and not from creation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/FourButton.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Toolkit/WinPanel.h"
#include "Win32/Toolkit/tests/PanelTestSupport.h"

namespace {

using namespace panel_test;

// Only the left and top survive creation: a strip takes its size from its background, as the 340 x
// 50 check below shows.
const RECT kStripBounds{0, 60, 320, 110};

class FourButtonTest : public PanelTest {
protected:
    // Without rows the strip brings its own buttons; passed rows take their place.
    template <typename Panel>
    bool Make(Panel& panel, INT rowCount = 0, const ButtonTableRow* rows = nullptr)
    {
        const bool made = panel.Create(owner.get(), 700, &kStripBounds, rowCount, rows);
        // Messages left by creation are dispatched here, before the test clicks or clears
        // anything.
        Pump();
        return made;
    }
    static bool Checked(QKLCtrlPanel& panel, INT id) { return panel.GetButtonState(id) != 0; }
};

TEST_F(FourButtonTest, TheBackgroundFollowsTheRowCount)
{
    struct Case {
        INT rows;
        // Counts outside 1 to 4 give 0, no background, and 2 and 3 rows share one bitmap.
        UINT background;
    } const cases[] = {{4, 835}, {3, 849}, {2, 849}, {1, 848}, {0, 0}, {5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(klFourButton::BackgroundFor(c.rows), c.background) << c.rows << " rows";

    const ButtonTableRow own{53400, -1, 1, 108, 2, 62, 26, 0, 846, 845, 847, 858, 0};
    klFourButton one;
    ASSERT_TRUE(Make(one, 1, &own));
    EXPECT_EQ(one.GetChildren().GetCount(), 1);
    EXPECT_NE(one.FindButton(53400), nullptr);
    // The right and bottom are inclusive: 0 to 339 is 340 wide and 60 to 109 is 50 high, whatever
    // the requested width of 320.
    EXPECT_EQ(one.GetBounds(), CGfxRect(0, 60, 339, 109)) << "sized to the 340 x 50 background";
    EXPECT_EQ(one.GetBackgroundMode(), PanelElement::kNaturalBackground);
}

TEST_F(FourButtonTest, ThreeIdsAreSentAsCommandsAndTheOthersPostedWithTheirId)
{
    {
        klFourButton strip;
        ASSERT_TRUE(Make(strip));
        ASSERT_TRUE(ClickButton(strip, 53416));
        EXPECT_EQ(owner->All(), (std::vector<Received>{{PanelMessage::kPlayer, 53416, 0}}));
    }

    const ButtonTableRow marks[] = {{53380, -1, 1, 109, 2, 22, 33, 0, 363, 364, 365, 0, 0},
                                    {53381, -1, 1, 262, 2, 22, 33, 0, 367, 368, 369, 0, 0}};
    klFourButton markStrip;
    ASSERT_TRUE(Make(markStrip, 2, marks));
    // The first strip's click went to this same owner and is still on record.
    owner->Clear();
    ASSERT_TRUE(ClickButton(markStrip, 53380));
    EXPECT_EQ(owner->All(), (std::vector<Received>{{WM_COMMAND, 53380, 0}}));
    EXPECT_TRUE(main->window.All().empty());
}

TEST_F(FourButtonTest, AStripWithoutOwnerIgnoresClicks)
{
    klFourButton strip;
    ASSERT_TRUE(Make(strip));
    strip.SetOwnerWindow(nullptr);
    // The click itself must succeed, so that the silence below comes from the missing owner.
    ASSERT_TRUE(ClickButton(strip, 53416));
    ASSERT_TRUE(ClickButton(strip, 53363));
    EXPECT_TRUE(owner->All().empty());
    EXPECT_TRUE(main->window.All().empty());
}

TEST_F(FourButtonTest, PaneTextsGoToLabelsTwoAndThree)
{
    klFourButton strip;
    ASSERT_TRUE(Make(strip));
    strip.SetPaneText(CGfxString("00:01:02"), 1);
    strip.SetPaneText(CGfxString("00:03:04"), 2);
    strip.SetPaneText(CGfxString("ignored"), 0);
    strip.SetPaneText(CGfxString("ignored"), 3);
    // Pane n writes label n + 1, so an index of 0 let through would show up here.
    EXPECT_STREQ(strip.GetLabel(1).GetString(), "");
    EXPECT_STREQ(strip.GetLabel(2).GetString(), "00:01:02");
    EXPECT_STREQ(strip.GetLabel(3).GetString(), "00:03:04");
}

TEST_F(FourButtonTest, ANewToolStripShowsWithEveryButtonDisabledAndNoOwner)
{
    struct Case {
        INT oneButton;
        std::vector<INT> ids;
        LONG width;
    } const cases[] = {{0, {3038, 3039, 3040, 1000}, 504}, {1, {1000}, 162}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oneButton ? "one-button form" : "four-button form");
        klToolFourButton strip(c.oneButton);
        ASSERT_TRUE(Make(strip));
        EXPECT_TRUE(::IsWindowVisible(strip.GetHwnd()));
        // Make passes an owner to Create, yet the tool strip reports none until a selection names
        // one.
        EXPECT_EQ(strip.GetOwnerWindow(), nullptr);
        EXPECT_EQ(strip.GetSelection(), -1);
        EXPECT_EQ(strip.GetBounds().Width(), c.width);
        for (INT id : c.ids) {
            ButtonElement* button = strip.FindButton(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_FALSE(::IsWindowEnabled(button->GetHwnd())) << id;
        }
        EXPECT_STREQ(strip.FindButton(1000)->GetText().GetString(), "Add");
    }
}

TEST_F(FourButtonTest, TheToolStripServesTheDialogItWasGivenAndChecksOneState)
{
    klToolFourButton strip(0);
    ASSERT_TRUE(Make(strip));
    strip.SetSelection(0, owner.get());
    Pump();
    EXPECT_TRUE(::IsWindowVisible(strip.GetHwnd()));
    for (INT id : {3038, 3039}) {
        ASSERT_TRUE(ClickButton(strip, id));
        // The record grows with each click, so only the last message is compared.
        EXPECT_EQ(owner->All().back(), (Received{WM_COMMAND, static_cast<WPARAM>(id), 0}));
        // The second round also proves that checking 3039 unchecks 3038.
        EXPECT_EQ(Checked(strip, 3038), id == 3038);
        EXPECT_EQ(Checked(strip, 3039), id == 3039);
        EXPECT_FALSE(Checked(strip, 3040));
    }

    RecordingWindow other;
    ASSERT_TRUE(other.Make("other dialog", 700, 500, 100, 100));
    // This selection hides the strip but still takes over the new owner, so the test shows it by
    // hand before clicking.
    strip.SetSelection(5, &other);
    EXPECT_FALSE(::IsWindowVisible(strip.GetHwnd()));
    EXPECT_EQ(strip.GetOwnerWindow(), &other);
    strip.Show(true);
    Pump();
    ASSERT_TRUE(ClickButton(strip, 1000));
    EXPECT_EQ(other.All(), (std::vector<Received>{{WM_COMMAND, 1000, 0}}));

    // A selection of -1 drops the owner even though a window is passed along.
    strip.SetSelection(-1, &other);
    EXPECT_EQ(strip.GetOwnerWindow(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(strip.GetHwnd()));
    strip.Show(true);
    // Shown and enabled by hand, so that a hidden or disabled button cannot be the reason why
    // nothing arrives.
    strip.EnableButtons(15, -1);
    Pump();
    other.Clear();
    owner->Clear();
    ASSERT_TRUE(ClickButton(strip, 1000));
    EXPECT_TRUE(other.All().empty() && owner->All().empty()) << "no owner: the click is ignored";
}

} // namespace
