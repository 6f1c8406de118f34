#pragma once
// CMciWaveDevice: the trim dialog's player, a small wrapper of the MCI
// "waveaudio" device behind the AudioPlayerBase interface. It opens a WAV
// file, plays a range of it with the end reported to the owner's window as
// MM_MCINOTIFY, stops, seeks (the trim rules: the bounds themselves are
// accepted, a step forward stops at the end) and reads the position, all in
// milliseconds. It can also open a new recording, record from the wave
// input and save the recording to a file the user chooses. UI thread.

#include "Platform/Mm/Mci.h"
#include "Win32/Sb/Panels/AudioPlayerBase.h"

class CMciWaveDevice : public AudioPlayerBase {
public:
    static constexpr UINT kFilterString = 77;
    static constexpr UINT kExtensionString = 78;
    static constexpr UINT kProfileSection = 1216;
    static constexpr UINT kProfileValue = 1221;

    explicit CMciWaveDevice(CWnd* owner);
    ~CMciWaveDevice() override;

    INT Open(LPCSTR path) override;
    INT Close() override;
    INT Play(INT endMs) override;
    INT Stop() override;
    INT ToggleCurrentLoop() override { return 1; }
    INT SeekRange(INT type, INT ms, INT lower, INT length, INT step) override;
    INT OpenForRecording() override;
    INT Record() override;
    INT Save(CString* path) override;
    INT GetPosition() override;

    // The save dialog of a recording: FALSE when cancelled.
    virtual BOOL ChooseSavePath(CString* path);
    // The MCI error's text in a message box (nothing for 0).
    static void ShowMciError(MCIERROR error);

    MCIDEVICEID GetDeviceId() const { return m_nDevice; }
    INT IsRecordingOpen() const { return m_bRecordingOpen; }

private:
    MCIERROR Status(DWORD item, DWORD* value) const;

    MCIDEVICEID m_nDevice = 0;
};
