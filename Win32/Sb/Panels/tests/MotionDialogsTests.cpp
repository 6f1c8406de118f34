// The motion panel's two dialogs on the real view: the drop-shadow dialog
// (the writing rule, the scale range, the presets, the two modes, drops
// passed on, every change reaching the scene) and the overlay preview
// (opened by a double-click on the overlay only, its transport, the start
// set from the position, OK and Cancel).

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/VideoMaterial.h"
#include "Win32/Sb/Panels/DropEffectsDlg.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/MotionPreviewDlg.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

// Brings up the motion panel on a storyboard of one still and gives it an overlay by sending the
// drop message a drag would end in. The shadow dialog belongs to the panel and is reached through
// it; the preview is modal and is found as the active dialog.
class MotionDialogsTest : public PanelTest {
protected:
    // A panel on a 3-second still with an overlay of `overlay`.
    CMotionPanel* Open(const std::string& overlay)
    {
        // The overlay goes onto a plain still of three seconds, so the scene is longer than the
        // two seconds of clip that OpenWithClip drops on it.
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
        // Only an EXPECT, since gtest's ASSERT cannot be used in a function that returns a value.
        // The tests assert on the returned pointer themselves.
        EXPECT_NE(panel, nullptr);
        // The drop carries a pointer to a CString made with new, and this side does not delete it.
        // The message is sent, not posted, so the panel has handled the drop when Open returns.
        if (panel)
            panel->SendMessage(DragMessage::kDrop, CMotionPanel::kPathKind,
                               reinterpret_cast<LPARAM>(new CString(overlay.c_str())));
        return panel;
    }
    std::string Still(const std::string& name)
    {
        const std::string path = files.File(name + ".bmp");
        EXPECT_TRUE(media_fixtures::WriteStill(path, media_fixtures::StillKind::Bmp24, 64, 48));
        return path;
    }
    // A panel on a 3-second still with the library's clip drag: a scene
    // of two seconds of a clip.
    CMotionPanel* OpenWithClip()
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
        if (panel) {
            // The scene covers 0 to 2000 ms of a clip at 25 frames a second. The frame step of 40
            // ms and the last frame at 1960 ms in the transport test follow from these numbers.
            auto* clip = new Scene(new VideoMaterial(Clip("overlay").c_str(), 25.0, 0, CMediaTime(),
                                                     CMediaTime::FromMilliseconds(2000), 0));
            panel->SendMessage(DragMessage::kDrop, CMotionPanel::kSceneKind, reinterpret_cast<LPARAM>(clip));
        }
        return panel;
    }
    std::string Clip(const std::string& name)
    {
        const std::string path = files.File(name + ".avi");
        EXPECT_TRUE(WriteShotsClip(path));
        return path;
    }
    static CDropEffectsDlg* Shadow(CMotionPanel* panel)
    {
        // CheckRadioButton only moves the mark. The WM_COMMAND after it is what the panel reacts
        // to, and the dialog pointer is fetched after that; callers check it for null.
        panel->CheckRadioButton(3377, 3379, 3379);
        panel->SendMessage(WM_COMMAND, 3379, 0);
        return panel->GetDropEffectsDlg();
    }
    static void ResetKeys(MotionEffect& effect)
    {
        // Puts every key back to its defaults, so that a check afterwards sees only what the next
        // operation wrote.
        for (MotionKey& key : effect.m_keys)
            key = MotionKey();
    }
    // A negative dx means a point that many pixels left of the control; any other value means its
    // centre, whatever the number. The message goes to the panel and not to the control, so the
    // panel itself decides what was hit.
    static void DoubleClick(CMotionPanel* panel, int id, int dx)
    {
        CRect r;
        panel->GetDlgItem(id)->GetWindowRect(&r);
        // The message carries client coordinates, while GetWindowRect gives screen coordinates.
        panel->ScreenToClient(&r);
        const CPoint at(dx < 0 ? r.left + dx : r.CenterPoint().x, r.CenterPoint().y);
        panel->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
    }
    // Gives null when the active dialog is of another class, which lets a step stop before it
    // sends messages to the wrong window.
    static CMotionPreviewDlg* Preview() { return dynamic_cast<CMotionPreviewDlg*>(CWnd::FromHandle(ActiveDialog())); }
};

TEST_F(MotionDialogsTest, TheWritingRuleOverKeysAndOperations)
{
    CMotionPanel* panel = Open(Still("overlay"));
    ASSERT_NE(panel, nullptr);
    CDropEffectsDlg* shadow = Shadow(panel);
    ASSERT_NE(shadow, nullptr);
    using Operation = std::function<void(CDropEffectsDlg*)>;
    using Check = std::function<bool(const MotionKey&)>;
    // Each operation is paired with a check for the value it sets. The values have to differ from
    // the defaults of a key, or an untouched key would pass for a written one.
    const std::pair<Operation, Check> operations[] = {
        {[](CDropEffectsDlg* d) { d->SetOpacity(40); }, [](const MotionKey& k) { return k.m_nShadowOpacity == 40; }},
        {[](CDropEffectsDlg* d) { d->SetShadowColor(RGB(9, 8, 7)); },
         [](const MotionKey& k) { return k.m_crShadow == RGB(9, 8, 7); }},
        {[](CDropEffectsDlg* d) { d->SetScale(150); }, [](const MotionKey& k) { return k.m_nShadowScale == 150; }},
        {[](CDropEffectsDlg* d) { d->SetOffset(5, -6); },
         [](const MotionKey& k) { return k.m_nShadowDX == 5 && k.m_nShadowDY == -6; }},
    };
    // The row is the key shown and the column the key written. Keys 0 and 3 stand alone, while 1
    // and 2 are written together: with key 1 shown, SetScale(150) has to reach keys 1 and 2 and
    // leave 0 and 3.
    const std::array<bool, 4> written[] = {
        {true, false, false, false}, {false, true, true, false}, {false, true, true, false}, {false, false, false, true}};
    for (int allKeys : {0, 1}) {
        shadow->CheckDlgButton(CDropEffectsDlg::kAllKeysCheck, allKeys ? BST_CHECKED : BST_UNCHECKED);
        // Setting the box sends no click, so the command is sent by hand for the dialog to take in
        // the new state.
        shadow->SendMessage(WM_COMMAND, CDropEffectsDlg::kAllKeysCheck, 0);
        ASSERT_EQ(shadow->GetAllKeys(), allKeys);
        for (int key = 0; key < 4; ++key)
            for (size_t op = 0; op < std::size(operations); ++op) {
                // Has to come before every operation: a value left by the round before would make
                // an unwritten key look written.
                ResetKeys(panel->GetEffect());
                shadow->ShowKey(key);
                operations[op].first(shadow);
                // All four keys are compared, so a write to a key that should be left alone fails
                // the test just as a missing write does.
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(operations[op].second(panel->GetEffect().m_keys[k]),
                              allKeys ? true : written[key][static_cast<size_t>(k)])
                        << "all " << allKeys << " key " << key << " op " << op << " k " << k;
            }
    }
}

TEST_F(MotionDialogsTest, TheScaleStaysInRangeThroughPresetsAndTheAllKeysCopy)
{
    CMotionPanel* panel = Open(Still("overlay"));
    ASSERT_NE(panel, nullptr);
    CDropEffectsDlg* shadow = Shadow(panel);
    ASSERT_NE(shadow, nullptr);
    MotionEffect& effect = panel->GetEffect();
    shadow->ShowKey(0);
    // The scale is held to 50 to 200: 20 becomes 50, 500 becomes 200, and 120 inside the range is
    // kept.
    for (const auto& [asked, kept] : {std::pair{20, 50}, std::pair{500, 200}, std::pair{120, 120}}) {
        shadow->SetScale(asked);
        EXPECT_EQ(effect.m_keys[0].m_nShadowScale, kept) << asked;
    }
    // A loaded effect's out-of-range scale and offsets, copied to all keys
    // and through a preset.
    effect.m_keys[0].m_nShadowScale = 900;
    // Written straight into the effect and so past the limits of the setters. The offsets lie
    // outside the -64 to 64 that the preset below brings them to.
    effect.m_keys[0].m_nShadowDX = 100;
    effect.m_keys[0].m_nShadowDY = -100;
    shadow->CheckDlgButton(CDropEffectsDlg::kAllKeysCheck, BST_CHECKED);
    shadow->SendMessage(WM_COMMAND, CDropEffectsDlg::kAllKeysCheck, 0);
    // Turning the box on copies the shown key 0 to all keys, and the copy is limited on the way:
    // 900 arrives as 200, in key 0 too.
    for (const MotionKey& key : effect.m_keys)
        EXPECT_EQ(key.m_nShadowScale, 200);
    // The preset number travels in the last parameter. Preset 13 sets no offset of its own, yet
    // the offsets it leaves in place are limited, and with the box still on this happens in all
    // keys.
    shadow->SendMessage(EditingMessage::kEffectChanged, 0, 13);
    for (const MotionKey& key : effect.m_keys) {
        EXPECT_EQ(key.m_nShadowDX, 64);
        EXPECT_EQ(key.m_nShadowDY, -64);
        EXPECT_EQ(key.m_nShadowOpacity, 0) << "preset 13 hides the shadow";
    }
}

TEST_F(MotionDialogsTest, TheFourteenPresets)
{
    CMotionPanel* panel = Open(Still("overlay"));
    ASSERT_NE(panel, nullptr);
    CDropEffectsDlg* shadow = Shadow(panel);
    ASSERT_NE(shadow, nullptr);
    MotionEffect& effect = panel->GetEffect();
    // The state expected after a preset. Presets 0 to 8 are a three by three grid of offsets in
    // steps of 10, x from preset % 3 and y from preset / 3: preset 5 gives column 2 and row 1, so
    // (10, 0). The later rows show which of the starting values a preset leaves alone.
    struct Row {
        int preset;
        int x, y, scale, opacity;
        COLORREF colour;
    };
    // From offset (3, 4), scale 130, colour 0x123456.
    const Row rows[] = {
        {0, -10, -10, 130, 75, 0x123456}, {1, 0, -10, 130, 75, 0x123456}, {2, 10, -10, 130, 75, 0x123456},
        {3, -10, 0, 130, 75, 0x123456},   {4, 0, 0, 130, 75, 0x123456},   {5, 10, 0, 130, 75, 0x123456},
        {6, -10, 10, 130, 75, 0x123456},  {7, 0, 10, 130, 75, 0x123456},  {8, 10, 10, 130, 75, 0x123456},
        {9, 3, 4, 100, 75, 0x123456},     {10, 3, 4, 110, 75, 0x123456},  {11, 0, 0, 110, 75, 0},
        {12, 0, 0, 100, 100, 0},          {13, 3, 4, 130, 0, 0x123456},   {14, 3, 4, 130, 75, 0x123456},
    };
    // Key 0 is written alone while the all-keys box is off, so looking at that key is enough.
    shadow->ShowKey(0);
    for (const Row& row : rows) {
        // Presets change only some of the fields, so the starting state has to be rebuilt for each
        // row or one preset would show through in the next.
        ResetKeys(effect);
        effect.m_keys[0].m_nShadowDX = 3;
        effect.m_keys[0].m_nShadowDY = 4;
        effect.m_keys[0].m_nShadowScale = 130;
        // The three bytes differ, so a colour with red and blue swapped would be noticed.
        effect.m_keys[0].m_crShadow = 0x123456;
        // Starts at 1 so that the one preset that clears the softness, 12, can be told from those
        // that leave it.
        effect.m_keys[0].m_nShadowSoftness = 1;
        shadow->SendMessage(EditingMessage::kEffectChanged, 0, row.preset);
        const MotionKey& key = effect.m_keys[0];
        EXPECT_EQ(key.m_nShadowDX, row.x) << row.preset;
        EXPECT_EQ(key.m_nShadowDY, row.y) << row.preset;
        EXPECT_EQ(key.m_nShadowScale, row.scale) << row.preset;
        EXPECT_EQ(key.m_nShadowOpacity, row.opacity) << row.preset;
        EXPECT_EQ(key.m_crShadow, row.colour) << row.preset;
        EXPECT_EQ(key.m_nShadowSoftness, row.preset == 12 ? 0 : 1) << row.preset;
    }
    // The key shown outside 0..3 has colour 0.
    shadow->ShowKey(7);
    // There are four keys, so 7 is no valid index. The dialog has to answer with a fixed colour
    // and not read past the keys.
    EXPECT_EQ(shadow->GetShownColour(), 0u);
}

TEST_F(MotionDialogsTest, ThePresetModeHidesTheSliders)
{
    CMotionPanel* panel = Open(Still("overlay"));
    ASSERT_NE(panel, nullptr);
    CDropEffectsDlg* shadow = Shadow(panel);
    ASSERT_NE(shadow, nullptr);
    const HWND dialog = shadow->GetSafeHwnd();
    EXPECT_EQ(shadow->GetCustomMode(), 1);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, CDropEffectsDlg::kPresetCombo)));
    // The same mode is chosen twice, because a handler that toggled the mode would pass the first
    // round and fail the second.
    for (int twice = 0; twice < 2; ++twice) {
        ::SendDlgItemMessageA(dialog, CDropEffectsDlg::kModeCombo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no notification, so the selection change is reported by hand.
        shadow->SendMessage(WM_COMMAND, MAKEWPARAM(CDropEffectsDlg::kModeCombo, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(::GetDlgItem(dialog, CDropEffectsDlg::kModeCombo)));
        EXPECT_EQ(shadow->GetCustomMode(), 0);
        // IsWindowVisible also needs every parent to be visible. Seeing the combo therefore proves
        // that the dialog is shown, and that the sliders below are hidden themselves and not
        // merely inside a hidden dialog.
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, CDropEffectsDlg::kPresetCombo)));
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(::IsWindowVisible(shadow->GetSlider(i)->GetSlider()->GetHwnd())) << i;
    }
}

TEST_F(MotionDialogsTest, EveryChangeReachesTheSceneAndTemplatesGoToThePanel)
{
    CMotionPanel* panel = Open(Still("overlay"));
    ASSERT_NE(panel, nullptr);
    CDropEffectsDlg* shadow = Shadow(panel);
    ASSERT_NE(shadow, nullptr);
    KLSliderCtrl* scale = shadow->GetSlider(CDropEffectsDlg::kScale);
    ASSERT_NE(scale, nullptr);
    // The position is set first and the scroll message follows, as when a thumb is dragged. The
    // message names the slider by its window handle.
    scale->SetPos(170);
    shadow->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 170),
                        reinterpret_cast<LPARAM>(scale->GetSlider()->GetHwnd()));
    // The scene is asked, not the panel's working effect, so the change must have been passed on
    // without any OK.
    ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nShadowScale, 170) << "at once, by 0x40A";

    // Kind 11 is the drag accepted here, and the drop below uses it too. Kind 2 is refused.
    EXPECT_EQ(shadow->SendMessage(DragMessage::kCanAccept, 11, 0), 1);
    EXPECT_EQ(shadow->SendMessage(DragMessage::kCanAccept, 2, 0), 0);
    // Declared outside the block because the drop below passes a pointer to its text, while the
    // store is closed at the end of the block, before the panel has to find the template.
    std::u16string key;
    {
        std::unique_ptr<CEffectStoreLink> store =
            OpenEffectStore(CMotionPanel::kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*panel));
        ASSERT_TRUE(store && store->Reload());
        MotionEffect stored;
        // A size that serves as a mark: when 77 turns up in the scene, the effect came from this
        // template.
        stored.m_keys[0].m_nSize = 77;
        ASSERT_TRUE(store->AddTemplate(u"Big", stored));
        std::u16string name;
        ASSERT_TRUE(store->GetCurrentEntry(&name, &key));
    }
    // Only the text of the key is passed, and it stays with the test. That works because
    // SendMessage returns after the drop has been handled.
    EXPECT_EQ(shadow->SendMessage(DragMessage::kDrop, 11, reinterpret_cast<LPARAM>(key.c_str())), 0);
    EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_keys[0].m_nSize, 77);
}

TEST_F(MotionDialogsTest, TheOverlayPreviewSetsTheStartOnOkAndRestoresItOnCancel)
{
    CMotionPanel* panel = OpenWithClip();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->CanPreviewOverlay());
    // Beside the overlay nothing opens.
    DoubleClick(panel, CMotionPanel::kSceneThumb, -1);
    // This double-click runs without prepared steps, so a dialog opening here would have nobody to
    // close it. The offset of 0 is also the value that Cancel must bring back below.
    EXPECT_EQ(panel->GetEffect().m_tOverlayOffset.GetMilliseconds(), 0);

    // Cancel goes first, so the round with OK starts from an offset of 0 again.
    for (bool ok : {false, true}) {
        // An assertion inside a step leaves only that step. The flag carries out of it that the
        // dialog was really there.
        bool opened = false;
        LONG start = 0;
        std::string label1;
        // The double-click does not return while the modal dialog is up, so the work is handed
        // over as steps that run meanwhile: the first uses the dialog and the second closes it.
        RunWithSteps({[&] {
                          CMotionPreviewDlg* dialog = Preview();
                          ASSERT_NE(dialog, nullptr);
                          opened = true;
                          ASSERT_NE(dialog->GetPlayer(), nullptr);
                          ASSERT_NE(dialog->GetTrimmer(), nullptr);
                          start = dialog->GetStart();
                          dialog->SendMessage(WM_COMMAND, 53427, 0);
                          // The timer messages are sent by hand, so the ticks do not depend on
                          // real time.
                          for (int tick = 0; tick < 3; ++tick)
                              dialog->SendMessage(WM_TIMER, CMotionPreviewDlg::kTimer, 0);
                          dialog->SendMessage(WM_COMMAND, 53428, 0);
                          // The shuttle seeks; other codes do nothing.
                          dialog->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 800);
                          // Were this code taken for a seek, the mark-in below would land near 100
                          // ms and not near 800.
                          dialog->SendMessage(PanelMessage::kPlayer, PanelMessage::kLoopChanged, 100);
                          // The mark-in with Shift (other codes) does nothing.
                          dialog->SendMessage(PanelMessage::kPoint, PanelMessage::kMarkOut, 0);
                          // Still 0 after the seek and the other mark, so only the mark-in that
                          // follows can move the start.
                          EXPECT_EQ(panel->GetEffect().m_tOverlayOffset.GetMilliseconds(), 0);
                          dialog->SendMessage(PanelMessage::kPoint, PanelMessage::kMarkIn, 0);
                          // Copied into a string outside the step, because the dialog is gone when
                          // the label is checked.
                          label1 = static_cast<LPCSTR>(dialog->GetLabel(1));
                      },
                      [ok] { ::SendMessage(ActiveDialog(), WM_COMMAND, ok ? IDOK : IDCANCEL, 0); }},
                     [&] { DoubleClick(panel, CMotionPanel::kOverlayThumb, 0); });
        ASSERT_TRUE(opened);
        const LONGLONG offset = panel->GetEffect().m_tOverlayOffset.GetMilliseconds();
        if (ok) {
            // The mark falls on a frame and frames are 40 ms apart, so the offset may miss 800 by
            // about one frame.
            EXPECT_NEAR(offset, 800, 45) << "the frame at the shuttle's 800 ms";
            EXPECT_NE(label1.find("0"), std::string::npos);
            ASSERT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
            // After OK the scene holds the same start as the panel's effect, not just the panel's
            // copy.
            EXPECT_EQ(panel->GetScene()->GetMotionEffect()->m_tOverlayOffset.GetMilliseconds(), offset);
        } else {
            EXPECT_EQ(offset, 0) << "Cancel restores the start";
        }
        (void)start;
    }
    // The panel renders again after the dialog forgot the effect's renderer.
    panel->RedrawPreview();
    // Uses the panel once more after both dialogs have closed, to show that it can still change
    // the effect and pass it to the scene.
    panel->ApplyPreset(3);
    EXPECT_NE(panel->GetScene()->GetMotionEffect(), nullptr);
}

TEST_F(MotionDialogsTest, TheOverlayPreviewsTransportLabelsAndRanges)
{
    CMotionPanel* panel = OpenWithClip();
    ASSERT_NE(panel, nullptr);
    // The effect uses 0.4 s to 1.2 s of the overlay, holding from 0.6 s
    // to 1.0 s: start offset 0.4 s, keys at 0, 0.2, 0.6 and 0.8 s.
    MotionEffect& effect = panel->GetEffect();
    effect.m_tOverlayOffset = CMediaTime::FromMilliseconds(400);
    // Key times count from the start of the effect, not of the clip. With the offset of 400 they
    // fall at 400, 600, 1000 and 1200 ms of the overlay.
    const LONG keys[4] = {0, 200, 600, 800};
    for (int k = 0; k < 4; ++k)
        effect.SetKeyTime(CMediaTime::FromMilliseconds(keys[k]), k);
    struct Seen {
        // The -1 marks a value that was never filled in, so a step that stopped early fails the
        // checks below.
        LONG first = -1, last = -1, next = -1, previous = -1, toStart = -1, toEnd = -1;
        std::string labels[3];
        CGfxPoint span[2], hold[2];
    } seen;
    RunWithSteps({[&] {
                      CMotionPreviewDlg* dialog = Preview();
                      ASSERT_NE(dialog, nullptr);
                      const LONG start = dialog->GetStart();
                      // Presses a button and returns the new position relative to the start of the
                      // overlay, so the expected numbers are plain clip times.
                      auto press = [&](int id) {
                          dialog->SendMessage(WM_COMMAND, id, 0);
                          return dialog->GetPosition() - start;
                      };
                      // The order matters, as each button works from where the one before left
                      // off: first goes to 0, next to 40, and previous back to 0.
                      seen.first = press(53423);
                      seen.next = press(53426);
                      seen.previous = press(53425);
                      seen.last = press(53424);
                      seen.toStart = press(53430);
                      seen.toEnd = press(53431);
                      // The labels and marker points are copied now, because the dialog closes at
                      // the end of this step.
                      for (int i = 0; i < 3; ++i)
                          seen.labels[i] = static_cast<LPCSTR>(dialog->GetLabel(i));
                      SliderElement* shuttle = dialog->GetTrimmer()->GetShuttle();
                      // Marker 2 spans the part the effect uses and marker 1 the hold.
                      seen.span[0] = shuttle->GetMarkerStart(2);
                      seen.span[1] = shuttle->GetMarkerEnd(2);
                      seen.hold[0] = shuttle->GetMarkerStart(1);
                      seen.hold[1] = shuttle->GetMarkerEnd(1);
                      ::SendMessage(ActiveDialog(), WM_COMMAND, IDCANCEL, 0);
                  }},
                 [&] { DoubleClick(panel, CMotionPanel::kOverlayThumb, 0); });
    EXPECT_EQ(seen.first, 0);
    EXPECT_NEAR(seen.next, 40, 1) << "one frame of 25 a second";
    EXPECT_EQ(seen.previous, 0);
    // Two seconds at 25 frames a second are 50 frames of 40 ms, so the last one begins at 1960 and
    // not at 2000.
    EXPECT_NEAR(seen.last, 1960, 41);
    EXPECT_NEAR(seen.toStart, 400, 40) << "the start offset";
    // The offset plus the time of the last key: 400 + 800 = 1200.
    EXPECT_NEAR(seen.toEnd, 1200, 40) << "the end of the part the effect uses";
    EXPECT_EQ(seen.labels[1], CMediaTime::FromMilliseconds(400).Format(FALSE));
    EXPECT_EQ(seen.labels[2], CMediaTime::FromMilliseconds(1200).Format(FALSE));
    // The markers: the used part, and the hold inside it.
    EXPECT_LT(seen.span[0].x, seen.hold[0].x);
    // Only the order from left to right is checked, since pixel positions depend on the width of
    // the shuttle: 400 < 600 < 1000 < 1200 ms.
    EXPECT_LT(seen.hold[0].x, seen.hold[1].x);
    EXPECT_LT(seen.hold[1].x, seen.span[1].x);
    EXPECT_EQ(effect.m_tOverlayOffset.GetMilliseconds(), 400) << "Cancel keeps the offset";
}

} // namespace
} // namespace panel_test
