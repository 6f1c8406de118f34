#pragma once
// QORCapture: the capture manager the capture dialog works with. It keeps
// the user's device choice and the video and audio on/off states in the
// registry under its key, decides which devices go into the graph and
// what kind each is (from its name), builds the capture graph for a file
// from the capture kind the settings say, and gives the dialog small
// services: device names, the dropped-frame counter and the overlay
// switch. UI thread only.
//
// Registry under HKCU\<key>: "Config" holds "Video", "Audio" (states),
// "DV" (2: DV as two streams), "TimePerFrame" (8 bytes) and
// "AudioDeviceFlag"; "General" the capture settings; "Video" and "Audio"
// the remembered devices; "Devices\MSDV" the name of the Microsoft DV
// driver. The stored audio format lies under the fixed capture key's
// "Audio" ("Chan", "Bits", "Freq").

#include "Platform/Mfc/String.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/CapLib/Core/QORCapManager.h"

class CCapAudioSettings;
class CCapVideoSettings;
class QORCapDevice;
class QORCapDevices;
class QORSavedCapDevices;
class QORDroppedFrames;

// The device kind a device's friendly name gives (kOther when no prefix
// matches); `msdvName` is the Microsoft DV driver's listed name.
CaptureDevice::Kind DeviceKindOfName(const WCHAR* name, const WCHAR* msdvName);

class QORCapture : public QORCapManager {
public:
    static constexpr int kNameLength = 100;

    QORCapture();
    ~QORCapture() override;

    HRESULT SelectDevice() override;
    HRESULT Init(const char* registryKey, HWND previewWindow, const RECT* previewRect) override;
    HRESULT Destroy() override;

    HRESULT GetVideoState(int* state);
    HRESULT GetAudioState(int* state);
    HRESULT SetVideoState(int state);
    HRESULT SetAudioState(int state);
    // The selected device's name in task memory (CoTaskMemFree), "None"
    // when nothing is selected.
    HRESULT GetVideoDeviceName(WCHAR** name);
    HRESULT GetAudioDeviceName(WCHAR** name);
    HRESULT SelectVideoDevice(int index);
    HRESULT SelectAudioDevice(int index);
    // The capture graph for `path`: an AVI without settings or with AVI
    // settings, MPEG with MPEG settings, a WAV when video is off.
    HRESULT SetupCaptureFile(const CString& path, CCapVideoSettings* video, CCapAudioSettings* audio);
    HRESULT CreateDroppedFrameCounter(QORDroppedFrames** counter);
    int IsOverlayAvoided();
    HRESULT DisableOverlay(bool disable);
    // The name under which the Microsoft DV driver is listed (at most 99
    // characters, always terminated), or its standard name.
    static void GetMSDVDeviceName(const char* key, WCHAR out[kNameLength]);
    HRESULT LoadConfig();
    HRESULT SaveConfig();
    void ApplyStoredAudioFormat();

    bool IsMpegCapture() const { return m_bMpegCapture != FALSE; }
    QORSavedCapDevices* GetVideoDevices() { return m_pVideoDevices; }
    QORSavedCapDevices* GetAudioDevices() { return m_pAudioDevices; }

protected:
    QORSavedCapDevices* m_pVideoDevices;
    QORSavedCapDevices* m_pAudioDevices;
    BOOL m_bMpegCapture;
    BOOL m_bFirstSelection;
    int m_nVideoState;
    int m_nAudioState;
    int m_nCurrentVideoDevice;
    int m_nCurrentAudioDevice;
    BOOL m_bDVTakenByOwner;

private:
    HRESULT ForgetAvoidOverlay(const WCHAR* deviceName);
    HRESULT SelectVideo();
    HRESULT SelectAudio();
    HRESULT SelectedEntry(QORSavedCapDevices* list, QORCapDevice** entry);
};
