/*
 * Represents one built-in tool and translates its number into what a drag or a double-click hands
 * over. The constructor and Read both go through SetTool, which sets the fields and loads the
 * picture from the bitmap id. Drags look up the tool type in a small table, whereas Activate sends
 * the bare number to the view host. Save and Read share one field order.
 */
#include "Win32/Library/LibraryToolItem.h"

#include <cstdint>

#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Toolkit/DragKinds.h"

namespace {

struct ToolDrag {
    int toolType;
    int dragKind;
    // Moves a value into the range used for drops: transition row 0 becomes 1, and video style -1
    // becomes 1 through its offset of 2.
    int valueOffset;
};

// The drag kind by tool type, and what is added to the tool's number to
// make the payload the drop targets expect.
constexpr ToolDrag kToolDrags[] = {
    {1, DragKind::kTransition, 1},   {2, DragKind::kSpectrumStyle, 2}, {3, DragKind::kTextPreset, 1},
    {4, DragKind::kTextPreset, 1},   {5, DragKind::kMotionPreset, 1},  {6, DragKind::kColorPreset, 1},
};

// Returns null for a type outside the table, such as one read from a damaged record; callers then
// answer drag kind -1 and payload 0.
const ToolDrag* FindToolDrag(int toolType)
{
    for (const ToolDrag& drag : kToolDrags) {
        if (drag.toolType == toolType)
            return &drag;
    }
    return nullptr;
}

} // namespace

CLibraryToolItem::CLibraryToolItem(int toolType, const CString& name, int bitmapId, int nameId, int value)
{
    SetTool(toolType, name, bitmapId, nameId, value);
}

CLibraryToolItem* CLibraryToolItem::Read(CFile* file, const CLibraryRecordFile* parent)
{
    CLibraryRecordFile record;
    if (!record.BeginRead(file, parent))
        return nullptr;
    const int toolType = record.ReadInt(0);
    // The result is dropped, but the call is needed to move past the name to the bitmap id.
    record.ReadString(CString());
    const int bitmapId = record.ReadInt(0);
    const int nameId = record.ReadInt(0);
    const int value = record.ReadInt(0);
    record.End();
    auto* item = new CLibraryToolItem;
    item->SetTool(toolType, LoadLanguageString(static_cast<UINT>(nameId)), bitmapId, nameId, value);
    return item;
}

void CLibraryToolItem::SetTool(int toolType, const CString& name, int bitmapId, int nameId, int value)
{
    m_nToolType = toolType;
    m_strName = name;
    m_nBitmapId = bitmapId;
    m_nNameId = nameId;
    m_nValue = value;
    // The picture is not part of the record, so a restored item loads it again here.
    m_picture = LibraryImageFactory::LoadResourceImage(static_cast<UINT>(bitmapId));
    SetupFrames(false);
}

int CLibraryToolItem::GetDragKind()
{
    const ToolDrag* drag = FindToolDrag(m_nToolType);
    return drag ? drag->dragKind : -1;
}

LibraryDragData CLibraryToolItem::CreateDragData()
{
    const ToolDrag* drag = FindToolDrag(m_nToolType);
    return LibraryDragData::Number(drag ? m_nValue + drag->valueOffset : 0);
}

void CLibraryToolItem::Activate(CSBView* view)
{
    GetLibraryViewHost().SelectTool(view, m_nValue);
}

bool CLibraryToolItem::Save(CFile* file)
{
    CLibraryRecordFile record;
    if (!record.BeginWrite(file))
        return false;
    record.WriteInt(m_nToolType);
    record.WriteString(m_strName);
    record.WriteInt(m_nBitmapId);
    record.WriteInt(m_nNameId);
    record.WriteInt(m_nValue);
    record.End();
    return true;
}
