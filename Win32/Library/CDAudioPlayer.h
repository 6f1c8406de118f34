#pragma once
// CCDAudioPlayer: the audio CD player the preview area's CD panel drives.
// It finds the CD drives (A: to Y:, Z: never) that hold a disc with the
// file system "CDFS", opens the MCI "cdaudio" device on one of them in the
// TMSF time format, reads the track list, and plays, pauses, stops, seeks
// and steps through the tracks. It writes its status into the panel's pane
// 5, its drive list (1626) and track list (1624), enables the panel's
// buttons and has the MCI notifications sent to the panel's window.
//
// The drive list is the drives found by the last scan; a drive that went
// away leaves it. CD drives that all stand empty say "no disc" (61485), a
// machine without one "no drive" (61484). The player closes only the MCI
// devices it opened itself. UI thread only.

#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Mm/Mm.h"
#include "Win32/Toolkit/CDAudioPlayer.h"

class QKLCDCtrlPanel;

class CCDAudioPlayer : public ICDAudioPlayer {
public:
    static constexpr UINT kNoDriveString = 61484;
    static constexpr UINT kNoDiscString = 61485;
    static constexpr UINT kNotAudioString = 61486;
    static constexpr UINT kReadyString = 61487;
    static constexpr int kMaxTracks = 99;

    explicit CCDAudioPlayer(QKLCDCtrlPanel* panel);
    ~CCDAudioPlayer() override;

    BOOL Play() override;
    BOOL Pause() override;
    BOOL Stop() override;
    BOOL PreviousTrack() override;
    BOOL NextTrack() override;
    BOOL SelectTrack(int index) override;
    BOOL OpenCDDrive(int index) override;
    BOOL SeekToPercent(int percent) override;
    void GetPositionText(CString& text, int& percent) override;
    BOOL IsPlaying() override { return m_bPlaying; }
    void Close();

    int GetTrackCount() const { return m_nTrackCount; }
    int GetCurrentTrack() const { return m_nCurrentTrack; }
    BOOL IsDeviceOpen() const { return m_bDeviceOpen; }
    BOOL IsPaused() const { return m_bPaused; }
    // The track's length in whole seconds (1-based).
    int GetTrackSeconds(int track) const;
    const std::vector<char>& GetDriveLetters() const { return m_drives; }
    char GetCurrentDrive() const { return m_cCurrentDrive; }

    // Installs the factory that makes this player for every CD panel.
    static void InstallFactory();

private:
    void ListMciDevices();
    bool HasCDAudioDevice() const;
    void CloseScanDevices();
    MCIERROR OpenDevice(char letter, MCIDEVICEID* id);
    void Disable(UINT message, bool driveList);
    void ShowStatus(UINT message);
    DWORD PlayTrack(int track);
    DWORD TrackEnd(int track) const;
    void FillTrackCombo(CComboBox* combo);
    void FillDriveCombo(CComboBox* combo);
    HWND NotifyWindow() const;

    QKLCDCtrlPanel* m_pPanel;
    int m_nTrackCount = 0;
    int m_nCurrentTrack = 1;
    std::vector<DWORD> m_trackLengths; // MSF per track
    BOOL m_bDeviceOpen = FALSE;
    BOOL m_bPlaying = FALSE;
    BOOL m_bPaused = FALSE;
    MCIDEVICEID m_deviceId = 0;
    char m_element[3] = {' ', ':', 0};
    std::vector<CString> m_mciDevices;
    std::vector<MCIDEVICEID> m_scanDevices;
    std::vector<char> m_drives;
    char m_cCurrentDrive = ' ';
};
