// Property sheets and wizards. The sheet is a dialog built here with a
// "SysTabControl32" child (none in wizard mode) and its push buttons; its
// pages are the callers' templates made into DS_CONTROL child dialogs on
// their first activation, each given a pointer to the sheet's copy of its
// PROPSHEETPAGEA as the WM_INITDIALOG parameter. Pages answer the PSN_
// notifications through DWLP_MSGRESULT.

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Win/CommCtrl/Private/CommCtrlInternal.h"
#include "Platform/Win/Controls/DialogBuilding.h"
#include "Platform/Win/Kernel/Resources.h"

namespace win::commctrl {

// Runs tabbed property sheets and wizards, from the caller's header to the result of the button
// that ended them. RunPropertySheet gathers page handles into a Sheet, builds a dialog template
// and starts the dialog; SheetProc then fills, lays out and drives it, with Activate as the one
// place where a page becomes current. The Sheet hangs on its window as a property, and because
// notifications run page code that may destroy the window, functions look it up again with SheetOf
// after such calls. Page handles are checked against a locked global set, and a sheet that has
// taken pages releases them when its window goes.
struct SheetPage {
    PROPSHEETPAGEA psp{};
    std::string title; // kept for pszTitle
    HWND window = nullptr;
    bool created = false; // PSPCB_CREATE was asked
};

namespace {

// Window property that SheetOf reads. WM_INITDIALOG sets it and WM_NCDESTROY removes it, so a null
// answer means the sheet is not set up yet or is already gone.
constexpr const char* kSheetProperty = "KestrelonPropertySheet";
// A modeless sheet's state, owned by its window.
constexpr const char* kOwnedProperty = "KestrelonPropertySheetOwned";
// Templates given only by address are read no further than this.
constexpr size_t kUnboundedTemplateLimit = 64 * 1024;
// These sizes are dialog units: BuildTemplate passes the button size on as it is, and Layout maps
// all four to pixels before it places anything.
constexpr int kMargin = 7;         // dialog units
constexpr int kButtonWidth = 50;   // dialog units
constexpr int kButtonHeight = 14;  // dialog units
constexpr int kButtonGap = 4;      // dialog units

// Guards g_pages alone, not the contents of the pages in it.
std::mutex g_pagesLock;
// Every page made by NewPage and not yet released. A page handle is the SheetPage pointer itself,
// so membership here is what tells a usable handle from a stale one.
std::set<SheetPage*> g_pages;

// Compares the pointer value without reading through it, so a handle that was already released can
// be asked about. Callers test it before they touch the page's fields.
bool LivePage(HPROPSHEETPAGE page)
{
    std::lock_guard<std::mutex> guard(g_pagesLock);
    return g_pages.count(page) != 0;
}

// Makes the heap copy that serves as the page handle. The copy takes no more bytes than the record
// claims to have, then carries the full dwSize, so later code can read every field without asking
// which layout the caller used.
HPROPSHEETPAGE NewPage(const PROPSHEETPAGEA& from)
{
    auto* page = new SheetPage;
    const size_t size = std::min<size_t>(from.dwSize, sizeof(PROPSHEETPAGEA));
    std::memcpy(&page->psp, &from, size);
    page->psp.dwSize = static_cast<DWORD>(sizeof(PROPSHEETPAGEA));
    // A shorter record may end before the header titles, or part of the way through them, so both
    // are cleared and not left half copied.
    if (size < sizeof(PROPSHEETPAGEA)) {
        page->psp.pszHeaderTitle = nullptr;
        page->psp.pszHeaderSubTitle = nullptr;
    }
    // The caller's title text may not outlive the call, so it is kept in the page and pszTitle is
    // pointed at that copy. A resource id is a number and not an address, so it stays as it is for
    // TextOrResource to load.
    if ((page->psp.dwFlags & PSP_USETITLE) && page->psp.pszTitle && !IS_INTRESOURCE(page->psp.pszTitle)) {
        page->title = page->psp.pszTitle;
        page->psp.pszTitle = page->title.c_str();
    }
    // Counts the page in the caller's counter; ReleasePage takes it off again.
    if ((page->psp.dwFlags & PSP_USEREFPARENT) && page->psp.pcRefParent)
        ++*page->psp.pcRefParent;
    std::lock_guard<std::mutex> guard(g_pagesLock);
    g_pages.insert(page);
    return page;
}

// Ends a page's life: its window, then the release callback, then the reference count, then the
// memory. The callback receives the sheet's copy of the record, so the delete has to come last.
void ReleasePage(HPROPSHEETPAGE page)
{
    {
        // Erasing the handle is the claim to release it: a second call for the same page finds
        // nothing and returns. The lock is dropped at the end of this block because the window's
        // destruction and the callback run caller code that may create or destroy pages, and the
        // mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> guard(g_pagesLock);
        if (!g_pages.erase(page))
            return;
    }
    if (page->window && IsWindow(page->window))
        DestroyWindow(page->window);
    if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback)
        page->psp.pfnCallback(nullptr, PSPCB_RELEASE, &page->psp);
    // The counter is not taken below zero, even if the caller has reset it meanwhile.
    if ((page->psp.dwFlags & PSP_USEREFPARENT) && page->psp.pcRefParent && *page->psp.pcRefParent)
        --*page->psp.pcRefParent;
    delete page;
}

// State of one sheet. For a modal sheet RunPropertySheet owns it for the length of the call; for a
// modeless one the window does.
struct Sheet {
    DWORD flags = 0;
    HINSTANCE instance = nullptr;
    std::string caption;
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::vector<HPROPSHEETPAGE> pages;
    // Index of the page to show first; WM_INITDIALOG clamps it to the pages there are.
    int start = 0;
    // Index into pages, or -1 while no page is current. With -1, Activate has no page to ask for
    // leave.
    int current = -1;
    // Windows of the pages that reported unsaved changes. It is a set so that a page reporting
    // twice counts once; PSM_UNCHANGED disables Apply when the last one is gone.
    std::set<HWND> changed;
    // The last PSWIZB_ flags set. They are stored for a tabbed sheet too, but applied only in a
    // wizard.
    LPARAM wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    // Id of the button that ended the sheet, 0 until End runs.
    int endButton = 0;
    RECT pageArea{}; // pixels, in the sheet's client area
    SIZE pageUnits{}; // the largest page, in dialog units
};

Sheet* SheetOf(HWND sheet) { return sheet ? static_cast<Sheet*>(GetPropA(sheet, kSheetProperty)) : nullptr; }
bool Wizard(const Sheet& s) { return s.flags & PSH_WIZARD; }

// Text arguments may be a string or a resource id packed into the pointer. Null gives an empty
// string.
std::string TextOrResource(HINSTANCE module, LPCSTR text)
{
    if (!text)
        return std::string();
    if (!IS_INTRESOURCE(text))
        return text;
    std::string loaded;
    LoadStringText(module, static_cast<UINT>(reinterpret_cast<UINT_PTR>(text)), loaded);
    return loaded;
}

// The page's template read into a description; false when it is missing
// or damaged.
bool ReadPageTemplate(const SheetPage& page, DialogDescription* out)
{
    if (page.psp.dwFlags & PSP_DLGINDIRECT) {
        if (!page.psp.pResource)
            return false;
        // A template in memory carries no length. When it lies inside a resource of the module,
        // that resource's size bounds the read; otherwise the fixed limit does.
        ResourceBytes holding = ResourceHolding(page.psp.hInstance, page.psp.pResource);
        return ReadDialogTemplate(page.psp.pResource, holding ? holding.size : kUnboundedTemplateLimit, out);
    }
    ResourceBytes bytes = FindDialogTemplate(page.psp.hInstance, page.psp.pszTemplate);
    return bytes && ReadDialogTemplate(bytes.data, bytes.size, out);
}

// An explicit title wins; without PSP_USETITLE the caption in the page's template is used, and an
// unreadable template gives an empty title.
std::string PageTitle(const SheetPage& page)
{
    if (page.psp.dwFlags & PSP_USETITLE)
        return TextOrResource(page.psp.hInstance, page.psp.pszTitle);
    DialogDescription d;
    return ReadPageTemplate(page, &d) ? d.title : std::string();
}

// What a wizard page's navigation answer names a page by: its template's
// resource id, or for a template in memory its address.
LRESULT TemplateKey(const SheetPage& page) { return reinterpret_cast<LRESULT>(page.psp.pszTemplate); }

// Sends one PSN_ notification and returns the page's answer. A page that has no window yet answers
// 0, which callers read as no objection. PSHNOTIFY starts with its NMHDR, so a page can read
// lParam as either.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lParam = 0)
{
    if (!page || !IsWindow(page))
        return 0;
    PSHNOTIFY nm{};
    nm.hdr.hwndFrom = sheet;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lParam = lParam;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

HWND Item(HWND sheet, int id) { return GetDlgItem(sheet, id); }

// A page made on its first activation, placed in the page area, hidden.
HWND MakePage(HWND sheet, Sheet& s, HPROPSHEETPAGE page)
{
    // Later activations reuse the window, so what the user typed survives a switch between pages.
    if (page->window && IsWindow(page->window))
        return page->window;
    // The created flag is set before the call, so PSPCB_CREATE is asked at most once for a page. A
    // zero answer makes this activation fail.
    if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback && !page->created) {
        page->created = true;
        if (!page->psp.pfnCallback(nullptr, PSPCB_CREATE, &page->psp))
            return nullptr;
    }
    DialogDescription d;
    if (!ReadPageTemplate(*page, &d))
        return nullptr;
    controls::MakeChildPage(d);
    // The page's WM_INITDIALOG runs inside this call, when page->window is still null and the
    // sheet's current index has not moved to this page. Messages it sends to the sheet see that
    // earlier state.
    HWND window = controls::CreateDialogFromDescription(page->psp.hInstance, d, sheet, page->psp.pfnDlgProc,
                                                        reinterpret_cast<LPARAM>(&page->psp));
    // The page's start-up code may have destroyed the sheet, and then neither s nor page can be
    // used any more.
    if (!window || !SheetOf(sheet))
        return nullptr;
    page->window = window;
    // Page and tab control are siblings, so the page is raised to the top of the order to lie over
    // the tab's display area.
    SetWindowPos(window, HWND_TOP, s.pageArea.left, s.pageArea.top, s.pageArea.right - s.pageArea.left,
                 s.pageArea.bottom - s.pageArea.top, SWP_NOACTIVATE);
    return window;
}

int IndexOfWindow(const Sheet& s, HWND window)
{
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i]->window == window)
            return static_cast<int>(i);
    return -1;
}

// Finds the page whose template id, or template address, equals the answer; -1 when none does. The
// first match wins if two pages share a template.
int IndexOfId(const Sheet& s, LRESULT id)
{
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (TemplateKey(*s.pages[i]) == id)
            return static_cast<int>(i);
    return -1;
}

HWND CurrentPage(const Sheet& s)
{
    return s.current >= 0 && s.current < static_cast<int>(s.pages.size()) ? s.pages[static_cast<size_t>(s.current)]->window
                                                                          : nullptr;
}

// The new default button is re-styled BS_DEFPUSHBUTTON whatever push style
// it had, an owner-drawn one included, before the sheet hears DM_SETDEFID:
// a sheet that draws its own buttons takes them back there.
void SetDefault(HWND sheet, int id)
{
    // Only these three buttons are set as default here, so these are the ones that can still carry
    // the old default style. Just those drawn as default are reset, which leaves an owner-drawn
    // button alone.
    for (int other : {IDOK, ID_WIZNEXT, ID_WIZFINISH})
        if (other != id)
            if (HWND button = Item(sheet, other))
                if ((GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    SendMessageA(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (HWND button = Item(sheet, id)) {
        const LONG type = GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
            SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    SendMessageA(sheet, DM_SETDEFID, static_cast<WPARAM>(id), 0);
}

// Shows and enables the wizard buttons from the PSWIZB_ flags, then picks the default. With
// PSH_WIZARDHASFINISH, Next and Finish are separate and only enabled or disabled; otherwise they
// share one place and one of them is hidden. With neither flag set, the default button is left as
// it was.
void ApplyWizardButtons(HWND sheet, Sheet& s)
{
    const LPARAM b = s.wizardButtons;
    EnableWindow(Item(sheet, ID_WIZBACK), (b & PSWIZB_BACK) != 0);
    HWND next = Item(sheet, ID_WIZNEXT);
    HWND finish = Item(sheet, ID_WIZFINISH);
    const bool finishing = (b & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    if (s.flags & PSH_WIZARDHASFINISH) {
        EnableWindow(next, (b & PSWIZB_NEXT) != 0);
        EnableWindow(finish, (b & PSWIZB_FINISH) != 0);
    } else if (finishing) {
        // Finish takes Next's place.
        ShowWindow(next, SW_HIDE);
        ShowWindow(finish, SW_SHOW);
        EnableWindow(finish, (b & PSWIZB_FINISH) != 0);
    } else {
        ShowWindow(finish, SW_HIDE);
        ShowWindow(next, SW_SHOW);
        EnableWindow(next, (b & PSWIZB_NEXT) != 0);
    }
    // Finish is preferred when both flags are set, so Enter ends the wizard there.
    if (b & PSWIZB_FINISH)
        SetDefault(sheet, ID_WIZFINISH);
    else if (b & PSWIZB_NEXT)
        SetDefault(sheet, ID_WIZNEXT);
}

// Moves to page `index`: the current page may refuse to be left
// (PSN_KILLACTIVE), the new one may name another (PSN_SETACTIVE answering
// -1 skips it in the direction of travel). False when nothing changed.
bool Activate(HWND sheet, int index, int direction)
{
    Sheet* s = SheetOf(sheet);
    if (!s || index < 0 || index >= static_cast<int>(s->pages.size()))
        return false;
    HWND old = CurrentPage(*s);
    // Activating the page that is already current sends no PSN_KILLACTIVE, but the page still gets
    // a fresh PSN_SETACTIVE below.
    if (old && index != s->current) {
        if (NotifyPage(sheet, old, PSN_KILLACTIVE))
            return false;
        if (!(s = SheetOf(sheet)))
            return false;
    }
    // The guard allows as many tries as there are pages, so pages that keep naming each other
    // cannot loop for ever. The count is read again on each turn because a page may add or remove
    // pages while it answers.
    for (int guard = 0; guard < static_cast<int>(s->pages.size()) && index >= 0 &&
                        index < static_cast<int>(s->pages.size());
         ++guard) {
        HWND page = MakePage(sheet, *s, s->pages[static_cast<size_t>(index)]);
        if (!(s = SheetOf(sheet)))
            return false;
        if (!page)
            return false;
        const int previous = s->current;
        // The index moves before PSN_SETACTIVE so that a page asking for the current page, or
        // setting wizard buttons, already finds itself current. A skip or a redirect puts the
        // previous index back.
        s->current = index;
        if (HWND tab = Item(sheet, ID_PSTABCONTROL))
            SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        const LRESULT answer = NotifyPage(sheet, page, PSN_SETACTIVE);
        if (!(s = SheetOf(sheet)))
            return false;
        // Going forward from page 1 to page 2, an answer of -1 makes page 3 the next try; going
        // back, a refusal by page 1 leads to page 0. With direction 0, as for a tab click or
        // PSM_SETCURSEL, there is no way to travel and the page is shown despite -1.
        if (answer == -1 && direction != 0) {
            s->current = previous;
            index += direction;
            continue;
        }
        // An id that matches no page, or names the page itself, is ignored and the page is shown.
        if (answer != 0 && answer != -1) {
            const int named = IndexOfId(*s, answer);
            if (named >= 0 && named != index) {
                s->current = previous;
                index = named;
                continue;
            }
        }
        for (HPROPSHEETPAGE other : s->pages)
            if (other->window && other->window != page)
                ShowWindow(other->window, SW_HIDE);
        ShowWindow(page, SW_SHOW);
        // Focus moves only when it is not already inside the page and the sheet is the active
        // window, so a page changed by a message does not pull the focus from another window.
        if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE))
            if (GetFocus() == nullptr || !IsChild(page, GetFocus()))
                if (GetActiveWindow() == sheet)
                    SetFocus(first);
        return true;
    }
    return false;
}

// Ctrl+Tab and Ctrl+PgDn show the next page of a sheet with tabs,
// Ctrl+Shift+Tab and Ctrl+PgUp the page before, round from the last to the
// first, wherever the focus is in the sheet; the page left may refuse, as
// it refuses a click on a tab. A wizard's pages follow its buttons alone.
bool PageKey(HWND sheet, const MSG& msg)
{
    Sheet* s = SheetOf(sheet);
    // GetKeyState is negative while a key is down, so this asks for Ctrl held and Alt not held.
    if (!s || Wizard(*s) || msg.message != WM_KEYDOWN || !msg.hwnd ||
        (msg.hwnd != sheet && !IsChild(sheet, msg.hwnd)) || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
        return false;
    int step = 0;
    if (msg.wParam == VK_TAB)
        step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    else if (msg.wParam == VK_NEXT)
        step = 1;
    else if (msg.wParam == VK_PRIOR)
        step = -1;
    else
        return false;
    const int count = static_cast<int>(s->pages.size());
    // Adding count keeps the sum from going negative: with three pages, going back from page 0
    // gives (0 - 1 + 3) % 3 = 2, and going on from page 2 gives (2 + 1 + 3) % 3 = 0.
    if (count > 1 && s->current >= 0)
        Activate(sheet, (s->current + step + count) % count, 0);
    // The key counts as used even when the page refused to be left or there is only one page, so
    // it does not go on to ordinary dialog handling.
    return true;
}

// Records the button and ends the dialog with `result`: 1 for OK and Finish, 0 for Cancel.
void End(HWND sheet, int button, INT_PTR result)
{
    if (Sheet* s = SheetOf(sheet))
        s->endButton = button;
    // A sheet that has become a child window is not ended from here; only the button is noted.
    if (GetWindowLongA(sheet, GWL_STYLE) & WS_CHILD)
        return;
    EndDialog(sheet, result);
}

// Applies every page made so far, in order; false when one refused (and
// the sheet then shows it when it asked to).
bool ApplyAll(HWND sheet, bool closing)
{
    Sheet* s = SheetOf(sheet);
    if (!s)
        return false;
    // The current page has to agree to lose its active state before PSN_APPLY goes to any page.
    if (HWND current = CurrentPage(*s)) {
        if (NotifyPage(sheet, current, PSN_KILLACTIVE))
            return false;
    }
    if (!(s = SheetOf(sheet)))
        return false;
    // A page may add or remove pages while it answers, so the loop walks a copy and checks each
    // handle before reading it. Pages never shown have no window, hence nothing to apply.
    const std::vector<HPROPSHEETPAGE> pages = s->pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!LivePage(pages[i]) || !pages[i]->window)
            continue;
        // lParam tells the page whether the sheet closes afterwards: TRUE for OK, FALSE for Apply.
        const LRESULT answer = NotifyPage(sheet, pages[i]->window, PSN_APPLY, closing);
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            Activate(sheet, static_cast<int>(i), 0);
            return false;
        }
        if (answer == PSNRET_INVALID)
            return false;
        if (!SheetOf(sheet))
            return false;
    }
    if ((s = SheetOf(sheet))) {
        s->changed.clear();
        EnableWindow(Item(sheet, ID_APPLY_NOW), FALSE);
    }
    return true;
}

void Cancel(HWND sheet)
{
    Sheet* s = SheetOf(sheet);
    if (!s)
        return;
    // Only the current page can veto the cancel, with a nonzero answer. After that, PSN_RESET goes
    // to the pages that have a window, and their answers are not looked at.
    if (HWND current = CurrentPage(*s))
        if (NotifyPage(sheet, current, PSN_QUERYCANCEL))
            return;
    if (!(s = SheetOf(sheet)))
        return;
    const std::vector<HPROPSHEETPAGE> pages = s->pages;
    for (HPROPSHEETPAGE page : pages)
        if (LivePage(page) && page->window)
            NotifyPage(sheet, page->window, PSN_RESET);
    End(sheet, IDCANCEL, 0);
}

// A wizard navigation answer: 0 goes on by one, -1 stays, a template id
// goes to that page.
void Navigate(HWND sheet, UINT code, int direction)
{
    Sheet* s = SheetOf(sheet);
    HWND page = s ? CurrentPage(*s) : nullptr;
    if (!page)
        return;
    const LRESULT answer = NotifyPage(sheet, page, code);
    // The page may have changed the current index during its notification, so the target is
    // counted from the index as it stands now.
    if (!(s = SheetOf(sheet)) || answer == -1)
        return;
    int target = s->current + direction;
    if (answer != 0) {
        target = IndexOfId(*s, answer);
        if (target < 0)
            return;
    }
    // Activate still asks the current page for PSN_KILLACTIVE, so a page that accepted Next can
    // refuse there. Back on page 0 gives target -1, which Activate turns down.
    Activate(sheet, target, direction);
}

// A nonzero answer to PSN_WIZFINISH keeps the wizard open. Only the current page is asked, and no
// PSN_APPLY is sent.
void Finish(HWND sheet)
{
    Sheet* s = SheetOf(sheet);
    HWND page = s ? CurrentPage(*s) : nullptr;
    if (page && NotifyPage(sheet, page, PSN_WIZFINISH))
        return;
    End(sheet, ID_WIZFINISH, 1);
}

// Carries out a button id, whether it came from a click, Enter or Esc, or PSM_PRESSBUTTON.
void Command(HWND sheet, int id)
{
    Sheet* s = SheetOf(sheet);
    if (!s)
        return;
    switch (id) {
    case IDOK:
        if (ApplyAll(sheet, true))
            End(sheet, IDOK, 1);
        return;
    case IDCANCEL:
        Cancel(sheet);
        return;
    case ID_APPLY_NOW:
        ApplyAll(sheet, false);
        return;
    case IDHELP:
        NotifyPage(sheet, CurrentPage(*s), PSN_HELP);
        return;
    case ID_WIZBACK:
        if (IsWindowEnabled(Item(sheet, ID_WIZBACK)))
            Navigate(sheet, PSN_WIZBACK, -1);
        return;
    case ID_WIZNEXT:
        // Enter or PSM_PRESSBUTTON can bring this id while Finish stands in Next's place.
        // ApplyWizardButtons hides Next then without disabling it, so visibility is tested as
        // well.
        if (IsWindowEnabled(Item(sheet, ID_WIZNEXT)) && IsWindowVisible(Item(sheet, ID_WIZNEXT)))
            Navigate(sheet, PSN_WIZNEXT, 1);
        return;
    case ID_WIZFINISH:
        if (IsWindowEnabled(Item(sheet, ID_WIZFINISH)))
            Finish(sheet);
        return;
    default:
        return;
    }
}

void AddTab(HWND sheet, int index, const SheetPage& page)
{
    // A wizard has no tab control, so nothing is inserted there.
    HWND tab = Item(sheet, ID_PSTABCONTROL);
    if (!tab)
        return;
    std::string title = PageTitle(page);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Appends a page to the sheet, which from then on releases it. A handle that is not live is
// refused. The tab goes in at the same index as the page, since the two orders must match for
// TCM_GETCURSEL to be usable as a page index.
bool AddPage(HWND sheet, HPROPSHEETPAGE page)
{
    Sheet* s = SheetOf(sheet);
    if (!s || !LivePage(page))
        return false;
    s->pages.push_back(page);
    AddTab(sheet, static_cast<int>(s->pages.size()) - 1, *page);
    return true;
}

bool RemovePage(HWND sheet, int index, HPROPSHEETPAGE page)
{
    Sheet* s = SheetOf(sheet);
    if (!s)
        return false;
    // A page handle takes precedence over the index, and one that is not in the sheet makes the
    // call fail.
    if (page) {
        auto it = std::find(s->pages.begin(), s->pages.end(), page);
        index = it == s->pages.end() ? -1 : static_cast<int>(it - s->pages.begin());
    }
    if (index < 0 || index >= static_cast<int>(s->pages.size()))
        return false;
    HPROPSHEETPAGE removed = s->pages[static_cast<size_t>(index)];
    const bool wasCurrent = index == s->current;
    // With no current page, the Activate call below sends no PSN_KILLACTIVE to the page that was
    // destroyed. Removing a page before the current one shifts it down: with page 2 current,
    // removing page 0 makes it page 1.
    if (wasCurrent)
        s->current = -1;
    else if (index < s->current)
        --s->current;
    // The page leaves the list, the changed set and the tabs before ReleasePage deletes it, so
    // caller code run by the release does not meet it in the sheet.
    s->pages.erase(s->pages.begin() + index);
    s->changed.erase(removed->window);
    if (HWND tab = Item(sheet, ID_PSTABCONTROL))
        SendMessageA(tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    ReleasePage(removed);
    // The page that moved into the gap is shown, or the new last one: after removing page 2 of
    // three, min(2, 1) gives page 1.
    if (wasCurrent && (s = SheetOf(sheet)) && !s->pages.empty())
        Activate(sheet, std::min(index, static_cast<int>(s->pages.size()) - 1), 0);
    return true;
}

void SetTitle(HWND sheet, Sheet& s, DWORD style, LPCSTR text)
{
    std::string title = TextOrResource(s.instance, text);
    if (style & PSH_PROPTITLE)
        title = "Properties for " + title;
    SetWindowTextA(sheet, title.c_str());
}

// Places the tab, the page area and the buttons for the largest page.
void Layout(HWND sheet, Sheet& s)
{
    RECT page{0, 0, s.pageUnits.cx, s.pageUnits.cy};
    MapDialogRect(sheet, &page);
    // This rectangle only carries four sizes through the mapping: margin in left and top, button
    // width in right and button height in bottom. The horizontal margin is then used in both
    // directions.
    RECT unit{kMargin, kMargin, kButtonWidth, kButtonHeight};
    MapDialogRect(sheet, &unit);
    RECT gap{kButtonGap, 0, 0, 0};
    MapDialogRect(sheet, &gap);
    const int margin = unit.left;
    // Wide enough for four buttons and the three gaps between them, even when the pages are
    // narrow: 4 * 50 + 3 * 4 = 212 dialog units before mapping to pixels.
    const int width = std::max<int>(page.right, 4 * unit.right + 3 * gap.left);
    const int height = page.bottom;
    int bottom = 0;
    if (HWND tab = Item(sheet, ID_PSTABCONTROL)) {
        RECT area{margin, margin, margin + width, margin + height};
        RECT outer = area;
        // TRUE turns the wanted page area into the tab window around it, and FALSE below does the
        // reverse. As the tab window grows up and left, it is moved back to the margin: with
        // margin 10 and a result starting at (6, -12), the offset is (4, 22). The page area is
        // then taken from the tab's final place.
        SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&outer));
        OffsetRect(&outer, margin - outer.left, margin - outer.top);
        MoveWindow(tab, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, FALSE);
        area = outer;
        SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        s.pageArea = area;
        bottom = outer.bottom;
    } else {
        s.pageArea = RECT{margin, margin, margin + width, margin + height};
        bottom = s.pageArea.bottom;
        // The etched line of a wizard, between the page and the buttons.
        if (HWND line = Item(sheet, 0x3026))
            MoveWindow(line, margin, bottom + margin / 2, width, 2, FALSE);
    }
    const int clientWidth = std::max<int>(bottom > 0 ? s.pageArea.right + margin : 0, width + 2 * margin);
    const int top = bottom + margin;
    // The buttons in slots from the right edge leftwards; Next and Finish
    // share a slot unless the wizard always shows Finish.
    const bool shared = !(s.flags & PSH_WIZARDHASFINISH);
    std::vector<std::vector<int>> slots =
        Wizard(s) ? std::vector<std::vector<int>>{{IDHELP}, {IDCANCEL}, {ID_WIZFINISH}, {ID_WIZNEXT}, {ID_WIZBACK}}
                  : std::vector<std::vector<int>>{{IDHELP}, {ID_APPLY_NOW}, {IDCANCEL}, {IDOK}};
    // Finish and Next go into one slot and Next's own slot is dropped, so both get the same
    // rectangle. On screen the order is Back, Next or Finish, Cancel, Help.
    if (Wizard(s) && shared) {
        slots[2].push_back(ID_WIZNEXT);
        slots.erase(slots.begin() + 3);
    }
    int right = clientWidth - margin;
    for (const std::vector<int>& slot : slots) {
        bool placed = false;
        for (int id : slot)
            if (HWND button = Item(sheet, id)) {
                MoveWindow(button, right - unit.right, top, unit.right, unit.bottom, FALSE);
                placed = true;
            }
        // A button that was not created leaves no hole. With a right edge of 390, buttons of 75
        // and gaps of 6, the first button starts at 315 and the next at 390 - 81 - 75 = 234.
        if (placed)
            right -= unit.right + gap.left;
    }
    // The size so far is that of the client area; this adds the caption and borders for the
    // sheet's styles.
    RECT frame{0, 0, clientWidth, top + unit.bottom + margin};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(sheet, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(sheet, GWL_EXSTYLE)));
    SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centred on the parent, or on the screen, and kept within the work
    // area: a parent low on the screen would put the buttons out of reach.
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT area = work;
    if (HWND parent = GetWindow(sheet, GW_OWNER))
        GetWindowRect(parent, &area);
    RECT self{};
    // Measured after the resize above, since the centring needs the final window size.
    GetWindowRect(sheet, &self);
    const LONG sheetWidth = self.right - self.left;
    const LONG sheetHeight = self.bottom - self.top;
    LONG x = area.left + (area.right - area.left - sheetWidth) / 2;
    LONG y = area.top + (area.bottom - area.top - sheetHeight) / 2;
    // The outer max makes the left and top edges win when the sheet is larger than the work area.
    // For a parent at 900 to 1000, a sheet 400 high would be centred at 750; with a work area
    // ending at 1000 it is moved up to 600.
    x = std::max<LONG>(work.left, std::min<LONG>(x, work.right - sheetWidth));
    y = std::max<LONG>(work.top, std::min<LONG>(y, work.bottom - sheetHeight));
    SetWindowPos(sheet, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Works in two parts: the first switch handles ordinary dialog messages and returns by itself, the
// second handles the PSM_ messages and returns their answer through DWLP_MSGRESULT.
INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that arrive before WM_INITDIALOG has set the property, so the cases below
    // test it.
    Sheet* s = SheetOf(sheet);
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Sheet*>(lParam);
        SetPropA(sheet, kSheetProperty, s);
        std::vector<HPROPSHEETPAGE> pages;
        // The list is emptied and filled again through AddPage, so these pages pass the same live
        // check and get their tabs the same way as pages added later.
        pages.swap(s->pages);
        for (HPROPSHEETPAGE page : pages)
            AddPage(sheet, page);
        Layout(sheet, *s);
        if (Wizard(*s))
            ApplyWizardButtons(sheet, *s);
        EnableWindow(Item(sheet, ID_APPLY_NOW), FALSE);
        // The callback comes once the buttons and tabs exist and before any page is made; it may
        // still add or remove pages, so the sheet and its list are looked at again afterwards.
        if ((s->flags & PSH_USECALLBACK) && s->callback)
            s->callback(sheet, PSCB_INITIALIZED, 0);
        if ((s = SheetOf(sheet)) && !s->pages.empty())
            Activate(sheet, std::clamp(s->start, 0, static_cast<int>(s->pages.size()) - 1), 1);
        if ((s = SheetOf(sheet)))
            if (HWND page = CurrentPage(*s))
                if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE))
                    SetFocus(first);
        // FALSE tells the dialog manager to leave the focus alone, as it was set just above.
        return FALSE;
    }
    case WM_NCDESTROY:
        // Only a modeless sheet has this property, and its state is deleted here. For a modal
        // sheet the branch below empties the page list but leaves the state itself, which
        // RunPropertySheet still reads.
        if (auto* owned = static_cast<Sheet*>(GetPropA(sheet, kOwnedProperty))) {
            RemovePropA(sheet, kOwnedProperty);
            // All window handles are cleared before the first release: the child windows are
            // already destroyed at this point, and ReleasePage would otherwise try them again.
            for (HPROPSHEETPAGE page : owned->pages)
                page->window = nullptr;
            for (HPROPSHEETPAGE page : owned->pages)
                ReleasePage(page);
            RemovePropA(sheet, kSheetProperty);
            delete owned;
            return FALSE;
        }
        if (s) {
            RemovePropA(sheet, kSheetProperty);
            for (HPROPSHEETPAGE page : s->pages)
                page->window = nullptr; // the sheet's children go with it
            for (HPROPSHEETPAGE page : s->pages)
                ReleasePage(page);
            // Left empty so that RunPropertySheet finds nothing to release a second time if the
            // dialog reports failure.
            s->pages.clear();
        }
        return FALSE;
    case WM_COMMAND:
        // With a control handle in lParam this is a notification, and only clicks count.
        if (s && lParam && HIWORD(wParam) == BN_CLICKED) {
            Command(sheet, LOWORD(wParam));
            return TRUE;
        }
        if (s && !lParam && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            // Enter and Esc: the default button, or Cancel.
            if (LOWORD(wParam) == IDOK && Wizard(*s)) {
                // In a wizard, Enter presses the current default button, which SetDefault keeps in
                // step with the flags; Next stands in when no default is set. In a tabbed sheet
                // Enter always means OK.
                const LRESULT def = SendMessageA(sheet, DM_GETDEFID, 0, 0);
                Command(sheet, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : ID_WIZNEXT);
            } else {
                Command(sheet, LOWORD(wParam));
            }
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        if (s)
            Cancel(sheet);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (s && header && header->idFrom == ID_PSTABCONTROL) {
            HWND tab = Item(sheet, ID_PSTABCONTROL);
            if (header->code == TCN_SELCHANGING) {
                // The current page may refuse to be left.
                const LRESULT refuse = NotifyPage(sheet, CurrentPage(*s), PSN_KILLACTIVE);
                // TRUE in DWLP_MSGRESULT stops the tab control from changing its selection.
                SetWindowLongPtrA(sheet, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
                return TRUE;
            }
            if (header->code == TCN_SELCHANGE) {
                const int index = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
                // KILLACTIVE was asked already.
                s->current = -1;
                Activate(sheet, index, 0);
                return TRUE;
            }
        }
        return FALSE;
    }
    default:
        break;
    }
    // The messages below need the sheet's state.
    if (!s)
        return FALSE;
    LRESULT answer = 0;
    switch (message) {
    case PSM_SETCURSEL: {
        int index = static_cast<int>(wParam);
        if (lParam) {
            auto it = std::find(s->pages.begin(), s->pages.end(), reinterpret_cast<HPROPSHEETPAGE>(lParam));
            index = it == s->pages.end() ? -1 : static_cast<int>(it - s->pages.begin());
        }
        answer = Activate(sheet, index, 0);
        break;
    }
    case PSM_SETCURSELID:
        // An unknown id becomes index -1, which Activate refuses, so the sender gets 0.
        answer = Activate(sheet, IndexOfId(*s, lParam), 0);
        break;
    case PSM_ADDPAGE:
        answer = AddPage(sheet, reinterpret_cast<HPROPSHEETPAGE>(lParam));
        break;
    case PSM_REMOVEPAGE:
        RemovePage(sheet, static_cast<int>(wParam), reinterpret_cast<HPROPSHEETPAGE>(lParam));
        break;
    case PSM_CHANGED:
        s->changed.insert(reinterpret_cast<HWND>(wParam));
        EnableWindow(Item(sheet, ID_APPLY_NOW), TRUE);
        break;
    case PSM_UNCHANGED:
        s->changed.erase(reinterpret_cast<HWND>(wParam));
        if (s->changed.empty())
            EnableWindow(Item(sheet, ID_APPLY_NOW), FALSE);
        break;
    case PSM_APPLY:
        answer = ApplyAll(sheet, false);
        break;
    case PSM_CANCELTOCLOSE:
        // After this the user can no longer cancel by the button, and OK reads as Close, for
        // changes that cannot be undone.
        EnableWindow(Item(sheet, IDCANCEL), FALSE);
        SetWindowTextA(Item(sheet, IDOK), "Close");
        break;
    case PSM_SETTITLEA:
        SetTitle(sheet, *s, static_cast<DWORD>(wParam), reinterpret_cast<LPCSTR>(lParam));
        break;
    case PSM_SETWIZBUTTONS:
        s->wizardButtons = lParam;
        if (Wizard(*s))
            ApplyWizardButtons(sheet, *s);
        break;
    case PSM_SETFINISHTEXTA: {
        HWND finish = Item(sheet, ID_WIZFINISH);
        SetWindowTextA(finish, TextOrResource(s->instance, reinterpret_cast<LPCSTR>(lParam)).c_str());
        ShowWindow(Item(sheet, ID_WIZBACK), SW_HIDE);
        // Finish is left as the only navigation button, enabled and default.
        ShowWindow(Item(sheet, ID_WIZNEXT), SW_HIDE);
        ShowWindow(finish, SW_SHOW);
        EnableWindow(finish, TRUE);
        SetDefault(sheet, ID_WIZFINISH);
        break;
    }
    case PSM_PRESSBUTTON: {
        // Indexed by the PSBTN_ numbers, so the order must not change: 0 is Back, 3 is OK and 6 is
        // Help.
        static const int kButtons[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
        if (wParam < 7)
            if (HWND button = Item(sheet, kButtons[wParam]))
                PostMessageA(sheet, WM_COMMAND, MAKEWPARAM(kButtons[wParam], BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
        break;
    }
    case PSM_GETTABCONTROL:
        answer = reinterpret_cast<LRESULT>(Item(sheet, ID_PSTABCONTROL));
        break;
    case PSM_GETCURRENTPAGEHWND:
        answer = reinterpret_cast<LRESULT>(CurrentPage(*s));
        break;
    case PSM_ISDIALOGMESSAGE:
        // PageKey goes first, as IsDialogMessageA would otherwise handle the Tab key itself. This
        // serves callers who run the message loop of a modeless sheet; a modal sheet gets PageKey
        // passed to its dialog loop.
        answer = lParam && (PageKey(sheet, *reinterpret_cast<MSG*>(lParam)) ||
                            IsDialogMessageA(sheet, reinterpret_cast<MSG*>(lParam)));
        break;
    case PSM_HWNDTOINDEX:
        answer = IndexOfWindow(*s, reinterpret_cast<HWND>(wParam));
        break;
    case PSM_INDEXTOHWND:
        answer = wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam]->window) : 0;
        break;
    case PSM_PAGETOINDEX: {
        auto it = std::find(s->pages.begin(), s->pages.end(), reinterpret_cast<HPROPSHEETPAGE>(lParam));
        answer = it == s->pages.end() ? -1 : it - s->pages.begin();
        break;
    }
    case PSM_INDEXTOPAGE:
        answer = wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam]) : 0;
        break;
    default:
        return FALSE;
    }
    // The value the sender receives from SendMessage; returning TRUE alone would not carry it.
    SetWindowLongPtrA(sheet, DWLP_MSGRESULT, answer);
    return TRUE;
}

// The sheet's template: its buttons and tab, placed by Layout.
void BuildTemplate(DialogTemplateBuilder& b, const Sheet& s, bool hasHelp)
{
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    if (Wizard(s)) {
        b.Control("", 0x3026, kStaticAtom, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, 0, 10, 1);
        b.Control("< &Back", ID_WIZBACK, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
        b.Control("&Next >", ID_WIZNEXT, kButtonAtom, button | BS_DEFPUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight);
        b.Control("Finish", ID_WIZFINISH, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
        b.Control("Cancel", IDCANCEL, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
    } else {
        // WS_CLIPSIBLINGS keeps the tab control from painting over the pages, which are its
        // siblings and lie on top of it.
        b.Control("", ID_PSTABCONTROL, WC_TABCONTROLA, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0,
                  10, 10);
        b.Control("OK", IDOK, kButtonAtom, button | BS_DEFPUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight);
        b.Control("Cancel", IDCANCEL, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
        if (!(s.flags & PSH_NOAPPLYNOW))
            b.Control("&Apply", ID_APPLY_NOW, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
    }
    if (hasHelp)
        b.Control("Help", IDHELP, kButtonAtom, button, 0, 0, kButtonWidth, kButtonHeight);
}

} // namespace

// Returns -1 on failure, the window handle for a modeless sheet, and otherwise the result given to
// End. `endButton` may be null; it stays 0 for a modeless sheet and when the header gives no
// usable pages.
INT_PTR RunPropertySheet(LPCPROPSHEETHEADERA header, int* endButton)
{
    if (endButton)
        *endButton = 0;
    // A header may end before pfnCallback, but everything up to it must be there, as those fields
    // are read without further checks.
    if (!header || header->dwSize < offsetof(PROPSHEETHEADERA, pfnCallback) || header->nPages > 100 ||
        (header->nPages && !header->ppsp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    EnsureRegistered();
    auto sheet = std::make_unique<Sheet>();
    Sheet& s = *sheet;
    s.flags = header->dwFlags;
    s.instance = header->hInstance;
    s.callback = header->dwSize >= sizeof(PROPSHEETHEADERA) ? header->pfnCallback : nullptr;
    bool hasHelp = (s.flags & PSH_HASHELP) != 0;
    for (UINT i = 0; i < header->nPages; ++i) {
        HPROPSHEETPAGE page = nullptr;
        if (s.flags & PSH_PROPSHEETPAGE) {
            // Pages given as an array of records, each its own dwSize long.
            const auto* bytes = reinterpret_cast<const BYTE*>(header->ppsp);
            size_t offset = 0;
            // Records can differ in length, so each start is found by adding the sizes before it.
            // Those earlier records have passed the minimum size check; a record that fails it
            // ends the list, and the pages already made are kept.
            for (UINT j = 0; j < i; ++j)
                offset += reinterpret_cast<const PROPSHEETPAGEA*>(bytes + offset)->dwSize;
            const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(bytes + offset);
            if (record->dwSize < PROPSHEETPAGEA_V1_SIZE)
                break;
            page = NewPage(*record);
        } else {
            // Handles that are not live are skipped, and the sheet opens with the rest.
            page = LivePage(header->phpage[i]) ? header->phpage[i] : nullptr;
        }
        if (!page)
            continue;
        // One page with help is enough to give the whole sheet a Help button.
        if (page->psp.dwFlags & PSP_HASHELP)
            hasHelp = true;
        s.pages.push_back(page);
    }
    if (s.pages.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The sheet is sized for its largest page before any page window exists. A page whose template
    // cannot be read adds nothing to the size.
    for (HPROPSHEETPAGE page : s.pages) {
        DialogDescription d;
        if (ReadPageTemplate(*page, &d)) {
            s.pageUnits.cx = std::max<LONG>(s.pageUnits.cx, d.cx);
            s.pageUnits.cy = std::max<LONG>(s.pageUnits.cy, d.cy);
        }
    }
    if (s.flags & PSH_USEPSTARTPAGE) {
        const std::string wanted = TextOrResource(s.instance, header->pStartPage);
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (PageTitle(*s.pages[i]) == wanted)
                s.start = static_cast<int>(i);
    } else {
        s.start = static_cast<int>(header->nStartPage);
    }
    std::string caption = TextOrResource(s.instance, header->pszCaption);
    if (s.flags & PSH_PROPTITLE)
        caption = "Properties for " + caption;
    const bool modeless = s.flags & PSH_MODELESS;
    DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN |
                                      (modeless ? WS_VISIBLE : 0),
                                  0, 0, 100, 100, caption, WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
    builder.Font(8, "MS Shell Dlg");
    BuildTemplate(builder, s, hasHelp);
    // The pages are the sheet's from here on; a sheet that cannot be made
    // releases them.
    Sheet* kept = sheet.get();
    if (modeless) {
        HWND window = CreateDialogFromBytes(nullptr, builder.Data(), builder.Size(), header->hwndParent, SheetProc,
                                            reinterpret_cast<LPARAM>(kept));
        if (!window) {
            // If the window got as far as WM_INITDIALOG before it failed, its WM_NCDESTROY has
            // released the pages and emptied this list; otherwise they are released here.
            for (HPROPSHEETPAGE page : kept->pages)
                ReleasePage(page);
            return -1;
        }
        // A modeless sheet's state lives with its window.
        SetPropA(window, kOwnedProperty, sheet.release());
        return reinterpret_cast<INT_PTR>(window);
    }
    // Cancelled from outside, a sheet answers as its Cancel button does.
    const INT_PTR result = controls::DialogBoxFromBytes(nullptr, builder.Data(), builder.Size(), header->hwndParent,
                                                        SheetProc, reinterpret_cast<LPARAM>(kept), 0, PageKey);
    if (endButton)
        *endButton = kept->endButton ? kept->endButton : IDCANCEL;
    if (result < 0)
        for (HPROPSHEETPAGE page : kept->pages)
            ReleasePage(page);
    return result < 0 ? -1 : result;
}

} // namespace win::commctrl

// The handle belongs to the caller until a sheet takes it; a page that never reaches a sheet has
// to be given to DestroyPropertySheetPage.
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page)
{
    if (!page || page->dwSize < PROPSHEETPAGEA_V1_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win::commctrl::NewPage(*page);
}

// For pages that no sheet holds, since a sheet keeps the bare pointer in its list. A handle
// already released gives FALSE.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    if (!win::commctrl::LivePage(page))
        return FALSE;
    win::commctrl::ReleasePage(page);
    return TRUE;
}

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) { return win::commctrl::RunPropertySheet(header, nullptr); }
