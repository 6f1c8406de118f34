/*
 * Represents one stretch of a video by in point and duration, and turns it into a temporary
 * storyboard scene whenever it is dragged or previewed. MakeScene builds that scene from the video
 * path, which SetOwner copies from the owning item; after Read the path is the one in the record
 * until an owner is set. Save and Read have to handle the same fields in the same order.
 */
#include "Win32/Library/LibraryClipItem.h"

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryItemPictures.h"
#include "Win32/Library/LibraryRecordFile.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"

namespace {

CString FormatSeconds(double seconds)
{
    CString text;
    CMediaTime::FromMilliseconds(seconds * 1000.0).Format(text, TRUE);
    LocalizeDecimalPointStr(text);
    return text;
}

} // namespace

CLibraryClipItem::CLibraryClipItem(CLibraryItem* owner, int number, double inPoint, double duration, BYTE flag,
                                   const CString& name, const CString& videoPath, const CIplImage* picture)
    : m_nNumber(number), m_dInPoint(inPoint), m_dDuration(duration), m_strName(name), m_nFlag(flag),
      m_strVideoPath(videoPath), m_strVideoFileName(FileNameOf(videoPath)), m_pOwner(owner)
{
    if (picture) {
        m_picture = MakeScaledPicture(*picture, kPictureWidth, kPictureHeight);
        DrawUIOverlay(m_picture.Get(), kOverlayName);
    }
}

CLibraryClipItem* CLibraryClipItem::Read(CFile* file, const CLibraryRecordFile* parent)
{
    CLibraryRecordFile record;
    if (!record.BeginRead(file, parent))
        return nullptr;
    auto* item = new CLibraryClipItem;
    item->m_nNumber = record.ReadInt(0);
    // Unlike the number and the strings, the raw fields have no default: if one of them does not
    // read, the whole item is dropped.
    bool complete = record.ReadRawDouble(item->m_dInPoint) && record.ReadRawDouble(item->m_dDuration);
    item->m_strName = record.ReadString(CString());
    complete = complete && record.ReadRaw(&item->m_nFlag, 1);
    if (!complete) {
        delete item;
        return nullptr;
    }
    item->m_strVideoPath = record.ReadString(CString());
    item->m_strVideoFileName = FileNameOf(item->m_strVideoPath);
    item->m_picture = ReadRecordPicture(record);
    return item;
}

// The path is copied, not looked up later, so this has to be called again when the owner's path
// changes. A null owner empties the path.
void CLibraryClipItem::SetOwner(CLibraryItem* owner)
{
    m_pOwner = owner;
    m_strVideoPath = owner ? owner->GetPath() : CString();
    m_strVideoFileName = FileNameOf(m_strVideoPath);
}

void CLibraryClipItem::DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate)
{
    // Without a picture the base class draws the entry; right and bottom matter only there.
    if (!m_picture) {
        CLibraryItem::DrawToSurface(target, left, top, right, bottom, animate);
        return;
    }
    com::ComPtr<IDXSurface> held(target);
    LibraryImageFactory::DrawCell(target, left, top, m_picture.Get(), false, true, 0, 0, 0, 0);
}

Scene* CLibraryClipItem::MakeScene() const
{
    auto* scene = new Scene(m_strVideoPath);
    scene->SetInPoint(CMediaTime::FromMilliseconds(m_dInPoint * 1000.0));
    // The out point is a position, not a length: in point 12.5 and duration 4 give 12500 and 16500
    // milliseconds.
    scene->SetOutPoint(CMediaTime::FromMilliseconds((m_dInPoint + m_dDuration) * 1000.0));
    return scene;
}

LibraryDragData CLibraryClipItem::CreateDragData() { return LibraryDragData(std::unique_ptr<Scene>(MakeScene())); }

void CLibraryClipItem::Activate(CSBView* view)
{
    Scene* scene = MakeScene();
    // The scene is deleted as soon as PreviewScene returns, so the host must not keep the pointer.
    GetLibraryViewHost().PreviewScene(view, scene);
    delete scene;
}

bool CLibraryClipItem::Save(CFile* file)
{
    CLibraryRecordFile record;
    if (!record.BeginWrite(file))
        return false;
    record.WriteInt(m_nNumber);
    record.WriteRawDouble(m_dInPoint);
    record.WriteRawDouble(m_dDuration);
    record.WriteString(m_strName);
    record.WriteRaw(&m_nFlag, 1);
    record.WriteString(m_strVideoPath);
    WriteRecordPicture(record, m_picture.Get());
    record.End();
    return true;
}

CString CLibraryClipItem::GetColumnTitle(int column)
{
    return GetDetailTitle(column, kInPointTitleId, kDurationTitleId);
}

CString CLibraryClipItem::GetColumnText(int column)
{
    // Checked here so that the times are not formatted for a column the clip does not have.
    if (column < 0 || column > 2)
        return CString();
    return GetDetailText(column, GetName(), FormatSeconds(m_dInPoint), FormatSeconds(m_dDuration));
}
