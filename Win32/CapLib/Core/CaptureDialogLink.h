#pragma once
// CCaptureDialogLink: what the capture settings sheet, its pages and the
// dialogs they open use of the capture mode dialog that runs them: its
// window, capture manager and template store, the device lists and the
// device choice (each applied to the live manager and preview at once),
// the video and audio on/off states, the transport panel, the preview
// size, and the recording mixer component the dialog keeps. The capture
// mode dialog answers through this face; tests stand in a host of their
// own. UI thread only.

#include "Platform/Mfc/Mfc.h"

class CCapTemplate;
class QORCapture;
class QORCaptureSettings;
class QORSavedCapDevices;
struct IRecordingMixer;

class CCaptureDialogLink {
public:
    // The transport panel the dialog shows.
    static constexpr int kNoTransport = 0;
    static constexpr int kCDTransport = 2;

    virtual ~CCaptureDialogLink() = default;

    virtual CWnd* GetDialogWindow() = 0;
    virtual QORCapture* GetCapture() = 0;
    // Null while the dialog has no template store.
    virtual CCapTemplate* GetCapTemplate() = 0;
    virtual QORSavedCapDevices* GetVideoDeviceList() = 0;
    virtual QORSavedCapDevices* GetAudioDeviceList() = 0;
    // Switches the stream on when it was off; a failure is the manager's.
    virtual HRESULT SelectVideoDeviceAt(int index) = 0;
    virtual HRESULT SelectAudioDeviceAt(int index) = 0;
    virtual void OnVideoCheck(bool on) = 0;
    virtual void OnAudioCheck(bool on) = 0;
    // The stream switched off because the user chose no device for it: the
    // dialog then names no device rather than the one last chosen.
    virtual void ChooseNoVideoDevice() { OnVideoCheck(false); }
    virtual void ChooseNoAudioDevice() { OnAudioCheck(false); }
    // Positive while the stream is on.
    virtual int GetVideoState() = 0;
    virtual int GetAudioState() = 0;
    virtual void SetTransportPanel(int kind) = 0;
    virtual int GetTransportPanelState() = 0;
    // The dialog keeps one reference of the mixer (adds its own; null
    // releases the one it held).
    virtual void SetRecordingMixer(IRecordingMixer* mixer) = 0;
    // The preview sizes the screen allows into the combo box, the
    // application's into *current; a new size applied at once.
    virtual void FillPreviewSizeCombo(CComboBox* combo, int* current) = 0;
    virtual void SetPreviewSize(int index) = 0;
};

// The settings record of the dialog's capture manager; null without one.
QORCaptureSettings* CaptureSettingsOf(CCaptureDialogLink* dialog);

// The folder for captured files when the settings name none: the
// application's "Media Directory", else the temporary folder.
CString DefaultCaptureFolder();
