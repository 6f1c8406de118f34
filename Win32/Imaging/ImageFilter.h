#pragma once
// Image filters: a new image computed from one layer of a composition (the
// layer its property 3 names), within an area, driven by a settings
// property list. The list carries the framework's properties (ids -1 to -7:
// cancel, progress, caller's pointer, name, area and two spares) and then
// the filter's own; the caller defines both sets on a fresh list
// (DefineFilterProperties, then the filter's), sets what it wants and wraps
// the list in a CFilterSettings. A run reads the cancel request before every
// row or column and writes each new percentage through the list, so a
// listener of the list sees the progress and may cancel from there. Every
// failure gives a null result; a result belongs to the caller. The filter
// runs on the caller's thread.

#include <memory>

#include "Win32/Imaging/PaletteTable.h"
#include "Win32/Imaging/PropertyList.h"
#include "Win32/Utils/GfxTypes.h"

class CColor;
class CCompositionBase;
class CImageBase;

namespace filter {

constexpr INT kCancel = -1;
constexpr INT kProgress = -2;
constexpr INT kUserPointer = -3;
constexpr INT kName = -4;
constexpr INT kArea = -5;
constexpr INT kSpare6 = -6;
constexpr INT kSpare7 = -7;

// The Gaussian blur's own properties and modes.
constexpr INT kSigma = 0;
constexpr INT kMode = 1;
constexpr INT kBoth = 2;
constexpr INT kRowsOnly = 3;
constexpr INT kColumnsOnly = 4;

} // namespace filter

// Defines properties -1 to -7 with their defaults; 0 or -1.
INT DefineFilterProperties(CPropertyList& list);

class CFilterSettingsBase {
public:
    virtual ~CFilterSettingsBase() = default;
    virtual bool IsValid() const = 0;
};

// An owned copy of a settings list (sharing its listeners) and, optionally,
// of a colour table.
class CFilterSettings : public CFilterSettingsBase {
public:
    CFilterSettings(const CPropertyList& properties, const CPaletteTable* palette, INT flag);
    bool IsValid() const override { return m_pProperties != nullptr; }

    CPropertyList* GetProperties() const { return m_pProperties.get(); }
    const CPaletteTable* GetPalette() const { return m_pPalette.get(); }
    INT GetFlag() const { return m_nFlag; }

private:
    std::unique_ptr<CPropertyList> m_pProperties;
    std::unique_ptr<CPaletteTable> m_pPalette;
    INT m_nFlag = 0;
};

class CImageFilter {
public:
    CImageFilter() = default;
    CImageFilter(const CImageFilter&) = delete;
    CImageFilter& operator=(const CImageFilter&) = delete;
    virtual ~CImageFilter() = default;

    virtual bool CanFilter(CCompositionBase* target);
    // The new image, or null on any failure.
    virtual CImageBase* Run(CCompositionBase* target, CFilterSettings* settings);
    // Counts one unit of work and writes the percentage (property -2).
    virtual void ReportProgress();
    virtual void DoNothing() {}
    // Property -1 (0 when missing).
    virtual INT IsCancelled();
    virtual bool CanFilterType(INT pixelType) = 0;
    virtual void ComputeWorkTotal();
    virtual bool Prepare();
    virtual CImageBase* Apply() = 0;
    virtual bool CopyMaskPlane(CImageBase* source, CImageBase* result);
    virtual bool CopyAlphaPlane(CImageBase* source, CImageBase* result);

    const CGfxRect& GetArea() const { return m_rcArea; }
    LONG GetWorkTotal() const { return m_nWorkTotal; }
    LONG GetWorkDone() const { return m_nWorkDone; }
    const CGfxString& GetName() const { return m_strName; }

protected:
    CPropertyList& Settings() const { return *m_pSettings->GetProperties(); }
    // Height for each alpha or mask plane of the filtered layer.
    LONG PlaneWork();
    // The layer named by the target's property 3, or null.
    CImageBase* FilteredLayer();
    bool CopyPlane(CImageBase* source, CImageBase* result, INT plane, INT property);

    INT m_bCheckCancel = 1;
    INT m_bReportProgress = 1;
    CCompositionBase* m_pTarget = nullptr;
    CFilterSettings* m_pSettings = nullptr;
    INT m_nPixelType = 0;
    INT m_nBitsPerSample = 0;
    INT m_nSamples = 0;
    INT m_nOutputType = 0;
    INT m_nOutputBits = 0;
    INT m_nOutputSamples = 0;
    LONG m_nSourceRowBytes = 0;
    LONG m_nOutputRowBytes = 0;
    LONG m_nMaskRowBytes = 0;
    LONG m_nMarginX = 1;
    LONG m_nMarginY = 1;
    CGfxString m_strName;
    CGfxRect m_rcArea;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    LONG m_nWorkDone = 0;
    LONG m_nWorkTotal = 0;
};

// Separable Gaussian blur of 24-bit layers. The kernel reaches radius
// ceil(sqrt(-2 sigma^2 ln 0.001)), where the curve falls to 0.001 of its
// peak; near the ends of a line the window is cut off and renormalised, so
// the line is never extended beyond its ends. Mode 2 blurs rows then
// columns, 3 rows only, 4 columns only.
class CGaussianBlurFilter : public CImageFilter {
public:
    // Defines sigma (1.0) and mode (2).
    static INT DefineProperties(CPropertyList& list);
    // The radius of a sigma; -1 for a sigma that is not a finite number or
    // whose radius no image could hold.
    static LONG RadiusOf(double sigma);

    bool CanFilterType(INT pixelType) override { return pixelType == 7; }
    void ComputeWorkTotal() override;
    bool Prepare() override;
    CImageBase* Apply() override;

    bool ComputeKernel();
    bool AllocateBuffers();
    void FreeBuffers();
    CImageBase* BlurRows(CImageBase* image);
    CImageBase* BlurColumns(CImageBase* image);
    CImageBase* BlurBoth(CImageBase* image);
    // One line of `count` interleaved pixels from the input buffer into the
    // output buffer.
    void Convolve(LONG count);

    LONG GetRadius() const { return m_nRadius; }
    BYTE* GetInput() const { return m_pInput.get(); }
    BYTE* GetOutput() const { return m_pOutput.get(); }

private:
    // Every line of the image along one direction into a new image.
    CImageBase* BlurLines(CImageBase* image, BOOL vertical);

    INT m_nMode = filter::kBoth;
    double m_dSigma = 1.0;
    std::unique_ptr<BYTE[]> m_pInput;
    std::unique_ptr<BYTE[]> m_pOutput;
    std::unique_ptr<double[]> m_pWeights;
    std::unique_ptr<double[]> m_pCumulative;
    LONG m_nRadius = 0;
    LONG m_nKernelSize = 0;
};

// Blue, green and red of an RGB colour in a new 3-byte array the caller
// deletes with delete[]; null for another colour kind.
BYTE* NewBgrTriple(const CColor& colour);
