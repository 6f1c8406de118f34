#pragma once
// The storyboard view's editing modes, each with its docked panel. The
// numbers are kept as they are: a mode is also the index of its panel in
// the mode panel table, of its button on the mode selector and of its tabs
// in the library, and the library's template files store it.

enum class EditingMode : int {
    None = -1,
    Text = 0,
    Motion = 1,
    Transitions = 2,
    Spectrum = 3,
    Audio = 4,
    Color = 5,
    Capture = 6,
    CuttingRoom = 7,
    VideoOutput = 8,
    WebPublish = 9,
};

inline constexpr int kEditingModeCount = 10;

// The mode's number, for the tables indexed by mode and the files that
// store it.
constexpr int ModeNumber(EditingMode mode) { return static_cast<int>(mode); }

// The mode of a stored or table number; numbers outside the modes are
// kept, so that a caller can refuse them.
constexpr EditingMode ModeOfNumber(int number) { return static_cast<EditingMode>(number); }
