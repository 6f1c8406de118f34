#pragma once
// The common base of everything the library shows: media files, audio
// files, tools, scene clips, effect templates and the up-one-level entry.
// Categories and views reach every kind only through these virtuals.
// Kinds: 0 scene, 1 audio, 2 tool, 3 clip, 4 template, 5 parent entry.
// Flags: bit 0 means selected; no other bit is used.

#include "Platform/Mfc/Dc.h"
#include "Platform/Mfc/File.h"
#include "Platform/Mfc/MfcTime.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Mfc/String.h"
#include "Platform/Outside/DXTransform/DXTransform.h"
#include "Win32/Library/LibraryDragData.h"

class CLibraryCategory;
class CSBView;

class CLibraryItem : public CObject {
public:
    static constexpr int kSelected = 1;
    static constexpr UINT kNameColumnTitleId = 60458;
    static constexpr UINT kDefaultPictureId = 702;

    CLibraryItem() = default;
    ~CLibraryItem() override = default;

    virtual void DrawToSurface(IDXSurface* target, LONG left, LONG top, LONG right, LONG bottom, bool animate);
    virtual void DrawToDC(CDC* pDC, LONG left, LONG top, LONG right, LONG bottom, bool animate);
    virtual CString GetName();
    virtual CString GetPath();
    virtual int GetNumber();
    virtual CTime GetDate();
    virtual void SetFlags(int flags);
    virtual int GetFlags();
    virtual int ModifyFlags(int add, int remove);
    virtual int GetKind() = 0;
    virtual bool IsAvailable();
    // The drag kind (DragKinds.h, -1: the item does not drag) and what the
    // item gives up for a drag of it (nothing by default).
    virtual int GetDragKind();
    virtual LibraryDragData CreateDragData();
    virtual void Activate(CSBView* view);
    virtual bool Save(CFile* file);
    virtual bool Load(CFile* file);
    virtual bool HasSubCategory();
    virtual CLibraryItem* GetOwnerItem();
    virtual CLibraryCategory* GetSubCategory();
    virtual bool IsSameAs(CLibraryItem* other);
    virtual int GetColumnCount();
    virtual CString GetColumnTitle(int column);
    virtual CString GetColumnText(int column);
    virtual void OnRemove();
    virtual bool CanAddToStoryboard();
    virtual void SetPath(const CString& path);

    // A string of the language module; empty when it has none. Any thread:
    // the current resource module is left alone.
    static CString LoadLanguageString(UINT id);
    // A file size as the detail view shows it: string 4110 with the size in
    // mebibytes, the decimal point localised.
    static CString FormatFileSize(LONGLONG bytes);
    static constexpr UINT kSizeFormatId = 4110;
    // The file name part of a path (what follows its last separator).
    static CString FileNameOf(const CString& path);
    // A string of the language module, loaded once and kept for the run.
    static CString LoadKeptString(UINT id);
    // The title of a three-column detail view: the name title for column
    // 0, the kept strings `firstId` and `secondId` for 1 and 2, else empty.
    static CString GetDetailTitle(int column, UINT firstId, UINT secondId);
    // The matching texts: `name`, `first` and `second` for columns 0 to 2,
    // else empty.
    static CString GetDetailText(int column, const CString& name, const CString& first, const CString& second);

private:
    DWORD m_dwFlags = 0;
};
