// The modal loop base of dialogs, message boxes, menus and frame drags, and
// the chain of a thread's running loops that ending them all walks.

#include <vector>

#include "Platform/Win/User/ModalLoop.h"
#include "Platform/Win/User/Private/UserInternal.h"

namespace win {

namespace {

thread_local ModalLoop* t_innermost = nullptr;
// BeginEnding was called and StopEnding not yet.
thread_local bool t_ending = false;
// Cancel handlers run (Cancel): the loops they start are refused.
thread_local int t_cancelling = 0;

bool Refusing() { return t_ending || t_cancelling > 0; }

class CancellingScope {
public:
    CancellingScope() { ++t_cancelling; }
    ~CancellingScope() { --t_cancelling; }
    CancellingScope(const CancellingScope&) = delete;
    CancellingScope& operator=(const CancellingScope&) = delete;
};

} // namespace

ModalLoop::ModalLoop(HWND owner) : m_owner(owner)
{
    if (m_owner && IsWindow(m_owner) && IsWindowEnabled(m_owner)) {
        EnableWindow(m_owner, FALSE);
        m_ownerDisabled = true;
    }
}

ModalLoop::~ModalLoop() { ReleaseOwner(); }

void ModalLoop::ReleaseOwner()
{
    if (!m_ownerDisabled)
        return;
    m_ownerDisabled = false;
    if (!IsWindow(m_owner))
        return;
    EnableWindow(m_owner, TRUE);
    HWND active = GetActiveWindow();
    if (!active || active == m_watched)
        SetActiveWindow(m_owner);
}

void ModalLoop::End(INT_PTR result)
{
    if (m_ended)
        return;
    m_ended = true;
    m_result = result;
    // Wakes the loop if it sleeps in GetMessage.
    PostMessageA(nullptr, WM_NULL, 0, 0);
}

void ModalLoop::Cancel()
{
    if (m_ended)
        return;
    // A loop started by another's cancel handler (a question it asks) takes
    // its cancel answer straight, so that cancelling always comes to an end.
    if (m_cancel && t_cancelling == 0) {
        CancellingScope scope;
        m_cancel();
    }
    End(m_cancelResult);
}

ModalLoop* ModalLoop::Find(HWND window)
{
    for (ModalLoop* loop = t_innermost; loop; loop = loop->m_outer)
        if (loop->m_watched == window)
            return loop;
    return nullptr;
}

ModalLoop* ModalLoop::Innermost() { return t_innermost; }

int ModalLoop::EndAll()
{
    // Every running loop lies below the caller on the thread's stack, so
    // each stays alive while the others' cancel handlers run.
    std::vector<ModalLoop*> running;
    for (ModalLoop* loop = t_innermost; loop; loop = loop->m_outer)
        running.push_back(loop);
    for (ModalLoop* loop : running)
        loop->Cancel();
    return static_cast<int>(running.size());
}

void ModalLoop::BeginEnding()
{
    t_ending = true;
    EndAll();
    ReleaseCapture();
}

void ModalLoop::StopEnding() { t_ending = false; }

bool ModalLoop::Ending() { return t_ending; }

INT_PTR ModalLoop::Run(HWND watched, INT_PTR fallback)
{
    m_watched = watched;
    m_outer = t_innermost;
    t_innermost = this;
    if (Refusing())
        Cancel();
    bool idleDone = false;
    while (!m_ended) {
        if (m_watched && !IsWindow(m_watched))
            break;
        MSG msg{};
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (m_idle && !idleDone) {
                idleDone = true;
                m_idle();
                continue;
            }
            WaitMessage();
            continue;
        }
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // The quit belongs to the outer loop too.
            m_quit = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        idleDone = false;
        if (m_filter && m_filter(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    t_innermost = m_outer;
    return m_ended ? m_result : fallback;
}

} // namespace win
