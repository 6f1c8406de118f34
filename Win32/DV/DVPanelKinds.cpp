/*
 * Fills table entries 2 to 5 with factories that build a panel for a given video player; for kinds
 * 2 and 3 it also adds a step that starts the built panel.
 */
#include "Win32/DV/DVPanelKinds.h"

#include "Win32/DV/DVControlPanel.h"
#include "Win32/DV/MSDVCtrlPanel.h"
#include "Win32/DV/TiDVControlPanel.h"
#include "Win32/Sb/Preview/TransportPanelKinds.h"

void InstallDvTransportPanels()
{
    for (const int kind : {2, 3}) {
        TransportPanelKind entry;
        // The kind is captured by value because the table keeps the lambda after this loop has
        // ended; kind 3 passes 1 to the panel, kind 2 passes 0.
        entry.make = [kind](c_VideoPlayer* videoPlayer) -> std::unique_ptr<QKLCtrlPanel> {
            return std::make_unique<DVControlPanel>(kind == 3 ? 1 : 0, videoPlayer);
        };
        entry.started = [](QKLCtrlPanel& panel) {
            if (auto* dv = dynamic_cast<DVControlPanel*>(&panel))
                dv->Start();
        };
        SetTransportPanelKind(kind, std::move(entry));
    }
    // The panels of the two DV drivers do nothing until their owner attaches
    // them to the device's capture filter.
    TransportPanelKind ti;
    ti.make = [](c_VideoPlayer* videoPlayer) -> std::unique_ptr<QKLCtrlPanel> {
        return std::make_unique<CTiDVControlPanel>(videoPlayer);
    };
    SetTransportPanelKind(4, std::move(ti));
    TransportPanelKind msdv;
    msdv.make = [](c_VideoPlayer* videoPlayer) -> std::unique_ptr<QKLCtrlPanel> {
        return std::make_unique<CMS_DVCtrlPanel>(videoPlayer);
    };
    SetTransportPanelKind(5, std::move(msdv));
}
