/*
 * Runs one drag at a time as a small state machine gated by m_bDragging. BeginDrag records the
 * source and kind and takes the capture; each move resolves the window under the cursor with
 * FindTarget and hands it to SetTarget, which keeps the hover messages paired. A release or a lost
 * capture clears the hover, settles with the source and finishes in End. PostNotDropped has to run
 * before End, which clears the source handle it posts to.
 */
#include "Win32/Sb/Views/DragLoop.h"

#include <type_traits>
#include <utility>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Toolkit/DragKinds.h"

#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kBitmapModule = 2;

// The top-level window a window belongs to.
HWND ParentOwner(HWND window)
{
    // The style is tested before each step up because GetParent returns the owner for a popup.
    // Without the test the walk would go on from a dialog to the frame that owns it.
    while (window && (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(window);
        if (!parent)
            break;
        window = parent;
    }
    return window;
}

} // namespace

BOOL CDragLoop::BeginDrag(INT kind, CWnd* source)
{
    if (m_bDragging || !source || !source->GetSafeHwnd()) {
        TRACE("WARNING: Couldn't start drag: Mode: %d, Window: %lx\n", kind,
              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(source ? source->GetSafeHwnd() : nullptr)));
        return FALSE;
    }
    m_bDragging = TRUE;
    m_nDragKind = kind;
    m_hDragSource = source->GetSafeHwnd();
    m_hDropTarget = nullptr;
    m_bDragMoved = FALSE;
    // Both cursors are loaded together, so testing the one handle is enough on later drags.
    if (!m_hNoDropCursor) {
        CResourceSwitch bitmaps(kBitmapModule);
        m_hNoDropCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kNoDropCursor));
        m_hDropCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDropCursor));
    }
    // SetCursor returns the previous cursor, so setting null and then putting the result back
    // reads the current one.
    m_hSavedCursor = ::SetCursor(nullptr);
    ::SetCursor(m_hSavedCursor);
    m_hShown = m_hSavedCursor;
    m_view.SetCapture();
    return TRUE;
}

HWND CDragLoop::FindTarget(CPoint client)
{
    // The mode panel has first claim on its area: a hit here skips both the lookup by screen point
    // and the test of the top-level window below.
    HWND candidate = m_host.GetModePanelAt(client);
    const BOOL panelHit = candidate != nullptr;
    if (!panelHit) {
        CPoint screen = client;
        m_view.ClientToScreen(&screen);
        candidate = ::WindowFromPoint(screen);
        HWND player = m_host.GetVideoPlayer();
        if (candidate && player && ::GetParent(candidate) == player)
            candidate = player;
    }
    if (!candidate || !::IsWindow(candidate) || candidate == m_hDragSource)
        return nullptr;
    HWND panel = m_host.GetModePanel();
    // A window found by screen point must share the view's top-level window or be a direct child
    // of the mode panel. This keeps windows of other programs and unrelated dialogs from being
    // asked.
    if (!panelHit && ParentOwner(candidate) != ParentOwner(m_view.GetSafeHwnd()) &&
        !(panel && ::GetParent(candidate) == panel))
        return nullptr;
    // The answer is needed at once, so the message is sent. A window that doesn't know it normally
    // answers 0 and so refuses.
    return ::SendMessageA(candidate, DragMessage::kCanAccept, static_cast<WPARAM>(m_nDragKind), 0) != 0 ? candidate : nullptr;
}

void CDragLoop::Show(HCURSOR cursor)
{
    m_hShown = cursor;
    ::SetCursor(cursor);
}

void CDragLoop::SetTarget(HWND target)
{
    // Moving about inside one target sends no repeated leave and enter.
    if (target == m_hDropTarget)
        return;
    if (m_hDropTarget && ::IsWindow(m_hDropTarget))
        ::SendMessageA(m_hDropTarget, DragMessage::kHoverLeave, static_cast<WPARAM>(m_nDragKind), 0);
    m_hDropTarget = target;
    if (target)
        ::SendMessageA(target, DragMessage::kHoverEnter, static_cast<WPARAM>(m_nDragKind), 0);
}

void CDragLoop::OnMouseMove(CPoint client)
{
    if (!m_bDragging)
        return;
    m_bDragMoved = TRUE;
    HWND target = FindTarget(client);
    Show(target ? m_hDropCursor : m_hNoDropCursor);
    SetTarget(target);
    CPoint screen = client;
    m_view.ClientToScreen(&screen);
    m_host.AutoScrollStrip(screen);
}

void CDragLoop::PostNotDropped()
{
    // Posted, so the source handles it after the drag has ended and may start a new one.
    if (m_hDragSource && ::IsWindow(m_hDragSource))
        ::PostMessageA(m_hDragSource, DragMessage::kNotDropped, static_cast<WPARAM>(m_nDragKind), 0);
}

namespace {

// Frees the object of a drop of `Kind` when the kind carries one it owns.
template <int Kind>
void FreeObjectOf(LPARAM object)
{
    // Kinds declared with a void object carry nothing to free, and TakeDropped is not instantiated
    // for them.
    if constexpr (!std::is_void_v<DragObject<Kind>>)
        TakeDropped<Kind>(object);
}

// Turns the run-time kind into a template argument by comparing it with each value of the
// sequence. A kind outside the sequence frees nothing.
template <int... Kinds>
void FreeObjectOfKind(INT kind, LPARAM object, std::integer_sequence<int, Kinds...>)
{
    ((kind == Kinds ? FreeObjectOf<Kinds>(object) : void()), ...);
}

// Frees the object a source gave up for a drop that never reached its
// target (the target went while the source gave it).
void FreeDropped(INT kind, LPARAM object)
{
    // The sequence stops one short of its bound, so kClip + 1 makes it run from 0 to kClip.
    FreeObjectOfKind(kind, object, std::make_integer_sequence<int, DragKind::kClip + 1>{});
}

} // namespace

void CDragLoop::OnButtonUp(CPoint client)
{
    if (!m_bDragging)
        return;
    SetTarget(nullptr);
    if (!m_bDragMoved) {
        PostNotDropped();
        End();
        return;
    }
    // The target is looked up afresh at the release point, not taken from the last move.
    HWND target = FindTarget(client);
    if (!target) {
        PostNotDropped();
        End();
        return;
    }
    // Local copies outlast End, after which a new drag could overwrite the members.
    const INT kind = m_nDragKind;
    HWND source = m_hDragSource;
    const LRESULT object =
        source && ::IsWindow(source) ? ::SendMessageA(source, DragMessage::kTake, static_cast<WPARAM>(kind), 0) : 0;
    // The drag ends before the drop, which may open dialogs of its own.
    End();
    if (!object)
        return;
    // Tested again because kTake ran the source's code, which may have destroyed the target.
    if (::IsWindow(target))
        ::SendMessageA(target, DragMessage::kDrop, static_cast<WPARAM>(kind), object);
    else
        FreeDropped(kind, object);
}

void CDragLoop::OnCaptureLost()
{
    if (!m_bDragging)
        return;
    SetTarget(nullptr);
    PostNotDropped();
    End();
}

void CDragLoop::End()
{
    if (!m_bDragging)
        return;
    // Cleared first: releasing the capture tells the view it lost it.
    m_bDragging = FALSE;
    m_hDragSource = nullptr;
    m_hDropTarget = nullptr;
    ::SetCursor(m_hSavedCursor);
    m_hShown = nullptr;
    // After a lost capture another window may hold it, and ReleaseCapture would take it away from
    // that window.
    if (::GetCapture() == m_view.GetSafeHwnd())
        ::ReleaseCapture();
}
