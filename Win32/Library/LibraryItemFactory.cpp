/*
 * Creates library items by kind number through a replaceable function pointer. MakeLibraryItem
 * forwards to g_maker, which starts as the built-in maker; that one either reads the item from its
 * record or builds a sample when there is no record.
 */
#include "Win32/Library/LibraryItemFactory.h"

#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/LibraryClipItem.h"
#include "Win32/Library/LibrarySceneItem.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/LibraryToolItem.h"

namespace {

// An item of the kind with default values, for its column titles.
CLibraryItem* MakeSampleItem(int kind)
{
    // The constructor arguments are mere placeholders. A new kind needs a case here and in
    // MakeBuiltInItem, or one of the two ways of asking for it gives null.
    switch (kind) {
    case CLibrarySceneItem::kKind:
        return new CLibrarySceneItem;
    case CLibraryAudioItem::kKind:
        return new CLibraryAudioItem(CString());
    case CLibraryToolItem::kKind:
        return new CLibraryToolItem(0, CString(), 0, 0, 0);
    case CLibraryClipItem::kKind:
        return new CLibraryClipItem(nullptr, 0, 0.0, 0.0, 0, CString(), CString(), nullptr);
    case CLibraryTemplateItem::kKind:
        return new CLibraryTemplateItem(nullptr, CString(), nullptr, nullptr);
    default:
        return nullptr;
    }
}

CLibraryItem* MakeBuiltInItem(int kind, CFile* file, CLibraryRecordFile* record)
{
    // Tested before anything is read, so a sample request leaves the file untouched.
    if (!record)
        return MakeSampleItem(kind);
    switch (kind) {
    case CLibrarySceneItem::kKind:
        return CLibrarySceneItem::Read(file, record);
    case CLibraryAudioItem::kKind:
        return CLibraryAudioItem::Read(file, record);
    case CLibraryToolItem::kKind:
        return CLibraryToolItem::Read(file, record);
    case CLibraryClipItem::kKind:
        return CLibraryClipItem::Read(file, record);
    case CLibraryTemplateItem::kKind:
        return CLibraryTemplateItem::Read(file, record);
    default:
        return nullptr;
    }
}

LibraryItemMaker g_maker = &MakeBuiltInItem;

} // namespace

CLibraryItem* MakeLibraryItem(int kind, CFile* file, CLibraryRecordFile* record)
{
    return g_maker(kind, file, record);
}

// A null argument is turned into the built-in maker, so g_maker can be called without a test. The
// change affects all later calls.
void SetLibraryItemMaker(LibraryItemMaker maker) { g_maker = maker ? maker : &MakeBuiltInItem; }
