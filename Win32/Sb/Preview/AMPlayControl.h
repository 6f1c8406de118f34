#pragma once
// CAMPlayControl: plays one media file through a DirectShow graph into a
// video window owned by a window of the program, between an in and an out
// point, landing seeks and pauses on exact frames. Besides plain playback
// it plays full screen, scans the clip for cuts (the scene-scan graph, run
// without a clock) and retimes it into an AVI file while showing it (the
// time-warp graph).
//
// Owners call, after a successful SetupPlayer, SetNotifyWindow (their
// window, kGraphEventMessage, 0), SetEndTarget or SetLoopTarget, and SetVideoVisible (1),
// and call ProcessEvents from their kGraphEventMessage handler. A failed load leaves the
// player empty, and every transport operation does nothing without a graph.
// Message boxes (33005, 33010) appear only while loading and only without
// the quiet flag. UI thread only: the streaming threads never call the
// player; their events arrive as the owner's kGraphEventMessage.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Preview/AMPlayNotify.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Utils/QORGraphBuilder.h"

class QORGraphControl;
class SceneDetectHelper;
class TimeWarpHelper;

class CAMPlayControl : public CPlayControl, public QORGraphBuilder, public CAMPlayNotify {
public:
    // The style of the video window inside its owner: WS_CHILD |
    // WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
    static constexpr LONG kVideoWindowStyle = 0x46000000;
    // The colour PaintBorder fills the video area with.
    static constexpr COLORREF kBorderColour = 0xA8A8A8;
    static constexpr UINT kStringOutOfMemory = 4379;
    static constexpr UINT kStringCannotPlay = 33005;
    static constexpr UINT kStringCannotPlaySound = 33010;

    CAMPlayControl(CWnd* parent, const RECT& video);
    ~CAMPlayControl() override;

    // Loads the file; 1 loaded, 0 failed (the player is then empty). Times
    // in 100 ns units; in = out = 0 sets no positions.
    BOOL SetupPlayer(LPCSTR path, LONGLONG in, LONGLONG out, LONGLONG frame, BOOL fullScreen, BOOL stretch,
                     BOOL drawMode, BOOL quiet, BOOL sceneScan);
    // Rebuilds the graph behind the source for playback (0) or scanning (1).
    BOOL RebuildGraph(BOOL sceneScan);
    BOOL SetupTimeWarpGraph(LPCSTR outputFile, int mode, float speed, float frameRate, int encoderKind, float start,
                            float stop);
    void CleanupAndHide();

    // CPlayControl
    void OnTimer() override {}
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SeekFirst() override;
    void SeekLast() override;
    void SeekNext() override;
    void SeekPrevious() override;
    void SeekTo(INT milliseconds) override;
    void SetLoop(BOOL loop) override { m_bLoop = loop; }
    INT GetPosition() override;
    INT GetLength() override;
    INT GetStart() override;
    INT GetStop() override;
    INT GetDuration() override;
    INT SetStart(INT milliseconds) override;
    INT SetStop(INT milliseconds) override;
    void ReleaseAudio() override;
    BOOL IsFullScreen() override { return m_bInFullScreen; }
    BOOL GetFullScreenMode() override { return m_bFullScreenMode; }
    void SetFullScreenMode(BOOL fullScreen) override;

    // QORGraphBuilder
    HRESULT OnGraphEvent(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    INT SetStartTime(LONGLONG in);
    INT SetStopTime(LONGLONG out);
    BOOL SetInOutPoints();
    void SetVideoVisible(BOOL visible);
    BOOL IsVideoVisible();
    void PositionVideo();
    void EnterFullScreenMode();
    BOOL SetFullScreen(BOOL fullScreen);
    void ReleaseRenderer();
    // The DV decoder at a fixed resolution, or at the one that covers
    // `displaySize` (never below half resolution).
    HRESULT AddDvDecoder(BOOL fixed, int resolution, const SIZE* displaySize);

    SceneDetectHelper* GetSceneDetectHelper() const { return m_pSceneDetect; }
    TimeWarpHelper* GetTimeWarpHelper() const { return m_pTimeWarp; }

    LONGLONG m_rtIn = 0;
    LONGLONG m_rtOut = 0;
    LONGLONG m_rtFrame = 0;
    CWnd* m_pParent = nullptr;
    RECT m_rcVideo{};
    BOOL m_bFullScreenMode = FALSE;
    BOOL m_bInFullScreen = FALSE;
    BOOL m_bLoop = FALSE;
    BOOL m_bStretch = TRUE;
    QORGraphControl* m_pControl = nullptr;
    HWND m_hMessageDrain = nullptr;
    BOOL m_bQuiet = FALSE;
    BOOL m_bPauseAtEnd = TRUE;
    SceneDetectHelper* m_pSceneDetect = nullptr;
    TimeWarpHelper* m_pTimeWarp = nullptr;

private:
    void ReleasePlayerGraph();
    // Pauses the graph and reads its state back: whether it is paused now.
    BOOL CanPause();
    void ReadStateBack();
    void ApplyVideoWindow();
    void PaintBorder(const RECT& rect);
    // The video over the whole area (`fill`) or as large as it fits with
    // its shape kept; a picture taller than 288 rows and than wide counts as
    // two fields, of half its height, unless `twoFields` is false.
    void FitVideo(LONG width, LONG height, BOOL fill, BOOL twoFields = TRUE);
    void CenterVideo(LONG width, LONG height);
    // Parks the renderer's window, hidden, inside the parent.
    void PrepareVideoWindow();
    // The sound path of normal playback; failures leave it silent.
    void RenderAudio(BOOL showErrors);
    // Connects the audio pin into the discard sink, so a splitter whose
    // sound nobody reads is not held up.
    HRESULT SinkAudio();
    HRESULT SetReferenceClock(BOOL systemClock);
    // Logs the failure and shows message `message` with its DirectShow
    // text, unless quiet.
    void ReportFailure(const char* what, UINT message, HRESULT hr) const;
    BOOL IsMpeg2() const;
};
