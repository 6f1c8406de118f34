#pragma once
// RDXControl: the storyboard player of the preview. It owns one window
// surface of the preview engine, bound to the preview's video panel, on
// which its render layers are stacked; the layers and their render objects
// read its size, pixel kind, draw-order counter, play state and flags, and
// ask it to redraw (through CRenderOwner, which it installs).
//
// It shows one scene, one edited transition, or a run of storyboard slots
// as one piece: an ordered list of render layers, each placed on a span of
// the timeline, with colour pads where a run opens or ends on a transition
// with nothing beside it. The preview area's frame timer drives it: every
// tick advances the clock by the pacing interval (or by the real time gone
// by), snaps it to a whole source frame, makes the layer whose span holds
// the position current and draws it. Times are unsigned milliseconds,
// relative to the start of what is loaded; GetPosition adds GetStart back.
//
// A load plans the layers from the document alone: each one's kind, what
// it shows and its span. A layer is opened (made, with its scene's reader
// and its pictures' memory, and attached to the surface) only while the
// position is near it: the current layer and the next one, and beside a
// transition its two scenes. A layer left behind is closed: the player's
// reference is released and, with the last one, the scene's reader. The
// tick that changes layers opens only what it draws; the ticks after it
// close the layers passed and open the next one, one a tick, so that no
// tick is late by more than one of them and the next layer is ready before
// its first frame. A seek opens what its position needs at once. An open
// layer is held by one reference; every load releases them. UI thread only.

#include <functional>
#include <vector>

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Sb/Preview/PlayControl.h"

class CRenderLayer;
class CSBDoc;
class Scene;
class TransitionEffect;

class RDXControl : public CPlayControl {
public:
    // The "Preview Options" values that choose the pacing.
    static constexpr INT kDefaultStoryboardRate = 4;
    static constexpr INT kDefaultEditorsRate = 0;
    static constexpr double kDefaultFrameTime = 1000.0 / 15.0;
    // Every load restarts the draw-order counter here.
    static constexpr INT kFirstDrawOrder = 1000;

    // Creates the window surface over `rect` of `window`. A player whose
    // surface cannot be made exists without one and draws nothing; when no
    // pixel kind binds to the window it says so once (string 4378).
    RDXControl(HWND window, const RECT& rect);
    ~RDXControl() override;

    INT GetWidth() const { return m_nWidth; }
    INT GetHeight() const { return m_nHeight; }
    INT GetPixelKind() const { return m_nPixelKind; }
    DWORD GetSurface() const { return m_hSurface; }
    // Pre-increments the draw-order counter and returns it.
    INT NextDrawOrder() { return ++m_nDrawOrder; }
    void ResetDrawOrder() { m_nDrawOrder = kFirstDrawOrder; }
    BOOL IsPlaying() const { return m_nPlayState == kPlaying; }
    void SetPlayState(INT state) { m_nPlayState = state; }
    BOOL IsEditorRate() const { return m_bEditorRate; }
    // Re-reads the pacing setting the flag chooses at once.
    void SetEditorRate(BOOL flag);
    BOOL GetClipAudio() const { return m_bClipAudio; }
    // The editing mode of the view whose preview shows this player (-1
    // none), asked of the source its preview area gives it.
    void SetEditingModeSource(std::function<INT()> source) { m_modeSource = std::move(source); }
    INT GetEditingMode() const { return m_modeSource ? m_modeSource() : -1; }
    void SetClipAudio(BOOL flag) { m_bClipAudio = flag; }
    // The next load or SetEditorRate derives it from the settings again.
    void SetRealTimePacing(BOOL flag) { m_bRealTime = flag; }
    BOOL IsRealTimePacing() const { return m_bRealTime; }
    // Nonzero while something loaded is shown on the surface.
    BOOL IsSurfaceShown() const { return m_bSurfaceShown; }
    BOOL IsSingleScene() const { return m_bSingleScene; }
    double GetSourceFrameTime() const { return m_dFrameTime; }
    // A real-time tick: the position shown after one shown at `shown` that
    // trails the clock by `behind` ms, `elapsed` ms after the tick before,
    // and how far it then trails. A tick a little late that would pass over
    // a frame shows the frame after the one shown instead (the faster
    // ticks make up the difference); one later than that moves with the
    // clock.
    struct RealTimeStep {
        DWORD shown;
        DWORD behind;
    };
    static RealTimeStep StepRealTime(DWORD shown, DWORD behind, DWORD elapsed, double frameTime);
    double GetPacingInterval() const { return m_dPacing; }
    // The layers planned for what is loaded, open or not.
    INT GetLayerCount() const { return static_cast<INT>(m_layers.size()); }
    // The planned layer at `index`, opened when it is closed (the next move
    // of the position closes it again when it is not near); null when it
    // cannot be made.
    CRenderLayer* GetLayer(INT index);
    // The layer that holds the position, null when nothing is loaded.
    CRenderLayer* GetCurrentLayer() const;
    // How many of the planned layers are open now.
    INT GetOpenLayerCount() const;

    // Loads one scene; a null scene only clears.
    void SetScene(Scene* scene);
    // Loads the transition edited in the transitions mode.
    void SetTransition(Scene* before, Scene* after, TransitionEffect* effect);
    // Loads the storyboard slots first..last as one piece.
    void SetStoryboardRange(CSBDoc* document, INT first, INT last);
    // Hands an edited transition to the loaded transition layer.
    void UpdateTransition(TransitionEffect* effect);
    // The loaded transition layer that draws `old` draws `next` instead
    // (null: nothing); any other layer is left alone. The owner of an
    // edited transition calls it before it deletes `old`.
    void ReplaceTransition(const TransitionEffect* old, TransitionEffect* next);
    // Stopped, surface hidden, layers dropped.
    void ClearAndHide();

    void OnTimer() override;
    void Play() override;
    void Pause() override;
    void SeekFirst() override;
    void SeekLast() override;
    void SeekNext() override;
    void SeekPrevious() override;
    void SeekTo(INT milliseconds) override;
    void SetLoop(BOOL loop) override { m_bLoop = loop; }
    INT GetPosition() override;
    INT GetLength() override { return static_cast<INT>(m_nLength); }
    INT GetStart() override;
    INT GetStop() override;
    INT GetDuration() override { return static_cast<INT>(m_nMediaLength); }
    INT SetStart(INT milliseconds) override;
    INT SetStop(INT milliseconds) override;
    BOOL CanEditPoints() override;
    INT GetFrameInterval() override;
    // Draws the surface into the window, with the mouse cursor hidden while
    // the engine writes there.
    void Redraw() override;
    void ReleaseAudio() override;

private:
    std::function<INT()> m_modeSource;
    // One layer of what is loaded: what it shows and where it lies on the
    // timeline, planned on load, and the layer itself while it is open.
    struct PlannedLayer {
        // As CRenderLayer::GetKind: 0 scene, 1 transition, 2 colour.
        INT kind = 0;
        // A scene layer's scene; a transition's scene before it (A).
        Scene* scene = nullptr;
        // A transition's scene after it (B).
        Scene* after = nullptr;
        TransitionEffect* effect = nullptr;
        COLORREF color = 0;
        // Whether the layer is placed at [start, end) with the overlaps of
        // the transitions either side; a lone scene keeps its own range.
        bool placed = true;
        DWORD start = 0;
        DWORD end = 0;
        DWORD headOverlap = 0;
        DWORD tailOverlap = 0;
        // Its visibility, kept while it is closed and given on opening.
        BOOL visible = TRUE;
        // A layer that could not be made is not tried again.
        bool failed = false;
        // The open layer, with the player's reference; null while closed.
        CRenderLayer* layer = nullptr;
    };

    void CreateSurface(HWND window, const RECT& rect);
    void DropLayers();
    // Plans a layer placed at [start, end) at the end of the list.
    PlannedLayer& Plan(INT kind, DWORD start, DWORD end);
    // Opens the planned layer at `index`; false when it cannot be made.
    bool Open(INT index);
    void Close(INT index);
    // Plans and opens the one layer of a lone scene or transition, which
    // keeps the range it has; false (and nothing planned) when it cannot be
    // made.
    bool OpenAlone(INT kind, Scene* scene, Scene* after, TransitionEffect* effect);
    // Opens the current layer (with a transition's two scenes) and closes
    // every layer that is not near the position; `ahead`: the next layer
    // is opened too.
    void Focus(bool ahead);
    // One step towards Focus (true): closes one layer that is not near, or
    // else opens one that is; true when nothing was left to do.
    bool PrepareStep();
    // Whether the layer at `index` is near the current one: the current
    // layer, the next one when `ahead`, and the scene layers either side
    // of those that are transitions.
    bool IsNear(INT index, bool ahead) const;
    // The part of its span the layer at `index` holds, as its
    // GetFirstTime and GetLastTime give it.
    DWORD FirstTime(INT index) const;
    DWORD LastTime(INT index) const;
    void SetLayerVisible(INT index, BOOL visible);
    void SelectPacing();
    DWORD Snap(DWORD time) const;
    // The first whole millisecond of frame `frames` (a whole number).
    DWORD FrameStart(double frames) const;
    void ClockStep();
    // Makes the layer whose span holds `position` current, hiding the ones
    // left; true when the current layer changed. A span holds its first
    // time and not its last, which is where the next layer begins: a frame
    // on a cut shows the incoming scene, as the production does.
    // The layers near the new current one are opened and the others
    // closed; `ahead`: the next layer is opened too, otherwise it is left
    // to the next tick.
    bool MoveToLayerHolding(DWORD position, bool ahead);

    INT m_nWidth = 0;
    INT m_nHeight = 0;
    BOOL m_bSurfaceShown = FALSE;
    BOOL m_bSingleScene = FALSE;
    BOOL m_bRealTime = FALSE;
    DWORD m_hSurface = 0;
    INT m_nPixelKind = 1;
    std::vector<PlannedLayer> m_layers;
    // Index into m_layers, -1 when the list is empty.
    INT m_nCurrent = -1;
    // Whether the layers near the current one are all open.
    bool m_bPrepared = true;
    DWORD m_nLength = 0;
    DWORD m_nMediaLength = 0;
    DWORD m_nPosition = 0;
    DWORD m_nLastTick = 0;
    // How far the position shown while playing in real time trails the
    // clock (StepRealTime).
    DWORD m_nBehind = 0;
    double m_dFrameTime = kDefaultFrameTime;
    double m_dPacing = kDefaultFrameTime;
    INT m_nDrawOrder = 1;
    BOOL m_bClipAudio = TRUE;
    BOOL m_bLoop = FALSE;
    BOOL m_bEditorRate = FALSE;
    DWORD m_hEffect = 0;
};
