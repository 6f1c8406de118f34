// The motion panel on the real view: the key times of a new effect and
// after Remove, the key marks, the sliders with their key rules, the
// overlay drops (library and desktop) with their ownership, the blend
// radios, presets, templates, Revert and adding the effect to the library.

#include <filesystem>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Panels/DropEffectsDlg.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

// Drives the motion panel by window messages, as a drag, click or drop would, and checks both the
// effect the panel holds and the one stored in its scene. Each test puts a single scene in the
// view and opens the panel on it; most then drop a still as the overlay. That order matters,
// because edits stay in the panel until the scene has an overlay. Messages are sent, not posted,
// so results can be read on the next line. Key times are compared as whole milliseconds with the
// fraction cut: 2970.3 reads as 2970.
LONG KeyMs(const Effect& effect, int key) { return static_cast<LONG>(effect.GetKeyTime(key).GetMilliseconds()); }

// Fixture with the helpers that stand in for the user. The tests use the raw control ids: 3235 is
// Remove, 1000 adds to the library, 1338 is Revert, 3070 is the key colour swatch and 3377 to 3379
// are the blend radios.
class MotionPanelTest : public PanelTest {
protected:
    // Shows the scene alone in the view and enters the motion mode on index 0. The cast gives null
    // if another panel comes up. An ASSERT cannot be used in a function that returns a value, so
    // callers check the pointer again before they use it.
    CMotionPanel* Open(Scene* scene)
    {
        Build({scene});
        auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Writes a 64 x 48 24-bit bitmap among the test's files and returns its path. The name must
    // differ between stills of one test, or the second would overwrite the first.
    std::string Still(const std::string& name)
    {
        const std::string path = files.File(name + ".bmp");
        EXPECT_TRUE(media_fixtures::WriteStill(path, media_fixtures::StillKind::Bmp24, 64, 48));
        return path;
    }
    // Moves the slider as a drag does: a step, then the release.
    static void Drag(CWnd* panel, KLSliderCtrl* slider, int value, bool release)
    {
        // In a helper this ASSERT leaves only the helper; the calling test goes on after a null
        // slider.
        ASSERT_NE(slider, nullptr);
        slider->SetPos(value);
        // WM_HSCROLL names its sender in lParam, and the handle sent is that of the inner slider
        // element, not of the control around it. The position is set before the message, so the
        // control and the message carry the same value.
        const HWND inner = slider->GetSlider()->GetHwnd();
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value), reinterpret_cast<LPARAM>(inner));
        if (release)
            panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value), reinterpret_cast<LPARAM>(inner));
    }
    static std::string Text(CWnd* panel, int id)
    {
        // The zeroed buffer makes a missing control read as an empty text. A text of more than 63
        // characters would be cut.
        char text[64] = {};
        ::GetDlgItemTextA(panel->GetSafeHwnd(), id, text, sizeof text);
        return text;
    }
    // An id without a control gives a null window, which counts as disabled here and as hidden in
    // Visible.
    static bool Enabled(CWnd* panel, int id) { return ::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), id)); }
    // IsWindowVisible also needs every parent to be visible, so a true result depends on the panel
    // itself being on screen.
    static bool Visible(CWnd* panel, int id) { return ::IsWindowVisible(::GetDlgItem(panel->GetSafeHwnd(), id)); }
    // A library drop of a media path (the panel frees the string).
    static void DropPath(CMotionPanel* panel, const std::string& path)
    {
        panel->SendMessage(DragMessage::kDrop, CMotionPanel::kPathKind,
                           reinterpret_cast<LPARAM>(new CString(path.c_str())));
    }
};

TEST_F(MotionPanelTest, ANewEffectEndsBeforeTheSceneAndRemoveEndsItAtTheFullLength)
{
    // 3030 ms is chosen so that the numbers come out whole: the middle keys fall on thirds (1010
    // and 2020) and the last key on 3030 * 100 / 101 = 3000. That keeps the default end distinct
    // from the full length, which Remove sets further down.
    CMotionPanel* panel = Open(StillScene("a", 3.03));
    ASSERT_NE(panel, nullptr);
    const MotionEffect& effect = panel->GetEffect();
    EXPECT_EQ(KeyMs(effect, 0), 0);
    EXPECT_EQ(KeyMs(effect, 1), 1010);
    EXPECT_EQ(KeyMs(effect, 2), 2020);
    EXPECT_EQ(KeyMs(effect, 3), 3000) << "100/101 of the length";
    for (int key : {1, 2}) {
        EXPECT_EQ(effect.m_keys[key].m_nSize, 100);
        EXPECT_EQ(effect.m_keys[key].m_nAnchor, 4);
    }
    // Without an overlay there is nothing to remove or to add to the library, so both buttons
    // start disabled.
    EXPECT_FALSE(Enabled(panel, 3235));
    EXPECT_FALSE(Enabled(panel, 1000));
    DropPath(panel, Still("overlay"));
    ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
    EXPECT_TRUE(Enabled(panel, 3235));
    panel->SendMessage(WM_COMMAND, 3235, 0);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect(), nullptr);
    // Remove takes the overlay from the scene together with the effect; leaving either behind
    // would break the rule that they come as a pair.
    EXPECT_EQ(panel->GetScene()->GetOverlayScene(), nullptr);
    EXPECT_EQ(KeyMs(panel->GetEffect(), 3), 3030) << "Remove sets the full length";
    EXPECT_FALSE(panel->IsModified());
    EXPECT_FALSE(Enabled(panel, 3235));
}

TEST_F(MotionPanelTest, KeyTimesBeyondTheSceneAreLowered)
{
    Scene* scene = StillScene("a", 2);
    // The overlay and the effect are set before the panel opens, so the panel takes its load path
    // for an existing effect instead of making a new one.
    ASSERT_TRUE(scene->SetOverlayMedia(Still("overlay").c_str()));
    MotionEffect had;
    // The keys are set to 1000, 2000, 3000 and 4000 ms in a scene of 2000 ms. The first two fit,
    // the second exactly on the end, and the last two are lowered to 2000.
    for (int key = 0; key < 4; ++key)
        had.SetKeyTime(CMediaTime::FromMilliseconds(1000.0 * (key + 1)), key);
    scene->SetMotionEffect(had);
    CMotionPanel* panel = Open(scene);
    ASSERT_NE(panel, nullptr);
    const LONG expected[] = {1000, 2000, 2000, 2000};
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(KeyMs(panel->GetEffect(), key), expected[key]) << key;
    ASSERT_NE(panel->GetSavedEffect(), nullptr);
    EXPECT_TRUE(panel->IsModified()) << "a scene with an effect loads modified";
    EXPECT_TRUE(Enabled(panel, 3235));
}

TEST_F(MotionPanelTest, TheEffectReachesTheSceneOnlyWithAnOverlay)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    // With no overlay the size of 40 is kept only in the panel's effect. The drop below then
    // stores that effect in the scene, which is why key 0 has size 40 there without a second drag.
    Drag(panel, panel->GetSizeSlider(), 40, true);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect(), nullptr) << "no overlay, no effect";
    DropPath(panel, Still("overlay"));
    MotionEffect* effect = panel->GetScene()->GetMotionEffect();
    ASSERT_NE(effect, nullptr);
    // The effect must point to the very overlay the scene holds, not to a scene of its own.
    EXPECT_EQ(effect->GetOverlayScene(), panel->GetScene()->GetOverlayScene());
    EXPECT_EQ(effect->m_keys[0].m_nSize, 40);
}

TEST_F(MotionPanelTest, TheLabelFollowsEveryStepAndTheSceneTheRelease)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    Drag(panel, panel->GetSizeSlider(), 55, false);
    EXPECT_EQ(Text(panel, CMotionPanel::kSizeLabel), "55%");
    // 20 is the size a new effect gives key 0. The tracking step has already changed the label to
    // 55%, while the stored effect waits for SB_ENDSCROLL.
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nSize, 20) << "not before the release";
    Drag(panel, panel->GetSizeSlider(), 55, true);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nSize, 55);
    // A position above 100 counts as 100.
    Drag(panel, panel->GetOpacitySlider(), 30, true);
    EXPECT_EQ(Text(panel, CMotionPanel::kOpacityLabel), "30%");
}

// Checks which keys a slider changes for each selected key. Opacity runs forward: key 0 sets all
// four, key 1 or 2 sets keys 1 to 3, key 3 only itself. Size treats the two middle keys as a pair
// and leaves both ends on their own.
TEST_F(MotionPanelTest, TransparencyAndSizeFollowTheKeyRules)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    struct Row {
        int key;
        std::array<bool, 4> opacityChanged;
        std::array<bool, 4> sizeChanged;
    };
    const Row rows[] = {
        {0, {true, true, true, true}, {true, false, false, false}},
        {1, {false, true, true, true}, {false, true, true, false}},
        {2, {false, true, true, true}, {false, true, true, false}},
        {3, {false, false, false, true}, {false, false, false, true}},
    };
    for (const Row& row : rows) {
        // This is a reference to the panel's own effect, so the loop resets the keys in place.
        // Without the reset, changes from the previous row would remain and hide a key that was
        // wrongly left alone or wrongly changed.
        MotionEffect& effect = panel->GetEffect();
        for (MotionKey& key : effect.m_keys) {
            key.m_nOpacity = 100;
            key.m_nSize = 20;
        }
        panel->SelectKey(row.key);
        Drag(panel, panel->GetOpacitySlider(), 35, true);
        Drag(panel, panel->GetSizeSlider(), 60, true);
        const MotionEffect* stored = panel->GetScene()->GetMotionEffect();
        ASSERT_NE(stored, nullptr);
        for (int key = 0; key < 4; ++key) {
            // The slider shows transparency while the key stores opacity, so position 35 is stored
            // as 100 - 35 = 65. Size is stored as it is shown.
            EXPECT_EQ(stored->m_keys[key].m_nOpacity, row.opacityChanged[key] ? 65 : 100) << row.key << " " << key;
            EXPECT_EQ(stored->m_keys[key].m_nSize, row.sizeChanged[key] ? 60 : 20) << row.key << " " << key;
        }
    }
}

// Moving a mark sets its key to the player's position and shifts any key that would then be out of
// order. The ids do not follow the key order: 53400 is key 0, 53402 key 1, 53403 key 2 and 53401
// key 3.
TEST_F(MotionPanelTest, KeyMarksKeepTheFourTimesInOrder)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53404, 0), 0) << "no such mark";
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53399, 0), 0) << "no such mark";
    RDXControl* player = view->GetPreviewArea()->GetRdxControl();
    ASSERT_NE(player, nullptr);
    DropPath(panel, Still("overlay"));
    struct Row {
        WPARAM mark;
        LONG at;
        std::array<LONG, 4> keys;
    };
    // From 0, 1000, 2000, 2970.
    const Row rows[] = {
        {53402, 2500, {0, 2500, 2500, 2970}},   // the hold start after the hold end pushes it
        {53403, 2800, {0, 2500, 2800, 2970}},
        {53400, 1200, {1200, 2500, 2800, 2970}},
        {53401, 600, {600, 600, 600, 600}},      // the exit end before all pulls them all
    };
    for (const Row& row : rows) {
        // Positions in the table count from the start of the scene, the player's from its own
        // origin, so the start is added for the seek and taken off again below.
        player->SeekTo(player->GetStart() + row.at);
        // The player may not stop exactly where it was sent, so the keys set by this row are
        // compared with the position read back. Keys left from earlier rows are compared with the
        // table's round numbers, which the tolerance of 70 ms allows for.
        const LONG t = player->GetPosition() - player->GetStart();
        EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, row.mark, 0), 1);
        for (int key = 0; key < 4; ++key)
            EXPECT_NEAR(KeyMs(panel->GetEffect(), key), row.keys[static_cast<size_t>(key)] == row.at ? t
                                                                                               : row.keys[static_cast<size_t>(key)],
                        70)
                << row.mark << " " << key;
    }
    EXPECT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
}

TEST_F(MotionPanelTest, AStillOverlayLastsTheSceneAndHasNoOverlayPreview)
{
    CMotionPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    Scene* overlay = panel->GetScene()->GetOverlayScene();
    ASSERT_NE(overlay, nullptr);
    // A still has no length of its own, so it takes the 4 seconds of the scene.
    EXPECT_EQ(overlay->GetDuration().GetMilliseconds(), panel->GetScene()->GetDuration().GetMilliseconds());
    EXPECT_FALSE(panel->CanPreviewOverlay());
    // A double-click on the overlay opens nothing (a modal run would fail
    // the step runner's idle check).
    CRect r;
    // The message goes to the panel, not to the thumbnail, so the thumbnail's screen rectangle is
    // turned into the panel's client coordinates before its centre is used.
    panel->GetDlgItem(CMotionPanel::kOverlayThumb)->GetWindowRect(&r);
    panel->ScreenToClient(&r);
    panel->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
    EXPECT_EQ(ShownMessages().size(), 0u);
}

TEST_F(MotionPanelTest, DropsOfEveryKindAndTheirOwnership)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    for (int kind : {2, 9, 11, 17})
        EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, kind, 0), 1) << kind;
    for (int kind : {0, 6, 10, 18})
        EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, kind, 0), 0) << kind;

    // Media that is missing or cannot be read: no overlay, Remove and Add
    // stay off.
    const std::string garbage = files.File("garbage.avi");
    // The file exists but holds 4000 equal bytes, so it gets past a check for existence and has to
    // fail when it is opened as media.
    ASSERT_TRUE(media_fixtures::WriteBytes(garbage, std::vector<unsigned char>(4000, 0x5A)));
    for (const std::string& path : {files.File("missing.avi"), garbage}) {
        DropPath(panel, path);
        EXPECT_EQ(panel->GetScene()->GetOverlayScene(), nullptr) << path;
        EXPECT_EQ(panel->GetScene()->GetMotionEffect(), nullptr) << path;
        EXPECT_FALSE(Enabled(panel, 3235)) << path;
        EXPECT_FALSE(Enabled(panel, 1000)) << path;
    }

    // A scene becomes the overlay and belongs to the scene.
    auto* dropped = new Scene(RGB(10, 200, 30));
    // The raw pointer is handed over with the message, and the test must not delete it.
    panel->SendMessage(DragMessage::kDrop, CMotionPanel::kSceneKind, reinterpret_cast<LPARAM>(dropped));
    EXPECT_EQ(panel->GetScene()->GetOverlayScene(), dropped);
    ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
    EXPECT_EQ(dropped->GetDuration().GetMilliseconds(), 3000) << "a generated overlay lasts the scene";

    // A path replaces it (the scene frees the old one).
    DropPath(panel, Still("overlay"));
    EXPECT_NE(panel->GetScene()->GetOverlayScene(), nullptr);
    // The old overlay has been freed by now, so the pointer is only compared and must not be
    // followed.
    EXPECT_NE(panel->GetScene()->GetOverlayScene(), dropped);
    EXPECT_TRUE(Enabled(panel, 3235));

    // A preset (its number + 1).
    panel->SendMessage(DragMessage::kDrop, CMotionPanel::kPresetKind, 1);
    MotionEffect expected = panel->GetEffect();
    ASSERT_EQ(expected.ApplyPathPreset(3000, 0), 1);
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[key].m_nAnchor, expected.m_keys[key].m_nAnchor);
}

TEST_F(MotionPanelTest, TheTenPresetsAsTheEffectPlacesThem)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    for (int preset = 0; preset < 10; ++preset) {
        // The copy is taken before the panel applies the preset, so both start from the same
        // effect, including what the previous preset left in it.
        MotionEffect expected = panel->GetEffect();
        ASSERT_EQ(expected.ApplyPathPreset(3000, preset), 1);
        panel->ApplyPreset(preset);
        const MotionEffect* stored = panel->GetScene()->GetMotionEffect();
        ASSERT_NE(stored, nullptr);
        for (int key = 0; key < 4; ++key) {
            EXPECT_EQ(stored->m_keys[key].m_nAnchor, expected.m_keys[key].m_nAnchor) << preset << " " << key;
            EXPECT_EQ(stored->m_keys[key].m_nSize, expected.m_keys[key].m_nSize) << preset << " " << key;
            EXPECT_EQ(KeyMs(*stored, key), KeyMs(expected, key)) << preset << " " << key;
        }
    }
    // A preset beyond the table changes nothing.
    const MotionEffect before = panel->GetEffect();
    panel->ApplyPreset(10);
    EXPECT_EQ(panel->GetEffect().m_keys[0].m_nAnchor, before.m_keys[0].m_nAnchor);
}

TEST_F(MotionPanelTest, ADesktopDropAppliesAsALibraryDrop)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(::GetWindowLongA(panel->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Clears the flag so that the IsModified check below can only be met by the drop itself.
    panel->SetModified(FALSE);
    const std::string first = Still("first");
    const std::string second = Still("second");
    HDROP drop = win::shell::MakeDrop({first, second}, POINT{10, 10});
    panel->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    Scene* overlay = panel->GetScene()->GetOverlayScene();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(std::string(overlay->GetMediaPath()), first) << "the first file";
    ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr) << "the drop applies the effect";
    EXPECT_TRUE(panel->IsModified());

    // A name longer than the panel takes is cut, never overrun; a folder
    // is no overlay.
    const std::string longName = files.Path() + "/" + std::string(300, 'x') + "/" + std::string(300, 'y') + ".bmp";
    for (const std::string& name : {longName, files.Path()}) {
        panel->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(win::shell::MakeDrop({name}, POINT{5, 5})), 0);
        // The still from the first drop was the overlay until here, so a drop that fails also
        // takes away the overlay that was there before.
        EXPECT_EQ(panel->GetScene()->GetOverlayScene(), nullptr) << name.size();
    }
}

TEST_F(MotionPanelTest, TheBlendRadiosTheSwatchAndTheDropEffectsDialog)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    EXPECT_FALSE(Visible(panel, 3070));
    // A WM_COMMAND sent by hand does not check any button. The radios are therefore set first, to
    // the state a real click leaves before the parent is told.
    panel->CheckRadioButton(3377, 3379, 3378);
    panel->SendMessage(WM_COMMAND, 3378, 0);
    EXPECT_TRUE(Visible(panel, 3070));
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_nCompositeMode, MotionEffect::kSoftColorKey);
    // The slider is shared by the modes: with the colour key it is labelled as a tolerance, and
    // going back to constant opacity must restore the opacity format.
    EXPECT_EQ(panel->GetOpacitySlider()->m_nFormatId, CMotionPanel::kToleranceFormat);
    panel->CheckRadioButton(3377, 3379, 3379);
    panel->SendMessage(WM_COMMAND, 3379, 0);
    EXPECT_FALSE(Visible(panel, 3070));
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_nCompositeMode, MotionEffect::kDropShadow);
    CDropEffectsDlg* shadow = panel->GetDropEffectsDlg();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->IsWindowVisible());
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(shadow->GetSafeHwnd(), CDropEffectsDlg::kColourButton)));
    panel->CheckRadioButton(3377, 3379, 3377);
    panel->SendMessage(WM_COMMAND, 3377, 0);
    // Leaving the shadow mode hides the dialog but does not destroy it, so the pointer taken above
    // can still be asked.
    EXPECT_FALSE(shadow->IsWindowVisible());
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_nCompositeMode, MotionEffect::kConstantOpacity);
    EXPECT_EQ(panel->GetOpacitySlider()->m_nFormatId, CMotionPanel::kOpacityFormat);
}

TEST_F(MotionPanelTest, TheKeyColourComesFromThePicker)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    panel->CheckRadioButton(3377, 3379, 3378);
    panel->SendMessage(WM_COMMAND, 3378, 0);
    // The command at the end opens a modal picker and returns only when it closes, so the input is
    // given beforehand as steps that run while it is open. OK is posted, not sent, so that the
    // step returns before the dialog handles it.
    RunWithSteps({[] {
                      HWND picker = ActiveDialog();
                      ::SetDlgItemTextA(picker, KLSpectrumDialog::kRedEdit, "0");
                      ::SetDlgItemTextA(picker, KLSpectrumDialog::kGreenEdit, "255");
                      ::SetDlgItemTextA(picker, KLSpectrumDialog::kBlueEdit, "0");
                  },
                  [] { ::PostMessageA(ActiveDialog(), WM_COMMAND, IDOK, 0); }},
                 [&] { panel->SendMessage(WM_COMMAND, 3070, 0); });
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_crKeyColor, RGB(0, 255, 0));
}

TEST_F(MotionPanelTest, RevertBringsBackTheLoadedEffectAndItsOverlay)
{
    Scene* scene = StillScene("a", 3);
    const std::string path = Still("overlay");
    ASSERT_TRUE(scene->SetOverlayMedia(path.c_str()));
    MotionEffect had;
    had.SetOverlayPath(path.c_str());
    // 33 differs from the default size of 20 and from the 80 dragged below, so the check after
    // Revert can tell the loaded effect from a new one and from the edited one.
    had.m_keys[0].m_nSize = 33;
    had.SetKeyTime(CMediaTime::FromMilliseconds(3000), 3);
    scene->SetMotionEffect(had);
    CMotionPanel* panel = Open(scene);
    ASSERT_NE(panel, nullptr);
    Drag(panel, panel->GetSizeSlider(), 80, true);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nSize, 80);
    panel->SendMessage(WM_COMMAND, 1338, 0);
    ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nSize, 33);
    ASSERT_NE(panel->GetScene()->GetOverlayScene(), nullptr);
    EXPECT_EQ(std::string(panel->GetScene()->GetOverlayScene()->GetMediaPath()), path);
    // Revert must also join the effect to the scene's current overlay; a pointer kept from before
    // could refer to a scene that is gone.
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->GetOverlayScene(), panel->GetScene()->GetOverlayScene());
}

TEST_F(MotionPanelTest, ATemplateKeepsTheTimesOverlayAndPath)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    const std::string path = Still("overlay");
    DropPath(panel, path);
    std::u16string key;
    {
        // The store is opened in a block of its own so that it is closed before the panel looks
        // the template up. Only the key outlives it.
        std::unique_ptr<CEffectStoreLink> store =
            OpenEffectStore(CMotionPanel::kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*panel));
        ASSERT_TRUE(store && store->Reload());
        MotionEffect stored;
        stored.m_keys[2].m_nAnchor = 8;
        stored.m_keys[2].m_nSize = 70;
        stored.m_nCompositeMode = MotionEffect::kSoftColorKey;
        // This path and the key time of 5 ms are there to be ignored: the panel must take the
        // size, anchor and mode from the template but keep its own path and times.
        stored.SetOverlayPath("elsewhere.avi");
        stored.SetKeyTime(CMediaTime::FromMilliseconds(5), 3);
        ASSERT_TRUE(store->AddTemplate(u"Corner", stored));
        std::u16string name;
        ASSERT_TRUE(store->GetCurrentEntry(&name, &key));
    }
    const LONG k3 = KeyMs(panel->GetEffect(), 3);
    // Unlike a path drop, this one passes a pointer into a local string. That holds because
    // SendMessage returns only after the drop is handled, and the panel must not free it.
    panel->SendMessage(DragMessage::kDrop, CMotionPanel::kTemplateKind, reinterpret_cast<LPARAM>(key.c_str()));
    const MotionEffect* effect = panel->GetScene()->GetMotionEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_keys[2].m_nSize, 70);
    EXPECT_EQ(effect->m_nCompositeMode, MotionEffect::kSoftColorKey);
    EXPECT_EQ(KeyMs(*effect, 3), k3);
    EXPECT_EQ(std::string(effect->GetMediaPath()), path);
    EXPECT_EQ(effect->GetOverlayScene(), panel->GetScene()->GetOverlayScene());
    EXPECT_TRUE(Visible(panel, 3070)) << "mode 4 shows the swatch";
    // An entry the store does not have leaves the effect as it is.
    panel->ApplyTemplate(const_cast<char16_t*>(u"no such entry"));
    EXPECT_EQ(panel->GetEffect().m_keys[2].m_nSize, 70);
}

TEST_F(MotionPanelTest, AddToLibraryStoresTheEffectWithItsThumbnail)
{
    CMotionPanel* panel = Open(StillScene("a", 3));
    ASSERT_NE(panel, nullptr);
    DropPath(panel, Still("overlay"));
    Drag(panel, panel->GetSizeSlider(), 45, true);
    ASSERT_TRUE(Enabled(panel, 1000));
    // The command asks for a name in a modal dialog, so the typing and the Enter key are queued as
    // steps before it is sent.
    RunWithSteps({[] { win::user::InjectText("Fly in"); }, [] { PressKey(VK_RETURN); }},
                 [&] { panel->SendMessage(WM_COMMAND, 1000, 0); });
    Pump();
    const std::string library(static_cast<LPCSTR>(view->GetLibrary()->GetLibraryFileName()));
    const size_t at = library.find_last_of('/');
    // The store takes the folder and the bare library name separately, so everything up to the
    // last slash is dropped; a name without a slash is used whole.
    CMotionFXTemplate store(GetLibraryProgramFolder(), at == std::string::npos ? library.c_str() : library.c_str() + at + 1);
    // This store object is separate from the one the panel wrote with, so it has to read the saved
    // entries before its list can be checked.
    store.Reload();
    ASSERT_EQ(store.GetList().GetCount(), 1);
    EXPECT_EQ(std::u16string(store.GetList().GetAt(0)->m_szName), u"Fly in");
    store.SetCurrent(store.GetList().GetAt(0));
    MotionEffect stored;
    store.GetCurrentSettings(stored);
    EXPECT_EQ(stored.m_keys[0].m_nSize, 45);
    // Once the effect is stored, the button goes off again, so the same effect is not added twice
    // by a second click.
    EXPECT_FALSE(Enabled(panel, 1000));
}

} // namespace
} // namespace panel_test
