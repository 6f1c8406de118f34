#pragma once
// Lays one image's run onto a composite row. The coverage of each pixel
// comes from the image's opacity, alpha plane and mask plane inside its clip
// rectangle (and its bounds); the blend mode says how image sample s meets
// row sample d:
//   0 s, 1 min, 2 max, 3 |d - s|, 4 (d + s) mod 256, 5 max(d - s, 0),
//   6 d * s / 255, 7 (255 - s) * (255 - d) / 255.
// Indexed images and images without alpha or mask plane are copied over the
// row. The destination row holds the pixels x .. x + count - 1 in the
// image's interleaved sample layout. The image is borrowed, not owned.

#include <memory>

#include "Win32/Imaging/ImageDescriptor.h"

class CColor;
class CImageBase;

class CRowBlender {
public:
    virtual ~CRowBlender() = default;
    virtual INT Attach(CImageBase* image) = 0;
    virtual INT BlendColourMasked(const CColor& colour, INT mode, BYTE scale, const BYTE* coverage, BYTE* row, LONG x,
                                  LONG y, LONG count, LONG* done, INT step) = 0;
    virtual INT BlendColour(const CColor& colour, INT mode, BYTE coverage, BYTE* row, LONG x, LONG y, LONG count,
                            LONG* done, INT step) = 0;
    virtual INT BlendRow(BYTE* row, LONG x, LONG y, LONG count, LONG* done, INT step) = 0;
};

class CImageBlender : public CRowBlender {
public:
    static constexpr INT kModes = 8;

    CImageBlender() = default;
    CImageBlender(const CImageBlender&) = delete;
    CImageBlender& operator=(const CImageBlender&) = delete;
    ~CImageBlender() override = default;

    // Reads the image's descriptor (its error is answered) and takes its
    // blend mode; the row buffers are made again on first use.
    INT Attach(CImageBase* image) override;
    // BlendRow, then the colour over the same pixels with coverage
    // coverage[i] x scale / 255 for row pixel x + i. -13 for a colour other
    // than RGB or grey, or an image that is not 24-bit.
    INT BlendColourMasked(const CColor& colour, INT mode, BYTE scale, const BYTE* coverage, BYTE* row, LONG x, LONG y,
                          LONG count, LONG* done, INT step) override;
    // The same with one coverage for every pixel.
    INT BlendColour(const CColor& colour, INT mode, BYTE coverage, BYTE* row, LONG x, LONG y, LONG count, LONG* done,
                    INT step) override;
    // -12 without an image; `done` receives the pixels blended, which start
    // at the clip rectangle's left edge when it lies right of x.
    INT BlendRow(BYTE* row, LONG x, LONG y, LONG count, LONG* done, INT step) override;

    // Mode f(d, s); a mode outside 0..7 answers d.
    static BYTE BlendSample(INT mode, BYTE d, BYTE s);
    INT GetMode() const { return m_nMode; }

private:
    bool AllocateRows();
    // `n` pixels of `source` onto `destination` under m_pCoverage.
    void Combine(BYTE* destination, const BYTE* source, LONG n) const;
    // Coverage of `length` pixels from (start, y); a plane read's error.
    INT ComputeCoverage(LONG start, LONG y, LONG length);
    INT FillColour(const CColor& colour, INT mode, BYTE* row, LONG x, LONG done, const BYTE* coverage, BYTE scale);
    // BlendRow, then the colour with per-pixel (`coverage`) or uniform
    // coverage `scale`.
    INT BlendRowThenColour(const CColor& colour, INT mode, const BYTE* coverage, BYTE scale, BYTE* row, LONG x,
                           LONG y, LONG count, LONG* done, INT step);

    CImageBase* m_pImage = nullptr;
    CImageDescriptor m_Desc;
    WORD m_nPlanes = 0;
    WORD m_nSamples = 0;
    INT m_nMode = -1;
    std::unique_ptr<BYTE[]> m_pCoverage;
    std::unique_ptr<BYTE[]> m_pMaskRow;
    std::unique_ptr<BYTE[]> m_pColourRow;
    // Where the last BlendRow's pixels began (x, or the clip's left edge).
    LONG m_nRunStart = 0;
};
