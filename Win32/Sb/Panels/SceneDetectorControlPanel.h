#pragma once
// CSceneDetectorControlPanel: the scene detector dialog's transport. It
// plays and scrubs the clip (play, pause, previous and next frame, stop),
// shows the position in pane 0 and the clip's end in pane 1, and has a
// detect button (35040) whose meaning the dialog gives: in automatic mode
// it starts a scan, in manual mode it adds a cut at the current position
// and is enabled only where a cut may go (CSceneList::IsNewCutPosition).
//
// A scan turns the player into the scene-scan graph; each timer tick then
// takes the detector's next cut into the scene list. Stopping the scan
// first takes every cut the detector still holds (the end of the clip may
// come between two ticks), then puts the playback graph back. UI thread
// only.

#include <array>

#include "Win32/Sb/Panels/ClipPreviewPanel.h"

class CSceneList;

class CSceneDetectorControlPanel : public ClipPreviewPanel {
public:
    static constexpr UINT kBackground = 1123;
    static constexpr UINT kWindowId = 416;
    static constexpr INT kDetect = 35040;
    static constexpr INT kPrevious = 53373;
    static constexpr INT kPlay = 53363;
    static constexpr INT kPause = 53364;
    static constexpr INT kStop = 53375;
    static constexpr INT kNext = 53371;
    static constexpr UINT kManualLabel = 32788;
    // The window the detector looks over for a cut, in seconds.
    static constexpr double kDetectorWindow = 1.0;

    static constexpr std::array<ButtonTableRow, 6> kRows = {{
        {kDetect, -1, 1, 13, 80, 209, 20, 0, 1125, 1124, 1126, 1127, static_cast<INT>(kManualLabel)},
        {kPrevious, -1, 1, 13, 5, 22, kTransportFaceHeight, 1, 359, 360, 361, 362, 0},
        {kPlay, -1, 2, 46, 5, 22, kTransportFaceHeight, 0, 331, 332, 333, 334, 0},
        {kPause, -1, 2, 116, 5, 22, kTransportFaceHeight, 0, 335, 336, 337, 338, 0},
        {kStop, -1, 1, 149, 5, 22, kTransportFaceHeight, 0, 967, 968, 969, 970, 0},
        {kNext, -1, 1, 182, 5, 22, kTransportFaceHeight, 1, 355, 356, 357, 358, 0},
    }};

    CSceneDetectorControlPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame);
    ~CSceneDetectorControlPanel() override;

    bool CreateWindow() override;
    bool OnCommand(UINT id, UINT code, void* extra) override;

    void SetSceneList(CSceneList* list) { m_pSceneList = list; }
    // `quiet`: a player that cannot load says nothing.
    HRESULT OpenPreview(bool quiet = false);
    // `detection` is 100 - the sensitivity.
    HRESULT StartScan(int detection);
    void StopScan();
    void SeekToSeconds(double seconds);
    double GetPositionSeconds();
    void SetManualMode(bool manual) { m_bManual = manual; }
    void UpdateButtonStates(UINT id);
    void Suspend();
    void Resume();
    // The detector's next cut into the scene list; whether one was taken.
    bool PollScene();
    // Where a scene cut at `seconds` begins: the start of the frame that
    // time lies in. The detector names a cut by the middle of the new
    // scene's first frame, and the player's position lies in the frame it
    // shows; a scene starts where its first frame does. Frames are counted
    // in frames of `frameUnits` (100 ns units, rounded up, as the player
    // counts them), so the start never lies before the frame's own.
    static double FrameStartOf(double seconds, LONGLONG frameUnits);
    double FrameStartOf(double seconds) const { return FrameStartOf(seconds, m_rtFrame); }

    bool IsScanning() const { return m_bScanning; }
    bool IsManual() const { return m_bManual; }
    int GetNextCut() const { return m_nNextCut; }

protected:
    const INT* PaneOrder(INT* count) const override;
    void OnTimerTick() override;

private:
    HRESULT BuildScanGraph(double sensitivity);

    CSceneList* m_pSceneList = nullptr;
    int m_nNextCut = -1;
    bool m_bScanning = false;
    bool m_bManual = false;
};
