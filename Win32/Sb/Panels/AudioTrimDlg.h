#pragma once
// CAudioTrimDlg: the modal dialog in which the audio panel trims a track's
// clip. It plays the clip's WAV through a CMciWaveDevice, moves through it
// with a trimmer control (child 603 over placeholder 1376) and sets the
// in and out points; a picture (control 3) tells a mono clip from a stereo
// one. OK writes the device's points into the dialog's copy of the clip,
// which the caller reads; Cancel leaves them. UI thread.

#include <memory>

#include "Win32/Toolkit/SkinnedDialog.h"

class AudioClip;
class CMciWaveDevice;
class QKLTrimmerPanel;

class CAudioTrimDlg : public KLDialog {
public:
    static constexpr UINT kTemplate = 601;
    static constexpr int kTrimmer = 603;
    static constexpr int kPlaceholder = 1376;
    static constexpr int kPicture = 3;
    static constexpr UINT kStereoBitmap = 682;
    static constexpr UINT kMonoBitmap = 683;
    static constexpr int kPictureWidth = 80;
    static constexpr int kPictureHeight = 60;
    static constexpr UINT kTimer = 999;
    static constexpr UINT kTimerMs = 250;
    static constexpr INT kStep = 66;

    CAudioTrimDlg(CWnd* parent, const AudioClip* clip);
    ~CAudioTrimDlg() override;

    // The time from the clip's start to the end of the scene.
    INT m_nRoom = 0;

    const AudioClip* GetClipCopy() const { return m_pClip.get(); }
    CMciWaveDevice* GetDevice() const { return m_pDevice.get(); }
    QKLTrimmerPanel* GetTrimmer() const { return m_pTrimmer.get(); }
    INT IsMono() const { return m_bMono; }
    INT IsStopped() const { return m_bStopped; }

    void PlayToggle();
    void Pause();
    void StopPlay();
    // A seek of the device of `type` (TrimSeek, AudioTrimRules.h), paused.
    void Seek(INT type, INT ms);
    void UpdatePosition();
    void UpdateMarks();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnTrimmerPlayer(WPARAM code, LPARAM ms);
    afx_msg LRESULT OnTrimmerMark(WPARAM code, LPARAM);
    afx_msg LRESULT OnMciNotify(WPARAM how, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Pause(BOOL update);

    INT m_bMono = 1;
    std::unique_ptr<AudioClip> m_pClip;
    std::unique_ptr<QKLTrimmerPanel> m_pTrimmer;
    INT m_bTimer = 0;
    std::unique_ptr<CMciWaveDevice> m_pDevice;
    INT m_bStopped = 1;
    INT m_bRewind = 0;
    // The picture control 3 shows, owned.
    HBITMAP m_hPicture = nullptr;
};
