#pragma once
// What the capture dialog asks of a DV transport panel, beside the control
// panel it is: attach it to the DV device's capture filter (the "DVcam
// Capture" driver's panel through the filter's IKsPropertySet, the system
// DV driver's panel through the filter itself), detach it (quietly or
// not), tell it that a capture stopped or runs, that the device was
// removed, and send it a panel command (53409 pauses the deck). The panels
// of the DV driver stacks implement it; a panel that attaches to nothing
// (the 1394 panel) keeps the defaults, which do nothing. The dialog reaches
// the panel the preview area made through this only. UI thread only.

#include "Platform/Win/Base/WinError.h"
#include "Platform/Win/Base/WinTypes.h"

struct IKsPropertySet;
struct IBaseFilter;

class DVTransportPanel {
public:
    virtual ~DVTransportPanel() = default;

    // The "DVcam Capture" driver's panel: 1 when attached, else the failure.
    virtual HRESULT AttachByPropertySet(IKsPropertySet*, BOOL /*quiet*/) { return S_FALSE; }
    // The system DV driver's panel: whether it attached.
    virtual BOOL AttachByFilter(IBaseFilter*, BOOL /*quiet*/) { return FALSE; }
    virtual void DetachDevice(BOOL /*quiet*/) {}
    virtual void CaptureStopped() {}
    virtual void SetCaptureRunning(BOOL /*capturing*/) {}
    virtual void DeviceRemoved() {}
    // A button command of the panel (53408 to 53416); whether it was taken.
    virtual BOOL PanelCommand(int /*id*/) { return FALSE; }
};
