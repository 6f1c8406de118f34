#pragma once
// The transport panels of the DV kinds (2 to 5) that the preview area shows
// while a DV device is in use. They live in a room above the preview, so
// the program fills this table at start-up: for each kind a maker (given
// the preview's video player) and what runs once the panel is built and has
// its owner. A kind without a maker cannot be shown.

#include <functional>
#include <memory>

#include "Win32/Toolkit/CtrlPanel.h"

class c_VideoPlayer;

struct TransportPanelKind {
    std::function<std::unique_ptr<QKLCtrlPanel>(c_VideoPlayer*)> make;
    std::function<void(QKLCtrlPanel&)> started;
};

inline constexpr int kFirstTransportPanelKind = 2;
inline constexpr int kLastTransportPanelKind = 5;

// Installs (or with an empty maker removes) a kind; kinds outside 2 to 5
// are ignored. Returns what the kind had before.
TransportPanelKind SetTransportPanelKind(int kind, TransportPanelKind entry);
// The kind's entry; an empty one when nothing was installed.
TransportPanelKind GetTransportPanelKind(int kind);
