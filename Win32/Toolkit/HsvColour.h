#pragma once
// The colour model of the colour picker: hue in whole degrees 0..360,
// saturation and value in thousandths (0..1000), and the spectrum field of
// one hue (saturation growing to the right, value growing upward).

#include <vector>

#include "Platform/Win/Win32.h"

struct HsvColour {
    int hue = 0;
    int saturation = 0;
    int value = 0;
    bool operator==(const HsvColour&) const = default;
};

// The hue (60 x the sextant truncated, 360 past the circle), saturation and
// value (rounded) of a colour.
HsvColour RgbToHsv(COLORREF colour);
// The colour of a hue in degrees and a saturation and value in thousandths;
// each channel 255 x the channel, truncated and capped at 255. Inputs
// outside their ranges (or not finite) are brought to the nearest end.
COLORREF HsvToRgb(double hue, double saturation, double value);

// The spectrum of `hue` over a field `width` x `height`: entry y x width + x
// is the colour of saturation round(x x 1000 / width) and value
// round(y x 1000 / height), each at most 1000; row 0 is the lowest value.
// `buffer` is resized to hold at least the field.
void BuildSpectrum(std::vector<COLORREF>& buffer, int width, int height, int hue);

// The saturation and value (in the hue's place, 0) under the point (x, y)
// of a field `width` x `height`, measured from the top-left corner of the
// field's rectangle as a drag reads it: saturation reaches 1000 at
// x = width - 1, value 1000 at the top row; both stay within 0..1000. A
// field one pixel wide (high) has the single saturation (value) 0.
HsvColour SpectrumPointAt(int x, int y, int width, int height);
