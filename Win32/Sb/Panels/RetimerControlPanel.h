#pragma once
// CRetimerControlPanel: the time-warp dialog's transport. Before and after
// a retime it plays the clip (first and last frame, previous and next
// frame, play, pause, seek to either mark) and sets the marks of the range
// to retime (mark in, mark out, reset both; a mark out set before the mark
// in swaps the two); pane 0 shows the position, panes 1 and 2 the marks,
// and range marker 2 of the slider the marked range. StartRetime turns its
// player into the time-warp graph that writes the marked range retimed into
// an AVI file; while that runs pane 0 shows the progress in percent (not
// for an empty range). StopRetime goes back to previewing with the marks
// as they were. UI thread only.

#include <array>

#include "Win32/Sb/Panels/ClipPreviewPanel.h"

class CRetimerControlPanel : public ClipPreviewPanel {
public:
    static constexpr UINT kBackground = 899;
    static constexpr UINT kWindowId = 414;
    static constexpr INT kSeekFirst = 53423;
    static constexpr INT kSeekLast = 53424;
    static constexpr INT kPrevious = 53425;
    static constexpr INT kNext = 53426;
    static constexpr INT kPlay = 53427;
    static constexpr INT kPause = 53428;
    static constexpr INT kSeekMarkIn = 53430;
    static constexpr INT kSeekMarkOut = 53431;
    static constexpr INT kMarkIn = 53380;
    static constexpr INT kMarkOut = 53381;
    static constexpr INT kResetMarks = 53377;
    static constexpr INT kRangeMarker = 2;

    static constexpr std::array<ButtonTableRow, 11> kRows = {{
        {kSeekFirst, -1, 1, 15, 5, 22, kTransportFaceHeight, 0, 351, 352, 353, 354, 0},
        {kPrevious, -1, 1, 48, 5, 22, kTransportFaceHeight, 0, 359, 360, 361, 362, 0},
        {kSeekMarkIn, -1, 1, 81, 5, 22, kTransportFaceHeight, 1, 920, 924, 919, 1084, 0},
        {kPlay, -1, 2, 114, 5, 22, kTransportFaceHeight, 0, 331, 332, 333, 334, 0},
        {kPause, -1, 2, 184, 5, 22, kTransportFaceHeight, 0, 335, 336, 337, 338, 0},
        {kSeekMarkOut, -1, 1, 217, 5, 22, kTransportFaceHeight, 0, 917, 921, 923, 1085, 0},
        {kNext, -1, 1, 250, 5, 22, kTransportFaceHeight, 1, 355, 356, 357, 358, 0},
        {kSeekLast, -1, 1, 283, 5, 22, kTransportFaceHeight, 0, 347, 348, 349, 350, 0},
        {kMarkIn, -1, 1, 100, 54, 22, 33, 0, 363, 364, 365, 1121, 0},
        {kMarkOut, -1, 1, 231, 54, 22, 33, 0, 367, 368, 369, 1122, 0},
        {kResetMarks, -1, 1, 283, 54, 22, 33, 0, 941, 945, 944, 943, 0},
    }};

    CRetimerControlPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame);
    ~CRetimerControlPanel() override;

    bool CreateWindow() override;
    bool OnCommand(UINT id, UINT code, void* extra) override;
    void SetShuttleMarker(INT marker, INT from, INT to) override;
    void ClearShuttleMarker(INT marker) override;

    HRESULT OpenPreview();
    // 0; E_POINTER without a player; E_FAIL when the graph cannot be built.
    HRESULT StartRetime(LPCSTR outputPath, int interpolation, float factor, float frameRate, int compression);
    void StopRetime();
    void ReleasePlayer();
    void Suspend();
    void Resume();
    void UpdateButtonStates(UINT id);

    DWORD GetMarkIn() const { return m_nMarkIn; }
    DWORD GetMarkOut() const { return m_nMarkOut; }
    DWORD GetRetimeDuration() const { return m_nRetimeDuration; }
    bool IsRunning() const { return m_bRunning; }

protected:
    const INT* PaneOrder(INT* count) const override;
    void OnTimerTick() override;

private:
    void ShowMarks();
    void SetMarkedRange();

    DWORD m_nMarkIn = 0;
    DWORD m_nMarkOut = 0;
    DWORD m_nRetimeDuration = 0;
    bool m_bRunning = false;
};
