#include "Win32/DV/DVPanelKinds.h"

#include "Win32/DV/DVControlPanel.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"

void InstallDvTransportPanels()
{
    for (const int kind : {2, 3}) {
        TransportPanelKind entry;
        entry.make = [kind](c_VideoPlayer* videoPlayer) -> std::unique_ptr<QKLCtrlPanel> {
            return std::make_unique<DVControlPanel>(kind == 3 ? 1 : 0, videoPlayer);
        };
        entry.started = [](QKLCtrlPanel& panel) {
            if (auto* dv = dynamic_cast<DVControlPanel*>(&panel))
                dv->Start();
        };
        SetTransportPanelKind(kind, std::move(entry));
    }
}
