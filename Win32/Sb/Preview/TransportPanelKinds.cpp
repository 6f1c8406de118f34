/*
 * Holds one entry per panel kind in a fixed array; the range check in front of both accessors
 * keeps a kind from outside from indexing past its ends.
 */
#include "Win32/Sb/Preview/TransportPanelKinds.h"

#include <array>

namespace {

std::array<TransportPanelKind, kLastTransportPanelKind - kFirstTransportPanelKind + 1>& Table()
{
    static std::array<TransportPanelKind, kLastTransportPanelKind - kFirstTransportPanelKind + 1> table;
    return table;
}

bool Known(int kind) { return kind >= kFirstTransportPanelKind && kind <= kLastTransportPanelKind; }

} // namespace

TransportPanelKind SetTransportPanelKind(int kind, TransportPanelKind entry)
{
    if (!Known(kind))
        return {};
    // Kind 2 sits at index 0 and kind 5 at index 3. The old entry is moved out before its slot is
    // overwritten.
    TransportPanelKind previous = std::move(Table()[static_cast<size_t>(kind - kFirstTransportPanelKind)]);
    Table()[static_cast<size_t>(kind - kFirstTransportPanelKind)] = std::move(entry);
    return previous;
}

TransportPanelKind GetTransportPanelKind(int kind)
{
    return Known(kind) ? Table()[static_cast<size_t>(kind - kFirstTransportPanelKind)] : TransportPanelKind{};
}
