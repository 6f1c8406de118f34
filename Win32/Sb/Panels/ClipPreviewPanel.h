#pragma once
// What the time-warp and scene detector dialogs' transport panels share: a
// clip played by a player of the panel's own (CAMPlayControl) between its
// in and out points into the dialog's 160 x 120 video window, a position
// slider of 200 steps over the player's range in milliseconds, up to three
// centred panes, and a 250 ms timer (1725) on the panel's window. The
// player's graph events and end of playback go to the dialog (kGraphEventMessage and
// 0x611, lParam 0), which hands the events back through OnGraphNotify.
// Every command is posted to the owner as PanelMessage::kPlayer (wParam
// the command); dragging the slider sends it kShuttleTracking, and
// kShuttleReleased at the end of the drag (lParam the time in
// milliseconds), and seeks the player there.
//
// Without a player (a clip that cannot be opened, or after a power
// suspend) the operations that need one do nothing or fail, and the timer
// leaves the panes as they are. UI thread only.

#include <memory>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Sb/Preview/PlaybackMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

class CAMPlayControl;

// "%02li:%02li.%03.3li" of whole minutes (not reduced to hours), seconds
// and milliseconds, with the user's decimal point.
void FormatPanelTime(DWORD milliseconds, CString& text);

// The clip dialogs' shared steps: the caption joined with the clip's file
// name ("%s %s"), and the video window repainted over the dialog.
void AddClipNameToCaption(CWnd& dialog, LPCSTR clipPath);
void RedrawClipVideo(CWnd& dialog, int videoId);

class ClipPreviewPanel : public QKLCtrlPanel {
public:
    // A graph event of this lParam is left for the player.
    static constexpr LPARAM kIgnoredEvents = 42;
    static constexpr UINT kTimerId = 1725;
    static constexpr UINT kTimerMilliseconds = 250;
    static constexpr LONG kSliderSpan = 200;
    static constexpr LONG kVideoWidth = 160;
    static constexpr LONG kVideoHeight = 120;
    static constexpr UINT kCentredPane = DT_CENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;

    ClipPreviewPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame);
    ~ClipPreviewPanel() override;

    void SetVideoWindow(CWnd* video) { m_pVideoWnd = video; }
    void SetDialog(CWnd* dialog) { m_pDialog = dialog; }
    // The panel's window in the rectangle of the dialog's placeholder (the
    // client rectangle without one), as child `windowId`.
    bool CreateInDialog(CWnd* dialog, UINT windowId, int placeholder);
    // The dialog's video window moved to 160 x 120, centred over the panel
    // and in the band above it, and taken as the player's, with the dialog
    // as the owner of the player's notifications.
    void TakeVideoWindow(CWnd* dialog, int videoId);
    CAMPlayControl* GetPlayer() const { return m_pPlayer.get(); }
    CWnd* GetDialog() const { return m_pDialog; }
    UINT_PTR GetTimerId() const { return m_nTimerId; }
    // The drained graph events of the player; 0.
    LRESULT OnGraphNotify(LPARAM lParam);

    bool OnPanelMessage(ElementMessage* message, LRESULT* result) override;
    bool OnPaint(CDrawContext* context, const CGfxRect& clip) override;
    void DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane) override;
    void SetPaneText(const CGfxString& text, INT pane) override;
    void SetShuttlePosition(double time) override;
    bool SetShuttleRange(double start, double end) override;

    void SetPaneTime(INT pane, DWORD milliseconds);
    // The text a pane shows now.
    CString GetPaneText(INT pane) const;

protected:
    // The window, background, normal-weight font, slider, buttons, timer
    // and tool tips; false unless the table has `rows` rows.
    bool BuildPanel(UINT background, INT rows, const char* traceName);
    // The player on the video window, loaded for playback (or scanning);
    // the notifications go to the dialog. E_FAIL (and no player) when it
    // cannot load; `quiet` keeps the player's message away.
    HRESULT OpenPlayer(bool sceneScan, bool quiet = false);
    // Stops and deletes the player.
    void DeletePlayer();
    void KillPanelTimer();
    void PostToOwner(UINT id);
    // The player's notifications to the dialog.
    void NotifyDialog();
    // The panes painted, in this order.
    virtual const INT* PaneOrder(INT* count) const = 0;
    virtual void OnTimerTick() = 0;

    CString m_strClipPath;
    LONGLONG m_rtIn;
    LONGLONG m_rtOut;
    LONGLONG m_rtFrame;
    std::unique_ptr<CAMPlayControl> m_pPlayer;
    CWnd* m_pVideoWnd = nullptr;
    CWnd* m_pDialog = nullptr;
    UINT_PTR m_nTimerId = 0;
    CRect m_rcPlace;

private:
    bool OnSliderScroll(ElementMessage* message);
};
