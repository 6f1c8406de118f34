#include "Win32/Library/LibraryItemFactory.h"

namespace {

CLibraryItem* MakeBuiltInItem(int, CFile*, CLibraryRecordFile*)
{
    return nullptr;
}

LibraryItemMaker g_maker = &MakeBuiltInItem;

} // namespace

CLibraryItem* MakeLibraryItem(int kind, CFile* file, CLibraryRecordFile* record)
{
    return g_maker(kind, file, record);
}

void SetLibraryItemMaker(LibraryItemMaker maker) { g_maker = maker ? maker : &MakeBuiltInItem; }
