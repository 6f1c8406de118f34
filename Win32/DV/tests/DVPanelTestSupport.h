#pragma once
// What the DV transport panels' tests share: an owner window that records
// every private message it gets, sent or posted; pumping with a bound; and
// clicks injected at a window's centre.

#include <functional>
#include <vector>

#include <memory>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/DV/DVPanelKinds.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "Win32/DV/tests/DVTestSupport.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/CtrlPanel.h"
#include "tests/support/TempDir.h"

namespace {

// Records every private message it gets, sent or posted.
class OwnerWindow : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "dv owner", WS_POPUP | WS_VISIBLE, 20, 20, 400, 140, nullptr,
                        nullptr) != FALSE;
    }
    ~OwnerWindow() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    int Count(UINT message) const
    {
        int count = 0;
        for (const PostedMessage& m : received)
            count += m.message == message;
        return count;
    }
    // The wParams of one message, in order.
    std::vector<WPARAM> Of(UINT message) const
    {
        std::vector<WPARAM> out;
        for (const PostedMessage& m : received)
            if (m.message == message)
                out.push_back(m.wParam);
        return out;
    }
    std::vector<PostedMessage> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER && message < 0xC000) {
            received.push_back({message, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

inline void PumpAll()
{
    MSG msg{};
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Pumps until `done` holds or the bound passed.
inline bool PumpUntil(const std::function<bool()>& done, DWORD bound = 20000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        PumpAll();
        if (GetTickCount() - start > bound)
            return false;
        Sleep(5);
    }
    return true;
}

inline POINT CentreOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline bool ClickButton(QKLCtrlPanel& panel, INT id)
{
    ButtonElement* button = panel.FindButton(id);
    if (!button || !button->GetHwnd())
        return false;
    const POINT at = CentreOf(button->GetHwnd());
    win::user::InjectMouseMove(at);
    PumpAll();
    win::user::InjectMouseButton(win::user::MouseButton::Left, true, at);
    PumpAll();
    win::user::InjectMouseButton(win::user::MouseButton::Left, false, at);
    PumpAll();
    return true;
}

inline bool ButtonEnabled(QKLCtrlPanel& panel, INT id)
{
    ButtonElement* button = panel.FindButton(id);
    return button && button->GetHwnd() && ::IsWindowEnabled(button->GetHwnd());
}

// Bit i: row i of the first `count` rows is pressed, or enabled.
inline DWORD PressedRows(QKLCtrlPanel& panel, const ButtonTableRow* rows, int count)
{
    DWORD mask = 0;
    for (int i = 0; i < count; ++i)
        mask |= panel.GetButtonState(rows[i].id) != 0 ? 1u << i : 0u;
    return mask;
}
inline DWORD EnabledRows(QKLCtrlPanel& panel, const ButtonTableRow* rows, int count)
{
    DWORD mask = 0;
    for (int i = 0; i < count; ++i)
        mask |= ButtonEnabled(panel, rows[i].id) ? 1u << i : 0u;
    return mask;
}

inline LRESULT SendToPanel(QKLCtrlPanel& panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(panel.GetWnd()->GetSafeHwnd(), message, wParam, lParam);
}

// A message string of the language module.
inline std::string LanguageText(UINT id)
{
    char text[256] = {};
    LoadStringA(GetLanguageResourceModule(), id, text, sizeof text);
    return text;
}

// The panel's window drawn anew, kept under the build's tests folder as
// `name`.png and compared with its golden picture.
inline void ExpectPanelAsItsGolden(QKLCtrlPanel& panel, const std::string& name)
{
    HWND window = panel.GetWnd()->GetSafeHwnd();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpAll();
    const std::string shot = testing_support::OutputFolder() + "/" + name + ".png";
    ASSERT_TRUE(display::SaveWindowPng(window, shot));
    EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot));
    EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_DV_GOLDEN, name));
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 345);
    EXPECT_EQ(client.bottom, 90);
}

// The program's resource modules, an owner that records what it gets and
// the DV kinds in the preview's table, over the DV fixture.
class DVPanelFixture : public DVFixture {
protected:
    void SetUp() override
    {
        DVFixture::SetUp();
        m_modules = std::make_unique<testing_support::LoadedResourceModules>(KESTRELON_PROGRAM_MODULES);
        ASSERT_TRUE(m_modules->IsLoaded());
        ASSERT_TRUE(owner.Make());
        InstallDvTransportPanels();
    }
    void TearDown() override
    {
        PumpAll();
        owner.DestroyWindow();
        m_modules.reset();
        DVFixture::TearDown();
    }

    OwnerWindow owner;

private:
    std::unique_ptr<testing_support::LoadedResourceModules> m_modules;
};

} // namespace
