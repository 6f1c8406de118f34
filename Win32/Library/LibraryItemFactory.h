#pragma once
// The one place where the library turns an item entry's kind into an item:
// the category loader calls it for every entry. Kinds 0 to 4 read their
// own records; any other kind gives null and the loader skips its entry.

#include "Platform/Mfc/File.h"

class CLibraryItem;
class CLibraryRecordFile;

// The item of `kind` read from its record (the entry's chunk, positioned
// behind the kind); with a null record, a temporary item of that kind with
// default values, asked for its column titles. Null for an unknown kind or
// a record that cannot be read.
CLibraryItem* MakeLibraryItem(int kind, CFile* file, CLibraryRecordFile* record);

// Replaces the maker (null restores the built-in one); lets tests load
// categories of their own item kinds.
using LibraryItemMaker = CLibraryItem* (*)(int kind, CFile* file, CLibraryRecordFile* record);
void SetLibraryItemMaker(LibraryItemMaker maker);
