/*
 * Runs filters over one layer of a composition and hands back a new image that the caller owns.
 * Run drives the sequence: it checks the settings and pixel type, lets Prepare work out the area,
 * row sizes and margins, totals the work, and then calls Apply. Progress and cancellation travel
 * through the settings' property list while the filter works. The Gaussian blur convolves the area
 * line by line, along rows, columns or both, and then copies the mask and alpha planes over
 * unblurred.
 */
#include "Win32/Imaging/ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/Composition.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageBase.h"
#include "Win32/Imaging/ImageProperties.h"

namespace {

constexpr INT kAlphaPlane = 0;
constexpr INT kMaskPlane = 1;
// No line is longer than this; larger radii can never fit an area.
constexpr double kLongestRadius = 1 << 24;

struct SampleShape {
    INT bits;
    INT samples;
};

// Bits per sample and samples per pixel of the framework's pixel types;
// {0, 0} for types it does not know.
SampleShape ShapeOf(INT pixelType)
{
    // Entry 0 is a filler so that the pixel type itself is the index.
    static constexpr SampleShape kShapes[] = {{0, 0}, {1, 1}, {4, 1}, {8, 1}, {4, 1}, {8, 1}, {8, 2}, {8, 3}, {8, 4}};
    return pixelType >= 1 && pixelType <= 8 ? kShapes[pixelType] : SampleShape{0, 0};
}

// Rows are rounded up to whole 32-bit words: 5 pixels of type 7 take 120 bits, so 16 bytes. Types
// 1, 2 and 4 get spare pixels first, so 26 pixels of type 1 count as 33 bits and take 8 bytes, not
// 4.
LONG PaddedRowBytes(LONG width, INT pixelType, const SampleShape& shape)
{
    LONG w = width;
    if (pixelType == 1)
        w += 7;
    else if (pixelType == 2 || pixelType == 4)
        w += 2;
    return static_cast<LONG>((static_cast<LONGLONG>(w) * shape.samples * shape.bits + 31) / 32 * 4);
}

bool ReadLong(const CPropertyList& list, INT id, LONG& out)
{
    const CTaggedValue* value = list.GetProperty(id);
    return value != nullptr && value->CopyLong(out);
}

// A property that is undefined or not convertible to a number counts as a cleared flag, not as an
// error.
bool HasFlag(CImageBase& image, INT property)
{
    LONG flag = 0;
    const CTaggedValue* value = image.GetProperty(property);
    return value != nullptr && value->CopyLong(flag) && flag != 0;
}

} // namespace

INT DefineFilterProperties(CPropertyList& list)
{
    const struct {
        INT id;
        CTaggedValue value;
        INT state;
    } items[] = {
        {filter::kCancel, CTaggedValue(LONG{0}), CPropertyItem::kFree},
        {filter::kProgress, CTaggedValue(LONG{0}), CPropertyItem::kFree},
        {filter::kUserPointer, CTaggedValue(static_cast<void*>(nullptr)), CPropertyItem::kFree},
        {filter::kName, CTaggedValue(CGfxString("")), CPropertyItem::kOnce},
        {filter::kArea, CTaggedValue(CGfxRect()), CPropertyItem::kFree},
        {filter::kSpare6, CTaggedValue(LONG{0}), CPropertyItem::kFree},
        {filter::kSpare7, CTaggedValue(LONG{0}), CPropertyItem::kFree},
    };
    // A failure stops the loop and leaves the items added so far in the list.
    for (const auto& item : items) {
        if (!list.AddItem(item.id, item.value, item.state))
            return gfx::kErrAllocation;
    }
    return gfx::kOk;
}

CFilterSettings::CFilterSettings(const CPropertyList& properties, const CPaletteTable* palette, INT flag)
    : m_pProperties(new (std::nothrow) CPropertyList(properties)), m_nFlag(flag)
{
    // Either copy can come out null when memory is short, so Run asks IsValid before it touches
    // the settings.
    if (palette != nullptr)
        m_pPalette.reset(new (std::nothrow) CPaletteTable(*palette));
}

bool CImageFilter::CanFilter(CCompositionBase* target)
{
    LONG pixelType = 0;
    const CTaggedValue* value = target ? target->GetProperty(CompositionProperties::kPixelType) : nullptr;
    return value != nullptr && value->CopyLong(pixelType) && CanFilterType(pixelType);
}

CImageBase* CImageFilter::Run(CCompositionBase* target, CFilterSettings* settings)
{
    if (settings == nullptr || !settings->IsValid() || !CanFilter(target))
        return nullptr;
    // Both pointers are borrowed and must be set before Prepare, which reads the composition and
    // the settings through them.
    m_pSettings = settings;
    m_pTarget = target;
    // The margins are known only after Prepare. A blur of radius 4 is refused on an area less than
    // 4 pixels wide or high.
    if (!Prepare() || m_nWidth < m_nMarginX || m_nHeight < m_nMarginY)
        return nullptr;
    m_nWorkDone = 0;
    // Needs the height that Prepare found, and must precede Apply, whose progress reports divide
    // by the total.
    ComputeWorkTotal();
    return Apply();
}

void CImageFilter::ReportProgress()
{
    if (!m_bReportProgress)
        return;
    ++m_nWorkDone;
    // The product is made in 64 bits so that * 100 cannot overflow. 50 steps of 200 report 25, and
    // a total of 0 reports 100.
    const LONGLONG percent = m_nWorkTotal > 0 ? static_cast<LONGLONG>(m_nWorkDone) * 100 / m_nWorkTotal : 100;
    Settings().SetProperty(filter::kProgress, CTaggedValue(static_cast<LONG>(std::clamp<LONGLONG>(percent, 0, 100))));
}

// Reads the property afresh on each call, so a value set during a run takes effect at the next
// check. With checking switched off the answer is 0.
INT CImageFilter::IsCancelled()
{
    LONG cancel = 0;
    if (m_bCheckCancel)
        ReadLong(Settings(), filter::kCancel, cancel);
    return cancel;
}

// The layer index comes from the composition, and the image stays the composition's: callers must
// not delete it.
CImageBase* CImageFilter::FilteredLayer()
{
    LONG index = 0;
    const CTaggedValue* value = m_pTarget->GetProperty(CompositionProperties::kFilterLayer);
    if (value == nullptr || !value->CopyLong(index))
        return nullptr;
    return m_pTarget->GetImage(index);
}

LONG CImageFilter::PlaneWork()
{
    CImageBase* layer = FilteredLayer();
    if (layer == nullptr)
        return 0;
    // One step for each row of each plane present, matching the reports CopyPlane makes: 100 rows
    // with both planes give 200.
    return m_nHeight * ((HasFlag(*layer, ImageProperties::kAlphaPlane) ? 1 : 0) +
                        (HasFlag(*layer, ImageProperties::kMaskPlane) ? 1 : 0));
}

void CImageFilter::ComputeWorkTotal()
{
    m_nWorkTotal = m_nHeight + PlaneWork();
}

bool CImageFilter::Prepare()
{
    LONG pixelType = 0;
    CGfxRect bounds;
    const CTaggedValue* type = m_pTarget->GetProperty(CompositionProperties::kPixelType);
    const CTaggedValue* area = m_pTarget->GetProperty(CompositionProperties::kBounds);
    if (!type || !type->CopyLong(pixelType) || !area || !area->CopyRect(bounds) || bounds.IsEmpty())
        return false;
    const SampleShape shape = ShapeOf(pixelType);
    // m_nOutputType has to be set by the derived filter before this runs, because an unknown
    // output type fails the whole preparation.
    const SampleShape output = ShapeOf(m_nOutputType);
    if (shape.bits == 0 || output.bits == 0)
        return false;
    m_nPixelType = pixelType;
    m_nBitsPerSample = shape.bits;
    m_nSamples = shape.samples;
    m_nOutputBits = output.bits;
    m_nOutputSamples = output.samples;

    CPropertyList& settings = Settings();
    settings.SetOwner(m_pTarget);
    const CTaggedValue* name = settings.GetProperty(filter::kName);
    const CTaggedValue* wanted = settings.GetProperty(filter::kArea);
    CGfxRect rect;
    if (!name || !name->CopyString(m_strName) || !wanted || !wanted->CopyRect(rect))
        return false;
    // The wanted area is cut to the composition's bounds, so later reads stay inside them; an area
    // wholly outside fails.
    m_rcArea = rect.Intersect(bounds);
    if (m_rcArea.IsEmpty())
        return false;
    m_nWidth = m_rcArea.Width();
    m_nHeight = m_rcArea.Height();
    m_nSourceRowBytes = PaddedRowBytes(m_nWidth, m_nPixelType, shape);
    m_nOutputRowBytes = PaddedRowBytes(m_nWidth, m_nOutputType, output);
    // Type 3 has one 8-bit sample per pixel. This row serves the alpha plane as well as the mask.
    m_nMaskRowBytes = PaddedRowBytes(m_nWidth, 3, ShapeOf(3));
    return true;
}

bool CImageFilter::CopyPlane(CImageBase* source, CImageBase* result, INT plane, INT property)
{
    // A plane the source lacks is nothing to copy, which counts as success.
    if (!HasFlag(*source, property))
        return true;
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[static_cast<size_t>(m_nMaskRowBytes)]);
    if (!row)
        return false;
    for (LONG y = m_rcArea.top; y <= m_rcArea.bottom; ++y) {
        ReportProgress();
        LONG done = 0;
        // The same image coordinates serve both images, so the plane lands where it was. An error
        // leaves the result half written, and Apply then drops it.
        if (source->ReadPlaneRun(row.get(), m_rcArea.left, y, m_nWidth, &done, plane, 1, FALSE) != gfx::kOk ||
            result->WritePlaneRun(row.get(), m_rcArea.left, y, m_nWidth, &done, plane, 1, FALSE) != gfx::kOk)
            return false;
    }
    return true;
}

bool CImageFilter::CopyMaskPlane(CImageBase* source, CImageBase* result)
{
    return CopyPlane(source, result, kMaskPlane, ImageProperties::kMaskPlane);
}

bool CImageFilter::CopyAlphaPlane(CImageBase* source, CImageBase* result)
{
    return CopyPlane(source, result, kAlphaPlane, ImageProperties::kAlphaPlane);
}

INT CGaussianBlurFilter::DefineProperties(CPropertyList& list)
{
    CTaggedValue sigma;
    // Stored as a double because Prepare accepts no other type for sigma.
    if (!sigma.SetDouble(1.0) || !list.AddItem(filter::kSigma, sigma) ||
        !list.AddItem(filter::kMode, CTaggedValue(LONG{filter::kBoth})))
        return gfx::kErrAllocation;
    return gfx::kOk;
}

LONG CGaussianBlurFilter::RadiusOf(double sigma)
{
    // The distance at which the Gaussian exp(-r * r / (2 * sigma * sigma)) has fallen to 0.001,
    // rounded up. Sigma 1 gives 3.72, so 4, and sigma 0 gives 0. A result that is not finite or
    // too long becomes -1, which Prepare refuses.
    const double radius = std::ceil(std::sqrt(-2.0 * sigma * sigma * std::log(0.001)));
    if (!std::isfinite(radius) || radius > kLongestRadius)
        return -1;
    return static_cast<LONG>(radius);
}

bool CGaussianBlurFilter::Prepare()
{
    LONG pixelType = 0;
    const CTaggedValue* type = m_pTarget->GetProperty(CompositionProperties::kPixelType);
    if (!type || !type->CopyLong(pixelType))
        return false;
    // The blur keeps the pixel type, and the base Prepare needs the output type, so it is set
    // before that call.
    m_nOutputType = pixelType;
    if (!CImageFilter::Prepare())
        return false;
    LONG mode = 0;
    const CTaggedValue* sigma = Settings().GetProperty(filter::kSigma);
    if (!ReadLong(Settings(), filter::kMode, mode) || sigma == nullptr || sigma->GetType() != TVT_DOUBLE)
        return false;
    m_nMode = mode;
    m_dSigma = sigma->GetDouble();
    m_nRadius = RadiusOf(m_dSigma);
    if (m_nRadius < 0)
        return false;
    m_nKernelSize = 2 * m_nRadius + 1;
    m_nMarginX = m_nRadius;
    m_nMarginY = m_nRadius;
    return true;
}

// Counts one step per blurred line, as BlurLines reports them: in both directions 100 rows of 200
// pixels make 300 steps. An unknown mode adds none.
void CGaussianBlurFilter::ComputeWorkTotal()
{
    LONG lines = 0;
    if (m_nMode == filter::kBoth)
        lines = m_nHeight + m_nWidth;
    else if (m_nMode == filter::kRowsOnly)
        lines = m_nHeight;
    else if (m_nMode == filter::kColumnsOnly)
        lines = m_nWidth;
    m_nWorkTotal = PlaneWork() + lines;
}

bool CGaussianBlurFilter::AllocateBuffers()
{
    // Each buffer holds a single line, and the same pair serves rows and columns, so the longer
    // side decides. An area of 100 by 60 with three 8-bit samples needs 300 bytes.
    const LONGLONG bytes =
        (static_cast<LONGLONG>(m_nSamples) * m_nBitsPerSample * std::max(m_nWidth, m_nHeight) + 31) / 32 * 4;
    if (bytes > gfx::kMaxPixelBytes)
        return false;
    m_pInput.reset(new (std::nothrow) BYTE[static_cast<size_t>(bytes)]);
    m_pOutput.reset(new (std::nothrow) BYTE[static_cast<size_t>(bytes)]);
    m_pWeights.reset(new (std::nothrow) double[static_cast<size_t>(m_nKernelSize)]);
    m_pCumulative.reset(new (std::nothrow) double[static_cast<size_t>(m_nKernelSize)]);
    if (!m_pInput || !m_pOutput || !m_pWeights || !m_pCumulative) {
        FreeBuffers();
        return false;
    }
    return ComputeKernel();
}

void CGaussianBlurFilter::FreeBuffers()
{
    m_pInput.reset();
    m_pOutput.reset();
    m_pWeights.reset();
    m_pCumulative.reset();
}

bool CGaussianBlurFilter::ComputeKernel()
{
    if (!m_pWeights || !m_pCumulative)
        return false;
    // Both arrays are indexed by k + r for k = -r..r.
    double* w = m_pWeights.get() + m_nRadius;
    double* c = m_pCumulative.get() + m_nRadius;
    w[0] = 1.0;
    c[0] = 0.0;
    // c holds the running sum of one side without the centre, which lets Convolve total any
    // clipped window by two lookups. For sigma 1, w[1] is 0.607, w[2] is 0.135 and c[2] is 0.742.
    // Sigma cannot be 0 here, as Apply handles radius 0 before making buffers.
    for (LONG i = 1; i <= m_nRadius; ++i) {
        w[i] = w[-i] = std::exp(-static_cast<double>(i) * i / (2.0 * m_dSigma * m_dSigma));
        c[i] = c[-i] = c[i - 1] + w[i];
    }
    return true;
}

void CGaussianBlurFilter::Convolve(LONG count)
{
    const double* w = m_pWeights.get() + m_nRadius;
    const double* c = m_pCumulative.get() + m_nRadius;
    const INT s = m_nSamples;
    const BYTE* input = m_pInput.get();
    BYTE* output = m_pOutput.get();
    for (LONG i = 0; i < count; ++i) {
        // The window is clipped at the line's ends and the divisor counts only the weights inside
        // it, so edges do not darken. For sigma 1 and radius 4, a long line has divisor 2.507 in
        // the middle but 1.753 at its first pixel.
        const LONG lo = -std::min(i, m_nRadius);
        const LONG hi = std::min(m_nRadius, count - 1 - i);
        const long double divisor = static_cast<long double>(c[hi] + c[-lo] + 1.0);
        for (INT j = 0; j < s; ++j) {
            double sum = 0.0;
            const BYTE* in = input + static_cast<size_t>(i + lo) * s + j;
            // Samples are interleaved, so stepping by s stays within one channel.
            for (LONG k = lo; k <= hi; ++k, in += s)
                sum += *in * w[k];
            const long double value = static_cast<long double>(sum) / divisor;
            // The cast drops the fraction: 99.9 is stored as 99.
            output[static_cast<size_t>(i) * s + j] = static_cast<BYTE>(std::clamp<long double>(value, 0, 255));
        }
    }
}

CImageBase* CGaussianBlurFilter::BlurLines(CImageBase* image, BOOL vertical)
{
    // The smart pointer frees the partly written image on a cancel or an error; both give the
    // caller null.
    std::unique_ptr<CImageBase> result(image->NewImage(0, 1, nullptr));
    if (!result)
        return nullptr;
    const LONG lines = vertical ? m_nWidth : m_nHeight;
    const LONG length = vertical ? m_nHeight : m_nWidth;
    for (LONG n = 0; n < lines; ++n) {
        if (IsCancelled())
            return nullptr;
        ReportProgress();
        const LONG x = vertical ? m_rcArea.left + n : m_rcArea.left;
        const LONG y = vertical ? m_rcArea.top : m_rcArea.top + n;
        LONG done = 0;
        if (image->ReadRun(m_pInput.get(), x, y, length, &done, m_nSamples, vertical) != gfx::kOk)
            return nullptr;
        Convolve(done);
        // The count is passed by value before the call can change done, so using it for both is
        // sound.
        if (result->WriteRun(m_pOutput.get(), x, y, done, &done, m_nSamples, vertical) != gfx::kOk)
            return nullptr;
    }
    return result.release();
}

CImageBase* CGaussianBlurFilter::BlurRows(CImageBase* image)
{
    return BlurLines(image, FALSE);
}

CImageBase* CGaussianBlurFilter::BlurColumns(CImageBase* image)
{
    return BlurLines(image, TRUE);
}

// A two-dimensional Gaussian is the product of two one-dimensional ones, so blurring columns of
// the row result gives the full blur. The intermediate image is freed on return.
CImageBase* CGaussianBlurFilter::BlurBoth(CImageBase* image)
{
    std::unique_ptr<CImageBase> rows(BlurRows(image));
    return rows ? BlurColumns(rows.get()) : nullptr;
}

CImageBase* CGaussianBlurFilter::Apply()
{
    CImageBase* image = FilteredLayer();
    if (image == nullptr)
        return nullptr;
    if (m_nRadius < 1) {
        // Even an unblurred result is a new image of the caller's, never the
        // composition's own layer.
        std::unique_ptr<CImageBase> copy(image->NewImage(0, 1, nullptr));
        // Only a copy that was fully assigned is released to the caller; otherwise it is freed
        // here.
        return copy && copy->Assign(*image) == gfx::kOk ? copy.release() : nullptr;
    }
    if (!AllocateBuffers())
        return nullptr;
    // Stays null for a mode that is none of the three, so Run then answers null.
    std::unique_ptr<CImageBase> result;
    if (m_nMode == filter::kBoth)
        result.reset(BlurBoth(image));
    else if (m_nMode == filter::kRowsOnly)
        result.reset(BlurRows(image));
    else if (m_nMode == filter::kColumnsOnly)
        result.reset(BlurColumns(image));
    // The planes come from the original layer, not from an intermediate image. If either copy
    // fails, the blurred image is given up too.
    if (result && (!CopyMaskPlane(image, result.get()) || !CopyAlphaPlane(image, result.get())))
        result.reset();
    FreeBuffers();
    return result.release();
}

// Returns a new array in the order of channels 0 to 2, which the caller must release with
// delete[]. Null means either a colour that is not RGB or a failed allocation.
BYTE* NewBgrTriple(const CColor& colour)
{
    if (colour.GetKind() != CColor::kRGB)
        return nullptr;
    BYTE* triple = new (std::nothrow) BYTE[3];
    if (triple != nullptr) {
        triple[0] = colour.GetChannel(0);
        triple[1] = colour.GetChannel(1);
        triple[2] = colour.GetChannel(2);
    }
    return triple;
}
