// The colour panel on the real view: the sliders, the effect stored at
// release, the black-and-white flag, the presets, Revert and Remove, a
// generated scene, the marks and adding the effect to the library.

#include <filesystem>

#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

// Each test builds a storyboard with one scene, enters the colour mode on it and drives the panel
// with the window messages its own controls would send. The outcome is then read in two places,
// the panel's values and the ColorEffect of the panel's scene, which have to agree after a
// release, a preset, a Revert or a drop. Open comes first in each test, since it builds the
// storyboard that the mode works on.
class ColorPanelTest : public PanelTest {
protected:
    CColorPanel* Open(Scene* scene)
    {
        // The mode is entered on slot 0, where the only scene sits. EXPECT does not end the test,
        // so a panel of another type comes back as null and each caller asserts before using it.
        Build({scene});
        auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, CColorPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Moves slider `index` to `value` as a drag does: moves, then the
    // release.
    void Drag(CColorPanel* panel, int index, int value, bool release)
    {
        KLSliderCtrl* slider = panel->GetSlider(index);
        // This assertion leaves only Drag, not the test that called it.
        ASSERT_NE(slider, nullptr);
        // The position is set first and then announced, because the panel acts on the scroll
        // message. The message names the inner slider as its sender, not the KLSliderCtrl around
        // it.
        slider->SetPos(value);
        const HWND inner = slider->GetSlider()->GetHwnd();
        // The value travels in the high 16 bits of wParam, so -100 goes out as 0xFF9C and is -100
        // again only when read as a signed 16-bit number.
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, value), reinterpret_cast<LPARAM>(inner));
        // The end of the scroll is what makes the panel store the effect. Without it only the
        // label follows.
        if (release)
            panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value), reinterpret_cast<LPARAM>(inner));
    }
    std::string Label(CColorPanel* panel, int index)
    {
        // Zero-filled, so a label that cannot be read compares as an empty string.
        char text[32] = {};
        ::GetDlgItemTextA(panel->GetSafeHwnd(), CColorPanel::kLabelIds[static_cast<size_t>(index)], text, sizeof text);
        return text;
    }
    Scene* PreviewScene(CColorPanel* panel) { return panel->GetScene(); }
};

TEST_F(ColorPanelTest, TheLabelFollowsTheDragAndTheSceneTheRelease)
{
    CColorPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetScene(), nullptr);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 3235)));
    // The same value is dragged twice, first without and then with the release, so the release
    // alone accounts for the effect that appears.
    Drag(panel, 0, 40, false);
    EXPECT_NE(Label(panel, 0).find("40"), std::string::npos) << Label(panel, 0);
    EXPECT_EQ(panel->GetScene()->GetColorEffect(), nullptr) << "nothing before the release";
    Drag(panel, 0, 40, true);
    ColorEffect* effect = panel->GetScene()->GetColorEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_nRedShift, 40);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 3235)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 1000)));

    // Saturation at -100 is black and white; any other value is not.
    for (const auto& [value, flag] : {std::pair{-100, 1}, std::pair{-99, 0}, std::pair{-100, 1}}) {
        // The order -100, -99, -100 sets the flag, clears it and sets it again, so a flag that
        // sticks either way is caught. None of these values is 0, so there is an effect to read
        // each time.
        Drag(panel, CColorPanel::kSaturation, value, true);
        EXPECT_EQ(panel->GetMonochrome(), flag) << value;
        EXPECT_EQ(panel->GetScene()->GetColorEffect()->m_bMonochrome, flag) << value;
    }

    // All six back at 0: the effect goes, Remove and Add with it.
    Drag(panel, 0, 0, true);
    // Red went back to 0 just above while saturation was still at -100. This release brings the
    // last value to 0, and with it the effect goes.
    Drag(panel, CColorPanel::kSaturation, 0, true);
    EXPECT_EQ(panel->GetScene()->GetColorEffect(), nullptr);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 3235)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 1000)));
}

TEST_F(ColorPanelTest, TheTenPresets)
{
    CColorPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    // A row holds the six slider values in slider order and then the black-and-white flag, which
    // is 1 exactly where the fourth value is -100.
    const std::array<int, 7> table[10] = {
        {0, 0, 0, 0, 0, 0, 0},      {0, 0, -12, 0, 0, 0, 0},   {0, 0, 12, 0, 0, 0, 0},
        {0, 0, 0, -100, 0, 0, 1},   {32, 16, 0, -100, 0, 0, 1}, {48, 24, 0, -100, 0, 0, 1},
        {64, 32, 0, -100, 0, 0, 1}, {0, 0, 8, -100, 0, 0, 1},  {0, 0, 16, -100, 0, 0, 1},
        {0, 0, 32, -100, 0, 0, 1},
    };
    // The presets follow one another on the same panel, so each has to overwrite what the one
    // before it left: preset 6 leaves 64 and 32 in the first two values, and preset 7 must return
    // both to 0.
    for (int preset = 0; preset < 10; ++preset) {
        panel->ApplyPreset(preset);
        const auto& values = panel->GetValues();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(values[static_cast<size_t>(i)], table[preset][static_cast<size_t>(i)]) << preset << " " << i;
        EXPECT_EQ(panel->GetMonochrome(), table[preset][6]) << preset;
    }
}

TEST_F(ColorPanelTest, RevertBringsBackTheAttachedEffectOrRemoves)
{
    Scene* scene = StillScene("a", 4);
    ColorEffect had;
    had.m_nBlueShift = 20;
    // The keys at 0 and 4000 ms span the four seconds of the still.
    had.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
    had.SetKeyTime(CMediaTime::FromMilliseconds(4000), 3);
    // The effect is attached before the panel opens, because Revert goes back to what the scene
    // held when the panel took it.
    scene->SetColorEffect(had);
    CColorPanel* panel = Open(scene);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetValues()[2], 20);
    Drag(panel, 2, 90, true);
    EXPECT_EQ(panel->GetScene()->GetColorEffect()->m_nBlueShift, 90);
    // 1338 is Revert. The expected 20 tells it apart from doing nothing (90) and from removing the
    // effect (0).
    panel->SendMessage(WM_COMMAND, 1338, 0);
    EXPECT_EQ(panel->GetValues()[2], 20);
    EXPECT_EQ(panel->GetScene()->GetColorEffect()->m_nBlueShift, 20);
}

TEST_F(ColorPanelTest, RevertOnASceneThatHadNoEffectRemovesIt)
{
    CColorPanel* fresh = Open(StillScene("b", 4));
    ASSERT_NE(fresh, nullptr);
    Drag(fresh, 1, 50, true);
    // The effect must exist here, or its absence after Revert would prove nothing.
    ASSERT_NE(fresh->GetScene()->GetColorEffect(), nullptr);
    fresh->SendMessage(WM_COMMAND, 1338, 0);
    EXPECT_EQ(fresh->GetScene()->GetColorEffect(), nullptr);
    EXPECT_EQ(fresh->GetValues()[1], 0);
}

TEST_F(ColorPanelTest, AGeneratedSceneDisablesThePanelAndRefusesDrops)
{
    CColorPanel* panel = Open(ColourScene(RGB(200, 40, 40), 3));
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < CColorPanel::kValueCount; ++i)
        EXPECT_FALSE(panel->GetSlider(i)->GetSlider()->IsEnabled()) << i;
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 10, 0), 0);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 11, 0), 0);
    // The drop is sent although the panel has just refused it, so the drop handler has to refuse
    // by itself and not rely on the question being asked first.
    panel->SendMessage(DragMessage::kDrop, 10, 4);
    EXPECT_EQ(panel->GetScene()->GetColorEffect(), nullptr);
}

TEST_F(ColorPanelTest, AddToLibraryStoresTheEffectAndMakesTheItem)
{
    CColorPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    Drag(panel, 0, 60, true);
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 1000)));
    // Escape comes first and Enter second on the same panel. The cancelled pass must leave the
    // store empty and the button enabled, or the second pass could not add its one entry.
    for (bool ok : {false, true}) {
        // The steps type the name and press the key in the dialog that the command opens.
        RunWithSteps({[] { win::user::InjectText("Reddish"); }, [ok] { PressKey(ok ? VK_RETURN : VK_ESCAPE); }},
                     [&] { panel->SendMessage(WM_COMMAND, 1000, 0); });
        Pump();
        const std::string library(static_cast<LPCSTR>(view->GetLibrary()->GetLibraryFileName()));
        // Only the part after the last slash names the store, so "a/b/c" gives "c". A name without
        // a slash is used whole.
        const size_t at = library.find_last_of('/');
        CColorFXTemplate store(GetLibraryProgramFolder(), at == std::string::npos ? library.c_str() : library.c_str() + at + 1);
        // This store object is separate from the panel's. It is reloaded before counting, so the
        // list shows what was saved.
        store.Reload();
        ASSERT_EQ(store.GetList().GetCount(), ok ? 1 : 0) << "an entry only after OK";
        CLibraryCategory* custom = view->GetLibrary()->GetCategory("CustomColor");
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->GetCount(), ok ? 1 : 0);
        if (ok) {
            EXPECT_EQ(std::u16string(store.GetList().GetAt(0)->m_szName), u"Reddish");
            // GetCurrentSettings reads the current entry, so the entry has to be made current
            // first.
            store.SetCurrent(store.GetList().GetAt(0));
            ColorEffect stored;
            store.GetCurrentSettings(stored);
            EXPECT_EQ(stored.m_nRedShift, 60);
            // The item shows the panel's thumbnail (120 x 90) in its 80 x
            // 60 cell: the effect on the sample picture.
            std::unique_ptr<CIplImage> thumbnail(panel->MakeThumbnail());
            ASSERT_NE(thumbnail, nullptr);
            std::unique_ptr<CIplImage> expected(thumbnail->CreateResized(80, 60));
            std::unique_ptr<CIplImage> plain(LoadSampleThumbnail(CColorPanel::kSampleBitmap, 80, 60));
            std::unique_ptr<CIplImage> shown = LibraryItemPicture(custom->GetAt(0));
            ASSERT_NE(shown, nullptr) << "the item has a picture";
            // Two bounds work together: the picture must be close to the resized thumbnail and
            // clearly away from the plain sample, so an item showing the sample without its effect
            // fails.
            EXPECT_LT(MeanDifference(shown.get(), expected.get()), 2.0);
            EXPECT_GT(MeanDifference(shown.get(), plain.get()), 5.0) << "the red shift shows";
            EXPECT_TRUE(std::filesystem::exists(static_cast<LPCSTR>(GetLibraryProgramFolder())));
        }
        // Once the effect is stored the button goes off, while after Escape it stays on. Comparing
        // with FALSE turns the BOOL into a bool first.
        EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(panel->GetSafeHwnd(), 1000)) != FALSE, !ok) << ok;
    }
}

TEST_F(ColorPanelTest, TheThumbnailIsTheEffectOnTheSamplePicture)
{
    CColorPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    Drag(panel, CColorPanel::kSaturation, -100, true);
    std::unique_ptr<CIplImage> thumbnail(panel->MakeThumbnail());
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetImage()->width, 120);
    EXPECT_EQ(thumbnail->GetImage()->height, 90);
    std::unique_ptr<CIplImage> sample(LoadSampleThumbnail(CColorPanel::kSampleBitmap, 120, 90));
    // The renderer is attached to a copy, which keeps the effect in the panel's scene out of the
    // reference drawing.
    ColorEffect copy = *panel->GetScene()->GetColorEffect();
    std::unique_ptr<CIplImage> reference(new CIplImage(sample.get()));
    {
        // The block limits the switch to the bitmap resources to the time it takes to load the
        // sample by its id and attach the renderer.
        CResourceSwitch bitmaps(kResourceBitmaps);
        CIplImage loaded(static_cast<UINT>(CColorPanel::kSampleBitmap));
        ASSERT_TRUE(copy.AttachRenderer(&loaded, 15.0, 0));
    }
    // The renderer may hand back a new picture, the one it was given, or null. Only a new one
    // replaces the reference, since resetting a unique_ptr to the pointer it already holds would
    // delete the picture in use.
    if (CIplImage* drawn = copy.ApplyRenderer(reference.get(), 0); drawn && drawn != reference.get())
        reference.reset(drawn);
    copy.DetachRenderer();
    EXPECT_LT(MeanDifference(thumbnail.get(), reference.get()), 2.0);
    EXPECT_GT(MeanDifference(thumbnail.get(), sample.get()), 2.0) << "the colourful sample turned grey";
}

TEST_F(ColorPanelTest, TheMarksKeepTheWindowInOrder)
{
    CColorPanel* panel = Open(StillScene("a", 4));
    ASSERT_NE(panel, nullptr);
    RDXControl* player = view->GetPreviewArea()->GetRdxControl();
    ASSERT_NE(player, nullptr);
    // Seeks lands on the picture's frames; the mark takes where it landed.
    LONG at = 0;
    // The player counts from its own start while the marks count from 0, so the start is added for
    // the seek and taken off again for the result. The panel's answer is returned: 1 when it took
    // the mark.
    auto mark = [&](WPARAM id, LONG to) {
        player->SeekTo(player->GetStart() + to);
        at = player->GetPosition() - player->GetStart();
        return panel->SendMessage(PanelMessage::kPlayer, id, 0);
    };
    // The end is marked near 1000 first, so that the start marked near 2000 in the next step falls
    // behind it and forces the end to move.
    ASSERT_EQ(mark(53401, 1000), 1);
    EXPECT_EQ(panel->GetEnd(), at);
    // The start after the end: the end goes to the player's stop.
    ASSERT_EQ(mark(53400, 2000), 1);
    EXPECT_EQ(panel->GetStart(), at);
    EXPECT_EQ(panel->GetEnd(), player->GetStop() - player->GetStart());
    // The end before the start: the start goes to the player's start.
    ASSERT_EQ(mark(53401, 500), 1);
    EXPECT_EQ(panel->GetEnd(), at);
    EXPECT_EQ(panel->GetStart(), 0);
    EXPECT_EQ(mark(53402, 700), 0) << "the colour panel has two marks";
}

} // namespace
} // namespace panel_test
