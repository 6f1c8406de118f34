/*
 * Loads the entry's picture and name, and passes activation to one installed callback.
 */
#include "Win32/Library/LibraryParentItem.h"

namespace {
LibraryShowFirstTab g_showFirstTab = nullptr;
}

void SetLibraryShowFirstTab(LibraryShowFirstTab show) { g_showFirstTab = show; }

CLibraryParentItem::CLibraryParentItem()
{
    m_picture = LibraryImageFactory::LoadUIImage(kPictureName);
    m_strName = LoadLanguageString(kNameId);
    // Must follow the load, since it counts the frames of m_picture.
    SetupFrames(true);
}

void CLibraryParentItem::Activate(CSBView* view)
{
    if (g_showFirstTab)
        g_showFirstTab(view);
}
