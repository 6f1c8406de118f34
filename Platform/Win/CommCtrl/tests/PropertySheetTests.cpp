/*
 * Drives property sheets and wizards through the property sheet calls and checks their page
 * changes, buttons, results, placement and refusal of bad input. PageProc is the dialog procedure
 * of the pages built here: it logs notifications in the fixture's PageBook, reached through
 * g_book, and answers them from the same book. A test therefore scripts a page by writing an
 * answer before it presses a button, and reads the log afterwards. Pages have to be made before a
 * header is built, because the header points into the fixture's page array.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/CommCtrl/tests/CommCtrlTestSupport.h"

namespace {

using namespace commctrl_test;

// What the pages saw and how they answer, by page number.
struct PageBook {
    std::vector<std::pair<int, UINT>> events; // (page, PSN_ code)
    // The lParam of each PSN_APPLY, in order of arrival, kept apart because events holds just the
    // page and the code.
    std::vector<LPARAM> applyArgs;
    // A pair with no entry is answered with 0, which lets the sheet go on; a test adds an entry to
    // refuse or redirect and erases it to allow the step again.
    std::map<std::pair<int, UINT>, LRESULT> answers;
    std::map<int, LPARAM> buttons; // PSM_SETWIZBUTTONS posted on activation
};
// Set between SetUp and TearDown. While it is null PageProc leaves notifications unhandled, so a
// late message cannot reach a book that is gone.
PageBook* g_book = nullptr;

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // A page gets its own PROPSHEETPAGEA as lParam here. The number MakePages put in
        // psp->lParam moves to DWLP_USER, where later notifications and Current read it back.
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        SetWindowLongPtrA(page, DWLP_USER, psp->lParam);
        return TRUE;
    }
    if (message != WM_NOTIFY || !g_book)
        return FALSE;
    const auto* nm = reinterpret_cast<const PSHNOTIFY*>(lParam);
    const int number = static_cast<int>(GetWindowLongPtrA(page, DWLP_USER));
    g_book->events.emplace_back(number, nm->hdr.code);
    if (nm->hdr.code == PSN_APPLY)
        g_book->applyArgs.push_back(nm->lParam);
    // Posted rather than sent, so the sheet handles it after this notification has returned and
    // the page change is done. Modeless and Press pump the queue, so the buttons are up to date
    // when a test looks at them.
    if (nm->hdr.code == PSN_SETACTIVE && g_book->buttons.count(number))
        PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, g_book->buttons[number]);
    auto it = g_book->answers.find({number, nm->hdr.code});
    // A dialog procedure answers WM_NOTIFY through DWLP_MSGRESULT and returns TRUE to make it
    // count. The 0 is written out too, so that an earlier refusal does not linger as the answer to
    // the next code.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, it == g_book->answers.end() ? 0 : it->second);
    return TRUE;
}

class PropertySheets : public CommCtrlTest {
protected:
    void SetUp() override
    {
        CommCtrlTest::SetUp();
        g_book = &m_book;
    }
    void TearDown() override
    {
        g_book = nullptr;
        CommCtrlTest::TearDown();
    }
    // Pages 0..count-1 from templates in memory, each with an edit.
    void MakePages(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto builder = std::make_unique<win::DialogTemplateBuilder>(WS_CHILD | DS_CONTROL, 0, 0, 180, 90,
                                                                        "Page " + std::to_string(i));
            builder->Font(8, "MS Shell Dlg");
            builder->Control("", static_cast<WORD>(100 + i), win::kEditAtom, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                             7, 7, 100, 12);
            PROPSHEETPAGEA psp{};
            psp.dwSize = sizeof psp;
            psp.dwFlags = PSP_DLGINDIRECT;
            psp.pResource = static_cast<LPCDLGTEMPLATEA>(builder->Data());
            psp.pfnDlgProc = PageProc;
            psp.lParam = i;
            // The page keeps a raw pointer to the builder's bytes, so the builder must outlive the
            // sheet. Holding it by unique_ptr keeps those bytes in place when m_templates grows.
            m_templates.push_back(std::move(builder));
            m_pages.push_back(psp);
        }
    }
    PROPSHEETHEADERA Header(DWORD flags)
    {
        PROPSHEETHEADERA h{};
        h.dwSize = sizeof h;
        h.dwFlags = flags | PSH_PROPSHEETPAGE;
        h.hwndParent = m_parent;
        h.pszCaption = "Settings";
        h.nPages = static_cast<UINT>(m_pages.size());
        // Points into m_pages, so a later MakePages could move the array and leave this header
        // dangling.
        h.ppsp = m_pages.data();
        return h;
    }
    // With PSH_MODELESS the call returns the sheet's window instead of waiting for the user. The
    // test owns that window and destroys it, even after the sheet has ended with a result.
    HWND Modeless(DWORD flags)
    {
        PROPSHEETHEADERA h = Header(flags | PSH_MODELESS);
        HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
        EXPECT_NE(sheet, nullptr);
        PumpUntilIdle();
        return sheet;
    }
    static int Current(HWND sheet)
    {
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        return page ? static_cast<int>(GetWindowLongPtrA(page, DWLP_USER)) : -1;
    }
    // Sends the command straight to the sheet, so neither the mouse nor the button's own click
    // handling takes part; the pump then lets posted messages take effect.
    static void Press(HWND sheet, int id)
    {
        SendMessageA(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(sheet, id)));
        PumpUntilIdle();
    }
    static bool Shown(HWND sheet, int id) { return IsWindowVisible(GetDlgItem(sheet, id)) != FALSE; }
    static bool Enabled(HWND sheet, int id) { return IsWindowEnabled(GetDlgItem(sheet, id)) != FALSE; }
    // One entry per notification in order of arrival, so a page that was told twice appears twice.
    std::vector<int> PagesThatGot(UINT code) const
    {
        std::vector<int> out;
        for (const auto& [page, got] : m_book.events)
            if (got == code)
                out.push_back(page);
        return out;
    }
    PageBook m_book;
    std::vector<std::unique_ptr<win::DialogTemplateBuilder>> m_templates;
    std::vector<PROPSHEETPAGEA> m_pages;
};

TEST_F(PropertySheets, AFourPageWizardWalksItsButtons)
{
    MakePages(4);
    m_book.buttons = {{0, PSWIZB_NEXT}, {1, PSWIZB_BACK | PSWIZB_NEXT}, {2, PSWIZB_BACK | PSWIZB_NEXT},
                      {3, PSWIZB_BACK | PSWIZB_FINISH}};
    HWND sheet = Modeless(PSH_WIZARD);
    EXPECT_EQ(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0), 0) << "no tabs in a wizard";
    EXPECT_EQ(Current(sheet), 0);
    EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
    EXPECT_TRUE(Shown(sheet, ID_WIZNEXT));
    EXPECT_FALSE(Shown(sheet, ID_WIZFINISH));

    Press(sheet, ID_WIZNEXT);
    EXPECT_EQ(Current(sheet), 1);
    EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));

    // PSN_WIZNEXT names the page to go to by its template.
    m_book.answers[{1, PSN_WIZNEXT}] = reinterpret_cast<LRESULT>(m_pages[3].pResource);
    // Page 1 answers with page 3's template, so Next skips page 2: the walk so far is 0, 1, 3.
    Press(sheet, ID_WIZNEXT);
    EXPECT_EQ(Current(sheet), 3);
    EXPECT_TRUE(Shown(sheet, ID_WIZFINISH));
    EXPECT_FALSE(Shown(sheet, ID_WIZNEXT));
    // DM_GETDEFID puts the id in the low word and a flag in the high word, so the full value would
    // not compare equal.
    EXPECT_EQ(LOWORD(SendMessageA(sheet, DM_GETDEFID, 0, 0)), ID_WIZFINISH);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(sheet, ID_WIZFINISH), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);

    // Back goes to the page before by number: from 3 to 2, although the wizard came to 3 from 1.
    Press(sheet, ID_WIZBACK);
    EXPECT_EQ(Current(sheet), 2);
    // A page that refuses to be left keeps the wizard on it.
    m_book.answers[{2, PSN_KILLACTIVE}] = TRUE;
    Press(sheet, ID_WIZNEXT);
    EXPECT_EQ(Current(sheet), 2);
    m_book.answers.erase({2, PSN_KILLACTIVE});
    Press(sheet, ID_WIZNEXT);
    EXPECT_EQ(Current(sheet), 3);

    // Finish refused, then accepted.
    m_book.answers[{3, PSN_WIZFINISH}] = TRUE;
    // A non-zero answer to PSN_WIZFINISH keeps the wizard open, so DialogEnded still says false;
    // once the answer is erased the same press ends it with result 1.
    Press(sheet, ID_WIZFINISH);
    INT_PTR result = 0;
    EXPECT_FALSE(win::DialogEnded(sheet, &result));
    m_book.answers.erase({3, PSN_WIZFINISH});
    Press(sheet, ID_WIZFINISH);
    EXPECT_TRUE(win::DialogEnded(sheet, &result));
    EXPECT_EQ(result, 1);
    // Page 2 is listed twice because PSN_WIZNEXT also reached it on the press that its
    // PSN_KILLACTIVE answer refused.
    EXPECT_EQ(PagesThatGot(PSN_WIZNEXT), (std::vector<int>{0, 1, 2, 2}));
    DestroyWindow(sheet);
}

// The default button's style as each DM_SETDEFID reaches the sheet.
std::vector<std::pair<int, LONG>>* g_defaults = nullptr;
// The procedure RecordDefaults replaced; messages are passed on to it so that the sheet goes on
// working.
WNDPROC g_sheetProc = nullptr;
LRESULT CALLBACK RecordDefaults(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The style is read before the message is passed on, so the record shows the button as it was
    // when the sheet heard of its new default.
    if (message == DM_SETDEFID && g_defaults)
        g_defaults->emplace_back(static_cast<int>(wParam),
                                 GetWindowLongA(GetDlgItem(sheet, static_cast<int>(wParam)), GWL_STYLE) & BS_TYPEMASK);
    return CallWindowProcA(g_sheetProc, sheet, message, wParam, lParam);
}

TEST_F(PropertySheets, AWizardsNewDefaultButtonIsRestyledBeforeTheSheetHearsOfIt)
{
    MakePages(2);
    m_book.buttons = {{0, PSWIZB_NEXT}, {1, PSWIZB_BACK | PSWIZB_FINISH}};
    HWND sheet = Modeless(PSH_WIZARD);
    std::vector<std::pair<int, LONG>> defaults;
    g_defaults = &defaults;
    g_sheetProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordDefaults)));
    HWND finish = GetDlgItem(sheet, ID_WIZFINISH);
    // Gives Finish the owner-drawn type before page 1 makes it the default, so the plain push
    // button type recorded later must come from the wizard restyling it.
    SetWindowLongA(finish, GWL_STYLE, (GetWindowLongA(finish, GWL_STYLE) & ~BS_TYPEMASK) | BS_OWNERDRAW);
    Press(sheet, ID_WIZNEXT);
    // The vector is local and the subclass stays on the sheet, so recording stops before the
    // checks and before DestroyWindow.
    g_defaults = nullptr;
    ASSERT_FALSE(defaults.empty());
    EXPECT_EQ(defaults.back(), (std::pair<int, LONG>{ID_WIZFINISH, BS_DEFPUSHBUTTON}))
        << "an owner-drawn Finish became the default push button";
    DestroyWindow(sheet);
}

TEST_F(PropertySheets, CancelCanBeRefusedAndResetsEveryPage)
{
    MakePages(2);
    HWND sheet = Modeless(PSH_NOAPPLYNOW);
    EXPECT_EQ(GetDlgItem(sheet, ID_APPLY_NOW), nullptr);
    HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    ASSERT_NE(tab, nullptr);
    char cls[64] = {};
    GetClassNameA(tab, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysTabControl32");
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    // Selecting page 1 creates it, which is why it appears beside page 0 in the PSN_RESET list at
    // the end.
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    EXPECT_EQ(Current(sheet), 1);
    EXPECT_FALSE(SendMessageA(sheet, PSM_SETCURSEL, 9, 0)) << "an index past the end";

    // Page 1 is the current page, so its answer to PSN_QUERYCANCEL decides whether Cancel goes
    // through.
    m_book.answers[{1, PSN_QUERYCANCEL}] = TRUE;
    Press(sheet, IDCANCEL);
    INT_PTR result = 0;
    EXPECT_FALSE(win::DialogEnded(sheet, &result));
    m_book.answers.clear();
    Press(sheet, IDCANCEL);
    EXPECT_TRUE(win::DialogEnded(sheet, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(PagesThatGot(PSN_RESET), (std::vector<int>{0, 1}));
    DestroyWindow(sheet);
}

TEST_F(PropertySheets, OkAppliesEveryPageShownInOrder)
{
    MakePages(3);
    HWND sheet = nullptr;
    // The modal call below does not return until the sheet closes, so these steps run while it is
    // open. The first one finds the sheet as the active window, and the later ones use that
    // handle.
    std::vector<std::function<void()>> script = {
        [&] { sheet = GetActiveWindow(); },
        [&] { SendMessageA(sheet, PSM_SETCURSEL, 2, 0); },
        [&] {
            // A tab click asks the page to be left; a refusal keeps it.
            m_book.answers[{2, PSN_KILLACTIVE}] = TRUE;
            HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
            RECT r{};
            SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
            // The middle of tab 0, turned into screen coordinates for a real click. Page 2 refuses
            // to be left, so the next step still finds it current.
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(tab, &at);
            ClickAt(at);
        },
        [&] {
            EXPECT_EQ(Current(sheet), 2);
            m_book.answers.clear();
            HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            // PSM_CHANGED marks the page as edited, which is what enables Apply; OK is then
            // pressed through the sheet itself.
            SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        },
    };
    PROPSHEETHEADERA h = Header(0);
    int button = 0;
    INT_PTR result = 0;
    display_test::RunScript(script, [&] { result = win::commctrl::RunPropertySheet(&h, &button); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(button, IDOK);
    EXPECT_EQ(PagesThatGot(PSN_APPLY), (std::vector<int>{0, 2})) << "page 1 was never made";
    EXPECT_EQ(m_book.applyArgs, (std::vector<LPARAM>{TRUE, TRUE}));
}

TEST_F(PropertySheets, ASheetIsCentredOnItsParentAndKeptOnTheScreen)
{
    MakePages(2);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    // The first parent leaves room on every side, so exact centring can be checked. The other two
    // would push a centred sheet past an edge of the work area, so for them the sheet just has to
    // stay inside it.
    const RECT parents[] = {
        {100, 100, 600, 500},                                       // room all round
        {work.right - 200, work.bottom - 60, work.right, work.bottom}, // low on the right
        {work.left - 150, work.top - 40, work.left + 50, work.top + 20}, // above the top left
    };
    for (const RECT& parent : parents) {
        SCOPED_TRACE(std::to_string(parent.left) + "," + std::to_string(parent.top));
        MoveWindow(m_parent, parent.left, parent.top, parent.right - parent.left, parent.bottom - parent.top, FALSE);
        HWND sheet = Modeless(0);
        RECT r{};
        GetWindowRect(sheet, &r);
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right);
        EXPECT_LE(r.bottom, work.bottom) << "the buttons within reach";
        // The first parent spans 100 to 600 and 100 to 500, so its centre is (350, 300); the
        // tolerance of 1 covers the halving of odd sums.
        if (parent.left == 100) {
            EXPECT_LE(std::abs((r.left + r.right) / 2 - 350), 1);
            EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 300), 1);
        }
        DestroyWindow(sheet);
        PumpUntilIdle();
    }
}

TEST_F(PropertySheets, BadHeadersAndPagesFail)
{
    EXPECT_EQ(PropertySheetA(nullptr), -1);
    PROPSHEETHEADERA h{};
    // Smaller than any real header, so the size check has to refuse it before another field is
    // used.
    h.dwSize = 8;
    EXPECT_EQ(PropertySheetA(&h), -1);
    EXPECT_EQ(CreatePropertySheetPageA(nullptr), nullptr);
    PROPSHEETPAGEA small{};
    small.dwSize = 4;
    EXPECT_EQ(CreatePropertySheetPageA(&small), nullptr);
    MakePages(1);
    HPROPSHEETPAGE page = CreatePropertySheetPageA(&m_pages[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(DestroyPropertySheetPage(page));
    // The first call ended the handle's life, so the second has to report failure.
    EXPECT_FALSE(DestroyPropertySheetPage(page));
}

} // namespace
