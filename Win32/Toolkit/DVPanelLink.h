#pragma once
// CDVPanelLink: what the capture dialog asks of a DV transport panel the
// preview area shows (the "DVcam Capture" panel, the Microsoft DV panel and
// the 1394 panel). The panels live in a room the capture dialog may not
// reach, so each implements this beside its QKLCtrlPanel and the dialog
// finds it with dynamic_cast on the panel the preview area returns. A panel
// that has no use for an operation keeps the default, which does nothing
// (the attach operations answer E_NOTIMPL). UI thread only.

#include "Platform/Win/Base/WinTypes.h"

struct IBaseFilter;
struct IKsPropertySet;

class CDVPanelLink {
public:
    // The command the dialog sends a shown panel before a capture goes to
    // the library with scene detection: the 1394 panel's pause.
    static constexpr UINT kPauseCommand = 53409;

    virtual ~CDVPanelLink() = default;

    // The "DVcam Capture" panel takes the device through the capture
    // filter's property set; the Microsoft DV panel through the filter.
    virtual HRESULT AttachToCaptureFilter(IKsPropertySet* /*propertySet*/) { return E_NOTIMPL; }
    virtual HRESULT AttachToCaptureFilter(IBaseFilter* /*filter*/) { return E_NOTIMPL; }
    // Lets go of the device; quiet leaves the status texts as they are.
    virtual void DetachFromCaptureFilter(bool /*quiet*/) {}
    // A capture ended: the panel shows the transport's state again.
    virtual void OnCaptureStopped() {}
    // A capture runs (true) or ended (false).
    virtual void SetCapturing(bool /*capturing*/) {}
    // The device went away from the machine.
    virtual void OnDeviceRemoved() {}
    // A command as if its button were pressed (kPauseCommand).
    virtual void SendPanelCommand(UINT /*id*/) {}
};
