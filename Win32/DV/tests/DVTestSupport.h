#pragma once
// The DV tests' owner of a player: it records the player's calls and owns a
// real window to which the status and stream threads post; the tests pump
// its messages and read what came.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/DVAvc.h"
#include "Win32/DV/DVPlayer.h"
#include "Win32/DV/DVStreamSupport.h"

struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingHost : public CDVPlayerOwner {
public:
    RecordingHost()
    {
        const RECT rect{0, 0, 400, 300};
        m_window.CreateEx(0, "STATIC", "dv host", WS_POPUP, rect, nullptr, 0);
    }
    ~RecordingHost() override { m_window.DestroyWindow(); }

    void SetStatusText(int pane, LPCSTR text) override { statusTexts.emplace_back(std::to_string(pane) + text); }
    void OnPlayerModeChanged(int mode) override { modes.push_back(mode); }
    void GetPreviewRect(RECT* rect) override { *rect = previewRect; }
    void ClearPreview() override { ++clears; }
    CWnd* GetHostWnd() override { return &m_window; }

    // Takes the posted messages waiting now.
    void Pump()
    {
        MSG msg{};
        while (::PeekMessageA(&msg, m_window.GetSafeHwnd(), 0, 0, PM_REMOVE))
            if (msg.message >= WM_USER)
                posted.push_back({msg.message, msg.wParam, msg.lParam});
    }
    // Pumps until a message that passes `match` came (TRUE) or the
    // deadline passed; the deadline only keeps a broken run from hanging.
    BOOL WaitFor(const std::function<bool(const PostedMessage&)>& match, DWORD deadline = 30000)
    {
        const DWORD start = GetTickCount();
        size_t seen = 0;
        for (;;) {
            Pump();
            for (; seen < posted.size(); ++seen)
                if (match(posted[seen]))
                    return TRUE;
            if (GetTickCount() - start > deadline)
                return FALSE;
            Sleep(5);
        }
    }
    BOOL WaitForMessage(UINT message, DWORD deadline = 30000)
    {
        return WaitFor([message](const PostedMessage& m) { return m.message == message; }, deadline);
    }
    int Count(UINT message) const
    {
        int count = 0;
        for (const PostedMessage& m : posted)
            count += m.message == message;
        return count;
    }

    std::vector<std::string> statusTexts;
    std::vector<int> modes;
    std::vector<PostedMessage> posted;
    RECT previewRect{0, 0, 360, 240};
    int clears = 0;

private:
    CWnd m_window;
};

// A fresh default bus, unpaced streams, short pauses, and message boxes
// answered at once and recorded by id.
class DVFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dv1394::SimulatedBusDefault();
        dv1394::SimulatedStreamRealTime(FALSE);
        DVSetSleepScale(2);
        m_previousBox = AfxSetMessageBoxHandler([this](LPCSTR text, UINT, UINT help) {
            boxes.push_back(help);
            boxTexts.emplace_back(text != nullptr ? text : "");
            return IDOK;
        });
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(m_previousBox);
        DVSetFreeBytesAnswer({});
        DVSetSleepScale(100);
        dv1394::SimulatedBusDefault();
    }

    std::vector<UINT> boxes;
    std::vector<std::string> boxTexts;

private:
    AfxMessageBoxHandler m_previousBox;
};
