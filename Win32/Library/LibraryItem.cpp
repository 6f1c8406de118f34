/*
 * Supplies the behaviour an item has until its kind overrides it: a stock picture, a flag word
 * saved as four bytes, comparison by path, and one name column. DrawToSurface locks the visible
 * part of the cell and passes its DC to the virtual DrawToDC, so a kind that overrides just
 * DrawToDC is drawn through both routes. The static helpers at the end build texts for detail
 * columns; the titles among them come from the language module, some through a cache kept for the
 * run.
 */
#include "Win32/Library/LibraryItem.h"

#include <algorithm>

#include "Platform/Mfc/ModuleString.h"
#include "Win32/Library/LibraryImageFactory.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

#include "Platform/Win/Kernel/Crt.h"

#include <map>

void CLibraryItem::DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate)
{
    com::ComPtr<IDXSurface> held(target);
    // Only the cell's part of the target goes through the GDI.
    const SIZE size = LibraryImageFactory::GetSize(target);
    // A cell hanging over an edge is cut to the surface: one from -10 to 70 locks columns 0 to 70.
    // A cell wholly outside gives an empty region and the test below ends the call.
    const RECT region{std::max<LONG>(left, 0), std::max<LONG>(top, 0), std::min(right, size.cx),
                      std::min(bottom, size.cy)};
    if (region.left >= region.right || region.top >= region.bottom)
        return;
    com::ComPtr<IDXDCLock> lock = LibraryImageFactory::GetSurfaceDC(target, &region);
    if (!lock)
        return;
    CDC dc;
    dc.Attach(lock->GetDC());
    // The DC starts at the region's corner, so the cell is shifted by it but keeps its full size.
    // A cell from 190 to 270 on a surface 200 wide is passed as 0 to 80, though just 10 columns
    // are locked.
    DrawToDC(&dc, left - region.left, top - region.top, right - region.left, bottom - region.top, animate);
    // The DC belongs to the lock. Without the detach, the CDC destructor would delete it.
    dc.Detach();
}

// The default item picture, bitmap 702, centred in the cell and cut at the
// cell's right and bottom edges.
void CLibraryItem::DrawToDC(CDC* pDC, LONG left, LONG top, LONG right, LONG bottom, bool)
{
    if (!pDC || !pDC->m_hDC)
        return;
    // The current resource module is changed from here to the swap at the end, so a return added
    // in between must restore it as well.
    const HINSTANCE previous = SwapResourceHandle(GetBitmapResourceModule());
    HDC memory = ::CreateCompatibleDC(pDC->m_hDC);
    HBITMAP bitmap = ::LoadBitmap(GetBitmapResourceModule(), MAKEINTRESOURCE(kDefaultPictureId));
    if (memory && bitmap) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        // With a bitmap selected, the clip box of a memory DC is the bitmap's own area, which
        // gives the picture's size.
        RECT extent{};
        ::GetClipBox(memory, &extent);
        const LONG width = extent.right - extent.left;
        const LONG height = extent.bottom - extent.top;
        LONG x = left;
        LONG y = top;
        // A picture 60 wide in a cell 80 wide moves right by (80 - 60) / 2 = 10. One larger than
        // the cell stays at the left or top edge.
        if (width < right - left)
            x += ((right - left) - width) / 2;
        if (height < bottom - top)
            y += ((bottom - top) - height) / 2;
        ::BitBlt(pDC->m_hDC, x, y, right - x, bottom - y, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
    }
    // It has been selected out of the memory DC by now; GDI does not delete a bitmap that is still
    // selected.
    if (bitmap)
        ::DeleteObject(bitmap);
    if (memory)
        ::DeleteDC(memory);
    SwapResourceHandle(previous);
}

CString CLibraryItem::GetName() { return "Unknown Item"; }
CString CLibraryItem::GetPath() { return CString(); }
int CLibraryItem::GetNumber() { return 0; }
CTime CLibraryItem::GetDate() { return CTime(0); }
void CLibraryItem::SetFlags(int flags) { m_dwFlags = static_cast<DWORD>(flags); }
int CLibraryItem::GetFlags() { return static_cast<int>(m_dwFlags); }

int CLibraryItem::ModifyFlags(int add, int remove)
{
    // Adding comes before removing, so a bit named in both ends up clear: flags 0 with add 1 and
    // remove 1 stay 0.
    m_dwFlags = (m_dwFlags | static_cast<DWORD>(add)) & ~static_cast<DWORD>(remove);
    return static_cast<int>(m_dwFlags);
}

bool CLibraryItem::IsAvailable() { return true; }
int CLibraryItem::GetDragKind() { return -1; }
LibraryDragData CLibraryItem::CreateDragData() { return {}; }
void CLibraryItem::Activate(CSBView*) {}

bool CLibraryItem::Save(CFile* file)
{
    BYTE bytes[4];
    // Lowest byte first, whatever the machine's byte order: 0x00000102 is written as 02 01 00 00.
    // Load must keep the same order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(m_dwFlags >> (8 * i));
    try {
        file->Write(bytes, sizeof(bytes));
    } catch (CException* e) {
        // MFC file exceptions are caught by pointer, and the handler has to free them.
        e->Delete();
        return false;
    }
    return true;
}

bool CLibraryItem::Load(CFile* file)
{
    BYTE bytes[4];
    try {
        // A short read fails before m_dwFlags is touched, so the item keeps its old flags.
        if (file->Read(bytes, sizeof(bytes)) != sizeof(bytes))
            return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    m_dwFlags = 0;
    for (int i = 0; i < 4; ++i)
        m_dwFlags |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return true;
}

bool CLibraryItem::HasSubCategory() { return false; }
CLibraryItem* CLibraryItem::GetOwnerItem() { return nullptr; }
CLibraryCategory* CLibraryItem::GetSubCategory() { return nullptr; }

// Items match when kind and path agree, ignoring case. An item without a path matches nothing, not
// even itself, so kinds that keep the default GetPath are never equal.
bool CLibraryItem::IsSameAs(CLibraryItem* other)
{
    if (!other || other->GetKind() != GetKind())
        return false;
    const CString path = GetPath();
    if (path.IsEmpty())
        return false;
    const CString otherPath = other->GetPath();
    return _mbsicmp(reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(path)),
                    reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(otherPath))) == 0;
}

int CLibraryItem::GetColumnCount() { return 1; }

CString CLibraryItem::GetColumnTitle(int) { return LoadLanguageString(kNameColumnTitleId); }

CString CLibraryItem::LoadLanguageString(UINT id)
{
    // Straight from the language module: the conversion workers load their
    // texts here too, and must not switch the UI thread's current module.
    CString text;
    LoadStringFromModule(GetLanguageResourceModule(), id, text);
    return text;
}

CString CLibraryItem::GetColumnText(int) { return GetName(); }
void CLibraryItem::OnRemove() {}
bool CLibraryItem::CanAddToStoryboard() { return false; }
void CLibraryItem::SetPath(const CString&) {}

CString CLibraryItem::FormatFileSize(LONGLONG bytes)
{
    CString text;
    // 1048576 is 1024 * 1024, so 1572864 bytes are passed as 1.5. The string must contain one
    // floating-point placeholder and no other.
    text.Format(LoadLanguageString(kSizeFormatId), static_cast<double>(bytes) / 1048576.0);
    LocalizeDecimalPointStr(text);
    return text;
}

CString CLibraryItem::LoadKeptString(UINT id)
{
    // One map serves all callers and has no lock, so calls must not overlap between threads,
    // unlike those to LoadLanguageString.
    static std::map<UINT, CString> kept;
    const auto found = kept.find(id);
    if (found != kept.end())
        return found->second;
    // A string the module does not have (yet) is asked for again next time.
    const CString text = LoadLanguageString(id);
    if (!text.IsEmpty())
        kept[id] = text;
    return text;
}

CString CLibraryItem::GetDetailTitle(int column, UINT firstId, UINT secondId)
{
    switch (column) {
    case 0:
        return LoadLanguageString(kNameColumnTitleId);
    case 1:
        return LoadKeptString(firstId);
    case 2:
        return LoadKeptString(secondId);
    default:
        return CString();
    }
}

CString CLibraryItem::GetDetailText(int column, const CString& name, const CString& first, const CString& second)
{
    switch (column) {
    case 0:
        return name;
    case 1:
        return first;
    case 2:
        return second;
    default:
        return CString();
    }
}

CString CLibraryItem::FileNameOf(const CString& path)
{
    // StripToFileName changes its argument, hence the copy.
    CString name = path;
    StripToFileName(name);
    return name;
}
