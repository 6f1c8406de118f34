#pragma once
// What the transport panels of the two DV driver stacks ("DVcam Capture"
// and the system DV driver) share: the ten-button table on background 722
// with the transport row at y 9, the timecode pane (26, 38, 86, 16), the
// status pane (26, 64, 144, 16), the shuttle (130, 35, 129, 22) and the two
// mode buttons at (191, 60) and (261, 60); the panel font (the UI font at
// weight 400); left-aligned, clipped pane texts; the owner notifications,
// the view's status text and the message boxes. Each panel adds its device
// control and its logic. UI thread only.

#include <array>

#include "Win32/DV/DVRecordTransport.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Toolkit/DVTransportPanel.h"
#include "Win32/CapLib/Core/DVPanelMessages.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/DV/DVPlayer.h"

class c_VideoPlayer;
class ElementMessage;

class CDVDriverPanel : public QKLCtrlPanel, public DVTransportPanel, public CDVRecordTransport {
public:
    static constexpr INT kPlay = 53408;
    static constexpr INT kPause = 53409;
    static constexpr INT kStop = 53410;
    static constexpr INT kRewind = 53411;
    static constexpr INT kFastForward = 53412;
    static constexpr INT kStepBack = 53413;
    static constexpr INT kStepForward = 53414;
    static constexpr INT kRecord = 53365;
    static constexpr INT kVcrMode = 53415;
    static constexpr INT kCameraMode = 53416;
    static constexpr UINT kBackground = 722;
    static constexpr UINT kShuttleTrackBitmap = 824;
    static constexpr INT kTransportRows = 7;
    static constexpr RECT kTimecodePane{26, 38, 86, 16};
    static constexpr RECT kStatusPane{26, 64, 144, 16};
    static constexpr RECT kShuttleRect{130, 35, 129, 22};

    // Messages of the panels.
    static constexpr UINT kDeviceStatus = 0x612;

    // The mode buttons' faces are 30 x 26 (the art of the default strip);
    // the other rows 22 x 33.
    static constexpr std::array<ButtonTableRow, 10> kRows = {{
        {kRewind, -1, 2, 22, 9, 22, kTransportFaceHeight, 0, 779, 780, 781, 782, 0},
        {kStepBack, -1, 1, 55, 9, 22, kTransportFaceHeight, 1, 359, 360, 361, 362, 0},
        {kPlay, -1, 2, 88, 9, 22, kTransportFaceHeight, 0, 331, 332, 333, 334, 0},
        {kPause, -1, 2, 158, 9, 22, kTransportFaceHeight, 0, 335, 336, 337, 338, 0},
        {kStop, -1, 1, 191, 9, 22, kTransportFaceHeight, 0, 967, 968, 969, 970, 0},
        {kStepForward, -1, 1, 224, 9, 22, kTransportFaceHeight, 1, 355, 356, 357, 358, 0},
        {kFastForward, -1, 2, 257, 9, 22, kTransportFaceHeight, 0, 795, 796, 797, 798, 0},
        {kRecord, -1, 2, 306, 9, 22, kTransportFaceHeight, 0, 339, 340, 341, 342, 0},
        {kCameraMode, -1, 2, 191, 60, 30, 26, 0, 827, 828, 829, 830, 0},
        {kVcrMode, -1, 2, 261, 60, 30, 26, 0, 831, 832, 833, 834, 0},
    }};

    CDVDriverPanel(c_VideoPlayer* videoPlayer, LONG shuttleMaximum, LONG shuttleStart);

    bool CreateWindow() override;
    // The table's ids go to Command (the record button to nothing); others
    // to the base.
    bool OnCommand(UINT id, UINT code, void* extra) override;
    // A button command of the panel; 1 when taken.
    virtual int Command(int id) = 0;
    bool OnPaint(CDrawContext* context, const CGfxRect& clip) override;
    void DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane) override;
    void SetPaneText(const CGfxString& text, INT pane) override;

    // The thumb at `position` (at most 100); the thumb's position.
    void SetShuttlePosition(LONG position);
    LONG GetShuttlePositionValue();
    // The text last given to the view's status pane.
    const CString& GetViewStatus() const { return m_strViewStatus; }
    const CGfxString& GetPaneString(INT pane) const { return pane == 4 ? m_strLabel1 : m_strLabel2; }
    // Pane 4 or 5 shows the text.
    void SetPane(INT pane, LPCSTR text);

protected:
    // Rows 0 to 6: enabled by bit i of (mask AND the enable mask); pressed
    // by bit i of mask.
    void EnableTransportButtons(DWORD mask);
    void SetTransportButtonStates(DWORD mask);
    LRESULT Notify(UINT message, WPARAM wParam, LPARAM lParam = 0);
    void PostNotify(UINT message);
    void ShowViewStatus(LPCSTR text);
    void ShowPaneString(UINT stringId, INT pane);
    // Pane 5: the device description `id` with its vendor number.
    void ShowDeviceName(UINT id, DWORD vendor);
    static CString LoadMessageString(UINT id);
    static void ShowMessageBox(UINT id);
    // The shuttle's WM_HSCROLL with SB_ENDSCROLL.
    bool IsShuttleReleased(ElementMessage* message) const;
    // Posts to the panel's own host window.
    void PostToSelf(UINT message, WPARAM wParam, LPARAM lParam);
    // "--:--:--:--" for frames 0xFF, else hours:minutes:seconds:frames.
    static CString TimecodeText(DWORD packed);

    c_VideoPlayer* m_pVideoPlayer = nullptr;

private:
    LONG m_lShuttleMaximum;
    LONG m_lShuttleStart;
    CString m_strViewStatus;
};
