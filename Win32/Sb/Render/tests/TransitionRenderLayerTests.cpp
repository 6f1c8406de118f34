// The transition layer between colour scenes, or flat colours where a scene
// is missing, on a storyboard player of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/ColorRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"

namespace {

constexpr INT kWidth = 48;
constexpr INT kHeight = 32;
constexpr INT kCrossFadeRow = 1;
constexpr INT kSlideOverRow = 10;

class TestOwner : public CRenderOwner {
public:
    TestOwner() : m_previous(CRenderOwner::Set(this)) {}
    ~TestOwner() override { CRenderOwner::Set(m_previous); }
    INT GetWidth(RDXControl*) override { return kWidth; }
    INT GetHeight(RDXControl*) override { return kHeight; }
    INT GetPixelKind(RDXControl*) override { return 1; }
    RDXControl* Control() { return reinterpret_cast<RDXControl*>(this); }

private:
    CRenderOwner* m_previous;
};

std::unique_ptr<TransitionEffect> Effect(INT row, float overlap, COLORREF a, COLORREF b)
{
    std::unique_ptr<TransitionEffect> effect(TransitionCatalog::Create(row));
    effect->SetOverlapDuration(overlap);
    effect->GetParams()->m_crAColor = a;
    effect->GetParams()->m_crBColor = b;
    return effect;
}

WORD PixelOf(CRenderLayer& layer, INT x, INT y)
{
    return reinterpret_cast<const WORD*>(layer.GetBits() + static_cast<size_t>(y) * GetDibStride(layer.GetDib()))[x];
}

// Whether two 5-5-5 pixels differ by at most one step in each channel.
bool Near(WORD a, WORD b)
{
    for (int shift : {0, 5, 10})
        if (std::abs(((a >> shift) & 0x1F) - ((b >> shift) & 0x1F)) > 1)
            return false;
    return true;
}

WORD Pixel(COLORREF color) { return static_cast<WORD>(CColorRenderLayer::PixelValue(color, 1)); }

// What the imaging library's constant blend makes of two flat colours.
COLORREF Blended(COLORREF a, COLORREF b, int alpha)
{
    CIplImage imageA(4, 4, a), imageB(4, 4, b), output(4, 4, 0);
    imageA.BlendConstant(&imageB, alpha, &output);
    const auto* bgr = reinterpret_cast<const BYTE*>(output.GetImage()->imageData);
    return RGB(bgr[2], bgr[1], bgr[0]);
}

TEST(TransitionRenderLayer, ACrossFadeMixesTheNeighboursByProgress)
{
    TestOwner owner;
    Scene red(RGB(255, 0, 0));
    Scene blue(RGB(0, 0, 255));
    struct Case {
        float overlap;
        DWORD time;
        COLORREF expected;
    };
    const Case cases[] = {
        {2.0f, 0, RGB(255, 0, 0)},
        {2.0f, 1000, Blended(RGB(255, 0, 0), RGB(0, 0, 255), 127)},
        {2.0f, 1500, Blended(RGB(255, 0, 0), RGB(0, 0, 255), 191)},
        {2.0f, 2000, RGB(0, 0, 255)},
        // No overlap: the picture after at once.
        {0.0f, 0, RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TransitionEffect> effect = Effect(kCrossFadeRow, c.overlap, 0, 0);
        auto* layer = new CTransitionRenderLayer(&red, effect.get(), &blue, owner.Control());
        ASSERT_TRUE(layer->IsValid());
        EXPECT_EQ(layer->GetOutPoint(), static_cast<DWORD>(c.overlap * 1000));
        layer->Draw(c.time, 0);
        EXPECT_TRUE(Near(PixelOf(*layer, 7, 9), Pixel(c.expected)))
            << c.overlap << " s at " << c.time << ": " << std::hex << PixelOf(*layer, 7, 9);
        layer->Release();
    }
}

TEST(TransitionRenderLayer, MissingNeighboursShowTheTransitionsColours)
{
    TestOwner owner;
    std::unique_ptr<TransitionEffect> effect = Effect(kCrossFadeRow, 1.0f, RGB(0, 255, 0), RGB(255, 255, 255));
    CTransitionRenderLayer layer(nullptr, effect.get(), nullptr, owner.Control());
    ASSERT_TRUE(layer.IsValid());
    layer.Draw(0, 0);
    EXPECT_EQ(PixelOf(layer, 0, 0), Pixel(RGB(0, 255, 0)));
    layer.Draw(1000, 0);
    EXPECT_EQ(PixelOf(layer, kWidth - 1, kHeight - 1), Pixel(RGB(255, 255, 255)));

    // A new colour reaches the flat picture.
    effect->GetParams()->m_crAColor = RGB(0, 0, 255);
    layer.Seek(0);
    layer.SetTransitionEffect(effect.get());
    EXPECT_EQ(PixelOf(layer, 0, 0), Pixel(RGB(0, 0, 255)));
}

TEST(TransitionRenderLayer, SlidingLeavesTheFlatPicturesAsTheyWere)
{
    TestOwner owner;
    std::unique_ptr<TransitionEffect> effect = Effect(kSlideOverRow, 2.0f, RGB(0, 255, 0), RGB(255, 255, 255));
    CTransitionRenderLayer played(nullptr, effect.get(), nullptr, owner.Control());
    CTransitionRenderLayer fresh(nullptr, effect.get(), nullptr, owner.Control());
    played.Draw(1500, 0);
    played.Draw(500, 0);
    fresh.Draw(500, 0);
    for (INT y = 0; y < kHeight; y += 3)
        for (INT x = 0; x < kWidth; x += 3)
            ASSERT_EQ(PixelOf(played, x, y), PixelOf(fresh, x, y)) << x << ", " << y;
}

} // namespace
