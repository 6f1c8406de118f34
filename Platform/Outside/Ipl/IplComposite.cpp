/*
 * Composites two 8-bit images with a Porter-Duff operation, either with alphas that vary per pixel
 * or with one constant alpha per image. Both entry points check the operation, then have Prepare
 * settle the views, alpha sources, common size, colour channels and input copies in a Plan. Alphas
 * become integer weights and a denominator, which the blend loops apply row by row. The per-pixel
 * call weighs each row, while the constant call weighs a single pixel once and reuses the result.
 * Within a row the colours are written before the result alpha, and buffers are sized before the
 * first row, so a failed allocation leaves the destination untouched.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/Outside/Ipl/Ipl.h"
#include "Platform/Outside/Ipl/IplInternal.h"

using namespace ipl_detail;

namespace {

// The largest factor times the largest alpha, 65025. It is the weight of a fully counted layer and
// the fixed denominator when division by coverage is off.
constexpr int kFull = 255 * 255;

// Where one image's alpha comes from: a channel of some region, or a
// constant.
struct AlphaSource {
    // Set only when `constant` is false; Prepare tests that flag before it uses the view's size or
    // checks it for overlap.
    View view;
    int channel = 0;
    bool constant = true;
    // The default describes an opaque image, which is what a source keeps when it has neither an
    // alpha image nor an alpha channel.
    BYTE value = 255;

    // Gathers one row of alphas into `width` adjacent bytes, so the weighing code need not know
    // where they came from. `width` must not exceed the view's own width; Prepare shrinks the
    // common size to ensure that.
    void Fill(int y, BYTE* row, int width) const
    {
        if (constant) {
            std::fill(row, row + width, value);
            return;
        }
        const BYTE* in = view.Row(y) + channel;
        const int step = view.channels;
        for (int x = 0; x < width; ++x)
            row[x] = in[static_cast<std::ptrdiff_t>(x) * step];
    }
};

// Turns the 1-based alphaChannel and coi, where 0 means none, into a 0-based index. An
// alphaChannel of 4 gives 3, and with neither set the first channel serves.
int AlphaChannelOf(const View& view)
{
    if (view.alphaChannel > 0)
        return view.alphaChannel - 1;
    if (view.coi > 0)
        return view.coi - 1;
    return 0;
}

struct PorterDuff {
    int fa;
    int fb;
};

// The operation is a template argument, so the choice is made at compile time and not once per
// pixel. OVER with aA 100 gives the factors 255 and 155, whatever aB is.
template <int Op>
PorterDuff FactorsOf(int aA, int aB)
{
    if constexpr (Op == IPL_COMPOSITE_OVER)
        return {255, 255 - aA};
    else if constexpr (Op == IPL_COMPOSITE_IN)
        return {aB, 0};
    else if constexpr (Op == IPL_COMPOSITE_OUT)
        return {255 - aB, 0};
    else if constexpr (Op == IPL_COMPOSITE_ATOP)
        return {aB, 255 - aA};
    else if constexpr (Op == IPL_COMPOSITE_XOR)
        return {255 - aB, 255 - aA};
    else
        return {255, 255};
}

// The per-pixel weights of one row: colour = (A * wA + B * wB + den / 2) /
// den, and the result alpha times 255.
struct RowWeights {
    std::vector<int> wA;
    std::vector<int> wB;
    std::vector<int> den;
    // Kept apart from `den` because the result alpha needs it even when the colours are divided by
    // the fixed 65025. It reaches 130050 when PLUS adds two opaque layers.
    std::vector<int> coverage;
};

// Works out the weights for `width` pixels into vectors the caller has already sized. For OVER
// with aA 128, aB 255 and no premultiplication, the factors are 255 and 127, so wA is 32640, wB is
// 32385 and the coverage is 65025.
template <int Op>
void WeighRow(const BYTE* alphaA, const BYTE* alphaB, int width, bool premul, bool divide, RowWeights& w)
{
    for (int x = 0; x < width; ++x) {
        const int aA = alphaA[x];
        const int aB = alphaB[x];
        const PorterDuff f = FactorsOf<Op>(aA, aB);
        const int coverage = f.fa * aA + f.fb * aB;
        w.wA[x] = premul ? f.fa * 255 : f.fa * aA;
        w.wB[x] = premul ? f.fb * 255 : f.fb * aB;
        // Dividing by coverage can give 0 here, for example IN with aB 0, so the blend loops must
        // test for it.
        w.den[x] = divide ? coverage : kFull;
        w.coverage[x] = coverage;
    }
}

using RowWeigher = void (*)(const BYTE*, const BYTE*, int, bool, bool, RowWeights&);

// The default case yields PLUS for any other number, so callers reject unknown operations with
// IsCompositeType first.
RowWeigher PickWeigher(int op)
{
    switch (op) {
    case IPL_COMPOSITE_OVER:
        return WeighRow<IPL_COMPOSITE_OVER>;
    case IPL_COMPOSITE_IN:
        return WeighRow<IPL_COMPOSITE_IN>;
    case IPL_COMPOSITE_OUT:
        return WeighRow<IPL_COMPOSITE_OUT>;
    case IPL_COMPOSITE_ATOP:
        return WeighRow<IPL_COMPOSITE_ATOP>;
    case IPL_COMPOSITE_XOR:
        return WeighRow<IPL_COMPOSITE_XOR>;
    default:
        return WeighRow<IPL_COMPOSITE_PLUS>;
    }
}

// Any weights: one integer division per value.
void BlendWeighted(const BYTE* a, const BYTE* b, BYTE* d, int step, const RowWeights& w, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(x) * step;
        const int den = w.den[x];
        // Each weight is at most 65025, so the sum stays near 33 million and fits an int. The
        // quotient can pass 255: PLUS of two opaque pixels of level 200 with the fixed denominator
        // gives 400, which the next line cuts to 255.
        const int value = den == 0 ? 0 : (a[i] * w.wA[x] + b[i] * w.wB[x] + den / 2) / den;
        d[i] = static_cast<BYTE>(std::min(value, 255));
    }
}

// OVER of a non-premultiplied A onto an opaque B, where den is always 65025:
// (255 X + 32512) / 65025 equals the rounded X / 255 below for every X up to
// 65025.
void BlendOverOpaque(const BYTE* a, const BYTE* b, BYTE* d, int step, const BYTE* alphaA, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(x) * step;
        const unsigned alpha = alphaA[x];
        // Adding 128 and folding the high byte back in divides by 255 with rounding. For levels
        // 200 over 100 at alpha 128, mixed is 38428, the fold adds 150, and the shift gives 150;
        // the true value is about 150.2.
        const unsigned mixed = a[i] * alpha + b[i] * (255u - alpha) + 128u;
        d[i] = static_cast<BYTE>((mixed + (mixed >> 8)) >> 8);
    }
}

// Constant weights over one run of bytes (step 1), the dissolve's case:
// the same quotient as below, from integer arithmetic the compiler spreads
// over vector lanes. With n = A wA + B wB + den / 2 below 2^26 and the
// quotient below 512, the float quotient n x (1 / den) is within 10^-4 of
// the true one, so its truncation is at most one off, and the exact
// remainder n - q den puts it right.
inline __attribute__((always_inline)) void BlendConstantRunBody(const BYTE* a, const BYTE* b, BYTE* d, int wA,
                                                                int wB, int den, int width)
{
    const float inverse = 1.0f / static_cast<float>(den);
    const int half = den / 2;
    for (int x = 0; x < width; ++x) {
        const int n = a[x] * wA + b[x] * wB + half;
        int q = static_cast<int>(static_cast<float>(n) * inverse);
        // The remainder shows which way the float estimate missed: negative means q is one too
        // high, and den or more means it is one too low. Without this step, rounding in the float
        // product could shift a level by one.
        const int r = n - q * den;
        q += static_cast<int>(r >= den) - static_cast<int>(r < 0);
        d[x] = static_cast<BYTE>(std::min(q, 255));
    }
}

// The same loop for processors with AVX2, chosen when called (a resolver
// run by the loader would run before a sanitizer's runtime is ready).
__attribute__((target("avx2"))) void BlendConstantRunAvx2(const BYTE* a, const BYTE* b, BYTE* d, int wA, int wB,
                                                          int den, int width)
{
    // The body is force-inlined, so it is compiled here under this function's AVX2 target and not
    // as a shared baseline copy.
    BlendConstantRunBody(a, b, d, wA, wB, den, width);
}

void BlendConstantRunPlain(const BYTE* a, const BYTE* b, BYTE* d, int wA, int wB, int den, int width)
{
    BlendConstantRunBody(a, b, d, wA, wB, den, width);
}

void BlendConstantRun(const BYTE* a, const BYTE* b, BYTE* d, int wA, int wB, int den, int width)
{
    // A local static, so the processor is queried on the first call only and the initialisation is
    // thread-safe.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? BlendConstantRunAvx2 : BlendConstantRunPlain)(a, b, d, wA, wB, den, width);
}

// Constant weights: the division becomes a multiplication by 1 / den. The
// quotient is below 512 and den at most 2 x 65025, so the product lies
// within 2^-40 of the true quotient, and the 2^-30 added keeps exact
// quotients whole while never reaching the next integer from below.
void BlendConstant(const BYTE* a, const BYTE* b, BYTE* d, int step, int wA, int wB, int den, int width)
{
    // Must come before 1 / den is formed. Pixels with no coverage become 0; they do not keep their
    // old level.
    if (den == 0) {
        for (int x = 0; x < width; ++x)
            d[static_cast<std::ptrdiff_t>(x) * step] = 0;
        return;
    }
    // The numerator for two pixels of level 255, computed in 64 bits so that the check itself
    // cannot overflow.
    const long long largest = 255LL * (static_cast<long long>(wA) + wB) + den / 2;
    // These limits are what the float estimate in the run loop relies on. Premultiplied weights
    // over a small coverage break them: OVER with aA 0 and aB 1, divided by coverage, has both
    // weights at 65025 but den at 255, so it goes to the double loop below, as does any step other
    // than 1.
    if (step == 1 && wA >= 0 && wB >= 0 && wA <= 2 * kFull && wB <= 2 * kFull && den <= 2 * kFull &&
        largest < 512LL * den) {
        BlendConstantRun(a, b, d, wA, wB, den, width);
        return;
    }
    const double inverse = 1.0 / den;
    constexpr double kNudge = 1.0 / (1 << 30);
    const int half = den / 2;
    for (int x = 0; x < width; ++x) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(x) * step;
        const int value = static_cast<int>((a[i] * wA + b[i] * wB + half) * inverse + kNudge);
        d[i] = static_cast<BYTE>(std::min(value, 255));
    }
}

// Everything a composite needs once its arguments are resolved. The copies stay in the Plan
// because the input views may be read from them until the last row is done.
struct Plan {
    View a;
    View b;
    View dst;
    AlphaSource alphaA;
    AlphaSource alphaB;
    bool writeAlpha = false;
    View alphaOut;
    int alphaOutChannel = 0;
    // 0-based indices, valid in A, B and the destination alike because their channel counts must
    // match.
    std::vector<int> colourChannels;
    int width = 0;
    int height = 0;
    RegionCopy copies[4];
};

// An explicit alpha image wins over the owner's alpha channel; with neither, the source stays at
// its constant 255. It fails only when the alpha image cannot be viewed.
bool MakeAlphaSource(const IplImage* alphaImage, const View& owner, AlphaSource& source)
{
    if (alphaImage != nullptr) {
        if (!MakeView(alphaImage, source.view))
            return false;
        source.channel = AlphaChannelOf(source.view);
        source.constant = false;
    } else if (owner.alphaChannel > 0) {
        source.view = owner;
        source.channel = owner.alphaChannel - 1;
        source.constant = false;
    }
    return true;
}

// Fills the Plan, or returns false before any output is written. The order matters: the common
// size depends on the alpha sources and alpha output, and the overlap test needs every view in
// place.
bool Prepare(const IplImage* imageA, const IplImage* imageB, IplImage* imageDst, const IplImage* alphaImageA,
             const IplImage* alphaImageB, IplImage* alphaImageDst, Plan& plan)
{
    if (!MakeView(imageA, plan.a) || !MakeView(imageB, plan.b) || !MakeView(imageDst, plan.dst))
        return false;
    // Required even when a coi picks a single channel, since the blend loops use the same index
    // and step in all three images.
    if (plan.a.channels != plan.dst.channels || plan.b.channels != plan.dst.channels) {
        SetStatus(IPL_BadNumChannels);
        return false;
    }
    if (!MakeAlphaSource(alphaImageA, plan.a, plan.alphaA) || !MakeAlphaSource(alphaImageB, plan.b, plan.alphaB))
        return false;
    if (alphaImageDst != nullptr) {
        if (!MakeView(alphaImageDst, plan.alphaOut))
            return false;
        plan.alphaOutChannel = AlphaChannelOf(plan.alphaOut);
        plan.writeAlpha = true;
    } else if (plan.dst.alphaChannel > 0) {
        plan.alphaOut = plan.dst;
        plan.alphaOutChannel = plan.dst.alphaChannel - 1;
        plan.writeAlpha = true;
    }

    plan.width = std::min({plan.a.width, plan.b.width, plan.dst.width});
    plan.height = std::min({plan.a.height, plan.b.height, plan.dst.height});
    // A smaller alpha image shrinks the composited area, which keeps Fill inside its rows;
    // constant sources have no size to respect.
    for (const AlphaSource* source : {&plan.alphaA, &plan.alphaB}) {
        if (!source->constant) {
            plan.width = std::min(plan.width, source->view.width);
            plan.height = std::min(plan.height, source->view.height);
        }
    }
    if (plan.writeAlpha) {
        plan.width = std::min(plan.width, plan.alphaOut.width);
        plan.height = std::min(plan.height, plan.alphaOut.height);
    }

    // The first coi that is set wins, in the order destination, A, B, and then applies to all
    // three images.
    const int coi = plan.dst.coi != 0 ? plan.dst.coi : (plan.a.coi != 0 ? plan.a.coi : plan.b.coi);
    if (coi != 0) {
        plan.colourChannels.push_back(coi - 1);
    } else {
        for (int c = 0; c < plan.dst.channels; ++c) {
            // Without an alpha channel the right side is -1, so every channel is kept as colour.
            if (c != plan.dst.alphaChannel - 1)
                plan.colourChannels.push_back(c);
        }
    }

    // Inputs that overlap the output anywhere but in the very same place are
    // read from copies.
    View* inputs[] = {&plan.a, &plan.b, &plan.alphaA.view, &plan.alphaB.view};
    const bool used[] = {true, true, !plan.alphaA.constant, !plan.alphaB.constant};
    for (int i = 0; i < 4; ++i) {
        View& input = *inputs[i];
        if (!used[i])
            continue;
        // With the same start and step, each pixel is read before the write that replaces it. An
        // input starting one row above the destination would instead find its next row already
        // overwritten, so it has to be copied.
        const bool samePlace = input.data == plan.dst.data && input.step == plan.dst.step;
        if (!samePlace && Overlaps(input, plan.dst) && !plan.copies[i].Take(input))
            return false;
    }
    return true;
}

// Relies on the operation codes running without gaps from OVER, 0, to PLUS, 5.
bool IsCompositeType(int type)
{
    return type >= IPL_COMPOSITE_OVER && type <= IPL_COMPOSITE_PLUS;
}

// True when a row can be treated as adjacent bytes. Three channels without alpha or coi qualify;
// four channels with one of them alpha do not, as blending the whole run would write colour into
// the alpha.
bool AllColourChannels(const Plan& plan)
{
    return static_cast<int>(plan.colourChannels.size()) == plan.dst.channels;
}

// With every channel a colour channel a row is one run of bytes; the
// per-pixel alphas are spread to every byte so that one loop covers it.
template <typename T>
void Spread(const std::vector<T>& perPixel, std::vector<T>& perByte, int width, int channels)
{
    // With three channels, the alphas 10, 20 become 10, 10, 10, 20, 20, 20.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            perByte[static_cast<std::size_t>(x) * channels + c] = perPixel[x];
}

} // namespace

void iplAlphaComposite(const IplImage* srcImageA, const IplImage* srcImageB, IplImage* dstImage, int compositeType,
                       const IplImage* alphaImageA, const IplImage* alphaImageB, IplImage* alphaImageDst,
                       BOOL premulAlpha, BOOL divideMode)
{
    SetStatus(IPL_StsOk);
    if (!IsCompositeType(compositeType)) {
        SetStatus(IPL_StsBadArg);
        return;
    }
    Plan plan;
    if (!Prepare(srcImageA, srcImageB, dstImage, alphaImageA, alphaImageB, alphaImageDst, plan))
        return;
    const int width = plan.width;
    const int channels = plan.dst.channels;
    const bool flat = AllColourChannels(plan);
    // With B opaque, OVER has coverage 255 * aA + (255 - aA) * 255, which is 65025 for any aA. The
    // denominator is then the same with or without divideMode, so the shortcut need not look at
    // it.
    const bool overOpaque = compositeType == IPL_COMPOSITE_OVER && premulAlpha == 0 && plan.alphaB.constant
        && plan.alphaB.value == 255;
    const RowWeigher weigh = PickWeigher(compositeType);

    std::vector<BYTE> alphaA;
    std::vector<BYTE> alphaB;
    std::vector<BYTE> alphaABytes;
    RowWeights weights;
    RowWeights byteWeights;
    const std::size_t n = static_cast<std::size_t>(width);
    const std::size_t bytes = n * channels;
    if (!TryResize(alphaA, n) || !TryResize(alphaB, n) || !TryResize(weights.wA, n) || !TryResize(weights.wB, n)
        || !TryResize(weights.den, n) || !TryResize(weights.coverage, n))
        return;
    // Coverage is not spread to bytes, because the result alpha is written once per pixel.
    if (flat && (!TryResize(alphaABytes, bytes) || !TryResize(byteWeights.wA, bytes)
                 || !TryResize(byteWeights.wB, bytes) || !TryResize(byteWeights.den, bytes)))
        return;

    for (int y = 0; y < plan.height; ++y) {
        // Both alpha rows are taken before any colour is written, since they may lie in the
        // destination's own pixels.
        plan.alphaA.Fill(y, alphaA.data(), width);
        plan.alphaB.Fill(y, alphaB.data(), width);
        const BYTE* a = plan.a.Row(y);
        const BYTE* b = plan.b.Row(y);
        BYTE* d = plan.dst.Row(y);
        if (overOpaque) {
            if (flat) {
                Spread(alphaA, alphaABytes, width, channels);
                BlendOverOpaque(a, b, d, 1, alphaABytes.data(), width * channels);
            } else {
                for (int c : plan.colourChannels)
                    BlendOverOpaque(a + c, b + c, d + c, channels, alphaA.data(), width);
            }
        }
        // The opaque shortcut needs no weights for its colours, but the coverage computed here
        // still feeds the result alpha.
        if (!overOpaque || plan.writeAlpha)
            weigh(alphaA.data(), alphaB.data(), width, premulAlpha != 0, divideMode != 0, weights);
        if (!overOpaque) {
            if (flat) {
                Spread(weights.wA, byteWeights.wA, width, channels);
                Spread(weights.wB, byteWeights.wB, width, channels);
                Spread(weights.den, byteWeights.den, width, channels);
                BlendWeighted(a, b, d, 1, byteWeights, width * channels);
            } else {
                for (int c : plan.colourChannels)
                    BlendWeighted(a + c, b + c, d + c, channels, weights, width);
            }
        }
        // Written after the colours, from coverage already held in a buffer. A coverage of 65025
        // gives 255, and PLUS of two alphas of 200 gives 400, cut to 255.
        if (plan.writeAlpha) {
            BYTE* out = plan.alphaOut.Row(y) + plan.alphaOutChannel;
            const int step = plan.alphaOut.channels;
            for (int x = 0; x < width; ++x)
                out[static_cast<std::ptrdiff_t>(x) * step] =
                    static_cast<BYTE>(std::min((weights.coverage[x] + 127) / 255, 255));
        }
    }
}

void iplAlphaCompositeC(const IplImage* srcImageA, const IplImage* srcImageB, IplImage* dstImage, int compositeType,
                        int aA, int aB, BOOL premulAlpha, BOOL divideMode)
{
    SetStatus(IPL_StsOk);
    if (!IsCompositeType(compositeType)) {
        SetStatus(IPL_StsBadArg);
        return;
    }
    Plan plan;
    // Alpha channels of A and B are still recorded in the Plan, but their values are never fetched
    // because this function does not call Fill.
    if (!Prepare(srcImageA, srcImageB, dstImage, nullptr, nullptr, nullptr, plan))
        return;
    // Constant alphas stand in for any alpha channels A and B have.
    const BYTE alphaA = static_cast<BYTE>(std::clamp(aA, 0, 255));
    const BYTE alphaB = static_cast<BYTE>(std::clamp(aB, 0, 255));
    RowWeights weights;
    if (!TryResize(weights.wA, 1) || !TryResize(weights.wB, 1) || !TryResize(weights.den, 1)
        || !TryResize(weights.coverage, 1))
        return;
    // One pixel's weights serve the whole image. OVER with aA 128 and aB 127, not premultiplied
    // and divided by coverage, gives wA 32640, wB 16129 and den 48769, and a result alpha of 191.
    PickWeigher(compositeType)(&alphaA, &alphaB, 1, premulAlpha != 0, divideMode != 0, weights);
    const int wA = weights.wA[0];
    const int wB = weights.wB[0];
    const int den = weights.den[0];
    const auto resultAlpha = static_cast<BYTE>(std::min((weights.coverage[0] + 127) / 255, 255));
    const int channels = plan.dst.channels;
    const bool flat = AllColourChannels(plan);
    for (int y = 0; y < plan.height; ++y) {
        const BYTE* a = plan.a.Row(y);
        const BYTE* b = plan.b.Row(y);
        BYTE* d = plan.dst.Row(y);
        if (flat) {
            // Every byte shares the same weights, so the row is blended as width times channels
            // adjacent bytes, without the spreading that varying alphas need.
            BlendConstant(a, b, d, 1, wA, wB, den, plan.width * channels);
        } else {
            for (int c : plan.colourChannels)
                BlendConstant(a + c, b + c, d + c, channels, wA, wB, den, plan.width);
        }
        // No alpha image is passed to Prepare here, so this happens only when the destination has
        // an alpha channel of its own.
        if (plan.writeAlpha) {
            BYTE* out = plan.alphaOut.Row(y) + plan.alphaOutChannel;
            for (int x = 0; x < plan.width; ++x)
                out[static_cast<std::ptrdiff_t>(x) * plan.alphaOut.channels] = resultAlpha;
        }
    }
}
