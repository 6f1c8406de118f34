/*
 * Converts an effect to and from its fixed-size settings block. Write and Read check the size
 * against SizeOf, then handle the common fields and after them the kind's own. The kind-specific
 * functions are templates that take either a Writer or a Reader, so one sequence of calls defines
 * the layout for both directions. Reordering those calls or changing a field's type changes the
 * stored format. The offset is compared with the size only after the walk, so the size constants
 * must cover all that is walked.
 */
#include "Win32/Library/EffectSettingsBlock.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"

static_assert(std::endian::native == std::endian::little, "settings blocks are written in the host's byte order");

namespace EffectSettingsBlock {

namespace {

// Both directions walk the same layout: the writer copies values in, the
// reader copies them out, and both keep the offset.
class Writer {
public:
    // Holds a bare pointer without a length; the caller must supply a block large enough for the
    // whole walk.
    explicit Writer(BYTE* block) : m_block(block) {}
    template <typename T> void Value(const T& value)
    {
        // Padding is skipped and not written, so it keeps the zeros that Write put there.
        Align(alignof(T));
        std::memcpy(m_block + m_offset, &value, sizeof value);
        m_offset += sizeof value;
    }
    void Time(const CMediaTime& time)
    {
        // A time starts on a multiple of 8, although its first value alone would need less. From
        // its start the hours, minutes and seconds fill 12 bytes, the skip leads to the double at
        // 16, and the last skip ends it at 32.
        Align(8);
        Value(time.m_nHours);
        Value(time.m_nMinutes);
        Value(time.m_nSeconds);
        Skip(4);
        Value(time.m_dUnits);
        Value(time.m_nUnitsPerSecond);
        Skip(4);
    }
    void Wide(const WCHAR* text, DWORD count)
    {
        for (DWORD i = 0; i < count; ++i)
            Value(text[i]);
    }
    void Skip(DWORD bytes) { m_offset += bytes; }
    // Rounds up to the next multiple: offset 76 with alignment 8 gives 83 / 8 * 8 = 80, while 80
    // stays 80.
    void Align(DWORD alignment) { m_offset = (m_offset + alignment - 1) / alignment * alignment; }
    DWORD Offset() const { return m_offset; }

private:
    BYTE* m_block;
    DWORD m_offset = 0;
};

// Mirrors Writer step by step; a change to the alignment or skips in one must be made in the
// other, or later fields shift.
class Reader {
public:
    explicit Reader(const BYTE* block) : m_block(block) {}
    template <typename T> void Value(T& value)
    {
        Align(alignof(T));
        std::memcpy(&value, m_block + m_offset, sizeof value);
        m_offset += sizeof value;
    }
    void Time(CMediaTime& time)
    {
        Align(8);
        Value(time.m_nHours);
        Value(time.m_nMinutes);
        Value(time.m_nSeconds);
        Skip(4);
        Value(time.m_dUnits);
        Value(time.m_nUnitsPerSecond);
        Skip(4);
        if (time.m_nUnitsPerSecond == 0)
            time.m_nUnitsPerSecond = CMediaTime::kMicroseconds;
    }
    void Wide(WCHAR* text, DWORD count)
    {
        for (DWORD i = 0; i < count; ++i)
            Value(text[i]);
        // The last unit is overwritten even when the field was full, so count must be at least 1
        // and a full text loses its final unit.
        text[count - 1] = 0;
    }
    void Skip(DWORD bytes) { m_offset += bytes; }
    void Align(DWORD alignment) { m_offset = (m_offset + alignment - 1) / alignment * alignment; }
    DWORD Offset() const { return m_offset; }

private:
    const BYTE* m_block;
    DWORD m_offset = 0;
};

// Must stay in step with ReadCommon, since these two are written separately. The common part ends
// at byte 216: two times end at 72, the kind at 76, the key times run from 80 to 208, and the
// preset and last word add 8.
void WriteCommon(Writer& io, const Effect& effect)
{
    io.Skip(4);
    io.Time(effect.GetStartTime());
    io.Time(effect.GetEndTime());
    io.Value(static_cast<INT>(effect.GetKind()));
    for (int i = 0; i < 4; ++i)
        io.Time(effect.GetKeyTime(i));
    io.Value(static_cast<INT>(effect.GetPreset()));
    io.Skip(4);
}

void ReadCommon(Reader& io, Effect& effect)
{
    CMediaTime time;
    io.Skip(4);
    io.Time(time);
    effect.SetStartTime(time);
    io.Time(time);
    effect.SetEndTime(time);
    INT kind = 0;
    // Read only to move the offset; the value is dropped, and KindFields goes by the effect's own
    // kind.
    io.Value(kind);
    for (int i = 0; i < 4; ++i) {
        io.Time(time);
        effect.SetKeyTime(time, i);
    }
    INT preset = 0;
    io.Value(preset);
    effect.SetPreset(preset);
    io.Skip(4);
}

// The kinds' own fields; E is the effect, const for the writer.
template <typename Io, typename E> void ColorFields(Io& io, E& e)
{
    io.Value(e.m_nRedShift);
    io.Value(e.m_nGreenShift);
    io.Value(e.m_nBlueShift);
    io.Value(e.m_nSaturation);
    io.Value(e.m_nBrightness);
    io.Value(e.m_nContrast);
    io.Value(e.m_bMonochrome);
    io.Value(e.m_nSpare);
}

template <typename Io, typename E> void SpectrumFields(Io& io, E& e)
{
    io.Value(e.m_crColor);
    io.Value(e.m_nLevelStart);
    io.Value(e.m_nLevelHold);
    io.Value(e.m_nLevelEnd);
    io.Value(e.m_nLevelMin);
    io.Value(e.m_nLevelMax);
    io.Value(e.m_nStyle);
}

// Copying each member keeps the layout explicit: five 4-byte values, eight single bytes and 32
// UTF-16 units make 20 + 8 + 64 = 92 bytes.
template <typename Io, typename F> void FontFields(Io& io, F& lf)
{
    io.Value(lf.lfHeight);
    io.Value(lf.lfWidth);
    io.Value(lf.lfEscapement);
    io.Value(lf.lfOrientation);
    io.Value(lf.lfWeight);
    io.Value(lf.lfItalic);
    io.Value(lf.lfUnderline);
    io.Value(lf.lfStrikeOut);
    io.Value(lf.lfCharSet);
    io.Value(lf.lfOutPrecision);
    io.Value(lf.lfClipPrecision);
    io.Value(lf.lfQuality);
    io.Value(lf.lfPitchAndFamily);
    io.Wide(lf.lfFaceName, LF_FACESIZE);
}

template <typename Io, typename E> void TextFields(Io& io, E& e)
{
    io.Value(e.m_nTextAlign);
    io.Value(e.m_nStyleFlags);
    io.Value(e.m_dScaleY);
    io.Value(e.m_dScaleX);
    io.Value(e.m_dOffsetPercent);
    io.Value(e.m_dEdgePercent);
    io.Value(e.m_dOffsetAngle);
    io.Value(e.m_dOutlineFraction);
    io.Wide(e.m_szText, TextEffect::kMaxText);
    io.Value(e.m_dFrameRate);
    FontFields(io, e.m_lf);
    for (auto& state : e.m_keyStates) {
        io.Value(state.m_crColor1);
        io.Value(state.m_crColor2);
        io.Value(state.m_crColor3);
        io.Value(state.m_nAnchor);
        io.Value(state.m_fX);
        io.Value(state.m_fY);
        io.Value(state.m_fExtra1);
        io.Value(state.m_fExtra2);
        io.Value(state.m_nSpare);
    }
}

template <typename Io, typename E> void MotionFields(Io& io, E& e)
{
    // The overlay path and the overlay scene are the effect's run-time
    // references: zero in the block.
    io.Skip(4);
    // The skipped word ends at 220, so the time's own alignment moves it to 224.
    io.Time(e.m_tOverlayOffset);
    io.Skip(4);
    io.Value(e.m_nCompositeMode);
    io.Value(e.m_nKeyLevel);
    io.Value(e.m_crKeyColor);
    for (auto& key : e.m_keys) {
        io.Value(key.m_nAnchor);
        io.Value(key.m_nSize);
        io.Value(key.m_nOpacity);
        io.Value(key.m_nMode);
        io.Value(key.m_nKeyLevel);
        io.Value(key.m_crKey);
        io.Value(key.m_crShadow);
        io.Value(key.m_nShadowScale);
        io.Value(key.m_nShadowOpacity);
        io.Value(key.m_nShadowSoftness);
        io.Value(key.m_nSpare);
        io.Value(key.m_nShadowDX);
        io.Value(key.m_nShadowDY);
    }
}

// Casts to the concrete kind while keeping constness, so the same field functions accept the const
// effect of Write and the mutable one of Read. The cast is unchecked and relies on GetKind
// matching the real class.
template <typename K, typename E> auto& As(E& effect)
{
    if constexpr (std::is_const_v<E>)
        return static_cast<const K&>(effect);
    else
        return static_cast<K&>(effect);
}

template <typename Io, typename E> void KindFields(Io& io, E& effect)
{
    switch (effect.GetKind()) {
    case Effect::kColor:
        ColorFields(io, As<ColorEffect>(effect));
        break;
    case Effect::kSpectrum:
        SpectrumFields(io, As<SpectrumEffect>(effect));
        break;
    case Effect::kText:
        TextFields(io, As<TextEffect>(effect));
        break;
    case Effect::kMotion:
        MotionFields(io, As<MotionEffect>(effect));
        break;
    default:
        break;
    }
}

} // namespace

DWORD SizeOf(INT kind)
{
    switch (kind) {
    case Effect::kColor:
        return kColorBytes;
    case Effect::kText:
        return kTextBytes;
    case Effect::kMotion:
        return kMotionBytes;
    case Effect::kSpectrum:
        return kSpectrumBytes;
    default:
        return 0;
    }
}

bool Write(const Effect& effect, BYTE* block, DWORD size)
{
    // An unknown kind has size 0 and is refused here, before anything is written.
    if (!block || size == 0 || size != SizeOf(effect.GetKind()))
        return false;
    // Skipped words and padding are never written by the walk, so this is what makes them zero.
    std::memset(block, 0, size);
    Writer io(block);
    WriteCommon(io, effect);
    KindFields(io, effect);
    return io.Offset() <= size;
}

// The effect must already be of the block's kind. The size cannot settle that alone, as colour and
// spectrum blocks both have 248 bytes.
bool Read(const BYTE* block, DWORD size, Effect& effect)
{
    if (!block || size == 0 || size != SizeOf(effect.GetKind()))
        return false;
    Reader io(block);
    ReadCommon(io, effect);
    KindFields(io, effect);
    return io.Offset() <= size;
}

} // namespace EffectSettingsBlock
