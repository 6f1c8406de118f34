// The special-effects panel on the real view: the slider mapping over the
// style table, the active flag, the swatch, the key times of a new effect
// and after Remove, style drops, templates, Revert and adding the effect
// to the library.

#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Render/SpectrumStyles.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

namespace panel_test {
namespace {

// Checks the special-effects panel by sending it the messages its controls and drag sources would
// send, then reading two places: the panel's own working effect and the effect stored on its
// scene. The two differ on purpose, because the scene gets an effect when the panel becomes active
// and loses it on Remove or when style -1 is dropped. The slider mapping is tested first without a
// window; the other tests open a one-scene document through the fixture. Key times are compared as
// whole milliseconds. The template and library tests also go through the effect store on disk.
LONG KeyMs(const Effect& effect, int key) { return static_cast<LONG>(effect.GetKeyTime(key).GetMilliseconds()); }

// A range with a negative minimum uses slider positions -100 to 100, and other ranges use 0 to 100
// with the minimum at 0. Both directions round to the nearest step: in 1..8 the value 4 is 3/7 of
// the way, 42.86, shown as 43, and position 50 gives 1 + 3.5, returned as 5.
TEST(SpectrumSliderMap, PositionsAndValuesOverRanges)
{
    // Each row holds two separate checks: value to position, and backFrom to backTo. They are not
    // a round trip of the same number.
    struct Row {
        int minimum, maximum;
        int lo;
        int value, position;
        int backFrom, backTo;
    };
    const Row rows[] = {
        {-1000, 1000, -100, 0, 0, -50, -500},  // 0 mid-slider, the left half negative
        {-1000, 1000, -100, 500, 50, 100, 1000},
        {-100, 100, -100, 50, 50, -100, -100},
        {0, 100, 0, 50, 50, 30, 30},
        {0, 220, 0, 110, 50, 100, 220},
        {1, 8, 0, 4, 43, 50, 5},                // base = the minimum above 0
        {1, 16, 0, 8, 47, 0, 1},
        {5, 5, 0, 5, 0, 70, 5},                 // an empty range: 0 shown, the minimum given
    };
    for (const Row& row : rows) {
        const SpectrumSliderMap map = SpectrumSliderMap::For(row.minimum, row.maximum);
        EXPECT_EQ(map.lo, row.lo) << row.minimum;
        EXPECT_EQ(map.PositionOf(row.value), row.position) << row.minimum << ".." << row.maximum;
        EXPECT_EQ(map.ValueAt(row.backFrom), row.backTo) << row.minimum << ".." << row.maximum;
    }
    // Every style of the table maps its default inside its slider.
    for (int style = -1; style <= 25; ++style) {
        const SpectrumSliderMap map = SpectrumSliderMap::For(SpectrumStyleMin(style), SpectrumStyleMax(style));
        const int position = map.PositionOf(SpectrumStyleDefault(style));
        EXPECT_GE(position, map.lo) << style;
        EXPECT_LE(position, 100) << style;
    }
}

class SpectrumPanelTest : public PanelTest {
protected:
    // A failed mode change is only recorded here and null is returned, so a caller has to assert
    // on the result before using it.
    CSpectrumPanel* Open(Scene* scene)
    {
        Build({scene});
        auto* panel = dynamic_cast<CSpectrumPanel*>(EnterMode(0, CSpectrumPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Plays one slider movement. The control is moved first, then the panel is told by WM_HSCROLL
    // carrying the inner slider's window; SB_THUMBTRACK is a step of the drag and SB_ENDSCROLL the
    // release. A negative position travels as its low 16 bits, so -40 is sent as 0xFFD8. The
    // ASSERT leaves only this helper, not the test that called it.
    static void Drag(CSpectrumPanel* panel, int value, bool release)
    {
        KLSliderCtrl* slider = panel->GetSlider();
        ASSERT_NE(slider, nullptr);
        slider->SetPos(value);
        const HWND inner = slider->GetSlider()->GetHwnd();
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
        if (release)
            panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value & 0xFFFF), reinterpret_cast<LPARAM>(inner));
    }
    static std::string Text(CWnd* panel, int id)
    {
        char text[64] = {};
        ::GetDlgItemTextA(panel->GetSafeHwnd(), id, text, sizeof text);
        return text;
    }
    // IsWindowVisible also needs the parents to be visible, and a missing control reads as hidden,
    // so a false result alone does not prove that the control exists.
    static bool Visible(CWnd* panel, int id) { return ::IsWindowVisible(::GetDlgItem(panel->GetSafeHwnd(), id)); }
    static bool Enabled(CWnd* panel, int id) { return ::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), id)); }
    // The drop data is the style plus 2, so style -1 travels as 1 and style 0 as 2.
    static void DropStyle(CSpectrumPanel* panel, int style)
    {
        panel->SendMessage(DragMessage::kDrop, CSpectrumPanel::kStyleKind, style + 2);
    }
};

// A new effect's four keys divide the 3 s scene into thirds, and the scene has no effect until a
// style is dropped. Remove puts the outer keys back to the scene's ends but leaves the two hold
// keys where the user moved them.
TEST_F(SpectrumPanelTest, ANewEffectSpansTheSceneAndRemoveKeepsTheHold)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    const LONG expected[] = {0, 1000, 2000, 3000};
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(KeyMs(panel->GetEffect(), key), expected[key]) << key;
    EXPECT_FALSE(panel->IsActive());
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect(), nullptr);
    DropStyle(panel, 4);
    ASSERT_NE(panel->GetScene()->GetSpectrumEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nStyle, 4);
    // All four keys leave their starting times, so the check after Remove can tell a reset key
    // from a kept one: 500 and 2500 return to 0 and 3000, while 1300 and 1700 stay.
    panel->GetEffect().SetKeyTime(CMediaTime::FromMilliseconds(500), 0);
    panel->GetEffect().SetKeyTime(CMediaTime::FromMilliseconds(1300), 1);
    panel->GetEffect().SetKeyTime(CMediaTime::FromMilliseconds(1700), 2);
    panel->GetEffect().SetKeyTime(CMediaTime::FromMilliseconds(2500), 3);
    panel->SendMessage(WM_COMMAND, 3235, 0);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect(), nullptr);
    EXPECT_FALSE(panel->IsActive());
    const LONG removed[] = {0, 1300, 1700, 3000};
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(KeyMs(panel->GetEffect(), key), removed[key]) << key;
    EXPECT_FALSE(Enabled(panel, 3235));
    EXPECT_FALSE(Enabled(panel, 1000));
}

TEST_F(SpectrumPanelTest, AStyleWithANegativeRangeCentresZero)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropStyle(panel, 0); // -1000..1000
    EXPECT_EQ(Text(panel, CSpectrumPanel::kLowLabel), "-100");
    EXPECT_EQ(Text(panel, CSpectrumPanel::kHighLabel), "+100");
    EXPECT_EQ(panel->GetSlider()->GetPos(), 0) << "the entry value 0 sits mid-slider";
    // Position -40 is 40 hundredths of the negative half, so the stored level is -400, while the
    // label shows the slider's own number.
    Drag(panel, -40, true);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelStart, -400);
    EXPECT_EQ(Text(panel, CSpectrumPanel::kValueLabel).find("-40") != std::string::npos, true)
        << Text(panel, CSpectrumPanel::kValueLabel);
}

// Activation needs the slider released away from zero. A release at 0 and a drag step at 30 both
// leave the scene without an effect.
TEST_F(SpectrumPanelTest, OnlyANonZeroReleaseActivates)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropStyle(panel, 4);
    panel->SendMessage(WM_COMMAND, 3235, 0);
    ASSERT_FALSE(panel->IsActive());
    // The style is set on the effect itself because a drop would activate the panel, and the test
    // needs an inactive panel that has a style.
    panel->GetEffect().SetStyle(4);
    Drag(panel, 0, true);
    EXPECT_FALSE(panel->IsActive());
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect(), nullptr);
    Drag(panel, 30, false);
    EXPECT_FALSE(panel->IsActive()) << "a drag step does not activate";
    Drag(panel, 30, true);
    EXPECT_TRUE(panel->IsActive());
    ASSERT_NE(panel->GetScene()->GetSpectrumEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelStart, 30);
}

TEST_F(SpectrumPanelTest, TheSwatchFollowsTheStyleColour)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropStyle(panel, 4); // emboss: no colour
    EXPECT_FALSE(Visible(panel, 3070));
    DropStyle(panel, 3); // tiles: a colour
    EXPECT_TRUE(Visible(panel, 3070));
    EXPECT_EQ(panel->GetEffect().m_crColor, SpectrumStyleDefaultColor(3));
    // A colour that is no style's choice here, so the next check cannot pass just because the old
    // colour was kept.
    panel->GetEffect().m_crColor = RGB(1, 2, 3);
    DropStyle(panel, 17);
    EXPECT_EQ(panel->GetEffect().m_crColor, SpectrumStyleDefaultColor(17)) << "a new style resets the colour";
}

// Style 25 is the last one accepted. A drop of 26 leaves 25 in place, while style -1 is a valid
// drop that switches the effect off and takes it from the scene.
TEST_F(SpectrumPanelTest, StyleDropsAtTheEndsOfTheTable)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 6, 0), 1);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 11, 0), 1);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 9, 0), 0);
    DropStyle(panel, 25);
    EXPECT_TRUE(panel->IsActive());
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nStyle, 25);
    DropStyle(panel, 26); // beyond the table: refused
    EXPECT_EQ(panel->GetEffect().m_nStyle, 25);
    panel->SendMessage(DragMessage::kDrop, CSpectrumPanel::kStyleKind, 1); // data 1: style -1
    EXPECT_EQ(panel->GetEffect().m_nStyle, -1);
    EXPECT_FALSE(panel->IsActive());
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect(), nullptr);
}

// Choosing the hold key activates the panel without a slider release. The selected key decides
// which level the slider writes: key 1 the hold, key 3 the end. In 0..220 position 100 stores 220
// and position 10 stores 22, and the second write must leave the hold level alone.
TEST_F(SpectrumPanelTest, TheHoldKeyActivatesAndTheKeysPickTheirValue)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    panel->GetEffect().SetStyle(5); // 0..220, hold 110
    panel->SendMessage(WM_COMMAND, 3039, 0);
    EXPECT_TRUE(panel->IsActive());
    EXPECT_EQ(panel->GetCurrentKey(), 1);
    EXPECT_EQ(panel->GetSlider()->GetPos(), 50);
    Drag(panel, 100, true);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelHold, 220);
    panel->SendMessage(WM_COMMAND, 3040, 0);
    EXPECT_EQ(panel->GetCurrentKey(), 3);
    Drag(panel, 10, true);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelEnd, 22);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelHold, 220);
}

TEST_F(SpectrumPanelTest, RevertBringsBackTheLoadedEffect)
{
    Scene* scene = StillScene("a", 2);
    SpectrumEffect had;
    had.SetStyle(7);
    // Set after SetStyle, which fills in the style's own hold level and would overwrite it.
    had.m_nLevelHold = 6;
    had.SetKeyTime(CMediaTime::FromMilliseconds(100), 0);
    had.SetKeyTime(CMediaTime::FromMilliseconds(5000), 3);
    // The effect has to be on the scene before the panel opens, since Revert goes back to what was
    // loaded then.
    scene->SetSpectrumEffect(had);
    CSpectrumPanel* panel = Open(scene);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsActive());
    EXPECT_EQ(KeyMs(panel->GetEffect(), 3), 2000) << "lowered to the scene";
    DropStyle(panel, 3);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nStyle, 3);
    panel->SendMessage(WM_COMMAND, 1338, 0);
    ASSERT_NE(panel->GetScene()->GetSpectrumEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nStyle, 7);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelHold, 6);
}

// A template brings its style and levels but not its times: the stored last key at 7 ms is ignored
// and the scene's 3000 stays.
TEST_F(SpectrumPanelTest, ATemplateKeepsTheKeyTimes)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    // Declared outside the block because the drop passes a pointer into this string; the store
    // link itself is gone by then.
    std::u16string key;
    {
        std::unique_ptr<CEffectStoreLink> store =
            OpenEffectStore(CSpectrumPanel::kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*panel));
        ASSERT_TRUE(store && store->Reload());
        SpectrumEffect stored;
        stored.SetStyle(10);
        stored.m_nLevelHold = 12;
        stored.SetKeyTime(CMediaTime::FromMilliseconds(7), 3);
        ASSERT_TRUE(store->AddTemplate(u"Mosaic", stored));
        std::u16string name;
        // The entry just added is the current one, which is how the test learns its key.
        ASSERT_TRUE(store->GetCurrentEntry(&name, &key));
    }
    panel->SendMessage(DragMessage::kDrop, CSpectrumPanel::kTemplateKind, reinterpret_cast<LPARAM>(key.c_str()));
    ASSERT_NE(panel->GetScene()->GetSpectrumEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nStyle, 10);
    EXPECT_EQ(panel->GetScene()->GetSpectrumEffect()->m_nLevelHold, 12);
    EXPECT_EQ(KeyMs(*panel->GetScene()->GetSpectrumEffect(), 3), 3000);
    EXPECT_FALSE(Enabled(panel, 1000));
}

TEST_F(SpectrumPanelTest, TheLibraryGetsTheLargestValueAndTheStylePictureShows)
{
    CSpectrumPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetPicture(), nullptr);
    DropStyle(panel, 8);
    EXPECT_NE(panel->GetThumbnail(), nullptr) << "the style's picture";
    // A reference to the panel's working effect, so the rows below change what LibraryCopy reads.
    SpectrumEffect& effect = panel->GetEffect();
    struct Row {
        int start, hold, end;
        int min, max;
        int expected;
    };
    // The library copy's start level is the one of the three furthest from zero, with its sign
    // kept, then held to the range: -30, -50, 0 gives -50, and 300 in 0..200 gives 200.
    const Row rows[] = {{0, 40, 10, 0, 100, 40}, {0, 0, 0, -100, 100, 0}, {-30, -50, 0, -100, 100, -50},
                        {0, 300, 0, 0, 200, 200}};
    for (const Row& row : rows) {
        effect.m_nLevelStart = row.start;
        effect.m_nLevelHold = row.hold;
        effect.m_nLevelEnd = row.end;
        effect.m_nLevelMin = row.min;
        effect.m_nLevelMax = row.max;
        EXPECT_EQ(panel->LibraryCopy().m_nLevelStart, row.expected) << row.hold;
    }
    // Puts back the style's values after the rows have overwritten the levels.
    effect.SetStyle(8);
    panel->SendMessage(WM_COMMAND, 3039, 0);
    // SendMessage returns only when the name prompt has closed, so the typing and the Enter key
    // are handed over as steps to run meanwhile.
    RunWithSteps({[] { win::user::InjectText("Vignette"); }, [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, 1000, 0); });
    Pump();
    const std::string library(static_cast<LPCSTR>(view->GetLibrary()->GetLibraryFileName()));
    // The store takes folder and file name apart, so a path is cut after its last slash; a name
    // without one is used whole.
    const size_t at = library.find_last_of('/');
    CVideoFXTemplate store(GetLibraryProgramFolder(), at == std::string::npos ? library.c_str() : library.c_str() + at + 1);
    // Read back through a separate store, so the entry must have been written out and not just
    // held by the panel.
    store.Reload();
    ASSERT_EQ(store.GetList().GetCount(), 1);
    EXPECT_EQ(std::u16string(store.GetList().GetAt(0)->m_szName), u"Vignette");
}

} // namespace
} // namespace panel_test
