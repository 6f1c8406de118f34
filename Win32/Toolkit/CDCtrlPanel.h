#pragma once
// QKLCDCtrlPanel: the transport the preview area shows while an audio CD is
// its source: previous and next track, seek back and forward (repeating),
// play, pause, stop, a loop button kept disabled, a position slider over
// the current track (0 to 100 percent), a drive list (1626) and a track
// list (1624), the position text in pane 4 and the player's status in pane
// 5. It owns the CD player (ResetPlayer makes it through the installed
// factory) and drives it from its buttons, lists, slider and a 1000 ms
// timer that also rescans the drives every 16 ticks (4 after a device
// arrived; the countdown is shared by every CD panel of the process). Every
// command is echoed to the owner as 0x403 first. The end of a play returns
// the panel to stopped; a play that failed (its disc gone) also rescans,
// so that the player says what is left. While busy (a capture runs) every
// button, the slider and both lists are disabled.
//
// Without a player every player call is skipped. UI thread only.

#include <array>
#include <memory>

#include "Win32/Toolkit/CDAudioPlayer.h"
#include "Win32/Toolkit/CtrlPanel.h"

class QKLCDCtrlPanel : public QKLCtrlPanel {
public:
    static constexpr UINT kEchoMessage = WM_USER + 3;      // 0x403
    static constexpr UINT kCaptureStarted = WM_USER + 26;  // 0x41A
    static constexpr UINT kDeviceArrived = WM_USER + 27;   // 0x41B
    static constexpr UINT kBackground = 722;
    static constexpr INT kTrackList = 1624;
    static constexpr INT kDriveList = 1626;
    static constexpr UINT_PTR kTimerId = 1625;
    static constexpr UINT kTimerMilliseconds = 1000;
    static constexpr DWORD kListStyle = 0x10200043; // visible, vertical scroll, drop-down list, auto scroll
    static constexpr RECT kDriveListRect{191, 60, 231, 280};
    static constexpr RECT kTrackListRect{259, 60, 339, 280};
    static constexpr LONG kShuttleRange = 100;
    static constexpr INT kSeekStep = 2;
    static constexpr INT kRescanTicks = 16;
    static constexpr INT kArrivalTicks = 4;
    static constexpr DWORD kDiscButtons = 0x4F;

    static constexpr INT kPrevious = 53368;
    static constexpr INT kSeekBack = 53374;
    static constexpr INT kPlay = 53363;
    static constexpr INT kPause = 53364;
    static constexpr INT kStop = 53375;
    static constexpr INT kSeekForward = 53372;
    static constexpr INT kNext = 53370;
    static constexpr INT kLoop = 53365;

    static constexpr std::array<ButtonTableRow, 8> kRows = {{
        {kPrevious, -1, 2, 22, 9, 22, kTransportFaceHeight, 0, 351, 352, 353, 354, 0},
        {kSeekBack, -1, 1, 55, 9, 22, kTransportFaceHeight, 1, 359, 360, 361, 362, 0},
        {kPlay, -1, 2, 88, 9, 22, kTransportFaceHeight, 0, 331, 332, 333, 334, 0},
        {kPause, -1, 2, 158, 9, 22, kTransportFaceHeight, 0, 335, 336, 337, 338, 0},
        {kStop, -1, 1, 191, 9, 22, kTransportFaceHeight, 0, 967, 968, 969, 970, 0},
        {kSeekForward, -1, 1, 224, 9, 22, kTransportFaceHeight, 1, 355, 356, 357, 358, 0},
        {kNext, -1, 2, 257, 9, 22, kTransportFaceHeight, 0, 347, 348, 349, 350, 0},
        {kLoop, -1, 2, 306, 9, 22, kTransportFaceHeight, 0, 339, 340, 341, 342, 0},
    }};

    QKLCDCtrlPanel();
    ~QKLCDCtrlPanel() override;

    bool OnPanelMessage(ElementMessage* message, LRESULT* result) override;
    bool OnCommand(UINT id, UINT code, void* extra) override;
    bool CreateWindow() override;
    bool OnPaint(CDrawContext* context, const CGfxRect& clip) override;
    // Panes 4 and 5 in pane rectangles 0 and 1.
    void DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane) override;
    // Pane 4 in label 1, pane 5 in label 2, drawn at once; nothing without
    // a window.
    void SetPaneText(const CGfxString& text, INT pane) override;

    // Locks the panel while a capture runs; false enables all eight buttons.
    void SetBusy(bool busy);
    // A new player from the installed factory; whether there is one.
    bool ResetPlayer();
    // The thumb at the percent, within 0 to 100.
    void SetShuttlePercent(INT percent);
    // The player's disc-ready flag.
    void SetCDReady(INT ready) { m_bCDReady = ready; }
    INT IsCDReady() const { return m_bCDReady; }
    bool IsBusy() const { return m_bBusy != 0; }

    CComboBox* GetTrackList() const { return m_pTrackList.get(); }
    CComboBox* GetDriveList() const { return m_pDriveList.get(); }
    ICDAudioPlayer* GetPlayer() const { return m_pPlayer.get(); }
    UINT_PTR GetTimerId() const { return m_nTimerId; }

    // The rescan countdown shared by the CD panels, and its reset (tests).
    static INT GetRescanCountdown();
    static void SetRescanCountdown(INT ticks);

private:
    // Checked stop, play and pause cleared, seek buttons off; the shuttle
    // off too with `shuttle`.
    void ShowStopped(bool shuttle);
    void OnTimer(UINT_PTR timerId);
    // The shuttle's position (0 without one).
    LONG ShuttlePosition();
    bool CreateLists();
    // The list's selection moved by `delta`, kept on an item.
    static void MoveSelection(CComboBox* list, int delta);

    std::unique_ptr<CComboBox> m_pTrackList;
    std::unique_ptr<CComboBox> m_pDriveList;
    UINT_PTR m_nTimerId = 0;
    INT m_bCDReady = 0;
    INT m_bBusy = 0;
    std::unique_ptr<ICDAudioPlayer> m_pPlayer;
};
