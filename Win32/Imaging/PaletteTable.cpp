/*
 * Keeps 256 colours with a used flag beside each. Clearing touches the flags alone, and copying
 * takes over just the used entries.
 */
#include "Win32/Imaging/PaletteTable.h"

#include <algorithm>
#include <iterator>

CPaletteTable::CPaletteTable(const CPaletteTable& other)
{
    *this = other;
}

CPaletteTable& CPaletteTable::operator=(const CPaletteTable& other)
{
    // Without this test, Reset would clear the flags that the loop is about to read.
    if (this == &other)
        return *this;
    Reset();
    for (INT i = 0; i < kEntries; ++i) {
        if (other.m_Used[i]) {
            m_Entries[i] = other.m_Entries[i];
            m_Used[i] = 1;
        }
    }
    return *this;
}

void CPaletteTable::Reset()
{
    std::fill(std::begin(m_Used), std::end(m_Used), BYTE{0});
}

void CPaletteTable::GetEntry(WORD index, CRGBIColor& color) const
{
    color = m_Entries[index];
}

bool CPaletteTable::SetEntry(WORD index, const CRGBIColor& color)
{
    // Set before the comparison, so an entry that already held this colour still counts as used.
    m_Used[index] = 1;
    if (m_Entries[index] == color)
        return false;
    m_Entries[index] = color;
    return true;
}

INT CPaletteTable::CountUsed() const
{
    return static_cast<INT>(std::count_if(std::begin(m_Used), std::end(m_Used), [](BYTE used) { return used != 0; }));
}
