#pragma once
// The 256-entry colour table of the indexed pixel types, with a used flag
// per entry. Indices must be below 256.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Imaging/Color.h"

class CPaletteTable {
public:
    static constexpr INT kEntries = 256;

    CPaletteTable() = default;
    CPaletteTable(const CPaletteTable& other);
    // Clears every used flag, then copies the entries the other table uses.
    CPaletteTable& operator=(const CPaletteTable& other);
    virtual ~CPaletteTable() = default;

    // Clears every used flag; the entries keep their colours.
    void Reset();
    void GetEntry(WORD index, CRGBIColor& color) const;
    CRGBIColor& EntryAt(WORD index) { return m_Entries[index]; }
    const CRGBIColor& EntryAt(WORD index) const { return m_Entries[index]; }
    // Marks the entry used; true when its colour changed.
    bool SetEntry(WORD index, const CRGBIColor& color);
    bool IsUsed(WORD index) const { return m_Used[index] != 0; }
    INT CountUsed() const;

private:
    CRGBIColor m_Entries[kEntries];
    BYTE m_Used[kEntries] = {};
};
