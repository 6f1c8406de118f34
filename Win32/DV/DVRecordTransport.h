#pragma once
// What the tape output asks of the transport panel of the "DVcam Capture"
// (TI) and of the system DV (MS DV) driver: attaching it to the device's
// capture filter and the deck's record operations. The two transport
// panels implement it; the tape output reaches a panel through it only, so
// that it never depends on the panels' classes. UI thread only.

#include "Platform/Com/Com.h"

class CDVRecordTransport {
public:
    virtual ~CDVRecordTransport() = default;
    // TI: the filter's IKsPropertySet; MS DV: the capture filter itself.
    virtual HRESULT AttachToCaptureFilter(IUnknown* device, BOOL quiet) = 0;
    virtual HRESULT DetachFromCaptureFilter(BOOL quiet) = 0;
    virtual HRESULT PrepareRecord() = 0;
    virtual HRESULT RecordPause() = 0;
    virtual HRESULT Record() = 0;
    virtual BOOL IsRecording() = 0;
    virtual HRESULT StopRecord() = 0;
    // MS DV: pauses the deck, or asks its owner for the preview (0x414)
    // when the deck already pauses.
    virtual HRESULT EndRecord() = 0;
    // TI: the deck wants the stream running before it records.
    virtual BOOL NeedsStreamBeforeRecord() = 0;
    // MS DV: the deck is readied before the stream.
    virtual BOOL PrefersDeckFirst() = 0;
};
