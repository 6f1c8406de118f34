/*
 * Converts between an image descriptor and the typed values of the property list. ValuesOf packs a
 * descriptor into an array indexed by property id; DefineProperties takes the defaults from it and
 * Apply the new values, so both give a property the same type code. Read goes the other way and
 * copies the stored values back into a descriptor.
 */
#include "Win32/Imaging/ImageProperties.h"

#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageDescriptor.h"

namespace {

// The values of properties 0-10, with the type codes the library gives
// each: in id order.
struct Values {
    CTaggedValue v[11];
};

Values ValuesOf(const CImageDescriptor& d)
{
    return {{CTaggedValue(d.m_strName), TaggedLong(d.m_nPixelType, TVT_VALUE32_21), CTaggedValue(d.m_rcBounds),
             TaggedUInt16(d.m_nPlaneCount), TaggedUInt16(d.m_nBitsPerSample), TaggedUInt8(d.m_nOpacity),
             TaggedLong(d.m_nBlendMode, TVT_VALUE32_22), CTaggedValue(LONG{d.m_bAlphaPlane}),
             CTaggedValue(LONG{d.m_bMaskPlane}), CTaggedValue(LONG{d.m_nValue9}), CTaggedValue(d.m_rcClip)}};
}

} // namespace

ImageProperties::ImageProperties()
{
    DefineProperties();
}

INT ImageProperties::DefineProperties()
{
    CImageDescriptor defaults;
    defaults.m_rcBounds = CGfxRect();
    defaults.m_rcClip = CGfxRect();
    const Values values = ValuesOf(defaults);
    for (INT id = kName; id <= kClip; ++id) {
        // Relies on ids 1 to 4 being consecutive: an id inserted among them would become set-once
        // too.
        const bool once = id >= kPixelType && id <= kBitsPerSample;
        if (!AddItem(id, values.v[id], once ? CPropertyItem::kOnce : CPropertyItem::kFree))
            return gfx::kErrAllocation;
    }
    return gfx::kOk;
}

INT ImageProperties::Apply(const CImageDescriptor& descriptor)
{
    // Tested before the first set, so a refused descriptor leaves the list as it was.
    if (descriptor.m_nPlaneCount == 0)
        return gfx::kErrUndefined;
    const Values values = ValuesOf(descriptor);
    for (INT id = kName; id <= kClip; ++id) {
        const INT result = SetProperty(id, values.v[id]);
        if (result != gfx::kOk)
            return result;
    }
    return gfx::kOk;
}

INT ImageProperties::Read(CImageDescriptor& d) const
{
    if (!HasAllValues())
        return gfx::kErrIncomplete;
    LONG alpha = 0;
    LONG mask = 0;
    LONG value9 = 0;
    const CTaggedValue* p[11];
    for (INT id = kName; id <= kClip; ++id) {
        p[id] = GetProperty(id);
        if (p[id] == nullptr)
            return gfx::kErrIncomplete;
    }
    // The copies stop at the first failure, so a failed read can leave earlier fields of d already
    // overwritten. The last three LONG locals reach d only after every copy has worked.
    const bool read = p[kName]->CopyString(d.m_strName) && p[kPixelType]->CopyLong(d.m_nPixelType) &&
                      p[kBounds]->CopyRect(d.m_rcBounds) && p[kPlaneCount]->CopyWord(d.m_nPlaneCount) &&
                      p[kBitsPerSample]->CopyWord(d.m_nBitsPerSample) && p[kOpacity]->CopyByte(d.m_nOpacity) &&
                      p[kBlendMode]->CopyLong(d.m_nBlendMode) && p[kAlphaPlane]->CopyLong(alpha) &&
                      p[kMaskPlane]->CopyLong(mask) && p[kValue9]->CopyLong(value9) &&
                      p[kClip]->CopyRect(d.m_rcClip);
    if (!read)
        return gfx::kErrIncomplete;
    d.m_bAlphaPlane = alpha;
    d.m_bMaskPlane = mask;
    d.m_nValue9 = value9;
    return gfx::kOk;
}
