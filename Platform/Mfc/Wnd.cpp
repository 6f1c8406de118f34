/*
 * Binds CWnd objects to window handles, routes window messages to them and wraps common window
 * calls. A window is bound by the creation hook during CreateEx or by SubclassWindow. AfxWndProc
 * then looks up the object in the thread's map, and CallWndProc records the message in lastSentMsg
 * and calls WindowProc, which tries command routing, notifications or the message map before the
 * earlier window procedure. Default and the reflection of messages to child controls replay
 * lastSentMsg, so they belong inside a handler. WM_NCDESTROY unbinds the object and then runs
 * PostNcDestroy, at once or deferred.
 */
#include "Platform/Mfc/Wnd.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxCmn.h"
#include "Platform/Mfc/AfxControls.h"
#include "Platform/Mfc/Private/AfxState.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/User/Extensions.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// Answers whether a command is enabled, for menu commands and accelerators
// that arrive without a control.
class CTestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}

    // Starts TRUE because OnCommand reads it even when no update handler answered; a command
    // without one counts as enabled.
    BOOL m_bEnabled = TRUE;
};

HINSTANCE ProgramInstance() { return ::GetModuleHandleA(nullptr); }

// A window can be destroyed while one of its handlers still runs further up
// the stack (the handler opened a menu or a dialog, and something handled
// meanwhile destroyed the window and its parent). The handler goes on after
// its loop returns and uses its object, and through it the objects around
// it, which the windows' PostNcDestroy may have deleted. So while a handler
// of a destroyed window runs, every PostNcDestroy of the thread waits, and
// runs in order once the last such handler has returned. The handler finds
// its object detached (m_hWnd null), never freed.
struct HandlerFrame {
    HWND window;
    bool windowGone;
};
thread_local std::vector<HandlerFrame> t_handlers; // innermost last
// Objects already detached whose PostNcDestroy is still owed, oldest first. ~CWnd removes its own
// entry, so an object deleted while waiting is not called.
thread_local std::vector<CWnd*> t_deferredPostNcDestroy;

bool HandlerOfGoneWindowRuns()
{
    // Looks at every frame, not just the innermost: a handler several levels up may hold pointers
    // to the objects whose deletion is asked for now.
    return std::any_of(t_handlers.begin(), t_handlers.end(), [](const HandlerFrame& f) { return f.windowGone; });
}

// PostNcDestroy now, or when no handler of a destroyed window runs any more.
void PostNcDestroySafely(CWnd* pWnd)
{
    if (HandlerOfGoneWindowRuns()) {
        t_deferredPostNcDestroy.push_back(pWnd);
        return;
    }
    pWnd->PostNcDestroy();
}

void RunDeferredPostNcDestroy()
{
    while (!t_deferredPostNcDestroy.empty() && !HandlerOfGoneWindowRuns()) {
        CWnd* pWnd = t_deferredPostNcDestroy.front();
        // Taken out before the call: PostNcDestroy may delete the object, and ~CWnd erases from
        // this same list.
        t_deferredPostNcDestroy.erase(t_deferredPostNcDestroy.begin());
        pWnd->PostNcDestroy();
    }
}

class HandlerScope {
public:
    explicit HandlerScope(HWND hWnd, UINT nMsg)
    {
        // The window's handlers still running learn that it goes.
        if (nMsg == WM_NCDESTROY)
            for (HandlerFrame& frame : t_handlers)
                if (frame.window == hWnd)
                    frame.windowGone = true;
        // Pushed after the marking, so the WM_NCDESTROY frame does not itself count as a handler
        // of a gone window. When a WM_COMMAND handler destroys its own window, the WM_COMMAND
        // frame is marked and PostNcDestroy is queued; the queue runs when that frame is popped.
        // With no outer frame nothing is marked, and PostNcDestroy runs at once.
        t_handlers.push_back(HandlerFrame{hWnd, false});
    }
    ~HandlerScope()
    {
        // The frame goes first; while it stayed, a marked one would hold back the very calls it
        // was delaying.
        t_handlers.pop_back();
        RunDeferredPostNcDestroy();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

// The window's object answers the message as its window procedure would.
LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Declared first so that it ends last: the deferred PostNcDestroy calls run after lastSentMsg
    // is restored and pWnd is no longer needed, since they may free it.
    HandlerScope handler(hWnd, nMsg);
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Handlers send further messages that pass through here; without the copy, Default would
    // replay the inner message after they return.
    const MSG saved = state->lastSentMsg;
    state->lastSentMsg = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        // A handler's failure is reported and the message answered as
        // failed; it does not unwind through the window system.
        if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
            e->ReportError(MB_ICONEXCLAMATION);
        e->Delete();
        // Answering -1 makes the window's creation fail. A window left unvalidated would get
        // WM_PAINT again at once and repeat the failure.
        if (nMsg == WM_CREATE)
            result = -1;
        else if (nMsg == WM_PAINT)
            ::ValidateRect(hWnd, nullptr);
    }
    state->lastSentMsg = saved;
    // An object that overrode OnNcDestroy without calling the base still
    // lets go of its window here.
    if (nMsg == WM_NCDESTROY) {
        if (CWnd* still = CWnd::FromHandlePermanent(hWnd)) {
            still->Detach();
            PostNcDestroySafely(still);
        }
    }
    return result;
}

// Takes the window over for pWnd: attached, and its procedure replaced.
void SubclassForObject(HWND hWnd, WNDPROC* pfnSuper)
{
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // The first foreign procedure is kept. Storing AfxWndProc here would make DefWindowProc call
    // back into the object without end.
    if (old != &AfxWndProc && !*pfnSuper)
        *pfnSuper = old;
}

// A popup menu (in the tree under `menu`) that holds the item directly.
HMENU FindMenuHolding(HMENU menu, UINT itemId)
{
    if (!menu)
        return nullptr;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An entry that opens a submenu is searched, not compared, so the menu that holds the id
        // directly is answered. GetMenuItemCount gives -1 for a bad handle, and the loop then does
        // not run.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (HMENU found = FindMenuHolding(sub, itemId))
                return found;
        } else if (::GetMenuItemID(menu, i) == itemId) {
            return menu;
        }
    }
    return nullptr;
}

// The object of the menu that holds an owner-drawn item: the popup being
// tracked, else the window's menu bar.
CMenu* MenuObjectFor(HWND hWnd, UINT itemId)
{
    for (HMENU root : {AfxGetThreadState()->trackingMenu, ::GetMenu(hWnd)}) {
        if (HMENU holder = FindMenuHolding(root, itemId)) {
            // The popup holding the item may have no CMenu of its own; the object of the root menu
            // then answers for it. A null root finds no holder and is passed over.
            for (HMENU menu : {holder, root})
                if (CMenu* object = CMenu::FromHandlePermanent(menu))
                    return object;
        }
    }
    return nullptr;
}

BOOL ModifyLong(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, index));
    // Removal comes first, so a bit in both masks ends up set. Style 0x13 with remove 0x3 and add
    // 0x4 gives 0x10, then 0x14.
    const DWORD changed = (style & ~dwRemove) | dwAdd;
    if (style == changed)
        return FALSE;
    ::SetWindowLongA(hWnd, index, static_cast<LONG>(changed));
    // Windows keeps frame data of its own, so a changed border needs SWP_FRAMECHANGED in nFlags to
    // take effect. The fixed flags keep size, place, order and activation as they are.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_COMPAREITEM()
    ON_WM_DELETEITEM()
    ON_WM_CTLCOLOR()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_QUERYAFXWNDPROC)
        return 1;
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return CallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

WNDPROC AFXAPI AfxGetAfxWndProc() { return &AfxWndProc; }

void AFXAPI AfxHookWindowCreate(CWnd* pWnd)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Hooking twice for one object would save this hook itself as the earlier one, and restoring
    // that would leave the hook installed.
    if (state->pWndInit == pWnd)
        return;
    state->pWndInit = pWnd;
    state->creationHookBefore = win::SetCreationHook([](HWND hWnd, const CREATESTRUCTA&) {
        AFX_THREAD_STATE* hooked = AfxGetThreadState();
        CWnd* object = hooked->pWndInit;
        // Only the first window made after the hook belongs to the object;
        // the windows it makes while being created (a dialog's controls)
        // see the hook that was there before.
        hooked->pWndInit = nullptr;
        win::SetCreationHook(hooked->creationHookBefore);
        // Attach precedes the change of procedure so that AfxWndProc finds the object from its
        // first message on. PreSubclassWindow runs in between, with m_hWnd valid but messages not
        // yet arriving at the object.
        if (object && object->Attach(hWnd)) {
            object->PreSubclassWindow();
            SubclassForObject(hWnd, &object->m_pfnSuper);
        }
    });
}

BOOL AFXAPI AfxUnhookWindowCreate()
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // A null pWndInit means the hook ran and took itself out. FALSE tells CreateEx that the hook
    // was still waiting, so no window was bound to the object.
    if (!state->pWndInit)
        return TRUE;
    state->pWndInit = nullptr;
    win::SetCreationHook(state->creationHookBefore);
    return FALSE;
}

LPCSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static std::mutex lock;
    // Names stay here until the process ends, and set nodes do not move, so the pointer answered
    // below stays valid for callers.
    static std::set<std::string> names;
    char name[128];
    // The name is built from all the arguments, so equal arguments share one class and different
    // ones get different names.
    std::snprintf(name, sizeof(name), "Afx:%p:%x:%p:%p:%p", static_cast<void*>(ProgramInstance()), nClassStyle,
                  static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    std::lock_guard<std::mutex> guard(lock);
    auto [it, added] = names.insert(name);
    WNDCLASSA existing{};
    // A name known from before may have been unregistered meanwhile, so its class is looked up and
    // registered again if needed. A failed registration is an error only if the class still does
    // not exist afterwards.
    if (added || !::GetClassInfoA(ProgramInstance(), name, &existing)) {
        WNDCLASSA wc{};
        wc.style = nClassStyle;
        wc.lpfnWndProc = &::DefWindowProcA;
        wc.hInstance = ProgramInstance();
        wc.hIcon = hIcon;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.lpszClassName = it->c_str();
        if (!::RegisterClassA(&wc) && !::GetClassInfoA(ProgramInstance(), name, &existing))
            AfxThrowResourceException();
    }
    return it->c_str();
}

namespace {

// The framework's own classes, registered when first used.
LPCSTR FrameworkClass(LPCSTR name)
{
    struct Registered {
        LPCSTR name;
        UINT style;
        bool window;
    };
    static constexpr Registered kClasses[] = {
        {AFX_WND, CS_DBLCLKS, false},
        {AFX_WNDFRAMEORVIEW, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, true},
    };
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Registered& entry : kClasses) {
            WNDCLASSA wc{};
            wc.style = entry.style;
            wc.lpfnWndProc = &::DefWindowProcA;
            wc.hInstance = ProgramInstance();
            wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
            // A class brush may be given as a system colour index plus one. With a null brush,
            // default erasing leaves AFX_WND windows as they are.
            wc.hbrBackground = entry.window ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)) : nullptr;
            wc.lpszClassName = entry.name;
            ::RegisterClassA(&wc);
        }
    });
    return name;
}

} // namespace

// Handle maps.

namespace {

// A temporary object of the control class that matches the window's class,
// so that the usual cast of a dialog item to its control class (a combo box
// to CComboBox) lands on an object of that class.
CWnd* NewTemporaryFor(HWND handle)
{
    struct Kind {
        const char* className;
        CWnd* (*make)();
    };
    static constexpr Kind kKinds[] = {
        {"ComboBox", [] { return static_cast<CWnd*>(new CComboBox); }},
        {"Edit", [] { return static_cast<CWnd*>(new CEdit); }},
        {"Button", [] { return static_cast<CWnd*>(new CButton); }},
        {"ListBox", [] { return static_cast<CWnd*>(new CListBox); }},
        {"Static", [] { return static_cast<CWnd*>(new CStatic); }},
        {"ScrollBar", [] { return static_cast<CWnd*>(new CScrollBar); }},
        {"SysListView32", [] { return static_cast<CWnd*>(new CListCtrl); }},
        {"SysTabControl32", [] { return static_cast<CWnd*>(new CTabCtrl); }},
        {"msctls_updown32", [] { return static_cast<CWnd*>(new CSpinButtonCtrl); }},
    };
    char name[32] = {};
    CWnd* temporary = nullptr;
    if (GetClassNameA(handle, name, sizeof name) > 0)
        for (const Kind& kind : kKinds)
            if (_stricmp(name, kind.className) == 0) {
                temporary = kind.make();
                break;
            }
    if (!temporary)
        temporary = new CWnd;
    // Set directly, not through Attach: the permanent map does not list the object, so deleting it
    // leaves the window alive.
    temporary->m_hWnd = handle;
    return temporary;
}

} // namespace

CWnd* PASCAL CWnd::FromHandle(HWND hWnd)
{
    // The answer may be a temporary object that the thread's next idle pass frees, so it must not
    // be kept.
    return AfxGetThreadState()->windows.FromHandle(hWnd, NewTemporaryFor);
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? AfxGetThreadState()->windows.FromPermanent(hWnd) : nullptr;
}

void PASCAL CWnd::DeleteTempMap() { AfxGetThreadState()->windows.DeleteTemporaries(); }

BOOL CWnd::Attach(HWND hWndNew)
{
    // One object to one window: an object already bound, a null handle and a handle that has an
    // object are all refused, with nothing changed.
    if (m_hWnd || !hWndNew || FromHandlePermanent(hWndNew))
        return FALSE;
    m_hWnd = hWndNew;
    AfxGetThreadState()->windows.SetPermanent(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd)
        AfxGetThreadState()->windows.RemovePermanent(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    SubclassForObject(hWnd, &m_pfnSuper);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND control = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    // Put back before Detach, while m_hWnd is still known. Clearing m_pfnSuper lets a later
    // subclassing record the procedure of its own window.
    if (m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

CWnd::~CWnd()
{
    // An object deleted by its owner while its PostNcDestroy waited.
    std::erase(t_deferredPostNcDestroy, this);
    if (!m_hWnd)
        return;
    // Destroying reaches OnNcDestroy, which detaches; PostNcDestroy is
    // CWnd's own by now, so the object is not deleted twice.
    if (FromHandlePermanent(m_hWnd) == this)
        ::DestroyWindow(m_hWnd);
    if (m_hWnd)
        Detach();
}

// Creation.

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = FrameworkClass((cs.style & WS_CHILD) ? AFX_WND : AFX_WNDFRAMEORVIEW);
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

void CWnd::PostNcDestroy() {}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // CREATESTRUCT holds its fields in another order than the arguments: height before width, y
    // before x. PreCreateWindow may change any of them, so the creation call reads only cs.
    CREATESTRUCT cs{lpParam,   ProgramInstance(), nIDorHMenu,
                    hWndParent, nHeight,          nWidth,
                    y,          x,                static_cast<LONG>(dwStyle),
                    lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) {
        // Objects that delete themselves in PostNcDestroy are freed on failure too, so after FALSE
        // the caller must not touch or delete such an object.
        PostNcDestroy();
        return FALSE;
    }
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // When the hook never ran, no window message will reach PostNcDestroy.
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    // The object may have deleted itself by now, through the window's WM_NCDESTROY or just above,
    // so the answer comes from the local handle.
    return hWnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // The rectangle becomes position and size: (10, 20, 110, 70) gives x 10, y 20, width 100 and
    // height 50. A child's id travels in the menu argument.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND hWnd = m_hWnd;
    // Asked before the call, as the map entry is gone afterwards. A temporary wrapper is not told
    // of WM_NCDESTROY, so it is detached by hand below.
    const bool permanent = FromHandlePermanent(hWnd) == this;
    // A permanent object may delete itself in PostNcDestroy: nothing of it
    // is touched after the window is gone.
    const BOOL result = ::DestroyWindow(hWnd);
    if (!permanent)
        Detach();
    return result;
}

// Messages.

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        result = 1;
    } else if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || !header->hwndFrom || !OnNotify(wParam, lParam, &result))
            return FALSE;
    } else {
        // Every WM_CTLCOLOR* message goes to the one WM_CTLCOLOR entry.
        const UINT lookup = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC ? WM_CTLCOLOR : message;
        const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), lookup);
        if (!entry || entry->nMessage == WM_COMMAND || entry->nMessage == WM_NOTIFY)
            return FALSE;
        AFX_MSGCALL call;
        // The real message is passed on, not the looked-up one, so the entry's function can still
        // tell WM_CTLCOLOREDIT from WM_CTLCOLORSTATIC.
        call.message = message;
        call.wParam = wParam;
        call.lParam = lParam;
        if (!entry->pfn(this, call))
            return FALSE;
        result = call.result;
    }
    if (pResult)
        *pResult = result;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window went while a handler of it still ran.
    if (!m_hWnd)
        return 0;
    // Controls keep their built-in behaviour this way, as m_pfnSuper is the procedure from before
    // the subclassing. CallWindowProcA is needed because such a value need not be a plain function
    // pointer.
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Replays the message with its original parameters, so arguments a handler changed in its own
    // locals have no effect.
    const MSG& msg = AfxGetThreadState()->lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

const MSG* CWnd::GetCurrentMessage()
{
    MSG& msg = AfxGetThreadState()->lastSentMsg;
    // Time and position are filled in here, as CallWndProc leaves them zero. The halves of the
    // position are signed: 0xFFF6 is -10, a point left of the main screen. The pointer answered is
    // to shared thread state, and the next message overwrites it.
    msg.time = static_cast<DWORD>(::GetMessageTime());
    const DWORD pos = static_cast<DWORD>(::GetMessagePos());
    msg.pt = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    return &msg;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    // GetParent gives the parent of a child and the owner of a popup, so keys typed in an owned
    // dialog are offered to its owner too.
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        // A window with tool tips sees the mouse first, for its tips.
        if (pWnd && AfxGetThreadState()->toolTipWindows.count(hWnd))
            pWnd->FilterToolTipMessage(pMsg);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        // Tested after the offer, so the stop window itself is still asked. With a null stop the
        // walk goes on until no parent or owner is left.
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!control) {
        // A menu command or an accelerator: a command that its handlers
        // disable is dropped.
        if (nID == 0)
            return FALSE;
        CTestCmdUI state;
        state.m_nID = nID;
        // The update handlers are asked now, since an accelerator can arrive for a command whose
        // menu was not opened and so not updated.
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled)
            return TRUE;
        // The high word is 0 from a menu and 1 from an accelerator; both become CN_COMMAND and
        // reach the same handler.
        nCode = CN_COMMAND;
    } else {
        if (AfxGetThreadState()->lockoutNotifyWindow == m_hWnd)
            return TRUE;
        CWnd* child = FromHandlePermanent(control);
        LRESULT ignored = 0;
        if (child && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
            return TRUE;
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (AfxGetThreadState()->lockoutNotifyWindow == m_hWnd)
        return TRUE;
    if (CWnd* child = FromHandlePermanent(header->hwndFrom))
        if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
            return TRUE;
    AFX_NOTIFY notify{pResult, header};
    // The sender's own id: a tool tip's notifications carry the tool's id
    // (a window handle for window tools) but come from the tip, id 0.
    const UINT nID = header->hwndFrom && ::IsWindow(header->hwndFrom)
                         ? static_cast<UINT>(::GetDlgCtrlID(header->hwndFrom))
                         : static_cast<UINT>(header->idFrom);
    // Code and message share one int: NM_CLICK is -2, so its low word is 0xFFFE, and with
    // WM_NOTIFY, 0x4E, above it the result is 0x004EFFFE. That keeps it apart from a WM_COMMAND
    // code with the same low word.
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(LOWORD(header->code), WM_NOTIFY)), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Messages a child's object can take back under WM_REFLECT_BASE.
    static constexpr UINT kReflected[] = {WM_HSCROLL,     WM_VSCROLL,     WM_PARENTNOTIFY, WM_DRAWITEM,   WM_MEASUREITEM,
                                          WM_DELETEITEM,  WM_VKEYTOITEM,  WM_CHARTOITEM,   WM_COMPAREITEM};
    // The shifted number is looked up in the child's own map, where it cannot be confused with the
    // same message sent to the child itself.
    for (UINT reflected : kReflected)
        if (message == reflected)
            return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    if (message == WM_COMMAND) {
        const int code = static_cast<int>(MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND));
        // Reflected codes are routed with id 0, since the child answers for itself and its id
        // within the parent plays no part.
        if (!OnCmdMsg(0, code, nullptr, nullptr))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        LRESULT ignored = 0;
        AFX_NOTIFY notify{pResult ? pResult : &ignored, header};
        return OnCmdMsg(0, static_cast<int>(MAKELONG(LOWORD(header->code), WM_REFLECT_BASE + WM_NOTIFY)), &notify,
                        nullptr);
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The type is the distance from WM_CTLCOLORMSGBOX: WM_CTLCOLORSTATIC, 0x138, less 0x132
        // gives 6, which is CTLCOLOR_STATIC. Window, DC and type share one struct because they
        // travel in a single lParam; it lives only for this call.
        AFX_CTLCOLOR color{m_hWnd, reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
        return OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&color), pResult);
    }
    return FALSE;
}

BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    CWnd* child = FromHandlePermanent(hWndChild);
    return child ? child->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult)
{
    // Reads the message the parent is handling now; called outside a handler, it would replay
    // whatever was left there.
    const MSG& msg = AfxGetThreadState()->lastSentMsg;
    return OnChildNotify(msg.message, msg.wParam, msg.lParam, pResult);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!bOnlyPerm) {
            ::SendMessageA(child, message, wParam, lParam);
        } else if (CWnd* object = FromHandlePermanent(child)) {
            // Called directly, not through SendMessageA, so the object sees the message even if
            // another procedure was later put over AfxWndProc on this window.
            CallWndProc(object, child, message, wParam, lParam);
        }
        // Children are visited even below a window that has no permanent object; the wrapper from
        // FromHandle only serves to recurse.
        if (bDeep && ::GetTopWindow(child)) {
            CWnd* wrapper = FromHandle(child);
            wrapper->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
        }
    }
}

// Default handlers.

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These ignore their decoded arguments and hand on the recorded message, so an override that calls
// its base gets default processing with the original values.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnClose() { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &result))
        return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (lpDrawItemStruct->CtlType == ODT_MENU) {
        // For menus hwndItem carries the menu's handle, not a window's.
        if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
            menu->DrawItem(lpDrawItemStruct);
            return;
        }
    } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (lpMeasureItemStruct->CtlType == ODT_MENU) {
        // MEASUREITEMSTRUCT has no handle of the menu or control, so the menu is searched for by
        // item id and the control is found by its own id.
        if (CMenu* menu = MenuObjectFor(m_hWnd, lpMeasureItemStruct->itemID)) {
            menu->MeasureItem(lpMeasureItemStruct);
            return;
        }
    } else if (ReflectLastMsg(::GetDlgItem(m_hWnd, static_cast<int>(lpMeasureItemStruct->CtlID)))) {
        return;
    }
    Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct)
{
    LRESULT result = 0;
    if (ReflectLastMsg(lpCompareItemStruct->hwndItem, &result))
        return static_cast<int>(result);
    return static_cast<int>(Default());
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct)
{
    if (!ReflectLastMsg(lpDeleteItemStruct->hwndItem))
        Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    // A null pScrollBar means the window's own scroll bar, which has no child object to reflect
    // to.
    if (!pScrollBar || !ReflectLastMsg(pScrollBar->m_hWnd))
        Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (!pScrollBar || !ReflectLastMsg(pScrollBar->m_hWnd))
        Default();
}

void CWnd::OnNcDestroy()
{
    AfxWindowGone(this);
    // Must come while m_hWnd is still set: after Detach, DefWindowProc answers 0 without reaching
    // the old procedure, which may free a control's own data at this message.
    Default();
    HWND hWnd = m_hWnd;
    // The window's procedure goes back to what it was, so that its last
    // messages (none after this) would not come to a deleted object.
    if (m_pfnSuper &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == &AfxWndProc)
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    // Last, because it may delete the object.
    PostNcDestroySafely(this);
}

// Wrappers.

CWnd* CWnd::GetTopLevelParent() const
{
    // A child leads to its parent and any other window to its owner, until there is no next one.
    // An owned dialog thus answers the frame that owns it, not itself.
    HWND top = m_hWnd;
    for (HWND next; top && (next = (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD) ? ::GetParent(top)
                                                                            : ::GetWindow(top, GW_OWNER));)
        top = next;
    return FromHandle(top);
}

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == nID) {
            // With bOnlyPerm a match that has no permanent object does not end the search; its
            // children and later siblings may still match.
            CWnd* object = bOnlyPerm ? FromHandlePermanent(child) : FromHandle(child);
            if (object)
                return object;
        }
        if (::GetTopWindow(child))
            if (CWnd* found = FromHandle(child)->GetDescendantWindow(nID, bOnlyPerm))
                return found;
    }
    return nullptr;
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    const DWORD style = GetStyle();
    const bool child = (style & WS_CHILD) != 0;
    HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd : child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    // A hidden or minimised owner is no place to centre on.
    if (center && !child && (!::IsWindowVisible(center) || ::IsIconic(center)))
        center = nullptr;
    CRect window;
    GetWindowRect(&window);
    CRect area;
    CRect around;
    if (child) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        // A child's position is in its parent's client coordinates, so the other window's
        // rectangle is mapped there. The 2 counts the corner points of a RECT.
        if (center) {
            ::GetClientRect(center, &around);
            ::MapWindowPoints(center, parent, reinterpret_cast<LPPOINT>(&around), 2);
        } else {
            around = area;
        }
    } else {
        if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
            area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        if (center)
            ::GetWindowRect(center, &around);
        else
            around = area;
    }
    // With around from 0 to 800 and a window 200 wide, x is 400 - 100 = 300.
    int x = (around.left + around.right) / 2 - window.Width() / 2;
    int y = (around.top + around.bottom) / 2 - window.Height() / 2;
    // Right and bottom are corrected before left and top, so an oversized window keeps its top
    // left corner in view: 1000 wide in 0 to 800 gives -100, then -200, then 0.
    if (x + window.Width() > area.right)
        x = area.right - window.Width();
    if (x < area.left)
        x = area.left;
    if (y + window.Height() > area.bottom)
        y = area.bottom - window.Height();
    if (y < area.top)
        y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // Null is HWND_TOP, so the window is raised unless nFlags holds SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType)
{
    const DWORD style = GetStyle();
    ::AdjustWindowRectEx(lpClientRect, style, FALSE, GetExStyle());
    // Outside adjustment counts the scroll bars as part of the frame.
    if (nAdjustType != 0) {
        if (style & WS_VSCROLL)
            lpClientRect->right += ::GetSystemMetrics(SM_CXVSCROLL);
        if (style & WS_HSCROLL)
            lpClientRect->bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    }
}

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }

void CWnd::GetWindowText(CString& rString) const
{
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // One more for the terminator. The reported length can exceed the real text, so the string is
    // cut to what was copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    rString = CString(text.data(), copied);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (!item) {
        rString.Empty();
        return 0;
    }
    FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton)
{
    // The ids must run without gaps from first to last; 0 means none is checked.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id))
            return id;
    return 0;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxCaptionText(), nType);
}

BOOL PASCAL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyLong(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL PASCAL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyLong(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (!m_hWnd)
        return FALSE;
    if (bEnable) {
        // Only marks the window. FilterToolTipMessage makes the tip at the first mouse message,
        // which WalkPreTranslateTree passes to marked windows that have an object.
        state->toolTipWindows.insert(m_hWnd);
        return TRUE;
    }
    state->toolTipWindows.erase(m_hWnd);
    // The thread shares one tip, so it is cleared only when its current tool belongs to this
    // window. The pair hwnd and uId names the tool to remove.
    if (state->toolTipOwner == m_hWnd && state->toolTip && ::IsWindow(state->toolTip)) {
        ::SendMessageA(state->toolTip, TTM_POP, 0, 0);
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = m_hWnd;
        ti.uId = state->toolTipLastId;
        ::SendMessageA(state->toolTip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        state->toolTipOwner = nullptr;
        state->toolTipLastHit = -1;
    }
    return TRUE;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOA* pTI) const
{
    // The visible child under the point, as a window tool whose text the
    // window gives through TTN_NEEDTEXT.
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (!child || child == m_hWnd)
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        // With TTF_IDISHWND the child's handle is the tool's id, which tells apart children that
        // share a control id.
        pTI->uId = reinterpret_cast<UINT_PTR>(child);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return ::GetDlgCtrlID(child);
}

void CWnd::FilterToolTipMessage(MSG* pMsg)
{
    const UINT message = pMsg->message;
    const bool mouse = message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_LBUTTONDOWN ||
                       message == WM_LBUTTONUP || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP ||
                       message == WM_MBUTTONDOWN || message == WM_MBUTTONUP;
    if (!mouse || !m_hWnd)
        return;
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // The tip is owned by the top window in use when it was made and is destroyed with it, so a
    // dead handle is replaced here.
    if (!state->toolTip || !::IsWindow(state->toolTip)) {
        InitCommonControls();
        state->toolTip = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                           ::GetAncestor(m_hWnd, GA_ROOT), nullptr, nullptr, nullptr);
        state->toolTipOwner = nullptr;
        state->toolTipLastHit = -1;
        if (!state->toolTip)
            return;
    }
    POINT at = pMsg->pt;
    ::ScreenToClient(m_hWnd, &at);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    const INT_PTR hit = OnToolHitTest(CPoint(at), &ti);
    // The tool is changed only when something differs. The uId test matters when two children
    // share a control id: hit is then equal, but the handles are not.
    if (hit != state->toolTipLastHit || state->toolTipOwner != m_hWnd ||
        (hit != -1 && ti.uId != state->toolTipLastId)) {
        // The old tool is removed under the owner and id it was added with, which may be those of
        // another window.
        if (state->toolTipOwner) {
            TOOLINFOA old{};
            old.cbSize = sizeof old;
            old.hwnd = state->toolTipOwner;
            old.uId = state->toolTipLastId;
            ::SendMessageA(state->toolTip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&old));
        }
        state->toolTipOwner = nullptr;
        state->toolTipLastHit = hit;
        if (hit != -1) {
            ::SendMessageA(state->toolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
            state->toolTipOwner = m_hWnd;
            state->toolTipLastId = ti.uId;
        }
    }
    ::SendMessageA(state->toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
}
