// CLibraryWnd: the six tool categories, filled from the effect catalogues
// of the document model. Each row of a catalogue becomes one tool item
// whose caption comes from the language module; a row whose caption is
// missing there is left out.

#include <new>

#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryToolItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Render/SpectrumStyles.h"

namespace {

// One tool catalogue: its category, tool type, rows and the row's bitmap,
// caption string and value.
struct ToolCatalogue {
    // Name by which the Fill methods look up the category.
    LPCSTR category;
    // Stored in the item, where it later selects the drag kind and the payload offset.
    int toolType;
    // Number of the first row, which need not be 0.
    int first;
    // How many rows there are, not the number of the last one.
    INT (*count)();
    INT (*bitmapId)(INT row);
    INT (*nameId)(INT row);
    // The number the item keeps for its row; it may differ from the row where a preset table has
    // its own numbering.
    INT (*value)(INT row);
};

// The table holds function pointers, so counts that are constants need small functions around
// them.
INT TransitionCount() { return TransitionCatalog::kRowCount; }
INT SpectrumCount() { return kSpectrumStyleCount; }
INT ColorCount() { return kColorPresetCount; }
// For catalogues whose row number is already the tool's value.
INT RowItself(INT row) { return row; }

// The video effects run from style -1 (none) to 25, 27 rows.
constexpr ToolCatalogue kTransitions{"ToolsTransition", 1, 0, &TransitionCount, &TransitionCatalog::GetBitmapId,
                                     &TransitionCatalog::GetNameStringId, &RowItself};
constexpr ToolCatalogue kVideoFX{"ToolsVideoFX", 2, -1, &SpectrumCount, &SpectrumStyleBitmapId, &SpectrumStyleNameId,
                                 &RowItself};
constexpr ToolCatalogue kTextMotion{"ToolsTextMotion",          3, 0, &GetTextMotionPresetCount,
                                    &GetTextMotionPresetThumbnailId, &GetTextMotionPresetNameId,
                                    &GetTextMotionPresetIndex};
constexpr ToolCatalogue kTextFX{"ToolsTextFX",          4, 0, &GetTextEffectPresetCount, &GetTextEffectPresetThumbnailId,
                                &GetTextEffectPresetNameId, &GetTextEffectPresetNumber};
constexpr ToolCatalogue kMotion{"ToolsMotion", 5, 0, &GetMotionPresetCount, &GetMotionPresetThumbnailId,
                                &GetMotionPresetNameId, &GetMotionPresetIndex};
constexpr ToolCatalogue kColorFX{"ToolsColorFX",         6, 0, &ColorCount, &GetColorPresetThumbnailId,
                                 &GetColorPresetNameId, &RowItself};

// Walks the rows from first up to, but not including, first + count. It does not empty the
// category beforehand, so the caller decides when a fill is due.
void FillTools(CLibraryCategory* category, const ToolCatalogue& catalogue)
{
    // For the video effects -1 + 27 gives 26, so the last row handled is 25; using the count alone
    // as the end would lose that row.
    const INT end = catalogue.first + catalogue.count();
    for (INT row = catalogue.first; row < end; ++row) {
        const int nameId = catalogue.nameId(row);
        const CString caption = CLibraryItem::LoadLanguageString(static_cast<UINT>(nameId));
        if (caption.IsEmpty())
            continue;
        // Declared outside the try so that the handler can reach it. If the allocation or the
        // constructor throws, it is still null and the delete does nothing.
        CLibraryToolItem* item = nullptr;
        try {
            item = new CLibraryToolItem(catalogue.toolType, caption, catalogue.bitmapId(row), nameId,
                                        catalogue.value(row));
            category->InsertItem(item, -1, false);
        } catch (const std::bad_alloc&) {
            delete item;
        } catch (CException* error) {
            // MFC exceptions arrive as pointers and are released with Delete(). The loop then goes
            // on with the next row, so one failed tool does not cost the others.
            error->Delete();
        }
    }
}

} // namespace

// The six fills are independent, as each looks up its own category.
void CLibraryWnd::FillToolCategories()
{
    FillTransitionTools();
    FillVideoFXTools();
    FillTextMotionTools();
    FillTextFXTools();
    FillMotionTools();
    FillColorFXTools();
}

void CLibraryWnd::FillTransitionTools() { FillTools(GetCategory(kTransitions.category), kTransitions); }
void CLibraryWnd::FillVideoFXTools() { FillTools(GetCategory(kVideoFX.category), kVideoFX); }
void CLibraryWnd::FillTextMotionTools() { FillTools(GetCategory(kTextMotion.category), kTextMotion); }
void CLibraryWnd::FillTextFXTools() { FillTools(GetCategory(kTextFX.category), kTextFX); }
void CLibraryWnd::FillMotionTools() { FillTools(GetCategory(kMotion.category), kMotion); }
void CLibraryWnd::FillColorFXTools() { FillTools(GetCategory(kColorFX.category), kColorFX); }
