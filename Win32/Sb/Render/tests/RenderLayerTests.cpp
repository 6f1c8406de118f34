// The render layers over colour scenes on a storyboard player of the
// test's own: colours per pixel kind, one layer per material, seeking, and
// the effect passes.

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/ColorEffectRenderer.h"
#include "Win32/Sb/Render/ColorRenderLayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Utils/MediaTime.h"

namespace {

constexpr INT kWidth = 64;
constexpr INT kHeight = 48;

// The storyboard player the layers are made for, with the editing mode.
class TestOwner : public CRenderOwner {
public:
    // Installs itself as the current owner and remembers the one before, which the destructor puts
    // back. Owners must therefore go in the reverse order of their making, and a test makes its
    // owner before its layers. m_previous is declared last, so kind, size and mode are set before
    // the owner is installed.
    explicit TestOwner(INT kind = 1, INT width = kWidth, INT height = kHeight)
        : m_nKind(kind), m_nWidth(width), m_nHeight(height), m_previous(CRenderOwner::Set(this))
    {
    }
    ~TestOwner() override { CRenderOwner::Set(m_previous); }
    INT GetWidth(RDXControl*) override { return m_nWidth; }
    INT GetHeight(RDXControl*) override { return m_nHeight; }
    INT GetPixelKind(RDXControl*) override { return m_nKind; }
    BOOL IsEditorRate(RDXControl*) override { return TRUE; }
    INT GetEditingMode(RDXControl*) override { return m_nMode; }
    // The result is only a token to pass around: the overrides above ignore the control they are
    // given, and no real RDXControl stands behind the address.
    RDXControl* Control() { return reinterpret_cast<RDXControl*>(this); }

    INT m_nKind;
    INT m_nWidth;
    INT m_nHeight;
    // Tests change this between draws; in mode 4 the layer leaves out the effect pass.
    INT m_nMode = 0;

private:
    CRenderOwner* m_previous;
};

WORD PixelOf(CRenderLayer& layer, INT x, INT y)
{
    const BYTE* bits = layer.GetBits();
    // The stride counts bytes, so the row is found on the BYTE pointer before the cast to WORD.
    // This fits the 16-bit kinds only; y counts rows from the start of the memory.
    return reinterpret_cast<const WORD*>(bits + static_cast<size_t>(y) * GetDibStride(layer.GetDib()))[x];
}

TEST(ColorRenderLayer, RedBecomesTheRedBitsOfTheOwnersKind)
{
    struct Case {
        INT kind;
        WORD red;
    };
    // Full red is 31 in five bits: shifted by 10 it is 0x7C00 (5-5-5), shifted by 11 it is 0xF800
    // (5-6-5).
    for (const Case& c : {Case{1, 0x7C00}, Case{2, 0xF800}}) {
        TestOwner owner(c.kind);
        CColorRenderLayer layer(RGB(255, 0, 0), owner.Control());
        ASSERT_TRUE(layer.IsValid());
        // The surface has to be drawn before its pixels are read; 0 means success.
        ASSERT_EQ(srfDraw(layer.GetSurface()), 0);
        EXPECT_EQ(PixelOf(layer, 0, 0), c.red) << c.kind;
        // The last pixel of the last row shows that the fill covers the whole picture.
        EXPECT_EQ(PixelOf(layer, kWidth - 1, kHeight - 1), c.red) << c.kind;
        EXPECT_EQ(layer.GetKind(), 2);
    }
    // Kind 3 takes the COLORREF value as it is.
    EXPECT_EQ(CColorRenderLayer::PixelValue(RGB(255, 0, 0), 3), static_cast<DWORD>(RGB(255, 0, 0)));
}

TEST(SceneRenderLayer, AMaterialServesOneLayer)
{
    TestOwner owner;
    Scene scene(RGB(0, 0, 255));
    CSceneRenderLayer first(&scene, owner.Control(), 0);
    // The first layer is still alive and holds the scene's material, so the second must come out
    // invalid rather than share it.
    CSceneRenderLayer second(&scene, owner.Control(), 0);
    EXPECT_TRUE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    first.Draw(0, 0);
    // 0x001F is full blue in the five low bits.
    EXPECT_EQ(PixelOf(first, 5, 5), 0x001F) << "the colour scene's picture reached the layer";
}

TEST(SceneRenderLayer, SeeksClampAndTheEndsLandInsideTheUncoveredPart)
{
    TestOwner owner;
    Scene scene(RGB(0, 0, 255));
    CSceneRenderLayer* layer = scene.GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);
    // Positions count from the start of the range, so 1000 to 5000 gives a layer 4000 ms long.
    layer->SetRange(1000, 5000);
    layer->SetHeadOverlap(500);
    layer->SetTailOverlap(700);
    struct Step {
        const char* what;
        void (*act)(CRenderLayer&);
        DWORD position;
    };
    // Seek takes times on the storyboard: 2500 - 1000 = 1500, while 10 is held at 0 and 90000 at
    // 4000. SeekFirst and SeekLast stay 30 ms clear of the overlaps: 500 + 30 = 530 and 4000 - 700
    // - 30 = 3270.
    const Step steps[] = {
        {"before the start", [](CRenderLayer& l) { l.Seek(10); }, 0},
        {"beyond the end", [](CRenderLayer& l) { l.Seek(90000); }, 4000},
        {"inside", [](CRenderLayer& l) { l.Seek(2500); }, 1500},
        {"first", [](CRenderLayer& l) { l.SeekFirst(); }, 530},
        {"last", [](CRenderLayer& l) { l.SeekLast(); }, 3270},
    };
    // The steps share one layer and the last leaves it at 3270, the position the Redraw check
    // below starts from.
    for (const Step& step : steps) {
        step.act(*layer);
        EXPECT_EQ(layer->GetPosition(), step.position) << step.what;
    }
    // Redraw keeps a layer that does not start at 0 where it is.
    layer->Redraw();
    EXPECT_EQ(layer->GetPosition(), 3270u);
    layer->Release();
}

// A grey scene with a colour effect that lifts the red over its whole length.
std::unique_ptr<Scene> TintedScene()
{
    auto scene = std::make_unique<Scene>(RGB(96, 96, 96));
    ColorEffect colour;
    colour.m_nRedShift = 60;
    // The last key at 10 s puts the draws at 500 ms well inside the effect.
    colour.SetKeyTime(CMediaTime::FromMilliseconds(10000), 3);
    scene->SetColorEffect(colour);
    return scene;
}

TEST(SceneRenderLayer, AColourEffectIsAppliedOnceAndNotInTheAudioMode)
{
    TestOwner owner;
    std::unique_ptr<Scene> scene = TintedScene();
    CSceneRenderLayer* layer = scene->GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);

    // Mode 4 comes first to get the picture without the effect, from which the expected result is
    // worked out by hand.
    owner.m_nMode = 4;
    layer->Draw(500, 0);
    const WORD plain = PixelOf(*layer, 10, 10);
    CIplImage expected(layer->GetDib(), false);
    CColorEffectRenderer(*scene->GetColorEffect()).ApplyTo(&expected);
    // The expected picture goes back into a DIB of the owner's kind, so it is rounded to five bits
    // a channel just as the layer's is and can be compared exactly.
    BITMAPINFOHEADER* once = AllocDib(1, kWidth, kHeight);
    ASSERT_EQ(expected.ToDib(once), 1);
    // Half the byte stride is the number of WORDs in a row: 128 / 2 = 64, so pixel (10, 10) has
    // index 650. It is copied out before the DIB is freed.
    const WORD tinted = reinterpret_cast<const WORD*>(GetDibBits(once))[10 * GetDibStride(once) / 2 + 10];
    FreeDib(once);
    // If rounding swallowed the tint, the checks below could not tell one pass from none.
    ASSERT_NE(tinted, plain) << "the effect changes the picture";

    owner.m_nMode = 0;
    layer->Draw(500, 0);
    // A second pass would lift the red again and miss this value.
    EXPECT_EQ(PixelOf(*layer, 10, 10), tinted);
    // Going back to mode 4 shows that the tint does not stay in the layer's picture from the draw
    // before.
    owner.m_nMode = 4;
    layer->Draw(500, 0);
    EXPECT_EQ(PixelOf(*layer, 10, 10), plain) << "no effect pass in the audio mode";
    layer->Release();
}

TEST(SceneRenderLayer, TheWorkImageIsMadeFromThePictureWhenNoEffectMadeOne)
{
    TestOwner owner;
    Scene scene(RGB(0, 0, 255));
    CSceneRenderLayer* layer = scene.GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);
    layer->Draw(0, 0);
    CIplImage* work = layer->GetWorkImage();
    ASSERT_NE(work, nullptr);
    // The bytes of a pixel run blue, green, red. Five-bit blue widens to 248 or 255 depending on
    // the method, hence the lower limit of 0xF0 instead of an exact value.
    const BYTE* pixel = reinterpret_cast<const BYTE*>(work->GetImage()->imageData);
    EXPECT_GE(pixel[0], 0xF0) << "blue";
    EXPECT_EQ(pixel[2], 0) << "red";
    layer->Release();
}

TEST(SceneRenderLayer, AMotionOverlayIsDrawnInPlaceWithItsShadow)
{
    TestOwner owner;
    Scene base(RGB(0, 0, 255));
    MotionEffect motion;
    motion.m_nCompositeMode = MotionEffect::kDropShadow;
    for (INT key = 0; key < 4; ++key) {
        // The top-left cell, a quarter of the frame's width and height.
        motion.SetKeyPlacement(key, 0, 25, 100);
        // The composite mode is set on each key as well as on the effect.
        motion.m_keys[key].m_nMode = MotionEffect::kDropShadow;
        motion.m_keys[key].m_nShadowDX = 6;
        motion.m_keys[key].m_nShadowDY = 6;
        motion.m_keys[key].m_nShadowOpacity = 100;
    }
    motion.SetKeyTime(CMediaTime::FromMilliseconds(10000), 3);
    base.SetMotionEffect(motion);
    ASSERT_EQ(base.SetOverlayScene(new Scene(RGB(255, 0, 0))), 1);
    CSceneRenderLayer* layer = base.GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);
    layer->Draw(500, 0);

    RECT placed{};
    // A quarter of 64 by 48 is a 16 by 12 picture. Its shadow, moved by 6, reaches 6 pixels beyond
    // the right and bottom edges, so the point 2 pixels past the corner lies in the shadow but
    // outside the picture.
    base.GetMotionEffect()->GetRectAt(CMediaTime::FromMilliseconds(500), kWidth, kHeight, &placed);
    ASSERT_LT(placed.right, kWidth / 2);
    ASSERT_LT(placed.bottom, kHeight / 2);
    const INT cx = (placed.left + placed.right) / 2, cy = (placed.top + placed.bottom) / 2;
    EXPECT_EQ(PixelOf(*layer, cx, cy), 0x7C00) << "the overlay, opaque, top left";
    EXPECT_EQ(PixelOf(*layer, placed.right + 2, placed.bottom + 2), 0x0000) << "its shadow below right";
    EXPECT_EQ(PixelOf(*layer, kWidth - 2, kHeight - 2), 0x001F) << "the base scene elsewhere";
    layer->Release();
}

// The title over a blue scene, drawn by the preview's layer (read top row
// first, as the engine shows it) and as the production draws it on its own
// picture of the scene (a top-left image): each pixel the title covers in
// one covers it in the other, so the title stands where and as it is
// produced, not mirrored top to bottom. A "T" and an "L" tell the two
// apart at a size where the glyphs have rows of their own.
TEST(SceneRenderLayer, TheTitleStandsWhereAndAsTheProductionDrawsIt)
{
    constexpr INT kBigWidth = 320;
    constexpr INT kBigHeight = 240;
    TestOwner owner(1, kBigWidth, kBigHeight);
    Scene scene(RGB(0, 0, 255));
    TextEffect text;
    text.SetTextUtf8("TL");
    // The title is moved away from the vertical middle; there, a copy mirrored top to bottom would
    // largely cover the same rows and go unnoticed.
    for (TextKeyState& state : text.m_keyStates)
        state.m_fY = 0.15f;
    text.SetKeyTime(CMediaTime::FromMilliseconds(10000), 3);
    scene.SetTextEffect(text);
    CSceneRenderLayer* layer = scene.GetRenderLayer(owner.Control(), 0);
    ASSERT_NE(layer, nullptr);
    layer->Draw(500, 0);

    CIplImage produced(kBigWidth, kBigHeight, RGB(0, 0, 255));
    // The renderer is attached to a clone, so `text` itself stays without one.
    std::unique_ptr<Effect> title(text.Clone());
    ASSERT_TRUE(title->AttachRenderer(&produced, scene.GetFrameRate(), 0));
    CMediaTime at = CMediaTime::FromMilliseconds(500);
    title->Render(&produced, nullptr, &at);
    const IplImage* pixels = produced.GetImage();
    // The loop below reads rows from the top, which is right only for this origin.
    ASSERT_EQ(pixels->origin, IPL_ORIGIN_TL);

    INT both = 0, previewOnly = 0, producedOnly = 0;
    for (INT y = 0; y < kBigHeight; ++y)
        for (INT x = 0; x < kBigWidth; ++x) {
            const BYTE* p = reinterpret_cast<const BYTE*>(pixels->imageData) + y * pixels->widthStep + 3 * x;
            const bool inProduction = !(p[0] == 255 && p[1] == 0 && p[2] == 0);
            // A faint edge pixel counts in production as soon as one byte changes, but in the
            // preview only if the change survives five bits: a red of 3 becomes 0. The two sets
            // can therefore differ a little along soft edges.
            const bool inPreview = PixelOf(*layer, x, y) != 0x001F;
            both += inProduction && inPreview;
            previewOnly += inPreview && !inProduction;
            producedOnly += inProduction && !inPreview;
        }
    ASSERT_GT(both + producedOnly, 50) << "the title drew";
    // Fewer than a tenth may differ: a title of 500 pixels allows at most 49 strays. A mirrored
    // title would go far beyond that.
    EXPECT_LT(previewOnly + producedOnly, (both + producedOnly) / 10)
        << both << " pixels shared, " << previewOnly << " only in the preview, " << producedOnly
        << " only in the production";
    // The layer is given back while its scene and owner still exist.
    layer->Release();
}

} // namespace
