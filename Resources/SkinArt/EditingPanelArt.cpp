#include "Resources/SkinArt/EditingPanelArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Resources/SkinArt/Looks.h"

namespace skinart {

namespace {

constexpr Rgb kSky{86, 150, 214};
constexpr Rgb kHorizon{200, 224, 240};
constexpr Rgb kGrass{70, 150, 64};
constexpr Rgb kEarth{40, 96, 44};
constexpr Rgb kSun{250, 214, 80};
constexpr Rgb kRoof{190, 60, 50};
constexpr Rgb kWall{236, 226, 200};
constexpr Rgb kSideA{56, 110, 190};
constexpr Rgb kSideALight{120, 170, 230};
constexpr Rgb kSideB{226, 130, 40};
constexpr Rgb kSideBLight{250, 196, 110};
constexpr Rgb kEdge{250, 250, 250};

// The transition catalogue as its pictures show it, in catalogue order:
// picture id, family, direction, iris shape, style (the document model's
// catalogue holds the same figures). Each picture shows its transition a
// little before half-way: side A (blue, with a white sun) giving way to
// side B (orange, with a dark house), the sides that move drawn moved.
struct CatalogueRow {
    int id, family, direction, shape, style;
};
constexpr CatalogueRow kCatalogue[] = {
    {481, 0, 0, 0, 0},   {482, 1, 0, 0, 0},   {257, 2, 1, 0, 0},   {261, 2, 5, 0, 0},   {263, 2, 3, 0, 0},
    {259, 2, 7, 0, 0},   {763, 2, 1, 0, 3},   {764, 2, 5, 0, 3},   {765, 2, 3, 0, 3},   {766, 2, 7, 0, 3},
    {767, 2, 1, 0, 4},   {768, 2, 5, 0, 4},   {769, 2, 3, 0, 4},   {770, 2, 7, 0, 4},   {771, 2, 1, 0, 5},
    {772, 2, 5, 0, 5},   {773, 2, 3, 0, 5},   {774, 2, 7, 0, 5},   {280, 2, 2, 0, 0},   {262, 2, 4, 0, 0},
    {260, 2, 6, 0, 0},   {258, 2, 8, 0, 0},   {264, 3, 7, 0, 0},   {265, 3, 5, 0, 0},   {266, 4, 0, 0, 0},
    {267, 5, 0, 0, 0},   {278, 6, 1, 0, 0},   {281, 6, 5, 0, 0},   {277, 6, 7, 0, 0},   {279, 6, 3, 0, 0},
    {272, 7, 0, 1, 2},   {273, 7, 0, 2, 2},   {484, 7, 0, 3, 2},   {274, 7, 0, 4, 2},   {759, 7, 0, 1, 1},
    {760, 7, 0, 2, 1},   {762, 7, 0, 3, 1},   {761, 7, 0, 4, 1},   {275, 8, 5, 0, 0},   {276, 8, 7, 0, 0},
    {271, 9, 6, 0, 1},   {269, 9, 4, 0, 1},   {268, 9, 2, 0, 1},   {270, 9, 8, 0, 1},   {777, 9, 6, 0, 4},
    {775, 9, 4, 0, 4},   {776, 9, 2, 0, 4},   {778, 9, 8, 0, 4},   {788, 9, 6, 0, 3},   {790, 9, 4, 0, 3},
    {789, 9, 2, 0, 3},   {787, 9, 8, 0, 3},   {1015, 10, 3, 0, 1}, {1016, 10, 7, 0, 1}, {1017, 10, 1, 0, 1},
    {1014, 10, 5, 0, 1}, {1019, 10, 3, 0, 2}, {1020, 10, 7, 0, 2}, {1022, 10, 1, 0, 2}, {1018, 10, 5, 0, 2}};

struct PresetLook {
    int red, green, blue;
    bool grey;
};
// The colour presets as the picture shows them: channel shifts and grey.
constexpr PresetLook kPresets[] = {{0, 0, 0, false},  {0, 0, -12, false}, {0, 0, 12, false}, {0, 0, 0, true},
                                   {32, 16, 0, true}, {48, 24, 0, true},  {64, 32, 0, true}, {0, 0, 8, true},
                                   {0, 0, 16, true},  {0, 0, 32, true}};

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A small landscape: sky, sun, a house and a meadow.
void PaintLandscape(Canvas& canvas)
{
    const int w = canvas.Width(), h = canvas.Height();
    VerticalGradient(canvas, {0, 0, w, h * 3 / 5}, kSky, kHorizon);
    VerticalGradient(canvas, {0, h * 3 / 5, w, h}, kGrass, kEarth);
    FillCircle(canvas, {w * 3 / 4 * kSub, h / 4 * kSub}, h / 8 * kSub, kSun);
    const int left = w / 5, right = w / 5 + w / 4, top = h * 2 / 5;
    FillRect(canvas, {left, top, right, h * 3 / 4}, kWall);
    const SubPoint roof[] = {{(left - 3) * kSub, top * kSub},
                             {(right + 3) * kSub, top * kSub},
                             {(left + right) / 2 * kSub, (top - h / 6) * kSub}};
    FillPolygon(canvas, roof, kRoof);
}

const CatalogueRow& CatalogueRowOf(int id)
{
    for (const CatalogueRow& row : kCatalogue)
        if (row.id == id)
            return row;
    return kCatalogue[0];
}

// Where a pixel of the picture takes its colour from: side B or side A,
// and the point of that side's own picture (moved sides are offset).
struct Source {
    bool b;
    double x, y;
};

// Whether (x, y) lies inside the convex polygon `points` (either winding).
bool InsideConvex(const double (*points)[2], int count, double x, double y)
{
    int sign = 0;
    for (int i = 0; i < count; ++i) {
        const double* a = points[i];
        const double* b = points[(i + 1) % count];
        const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0) {
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    return true;
}

// The unit step from the edge a side wipes in from into the picture:
// direction 1 from the bottom, 3 from the right, 5 from the top, 7 from
// the left.
void EntryStep(int direction, double& ex, double& ey)
{
    ex = direction == 7 ? 1 : direction == 3 ? -1 : 0;
    ey = direction == 5 ? 1 : direction == 1 ? -1 : 0;
}

// The transition of `row` at progress `p` at pixel (x, y) of a w x h
// picture, as the transition's renderer lays out its two sides.
Source TransitionAt(const CatalogueRow& row, double p, double x, double y, double w, double h)
{
    const double cx = w / 2, cy = h / 2;
    const int dir = row.direction;
    switch (row.family) {
    case 0: // a cut: the two pictures side by side, no blend between them
        return {x >= cx, x, y};
    case 2: {
        if (dir == 2 || dir == 4 || dir == 6 || dir == 8) {
            // The corner wipes: a triangle growing from a corner.
            const double fx = (dir == 2 || dir == 4) ? w - x : x;
            const double fy = (dir == 2 || dir == 8) ? h - y : y;
            return {fx / (2 * p * w) + fy / (2 * p * h) <= 1.0, x, y};
        }
        double ex = 0, ey = 0;
        EntryStep(dir, ex, ey);
        // How far into the picture the edge has come, from its entry edge.
        const double along = ex > 0 ? x : ex < 0 ? w - x : ey > 0 ? y : h - y;
        const double size = ex != 0 ? w : h;
        const bool b = along < p * size;
        const bool moveA = row.style == 3 || row.style == 5;
        const bool moveB = row.style == 4 || row.style == 5;
        if (b && moveB)
            return {true, x + ex * (1 - p) * size, y + ey * (1 - p) * size};
        if (!b && moveA)
            return {false, x - ex * p * size, y - ey * p * size};
        return {b, x, y};
    }
    case 3: // blinds: four strips opening side by side
        if (dir == 7)
            return {std::fmod(x, w / 4) < p * (w / 4), x, y};
        return {std::fmod(y, h / 4) < p * (h / 4), x, y};
    case 4: { // a clock hand sweeping from six o'clock through nine
        double angle = std::atan2(-(x - cx), y - cy) * 180.0 / 3.14159265358979;
        if (angle < 0)
            angle += 360.0;
        return {angle < p * 360.0, x, y};
    }
    case 5: { // small squares turning over in a scattered order
        std::uint32_t v = static_cast<std::uint32_t>(x) / 5 * 2654435761u ^ static_cast<std::uint32_t>(y) / 5 * 40503u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        return {static_cast<double>(v % 64) < p * 64, x, y};
    }
    case 6: { // barn doors opening out (1, 7) or closing in (3, 5)
        const bool opening = dir == 1 || dir == 7;
        const double g = (dir == 7 || dir == 3) ? (w / 2) * (opening ? p : 1 - p) : (h / 2) * (opening ? p : 1 - p);
        const bool inBars = (dir == 7 || dir == 3) ? (x < g || x >= w - g) : (y < g || y >= h - g);
        return {opening ? inBars : !inBars, x, y};
    }
    case 7: { // iris: a figure growing (style 2) or shrinking (style 1)
        const bool shrinking = row.style == 1;
        const double q = shrinking ? 1 - p : p;
        bool inside = false;
        switch (row.shape) {
        case 1: {
            const double r = std::sqrt(w * w + h * h) * 0.5 * q;
            inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            break;
        }
        case 2: {
            // The cross closes in from the corners: its own progress.
            const double crossQ = row.style == 2 ? 1 - p : p;
            const double a = crossQ * w / 2, bb = crossQ * h / 2;
            const bool cross = (x >= a && x < w - a) || (y >= bb && y < h - bb);
            return {row.style == 2 ? cross : !cross, x, y};
        }
        case 3:
            inside = std::abs(x - cx) <= w / 2 * q + 5 && std::abs(y - cy) <= h / 2 * q + 5;
            break;
        default: {
            const double e = h * q * 1.5, d = w * q * 1.5;
            const double triangle[3][2] = {{cx, cy - e}, {cx - d, cy + e}, {cx + d, cy + e}};
            inside = InsideConvex(triangle, 3, x, y);
            break;
        }
        }
        return {shrinking ? !inside : inside, x, y};
    }
    case 8: { // a comb: thin strips filling from alternate ends
        if (dir == 7) {
            const bool even = (static_cast<int>(y) / 5) % 2 == 0;
            return {even ? x >= w - w * p : x < w * p, x, y};
        }
        const bool even = (static_cast<int>(x) / 5) % 2 == 0;
        return {even ? y >= h - h * p : y < h * p, x, y};
    }
    case 9: { // a quarter opening from a corner, still, sliding or pushing
        const double sx = (dir == 6 || dir == 8) ? w * p : (1 - p) * w;
        const double sy = (dir == 6 || dir == 4) ? h * p : (1 - p) * h;
        const bool left = x < sx, top = y < sy;
        // The quarter that opens, by direction, and for style 3 the one A
        // keeps.
        const bool pushing = row.style == 3;
        bool wantLeft = dir == 6 || dir == 8, wantTop = dir == 4 || dir == 6;
        if (pushing) {
            wantLeft = dir == 2 || dir == 4;
            wantTop = dir == 2 || dir == 8;
        }
        const bool inQuarter = left == wantLeft && top == wantTop;
        const bool moves = row.style == 3 || row.style == 4;
        // A moving side lies with its far corner on the quarter's inner
        // corner.
        const double ox = wantLeft ? sx - w : sx, oy = wantTop ? sy - h : sy;
        if (pushing)
            return {!inQuarter, inQuarter && moves ? x - ox : x, inQuarter && moves ? y - oy : y};
        return {inQuarter, inQuarter && moves ? x - ox : x, inQuarter && moves ? y - oy : y};
    }
    case 10: { // a door swinging on its hinge, B opening over A (style 1)
        const bool style1 = row.style == 1;
        const double u = style1 ? 1 - p : p, v = style1 ? p : 1 - p;
        double door[4][2] = {};
        if (dir == 3 || dir == 7) {
            const double e = u * h * 0.25;
            const double edge = dir == 3 ? w - u * w : u * w;
            const double hinge = dir == 3 ? 0 : w;
            const double points[4][2] = {{hinge, 0}, {edge, e}, {edge, h - e}, {hinge, h}};
            std::copy(&points[0][0], &points[0][0] + 8, &door[0][0]);
        } else {
            const double e = h * v, g = u * w * 0.25;
            const double hinge = dir == 1 ? 0 : h;
            const double edge = dir == 1 ? e : h - e;
            const double points[4][2] = {{0, hinge}, {g, edge}, {w - g, edge}, {w, hinge}};
            std::copy(&points[0][0], &points[0][0] + 8, &door[0][0]);
        }
        const bool inDoor = InsideConvex(door, 4, x, y);
        return {style1 ? inDoor : !inDoor, x, y};
    }
    default:
        return {false, x, y};
    }
}

// A side's own picture at (x, y): a shaded sky with a white sun for A, an
// orange field with a dark house for B; outside the picture (a side moved
// away) the colour of its edge.
Rgb SidePicture(bool b, double x, double y, int w, int h)
{
    x = std::clamp(x, 0.0, w - 1.0);
    y = std::clamp(y, 0.0, h - 1.0);
    const int shade = static_cast<int>(y * 160 / h);
    if (!b) {
        const double dx = x - w * 0.3, dy = y - h * 0.35;
        if (dx * dx + dy * dy <= (h / 6.0) * (h / 6.0))
            return kEdge;
        return Mix(kSideA, kSideALight, shade);
    }
    if (x >= w * 0.58 && x < w * 0.82 && y >= h * 0.5 && y < h * 0.8)
        return Rgb{90, 40, 20};
    return Mix(kSideB, kSideBLight, shade);
}

} // namespace

void PaintTransitionIdle(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    FillRoundedRect(canvas, {6, h / 4, w / 2 - 2, h * 3 / 4}, 3, palette::kButtonLight);
    FillRoundedRect(canvas, {w / 2 + 2, h / 4, w - 6, h * 3 / 4}, 3, palette::kButtonLight);
    FillRect(canvas, {w / 2 - 1, h / 4 - 4, w / 2 + 1, h * 3 / 4 + 4}, palette::kGroupLine);
}

void PaintColourTrack(Canvas& canvas, const SkinRow& row, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, palette::kPanelBack);
    Rgb from{0, 0, 0}, to{255, 255, 255};
    switch (row.id) {
    case 1114:
        to = Rgb{230, 30, 30};
        break;
    case 1115:
        to = Rgb{30, 200, 40};
        break;
    case 1116:
        to = Rgb{40, 70, 230};
        break;
    case 1119:
        from = Rgb{128, 128, 128};
        to = Rgb{230, 60, 160};
        break;
    case 1120:
        from = Rgb{110, 110, 110};
        to = Rgb{250, 250, 250};
        break;
    default:
        break;
    }
    const Rect groove{4, h / 2 - 3, w - 4, h / 2 + 3};
    FillRect(canvas, groove, palette::kOutline);
    if (row.id == 1117) {
        // Hue: red, yellow, green, cyan, blue, magenta and back to red.
        const Rect inner = groove.Inset(1, 1);
        const int span = std::max(1, inner.Width() - 1);
        for (int x = inner.left; x < inner.right; ++x) {
            const int h = (x - inner.left) * 1530 / span; // 6 sectors of 255
            const int sector = std::min(h / 255, 5), f = h - sector * 255;
            const auto up = static_cast<std::uint8_t>(f), down = static_cast<std::uint8_t>(255 - f);
            constexpr std::uint8_t kFull = 255, kNone = 0;
            const Rgb hues[6] = {{kFull, up, kNone},   {down, kFull, kNone}, {kNone, kFull, up},
                                 {kNone, down, kFull}, {up, kNone, kFull},   {kFull, kNone, down}};
            for (int y = inner.top; y < inner.bottom; ++y)
                canvas.Set(x, y, hues[sector]);
        }
    } else if (row.id == 1120) {
        // Contrast: a dark-light pair that grows apart.
        for (int x = groove.left + 1; x < groove.right - 1; ++x) {
            const int spread = (x - groove.left) * 120 / groove.Width();
            for (int y = groove.top + 1; y < groove.bottom - 1; ++y) {
                const int base = y < h / 2 ? 128 - spread : 128 + spread;
                canvas.Set(x, y, Rgb{Clamp(base), Clamp(base), Clamp(base)});
            }
        }
    } else {
        HorizontalGradient(canvas, groove.Inset(1, 1), from, to);
    }
}

void PaintColourPreset(Canvas& canvas, const SkinRow& row, int)
{
    PaintLandscape(canvas);
    const PresetLook look = kPresets[std::clamp(row.id - 811, 0, 9)];
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            Rgb c = canvas.At(x, y);
            if (look.grey) {
                const int luma = (c.r * 77 + c.g * 150 + c.b * 29) >> 8;
                c = Rgb{Clamp(luma), Clamp(luma), Clamp(luma)};
            }
            canvas.Set(x, y, Rgb{Clamp(c.r + look.red), Clamp(c.g + look.green), Clamp(c.b + look.blue)});
        }
    BevelLines(canvas, {0, 0, canvas.Width(), canvas.Height()}, palette::kButtonLight, palette::kOutline);
}

void PaintTransitionPicture(Canvas& canvas, const SkinRow& skin, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    const CatalogueRow& row = CatalogueRowOf(skin.id);
    // A little before half-way, where every figure shows both sides; the
    // clock a third round, its hand past nine o'clock.
    const double progress = row.family == 4 ? 0.3 : 0.4;
    std::vector<bool> onB(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Source source = TransitionAt(row, progress, x + 0.5, y + 0.5, w, h);
            onB[static_cast<size_t>(y * w + x)] = source.b;
            Rgb colour = SidePicture(source.b, source.x, source.y, w, h);
            if (row.family == 1) // a dissolve: both pictures at once
                colour = Mix(SidePicture(false, x, y, w, h), SidePicture(true, x, y, w, h), 110);
            canvas.Set(x, y, colour);
        }
    // The edge between the sides; a cut's is a dark bar, as nothing blends.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const bool here = onB[static_cast<size_t>(y * w + x)];
            if (row.family != 1 &&
                (here != onB[static_cast<size_t>(y * w + x + 1)] || here != onB[static_cast<size_t>((y + 1) * w + x)]))
                canvas.Set(x, y, row.family == 0 ? palette::kOutline : kEdge);
        }
    BevelLines(canvas, {0, 0, w, h}, palette::kButtonLight, palette::kOutline);
}

} // namespace skinart
