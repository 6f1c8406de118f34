#pragma once
// The settings block of an effect template: the binary image of one effect
// that a template file keeps (colour 248 bytes, text 8520, motion 480,
// spectrum 248). The effects themselves persist as profile text, so this
// is the one binary form they have.
//
// Layout, little-endian, field by field in the order of the effect's data,
// each field at its natural alignment (a double, and a time, on a multiple
// of 8): first the fields every effect has (a zero word where the effect's
// table pointer stood, the start and end times, the kind, the four key
// times, the preset, a zero word for the renderer), then the kind's own.
// A time is 32 bytes: hours, minutes and seconds (u32 each), 4 zero
// bytes, the units (double), the units per second (u32) and 4 zero bytes.
// Colours are COLORREF words, the text effect's text 4000 UTF-16 units and
// its font a 92-byte LOGFONTW. Words that stand for run-time references
// (the renderer, the motion effect's overlay path and scene) are written
// as zero and never read; everything the layout does not name is zero.
//
// Reading takes the block's values into an effect of the block's kind;
// texts are terminated inside their fields and a time without units per
// second takes microseconds.

#include "Platform/Win/Base/WinTypes.h"

class Effect;

namespace EffectSettingsBlock {

constexpr DWORD kColorBytes = 248;
constexpr DWORD kTextBytes = 8520;
constexpr DWORD kMotionBytes = 480;
constexpr DWORD kSpectrumBytes = 248;

// The block size of effect kind `kind` (Effect::kText ...); 0 for none.
DWORD SizeOf(INT kind);
// Writes `effect` into `block` of `size` bytes (the kind's size); false
// when the size is not the kind's.
bool Write(const Effect& effect, BYTE* block, DWORD size);
// Reads `block` into `effect`; false (the effect unchanged) when the size
// is not the effect kind's.
bool Read(const BYTE* block, DWORD size, Effect& effect);

} // namespace EffectSettingsBlock
