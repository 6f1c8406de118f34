/*
 * Turns Windows font requests into FreeType faces and serves metrics, advances and glyph bitmaps
 * from them. A created HFONT merely stores its LOGFONTW; the first use goes through Font::Realized
 * to RealizeCached and Realize, which choose a DejaVu family, load its face and scale it. Text
 * code then asks the RealizedFont for advances and glyphs, which are cached for each font. Faces
 * are shared by every size, so a font activates its own FT_Size before it measures or renders.
 * Locks are taken in the order font, realisation cache, engine, and the engine lock must be free
 * when a RealizedFont with an FT_Size is destroyed.
 */
#include "Platform/Win/Gdi/Private/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_SFNT_NAMES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Gdi/FontFamilies.h"
#include "Platform/Win/Base/SanitizerDefaults.h"

namespace win::gdi {

namespace {

// One row of the table that FamilyForFace searches from the top, ignoring ASCII case.
struct FaceAlias {
    const char* name;
    FontFamily family;
};

// The face names the program and its resources ask for, and the usual
// Windows faces, each with the DejaVu family that stands in for it.
constexpr std::array<FaceAlias, 33> kFaceAliases = {{
    {"Arial", FontFamily::Sans},
    {"Arial Narrow", FontFamily::Sans},
    {"Helvetica", FontFamily::Sans},
    {"Helv", FontFamily::Sans},
    {"MS Sans Serif", FontFamily::Sans},
    {"Microsoft Sans Serif", FontFamily::Sans},
    {"MS Shell Dlg", FontFamily::Sans},
    {"MS Shell Dlg 2", FontFamily::Sans},
    {"MS UI Gothic", FontFamily::Sans},
    {"Tahoma", FontFamily::Sans},
    {"Verdana", FontFamily::Sans},
    {"Segoe UI", FontFamily::Sans},
    {"Trebuchet MS", FontFamily::Sans},
    {"System", FontFamily::Sans},
    {"Small Fonts", FontFamily::Sans},
    {"DejaVu Sans", FontFamily::Sans},
    {"sans-serif", FontFamily::Sans},
    {"Times New Roman", FontFamily::Serif},
    {"Times", FontFamily::Serif},
    {"Tms Rmn", FontFamily::Serif},
    {"MS Serif", FontFamily::Serif},
    {"Georgia", FontFamily::Serif},
    {"Book Antiqua", FontFamily::Serif},
    {"DejaVu Serif", FontFamily::Serif},
    {"serif", FontFamily::Serif},
    {"Courier New", FontFamily::Mono},
    {"Courier", FontFamily::Mono},
    {"Lucida Console", FontFamily::Mono},
    {"Consolas", FontFamily::Mono},
    {"Fixedsys", FontFamily::Mono},
    {"Terminal", FontFamily::Mono},
    {"DejaVu Sans Mono", FontFamily::Mono},
    {"monospace", FontFamily::Mono},
}};

// Where Debian's fonts-dejavu-core puts the faces, for machines whose
// fontconfig does not know them: index [family][bold][italic].
constexpr const char* kFixedFaceFiles[3][2][2] = {
    {{"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf"}, {"DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {{"DejaVuSerif.ttf", "DejaVuSerif-Italic.ttf"}, {"DejaVuSerif-Bold.ttf", "DejaVuSerif-BoldItalic.ttf"}},
    {{"DejaVuSansMono.ttf", "DejaVuSansMono-Oblique.ttf"},
     {"DejaVuSansMono-Bold.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
};
// The file name is appended directly, so the final slash is needed.
constexpr const char* kFixedFaceFolder = "/usr/share/fonts/truetype/dejavu/";

// A cell height for lfHeight 0, the height of the Windows system font.
constexpr LONG kDefaultCellHeight = 16;
// Glyphs beyond this many pixels per em would take megabytes each.
constexpr LONG kMaxEm = 2048;
// Limits the number of entries in each advance or glyph map; a full one is emptied rather than
// trimmed.
constexpr size_t kMaxCachedGlyphs = 4096;
// Large sizes make large glyphs; a font's cache stays below this.
constexpr size_t kMaxGlyphBytes = 16u << 20;
// How many realised fonts RealizeCached keeps alive on its own account.
constexpr size_t kRecentFonts = 16;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII letters and does not depend on the locale; the bytes of other UTF-8
        // characters must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string FaceNameOf(const LOGFONTW& logFont)
{
    size_t length = 0;
    // The length limit matters because a name that fills the array has no terminator.
    while (length < LF_FACESIZE && logFont.lfFaceName[length] != 0)
        ++length;
    return Utf16ToUtf8(std::u16string_view(logFont.lfFaceName, length));
}

// Every FreeType and fontconfig call happens under this lock: FreeType's
// faces are not safe to share between threads.
std::mutex& EngineLock()
{
    // Allocated and never freed, so that fonts released by static destructors at exit can still
    // lock it in ~Impl.
    static auto* lock = new std::mutex;
    return *lock;
}

// Loaded with EngineLock() held; lives until exit.
FT_Library Library()
{
    // Initialised once. A failure is kept as null and not tried again, and LoadFace then yields no
    // face.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

// An empty path means that no face was found; index picks the face in a file that holds several.
struct FaceFile {
    std::string path;
    int index = 0;
};

bool FileExists(const std::string& path)
{
    // Opening the file also tests that it can be read, so an unreadable file counts as missing.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool PatternHasFamily(FcPattern* pattern, const char* family)
{
    FcChar8* value = nullptr;
    // A face may carry several family names, for instance in other languages, so all of them are
    // tried until the index runs out.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (EqualsNoCase(reinterpret_cast<const char*>(value), family))
            return true;
    return false;
}

// Whether fontconfig has loaded its configuration, which it keeps for the
// whole run. Every use of fontconfig asks this first, so that the
// configuration is loaded here, inside the scope, and never by fontconfig
// on its own at a later call.
bool FontconfigReady()
{
    static const bool ready = [] {
        win::LibraryStateScope libraryState;
        return FcInit() == FcTrue;
    }();
    return ready;
}

// fontconfig's match for the family and style; empty when fontconfig finds
// a face of another family (or requireFamily is false and it finds none).
FaceFile MatchWithFontconfig(const char* family, bool bold, bool italic, bool requireFamily)
{
    if (!FontconfigReady())
        return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been made: first the configuration's rules,
    // then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Returns the nearest face there is, which may be of quite another family; hence the check of
    // the result below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return {};
    FaceFile found;
    FcChar8* file = nullptr;
    // Stays at normal if the match names no width, so such a face is not refused.
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(match, FC_WIDTH, 0, &width);
    // The width is checked too, because a condensed face can list the same family name and would
    // make text too narrow.
    bool acceptable = !requireFamily || (PatternHasFamily(match, family) && width == FC_WIDTH_NORMAL);
    if (acceptable && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // The string belongs to the match, so it is copied before the pattern is destroyed.
        found.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
    }
    FcPatternDestroy(match);
    return found;
}

// DejaVu through fontconfig, else from its fixed folder, else whatever
// fontconfig offers for the generic family, so that text always shows.
FaceFile FindFaceFile(FontFamily family, bool bold, bool italic)
{
    const char* name = FamilyName(family);
    FaceFile found = MatchWithFontconfig(name, bold, italic, true);
    if (!found.path.empty())
        return found;
    // Uses the enum as an index, so FontFamily must keep the order Sans, Serif, Mono. Bold Mono is
    // [2][1][0], DejaVuSansMono-Bold.ttf.
    std::string fixed = std::string(kFixedFaceFolder) + kFixedFaceFiles[static_cast<int>(family)][bold][italic];
    if (FileExists(fixed))
        return FaceFile{fixed, 0};
    // In the same family order as the file table.
    constexpr const char* kGeneric[] = {"sans-serif", "serif", "monospace"};
    return MatchWithFontconfig(kGeneric[static_cast<int>(family)], bold, italic, false);
}

// One FT_Face per face file, shared by every size of it (each realised font
// has an FT_Size of its own).
FT_Face LoadFace(FontFamily family, bool bold, bool italic)
{
    // Filled with EngineLock() held, and its faces are never released, so the plain pointers in
    // Impl stay valid.
    static std::map<std::tuple<int, bool, bool>, FT_Face> faces;
    auto key = std::make_tuple(static_cast<int>(family), bold, italic);
    auto it = faces.find(key);
    if (it != faces.end())
        return it->second;
    FT_Face face = nullptr;
    FaceFile file = FindFaceFile(family, bold, italic);
    if (Library() && !file.path.empty() && FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0)
        face = nullptr;
    // Without a Unicode charmap the first one is used, so that character lookups have some table
    // to go by.
    if (face && FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    // A null face is stored as well, so a missing font is searched for once and not at every
    // realisation.
    faces.emplace(key, face);
    return face;
}

// Converts font units to whole pixels: 1901 units at 16 pixels per em and 2048 units per em are
// 14.85, so 15.
LONG Scale(double units, double em, double unitsPerEm)
{
    return static_cast<LONG>(std::lround(units * em / unitsPerEm));
}

// Holds what Realize reads from the LOGFONTW, with the face name reduced to its family. A further
// field used there has to be added here too, or different requests would share one font.
struct RealizationKey {
    int family;
    bool bold;
    bool italic;
    LONG width;  // lfWidth
    LONG height; // lfHeight
    bool operator<(const RealizationKey& o) const
    {
        return std::tie(family, bold, italic, width, height) < std::tie(o.family, o.bold, o.italic, o.width, o.height);
    }
};

} // namespace

struct RealizedFont::Impl {
    // Borrowed from LoadFace's table. Null means that there are metrics but no glyphs.
    FT_Face face = nullptr;
    // Owned by this font and released in the destructor.
    FT_Size size = nullptr;
    // These two are set when the face file lacks the style asked for and FreeType has to imitate
    // it.
    bool emboldenGlyphs = false;
    bool slantGlyphs = false;
    // Pixels added to each advance to make room for imitated bold.
    LONG boldExtra = 0;
    FontMetrics metrics;
    std::string family;
    bool monospace = false;
    // The caches are mutable because const lookups fill them; EngineLock() guards them.
    mutable std::unordered_map<char32_t, LONG> advances;
    mutable std::unordered_map<char32_t, std::shared_ptr<const GlyphImage>> glyphs[2]; // grey, mono
    // Bytes of coverage in both glyph maps together.
    mutable size_t glyphBytes = 0;

    ~Impl()
    {
        if (size) {
            // Releasing a size changes the shared face's list of sizes. The mutex is not
            // recursive, so a font that has a size must not be destroyed by a thread that already
            // holds it.
            std::lock_guard<std::mutex> guard(EngineLock());
            FT_Done_Size(size);
        }
    }

    // With EngineLock() held.
    LONG AdvanceLocked(char32_t c) const
    {
        // Control characters and DEL take no room; RenderLocked likewise gives them an empty
        // image.
        if (c < 0x20 || c == 0x7F)
            return 0;
        auto it = advances.find(c);
        if (it != advances.end())
            return it->second;
        // Another font may have left its size active on the shared face.
        FT_Activate_Size(size);
        FT_Fixed advance = 0;
        LONG pixels = 0;
        // The advance comes in 16.16 fixed point, and adding half before the shift rounds it: 7.6
        // pixels become 8. If the call fails, 0 is cached.
        if (FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance) == 0)
            pixels = static_cast<LONG>((advance + 0x8000) >> 16) + boldExtra;
        if (advances.size() >= kMaxCachedGlyphs)
            advances.clear();
        advances.emplace(c, pixels);
        return pixels;
    }

    // Expects EngineLock() to be held. Every failure gives an empty image and not null, so callers
    // need no test.
    std::shared_ptr<const GlyphImage> RenderLocked(char32_t c, bool mono) const
    {
        auto made = std::make_shared<GlyphImage>();
        if (c < 0x20 || c == 0x7F)
            return made;
        FT_Activate_Size(size);
        // Embedded bitmaps are passed over, since bold and slant can be imitated here only on
        // outlines.
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), flags) != 0)
            return made;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Both changes work on the outline and so must come before FT_Render_Glyph turns it
            // into pixels.
            if (emboldenGlyphs)
                FT_GlyphSlot_Embolden(slot);
            if (slantGlyphs)
                FT_GlyphSlot_Oblique(slot);
        }
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return made;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Where the bitmap lies relative to the pen position: left counts to the right, top
        // upwards from the baseline.
        made->left = slot->bitmap_left;
        made->top = slot->bitmap_top;
        made->width = static_cast<LONG>(bitmap.width);
        made->height = static_cast<LONG>(bitmap.rows);
        made->coverage.assign(static_cast<size_t>(made->width) * static_cast<size_t>(made->height), 0);
        for (LONG y = 0; y < made->height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            // A negative pitch means that the rows are stored bottom up. With 10 rows and pitch
            // -4, output row 0 is read from byte 36.
            if (bitmap.pitch < 0)
                row = bitmap.buffer + static_cast<ptrdiff_t>(made->height - 1 - y) * -bitmap.pitch;
            BYTE* out = made->coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(made->width);
            for (LONG x = 0; x < made->width; ++x) {
                // Mono bitmaps hold eight pixels in a byte, the leftmost in the highest bit: pixel
                // 10 is bit 0x20 of byte 1. Both formats end up as coverage from 0 to 255.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    out[x] = static_cast<BYTE>(bitmap.num_grays == 256 ? row[x] : row[x] * 255 / (bitmap.num_grays - 1));
            }
        }
        return made;
    }
};

RealizedFont::RealizedFont(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because the unique_ptr can delete Impl only where its type is complete.
RealizedFont::~RealizedFont() = default;

// When false, Advance gives 0 and Glyph an empty image, while Metrics still answers.
bool RealizedFont::HasFace() const { return m_impl->face != nullptr; }
const FontMetrics& RealizedFont::Metrics() const { return m_impl->metrics; }
const std::string& RealizedFont::Family() const { return m_impl->family; }
bool RealizedFont::IsMonospace() const { return m_impl->monospace; }

LONG RealizedFont::Advance(char32_t c) const
{
    // Read without the lock, as Realize sets the face before the font is shared and it does not
    // change afterwards.
    if (!m_impl->face)
        return 0;
    std::lock_guard<std::mutex> guard(EngineLock());
    return m_impl->AdvanceLocked(c);
}

std::shared_ptr<const GlyphImage> RealizedFont::Glyph(char32_t c, bool mono) const
{
    if (!m_impl->face)
        return std::make_shared<GlyphImage>();
    std::lock_guard<std::mutex> guard(EngineLock());
    // Grey and mono images of the same character differ, so each kind has its own map.
    auto& cache = m_impl->glyphs[mono ? 1 : 0];
    auto it = cache.find(c);
    if (it != cache.end())
        return it->second;
    auto made = m_impl->RenderLocked(c, mono);
    // The byte count covers both maps, so they are emptied together. Images already handed out
    // live on through their shared_ptr.
    if (cache.size() >= kMaxCachedGlyphs || m_impl->glyphBytes + made->coverage.size() > kMaxGlyphBytes) {
        m_impl->glyphs[0].clear();
        m_impl->glyphs[1].clear();
        m_impl->glyphBytes = 0;
    }
    m_impl->glyphBytes += made->coverage.size();
    cache.emplace(c, made);
    return made;
}

std::vector<std::string> FontFamilies(bool scalableOnly, bool fixedPitchOnly)
{
    // Orders names without regard to case, so spellings that differ only in case appear once and
    // the result comes out sorted.
    std::set<std::string, bool (*)(const std::string&, const std::string&)> seen(
        [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    if (!FontconfigReady())
        return {};
    std::lock_guard<std::mutex> guard(EngineLock());
    FcPattern* pattern = FcPatternCreate();
    if (scalableOnly)
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (fixedPitchOnly)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // Asks fontconfig for nothing but the family names.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // Names starting with '@' mark vertical-writing variants on Windows and are left out,
            // as are names too long for lfFaceName with its terminator.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family &&
                family[0] != '@' && std::strlen(reinterpret_cast<const char*>(family)) < LF_FACESIZE)
                seen.insert(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return std::vector<std::string>(seen.begin(), seen.end());
}

namespace {

std::shared_ptr<const RealizedFont> Realize(const LOGFONTW& logFont)
{
    FontFamily family = FamilyForFace(FaceNameOf(logFont), logFont.lfPitchAndFamily);
    // FW_MEDIUM is 500, so 600 is bold, while 500 and the unspecified weight 0 are regular.
    // RealizeCached must use the same test for its key.
    bool bold = logFont.lfWeight > FW_MEDIUM;
    bool italic = logFont.lfItalic != 0;

    // Held to the end of the function, because LoadFace and all the size calls need it.
    std::lock_guard<std::mutex> guard(EngineLock());
    FT_Face face = LoadFace(family, bold, italic);
    auto impl = std::make_unique<RealizedFont::Impl>();
    impl->family = FamilyName(family);
    LONG height = logFont.lfHeight == 0 ? kDefaultCellHeight : logFont.lfHeight;
    // A positive lfHeight is the height of the whole cell, a negative one that of the em alone; 0
    // here marks the second case.
    LONG cellHeight = height > 0 ? std::min(height, kMaxEm) : 0;
    if (!face) {
        // Without any face the metrics still follow the request.
        auto em = static_cast<LONG>(std::clamp<LONGLONG>(
            height < 0 ? -static_cast<LONGLONG>(height) : static_cast<LONGLONG>(height), 1, kMaxEm));
        FontMetrics& m = impl->metrics;
        // A request of -20 gives an em of 20, split into ascent 16 and descent 4.
        m.ascent = em * 4 / 5;
        m.descent = em - m.ascent;
        m.height = em;
        m.aveCharWidth = std::max<LONG>(1, em / 2);
        m.maxCharWidth = em;
        return std::make_shared<RealizedFont>(std::move(impl));
    }

    // A face that is not scalable may report 0, which would become a divisor.
    double unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double winAscent = face->ascender;
    // FreeType gives the descender as a negative number below the baseline; here it is a positive
    // depth.
    double winDescent = -face->descender;
    // Version 0xFFFF marks an absent OS/2 table. The Windows ascent and descent are preferred,
    // since Windows measures its cell by them.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    double cellUnits = std::max(1.0, winAscent + winDescent);
    // Finds the em whose ascent and descent fill the cell: with 2048 units per em and 1901 + 483
    // units of cell, a height of 16 gives 13.74, so 14. A negative height is widened before the
    // sign change, as LONG cannot hold the opposite of its lowest value.
    LONG emY = cellHeight > 0 ? static_cast<LONG>(std::lround(cellHeight * unitsPerEm / cellUnits))
                              : static_cast<LONG>(std::min<LONGLONG>(-static_cast<LONGLONG>(height), kMaxEm));
    emY = std::clamp<LONG>(emY, 1, kMaxEm);
    double avgUnits = (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : unitsPerEm / 2;
    LONG emX = emY;
    // lfWidth asks for an average character width, its sign ignored, and stretches the em sideways
    // only. Width 8 with an average of 1024 units in 2048 gives an em 16 wide.
    if (logFont.lfWidth != 0) {
        double wanted = std::min(std::fabs(static_cast<double>(logFont.lfWidth)), static_cast<double>(kMaxEm));
        emX = std::clamp<LONG>(static_cast<LONG>(std::lround(wanted * unitsPerEm / avgUnits)), 1, kMaxEm);
    }

    if (FT_New_Size(face, &impl->size) != 0)
        impl->size = nullptr;
    // FT_Set_Char_Size works on the active size, so activation has to come first. Sizes are in
    // 64ths of a point, and at 72 dpi a point is a pixel.
    if (!impl->size || FT_Activate_Size(impl->size) != 0 ||
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(emX) * 64, static_cast<FT_F26Dot6>(emY) * 64, 72, 72) != 0) {
        // The face stays null here, so the font has metrics only; a size that was made is still
        // released by ~Impl.
        FontMetrics& m = impl->metrics;
        m.ascent = Scale(winAscent, emY, unitsPerEm);
        m.descent = Scale(winDescent, emY, unitsPerEm);
        m.height = m.ascent + m.descent;
        return std::make_shared<RealizedFont>(std::move(impl));
    }
    // Set only once the size works, so HasFace() also means that glyphs can be scaled.
    impl->face = face;
    // Imitated only if the file found is not itself bold; the slant follows the same rule.
    impl->emboldenGlyphs = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    impl->slantGlyphs = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    // FreeType's emboldening thickens a glyph by about a 24th of the em, so advances grow by the
    // same share: 2 pixels at 48, and never less than 1.
    if (impl->emboldenGlyphs)
        impl->boldExtra = std::max<LONG>(1, static_cast<LONG>(std::lround(emY / 24.0)));
    impl->monospace = FT_IS_FIXED_WIDTH(face);
    // The loaded face may be a fallback of another family, so its own name replaces the requested
    // one.
    if (face->family_name)
        impl->family = face->family_name;

    FontMetrics& m = impl->metrics;
    m.ascent = Scale(winAscent, emY, unitsPerEm);
    // For a cell request the descent is what the ascent leaves, so that rounding cannot change the
    // height. In the example with 14 pixels per em the ascent is 13 and the descent 3, exactly 16.
    m.ascent = cellHeight > 0 ? std::min(m.ascent, cellHeight) : m.ascent;
    m.descent = cellHeight > 0 ? cellHeight - m.ascent : Scale(winDescent, emY, unitsPerEm);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max<LONG>(0, m.height - emY);
    if (hhea) {
        // The Windows rule: the line gap counts only as far as the Windows cell has not already
        // taken it up. The hhea descender is negative, so subtracting it adds its depth.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max<LONG>(0, Scale(gap, emY, unitsPerEm));
    }
    m.aveCharWidth = std::max<LONG>(1, Scale(avgUnits, emX, unitsPerEm));
    // Includes the imitated bold and is kept from falling below the average width.
    m.maxCharWidth = std::max<LONG>(m.aveCharWidth, Scale(face->max_advance_width, emX, unitsPerEm) + impl->boldExtra);
    m.underlineThickness = std::max<LONG>(1, Scale(face->underline_thickness, emY, unitsPerEm));
    // FreeType's position is negative below the baseline; here it counts downwards and starts at 1
    // or more.
    m.underlinePosition = std::max<LONG>(1, Scale(-face->underline_position, emY, unitsPerEm));
    // Keeps the line inside the cell: with descent 3 and thickness 1 it lies at most 2 pixels
    // down.
    m.underlinePosition = std::min(m.underlinePosition, std::max<LONG>(0, m.descent - m.underlineThickness));
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        m.strikeoutThickness = std::max<LONG>(1, Scale(os2->yStrikeoutSize, emY, unitsPerEm));
        m.strikeoutPosition = Scale(os2->yStrikeoutPosition, emY, unitsPerEm);
    } else {
        // Without usable OS/2 values the line crosses at a third of the ascent.
        m.strikeoutPosition = m.ascent / 3;
    }
    return std::make_shared<RealizedFont>(std::move(impl));
}

// Fonts are realised once per family, style and size; recently used ones
// stay even while no HFONT holds them, since callers often create and
// delete the same font on every paint.
std::shared_ptr<const RealizedFont> RealizeCached(const LOGFONTW& logFont)
{
    static std::mutex lock;
    // Weak pointers, so a font that some HFONT still uses is found again even after it has left
    // the recent list.
    static std::map<RealizationKey, std::weak_ptr<const RealizedFont>> known;
    // Strong pointers to the fonts realised last, in the order they were made; a cache hit does
    // not move its font.
    static std::deque<std::shared_ptr<const RealizedFont>> recent;

    // Family, bold and italic must be worked out just as in Realize, or a key would stand for a
    // different font.
    RealizationKey key{static_cast<int>(FamilyForFace(FaceNameOf(logFont), logFont.lfPitchAndFamily)),
                       logFont.lfWeight > FW_MEDIUM,
                       logFont.lfItalic != 0,
                       logFont.lfWidth,
                       logFont.lfHeight};
    // Held while Realize runs, so two threads that ask for the same font do not both make it.
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(key);
    if (it != known.end()) {
        if (auto alive = it->second.lock())
            return alive;
    }
    auto made = Realize(logFont);
    known[key] = made;
    recent.push_back(made);
    // Dropping the oldest may destroy it, which takes EngineLock(); Realize has released that lock
    // by now.
    if (recent.size() > kRecentFonts)
        recent.pop_front();
    // Removes entries whose font is gone, so the map does not grow with every size ever asked for.
    for (auto k = known.begin(); k != known.end();)
        k = k->second.expired() ? known.erase(k) : std::next(k);
    return made;
}

void CopyFaceName(LOGFONTW* logFont, std::string_view face)
{
    std::u16string wide;
    for (char32_t c : DecodeUtf8(face)) {
        size_t before = wide.size();
        AppendUtf16(wide, c);
        // A name of LF_FACESIZE units would leave no room for the terminator, so the character
        // just added is taken back.
        if (wide.size() >= LF_FACESIZE) {
            wide.resize(before); // a surrogate pair is never cut in two
            break;
        }
    }
    // Clears the whole array, which also supplies the terminator.
    std::memset(logFont->lfFaceName, 0, sizeof(logFont->lfFaceName));
    std::copy(wide.begin(), wide.end(), logFont->lfFaceName);
}

// A positive height is a cell height and a negative one an em height, as in Realize. The fields
// not given here stay zero.
LOGFONTW MakeLogFont(LONG height, LONG weight, BYTE pitchAndFamily, std::string_view face)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitchAndFamily;
    CopyFaceName(&lf, face);
    return lf;
}

} // namespace

std::shared_ptr<FontObject> MakeStockFont(int stockIndex)
{
    auto font = std::make_shared<Font>(StockLogFont(stockIndex));
    font->m_stockIndex = stockIndex;
    return font;
}

FontFamily FamilyForFace(std::string_view face, BYTE pitchAndFamily)
{
    // A known name wins over the pitch and family bits, which decide only for names not in the
    // table.
    for (const FaceAlias& alias : kFaceAliases)
        if (EqualsNoCase(face, alias.name))
            return alias.family;
    // The family is in the high four bits and the pitch in the low two; either of them can ask for
    // a fixed-width face.
    if ((pitchAndFamily & 0xF0) == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH)
        return FontFamily::Mono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return FontFamily::Serif;
    return FontFamily::Sans;
}

const char* FamilyName(FontFamily family)
{
    switch (family) {
    case FontFamily::Serif:
        return "DejaVu Serif";
    case FontFamily::Mono:
        return "DejaVu Sans Mono";
    case FontFamily::Sans:
        break;
    }
    // Placed after the switch so that a value outside the enum also gets a name.
    return "DejaVu Sans";
}

LOGFONTW StockLogFont(int stockIndex)
{
    switch (stockIndex) {
    case OEM_FIXED_FONT:
        return MakeLogFont(kDefaultCellHeight, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
    case ANSI_FIXED_FONT:
        return MakeLogFont(-13, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
    case ANSI_VAR_FONT:
        return MakeLogFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    case SYSTEM_FIXED_FONT:
        return MakeLogFont(kDefaultCellHeight, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
    case DEFAULT_GUI_FONT:
        return MakeLogFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    default:
        break;
    }
    // SYSTEM_FONT and any index not listed above end up here.
    return MakeLogFont(kDefaultCellHeight, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "System");
}

Font::Font(const LOGFONTW& logFont) : m_logFont(logFont) {}

LOGFONTA Font::LogFontA() const
{
    LOGFONTA a{};
    // The A and W structures are laid out alike up to lfFaceName, so everything before the name is
    // copied as bytes.
    std::memcpy(&a, &m_logFont, offsetof(LOGFONTA, lfFaceName));
    std::string face = FaceNameOf(m_logFont);
    // Up to 31 bytes of UTF-8, which leaves a zero from the initialisation as the terminator.
    size_t length = Utf8CutLength(face, LF_FACESIZE - 1);
    std::memcpy(a.lfFaceName, face.data(), length);
    return a;
}

int Font::Describe(int size, void* buffer) const
{
    // A null buffer asks for the size needed, whatever size says.
    if (!buffer)
        return static_cast<int>(sizeof(LOGFONTA));
    if (size <= 0)
        return 0;
    LOGFONTA a = LogFontA();
    // A smaller buffer gets the leading part of the structure, and the return value tells how much
    // was written.
    size_t bytes = std::min(static_cast<size_t>(size), sizeof(LOGFONTA));
    std::memcpy(buffer, &a, bytes);
    return static_cast<int>(bytes);
}

std::shared_ptr<const RealizedFont> Font::Realized() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Realised on first use. The font then holds the result itself, so it does not depend on
    // RealizeCached's recent list.
    if (!m_realized)
        m_realized = RealizeCached(m_logFont);
    return m_realized;
}

std::shared_ptr<const RealizedFont> RealizedFontOf(const DeviceContext& dc)
{
    // An ordinary font keeps its own realisation. Any other font object is realised from its stock
    // index, and the system font is used if there is none.
    if (auto* font = dc.m_state.font.As<Font>())
        return font->Realized();
    int stockIndex = SYSTEM_FONT;
    if (auto* other = dc.m_state.font.As<FontObject>(); other && other->m_stockIndex >= 0)
        stockIndex = other->m_stockIndex;
    return RealizeCached(StockLogFont(stockIndex));
}

} // namespace win::gdi

using namespace win::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Nothing is loaded here; the face is looked for when the font is first used.
    return static_cast<HFONT>(InsertObject(std::make_shared<Font>(*logFont)));
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW wide{};
    // Copies the fields that both structures share; only the name needs converting.
    std::memcpy(&wide, logFont, offsetof(LOGFONTA, lfFaceName));
    size_t length = 0;
    // The name may fill the array without a terminator, so the length is limited here as well.
    while (length < LF_FACESIZE && logFont->lfFaceName[length] != 0)
        ++length;
    CopyFaceName(&wide, std::string_view(logFont->lfFaceName, length));
    // Both entry points create the object in one place.
    return CreateFontIndirectW(&wide);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face) {
        // Cuts a long name at 31 bytes, so the zero set by the initialisation remains at the end.
        // A null face leaves the name empty, and FamilyForFace then goes by pitch and family.
        size_t length = strnlen(face, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, face, length);
    }
    return CreateFontIndirectA(&lf);
}
