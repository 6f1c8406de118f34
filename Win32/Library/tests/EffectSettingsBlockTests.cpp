// The settings blocks of the four effect kinds: every field at its offset,
// the run-time words zero, and every field back through a read.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Win32/Library/EffectSettingsBlock.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

using Block = std::vector<BYTE>;

// Copies the bytes out with memcpy, so the offset need not be aligned for T and no object is read
// through a pointer of another type. There is no bounds check: offset plus sizeof(T) must stay
// within the block, and T must be trivially copyable.
template <typename T> T At(const Block& block, size_t offset)
{
    T value{};
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// The block gets exactly the size SizeOf gives for the effect's kind. It starts zeroed, so a word
// that Write leaves alone also reads as zero in the checks. EXPECT is used because gtest's ASSERT
// macros need a function returning void.
Block Written(const Effect& effect)
{
    Block block(EffectSettingsBlock::SizeOf(effect.GetKind()));
    EXPECT_TRUE(EffectSettingsBlock::Write(effect, block.data(), static_cast<DWORD>(block.size())));
    return block;
}

// Distinct values in every common field.
void FillCommon(Effect& effect)
{
    // The start time leaves its divisor to the default, which ExpectCommon expects as 1000000,
    // while the end time passes 1000, so the stored divisor is seen to be each time's own.
    effect.SetStartTime(CMediaTime(1, 2, 3, 4.5));
    effect.SetEndTime(CMediaTime(5, 6, 7, 8.5, 1000));
    // Index 2, for example, gives 0 h 2 min 12 s and 300.75 units, so two swapped key times would
    // show. ExpectCommon and ExpectCommonRead repeat these formulas and must change with them.
    for (int i = 0; i < 4; ++i)
        effect.SetKeyTime(CMediaTime(0, i, 10 + i, 100.25 * (i + 1)), i);
    effect.SetPreset(7);
}

// A time takes 32 bytes: three DWORDs, a zero word at 12 that brings the double to offset 16, the
// units per second at 24 and a closing zero word at 28. A failure prints the offset where the time
// starts, not that of the word.
void ExpectTime(const Block& block, size_t offset, DWORD h, DWORD m, DWORD s, double units, DWORD perSecond)
{
    EXPECT_EQ(At<DWORD>(block, offset), h) << offset;
    EXPECT_EQ(At<DWORD>(block, offset + 4), m) << offset;
    EXPECT_EQ(At<DWORD>(block, offset + 8), s) << offset;
    EXPECT_EQ(At<DWORD>(block, offset + 12), 0u) << offset;
    EXPECT_EQ(At<double>(block, offset + 16), units) << offset;
    EXPECT_EQ(At<DWORD>(block, offset + 24), perSecond) << offset;
    EXPECT_EQ(At<DWORD>(block, offset + 28), 0u) << offset;
}

// Checks the 216 bytes that all four kinds share, against the values of FillCommon; the fields of
// the kind itself follow from 216.
void ExpectCommon(const Block& block, INT kind)
{
    EXPECT_EQ(At<DWORD>(block, 0), 0u) << "the table pointer's word";
    EXPECT_EQ(At<DWORD>(block, 4), 0u);
    ExpectTime(block, 8, 1, 2, 3, 4.5, 1000000);
    ExpectTime(block, 40, 5, 6, 7, 8.5, 1000);
    EXPECT_EQ(At<INT>(block, 72), kind);
    EXPECT_EQ(At<DWORD>(block, 76), 0u);
    // Four times of 32 bytes start at 80, 112, 144 and 176 and end at 208, where the preset
    // stands.
    for (int i = 0; i < 4; ++i)
        ExpectTime(block, 80 + 32 * i, 0, i, 10 + i, 100.25 * (i + 1), 1000000);
    EXPECT_EQ(At<INT>(block, 208), 7);
    EXPECT_EQ(At<DWORD>(block, 212), 0u) << "the renderer's word";
}

// The counterpart of ExpectCommon for an effect filled by Read. The end time is compared by its
// units and divisor, the part in which it differs from the other times.
void ExpectCommonRead(const Effect& effect)
{
    EXPECT_EQ(effect.GetStartTime(), CMediaTime(1, 2, 3, 4.5));
    EXPECT_EQ(effect.GetEndTime().m_nUnitsPerSecond, 1000u);
    EXPECT_EQ(effect.GetEndTime().m_dUnits, 8.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(effect.GetKeyTime(i), CMediaTime(0, i, 10 + i, 100.25 * (i + 1))) << i;
    EXPECT_EQ(effect.GetPreset(), 7);
}

} // namespace

TEST(EffectSettingsBlock, SizesAreTheKindsOwn)
{
    // The sizes follow from the layouts: 216 + 8 * 4 = 248 for colour and spectrum, 272 + 4 * 52 =
    // 480 for motion, and 8372 + 4 * 36 + 4 = 8520 for text. An unknown kind has size 0.
    EXPECT_EQ(EffectSettingsBlock::SizeOf(Effect::kColor), 248u);
    EXPECT_EQ(EffectSettingsBlock::SizeOf(Effect::kText), 8520u);
    EXPECT_EQ(EffectSettingsBlock::SizeOf(Effect::kMotion), 480u);
    EXPECT_EQ(EffectSettingsBlock::SizeOf(Effect::kSpectrum), 248u);
    EXPECT_EQ(EffectSettingsBlock::SizeOf(9), 0u);
    ColorEffect colour;
    BYTE small[100];
    // 100 bytes are fewer than the 248 a colour block needs, so both directions must refuse by
    // returning false.
    EXPECT_FALSE(EffectSettingsBlock::Write(colour, small, sizeof small));
    EXPECT_FALSE(EffectSettingsBlock::Read(small, sizeof small, colour));
}

TEST(EffectSettingsBlock, ColourFieldsStandAtTheirOffsets)
{
    ColorEffect effect;
    FillCommon(effect);
    effect.m_nRedShift = -11;
    effect.m_nGreenShift = 12;
    effect.m_nBlueShift = -13;
    effect.m_nSaturation = -100;
    effect.m_nBrightness = 15;
    effect.m_nContrast = -16;
    effect.m_bMonochrome = 1;
    effect.m_nSpare = 18;
    const Block block = Written(effect);
    ExpectCommon(block, Effect::kColor);
    // In the order of the block, one INT each: index 3, the saturation, stands at 216 + 12 = 228.
    // Mixed signs and different values make a swapped field or a lost sign visible.
    const INT expected[] = {-11, 12, -13, -100, 15, -16, 1, 18};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(At<INT>(block, 216 + 4 * i), expected[i]) << i;

    ColorEffect read;
    ASSERT_TRUE(EffectSettingsBlock::Read(block.data(), 248, read));
    ExpectCommonRead(read);
    EXPECT_EQ(read.m_nRedShift, -11);
    EXPECT_EQ(read.m_nGreenShift, 12);
    EXPECT_EQ(read.m_nBlueShift, -13);
    EXPECT_EQ(read.m_nSaturation, -100);
    EXPECT_EQ(read.m_nBrightness, 15);
    EXPECT_EQ(read.m_nContrast, -16);
    EXPECT_EQ(read.m_bMonochrome, 1);
    EXPECT_EQ(read.m_nSpare, 18);
    EXPECT_EQ(read.GetRenderer(), nullptr);
}

TEST(EffectSettingsBlock, SpectrumFieldsStandAtTheirOffsets)
{
    SpectrumEffect effect;
    FillCommon(effect);
    effect.m_crColor = 0x00123456;
    effect.m_nLevelStart = 21;
    effect.m_nLevelHold = 22;
    effect.m_nLevelEnd = 23;
    effect.m_nLevelMin = 4;
    effect.m_nLevelMax = 95;
    effect.m_nStyle = 17;
    const Block block = Written(effect);
    ExpectCommon(block, Effect::kSpectrum);
    // Seven fields fill 28 bytes; the eighth entry is the zero word at 244 that completes the 248
    // bytes.
    const DWORD expected[] = {0x00123456, 21, 22, 23, 4, 95, 17, 0};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(At<DWORD>(block, 216 + 4 * i), expected[i]) << i;

    SpectrumEffect read;
    ASSERT_TRUE(EffectSettingsBlock::Read(block.data(), 248, read));
    ExpectCommonRead(read);
    EXPECT_EQ(read.m_crColor, 0x00123456u);
    EXPECT_EQ(read.m_nLevelStart, 21);
    EXPECT_EQ(read.m_nLevelHold, 22);
    EXPECT_EQ(read.m_nLevelEnd, 23);
    EXPECT_EQ(read.m_nLevelMin, 4);
    EXPECT_EQ(read.m_nLevelMax, 95);
    EXPECT_EQ(read.m_nStyle, 17);
}

TEST(EffectSettingsBlock, TextFieldsStandAtTheirOffsets)
{
    TextEffect effect;
    FillCommon(effect);
    effect.m_nTextAlign = 2;
    effect.m_nStyleFlags = 0x33;
    effect.m_dScaleY = 1.5;
    effect.m_dScaleX = 2.5;
    effect.m_dOffsetPercent = 3.5;
    effect.m_dEdgePercent = 4.5;
    effect.m_dOffsetAngle = -45.0;
    effect.m_dOutlineFraction = 0.125;
    effect.SetText(u"Hello\r\nworld");
    // Sets the last unit before the final terminator, far behind the end of the string, to prove
    // that the whole array is stored and not just the text up to its first zero.
    effect.m_szText[TextEffect::kMaxText - 2] = u'Z';
    effect.m_dFrameRate = 29.97;
    effect.m_lf.lfHeight = -24;
    effect.m_lf.lfWidth = 3;
    effect.m_lf.lfEscapement = 4;
    effect.m_lf.lfOrientation = 5;
    effect.m_lf.lfWeight = 700;
    effect.m_lf.lfItalic = 1;
    effect.m_lf.lfUnderline = 2;
    effect.m_lf.lfStrikeOut = 3;
    effect.m_lf.lfCharSet = 4;
    effect.m_lf.lfOutPrecision = 5;
    effect.m_lf.lfClipPrecision = 6;
    effect.m_lf.lfQuality = 7;
    effect.m_lf.lfPitchAndFamily = 8;
    // 12 bytes are the five UTF-16 units of the name and its terminator.
    std::memcpy(effect.m_lf.lfFaceName, u"Arial", 12);
    for (int i = 0; i < 4; ++i) {
        TextKeyState& state = effect.m_keyStates[i];
        state.m_crColor1 = 0x01000000u + i;
        state.m_crColor2 = 0x02000000u + i;
        state.m_crColor3 = 0x03000000u + i;
        // Sets both low bytes, from 0x0101 for the first state to 0x0404 for the fourth.
        state.m_nAnchor = 0x0101 * (i + 1);
        state.m_fX = 0.25f * i;
        state.m_fY = 0.125f * i;
        state.m_fExtra1 = 1.5f + i;
        state.m_fExtra2 = 2.5f + i;
        state.m_nSpare = 40 + i;
    }
    const Block block = Written(effect);
    ExpectCommon(block, Effect::kText);
    EXPECT_EQ(At<INT>(block, 216), 2);
    EXPECT_EQ(At<INT>(block, 220), 0x33);
    const double doubles[] = {1.5, 2.5, 3.5, 4.5, -45.0, 0.125};
    for (size_t i = 0; i < std::size(doubles); ++i)
        EXPECT_EQ(At<double>(block, 224 + 8 * i), doubles[i]) << i;
    EXPECT_EQ(At<WCHAR>(block, 272), u'H');
    EXPECT_EQ(At<WCHAR>(block, 272 + 2 * 5), u'\r');
    // kMaxText is 4000, so index 3998 lies at 272 + 7996 = 8268. The array ends at 8272, where the
    // frame rate follows.
    EXPECT_EQ(At<WCHAR>(block, 272 + 2 * 3998), u'Z');
    EXPECT_EQ(At<double>(block, 8272), 29.97);
    EXPECT_EQ(At<LONG>(block, 8280), -24);
    EXPECT_EQ(At<LONG>(block, 8284), 3);
    EXPECT_EQ(At<LONG>(block, 8288), 4);
    EXPECT_EQ(At<LONG>(block, 8292), 5);
    EXPECT_EQ(At<LONG>(block, 8296), 700);
    // The eight one-byte font fields were given 1 to 8 in their order, so byte i holds i + 1. They
    // follow five LONGs and end at 8308, where the face name begins.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block[8300 + i], i + 1) << i;
    EXPECT_EQ(At<WCHAR>(block, 8308), u'A');
    EXPECT_EQ(At<WCHAR>(block, 8308 + 8), u'l');
    for (int i = 0; i < 4; ++i) {
        // The face name's 32 units take 64 bytes, from 8308 to 8372. Each key state has nine
        // 4-byte fields, 36 bytes, so the second one starts at 8408.
        const size_t at = 8372 + 36 * i;
        EXPECT_EQ(At<DWORD>(block, at), 0x01000000u + i);
        EXPECT_EQ(At<DWORD>(block, at + 4), 0x02000000u + i);
        EXPECT_EQ(At<DWORD>(block, at + 8), 0x03000000u + i);
        EXPECT_EQ(At<INT>(block, at + 12), 0x0101 * (i + 1));
        // The float values are sums of a few powers of two, so exact comparison holds without a
        // tolerance.
        EXPECT_EQ(At<float>(block, at + 16), 0.25f * i);
        EXPECT_EQ(At<float>(block, at + 20), 0.125f * i);
        EXPECT_EQ(At<float>(block, at + 24), 1.5f + i);
        EXPECT_EQ(At<float>(block, at + 28), 2.5f + i);
        EXPECT_EQ(At<INT>(block, at + 32), 40 + i);
    }
    // The key states end at 8372 + 144 = 8516; this word rounds the block up to 8520, a multiple
    // of 8.
    EXPECT_EQ(At<DWORD>(block, 8516), 0u);

    TextEffect read;
    ASSERT_TRUE(EffectSettingsBlock::Read(block.data(), 8520, read));
    ExpectCommonRead(read);
    EXPECT_EQ(read.m_nTextAlign, 2);
    EXPECT_EQ(read.m_nStyleFlags, 0x33);
    EXPECT_EQ(read.m_dScaleY, 1.5);
    EXPECT_EQ(read.m_dScaleX, 2.5);
    EXPECT_EQ(read.m_dOffsetPercent, 3.5);
    EXPECT_EQ(read.m_dEdgePercent, 4.5);
    EXPECT_EQ(read.m_dOffsetAngle, -45.0);
    EXPECT_EQ(read.m_dOutlineFraction, 0.125);
    // Compares the full array, including the units after the first terminator and the Z near its
    // end.
    EXPECT_EQ(std::memcmp(read.m_szText, effect.m_szText, sizeof read.m_szText), 0);
    EXPECT_EQ(read.m_dFrameRate, 29.97);
    EXPECT_EQ(std::memcmp(&read.m_lf, &effect.m_lf, sizeof read.m_lf), 0);
    EXPECT_EQ(std::memcmp(read.m_keyStates, effect.m_keyStates, sizeof read.m_keyStates), 0);
}

TEST(EffectSettingsBlock, MotionFieldsStandAtTheirOffsetsWithoutTheOverlay)
{
    MotionEffect effect;
    FillCommon(effect);
    effect.SetOverlayPath("/media/overlay.avi");
    effect.m_tOverlayOffset = CMediaTime(0, 0, 9, 250.0);
    effect.m_nCompositeMode = MotionEffect::kDropShadow;
    effect.m_nKeyLevel = 99;
    effect.m_crKeyColor = 0x00ABCDEF;
    for (int k = 0; k < 4; ++k) {
        // Fills a key through a pointer to its first field, which relies on its 13 INTs standing
        // in a row from m_nAnchor. Adding or moving a field there changes this loop and the
        // offsets below.
        INT* fields = &effect.m_keys[k].m_nAnchor;
        for (int f = 0; f < 13; ++f)
            fields[f] = 100 * (k + 1) + f;
    }
    const Block block = Written(effect);
    ExpectCommon(block, Effect::kMotion);
    // The effect has an overlay path, yet its word is written as zero: neither the path nor a
    // pointer to it goes into the block.
    EXPECT_EQ(At<DWORD>(block, 216), 0u) << "the overlay path's word";
    EXPECT_EQ(At<DWORD>(block, 220), 0u);
    ExpectTime(block, 224, 0, 0, 9, 250.0, 1000000);
    EXPECT_EQ(At<DWORD>(block, 256), 0u) << "the overlay scene's word";
    EXPECT_EQ(At<INT>(block, 260), MotionEffect::kDropShadow);
    EXPECT_EQ(At<INT>(block, 264), 99);
    EXPECT_EQ(At<DWORD>(block, 268), 0x00ABCDEFu);
    for (int k = 0; k < 4; ++k)
        for (int f = 0; f < 13; ++f)
            EXPECT_EQ(At<INT>(block, 272 + 52 * k + 4 * f), 100 * (k + 1) + f) << k << " " << f;

    MotionEffect read;
    read.SetOverlayPath("/kept.avi");
    ASSERT_TRUE(EffectSettingsBlock::Read(block.data(), 480, read));
    ExpectCommonRead(read);
    EXPECT_EQ(read.m_tOverlayOffset, CMediaTime(0, 0, 9, 250.0));
    EXPECT_EQ(read.m_nCompositeMode, MotionEffect::kDropShadow);
    EXPECT_EQ(read.m_nKeyLevel, 99);
    EXPECT_EQ(read.m_crKeyColor, 0x00ABCDEFu);
    EXPECT_EQ(std::memcmp(read.m_keys, effect.m_keys, sizeof read.m_keys), 0);
    EXPECT_EQ(read.GetOverlayScene(), nullptr);
}

TEST(EffectSettingsBlock, DamagedTextsAndTimesAreReadSafely)
{
    // Every byte 0xFF: texts without terminators, pointer-like words and
    // times with odd divisors; a time with no units per second takes
    // microseconds.
    Block block(8520, 0xFF);
    TextEffect read;
    // Read takes a block of the right size even when its contents make no sense, here with a kind
    // word of -1; it repairs fields instead of refusing.
    ASSERT_TRUE(EffectSettingsBlock::Read(block.data(), 8520, read));
    // The block holds 0xFFFF in the last unit of both texts, so these zeros must come from Read
    // itself. Without them, code looking for the end of the string would run past the array.
    EXPECT_EQ(read.m_szText[TextEffect::kMaxText - 1], 0);
    EXPECT_EQ(read.m_lf.lfFaceName[LF_FACESIZE - 1], 0);
    // The renderer's word at 212 is all ones here and must not be taken over as a pointer.
    EXPECT_EQ(read.GetRenderer(), nullptr);
    Block zero(248, 0);
    ColorEffect colour;
    ASSERT_TRUE(EffectSettingsBlock::Read(zero.data(), 248, colour));
    // The divisor of the first key time is the word at 80 + 24 = 104. It is zero here, and
    // replacing it keeps later conversions from dividing by zero.
    EXPECT_EQ(colour.GetKeyTime(0).m_nUnitsPerSecond, CMediaTime::kMicroseconds);
}
