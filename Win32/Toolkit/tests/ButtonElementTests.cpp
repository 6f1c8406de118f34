/*
 * Exercises the button elements on a test panel: buttons are created from a property list, then
 * driven by pointer input, direct draw calls and hand-sent timer messages, while the checks read
 * back commands, images, bounds and pixels. ButtonSetup feeds ButtonTest::Make, which fills the
 * list and adds the element, and MakeFaces loads four keyed face images on top of that. The panel
 * records commands and moves as they arrive, so the order of pointer calls within a test is part
 * of what it checks. The shadow and strip tests work on bitmaps directly, without a button.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Display/PngFile.h"

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/GdiObjects.h"
#include "Win32/Imaging/ImageFilter.h"
#include "Win32/Imaging/tests/DibFixtures.h"
#include "Win32/Imaging/ResourceLoader.h"
#include "Win32/Toolkit/AnimateButtonElement.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/tests/ElementFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using namespace element_fixtures;
using BP = ButtonElementProperties;
using EP = ElementProperties;
using win::user::MouseButton;

const CRGBColor kKeyColour(kKey);

struct ButtonSetup {
    LONG id = 10;
    // Both corners are inside the rectangle: 50 to 69 is 20 pixels each way, which is why the
    // faces are drawn into (0, 0, 19, 19).
    CGfxRect bounds = CGfxRect(50, 50, 69, 69);
    LONG states = 1;
    LONG autoRepeat = 0;
    LONG drag = 1;
    LONG fixed = 0;
    const char* caption = nullptr;
};

class ButtonTest : public ElementTest {
protected:
    template <typename Element>
    Element* Make(const ButtonSetup& setup)
    {
        // The list is complete before the element exists, because AddChild creates the button from
        // it; the caption in particular has to be given here, as the button refuses kCaption
        // later.
        ButtonElementProperties list;
        Describe(list, setup.id, setup.bounds, PanelRef());
        list.SetProperty(BP::kStateCount, CTaggedValue(setup.states));
        list.SetProperty(BP::kAutoRepeat, CTaggedValue(setup.autoRepeat));
        list.SetProperty(EP::kDrag, CTaggedValue(setup.drag));
        list.SetProperty(EP::kFixed, CTaggedValue(setup.fixed));
        if (setup.caption)
            list.SetProperty(EP::kText, CTaggedValue(CGfxString(setup.caption)));
        // The element moves into AddChild, so callers hold a borrowed pointer and must not delete
        // it; they take null as a failed creation.
        return AddChild(std::make_unique<Element>(), list);
    }
    BitmapButtonElement* MakeFaces(const ButtonSetup& setup)
    {
        auto* button = Make<BitmapButtonElement>(setup);
        // One key colour serves all four faces. When loading fails the caller gets null and stops
        // at its assertion, though the button has already been added to the panel.
        if (button && !button->LoadBitmaps(kFaceUp, kFaceDown, kFaceFocus, kFaceDisabled, &kKeyColour, &kKeyColour,
                                           &kKeyColour, &kKeyColour))
            return nullptr;
        return button;
    }
    // Delivers `count` ticks of timer `id` to the element's window.
    static void Tick(WindowElement* element, UINT_PTR id, int count = 1)
    {
        // SendMessageA returns only after the window has handled the message, so a test can count
        // commands right after the last tick.
        for (int i = 0; i < count; ++i)
            SendMessageA(element->GetHwnd(), WM_TIMER, id, 0);
    }
};

TEST_F(ButtonTest, AHeldAutoRepeatButtonRepeatsOnEveryTickWhileOnIt)
{
    ButtonSetup setup;
    setup.autoRepeat = 1;
    // Without drag and with a fixed place the button stays at 50,50 when the held pointer goes to
    // 200,200; a draggable one would follow and the pointer would never leave it.
    setup.drag = 0;
    setup.fixed = 1;
    BitmapButtonElement* button = MakeFaces(setup);
    ASSERT_NE(button, nullptr);
    MoveTo(60, 60);
    Press(60, 60);
    ASSERT_TRUE(button->IsTimerRunning());
    EXPECT_EQ(button->GetTimerId(), ButtonElement::kRepeatTimer);
    EXPECT_EQ(button->GetTimerElapse(), 100);
    Tick(button, ButtonElement::kRepeatTimer, 10);
    // Ten copies of command 10, which is the default id of ButtonSetup. The press itself adds no
    // command, or there would be eleven.
    EXPECT_EQ(panel->commands, std::vector<UINT>(10, 10)) << "ten ticks of 100 ms held: one second";

    MoveTo(200, 200);
    EXPECT_FALSE(button->IsTimerRunning()) << "off the button the timer is gone";
    // These ticks are sent although no timer runs, so the button itself has to ignore them: the
    // count stays at 10, and the two ticks after the return make it 12.
    Tick(button, ButtonElement::kRepeatTimer, 3);
    EXPECT_EQ(panel->commands.size(), 10u);

    MoveTo(60, 60);
    EXPECT_TRUE(button->IsTimerRunning()) << "back on, still held";
    Tick(button, ButtonElement::kRepeatTimer, 2);
    EXPECT_EQ(panel->commands.size(), 12u);
    Release(60, 60);
}

TEST_F(ButtonTest, WithSwappedButtonsTheRightButtonRepeats)
{
    ButtonSetup setup;
    setup.autoRepeat = 1;
    BitmapButtonElement* button = MakeFaces(setup);
    ASSERT_NE(button, nullptr);
    // From here on the right button is the primary one, so the press and the release both have to
    // name it.
    SwapMouseButton(TRUE);
    MoveTo(60, 60);
    Press(60, 60, MouseButton::Right);
    ASSERT_TRUE(button->IsTimerRunning());
    Tick(button, ButtonElement::kRepeatTimer, 4);
    EXPECT_EQ(panel->commands.size(), 4u);
    Release(60, 60, MouseButton::Right);
    Tick(button, ButtonElement::kRepeatTimer);
    // Four ticks and the click on release make five; the tick sent after the release adds nothing.
    EXPECT_EQ(panel->commands.size(), 5u) << "the click of the primary button";
}

TEST_F(ButtonTest, TheBitmapButtonPicksItsImageByState)
{
    BitmapButtonElement* button = MakeFaces(ButtonSetup{});
    ASSERT_NE(button, nullptr);
    struct Case {
        UINT itemState;
        CGdiBitmap* expected;
    };
    // The expected pointers are taken once, so the loop compares which bitmap object is current,
    // not what it looks like. The last row fixes the priority: selected wins over focus.
    const Case cases[] = {
        {0, button->GetImage()},
        {ODS_SELECTED, button->GetDownImage()},
        {ODS_FOCUS, button->GetFocusImage()},
        {ODS_DISABLED, button->GetDisabledImage()},
        {ODS_SELECTED | ODS_FOCUS, button->GetDownImage()},
    };
    Canvas canvas(20, 20);
    CDrawContext context(canvas.dc.GetSafeHdc());
    for (const Case& c : cases) {
        button->DrawButton(&context, CGfxRect(0, 0, 19, 19), c.itemState);
        EXPECT_EQ(button->GetCurrentImage(), c.expected) << c.itemState;
    }
    // The canvas still holds the last case drawn, selected with focus, hence the down face in the
    // middle. The corner is key-coloured in the face and so leaves the background white.
    EXPECT_EQ(canvas.At(10, 10), FaceColour(kFaceDown));
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255)) << "the key shows the panel's colour";

    // The button gets its second state before it is checked. From then on the expected column no
    // longer counts: every item state, disabled included, has to show the down image.
    ASSERT_EQ(button->SetProperty(BP::kStateCount, CTaggedValue(LONG{2}), nullptr), 0);
    ASSERT_EQ(button->SetProperty(BP::kChecked, CTaggedValue(LONG{1}), nullptr), 0);
    for (const Case& c : cases) {
        button->DrawButton(&context, CGfxRect(0, 0, 19, 19), c.itemState);
        EXPECT_EQ(button->GetCurrentImage(), button->GetDownImage()) << "checked, state " << c.itemState;
    }
    MoveTo(60, 60);
    EXPECT_TRUE(button->IsTracking());
    EXPECT_EQ(button->GetCurrentImage(), button->GetDownImage()) << "checked, hovered";
}

TEST_F(ButtonTest, TheCaptionTurnsGreyWhileTheDisabledImageShows)
{
    ButtonSetup setup;
    setup.caption = "Go";
    BitmapButtonElement* button = MakeFaces(setup);
    ASSERT_NE(button, nullptr);
    CRGBColor colour;
    button->Enable(false);
    // The image has already changed although the test has not called DrawButton, so Enable picks
    // it itself.
    EXPECT_EQ(button->GetCurrentImage(), button->GetDisabledImage());
    button->GetTextColour(colour);
    EXPECT_EQ(colour, CRGBColor(127, 127, 127));
    button->Enable(true);
    EXPECT_EQ(button->GetCurrentImage(), button->GetImage());
    // Read a second time because the grey must not stick: the colour has to follow the image back
    // to black.
    button->GetTextColour(colour);
    EXPECT_EQ(colour, CRGBColor(0, 0, 0));
}

TEST_F(ButtonTest, OnlyOpaquePixelsOfTheImageArePartOfTheButton)
{
    BitmapButtonElement* button = MakeFaces(ButtonSetup{});
    ASSERT_NE(button, nullptr);
    struct Case {
        LONG x, y;
        bool hit;
    };
    // Points are in the panel's coordinates. With the button at 50,50, the point 52,52 is face
    // pixel 2,2 in the keyed border and misses, while 53,53 is pixel 3,3 and hits. 69,69 is the
    // last pixel inside the bounds; 70 is outside.
    const Case cases[] = {{50, 50, false}, {52, 52, false}, {53, 53, true}, {60, 60, true}, {69, 69, true},
                          {70, 69, false}};
    for (const Case& c : cases)
        EXPECT_EQ(button->HitTest(CGfxPoint(c.x, c.y)), c.hit) << c.x << "," << c.y;
}

TEST_F(ButtonTest, ADraggableButtonFollowsThePointerByItsGrabPoint)
{
    BitmapButtonElement* button = MakeFaces(ButtonSetup{});
    ASSERT_NE(button, nullptr);
    MoveTo(60, 60);
    // The hover point is relative to the button: 60 - 50 = 10 on both axes. It is the grab point
    // the drag keeps under the pointer.
    EXPECT_EQ(button->GetHoverPoint(), CGfxPoint(10, 10));
    Press(60, 60);
    MoveTo(63, 62);
    MoveTo(66, 64);
    // The pointer went from 60,60 to 66,64, so both corners shift by 6 and 4: 50 + 6 = 56 and 50 +
    // 4 = 54, with the size unchanged. Each of the two moves is reported to the panel once.
    EXPECT_EQ(button->GetBounds(), CGfxRect(56, 54, 75, 73));
    EXPECT_EQ(panel->moved, (std::vector<PanelElement*>{button, button}));
    ASSERT_FALSE(panel->invalidated.empty());
    EXPECT_EQ(panel->invalidated.front(), CGfxRect(50, 50, 69, 69)) << "its old place is repainted";
    Release(66, 64);
}

TEST_F(ButtonTest, ACheckedButtonDraggedOffItselfStaysChecked)
{
    ButtonSetup setup;
    setup.states = 2;
    setup.drag = 0;
    setup.fixed = 1;
    BitmapButtonElement* button = MakeFaces(setup);
    ASSERT_NE(button, nullptr);
    // Checked through the property, not by a click, so the press and the move off the button are
    // the only things that could clear it.
    ASSERT_EQ(button->SetProperty(BP::kChecked, CTaggedValue(LONG{1}), nullptr), 0);
    MoveTo(60, 60);
    Press(60, 60);
    MoveTo(200, 200);
    EXPECT_TRUE(button->IsChecked());
    EXPECT_EQ(button->GetCurrentImage(), button->GetDownImage());
    // The check state can be read by method, by window message and by property; all three have to
    // agree while the button is still held.
    EXPECT_EQ(SendMessageA(button->GetHwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
    LONG checked = 0;
    EXPECT_TRUE(button->GetProperty(BP::kChecked)->CopyLong(checked));
    EXPECT_EQ(checked, 1);
    Release(200, 200);
}

TEST_F(ButtonTest, ATooWideCaptionShrinksTheFontAndNeverToNothing)
{
    struct Case {
        const char* caption;
        bool shrinksAll;
    };
    for (const Case& c : {Case{"Storyboard", false}, Case{"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true}}) {
        ButtonSetup setup;
        // 60 by 18 pixels, too narrow for either caption at the starting font size.
        setup.bounds = CGfxRect(100, 100, 159, 117);
        setup.caption = c.caption;
        // Both buttons live on the same panel until the test ends, so each gets its own id.
        setup.id = c.shrinksAll ? 12 : 11;
        ButtonElement* button = Make<ButtonElement>(setup);
        ASSERT_NE(button, nullptr);
        button->Redraw();
        LOGFONTA font{};
        ASSERT_TRUE(button->GetFont()->GetLogFont(&font));
        // A negative lfHeight is a character height, so a value closer to zero is a smaller font.
        // Zero would not mean tiny: GDI takes it as a request for a default height, and the
        // caption would grow again.
        EXPECT_GT(font.lfHeight, -16) << c.caption;
        EXPECT_LT(font.lfHeight, 0) << c.caption << ": never a font of height 0";
        if (c.shrinksAll) {
            // The long caption fits at no size, so the shrinking runs to the last negative height
            // and stops there.
            EXPECT_EQ(font.lfHeight, -1);
        }
        button->Redraw();
        LOGFONTA again{};
        button->GetFont()->GetLogFont(&again);
        EXPECT_EQ(again.lfHeight, font.lfHeight) << "the smaller font is kept";
    }
}

TEST_F(ButtonTest, TheCaptionIsFixedAtCreation)
{
    ButtonElement* button = Make<ButtonElement>(ButtonSetup{});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->SetProperty(BP::kCaption, CTaggedValue(CGfxString("Other")), nullptr),
              PanelElement::kNoSuchProperty);
    EXPECT_EQ(button->GetKind(), PanelElement::kButtonKind);
    EXPECT_STREQ(button->GetWnd()->GetRuntimeClass()->m_lpszClassName, "OwnerDrawButton");
    // The low byte of a button's style holds its type; the mask drops window flags such as
    // WS_CHILD.
    EXPECT_EQ(button->GetStyle() & 0xFF, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_TRUE(button->RenderImageFiltered(1, CGfxRect(), nullptr, nullptr)) << "nothing to render";
    // A failed load has to leave the button without an image, which the next check confirms.
    EXPECT_FALSE(button->SetImage(kMissing, nullptr, FALSE, nullptr));
    EXPECT_EQ(button->GetImage(), nullptr);
    const CGfxRect source(10, 5, 39, 24);
    EXPECT_TRUE(button->SetImage(kPanelBackground, nullptr, FALSE, &source));
    // The source is 39 - 10 + 1 = 30 wide and 24 - 5 + 1 = 20 high. The top left corner stays at
    // 50,50, so the far corner becomes 79,69.
    EXPECT_EQ(button->GetBounds(), CGfxRect(50, 50, 79, 69)) << "the source rectangle's size";
}

// A skinned button face as the skin draws it: a rounded face inside a
// key-coloured border, given its blurred drop shadow and drawn over a dark
// background. The picture is kept as a test artefact.
TEST(ButtonShadow, SkinnedFaceWithBlurredShadowOverADarkBackground)
{
    constexpr int kW = 48;
    constexpr int kH = 32;
    CGdiBitmap bitmap(NewTopDownSection(kW, kH, 32), TRUE, &kKeyColour);
    ASSERT_TRUE(bitmap.IsValid());
    {
        CDrawContext paint;
        HDC dc = paint.GetHDC();
        // A bitmap can be selected into only one device context at a time, so it is taken out
        // again at the end of this block, before the transparency and shadow steps use it.
        HGDIOBJ previous = SelectObject(dc, bitmap.GetHandle());
        const RECT all{0, 0, kW, kH};
        HBRUSH key = CreateSolidBrush(kKey);
        FillRect(dc, &all, key);
        DeleteObject(key);
        HBRUSH brush = CreateSolidBrush(RGB(70, 130, 200));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        // Without a pen the face has no outline, so its colour is the brush's alone.
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        RoundRect(dc, 4, 4, kW - 10, kH - 10, 10, 10);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        SelectObject(dc, previous);
    }
    CDrawContext context;
    ASSERT_TRUE(bitmap.PrepareTransparency(&context));
    ASSERT_TRUE(bitmap.DrawDropShadow(&context, CRGBColor(0, 0, 0), 70, 4, 4, 2.0));
    // The shadow's pixels are not the (now black) transparent colour any
    // more: preparing again keys out only what stayed transparent.
    const CRGBColor black(0, 0, 0);
    bitmap.SetTransparentColor(&black, nullptr);
    ASSERT_TRUE(bitmap.PrepareTransparency(&context));

    const COLORREF dark = RGB(24, 26, 34);
    // The canvas is 64 by 48, leaving a margin of 8 pixels around the bitmap, so bitmap pixel x, y
    // appears at 8 + x, 8 + y.
    Canvas screen(kW + 16, kH + 16, dark);
    CDrawContext target(screen.dc.GetSafeHdc());
    ASSERT_TRUE(target.DrawTransparentMasked(CGfxRect(8, 8, 8 + kW - 1, 8 + kH - 1), &bitmap, CGfxPoint(0, 0), nullptr,
                                             nullptr, nullptr, nullptr));
    std::vector<DWORD> pixels;
    for (int y = 0; y < kH + 16; ++y)
        for (int x = 0; x < kW + 16; ++x) {
            const COLORREF c = screen.At(x, y);
            // COLORREF keeps red in the low byte, while the pixels for the PNG carry it in bits 16
            // to 23, so red and blue trade places: the background 24, 26, 34 becomes 0x181A22.
            pixels.push_back((DWORD{GetRValue(c)} << 16) | (DWORD{GetGValue(c)} << 8) | GetBValue(c));
        }
    EXPECT_EQ(screen.At(2, 2), dark);
    EXPECT_EQ(screen.At(8 + kW / 2, 8 + kH / 2), RGB(70, 130, 200));
    // Bitmap pixel 30,24 lies below the face, whose rectangle ends at y = 22, so only the shadow
    // can have changed it.
    const COLORREF shadow = screen.At(8 + 30, 8 + 24);
    EXPECT_NE(shadow, dark) << "the shadow lies below and right of the face";
    EXPECT_NE(shadow, RGB(70, 130, 200));
    const std::string file = testing_support::OutputFolder() + "/imaging-button-shadow.png";
    ASSERT_TRUE(display::WritePng(file, pixels.data(), kW + 16, kH + 16, kW + 16));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ButtonTest, FilteredRenderingDrawsTheImageThroughTheFilter)
{
    ButtonElement* button = Make<ButtonElement>(ButtonSetup{});
    ASSERT_NE(button, nullptr);
    const CGfxRect source(10, 5, 39, 24);
    ASSERT_TRUE(button->SetImage(kPanelBackground, nullptr, FALSE, &source));
    CPropertyList list;
    DefineFilterProperties(list);
    CGaussianBlurFilter::DefineProperties(list);
    // The area covers the whole 30 by 20 image. The filter properties are defined in the list
    // before a value is given to one of them.
    list.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, 29, 19)));
    CFilterSettings settings(list, nullptr, 0);
    CGaussianBlurFilter blur;
    EXPECT_TRUE(button->RenderImageFiltered(1, CGfxRect(0, 0, 29, 19), &blur, &settings));
    list.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, 1, 1)));
    CFilterSettings narrow(list, nullptr, 0);
    // An area of 2 by 2 pixels makes the blur fail, and the button must pass that failure on
    // instead of reporting a finished drawing.
    EXPECT_FALSE(button->RenderImageFiltered(1, CGfxRect(0, 0, 29, 19), &blur, &narrow)) << "the filter failed";

    BitmapButtonElement* faces = MakeFaces(ButtonSetup{});
    ASSERT_NE(faces, nullptr);
    // States count from 1, and the four of them are rendered with the first settings, not the
    // narrow ones.
    for (INT state = 1; state <= 4; ++state)
        EXPECT_TRUE(faces->RenderImageFiltered(state, CGfxRect(0, 0, 19, 19), &blur, &settings)) << state;
}

COLORREF PixelOf(CGdiBitmap* bitmap, int x, int y)
{
    // The canvas only lends its device context, so one pixel is enough: the bitmap replaces the
    // canvas's own, and x and y are the bitmap's coordinates. The old bitmap goes back in before
    // returning, which frees the frame for use elsewhere.
    Canvas canvas(1, 1);
    HGDIOBJ previous = SelectObject(canvas.dc.GetSafeHdc(), bitmap->GetHandle());
    const COLORREF colour = GetPixel(canvas.dc.GetSafeHdc(), x, y);
    SelectObject(canvas.dc.GetSafeHdc(), previous);
    return colour;
}

TEST_F(ButtonTest, AnimationFramesAreCellsOfTheGridAndTheLastOneIsKept)
{
    CResourceLoader loader(Fixture());
    std::unique_ptr<CGdiBitmap> bitmap(loader.LoadBitmapById(kAnimation));
    ASSERT_NE(bitmap, nullptr);
    // The strips are declared after the bitmap they are cut from, so they are destroyed before it.
    AnimationStrip strip(nullptr, *bitmap, 2, 4);
    EXPECT_EQ(strip.GetFrameCount(), 8);
    // Frame numbers wrap round: 9 modulo 8 frames is 1.
    CGdiBitmap* frame = strip.GetFrame(nullptr, 9);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), CGfxSize(10, 10));
    EXPECT_EQ(PixelOf(frame, 5, 5), FrameColour(1)) << "column 1 of row 0";
    // Asking for 1 after 9 gives the same object, not just an equal picture. The pointer is not
    // used after the next request, which is for another frame.
    EXPECT_EQ(strip.GetFrame(nullptr, 1), frame) << "the kept frame";
    // Frames run along the rows: 6 = 1 * 4 + 2.
    EXPECT_EQ(PixelOf(strip.GetFrame(nullptr, 6), 5, 5), FrameColour(6)) << "column 2 of row 1";

    struct Bad {
        INT rows, columns;
    };
    // Cells of 10 by 10 in 4 columns and 2 rows make a sheet of 40 by 20, so 41 columns or 21 rows
    // would leave less than a pixel per cell. Such a grid, like one with no rows or columns, gives
    // an empty strip and null frames.
    for (const Bad& b : {Bad{0, 4}, Bad{2, 0}, Bad{2, 41}, Bad{21, 4}}) {
        AnimationStrip empty(nullptr, *bitmap, b.rows, b.columns);
        EXPECT_EQ(empty.GetFrameCount(), 0) << b.rows << "x" << b.columns;
        EXPECT_EQ(empty.GetFrame(nullptr, 0), nullptr);
    }
}

TEST_F(ButtonTest, AnimatedButtonsRunTickByTickToTheirEnd)
{
    struct Case {
        const char* name;
        bool still;
        INT loop;
        bool backward;
        // Counted after the turn when backward is set: that case first gets three ticks forward.
        int ticks;
        INT state;
    };
    // The first two rows pin the end to the exact tick: after 12 the button still runs forward,
    // after 13 it has finished. A loop of -1 ends at the same tick with a still image, but without
    // one it is still running after 30.
    const Case cases[] = {
        {"one shot with a still image", true, 2, false, 13, AnimateButtonElement::kFinished},
        {"one shot, a tick early", true, 2, false, 12, AnimateButtonElement::kForward},
        {"still image, looping", true, -1, false, 13, AnimateButtonElement::kFinished},
        {"strip only, looping forward", false, -1, false, 30, AnimateButtonElement::kForward},
        {"strip only, running back", false, 2, true, 1, AnimateButtonElement::kFinished},
    };
    LONG id = 20;
    for (const Case& c : cases) {
        ButtonSetup setup;
        setup.id = id++;
        auto* button = Make<AnimateButtonElement>(setup);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->GetState(), AnimateButtonElement::kIdle);
        // Sets the id and interval without starting the timer; the ticks below must carry the same
        // id, 7.
        button->SetTimer(7, 40, FALSE);
        EXPECT_FALSE(button->SetAnimation(0, kMissing, 2, 4, &kKeyColour, c.loop));
        // Both refused calls, a missing strip and a grid without rows, come before the valid one,
        // so a failure must not keep the button from taking an animation afterwards.
        EXPECT_FALSE(button->SetAnimation(c.still ? kStill : 0, kAnimation, 0, 4, &kKeyColour, c.loop));
        ASSERT_TRUE(button->SetAnimation(c.still ? kStill : 0, kAnimation, 2, 4, &kKeyColour, c.loop)) << c.name;
        EXPECT_EQ(button->GetCurrentImage(), c.still ? button->GetImage() : button->GetStrip()->GetFrame(nullptr, 0));

        Canvas canvas(20, 20);
        CDrawContext context(canvas.dc.GetSafeHdc());
        button->DrawButton(&context, CGfxRect(0, 0, 9, 9), ODS_SELECTED);
        // With a still image a click starts the animation; with the strip alone the pointer coming
        // onto the button does.
        if (c.still)
            button->OnClicked();
        else
            button->OnTrackStart(CGfxPoint(1, 1), 0);
        EXPECT_TRUE(button->IsTimerRunning()) << c.name;
        if (c.backward) {
            Tick(button, 7, 3);
            // The pointer leaving turns a running strip round; after three ticks forward, one tick
            // back is enough to finish.
            button->OnTrackEnd(CGfxPoint(-1, -1), 0);
            EXPECT_EQ(button->GetState(), AnimateButtonElement::kBackward);
        }
        Tick(button, 7, c.ticks);
        EXPECT_EQ(button->GetState(), c.state) << c.name;
        if (c.state == AnimateButtonElement::kFinished) {
            EXPECT_FALSE(button->IsTimerRunning()) << c.name;
            if (c.still) {
                // A finished run returns to the still image instead of staying on a frame of the
                // strip.
                EXPECT_EQ(button->GetCurrentImage(), button->GetImage()) << c.name;
            }
        }
    }
}

} // namespace
