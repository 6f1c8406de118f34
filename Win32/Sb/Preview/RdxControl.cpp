/*
 * Plays a list of planned render layers on one engine surface, working mostly from the plan and
 * making a layer only when the position comes near it. The three loaders fill m_layers and the
 * frame time, choose the pacing and go to the start. From there OnTimer, the seeks and Pause all
 * change m_nPosition first, then let MoveToLayerHolding pick the layer that holds it, and draw
 * last. Open and Close are the two places where a layer's reference is taken and given back, and
 * Focus and PrepareStep decide which layers they act on. Seeking leaves the player paused, so code
 * that wants playback to go on calls Play afterwards.
 */
#include "Win32/Sb/Preview/RdxControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Win/Kernel/Time.h"
#include "Platform/Win/User/User.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/RealMediaMaterial.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RdxViewer.h"
#include "Win32/Sb/Media/RenderOwner.h"
#include "Win32/Sb/Render/ColorRenderLayer.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

// "No drawing surface can be shown in the preview window."
constexpr UINT kNoSurfaceMessage = 4378;

// The answers of RDXControl to its layers and render objects.
class ControlOwner final : public CRenderOwner {
public:
    // Each answer falls back to the base class when there is no player, so a layer made without an
    // owner still gets a value.
    INT GetWidth(RDXControl* owner) override { return owner ? owner->GetWidth() : CRenderOwner::GetWidth(owner); }
    INT GetHeight(RDXControl* owner) override
    {
        return owner ? owner->GetHeight() : CRenderOwner::GetHeight(owner);
    }
    INT GetPixelKind(RDXControl* owner) override
    {
        return owner ? owner->GetPixelKind() : CRenderOwner::GetPixelKind(owner);
    }
    INT NextDrawOrder(RDXControl* owner) override
    {
        return owner ? owner->NextDrawOrder() : CRenderOwner::NextDrawOrder(owner);
    }
    BOOL IsPlaying(RDXControl* owner) override { return owner ? owner->IsPlaying() : CRenderOwner::IsPlaying(owner); }
    BOOL IsEditorRate(RDXControl* owner) override
    {
        return owner ? owner->IsEditorRate() : CRenderOwner::IsEditorRate(owner);
    }
    BOOL GetClipAudio(RDXControl* owner) override
    {
        return owner ? owner->GetClipAudio() : CRenderOwner::GetClipAudio(owner);
    }
    void Redraw(RDXControl* owner) override
    {
        if (owner)
            owner->Redraw();
    }
    INT GetEditingMode(RDXControl* owner) override
    {
        return owner ? owner->GetEditingMode() : CRenderOwner::GetEditingMode(owner);
    }
};

// One object serves every player, because it holds no state: the player concerned comes in as the
// argument of each call.
ControlOwner g_owner;

// The fixed pacing intervals of the settings 0 to 3; any other setting
// follows real time at the source frame rate.
constexpr double kPacingIntervals[] = {1000.0 / 15.0, 100.0, 200.0, 500.0};

// a - b, or 0 when b is the larger: a span never wraps.
DWORD Minus(DWORD a, DWORD b) { return a > b ? a - b : 0; }

// Truncates, so 1.9996 seconds give 1999. Zero and negative durations give 0, as a negative double
// must not be converted to an unsigned type.
DWORD Milliseconds(double seconds) { return seconds > 0 ? static_cast<DWORD>(seconds * 1000.0) : 0; }

DWORD Overlap(TransitionEffect* effect) { return effect ? Milliseconds(effect->GetOverlapDuration()) : 0; }

DWORD SceneMilliseconds(const Scene& scene)
{
    // A negative duration would become a huge unsigned span, so it counts as 0.
    const LONGLONG ms = scene.GetDuration().GetMilliseconds();
    return ms > 0 ? static_cast<DWORD>(ms) : 0;
}

// Whether the scene's layer plays a clip: a video file's, not a still's,
// a colour's or a RealMedia file's, whose reader shows one picture.
bool PlaysClip(const Scene& scene)
{
    const Material* material = scene.GetMaterial();
    return material != nullptr && material->GetKind() == Material::kKindVideo &&
           dynamic_cast<const RealMediaMaterial*>(material) == nullptr;
}

Scene* SceneAt(CSBDoc* document, INT index)
{
    StoryboardItem* item = document->GetItem(index);
    // The kind is tested before the downcast; an empty slot and a slot of another kind both give
    // null.
    return item != nullptr && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
}

TransitionEffect* TransitionAt(CSBDoc* document, INT index)
{
    StoryboardItem* item = document->GetItem(index);
    return item != nullptr && item->GetKind() == StoryboardItem::kKindTransition
               ? static_cast<Transition*>(item)->GetEffect()
               : nullptr;
}

} // namespace

RDXControl::RDXControl(HWND window, const RECT& rect)
{
    CRenderOwner::Set(&g_owner);
    CreateSurface(window, rect);
}

RDXControl::~RDXControl()
{
    // The layers are attached to the surface, so they are released while it still exists.
    DropLayers();
    if (m_hSurface != 0)
        srfDelete(m_hSurface);
}

void RDXControl::CreateSurface(HWND window, const RECT& rect)
{
    m_nWidth = rect.right - rect.left;
    m_nHeight = rect.bottom - rect.top;
    // The engine calls used here return 0 on success. A failure of this first creation leaves the
    // player without a surface and shows no message; the message belongs to the last attempt
    // below.
    if (srfCreate(m_nWidth, m_nHeight, 1, &m_hSurface) != 0) {
        m_hSurface = 0;
        return;
    }
    // 5-5-5 first, then 5-6-5, then 5-5-5 mapped by the engine.
    if (srfSetDestWindow(m_hSurface, window) != 0) {
        srfDelete(m_hSurface);
        m_nPixelKind = 2;
        m_hSurface = 0;
        // The old surface was deleted and its handle zeroed first, so each attempt starts from
        // nothing and m_nPixelKind names the kind being tried. Layers read that kind later through
        // GetPixelKind.
        if (srfCreate(m_nWidth, m_nHeight, 2, &m_hSurface) != 0 || srfSetDestWindow(m_hSurface, window) != 0) {
            srfDelete(m_hSurface);
            m_nPixelKind = 1;
            m_hSurface = 0;
            if (srfCreate(m_nWidth, m_nHeight, 1, &m_hSurface) != 0 ||
                objApplyEffect(m_hSurface, FX_MAP_RGB16BIT, nullptr, &m_hEffect) != 0 ||
                srfSetDestWindow(m_hSurface, window) != 0) {
                srfDelete(m_hSurface);
                m_hSurface = 0;
                ShowResourceMessage(kNoSurfaceMessage);
                return;
            }
        }
    }
    if (objSetDestRect(m_hSurface, rect.left, rect.top, m_nWidth, m_nHeight) == 0)
        srfSetColor(m_hSurface, 0);
}

void RDXControl::Redraw()
{
    // ShowCursor counts its calls, so the hide here must be matched by exactly one show on the way
    // out, with or without a surface.
    ShowCursor(FALSE);
    if (m_hSurface != 0)
        srfDraw(m_hSurface);
    ShowCursor(TRUE);
}

CRenderLayer* RDXControl::GetLayer(INT index)
{
    if (index < 0 || index >= GetLayerCount() || !Open(index))
        return nullptr;
    return m_layers[static_cast<size_t>(index)].layer;
}

CRenderLayer* RDXControl::GetCurrentLayer() const
{
    // Also null when the current layer is planned but could not be opened, so callers test the
    // result even while m_nCurrent is valid.
    return m_nCurrent >= 0 ? m_layers[static_cast<size_t>(m_nCurrent)].layer : nullptr;
}

INT RDXControl::GetOpenLayerCount() const
{
    return static_cast<INT>(
        std::count_if(m_layers.begin(), m_layers.end(), [](const PlannedLayer& p) { return p.layer != nullptr; }));
}

void RDXControl::DropLayers()
{
    // The list holds plain pointers, so clearing it releases nothing: each open layer has to be
    // closed first.
    for (INT i = 0; i < GetLayerCount(); ++i)
        Close(i);
    m_layers.clear();
    m_nCurrent = -1;
    // With no layers there is nothing to open or close, and a tick need not call PrepareStep.
    m_bPrepared = true;
}

// The reference returned is good only until the next call, since adding to the vector may move its
// elements. Callers finish with one layer before they plan another.
RDXControl::PlannedLayer& RDXControl::Plan(INT kind, DWORD start, DWORD end)
{
    PlannedLayer& planned = m_layers.emplace_back();
    planned.kind = kind;
    planned.start = start;
    planned.end = end;
    return planned;
}

// Does nothing for an open layer and refuses one that failed before, so it can be called freely.
// The order inside matters: the range and overlaps are set before the layer is attached, and
// planned.layer is filled in last, so a layer found in the plan is complete.
bool RDXControl::Open(INT index)
{
    PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
    if (planned.layer != nullptr)
        return true;
    if (planned.failed)
        return false;
    CRenderLayer* layer = nullptr;
    if (planned.kind == 0) {
        layer = planned.scene->GetRenderLayer(this, 0);
    } else if (planned.kind == 1) {
        layer = new CTransitionRenderLayer(planned.scene, planned.effect, planned.after, this);
    } else {
        layer = new CColorRenderLayer(planned.color, this);
    }
    if (layer == nullptr || !layer->IsValid()) {
        // An invalid layer still carries the reference just obtained, which has to be given back.
        // The failed mark lasts until the next load rebuilds the plan.
        if (layer != nullptr)
            layer->Release();
        planned.failed = true;
        return false;
    }
    if (planned.placed) {
        layer->SetRange(planned.start, planned.end);
        // Only scene layers take overlaps; the cast relies on kind 0 being made by GetRenderLayer
        // above.
        if (planned.kind == 0) {
            auto* scene = static_cast<CSceneRenderLayer*>(layer);
            scene->SetHeadOverlap(planned.headOverlap);
            scene->SetTailOverlap(planned.tailOverlap);
        }
    }
    // The draw orders follow the plan, as if every layer had been attached
    // on load in its turn.
    layer->Attach(m_hSurface, kFirstDrawOrder + 1 + index);
    // Gives back the visibility kept in the plan, which SetLayerVisible may have changed while the
    // layer was closed.
    layer->SetVisible(planned.visible);
    planned.layer = layer;
    return true;
}

// Expects an empty list, as it opens index 0 right after planning; both callers drop the layers
// first. The counter is set to 1001, the order Open gives to index 0, so that NextDrawOrder goes
// on from 1002.
bool RDXControl::OpenAlone(INT kind, Scene* scene, Scene* after, TransitionEffect* effect)
{
    PlannedLayer& planned = Plan(kind, 0, 0);
    planned.scene = scene;
    planned.after = after;
    planned.effect = effect;
    planned.placed = false;
    m_nDrawOrder = kFirstDrawOrder + 1;
    if (Open(0))
        return true;
    // Open leaves no layer behind when it fails, so the plan can be cleared without releasing
    // anything.
    m_layers.clear();
    return false;
}

void RDXControl::Close(INT index)
{
    PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
    if (planned.layer == nullptr)
        return;
    // A scene layer a transition still holds stays on the surface: it is
    // hidden, as a layer that is not current is.
    planned.visible = planned.layer->IsVisible();
    planned.layer->SetVisible(0);
    planned.layer->Release();
    planned.layer = nullptr;
}

// Looks only at the layers that are both next to `index` and within current..last. With scene,
// transition, scene and the first one current, index 2 is near when `ahead`, because layer 1 is a
// transition whose `after` is that scene; without `ahead` the loop has no turns and the answer is
// false. An index in range never leads to a read past the list, as the match with `index` returns
// before index + 1 is reached.
bool RDXControl::IsNear(INT index, bool ahead) const
{
    const INT last = ahead ? m_nCurrent + 1 : m_nCurrent;
    for (INT i = std::max(m_nCurrent, index - 1); i <= std::min(last, index + 1); ++i) {
        if (i == index)
            return true;
        const PlannedLayer& near = m_layers[static_cast<size_t>(i)];
        const PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
        // Only the pair of a transition and a scene beside it counts; two neighbouring scenes do
        // not keep each other open.
        if (near.kind != 1 || planned.kind != 0)
            continue;
        if ((i == index + 1 && near.scene == planned.scene) || (i == index - 1 && near.after == planned.scene))
            return true;
    }
    return false;
}

void RDXControl::Focus(bool ahead)
{
    if (m_nCurrent < 0)
        return;
    // The window reaches one back for the scene before a current transition, and two ahead because
    // the next layer may be a transition whose second scene lies beyond it.
    const INT from = std::max(0, m_nCurrent - 1);
    const INT to = std::min(GetLayerCount() - 1, m_nCurrent + 2);
    if (ahead) {
        // Closed first, so that no more readers are open at once than the
        // ones the position needs.
        for (INT i = 0; i < GetLayerCount(); ++i)
            if (m_layers[static_cast<size_t>(i)].layer != nullptr && !IsNear(i, true))
                Close(i);
    }
    for (INT i = from; i <= to; ++i)
        if (IsNear(i, ahead))
            Open(i);
    // Without `ahead` the closing and the opening of the next layer are still to be done, and
    // PrepareStep takes them up on later ticks.
    m_bPrepared = ahead;
}

// Closing comes before opening, so a reader left behind is given up before a new one is made. Each
// call does one thing and returns false; only a call that finds nothing to do returns true and
// ends the work.
bool RDXControl::PrepareStep()
{
    for (INT i = 0; i < GetLayerCount(); ++i) {
        if (m_layers[static_cast<size_t>(i)].layer != nullptr && !IsNear(i, true)) {
            Close(i);
            return false;
        }
    }
    // Scenes before transitions: a transition opens the scenes either side
    // with it, and one tick would then open two.
    const INT to = std::min(GetLayerCount() - 1, m_nCurrent + 2);
    for (INT kind : {0, 1, 2}) {
        for (INT i = std::max(0, m_nCurrent - 1); i <= to; ++i) {
            const PlannedLayer& planned = m_layers[static_cast<size_t>(i)];
            // A failed layer is passed over; it stays null, and trying it again would keep this
            // from ever reporting that it is done.
            if (planned.kind == kind && planned.layer == nullptr && !planned.failed && IsNear(i, true)) {
                Open(i);
                return false;
            }
        }
    }
    return true;
}

DWORD RDXControl::FirstTime(INT index) const
{
    const PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
    // An open layer answers for itself, as its range can be its own (a lone scene). A closed one
    // is answered from the plan, so the search for a position need not open the layers it passes.
    if (planned.layer != nullptr)
        return planned.layer->GetFirstTime();
    return planned.start + planned.headOverlap;
}

DWORD RDXControl::LastTime(INT index) const
{
    const PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
    if (planned.layer != nullptr)
        return planned.layer->GetLastTime();
    // A layer planned at 1000 to 5000 with a tail overlap of 500 ends at 4500, where the
    // transition takes over. If the overlap takes up the whole span, the result is the start and
    // the subtraction cannot wrap.
    return planned.end > planned.start + planned.tailOverlap ? planned.end - planned.tailOverlap : planned.start;
}

void RDXControl::SetLayerVisible(INT index, BOOL visible)
{
    PlannedLayer& planned = m_layers[static_cast<size_t>(index)];
    planned.visible = visible;
    if (planned.layer != nullptr)
        planned.layer->SetVisible(visible);
}

void RDXControl::SetEditorRate(BOOL flag)
{
    m_bEditorRate = flag;
    SelectPacing();
}

// Must run after m_dFrameTime is set, because real-time pacing copies it; the loaders call it
// again when they change the frame time. The default storyboard setting, 4, lies past the table
// and means real time, while the editor default, 0, gives a step of 66.67 ms.
void RDXControl::SelectPacing()
{
    const INT setting = m_bEditorRate
                            ? CShellServices::Get().GetProfileInt("Preview Options", "EditorsRate", kDefaultEditorsRate)
                            : CShellServices::Get().GetProfileInt("Preview Options", "StoryBoardRate",
                                                                  kDefaultStoryboardRate);
    m_bRealTime = FALSE;
    if (setting >= 0 && setting < static_cast<INT>(std::size(kPacingIntervals))) {
        m_dPacing = kPacingIntervals[setting];
        return;
    }
    m_dPacing = m_dFrameTime;
    m_bRealTime = TRUE;
}

// The small amount taken off before rounding up absorbs floating-point error: a product that
// should be 200 but comes out a hair above must give 200, not 201. At 29.97 frames a second, frame
// 1 begins at 33.37 and gives 34.
DWORD RDXControl::FrameStart(double frames) const
{
    // The first whole millisecond of the frame: a frame of 29.97 a second
    // begins between two, and the one before its start lies in the frame
    // before (a position or in point there would stand for that frame).
    return static_cast<DWORD>(std::ceil(frames * m_dFrameTime - 1e-6));
}

// Rounds to the nearest frame, not down: at 29.97 frames a second 50 gives 34 (frame 1) and 51
// gives 67 (frame 2). The result can lie past the end of what is loaded, so callers limit it to
// m_nLength.
DWORD RDXControl::Snap(DWORD time) const { return FrameStart(std::floor(time / m_dFrameTime + 0.5)); }

// Whatever is returned, shown plus behind equals the clock, so no time is lost. At 33.37 ms a
// frame, with 34 shown and 70 ms gone by, the clock is 104 and the frame after next begins at 101:
// it is 3 ms late, so 100 is shown, still in frame 2, and 4 ms are carried over. At a clock of 110
// the lag is 9 ms and the position jumps to 110.
RDXControl::RealTimeStep RDXControl::StepRealTime(DWORD shown, DWORD behind, DWORD elapsed, double frameTime)
{
    // How late a tick may be and still show the next frame: the timer's
    // period, in whole milliseconds, is a little below a frame's (33
    // against 33.37 ms for NTSC), so such a lag is made up within a few
    // dozen ticks.
    constexpr DWORD kLateMs = 8;
    const DWORD clock = shown + behind + elapsed;
    // Frames this short leave no room to hold one back by whole milliseconds, so the clock is
    // followed as it is.
    if (frameTime < 2.0)
        return {clock, 0};
    const double last = std::floor(shown / frameTime);
    const auto afterNext = static_cast<DWORD>(std::ceil((last + 2) * frameTime));
    if (clock < afterNext || clock - afterNext >= kLateMs)
        return {clock, 0};
    return {afterNext - 1, clock - (afterNext - 1)};
}

// Leaves m_nPosition between 0 and m_nLength and always moves it on in fixed pacing, unless the
// end stops it. OnTimer finds the end by testing for equality, which the limit at the bottom makes
// possible.
void RDXControl::ClockStep()
{
    if (m_bRealTime) {
        const DWORD now = timeGetTime();
        // The difference of two unsigned times stays right when timeGetTime wraps to 0: from
        // 0xFFFFFFF0 to 0x10 it is 32 ms.
        const RealTimeStep step = StepRealTime(m_nPosition, m_nBehind, now - m_nLastTick, m_dFrameTime);
        m_nPosition = step.shown;
        m_nBehind = step.behind;
        m_nLastTick = now;
    } else {
        const double before = std::floor(m_nPosition / m_dFrameTime + 0.5);
        m_nPosition += static_cast<DWORD>(m_dPacing);
        // With a pacing of 200 and frames of 33.37 ms, position 0 goes to 200, rounds to frame 6
        // and becomes 201. When the interval is under half a frame the rounding leans upwards: 66
        // ms into frames of 200 gives 0.33 + 0.7, which is frame 1 at once.
        const double r = m_dPacing / m_dFrameTime < 0.5 ? 0.7 : 0.5;
        double frames = std::floor(m_nPosition / m_dFrameTime + r);
        // An interval far below a source frame would round back to the same
        // frame on every tick; playing always moves on by one at least.
        if (frames <= before)
            frames = before + 1;
        m_nPosition = FrameStart(frames);
    }
    if (m_nPosition > m_nLength)
        m_nPosition = m_nLength;
}

// Walks forward, then back, one layer at a time, and hides each one it leaves. The last layer
// stays current at the very end, as there is none to go on to. The new current layer is not made
// visible here: the caller does it once the layer has been positioned, so that no stale picture
// appears.
bool RDXControl::MoveToLayerHolding(DWORD position, bool ahead)
{
    const INT start = m_nCurrent;
    while (m_nCurrent >= 0 && m_nCurrent + 1 < GetLayerCount() && position >= LastTime(m_nCurrent)) {
        SetLayerVisible(m_nCurrent, 0);
        ++m_nCurrent;
    }
    while (m_nCurrent > 0 && position < FirstTime(m_nCurrent)) {
        SetLayerVisible(m_nCurrent, 0);
        --m_nCurrent;
    }
    const bool moved = m_nCurrent != start;
    // A seek brings the neighbours up to date even inside the same layer; a tick that stays in its
    // layer opens and closes nothing here.
    if (moved || ahead)
        Focus(ahead);
    return moved;
}

void RDXControl::OnTimer()
{
    if (!IsPlaying())
        return;
    ClockStep();
    if (m_nPosition == m_nLength) {
        if (m_bLoop) {
            // SeekFirst leaves the player paused, so Play has to come second; it also restarts the
            // clock.
            SeekFirst();
            Play();
        } else {
            SeekLast();
        }
        return;
    }
    if (m_nCurrent >= 0) {
        // The tick that changes layers opens only what it draws; the ticks
        // after close the layers passed and open the ones ahead, one a
        // tick, so that no tick is late by more than one of them.
        const bool prepare = !m_bPrepared;
        if (MoveToLayerHolding(m_nPosition, false)) {
            if (CRenderLayer* layer = GetCurrentLayer()) {
                // Positioned where SeekFirst puts it, without the picture
                // SeekFirst would make: the Draw after makes the one shown.
                layer->CueFirst();
                layer->Resume();
                layer->Draw(m_nPosition, 0);
            }
            // Shown only after it has drawn the frame for this position.
            SetLayerVisible(m_nCurrent, 1);
        } else if (CRenderLayer* layer = GetCurrentLayer()) {
            layer->Draw(m_nPosition, 0);
        }
        Redraw();
        // `prepare` was read before the move, so work that the move itself leaves over waits for
        // the next tick. It runs after Redraw, so the picture is already out when a layer is
        // opened or closed.
        if (prepare)
            m_bPrepared = PrepareStep();
        return;
    }
    Redraw();
}

void RDXControl::Play()
{
    // The clock starts from now; otherwise the first tick would count the time spent paused as
    // played.
    m_nLastTick = timeGetTime();
    m_nBehind = 0;
    // Playing first: a clip's player runs on Resume only while its owner
    // plays, and one left paused here would show its first frame throughout.
    m_nPlayState = kPlaying;
    if (CRenderLayer* layer = GetCurrentLayer())
        layer->Resume();
    Redraw();
}

void RDXControl::Pause()
{
    const bool playing = IsPlaying();
    // Takes in the time since the last tick, so the pause lands where the clock stands and not
    // where the last picture was drawn.
    if (playing)
        ClockStep();
    m_nPosition = std::min(Snap(m_nPosition), m_nLength);
    if (CRenderLayer* layer = GetCurrentLayer())
        layer->Pause();
    m_nPlayState = kPaused;
    if (!playing) {
        Redraw();
        return;
    }
    // The clock ran on past the frame the last tick drew: the picture is
    // made again, paused, at the position the pause reports, so that the
    // time shown is the time of the picture.
    SeekTo(GetStart() + static_cast<INT>(m_nPosition));
}

void RDXControl::SeekFirst()
{
    m_nPosition = 0;
    // SeekTo treats a time at or before GetStart as relative 0, so 0 reaches the first frame even
    // when the in point is later.
    SeekTo(static_cast<INT>(m_nPosition));
}

void RDXControl::SeekLast()
{
    m_nPosition = m_nLength;
    SeekTo(GetStart() + static_cast<INT>(m_nPosition));
}

void RDXControl::SeekNext()
{
    // Adds one to the nearest frame: from 34 at 29.97 frames a second, 1.02 + 1.5 rounds down to
    // frame 2, which is 67.
    const DWORD next = FrameStart(std::floor(m_nPosition / m_dFrameTime + 1.5));
    m_nPosition = std::min(next, m_nLength);
    SeekTo(GetStart() + static_cast<INT>(m_nPosition));
}

void RDXControl::SeekPrevious()
{
    // Within the first frame there is nothing earlier to go to. Beyond it the nearest frame less
    // one is taken: 67 gives 2.01 - 0.5, frame 1, which is 34.
    if (m_nPosition <= m_dFrameTime)
        m_nPosition = 0;
    else
        m_nPosition = FrameStart(std::floor(m_nPosition / m_dFrameTime - 0.5));
    SeekTo(GetStart() + static_cast<INT>(m_nPosition));
}

void RDXControl::SeekTo(INT milliseconds)
{
    const INT start = GetStart();
    const DWORD rel = milliseconds <= start ? 0 : static_cast<DWORD>(milliseconds - start);
    // Limited again after snapping, as rounding can pass the end: with a length of 5000 at 29.97
    // frames a second, 4990 snaps to 5006 and is cut to 5000.
    m_nPosition = rel > m_nLength ? m_nLength : std::min(Snap(rel), m_nLength);
    if (m_nCurrent >= 0) {
        const bool moved = MoveToLayerHolding(m_nPosition, true);
        if (CRenderLayer* layer = GetCurrentLayer())
            layer->Seek(m_nPosition);
        // Turned visible after Seek has positioned it. When the layer did not change, its
        // visibility is left as it was.
        if (moved)
            SetLayerVisible(m_nCurrent, 1);
    }
    Redraw();
    m_nPlayState = kPaused;
}

INT RDXControl::GetPosition() { return GetStart() + static_cast<INT>(m_nPosition); }

// In and out points exist only for a lone scene whose layer is open and time-based; GetStart,
// GetStop, SetStart and SetStop depend on this test before they touch m_layers[0].
BOOL RDXControl::CanEditPoints()
{
    return m_bSingleScene && m_layers.size() == 1 && m_layers[0].layer != nullptr && m_layers[0].layer->IsTimeBased();
}

INT RDXControl::GetStart() { return CanEditPoints() ? static_cast<INT>(m_layers[0].layer->GetInPoint()) : 0; }

INT RDXControl::GetStop()
{
    return CanEditPoints() ? static_cast<INT>(m_layers[0].layer->GetOutPoint()) : static_cast<INT>(m_nLength);
}

// Returns 1 when the point was taken and 0 when it was refused. Moving the in point moves the
// origin of m_nPosition, so the position is read back from the layer and the length worked out
// anew: points at 1000 and 5000 give 4000.
INT RDXControl::SetStart(INT milliseconds)
{
    if (!CanEditPoints() || milliseconds < 0 || static_cast<DWORD>(milliseconds) > m_nMediaLength)
        return 0;
    m_layers[0].layer->SetInPoint(static_cast<DWORD>(milliseconds));
    m_nPosition = m_layers[0].layer->GetPosition();
    m_nLength = static_cast<DWORD>(GetStop() - GetStart());
    return 1;
}

INT RDXControl::SetStop(INT milliseconds)
{
    if (milliseconds < 0)
        return 0;
    const DWORD ms = static_cast<DWORD>(milliseconds);
    if (CanEditPoints()) {
        if (ms > m_nMediaLength)
            return 0;
        m_layers[0].layer->SetOutPoint(ms);
        m_nPosition = m_layers[0].layer->GetPosition();
        m_nLength = static_cast<DWORD>(GetStop() - GetStart());
        return 1;
    }
    // A still's duration is its out point.
    CRenderLayer* layer = m_layers.size() == 1 ? m_layers[0].layer : nullptr;
    // The layer kind is checked first because the cast below is valid only for a scene layer; the
    // viewer's kind then tells a still from the rest.
    if (layer == nullptr || layer->GetKind() != 0)
        return 0;
    const RDXViewer* viewer = static_cast<CSceneRenderLayer*>(layer)->GetRenderObject();
    if (viewer == nullptr || viewer->GetKind() != 0)
        return 0;
    layer->SetOutPoint(ms);
    m_nLength = ms;
    return 1;
}

// Rounded to whole milliseconds for the timer: 33.37 gives 33 and 66.67 gives 67. The real-time
// step makes up the difference.
INT RDXControl::GetFrameInterval() { return static_cast<INT>(std::lround(m_dPacing)); }

void RDXControl::ReleaseAudio()
{
    // Cleared before the open layers are rebuilt, because they ask for this flag through
    // GetClipAudio.
    m_bClipAudio = FALSE;
    Stop();
    // A closed layer's reader is made without sound when it opens.
    for (PlannedLayer& planned : m_layers)
        if (planned.layer != nullptr)
            planned.layer->Rebuild();
}

void RDXControl::SetScene(Scene* scene)
{
    DropLayers();
    m_nMediaLength = 0;
    m_nLength = 0;
    m_bSingleScene = TRUE;
    m_nPosition = 0;
    if (scene == nullptr)
        return;
    m_nLength = SceneMilliseconds(*scene);
    const double rate = scene->GetFrameRate();
    // A scene that gives no rate plays at the default of 15 frames a second. The frame time is set
    // before SelectPacing, which may copy it.
    m_dFrameTime = rate > 0 ? 1000.0 / rate : kDefaultFrameTime;
    SelectPacing();
    ResetDrawOrder();
    if (!OpenAlone(0, scene, nullptr, nullptr))
        return;
    // The media length stays 0 for a scene that is not time-based. It is the upper limit of the in
    // and out points.
    if (m_layers[0].layer->IsTimeBased()) {
        const LONGLONG media = scene->GetMediaLength().GetMilliseconds();
        m_nMediaLength = media > 0 ? static_cast<DWORD>(media) : 0;
    }
    m_nCurrent = 0;
    if (m_hSurface != 0) {
        objSetVisibility(m_hSurface, 1);
        m_bSurfaceShown = TRUE;
        SeekFirst();
    }
}

void RDXControl::SetTransition(Scene* before, Scene* after, TransitionEffect* effect)
{
    DropLayers();
    m_nMediaLength = 0;
    m_nLength = 0;
    m_nPosition = 0;
    m_bSingleScene = FALSE;
    m_dFrameTime = kDefaultFrameTime;
    SelectPacing();
    ResetDrawOrder();
    // The previous layers are already gone by now, so a null effect leaves the player empty.
    if (effect == nullptr || m_hSurface == 0)
        return;
    if (OpenAlone(1, before, after, effect)) {
        m_nCurrent = 0;
        m_nLength = Overlap(effect);
    }
    objSetVisibility(m_hSurface, 1);
    m_bSurfaceShown = TRUE;
    // Works without a layer too: if the transition could not be opened, the length is 0 and the
    // surface is just redrawn.
    SeekFirst();
}

// Walks the slots once with `cursor` at the end of what is placed so far. A 5000 ms scene, a 1000
// ms transition and a 4000 ms scene give spans 0 to 5000, 4000 to 5000 and 4000 to 8000: the
// overlap is played once, so the length is 8000 and not 9000. With no surface or document it
// returns before the drop, and what was loaded stays.
void RDXControl::SetStoryboardRange(CSBDoc* document, INT first, INT last)
{
    if (m_hSurface == 0 || document == nullptr)
        return;
    DropLayers();
    m_nMediaLength = 0;
    m_nLength = 0;
    m_nPosition = 0;
    m_bSingleScene = FALSE;
    ResetDrawOrder();
    m_dFrameTime = kDefaultFrameTime;
    SelectPacing();

    // The run plays at the rate of its clips (the fastest, when they
    // differ), so that no source frame is skipped; stills and colours have
    // no rate of their own and leave the default. Nothing is opened here
    // but the layers near the start.
    double clipRate = 0;
    DWORD cursor = 0;
    DWORD leadIn = 0;
    Scene* previous = nullptr;
    TransitionEffect* transition = nullptr;
    DWORD nextOverlap = 0;
    // The head overlap the transition last planned gives the scene after it.
    Scene* headScene = nullptr;
    DWORD headOverlap = 0;
    // A scene slot fetches the transition after it, but a run that opens on a transition has no
    // such slot before it, so its effect and overlap are read here.
    if (Storyboard::IsTransitionIndex(first)) {
        transition = TransitionAt(document, first);
        nextOverlap = Overlap(transition);
    }
    for (INT i = first; i <= last; ++i) {
        if (Storyboard::IsSceneIndex(i)) {
            // A transition past the end of the run is ignored, so the last scene plays to its full
            // length.
            transition = i < last ? TransitionAt(document, i + 1) : nullptr;
            nextOverlap = Overlap(transition);
            previous = SceneAt(document, i);
            if (previous != nullptr && previous->GetMaterial() != nullptr) {
                if (PlaysClip(*previous))
                    clipRate = std::max(clipRate, previous->GetFrameRate());
                // The scene starts back under the transition before it, by the overlap that
                // transition has already added to the cursor.
                const DWORD start = Minus(cursor, leadIn);
                const DWORD end = start + SceneMilliseconds(*previous);
                PlannedLayer& planned = Plan(0, start, end);
                planned.scene = previous;
                planned.visible = FALSE;
                if (previous == headScene)
                    planned.headOverlap = headOverlap;
                // The cursor never goes back. A 500 ms scene placed at 4000, after a transition
                // that ended at 5000, would otherwise pull it to 4500 or less.
                cursor = std::max(cursor, Minus(end, nextOverlap));
            }
            leadIn = 0;
            continue;
        }
        // A transition slot without an effect adds no time: the scenes either side simply meet.
        if (transition == nullptr)
            continue;
        // When the run opens on a transition, its first scene comes from the slot before the run.
        // The transition draws from it, but it gets no layer of its own in the plan.
        if (previous == nullptr && i > 0)
            previous = SceneAt(document, i - 1);
        if (previous == nullptr) {
            // With no scene before it the transition is switched to its colour, which changes the
            // effect itself. The pad covers the A duration less the overlap: 3000 ms with an
            // overlap of 1000 gives a 2000 ms pad, then the transition.
            if (!transition->GetAUseColor())
                transition->SetAUseColor(1);
            const DWORD end = cursor + Minus(Milliseconds(transition->GetADuration()), nextOverlap);
            Plan(2, cursor, end).color = transition->GetAColor();
            cursor = end;
        }
        leadIn = nextOverlap;
        Scene* after = SceneAt(document, i + 1);
        // The transition layer sets these overlaps on its scenes' layers.
        const DWORD overlap = CTransitionRenderLayer::OverlapOf(transition);
        // The tail overlap belongs only to a scene planned just before this transition; a colour
        // pad or a scene outside the run is left alone.
        if (!m_layers.empty() && m_layers.back().kind == 0 && m_layers.back().scene == previous &&
            previous != nullptr)
            m_layers.back().tailOverlap = overlap;
        headScene = after;
        headOverlap = overlap;
        PlannedLayer& planned = Plan(1, cursor, cursor + leadIn);
        planned.scene = previous;
        planned.after = after;
        planned.effect = transition;
        cursor += leadIn;
        if (after != nullptr) {
            planned.visible = FALSE;
            continue;
        }
        // The same on the way out: the effect uses its B colour, and the pad holds what is left of
        // the B duration after the overlap.
        if (!transition->GetBUseColor())
            transition->SetBUseColor(1);
        const DWORD end = cursor + Minus(Milliseconds(transition->GetBDuration()), leadIn);
        PlannedLayer& pad = Plan(2, cursor, end);
        pad.color = transition->GetBColor();
        pad.visible = FALSE;
        cursor = end;
    }
    m_nLength = cursor;
    // Equals the highest order Open can give to a planned layer, so NextDrawOrder hands out
    // numbers above the whole plan, even while layers are still closed.
    m_nDrawOrder = kFirstDrawOrder + GetLayerCount();
    if (clipRate > 0) {
        m_dFrameTime = 1000.0 / clipRate;
        // Called a second time because real-time pacing took the default frame time above.
        SelectPacing();
    }
    if (!m_layers.empty()) {
        m_nCurrent = 0;
        // Scenes were planned hidden, and playing shows a layer only when it becomes current by a
        // move. The first one is current from the start, so it is marked here, before Focus opens
        // it with that value.
        m_layers[0].visible = TRUE;
        Focus(true);
        if (CRenderLayer* layer = GetCurrentLayer())
            layer->SeekFirst();
        objSetVisibility(m_hSurface, 1);
        m_bSurfaceShown = TRUE;
    }
    m_nPlayState = kPaused;
    Redraw();
}

// Puts the length right, hands the effect to the current layer and reads the position back. A null
// effect leaves the length as it was.
void RDXControl::UpdateTransition(TransitionEffect* effect)
{
    if (effect != nullptr)
        m_nLength = Overlap(effect);
    CRenderLayer* layer = GetCurrentLayer();
    if (layer == nullptr || layer->GetKind() != 1)
        return;
    static_cast<CTransitionRenderLayer*>(layer)->SetTransitionEffect(effect);
    // The layer counts its position from its own first time, so that is added to get a position on
    // the timeline.
    m_nPosition = layer->GetPosition() + layer->GetFirstTime();
}

void RDXControl::ReplaceTransition(const TransitionEffect* old, TransitionEffect* next)
{
    CRenderLayer* layer = GetCurrentLayer();
    if (old == nullptr || layer == nullptr || layer->GetKind() != 1)
        return;
    auto* transition = static_cast<CTransitionRenderLayer*>(layer);
    // `old` is only compared by address, and just the current layer is looked at.
    if (transition->GetTransitionEffect() == old)
        UpdateTransition(next);
}

void RDXControl::ClearAndHide()
{
    // Stopped first, so that a tick arriving later returns at once. The surface is hidden but
    // kept, and the next load shows it again.
    m_nPlayState = kStopped;
    if (m_hSurface != 0) {
        objSetVisibility(m_hSurface, 0);
        m_bSurfaceShown = FALSE;
    }
    DropLayers();
}
