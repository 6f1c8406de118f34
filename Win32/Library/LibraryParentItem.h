#pragma once
// The up-one-level entry a sub-level shows in front of its items. It is
// owned by its category, never saved and never in an item list.

#include "Win32/Library/LibraryPictureItem.h"

class CLibraryParentItem : public CLibraryPictureItem {
public:
    static constexpr int kKind = 5;
    static constexpr UINT kNameId = 60461;
    static constexpr LPCSTR kPictureName = "ToParent_1.MIB";

    CLibraryParentItem();

    CString GetName() override { return m_strName; }
    int GetKind() override { return kKind; }
    void Activate(CSBView* view) override;

private:
    CString m_strName;
};

// The library window's "show the first tab" answer to the parent entry's
// double-click; the window installs it when it exists, until then nothing
// happens.
using LibraryShowFirstTab = void (*)(CSBView* view);
void SetLibraryShowFirstTab(LibraryShowFirstTab show);
