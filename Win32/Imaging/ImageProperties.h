#pragma once
// The property list of an image: eleven properties whose ids match the
// fields of CImageDescriptor. Pixel type, bounds, plane count and bits per
// sample lock at their first set; the others can always be set.

#include "Win32/Imaging/PropertyList.h"

class CImageDescriptor;

class ImageProperties : public CPropertyList {
public:
    static constexpr INT kName = 0;
    static constexpr INT kPixelType = 1;
    static constexpr INT kBounds = 2;
    static constexpr INT kPlaneCount = 3;
    static constexpr INT kBitsPerSample = 4;
    static constexpr INT kOpacity = 5;
    static constexpr INT kBlendMode = 6;
    static constexpr INT kAlphaPlane = 7;
    static constexpr INT kMaskPlane = 8;
    static constexpr INT kValue9 = 9;
    static constexpr INT kClip = 10;

    ImageProperties();
    ImageProperties(const ImageProperties&) = default;
    ImageProperties& operator=(const ImageProperties&) = default;

    INT DefineProperties() override;

    // Sets properties 0-10 in id order from the descriptor; the first error
    // stops (earlier properties stay set). -19 for a plane count of 0.
    INT Apply(const CImageDescriptor& descriptor);
    // The eleven values; -14 when any is missing.
    INT Read(CImageDescriptor& descriptor) const;
};
