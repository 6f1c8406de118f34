#pragma once
// The media library's art: the default item and audio pictures of the
// bitmap module (rows of the program's table), and the library's interface
// pictures, which live as MIB picture blocks in the "LibUI" store rather
// than in the bitmap module.
//
// A "LibUI" picture is drawn on a keyed canvas: the key becomes fully
// transparent, every other pixel takes the row's alpha (255 but for the
// translucent shade). Pictures with states stack them vertically in equal
// bands; nine-sliced pictures have sides divisible by 3.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void PaintDefaultItem(Canvas& canvas, const SkinRow& row, int frame);
void PaintStereoAudio(Canvas& canvas, const SkinRow& row, int frame);
void PaintMonoAudio(Canvas& canvas, const SkinRow& row, int frame);
void PaintMediaFile(Canvas& canvas, const SkinRow& row, int frame);
void PaintColumnResize(Canvas& canvas, const SkinRow& row, int frame);

inline constexpr std::array kLibraryBitmapArt = {
    SkinRow{.id = 672, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintMediaFile,
            .use = "the thumbnail of a media file that is neither a video nor a still"},
    SkinRow{.id = 682, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintStereoAudio,
            .use = "the library picture of a stereo audio file"},
    SkinRow{.id = 683, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintMonoAudio,
            .use = "the library picture of a mono audio file"},
    SkinRow{.id = 702, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintDefaultItem,
            .use = "the default picture of a library item"},
    SkinRow{.id = 971, .kind = Kind::Cursor, .width = 32, .height = 32, .hotX = 15, .hotY = 15, .keyed = true,
            .key = kMagentaKey, .paint = PaintColumnResize,
            .use = "the cursor over a divider of the library's report header"},
};

struct LibUIRow;
using LibUIPainter = void (*)(Canvas& canvas, const LibUIRow& row, int band);

// One picture of the "LibUI" store.
struct LibUIRow {
    const char* name;
    int width;
    int height;
    // Equal bands stacked vertically; the painter draws one at a time.
    int bands;
    LibUIPainter paint;
    // Written run-length coded in the store (else raw).
    bool coded = true;
    // Alpha of every pixel that is not the key.
    int alpha = 255;
    int glyph = 0;
};

std::span<const LibUIRow> LibUITable();

// The picture's pixels as a raw MIB block (blue, green, red, alpha,
// premultiplied).
std::vector<std::uint8_t> LibUIBlock(const LibUIRow& row);

// Writes every picture as a raw block named after it and "libui.list"
// ("<name> coded|raw" a line) into the folder.
bool WriteLibUIArt(const std::string& folder, std::string& error);

} // namespace skinart
